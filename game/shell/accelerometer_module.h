// Guest layouts and numbers of the accelerometer module (framework module 100) and of its
// Android class, which passes the sensor's running state and rate to the Java delegate.
#pragma once

#include <cstddef>

#include "game/core/kernel_types.h"
#include "game/shell/device_records.h"
#include "guest.h"

// The module: the framework module's eight words, then the sensor state.
struct AccelerometerModule {
    u32 vtable;
    u32 iface;  // public interface
    u32 allocator;
    u32 descriptor;
    u32 context;
    u32 registry;
    u32 bus;
    s32 refcount;
    u32 listener_iface;  // event handler base, subscribed on the bus
    u8 started;
    u8 wanted;
    u8 unused[2];
    u32 interval;  // interval constant / rate, saturated
    float rate;    // samples per second
    ListenerList listeners;
    s32 mapped_orientation;
    s32 orientation_override;  // ACCEL_NO_OVERRIDE when none
    float reading[3];
};
static_assert(offsetof(AccelerometerModule, listener_iface) == 32);
static_assert(offsetof(AccelerometerModule, interval) == 40 &&
              offsetof(AccelerometerModule, listeners) == 48);
static_assert(offsetof(AccelerometerModule, mapped_orientation) == 76);
static_assert(offsetof(AccelerometerModule, reading) == 84 && sizeof(AccelerometerModule) == 96);

struct AndroidAccelerometerModule {
    AccelerometerModule base;
    JavaClassRefWords java;
    u32 enable_method;     // SetEnabled
    u32 frequency_method;  // SetUpdateFrequency
};
static_assert(offsetof(AndroidAccelerometerModule, java) == 96 && sizeof(AndroidAccelerometerModule) == 116);

constexpr s32 ACCEL_NO_OVERRIDE = 0x2000;

// Event ids the module reacts to: the raw sample, the display's orientation notification and
// the application's resumed / paused notifications (sensor on / off).
constexpr u32 ACCEL_EVENT_SAMPLE = 1;
constexpr u32 ACCEL_EVENT_DISPLAY_ORIENTATION = 0x20105;
constexpr u32 ACCEL_EVENT_RESUMED = LIFECYCLE_EVENT_RESUMED;
constexpr u32 ACCEL_EVENT_PAUSED = ACCEL_EVENT_RESUMED + 0x20000;

// Slots of the module's own table.
constexpr u32 ACCEL_SLOT_INIT = 2;
constexpr u32 ACCEL_SLOT_DEINIT = 3;
constexpr u32 ACCEL_SLOT_SET_WANTED = 15;
constexpr u32 ACCEL_SLOT_INTERVAL = 16;
constexpr u32 ACCEL_SLOT_IS_RUNNING = 17;
constexpr u32 ACCEL_SLOT_RATE = 18;
constexpr u32 ACCEL_SLOT_READINGS = 19;
constexpr u32 ACCEL_SLOT_SET_RATE = 20;
constexpr u32 ACCEL_SLOT_ORIENTATION = 21;
constexpr u32 ACCEL_SLOT_SET_OVERRIDE = 22;
constexpr u32 ACCEL_SLOT_APPLY = 23;
constexpr u32 ACCEL_SLOT_ADJUST = 24;
constexpr u32 ACCEL_SLOT_SAMPLE = 25;
constexpr u32 ACCEL_SLOT_STOP = 26;
constexpr u32 ACCEL_SLOT_START = 27;
constexpr u32 ACCEL_SLOT_SET_DISPLAY_ORIENTATION = 28;

// Slots of the public interface.
constexpr u32 ACCEL_IFACE_IS_RUNNING = 7;
constexpr u32 ACCEL_IFACE_ADD_LISTENER = 8;
constexpr u32 ACCEL_IFACE_REMOVE_LISTENER = 9;
constexpr u32 ACCEL_IFACE_READINGS = 10;
constexpr u32 ACCEL_IFACE_ORIENTATION = 11;
constexpr u32 ACCEL_IFACE_SET_RATE = 12;
constexpr u32 ACCEL_IFACE_SET_OVERRIDE = 13;
constexpr u32 ACCEL_IFACE_SET_WANTED = 15;

// The rate before init and every reading while the sensor does not run.
constexpr float ACCEL_RESET_VALUE = 0.0f;
// Update interval in milliseconds = this / rate.
constexpr float ACCEL_INTERVAL_CONSTANT = 1000.0f;
// The rate init asks for.
constexpr float ACCEL_INITIAL_RATE = 10.0f;
// Lowest rates (samples per second) of the sensor delay codes 0, 1 and 2; slower is code 3.
constexpr float ACCEL_RATE_FASTEST = 50.0f;
constexpr float ACCEL_RATE_GAME = 16.0f;
constexpr float ACCEL_RATE_UI = 5.0f;
// Standard gravity: the Android class reports readings in units of g, sign reversed.
constexpr float ACCEL_GRAVITY = 9.80665f;

// The Java delegate and its two methods.
inline constexpr char kAccelerometerJavaClass[] = "com/qx/nimbus/AccelerometerAndroidDelegate";
inline constexpr char kAccelerometerEnableMethod[] = "SetEnabled";
inline constexpr char kAccelerometerEnableSig[] = "(Z)V";
inline constexpr char kAccelerometerFrequencyMethod[] = "SetUpdateFrequency";
inline constexpr char kAccelerometerFrequencySig[] = "(I)V";

extern u32 vt_AccelerometerModule[];
extern u32 vt_AndroidAccelerometerModule[];
