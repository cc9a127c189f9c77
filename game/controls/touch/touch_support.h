// Helpers of the touch handler family: posting an event to a handler's receiver, and the class
// tables of the event records the handlers post.
#pragma once

#include "game/controls/controls_layout.h"
#include "guest.h"

namespace touch {

// The class table of the event records of a kind (cancel, gestures, stick, drag, action); 0 for
// kinds without a class of their own.
u32 event_vtable(s32 kind);

// Offers `event` to the receiver's handle slot when there is a receiver and the handler is
// enabled; the low byte of the answer says whether it was consumed.
inline bool post(u32 receiver, u8 enabled, u32 event, u32 sp) {
    if (!receiver || !enabled) return false;
    return (lo32(vcall(receiver, HANDLER_HANDLE, event, 0, 0, sp)) & 0xFF) != 0;
}

// The action event {1008, value, 0}.
inline bool post_action(u32 receiver, u8 enabled, s32 value, u32 sp) {
    TouchActionEvent e{event_vtable(TOUCH_ACTION), TOUCH_ACTION, value, 0};
    return post(receiver, enabled, gaddr(&e), sp);
}

inline s32 event_kind(u32 event) { return ref<s32>(event + 4); }

}  // namespace touch
