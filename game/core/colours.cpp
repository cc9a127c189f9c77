// Colour helpers: the GL byte-order store, channel-wise interpolation and the table of 18
// predefined colours.
#include "game/core/colours.h"

#include <cmath>

#include "guest_data.h"
#include "protos.h"

u32 g_predefined_colours[PREDEFINED_COLOURS];

namespace {
// ARGB values of the predefined colours, in table order.
constexpr u32 kPredefinedArgb[PREDEFINED_COLOURS] = {
    0x00000000, 0xFF000000, 0xFF404040, 0xFF808080, 0xFFC0C0C0, 0xFFFFFFFF,
    0xFFFF0000, 0xFFFFFF00, 0xFF00FF00, 0xFF00FFFF, 0xFF0000FF, 0xFFFF00FF,
    0xFF800000, 0xFF808000, 0xFF008000, 0xFF800080, 0xFF000080, 0xFF008080};

u32 channel(u32 a, u32 b, float t, u32 shift) {
    float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
    float v = ca + (cb - ca) * t;
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967296.0f) return 0xFFu << shift;  // the conversion saturates
    return (u32(std::trunc(v)) & 0xFF) << shift;
}
}  // namespace

// store (destination word, ARGB value): red and blue exchanged
GUEST_FN(f_00347fe8) {
    ref<u32>(r0) = (r1 & 0xFF00FF00) | ((r1 >> 16) & 0xFF) | ((r1 & 0xFF) << 16);
    return ret(r0);
}

// interpolate (pointer to colour a, pointer to colour b, float t) -> colour
GUEST_FN(f_00348008) {
    u32 a = ref<u32>(r0), b = ref<u32>(r1);
    float t = asf(r2);
    return ret(channel(a, b, t, 0) | channel(a, b, t, 8) | channel(a, b, t, 16) | channel(a, b, t, 24));
}

// Static initialiser of the predefined colour table.
GUEST_FN(f_003480e0) {
    for (u32 i = 0; i < PREDEFINED_COLOURS; i++)
        f_00347fe8(gaddr(&g_predefined_colours[i]), kPredefinedArgb[i], 0, 0, sp);
    return 0;
}
GUEST_INIT(f_003480e0);
