// The screen scale: computed once, on the first request after start-up, from the display size.
#include "game/world/screen_scale.h"

#include "game/world/world_constants.h"
#include "guest.h"
#include "protos.h"

ScreenScale g_screen_scale = {world_k::REFERENCE_WIDTH, world_k::REFERENCE_HEIGHT, world_k::SCALE_UNSET,
                              0.0f};

namespace {
float display_width(u32 sp) { return float(lo32(f_00370f5c(0, 0, 0, 0, sp))); }
float display_height(u32 sp) { return float(lo32(f_00370f0c(0, 0, 0, 0, sp))); }
}  // namespace

// Compute on first use: only while the scale is negative (zero, positive and NaN stay). A
// display that does not know its size yet leaves the record for a later request; until then the
// factors are neutral.
GUEST_FN(f_0021b278) {
    ScreenScale& s = g_screen_scale;
    if (!(s.scale < 0.0f)) return ret(r0);
    float w = display_width(sp), h = display_height(sp);
    const float shorter = w < h ? w : h;
    if (!(shorter > 0.0f)) return ret(r0);
    s.scale = shorter / s.referenceHeight;
    w = display_width(sp), h = display_height(sp);
    s.aspect = h > 0.0f ? (w * s.referenceHeight) / (h * s.referenceWidth) : 1.0f;
    return ret(r0);
}

namespace {
bool computed() { return !(g_screen_scale.scale < 0.0f); }
float size_scale() { return computed() ? g_screen_scale.scale : 1.0f; }
}  // namespace

// The aspect factor.
GUEST_FN(f_0021b304) {
    f_0021b278(0, 0, 0, 0, sp);
    return ret(fbits(computed() ? g_screen_scale.aspect : 1.0f));
}

// (float x) -> x times the size scale.
GUEST_FN(f_0021b320) {
    f_0021b278(0, 0, 0, 0, sp);
    return ret(fbits(asf(r0) * size_scale()));
}

// (float x) -> x divided by the size scale.
GUEST_FN(f_0021b350) {
    f_0021b278(0, 0, 0, 0, sp);
    return ret(fbits(asf(r0) / size_scale()));
}
