// Fallback definitions of the accelerometer state in device_state.h. They are weak: the
// accelerometer unit defines the real ones, which take their place at link time.
#include "device_state.h"

__attribute__((weak)) int32_t cv_accel_enabled = 0;
__attribute__((weak)) int32_t cv_accel_delay_ms = 20;
// Without the accelerometer unit there is no device to read.
__attribute__((weak)) int cv_accel_init() { return 0; }
