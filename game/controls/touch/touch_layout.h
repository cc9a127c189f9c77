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
