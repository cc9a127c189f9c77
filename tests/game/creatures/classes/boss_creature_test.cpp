// The boss creature (type 24): its construction and answers, the part queries and the part
// switches its behaviour states use, and the name operations.
#include <cmath>
#include <functional>
#include <set>

#include "creature_fixture.h"
#include "game/gamedata/profile_support.h"
#include "game/player/player_layout.h"
#include "test_support.h"

extern uint32_t vt_BossCreature[];

namespace {

using namespace crtest;

// Only the low byte of the result carries the answer, so the upper bits are masked off before the
// test.
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }
u32 word(u32 self, u32 slot) { return lo32(vcall(self, slot, 0, 0, 0, sp())); }
// Reads the live tuning table by word index, so the expected values follow the table and are not
// repeated here as numbers.
float tuning_float(u32 index) { return ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * index); }

// Byte offsets from the start of the boss, which must follow its layout. The aim zone is the last
// one: four bytes at 892 end exactly at the 896 bytes that boss() allocates.
constexpr u32 kPhase = 584, kAwake = 564, kCameraMode = 868, kAimPoint = 876, kAimZone = 892;

// The length of the list decides how many parts the rig has, and each value becomes the health of
// the part with that index. A 0 makes a part that is already destroyed.
u32 boss(CreatureWorld& w, std::vector<float> health = std::vector<float>(12, 10.0f)) {
    const u32 c = cu::global_new(896, sp());
    f_00162344(c, w.world_addr(), 24, 0, sp());
    ref<Entity>(c).vtable = w.class_table(vt_BossCreature);
    std::vector<std::array<float, 3>> parts;
    for (float h : health) parts.push_back({h, 0, 0});
    w.give_rig(c, parts);
    return c;
}
void destroy(u32 c) { vcall(c, EntitySlot::DeletingDestructor, 0, 0, 0, sp()); }
float health(CreatureWorld& w, u32 c, u32 part) { return w.health(c, part); }

TEST(BossCreature, ConstructionAndAnswers) {
    CreatureWorld w;
    const u32 b = boss(w);
    EXPECT_EQ(ref<s32>(b + kPhase), 1);
    EXPECT_EQ(ref<u8>(b + kAwake), 0);
    EXPECT_EQ(ref<s32>(b + kCameraMode), 2);
    EXPECT_EQ(ref<s32>(b + kAimZone), -1);
    // Only these two bits are required; the mask keeps other flags out of the comparison.
    EXPECT_EQ(ref<Entity>(b).flags & 0x800200u, 0x800200u);
    EXPECT_EQ(ref<Creature>(b).presetState, 0u);
    for (auto [id, expected] : std::vector<std::pair<u32, bool>>{{BOSS_CLASS_ID, true},
                                                                 {CREATURE_CLASS_ID, true},
                                                                 {ENTITY_CLASS_ID, true},
                                                                 {GUARDED_CLASS_ID, false}})
        EXPECT_EQ(yes(vcall(b, EntitySlot::IsA, id, 0, 0, sp())), expected) << id;
    EXPECT_EQ(word(b, CreatureSlot::RootPartIndex), 0u);
    EXPECT_EQ(word(b, CreatureSlot::PartCount), 12u);
    // The answer comes back as an unsigned word, so it is cast before it is compared with -1.
    EXPECT_EQ(s32(word(b, CreatureSlot::ReactionThreshold)), -1);
    EXPECT_FALSE(yes(f_001618ac(b, 0, 0, 0, sp())));
    ref<s32>(b + kPhase) = 3;
    EXPECT_TRUE(yes(f_001618ac(b, 0, 0, 0, sp()))) << "the phase-3 query";
    // The output is filled with 9 first, so the 2.5 written to the second float of the aim point
    // can only arrive through the query.
    float out[4] = {9, 9, 9, 9};
    ref<float>(b + kAimPoint + 4) = 2.5f;
    f_0016196c(b, gaddr(out), 0, 0, sp());
    EXPECT_EQ(out[1], 2.5f);
    EXPECT_TRUE(yes(f_001617cc(b, 0, 0, 0, sp())));
    EXPECT_FALSE(yes(f_001617cc(b, 3, 0, 0, sp())));
    EXPECT_TRUE(yes(f_001617f0(b, 12, 0, 0, sp())));
    std::set<std::u16string> voices;
    // Every slot from the first to the last voice name is called and the texts are gathered in a
    // set, so slots may share a name: eight different texts are expected in total.
    for (u32 s = CreatureSlot::VoiceName01; s <= CreatureSlot::VoiceName80; s++)
        voices.insert(std::u16string(ptr<char16_t>(word(b, s))));
    EXPECT_EQ(voices.size(), 8u);
    destroy(b);
}

TEST(BossCreature, TheArmourAndSidePartQueries) {
    struct Case {
        std::vector<float> health;
        bool armour_gone, sides_gone, a_side_gone;
    };
    // Starts from twelve parts with 10 health and overwrites the listed ones, so a row names only
    // the parts it destroys.
    auto parts = [](std::initializer_list<std::pair<u32, float>> set) {
        std::vector<float> h(12, 10.0f);
        for (auto [p, v] : set) h[p] = v;
        return h;
    };
    // The armour is parts 1 to 4 and counts as gone only when all four are at 0, so part 3 alone
    // keeps the third row false. The sides are parts 6 and 7: one query needs both destroyed, the
    // other is content with one.
    const Case cases[] = {
        {parts({}), false, false, false},
        {parts({{1, 0}, {2, 0}, {3, 0}, {4, 0}}), true, false, false},
        {parts({{1, 0}, {2, 0}, {4, 0}}), false, false, false},  // one armour part left
        {parts({{6, 0}}), false, false, true},
        {parts({{6, 0}, {7, 0}}), false, true, true},
    };
    CreatureWorld w;
    for (const Case& k : cases) {
        const u32 b = boss(w, k.health);
        EXPECT_EQ(yes(f_00161984(b, 0, 0, 0, sp())), k.armour_gone);
        EXPECT_EQ(yes(f_00161a08(b, 0, 0, 0, sp())), k.sides_gone);
        EXPECT_EQ(yes(f_00161a54(b, 0, 0, 0, sp())), k.a_side_gone);
        destroy(b);
    }
}

// Reads the switch on the rig part. This is separate from its health: a part with 0 health can
// still be switched on, which the next test relies on.
bool active(CreatureWorld&, u32 c, u32 part) {
    return ragdoll::part_at(ref<RagdollRig>(ref<Entity>(c).ragdoll), part).active != 0;
}

// The calls run on one boss and build on each other: the parts are switched off first, then
// refilled, so the dead parts 3 and 9 show both sides of the rule. Switching off passes them by,
// while the refill gives them health again.
TEST(BossCreature, PartSwitchesTouchOnlyLivingPartsAndRefillHealth) {
    CreatureWorld w;
    std::vector<float> h(12, 10.0f);
    h[9] = 0.0f;  // a destroyed weak point
    h[3] = 0.0f;  // a destroyed armour part
    const u32 b = boss(w, h);
    f_00161fac(b, 0, 0, 0, sp());
    EXPECT_FALSE(active(w, b, 8));
    EXPECT_TRUE(active(w, b, 9)) << "a dead part is not switched";
    f_001620e8(b, 0, 0, 0, sp());
    EXPECT_FALSE(active(w, b, 1));
    EXPECT_TRUE(active(w, b, 3));
    f_001620dc(b, 0, 0, 0, sp());
    EXPECT_FALSE(active(w, b, 5));
    f_00162268(b, 0, 0, 0, sp());
    // The loop includes part 3, which began at 0, so the refill sets the health of dead armour
    // too.
    for (u32 p = 1; p <= 4; p++) EXPECT_FLOAT_EQ(health(w, b, p), tuning_float(482)) << p;
    f_00162018(b, 0, 0, 0, sp());
    EXPECT_FLOAT_EQ(health(w, b, 8), tuning_float(488));
    EXPECT_FLOAT_EQ(health(w, b, 9), tuning_float(488));
    // With a tuning value of 0 the refill would leave the part dead, so the switch is checked only
    // for a positive value.
    if (tuning_float(488) > 0) EXPECT_TRUE(active(w, b, 9)) << "the refilled weak points take hits";
    // The same call works both ways: 1 gives the side part its tuning health, and 0 hides the
    // sides, after which neither part 6 nor part 7 counts as intact.
    f_001621b4(b, 1, 0, 0, sp());
    EXPECT_FLOAT_EQ(health(w, b, 6), tuning_float(486));
    f_001621b4(b, 0, 0, 0, sp());
    EXPECT_FALSE(yes(f_00179154(b, 6, 0, 0, sp()))) << "hidden: no longer intact";
    EXPECT_FALSE(yes(f_00179154(b, 7, 0, 0, sp())));
    destroy(b);
}

TEST(BossCreature, TheNameSearchAndRename) {
    CreatureWorld w;
    struct Case {
        std::u16string text, needle;
        s32 at;
    };
    for (const Case& k : {Case{u"abc_intact", u"_intact", 3}, Case{u"abc", u"_intact", -1},
                          Case{u"_intact_intact", u"_intact", 0}, Case{u"", u"x", -1}}) {
        camtest::Text t(k.text);
        // The result is the index of the first match or -1. In "_intact_intact" the answer is 0,
        // not 7, and an empty text finds nothing. The text is passed as the game's string object,
        // the needle as a plain UTF-16 pointer.
        EXPECT_EQ(s32(lo32(f_00162450(t.addr(), gaddr(k.needle.c_str()), 0, 0, sp()))), k.at)
            << camtest::narrow(k.text);
    }
    camtest::Text named(u"arm_intact_left"), other(u"arm_left");
    f_00163d44(named.addr(), 0, 0, 0, sp());
    f_00163d44(other.addr(), 0, 0, 0, sp());
    // The rename replaces the whole text, not just the matched piece, so nothing of "arm" or
    // "left" remains. A name without "_intact" is left as it was.
    EXPECT_EQ(camtest::units(named.s), u"heavy_broken");
    EXPECT_EQ(camtest::units(other.s), u"arm_left");
}

TEST(BossCreature, NoGateInAnEmptyWorld) {
    CreatureWorld w;
    const u32 b = boss(w);
    EXPECT_FALSE(yes(f_00162aac(b, 0, 0, 0, sp())));
    destroy(b);
}

}  // namespace

namespace {

// Phases and persistence. The record helpers read the boss's record in the save document.
DocCursor record(u32 b) {
    // The cursor starts out empty. The 0 passed after the boss asks for a lookup only, so a
    // missing record stays missing and ps::valid can tell that nothing was saved. restore_in_child
    // passes 1 there to get a record it can write to.
    DocCursor c{0, -1, -1, 0};
    f_0017fbdc(gaddr(&c), b, 0, 0, sp());
    return c;
}

TEST(BossCreature, SetPhaseStoresANewPhaseAndSwitchesTheWeakPoints) {
    CreatureWorld w;
    w.use_save_document();
    const u32 b = boss(w);
    // A new boss is already in phase 1, so this call changes nothing and must not create a record.
    f_00163e6c(b, 1, 0, 0, sp());
    EXPECT_FALSE(ps::valid(record(b))) << "the current phase saves nothing";
    f_00163e6c(b, 3, 0, 0, sp());
    EXPECT_EQ(ref<s32>(b + kPhase), 3);
    ASSERT_TRUE(ps::valid(record(b)));
    // The fallback of -7 is no phase, so a missing member cannot pass for a saved one.
    EXPECT_EQ(ps::read_int(record(b), u"boss_phase", -7, sp()), 3);
    EXPECT_TRUE(active(w, b, 8));
    EXPECT_FALSE(active(w, b, 10)) << "the core takes hits in phase 4 only";
    f_00163e6c(b, 4, 0, 0, sp());
    // Phase 4 turns the switches round: part 8, which took hits in phase 3, is switched off and
    // part 10 is switched on.
    EXPECT_FALSE(active(w, b, 8));
    EXPECT_TRUE(active(w, b, 10));
    destroy(b);
}

TEST(BossCreature, TheAwakeningEventWakesItOnceAndIsSaved) {
    CreatureWorld w;
    w.use_save_document();
    const u32 b = boss(w);
    camtest::Text other(u"something_else"), event(u"boss_awaken");
    // The wrong event goes first, while the boss still sleeps and has no record, so both checks
    // after it would catch a handler that reacts to every name.
    f_00164000(b, other.addr(), 0, 0, sp());
    EXPECT_EQ(ref<u8>(b + kAwake), 0);
    EXPECT_FALSE(ps::valid(record(b)));
    f_00164000(b, event.addr(), 0, 0, sp());
    EXPECT_EQ(ref<u8>(b + kAwake), 1);
    ASSERT_TRUE(ps::valid(record(b)));
    // The fallback is false, so a true can only come from the saved member.
    EXPECT_TRUE(ps::read_bool(record(b), u"boss_awake", false, sp()));
    destroy(b);
}

// The restore runs the phase's parts and then its root state, which puts the phase's state on
// the boss's machine; the parts, the phase and whether the machine has a state are reported.
std::string restore_in_child(std::function<void(DocCursor)> fill, s32 phase_before) {
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        // The world and the boss are never destroyed: the child leaves through _Exit, which runs
        // no destructors. This keeps the teardown out of the result.
        static CreatureWorld* w = new CreatureWorld;
        w->use_save_document();
        static u32 b = boss(*w);
        ref<s32>(b + kPhase) = phase_before;
        DocCursor c{0, -1, -1, 0};
        // The record is created and filled before the load, which is the order a saved game would
        // give.
        f_0017fbdc(gaddr(&c), b, 1, 0, sp());
        fill(c);
        const u32 machine = ref<Creature>(b).behaviour;
        const u32 state_before = machine ? lo32(f_001609f4(machine, 0, 0, 0, sp())) : 0;
        vcall(b, EntitySlot::Load, 0, 0, 0, sp());
        // The machine is read again because the load may have given the boss one. A missing
        // machine counts as state 0, and only a nonzero state that differs from the earlier one is
        // reported as new.
        const u32 m = ref<Creature>(b).behaviour;
        const u32 state = m ? lo32(f_001609f4(m, 0, 0, 0, sp())) : 0;
        std::printf("phase=%d awake=%d part5=%d sides=%d %s\n", ref<s32>(b + kPhase), ref<u8>(b + kAwake),
                    int(yes(f_00179154(b, 5, 0, 0, sp()))), int(yes(f_00179154(b, 6, 0, 0, sp()))),
                    state && state != state_before ? "new-state" : "same-state");
        // _Exit need not write out buffered output, so without the flush the line could be lost.
        std::fflush(stdout);
        std::_Exit(0);
    });
    // A failed exit status and the out-of-range message are added to the text, so a crash or a
    // missing log entry shows up in the same string comparison.
    return r.out + (r.status != 0 ? "status=" + std::to_string(r.status) : "") +
           (r.err.find("restored_phase_out_of_range") != std::string::npos ? "logged" : "");
}

TEST(BossCreature, TheRestoreTakesTheSavedAwakeFlagAndAnotherPhase) {
    struct Case {
        const char* what;
        std::function<void(DocCursor)> fill;
        s32 before;
        std::string expected;
    };
    // A member that is missing leaves the boss's value alone, and only a different, valid phase
    // starts a new state: 3 with a saved 1 does, 2 with a saved 2 does not. The values 9 and -1
    // lie beyond the two ends of the range; both keep phase 2 and are logged.
    const Case cases[] = {
        {"no members", [](DocCursor) {}, 2, "phase=2 awake=0 part5=1 sides=1 same-state\n"},
        {"the same phase", [](DocCursor c) { ps::write_int(c, u"boss_phase", 2, sp()); }, 2,
         "phase=2 awake=0 part5=1 sides=1 same-state\n"},
        {"awake only", [](DocCursor c) { ps::write_bool(c, u"boss_awake", 1, sp()); }, 2,
         "phase=2 awake=1 part5=1 sides=1 same-state\n"},
        {"another phase", [](DocCursor c) { ps::write_int(c, u"boss_phase", 1, sp()); }, 3,
         "phase=1 awake=0 part5=1 sides=1 new-state\n"},
        // Phase 0 hides part 5; its root state begins with phase one, whose entry stores phase 1.
        {"phase 0", [](DocCursor c) { ps::write_int(c, u"boss_phase", 0, sp()); }, 3,
         "phase=1 awake=0 part5=0 sides=1 new-state\n"},
        {"out of range", [](DocCursor c) { ps::write_int(c, u"boss_phase", 9, sp()); }, 2,
         "phase=2 awake=0 part5=1 sides=1 same-state\nlogged"},
        {"negative", [](DocCursor c) { ps::write_int(c, u"boss_phase", -1, sp()); }, 2,
         "phase=2 awake=0 part5=1 sides=1 same-state\nlogged"},
    };
    for (const Case& k : cases) EXPECT_EQ(restore_in_child(k.fill, k.before), k.expected) << k.what;
}

}  // namespace

namespace {

// A model of four indicator nodes and the two glowing nodes below a root the boss's holder holds.
struct IndicatorModel {
    // The boss stores the address of this holder, so its model pointer has to be cleared before
    // this object is destroyed.
    ModelHolder holder{};
    u32 root = camtest::group(u"root");
    // The index follows the order of creation: 0 to 3 are the indicators and 4 is the glowing
    // node.
    std::vector<u32> nodes;
    explicit IndicatorModel(u32 boss) {
        for (const char16_t* n :
             {u"indicator_1", u"indicator_2", u"indicator_3", u"indicator_4", u"armour_glow_a"}) {
            nodes.push_back(camtest::group(n));
            camtest::add(root, nodes.back());
        }
        holder.node = root;
        ref<Entity>(boss).model.ptr.obj = gaddr(&holder);
    }
    ~IndicatorModel() {
        for (u32 n : nodes) camtest::drop(n);
        camtest::drop(root);
    }
    bool shown(u32 i) const { return ref<Node>(nodes[i]).rendering_enabled != 0; }
};

TEST(BossCreature, OnlyTheIndicatorOfThePlayersSelectionIsShown) {
    CreatureWorld w;
    const u32 b = boss(w);
    {
        IndicatorModel m(b);
        // The selection counts from 0 while the node names count from 1, so 2 shows "indicator_3",
        // the node at index 2.
        ref<s32>(w.player() + 744) = 2;
        f_001641b4(b, 1, 0, 0, sp());
        EXPECT_EQ((std::vector<bool>{m.shown(0), m.shown(1), m.shown(2), m.shown(3)}),
                  (std::vector<bool>{false, false, true, false}));
        ref<s32>(w.player() + 744) = 7;  // no indicator of its own: all hidden
        f_001641b4(b, 1, 0, 0, sp());
        EXPECT_FALSE(m.shown(0) || m.shown(1) || m.shown(2) || m.shown(3));
        // Selection 0 has an indicator, so what keeps it hidden here is the 0 passed to the call,
        // not the selection.
        ref<s32>(w.player() + 744) = 0;
        f_001641b4(b, 0, 0, 0, sp());
        EXPECT_FALSE(m.shown(0)) << "hidden when not shown";
        // The glow switch reaches its named node; the missing second one is skipped.
        f_001637f8(b, 0, 0, 0, sp());
        EXPECT_FALSE(m.shown(4));
        f_001637f8(b, 1, 0, 0, sp());
        EXPECT_TRUE(m.shown(4));
        ref<Entity>(b).model.ptr.obj = 0;
    }
    destroy(b);
}

// Shown, every indicator found takes the player's variant image on its textures; hidden, the
// indicators keep the images they have.
TEST(BossCreature, ShownIndicatorsCarryThePlayersVariantImage) {
    CreatureWorld w;
    const u32 b = boss(w);
    {
        ModelHolder holder{};
        const u32 root = camtest::group(u"root");
        u32 textures[2] = {}, looks[2] = {}, meshes[2] = {};
        for (int i = 0; i < 2; i++) {
            textures[i] = scenetest::held(f_0036b254(0, 0, 0, 0, sp()));
            looks[i] = camtest::appearance(u"look");
            f_00360c90(looks[i], 0, textures[i], 0, sp());
            // Only indicators 1 and 3 exist in this model, so the call also has to cope with 2 and
            // 4 missing. Each mesh has its own texture, which lets the test see which one received
            // the image.
            meshes[i] = camtest::mesh(i == 0 ? u"indicator_1" : u"indicator_3", {looks[i]});
            camtest::add(root, meshes[i]);
        }
        holder.node = root;
        ref<Entity>(b).model.ptr.obj = gaddr(&holder);
        const u32 image = scenetest::held(f_003632e8(0, 0, 0, 0, sp()));
        ref<u32>(w.player() + offsetof(Player, variantImage)) = image;
        // Selection 2 picks "indicator_3", which is meshes[1]; the other mesh is the hidden one
        // that must take the image as well.
        ref<s32>(w.player() + 744) = 2;
        // The hidden call comes first, while the textures still have no image. After a shown call
        // this check could no longer tell an image that was handed over from one that was kept.
        f_001641b4(b, 0, 0, 0, sp());
        EXPECT_EQ(ref<Texture2D>(textures[0]).image, 0u) << "hidden: no image handed over";
        f_001641b4(b, 1, 0, 0, sp());
        EXPECT_EQ(ref<Texture2D>(textures[0]).image, image) << "a hidden indicator takes it too";
        EXPECT_EQ(ref<Texture2D>(textures[1]).image, image);
        EXPECT_TRUE(ref<Node>(meshes[1]).rendering_enabled);
        EXPECT_FALSE(ref<Node>(meshes[0]).rendering_enabled);
        // The test put these two pointers in place itself, so it takes them out again before the
        // objects behind them are dropped and before the boss and the world are destroyed.
        ref<u32>(w.player() + offsetof(Player, variantImage)) = 0;
        ref<Entity>(b).model.ptr.obj = 0;
        for (int i = 0; i < 2; i++) {
            camtest::drop(meshes[i]);
            camtest::drop(looks[i]);
            camtest::drop(textures[i]);
        }
        camtest::drop(image);
        camtest::drop(root);
    }
    destroy(b);
}

// The camera commands set the mode: the creature's views hold the world's view bit, the player's
// views free it; the first command keeps its alternative view flag.
TEST(BossCreature, TheCameraCommandsHandTheViewToTheCameraModes) {
    CreatureWorld w;
    const u32 b = boss(w);
    ref<GameWorld>(w.world_addr()).target.ptr.obj = 0;  // the player's part is the player's
    struct Case {
        void (*command)(u32);
        s32 mode;
        bool held;
        u8 alt;
    };
    // The rows run in order on one boss. The flag at byte 872 is 1 after the first command and is
    // carried through the second, which does not touch it; the third clears it. The view bit 1024
    // is held in modes 0 and 1 and free in 2 and 3, so it changes from each row to the next.
    const Case cases[] = {
        {[](u32 c) { f_00161dcc(c, 1, 0, 0, sp()); }, 0, true, 1},
        {[](u32 c) { f_00161db4(c, 0, 0, 0, sp()); }, 2, false, 1},
        {[](u32 c) { f_00161dbc(c, 0, 0, 0, sp()); }, 1, true, 0},
        {[](u32 c) { f_00161dac(c, 0, 0, 0, sp()); }, 3, false, 0},
        {[](u32 c) { f_00161dcc(c, 0, 0, 0, sp()); }, 0, true, 0},
    };
    for (const Case& c : cases) {
        c.command(b);
        EXPECT_EQ(ref<s32>(b + kCameraMode), c.mode);
        EXPECT_EQ((ref<GameWorld>(w.world_addr()).stateMask & 1024u) != 0, c.held) << c.mode;
        EXPECT_EQ(ref<u8>(b + 872), c.alt) << c.mode;
    }
    destroy(b);
}

}  // namespace
