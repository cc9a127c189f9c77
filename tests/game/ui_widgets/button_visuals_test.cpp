// The looks of the button classes: which member elements each look shows and hides, the recorded
// on-value, the three-state, two-mode and unlock-aware looks, the seven-way indicator, the text
// setters, and the selectors that copy a state's element pair into the current pair.
#include <map>
#include <set>

#include "game/gamedata/profile_layout.h"
#include "widget_test_util.h"

using namespace wtest;

namespace {

// Both bounds are inclusive and slots lie 4 bytes apart, so the range gives (400 - 88) / 4 + 1 =
// 79 elements.
constexpr u32 FIRST_SLOT = 88, LAST_SLOT = 400;
// A look writes 0 or 1 into a visible byte, so the starting value has to be something else. With 0
// here, hiding an element could not be told apart from leaving it alone.
constexpr u8 UNTOUCHED = 7;

// A widget whose every member slot holds a distinct stand-in element (only the visible byte is
// read), with a table whose SetVisual records its arguments.
struct LookWidget {
    // Slot 400 ends at byte 404, inside the 512. The alignment is needed because the same bytes
    // are read as a WidgetBase and as shared pointers.
    alignas(8) u8 bytes[512] = {};
    u8 elements[(LAST_SLOT - FIRST_SLOT) / 4 + 1][96] = {};
    std::vector<std::pair<u32, u32>> looks;
    // A test must list such a slot before calling changed(), which would otherwise take the word
    // for an address. A mode of 1 at slot 340 would be read as an element at address 1.
    std::set<u32> words;  // slots that hold a word of the class, not an element

    static uint64_t set_visual(u32 r0, u32 on, u32 arg, u32, u32) {
        LookWidget* w = nullptr;
        // The table calls a plain function that gets only the widget's address, so the instance is
        // found by comparing addresses with the registered widgets. The call therefore works only
        // for a LookWidget that is alive.
        for (LookWidget* c : live())
            if (c->addr() == r0) w = c;
        w->looks.push_back({on, arg});
        // The high half is a marker that no look function produces by itself. Tests look for it to
        // prove that a setter or selector hands back the result of the SetVisual call it made
        // last.
        return ret(r0, 0x5e7);
    }
    static std::vector<LookWidget*>& live() {
        static std::vector<LookWidget*> v;
        return v;
    }
    static uint64_t nothing(u32 r0, u32, u32, u32, u32) { return ret(r0); }

    LookWidget() {
        static u32 table[14];
        static u32 built_for = ~0u;
        // The stubs belong to one load generation, so the shared table is filled again when that
        // number changes. The start value ~0u makes the first widget fill it.
        if (built_for != ktest::load_generation()) {
            for (u32& s : table) s = ktest::stub_of("look_nothing", nothing);
            table[WidgetSlot::SetVisual] = ktest::stub_of("look_set_visual", set_visual);
            built_for = ktest::load_generation();
        }
        at<u32>(0) = gaddr(table);
        base().enabled = 1;
        // No test passes -5 as the on-value, so finding it afterwards means that the look did not
        // record its argument.
        base().last_on = -5;
        for (u32 o = FIRST_SLOT; o <= LAST_SLOT; o += 4) {
            at<u32>(o) = gaddr(elements[(o - FIRST_SLOT) / 4]);
            elements[(o - FIRST_SLOT) / 4][84] = UNTOUCHED;
        }
        // The list keeps a raw pointer to this object, and the destructor takes the same pointer
        // out again. A copied widget would not be in the list and SetVisual could not find it.
        live().push_back(this);
    }
    ~LookWidget() { std::erase(live(), this); }
    WidgetBase& base() { return *reinterpret_cast<WidgetBase*>(bytes); }
    u32 addr() { return gaddr(bytes); }
    template <typename T>
    T& at(u32 offset) {
        return *reinterpret_cast<T*>(bytes + offset);
    }
    u8 visible(u32 slot) { return ref<u8>(at<u32>(slot) + 84); }
    // Slots whose visible byte changed, with their new value.
    std::map<u32, u8> changed() {
        std::map<u32, u8> m;
        // The order of the conditions matters: word slots and empty slots are ruled out before
        // visible() follows the slot's address.
        for (u32 o = FIRST_SLOT; o <= LAST_SLOT; o += 4)
            if (!words.count(o) && at<u32>(o) && visible(o) != UNTOUCHED) m[o] = visible(o);
        return m;
    }
};

std::map<u32, u8> expect(std::initializer_list<u32> shown, std::initializer_list<u32> hidden) {
    std::map<u32, u8> m;
    for (u32 o : shown) m[o] = 1;
    for (u32 o : hidden) m[o] = 0;
    return m;
}

// The slots in on are shown for the on-value 1 and hidden for 0, and those in off the other way
// round. The flag records tells whether the look also stores its argument in last_on.
struct PairRow {
    const char* name;
    fn_t fn;
    bool records;
    std::vector<u32> on, off;
};

class ButtonVisuals : public testing::Test {
protected:
    void SetUp() override { environment(); }
};

TEST_F(ButtonVisuals, PairLooksSwitchTheirSlotsAndRecordWhenTheyShould) {
    const std::vector<PairRow> rows = {
        {"d6b38", f_000d6b38, false, {212}, {224}},
        {"d6e14", f_000d6e14, false, {188}, {200}},
        {"d7aec", f_000d7aec, false, {188}, {200}},
        {"d7b3c", f_000d7b3c, false, {188}, {200}},
        {"d795c", f_000d795c, true, {188}, {200}},
        {"d79bc", f_000d79bc, true, {188}, {200}},
        {"d6e64", f_000d6e64, false, {188, 332}, {200, 344}},
        {"d6b88", f_000d6b88, true, {188, 332}, {200, 344}},
        {"d6c1c", f_000d6c1c, true, {188, 260}, {200, 272}},
        {"d6cb0", f_000d6cb0, true, {188, 212}, {200, 224}},
        {"d77a0", f_000d77a0, true, {188, 292}, {200, 304}},
        {"d6d44", f_000d6d44, false, {188, 308, 332}, {200, 320, 344}},
        {"d7128", f_000d7128, true, {192, 216}, {204, 228}},
        {"d7038", f_000d7038, true, {192, 216}, {204, 228}},
    };
    for (const PairRow& row : rows) {
        // The value 2 is neither on nor off. It shows which looks test for exactly 1 and 0 and
        // which treat every value but 1 as off.
        for (u32 on : {0u, 1u, 2u}) {
            SCOPED_TRACE(std::string(row.name) + " on " + std::to_string(on));
            LookWidget w;
            const uint64_t r = row.fn(w.addr(), on, 9, 0, sp());
            EXPECT_EQ(lo32(r), w.addr());
            // The high half of the result is the on-value as passed in, also for 2, where most of
            // these looks switch nothing.
            EXPECT_EQ(hi32(r), on);
            EXPECT_EQ(w.base().last_on, row.records ? s32(on) : -5);
            std::map<u32, u8> want;
            // For 2 the expected map stays empty except with f_000d7128, which takes it as off:
            // 192 and 216 are hidden, 204 and 228 shown.
            const bool treat_as_off = on == 0 || (on == 2 && row.fn == f_000d7128);
            if (on == 1)
                for (u32 o : row.on) want[o] = 1;
            if (on == 1)
                for (u32 o : row.off) want[o] = 0;
            if (treat_as_off)
                for (u32 o : row.on) want[o] = 0;
            if (treat_as_off)
                for (u32 o : row.off) want[o] = 1;
            // This look hides four more elements whatever the value is, so with 2 they are the
            // only slots that change.
            if (row.fn == f_000d7038)
                for (u32 o : {240u, 252u, 264u, 276u}) want[o] = 0;
            EXPECT_EQ(w.changed(), want);
        }
    }
}

TEST_F(ButtonVisuals, AMissingElementIsSkippedAndTheOthersStillSwitch) {
    LookWidget w;
    // With the value 0 the look would show 200 and 344. Slot 200 is empty, so 344 alone is shown
    // while 188 and 332 are still hidden.
    w.at<u32>(200) = 0;
    w.at<u32>(240) = 0;
    f_000d6b88(w.addr(), 0, 0, 0, sp());
    EXPECT_EQ(w.changed(), expect({344}, {188, 332}));
    f_000d7038(w.addr(), 1, 0, 0, sp());  // its four extra elements include the missing one
    EXPECT_EQ(w.visible(252), 0);
    EXPECT_EQ(w.visible(192), 1);
}

TEST_F(ButtonVisuals, ThreeStateLookShowsOneArtPerGroup) {
    struct Case {
        u8 enabled;
        u32 on;
        std::map<u32, u8> want;
    };
    // The slots form two groups, 188, 200, 212 and 224, 236, 248, each in the order on, off,
    // disabled. An enabled widget ignores the value 2, while a disabled one shows its third art
    // for 0 and 2 alike.
    const std::vector<Case> cases = {
        {1, 0, expect({200, 236}, {188, 212, 224, 248})},
        {1, 1, expect({188, 224}, {200, 212, 236, 248})},
        {1, 2, {}},
        {0, 0, expect({212, 248}, {188, 200, 224, 236})},
        {0, 2, expect({212, 248}, {188, 200, 224, 236})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "enabled " << int(c.enabled) << " on " << c.on);
        LookWidget w;
        w.base().enabled = c.enabled;
        f_000d6ef4(w.addr(), c.on, 0, 0, sp());
        EXPECT_EQ(w.changed(), c.want);
        // The value is recorded even when it is 2 and no element is switched.
        EXPECT_EQ(w.base().last_on, s32(c.on));
    }
    // The disabled art that was showing goes away once the widget is enabled and on.
    LookWidget w;
    // The disabled look runs first so that 212 really holds 1. The second call then has to turn it
    // to 0, not merely leave it alone.
    w.base().enabled = 0;
    f_000d6ef4(w.addr(), 1, 0, 0, sp());
    w.base().enabled = 1;
    f_000d6ef4(w.addr(), 1, 0, 0, sp());
    EXPECT_EQ(w.visible(212), 0);
    EXPECT_EQ(w.visible(188), 1);
}

TEST_F(ButtonVisuals, TwoModeLookFollowsTheModeAndTheSetterReappliesTheLook) {
    // Mode 2 has no art of its own: the pair 188 and 200 still switches, but the four mode
    // elements are all hidden.
    for (s32 mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        LookWidget w;
        w.words = {340};
        w.at<s32>(340) = mode;
        f_000d7834(w.addr(), 0, 0, 0, sp());
        // Off uses 316 for mode 0 and 328 for mode 1, and on uses 292 and 304. The second call
        // runs on the same widget, so it also proves that the off art is hidden again.
        EXPECT_EQ(
            w.changed(),
            (std::map<u32, u8>{{188, 0}, {200, 1}, {292, 0}, {304, 0}, {316, mode == 0}, {328, mode == 1}}));
        f_000d7834(w.addr(), 1, 0, 0, sp());
        EXPECT_EQ(
            w.changed(),
            (std::map<u32, u8>{{188, 1}, {200, 0}, {292, mode == 0}, {304, mode == 1}, {316, 0}, {328, 0}}));
        EXPECT_EQ(w.base().last_on, 1);
    }
    LookWidget w;
    // The setter takes the on-value for its SetVisual call from last_on, here 1, and passes its
    // own second argument 33 on as the look's argument.
    w.base().last_on = 1;
    const uint64_t r = f_000d7940(w.addr(), 1, 33, 0, sp());
    EXPECT_EQ(w.at<s32>(340), 1);
    ASSERT_EQ(w.looks.size(), 1u);
    EXPECT_EQ(w.looks[0], (std::pair<u32, u32>{1, 33}));
    EXPECT_EQ(hi32(r), 0x5e7u);
}

TEST_F(ButtonVisuals, UnlockAwareEntryLook) {
    // An unlock entry (unlocked flag at +36) whose dependency list is empty: all dependencies are
    // unlocked. A dependency name that is not in the table makes it locked behind them.
    struct Case {
        const char* name;
        u8 unlocked;
        bool deps_unlocked;
        u32 on;
        std::map<u32, u8> want;
    };
    // This is the off look of an entry that is locked although its dependencies are unlocked: 300
    // and 336 are shown and the other ten slots hidden. The other off cases are written as changes
    // to it.
    const std::map<u32, u8> off_base = {{252, 0}, {264, 0}, {288, 0}, {276, 0}, {204, 0}, {216, 0},
                                        {240, 0}, {228, 0}, {300, 1}, {336, 1}, {324, 0}, {312, 0}};
    // The map is taken by value, so each case changes its own copy and the two base maps stay as
    // they are.
    auto with = [](std::map<u32, u8> m, std::initializer_list<std::pair<const u32, u8>> more) {
        for (auto [k, v] : more) m[k] = v;
        return m;
    };
    // The on look writes ten slots and leaves 312 and 324 alone, so these two are absent here and
    // must stay untouched.
    const std::map<u32, u8> on_base = {{252, 0}, {264, 0}, {204, 1}, {216, 1}, {300, 0},
                                       {336, 0}, {240, 0}, {288, 0}, {228, 0}, {276, 0}};
    // The first on case adds 240 for an unlocked entry, and the last one adds 228 when a
    // dependency is locked. A value other than 0 and 1 just hides 300 and 336.
    const std::vector<Case> cases = {
        {"off unlocked", 1, true, 0, with(off_base, {{252, 1}, {264, 1}, {288, 1}, {300, 0}, {336, 0}})},
        {"off locked, dependencies there", 0, true, 0, off_base},
        {"off locked, dependencies missing", 0, false, 0, with(off_base, {{312, 1}})},
        {"on unlocked", 1, true, 1, with(on_base, {{240, 1}})},
        {"on locked, dependencies there", 0, true, 1, on_base},
        {"on dependencies missing", 0, false, 1, with(on_base, {{228, 1}})},
        {"other value", 1, true, 2, {{300, 0}, {336, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alignas(8) u8 entry[64] = {};
        WString missing = uitest::text(u"no such entry");
        WString* deps = &missing;
        // The dependency vector {begin, end} of the entry and the table it looks names up in.
        UnlockEntry& e = *reinterpret_cast<UnlockEntry*>(entry);
        static_assert(sizeof(UnlockEntry) <= sizeof(entry));
        e.unlocked = c.unlocked;
        e.dependencies.begin = gaddr(deps);
        // With end equal to begin the list is empty and counts as unlocked. One step further, it
        // holds the single unknown name, which counts as locked.
        e.dependencies.end = gaddr(deps + (c.deps_unlocked ? 0 : 1));
        e.table = lo32(f_001bb50c(0, 0, 0, 0, sp())) + offsetof(ProfileStore, unlocks);
        LookWidget w;
        // Slot 348 points to the unlock entry, which is only 64 bytes long, so changed() must not
        // read byte 84 of it as a visible flag.
        w.words = {348};
        w.at<u32>(348) = gaddr(entry);
        f_000db958(w.addr(), c.on, 0, 0, sp());
        EXPECT_EQ(w.changed(), c.want);
        EXPECT_EQ(w.base().last_on, -5);
        // The entry's dependency list points at this text, so it is freed only after the look has
        // run.
        uitest::free_text(missing);
    }
}

TEST_F(ButtonVisuals, SevenWayIndicatorShowsOnlyItsIndex) {
    // The indices 0, 3 and 6 lie in the range and -1 and 7 just outside it. Outside, all seven
    // elements are hidden, yet the result still carries the index as given.
    for (s32 index : {-1, 0, 3, 6, 7}) {
        SCOPED_TRACE(index);
        LookWidget w;
        const uint64_t r = f_000d7a10(w.addr(), u32(index), 0, 0, sp());
        EXPECT_EQ(s32(hi32(r)), index);
        std::map<u32, u8> want;
        // The elements lie 12 bytes apart, so index 0 is slot 292 and index 6 is slot 292 + 12 * 6
        // = 364.
        for (s32 i = 0; i < 7; ++i) want[292 + 12 * i] = i == index;
        EXPECT_EQ(w.changed(), want);
    }
}

TEST_F(ButtonVisuals, TextSettersFillEachTextElement) {
    WString t = uitest::text(u"Continue");
    struct Case {
        fn_t fn;
        std::vector<u32> slots;
    };
    // The last two rows call the same setter, once with three text elements and once with slot 248
    // not filled in.
    for (const Case& c : std::vector<Case>{{f_000d9964, {100}},
                                           {f_000d99bc, {332, 344}},
                                           {f_000d996c, {224, 236, 248}},
                                           {f_000d996c, {224, 236}}}) {
        TestWidget w({}, 0, 0, 0, 0);
        std::vector<u32> texts;
        for (u32 o : c.slots) {
            texts.push_back(uitest::construct(uitest::Kind::Text));
            w.at<u32>(o) = texts.back();
        }
        c.fn(w.addr(), gaddr(&t), 0, 0, sp());  // an absent third element is left alone
        for (u32 e : texts) EXPECT_EQ(uitest::str(ref<UiTextElement>(e).text), u"Continue");
    }
    uitest::free_text(t);
}

// The selectors: element pairs held by real shared pointers, so that counts show the copies.
struct PairWidget : LookWidget {
    // The test keeps its own reference to each element, so an element that a selector drops from
    // the widget still exists and its count can be read.
    std::map<u32, SharedPtr> held;
    void hold(u32 slot) {
        held[slot] = uitest::make(uitest::Kind::Plain);
        at<SharedPtr>(slot) = held[slot];
        ref<s32>(held[slot].ctrl + 4)++;  // the widget's own reference
        ref<s32>(held[slot].ctrl + 8)++;
    }
    PairWidget(std::initializer_list<u32> slots) {
        // The base constructor filled every slot with the address of a plain byte block that has
        // no reference count. A selector would treat such a slot as a shared pointer, so all are
        // emptied first.
        for (u32 o = FIRST_SLOT; o <= LAST_SLOT; o += 4) at<u32>(o) = 0;
        for (u32 o : slots) hold(o);
    }
    ~PairWidget() {
        for (auto& [slot, p] : held) {
            // The slot is read again at this point because a selector may have replaced its
            // content. What is released is the reference the widget holds now, and then the test's
            // own.
            uitest::release(at<SharedPtr>(slot));
            uitest::release(p);
        }
    }
    u32 obj(u32 slot) { return at<SharedPtr>(slot).obj; }
};

struct SelectorRow {
    const char* name;
    fn_t fn;
    // In the row {212, 236, 224, 248}, for example, state 0 copies 212 and 236 and state 1 copies
    // 224 and 248.
    std::vector<u32> state_slots;  // first and second slot of each state, in state order
    u32 current_first, current_second;
};

TEST_F(ButtonVisuals, SelectorsCopyTheStatePairAndApplyTheLook) {
    const std::vector<SelectorRow> rows = {
        {"d8ba4", f_000d8ba4, {212, 224, 236, 248, 260, 272, 284, 296, 308, 320}, 332, 344},
        {"d8c6c", f_000d8c6c, {212, 224, 236, 248, 260, 272, 284, 296}, 308, 320},
        {"d8d14", f_000d8d14, {212, 236, 224, 248}, 260, 272},
        {"d8d78", f_000d8d78, {212, 272, 224, 284, 236, 296, 248, 308, 260, 320}, 332, 344},
        {"d8e40", f_000d8e40, {236, 284, 272, 320, 248, 296, 260, 308}, 332, 344},
    };
    for (const SelectorRow& row : rows) {
        const u32 states = row.state_slots.size() / 2;
        // These are the first and the last state, one past the end, and a negative one. With ten
        // slots there are five states, so k is 0, 4, 5 and -1.
        for (s32 k : {0, s32(states) - 1, s32(states), -1}) {
            SCOPED_TRACE(std::string(row.name) + " state " + std::to_string(k));
            std::set<u32> slots(row.state_slots.begin(), row.state_slots.end());
            PairWidget w{};
            for (u32 o : slots) w.hold(o);
            w.hold(row.current_first);
            w.hold(row.current_second);
            w.base().last_on = 1;
            // The elements are noted before the call, because the selector overwrites the current
            // pair.
            const u32 old_first = w.obj(row.current_first), old_second = w.obj(row.current_second);
            // This copies the pointer without counting a reference. That is why the replaced
            // element is expected to drop to a count of 1.
            const SharedPtr old_block = w.at<SharedPtr>(row.current_first);
            const uint64_t r = row.fn(w.addr(), u32(k), 77, 0, sp());
            EXPECT_EQ(hi32(r), 0x5e7u);  // the look's own result
            const bool in_range = k >= 0 && k < s32(states);
            const u32 want_first = in_range ? w.obj(row.state_slots[2 * k]) : old_first;
            const u32 want_second = in_range ? w.obj(row.state_slots[2 * k + 1]) : old_second;
            EXPECT_EQ(w.obj(row.current_first), want_first);
            EXPECT_EQ(w.obj(row.current_second), want_second);
            if (in_range) {
                EXPECT_EQ(uses(w.at<SharedPtr>(row.state_slots[2 * k])), 3);  // test, state, current
                EXPECT_EQ(uses(old_block), 1);  // the replaced element keeps only the test's reference
            }
            // The look is applied once even for a state out of range, where the current pair stays
            // as it was. Its on-value is the recorded last_on.
            ASSERT_EQ(w.looks.size(), 1u);
            EXPECT_EQ(w.looks[0].first, 1u);
            // This selector passes its second current element to the look in place of the caller's
            // 77, and both elements of the pair end up visible.
            if (row.fn == f_000d8e40) {
                EXPECT_EQ(w.looks[0].second, w.obj(row.current_second));
                EXPECT_EQ(ref<u8>(w.obj(row.current_first) + 84), 1);
                EXPECT_EQ(ref<u8>(w.obj(row.current_second) + 84), 1);
            } else {
                EXPECT_EQ(w.looks[0].second, 77u);
            }
        }
    }
}

TEST_F(ButtonVisuals, SelectingTheCurrentStateChangesNoCount) {
    PairWidget w{212, 224, 308, 320};
    f_000d8c6c(w.addr(), 0, 0, 0, sp());
    // The count is taken after the first selection, when the current pair already shares the
    // elements of state 0. Choosing them again must add and drop nothing on balance.
    const s32 before = uses(w.at<SharedPtr>(212));
    f_000d8c6c(w.addr(), 0, 0, 0, sp());
    EXPECT_EQ(uses(w.at<SharedPtr>(212)), before);
    EXPECT_EQ(uses(w.at<SharedPtr>(224)), before);
}

TEST_F(ButtonVisuals, TheFirstSelectorKeepsItsValueAndTreatsAllButOneAsTheSecondPair) {
    // Slots 216 and 228 are the current pair. The value 1 fills them from 252 and 276, while 0, 2
    // and -3 all fill them from 240 and 264.
    for (s32 v : {1, 0, 2, -3}) {
        SCOPED_TRACE(v);
        PairWidget w{240, 252, 264, 276, 216, 228};
        f_000d8b44(w.addr(), u32(v), 0, 0, sp());
        // The value is stored as given, so -3 stays -3 although it selects the same pair as 0.
        EXPECT_EQ(w.at<s32>(188), v);
        EXPECT_EQ(w.obj(216), w.obj(v == 1 ? 252 : 240));
        EXPECT_EQ(w.obj(228), w.obj(v == 1 ? 276 : 264));
        EXPECT_EQ(w.looks.size(), 1u);
    }
}

}  // namespace
