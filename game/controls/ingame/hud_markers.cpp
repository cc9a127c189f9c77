// The HUD's indicator markers: a pulsing icon with a short localised label, drawn over the touch
// controls' first button while an indicator is wanted (the context indicator), or at a point the
// caller chooses (the free marker, which the player uses for off-screen directions).
#include "game/camera/animation_layout.h"
#include "game/camera/utility_support.h"
#include "game/controls/controls_layout.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/widget_classes.h"
#include "game/ui_controllers/font_cache.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

// The icon's scale at rest (the hold adds its eased progress), the turn of the icon while the
// indicator blinks off, and the label's turns: over the context indicator, and over a free marker
// pointing to the left (negative angle) or elsewhere.
constexpr float kIndicatorScale = 1.0f;
constexpr float kIndicatorTurn = 0.2617994f;
constexpr float kIndicatorLabelTurn = 0.0f;
constexpr float kFreeLabelTurnLeft = 0.2617994f, kFreeLabelTurnRight = -0.2617994f;
// The text-table key of the label.
const char16_t kMarkerLabelKey[] = u"hud_marker_label";

namespace {

constexpr u32 TUNING_MARKER_MARGIN = 741 * 4;
constexpr u32 TUNING_INDICATOR_COLOUR = 811 * 4, TUNING_INDICATOR_COLOUR_ALT = 812 * 4;
constexpr u32 WORLD_BIT_INDICATOR_COLOUR = 4;
constexpr u32 BLEND_ALPHA = 64, BLEND_ADDITIVE = 65;
constexpr u32 REGION_CENTRE_X = 4, REGION_CENTRE_Y = 5;
constexpr u32 PLAY_STATE_WIDTH = 4, PLAY_STATE_HEIGHT = 8;

InGameController& C(u32 a) { return ref<InGameController>(a); }
u32 tuning(u32 offset, u32 sp) { return ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + offset); }
float eased(const TimeCounter& t, u32 sp) { return asf(lo32(f_00055744(gaddr(&t), 0, 0, 0, sp))); }
bool running(const TimeCounter& t) { return (t.flags & TIMER_RUNNING) != 0; }

// The colour's low 24 bits with the HUD blink's alpha, in the renderer's byte order (red and blue
// exchanged).
u32 blink_colour(const InGameController& k, u32 argb, u32 sp) {
    const u32 alpha = lo32(f_0023092c(fbits(eased(k.hudFade, sp)), 0, 0, 0, sp)) & 0xFF000000u;
    return alpha | ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF);
}

struct Marker {
    float x, y, scale, angle;
    u32 colour;  // renderer order
    float labelTurn;
};

// The icon centred on the marker point, then the label over it; the renderer's matrix and blend
// mode are left as they were.
void draw_marker(u32 c, u32 r, const Marker& m, u32 sp) {
    const InGameController& k = C(c);
    f_00354d28(r, 0, 0, 0, sp);
    f_00354530(r, fbits(m.x), fbits(m.y), fbits(0.0f), sp);
    f_003545a0(r, fbits(m.scale), fbits(m.scale), fbits(1.0f), sp);
    f_00354610(r, fbits(m.angle), 0, 0, sp);
    f_00353d90(r, m.colour, 0, 0, sp);
    const u32 blend = lo32(f_00353c28(r, 0, 0, 0, sp));
    f_00353c14(r, BLEND_ADDITIVE, 0, 0, sp);
    const u32 icon = k.hudTexture1.ptr.obj;
    const s32 w = icon ? ref<ImageFrame>(icon).width : 0, h = icon ? ref<ImageFrame>(icon).height : 0;
    f_003571bc(r, gaddr(&k.hudTexture1.ptr), fbits(-float(w / 2)), fbits(-float(h / 2)), sp);

    f_00354610(r, fbits(m.labelTurn), 0, 0, sp);
    f_00353c14(r, BLEND_ALPHA, 0, 0, sp);
    WString key{}, text{};
    cu::wstr_literal(key, kMarkerLabelKey, sp);
    f_00359ebc(gaddr(&text), lo32(f_0035a2ec(0, 0, 0, 0, sp)), gaddr(&key), 0, sp);
    cu::wstr_free(key, sp);
    const u32 font =
        lo32(f_001ce884(lo32(f_001ce43c(0, 0, 0, 0, sp)), fbits(fontcache::kSmallSize), 0, 0, sp));
    if (font) screens::use_font(r, ref<SharedPtr>(font), sp);
    const TextAlignment centred{1, 2};
    f_00356d5c(r, gaddr(&text), fbits(0.0f), fbits(0.0f), StackArgs(sp, {gaddr(&centred)}).sp);
    cu::wstr_free(text, sp);

    f_00353c14(r, blend, 0, 0, sp);
    f_00353c04(r, 0, 0, 0, sp);
}

}  // namespace

// Context indicator (controller, renderer): over the touch controls' first button while the hold
// runs or an indicator is wanted. A running hold grows the icon, unless the fire action asked to
// skip it; when the hold is over the skip is forgotten.
GUEST_FN(f_00078cfc) {
    InGameController& k = C(r0);
    const bool holding = running(k.hudFade2);
    if (!holding && !k.hudFlagB && !k.hudFlagC) return ret(r0);
    const u32 button = ref<u32>(r0 + offsetof(InGameController, touchLook) + TOUCH_CONTROLS_FIRST_BUTTON);
    if (!button) return ret(r0);
    Marker m{};
    m.x = float(s32(lo32(vcall(button, REGION_CENTRE_X, 0, 0, 0, sp))));
    m.y = float(s32(lo32(vcall(button, REGION_CENTRE_Y, 0, 0, 0, sp))));
    if (holding) {
        m.scale = kIndicatorScale + eased(k.hudFade2, sp);
        if (k.hudFlagD) return ret(r0);
    } else {
        m.scale = kIndicatorScale;
        k.hudFlagD = 0;
    }
    u32 argb;
    if (k.hudFlagA == 1) {
        const bool alt =
            !(k.world && (lo32(f_0021b4bc(k.world, WORLD_BIT_INDICATOR_COLOUR, 0, 0, sp)) & 0xFF));
        argb = tuning(alt ? TUNING_INDICATOR_COLOUR_ALT : TUNING_INDICATOR_COLOUR, sp);
        m.angle = 0.0f;
    } else {
        argb = tuning(TUNING_INDICATOR_COLOUR, sp);
        m.angle = kIndicatorTurn;
    }
    m.colour = blink_colour(k, argb, sp);
    m.labelTurn = kIndicatorLabelTurn;
    draw_marker(r0, r1, m, sp);
    return ret(r0);
}

// Free marker (controller, renderer, x, y; clamp flag, scale, angle, ARGB colour on the stack):
// with the clamp flag the point stays a margin inside the play view and is taken to screen units.
GUEST_FN(f_0006f4e4) {
    const InGameController& k = C(r0);
    Marker m{};
    m.x = asf(r2);
    m.y = asf(r3);
    const bool clamp = (stack_arg(sp, 0) & 0xFF) != 0;
    m.scale = asf(stack_arg(sp, 1));
    m.angle = asf(stack_arg(sp, 2));
    const u32 argb = stack_arg(sp, 3);
    if (clamp) {
        const float margin = asf(tuning(TUNING_MARKER_MARGIN, sp));
        const float w = k.playState ? float(ref<s32>(k.playState + PLAY_STATE_WIDTH)) : 0.0f;
        const float h = k.playState ? float(ref<s32>(k.playState + PLAY_STATE_HEIGHT)) : 0.0f;
        if (m.x < margin) m.x = margin;
        if (m.x > w - margin) m.x = w - margin;
        if (m.y < margin) m.y = margin;
        if (m.y > h - margin) m.y = h - margin;
        m.x = asf(lo32(f_0021b350(fbits(m.x), 0, 0, 0, sp)));
        m.y = asf(lo32(f_0021b350(fbits(m.y), 0, 0, 0, sp)));
    }
    m.colour = blink_colour(k, argb, sp);
    m.labelTurn = m.angle < 0.0f ? kFreeLabelTurnLeft : kFreeLabelTurnRight;
    draw_marker(r0, r1, m, sp);
    return ret(r0);
}
