// Lock holders and gate holders: a word pointing to a heap-allocated RecursiveLock or TurnGate
// (from the default allocator), with operations that do nothing while the word is null.
#include "game/core/sync_types.h"

namespace {
u32 default_allocator(u32 sp) { return lo32(f_00350930(0, 0, 0, 0, sp)); }

// Object storage from the default allocator: aligned allocate, flags 0, alignment 4, offset 0.
u32 allocate_object(u32 size, u32 sp) {
    return gallocator_aligned(default_allocator(sp), size, 0, 0, 4, 0, sp);
}
void free_object(u32 block, u32 sp) { gallocator_free(default_allocator(sp), block, 0, sp); }
}  // namespace

// Lock (holder).
GUEST_FN(f_00373be0) {
    if (u32 lock = ref<u32>(r0)) f_00288a54(lock, 0, 0, 0, sp);
    return 0;
}

// Unlock (holder).
GUEST_FN(f_00373bd0) {
    if (u32 lock = ref<u32>(r0)) f_00288aa4(lock, 0, 0, 0, sp);
    return 0;
}

// Create lock (holder): holder := a new RecursiveLock, or 0 when the allocation fails.
GUEST_FN(f_00373bf0) {
    u32 lock = allocate_object(sizeof(RecursiveLock), sp);
    if (lock) {
        RecursiveLock& l = ref<RecursiveLock>(lock);
        atomic_swap(0, gaddr(&l.count));
        l.recursion = 0;
        l.owner = 0;
        l.sem = 0;
        f_002941a8(lock, 0, 0, 0, sp);
    }
    ref<u32>(r0) = lock;
    return 0;
}

// Destroy lock (holder).
GUEST_FN(f_00373cb4) {
    if (u32 lock = ref<u32>(r0)) {
        f_00294254(lock, 0, 0, 0, sp);
        free_object(lock, sp);
        ref<u32>(r0) = 0;
    }
    return 0;
}

// Unlock and destroy lock (holder).
GUEST_FN(f_00373c5c) {
    if (u32 lock = ref<u32>(r0)) {
        f_00288aa4(lock, 0, 0, 0, sp);
        f_00294254(lock, 0, 0, 0, sp);
        free_object(lock, sp);
        ref<u32>(r0) = 0;
    }
    return 0;
}

// Create gate (holder, first turn): holder := a new TurnGate, or 0 when the allocation fails.
GUEST_FN(f_00373df4) {
    u32 gate = allocate_object(sizeof(TurnGate), sp);
    if (gate) f_003882a8(gate, r1, 0, 0, sp);
    ref<u32>(r0) = gate;
    return 0;
}

// Destroy gate (holder): the holder keeps its value.
GUEST_FN(f_00373db0) {
    if (u32 gate = ref<u32>(r0)) {
        f_00294254(gate, 0, 0, 0, sp);
        free_object(gate, sp);
    }
    return 0;
}

// Gate try-switch (holder, from, to): 1 when the turn of `from` was taken and handed to `to`.
GUEST_FN(f_00373d30) {
    u32 gate = ref<u32>(r0);
    if (!lo32(f_0038818c(gate, r1, 0, 0, sp))) return 0;
    f_003881dc(gate, r2, 0, 0, sp);
    return ret(1);
}

// Gate wait-switch (holder, from, to).
GUEST_FN(f_00373d68) {
    u32 gate = ref<u32>(r0);
    f_00388224(gate, r1, 0, 0, sp);
    f_003881dc(gate, r2, 0, 0, sp);
    return 0;
}

// Gate force (holder, to).
GUEST_FN(f_00373d8c) {
    u32 gate = ref<u32>(r0);
    f_00388204(gate, 0, 0, 0, sp);
    f_003881dc(gate, r1, 0, 0, sp);
    return 0;
}
