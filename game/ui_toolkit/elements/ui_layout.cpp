// Layouts: named, ordered lists of elements with a layout-wide opacity; their two draw passes,
// visibility, reset and deep copy, the control block that owns a layout, and the UI toolkit's log
// channel. The passes walk counted copies of the element pointers, so an element that a draw adds
// to or removes from the layout cannot make a pass read freed or moved slots.
#include <vector>

#include "game/core/log_types.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

namespace {

constexpr u32 LOG_CHANNEL_SIZE = 204;
const char16_t kLogChannelName[] = u"ui";

u32 g_ui_log_channel = 0;
u32 g_ui_log_sink = 0;  // 0: the channel takes the default sink

SharedSlot& slot_at(u32 a) { return ref<SharedSlot>(a); }

// Offers every element that is visible when its turn comes to one draw slot.
void draw_pass(u32 layout, u32 slot, float threshold, u32 r1, u32 r2, u32 r3, u32 sp) {
    if (uielem::layout(layout).opacity < threshold) return;
    ElementSnapshot snapshot(uielem::layout(layout));
    StackArgs out(sp, {stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2), stack_arg(sp, 3)});
    for (const SharedPtr& e : snapshot.items)
        if (e.obj && el(e.obj).visible) vcall(e.obj, slot, r1, r2, r3, out.sp);
    snapshot.release(sp);
}

}  // namespace

GUEST_TABLE(vt_UiLayoutBlock, f_00380830, f_00380898, f_00319ed0);

namespace uielem {
ElementSnapshot::ElementSnapshot(const UiLayout& l) {
    const u32 n = (l.end - l.begin) / sizeof(SharedSlot);
    if (n > Items::INLINE) items.more.resize(n);
    items.count = n;
    SharedPtr* out = items.begin();
    for (u32 a = l.begin; a != l.end; a += sizeof(SharedSlot)) shared_copy(*out++, slot_at(a).ptr);
}
void ElementSnapshot::release(u32 sp) {
    for (SharedPtr& p : items) shared_release(p, sp);
    items.more.clear();
    items.count = 0;
}

u32 ui_log_channel(u32 sp) { return lo32(f_00319ddc(0, 0, 0, 0, sp)); }

void append_slot(UiLayout& l, const SharedPtr& p, u32 sp) {
    tree_changed();
    SharedSlot s{{0, 0}, 0};
    s.ptr = p;
    f_000dfed0(gaddr(&l), l.end, gaddr(&s), 0, sp);
}
}  // namespace uielem

// Constructor (layout).
GUEST_FN(f_00319cf8) {
    layout_gone(r0);
    auto& l = layout(r0);
    l.begin = l.end = l.cap = 0;
    wstring_init(l.name, sp);
    l.opacity = uidata::kLayoutOpacity;
    l.word40 = g_ui_layout_word;
    return ret(r0);
}

// Destructor (layout): the name, every element pointer in order, the slot storage.
GUEST_FN(f_00319d74) {
    layout_gone(r0);
    auto& l = layout(r0);
    wstring_free(l.name, sp);
    for (u32 a = l.begin; a != l.end; a += sizeof(SharedSlot)) shared_release(slot_at(a).ptr, sp);
    global_free(l.begin, sp);
    l.begin = l.end = l.cap = 0;
    return ret(r0);
}

// Dispose of a layout held by its control block (block): the layout destroyed and freed. (The
// block operation of the layout's owner, which no table of the toolkit names further.)
GUEST_FN(f_00319ed0) {
    if (const u32 l = ref<u32>(r0 + 16)) {
        f_00319d74(l, 0, 0, 0, sp);
        global_free(l, sp);
    }
    ref<u32>(r0 + 16) = 0;
    return ret(r0);
}

// Name (layout, WString).
GUEST_FN(f_00319f24) {
    wstring_assign(layout(r0).name, ref<WString>(r1), sp);
    return ret(r0);
}

// The element list of a layout is the layout itself.
GUEST_FN(f_00319a30) { return ret(r0, r1); }

// Visibility of every element (layout, byte); nested layouts are left alone.
GUEST_FN(f_003198b0) {
    const auto& l = layout(r0);
    for (u32 a = l.begin; a != l.end; a += sizeof(SharedSlot))
        if (const u32 e = slot_at(a).ptr.obj) el(e).visible = u8(r1);
    return ret(r0);
}

// Draw passes (layout, renderer, texture-set entry, x; stack: y, width, height, pass mask).
GUEST_FN(f_003198d8) {
    draw_pass(r0, UiElementSlot::Draw, uidata::kDrawThreshold, r1, r2, r3, sp);
    return ret(r0);
}
GUEST_FN(f_00319984) {
    draw_pass(r0, UiElementSlot::SecondDraw, uidata::kSecondThreshold, r1, r2, r3, sp);
    return ret(r0);
}

// Reset (layout, a, b): the opacity, then every element's reset, visible or not.
GUEST_FN(f_00319a34) {
    layout(r0).opacity = uidata::kResetOpacity;
    ElementSnapshot snapshot(layout(r0));
    for (const SharedPtr& e : snapshot.items)
        if (e.obj) vcall(e.obj, UiElementSlot::Reset, r1, r2, 0, sp);
    snapshot.release(sp);
    return ret(r0);
}

// Deep copy (result slot, layout): a new layout with the name, the opacity and a clone of every
// element whose clone is not empty. When the layout cannot be allocated the result is empty.
GUEST_FN(f_00319f38) {
    const u32 copy = allocate(UI_LAYOUT_SIZE, sp);
    if (!copy) {
        ref<SharedPtr>(r0) = empty_shared(sp);
        return ret(r0);
    }
    f_00319cf8(copy, 0, 0, 0, sp);
    const SharedPtr held = owning_shared(copy, sp, gaddr(vt_UiLayoutBlock));
    ref<SharedPtr>(r0) = held;
    if (copy == r1) return ret(r0);
    auto& d = layout(copy);
    wstring_assign(d.name, layout(r1).name, sp);
    d.opacity = layout(r1).opacity;
    ElementSnapshot snapshot(layout(r1));
    for (const SharedPtr& e : snapshot.items) {
        if (!e.obj) continue;
        SharedPtr clone{0, 0};
        call_ind(slot_of(e.obj, UiElementSlot::Clone), gaddr(&clone), e.obj, 0, 0, sp);
        if (clone.obj) append_slot(d, clone, sp);
        shared_release(clone, sp);
    }
    snapshot.release(sp);
    return ret(r0);
}

// The UI toolkit's log channel, made on first use (a failed allocation is tried again next time).
GUEST_FN(f_00319ddc) {
    if (g_ui_log_channel) return ret(g_ui_log_channel);
    WString name;
    wstring_from(name, kLogChannelName, sp);
    const u32 channel = allocate(LOG_CHANNEL_SIZE, sp);
    if (channel) {
        f_00324424(channel, gaddr(&name), g_ui_log_sink, 1, StackArgs(sp, {0}).sp);
        g_ui_log_channel = channel;
    }
    wstring_free(name, sp);
    return ret(g_ui_log_channel);
}
