// The options screen: a screen that hosts the option panels on its layout's host element, sized
// to the screen, with the page path shown and the page indicator's first text. A layout that
// lacks an element of the path or the indicator leaves that step out.
#include "game/core/types.h"
#include "game/screens/front_end_names.h"
#include "game/screens/option_panel_names.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace screens::WidgetNames {
using OptionPanelNames::kHost;
const char16_t kPanelHostName[] = u"panel_host";
using OptionPanelNames::kIndicator;
const char16_t kPanelHostFirstPage[] = u"1/3";
}  // namespace screens::WidgetNames

namespace {

using namespace screens;
namespace N = screens::WidgetNames;

constexpr u32 ROOT = 56, CHAIN = 40, HOSTED = 124;
constexpr u32 BYTE_DONE = 172, BYTE_STARTED = 175;
constexpr u32 INDICATOR = 176, ANIMATION = 188, ANIMATED = 192, TARGET = 196;
constexpr u32 HOST_SIZE = 124, HOST_WIDTH = 112, HOST_HEIGHT = 116, HOST_WORLD = 108;
constexpr u32 ELEMENT_VISIBLE = 84;
constexpr float kAnimatedInit = 0.0f;
constexpr float kSubtreeValue = 1.0f;

// Converting NaN or an out-of-range float to an integer is undefined in C++, so both are settled
// before the cast: NaN gives 0, 3e9 gives 2147483647, and 479.9 is cut to 479.
s32 to_int(float v) {
    if (v != v) return 0;
    // The bound is 2147483648 because float can hold it exactly, while 2147483647 would round up
    // to it.
    if (v >= 2147483648.0f) return 2147483647;
    if (v <= -2147483648.0f) return s32(0x80000000u);
    return s32(v);
}

// Returns a counted reference that the caller must release, empty if the container is null. Type 0
// skips the cast and accepts an element of whatever type.
SharedPtr below(u32 container, const char16_t* name, u32 type, u32 sp) {
    if (!container) return uielem::empty_shared(sp);
    SharedPtr found = find_below(container, name, sp);
    if (!type) return found;
    SharedPtr typed = cast_element(found, type, sp);
    shared_release(found, sp);
    return typed;
}

void show(const SharedPtr& e, u8 on) {
    if (e.obj) ref<u8>(e.obj + ELEMENT_VISIBLE) = on;
}

}  // namespace

// PanelHostScreen constructor (storage, name, ancestors or null, bound element).
GUEST_FN(f_000f1e08) {
    const u32 w = r0;
    f_000e993c(w, r1, r2, r3, sp);
    // Written after f_000e993c has run on the same storage, so this table is the one left in word
    // 0; give_options_the_world recognises the screen by it.
    ref<u32>(w) = gaddr(vt_PanelHostScreen);
    // Plain assignment, since the fresh storage holds no reference to release. It must come before
    // the indicator step below, which releases whatever this field held.
    ref<SharedPtr>(w + INDICATOR) = uielem::empty_shared(sp);
    ref<float>(w + ANIMATED) = kAnimatedInit;
    ref<u8>(w + BYTE_STARTED) = 1;
    ref<s32>(w + ANIMATION) = 0;
    ref<s32>(w + TARGET) = 0;
    const u32 root = ref<SharedPtr>(w + ROOT).obj;
    SharedPtr host_element = below(root, N::kHost, 0, sp);
    WString name = make_wstring(N::kPanelHostName, sp);
    const u32 host = allocate_widget(HOST_SIZE, sp);
    if (host) f_000f1424(host, gaddr(&name), w + CHAIN, gaddr(&host_element), StackArgs(sp, {w}).sp);
    SharedPtr held = own_widget(host, sp);
    free_wstring(name, sp);
    float rect[4] = {};
    f_000da2c0(gaddr(rect), w, 0, 0, sp);
    if (host) ref<s32>(host + HOST_WIDTH) = to_int(rect[2]);
    f_000da2c0(gaddr(rect), w, 0, 0, sp);
    if (host) ref<s32>(host + HOST_HEIGHT) = to_int(rect[3]);
    SharedPtr& hosted = ref<SharedPtr>(w + HOSTED);
    // The old reference moves to a local and is released only after the new one is stored, so the
    // field never names a released host. If allocation failed and the field is empty, both are
    // null and nothing happens.
    if (hosted.obj != held.obj) {
        SharedPtr old = hosted;
        shared_copy(hosted, held);
        shared_release(old, sp);
    }
    shared_release(held, sp);
    if (root)
        if (const u32 list = ref<UiContainer>(root).layout.ptr.obj)
            f_0031b770(list, fbits(kSubtreeValue), 0, 0, sp);
    show(host_element, 0);
    // Each lookup searches inside the previous result, so one missing element leaves the rest
    // empty and the final show does nothing.
    SharedPtr outer = below(root, N::kPanelHostOuter, UiType::Container, sp);
    SharedPtr middle = below(outer.obj, N::kPanelHostMiddle, UiType::Container, sp);
    SharedPtr inner = below(middle.obj, N::kPanelHostInner, UiType::Container, sp);
    show(inner, 1);
    SharedPtr indicator = below(root, N::kIndicator, UiType::Text, sp);
    if (indicator.obj) {
        SharedPtr old = ref<SharedPtr>(w + INDICATOR);
        shared_copy(ref<SharedPtr>(w + INDICATOR), indicator);
        shared_release(old, sp);
        show(indicator, 1);
        WString first = make_wstring(N::kPanelHostFirstPage, sp);
        f_0032222c(indicator.obj, gaddr(&first), 0, 0, sp);
        free_wstring(first, sp);
    }
    ref<u8>(w + BYTE_DONE) = 1;
    // Drops only the local references; the indicator stays held through the count its field took
    // above.
    for (SharedPtr* p : {&indicator, &inner, &middle, &outer, &host_element}) shared_release(*p, sp);
    return ret(w);
}

void screens::give_options_the_world(u32 screen, u32 world, u32 sp) {
    SharedPtr list = find_screen_widget(screen, MenuNames::kOptionsList, sp);
    // The exact table check must precede the read at HOSTED, because that offset is known to hold
    // a host only in this class. The world is stored as a bare address with no reference taken, so
    // the caller must keep it alive or replace it.
    if (list.obj && ref<u32>(list.obj) == gaddr(vt_PanelHostScreen))
        if (const u32 host = ref<SharedPtr>(list.obj + HOSTED).obj) ref<u32>(host + HOST_WORLD) = world;
    shared_release(list, sp);
}
