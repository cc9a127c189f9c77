// Teardown of the screens' widget classes: each deleting destructor gives up every member its
// class adds and its base's members, leaves the optional buffers alone when never allocated, and
// the panel host hides its page and indicator in the element tree that outlives it.
#include "screen_test_util.h"

using namespace screentest;
using namespace screens;

namespace {

class WidgetTeardownTest : public UiTest {};

enum class Base { Widget, Button, Screen };

struct Case {
    const char* what;
    fn_t destroy;  // deleting destructor
    u32 size;
    Base base;
    std::vector<u32> slots;  // shared pointers the class adds
};

// A widget of `size` bytes over its base, built on a bound element of its own.
u32 build_base(Base b, u32 size, const SharedPtr& bound) {
    const u32 w = storage(size);
    for (u32 i = 0; i < size; i += 4) ref<u32>(w + i) = 0;
    WString name = text(u"torn");
    fn_t ctor = b == Base::Button ? f_000e7614 : b == Base::Screen ? f_000e993c : f_000e2bcc;
    ctor(w, gaddr(&name), 0, gaddr(&bound), sp());
    free_text(name);
    return w;
}

std::vector<u32> range(u32 high, u32 low) {
    std::vector<u32> v;
    for (u32 o = high; o >= low; o -= 12) v.push_back(o);
    return v;
}

TEST_F(WidgetTeardownTest, EveryMemberOfTheClassIsGivenUp) {
    const Case cases[] = {
        {"button panel 11", f_000e1b70, 320, Base::Button, range(308, 188)},
        {"tween panel 4", f_000e1dc8, 316, Base::Button, {304, 292, 200, 188}},
        {"tween panel 6", f_000e1cc8, 344, Base::Button, {328, 316, 304, 292, 200, 188}},
        {"tween text panel", f_000e1d90, 304, Base::Button, {292, 200, 188}},
        {"tween panel 9", f_000e1d74, 376, Base::Button, range(364, 292)},
        {"two-slot button", f_000e20fc, 212, Base::Button, {200, 188}},
        {"unlock entry row", f_000e1f10, 360, Base::Button, range(348, 192)},
        {"dual group screen", f_000e1fdc, 404, Base::Button, range(380, 188)},
        {"milestone item", f_000e2060, 368, Base::Button, {308, 244, 232, 220, 208, 196}},
        {"slider", f_000e21d0, 160, Base::Widget, {124, 112, 100}},
        {"hosted text", f_000e2894, 116, Base::Widget, {104, 92}},
        {"hidden bound", f_000e2774, 120, Base::Widget, {100}},
        {"milestone screen", f_000e24e4, 220, Base::Screen, {208, 196, 184}},
        {"unlockables screen", f_000e2554, 236, Base::Screen, {224, 212, 200, 188, 176}},
        {"text host screen", f_000e2740, 176, Base::Screen, {}},
    };
    for (const Case& c : cases) {
        Tree t = tree(u"bound");
        const u32 w = build_base(c.base, c.size, t.box);
        // Each member holds an element the test keeps a reference to as well.
        std::vector<SharedPtr> kept;
        for (u32 o : c.slots) {
            SharedPtr e = make(Kind::Rect);
            SharedPtr copy;
            shared_copy(copy, e);
            ref<SharedPtr>(w + o) = e;
            kept.push_back(copy);
        }
        const u32 bound_uses = ref<SharedControlBlock>(t.box.ctrl).use_count;
        c.destroy(w, 0, 0, 0, sp());
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(ref<SharedControlBlock>(kept[i].ctrl).use_count, 1u) << c.what << " +" << c.slots[i];
        EXPECT_LT(ref<SharedControlBlock>(t.box.ctrl).use_count, bound_uses)
            << c.what << ": the bound element";
        for (SharedPtr& k : kept) shared_release(k, sp());
    }
}

TEST_F(WidgetTeardownTest, ListsAndBuffersAreFreedOnlyWhenHeld) {
    Tree t = tree(u"bound");
    // The scatter widget without its buffers, then one list widget with two entries.
    const u32 scatter = build_base(Base::Widget, sizeof(ScatterWidget), t.box);
    f_000e2bb0(scatter, 0, 0, 0, sp());

    const u32 w = build_base(Base::Widget, 112, t.box);
    SharedPtr a = make(Kind::Rect), b = make(Kind::Rect), ka, kb;
    shared_copy(ka, a);
    shared_copy(kb, b);
    const u32 list = storage(24);
    ref<SharedSlot>(list) = {a, 0};
    ref<SharedSlot>(list + 12) = {b, 0};
    ref<ObjectVector>(w + 96) = {list, list + 24, list + 24, 0};
    f_000e2aa4(w, 0, 0, 0, sp());
    EXPECT_EQ(ref<SharedControlBlock>(ka.ctrl).use_count, 1u);
    EXPECT_EQ(ref<SharedControlBlock>(kb.ctrl).use_count, 1u);
    shared_release(ka, sp());
    shared_release(kb, sp());
}

TEST_F(WidgetTeardownTest, ThePanelHostHidesItsPageAndIndicatorInTheTreeThatStays) {
    for (bool full_path : {true, false}) {
        Tree t = tree(u"host");
        const u32 outer = add_box(t.box, WidgetNames::kPanelHostOuter);
        const u32 middle = add_box(outer, WidgetNames::kPanelHostMiddle);
        const u32 page = full_path ? add_box(middle, WidgetNames::kPanelHostInner) : 0;
        const u32 w = build_base(Base::Screen, 200, t.box);
        SharedPtr indicator = make(Kind::Text), kept;
        shared_copy(kept, indicator);
        ref<u8>(indicator.obj + 84) = 1;
        ref<SharedPtr>(w + 176) = indicator;
        // The screen's own copy of the tree is the one it hides in.
        const u32 root = ref<SharedPtr>(w + 56).obj;
        ASSERT_NE(root, 0u);
        SharedPtr o = find_below(root, WidgetNames::kPanelHostOuter, sp());
        SharedPtr m = o.obj ? find_below(o.obj, WidgetNames::kPanelHostMiddle, sp()) : SharedPtr{0, 0};
        SharedPtr p = m.obj ? find_below(m.obj, WidgetNames::kPanelHostInner, sp()) : SharedPtr{0, 0};
        if (p.obj) ref<u8>(p.obj + 84) = 1;
        f_000e2724(w, 0, 0, 0, sp());
        EXPECT_EQ(ref<u8>(kept.obj + 84), 0) << full_path;
        EXPECT_EQ(ref<SharedControlBlock>(kept.ctrl).use_count, 1u);
        if (full_path) {
            ASSERT_NE(p.obj, 0u);
            EXPECT_EQ(ref<u8>(p.obj + 84), 0);
        }
        (void)page;
        shared_release(kept, sp());
    }
}

}  // namespace
