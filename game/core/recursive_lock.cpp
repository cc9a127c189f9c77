// The recursive lock (a benaphore: one atomic add when uncontended, the semaphore only under
// contention) and the turn gate built on it.
#include "game/core/sync_types.h"
#include "guest_data.h"

namespace {
// This unit's copies of the time constants.
TimeConstants g_lock_unit_times = TIME_CONSTANTS_INIT;
TimeConstants g_gate_unit_times = TIME_CONSTANTS_INIT;

void gate_lock(u32 gate, u32 sp) { f_00288a54(gate, 0, 0, 0, sp); }
void gate_unlock(u32 gate, u32 sp) { f_00288aa4(gate, 0, 0, 0, sp); }
}  // namespace

// Lock (lock): blocking, recursive for the owner.
GUEST_FN(f_00288a54) {
    RecursiveLock& l = ref<RecursiveLock>(r0);
    u32 self = pthread_self_id();
    s32 old = s32(atomic_inc(gaddr(&l.count)));
    if (old == 0) {
        l.owner = self;
    } else if (l.owner != self) {
        f_00294060(r0, 0, 0, 0, sp);
        l.owner = self;
    }
    l.recursion = l.recursion + 1;
    return 0;
}

// Unlock (lock): releases one level; the last level hands the lock to one waiter.
GUEST_FN(f_00288aa4) {
    RecursiveLock& l = ref<RecursiveLock>(r0);
    l.recursion = l.recursion - 1;
    if (l.recursion > 0) {
        atomic_dec(gaddr(&l.count));
        return 0;
    }
    l.owner = 0;
    if (s32(atomic_dec(gaddr(&l.count))) != 1) f_00294058(r0, 0, 0, 0, sp);
    return 0;
}

// Initialise the semaphore (lock).
GUEST_FN(f_002941a8) { return imp_sem_init(gaddr(&ref<RecursiveLock>(r0).sem), 0, 0, 0, 0); }

// Destroy (lock).
GUEST_FN(f_00294254) { return imp_sem_destroy(gaddr(&ref<RecursiveLock>(r0).sem), 0, 0, 0, 0); }

// Post the semaphore (lock).
GUEST_FN(f_00294058) { return imp_sem_post(gaddr(&ref<RecursiveLock>(r0).sem), 0, 0, 0, 0); }

// Wait on the semaphore (lock), again after an interruption.
GUEST_FN(f_00294060) {
    u32 sem = gaddr(&ref<RecursiveLock>(r0).sem);
    uint64_t rc;
    while (sres(rc = imp_sem_wait(sem, 0, 0, 0, 0)) != 0 && guest_errno() == G_EINTR) {
    }
    return rc;
}

// Turn gate construct (gate, first turn).
GUEST_FN(f_003882a8) {
    TurnGate& g = ref<TurnGate>(r0);
    atomic_swap(0, gaddr(&g.lock.count));
    g.lock.recursion = 0;
    g.lock.owner = 0;
    f_002941a8(r0, 0, 0, 0, sp);
    g.turn = s32(r1);
    g.taken = 0;
    return ret(r0);
}

// Turn gate try take (gate, id): 1 when it was id's turn and not yet taken (now taken).
GUEST_FN(f_0038818c) {
    TurnGate& g = ref<TurnGate>(r0);
    gate_lock(r0, sp);
    u32 took = 0;
    if (g.taken == 0 && g.turn == s32(r1)) {
        g.taken = 1;
        took = 1;
    }
    gate_unlock(r0, sp);
    return ret(took);
}

// Turn gate hand on (gate, id).
GUEST_FN(f_003881dc) {
    TurnGate& g = ref<TurnGate>(r0);
    gate_lock(r0, sp);
    g.taken = 0;
    g.turn = s32(r1);
    gate_unlock(r0, sp);
    return 0;
}

// Turn gate close (gate).
GUEST_FN(f_00388204) {
    gate_lock(r0, sp);
    ref<TurnGate>(r0).taken = 1;
    gate_unlock(r0, sp);
    return 0;
}

// Turn gate wait and take (gate, id): polls at 1 ms until it is id's turn, then takes it.
GUEST_FN(f_00388224) {
    TurnGate& g = ref<TurnGate>(r0);
    gate_lock(r0, sp);
    while (!(g.turn == s32(r1) && g.taken == 0)) {
        gate_unlock(r0, sp);
        TimeValue ms{0, 1000000};
        f_0029447c(gaddr(&ms), 0, 0, 0, sp);
        gate_lock(r0, sp);
    }
    g.taken = 1;
    gate_unlock(r0, sp);
    return 0;
}

// Static initialisers of the two units: their copies of the time constants.
GUEST_FN(f_00288a24) {
    g_lock_unit_times = TIME_CONSTANTS_INIT;
    return 0;
}
GUEST_INIT(f_00288a24);
GUEST_FN(f_0038815c) {
    g_gate_unit_times = TIME_CONSTANTS_INIT;
    return 0;
}
GUEST_INIT(f_0038815c);
