// The milestone picture viewer: an available milestone item opens its picture, which grows from
// the thumbnail's rectangle to the item's bounds, stays open above the list until one of the
// screen's close names shrinks it back, and can be exported while open. The screen keeps the open
// item and tells its listener when a picture opens and closes.
#include <cmath>

#include "game/screens/image_export.h"
#include "game/screens/milestone_names.h"
#include "game/screens/panel_layout.h"
#include "game/screens/widget_classes.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace screens::WidgetNames {
const char16_t kViewerOpened[] = u"milestone_opened";
const char16_t kViewerClosed[] = u"milestone_closed";
const char16_t kViewerClose[] = u"milestone_close";
const char16_t kViewerBack[] = u"milestone_back";
const char16_t kViewerExport[] = u"milestone_save";
const char16_t kViewerTapSound[] = u"milestone_tap";
const char16_t kViewerCaption[] = u"milestone_caption";
const char16_t kViewerCaptionText[] = u"";
const char16_t kViewerLockedKey[] = u"MENU_MILESTONE_REQUIRED";
}  // namespace screens::WidgetNames

namespace screens {
// The member operation the export's completion calls on the item: it starts the closing.
GUEST_TABLE(g_milestone_item_members, f_000d76bc);
}  // namespace screens

namespace {

using namespace screens;
namespace N = screens::WidgetNames;

constexpr float kViewerDuration = 300.0f;  // T, ms
constexpr float kViewerTarget = 0.0f;      // L0

// Item fields.
constexpr u32 ITEM_OWNER = 192, ITEM_REQUEST = 244, ITEM_STATE = 256, ITEM_START = 260, ITEM_RECT = 276,
              ITEM_SPEED = 292, ITEM_TEXTURE = 308, ITEM_PICTURE = 320, ITEM_AVAILABLE = 340,
              ITEM_REQUIRED = 344, ITEM_SCENE = 348;
constexpr u32 LIST_SCREEN = 92;
// Screen fields.
constexpr u32 SCREEN_STATE = 176, SCREEN_ITEM = 180, SCREEN_OVERLAY = 184;
constexpr u32 BUTTON_STATE = 100, NOTIFY = 4, LISTENER = 8, EVENT_NAME = 8, EVENT_BYTES = 32;
constexpr u32 REQUEST_BYTES = sizeof(ImageExportRequest);

enum ViewerState : s32 { Closed = 0, Opening = 1, Open = 2, Closing = 3, Exporting = 4 };

float& f(u32 w, u32 offset) { return ref<float>(w + offset); }
s32& state(u32 item) { return ref<s32>(item + ITEM_STATE); }

u32 screen_of(u32 item) {
    const u32 list = ref<u32>(item + ITEM_OWNER);
    return list ? ref<u32>(list + LIST_SCREEN) : 0;
}

void show_overlay(u32 screen, u8 visible) {
    if (const u32 e = ref<SharedPtr>(screen + SCREEN_OVERLAY).obj) ref<UiElement>(e).visible = visible;
}

// A kind-1009 notification with the name to the screen's listener.
void notify(u32 screen, const char16_t* name, u32 sp) {
    const u32 listener = ref<u32>(screen + LISTENER);
    if (!listener || !ref<u8>(screen + NOTIFY)) return;
    alignas(8) u8 event[EVENT_BYTES] = {};
    WString text = make_wstring(name, sp);
    f_000c9c70(gaddr(event), gaddr(&text), 0, 0, sp);
    free_wstring(text, sp);
    vcall(listener, WidgetSlot::HandleEvent, gaddr(event), 0, 0, sp);
    free_wstring(ref<WString>(gaddr(event) + EVENT_NAME), sp);
}

// The slot := an empty pointer; the old object released through `release`.
void clear_slot(u32 w, u32 offset, fn_t release, u32 sp) {
    SharedPtr& slot = ref<SharedPtr>(w + offset);
    if (!slot.obj) return;
    SharedPtr old = slot;
    slot = empty_element(sp);
    release(gaddr(&old), 0, 0, 0, sp);
}

SharedPtr load_scene(u32 item, u32 sp) {
    SharedPtr loaded{0, 0};
    f_0035c844(gaddr(&loaded), item + ITEM_SCENE, 0, 0, sp);
    return loaded;
}

// One edge towards its target by e x speed: false when it is there already. A step that cannot
// bring it closer (no speed) puts it on the target, so that every wait ends.
bool approach(float& edge, float target, float step) {
    if (edge == target || std::isnan(edge)) return false;
    if (!(step > 0.0f)) {
        edge = target;
        return true;
    }
    edge = edge < target ? std::fmin(edge + step, target) : std::fmax(edge - step, target);
    return true;
}

// The opening's edges, in the order left, top, right, bottom; true when the bottom moved.
bool open_step(u32 item, float e, bool& moved) {
    float* rect = &f(item, ITEM_RECT);
    const float* speed = &f(item, ITEM_SPEED);
    const auto& w = ref<WidgetBase>(item);
    // Left goes to L0 from either side.
    if (rect[0] != kViewerTarget) {
        moved = true;
        const float step = std::fabs(e * speed[0]);
        approach(rect[0], kViewerTarget, step);
    }
    if (rect[1] > 0.0f) moved |= approach(rect[1], kViewerTarget, e * speed[1]);
    if (rect[2] < w.parent[2]) moved |= approach(rect[2], w.parent[2], e * speed[2]);
    if (rect[3] < w.parent[3]) {
        approach(rect[3], w.parent[3], e * speed[3]);
        return true;
    }
    return false;
}

bool close_step(u32 item, float e, bool& moved) {
    float* rect = &f(item, ITEM_RECT);
    const float* start = &f(item, ITEM_START);
    const float* speed = &f(item, ITEM_SPEED);
    if (rect[0] < start[0]) moved |= approach(rect[0], start[0], std::fabs(e * speed[0]));
    if (rect[1] < start[1]) moved |= approach(rect[1], start[1], std::fabs(e * speed[1]));
    if (rect[2] > start[2]) moved |= approach(rect[2], start[2], std::fabs(e * speed[2]));
    if (rect[3] > start[3]) {
        approach(rect[3], start[3], std::fabs(e * speed[3]));
        return true;
    }
    return false;
}

void set_caption(u32 item, u32 sp) {
    WString caption = make_wstring(N::kViewerCaptionText, sp);
    if (!ref<u8>(item + ITEM_AVAILABLE)) {
        free_wstring(caption, sp);
        caption = localised(N::kViewerLockedKey, sp);
        f_000dbcdc(gaddr(&caption), 0, item + ITEM_REQUIRED, 0, sp);
    }
    const u32 root = ref<WidgetBase>(item).container.ptr.obj;
    if (root && ref<UiContainer>(root).layout.ptr.obj)
        f_0031a66c(ref<UiContainer>(root).layout.ptr.obj, gaddr(N::kViewerCaption), gaddr(&caption), 0, sp);
    free_wstring(caption, sp);
}

}  // namespace

// Open (item): only an available picture opens; it loads, makes its export request and starts
// growing from the thumbnail.
GUEST_FN(f_000e4ecc) {
    const u32 item = r0;
    if (!ref<u8>(item + ITEM_AVAILABLE)) return ret(item);
    SharedPtr loaded = load_scene(item, sp);
    CallbackHolder done{};
    done.manager = gaddr(vt_PanelHostChange) | CALLBACK_PLAIN;
    done.storage[0] = g_milestone_item_members[0];
    done.storage[1] = 0;
    done.storage[2] = item;
    const u32 request = allocate_widget(REQUEST_BYTES, sp);
    if (request) f_000f8db0(request, gaddr(&loaded.obj), item + ITEM_PICTURE, gaddr(&done), sp);
    // The request has no table of its own: its block does not dispose of it, and every release of
    // it goes through the image-request release, which takes it apart member by member.
    SharedPtr held = empty_element(sp);
    held.obj = request;
    SharedPtr old = ref<SharedPtr>(item + ITEM_REQUEST);
    ref<SharedPtr>(item + ITEM_REQUEST) = held;
    f_000d9878(gaddr(&old), 0, 0, 0, sp);
    callback_destroy(done, sp);
    shared_release(loaded, sp);
    for (u32 i = 0; i < 4; ++i) f(item, ITEM_RECT + 4 * i) = f(item, ITEM_START + 4 * i);
    state(item) = Opening;
    if (const u32 screen = screen_of(item)) f_000e4d70(screen, item, 0, 0, sp);
    return ret(item);
}

// Picture opened (screen, item).
GUEST_FN(f_000e4d70) {
    ref<u32>(r0 + SCREEN_ITEM) = r1;
    ref<s32>(r0 + SCREEN_STATE) = Opening;
    notify(r0, N::kViewerOpened, sp);
    return ret(r0);
}

// Picture closed (screen).
GUEST_FN(f_000e4744) {
    ref<u32>(r0 + SCREEN_ITEM) = 0;
    ref<s32>(r0 + SCREEN_STATE) = Closed;
    notify(r0, N::kViewerClosed, sp);
    return ret(r0);
}

// HandleEvent (item, event, word): the button's own handling first; ticks move the edges while
// the picture opens or closes.
GUEST_FN(f_000e4990) {
    const u32 item = r0;
    const auto& e = ref<UiInputEvent>(r1);
    if (e.kind == UiEventKind::Up && ref<u8>(item + ITEM_AVAILABLE) && ref<s32>(item + BUTTON_STATE) == 1) {
        WString sound = make_wstring(N::kViewerTapSound, sp);
        f_001c9edc(gaddr(&sound), 0, 0, 1, sp);
        free_wstring(sound, sp);
    }
    if (lo32(f_000d9be0(item, r1, r2, 0, sp)) & 0xFF) return ret(1);
    if (e.kind != UiEventKind::Tick) return ret(0);
    const float ms = float(e.x);
    bool moved = false;
    if (state(item) == Opening) {
        if (open_step(item, ms, moved)) return ret(0);
        if (!moved) {
            if (const u32 screen = screen_of(item)) {
                show_overlay(screen, 1);
                ref<s32>(screen + SCREEN_STATE) = Open;
            }
            state(item) = Open;
        }
    } else if (state(item) == Closing) {
        if (close_step(item, ms, moved)) return ret(0);
        if (!moved) f_000e489c(item, 0, 0, 0, sp);
    }
    return ret(0);
}

// Finish closing (item): the picture's texture and request go, the screen hears of it.
GUEST_FN(f_000e489c) {
    const u32 item = r0;
    clear_slot(item, ITEM_TEXTURE, f_00065858, sp);
    clear_slot(item, ITEM_REQUEST, f_000d9878, sp);
    if (const u32 screen = screen_of(item)) f_000e4744(screen, 0, 0, 0, sp);
    state(item) = Closed;
    return ret(item);
}

// Named notification while a picture is open (screen, event): the close names and the export.
GUEST_FN(f_000e50d8) {
    const u32 screen = r0;
    const WString& name = ref<WString>(r1 + EVENT_NAME);
    const u32 item = ref<u32>(screen + SCREEN_ITEM);
    const bool close = same_text(name, N::kViewerClose) || same_text(name, N::kViewerBack);
    const bool save = !close && same_text(name, N::kViewerExport);
    if (!close && !save) return ret(0);
    if (item) {
        state(item) = close ? Closing : Exporting;
        if (save) {
            // The export's completion starts the closing; without a request there is nothing to
            // wait for.
            if (const u32 request = ref<SharedPtr>(item + ITEM_REQUEST).obj)
                f_000f8990(request, 0, 0, 0, sp);
            else
                state(item) = Closing;
        }
    }
    ref<s32>(screen + SCREEN_STATE) = Closing;
    show_overlay(screen, 0);
    return ret(1);
}

// Draw (item, renderer, word, x; y on the stack): the picture while it is shown, else the
// thumbnail, whose rectangle becomes the picture's start; then the caption.
GUEST_FN(f_000e416c) {
    const u32 item = r0, renderer = r1;
    const float x = asf(r3), y = asf(stack_arg(sp, 0));
    if (state(item) != Closed) {
        SharedPtr& texture = ref<SharedPtr>(item + ITEM_TEXTURE);
        if (!texture.obj) {
            SharedPtr loaded = load_scene(item, sp);
            SharedPtr found{0, 0};
            f_0035a77c(gaddr(&found), loaded.obj, item + ITEM_PICTURE, 0, sp);
            SharedPtr old = texture;
            texture = found;
            f_00065858(gaddr(&old), 0, 0, 0, sp);
            shared_release(loaded, sp);
        }
        if (texture.obj)
            f_003570f0(renderer, gaddr(&texture), fbits(f(item, ITEM_RECT)), fbits(f(item, ITEM_RECT + 4)),
                       StackArgs(sp, {fbits(f(item, ITEM_RECT + 8)), fbits(f(item, ITEM_RECT + 12))}).sp);
    } else {
        const u32 root = ref<WidgetBase>(item).container.ptr.obj;
        if (root && ref<UiContainer>(root).layout.ptr.obj)
            f_003198d8(ref<UiContainer>(root).layout.ptr.obj, renderer, r2, r3,
                       StackArgs(sp, {stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2), 255}).sp);
        float rect[4] = {};
        f_000da134(gaddr(rect), item, 0, 0, sp);
        const float left = rect[0] + x, top = rect[1] + y;
        const float start[4] = {left, top, left + rect[2], top + rect[3]};
        s32 width = 0, height = 0;
        display_size(width, height, sp);
        for (u32 i = 0; i < 4; ++i) f(item, ITEM_START + 4 * i) = start[i];
        f(item, ITEM_SPEED) = start[0] / kViewerDuration;
        f(item, ITEM_SPEED + 4) = start[1] / kViewerDuration;
        f(item, ITEM_SPEED + 8) = (float(width) - start[2]) / kViewerDuration;
        f(item, ITEM_SPEED + 12) = (float(height) - start[3]) / kViewerDuration;
        clear_slot(item, ITEM_TEXTURE, f_00065858, sp);
    }
    set_caption(item, sp);
    return ret(item);
}
