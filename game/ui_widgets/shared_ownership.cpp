// Shared ownership of UI objects: the release routines (one per object type, differing only in
// how an object without an owning block is destroyed), assignment, the empty and owning makers
// with their control-block tables, the clones of touch events and the checked-cast copies.
#include <utility>

#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest_data.h"
#include "protos.h"

namespace ws = widgetshared;

// ---- release instances (address of the shared pointer) ----

// Objects deleted through their slot 1.
GUEST_FN(f_00068a88) { return ws::release(r0, 1, sp), ret(r0); }
GUEST_FN(f_000917e8) { return ws::release(r0, 1, sp), ret(r0); }
GUEST_FN(f_000c7110) { return ws::release(r0, 1, sp), ret(r0); }
GUEST_FN(f_000d94b8) { return ws::release(r0, 1, sp), ret(r0); }
GUEST_FN(f_000831f8) { return ws::release(r0, 1, sp), ret(r0); }
// Objects whose slot 0 is the type test: deleted through slot 2 (UI elements among them).
GUEST_FN(f_00068d74) { return ws::release(r0, 2, sp), ret(r0); }
GUEST_FN(f_00068e48) { return ws::release(r0, 2, sp), ret(r0); }
GUEST_FN(f_00068f1c) { return ws::release(r0, 2, sp), ret(r0); }
GUEST_FN(f_00091714) { return ws::release(r0, 2, sp), ret(r0); }
// Slot 3, slot 4 and slot 6 deleting destructors.
GUEST_FN(f_0011339c) { return ws::release(r0, 3, sp), ret(r0); }
GUEST_FN(f_001a3874) { return ws::release(r0, 3, sp), ret(r0); }
GUEST_FN(f_00346910) { return ws::release(r0, 4, sp), ret(r0); }
GUEST_FN(f_003469e4) { return ws::release(r0, 4, sp), ret(r0); }
GUEST_FN(f_000b92ec) { return ws::release(r0, 6, sp), ret(r0); }
GUEST_FN(f_0020e09c) { return ws::release(r0, 6, sp), ret(r0); }
// Objects without a virtual destructor: the global operator delete.
GUEST_FN(f_000d9040) { return ws::release(r0, ws::DELETE_WITH_OPERATOR, sp), ret(r0); }

// ---- assignment (destination, source) ----

namespace {

// dst := src unless both hold the same object (the blocks are not compared); the old value is
// released by `release_old`.
void assign(u32 dst, u32 src, uint64_t (*release_old)(u32, u32, u32, u32, u32), u32 sp) {
    auto& d = ref<SharedPtr>(dst);
    const auto& s = ref<SharedPtr>(src);
    if (d.obj == s.obj) return;
    SharedPtr old;
    ws::copy(old, s);
    std::swap(old, d);
    release_old(gaddr(&old), 0, 0, 0, sp);
}

}  // namespace

GUEST_FN(f_000a5734) { return assign(r0, r1, f_00068d74, sp), ret(r0); }
GUEST_FN(f_000d8fd0) { return assign(r0, r1, f_000917e8, sp), ret(r0); }

// Assignment to the shared pointer member at +112 of an object (object, source).
GUEST_FN(f_000d92a4) {
    auto& d = ref<SharedPtr>(r0 + 112);
    const auto& s = ref<SharedPtr>(r1);
    if (d.obj == s.obj) return ret(s.obj);
    SharedPtr old;
    ws::copy(old, s);
    std::swap(old, d);
    return f_000c7110(gaddr(&old), 0, 0, 0, sp);
}

// ---- empty makers (shared pointer to fill): a null object with a fresh plain block ----

// Plain blocks never use their table; each object type still has its own.
GUEST_TABLE(vt_ElementEmptyBlock, f_00380830, f_00380898, f_00380830);
GUEST_TABLE(vt_VisualEmptyBlock, f_00380830, f_00380898, f_00380830);
GUEST_TABLE(vt_TextElementEmptyBlock, f_00380830, f_00380898, f_00380830);
GUEST_TABLE(vt_PanelContentEmptyBlock, f_00380830, f_00380898, f_00380830);
GUEST_TABLE(vt_SliderEmptyBlock, f_00380830, f_00380898, f_00380830);
GUEST_TABLE(vt_KindAEmptyBlock, f_00380830, f_00380898, f_00380830);
GUEST_TABLE(vt_ScrollBarEmptyBlock, f_00380830, f_00380898, f_00380830);
GUEST_TABLE(vt_MemberAEmptyBlock, f_00380830, f_00380898, f_00380830);
GUEST_TABLE(vt_WidgetEmptyBlock, f_00380830, f_00380898, f_00380830);
GUEST_TABLE(vt_MemberBEmptyBlock, f_00380830, f_00380898, f_00380830);
GUEST_TABLE(vt_MemberCEmptyBlock, f_00380830, f_00380898, f_00380830);
GUEST_TABLE(vt_KindBEmptyBlock, f_00380830, f_00380898, f_00380830);
GUEST_TABLE(vt_MemberDEmptyBlock, f_00380830, f_00380898, f_00380830);
GUEST_TABLE(vt_KindCEmptyBlock, f_00380830, f_00380898, f_00380830);

namespace {
uint64_t fill_empty(u32 out, u32* table, u32 sp) {
    ref<SharedPtr>(out) = ws::make_empty(gaddr(table), sp);
    return ret(out);
}
}  // namespace

GUEST_FN(f_000dd694) { return fill_empty(r0, vt_ElementEmptyBlock, sp); }
GUEST_FN(f_000dd38c) { return fill_empty(r0, vt_VisualEmptyBlock, sp); }
GUEST_FN(f_000dd71c) { return fill_empty(r0, vt_TextElementEmptyBlock, sp); }
GUEST_FN(f_000dd13c) { return fill_empty(r0, vt_PanelContentEmptyBlock, sp); }
GUEST_FN(f_000dd288) { return fill_empty(r0, vt_SliderEmptyBlock, sp); }
GUEST_FN(f_000dd7a4) { return fill_empty(r0, vt_KindAEmptyBlock, sp); }
GUEST_FN(f_000dd82c) { return fill_empty(r0, vt_ScrollBarEmptyBlock, sp); }
GUEST_FN(f_000dd8b4) { return fill_empty(r0, vt_MemberAEmptyBlock, sp); }
GUEST_FN(f_000dd93c) { return fill_empty(r0, vt_WidgetEmptyBlock, sp); }
GUEST_FN(f_000dd9c4) { return fill_empty(r0, vt_MemberBEmptyBlock, sp); }
GUEST_FN(f_000dda4c) { return fill_empty(r0, vt_MemberCEmptyBlock, sp); }
GUEST_FN(f_000ddad4) { return fill_empty(r0, vt_KindBEmptyBlock, sp); }
GUEST_FN(f_000ddb5c) { return fill_empty(r0, vt_MemberDEmptyBlock, sp); }
GUEST_FN(f_000ddbe4) { return fill_empty(r0, vt_KindCEmptyBlock, sp); }

// ---- owning makers (shared pointer to fill, object): the block disposes of the object ----

// Owning blocks: 0 destroy (nothing to release), 1 deleting destructor, 2 dispose of the object.
GUEST_TABLE(vt_WidgetKindABlock, f_00380830, f_00380898, f_000d8210);
GUEST_TABLE(vt_WidgetKindBBlock, f_00380830, f_00380898, f_000d8240);
GUEST_TABLE(vt_WidgetKindCBlock, f_00380830, f_00380898, f_000d8270);
GUEST_TABLE(vt_WidgetKindDBlock, f_00380830, f_00380898, f_000d82a0);
GUEST_TABLE(vt_WidgetKindEBlock, f_00380830, f_00380898, f_000d82d0);
GUEST_TABLE(vt_WidgetKindFBlock, f_00380830, f_00380898, f_000d8300);
GUEST_TABLE(vt_ListWidgetBlock, f_00380830, f_00380898, f_000d8330);
GUEST_TABLE(vt_ScrollBarBlock, f_00380830, f_00380898, f_000d8360);
GUEST_TABLE(vt_ChildWidgetBlock, f_00380830, f_00380898, f_000d8390);

namespace {
uint64_t fill_owning(u32 out, u32 object, u32* table, u32 sp) {
    auto& p = ref<SharedPtr>(out);
    p = {object, 0};
    p = ws::make_owning(object, gaddr(table), sp);
    return ret(out);
}
}  // namespace

GUEST_FN(f_000ddc6c) { return fill_owning(r0, r1, vt_WidgetKindABlock, sp); }
GUEST_FN(f_000ddd14) { return fill_owning(r0, r1, vt_WidgetKindBBlock, sp); }
GUEST_FN(f_000ddfb4) { return fill_owning(r0, r1, vt_WidgetKindCBlock, sp); }
GUEST_FN(f_000de05c) { return fill_owning(r0, r1, vt_WidgetKindDBlock, sp); }
GUEST_FN(f_000de104) { return fill_owning(r0, r1, vt_WidgetKindEBlock, sp); }
GUEST_FN(f_000de1ac) { return fill_owning(r0, r1, vt_WidgetKindFBlock, sp); }
GUEST_FN(f_000dddbc) { return fill_owning(r0, r1, vt_ListWidgetBlock, sp); }
GUEST_FN(f_000dde64) { return fill_owning(r0, r1, vt_ScrollBarBlock, sp); }
GUEST_FN(f_000ddf0c) { return fill_owning(r0, r1, vt_ChildWidgetBlock, sp); }

// ---- touch event clones (result shared pointer, event) ----

// Touch events: 0 destructor (nothing to release), 1 deleting destructor, 2 clone.
GUEST_TABLE(vt_TouchDownEvent, f_00380830, f_000d8874, f_0009258c);
GUEST_TABLE(vt_TouchMoveEvent, f_00380830, f_000d8874, f_000de254);
GUEST_TABLE(vt_TouchUpEvent, f_00380830, f_000d8874, f_00092698);
GUEST_TABLE(vt_TouchDownEventBlock, f_00380830, f_00380898, f_000d83c0);
GUEST_TABLE(vt_TouchMoveEventBlock, f_00380830, f_00380898, f_000d83f0);
GUEST_TABLE(vt_TouchUpEventBlock, f_00380830, f_00380898, f_000d8420);

namespace {
// A 24-byte copy from the default allocator with the given class and kind and the source's four
// data words, owned at once (a failed allocation leaves a null object in the new block).
uint64_t clone_event(u32 out, const UiInputEvent& src, u32* vtable, s32 kind, u32* block_table, u32 sp) {
    const u32 alloc = lo32(f_00350930(0, 0, 0, 0, sp));
    const u32 copy = gallocator_aligned(alloc, sizeof(UiInputEvent), 0, 0, 4, 0, sp);
    if (copy) ref<UiInputEvent>(copy) = {gaddr(vtable), kind, src.x, src.y, src.pointer, src.extra};
    return fill_owning(out, copy, block_table, sp);
}
}  // namespace

GUEST_FN(f_0009258c) {
    return clone_event(r0, ref<UiInputEvent>(r1), vt_TouchDownEvent, UiEventKind::Down,
                       vt_TouchDownEventBlock, sp);
}
GUEST_FN(f_000de254) {
    return clone_event(r0, ref<UiInputEvent>(r1), vt_TouchMoveEvent, UiEventKind::Move,
                       vt_TouchMoveEventBlock, sp);
}
GUEST_FN(f_00092698) {
    return clone_event(r0, ref<UiInputEvent>(r1), vt_TouchUpEvent, UiEventKind::Up, vt_TouchUpEventBlock, sp);
}

// ---- checked-cast copies (result, source shared pointer) ----

namespace {
// A copy of the source when its object answers true in `slot` for `type`, else a fresh empty
// pointer from `empty_maker`.
uint64_t checked_cast(u32 out, u32 src, u32 slot, u32 type, uint64_t (*empty_maker)(u32, u32, u32, u32, u32),
                      u32 sp) {
    const auto& s = ref<SharedPtr>(src);
    if (s.obj && (lo32(vcall(s.obj, slot, type, 0, 0, sp)) & 0xFF)) {
        ws::copy(ref<SharedPtr>(out), s);
        return ret(out);
    }
    return empty_maker(out, 0, 0, 0, sp);
}
}  // namespace

GUEST_FN(f_000dd414) { return checked_cast(r0, r1, 0, UiType::Visual, f_000dd38c, sp); }
GUEST_FN(f_000dd310) { return checked_cast(r0, r1, WidgetSlot::IsA, WidgetTypeId::Slider, f_000dd288, sp); }

// Passes slot 3 on to a panel's content (panel): the content at +124, narrowed to the content
// type, answers it.
GUEST_FN(f_000dd1c4) {
    SharedPtr member, content;
    ws::copy(member, ref<SharedPtr>(r0 + 124));
    checked_cast(gaddr(&content), gaddr(&member), WidgetSlot::IsA, WidgetTypeId::PanelContent, f_000dd13c,
                 sp);
    f_00068a88(gaddr(&member), 0, 0, 0, sp);
    // A content of another type leaves nothing to ask.
    const uint64_t r = content.obj ? vcall(content.obj, 3, 0, 0, 0, sp) : ret(0);
    f_000d94b8(gaddr(&content), 0, 0, 0, sp);
    return r;
}
