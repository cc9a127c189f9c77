// The play state's input entry into the in-game controller: named events first, then the
// overlay widgets, the HUD widgets, the prompt or the handler chain, and finally the captured
// object or the touch controls.
#include "game/controls/ingame/ingame_layout.h"
#include "game/ui_controllers/screen_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 OFFER_EVENT = 2;
constexpr u32 PROMPT_REQUESTED_KIND = offsetof(ScreenController, kind);

bool truth(u64 r) { return (lo32(r) & 0xFF) != 0; }
bool panel_idle(const SharedSlot& s, u32 sp) {
    return truth(vcall(s.ptr.obj, ScreenStateMachineSlot::Finished, 0, 0, 0, sp));
}

}  // namespace

// Input entry (controller, event record) -> true when the event was used.
GUEST_FN(f_0006ab98) {
    const u32 c = r0, event = r1;
    const InGameController& k = ref<InGameController>(c);
    bool handled = false;
    if (ref<s32>(event + 4) == EVENT_NAMED) handled = truth(f_00074a00(c, event, 0, 0, sp));
    if (k.captureMode != Capture::PlayerAction &&
        truth(f_001ed17c(c + offsetof(InGameController, overlayWidgets), event, 0, 0, sp)))
        return ret(1);
    if ((k.captureMode != Capture::PlayerAction || k.mode == ControllerMode::PauseReduced) &&
        truth(f_001ed17c(c + offsetof(InGameController, hudWidgets), event, 0, 0, sp)))
        return ret(1);
    const u32 prompt = c + offsetof(InGameController, promptController);
    if (ref<s32>(prompt + PROMPT_REQUESTED_KIND) != 0 && panel_idle(k.actionPanelState, sp) &&
        panel_idle(k.weaponPanelState, sp)) {
        f_001ed17c(prompt, event, 0, 0, sp);
    } else if (k.mode == ControllerMode::SubScreen || k.mode == ControllerMode::Settings ||
               k.mode == ControllerMode::Leaving) {
        return ret(handled ? 1 : 0);
    } else if (truth(f_0007ac60(c + offsetof(InGameController, handlers), event, 0, 0, sp))) {
        return ret(1);
    }
    if (k.mode == ControllerMode::Play || k.mode == ControllerMode::WeaponSelect) {
        if (k.captureMode == Capture::Object) {
            const bool used =
                k.capturedObject && truth(vcall(k.capturedObject, OFFER_EVENT, event, 0, 0, sp));
            return ret(used || handled ? 1 : 0);
        }
        if ((k.captureMode == Capture::None || k.captureMode == Capture::PlayerTouch || k.captureFlag) &&
            !handled)
            return ret(truth(f_00081660(c + offsetof(InGameController, touchLook), event, 0, 0, sp)) ? 1 : 0);
    }
    return ret(handled ? 1 : 0);
}
