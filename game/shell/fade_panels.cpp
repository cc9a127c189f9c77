// Fade panels: the full-screen pages of a splash sequence. A panel owns a UI layout and a texture
// found by its name and runs a small phase machine (fade in, hold, fade out, done) whose opacity
// level is applied to its layout when it draws. The continue panel adds a waiting phase with a
// pulsing label until the user proceeds.
#include "game/core/kernel_types.h"
#include "game/core/limits_record.h"
#include "game/shell/app_types.h"
#include "game/shell/asset_names.h"
#include "game/shell/fade_types.h"
#include "guest_data.h"
#include "protos.h"

namespace {

// Levels of the layout opacity and the fade divisors: both fades are linear over 1000 ms.
constexpr float kInitialLevel = 0.0f;
constexpr float kFullLevel = 1.0f;
constexpr float kFloorLevel = 0.0f;
constexpr float kFadeInDivisor = 1000.0f;
constexpr float kFadeOutDivisor = -1000.0f;
constexpr s32 kFadeMs = 1000;
constexpr s32 kTimedHoldMs = 3000;
constexpr s32 kContinueHoldMs = 3000;
constexpr s32 kLabelFromBottom = 50;
constexpr u32 kDrawAlpha = 255;

// Names and layout keys of the panel classes.
constexpr char16_t kLogoName[] = u"splash_logo";
constexpr char16_t kTimedName[] = u"splash_studio";

s32 g_panel_limits[6];

FadePanel& panel_at(u32 a) { return ref<FadePanel>(a); }

// p := what `fresh` holds (the old content released); `fresh` is left empty of ownership.
void take(SharedPtr& p, SharedPtr& fresh, u32 sp) {
    SharedPtr old = p;
    p = fresh;
    fresh = {0, 0};
    app_shared_release(old, sp);
}

void make_string(WString& s, const char16_t* text, u32 sp) {
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    u32 n = 0;
    while (text[n]) n++;
    f_0003dbb0(gaddr(&s), gaddr(text), gaddr(text + n), 0, sp);
}

// The panel's texture made from its name.
void load_texture(FadePanel& p, u32 sp) {
    SharedPtr t{0, 0};
    f_0035c844(gaddr(&t), gaddr(&p.name), 0, 0, sp);
    take(p.texture.ptr, t, sp);
}

// The display record of the application: its width and height.
const StateContextView& display_record(u32 sp) {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    const u32 render = ref<GameApplication>(app).base.render.ptr.obj;
    const u32 record = lo32(vcall(render, RENDER_VIEW_RECORD, 0, 0, 0, sp));
    return ref<StateContextView>(ref<SharedPtr>(record).obj);
}

float scaled(s32 v, u32 sp) { return asf(lo32(f_0021b350(fbits(float(v)), 0, 0, 0, sp))); }

// The fade-in, hold and fade-out of every panel.
void phase_machine(FadePanel& p, s32 ms) {
    p.elapsed += ms;
    switch (p.phase) {
        case PANEL_FADE_IN: {
            const float x = float(p.elapsed) / kFadeInDivisor;
            p.level = x < kFullLevel ? x : kFullLevel;
            if (p.elapsed >= kFadeMs) {
                p.phase = PANEL_HOLD;
                p.elapsed = 0;
            }
            break;
        }
        case PANEL_HOLD:
            p.level = kFullLevel;
            if (p.elapsed >= p.holdMs && (!p.waitForSignal || p.signalled)) {
                p.phase = PANEL_FADE_OUT;
                p.elapsed = 0;
            }
            break;
        case PANEL_FADE_OUT: {
            const float x = kFullLevel + float(p.elapsed) / kFadeOutDivisor;
            p.level = x > 0.0f ? x : kFloorLevel;
            if (p.elapsed >= kFadeMs) {
                p.phase = PANEL_DONE;
                p.elapsed = 0;
            }
            break;
        }
        default:
            break;
    }
}

// Destroys the panel's own members under the class table.
u32 destroy_panel(u32 panel, u32 table, u32 sp) {
    auto& p = panel_at(panel);
    p.vtable = table;
    f_000c1404(gaddr(&p.texture), 0, 0, 0, sp);
    f_00048dc4(gaddr(&p.name), 0, 0, 0, sp);  // the shared empty buffer stays
    app_shared_release(p.texture.ptr, sp);
    app_shared_release(p.layout.ptr, sp);
    return panel;
}

u64 delete_panel(u32 panel, fn_t destructor, u32 sp) {
    destructor(panel, 0, 0, 0, sp);
    f_0027e660(panel, 0, 0, 0, sp);
    return ret(panel);
}

}  // namespace

u8 g_fade_panel_flag = 0;

void fade_panel_name_and_layout(u32 panel, const char16_t* name, const char16_t* layout_key, u32 sp) {
    auto& p = panel_at(panel);
    u32 n = 0;
    while (name[n]) n++;
    f_000470b0(gaddr(&p.name), gaddr(name), gaddr(name + n), 0, sp);
    const u32 manager = lo32(f_00321dd8(0, 0, 0, 0, sp));
    WString key{};
    make_string(key, layout_key, sp);
    SharedPtr layout{0, 0};
    f_0031df7c(gaddr(&layout), manager, gaddr(&key), 0, sp);
    take(panel_at(panel).layout.ptr, layout, sp);
    f_00048dc4(gaddr(&key), 0, 0, 0, sp);
}

// Panel tables: destructors, draw, update, set-signal, proceed, signal.
GUEST_TABLE(vt_FadePanel, f_000c221c, f_000c22f8, f_000c0e94, f_000c0ba8, f_000c0a24, f_000c0be4, f_000c0a2c);
GUEST_TABLE(vt_NoticePanel, f_000c1f94, f_000c20cc, f_000c0e94, f_000c0ba8, f_000c0a24, f_000c0be4,
            f_000c0a2c);
GUEST_TABLE(vt_LogoPanel, f_000c1ffc, f_000c213c, f_000c0e94, f_000c0ba8, f_000c0a24, f_000c0be4, f_000c0a2c);
GUEST_TABLE(vt_TimedPanel, f_000c2064, f_000c21ac, f_000c0e94, f_000c0bac, f_000c0a24, f_000c0be4,
            f_000c0a2c);
GUEST_TABLE(vt_ContinuePanel, f_000c2284, f_000c2368, f_000c105c, f_000c0e2c, f_000c0a24, f_000c0be4,
            f_000c0a2c);

// Base constructor (panel, hold ms, initial phase).
GUEST_FN(f_000c116c) {
    auto& p = panel_at(r0);
    p.vtable = gaddr(vt_FadePanel);
    app_shared_empty(p.layout.ptr, sp);
    app_shared_empty(p.texture.ptr, sp);
    f_00348210(gaddr(&p.name.alloc), 0, 0, 0, sp);
    p.name.begin = p.name.end = wstring_empty_addr();
    p.name.cap_end = p.name.begin + 2;
    p.phase = s32(r2);
    p.elapsed = 0;
    p.level = kInitialLevel;
    p.holdMs = s32(r1);
    p.waitForSignal = 0;
    p.signalled = 0;
    return ret(r0);
}

// Logo panel constructor (panel, hold ms, initial phase): a panel starting in the hold phase
// has its texture at once.
GUEST_FN(f_000c2e24) {
    f_000c116c(r0, r1, r2, 0, sp);
    panel_at(r0).vtable = gaddr(vt_LogoPanel);
    fade_panel_name_and_layout(r0, kLogoName, assetnames::kSplashLogoLayout, sp);
    if (s32(r2) == PANEL_HOLD) load_texture(panel_at(r0), sp);
    panel_at(r0).phase = s32(r2);
    return ret(r0);
}

// Timed panel constructor (panel): its texture is made at the first draw.
GUEST_FN(f_000c26f8) {
    f_000c116c(r0, u32(kTimedHoldMs), u32(PANEL_FADE_IN), 0, sp);
    panel_at(r0).vtable = gaddr(vt_TimedPanel);
    fade_panel_name_and_layout(r0, kTimedName, assetnames::kSplashStudioLayout, sp);
    return ret(r0);
}

// Phase machine (panel, ms) and the update entries of plain panels.
GUEST_FN(f_000c0ab4) {
    phase_machine(panel_at(r0), s32(r1));
    return ret(r0);
}
GUEST_FN(f_000c0ba8) { return f_000c0ab4(r0, r1, 0, 0, sp); }
GUEST_FN(f_000c0bac) {
    f_000c0ab4(r0, r1, 0, 0, sp);
    if (panel_at(r0).phase == PANEL_FADE_OUT && g_fade_panel_flag) g_fade_panel_flag = 0;
    return ret(r0);
}

// Continue-panel update (panel, ms): its hold waits for 3000 ms and the signal, then the label
// pulses until the user proceeds. Its fades run the phase machine after its own step, so they
// take 500 ms of ticks.
GUEST_FN(f_000c0e2c) {
    auto& c = ref<ContinuePanel>(r0);
    c.panel.elapsed += s32(r1);
    if (c.panel.phase == PANEL_HOLD) {
        c.panel.level = kFullLevel;
        if (c.panel.elapsed >= kContinueHoldMs && c.panel.signalled) {
            c.panel.phase = PANEL_WAITING;
            c.panel.elapsed = 0;
        }
    } else if (c.panel.phase == PANEL_WAITING) {
        f_000b60d8(gaddr(&c.label), r1, 0, 0, sp);
    } else {
        phase_machine(c.panel, s32(r1));
    }
    return ret(r0);
}

// Proceed (panel): from the waiting phase to the fade-out.
GUEST_FN(f_000c0be4) {
    auto& p = panel_at(r0);
    if (p.phase == PANEL_WAITING) {
        p.elapsed = 0;
        p.phase = PANEL_FADE_OUT;
    }
    return ret(r0);
}

// Draw (panel, render context): the layout at the panel's level over the scaled display.
GUEST_FN(f_000c0e94) {
    auto& p = panel_at(r0);
    if (!p.layout.ptr.obj) return ret(r0);
    if (!p.texture.ptr.obj) load_texture(p, sp);
    f_0031b770(panel_at(r0).layout.ptr.obj, fbits(panel_at(r0).level), 0, 0, sp);
    const auto& display = display_record(sp);
    const float w = scaled(display.width, sp), h = scaled(display.height, sp);
    // The layout's first pass in the 2D renderer over the scaled display, images from the
    // panel's frames, every pass bit set.
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp));
    f_003198d8(panel_at(r0).layout.ptr.obj, renderer, gaddr(&panel_at(r0).texture), fbits(0.0f),
               StackArgs(sp, {fbits(0.0f), fbits(w), fbits(h), kDrawAlpha}).sp);
    return ret(r0);
}

// Continue-panel draw (panel, renderer): the panel, then the waiting label near the bottom.
GUEST_FN(f_000c105c) {
    f_000c0e94(r0, r1, 0, 0, sp);
    auto& c = ref<ContinuePanel>(r0);
    if (c.panel.phase != PANEL_WAITING) return ret(r0);
    const auto& display = display_record(sp);
    const s32 x = display.width / 2, y = display.height - kLabelFromBottom;
    f_000b6410(gaddr(&c.label), r1, u32(x), u32(y), StackArgs(sp, {1, 2}).sp);
    return ret(r0);
}

// Reset (shared pointer member): an empty pointer in place of the old one, which is released.
GUEST_FN(f_000c1404) {
    app_shared_reset_empty(ref<SharedPtr>(r0), sp);
    return ret(r0);
}

// Static initialiser: this unit's default limits record.
GUEST_FN(f_000c0cd8) {
    write_default_limits(g_panel_limits);
    return ret(r0);
}
GUEST_INIT(f_000c0cd8);

// Destructors and deleting destructors of the panel classes.
GUEST_FN(f_000c1f94) { return ret(destroy_panel(r0, gaddr(vt_NoticePanel), sp)); }
GUEST_FN(f_000c1ffc) { return ret(destroy_panel(r0, gaddr(vt_LogoPanel), sp)); }
GUEST_FN(f_000c2064) { return ret(destroy_panel(r0, gaddr(vt_TimedPanel), sp)); }
GUEST_FN(f_000c221c) { return ret(destroy_panel(r0, gaddr(vt_FadePanel), sp)); }
GUEST_FN(f_000c20cc) { return delete_panel(r0, f_000c1f94, sp); }
GUEST_FN(f_000c213c) { return delete_panel(r0, f_000c1ffc, sp); }
GUEST_FN(f_000c21ac) { return delete_panel(r0, f_000c2064, sp); }
GUEST_FN(f_000c22f8) { return delete_panel(r0, f_000c221c, sp); }

// Continue panel: its label's font first, then the base panel.
GUEST_FN(f_000c2284) {
    auto& c = ref<ContinuePanel>(r0);
    c.panel.vtable = gaddr(vt_ContinuePanel);
    app_shared_release(c.label.font.ptr, sp);
    return ret(destroy_panel(r0, gaddr(vt_FadePanel), sp));
}
GUEST_FN(f_000c2368) { return delete_panel(r0, f_000c2284, sp); }
