// Guest layouts of the touch side's own handler classes: the timer head and the tilt handlers,
// the accelerometer record, and the host-resident class tables other files of the family store.
#pragma once

#include <cstddef>

#include "game/camera/animation_layout.h"
#include "game/controls/controls_layout.h"
#include "guest.h"

// A handler that fires an action event at most once per period.
struct TouchTimer {
    u32 vtable;
    u8 enabled;
    u8 pad[3];
    u32 receiver;
    u32 receiver2;
    s32 value;  // action value posted
    s32 countdown;
    s32 period;
};
static_assert(sizeof(TouchTimer) == 28);

struct TiltDirectionTrigger {
    TouchTimer timer;
    float dirX, dirY, dirZ;
    u32 unused40;
    float componentThreshold;  // on the normalised component along the direction
    float magnitudeThreshold;
};
static_assert(sizeof(TiltDirectionTrigger) == 52);
static_assert(offsetof(TiltDirectionTrigger, componentThreshold) == 44);

struct TiltAngleTrigger {
    TouchTimer timer;
    float angleThreshold;  // radians
    float rateThreshold;
};
static_assert(sizeof(TiltAngleTrigger) == 36);

struct TiltLookStick {
    u32 vtable;
    u8 enabled;
    u8 pad[3];
    u32 receiver;
    u32 unused12;
    s32 stick;
    u8 follow;  // neutral follows the device: each tick reports the change since the last
    u8 pad2[3];
    float neutralSide;
    float neutralPitch;
    float scaleX, scaleY;
    u8 invert;
    u8 pad3[3];
};
static_assert(sizeof(TiltLookStick) == 44);
static_assert(offsetof(TiltLookStick, neutralSide) == 24 && offsetof(TiltLookStick, invert) == 40);

struct TiltVector {
    float x, y, z;
};

// The process-wide accelerometer state.
struct TiltState {
    s32 count;  // samples of the last update
    s32 time;   // time word of the last sample
    TiltVector last;
    u32 unused20;
    TiltVector peak;  // sample of largest magnitude in the last update
    u32 unused36;
    TiltVector smoothed;
    u32 unused52;
    FixedStepTicker filter[3];  // x, y, z
    float sideAngle;            // of the last sample with a usable time step
    float peakRate;             // side-angle rate of largest size in the last update
};
static_assert(sizeof(TiltState) == 220);
static_assert(offsetof(TiltState, filter) == 56 && offsetof(TiltState, sideAngle) == 212);

// One record of the accelerometer sample source.
struct TiltSample {
    s32 time;  // time step
    float x, y, z;
    u32 unused;
};
static_assert(sizeof(TiltSample) == 20);
constexpr s32 TILT_MAX_SAMPLES = 10;

// Slots of the kernel object the tilt input uses.
constexpr u32 KERNEL_SENSOR_RATE = 4, KERNEL_SENSOR_QUEUE = 6, KERNEL_SENSOR_READ = 7;

extern u32 vt_TouchTimer[];
extern u32 vt_TiltDirectionTrigger[];
extern u32 vt_TiltAngleTrigger[];
extern u32 vt_TiltLookStick[];

// ---- screen regions ----

constexpr s32 REGION_RECT = 1, REGION_CIRCLE = 2, REGION_COMBINED = 3;
// Slots of every region: 2 contains (x, y), 3 move (x, y), 4 and 5 centre x and y.
constexpr u32 REGION_CONTAINS = 2, REGION_MOVE = 3;

struct TouchRegionHead {
    u32 vtable;
    s32 kind;
    u8 enabled;  // a disabled region contains no point
    u8 pad[3];
};
static_assert(sizeof(TouchRegionHead) == 12);

struct RectRegion {
    TouchRegionHead head;
    s32 x, y, width, height;
};
static_assert(sizeof(RectRegion) == 28);

struct CircleRegion {
    TouchRegionHead head;
    s32 cx, cy, radius;
};
static_assert(sizeof(CircleRegion) == 24);

struct CombinedRegion {
    TouchRegionHead head;
    s32 operation;  // 0 union, 1 intersection, 2 first minus second
    SharedSlot first, second;
};
static_assert(sizeof(CombinedRegion) == 40);
static_assert(offsetof(CombinedRegion, second) == 28);

struct RegionSet {
    TouchRegionHead head;
    u32 begin, end;  // 12-byte slots of region pointers
};

extern u32 vt_RectRegion[];
extern u32 vt_CircleRegion[];
extern u32 vt_RegionSet[];

// ---- drag tracker, swipe recogniser ----

struct DragFingerSlot {
    u8 held;
    u8 pad[3];
    s32 startX, startY;
    s32 x, y;
    s32 time;
};
static_assert(sizeof(DragFingerSlot) == 24);

struct DragTracker {
    TouchHandler base;
    DragFingerSlot slot[TOUCH_FINGERS];
    u8 adopt;        // a move of an untracked finger inside the region starts tracking it
    u8 detect;       // moves are tested against the slop
    u8 passThrough;  // never answers consumed
    u8 cancel;       // a detected drag sends a finger-cancel to the second receiver
};
static_assert(sizeof(DragTracker) == 320);
static_assert(offsetof(DragTracker, adopt) == 316);

struct SwipeRecogniser {
    TouchHandler base;
    s32 minLength;
    s32 maxLength;  // -1: no maximum
    float dirX, dirY, dirZ;
    float unused48;
    float threshold;  // smallest accepted direction test
    s32 value;        // action value posted
};
static_assert(sizeof(SwipeRecogniser) == 60);
static_assert(offsetof(SwipeRecogniser, value) == 56);

// ---- virtual stick ----

struct VirtualStick {
    TouchHandler base;
    u8 engaged;      // the tracked finger has made its first move
    u8 passThrough;  // 0: the stick consumes its finger's events
    u8 pad[2];
    s32 finger;  // -1: none
    s32 originX, originY;
    u8 unitMode;
    u8 pad2[3];
    s32 neutral;  // neutral zone radius
    s32 rangeX, rangeY;
    s32 upThreshold;
    s32 stick;
    u8 deltaMode;  // the origin follows the finger after every move
    u8 pad3[3];
    s32 curve;
    float weight;
    u8 invert;
    u8 pad4[3];
    s32 topLine, bottomLine;
};
static_assert(sizeof(VirtualStick) == 92);
static_assert(offsetof(VirtualStick, unitMode) == 44 && offsetof(VirtualStick, deltaMode) == 68);
static_assert(offsetof(VirtualStick, invert) == 80 && offsetof(VirtualStick, bottomLine) == 88);
