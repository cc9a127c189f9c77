// The button's state switch and event handling: presses under and at the minimum press time,
// toggles, moves and cancels, a second pointer, pass-through, the sounds each change asks the
// sound manager for, and the hold-repeat subclasses.
#include <functional>

#include "game/audio/sound/sound_table.h"
#include "game/gamedata/tuning_layout.h"
#include "game/screens/widget_classes.h"
#include "test_support.h"
#include "tools/sound_bank_writer.h"
#include "tools/ui_document_writer.h"
#include "widget_document.h"
#include "widget_test_util.h"

using namespace wtest;

namespace {

// A button laid out in memory as the widget code sees it, with a table whose slots record the
// looks, answer the hit test from a rectangle and count activations.
struct TestButton {
    // This must stay the first member: the widget code is given the address of b, and of() turns
    // that address straight back into a TestButton.
    ButtonWidget b{};
    // It follows b directly, so that the word at +240 lies inside this struct, and it starts at
    // zero, which the counting test relies on.
    u8 subclass[64] = {};  // room for the subclasses' own words (+240)
    s32 left = 0, top = 0, right = 100, bottom = 50;
    bool can_toggle = true;
    std::vector<std::pair<s32, s32>> looks;  // SetVisual (on, index)
    // Each entry is the argument of one CanToggle call: 0 when the button is about to switch on, 1
    // when it is about to switch off.
    std::vector<u32> toggle_asks;
    std::vector<s32> held;
    int activations = 0;

    static TestButton& of(u32 r0) { return *ptr<TestButton>(r0); }
    static uint64_t set_visual(u32 r0, u32 on, u32 index, u32, u32) {
        of(r0).looks.push_back({s32(on), s32(index)});
        return ret(r0);
    }
    static uint64_t can(u32 r0, u32 off, u32, u32, u32) {
        of(r0).toggle_asks.push_back(off);
        return ret(of(r0).can_toggle);
    }
    // The right and bottom edges do not belong to the button: x = 99 hits and x = 100 misses. The
    // scripts use 10 for a point inside and 500 for one outside.
    static uint64_t hit(u32 r0, u32 x, u32 y, u32, u32) {
        const TestButton& t = of(r0);
        return ret(s32(x) >= t.left && s32(x) < t.right && s32(y) >= t.top && s32(y) < t.bottom);
    }
    static uint64_t activate(u32 r0, u32, u32, u32, u32) {
        of(r0).activations++;
        return ret(r0);
    }
    static uint64_t on_held(u32 r0, u32 t, u32, u32, u32) {
        of(r0).held.push_back(s32(t));
        return ret(r0);
    }
    static uint64_t nothing(u32 r0, u32, u32, u32, u32) { return ret(r0); }

    TestButton() {
        static u32 table[14];
        static u32 built_for = ~0u;
        // The table is shared by all test buttons and filled again only when the load generation
        // changes, since the stubs belong to the generation they were made in.
        if (built_for != ktest::load_generation()) {
            for (u32& s : table) s = ktest::stub_of("button_nothing", nothing);
            table[WidgetSlot::SetVisual] = ktest::stub_of("button_set_visual", set_visual);
            table[WidgetSlot::CanToggle] = ktest::stub_of("button_can_toggle", can);
            table[WidgetSlot::HitTest] = ktest::stub_of("button_hit", hit);
            table[WidgetSlot::OnActivate] = ktest::stub_of("button_activate", activate);
            table[WidgetSlot::OnHeld] = ktest::stub_of("button_held", on_held);
            built_for = ktest::load_generation();
        }
        // The defaults of the button's constructor; sounds stay empty names (nothing plays).
        b.base.vtable = gaddr(table);
        b.base.enabled = 1;
        // The value -1 means that no pointer holds the button. The zero from the initializer would
        // be a possible pointer number.
        b.pointer = -1;
        b.min_press_time = 200;
        b.may_switch_off = 1;
        b.play_press = b.play_release = b.play_toggle = 1;
        for (WString* s : {&b.press_sound, &b.release_sound, &b.toggle_sound}) *s = uitest::text(u"");
    }
    u32 addr() { return gaddr(&b); }

    // Sends one event; answers the consumed result.
    s32 send(s32 kind, s32 x, s32 y = 10, s32 pointer = 1, fn_t handler = f_000d9be0) {
        // A tick has no position, so its elapsed time travels in the field that holds x for the
        // other events. The handler can be exchanged to run the same events through a subclass.
        UiInputEvent e{0, kind, x, y, pointer, 0};
        return s32(lo32(handler(addr(), gaddr(&e), 0, 0, sp())));
    }
    s32 tick(s32 elapsed, fn_t handler = f_000d9be0) {
        return send(UiEventKind::Tick, elapsed, 0, 0, handler);
    }
};

using Looks = std::vector<std::pair<s32, s32>>;

class Buttons : public testing::Test {
protected:
    void SetUp() override { environment(); }
};

TEST_F(Buttons, EnteringAStateSetsItsLookAndPointer) {
    // The last two rows are numbers that name no state: they are stored and the time is cleared,
    // but no look is applied and the pointer is kept.
    const struct {
        s32 state;
        bool pointer_cleared;
        Looks looks;
    } cases[] = {{ButtonState::Idle, true, {{0, -1}}},
                 {ButtonState::Pressed, false, {{1, 0}}},
                 {ButtonState::ReleasePending, true, {}},
                 {ButtonState::Arming, false, {}},
                 {ButtonState::On, true, {{1, -1}}},
                 {ButtonState::Disarming, false, {}},
                 {7, false, {}},
                 {-3, false, {}}};
    for (const auto& c : cases) {
        TestButton t;
        // The pointer and the time start at values that differ from their cleared ones, so that a
        // reset shows and so does its absence.
        t.b.pointer = 4;
        t.b.time_in_state = 99;
        f_000d6a8c(t.addr(), u32(c.state), 0, 0, sp());
        EXPECT_EQ(t.b.state, c.state);
        EXPECT_EQ(t.b.time_in_state, 0);
        EXPECT_EQ(t.b.pointer, c.pointer_cleared ? -1 : 4) << c.state;
        EXPECT_EQ(t.looks, c.looks) << c.state;
    }
    TestButton t;
    // This setter takes a flag and not a state number: any value but 0, here 5, gives On, and 0
    // gives Idle.
    f_000d6b08(t.addr(), 5, 0, 0, sp());
    EXPECT_EQ(t.b.state, ButtonState::On);
    f_000d6b08(t.addr(), 0, 0, 0, sp());
    EXPECT_EQ(t.b.state, ButtonState::Idle);
    // The value 0x100 is not zero as a word, but its low byte is, and the button ends up disabled.
    f_000d7794(t.addr(), 0x100, 0, 0, sp());
    EXPECT_EQ(t.b.base.enabled, 0) << "the low byte";
}

TEST_F(Buttons, SetRectStoresTheRectangleAndMayKeepTheState) {
    TestButton t;
    f_000d6a8c(t.addr(), ButtonState::On, 0, 0, sp());
    // Entering On has just recorded a look, which would otherwise stand in front of those that
    // setting the rectangle causes.
    t.looks.clear();
    // The first three coordinates are passed as arguments and the fourth, 40, on the stack. The
    // same stack block serves the later calls in this test.
    StackArgs h(sp(), {fbits(40.0f)});
    f_000d70f0(t.addr(), fbits(1.5f), fbits(2.0f), fbits(30.0f), h.sp);
    // The call passes through Idle and back to On, so both looks are applied in this order
    // although the state is the same before and after.
    EXPECT_EQ(t.looks, (Looks{{0, -1}, {1, -1}}));
    EXPECT_EQ(t.b.state, ButtonState::On);
    EXPECT_EQ(t.b.base.parent[0], 1.5f);
    EXPECT_EQ(t.b.base.parent[3], 40.0f);
    // An arming toggle: Idle's look once, the pointer cleared, the state kept.
    f_000d6a8c(t.addr(), ButtonState::Arming, 0, 0, sp());
    // Entering Arming does not touch the pointer, so the value 2 would still be there if setting
    // the rectangle did not clear it.
    t.b.pointer = 2;
    t.looks.clear();
    f_000d70f0(t.addr(), 0, 0, 0, h.sp);
    EXPECT_EQ(t.looks, (Looks{{0, -1}}));
    EXPECT_EQ(t.b.pointer, -1);
    EXPECT_EQ(t.b.state, ButtonState::Arming);
    // This variant does not bring the earlier state back: the button was arming and ends in Idle.
    f_000d6b1c(t.addr(), 0, 0, 0, h.sp);
    EXPECT_EQ(t.b.state, ButtonState::Idle);
}

// Scripts of events on a plain button: the click comes at the end of the minimum press time.
struct PlainStep {
    s32 kind, x;  // for ticks x is the elapsed time
    // The three values are what is expected after the step. The activations are a running total
    // for the script, not the number added by the step.
    s32 consumed, state, activations;
};
struct PlainScript {
    const char* name;
    std::vector<PlainStep> steps;
};
// Time before and after the release counts together: in the quick tap 50 + 100 + 49 leaves the
// click waiting at 199, and one more makes the 200 that completes it. That tick alone is consumed,
// and the later 500 does not click again. A release outside leaves the button pressed, so a new
// down is refused until a cancel. A cancel that comes after the release does not withdraw the
// waiting click.
std::vector<PlainScript> plain_scripts() {
    return {
        {"held past the press time",
         {{UiEventKind::Down, 10, 1, ButtonState::Pressed, 0},
          {UiEventKind::Tick, 250, 0, ButtonState::Pressed, 0},
          {UiEventKind::Up, 10, 1, ButtonState::Idle, 1}}},
        {"a quick tap clicks on the tick that completes the press time",
         {{UiEventKind::Down, 10, 1, ButtonState::Pressed, 0},
          {UiEventKind::Tick, 50, 0, ButtonState::Pressed, 0},
          {UiEventKind::Up, 10, 1, ButtonState::ReleasePending, 0},
          {UiEventKind::Tick, 100, 0, ButtonState::ReleasePending, 0},
          {UiEventKind::Tick, 49, 0, ButtonState::ReleasePending, 0},
          {UiEventKind::Tick, 1, 1, ButtonState::Idle, 1},
          {UiEventKind::Tick, 500, 0, ButtonState::Idle, 1}}},
        {"exactly the press time clicks at once",
         {{UiEventKind::Down, 10, 1, ButtonState::Pressed, 0},
          {UiEventKind::Tick, 200, 0, ButtonState::Pressed, 0},
          {UiEventKind::Up, 10, 1, ButtonState::Idle, 1}}},
        {"dragged off the button",
         {{UiEventKind::Down, 10, 1, ButtonState::Pressed, 0},
          {UiEventKind::Move, 500, 0, ButtonState::Idle, 0},
          {UiEventKind::Up, 10, 0, ButtonState::Idle, 0}}},
        {"released outside stays pressed",
         {{UiEventKind::Down, 10, 1, ButtonState::Pressed, 0},
          {UiEventKind::Up, 500, 0, ButtonState::Pressed, 0},
          {UiEventKind::Down, 10, 0, ButtonState::Pressed, 0},
          {UiEventKind::Cancel, 0, 0, ButtonState::Idle, 0}}},
        {"cancelled while the click waits",
         {{UiEventKind::Down, 10, 1, ButtonState::Pressed, 0},
          {UiEventKind::Up, 10, 1, ButtonState::ReleasePending, 0},
          {UiEventKind::Cancel, 0, 0, ButtonState::ReleasePending, 0},
          {UiEventKind::Tick, 300, 1, ButtonState::Idle, 1}}},
        {"a down outside",
         {{UiEventKind::Down, 500, 0, ButtonState::Idle, 0}, {UiEventKind::Up, 10, 0, ButtonState::Idle, 0}}},
    };
}

TEST_F(Buttons, APlainButtonClicksOnlyAfterTheMinimumPressTime) {
    for (const auto& s : plain_scripts()) {
        // Each script starts with a fresh button, while its steps share one, since every step
        // builds on the state left by the one before.
        TestButton t;
        int i = 0;
        for (const PlainStep& st : s.steps) {
            EXPECT_EQ(t.send(st.kind, st.x), st.consumed) << s.name << " step " << i;
            EXPECT_EQ(t.b.state, st.state) << s.name << " step " << i;
            EXPECT_EQ(t.activations, st.activations) << s.name << " step " << i;
            i++;
        }
    }
}

TEST_F(Buttons, TheLooksOfAQuickTapKeepThePressedLookUntilTheClick) {
    TestButton t;
    // No tick lies between the down and the up, so the press has lasted 0 and the full 200 still
    // has to pass before the click.
    t.send(UiEventKind::Down, 10);
    t.send(UiEventKind::Up, 10);
    EXPECT_EQ(t.looks, (Looks{{1, 0}})) << "waiting for the click shows no new look";
    // The pointer is let go at the release already, not at the click.
    EXPECT_EQ(t.b.pointer, -1);
    t.tick(200);
    EXPECT_EQ(t.looks, (Looks{{1, 0}, {0, -1}}));
}

TEST_F(Buttons, ASecondPointerIsIgnoredWhileTheFirstHoldsTheButton) {
    TestButton t;
    EXPECT_EQ(t.send(UiEventKind::Down, 10, 10, 1), 1);
    EXPECT_EQ(t.send(UiEventKind::Down, 20, 10, 2), 0);
    EXPECT_EQ(t.b.pointer, 1);
    // Up, move and cancel from pointer 2 must each leave the press alone. The move goes to 500,
    // which would end the press if it came from pointer 1.
    EXPECT_EQ(t.send(UiEventKind::Up, 20, 10, 2), 0) << "not the pressing pointer";
    EXPECT_EQ(t.send(UiEventKind::Move, 500, 10, 2), 0);
    EXPECT_EQ(t.b.state, ButtonState::Pressed);
    EXPECT_EQ(t.send(UiEventKind::Cancel, 0, 0, 2), 0);
    EXPECT_EQ(t.b.state, ButtonState::Pressed);
    // With the press time passed, the up of the first pointer clicks at once. This shows that the
    // events of the second pointer have not disturbed the press.
    t.tick(300);
    EXPECT_EQ(t.send(UiEventKind::Up, 10, 10, 1), 1);
    EXPECT_EQ(t.activations, 1);
}

TEST_F(Buttons, ADisabledButtonIgnoresDownAndUp) {
    TestButton t;
    t.b.base.enabled = 0;
    EXPECT_EQ(t.send(UiEventKind::Down, 10), 0);
    EXPECT_EQ(t.b.state, ButtonState::Idle);
    t.b.base.enabled = 1;
    t.send(UiEventKind::Down, 10);
    // The button is disabled in the middle of a press. The up is then not consumed and does not
    // click, and the button remains pressed instead of falling back to Idle.
    t.b.base.enabled = 0;
    t.tick(300);
    EXPECT_EQ(t.send(UiEventKind::Up, 10), 0);
    EXPECT_EQ(t.b.state, ButtonState::Pressed);
}

TEST_F(Buttons, TogglesArmOnDownAndSwitchOnUp) {
    TestButton t;
    // No ticks are sent in this test: a toggle switches on the up itself and does not wait for the
    // minimum press time.
    t.b.toggle = 1;
    EXPECT_EQ(t.send(UiEventKind::Down, 10), 1);
    EXPECT_EQ(t.b.state, ButtonState::Arming);
    // The question is put at the down, before the button arms. The up does not ask again, as the
    // list of both answers further down confirms.
    EXPECT_EQ(t.toggle_asks, std::vector<u32>{0});
    EXPECT_EQ(t.send(UiEventKind::Up, 10), 1);
    EXPECT_EQ(t.b.state, ButtonState::On);
    EXPECT_EQ(t.activations, 1);
    // Arming applies no look, so the first one recorded is that of On.
    EXPECT_EQ(t.looks, (Looks{{1, -1}}));
    // Switching off asks with 1 and does not activate.
    EXPECT_EQ(t.send(UiEventKind::Down, 10), 1);
    EXPECT_EQ(t.b.state, ButtonState::Disarming);
    EXPECT_EQ(t.send(UiEventKind::Up, 10), 1);
    EXPECT_EQ(t.b.state, ButtonState::Idle);
    EXPECT_EQ(t.activations, 1);
    EXPECT_EQ(t.toggle_asks, (std::vector<u32>{0, 1}));
    // A toggle that may not be switched off, and one that refuses to toggle.
    f_000d6a8c(t.addr(), ButtonState::On, 0, 0, sp());
    // With this flag cleared, a down on a button that is on is not consumed and the state stays
    // On, so the button never reaches Disarming.
    t.b.may_switch_off = 0;
    EXPECT_EQ(t.send(UiEventKind::Down, 10), 0);
    EXPECT_EQ(t.b.state, ButtonState::On);
    f_000d6a8c(t.addr(), ButtonState::Idle, 0, 0, sp());
    // A refusal leaves no trace: the down is not consumed, the state stays Idle and the button
    // does not take the pointer.
    t.can_toggle = false;
    EXPECT_EQ(t.send(UiEventKind::Down, 10), 0);
    EXPECT_EQ(t.b.state, ButtonState::Idle);
    EXPECT_EQ(t.b.pointer, -1);
}

// The game's sound manager over a bank of three sounds whose sample files do not exist: a sound
// that is asked for is looked up and its samples loaded (so its entry is marked loaded), and
// nothing plays. Each step reads and clears the marks.
struct SoundRig {
    // The order must match the order in which the bank is written, because asked() pairs entry i
    // of the table with name i.
    static constexpr const char* kNames[3] = {"press", "release", "toggle"};
    // The 8 spare bytes leave room to move the table up to an aligned address inside the block.
    std::vector<u8> table_block = std::vector<u8>(sizeof(sound::SoundTable) + 8);
    u32 table = 0;
    u32 provider[2] = {};
    u32 provider_table[16] = {};
    // The text provider's base directory for sound files: one that does not exist.
    static uint64_t base_directory(u32, u32, u32, u32, u32) {
        static const char16_t kRoot[] = u"/nonexistent-sound-root/";
        return ret(gaddr(kRoot));
    }
    SoundRig() {
        provider_table[8] = ktest::stub_of("sound_base_directory", base_directory);
        provider[0] = gaddr(provider_table);
        f_003481ec(gaddr(provider), 0, 0, 0, sp());
        ref<u8>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + TUNING_SOUND_ON) = 1;
        // This rounds up to the next multiple of 8: an address ending in 5 moves on by 3, one
        // already aligned stays. The shift is at most 7, which the spare bytes cover.
        table = (gaddr(table_block.data()) + 7) & ~7u;
        sound::SoundTable& t = ref<sound::SoundTable>(table);
        // The allocator is set first because the loop takes it from the table to allocate and
        // construct the entries.
        t.allocator = g_default_allocator;
        // Every entry of the table is allocated and constructed before the bank is read, not just
        // the three that the bank fills.
        for (u32& e : t.entries) {
            e = gallocator_aligned(t.allocator, sizeof(sound::SoundEntry), 0, 0, 8, 0, sp());
            f_001ca484(e, t.allocator, 0, 0, sp());
        }
        std::vector<soundbank::Sound> bank;
        for (const char* n : kNames) {
            soundbank::Sound r;
            r.name = n;
            r.variants = {std::string(n) + "_missing.wav"};
            bank.push_back(r);
        }
        // The temporary directory lives until the end of the constructor, so the bank must be
        // written and read within it.
        cvtest::TempDir dir;
        cvtest::write_bytes(dir.file("bank"), soundbank::write(bank));
        sound::read_sound_bank(table, dir.file("bank"), sp());
        ref<sound::SoundManager>(manager()).table = table;
        ref<sound::SoundManager>(manager()).effects_volume = 1.0f;
    }
    ~SoundRig() {
        // The manager outlives this rig and its table pointer leads into table_block, so it is
        // cleared before the block goes away. The text provider, which also lives in the rig, is
        // taken out for the same reason.
        ref<sound::SoundManager>(manager()).table = 0;
        f_003481ec(0, 0, 0, 0, sp());
    }
    static u32 manager() { return lo32(f_001c97e8(0, 0, 0, 0, sp())); }
    // The names asked for since the last call.
    std::vector<std::string> asked() {
        // The marks are flags and not counters: a sound asked for twice between two calls is
        // listed once, and the names come in the order of kNames, not in the order of the
        // requests.
        std::vector<std::string> out;
        for (u32 i = 0; i < 3; i++) {
            sound::SoundEntry& e = ref<sound::SoundEntry>(ref<sound::SoundTable>(table).entries[i]);
            if (e.loaded) out.push_back(kNames[i]);
            e.loaded = 0;
        }
        return out;
    }
};

// Scripts of events on plain and toggle buttons with their three sounds: what each step asks
// for beside the state it leaves and the activations so far.
using Names = std::vector<std::string>;
struct SoundStep {
    s32 kind, x;  // for ticks x is the elapsed time
    // An empty list is a check too: it demands that the step asks for no sound at all.
    Names sounds;
    s32 state, activations;
};
struct SoundScript {
    const char* name;
    // The flag sounds_on sets all three play flags of the button at once, and can_toggle is the
    // answer its table gives to CanToggle.
    bool toggle, sounds_on, can_toggle;
    std::vector<SoundStep> steps;
};
// In a quick tap the release sound belongs to the up and not to the click that follows 200 later.
// A toggle plays neither the press nor the release sound, only its own, and only when the state
// really changes.
std::vector<SoundScript> sound_scripts() {
    const Names none, press{"press"}, release{"release"}, toggle{"toggle"};
    return {
        {"held past the press time",
         false,
         true,
         true,
         {{UiEventKind::Down, 10, press, ButtonState::Pressed, 0},
          {UiEventKind::Tick, 250, none, ButtonState::Pressed, 0},
          {UiEventKind::Up, 10, release, ButtonState::Idle, 1}}},
        {"a quick tap: the release sound at the release, none at the delayed click",
         false,
         true,
         true,
         {{UiEventKind::Down, 10, press, ButtonState::Pressed, 0},
          {UiEventKind::Up, 10, release, ButtonState::ReleasePending, 0},
          {UiEventKind::Tick, 200, none, ButtonState::Idle, 1}}},
        {"dragged off: no release sound",
         false,
         true,
         true,
         {{UiEventKind::Down, 10, press, ButtonState::Pressed, 0},
          {UiEventKind::Move, 500, none, ButtonState::Idle, 0},
          {UiEventKind::Up, 10, none, ButtonState::Idle, 0}}},
        {"a down outside", false, true, true, {{UiEventKind::Down, 500, none, ButtonState::Idle, 0}}},
        {"sounds switched off",
         false,
         false,
         true,
         {{UiEventKind::Down, 10, none, ButtonState::Pressed, 0},
          {UiEventKind::Tick, 250, none, ButtonState::Pressed, 0},
          {UiEventKind::Up, 10, none, ButtonState::Idle, 1}}},
        {"a toggle: the toggle sound when it switches on and off, none when it arms",
         true,
         true,
         true,
         {{UiEventKind::Down, 10, none, ButtonState::Arming, 0},
          {UiEventKind::Up, 10, toggle, ButtonState::On, 1},
          {UiEventKind::Down, 10, none, ButtonState::Disarming, 1},
          {UiEventKind::Up, 10, toggle, ButtonState::Idle, 1}}},
        {"a toggle released outside stays armed and silent",
         true,
         true,
         true,
         {{UiEventKind::Down, 10, none, ButtonState::Arming, 0},
          {UiEventKind::Up, 500, none, ButtonState::Arming, 0}}},
        {"a toggle that refuses",
         true,
         true,
         false,
         {{UiEventKind::Down, 10, none, ButtonState::Idle, 0},
          {UiEventKind::Up, 10, none, ButtonState::Idle, 0}}},
        {"a toggle with its sound off",
         true,
         false,
         true,
         {{UiEventKind::Down, 10, none, ButtonState::Arming, 0},
          {UiEventKind::Up, 10, none, ButtonState::On, 1}}},
    };
}

// Runs a script: each step is sent, the sounds it asked for are checked, then what `check` checks.
void run_sound_script(const SoundScript& s, SoundRig& rig, const std::function<void(s32, s32)>& send,
                      const std::function<void(const SoundStep&, const std::string&)>& check) {
    // This clears marks left by earlier use of the rig, so that the first step is judged on its
    // own requests.
    rig.asked();
    int i = 0;
    for (const SoundStep& st : s.steps) {
        // The capture is opened and closed around each single step, which keeps the messages out
        // of the test's output while failures of the checks below still appear.
        testing::internal::CaptureStderr();  // the missing samples are reported
        send(st.kind, st.x);
        testing::internal::GetCapturedStderr();
        const std::string at = std::string(s.name) + " step " + std::to_string(i++);
        // Since reading clears the marks, each step must be read exactly once, also where nothing
        // is expected.
        EXPECT_EQ(rig.asked(), st.sounds) << at;
        check(st, at);
    }
}

TEST_F(Buttons, EachChangeAsksForItsSound) {
    SoundRig rig;
    const Names none;
    for (const auto& s : sound_scripts()) {
        TestButton t;
        // The button's fields are set before the first event, so one script table can serve plain,
        // toggling, refusing and silent buttons.
        t.b.toggle = s.toggle;
        t.can_toggle = s.can_toggle;
        t.b.play_press = t.b.play_release = t.b.play_toggle = s.sounds_on;
        t.b.press_sound = uitest::text(u"press");
        t.b.release_sound = uitest::text(u"release");
        t.b.toggle_sound = uitest::text(u"toggle");
        run_sound_script(
            s, rig, [&](s32 kind, s32 x) { t.send(kind, x); },
            [&](const SoundStep& st, const std::string& at) {
                EXPECT_EQ(t.b.state, st.state) << at;
                EXPECT_EQ(t.activations, st.activations) << at;
            });
    }
    // A second pointer's down on a held button asks for nothing.
    TestButton t;
    t.b.press_sound = uitest::text(u"press");
    testing::internal::CaptureStderr();
    t.send(UiEventKind::Down, 10, 10, 1);
    testing::internal::GetCapturedStderr();
    // The first down has asked for the press sound. Its mark is dropped here, so whatever asked()
    // finds next can only come from the second pointer.
    rig.asked();
    t.send(UiEventKind::Down, 20, 10, 2);
    EXPECT_EQ(rig.asked(), none);
}

// A menu with one button: a container at (0, 0)-(100, 50) whose layout holds the pressable
// element over all of it and the button's two looks.
uidocw::Document button_document() {
    // Both points have no offset. The second one adds the factors 1 and 1, which stretch the item
    // to the far corner of its container, so all three items cover the same area as the box.
    auto whole = [](const std::string& type, const std::string& name) {
        uidocw::Item i;
        i.type = type;
        i.name = name;
        i.points = {uidocw::at(0, 0), uidocw::at(0, 0, 1, 1)};
        return i;
    };
    uidocw::Item box;
    box.type = "container";
    box.name = "ok";
    // This name ties the container to the second layout below. The item names in that layout
    // matter as well, since DocumentButton looks up the two looks by them.
    box.layout = "OkButton";
    box.points = {uidocw::at(0, 0), uidocw::at(100, 50)};
    uidocw::Document d;
    d.layouts = {{"Menu", {box}},
                 {"OkButton", {whole("rect", "button"), whole("rect", "on"), whole("rect", "off")}}};
    return d;
}

// The widget library's button built by its constructor over the document's container, showing
// its on and off looks through the two-look operation; its table counts activations and answers
// whether it may toggle.
struct DocumentButton {
    alignas(8) u8 bytes[256] = {};
    // The table functions are static and do not get the C++ object, so the count and the answer
    // are shared by all document buttons. The constructor resets them, so only one button can be
    // tested at a time.
    static inline int activations = 0;
    static inline bool can_toggle = true;
    static uint64_t activate(u32 r0, u32, u32, u32, u32) {
        activations++;
        return ret(r0);
    }
    static uint64_t can(u32, u32, u32, u32, u32) { return ret(can_toggle ? 1 : 0); }

    explicit DocumentButton(SharedPtr& bound) {
        static u32 table[14];
        // The library's own table is copied and just three slots are replaced, so event handling
        // and the hit test remain the real ones.
        std::copy(screens::vt_ButtonWidget, screens::vt_ButtonWidget + 14, table);
        // This look shows slot 188 and hides 200 for the value 1 and does the opposite for 0,
        // which is why LOOK_ON and LOOK_OFF are these two offsets.
        table[WidgetSlot::SetVisual] = ktest::stub_of("document_button_looks", f_000d6e14);
        table[WidgetSlot::OnActivate] = ktest::stub_of("document_button_activate", activate);
        table[WidgetSlot::CanToggle] = ktest::stub_of("document_button_can_toggle", can);
        activations = 0;
        can_toggle = true;
        WString name = uitest::text(u"ok");
        f_000e7614(addr(), gaddr(&name), 0, gaddr(&bound), sp());
        uitest::free_text(name);
        // The table goes in after the constructor has run and before the first state is entered,
        // so that the look applied at the end already goes through the replaced slot.
        b().base.vtable = gaddr(table);
        // The parent rectangle is given by hand as (0, 0) with 320 and 240. The scripts' points, x
        // = 10 inside and x = 500 outside, depend on it together with the container's own 100 by
        // 50.
        b().base.parent[0] = b().base.parent[1] = 0;
        b().base.parent[2] = 320;
        b().base.parent[3] = 240;
        // The looks are searched for in the layout of the button's own container, not in the menu
        // that contains it.
        const u32 own = ref<UiContainer>(b().base.container.ptr.obj).layout.ptr.obj;
        f_0031b550(addr() + LOOK_ON, own, gaddr(u"on"), 0, sp());
        f_0031b550(addr() + LOOK_OFF, own, gaddr(u"off"), 0, sp());
        // The texts left by the constructor are freed before the fields are overwritten, because
        // nothing would refer to them afterwards.
        for (WString* s : {&b().press_sound, &b().release_sound, &b().toggle_sound}) uitest::free_text(*s);
        b().press_sound = uitest::text(u"press");
        b().release_sound = uitest::text(u"release");
        b().toggle_sound = uitest::text(u"toggle");
        f_000d6a8c(addr(), ButtonState::Idle, 0, 0, sp());  // entering the first state shows its look
    }
    ~DocumentButton() {
        // The two looks are references that this struct fetched itself, so it gives them back
        // before the widget is destroyed.
        uitest::release(ref<SharedPtr>(addr() + LOOK_ON));
        uitest::release(ref<SharedPtr>(addr() + LOOK_OFF));
        f_000e11d4(addr(), 0, 0, 0, sp());
    }
    static constexpr u32 LOOK_ON = 188, LOOK_OFF = 200;
    u32 addr() { return gaddr(bytes); }
    ButtonWidget& b() { return ref<ButtonWidget>(addr()); }
    s32 send(s32 kind, s32 x, s32 y = 10, s32 pointer = 1) {
        UiInputEvent e{0, kind, x, y, pointer, 0};
        // The event goes through the widget's table, so the handler that the library put there
        // runs, whereas TestButton calls a handler by its address.
        return s32(lo32(vcall(addr(), WidgetSlot::HandleEvent, gaddr(&e), 0, 0, sp())));
    }
    // Which look shows: the on look, the off look, or something else.
    const char* look() {
        const u8 on = uielem::el(ref<u32>(addr() + LOOK_ON)).visible;
        const u8 off = uielem::el(ref<u32>(addr() + LOOK_OFF)).visible;
        // Both looks visible and none visible give the same third answer, which matches neither
        // expected name and so fails the comparison.
        return on && !off ? "on" : off && !on ? "off" : "mixed";
    }
};

// The look a state shows: the pressed look from the press until the click, the on look while a
// toggle is on (and while it is being switched off).
const char* look_of(s32 state) {
    // ReleasePending counts as on because the pressed look stays until the delayed click. Arming
    // counts as off, since a toggle changes its look only when it has switched.
    return state == ButtonState::Pressed || state == ButtonState::ReleasePending ||
                   state == ButtonState::On || state == ButtonState::Disarming
               ? "on"
               : "off";
}

// The scripts above, on a button the widget library builds from a layout of a loaded UI document:
// its hit test is the document's rectangle, its looks the document's elements.
TEST_F(Buttons, TheScriptsRunOnAButtonBuiltFromADocumentLayout) {
    // The document is declared first and therefore destroyed last, after the buttons that hold
    // references to its elements.
    LoadedDocument doc(button_document());
    SoundRig rig;
    SharedPtr& box = LoadedDocument::first_of(u"Menu");
    for (const auto& s : plain_scripts()) {
        // Every script builds a new button over the same container, which shows that destroying
        // one leaves the document usable for the next.
        DocumentButton t(box);
        EXPECT_STREQ(t.look(), "off") << s.name;
        int i = 0;
        for (const PlainStep& st : s.steps) {
            EXPECT_EQ(t.send(st.kind, st.x), st.consumed) << s.name << " step " << i;
            EXPECT_EQ(t.b().state, st.state) << s.name << " step " << i;
            EXPECT_EQ(DocumentButton::activations, st.activations) << s.name << " step " << i;
            EXPECT_STREQ(t.look(), look_of(st.state)) << s.name << " step " << i;
            i++;
        }
    }
    for (const auto& s : sound_scripts()) {
        DocumentButton t(box);
        t.b().toggle = s.toggle;
        // This must follow the construction of the button, whose constructor sets the shared
        // answer back to true.
        DocumentButton::can_toggle = s.can_toggle;
        t.b().play_press = t.b().play_release = t.b().play_toggle = s.sounds_on;
        run_sound_script(
            s, rig, [&](s32 kind, s32 x) { t.send(kind, x); },
            [&](const SoundStep& st, const std::string& at) {
                EXPECT_EQ(t.b().state, st.state) << at;
                EXPECT_EQ(DocumentButton::activations, st.activations) << at;
                EXPECT_STREQ(t.look(), look_of(st.state)) << at;
            });
    }
    // A second pointer neither takes nor releases the held button.
    DocumentButton t(box);
    testing::internal::CaptureStderr();
    EXPECT_EQ(t.send(UiEventKind::Down, 10, 10, 1), 1);
    testing::internal::GetCapturedStderr();
    // The press sound of the first down is cleared here, so the empty list expected below speaks
    // for the second pointer's two events.
    rig.asked();
    EXPECT_EQ(t.send(UiEventKind::Down, 20, 10, 2), 0);
    EXPECT_EQ(t.send(UiEventKind::Up, 20, 10, 2), 0);
    EXPECT_EQ(rig.asked(), Names{});
    EXPECT_EQ(t.b().state, ButtonState::Pressed);
    EXPECT_EQ(t.b().pointer, 1);
}

TEST_F(Buttons, PassThroughReportsHandledEventsAsNotConsumedButTheDelayedClick) {
    TestButton t;
    // The button works as usual, as the states show, but answers 0 for the down and the up, so
    // that they count as not consumed. The tick that completes the click still answers 1.
    t.b.pass_through = 1;
    EXPECT_EQ(t.send(UiEventKind::Down, 10), 0);
    EXPECT_EQ(t.b.state, ButtonState::Pressed);
    EXPECT_EQ(t.send(UiEventKind::Up, 10), 0);
    EXPECT_EQ(t.b.state, ButtonState::ReleasePending);
    EXPECT_EQ(t.tick(200), 1);
    EXPECT_EQ(t.activations, 1);
}

TEST_F(Buttons, HoldRepeatButtonsHearTheTicksWhilePressed) {
    TestButton t;
    t.tick(30, f_000d9f44);
    EXPECT_TRUE(t.held.empty()) << "not pressed";
    EXPECT_EQ(t.send(UiEventKind::Down, 10, 10, 1, f_000d9f44), 1);
    // Each tick is passed on separately with its own time, so the list holds 30 and 40 and not the
    // sum 70. The tick sent before the press has left nothing in it.
    t.tick(30, f_000d9f44);
    t.tick(40, f_000d9f44);
    EXPECT_EQ(t.held, (std::vector<s32>{30, 40}));
    // The counting subclasses add the time of the ticks they did not consume at +240.
    for (fn_t handler : {f_000d9fac, f_000d9fec}) {
        TestButton c;
        // This word lies in the space behind the button and is zero at the start. The reference
        // stays valid because the button is not moved.
        s32& counted = ref<s32>(c.addr() + 240);
        c.tick(25, handler);
        c.send(UiEventKind::Down, 10, 10, 1, handler);
        c.send(UiEventKind::Up, 10, 10, 1, handler);
        // The tick of 300 completes the 200 needed for the click and is consumed, so it is not
        // counted. Only the earlier 25 remains, where counting both would give 325.
        EXPECT_EQ(c.tick(300, handler), 1) << "the click is consumed";
        EXPECT_EQ(counted, 25);
        EXPECT_EQ(c.send(UiEventKind::Move, 10, 10, 1, handler), 0);
    }
}

}  // namespace
