// Fallback definitions of the front-end state in device_state.h. They are weak: the window and
// accelerometer units define the real ones, which take their place at link time.
#include "device_state.h"

__attribute__((weak)) uint32_t cv_touch_output_w = 854;
__attribute__((weak)) uint32_t cv_touch_output_h = 480;
__attribute__((weak)) int cv_accel_enabled = 0;
__attribute__((weak)) int cv_accel_delay_ms = 20;
// Without the accelerometer unit there is no device to read.
__attribute__((weak)) int cv_accel_init() { return 0; }
