// The button bases: defaults of the pressable button, separate sound names per button, the tween
// button showing its element, and the state button's hidden looks.
#include "screen_test_util.h"

using namespace screentest;
using namespace screens;

namespace {

// Builds each kind of button through its guest constructor from a small layout tree and checks the
// fields it leaves behind. The constructor receives the name and the bound element by address, and
// build frees the name as soon as it returns, so a widget must not go on pointing into that text.
// The checks run inside expect_built and report through its Checks object.
u32 build(fn_t ctor, u32 size, const std::u16string& name, const SharedPtr& bound) {
    const u32 widget = storage(size);
    WString n = text(name);
    ctor(widget, gaddr(&n), 0, gaddr(&bound), sp());
    free_text(n);
    return widget;
}

std::u16string sound(const WString& s) { return str(s); }

class ButtonBasesTest : public UiTest {};

TEST_F(ButtonBasesTest, ButtonStartsIdleWithItsOwnSoundNames) {
    expect_built([](Checks& c) {
        Tree t = tree(u"ok");
        const u32 child = add_child(t.box, Kind::Rect, WidgetNames::kButtonElement);
        // Both buttons come from the same layout and name, so the only thing that can tell their
        // sound strings apart is the buffer each one owns.
        const u32 first = build(f_000e7614, sizeof(ButtonWidget), u"ok", t.box);
        const u32 second = build(f_000e7614, sizeof(ButtonWidget), u"ok", t.box);
        const auto& b = ref<ButtonWidget>(first);
        c.that(b.base.vtable == gaddr(vt_ButtonWidget), "vtable");
        c.that(b.state == 0 && b.time_in_state == 0 && b.toggle == 0 && b.may_switch_off == 1, "state");
        c.that(b.pointer == -1 && b.press_time == 0 && b.min_press_time == 200, "press timing");
        c.that(b.play_press == 1 && b.play_release == 1 && b.play_toggle == 1, "sounds on");
        c.that(sound(b.press_sound) == WidgetNames::kPressSound, "press sound");
        c.that(sound(b.release_sound) == WidgetNames::kReleaseSound, "release sound");
        c.that(sound(b.toggle_sound) == WidgetNames::kToggleReleaseSound, "toggle sound");
        c.that(b.press_sound.begin != ref<ButtonWidget>(second).press_sound.begin, "separate copies");
        // The bound child is the private copy's, named like the layout's.
        c.that(b.main.ptr.obj != 0 && b.main.ptr.obj != child, "child bound from the copy");
        // The address is tested first, so a missing child is reported as a failed check instead of
        // being read through null.
        c.that(b.main.ptr.obj && name_of(b.main.ptr.obj) == WidgetNames::kButtonElement, "name");
    });
}

TEST_F(ButtonBasesTest, TweenButtonShowsAnElementHiddenInTheLayout) {
    expect_built([](Checks& c) {
        Tree t = tree(u"tween");
        // Hidden before the build, so the visible flag checked below can only come from the
        // constructor; it is read on the layout's own element.
        ref<UiElement>(t.box.obj).visible = 0;
        const u32 w = build(f_000e7aa8, sizeof(TweenButton), u"tween", t.box);
        const auto& b = ref<TweenButton>(w);
        c.that(b.base.base.vtable == gaddr(vt_TweenButton), "vtable");
        c.that(ref<UiElement>(t.box.obj).visible == 1, "visible");
        // The first slot has a control block but no object, so whether it is empty must be judged
        // by the object, not by the control block.
        c.that(b.first.ptr.obj == 0 && b.first.ptr.ctrl != 0 && b.second.ptr.obj == 0, "empty slots");
        c.that(b.flag == 0 && b.callback.manager == 0, "flag and callback");
    });
}

TEST_F(ButtonBasesTest, StateButtonHidesItsTenLooksAndLeavesTheCurrentPairEmpty) {
    expect_built([](Checks& c) {
        Tree t = tree(u"state");
        // Twelve names: 0 and 1 are the named children, and the other ten are the two looks of
        // five states.
        for (u32 i = 0; i < 12; ++i) add_child(t.box, Kind::Rect, WidgetNames::kStateButtonNames[i]);
        const u32 w = build(f_000eb418, sizeof(StateButton), u"state", t.box);
        const auto& b = ref<StateButton>(w);
        c.that(b.base.base.vtable == gaddr(vt_StateButton), "vtable");
        for (u32 i = 0; i < 2; ++i)
            c.that(b.named[i].ptr.obj && ref<UiElement>(b.named[i].ptr.obj).visible, "named children shown");
        for (u32 i = 0; i < 5; ++i) {
            c.that(b.first[i].ptr.obj && !ref<UiElement>(b.first[i].ptr.obj).visible, "first look hidden");
            c.that(b.second[i].ptr.obj && !ref<UiElement>(b.second[i].ptr.obj).visible, "second look hidden");
            // The first looks follow the two named children, so state 0 takes name 2 and state 4
            // takes name 6.
            c.that(name_of(b.first[i].ptr.obj) == WidgetNames::kStateButtonNames[2 + i], "first look order");
        }
        c.that(b.current[0].ptr.obj == 0 && b.current[1].ptr.obj == 0, "current pair empty");
    });
}

TEST_F(ButtonBasesTest, StateButtonWithoutALookSkipsIt) {
    expect_built([](Checks& c) {
        Tree t = tree(u"partial");
        // Only name 2 exists, which is the first look of state 0; the named children are absent
        // too, and the constructor has to cope with that.
        add_child(t.box, Kind::Rect, WidgetNames::kStateButtonNames[2]);
        const u32 w = build(f_000eb418, sizeof(StateButton), u"partial", t.box);
        const auto& b = ref<StateButton>(w);
        c.that(b.first[0].ptr.obj && !ref<UiElement>(b.first[0].ptr.obj).visible, "present look hidden");
        // Samples the slot right after the present look and the very last one, so a gap must
        // neither shift later looks nor end in a wrong binding.
        c.that(b.first[1].ptr.obj == 0 && b.second[4].ptr.obj == 0, "missing looks stay empty");
    });
}

}  // namespace
