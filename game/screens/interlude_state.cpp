// The interlude: black, a layout whose scrolling text plays between a fade from black and a fade
// to black, and the HUD layer of the running level over it. While it is on top it consumes every
// event but its own push and tick. At the end it lets the play state resume from its checkpoint,
// or asks for the front-end menu when there is no level.
#include "game/screens/interlude_state.h"

#include "game/core/types.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/play_state_layout.h"
#include "game/screens/screen_factory.h"
#include "game/screens/widget_classes.h"
#include "game/shell/app_operations.h"
#include "game/shell/app_types.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

const char16_t kInterludeStateName[] = u"Interlude";
const char16_t kInterludeLayoutKey[] = u"interlude";
const char16_t kInterludeScrollElement[] = u"interlude_text";
const char16_t kInterludeBandElement[] = u"interlude_band";
const char16_t kInterludeObjectFile[] = u"interlude.m3g";

// The interlude covers nothing beneath it: slot 6 answers 0 to the stack's question.
GUEST_TABLE(vt_InterludeState, f_000ae3f0, f_000af000, f_000af084, f_0034dbc0, f_000ae4cc, f_000ae6bc,
            f_00205454, f_003576a4, 0, f_000ae878);

static_assert(INTERLUDE_STATE_SIZE == INTERLUDE_SIZE);

namespace {

constexpr float kFull = 1.0f;         // K: the fade's full ratio, also the screen scale's base
constexpr float kBeforeStart = 0.0f;  // the ratio used for a negative one while fading in
// R: the text's advance per elapsed millisecond. A text scrolls up by a fifth of its box's height
// per unit of advance, so it rises by its box's height in the hold's ten seconds and the player
// reads it as it rises (at 0.05 it was gone in a frame or two).
constexpr float kScrollPerMs = 0.0005f;
// B: the band's shift, a share of the screen's width, per unit of the aspect factor above the
// base. The pack's band spans the screen's width through its anchors at every aspect, so it moves
// by none of it.
constexpr float kBandShift = 0.0f;
constexpr s32 KIND_PUSHED = 7, KIND_TICK = 10;
constexpr u32 SLOT_TICK = 5, SLOT_DRAW_2D = 9, ELEMENT_ADVANCE = 6;
constexpr u32 COUNTED_ADD_REF = 3, CONTEXT_SLOT_CAMERA = 18;
constexpr u32 CONTROLLER_HUD_TEXTURE = 456;
constexpr u32 BLACK = 0xFF000000u;

InterludeState& il(u32 a) { return ref<InterludeState>(a); }
u32 app(u32 sp) { return lo32(f_00207ee8(0, 0, 0, 0, sp)); }
u32 play_state(u32 sp) { return ref<SharedPtr>(lo32(f_002054ac(app(sp), 0, 0, 0, sp))).obj; }

// dst := value (a no-op for the same object), value's reference given up.
void take(SharedPtr& dst, SharedPtr& value, u32 sp) {
    f_000c738c(gaddr(&dst), gaddr(&value), 0, 0, sp);
    shared_release(value, sp);
}

void fill_display(u32 renderer, const InterludeState& s, u32 sp) {
    f_003571fc(renderer, fbits(0.0f), fbits(0.0f), fbits(float(s.base.width)),
               StackArgs(sp, {fbits(float(s.base.height))}).sp);
}

// The layout's texture: the level's HUD texture, or the interlude's own object file loaded with
// the named-resource registry held.
SharedPtr screen_texture(u32 renderer, u32 sp) {
    SharedPtr texture{0, 0};
    if (const u32 play = play_state(sp)) {
        shared_copy(texture, ref<SharedPtr>(play + PLAY_STATE_CONTROLLER + CONTROLLER_HUD_TEXTURE));
        return texture;
    }
    WString name = screens::make_wstring(kInterludeObjectFile, sp);
    const u32 registry = lo32(f_0006030c(0, 0, 0, 0, sp));
    const u32 contents = lo32(f_0005f7a8(registry, 0, 0, 0, sp));
    // Before the registry has its file cache there is nothing to load through.
    if (contents) {
        f_0035c7d0(gaddr(&texture), gaddr(&name), contents, 0, sp);
        f_0032b73c(contents, renderer + offsetof(Renderer2D, renderer), 0, 0, sp);
    }
    f_0005f7a0(lo32(f_0006030c(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    screens::free_wstring(name, sp);
    return texture;
}

void build_screen(u32 s, u32 renderer, u32 sp) {
    SharedPtr texture = screen_texture(renderer, sp);
    WString key = screens::make_wstring(kInterludeLayoutKey, sp);
    SharedPtr layout{0, 0};
    f_0031df7c(gaddr(&layout), lo32(f_00321dd8(0, 0, 0, 0, sp)), gaddr(&key), 0, sp);
    screens::free_wstring(key, sp);
    const u32 screen = s + offsetof(InterludeState, screen);
    f_000c738c(screen + offsetof(Screen, slotA), gaddr(&texture), 0, 0, sp);
    f_001ed328(screen, u32(il(s).base.width), u32(il(s).base.height), 0, sp);

    CallbackHolder setup = screen_factory_holder();
    CallbackHolder action{0, {0, 0, 0}};
    f_001ee0d4(screen, gaddr(&layout), gaddr(&setup), gaddr(&action), StackArgs(sp, {0}).sp);
    callback_destroy(action, sp);
    callback_destroy(setup, sp);

    SharedPtr element{0, 0};
    if (layout.obj) f_0031b02c(gaddr(&element), layout.obj, gaddr(kInterludeScrollElement), 0, sp);
    take(il(s).element.ptr, element, sp);

    SharedPtr band{0, 0};
    if (layout.obj) f_0031b550(gaddr(&band), layout.obj, gaddr(kInterludeBandElement), 0, sp);
    if (band.obj) {
        const float scale = asf(lo32(f_0021b304(0, 0, 0, 0, sp)));
        f_00317040(band.obj, fbits((scale - kFull) * kBandShift), fbits(0.0f), 0, sp);
    }
    shared_release(band, sp);
    shared_release(layout, sp);
    shared_release(texture, sp);
}

}  // namespace

float interlude_fade_alpha(const InterludeState& s) {
    const float r = float(s.modeTime) / float(s.duration);
    if (s.mode == INTERLUDE_FADING_IN) {
        float c = r > kFull ? kFull : r;
        if (r < 0.0f) c = kBeforeStart;
        return kFull - c;
    }
    if (s.mode == INTERLUDE_FADING_OUT) {
        if (r < 0.0f) return 0.0f;
        return r > kFull ? kFull : r;
    }
    return 0.0f;
}

// Construct (storage, unused, passed on, passed on).
GUEST_FN(f_000ae5f0) {
    f_00357674(r0, gaddr(kInterludeStateName), r2, r3, sp);
    auto& s = il(r0);
    s.base.vtable = gaddr(vt_InterludeState);
    s.mode = INTERLUDE_FADING_IN;
    s.modeTime = 0;
    s.duration = 0;
    s.firstDraw = 1;
    f_001ed810(r0 + offsetof(InterludeState, screen), 0, 0, 0, sp);
    f_000c7cac(r0 + offsetof(InterludeState, element), 0, 0, 0, sp);
    il(r0).camera = 0;
    return ret(r0);
}

// SetMode (state, mode).
GUEST_FN(f_000ae46c) {
    auto& s = il(r0);
    s.duration = 0;
    s.mode = s32(r1);
    s.modeTime = 0;
    switch (s.mode) {
        case INTERLUDE_FADING_IN:
            f_001c66e8(lo32(f_001c67dc(0, 0, 0, 0, sp)), 0, 0, 0, sp);
            il(r0).duration = INTERLUDE_FADE_MS;
            break;
        case INTERLUDE_HOLDING:
            s.duration = INTERLUDE_HOLD_MS;
            break;
        case INTERLUDE_FADING_OUT:
            s.duration = INTERLUDE_FADE_MS;
            break;
        default:
            break;
    }
    return ret(r0);
}

// HandleEvent (state, event): everything but the push and the tick stops here.
GUEST_FN(f_000af084) {
    switch (ref<s32>(r1 + 4)) {
        case KIND_PUSHED:
            f_000ae46c(r0, INTERLUDE_FADING_IN, 0, 0, sp);
            return ret(0);
        case KIND_TICK: {
            const u32 elapsed = ref<u32>(r1 + 8);
            vcall(r0, SLOT_TICK, gaddr(&elapsed), 0, 0, sp);
            return ret(0);
        }
        default:
            return ret(1);
    }
}

// Tick (state, pointer to elapsed milliseconds).
GUEST_FN(f_000ae6bc) {
    const u32 s = r0;
    const s32 dt = ref<s32>(r1);
    il(s).modeTime += dt;
    const u32 play = play_state(sp);
    if (play) f_00069c20(play + PLAY_STATE_CONTROLLER, u32(dt), 0, 0, sp);
    const u32 element = il(s).element.ptr.obj;
    const bool due = il(s).duration > 0 && il(s).modeTime >= il(s).duration;
    switch (il(s).mode) {
        case INTERLUDE_FADING_IN:
            if (element) {
                ref<UiTextBase>(element).scrollMode = SCROLL_UP;
                f_00315aa0(element, 0, 0, 0, sp);
            }
            if (due) f_000ae46c(s, INTERLUDE_HOLDING, 0, 0, sp);
            break;
        case INTERLUDE_HOLDING:
            if (element) vcall(element, ELEMENT_ADVANCE, fbits(float(dt) * kScrollPerMs), 0, 0, sp);
            // The hold also ends at its duration, so a layout without the text cannot keep the
            // player here.
            if ((element && ref<UiTextBase>(element).scrollMode == SCROLL_UP_DONE) || due)
                f_000ae46c(s, INTERLUDE_FADING_OUT, 0, 0, sp);
            break;
        case INTERLUDE_FADING_OUT:
            if (!due) break;
            if (play) {
                f_000b4e34(play, 0, 0, 0, sp);
                f_002070d4(app(sp), s, 0, 0, sp);
            } else {
                f_00208820(app(sp), 0, 0, 0, sp);
            }
            break;
        default:
            break;
    }
    return ret(1);
}

// Draw (state, address of the render context): the camera for the display, made once, then the
// 2D pass.
GUEST_FN(f_000ae4cc) {
    const u32 s = r0, context = ref<u32>(r1);
    if (!il(s).camera) {
        const u32 record =
            lo32(vcall(ref<GameApplication>(app(sp)).base.render.ptr.obj, RENDER_VIEW_RECORD, 0, 0, 0, sp));
        const auto& view = ref<StateContextView>(ref<SharedPtr>(record).obj);
        u32 camera = 0;
        f_002311ac(gaddr(&camera), u32(view.width), u32(view.height), 0, sp);
        if (camera) vcall(camera, COUNTED_ADD_REF, 0, 0, 0, sp);
        const u32 old = il(s).camera;
        il(s).camera = camera;
        if (old) f_0003da64(old, 0, 0, 0, sp);
        if (camera) f_0003da64(camera, 0, 0, 0, sp);
    }
    vcall(context, CONTEXT_SLOT_CAMERA, il(s).camera, 0, 0, sp);
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp));
    const u32 word = context;
    f_00356370(renderer, gaddr(&word), 0, 0, sp);
    vcall(s, SLOT_DRAW_2D, renderer, 0, 0, sp);
    f_00354ec8(renderer, 0, 0, 0, sp);
    return ret(r0);
}

// Draw2D (state, renderer): black, the screen (built on the first pass), the fade, the HUD layer.
GUEST_FN(f_000ae878) {
    const u32 s = r0, renderer = r1;
    f_00353d90(renderer, BLACK, 0, 0, sp);
    fill_display(renderer, il(s), sp);
    if (il(s).firstDraw) {
        build_screen(s, renderer, sp);
        il(s).firstDraw = 0;
    }
    f_001edcb0(s + offsetof(InterludeState, screen), renderer, 0, 0, sp);
    const float alpha = interlude_fade_alpha(il(s));
    if (alpha != 0.0f) {
        u32 colour = lo32(f_0023092c(fbits(alpha), 0, 0, 0, sp));
        colour = (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
        f_00353d90(renderer, colour, 0, 0, sp);
        fill_display(renderer, il(s), sp);
    }
    if (const u32 play = play_state(sp)) f_0006d7e8(play + PLAY_STATE_CONTROLLER, renderer, 0, 0, sp);
    return ret(r0);
}

// Destructor and deleting destructor.
GUEST_FN(f_000ae3f0) {
    auto& s = il(r0);
    s.base.vtable = gaddr(vt_InterludeState);
    if (s.camera) f_0003da64(s.camera, 0, 0, 0, sp);
    shared_release(il(r0).element.ptr, sp);
    f_001ed978(r0 + offsetof(InterludeState, screen), 0, 0, 0, sp);
    return f_003575bc(r0, 0, 0, 0, sp);
}

GUEST_FN(f_000af000) {
    f_000ae3f0(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
