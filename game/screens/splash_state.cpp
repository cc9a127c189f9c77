// The splash: the first application state of a run. Every frame it clears colour and depth
// through a background and draws one named picture of a loaded object centred on the display.
#include "game/screens/splash_state.h"

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/widget_classes.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/system/text/wstring.h"
#include "guest_data.h"
#include "protos.h"

const char16_t kSplashStateName[] = u"Splash";
const char16_t kSplashObjectName[] = u"splash.m3g";
const char16_t kSplashPictureName[] = u"splash";

// The empty owning block that the splash's reset leaves in a pointer.
GUEST_TABLE(vt_SplashEmptyBlock, f_000c6ddc, f_000c768c, f_000c6e40);
// Events and ticks are not the splash's: it takes no event (2), its tick does not stop the states
// below (5) and it lets them have what it does not take (6).
GUEST_TABLE(vt_SplashState, f_000add28, f_000adf34, f_00205480, f_0034dbc0, f_000adbe4, f_00205440,
            f_00205454, f_003576a4, 0, f_000addb0);

namespace {

constexpr u32 BACKGROUND_SIZE = 68;
constexpr u32 COUNTED_ADD_REF = 3;
constexpr u32 CONTEXT_SLOT_BACKGROUND = 13;
constexpr u32 CONTEXT_SLOT_CAMERA = 18;
constexpr u32 SPLASH_SLOT_DRAW_2D = 9;
constexpr u32 WHITE = 0xFFFFFFFFu;

SplashState& splash(u32 a) { return ref<SplashState>(a); }

// A counted object word takes `fresh` (one more reference) and gives up its old one.
void hold(u32& word, u32 fresh, u32 sp) {
    if (fresh == word) return;
    if (fresh) vcall(fresh, COUNTED_ADD_REF, 0, 0, 0, sp);
    const u32 old = word;
    word = fresh;
    if (old) f_0003da64(old, 0, 0, 0, sp);
}

// Display size converted to the layout's units (saturating like the library's conversion).
s32 scaled(s32 pixels, u32 sp) { return arm_f2iz(asf(lo32(f_0021b350(fbits(float(pixels)), 0, 0, 0, sp)))); }

}  // namespace

// Construct (storage, name flag, passed on, passed on).
GUEST_FN(f_000adfc4) {
    f_00357674(r0, r1 ? gaddr(kSplashStateName) : 0, r2, r3, sp);
    auto& s = splash(r0);
    s.base.vtable = gaddr(vt_SplashState);
    s.camera = 0;
    s.object.ptr = {0, 0};
    f_0006b874(gaddr(&s.object), 0, 0, 0, sp);

    const u32 allocator = lo32(f_00350930(0, 0, 0, 0, sp));
    u32 background = gallocator_aligned(allocator, BACKGROUND_SIZE, 0, 0, 4, 0, sp);
    if (background) {
        background = lo32(f_003617ac(background, 0, 0, 0, sp));
        vcall(background, COUNTED_ADD_REF, 0, 0, 0, sp);
    }
    s.background = background;

    WString name = screens::make_wstring(kSplashObjectName, sp);
    SharedPtr loaded{0, 0};
    f_0035c844(gaddr(&loaded), gaddr(&name), 0, 0, sp);
    if (loaded.obj != splash(r0).object.ptr.obj) {
        SharedPtr old = splash(r0).object.ptr;
        shared_copy(splash(r0).object.ptr, loaded);
        shared_release(old, sp);
    }
    shared_release(loaded, sp);
    screens::free_wstring(name, sp);

    if (const u32 b = splash(r0).background) {
        f_003617a4(b, 1, 0, 0, sp);
        f_0036179c(b, 1, 0, 0, sp);
        f_00361794(b, 0, 0, 0, sp);
    }

    // The camera is made once, for the display size at start-up.
    if (!splash(r0).camera) {
        const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
        const u32 record =
            lo32(vcall(ref<GameApplication>(app).base.render.ptr.obj, RENDER_VIEW_RECORD, 0, 0, 0, sp));
        const auto& view = ref<StateContextView>(ref<SharedPtr>(record).obj);
        u32 camera = 0;
        f_002311ac(gaddr(&camera), u32(view.width), u32(view.height), 0, sp);
        hold(splash(r0).camera, camera, sp);
        if (camera) f_0003da64(camera, 0, 0, 0, sp);
    }
    return ret(r0);
}

// Draw (state, address of the render context, argument): the background clears, then the 2D pass.
GUEST_FN(f_000adbe4) {
    const auto& s = splash(r0);
    const u32 context = ref<u32>(r1);
    if (s.background) vcall(context, CONTEXT_SLOT_BACKGROUND, s.background, r2, 0, sp);
    vcall(context, CONTEXT_SLOT_CAMERA, s.camera, 0, 0, sp);
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp));
    // A pass begins with the address of a word that holds the render context.
    f_00356370(renderer, r1, 0, 0, sp);
    vcall(r0, SPLASH_SLOT_DRAW_2D, renderer, 0, 0, sp);
    f_00354ec8(renderer, 0, 0, 0, sp);
    return ret(r0);
}

// Draw2D (state, renderer): the picture centred on the display, overhanging evenly when larger.
GUEST_FN(f_000addb0) {
    f_00353d90(r1, WHITE, 0, 0, sp);
    WString name = screens::make_wstring(kSplashPictureName, sp);
    SharedPtr picture{0, 0};
    f_0035a77c(gaddr(&picture), splash(r0).object.ptr.obj, gaddr(&name), 0, sp);
    screens::free_wstring(name, sp);
    if (picture.obj) {
        const auto& frame = ref<ImageFrame>(picture.obj);
        const s32 w = scaled(splash(r0).base.width, sp), h = scaled(splash(r0).base.height, sp);
        const s32 x = (w - frame.width) >> 1, y = (h - frame.height) >> 1;
        f_003571bc(r1, gaddr(&picture.obj), fbits(float(x)), fbits(float(y)), sp);
    }
    shared_release(picture, sp);
    return ret(r0);
}

// Empties a shared pointer that holds an object: a fresh owning block that holds nothing.
GUEST_FN(f_000adc54) {
    auto& p = ref<SharedPtr>(r0);
    if (!p.obj) return ret(r0);
    const u32 block = lo32(f_0027e7c4(20, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    if (block) {
        ref<u32>(block) = gaddr(vt_SplashEmptyBlock);
        ref<u32>(block + 4) = 1;
        ref<u32>(block + 8) = 1;
        ref<u32>(block + 12) = 0x8014;
        ref<u32>(block + 16) = 0;
    }
    SharedPtr old = p;
    p = {0, block};
    shared_release(old, sp);
    return ret(r0);
}

// Destructor: the loaded object, the background and the camera, then the camera state's part.
GUEST_FN(f_000add28) {
    auto& s = splash(r0);
    s.base.vtable = gaddr(vt_SplashState);
    f_000adc54(gaddr(&s.object), 0, 0, 0, sp);
    if (s.background) f_0003da64(s.background, 0, 0, 0, sp);
    shared_release(splash(r0).object.ptr, sp);
    if (splash(r0).camera) f_0003da64(splash(r0).camera, 0, 0, 0, sp);
    return f_003575bc(r0, 0, 0, 0, sp);
}

GUEST_FN(f_000adf34) {
    f_000add28(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
