// Shared-pointer routines of the widget library that the UI toolkit's element layouts use: the
// slot insertion of 12-byte element references and its allocation.
#include "game/core/sync_types.h"
#include "game/core/types.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 REF = sizeof(SharedSlot);

void copy_construct(u32 dst, u32 src) {
    auto& d = ref<SharedSlot>(dst);
    const auto& s = ref<SharedSlot>(src);
    d.ptr = s.ptr;
    if (s.ptr.ctrl) {
        ref<SharedControlBlock>(s.ptr.ctrl).use_count++;
        ref<SharedControlBlock>(s.ptr.ctrl).weak_count++;
    }
}

void assign(u32 dst, u32 src, u32 sp) {
    auto& d = ref<SharedSlot>(dst);
    const auto& s = ref<SharedSlot>(src);
    if (d.ptr.obj == s.ptr.obj) return;
    SharedPtr old = d.ptr;
    d.ptr = s.ptr;
    if (s.ptr.ctrl) {
        ref<SharedControlBlock>(s.ptr.ctrl).use_count++;
        ref<SharedControlBlock>(s.ptr.ctrl).weak_count++;
    }
    f_00068d74(gaddr(&old), 0, 0, 0, sp);
}

}  // namespace

// Operator new with flags 0 (byte count).
GUEST_FN(f_000dbdb4) { return f_0027e7c4(r0, 0, 0, 0, StackArgs(sp, {0, 0}).sp); }

// Insert one element reference before a position (vector, position, address of the value). A
// full vector moves to storage for twice its count (one when empty); without memory for it the
// run ends rather than losing the element.
GUEST_FN(f_000dfed0) {
    auto& v = ref<ObjectVector>(r0);
    u32 value = r2;
    const u32 pos = r1;
    if (v.end == v.cap_end) {
        const u32 count = (v.end - v.begin) / REF;
        const u32 fresh_count = count ? 2 * count : 1;
        const u32 fresh = lo32(f_000dbdb4(fresh_count * REF, 0, 0, 0, sp));
        if (!fresh) widgetshared::out_of_memory("element reference vector storage");
        u32 out = fresh;
        for (u32 a = v.begin; a != pos; a += REF, out += REF) copy_construct(out, a);
        copy_construct(out, value);
        out += REF;
        for (u32 a = pos; a != v.end; a += REF, out += REF) copy_construct(out, a);
        for (u32 a = v.begin; a != v.end; a += REF) f_00068d74(a, 0, 0, 0, sp);
        if (v.begin) f_0027e644(v.begin, 0, 0, 0, sp);
        v.begin = fresh;
        v.end = out;
        v.cap_end = fresh + fresh_count * REF;
        return ret(r0);
    }
    if (pos == v.end) {
        copy_construct(v.end, value);
        v.end += REF;
        return ret(r0);
    }
    // The value moves with the run when it lies inside it.
    if (value >= pos && value < v.end) value += REF;
    copy_construct(v.end, v.end - REF);
    for (u32 a = v.end - REF; a > pos; a -= REF) assign(a, a - REF, sp);
    v.end += REF;
    assign(pos, value, sp);
    return ret(r0);
}
