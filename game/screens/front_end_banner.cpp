// The front-end menu's featured banner (an image of the first featured item that waits, slides
// in from the left, stays and slides out), the online list page's refresh, the text handed to the
// platform delegate, and two small string and reference operations.
#include <cmath>

#include "game/core/types.h"
#include "game/net/request_record.h"
#include "game/render/renderer2d_types.h"
#include "game/scene/scene_types.h"
#include "game/screens/front_end_layout.h"
#include "game/screens/front_end_names.h"
#include "game/screens/widget_classes.h"
#include "game/shell/state_types.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"
#include "startup_timing.h"

extern u32 vt_EmptyControlBlock[];

// The account request's completion: the state's callback that marks the request answered.
GUEST_TABLE(vt_FrontEndAccountDone, f_000c6d70, f_000c6dac);
GUEST_TABLE(g_front_end_account_member, f_000c6cb4);

namespace {

using namespace FrontEnd;
using namespace MenuNames;

enum : s32 { BANNER_HIDDEN = 0, BANNER_WAITING = 1, BANNER_SHOWN = 2, BANNER_LEAVING = 3 };
constexpr u32 CURRENT_LAYOUT = Screen + 116;
constexpr u32 LAYOUT_NAME = 16;
constexpr u32 SLIDE_MS = 550, SLIDE_CURVE = 2;
constexpr u32 COUNTER_FLAGS = BannerCounter + 8, COUNTER_RUNNING = 1;
constexpr s32 WAIT_MS = 4999, SHOW_MS = 9999;
constexpr u32 TEXTURE_SIZE = 324;
constexpr u32 DELEGATE_TEXT_SLOT = 8;
constexpr u32 SERVICES_ACCOUNT = 12;
constexpr s32 LEAVING_PAGE = 31;
constexpr float kSlideOutFull = 1.0f;   // K
constexpr float kTextureOrigin = 0.0f;  // c
constexpr char16_t kBannerElement[] = u"featured_banner";

template <class T>
T& at(u32 s, u32 offset) {
    return ref<T>(s + offset);
}

bool on_main_layout(u32 s) {
    const u32 root = at<SharedPtr>(s, CURRENT_LAYOUT).obj;
    return root && screens::same_text(ref<WString>(root + LAYOUT_NAME), kMainMenuLayout);
}

s32 to_int(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return 2147483647;
    if (v <= -2147483648.0f) return s32(0x80000000u);
    return s32(v);
}

// A new banner texture from the first featured item, and the slide's positions from the banner
// element of the main layout.
void take_first_item(u32 s, u32 sp) {
    const auto& item = ref<FeaturedItem>(at<ObjectVector>(s, Featured).begin);
    const u32 texture = screens::allocate_widget(TEXTURE_SIZE, sp);
    if (texture) {
        f_0036b2e0(texture, item.image, 0, 0, sp);
        vcall(texture, 3, 0, 0, 0, sp);  // the banner's reference
    }
    if (const u32 old = at<u32>(s, FeaturedImage)) f_0003da64(old, 0, 0, 0, sp);
    at<u32>(s, FeaturedImage) = texture;
    // The display's size: the view record that the display object's answer points to.
    s32 width = 0, height = 0;
    screens::display_size(width, height, sp);
    const float w = float(width), h = float(height);
    float rect[4] = {};
    f_0031b680(gaddr(rect), at<SharedPtr>(s, CURRENT_LAYOUT).obj, gaddr(kBannerElement), fbits(0.0f),
               StackArgs(sp, {fbits(0.0f), fbits(w), fbits(h)}).sp);
    const s32 start = to_int(-(rect[0] + rect[2])), end = to_int(rect[0]);
    at<s32>(s, Word740) = start;
    at<s32>(s, Word744) = end;
    float* banner = &at<float>(s, BannerRect);
    banner[0] = float(start);
    banner[1] = float(to_int(rect[1] + rect[3]) - item.word52);
    banner[2] = float(item.word48);
    banner[3] = float(item.word52);
    f_000c879c(s, BANNER_WAITING, 0, 0, sp);
}

}  // namespace

// Banner phase (state, phase).
GUEST_FN(f_000c879c) {
    const u32 s = r0;
    const s32 phase = s32(r1);
    at<s32>(s, BannerTime) = 0;
    const s32 old = at<s32>(s, BannerPhase);
    at<s32>(s, BannerPhase) = phase;
    if (phase == BANNER_SHOWN) {
        f_000c8738(s, 0, 0, 0, sp);
    } else if (phase == BANNER_LEAVING) {
        if (old != BANNER_SHOWN) {
            at<s32>(s, BannerPhase) = old;
            return ret(s);
        }
        f_000c8738(s, 0, 0, 0, sp);
    }
    return ret(s);
}

// Banner slide (state): 550 ms, on the main layout only.
GUEST_FN(f_000c8738) {
    if (on_main_layout(r0)) f_00054a18(r0 + BannerCounter, SLIDE_MS, SLIDE_CURVE, 0, sp);
    return ret(r0);
}

// Banner update (state, elapsed ms).
GUEST_FN(f_000c87cc) {
    const u32 s = r0, t = r1;
    if (!on_main_layout(s)) return ret(s);
    const auto& items = at<ObjectVector>(s, Featured);
    if (at<u8>(s, FeaturedHasItems) && items.end != items.begin) {
        if (at<u8>(s, FeaturedChanged)) {
            at<u8>(s, FeaturedChanged) = 0;
            take_first_item(s, sp);
        } else if (at<s32>(s, BannerPhase) != BANNER_HIDDEN) {
            f_00054a68(s + BannerCounter, t, 0, 0, sp);
            const float e = asf(lo32(f_00055744(s + BannerCounter, 0, 0, 0, sp)));
            const float start = float(at<s32>(s, Word740)), end = float(at<s32>(s, Word744));
            float x;
            switch (at<s32>(s, BannerPhase)) {
                case BANNER_SHOWN:
                    x = start + (end - start) * e;
                    break;
                case BANNER_LEAVING:
                    x = start + (end - start) * (kSlideOutFull - e);
                    break;
                default:
                    x = start + start;
                    break;
            }
            at<float>(s, BannerRect) = x;
        }
    }
    const s32 phase = at<s32>(s, BannerPhase);
    if (phase == BANNER_HIDDEN) return ret(s);
    s32& time = at<s32>(s, BannerTime);
    time += s32(t);
    if (phase == BANNER_WAITING && time > WAIT_MS)
        f_000c879c(s, BANNER_SHOWN, 0, 0, sp);
    else if (phase == BANNER_SHOWN && time > SHOW_MS)
        f_000c879c(s, BANNER_LEAVING, 0, 0, sp);
    else if (phase == BANNER_LEAVING && !(at<u32>(s, COUNTER_FLAGS) & COUNTER_RUNNING))
        f_000c879c(s, BANNER_HIDDEN, 0, 0, sp);
    return ret(s);
}

// Banner draw (state, 2D renderer).
GUEST_FN(f_000c8630) {
    const u32 s = r0;
    const u32 texture = at<u32>(s, FeaturedImage);
    if (at<s32>(s, BannerPhase) == BANNER_HIDDEN || !on_main_layout(s) || !at<u8>(s, FeaturedHasItems) ||
        !texture)
        return ret(s);
    const u32 image = ref<Texture2D>(texture).image;
    if (!image) return ret(s);
    const float iw = float(ref<Image2D>(image).width), ih = float(ref<Image2D>(image).height);
    if (iw <= 0 || ih <= 0) return ret(s);
    const float* b = &at<float>(s, BannerRect);
    const float x0 = b[0], y0 = b[1], x1 = x0 + b[2], y1 = y0 + b[3];
    f_00356f28(r1, fbits(x0), fbits(y0), fbits(x1),
               StackArgs(sp, {fbits(y1), texture, fbits(kTextureOrigin), fbits(kTextureOrigin),
                              fbits((x1 - x0) / iw), fbits((y1 - y0) / ih)})
                   .sp);
    return ret(s);
}

// Online list refresh (state): the shared list's records into the page's model and widget.
GUEST_FN(f_000c7b60) {
    const u32 s = r0;
    ObjectVector local{0, 0, 0, 0};
    f_000490ac(lo32(f_00048e00(0, 0, 0, 0, sp)), gaddr(&local), 0, 0, sp);
    if (const u32 model = at<u32>(s, ListModel)) f_00048344(model, gaddr(&local), 0, 0, sp);
    if (const u32 list = at<u32>(s, Word508)) f_000ad600(list, at<u32>(s, ListModel), 0, 0, sp);
    constexpr u32 RECORD = 128;
    constexpr u32 STRINGS[5] = {0, 24, 56, 80, 100};
    for (u32 a = local.begin; a + RECORD <= local.end; a += RECORD)
        for (u32 o : STRINGS) f_00048dc4(a + o, 0, 0, 0, sp);
    if (local.begin) f_0027e660(local.begin, 0, 0, 0, sp);
    return ret(s);
}

// Platform delegate (state, text): the text as UTF-8 to the framework module of type 1700.
GUEST_FN(f_000c70b4) {
    const u32 module = lo32(f_00370fac(0, 0, 0, 0, sp));
    u32 bytes[4] = {};
    const u32 text = ref<WString>(r1).begin;
    f_0034d9cc(gaddr(bytes), gaddr(&text), 0, 0, sp);
    if (module && bytes[0]) vcall(module, DELEGATE_TEXT_SLOT, bytes[0], 0, 0, sp);
    if (bytes[0]) f_0027e660(bytes[0], 0, 0, 0, sp);
    return ret(r0);
}

// A held reference replaced by an empty one (pointer to the reference).
GUEST_FN(f_000c842c) {
    auto& p = ref<SharedPtr>(r0);
    if (!p.obj) return ret(r0);
    const u32 block = lo32(f_0027e7c4(20, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    if (block) {
        ref<SharedControlBlock>(block) = {gaddr(vt_EmptyControlBlock), 1, 1, 20, 0, 0};
        ref<u32>(block + 16) = 0;
    }
    SharedPtr old = p;
    p = {0, block};
    shared_release(old, sp);
    return ret(r0);
}

// Strings differ (a, b): 1 when their lengths or units differ.
GUEST_FN(f_000c8500) {
    const WString &a = ref<WString>(r0), &b = ref<WString>(r1);
    return ret(uielem::wstring_equal(a, b) ? 0 : 1);
}

// Account request of the leaving page (state): the profile's tag with a completion bound to the
// state.
GUEST_FN(f_000c853c) {
    const u32 s = r0;
    if (at<s32>(s, Page) != LEAVING_PAGE) return ret(0);
    const u32 services = lo32(f_000a0d5c(0, 0, 0, 0, sp));
    WString tag{};
    f_001bb330(gaddr(&tag), lo32(f_001bb50c(0, 0, 0, 0, sp)), 0, 0, sp);
    CallbackHolder done{};
    done.manager = gaddr(vt_FrontEndAccountDone) | 1;  // a plain copy: nothing to destroy
    done.storage[0] = g_front_end_account_member[0];
    done.storage[1] = 0;
    done.storage[2] = s;
    vcall(services, SERVICES_ACCOUNT, gaddr(&tag), gaddr(&done), 0, sp);
    if (done.manager && !(done.manager & 1))
        call_ind(ref<u32>(done.manager), gaddr(done.storage), gaddr(done.storage), 2, 0, sp);
    screens::free_wstring(tag, sp);
    return ret(s);
}

namespace {

constexpr char16_t kFirstDrawScope[] = u"FrontEndFirstDraw";
constexpr u32 CONTEXT_SLOT_CAMERA = 18;
constexpr u32 SCREEN_RESOURCE = 104, CONTROLLER_OWNER = 132;
constexpr u32 DISPLAY_CAMERA = 20;
constexpr s32 LOADING_PAGE = 31, CREDITS_PAGE = 4, MAIN_PAGE = 7;
constexpr u32 BLACK = 0xFF000000u, WHITE = 0xFFFFFFFFu, DIMMED = 0x88000000u;
constexpr u32 BLEND_OVERLAY = 64;

// The pictures of the screens, loaded once through the named-resource registry, handed to the
// screen and the pop-up layer.
void load_screen_pictures(u32 s, u32 sp) {
    u32 scope = 0;
    f_001a3570(gaddr(&scope), gaddr(kFirstDrawScope), 0, 0, sp);
    const u32 registry = lo32(f_0006030c(0, 0, 0, 0, sp));
    const u32 contents = lo32(f_0005f7a8(registry, 0, 0, 0, sp));
    if (contents) {
        WString name = screens::make_wstring(kFrontEndScreenObject, sp);
        SharedPtr loaded{0, 0};
        f_0035c7d0(gaddr(&loaded), gaddr(&name), contents, 0, sp);
        f_000c738c(s + Spare340, gaddr(&loaded), 0, 0, sp);
        shared_release(loaded, sp);
        screens::free_wstring(name, sp);
        const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp));
        f_0032b73c(contents, renderer + offsetof(Renderer2D, renderer), 0, 0, sp);
    }
    f_0005f7a0(lo32(f_0006030c(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    f_000c738c(s + Screen + SCREEN_RESOURCE, s + Spare340, 0, 0, sp);
    f_000c738c(s + Popups + SCREEN_RESOURCE, s + Spare340, 0, 0, sp);
    at<u32>(s, Popups + CONTROLLER_OWNER) = s;
    f_001a3588(gaddr(&scope), 0, 0, 0, sp);
}

// A 2D pass over the display-sized camera.
u32 begin_display_pass(u32 s, const u32& context, u32 sp) {
    vcall(context, CONTEXT_SLOT_CAMERA, at<u32>(s, DISPLAY_CAMERA), 0, 0, sp);
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp));
    f_00356370(renderer, gaddr(&context), 0, 0, sp);
    return renderer;
}

void fill_display(u32 s, u32 renderer, u32 colour, u32 sp) {
    f_00353d90(renderer, colour, 0, 0, sp);
    const auto& a = ref<AppState>(s);
    f_003571fc(renderer, fbits(0.0f), fbits(0.0f), fbits(float(a.width)),
               StackArgs(sp, {fbits(float(a.height))}).sp);
}

}  // namespace

// Draw (state, address of the word holding the render context, as the state stack passes it):
// the scene, the screen, the pop-up layer, the clip overlay, the banner and the fade. The page
// that leaves the menu shows black until its fade starts.
GUEST_FN(f_000c9910) {
    const u32 s = r0;
    const u32& context = ref<u32>(r1);
    f_00206a78(lo32(f_00207ee8(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    if (!at<SharedPtr>(s, Spare340).obj) load_screen_pictures(s, sp);
    if (at<s32>(s, Page) == LOADING_PAGE && !(lo32(f_000c3930(s, 0, 0, 0, sp)) & 0xFF)) {
        const u32 renderer = begin_display_pass(s, context, sp);
        fill_display(s, renderer, BLACK, sp);
        f_00354ec8(renderer, 0, 0, 0, sp);
        f_00353d90(renderer, WHITE, 0, 0, sp);
        return ret(s);
    }
    f_000637fc(s + Scene, gaddr(&context), 0, 0, sp);
    f_001edd1c(s + Screen, gaddr(&context), 0, 0, sp);
    if (at<s32>(s, Page) == CREDITS_PAGE) {
        const u32 renderer = begin_display_pass(s, context, sp);
        fill_display(s, renderer, DIMMED, sp);
        f_00353d90(renderer, WHITE, 0, 0, sp);
        f_00354ec8(renderer, 0, 0, 0, sp);
    }
    if (at<u32>(s, PopupKind) || (lo32(f_001d3b48(s + Popups, 0, 0, 0, sp)) & 0xFF))
        f_001edd1c(s + Popups, gaddr(&context), 0, 0, sp);
    const u32 renderer = begin_display_pass(s, context, sp);
    if (at<u8>(s, OverlayOn)) {
        const u32 alpha = lo32(f_0023092c(fbits(at<float>(s, OverlayAlpha)), 0, 0, 0, sp));
        const u32 c = alpha | (at<u32>(s, OverlayColour) & 0xFFFFFFu);
        const u32 swapped = (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
        f_00353c14(renderer, BLEND_OVERLAY, 0, 0, sp);
        fill_display(s, renderer, swapped, sp);
    }
    f_000c8630(s, renderer, 0, 0, sp);
    f_00354ec8(renderer, 0, 0, 0, sp);
    f_000c39c0(s, gaddr(&context), 0, 0, sp);
    // The start-up report (on request) ends at the first frame with the main menu's page shown.
    if (at<s32>(s, Page) == MAIN_PAGE && at<SharedPtr>(s, CurrentLayout).obj) startup_timing::first_menu_frame();
    return ret(s);
}
