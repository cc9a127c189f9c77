// The button panels: which named descendants each class keeps in which slot, which it hides,
// which slots stay empty, the two-group toggle's first state and the owned buttons' first look.
#include "game/screens/button_panels.h"

#include <string>
#include <vector>

#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "screen_test_util.h"

using namespace screentest;
using namespace screens;
namespace N = screens::WidgetNames;

namespace {

// Builds widgets over a small tree of named elements and then reads their memory back by byte
// offset. Most tests follow one path: make a tree, add children under the names a class looks up,
// run the constructor through `build`, then inspect the 12-byte slots with `slot`, `shown` and
// `empty`. The offsets and sizes are literal, so a change to a class's layout has to be repeated
// in the tables here. The last two tests go further, one releasing the widgets and one calling
// their draw slot.
class ButtonPanelsTest : public UiTest {};

// The offset counts bytes from the start of the widget. Neighbouring slots lie 12 bytes apart, as
// with 188, 200 and 212.
const SharedSlot& slot(u32 w, u32 offset) { return ref<SharedSlot>(w + offset); }
// Reads through the slot's object, so the slot has to be filled; test for an object first where a
// lookup may have missed.
bool shown(u32 w, u32 offset) { return ref<UiElement>(slot(w, offset).ptr.obj).visible != 0; }
// An empty slot has no object but does have a control block. A slot the constructor skipped in
// zeroed storage has neither, so it does not pass as empty.
bool empty(u32 w, u32 offset) { return slot(w, offset).ptr.obj == 0 && slot(w, offset).ptr.ctrl != 0; }

// Runs one constructor over fresh storage and returns the widget's address. The constructors come
// in two argument orders: with a chain parameter, 0 goes third, the bound element fourth and the
// owner on the stack; without one, the bound element is third and the owner is not passed at all.
// Picking the wrong order would hand the element over as the chain.
u32 build(fn_t ctor, u32 size, const SharedPtr& bound, bool with_chain = true, u32 owner = 0) {
    const u32 w = storage(size);
    WString name = text(u"panel");
    if (with_chain)
        ctor(w, gaddr(&name), 0, gaddr(&bound), StackArgs(sp(), {owner}).sp);
    else
        ctor(w, gaddr(&name), gaddr(&bound), 0, sp());
    free_text(name);
    return w;
}

// One slot that must be bound. The name is used twice, first to add the child to the tree and then
// to check what the slot found.
struct Filled {
    u32 offset;
    const char16_t* name;
    // True when the constructor must have made the element invisible; false when it must have left
    // it visible.
    bool hidden;
};

TEST_F(ButtonPanelsTest, EachClassBindsItsNamesHidesItsLooksAndLeavesTheRestEmpty) {
    struct Case {
        const char* what;
        fn_t ctor;
        u32 size;
        const u32* table;
        bool with_chain;
        std::vector<Filled> filled;
        // Slots that must stay without an object even though every listed name is in the tree.
        // ButtonPanel8 has eight slots from 188 to 272, of which six are bound, leaving 260 and
        // 272 here.
        std::vector<u32> empty;
    } cases[] = {
        {"ButtonPanel2",
         f_000e78f4,
         212,
         vt_TwoSlotButtonA,
         true,
         {{188, N::kButtonPanel2Names[0], false}, {200, N::kButtonPanel2Names[1], false}},
         {}},
        {"BareButtonPanel2",
         f_000e8a28,
         212,
         vt_TwoSlotButtonB,
         false,
         {{188, N::kButtonPanel2Names[0], false}, {200, N::kButtonPanel2Names[1], false}},
         {}},
        {"ButtonPanel4",
         f_000e8be4,
         236,
         vt_ButtonPanel4,
         true,
         {{188, N::kButtonPanel4Names[0], true},
          {200, N::kButtonPanel4Names[1], true},
          {212, N::kButtonPanel4Names[2], true},
          {224, N::kButtonPanel4Names[3], true}},
         {}},
        {"ButtonPanel8",
         f_000e9434,
         284,
         vt_ButtonPanel8,
         true,
         {{188, N::kButtonPanel8Names[0], true},
          {200, N::kButtonPanel8Names[1], true},
          {212, N::kButtonPanel8Names[2], true},
          {224, N::kButtonPanel8Names[3], true},
          {236, N::kButtonPanel8Names[4], true},
          {248, N::kButtonPanel8Names[5], true}},
         {260, 272}},
        {"ButtonPanel11",
         f_000e9fd8,
         320,
         vt_ButtonPanel11,
         true,
         {{188, N::kButtonPanel11Names[0], false},
          {200, N::kButtonPanel11Names[1], false},
          {236, N::kButtonPanel11Names[2], true},
          {248, N::kButtonPanel11Names[3], true},
          {260, N::kButtonPanel11Names[4], true},
          {272, N::kButtonPanel11Names[5], true},
          {296, N::kButtonPanel11Names[6], true},
          {308, N::kButtonPanel11Names[7], true}},
         {212, 224, 284}},
        {"TweenPanel4",
         f_000e7e1c,
         316,
         vt_TweenPanel4,
         true,
         {{188, N::kTweenPanel4Names[0], true},
          {200, N::kTweenPanel4Names[1], true},
          {292, N::kTweenPanel4Names[2], true},
          {304, N::kTweenPanel4Names[3], true}},
         {}},
        {"TweenPanel6",
         f_000e8f44,
         344,
         vt_TweenPanel6,
         true,
         {{188, N::kTweenPanel6Names[0], true},
          {200, N::kTweenPanel6Names[1], true},
          {292, N::kTweenPanel6Names[2], true},
          {304, N::kTweenPanel6Names[3], true},
          {316, N::kTweenPanel6Names[4], true},
          {328, N::kTweenPanel6Names[5], true}},
         {}},
        {"TweenPanel9",
         f_000ead04,
         376,
         vt_TweenPanel9,
         true,
         {{188, N::kTweenPanel9Names[0], true},
          {200, N::kTweenPanel9Names[1], true},
          {292, N::kTweenPanel9Names[2], false},
          {304, N::kTweenPanel9Names[3], false},
          {316, N::kTweenPanel9Names[4], false},
          {328, N::kTweenPanel9Names[5], false},
          {340, N::kTweenPanel9Names[6], false},
          {352, N::kTweenPanel9Names[7], false},
          {364, N::kTweenPanel9Names[8], false}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree t = tree(u"panel");
        // An unrelated child first, so that a lookup that takes the first child is caught.
        add_child(t.box, Kind::Rect, u"decoy");
        for (const Filled& f : c.filled) add_child(t.box, Kind::Rect, f.name);
        const u32 w = build(c.ctor, c.size, t.box, c.with_chain);
        // The first word of a widget is its function table, which shows that the constructor
        // finished as the expected class.
        EXPECT_EQ(ref<u32>(w), gaddr(c.table));
        for (const Filled& f : c.filled) {
            const u32 e = slot(w, f.offset).ptr.obj;
            // The name and visibility checks below read through this address, so a missed lookup
            // has to end the test here. That also skips the classes after it in the table; the
            // trace tells which one failed.
            ASSERT_NE(e, 0u) << f.offset;
            EXPECT_EQ(name_of(e), f.name) << f.offset;
            EXPECT_EQ(shown(w, f.offset), !f.hidden) << f.offset;
        }
        for (u32 o : c.empty) EXPECT_TRUE(empty(w, o)) << o;
        // The widget's chain holds the bound element alone, whether or not a chain was passed.
        ASSERT_EQ(chain(w).size(), 1u);
        EXPECT_EQ(chain(w)[0].obj, t.box.obj);
    }
}

// Only the second of the four names exists. The lookups for 188 and 212 miss while 200, between
// them, must still be bound and hidden, so a miss may neither stop the constructor nor shift a
// later look into another slot.
TEST_F(ButtonPanelsTest, MissingLooksLeaveEmptySlotsAndTheRestIsStillBuilt) {
    Tree t = tree(u"panel");
    add_child(t.box, Kind::Rect, N::kButtonPanel4Names[1]);
    const u32 w = build(f_000e8be4, 236, t.box);
    EXPECT_TRUE(empty(w, 188));
    EXPECT_TRUE(empty(w, 212));
    ASSERT_NE(slot(w, 200).ptr.obj, 0u);
    EXPECT_FALSE(shown(w, 200));
}

TEST_F(ButtonPanelsTest, ButtonPanel11ScalesAndTransformsItsBoundElement) {
    Tree t = tree(u"panel");
    auto& e = ref<UiElement>(t.box.obj);
    // The two scales start unequal, so multiplying them by the constant would leave 3 and 4 times
    // its value instead of the same number on both axes. The transform flag starts at 0 so that
    // the 1 below must come from the constructor.
    e.scaleX = 3.0f, e.scaleY = 4.0f, e.transform = 0;
    // The returned widget is not needed: the effect under test is on the bound element itself.
    build(f_000e9fd8, 320, t.box);
    EXPECT_EQ(e.scaleX, kButtonPanel11Scale);
    EXPECT_EQ(e.scaleY, kButtonPanel11Scale);
    EXPECT_EQ(e.transform, 1);
}

TEST_F(ButtonPanelsTest, TweenTextPanelKeepsOnlyATextElementAndPassesEventsOn) {
    struct Case {
        Kind kind;
        bool kept;
    } cases[] = {{Kind::Text, true}, {Kind::Rect, false}};
    for (const Case& c : cases) {
        Tree t = tree(u"panel");
        add_child(t.box, Kind::Rect, N::kTweenTextPanelNames[0]);
        add_child(t.box, Kind::Rect, N::kTweenTextPanelNames[1]);
        // The third child has the right name in both cases and only its type changes, so the
        // outcome depends on the type check and not on the lookup by name.
        add_child(t.box, c.kind, N::kTweenTextPanelNames[2]);
        const u32 w = build(f_000e7b40, 304, t.box);
        EXPECT_EQ(ref<u32>(w), gaddr(vt_TweenTextPanel));
        if (c.kept) {
            ASSERT_NE(slot(w, 292).ptr.obj, 0u);
            EXPECT_EQ(name_of(slot(w, 292).ptr.obj), N::kTweenTextPanelNames[2]);
            EXPECT_TRUE(is_a(slot(w, 292).ptr.obj, UiType::Text));
        } else {
            EXPECT_TRUE(empty(w, 292)) << "a child of another type is not the text";
        }
        // From here on the checks run for both cases: a refused text element must not keep the two
        // looks from being hidden or the button's settings from being made.
        EXPECT_FALSE(shown(w, 188));
        EXPECT_FALSE(shown(w, 200));
        const auto& b = ref<ButtonWidget>(w);
        EXPECT_EQ(b.min_press_time, 0);
        EXPECT_EQ(b.pass_through, 1);
        EXPECT_EQ(b.toggle, 1);
    }
}

// The name table holds the two containers first, then the two items of the first group, then the
// two of the second. The first group is a's, the second b's.
TEST_F(ButtonPanelsTest, TwoGroupToggleStartsOnGroupBsFirstItem) {
    Tree t = tree(u"toggle");
    const u32 a = add_box(t.box, N::kTwoGroupToggleNames[0]);
    const u32 b = add_box(t.box, N::kTwoGroupToggleNames[1]);
    // Hidden beforehand, so that finding it visible at +204 proves the constructor showed it.
    ref<UiElement>(b).visible = 0;
    for (u32 i = 0; i < 2; ++i) {
        // With i = 0 this adds names 2 and 4, the first item of each group; with i = 1 it adds
        // names 3 and 5.
        add_child(a, Kind::Rect, N::kTwoGroupToggleNames[2 + i]);
        add_child(b, Kind::Rect, N::kTwoGroupToggleNames[4 + i]);
    }
    const u32 w = build(f_000ea69c, 288, t.box);
    EXPECT_EQ(ref<u32>(w), gaddr(vt_TwoGroupToggle));
    // Value 0 belongs with the first item of each group, the elements at 240 and 264.
    EXPECT_EQ(ref<u32>(w + 188), 0u);
    EXPECT_EQ(ref<WidgetBase>(w).last_on, 0);
    // The containers are at 192 and 204, the current items at 216 and 228, group a's items at 240
    // and 252, and group b's at 264 and 276. Among the items only b's first is visible, which is
    // why 228 and 264 agree.
    const struct {
        u32 offset;
        const char16_t* name;
        bool visible;
    } want[] = {
        {192, N::kTwoGroupToggleNames[0], false}, {204, N::kTwoGroupToggleNames[1], true},
        {216, N::kTwoGroupToggleNames[2], false}, {228, N::kTwoGroupToggleNames[4], true},
        {240, N::kTwoGroupToggleNames[2], false}, {252, N::kTwoGroupToggleNames[3], false},
        {264, N::kTwoGroupToggleNames[4], true},  {276, N::kTwoGroupToggleNames[5], false},
    };
    for (const auto& x : want) {
        ASSERT_NE(slot(w, x.offset).ptr.obj, 0u) << x.offset;
        EXPECT_EQ(name_of(slot(w, x.offset).ptr.obj), x.name) << x.offset;
        EXPECT_EQ(shown(w, x.offset), x.visible) << x.offset;
    }
    // The current items are second references to the first item of each group.
    EXPECT_EQ(slot(w, 216).ptr.obj, slot(w, 240).ptr.obj);
    EXPECT_EQ(slot(w, 228).ptr.obj, slot(w, 264).ptr.obj);
}

// The first container's name belongs to an element of another type and the second is absent.
// Neither gives a place to search, so all six item slots from 216 to 276 stay empty.
TEST_F(ButtonPanelsTest, TwoGroupToggleWithoutContainersHasNoItems) {
    Tree t = tree(u"toggle");
    add_child(t.box, Kind::Rect, N::kTwoGroupToggleNames[0]);  // not a container
    const u32 w = build(f_000ea69c, 288, t.box);
    for (u32 o = 216; o <= 276; o += 12) EXPECT_TRUE(empty(w, o)) << o;
    EXPECT_TRUE(empty(w, 204));
}

// These buttons keep the owner's word at 188 and four slots from 192 to 228. The slots end at 240,
// which is the whole size of the pair buttons; the choice buttons have one more word there and so
// take 244 bytes.
TEST_F(ButtonPanelsTest, OwnedButtonsKeepTheirOwnerAndShowTheirIdlePair) {
    struct Case {
        fn_t ctor;
        u32 size;
        const u32* table;
        const char16_t* const* names;
        bool choice;
    } cases[] = {
        {f_000e84f8, 244, vt_ChoiceButtonA, N::kChoiceButtonANames, true},
        {f_000e8338, 244, vt_ChoiceButtonB, N::kChoiceButtonBNames, true},
        {f_000e8870, 240, vt_PairButtonA, N::kPairButtonANames, false},
        {f_000e86b8, 240, vt_PairButtonB, N::kPairButtonBNames, false},
    };
    for (const Case& c : cases) {
        // The element for +192 is optional: without it that slot is empty, and the other three
        // must be bound and shown just the same.
        for (bool with_first : {true, false}) {
            SCOPED_TRACE(std::to_string(c.size) + (with_first ? " full" : " without +192"));
            Tree t = tree(u"arrow");
            if (with_first) add_child(t.box, Kind::Rect, N::kOwnedButtonNames[0]);
            add_child(t.box, Kind::Rect, N::kOwnedButtonNames[1]);
            add_child(t.box, Kind::Rect, c.names[0]);
            add_child(t.box, Kind::Rect, c.names[1]);
            // A plain number with no object behind it, which the constructor is expected to store
            // as it is.
            const u32 owner = 0x1234;
            const u32 w = storage(c.size);
            // Filled with a marker so that the 0 found later must have been written by the
            // constructor. Only the choice buttons have this word; for the 240-byte classes the
            // write would land past the end.
            if (c.choice) ref<u32>(w + 240) = 0xDEAD;
            WString name = text(u"arrow");
            // Called directly and not through `build`, because the marker has to be in the storage
            // before the constructor runs.
            c.ctor(w, gaddr(&name), 0, gaddr(&t.box), StackArgs(sp(), {owner}).sp);
            free_text(name);
            EXPECT_EQ(ref<u32>(w), gaddr(c.table));
            EXPECT_EQ(ref<u32>(w + 188), owner);
            if (c.choice) EXPECT_EQ(ref<u32>(w + 240), 0u);
            EXPECT_EQ(ref<WidgetBase>(w).last_on, 0);
            if (with_first) {
                EXPECT_EQ(name_of(slot(w, 192).ptr.obj), N::kOwnedButtonNames[0]);
                EXPECT_FALSE(shown(w, 192));
            } else {
                EXPECT_TRUE(empty(w, 192));
            }
            EXPECT_EQ(name_of(slot(w, 204).ptr.obj), N::kOwnedButtonNames[1]);
            EXPECT_EQ(name_of(slot(w, 216).ptr.obj), c.names[0]);
            EXPECT_EQ(name_of(slot(w, 228).ptr.obj), c.names[1]);
            EXPECT_TRUE(shown(w, 204));
            EXPECT_FALSE(shown(w, 216));
            EXPECT_TRUE(shown(w, 228));
        }
    }
}

TEST_F(ButtonPanelsTest, ThePanelsAreReleasedThroughTheirTables) {
    // Every class goes through its deleting destructor without touching memory past its end.
    struct Case {
        fn_t ctor;
        u32 size;
    } cases[] = {{f_000e78f4, 212}, {f_000e8be4, 236}, {f_000e9434, 284}, {f_000e9fd8, 320},
                 {f_000ea69c, 288}, {f_000e7b40, 304}, {f_000e7e1c, 316}, {f_000e8f44, 344},
                 {f_000ead04, 376}, {f_000e8870, 240}, {f_000e84f8, 244}};
    for (const Case& c : cases) {
        Tree t = tree(u"panel");
        // Taken after the tree is made, so it already counts the tree's own references and the
        // widget's are what comes on top.
        const s32 before = uses(t.box);
        const u32 w = build(c.ctor, c.size, t.box);
        EXPECT_GT(uses(t.box), before);
        // Wraps the widget in an owning reference, so that releasing this last one destroys the
        // widget through its table.
        SharedPtr owned = own_widget(w, sp());
        release(owned);
        // The tree outlives the widget, so its count can still be read. Anything above the first
        // count is a reference the destructor did not give back.
        EXPECT_EQ(uses(t.box), before) << c.size << ": the widget's references to its element are gone";
    }
}


// The screen factory binds these classes to top-level elements of a screen's layout, which the
// screen's layout pass draws: the widget's own draw must not draw the element again. The widget
// that hides its element from that pass is the one that still draws it.
TEST_F(ButtonPanelsTest, PanelsOnTopLevelElementsLeaveTheirDrawToTheLayoutPass) {
    struct Case {
        const char* what;
        fn_t ctor;
        u32 size;
        bool with_chain;
        // Draw calls expected to reach the bound element from one draw of the widget.
        size_t draws;
    } cases[] = {
        {"ButtonPanel2", f_000e78f4, 212, true, 0},
        {"ButtonPanel4", f_000e8be4, 236, true, 0},      {"ButtonPanel8", f_000e9434, 284, true, 0},
        {"ButtonPanel11", f_000e9fd8, 320, true, 0},     {"TwoGroupToggle", f_000ea69c, 288, true, 0},
        {"TweenPanel4", f_000e7e1c, 316, true, 0},       {"TweenPanel6", f_000e8f44, 344, true, 0},
        {"TweenTextPanel", f_000e7b40, 304, true, 0},    {"TweenPanel9", f_000ead04, 376, true, 0},
        {"LabelWidget", f_000e7398, 124, true, 0},       {"HiddenBoundWidget", f_000e2e20, 120, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree t = tree(u"panel");
        const u32 w = build(c.ctor, c.size, t.box, c.with_chain);
        ktest::FakeObject element{"bound element"};
        // Only the object word of the widget's reference is swapped for the recording fake; the
        // control block stays that of the real element.
        u32& bound = ref<WidgetBase>(w).container.ptr.obj;
        const u32 real = bound;
        bound = element.addr();
        // Drops whatever was recorded before, so that only calls made by this draw are counted.
        ktest::clear_calls();
        vcall(w, 7, 0, 0, 0, StackArgs(sp(), {0, 0, 0}).sp);
        EXPECT_EQ(ktest::calls_of(element.addr(), 3).size(), c.draws);
        // Puts the real element back, so that object and control block belong together again
        // before the fake goes out of scope.
        bound = real;
    }
}

}  // namespace
