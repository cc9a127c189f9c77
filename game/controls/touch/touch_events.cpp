// The touch event classes: one table per kind of record the handlers post. The gesture and
// cancel classes can copy an event into a new shared object and describe it as text.
#include "game/camera/utility_support.h"
#include "game/controls/touch/touch_support.h"
#include "game/core/log_types.h"
#include "guest_data.h"
#include "protos.h"

// Slots: 0 destructor, 1 deleting destructor, 2 clone (result, event), 3 describe (result, event).
GUEST_TABLE(vt_TouchCancelEvent, f_00079ab8, f_00079af4, f_00079b30, f_00079de4);
GUEST_TABLE(vt_TouchTapEvent, f_0007ad6c, f_0007af90);
GUEST_TABLE(vt_TouchTwoFingerEvent, f_0007ada0, f_0007afa4, f_0007b044, f_0007bbbc);
GUEST_TABLE(vt_TouchDoubleTapEvent, f_0007ada4, f_0007afb8, f_0007b150, f_0007bd0c);
GUEST_TABLE(vt_TouchSingleTapEvent, f_0007ada8, f_0007afcc, f_0007b25c, f_0007be5c);
GUEST_TABLE(vt_TouchLongPressEvent, f_0007adac, f_0007afe0, f_0007b368, f_0007bfac);
GUEST_TABLE(vt_TouchStickEvent, f_00079430, f_00079524);
GUEST_TABLE(vt_TouchDragEvent, f_0007946c, f_00079b08);
GUEST_TABLE(vt_TouchActionEvent, f_00079470, f_00079b1c);

namespace touch {

u32 event_vtable(s32 kind) {
    switch (kind) {
        case TOUCH_CANCEL:
            return gaddr(vt_TouchCancelEvent);
        case TOUCH_TAP:
            return gaddr(vt_TouchTapEvent);
        case TOUCH_SINGLE_TAP:
            return gaddr(vt_TouchSingleTapEvent);
        case TOUCH_LONG_PRESS:
            return gaddr(vt_TouchLongPressEvent);
        case TOUCH_DOUBLE_TAP:
            return gaddr(vt_TouchDoubleTapEvent);
        case TOUCH_TWO_FINGER_TAP:
            return gaddr(vt_TouchTwoFingerEvent);
        case TOUCH_STICK:
            return gaddr(vt_TouchStickEvent);
        case TOUCH_DRAG:
            return gaddr(vt_TouchDragEvent);
        case TOUCH_ACTION:
            return gaddr(vt_TouchActionEvent);
        default:
            return 0;
    }
}

}  // namespace touch

// ---- clones and descriptions ----

// Control blocks of cloned events: 0 destructor, 1 deleting destructor (never called: the
// blocks are freed by the release), 2 dispose of the event.
GUEST_TABLE(vt_TouchCancelEventBlock, f_00079abc, f_00079ac0, f_00079ac4);
GUEST_TABLE(vt_TouchTwoFingerEventBlock, f_0007ae2c, f_0007ae2c, f_0007ae3c);
GUEST_TABLE(vt_TouchDoubleTapEventBlock, f_0007ae30, f_0007ae30, f_0007ae6c);
GUEST_TABLE(vt_TouchSingleTapEventBlock, f_0007ae34, f_0007ae34, f_0007ae9c);
GUEST_TABLE(vt_TouchLongPressEventBlock, f_0007ae38, f_0007ae38, f_0007aecc);

namespace {

// Clone (result SharedPtr, event): a 24-byte copy of the head and words +8..+20, owned by a new
// disposing control block. Object 0 when the copy cannot be made, block 0 when its block cannot.
uint64_t clone_event(u32 result, u32 source, s32 kind, u32 block_vtable, u32 sp) {
    const u32 copy = cu::alloc_object(sizeof(TouchPointEvent), sp);
    if (copy) {
        const auto& src = ref<TouchPointEvent>(source);
        ref<TouchPointEvent>(copy) = {touch::event_vtable(kind), kind, src.x, src.y, src.finger, src.flags};
    }
    auto& p = ref<SharedPtr>(result);
    p = {copy, 0};
    const u32 block = cu::global_new(sizeof(cu::OwningBlock), sp);
    if (block) {
        ref<cu::OwningBlock>(block) = {block_vtable,       1, 1,   cu::BLOCK_SIZE_OWNING,
                                       cu::BLOCK_DISPOSES, 0, copy};
        p.ctrl = block;
    }
    return ret(result);
}

// Describe (result WString, event): the class's text with the event's words +8, +12 and +16.
uint64_t describe_event(u32 result, u32 source, const char16_t* format, fn_t replace, u32 sp) {
    cu::wstr_literal(ref<WString>(result), format, sp);
    for (u32 n = 0; n < 3; n++) replace(result, n, source + 8 + 4 * n, 0, sp);
    return ret(result);
}

const char16_t kCancelText[] = u"cancel x={0} y={1} finger={2}";
const char16_t kTwoFingerText[] = u"two-finger tap x={0} y={1} finger={2}";
const char16_t kDoubleTapText[] = u"double tap x={0} y={1} finger={2}";
const char16_t kSingleTapText[] = u"single tap x={0} y={1} finger={2}";
const char16_t kLongPressText[] = u"long press x={0} y={1} finger={2}";

}  // namespace

GUEST_FN(f_00079b30) { return clone_event(r0, r1, TOUCH_CANCEL, gaddr(vt_TouchCancelEventBlock), sp); }
// The copy of a two-finger tap holds the first finger only.
GUEST_FN(f_0007b044) {
    return clone_event(r0, r1, TOUCH_TWO_FINGER_TAP, gaddr(vt_TouchTwoFingerEventBlock), sp);
}
GUEST_FN(f_0007b150) { return clone_event(r0, r1, TOUCH_DOUBLE_TAP, gaddr(vt_TouchDoubleTapEventBlock), sp); }
GUEST_FN(f_0007b25c) { return clone_event(r0, r1, TOUCH_SINGLE_TAP, gaddr(vt_TouchSingleTapEventBlock), sp); }
GUEST_FN(f_0007b368) { return clone_event(r0, r1, TOUCH_LONG_PRESS, gaddr(vt_TouchLongPressEventBlock), sp); }

// Placeholder replacers (string, n, pointer to an integer) of the cancel and the gesture classes:
// the game's plain integer filler.
GUEST_FN(f_00079cfc) { return f_00202558(r0, r1, r2, 0, sp); }
GUEST_FN(f_0007bad4) { return f_00202558(r0, r1, r2, 0, sp); }

GUEST_FN(f_00079de4) { return describe_event(r0, r1, kCancelText, f_00079cfc, sp); }
GUEST_FN(f_0007bbbc) { return describe_event(r0, r1, kTwoFingerText, f_0007bad4, sp); }
GUEST_FN(f_0007bd0c) { return describe_event(r0, r1, kDoubleTapText, f_0007bad4, sp); }
GUEST_FN(f_0007be5c) { return describe_event(r0, r1, kSingleTapText, f_0007bad4, sp); }
GUEST_FN(f_0007bfac) { return describe_event(r0, r1, kLongPressText, f_0007bad4, sp); }
