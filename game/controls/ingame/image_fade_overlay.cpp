// The image fade overlay: one image fitted to the display and centred, zoomed and brightened by
// two timed transitions each, that hides the 3D scene while it runs and leaves the play state's
// overlay list after its end time.
#include <cmath>

#include "game/camera/animation_layout.h"
#include "game/camera/utility_support.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/controls/ingame/overlay_support.h"
#include "game/render/renderer2d_types.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "guest_data.h"
#include "protos.h"

// The overlay's time unit (its timeline counts seconds), the brightness that maps 1.0 to full
// white, and the timeline's value at construction.
constexpr float kFadeTimeUnit = 1000.0f;
constexpr float kFadeBrightnessScale = 255.0f;
constexpr float kFadeElapsedStart = 0.0f;

struct ImageFadeOverlay {
    u32 vtable;
    SharedSlot image;  // ImageFrame
    float fitScale;
    float elapsed;
    SharedSlot zoomTicker;        // FixedStepTicker
    SharedSlot brightnessTicker;  // FixedStepTicker
    u32 spare;
};
static_assert(sizeof(ImageFadeOverlay) == 52);

// Destructors, Start (nothing), Update, Draw, IsActive (false), CoversScene (true), IsInSequence
// (false), a further false answer and two operations with no effect.
GUEST_TABLE(vt_ImageFadeOverlay, f_000676a4, f_000676dc, f_0006818c, f_00067a00, f_000673b4, f_00068194,
            f_000681b0, f_0006819c, f_000681a8, f_00068190, f_000681a4);
// The control block of a fade ticker: the shared operations of the ticker blocks, whose dispose
// destroys and frees the ticker.
GUEST_TABLE(vt_FadeTickerBlock, f_0005f798, f_00051c10, f_00051c24);

namespace {

// Tuning words of the timeline.
enum : u32 {
    T_END = 958 * 4,
    T_ZOOM_START_B = 959 * 4,
    T_ZOOM_LENGTH_B = 960 * 4,
    T_ZOOM_FROM_B = 961 * 4,
    T_ZOOM_TO_B = 962 * 4,
    T_ZOOM_START_A = 963 * 4,
    T_ZOOM_LENGTH_A = 964 * 4,
    T_ZOOM_TO_A = 965 * 4,
    T_BRIGHT_START_A = 966 * 4,
    T_BRIGHT_LENGTH_A = 967 * 4,
    T_BRIGHT_FROM_A = 968 * 4,
    T_BRIGHT_TO_A = 969 * 4,
    T_BRIGHT_START_B = 970 * 4,
    T_BRIGHT_LENGTH_B = 971 * 4,
    T_BRIGHT_TO_B = 972 * 4,
};
constexpr u32 BLEND_IMAGE = 69;

ImageFadeOverlay& O(u32 a) { return ref<ImageFadeOverlay>(a); }
float tf(u32 offset, u32 sp) { return ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + offset); }

float value_of(const SharedSlot& ticker, float rest, u32 sp) {
    return ticker.ptr.obj ? asf(lo32(f_00064bd4(ticker.ptr.obj, 0, 0, 0, sp))) : rest;
}

// A transition fires when the timeline passes its start in this update (NaN never fires).
bool fires(float start, float before, float after) { return before <= start && start <= after; }

// A new ticker from `from` to `to` over `length` takes the slot's place.
void start_ticker(SharedSlot& slot, float from, float to, float length, u32 sp) {
    const u32 t = cu::global_new(sizeof(FixedStepTicker), sp);
    SharedPtr p{0, 0};
    if (t) {
        f_000650f8(t, 0, fbits(length * kFadeTimeUnit), fbits(from), sp);
        f_00064b64(t, fbits(to), 0, 0, sp);
        p = cu::shared_owning(t, gaddr(vt_FadeTickerBlock), sp);
    } else {
        cu::shared_empty(p, sp);
    }
    SharedPtr old = slot.ptr;
    slot.ptr = p;
    shared_release(old, sp);
}

}  // namespace

// The display from the application's display object.
overlay::Size overlay::display(u32 sp) {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    const u32 obj = app ? ref<GameApplication>(app).base.render.ptr.obj : 0;
    const u32 record = obj ? lo32(vcall(obj, RENDER_VIEW_RECORD, 0, 0, 0, sp)) : 0;
    const u32 view = record ? ref<SharedPtr>(record).obj : 0;
    if (!view) return {0, 0};
    return {ref<StateContextView>(view).width, ref<StateContextView>(view).height};
}
overlay::Size overlay::image_size(const SharedSlot& image) {
    if (!image.ptr.obj) return {0, 0};
    const ImageFrame& f = ref<ImageFrame>(image.ptr.obj);
    return {f.width, f.height};
}

using overlay::display;
using overlay::Size;

// Constructor (overlay, resource name, texture name): the texture from the named resource set's
// definitions, fitted to the display.
GUEST_FN(f_0006771c) {
    ImageFadeOverlay& o = O(r0);
    o.vtable = gaddr(vt_ImageFadeOverlay);
    SharedPtr set{0, 0};
    f_0035c844(gaddr(&set), r1, 0, 0, sp);
    o.image = {{0, 0}, 0};
    f_0035a77c(gaddr(&o.image.ptr), set.obj, r2, 0, sp);
    shared_release(set, sp);
    const Size d = display(sp), i = overlay::image_size(o.image);
    const float sx = float(d.w) / float(i.w), sy = float(d.h) / float(i.h);
    o.fitScale = std::isnan(sx) || std::isnan(sy) ? sx : (sy < sx ? sy : sx);
    o.elapsed = kFadeElapsedStart;
    cu::shared_empty(o.zoomTicker.ptr, sp);
    cu::shared_empty(o.brightnessTicker.ptr, sp);
    o.zoomTicker.unused = o.brightnessTicker.unused = o.image.unused = 0;
    o.spare = 0;
    return ret(r0);
}

// Update (overlay, dt): the transitions the timeline passes start, the tickers advance, and after
// the end time the overlay leaves the play state's list (the list holds a share of it until the
// pass over the list is over).
GUEST_FN(f_00067a00) {
    const u32 self = r0;
    ImageFadeOverlay& o = O(self);
    const s32 dt = s32(r1);
    const float before = o.elapsed;
    o.elapsed = before + float(dt) / kFadeTimeUnit;
    const float after = o.elapsed;
    if (o.zoomTicker.ptr.obj && fires(tf(T_ZOOM_START_A, sp), before, after))
        start_ticker(o.zoomTicker, value_of(o.zoomTicker, 0.0f, sp), tf(T_ZOOM_TO_A, sp),
                     tf(T_ZOOM_LENGTH_A, sp), sp);
    else if (fires(tf(T_ZOOM_START_B, sp), before, after))
        start_ticker(o.zoomTicker, tf(T_ZOOM_FROM_B, sp), tf(T_ZOOM_TO_B, sp), tf(T_ZOOM_LENGTH_B, sp), sp);
    if (o.brightnessTicker.ptr.obj && fires(tf(T_BRIGHT_START_B, sp), before, after))
        start_ticker(o.brightnessTicker, value_of(o.brightnessTicker, 0.0f, sp), tf(T_BRIGHT_TO_B, sp),
                     tf(T_BRIGHT_LENGTH_B, sp), sp);
    else if (fires(tf(T_BRIGHT_START_A, sp), before, after))
        start_ticker(o.brightnessTicker, tf(T_BRIGHT_FROM_A, sp), tf(T_BRIGHT_TO_A, sp),
                     tf(T_BRIGHT_LENGTH_A, sp), sp);
    for (const SharedSlot* t : {&o.zoomTicker, &o.brightnessTicker})
        if (t->ptr.obj) f_00064d1c(t->ptr.obj, u32(dt), 0, 0, sp);
    if (o.elapsed > tf(T_END, sp)) {
        const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
        const u32 play = app ? ref<GameApplication>(app).playState.ptr.obj : 0;
        if (play) f_000b26ec(play, self, 0, 0, sp);
    }
    return ret(self);
}

// Draw (overlay, renderer): the image at its zoom, centred on the display, at its brightness.
GUEST_FN(f_000673b4) {
    const ImageFadeOverlay& o = O(r0);
    const Size i = overlay::image_size(o.image);
    if (i.w <= 0 || i.h <= 0) return ret(r0);  // a missing image is not drawn
    const float zoom = value_of(o.zoomTicker, tf(T_ZOOM_FROM_B, sp), sp);
    const float brightness = value_of(o.brightnessTicker, tf(T_BRIGHT_FROM_A, sp), sp);
    const float s = o.fitScale * zoom;
    const s32 w = arm_f2iz(float(i.w) * s), h = arm_f2iz(float(i.h) * s);
    f_00353c14(r1, BLEND_IMAGE, 0, 0, sp);
    const u32 g = u32(arm_f2iz(brightness * kFadeBrightnessScale)) & 0xFF;
    f_00353d90(r1, g * 0x01010101u, 0, 0, sp);
    const Size d = display(sp);
    const s32 x0 = (d.w - w) / 2, y0 = (d.h - h) / 2;
    f_00356fc0(r1, gaddr(&o.image.ptr), fbits(float(x0)), fbits(float(y0)),
               StackArgs(sp, {fbits(float(x0 + w)), fbits(float(y0 + h)), 0u, 0u, u32(i.w), u32(i.h)}).sp);
    return ret(r0);
}

// Destructors (overlay): the two tickers and the image, in that order; the deleting form frees it.
GUEST_FN(f_000676a4) {
    ImageFadeOverlay& o = O(r0);
    o.vtable = gaddr(vt_ImageFadeOverlay);
    shared_release(o.brightnessTicker.ptr, sp);
    shared_release(o.zoomTicker.ptr, sp);
    shared_release(o.image.ptr, sp);
    return ret(r0);
}
GUEST_FN(f_000676dc) {
    f_000676a4(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}

// The small answers of the overlay classes.
GUEST_FN(f_000681b0) { return ret(1); }
GUEST_FN(f_00068194) { return ret(0); }
GUEST_FN(f_0006819c) { return ret(0); }
GUEST_FN(f_000681a8) { return ret(0); }
GUEST_FN(f_0006818c) { return ret(r0, r1); }
GUEST_FN(f_00068190) { return ret(r0, r1); }
GUEST_FN(f_000681a4) { return ret(r0, r1); }
