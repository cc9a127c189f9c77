// The start-up notice screen state: one layout with one localised text over black, fading in
// over a second and then shown. It loads its layout and makes its 2D camera on the first draw
// and consumes every notification but the frame tick and its own addition to the stack.
#include "game/shell/notice_screen.h"

#include "game/core/sync_types.h"
#include "game/render/renderer2d_types.h"
#include "game/shell/app_types.h"
#include "game/shell/asset_names.h"
#include "guest_data.h"
#include "protos.h"

// Texts and constants of this state.
const char16_t kNoticeScreenName[] = u"NoticeScreen";
namespace {
using assetnames::kNoticeLayoutFile;
using assetnames::kNoticeTextKey;
constexpr float kFadeLow = 0.0f;  // the fade ratio is clamped to [low, high]
constexpr float kFadeHigh = 1.0f;
constexpr float kFullOpacity = 1.0f;
constexpr u32 BLACK = 0xFF000000u;
}  // namespace

GUEST_TABLE(vt_NoticeScreenState, f_000c0304, f_000c04f4, f_000c0570, f_0034dbc0, f_000c0378, f_000c09b0,
            f_000c0a18, f_003576a4, f_000c0a20, f_000c05d4);

namespace {

NoticeScreenState& notice(u32 a) { return ref<NoticeScreenState>(a); }
u32 controller_of(u32 state) { return state + offsetof(NoticeScreenState, controller); }

void make_string(WString& s, const char16_t* text, u32 sp) {
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    u32 n = 0;
    while (text[n]) n++;
    f_0003dbb0(gaddr(&s), gaddr(text), gaddr(text + n), 0, sp);
}
void free_string(WString& s, u32 sp) { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }

// Fills the whole display with the renderer's current colour.
void fill_display(u32 renderer, const NoticeScreenState& s, u32 sp) {
    const float w = float(s.base.base.width), h = float(s.base.base.height);
    f_003571fc(renderer, fbits(0.0f), fbits(0.0f), fbits(w), StackArgs(sp, {fbits(h)}).sp);
}

// The layout scene loaded from its file while the named-resource registry is locked; the cached
// files' textures go to the 2D renderer's drawing object.
void load_layout(SharedPtr& scene, u32 renderer, u32 sp) {
    WString name{};
    make_string(name, kNoticeLayoutFile, sp);
    const u32 registry = lo32(f_0006030c(0, 0, 0, 0, sp));
    const u32 contents = lo32(f_0005f7a8(registry, 0, 0, 0, sp));
    f_0035c7d0(gaddr(&scene), gaddr(&name), contents, 0, sp);
    f_0032b73c(contents, renderer + offsetof(Renderer2D, renderer), 0, 0, sp);
    f_0005f7a0(registry, 0, 0, 0, sp);
    free_string(name, sp);
}

// The first draw: the layout becomes the controller's content, laid out for the display, with the
// notice text.
void set_up_controller(u32 state, u32 renderer, u32 sp) {
    const u32 controller = controller_of(state);
    SharedPtr scene{0, 0};
    load_layout(scene, renderer, sp);
    auto& content = ref<SharedPtr>(controller + SCREEN_CONTROLLER_CONTENT);
    if (scene.obj != content.obj) {
        SharedPtr old = content;
        shared_copy(content, scene);
        shared_release(old, sp);
    }
    shared_release(scene, sp);
    ref<u32>(controller + SCREEN_CONTROLLER_OWNER) = state;
    const auto& s = notice(state);
    f_001ed328(controller, u32(s.base.base.width), u32(s.base.base.height), 0, sp);

    WString key{}, text{};
    make_string(key, kNoticeTextKey, sp);
    const u32 table = lo32(f_0035a2ec(0, 0, 0, 0, sp));
    f_00359ebc(gaddr(&text), table, gaddr(&key), 0, sp);
    f_001d4b98(controller, gaddr(&text), 0, 0, sp);
    free_string(text, sp);
    free_string(key, sp);
    notice(state).firstDraw = 0;
}

void draw_fade_overlay(u32 renderer, const NoticeScreenState& s, u32 sp) {
    const float a = notice_fade_alpha(s);
    if (a == 0.0f) return;
    u32 colour = lo32(f_0023092c(fbits(a), 0, 0, 0, sp));
    colour = (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
    f_00353d90(renderer, colour, 0, 0, sp);
    fill_display(renderer, s, sp);
}

}  // namespace

// The float division keeps a zero duration harmless: the ratio is then NaN or infinite, never a
// division fault.
float notice_fade_alpha(const NoticeScreenState& s) {
    const float r = float(s.elapsed) / float(s.duration);
    float c = r;
    if (r < 0.0f) c = kFadeLow;
    if (r > kFadeHigh) c = kFadeHigh;
    return kFullOpacity - c;
}

void notice_fade_step(NoticeScreenState& s) {
    if (s.duration > 0 && s.elapsed >= s.duration && s.fadeMode == NOTICE_FADING_IN) {
        s.duration = NOTICE_SHOWN_MS;
        s.fadeMode = NOTICE_SHOWN;
        s.elapsed = 0;
    }
}

// Constructor (object).
GUEST_FN(f_000c049c) {
    f_00357674(r0, gaddr(kNoticeScreenName), 0, 0, sp);
    auto& s = notice(r0);
    s.base.base.vtable = gaddr(vt_NoticeScreenState);
    s.fadeMode = NOTICE_FADING_IN;
    s.elapsed = 0;
    s.duration = 0;
    f_001d3f74(controller_of(r0), 0, 0, 0, sp);
    s.firstDraw = 1;
    s.camera = 0;
    return ret(r0);
}

// Destructor (object).
GUEST_FN(f_000c0304) {
    auto& s = notice(r0);
    s.base.base.vtable = gaddr(vt_NoticeScreenState);
    if (s.camera) f_0003da64(s.camera, 0, 0, 0, sp);
    s.camera = 0;
    f_001d3a58(controller_of(r0), 0, 0, 0, sp);
    return f_003575bc(r0, 0, 0, 0, sp);
}

// Deleting destructor (object).
GUEST_FN(f_000c04f4) {
    f_000c0304(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Notify (state, notification): the stack's addition starts the fade-in, the frame tick runs the
// tick; both go on down the stack. Everything else stops here.
GUEST_FN(f_000c0570) {
    auto& n = ref<Notification>(r1);
    auto& s = notice(r0);
    if (n.code == NOTE_ADDED) {
        s.duration = NOTICE_FADE_IN_MS;
        s.fadeMode = NOTICE_FADING_IN;
        s.elapsed = 0;
        return ret(0);
    }
    if (n.code == NOTE_TICK) {
        vcall(r0, STATE_SLOT_TICK, r1 + offsetof(Notification, payload), 0, 0, sp);
        return ret(0);
    }
    return ret(1);
}

// Tick (state, pointer to elapsed ms): the end of the fade-in starts the shown period.
GUEST_FN(f_000c09b0) {
    auto& s = notice(r0);
    const s32 d = ref<s32>(r1);
    s.elapsed += d;
    f_001d3e28(controller_of(r0), u32(d), 0, 0, sp);
    notice_fade_step(notice(r0));
    return ret(1);
}

// Draw (state, address of the drawing object).
GUEST_FN(f_000c0378) {
    auto& s = notice(r0);
    if (!s.camera) {
        const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
        const u32 render = ref<GameApplication>(app).base.render.ptr.obj;
        const u32 record = ref<SharedPtr>(lo32(vcall(render, RENDER_VIEW_RECORD, 0, 0, 0, sp))).obj;
        const auto& view = ref<StateContextView>(record);
        u32 camera = 0;
        f_002311ac(gaddr(&camera), u32(view.width), u32(view.height), 0, sp);
        notice(r0).camera = camera;
    }
    vcall(ref<u32>(r1), DRAWING_SLOT_CAMERA_2D, notice(r0).camera, 0, 0, sp);
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp));
    f_00356370(renderer, r1, 0, 0, sp);
    vcall(r0, NOTICE_SLOT_SCREEN_DRAW, renderer, 0, 0, sp);
    f_00354ec8(renderer, 0, 0, 0, sp);
    return ret(r0);
}

// Screen drawing (state, Renderer2D).
GUEST_FN(f_000c05d4) {
    f_00353d90(r1, BLACK, 0, 0, sp);
    fill_display(r1, notice(r0), sp);
    if (notice(r0).firstDraw) set_up_controller(r0, r1, sp);
    f_001edcb0(controller_of(r0), r1, 0, 0, sp);
    if (notice(r0).fadeMode == NOTICE_FADING_IN) draw_fade_overlay(r1, notice(r0), sp);
    return ret(r0);
}

// Small operations of this unit's classes.
GUEST_FN(f_000c0a18) { return ret(0); }
GUEST_FN(f_000c0a20) { return ret(r0); }
GUEST_FN(f_000c0a38) { return ret(r0); }

// Fade panel signal operations: store the byte argument, or 1.
GUEST_FN(f_000c0a24) {
    ref<u8>(r0 + FADE_PANEL_SIGNALLED) = u8(r1);
    return ret(r0);
}
GUEST_FN(f_000c0a2c) {
    ref<u8>(r0 + FADE_PANEL_SIGNALLED) = 1;
    return ret(r0);
}
