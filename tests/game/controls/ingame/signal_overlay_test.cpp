// The signal overlay: its timeline through the beeps (the blink counter's reloads, one step per
// frame), the collapse (height clamped, width not), the hold and the noise (wrapped offsets), the
// two endings with and without a starting entity (the entity's output fired once, the overlay
// leaving the play state's list), its answers per phase, and its drawing on a real 2D renderer.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../../render/render2d_test_util.h"
#include "../../screens/screen_test_util.h"
#include "../../world/world_test_util.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/controls/ingame/signal_overlay_layout.h"
#include "game/entities/entity_layout.h"
#include "game/screens/play_state_layout.h"
#include "game/world/game_world_layout.h"
#include "game/world/random_draws.h"

namespace {

using worldtest::sp;

// Drives a SignalOverlay through its entry points and compares its timeline, answers, references
// and drawing with values worked out by hand. The fixture writes the tuning words, empties an
// overlay and sets it idle; a test then either runs it frame by frame from start() or writes a
// phase and its fields directly to look at one state. Images, entity and play state are lent to
// that overlay without control blocks, so their lifetime stays with the test. Drawing is read from
// the renderer's pending vertices between begin() and end(), or from the list of draws after
// end().
u32 tuning() { return lo32(f_0022f7b8(0, 0, 0, 0, sp())); }
void word_i(u32 offset, s32 v) { ref<s32>(tuning() + offset) = v; }
void word_f(u32 offset, float v) { ref<float>(tuning() + offset) = v; }

// A drawable frame of w x h pixels on a real texture.
struct Frame {
    // The image and the texture are each held by one reference taken here. The built frame carries
    // a texture reference of its own, which is why the destructor releases frame.texture as well
    // as texture.
    u32 image = 0, texture = 0;
    ImageFrame frame{};
    Frame(s32 w, s32 h) {
        image = scene::allocate_object(sizeof(Image2D), sp());
        f_00363888(image, 100 | 0x8000, u32(w), u32(h), sp());
        scene::add_ref(image, sp());
        texture = scene::allocate_object(sizeof(Texture2D), sp());
        f_0036b2e0(texture, image, 0, 0, sp());
        scene::add_ref(texture, sp());
        const s32 trim[4] = {0, 0, w, h}, source[4] = {0, 0, w, h};
        // The frame is built from the address of the texture member, so the texture must be
        // complete and referenced before this call.
        f_003847f0(gaddr(&frame), gaddr(&texture), u32(w), u32(h),
                   StackArgs(sp(), {gaddr(trim), gaddr(source), 1u}).sp);
    }
    ~Frame() {
        scene::release(frame.texture, sp());
        scene::release(texture, sp());
        scene::release(image, sp());
    }
};

// A state from which the integer draw in [0, 10) gives `want`.
u32 state_drawing(s32 want) {
    // The multiplier is odd, so different k give different 32-bit states. The trial draw uses the
    // shared random record, so a caller has to store the returned state there again just before
    // the draw it wants to control.
    for (u32 k = 1; k < 100000; k++) {
        const u32 s = k * 2654435761u;
        g_random_record.state = s;
        if (s32(lo32(f_00230b70(0, 10, 0, 0, sp()))) == want) return s;
    }
    ADD_FAILURE() << "no state draws " << want;
    return 1;
}

// Times are in milliseconds and the tuning rates are per second: with a height rate of -4800, a
// frame of 50 takes 240 off the height. The tuning words lie outside the overlay, so SetUp writes
// them afresh for every test.
class Signal : public r2dtest::Renderer2DTest {
protected:
    void SetUp() override {
        r2dtest::Renderer2DTest::SetUp();
        worldtest::ensure_environment();
        word_f(SIGNAL_T_ICON_SCALE, 2.0f);
        word_i(SIGNAL_T_BEEP_DURATION, 5000);
        word_i(SIGNAL_T_FIRST_BLINK, 300);
        word_i(SIGNAL_T_BLINK, 200);
        word_i(SIGNAL_T_BLACK_HOLD, 100);
        word_f(SIGNAL_T_BAND_SPEED, 1000.0f);
        word_i(SIGNAL_T_NOISE_DURATION, 500);
        word_f(SIGNAL_T_RECT_H_RATE, -4800.0f);
        word_f(SIGNAL_T_RECT_W_RATE, -8000.0f);
        word_i(SIGNAL_T_RECT_END, 4);
        word_i(SIGNAL_T_NOISE_A_X, 100);
        word_i(SIGNAL_T_NOISE_A_Y, -50);
        word_i(SIGNAL_T_NOISE_B_X, -1000);
        word_i(SIGNAL_T_NOISE_B_Y, -5000);
        // Zeroed first because the next call is the destructor, which must find no reference to
        // give up; it is used here for the table pointer it leaves behind.
        std::memset(&o, 0, sizeof o);
        f_00065944(gaddr(&o), 0, 0, 0, sp());  // an empty overlay with the class's table
        // The cleared memory holds phase 0, in which the overlay answers that it is active, so
        // idle has to be set explicitly.
        o.phase = SIGNAL_IDLE;
    }
    void TearDown() override {
        // The tests put addresses of their own local frames in these slots, and those frames are
        // gone by now. Emptying the slots keeps the destructor below from meeting them.
        for (SharedSlot* s : {&o.scanLineImage, &o.bandImage, &o.iconImage}) s->ptr = {0, 0};
        o.activator.ptr = {0, 0};
        f_00065944(gaddr(&o), 0, 0, 0, sp());
        r2dtest::Renderer2DTest::TearDown();
    }
    void start() { f_00065b74(gaddr(&o), 0, 0, 0, sp()); }
    void update(s32 dt) { f_00065b7c(gaddr(&o), u32(dt), 0, 0, sp()); }
    // Calls the overlay through its table, so the slot number picks the question. Only the low
    // byte of the returned word is the answer.
    u32 ask(u32 slot) { return lo32(vcall(gaddr(&o), slot, 0, 0, 0, sp())) & 0xFF; }
    void draw() { f_00066094(gaddr(&o), r, 0, 0, sp()); }
    // Runs the sequence from the start to the first frame of the noise.
    void run_to_noise() {
        // With the fixture's tuning, 5001 passes the 5000 of the beeps, 480 - 960 is clamped to a
        // height of 4, 800 - 1600 leaves the width below 4, and the last 100 uses up the hold. The
        // assertion ends only this helper; a calling test goes on after a failure.
        start();
        update(5001);
        update(200);  // height clamped
        update(200);  // width below the end size
        update(100);  // hold over
        ASSERT_EQ(o.phase, SIGNAL_NOISE);
    }

    // The display size fixes the numbers below: the collapse starts at 800 x 480 and the noise
    // offsets wrap by these amounts. Declared before the overlay, the app also outlives it.
    screentest::FakeApp app{800, 480};
    SignalOverlay o{};
};

TEST_F(Signal, BeepsReloadTheBlinkTimerOneStepPerFrameAndEndOnlyPastTheirDuration) {
    start();
    EXPECT_EQ(o.phase, SIGNAL_BEEPS);
    EXPECT_EQ(o.blinkCounter, 3);
    EXPECT_EQ(o.blinkTimer, 300);
    // The rows build on each other. The timer steps when it reaches 0, not only below it: 300 -
    // 299 leaves 1, and the next 1 brings counter 2 and a reload. The steps add up to the 1900
    // checked after the loop.
    const struct {
        s32 dt, counter, timer;
    } steps[] = {
        {299, 3, 1},    {1, 2, 300},    // from 3 the first interval again
        {1000, 1, 200},                 // a long frame: one step, the timer reloaded, not carried
        {200, 0, 200},  {200, 1, 200},  // below 0: the beep, back to 1
        {150, 1, 50},   {50, 0, 200},
    };
    for (const auto& s : steps) {
        update(s.dt);
        EXPECT_EQ(o.blinkCounter, s.counter) << s.dt;
        EXPECT_EQ(o.blinkTimer, s.timer) << s.dt;
    }
    EXPECT_EQ(o.phaseTime, 1900);
    // 1900 + 3100 is 5000, which still counts as beeping; one more millisecond ends it. The noise
    // differs, as it ends at exactly its duration.
    update(3100);  // exactly the duration
    EXPECT_EQ(o.phase, SIGNAL_BEEPS);
    update(1);
    EXPECT_EQ(o.phase, SIGNAL_COLLAPSE);
    EXPECT_EQ(o.phaseTime, 0);
    EXPECT_EQ(o.rectWidth, 800.0f);
    EXPECT_EQ(o.rectHeight, 480.0f);
    EXPECT_EQ(o.holdTimer, 100);
}

TEST_F(Signal, CollapseClampsTheHeightNotTheWidthThenHoldsAndStartsTheNoise) {
    start();
    // From here 480 - 240 gives 240, then 240 - 480 is stopped at 4. Only later frames narrow the
    // width: 800 - 80 is 720, and 720 - 800 is -80.
    update(5001);
    update(50);
    EXPECT_FLOAT_EQ(o.rectHeight, 240.0f);
    EXPECT_EQ(o.rectWidth, 800.0f) << "the width waits for the height";
    update(100);
    EXPECT_EQ(o.rectHeight, 4.0f) << "passing below the end size stops at it";
    update(10);
    EXPECT_FLOAT_EQ(o.rectWidth, 720.0f);
    update(100);
    EXPECT_FLOAT_EQ(o.rectWidth, -80.0f) << "the width may end below the end size";
    EXPECT_EQ(o.rectHeight, 4.0f);
    // The hold runs only once the width has passed the end size, so this frame takes 60 from the
    // full 100. The next 40 brings it to exactly 0, which is enough to start the noise.
    update(60);
    EXPECT_EQ(o.rectHeight, 0.0f) << "the rectangle is put to rest";
    EXPECT_EQ(o.holdTimer, 40);
    EXPECT_EQ(o.phase, SIGNAL_COLLAPSE);
    update(40);
    EXPECT_EQ(o.phase, SIGNAL_NOISE);
}

TEST_F(Signal, NoiseWrapsItsOffsetsAndWithoutAnEntityGoesIdleAtItsDuration) {
    run_to_noise();
    // The frame that entered the noise moved nothing, so this one starts from 0. In a tenth of a
    // second the offsets become 10, -5, -100 and -500; the first wraps to -790 and the last to
    // -20.
    update(100);
    EXPECT_FLOAT_EQ(o.noiseAX, 10.0f - 800.0f) << "at or above 0 it goes back by the width";
    EXPECT_FLOAT_EQ(o.noiseAY, -5.0f);
    EXPECT_FLOAT_EQ(o.noiseBX, -100.0f);
    EXPECT_FLOAT_EQ(o.noiseBY, -500.0f + 480.0f) << "below the height it comes forward by it";
    EXPECT_FLOAT_EQ(o.bandY, 100.0f);
    // The band reaches 499, past the 480 of the display, and comes back to 19. The noise has now
    // run 499 of its 500.
    update(399);
    EXPECT_EQ(o.phase, SIGNAL_NOISE);
    EXPECT_FLOAT_EQ(o.bandY, 100.0f + 399.0f - 480.0f) << "past the display it starts above it again";
    update(1);  // exactly the duration ends it
    EXPECT_EQ(o.phase, SIGNAL_IDLE);
    EXPECT_EQ(ask(5), 0u);
    EXPECT_EQ(ask(6), 0u);
    update(1000);
    EXPECT_EQ(o.phase, SIGNAL_IDLE);
    begin();
    draw();
    EXPECT_EQ(obj().vertex_count, 0) << "idle draws nothing";
    end();
}

TEST_F(Signal, WithAnEntityTheOutputFiresOnceAndTheOverlayLeavesTheList) {
    // The starting entity: one link of the output's name, scheduled on its world.
    std::vector<u8> world(sizeof(GameWorld), 0), entity(sizeof(Entity), 0), placement(344, 0);
    // The vector starts empty with room for two, so a second firing would show up as a second
    // record without the vector having to grow out of this local array.
    TimedEvent events[2] = {};
    auto& pending = ref<GameWorld>(gaddr(world.data())).timedEvents;
    pending = {gaddr(&events[0]), gaddr(&events[0]), gaddr(&events[2]), 0};
    cu::LocalText key(kSignalOutputName, sp()), target(u"door", sp());
    // A link as the firing code reads it: the output's name at 0, the target at 20 and a number at
    // 40 that comes back as the event's countdown. The strings are copied as bare structures, so
    // key and target keep owning the characters and must outlive the link.
    std::vector<u8> link(44, 0);
    std::memcpy(link.data(), &key.s, sizeof(WString));
    std::memcpy(link.data() + 20, &target.s, sizeof(WString));
    const s32 number = 5;
    std::memcpy(link.data() + 40, &number, 4);
    u32 entry[3] = {gaddr(link.data()), 0, 0};
    ref<ObjectVector>(gaddr(placement.data()) + 272) = {gaddr(entry), gaddr(entry) + 12, gaddr(entry) + 12,
                                                        0};
    Entity& e = ref<Entity>(gaddr(entity.data()));
    e.world = gaddr(world.data());
    e.placement.ptr = {gaddr(placement.data()), 0};
    o.activator.ptr = {gaddr(entity.data()), 0};

    std::vector<u8> play(PLAY_STATE_SIZE, 0);
    app.app.playState.ptr = {gaddr(play.data()), 0};
    auto& list = ref<ObjectVector>(gaddr(play.data()) + PlayStateField::Overlays);
    // The list holds the overlay itself as its single 12-byte entry. Without a control block,
    // taking the entry out cannot destroy the fixture's overlay.
    SharedSlot listed{{gaddr(&o), 0}, 0};
    list = {gaddr(&listed), gaddr(&listed) + 12, gaddr(&listed) + 12, 0};

    run_to_noise();
    ASSERT_EQ(pending.end - pending.begin, sizeof(TimedEvent)) << "fired on entering the collapse";
    EXPECT_EQ(events[0].entity.ptr.obj, gaddr(entity.data()));
    EXPECT_EQ(events[0].countdown, 5);
    // The same 500 that leads to idle without an entity leads to the hand-back here. Leaving takes
    // two more frames: the first only changes the phase, the second removes the list entry.
    update(500);
    EXPECT_EQ(o.phase, SIGNAL_HANDBACK);
    EXPECT_EQ(ask(6), 1u) << "the hand-back still covers the scene";
    update(1);
    EXPECT_EQ(o.phase, SIGNAL_LEAVE);
    EXPECT_EQ(list.end - list.begin, 12u);
    update(1);
    EXPECT_EQ(list.end, list.begin) << "it leaves the play state's list";
    EXPECT_EQ(o.phase, SIGNAL_LEAVE) << "and stays in its last phase";
    EXPECT_EQ(pending.end - pending.begin, sizeof(TimedEvent)) << "the output fired once";
    // These links point into local vectors that end with this test. The scheduled event's name is
    // a string of its own and is freed separately.
    app.app.playState.ptr = {0, 0};
    e.placement.ptr = {0, 0};
    cu::wstr_free(events[0].name, sp());
    o.activator.ptr = {0, 0};
}

// A texture set of the HUD as the frame lookup reads it: one bucket holding a chain of named
// frames {next, name, frame}.
struct HudTextures {
    struct Node {
        u32 next;
        WString name;
        SharedPtr frame;
    };
    struct Set {
        u32 vtable, buckets, bucket_count, count;
    };
    // Must stay declared before nodes: members are initialised in this order, and nodes takes its
    // size from names once the argument has been moved into it.
    std::vector<std::u16string> names;
    std::vector<Node> nodes;
    std::vector<std::vector<u8>> frames;
    u32 bucket = 0;
    Set set{};
    explicit HudTextures(std::vector<std::u16string> n) : names(std::move(n)), nodes(names.size()) {
        for (size_t i = 0; i < names.size(); i++) {
            frames.emplace_back(sizeof(ImageFrame), 0);
            const u32 b = gaddr(names[i].data());
            // String bounds are byte addresses, hence two bytes for each char16_t.
            nodes[i].name = {b, b + 2 * u32(names[i].size()), b + 2 * u32(names[i].size()), {0, 0}};
            nodes[i].frame = cu::shared_plain(gaddr(frames[i].data()), sp());
            nodes[i].next = i + 1 < names.size() ? gaddr(&nodes[i + 1]) : 0;
        }
        bucket = nodes.empty() ? 0 : gaddr(&nodes[0]);
        // With a single bucket any name leads to the same chain, so the lookup finds its node
        // without this table having to reproduce a hash.
        set = {0, gaddr(&bucket), 1, u32(names.size())};
    }
    u32 frame(size_t i) const { return nodes[i].frame.obj; }
    u32 uses(size_t i) const { return ref<cu::OwningBlock>(nodes[i].frame.ctrl).use_count; }
};

// The overlay is made idle without an entity; its images come by name from the HUD's textures
// of the play state's controller (a missing one, or no play state, leaves an empty reference)
// and its noise sound waits, not started, under a block that destroys it.
TEST_F(Signal, ConstructionTakesItsImagesFromTheHudAndMakesItsNoiseSound) {
    // The order here gives the node numbers used in the images table below: 0 noise A, 1 icon, 2
    // scan line, 3 band. The second noise image is left out on purpose to test a missing name.
    HudTextures hud({kSignalNoiseImageA, kSignalIconImage, kSignalScanLineImage, kSignalBandImage});
    std::vector<u8> play(PLAY_STATE_SIZE, 0);
    ref<SharedPtr>(gaddr(play.data()) + PLAY_STATE_CONTROLLER + offsetof(InGameController, hudAssets)) = {
        gaddr(&hud.set), 0};
    for (bool with_play : {true, false}) {
        SCOPED_TRACE(with_play);
        app.app.playState.ptr = {with_play ? gaddr(play.data()) : 0, 0};
        // Filled with a non-zero pattern so that a field the constructor fails to set cannot pass
        // for a zero or an empty reference.
        std::vector<u8> block(sizeof(SignalOverlay), 0xA5);
        const u32 made = gaddr(block.data());
        ASSERT_EQ(lo32(f_00066720(made, 0, 0, 0, sp())), made);
        const SignalOverlay& m = ref<SignalOverlay>(made);
        EXPECT_EQ(m.vtable, o.vtable);
        EXPECT_EQ(m.phase, SIGNAL_IDLE);
        EXPECT_EQ(m.phaseTime, 0);
        EXPECT_EQ(m.activator.ptr.obj, 0u);
        // An empty reference still has a control block; only its object is 0. The image checks
        // below expect the same.
        EXPECT_NE(m.activator.ptr.ctrl, 0u);
        EXPECT_EQ(m.blinkTimer, 0);
        EXPECT_EQ(m.holdTimer, 0);
        EXPECT_EQ(m.bandY, kSignalBandStart);
        const struct {
            const SharedSlot& slot;
            int node;  // -1: not among the HUD's textures
        } images[] = {{m.scanLineImage, 2},
                      {m.bandImage, 3},
                      {m.iconImage, 1},
                      {m.noiseImageA, 0},
                      {m.noiseImageB, -1}};
        for (const auto& i : images) {
            EXPECT_NE(i.slot.ptr.ctrl, 0u);
            EXPECT_EQ(i.slot.ptr.obj, with_play && i.node >= 0 ? hud.frame(size_t(i.node)) : 0u) << i.node;
        }
        // One use belongs to the HUD's node and the second to the new overlay. Without a play
        // state nothing was looked up and the count stays at 1.
        for (size_t i = 0; i < 4; i++) EXPECT_EQ(hud.uses(i), with_play ? 2u : 1u) << i;

        const u32 sound = m.noiseSound.ptr.obj;
        ASSERT_NE(sound, 0u);
        ASSERT_NE(m.noiseSound.ptr.ctrl, 0u);
        EXPECT_EQ(ref<cu::OwningBlock>(m.noiseSound.ptr.ctrl).flag, cu::BLOCK_DISPOSES);
        const WString& name = ref<WString>(sound + 4);
        EXPECT_EQ(std::u16string(ptr<char16_t>(name.begin), (name.end - name.begin) / 2),
                  std::u16string(kSignalNoiseSound));
        EXPECT_EQ(ref<s32>(sound), -1) << "not started";
        for (int k = 0; k < 4; k++) EXPECT_EQ(ref<float>(sound + 24 + 4 * k), kSignalSoundPosition);

        // Its destructor gives every share back.
        f_00065944(made, 0, 0, 0, sp());
        for (size_t i = 0; i < 4; i++) EXPECT_EQ(hud.uses(i), 1u) << i;
    }
    app.app.playState.ptr = {0, 0};
}

TEST_F(Signal, AnswersFollowThePhase) {
    // Slots: 5 active, 6 covers the scene, 7 in sequence.
    const struct {
        s32 phase;
        u32 active, covers, sequence;
    } rows[] = {{0, 1, 0, 0}, {1, 1, 1, 1}, {2, 1, 1, 1}, {3, 1, 1, 1}, {4, 1, 1, 0}, {5, 0, 0, 0}};
    for (const auto& row : rows) {
        o.phase = row.phase;
        EXPECT_EQ(ask(5), row.active) << row.phase;
        EXPECT_EQ(ask(6), row.covers) << row.phase;
        EXPECT_EQ(ask(7), row.sequence) << row.phase;
    }
    EXPECT_EQ(lo32(f_000655f8(gaddr(&o), 0, 0, 0, sp())), o.vtable) << "its tag is its first word";
    // Overwritten first, so the zeros expected below must come from the call and not from earlier
    // contents.
    std::memset(g_signal_overlay_limits, 0x5A, sizeof g_signal_overlay_limits);
    f_00065604(0, 0, 0, 0, sp());
    const s32 open[6] = {0, 0, 2147483647, 2147483647, 0, 0};
    EXPECT_EQ(std::memcmp(g_signal_overlay_limits, open, sizeof open), 0);
}

TEST_F(Signal, TheIconBlinksAtItsScaleAndTheMatrixIsRestored) {
    Frame icon(16, 8);
    o.iconImage.ptr = {gaddr(&icon.frame), 0};
    o.phase = SIGNAL_BEEPS;
    // Only the even counters show the icon. The matrix count is compared for the hidden steps too,
    // so a push without its pop is caught in either case.
    for (s32 counter : {3, 2, 1, 0}) {
        o.blinkCounter = counter;
        begin();
        const u32 matrices = matrix_count();
        draw();
        const auto v = pending();
        EXPECT_EQ(matrix_count(), matrices) << counter;
        if (counter == 0 || counter == 2) {
            ASSERT_EQ(v.size(), 4u) << counter;
            float x1 = 0, y1 = 0;
            for (const auto& p : v) x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            EXPECT_FLOAT_EQ(x1, 32.0f) << "twice its width";
            EXPECT_FLOAT_EQ(y1, 16.0f);
            EXPECT_EQ(state().blend_mode, 69);
        } else {
            EXPECT_TRUE(v.empty()) << counter;
        }
        end();
    }
}

TEST_F(Signal, TheCollapseDrawsBlackThenTheCentredWhiteRectangle) {
    o.phase = SIGNAL_COLLAPSE;
    o.rectWidth = 100.5f;
    o.rectHeight = 50.0f;
    begin();
    draw();
    // Four vertices per rectangle in drawing order: 0 to 3 are the black fill, 4 to 7 the white
    // rectangle on top of it.
    auto v = pending();
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0].colour, 0xFF000000u);
    float x0 = v[4].x, y0 = v[4].y, x1 = v[4].x, y1 = v[4].y;
    for (int i = 4; i < 8; i++) {
        x0 = std::min(x0, v[i].x), x1 = std::max(x1, v[i].x);
        y0 = std::min(y0, v[i].y), y1 = std::max(y1, v[i].y);
        EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
    }
    EXPECT_EQ(x0, 349.0f) << "(800 - 100.5) / 2 truncated";
    EXPECT_EQ(x1, 449.0f);
    EXPECT_EQ(y0, 215.0f);
    EXPECT_EQ(y1, 265.0f);
    end();
    o.rectHeight = 0.0f;  // at rest only the black
    begin();
    draw();
    EXPECT_EQ(pending().size(), 4u);
    end();
}

TEST_F(Signal, NoiseDrawsScanLinesDownTheDisplayAndTheBandOnDrawsUpToSeven) {
    Frame line(800, 2), band(64, 32);
    o.scanLineImage.ptr = {gaddr(&line.frame), 0};
    o.bandImage.ptr = {gaddr(&band.frame), 0};
    o.phase = SIGNAL_NOISE;
    o.bandY = 100.0f;
    // 7 is the last value that draws the band and 8 the first that does not. The noise images are
    // empty in this fixture and add no quads.
    for (s32 drawn : {7, 8, 9}) {
        const u32 state = state_drawing(drawn);
        draws.clear();
        begin();
        // Set after begin() and directly before draw(), so that the overlay's draw is the one that
        // meets the chosen state.
        g_random_record.state = state;
        draw();
        end();
        u32 quads = 0;
        bool additive = false;
        for (const auto& d : draws) {
            // Two triangles make a quad. Lines every 80 down a display of 480 give six, so the
            // total is 1 + 6, plus 1 with the band.
            quads += u32(d.triangles) / 2;
            additive = additive || d.blend == 65;
        }
        // The fill, the band when drawn and six scan lines at 0, 80, ..., 400.
        EXPECT_EQ(quads, drawn <= 7 ? 8u : 7u) << drawn;
        EXPECT_EQ(additive, drawn <= 7) << drawn;
    }
}

TEST_F(Signal, TheLastPhasesFillTheDisplay) {
    // Both phases come down to one full-display rectangle, so four vertices also prove that no
    // icon, line or band is left over.
    for (s32 phase : {SIGNAL_LEAVE, SIGNAL_HANDBACK}) {
        o.phase = phase;
        begin();
        draw();
        const auto v = pending();
        ASSERT_EQ(v.size(), 4u) << phase;
        EXPECT_EQ(v[0].colour, kSignalEndFill);
        float x1 = 0, y1 = 0;
        for (const auto& p : v) x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        EXPECT_EQ(x1, 800.0f);
        EXPECT_EQ(y1, 480.0f);
        end();
    }
}

}  // namespace
