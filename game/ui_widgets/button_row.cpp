// Two containers of buttons without layout data of their own: the row puts its children side by
// side and routes touches by x, cancelling a press when the touch becomes a drag (so that an
// enclosing panel can scroll it); the radio group stacks toggle buttons and keeps one of them on.
#include <cmath>

#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "protos.h"

RowDragState g_row_drag = {{}, 0.0f, 0, {}};
u8 g_radio_takes_release = 1;

namespace {

constexpr float kDragThreshold = 10.0f;  // pixels a touch moves before it is a drag
constexpr float kRowSpacing = 0.5f;      // added to each child's width when a row is drawn

constexpr u32 ROW_CHILDREN = 96, GROUP_CHILDREN = 92;
constexpr u32 ROW_WIDTH_ELEMENT = 196, GROUP_HEIGHT_ELEMENT = 192;

struct Children {
    u32 begin, end;
    u32 count() const { return (end - begin) / sizeof(ElementRef); }
    u32 at(u32 i) const { return ref<u32>(begin + i * sizeof(ElementRef)); }
};
Children children(u32 w, u32 offset) { return {ref<u32>(w + offset), ref<u32>(w + offset + 4)}; }

struct Rect4 {
    float x, y, w, h;
};
// ComputeRect of a child's element inside (0, 0, the child's parent width and height).
Rect4 measured(u32 child, u32 offset, u32 sp) {
    Rect4 r{};
    const u32 element = ref<u32>(child + offset);
    if (!element) return r;
    const WidgetBase& c = ref<WidgetBase>(child);
    StackArgs st(sp, {fbits(c.parent[2]), fbits(c.parent[3])});
    call_ind(ref<u32>(ref<u32>(element) + 4 * UiElementSlot::Rectangle), gaddr(&r), element, 0, 0, st.sp);
    return r;
}

// Draws one child at (x, y) with the caller's first arguments and width and height words.
void draw_child(u32 c, u32 a1, u32 a2, float x, float y, u32 sp) {
    StackArgs st(sp, {fbits(y), stack_arg(sp, 1), stack_arg(sp, 2)});
    vcall(c, WidgetSlot::Draw, a1, a2, fbits(x), st.sp);
}

// Which child a coordinate falls on, with the coordinate local to it: the quotient and the
// remainder of the division by the child size (truncating, the remainder with the sign of c).
struct Pick {
    bool valid;
    u32 index;
    s32 local;
};
Pick pick(s32 c, u32 size, u32 n, u32 sp) {
    if (size == 0) return {false, 0, 0};  // a child without extent takes no touches
    const uint64_t qr = f_000360c8(u32(c), size, 0, 0, sp);
    const s32 i = s32(lo32(qr));
    return {i >= 0 && u32(i) < n, u32(i), s32(hi32(qr))};
}

void forward(u32 child, const UiInputEvent& e, u32* vtable, s32 x, s32 y, u32 sp) {
    UiInputEvent local{gaddr(vtable), e.kind, x, y, e.pointer, e.extra};
    vcall(child, WidgetSlot::HandleEvent, gaddr(&local), 0, 0, sp);
}

void set_state(u32 child, s32 state, u32 sp) { f_000d6a8c(child, u32(state), 0, 0, sp); }
s32 state_of(u32 child) { return ref<ButtonWidget>(child).state; }

}  // namespace

// Draw of the row (row, a1, a2, x; stack: y, width, height): children from left to right, each
// followed by its width and the spacing.
GUEST_FN(f_000dc900) {
    float x = asf(r3);
    const float y = asf(stack_arg(sp, 0));
    for (u32 i = 0; i < children(r0, ROW_CHILDREN).count(); ++i) {
        const u32 c = children(r0, ROW_CHILDREN).at(i);
        if (!c) continue;
        draw_child(c, r1, r2, x, y, sp);
        x += float(arm_f2iz(measured(c, ROW_WIDTH_ELEMENT, sp).w + kRowSpacing));
    }
    return ret(0);
}

// Draw of the radio group: children from top to bottom, each followed by its height.
GUEST_FN(f_000dc848) {
    const float x = asf(r3);
    float y = asf(stack_arg(sp, 0));
    const Children list = children(r0, GROUP_CHILDREN);
    for (u32 i = 0; i < list.count(); ++i) {
        const u32 c = list.at(i);
        if (!c) continue;
        draw_child(c, r1, r2, x, y, sp);
        y += float(arm_f2iz(measured(c, GROUP_HEIGHT_ELEMENT, sp).h));
    }
    return ret(0);
}

// Width of the row: the child count times the first child's width (0 for an empty row).
GUEST_FN(f_000df44c) {
    const Children list = children(r0, ROW_CHILDREN);
    if (!list.count() || !list.at(0)) return ret(0);
    return ret(list.count() * lo32(f_000d7654(list.at(0), 0, 0, 0, sp)));
}

// HandleEvent of the row: never consumed.
GUEST_FN(f_000df484) {
    const Children list = children(r0, ROW_CHILDREN);
    const u32 n = list.count();
    if (n == 0 || !list.at(0)) return ret(0);
    const UiInputEvent& e = ref<UiInputEvent>(r1);
    const u32 width = lo32(f_000d7654(list.at(0), 0, 0, 0, sp));
    RowDragState& drag = g_row_drag;
    switch (e.kind) {
        case UiEventKind::Tick:
            for (u32 i = 0; i < n; ++i)
                if (const u32 c = list.at(i)) vcall(c, WidgetSlot::HandleEvent, r1, 0, 0, sp);
            break;
        case UiEventKind::Down: {
            drag.last_x = float(e.x);
            drag.moved = 0;
            const Pick p = pick(e.x, width, n, sp);
            if (p.valid && list.at(p.index))
                forward(list.at(p.index), e, vt_TouchDownEvent, p.local, e.y, sp);
            break;
        }
        case UiEventKind::Move: {
            if (!drag.moved) {
                if (!(std::fabs(drag.last_x - float(e.x)) > kDragThreshold)) break;
                drag.moved = 1;
            }
            const Pick p = pick(e.x, width, n, sp);
            if (p.valid && list.at(p.index) && state_of(list.at(p.index)) == ButtonState::Pressed)
                set_state(list.at(p.index), ButtonState::Idle, sp);
            break;
        }
        case UiEventKind::Up: {
            const Pick p = pick(e.x, width, n, sp);
            if (!drag.moved && p.valid && list.at(p.index))
                forward(list.at(p.index), e, vt_TouchUpEvent, p.local, e.y, sp);
            drag.last_x = float(e.x);
            drag.moved = 0;
            break;
        }
        default:
            break;
    }
    return ret(0);
}

// HandleEvent of the radio group: never consumed; ticks are not passed on.
GUEST_FN(f_000e0480) {
    const Children list = children(r0, GROUP_CHILDREN);
    const u32 n = list.count();
    if (n == 0 || !list.at(0)) return ret(0);
    const UiInputEvent& e = ref<UiInputEvent>(r1);
    const u32 height = lo32(f_000d74c8(list.at(0), 0, 0, 0, sp));
    const Pick p = pick(e.y, height, n, sp);
    const u32 c = p.valid ? list.at(p.index) : 0;
    if (!c) return ret(0);
    switch (e.kind) {
        case UiEventKind::Down:
            forward(c, e, vt_TouchDownEvent, e.x, p.local, sp);
            break;
        case UiEventKind::Move:
            if (state_of(c) == ButtonState::Disarming) set_state(c, ButtonState::On, sp);
            break;
        case UiEventKind::Up: {
            if (!g_radio_takes_release) break;
            const s32 before = state_of(c);
            forward(c, e, vt_TouchUpEvent, e.x, p.local, sp);
            if (state_of(c) == ButtonState::On) {
                for (u32 i = 0; i < n; ++i)
                    if (i != p.index && list.at(i)) set_state(list.at(i), ButtonState::Idle, sp);
            } else if (before == ButtonState::Disarming) {
                set_state(c, ButtonState::On, sp);  // the selected entry cannot be switched off
            }
            break;
        }
        default:
            break;
    }
    return ret(0);
}
