// The in-game controller's HUD drawing: the screen dimming behind menus, the three marker sprites
// that world objects draw over their screen position, the counter panel in the corner, the
// full-screen overlay rectangle, the centred banner text and the player's overlay layer. Each
// operation leaves the renderer's matrix and blend mode as it found them.
#include <cmath>

#include "game/camera/animation_layout.h"
#include "game/camera/utility_support.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/player/player_layout.h"
#include "game/render/renderer2d_types.h"
#include "game/ui_controllers/font_cache.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

// The marker sprites' alpha at full pulse, the rotating sprite's turns per unit of its spin, and
// the banner's visibility threshold.
constexpr float kMarkerAlphaA = 255.0f, kMarkerAlphaB = 255.0f, kMarkerAlphaSpin = 255.0f;
constexpr float kMarkerSpinTurn = 3.14159265f;
constexpr float kBannerThreshold = 0.01f;
// The counter panel: its layout, two dials turned by the counted time, its two stage children, the
// alpha of a stage at the end of its fade and the side of the corner square it is drawn in.
const char16_t kCounterLayout[] = u"hud_counter";
const char16_t kCounterDialA[] = u"counter_dial_a";
const char16_t kCounterDialB[] = u"counter_dial_b";
const char16_t kCounterStage1[] = u"counter_stage_1";
const char16_t kCounterStage2[] = u"counter_stage_2";
constexpr float kCounterDialRateA = 0.001f, kCounterDialRateB = 0.0001f, kCounterStageAlpha = 255.0f;
constexpr s32 kCounterSide = 128;
// The overlay rectangle's scale and centring factor.
constexpr float kOverlayFactor = 0.5f;
// The player's overlay layer: two glowing elements, the text element and its text key.
const char16_t kLayerGlowA[] = u"layer_glow_a";
const char16_t kLayerGlowB[] = u"layer_glow_b";
const char16_t kLayerText[] = u"layer_text";
const char16_t kLayerTextKey[] = u"hud_layer_text";
constexpr float kLayerAlpha = 255.0f;

namespace {

constexpr u32 TUNING_OVERLAY_RGB = 252 * 4, TUNING_OVERLAY_ALPHA = 253 * 4;
constexpr u32 TUNING_FADING_RGB = 254 * 4, TUNING_FADING_ALPHA = 255 * 4;
constexpr u32 TUNING_STEADY_RGB = 256 * 4, TUNING_STEADY_ALPHA = 257 * 4;
constexpr u32 TUNING_BANNER_RGB = 260 * 4;
constexpr u32 TUNING_MARKER_RGB = 807 * 4, TUNING_MARKER_SCALE = 808 * 4, TUNING_MARKER_SCALE_ALT = 809 * 4;
constexpr u32 BLEND_ADDITIVE = 65;
constexpr u32 PLAY_STATE_WIDTH = 4, PLAY_STATE_HEIGHT = 8;
constexpr u32 FULL_ALPHA = 255;
constexpr s32 DEVICE_CLASS_ALT = 2;
constexpr s32 COUNTER_HIDDEN = 4;
constexpr s32 BANNER_RAISE = 30;
constexpr u32 DIM_COLOUR = 0x7F000000u, WHITE = 0xFFFFFFFFu;

InGameController& C(u32 a) { return ref<InGameController>(a); }
u32 tuning(u32 offset, u32 sp) { return ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + offset); }
float eased(const TimeCounter& t, u32 sp) { return asf(lo32(f_00055744(gaddr(&t), 0, 0, 0, sp))); }
bool running(const TimeCounter& t) { return (t.flags & TIMER_RUNNING) != 0; }
s32 play_w(const InGameController& k) { return k.playState ? ref<s32>(k.playState + PLAY_STATE_WIDTH) : 0; }
s32 play_h(const InGameController& k) { return k.playState ? ref<s32>(k.playState + PLAY_STATE_HEIGHT) : 0; }
// The play view in layout units, truncated.
s32 layout_units(s32 v, u32 sp) { return arm_f2iz(asf(lo32(f_0021b350(fbits(float(v)), 0, 0, 0, sp)))); }

// 0xRRGGBB with an alpha, in the renderer's order (alpha, blue, green, red from the top).
u32 renderer_colour(u32 rgb, u32 alpha) {
    return (alpha << 24) | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}
// Float to unsigned: NaN or not above 0 gives 0, beyond the range the largest value.
u32 to_unsigned(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(v);
}

const ImageFrame* frame_of(const SharedSlot& s) { return s.ptr.obj ? ptr<ImageFrame>(s.ptr.obj) : nullptr; }

struct Sprite {
    const SharedSlot* image;
    float scale;
    float angle;  // 0: no turn
    bool turns;
    float alpha;  // the alpha constant times the caller's factor
};

void draw_sprite(const InGameController& k, u32 r, float x, float y, const Sprite& s, u32 sp) {
    f_00354d28(r, 0, 0, 0, sp);
    f_00354530(r, fbits(x), fbits(y), fbits(0.0f), sp);
    if (s.turns) f_00354610(r, fbits(s.angle), 0, 0, sp);
    f_003545a0(r, fbits(s.scale), fbits(s.scale), fbits(1.0f), sp);
    const float pulse = asf(lo32(f_00064bd4(gaddr(&k.markerPulse), 0, 0, 0, sp)));
    const u32 alpha = u32(arm_f2iz(s.alpha * pulse)) & 0xFF;
    f_00353d90(r, renderer_colour(tuning(TUNING_MARKER_RGB, sp), alpha), 0, 0, sp);
    const ImageFrame* f = frame_of(*s.image);
    const s32 w = f ? f->width : 0, h = f ? f->height : 0;
    f_003571bc(r, gaddr(&s.image->ptr), fbits(-float(w / 2)), fbits(-float(h / 2)), sp);
    f_00353c04(r, 0, 0, 0, sp);
}

void text_key(WString& out, const char16_t* key, u32 sp) {
    cu::LocalText k(key, sp);
    f_00359ebc(gaddr(&out), lo32(f_0035a2ec(0, 0, 0, 0, sp)), k.addr(), 0, sp);
}

void draw_layout(u32 list, u32 r, const SharedSlot& source, float x, float y, float w, float h, u32 sp) {
    f_003198d8(list, r, gaddr(&source.ptr), fbits(x),
               StackArgs(sp, {fbits(y), fbits(w), fbits(h), FULL_ALPHA}).sp);
}

}  // namespace

// Dims the whole play view (controller, renderer).
GUEST_FN(f_0006c17c) {
    const InGameController& k = C(r0);
    f_00353d90(r1, DIM_COLOUR, 0, 0, sp);
    f_003571fc(r1, fbits(0.0f), fbits(0.0f), fbits(float(play_w(k))),
               StackArgs(sp, {fbits(float(play_h(k)))}).sp);
    f_00353d90(r1, WHITE, 0, 0, sp);
    return ret(r0);
}

// Marker sprites (controller, renderer, x, y; alpha factor and, for the first two, scale factor
// on the stack), centred on the point.
namespace {
u64 scaled_sprite(u32 c, u32 r, u32 x, u32 y, const SharedSlot InGameController::*image, float alpha,
                  u32 sp) {
    const InGameController& k = C(c);
    const float factor = asf(stack_arg(sp, 0)), scale = asf(stack_arg(sp, 1));
    const Sprite s{&(k.*image), asf(tuning(TUNING_MARKER_SCALE, sp)) * scale, 0.0f, false, alpha * factor};
    draw_sprite(k, r, asf(x), asf(y), s, sp);
    return ret(c);
}
}  // namespace
GUEST_FN(f_0006c1d8) {
    return scaled_sprite(r0, r1, r2, r3, &InGameController::hudTexture4, kMarkerAlphaA, sp);
}
GUEST_FN(f_0006c2ec) {
    return scaled_sprite(r0, r1, r2, r3, &InGameController::hudTexture3, kMarkerAlphaB, sp);
}
GUEST_FN(f_0006c400) {
    const InGameController& k = C(r0);
    const float factor = asf(stack_arg(sp, 0));
    const bool alt = s32(lo32(f_002054bc(0, 0, 0, 0, sp))) == DEVICE_CLASS_ALT;
    const float scale = asf(tuning(alt ? TUNING_MARKER_SCALE_ALT : TUNING_MARKER_SCALE, sp));
    float angle = 2.0f * eased(k.markerSpin, sp) * kMarkerSpinTurn;
    if (std::isnan(angle)) angle = 0.0f;  // a spin without a duration does not turn
    const Sprite s{&k.hudTexture2, scale, angle, true, kMarkerAlphaSpin * factor};
    draw_sprite(k, r1, asf(r2), asf(r3), s, sp);
    return ret(r0);
}

// Counter panel (controller, renderer): fading in (state 0) and out (3), its dials turned by the
// counted time, a stage child showing in states 1 and 2; nothing in state 4.
GUEST_FN(f_0006c5a4) {
    const InGameController& k = C(r0);
    const s32 state = k.counterPanelState;
    if (state == COUNTER_HIDDEN) return ret(r0);
    const float v = state == 0 || state == 3 ? eased(k.counterPanelFade, sp) : 1.0f;
    SharedSlot panel{{0, 0}, 0};
    {
        cu::LocalText key(kCounterLayout, sp);
        f_0031df7c(gaddr(&panel.ptr), lo32(f_00321dd8(0, 0, 0, 0, sp)), key.addr(), 0, sp);
    }
    const u32 list = panel.ptr.obj;
    if (list) {
        f_0031b770(list, fbits(v), 0, 0, sp);
        f_0031b624(list, gaddr(kCounterDialA), fbits(float(k.counterValue) * kCounterDialRateA), 0, sp);
        f_0031b624(list, gaddr(kCounterDialB), fbits(float(k.counterValue) * kCounterDialRateB), 0, sp);
        const u32 stage_alpha = to_unsigned(eased(k.counterPanelFade, sp) * kCounterStageAlpha) & 0xFF;
        const char16_t* stages[2] = {kCounterStage1, kCounterStage2};
        for (s32 i = 0; i < 2; i++) {
            const bool shown = state == i + 1;
            f_0031b564(list, gaddr(stages[i]), shown ? 1 : 0, 0, sp);
            if (shown) f_0031aad0(list, gaddr(stages[i]), stage_alpha, 0, sp);
        }
        const float W = float(layout_units(play_w(k), sp)), H = float(layout_units(play_h(k), sp));
        const float m = float(kCounterSide);
        draw_layout(list, r1, k.hudAssets, W - m, H - m, m, m, sp);
    }
    shared_release(panel.ptr, sp);
    return ret(r0);
}

// Overlay rectangle (controller, renderer): while the player asks for it, while the overlay fades
// or holds; a missing image draws nothing.
GUEST_FN(f_0006d188) {
    const InGameController& k = C(r0);
    const u32 player = k.world ? ref<GameWorld>(k.world).target.ptr.obj : 0;
    const bool wanted = player && (lo32(f_00188eb0(player, 0, 0, 0, sp)) & 0xFF);
    if (!wanted && !running(k.overlayFade) && !k.overlayHold) return ret(r0);
    const ImageFrame* f = frame_of(k.hudTexture0);
    const s32 iw = f ? f->width : 0, ih = f ? f->height : 0;
    if (iw <= 0 || ih <= 0) return ret(r0);
    const float W = float(layout_units(play_w(k), sp)), H = float(layout_units(play_h(k), sp));
    const float w = float(iw) * kOverlayFactor, h = float(ih) * kOverlayFactor;
    const float x0 = (W - w) * kOverlayFactor, y0 = (H - h) * kOverlayFactor;
    u32 colour;
    if (running(k.overlayFade)) {
        const float a = float(s32(tuning(TUNING_FADING_ALPHA, sp))) * eased(k.overlayFade, sp);
        colour = renderer_colour(tuning(TUNING_FADING_RGB, sp), u32(arm_f2iz(a)) & 0xFF);
    } else if (k.overlayHold) {
        colour = renderer_colour(tuning(TUNING_STEADY_RGB, sp), tuning(TUNING_STEADY_ALPHA, sp) & 0xFF);
    } else {
        colour = renderer_colour(tuning(TUNING_OVERLAY_RGB, sp), tuning(TUNING_OVERLAY_ALPHA, sp) & 0xFF);
    }
    f_00353d90(r1, colour, 0, 0, sp);
    const u32 blend = lo32(f_00353c28(r1, 0, 0, 0, sp));
    f_00353c14(r1, BLEND_ADDITIVE, 0, 0, sp);
    f_003570f0(r1, gaddr(&k.hudTexture0.ptr), fbits(x0), fbits(y0),
               StackArgs(sp, {fbits(x0 + w), fbits(y0 + h)}).sp);
    f_00353c14(r1, blend, 0, 0, sp);
    f_00353d90(r1, WHITE, 0, 0, sp);
    return ret(r0);
}

// Banner text (controller, renderer): centred a little above the middle of the view while the
// banner fade is above its threshold.
GUEST_FN(f_0006d348) {
    const InGameController& k = C(r0);
    const float v = asf(lo32(f_00064bd4(gaddr(&k.bannerFade), 0, 0, 0, sp)));
    if (std::isnan(v) || !(v > kBannerThreshold)) return ret(r0);
    const u32 alpha = lo32(f_0023092c(fbits(v), 0, 0, 0, sp)) & 0xFF000000u;
    const u32 rgb = tuning(TUNING_BANNER_RGB, sp) & 0xFFFFFF;
    f_00353d90(r1, renderer_colour(rgb, alpha >> 24), 0, 0, sp);
    const u32 style = lo32(f_001ce43c(0, 0, 0, 0, sp));
    const SharedPtr& font = ref<SharedPtr>(style + offsetof(FontCache, defaultFont));
    if (font.obj) {
        auto& state = ref<Renderer2DState>(ref<Renderer2D>(r1).states.end - sizeof(Renderer2DState));
        if (state.font.obj != font.obj) {
            SharedPtr old = state.font;
            shared_copy(state.font, font);
            shared_release(old, sp);
        }
    }
    const TextAlignment centred{1, 2};
    const s32 x = play_w(k) >> 1, y = (play_h(k) >> 1) - BANNER_RAISE;
    f_00356d5c(r1, gaddr(&k.bannerText), fbits(float(x)), fbits(float(y)),
               StackArgs(sp, {gaddr(&centred)}).sp);
    return ret(r0);
}

// The player's overlay layer (controller, renderer): two glowing elements follow the HUD blink,
// the text element shows its text, and the layer fills the view.
GUEST_FN(f_0007297c) {
    const InGameController& k = C(r0);
    const u32 layer = k.hudLayout.ptr.obj;
    if (!layer) return ret(r0);
    f_0031aad0(layer, gaddr(kLayerGlowA), to_unsigned(eased(k.hudFade, sp) * kLayerAlpha) & 0xFF, 0, sp);
    f_0031aad0(layer, gaddr(kLayerGlowB), to_unsigned(eased(k.hudFade, sp) * kLayerAlpha) & 0xFF, 0, sp);
    WString text{};
    text_key(text, kLayerTextKey, sp);
    f_0031a66c(layer, gaddr(kLayerText), gaddr(&text), 0, sp);
    cu::wstr_free(text, sp);
    const float W = float(layout_units(play_w(k), sp)), H = float(layout_units(play_h(k), sp));
    draw_layout(layer, r1, k.hudAssets, 0.0f, 0.0f, W, H, sp);
    return ret(r0);
}
