// Scroll screens: the row metrics of the unlock entry list (its content height and the rows that
// the current scroll offset can show), and the options screen's three pages side by side, turned
// by a drag of 50 units with an animation, a page-turn sound and a page number.
#include <cmath>

#include "game/core/types.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace screens::WidgetNames {
const char16_t kPageTemplate[] = u"{0}/3";
const char16_t kPageTurnSounds[4][16] = {u"page_next_1", u"page_next_2", u"page_prev_0", u"page_prev_1"};
}  // namespace screens::WidgetNames

namespace {

using namespace screens;

constexpr u32 SCREEN_CONTENT = 124, FLING_X = 140, OFFSET_X = 156, OFFSET_Y = 160;
constexpr u32 LIST_ROWS = 92, ROW_GROUP_A = 192;
constexpr u32 ROW_BOUNDS_W = 76, ROW_BOUNDS_H = 80;
constexpr u32 ELEMENT_RECT = 12;
constexpr u32 HOST_INDICATOR = 176, HOST_ANIMATION = 188, HOST_ANIMATED = 192, HOST_TARGET = 196;
constexpr s32 ANIM_NONE = 0, ANIM_NEXT = 1, ANIM_PREVIOUS = 2;
constexpr s32 TURN_DISTANCE = 50;
constexpr s32 KIND_TICK = 10;
constexpr float kPageRounding = 0.5f;  // K: a page is reached past half its width
constexpr float kTurnFling = 0.0f;     // the fling speed once a page turn starts

struct Rect4 {
    float x, y, w, h;
};

s32 to_int(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return 2147483647;
    if (v <= -2147483648.0f) return s32(0x80000000u);
    return s32(v);
}

Rect4 rect_of(u32 widget, u32 sp) {
    Rect4 r{};
    f_000da2c0(gaddr(&r), widget, 0, 0, sp);
    return r;
}

const ObjectVector& rows(u32 list) { return ref<ObjectVector>(list + LIST_ROWS); }
u32 row_count(u32 list) { return (rows(list).end - rows(list).begin) / sizeof(SharedSlot); }

// The height of the first row's group A element within the row's bounds; 0 without rows.
s32 row_height(u32 list, u32 sp) {
    if (!row_count(list)) return 0;
    const u32 row = ref<SharedPtr>(rows(list).begin).obj;
    const u32 element = row ? ref<SharedPtr>(row + ROW_GROUP_A).obj : 0;
    if (!element) return 0;
    float r[4] = {};
    call_ind(
        uielem::slot_of(element, ELEMENT_RECT), gaddr(r), element, fbits(0.0f), fbits(0.0f),
        StackArgs(sp, {fbits(ref<float>(row + ROW_BOUNDS_W)), fbits(ref<float>(row + ROW_BOUNDS_H))}).sp);
    return to_int(r[3]);
}

// The screen's content as an unlock entry list (0 when it is not one).
u32 entry_list(u32 screen, u32 sp) {
    const u32 content = ref<SharedPtr>(screen + SCREEN_CONTENT).obj;
    if (!content) return 0;
    return (lo32(vcall(content, WidgetSlot::IsA, screens::WidgetTypeId::UnlockEntryList, 0, 0, sp)) & 0xFF)
               ? content
               : 0;
}

u32 first_visible(u32 screen, u32 sp) {
    const u32 list = entry_list(screen, sp);
    if (!list) return 0;
    const s32 h = row_height(list, sp);
    const s32 n = s32(row_count(list));
    s32 idx = h > 0 ? -ref<s32>(screen + OFFSET_Y) / h : 0;
    if (idx > n - 1) idx = n - 1;
    if (idx < 0) idx = 0;
    return rows(list).begin + u32(idx) * sizeof(SharedSlot);
}

struct Pages {
    Rect4 r;
    s32 half;
    s32 t;
};
// The pages lie at 0, half and 2 x half; t is the page the offset is nearest to.
Pages pages(u32 host, u32 sp) {
    Pages p{rect_of(host, sp), 0, 0};
    const u32 content = ref<SharedPtr>(host + SCREEN_CONTENT).obj;
    const s32 width = content ? s32(lo32(vcall(content, WidgetSlot::ContentWidth, 0, 0, 0, sp))) : 0;
    p.half = to_int(p.r.w - float(width)) / 2;
    if (p.half != 0)
        p.t = to_int(std::ceil(float(ref<s32>(host + OFFSET_X)) / float(p.half) - kPageRounding));
    return p;
}
s32 page_of(const Pages& p) { return p.half ? (p.half * p.t) / p.half : 0; }

void start_turn(u32 host, s32 direction, s32 target, u32 sound, u32 sp) {
    ref<float>(host + FLING_X) = kTurnFling;
    ref<s32>(host + HOST_ANIMATION) = direction;
    ref<float>(host + HOST_ANIMATED) = float(ref<s32>(host + OFFSET_X));
    ref<s32>(host + HOST_TARGET) = target;
    WString name = make_wstring(WidgetNames::kPageTurnSounds[sound], sp);
    f_001c9edc(gaddr(&name), 0, 0, 0, sp);
    free_wstring(name, sp);
}

}  // namespace

// Content height of the unlock entry list (list): rows x the first row's height.
GUEST_FN(f_000e3290) { return ret(u32(s32(row_count(r0)) * row_height(r0, sp))); }

// First visible row (screen): the entry the vertical offset has scrolled to.
GUEST_FN(f_000e3304) { return ret(first_visible(r0, sp)); }

// End of the visible rows (screen): as many rows after the first as the screen's height holds.
GUEST_FN(f_000e3464) {
    const u32 first = first_visible(r0, sp);
    const u32 list = entry_list(r0, sp);
    if (!list) return ret(first);
    const s32 h = row_height(list, sp);
    s32 n = h > 0 ? to_int(std::ceil(rect_of(r0, sp).h / float(h))) : 0;
    if (n < 0) n = 0;
    const u32 left = (rows(list).end - first) / sizeof(SharedSlot);
    return ret(first + std::min(u32(n), left) * sizeof(SharedSlot));
}

// Paged screen HandleEvent (screen, event, passed on): an animation runs on ticks and holds every
// other event; otherwise the scroll base handles the event, and a drag of 50 units from a page's
// position turns to the neighbouring page. A content not wider than the screen has one page.
GUEST_FN(f_000e3880) {
    const u32 s = r0, event = r1;
    const Pages p = pages(s, sp);
    if (ref<s32>(s + HOST_ANIMATION) != ANIM_NONE) {
        if (ref<s32>(event + 4) != KIND_TICK) return ret(0);
        const float display_w = float(s32(lo32(f_00370f5c(0, 0, 0, 0, sp))));
        const float d = float(ref<s32>(event + 8));
        float& animated = ref<float>(s + HOST_ANIMATED);
        const s32 target = ref<s32>(s + HOST_TARGET);
        s32& offset = ref<s32>(s + OFFSET_X);
        // Without a display size the turn has no speed: it ends at once rather than never.
        if (!(display_w > 0.0f)) {
            offset = target;
            ref<s32>(s + HOST_ANIMATION) = ANIM_NONE;
            return ret(0);
        }
        const float speed = p.r.w / display_w;
        if (ref<s32>(s + HOST_ANIMATION) == ANIM_NEXT) {
            animated -= speed * d;
            offset = to_int(animated);
            if (offset <= target) offset = target, ref<s32>(s + HOST_ANIMATION) = ANIM_NONE;
        } else {
            animated += speed * d;
            offset = to_int(animated);
            if (offset >= target) offset = target, ref<s32>(s + HOST_ANIMATION) = ANIM_NONE;
        }
        return ret(0);
    }
    const s32 before = ref<s32>(s + OFFSET_X);
    const u64 result = f_000da908(s, event, r2, 0, sp);
    if (p.half == 0) return result;
    const s32 page = page_of(p);
    const s32 h = p.half * p.t - before;
    if (page == 0 && h >= TURN_DISTANCE)
        start_turn(s, ANIM_NEXT, p.half, 0, sp);
    else if (page == 1 && h >= TURN_DISTANCE)
        start_turn(s, ANIM_NEXT, 2 * p.half, 1, sp);
    else if (page == 1 && h <= -TURN_DISTANCE)
        start_turn(s, ANIM_PREVIOUS, 0, 2, sp);
    else if (page == 2 && h <= -TURN_DISTANCE)
        start_turn(s, ANIM_PREVIOUS, p.half, 3, sp);
    return result;
}

// Paged screen Draw (screen, draw arguments): the page number, then the base's draw.
GUEST_FN(f_000e4560) {
    const Pages p = pages(r0, sp);
    const s32 page = page_of(p);
    const s32 n = page <= 0 ? 1 : page == 1 ? 2 : 3;
    if (const u32 indicator = ref<SharedPtr>(r0 + HOST_INDICATOR).obj) {
        WString text = make_wstring(WidgetNames::kPageTemplate, sp);
        f_000dbcdc(gaddr(&text), 0, gaddr(&n), 0, sp);
        f_0032222c(indicator, gaddr(&text), 0, 0, sp);
        free_wstring(text, sp);
    }
    return f_000dbac4(r0, r1, r2, r3, sp);
}
