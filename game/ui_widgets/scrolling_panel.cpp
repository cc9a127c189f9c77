// The scrolling panel: a content widget seen through a window, dragged by a finger, coasting with
// friction after release, springing back when pulled past its ends, with its scroll bars, its
// drawing under a clip, its point test and the subclasses built on it.
#include <cmath>

#include "game/ui_widgets/widget_layout.h"
#include "protos.h"

s32 g_panel_last_down_y = -1000;
u8 g_panel_tap;
u8 g_panel_release_byte;

namespace {

// Fields of the panel past the widget base.
constexpr u32 H_BAR = 100, V_BAR = 112, CONTENT = 124;
constexpr u32 DRAGGING = 136, VEL_X = 140, VEL_Y = 144, LAST_X = 148, LAST_Y = 152;
constexpr u32 OFF_X = 156, OFF_Y = 160, PREV_X = 164, PREV_Y = 168;
constexpr u32 MAY_CAPTURE = 172, CAPTURED = 173, GESTURE_POINTER = 174, CENTRED = 175;
// Scroll-bar fields.
constexpr u32 BAR_POSITION = 116, BAR_SIZE_X = 120, BAR_SIZE_Y = 124;
// Subclass fields.
constexpr u32 MODE = 176, MODE_WIDGET = 180, MODE_ELEMENT = 184, SIDE_A = 196, SIDE_B = 208;

constexpr u8 NO_POINTER = 255;
constexpr s32 TAP_RANGE = 9;
constexpr s32 NO_DOWN = -1000;

// The panel's literals.
constexpr float kStop = 0.0f;  // a stopped velocity
constexpr float kPositiveStop = 0.01f, kNegativeStop = -0.01f;
constexpr double kFriction = 0.01;  // velocity lost per unit of velocity and of elapsed time
constexpr float kSpringZero = 0.0f, kSpringDivisor = 40.0f;
constexpr float kPositive = 1.0f, kNegative = -1.0f;
constexpr float kThumbMax = 1.0f, kThumbMin = 0.05f, kThumbDefault = 0.0f;
constexpr float kCentre = 0.5f;
constexpr float kPageBias = 0.5f;

template <typename T>
T& field(u32 panel, u32 offset) {
    return ref<T>(panel + offset);
}
u32 content(u32 panel) { return ref<SharedPtr>(panel + CONTENT).obj; }
s32 content_width(u32 panel, u32 sp) {
    return s32(lo32(vcall(content(panel), WidgetSlot::ContentWidth, 0, 0, 0, sp)));
}
s32 content_height(u32 panel, u32 sp) {
    return s32(lo32(vcall(content(panel), WidgetSlot::ContentHeight, 0, 0, 0, sp)));
}

struct Rect4 {
    float x, y, w, h;
};

Rect4 window(u32 panel, bool centring, u32 sp) {
    Rect4 r{};
    f_000da2c0(gaddr(&r), panel, 0, 0, sp);
    if (centring && field<u8>(panel, CENTRED)) r.x = (ref<WidgetBase>(panel).parent[2] - r.w) * kCentre;
    return r;
}

bool inside(const Rect4& r, s32 x, s32 y, u32 sp) {
    return lo32(f_000d7be8(gaddr(&r), fbits(float(x)), fbits(float(y)), 0, sp)) & 0xFF;
}

// Offers the event to the content in content coordinates when it falls on the content (the first
// column and row excluded); true when the content consumed it.
bool offer_to_content(u32 panel, const UiInputEvent& e, s32 kind, const Rect4& w, bool* offered, u32 sp) {
    const s32 cx = arm_f2iz(float(e.x - field<s32>(panel, OFF_X)) - w.x);
    const s32 cy = arm_f2iz(float(e.y - field<s32>(panel, OFF_Y)) - w.y);
    if (offered) *offered = false;
    if (!(cx > 0 && cx < content_width(panel, sp) && cy > 0 && cy < content_height(panel, sp))) return false;
    if (offered) *offered = true;
    UiInputEvent local{e.vtable, kind, cx, cy, e.pointer, e.extra};
    return lo32(vcall(content(panel), WidgetSlot::HandleEvent, gaddr(&local), 0, 0, sp)) & 0xFF;
}

void spring(u32 panel, s32 content_size, float window_size, u32 offset, u32 velocity, u32 sp) {
    StackArgs st(sp, {panel + velocity});
    f_000d7368(panel, fbits(float(content_size)), fbits(window_size), fbits(float(field<s32>(panel, offset))),
               st.sp);
}

void friction(float& v, s32 t) {
    const float f = float(double(std::fabs(v)) * kFriction * double(t));
    if (v > 0) {
        const float n = v - f;
        v = n > kPositiveStop ? n : kStop;
    } else if (v < 0) {
        const float n = v + f;
        v = n < kNegativeStop ? n : kStop;
    }
}

uint64_t tick(u32 panel, const UiInputEvent& e, const Rect4& w, u32 sp) {
    const s32 t = e.x;
    vcall(content(panel), WidgetSlot::HandleEvent, gaddr(&e), 0, 0, sp);
    float& vx = field<float>(panel, VEL_X);
    float& vy = field<float>(panel, VEL_Y);
    if (!field<u8>(panel, DRAGGING)) {
        spring(panel, content_height(panel, sp), w.h, OFF_Y, VEL_Y, sp);
        spring(panel, content_width(panel, sp), w.w, OFF_X, VEL_X, sp);
        field<s32>(panel, OFF_Y) -= arm_f2iz(float(t) * vy);
        field<s32>(panel, OFF_X) -= arm_f2iz(float(t) * vx);
    } else {
        // While dragging the ticks measure the velocity (a zero time gives an infinite or NaN
        // velocity, which the conversions saturate or turn into 0).
        vy = float(field<s32>(panel, PREV_Y) - field<s32>(panel, OFF_Y)) / float(t);
        field<s32>(panel, PREV_Y) = field<s32>(panel, OFF_Y);
        vx = float(field<s32>(panel, PREV_X) - field<s32>(panel, OFF_X)) / float(t);
        field<s32>(panel, PREV_X) = field<s32>(panel, OFF_X);
    }
    friction(vy, t);
    friction(vx, t);
    f_000da6b8(panel, 0, 0, 0, sp);
    return ret(0);
}

// One bar: its thumb size and position from the overflow of the content.
void update_bar(u32 bar, u32 size_field, float content_size, float window_size, s32 overflow, s32 offset,
                u32 sp) {
    float size = window_size / content_size;
    if (std::isnan(size) || size >= kThumbMax)
        size = kThumbMax;
    else if (size <= 0)
        size = kThumbMin;
    float p = kThumbDefault;
    if (overflow > 0) {
        s32 o = offset > 0 ? 0 : offset;
        if (o < -overflow) o = -overflow;
        p = -float(o) / float(overflow);
    }
    ref<float>(bar + size_field) = size;
    f_000da614(bar, 0, 0, 0, sp);
    ref<float>(bar + BAR_POSITION) = p;
    f_000da614(bar, 0, 0, 0, sp);
}

void store_rect(u32 panel, u32 x, u32 y, u32 w, u32 h) {
    float* r = ref<WidgetBase>(panel).parent;
    r[0] = asf(x);
    r[1] = asf(y);
    r[2] = asf(w);
    r[3] = asf(h);
}

uint64_t set_rect_of(u32 widget, u32 x, u32 y, u32 w, u32 h, u32 sp) {
    StackArgs st(sp, {h});
    return vcall(widget, WidgetSlot::SetRect, x, y, w, st.sp);
}

// The page number test: m = (half x l) / half with the run-time's division.
s32 page_value(u32 panel, u32 sp) {
    const Rect4 w = window(panel, false, sp);
    const s32 e = arm_f2iz(w.w - float(content_width(panel, sp)));
    const s32 half = s32(lo32(f_00035fec(u32(e), 2, 0, 0, sp)));
    const s32 l = arm_f2iz(std::ceil(float(field<s32>(panel, OFF_X)) / float(half) - kPageBias));
    return s32(lo32(f_00035fec(u32(half * l), u32(half), 0, 0, sp)));
}

}  // namespace

// HandleEvent of the panel (panel, event) -> consumed.
GUEST_FN(f_000da908) {
    const u32 panel = r0;
    const UiInputEvent& e = ref<UiInputEvent>(r1);
    const Rect4 w = window(panel, true, sp);
    switch (e.kind) {
        case UiEventKind::Tick:
            return tick(panel, e, w, sp);
        case UiEventKind::Down:
            field<u8>(panel, GESTURE_POINTER) = u8(e.pointer);
            g_panel_last_down_y = e.y;
            if (inside(w, e.x, e.y, sp)) {
                field<float>(panel, VEL_X) = kStop;
                field<float>(panel, VEL_Y) = kStop;
                if (offer_to_content(panel, e, UiEventKind::Down, w, nullptr, sp) &&
                    field<u8>(panel, MAY_CAPTURE)) {
                    field<u8>(panel, CAPTURED) = 1;
                    return ret(0);
                }
            }
            field<s32>(panel, LAST_X) = e.x;
            field<s32>(panel, LAST_Y) = e.y;
            return ret(0);
        case UiEventKind::Move: {
            if (e.pointer != s32(s8(field<u8>(panel, GESTURE_POINTER))) || !ref<WidgetBase>(panel).enabled)
                return ret(0);
            if (!inside(w, e.x, e.y, sp)) return ret(0);
            if (offer_to_content(panel, e, UiEventKind::Move, w, nullptr, sp) &&
                field<u8>(panel, MAY_CAPTURE)) {
                field<u8>(panel, CAPTURED) = 1;
                return ret(1);
            }
            if (field<u8>(panel, CAPTURED)) return ret(1);
            field<u8>(panel, DRAGGING) = 1;
            if (field<s32>(panel, LAST_X) == -1 && field<s32>(panel, LAST_Y) == -1) {
                field<s32>(panel, LAST_X) = e.x;
                field<s32>(panel, LAST_Y) = e.y;
            }
            field<s32>(panel, OFF_X) += e.x - field<s32>(panel, LAST_X);
            field<s32>(panel, OFF_Y) += e.y - field<s32>(panel, LAST_Y);
            field<s32>(panel, LAST_X) = e.x;
            field<s32>(panel, LAST_Y) = e.y;
            if (!(float(content_width(panel, sp)) > w.w)) field<s32>(panel, OFF_X) = 0;
            if (!(float(content_height(panel, sp)) > w.h)) field<s32>(panel, OFF_Y) = 0;
            return ret(1);
        }
        case UiEventKind::Up: {
            field<u8>(panel, GESTURE_POINTER) = NO_POINTER;
            const s32 dy = e.y - g_panel_last_down_y;
            g_panel_tap = (dy < 0 ? -dy : dy) <= TAP_RANGE;
            g_panel_last_down_y = NO_DOWN;
            bool consumed = false;
            if (inside(w, e.x, e.y, sp))
                consumed = offer_to_content(panel, e, UiEventKind::Up, w, nullptr, sp);
            if (field<u8>(panel, CAPTURED)) field<u8>(panel, CAPTURED) = 0;
            if (!(consumed && field<u8>(panel, MAY_CAPTURE))) {
                field<s32>(panel, LAST_X) = -1;
                field<s32>(panel, LAST_Y) = -1;
                field<u8>(panel, DRAGGING) = 0;
            }
            g_panel_release_byte = 0;
            return ret(0);
        }
        default:
            return ret(0);
    }
}

// Draw of the panel (panel, renderer, argument, r3 and stack passed on): the content under the
// window's clip, moved by the offsets.
GUEST_FN(f_000dbac4) {
    const u32 renderer = r1;
    f_00355924(renderer, 0, 0, 0, sp);
    const Rect4 w = window(r0, true, sp);
    f_00354040(renderer, gaddr(&w), 0, 0, sp);
    StackArgs st(sp, {fbits(w.y + float(field<s32>(r0, OFF_Y))), fbits(w.w), fbits(w.h)});
    vcall(content(r0), WidgetSlot::Draw, renderer, r2, fbits(w.x + float(field<s32>(r0, OFF_X))), st.sp);
    return f_00354e68(renderer, 0, 0, 0, sp);
}

// The scroll bars from the offsets and the content's size (panel).
GUEST_FN(f_000da6b8) {
    const Rect4 w = window(r0, false, sp);
    const s32 cw = content_width(r0, sp), ch = content_height(r0, sp);
    const s32 v_overflow = float(ch) > w.h ? arm_f2iz(float(ch) - w.h) : 0;
    if (const u32 bar = ref<SharedPtr>(r0 + H_BAR).obj)
        update_bar(bar, BAR_SIZE_X, float(cw), w.w, arm_f2iz(float(cw) - w.w), field<s32>(r0, OFF_X), sp);
    if (const u32 bar = ref<SharedPtr>(r0 + V_BAR).obj)
        update_bar(bar, BAR_SIZE_Y, float(ch), w.h, v_overflow, field<s32>(r0, OFF_Y), sp);
    return ret(r0);
}

// The spring of one axis (panel, content size, window size, offset; stack: velocity pointer).
GUEST_FN(f_000d7368) {
    const float c = asf(r1), s = asf(r2), o = asf(r3);
    float& v = ref<float>(stack_arg(sp, 0));
    if (c <= s) {
        v = kSpringZero;
        return ret(r0);
    }
    const float min = -float(arm_f2iz(c - s));
    const float d = o > 0 ? o : o < min ? o - min : kSpringZero;
    if (d == 0) return ret(r0);
    const float k = d / kSpringDivisor;
    auto sign = [](float x) { return x > 0 ? kPositive : x < 0 ? kNegative : kSpringZero; };
    v = sign(k) == sign(v) ? k : v + k;
    return ret(r0);
}

// Point test of a rectangle {x, y, w, h} (rectangle, x, y): half-open, NaN is outside.
GUEST_FN(f_000d7be8) {
    const Rect4& r = ref<Rect4>(r0);
    const float x = asf(r1), y = asf(r2);
    return ret(x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h ? 1 : 0);
}

// SetRect forms (panel, x, y, width; stack: height).
GUEST_FN(f_000db1b0) {
    store_rect(r0, r1, r2, r3, stack_arg(sp, 0));
    return f_000da6b8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000db1c8) {
    store_rect(r0, r1, r2, r3, stack_arg(sp, 0));
    f_000da6b8(r0, 0, 0, 0, sp);
    return set_rect_of(content(r0), r1, r2, r3, stack_arg(sp, 0), sp);
}
GUEST_FN(f_000db2d8) {
    f_000db1c8(r0, r1, r2, r3, sp);
    return f_000da6b8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_000db22c) {
    const u32 h = stack_arg(sp, 0);
    f_000db1c8(r0, r1, r2, r3, sp);
    set_rect_of(ref<SharedPtr>(r0 + SIDE_A).obj, r1, r2, r3, h, sp);
    return set_rect_of(ref<SharedPtr>(r0 + SIDE_B).obj, r1, r2, r3, h, sp);
}

// HandleEvent of the panel subclass with modes (panel, event).
GUEST_FN(f_000db110) {
    const s32 mode = field<s32>(r0, MODE);
    if (mode == 2) {
        vcall(ref<SharedPtr>(r0 + SIDE_A).obj, WidgetSlot::HandleEvent, r1, 0, 0, sp);
        vcall(ref<SharedPtr>(r0 + SIDE_B).obj, WidgetSlot::HandleEvent, r1, 0, 0, sp);
        return ref<UiInputEvent>(r1).kind == UiEventKind::Named ? f_000e50d8(r0, r1, 0, 0, sp) : ret(0);
    }
    if (mode == 1 || mode == 3) {
        vcall(field<u32>(r0, MODE_WIDGET), WidgetSlot::HandleEvent, r1, 0, 0, sp);
        return ret(0);
    }
    return f_000da908(r0, r1, 0, 0, sp);
}

// Draw of that subclass (panel, renderer, argument, r3 and stack passed on).
GUEST_FN(f_000dbb88) {
    uint64_t r = f_000dbac4(r0, r1, r2, r3, sp);
    const s32 mode = field<s32>(r0, MODE);
    if (mode == 2 || mode == 1 || mode == 3) {
        StackArgs zeros(sp, {0, 0, 0});
        r = vcall(field<u32>(r0, MODE_WIDGET), WidgetSlot::Draw, r1, r2, 0, zeros.sp);
    }
    if (mode == 2) {
        StackArgs st(sp, {stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2), 255});
        r = vcall(field<u32>(r0, MODE_ELEMENT), 3, r1, r2, r3, st.sp);
    }
    return r;
}

// Page tests (panel): the offset rounded to half pages, on a page from the first to the last
// representable one, or on the first one at most.
GUEST_FN(f_000da44c) {
    const s32 m = page_value(r0, sp);
    return ret(m >= 1 && m <= 2147483646 ? 1 : 0);
}
GUEST_FN(f_000da4f4) { return ret(page_value(r0, sp) <= 1 ? 1 : 0); }
