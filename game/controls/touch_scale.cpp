// The touch radii patch: the scale factor from CV_REANIMATED_TOUCH and the drawable height.
#include "game/controls/touch_scale.h"

#include <cstdlib>
#include <cstring>

#include "runtime/front/screen_size.h"
#include "runtime/settings.h"

namespace touch {

float touch_scale_factor() {
    if (!setting_on("CV_REANIMATED_TOUCH")) return 1.0f;
    const float g = float(cv_touch_output_h) / 480.0f;
    if (g < 1.0f) return 1.0f;
    return g < 3.0f ? g : 3.0f;
}

u32 touch_scaled(float base) { return u32(touch_scale_factor() * base + 0.5f); }

}  // namespace touch
