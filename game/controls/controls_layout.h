// Guest layouts shared by the in-game controller and the touch side of the controls: the touch
// event records and their kinds, the touch handler head, the handler chain and the chain owner
// that the controller embeds, and the size of the play screen's touch layout object.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "guest.h"

// ---- touch events ----

// Raw kinds from the platform's pointer path, the tick, and the gesture kinds the handlers post.
constexpr s32 TOUCH_DOWN = 1, TOUCH_MOVE = 2, TOUCH_UP = 3, TOUCH_CANCEL = 4;
constexpr s32 TOUCH_TICK = 10;
constexpr s32 TOUCH_TAP = 1001, TOUCH_SINGLE_TAP = 1002, TOUCH_LONG_PRESS = 1003, TOUCH_DOUBLE_TAP = 1004,
              TOUCH_TWO_FINGER_TAP = 1005, TOUCH_STICK = 1006, TOUCH_DRAG = 1007, TOUCH_ACTION = 1008;
// Bit of a raw event's flag word: the touch is tracked but reports no gestures.
constexpr u32 TOUCH_FLAG_SILENT = 1u << 30;
// Finger indices the tap recogniser and the drag tracker follow.
constexpr s32 TOUCH_FINGERS = 12;

// Kinds 1-4 and the tap-like gestures 1001-1004.
struct TouchPointEvent {
    u32 vtable;
    s32 kind;
    s32 x, y;
    s32 finger;
    u32 flags;  // raw kinds: TOUCH_FLAG_SILENT; gestures: 0
};
static_assert(sizeof(TouchPointEvent) == 24);

struct TouchTickEvent {
    u32 vtable;
    s32 kind;
    s32 elapsed;
};
static_assert(sizeof(TouchTickEvent) == 12);

struct TouchTwoFingerEvent {
    u32 vtable;
    s32 kind;
    s32 x, y;
    s32 finger;  // the finger released
    u32 zero;
    s32 x2, y2;
    s32 finger2;  // the finger that waited
};
static_assert(sizeof(TouchTwoFingerEvent) == 36);

struct TouchStickEvent {
    u32 vtable;
    s32 kind;
    s32 stick;
    float x, y;
    u32 up;  // 1 when the finger left the stick
};
static_assert(sizeof(TouchStickEvent) == 24);

struct TouchDragEvent {
    u32 vtable;
    s32 kind;
    s32 fifteen;  // always 15
    s32 startX, startY;
    s32 x, y;
    u32 zero;
};
static_assert(sizeof(TouchDragEvent) == 32);

struct TouchActionEvent {
    u32 vtable;
    s32 kind;
    s32 value;
    u32 zero;
};
static_assert(sizeof(TouchActionEvent) == 16);

// ---- handlers ----

// Slots of every touch handler.
constexpr u32 HANDLER_DESTROY = 0, HANDLER_DELETE = 1, HANDLER_HANDLE = 2, HANDLER_RESET = 3,
              HANDLER_TICK = 4;

struct TouchHandler {
    u32 vtable;
    u8 enabled;
    u8 pad[3];
    u32 receiver;
    u32 receiver2;
    SharedSlot region;
};
static_assert(sizeof(TouchHandler) == 28);
static_assert(offsetof(TouchHandler, region) == 16);

struct HandlerChain {
    u32 vtable;
    u8 one;
    u8 pad[3];
    u32 word8, word12;
    u8 dispatching;  // while 0 the chain consumes nothing
    u8 pad2[3];
    u32 begin, end, cap;  // 12-byte SharedSlot elements
    u32 unused;
};
static_assert(sizeof(HandlerChain) == 36);
static_assert(offsetof(HandlerChain, begin) == 20);

struct ChainOwner {
    u32 vtable;
    u8 enabled;
    u8 pad[3];
    u32 word8, word12;
    u32 world;
    SharedPtr chain;  // +20/+24: the chain owner is 28 bytes, its pair without a spare word
};
static_assert(sizeof(ChainOwner) == 28);

// The play screen's touch layout (the in-game controller's member at +16).
constexpr u32 GAME_TOUCH_CONTROLS_SIZE = 236;
// Its member slot of the first button (the first swipe region), whose centre the HUD's context
// indicator marks.
constexpr u32 TOUCH_CONTROLS_FIRST_BUTTON = 56;
