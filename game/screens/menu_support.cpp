// Small functions of the front-end menu's callables and ownership: the manager and invokers of a
// stored member-function call, the operations of the typed control blocks, empty-reference
// makers, a shared-reference assignment, allocation wrappers and the reference-vector insertion.
#include "game/core/types.h"
#include "game/screens/widget_classes.h"
#include "guest_data.h"
#include "protos.h"

extern u32 vt_EmptyControlBlock[];

namespace {

constexpr u32 MENU_CALLBACK_FLAG = 856;

// A stored member-function call: function word, adjustment word, target object.
struct MemberCall {
    u32 function;
    u32 adjustment;
    u32 target;
};
static_assert(sizeof(MemberCall) == 12);

u64 invoke(u32 storage, u32 arg, u32 sp) {
    const auto& c = ref<MemberCall>(storage);
    const u32 self = c.target + u32(s32(c.adjustment) >> 1);  // a signed byte offset
    const u32 fn = (c.adjustment & 1) ? ref<u32>(ref<u32>(self) + c.function) : c.function;
    return call_ind(fn, self, arg, 0, 0, sp);
}

u64 manage(u32 src, u32 dst, u32 op) {
    if (op <= 1 && dst) ref<MemberCall>(dst) = ref<MemberCall>(src);
    return ret(src, dst);
}

u64 dispose(u32 block, u32 sp) {
    const u32 object = ref<u32>(block + 16);
    if (object) vcall(object, 1, 0, 0, 0, sp);
    ref<u32>(block + 16) = 0;
    return ret(block);
}

u64 delete_block(u32 block, u32 sp) {
    f_0027e660(block, 0, 0, 0, sp);
    return ret(block);
}

u64 make_empty(u32 out, u32 sp) {
    const u32 block = lo32(f_0027e7c4(sizeof(SharedControlBlock), 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    if (block) ref<SharedControlBlock>(block) = {gaddr(vt_EmptyControlBlock), 1, 1, 16, 0, 0};
    ref<SharedPtr>(out) = {0, block};
    return ret(out);
}

u64 allocate(u32 size, u32 sp) { return f_0027e7c4(size, 0, 0, 0, StackArgs(sp, {0, 0}).sp); }

}  // namespace

// The fixed function whose address stands for "set" in the truth pair of f_000c6cc0.
GUEST_TABLE(g_menu_truth_word, f_000c6cf4);

GUEST_FN(f_000c6d04) { return manage(r0, r1, r2); }
GUEST_FN(f_000c6d70) { return manage(r0, r1, r2); }
GUEST_FN(f_000c6d40) { return invoke(r0, 0, sp); }
GUEST_FN(f_000c6dac) { return invoke(r0, r1, sp); }

// Truth pair of a pointer: {a fixed non-zero word, 0} when the pointed-to word is set, else {0, 0}.
GUEST_FN(f_000c6cc0) {
    ref<u32>(r0) = ref<u32>(r1) ? g_menu_truth_word[0] : 0;
    ref<u32>(r0 + 4) = 0;
    return ret(r0);
}

// Menu callback: marks the menu state's flag that entering the last page clears.
GUEST_FN(f_000c6cb4) {
    ref<u8>(r0 + MENU_CALLBACK_FLAG) = 1;
    return ret(r0);
}
GUEST_FN(f_000c6cf4) { return ret(ref<u32>(r0)); }
GUEST_FN(f_000c6cfc) { return ret(ref<u32>(r0)); }

// Control-block operations: destructors that do nothing, dispose (deletes the held object) and
// the deleting destructor of the block.
GUEST_FN(f_000c6dd8) { return ret(r0, r1); }
GUEST_FN(f_000c6ddc) { return ret(r0, r1); }
GUEST_FN(f_000c6de0) { return ret(r0, r1); }
GUEST_FN(f_000c6de4) { return ret(r0, r1); }
GUEST_FN(f_000c6de8) { return ret(r0, r1); }
GUEST_FN(f_000c6dec) { return ret(r0, r1); }
GUEST_FN(f_000c6df0) { return ret(r0, r1); }
GUEST_FN(f_000c6df4) { return ret(r0, r1); }
GUEST_FN(f_000c6df8) { return ret(r0, r1); }
GUEST_FN(f_000c6dfc) { return ret(r0, r1); }
GUEST_FN(f_000c6e00) { return ret(r0, r1); }
GUEST_FN(f_000c6e04) { return ret(r0, r1); }
GUEST_FN(f_000c6e08) { return ret(r0, r1); }
GUEST_FN(f_000c6e0c) { return ret(r0, r1); }
GUEST_FN(f_000c70b0) { return ret(r0, r1); }
GUEST_FN(f_000c6e10) { return dispose(r0, sp); }
GUEST_FN(f_000c6e40) { return dispose(r0, sp); }
GUEST_FN(f_000c6e70) { return dispose(r0, sp); }
GUEST_FN(f_000c6ea0) { return dispose(r0, sp); }
GUEST_FN(f_000c6ed0) { return dispose(r0, sp); }
GUEST_FN(f_000c6f00) { return dispose(r0, sp); }
GUEST_FN(f_000c6f30) { return dispose(r0, sp); }
GUEST_FN(f_000c6f60) { return dispose(r0, sp); }
GUEST_FN(f_000c6f90) { return dispose(r0, sp); }
GUEST_FN(f_000c6fc0) { return dispose(r0, sp); }
GUEST_FN(f_000c6ff0) { return dispose(r0, sp); }
GUEST_FN(f_000c7020) { return dispose(r0, sp); }
GUEST_FN(f_000c7050) { return dispose(r0, sp); }
GUEST_FN(f_000c7080) { return dispose(r0, sp); }
GUEST_FN(f_000c7678) { return delete_block(r0, sp); }
GUEST_FN(f_000c768c) { return delete_block(r0, sp); }
GUEST_FN(f_000c76a0) { return delete_block(r0, sp); }
GUEST_FN(f_000c76b4) { return delete_block(r0, sp); }
GUEST_FN(f_000c76c8) { return delete_block(r0, sp); }
GUEST_FN(f_000c76dc) { return delete_block(r0, sp); }
GUEST_FN(f_000c76f0) { return delete_block(r0, sp); }
GUEST_FN(f_000c7704) { return delete_block(r0, sp); }
GUEST_FN(f_000c7718) { return delete_block(r0, sp); }
GUEST_FN(f_000c772c) { return delete_block(r0, sp); }
GUEST_FN(f_000c7740) { return delete_block(r0, sp); }
GUEST_FN(f_000c7754) { return delete_block(r0, sp); }
GUEST_FN(f_000c7768) { return delete_block(r0, sp); }
GUEST_FN(f_000c777c) { return delete_block(r0, sp); }

// SharedPtr copy assignment (destination, source).
GUEST_FN(f_000c738c) {
    auto& dst = ref<SharedPtr>(r0);
    const auto& src = ref<SharedPtr>(r1);
    if (dst.obj == src.obj) return ret(r0);
    SharedPtr old = dst;
    shared_copy(dst, src);
    shared_release(old, sp);
    return ret(r0);
}

GUEST_FN(f_000c7cac) { return make_empty(r0, sp); }
GUEST_FN(f_000c7d34) { return make_empty(r0, sp); }
GUEST_FN(f_000c7dbc) { return make_empty(r0, sp); }
GUEST_FN(f_000c7e44) { return make_empty(r0, sp); }

GUEST_FN(f_000c7964) { return allocate(r0, sp); }
GUEST_FN(f_000c9584) { return allocate(r1, sp); }

// Inserts one reference slot before a position (vector, position, the SharedPtr to insert).
GUEST_FN(f_000c95b4) {
    constexpr u32 REF = sizeof(SharedSlot);
    auto& v = ref<ObjectVector>(r0);
    const u32 pos = r1;
    u32 value = r2;
    if (v.end != v.cap_end) {
        // The value moves with the run when it lies inside it.
        if (value >= pos && value < v.end) value += REF;
        if (pos == v.end) {
            shared_copy(ref<SharedPtr>(v.end), ref<SharedPtr>(value));
        } else {
            shared_copy(ref<SharedPtr>(v.end), ref<SharedPtr>(v.end - REF));
            for (u32 a = v.end - REF; a > pos; a -= REF) f_000c738c(a, a - REF, 0, 0, sp);
            f_000c738c(pos, value, 0, 0, sp);
        }
        v.end += REF;
        return ret(r0);
    }
    const u32 bytes = v.end - v.begin;
    const u32 fresh_bytes = bytes ? 2 * bytes : REF;
    const u32 fresh = lo32(f_000c9584(0, fresh_bytes, 0, 0, sp));
    if (!fresh) return ret(r0);
    u32 out = fresh;
    for (u32 a = v.begin; a != pos; a += REF, out += REF) shared_copy(ref<SharedPtr>(out), ref<SharedPtr>(a));
    shared_copy(ref<SharedPtr>(out), ref<SharedPtr>(value));
    out += REF;
    for (u32 a = pos; a != v.end; a += REF, out += REF) shared_copy(ref<SharedPtr>(out), ref<SharedPtr>(a));
    for (u32 a = v.begin; a != v.end; a += REF) shared_release(ref<SharedPtr>(a), sp);
    if (v.begin) f_0027e660(v.begin, 0, 0, 0, sp);
    v.begin = fresh;
    v.end = out;
    v.cap_end = fresh + fresh_bytes;
    return ret(r0);
}
