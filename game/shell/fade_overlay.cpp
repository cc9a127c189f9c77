// The fade overlay state base: an application state with a 2D camera that follows the display
// size, a timed black fade driven by the per-frame tick notification, the full-screen quad whose
// alpha follows the fade, and the two callbacks run when a fade-in or a fade-out has ended. Also
// the callback holder assignment and move-assignment these states use.
#include <cmath>
#include <utility>

#include "game/core/kernel_types.h"
#include "game/shell/fade_types.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr float kAlphaScale = 255.0f;  // alpha of a fully black quad
constexpr float kUnitLevel = 1.0f;     // the fade position at its end
constexpr u32 kClear = 0x00000000u;
constexpr u32 kOpaqueBlack = 0xFF000000u;
constexpr u32 kDefaultColour = 0xFFFFFFFFu;  // the 2D renderer's colour outside the fade
constexpr u32 CONTEXT_SLOT_CAMERA = 18;      // render context: select the camera of the next draws
constexpr u32 COUNTED_ADD_REF = 3;
constexpr u32 CALLBACK_CLONE = 0;
constexpr u32 CALLBACK_MOVE = 1;

FadeOverlayState& fade_at(u32 a) { return ref<FadeOverlayState>(a); }
CallbackHolder& holder_at(u32 a) { return ref<CallbackHolder>(a); }
u32 storage_of(u32 holder) { return holder + offsetof(CallbackHolder, storage); }
u32 manager_fn(u32 manager) { return ref<u32>(manager & ~1u); }

// Alpha byte of a fade position: truncated toward zero, NaN as 0, limited to 0..255.
u32 alpha_byte(float product) {
    if (std::isnan(product)) return 0;
    s32 a;
    if (product >= 2147483648.0f)
        a = 0x7FFFFFFF;
    else if (product <= -2147483648.0f)
        a = s32(0x80000000u);
    else
        a = s32(product);
    if (a > 255) return 255;
    if (a < 0) return 0;
    return u32(a);
}

// Destroys what a holder holds (nothing for an empty or plain holder) and leaves it empty.
void destroy_callback(u32 holder, u32 sp) {
    const u32 m = holder_at(holder).manager;
    if (m && !(m & 1))
        call_ind(manager_fn(m), storage_of(holder), storage_of(holder), CALLBACK_DESTROY, 0, sp);
    holder_at(holder).manager = 0;
}

// Runs a completion callback with the notification; an empty holder runs nothing.
void run_callback(const CallbackHolder& h, u32 notification, u32 sp) {
    if (!h.manager) return;
    const u32 invoker = ref<u32>((h.manager & ~1u) + 4);
    call_ind(invoker, gaddr(h.storage), notification, 0, 0, sp);
}

// camera := the counted camera `cam` (a reference taken; the old one released).
void hold_camera(u32& member, u32 cam, u32 sp) {
    if (cam == member) return;
    if (cam) vcall(cam, COUNTED_ADD_REF, 0, 0, 0, sp);
    const u32 old = member;
    member = cam;
    if (old) f_0003da64(old, 0, 0, 0, sp);
}

}  // namespace

u32 fade_overlay_colour(s32 mode, s32 elapsed, s32 duration) {
    if (mode == FADE_IN_DONE) return kClear;
    if (mode == FADE_OUT_DONE) return kOpaqueBlack;
    const float t = float(elapsed) / float(duration);
    const float product = mode == FADE_IN ? kAlphaScale * (kUnitLevel - t) : kAlphaScale * t;
    return alpha_byte(product) << 24;
}

// The concrete class without fields of its own: destructors, tick notification, empty update,
// quad draw, tick and opaque answering 0, display-size handling.
GUEST_TABLE(vt_FadeOverlayState, f_000c3bc8, f_000c3c84, f_000c385c, f_0034dbc0, f_000c39c0, f_00205440,
            f_00205454, f_000c3940);

// Constructor (state, name).
GUEST_FN(f_000c3acc) {
    f_0034db90(r0, r1, 0, 0, sp);
    auto& s = fade_at(r0);
    s.base.vtable = gaddr(vt_FadeOverlayState);
    s.camera = 0;
    s.mode = FADE_IDLE;
    s.elapsed = 0;
    s.fadeInDone.manager = 0;
    s.fadeOutDone.manager = 0;
    return ret(r0);
}

// Destructor of the base part (state).
GUEST_FN(f_000c3b0c) {
    fade_at(r0).base.vtable = gaddr(vt_FadeOverlayState);
    destroy_callback(r0 + offsetof(FadeOverlayState, fadeOutDone), sp);
    destroy_callback(r0 + offsetof(FadeOverlayState, fadeInDone), sp);
    const u32 camera = fade_at(r0).camera;
    fade_at(r0).camera = 0;
    if (camera) f_0003da64(camera, 0, 0, 0, sp);
    return f_0034dbbc(r0, 0, 0, 0, sp);
}

GUEST_FN(f_000c3bc8) {
    fade_at(r0).base.vtable = gaddr(vt_FadeOverlayState);
    return f_000c3b0c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000c3c84) {
    f_000c3bc8(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Start (state, fade-in flag, duration in ms); restarts a running fade.
GUEST_FN(f_000c3910) {
    auto& s = fade_at(r0);
    s.elapsed = 0;
    s.mode = r1 ? FADE_IN : FADE_OUT;
    s.duration = s32(r2);
    return ret(r0);
}

// Running (state): 1 while a fade runs or its callback is pending.
GUEST_FN(f_000c3930) { return ret(fade_at(r0).mode != FADE_IDLE ? 1 : 0); }

// Tick handling (state, notification): 1 when a completion callback ran.
GUEST_FN(f_000c385c) {
    const auto& n = ref<Notification>(r1);
    if (n.code != NOTE_TICK) return ret(0);
    auto& s = fade_at(r0);
    switch (s.mode) {
        case FADE_IN_DONE:
            s.mode = FADE_IDLE;
            run_callback(s.fadeInDone, r1, sp);
            return ret(1);
        case FADE_OUT_DONE:
            s.mode = FADE_IDLE;
            run_callback(s.fadeOutDone, r1, sp);
            return ret(1);
        case FADE_IN:
        case FADE_OUT:
            s.elapsed += s32(n.payload[0]);
            if (s.elapsed > s.duration) {
                s.mode = s.mode == FADE_IN ? FADE_IN_DONE : FADE_OUT_DONE;
                s.elapsed = s.duration;
            }
            return ret(0);
        default:
            return ret(0);
    }
}

// Display-size handling (state, display shared pointer): the base's size handling, then a new
// 2D camera for the display size.
GUEST_FN(f_000c3940) {
    f_0034dbc4(r0, r1, 0, 0, sp);
    const auto& view = ref<StateContextView>(ref<SharedPtr>(r1).obj);
    u32 cam = 0;
    f_002311ac(gaddr(&cam), u32(view.width), u32(view.height), 0, sp);
    hold_camera(fade_at(r0).camera, cam, sp);
    if (cam) f_0003da64(cam, 0, 0, 0, sp);
    f_002309ec(0, 0, 0, 0, sp);
    return ret(r0);
}

// Draw (state, address of the render context): the fade quad over the whole state.
GUEST_FN(f_000c39c0) {
    const auto& s = fade_at(r0);
    if (s.mode == FADE_IDLE) return ret(r0);
    vcall(ref<u32>(r1), CONTEXT_SLOT_CAMERA, s.camera, 0, 0, sp);
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp));
    // A pass begins with the address of a word that holds the render context.
    f_00356370(renderer, r1, 0, 0, sp);
    f_00353d90(renderer, fade_overlay_colour(s.mode, s.elapsed, s.duration), 0, 0, sp);
    f_003571fc(renderer, fbits(0.0f), fbits(0.0f), fbits(float(s.base.width)),
               StackArgs(sp, {fbits(float(s.base.height))}).sp);
    f_00353d90(renderer, kDefaultColour, 0, 0, sp);
    f_00354ec8(renderer, 0, 0, 0, sp);
    return ret(r0);
}

// Callback setters (state, source holder).
GUEST_FN(f_000c3dcc) { return f_000c3ca0(r0 + offsetof(FadeOverlayState, fadeInDone), r1, 0, 0, sp); }
GUEST_FN(f_000c3dc4) { return f_000c3ca0(r0 + offsetof(FadeOverlayState, fadeOutDone), r1, 0, 0, sp); }

// Holder assignment (target, source): a copy of the source is swapped in and the old content of
// the target destroyed.
GUEST_FN(f_000c3ca0) {
    const u32 target = r0, source = r1;
    const u32 m = holder_at(source).manager;
    if (!m && source == target) return ret(target);
    CallbackHolder copy{};
    if (m & 1) {
        copy = holder_at(source);
    } else if (m) {
        call_ind(manager_fn(m), storage_of(source), gaddr(copy.storage), CALLBACK_CLONE, 0, sp);
        copy.manager = m;
    }
    CallbackHolder swap{};
    f_000b8a3c(gaddr(&swap), gaddr(&copy), 0, 0, sp);
    f_000b8a3c(gaddr(&copy), target, 0, 0, sp);
    f_000b8a3c(target, gaddr(&swap), 0, 0, sp);
    destroy_callback(gaddr(&copy), sp);
    return ret(target);
}

// Holder move-assignment (target, source): the target's old content is destroyed; the source's
// callback moves over and the source is left empty.
GUEST_FN(f_000b8a3c) {
    const u32 target = r0, source = r1;
    if (target == source) return ret(target);
    destroy_callback(target, sp);
    const u32 m = holder_at(source).manager;
    if (!m) return ret(target);
    if (m & 1)
        for (u32 i = 0; i < 3; i++) holder_at(target).storage[i] = holder_at(source).storage[i];
    else
        call_ind(manager_fn(m), storage_of(source), storage_of(target), CALLBACK_MOVE, 0, sp);
    holder_at(target).manager = m;
    holder_at(source).manager = 0;
    return ret(target);
}
