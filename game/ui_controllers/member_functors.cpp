// The functors of the named bindings: the member-function pointer records (alone, bound to an
// object, with a bound argument or a literal), their invoke and manage operations per functor
// kind, the holder reset, the value binding's constructor and set-value operation, and the small
// operations that only tables reach.
#include <climits>
#include <cstring>

#include "game/ui_controllers/screen_parts.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

namespace {

constexpr u32 CLONE = 0, MOVE = 1, DESTROY = 2;

// The target of the member-function pointer in storage words 0 and 1 on the object in word 2.
screens::MemberTarget target_of(u32 storage) { return screens::member_target(ref<MemberCallback>(storage)); }
u64 call0(u32 storage, u32 sp) {
    const auto t = target_of(storage);
    return call_ind(t.code, t.object, 0, 0, 0, sp);
}
u64 call1(u32 storage, u32 arg, u32 sp) {
    const auto t = target_of(storage);
    return call_ind(t.code, t.object, arg, 0, 0, sp);
}
u64 sign8(u64 r) { return ret(u32(s32(s8(lo32(r))))); }

// A temporary string of a literal.
struct Literal {
    WString s{};
    u32 sp;
    Literal(u32 text, u32 sp_) : sp(sp_) { wstring_from(s, ptr<char16_t>(text), sp); }
    ~Literal() { wstring_free(s, sp); }
    u32 addr() { return gaddr(&s); }
};

// Manage of three words kept in place; of a word and a byte.
u64 manage_in_place(u32 src, u32 dst, u32 op, u32 bytes) {
    if ((op == CLONE || op == MOVE) && dst) std::memcpy(ptr<void>(dst), ptr<void>(src), bytes);
    return ret(dst);
}
// Manage of a heap block of `bytes` whose address is storage word 0.
u64 manage_heap(u32 src, u32 dst, u32 op, u32 bytes, u32 sp) {
    if (!dst) return ret(dst);
    if (op == CLONE) {
        const u32 block = lo32(f_0027e8e8(bytes, 0, 0, 0, sp));
        if (!block) screens::out_of_memory("binding functor");
        std::memcpy(ptr<void>(block), ptr<void>(ref<u32>(src)), bytes);
        ref<u32>(dst) = block;
    } else if (op == MOVE) {
        ref<u32>(dst) = ref<u32>(src);
        ref<u32>(src) = 0;
    } else if (op == DESTROY) {
        if (const u32 block = ref<u32>(dst)) f_0027e660(block, 0, 0, 0, sp);
        ref<u32>(dst) = 0;
    }
    return ret(dst);
}

void reset(u32 holder, u32 sp) {
    auto& h = ref<CallbackHolder>(holder);
    if (!h.manager) return;
    if (!(h.manager & 1)) {
        const u32 manage = ref<u32>(h.manager);
        if (manage) call_ind(manage, gaddr(h.storage), gaddr(h.storage), DESTROY, 0, sp);
    }
    h.manager = 0;
}

// dst := a copy of src (a plain copy, or a clone through the source's manage operation).
void copy_holder(CallbackHolder& dst, const CallbackHolder& src, u32 sp) {
    dst.manager = src.manager;
    if (!src.manager) return;
    if (src.manager & 1) {
        for (int i = 0; i < 3; i++) dst.storage[i] = src.storage[i];
        return;
    }
    call_ind(ref<u32>(src.manager), gaddr(src.storage), gaddr(dst.storage), CLONE, 0, sp);
}

struct LimitRecord {
    s32 words[6];
};
LimitRecord g_binding_limits;

}  // namespace

// Destroy, destroy and free, text of the current value, measure of it, choice menu, set value.
GUEST_TABLE(vt_ValueBinding, f_0020eb88, f_0020ecdc, f_0020e3dc, f_0020e434, f_0020e5fc, f_0020dbb0);
// The 32-byte literal call with four words: its manage and invoke operations.
GUEST_TABLE(vt_LiteralCallWithWords, f_0020de9c, f_0020e020);

// ---- records (destination, function word, adjustment[, object[, argument on the stack]]) ----

GUEST_FN(f_0020d59c) {
    ref<u32>(r0) = r1;
    ref<u32>(r0 + 4) = r2;
    return ret(r0);
}
GUEST_FN(f_0020d5ac) { return f_0020d59c(r0, r1, r2, 0, sp); }
GUEST_FN(f_0020d5bc) { return f_0020d59c(r0, r1, r2, 0, sp); }
GUEST_FN(f_0020d5cc) { return f_0020d59c(r0, r1, r2, 0, sp); }
GUEST_FN(f_0020d6cc) { return f_0020d59c(r0, r1, r2, 0, sp); }
GUEST_FN(f_0020d550) {
    ref<MemberCallback>(r0) = {r1, r2, r3};
    return ret(r0);
}
GUEST_FN(f_0020d560) { return f_0020d550(r0, r1, r2, r3, sp); }
GUEST_FN(f_0020d570) { return f_0020d550(r0, r1, r2, r3, sp); }
GUEST_FN(f_0020d580) {
    ref<MemberCallback>(r0) = {r1, r2, r3};
    ref<u32>(r0 + 12) = stack_arg(sp, 0);
    return ret(r0);
}

// Stores a 32-byte literal call (holder, function word, adjustment, object; stack: literal and
// four words).
GUEST_FN(f_0020dc4c) {
    auto& h = ref<CallbackHolder>(r0);
    h.manager = 0;
    const u32 block = lo32(f_0027e8e8(32, 0, 0, 0, sp));
    if (!block) screens::out_of_memory("binding functor");
    const u32 words[8] = {
        r1, r2, r3, stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2), stack_arg(sp, 3), stack_arg(sp, 4)};
    std::memcpy(ptr<void>(block), words, sizeof words);
    h.storage[0] = block;
    h.manager = gaddr(vt_LiteralCallWithWords);
    return ret(r0);
}

// Holder resets (holder).
GUEST_FN(f_0020d4b8) {
    reset(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0020d504) {
    reset(r0, sp);
    return ret(r0);
}

// ---- invoke operations (storage, arguments) ----

GUEST_FN(f_0020d718) { return call0(r0, sp); }
GUEST_FN(f_0020da6c) { return call0(r0, sp); }
GUEST_FN(f_0020dad8) { return call0(r0, sp); }
GUEST_FN(f_0020d8a0) { return sign8(call0(r0, sp)); }
GUEST_FN(f_0020d97c) { return sign8(call0(r0, sp)); }
// A record returned by value (result slot, storage).
GUEST_FN(f_0020d784) {
    const auto t = target_of(r1);
    call_ind(t.code, r0, t.object, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0020d838) {
    call1(r0, r1, sp);
    return ret(0);
}
GUEST_FN(f_0020d914) {
    call1(r0, r1, sp);
    return ret(0);
}
GUEST_FN(f_0020db44) {
    call1(r0, ref<u32>(r1), sp);
    return ret(0);
}
// Plain functions in storage word 0: without arguments (signed byte result), with one.
GUEST_FN(f_0020d9dc) { return sign8(call_ind(ref<u32>(r0), 0, 0, 0, 0, sp)); }
GUEST_FN(f_0020da1c) { return call_ind(ref<u32>(r0), r1, 0, 0, 0, sp); }
// A heap-kept call with a bound argument: target(pointer to the argument).
GUEST_FN(f_0020dbe4) {
    const u32 block = ref<u32>(r0);
    return call1(block, block + 12, sp);
}
// Heap-kept literal calls: target(text), target(text, argument), target(text, the four words).
GUEST_FN(f_0020df1c) {
    const u32 block = ref<u32>(r0);
    Literal text(ref<u32>(block + 12), sp);
    return sign8(call1(block, text.addr(), sp));
}
GUEST_FN(f_0020dfa0) {
    const u32 block = ref<u32>(r0);
    Literal text(ref<u32>(block + 12), sp);
    const auto t = target_of(block);
    call_ind(t.code, t.object, text.addr(), r1, 0, sp);
    return ret(0);
}
GUEST_FN(f_0020e020) {
    const u32 block = ref<u32>(r0);
    Literal text(ref<u32>(block + 12), sp);
    const auto t = target_of(block);
    call_ind(t.code, t.object, text.addr(), block + 16, 0, sp);
    return ret(0);
}

// ---- manage operations (source storage, destination storage, operation) ----

GUEST_FN(f_0020d6dc) { return manage_in_place(r0, r1, r2, 12); }
GUEST_FN(f_0020d748) { return manage_in_place(r0, r1, r2, 12); }
GUEST_FN(f_0020d7c0) { return manage_in_place(r0, r1, r2, 12); }
GUEST_FN(f_0020d7fc) { return manage_in_place(r0, r1, r2, 12); }
GUEST_FN(f_0020d864) { return manage_in_place(r0, r1, r2, 12); }
GUEST_FN(f_0020d8d8) { return manage_in_place(r0, r1, r2, 12); }
GUEST_FN(f_0020d940) { return manage_in_place(r0, r1, r2, 12); }
GUEST_FN(f_0020da30) { return manage_in_place(r0, r1, r2, 12); }
GUEST_FN(f_0020da9c) { return manage_in_place(r0, r1, r2, 12); }
GUEST_FN(f_0020db08) { return manage_in_place(r0, r1, r2, 12); }
GUEST_FN(f_0020d9b4) { return manage_in_place(r0, r1, r2, 5); }
GUEST_FN(f_0020d9f4) { return manage_in_place(r0, r1, r2, 5); }
GUEST_FN(f_0020dd2c) { return manage_heap(r0, r1, r2, 16, sp); }
GUEST_FN(f_0020dda0) { return manage_heap(r0, r1, r2, 16, sp); }
GUEST_FN(f_0020de14) { return manage_heap(r0, r1, r2, 16, sp); }
GUEST_FN(f_0020de9c) { return manage_heap(r0, r1, r2, 32, sp); }

// ---- the value binding ----

// Constructor (binding, getter holder, setter holder): both functors copied, both tables empty.
// The word after the variable pointer starts at zero.
GUEST_FN(f_0020d5dc) {
    auto& b = ref<ValueBindingWords>(r0);
    b.vtable = gaddr(vt_ValueBinding);
    b.variable = 0;
    b.unset = 0;
    copy_holder(b.getter, ref<CallbackHolder>(r1), sp);
    copy_holder(b.setter, ref<CallbackHolder>(r2), sp);
    for (int i = 0; i < 3; i++) b.valueNames[i] = b.nameValues[i] = 0;
    return ret(r0);
}
// Set value (binding, pointer to the value, third word).
GUEST_FN(f_0020dbb0) {
    const auto& b = ref<ValueBindingWords>(r0);
    if (b.variable) {
        ref<u32>(b.variable) = ref<u32>(r1);
        return ret(0);
    }
    if (!b.setter.manager) return ret(0);  // nothing to call
    call_ind(ref<u32>((b.setter.manager & ~1u) + 4), gaddr(b.setter.storage), r1, r2, 0, sp);
    return ret(0);
}

// ---- operations only tables reach ----

GUEST_FN(f_0020db74) { return ret(r0, r1); }
GUEST_FN(f_0020dba8) { return ret(r0, r1); }
GUEST_FN(f_0020dbac) { return ret(r0, r1); }
// Detach (object, a, b): the object in the fifth word is told (slot 6) and let go of.
GUEST_FN(f_0020db78) {
    if (const u32 held = ref<u32>(r0 + 16)) vcall(held, 6, r1, r2, 0, sp);
    ref<u32>(r0 + 16) = 0;
    return ret(r0);
}
GUEST_FN(f_0020de88) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
// The static limit record of this unit.
GUEST_FN(f_0020dc1c) {
    g_binding_limits = {{0, 0, INT_MAX, INT_MAX, 0, 0}};
    return ret(r0);
}
GUEST_INIT(f_0020dc1c);
