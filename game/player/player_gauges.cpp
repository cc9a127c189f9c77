// The two gauges on the player's model: the health gauge, which slides its texture and picks one
// of three textures by the health fraction, and the tool gauge, which slides the overlay texture
// by the tool's smoothed fill level.
#include <cmath>

#include "game/player/player_support.h"
#include "game/scene/scene_types.h"
#include "protos.h"

using pl::P;

namespace {

// Health gauge: offset = ratio x K2 + K1, at least K1, else K4 when not negative; bands at K3, K5.
constexpr float kHealthK1 = -0.5f, kHealthK2 = 0.5f, kHealthK4 = 0.0f;
constexpr float kHealthLow = 0.25f, kHealthMiddle = 0.5f;
// Tool gauge: offset = fill x L2 + L1, at least L1, else L3 when not negative.
constexpr float kToolL1 = -0.5f, kToolL2 = 0.5f, kToolL3 = 0.0f;

// value x scale + base, at least base; a result that is not negative (or not a number) gives `top`.
float offset(float value, float scale, float base, float top) {
    float x = value * scale + base;
    if (x < base) return base;
    if (!(x < 0.0f)) x = top;
    return x;
}

void slide(u32 texture, float x, u32 sp) { f_0036bc00(texture, fbits(x), fbits(0.0f), fbits(0.0f), sp); }

}  // namespace

// Health gauge (player, displayed health).
GUEST_FN(f_0018a68c) {
    const u32 self = r0;
    Player& p = P(self);
    if (!p.gaugeTexture) return ret(self);
    const float r = asf(r1) / asf(lo32(f_00187a84(self, 0, 0, 0, sp)));
    const float x = offset(r, kHealthK2, kHealthK1, kHealthK4);
    u32 chosen = p.gaugeTextures[0];
    if (r <= kHealthLow)
        chosen = p.gaugeTextures[2];
    else if (r <= kHealthMiddle)
        chosen = p.gaugeTextures[1];
    if (chosen != p.gaugeTexture) scene::counted_store(p.gaugeTexture, chosen, sp);
    // A model without the gauge's appearance shows no gauge; the texture still slides.
    if (p.gaugeAppearance) f_00360c90(p.gaugeAppearance, 0, p.gaugeTexture, 0, sp);
    slide(p.gaugeTexture, x, sp);
    return ret(self);
}

// Tool gauge (player, elapsed ms): the display eases toward the tool's fill level.
GUEST_FN(f_0018a968) {
    const u32 self = r0;
    Player& p = P(self);
    float value = 0.0f;
    if (p.tool && ref<u8>(p.tool + WEAPON_COMPLETED)) value = asf(lo32(f_001fbcac(p.tool, 0, 0, 0, sp)));
    const u32 display = gaddr(&p.toolDisplay);
    f_00064b64(display, fbits(value), 0, 0, sp);
    f_00064d1c(display, r1, 0, 0, sp);
    const float y = asf(lo32(f_00064bd4(display, 0, 0, 0, sp)));
    if (!p.overlayTexture) return ret(self);
    slide(p.overlayTexture, offset(y, kToolL2, kToolL1, kToolL3), sp);
    return ret(self);
}
