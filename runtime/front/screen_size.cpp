// The screen size reported to the game (see screen_size.h).
#include "front/screen_size.h"

uint32_t cv_touch_output_w = 854;
uint32_t cv_touch_output_h = 480;
