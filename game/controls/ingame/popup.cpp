// The in-game controller's popup: one screen of the pause menu at a time, animated in and out by
// a transition of the screen layer, at most one further content queued while it closes, and the
// return mode entered once the last popup has closed.
#include "game/camera/utility_support.h"
#include "game/controls/ingame/hud_names.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/ui_controllers/animator_layout.h"
#include "game/ui_controllers/screen_layout.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

using hud::kPauseScreenMessage;
using hud::kPopupBody;
using hud::kPopupFrame;
using hud::kPopupMessage;
using hud::kSettingsScreenMessage;

namespace {

constexpr s32 POPUP_CLOSED = 0, POPUP_OPENING = 1, POPUP_OPEN = 2, POPUP_CLOSING = 3;
constexpr u32 POPUP_MS = 1100;

InGameController& C(u32 a) { return ref<InGameController>(a); }
bool truth(u64 r) { return (lo32(r) & 0xFF) != 0; }
bool idle(u32 machine, u32 dt, u32 sp) {
    return truth(vcall(machine, ScreenStateMachineSlot::Finished, dt, 0, 0, sp));
}

// The popup transition of the current mode over the content, held by a new shared reference.
SharedPtr transition(u32 c, u32 sp) {
    const s32 mode = C(c).mode;
    fn_t make = mode == ControllerMode::SubScreen  ? f_001eba58
                : mode == ControllerMode::Settings ? f_001e7f08
                                                   : f_001e5410;
    const u32 size = make == f_001e5410 ? u32(sizeof(ScreenStateMachine)) : u32(sizeof(PageAnimator));
    const u32 a = cu::alloc_object(size, sp);
    if (!a) return uielem::empty_shared(sp);
    make(a, gaddr(&C(c).popupContent.ptr), POPUP_MS, 0, sp);
    return cu::shared_plain(a, sp);
}

void assign(SharedSlot& dst, const SharedPtr& src, u32 sp) {
    if (dst.ptr.obj == src.obj) return;
    SharedPtr old = dst.ptr;
    shared_copy(dst.ptr, src);
    shared_release(old, sp);
}

}  // namespace

// Empties a shared reference that holds an object (reference).
GUEST_FN(f_0006c0a8) {
    SharedPtr& p = ref<SharedPtr>(r0);
    if (!p.obj) return ret(r0);
    SharedPtr old = p;
    p = uielem::empty_shared(sp);
    shared_release(old, sp);
    return ret(r0);
}

// Popup message text (controller, text WString): skipped when the layout lacks an element.
GUEST_FN(f_0006dc34) {
    const u32 content = C(r0).popupContent.ptr.obj;
    if (!content) return ret(r0);
    SharedPtr frame{0, 0}, body{0, 0}, text{0, 0};
    // The content is the popup's layout, as the UI manager keeps it: the frame is one of its
    // elements.
    f_0031c07c(gaddr(&frame), content, gaddr(kPopupFrame), 0, sp);
    if (frame.obj)
        f_0031c07c(gaddr(&body), ref<UiContainer>(frame.obj).layout.ptr.obj, gaddr(kPopupBody), 0, sp);
    if (body.obj)
        f_0031b02c(gaddr(&text), ref<UiContainer>(body.obj).layout.ptr.obj, gaddr(kPopupMessage), 0, sp);
    if (text.obj) f_0032222c(text.obj, r1, 0, 0, sp);
    shared_release(text, sp);
    shared_release(body, sp);
    shared_release(frame, sp);
    return ret(r0);
}

// Popup state (controller, state) and its action.
GUEST_FN(f_000737a0) {
    const u32 c = r0;
    InGameController& k = C(c);
    const s32 s = s32(r1);
    k.popupState = s;
    if (s == POPUP_OPENING) {
        f_0006b154(c, 1, 0, 0, sp);
        if (k.mode == ControllerMode::SubScreen || k.mode == ControllerMode::Settings) {
            cu::LocalText key(
                k.mode == ControllerMode::SubScreen ? kPauseScreenMessage : kSettingsScreenMessage, sp);
            WString text{};
            f_00359ebc(gaddr(&text), lo32(f_0035a2ec(0, 0, 0, 0, sp)), key.addr(), 0, sp);
            f_0006dc34(c, gaddr(&text), 0, 0, sp);
            cu::wstr_free(text, sp);
        }
        // An empty content gets no transition: the popup stands open over nothing until asked
        // to close.
        if (k.popupContent.ptr.obj) {
            SharedPtr t = transition(c, sp);
            assign(k.popupScreen, t, sp);
            shared_release(t, sp);
        }
        if (k.popupScreen.ptr.obj) f_001e2a74(k.popupScreen.ptr.obj, 0, 0, 0, sp);
    } else if (s == POPUP_CLOSING) {
        if (k.popupScreen.ptr.obj) f_001e2a74(k.popupScreen.ptr.obj, 1, 0, 0, sp);
    } else if (s == POPUP_CLOSED) {
        if (k.popupScreen.ptr.obj) f_0006c0a8(gaddr(&k.popupScreen.ptr), 0, 0, 0, sp);
        f_0006c0a8(gaddr(&k.popupContent.ptr), 0, 0, 0, sp);
        f_001edb9c(c + offsetof(InGameController, overlayWidgets), 0, 0, 0, sp);
        if (k.pendingPopupContent.ptr.obj) {
            assign(k.popupContent, k.pendingPopupContent.ptr, sp);
            f_0006c0a8(gaddr(&k.pendingPopupContent.ptr), 0, 0, 0, sp);
            return f_000737a0(c, POPUP_OPENING, 0, 0, sp);
        }
        f_00072e24(c, u32(k.popupReturnMode), 0, 0, sp);
    }
    return ret(c);
}

// Shows a content (controller, shared reference): now, or after the current popup has closed.
GUEST_FN(f_00073f84) {
    InGameController& k = C(r0);
    const SharedPtr& content = ref<SharedPtr>(r1);
    if (k.popupState != POPUP_CLOSED) {
        assign(k.pendingPopupContent, content, sp);
        return f_000737a0(r0, POPUP_CLOSING, 0, 0, sp);
    }
    assign(k.popupContent, content, sp);
    return f_000737a0(r0, POPUP_OPENING, 0, 0, sp);
}

// Shows the layout of that name (controller, name WString).
GUEST_FN(f_00074148) {
    SharedPtr layout{0, 0};
    f_0031df7c(gaddr(&layout), lo32(f_00321dd8(0, 0, 0, 0, sp)), r1, 0, sp);
    f_00073f84(r0, gaddr(&layout), 0, 0, sp);
    shared_release(layout, sp);
    return ret(r0);
}

// Closes the popup towards a return mode (controller, mode).
GUEST_FN(f_000740a0) {
    C(r0).popupReturnMode = s32(r1);
    SharedPtr none = uielem::empty_shared(sp);
    f_00073f84(r0, gaddr(&none), 0, 0, sp);
    shared_release(none, sp);
    return ret(r0);
}

// Per-frame popup step (controller, dt): only while the three panels are idle.
GUEST_FN(f_00073e10) {
    const u32 c = r0;
    InGameController& k = C(c);
    for (const SharedSlot* p : {&k.actionPanelState, &k.weaponPanelState, &k.panelState[0]})
        if (!idle(p->ptr.obj, r1, sp)) return ret(c);
    if (k.popupState != POPUP_OPENING && k.popupState != POPUP_CLOSING) return ret(c);
    const s32 next = k.popupState == POPUP_OPENING ? POPUP_OPEN : POPUP_CLOSED;
    if (const u32 screen = k.popupScreen.ptr.obj) {
        vcall(screen, ScreenStateMachineSlot::Update, r1, 0, 0, sp);
        if (k.popupScreen.ptr.obj && !idle(k.popupScreen.ptr.obj, 0, sp)) return ret(c);
    }
    return f_000737a0(c, u32(next), 0, 0, sp);
}
