// The banner screen: the in-game controller's second overlay. Show binds the banner layout,
// writes the banner text into its text element and fades the layout in over 200 ms; closing
// fades it out over 300 ms; each update moves the fade and sets the layout's opacity.
#include "game/ui_controllers/hud_panels.h"
#include "game/ui_controllers/screen_parts.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

namespace {

BannerScreen& bn(u32 a) { return ref<BannerScreen>(a); }

}  // namespace

GUEST_TABLE(vt_BannerScreen, f_001d7154, f_001d718c, f_001ed024, f_001ed028);

// Constructor (banner).
GUEST_FN(f_001d71cc) {
    f_001eda34(r0, 0, 0, 0, sp);
    auto& b = bn(r0);
    b.screen.vtable = gaddr(vt_BannerScreen);
    b.state = BannerState::Hidden;
    b.root.ptr = empty_shared(sp);
    b.text.ptr = empty_shared(sp);
    b.fade = {gaddr(vt_FloatTween), 0, 0, 0, banner::kRestOpacity, banner::kRestOpacity};
    return ret(r0);
}

// Destructor (banner): the text element, the root, then the screen.
GUEST_FN(f_001d7154) {
    auto& b = bn(r0);
    b.screen.vtable = gaddr(vt_BannerScreen);
    shared_release(b.text.ptr, sp);
    shared_release(b.root.ptr, sp);
    return f_001ed46c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001d718c) {
    f_001d7154(r0, 0, 0, 0, sp);
    global_free(r0, sp);
    return ret(r0);
}

// Draw (banner, renderer).
GUEST_FN(f_001d7150) { return f_001edcb0(r0, r1, 0, 0, sp); }

// Show (banner): binds the layout, sets the banner text and starts the fade-in.
GUEST_FN(f_001d7314) {
    const u32 a = r0;
    {
        WString name{};
        wstring_from(name, banner::kLayout, sp);
        SharedPtr found{0, 0};
        f_0031df7c(gaddr(&found), lo32(f_00321dd8(0, 0, 0, 0, sp)), gaddr(&name), 0, sp);
        assign_shared(bn(a).root.ptr, found, sp);
        shared_release(found, sp);
        wstring_free(name, sp);
    }
    if (const u32 list = bn(a).root.ptr.obj) {
        f_00319a34(list, 0, 0, 0, sp);
        u32 pair[2];
        f_001d6ec8(gaddr(pair), img(guest_addr_of(f_001d6f78)), 0, 0, sp);
        CallbackHolder factory{}, notify{};
        f_001d6ed8(gaddr(&factory), gaddr(pair), a, 0, sp);
        f_001ee0d4(a, gaddr(&bn(a).root), gaddr(&factory), gaddr(&notify), StackArgs(sp, {0}).sp);

        SharedPtr found{0, 0};
        f_0031b550(gaddr(&found), bn(a).root.ptr.obj, gaddr(banner::kTextElement), 0, sp);
        SharedPtr none = empty_shared(sp);
        const bool is_text = found.obj && is_a(found.obj, UiType::Text, sp);
        assign_shared(bn(a).text.ptr, is_text ? found : none, sp);
        shared_release(none, sp);
        shared_release(found, sp);
        if (const u32 e = bn(a).text.ptr.obj) {
            WString text{};
            wstring_from(text, banner::kText, sp);
            f_0032222c(e, gaddr(&text), 0, 0, sp);
            wstring_free(text, sp);
        }
    }
    start_fade(bn(a).fade, banner::kInFrom, banner::kInTo, banner::kInMs);
    bn(a).state = BannerState::FadingIn;
    return ret(0);
}

// Update (banner, step ms): the fade moves and sets the layout's opacity; a finished fade-in
// shows the banner, a finished fade-out hides it.
GUEST_FN(f_001d7870) {
    auto& b = bn(r0);
    const u32 list = b.root.ptr.obj;
    if (!list || (b.state != BannerState::FadingIn && b.state != BannerState::FadingOut)) return ret(0);
    FadeTween& f = b.fade;
    f.elapsed = s32(u32(f.elapsed) + r1);
    if (f.elapsed > f.duration) f.elapsed = f.duration;
    f_0031b770(list, lo32(f_00057928(gaddr(&f), 0, 0, 0, sp)), 0, 0, sp);
    if (f.elapsed >= f.duration)
        b.state = b.state == BannerState::FadingIn ? BannerState::Shown : BannerState::Hidden;
    return ret(0);
}

// IsShown (banner).
GUEST_FN(f_001d6e54) {
    const auto& b = bn(r0);
    return ret(b.root.ptr.obj && b.state == BannerState::Shown ? 1 : 0);
}

// StartClosing (banner).
GUEST_FN(f_001d6e90) {
    start_fade(bn(r0).fade, banner::kOutFrom, banner::kOutTo, banner::kOutMs);
    bn(r0).state = BannerState::FadingOut;
    return ret(0);
}
