// The font scaler's memory handler: a tracked allocator that registers every live block in a slot
// table and guards it with a header magic and two tail bytes, lends seven reusable work blocks, and
// owns the jump buffer through which every scaler error returns to the public operation in
// progress. Raw memory comes from three process-wide hooks set by the client.
//
// The error exit. Every public operation of the scaler is a translated function that arms the jump
// buffer of the handler it works with in its own frame:
//     ref<s32>(error) = 0;
//     scaler::set_active(memory);
//     if (const int code = setjmp(guest_jmp_arm(scaler::jump_buffer(memory)))) { ... caught ... }
//     ... body ...
//     scaler::disarm(memory);
// and disarms it before it returns, so a buffer is armed exactly while its operation runs. A raise
// (f_003f12c4) jumps back there with the code; the frames it leaves are translated functions and
// plain helpers that own nothing with a destructor, so nothing is skipped but the memory the handler
// itself tracks, which the caught branch releases whole (f_003f1148). A raise through a handler
// whose buffer is not armed (a stream made with another handler than the operation's) reaches the
// operation in progress; a raise with no operation in progress, or an allocation without a handler,
// ends the run with a fatal line instead of returning into code that cannot go on.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "game/fonts/scaler_types.h"
#include "threads.h"

ScalerRawHooks g_scaler_raw_hooks;

namespace {

thread_local u32 t_active = 0;

ScalerMemory& mem(u32 h) { return ref<ScalerMemory>(h); }
u32 slot_at(u32 h, s32 i) { return ref<u32>(mem(h).slots + 4 * u32(i)); }
void set_slot(u32 h, s32 i, u32 v) { ref<u32>(mem(h).slots + 4 * u32(i)) = v; }

u32 raw_alloc(u32 size, u32 sp) { return lo32(f_003f20cc(size, 0, 0, 0, sp)); }
void raw_free(u32 p, u32 sp) { f_003f20ec(p, 0, 0, 0, sp); }

bool armed(u32 h) { return h && ref<GuestJmpBuf>(scaler::jump_buffer(h)).mark == GUEST_JMP_MARK; }

[[noreturn]] void stop(const char* what, s32 code) {
    std::fflush(stdout);
    std::fprintf(stderr, "!! font scaler error %d %s\n", code, what);
    std::fflush(stderr);
    std::exit(3);
}

// Header checks shared by free and reallocate: the magic, then the two guard bytes.
void check_block(u32 h, u32 p, u32 sp) {
    const u32 raw = p - SCALER_BLOCK_HEADER;
    if (ref<u32>(raw) != SCALER_BLOCK_MAGIC) scaler::raise(h, SCALER_BLOCK_DAMAGED, sp);
    const u32 n = ref<u32>(raw + 4);
    if (ref<u8>(p + n) != SCALER_GUARD0 || ref<u8>(p + n + 1) != SCALER_GUARD1)
        scaler::raise(h, SCALER_BLOCK_DAMAGED, sp);
}

void write_guards(u32 raw, u32 n) {
    ref<u32>(raw) = SCALER_BLOCK_MAGIC;
    ref<u32>(raw + 4) = n;
    ref<u8>(raw + SCALER_BLOCK_HEADER + n) = SCALER_GUARD0;
    ref<u8>(raw + SCALER_BLOCK_HEADER + n + 1) = SCALER_GUARD1;
}

void free_work_blocks(u32 h, u32 sp) {
    for (int i = 0; i < SCALER_WORK_BLOCKS; i++) {
        f_003f12e8(h, mem(h).workBlock[i], 0, 0, sp);
        mem(h).workBlock[i] = 0;
        mem(h).workCapacity[i] = 0;
        mem(h).workAvailable[i] = 1;
    }
}

}  // namespace

namespace scaler {

u32 jump_buffer(u32 memory) { return memory + offsetof(ScalerMemory, errorJump); }
void disarm(u32 memory) {
    if (memory) ref<GuestJmpBuf>(jump_buffer(memory)).mark = 0;
    if (t_active == memory) t_active = 0;
}
void set_active(u32 memory) { t_active = memory; }
u32 active() { return t_active; }

void raise(u32 memory, s32 code, u32 sp) {
    f_003f12c4(memory, u32(code), 0, 0, sp);
    stop("raised without a memory handler", code);  // f_003f12c4 returns only then
}

}  // namespace scaler

// Raise: back to the public operation in progress with the code.
GUEST_FN(f_003f12c4) {
    u32 target = r0;
    if (!armed(target)) target = armed(t_active) ? t_active : 0;
    if (!target) {
        if (!r0) return ret(0);  // no handler: the caller decides (scaler::raise stops)
        stop("raised outside any scaler operation", s32(r1));
    }
    mem(target).errorSite = SCALER_SITE_RAISED;
    if (r0 && r0 != target) mem(r0).errorSite = SCALER_SITE_RAISED;
    imp_longjmp(scaler::jump_buffer(target), r1 ? r1 : 1, 0, 0, sp);
    return ret(0);
}

// Create: no jump context exists yet, so failures go to the error variable.
GUEST_FN(f_003f11a0) {
    const u32 error = r0;
    const s32 slot_count = s32(r1);
    if (error) ref<s32>(error) = 0;
    const u32 h = raw_alloc(sizeof(ScalerMemory), sp);
    const u32 table_bytes = slot_count > 0 ? 4 * u32(slot_count) : 4;
    const u32 slots = h ? raw_alloc(table_bytes, sp) : 0;
    if (!slots) {
        if (h) raw_free(h, sp);
        if (error) ref<s32>(error) = SCALER_NO_MEMORY;
        return ret(0);
    }
    std::memset(ptr<void>(slots), 0, table_bytes);
    ScalerMemory& m = mem(h);
    std::memset(&m, 0, sizeof m);
    m.handlerMagic = SCALER_HANDLER_MAGIC;
    m.slotCount = slot_count;
    m.slots = slots;
    for (int i = 0; i < SCALER_WORK_BLOCKS; i++) m.workAvailable[i] = 1;
    m.errorSite = SCALER_SITE_HEALTHY;
    return ret(h);
}

// Allocate: a registered, guarded block; failures raise.
GUEST_FN(f_003f1530) {
    const u32 h = r0, n = r1;
    if (!h) scaler::raise(0, SCALER_NO_HANDLER_FOR_ALLOC, sp);
    const u32 raw = n <= 0xFFFFFFFFu - SCALER_BLOCK_EXTRA ? raw_alloc(n + SCALER_BLOCK_EXTRA, sp) : 0;
    if (!raw) scaler::raise(h, SCALER_NO_MEMORY, sp);
    write_guards(raw, n);
    ScalerMemory& m = mem(h);
    if (m.liveBlocks >= m.slotCount) {
        raw_free(raw, sp);
        scaler::raise(h, SCALER_TABLE_FULL, sp);
    }
    s32 slot = -1;
    if (m.slotCount > 0) {
        s32 i = m.nextSlot >= 0 && m.nextSlot < m.slotCount ? m.nextSlot : 0;
        for (s32 probes = 0; probes < m.slotCount; probes++) {
            if (!slot_at(h, i)) {
                slot = i;
                break;
            }
            i = (i + 1) % m.slotCount;
        }
    }
    if (slot < 0) {
        raw_free(raw, sp);
        scaler::raise(h, SCALER_NO_FREE_SLOT, sp);
    }
    set_slot(h, slot, raw);
    ref<u32>(raw + 8) = u32(slot);
    m.nextSlot = slot;
    m.liveBlocks++;
    return ret(raw + SCALER_BLOCK_HEADER);
}

// Free: checks the guards and the registration, then gives the block back.
GUEST_FN(f_003f12e8) {
    const u32 h = r0, p = r1;
    if (!p) return ret(0);
    if (!h) scaler::raise(0, SCALER_NO_HANDLER_FOR_ALLOC, sp);
    check_block(h, p, sp);
    const u32 raw = p - SCALER_BLOCK_HEADER;
    const u32 slot = ref<u32>(raw + 8);
    ScalerMemory& m = mem(h);
    if (m.slotCount <= 0 || slot >= u32(m.slotCount) || slot_at(h, s32(slot)) != raw)
        scaler::raise(h, SCALER_BLOCK_UNREGISTERED, sp);
    set_slot(h, s32(slot), 0);
    m.liveBlocks--;
    raw_free(raw, sp);
    return ret(0);
}

// Reallocate: the block moves and keeps its slot.
GUEST_FN(f_003f16c0) {
    const u32 h = r0, p = r1, n = r2;
    if (!p) return ret(0);
    if (!h) scaler::raise(0, SCALER_NO_HANDLER_FOR_ALLOC, sp);
    check_block(h, p, sp);
    ScalerMemory& m = mem(h);
    if (m.liveBlocks <= 0 || m.liveBlocks > m.slotCount) scaler::raise(h, SCALER_LIVE_COUNT, sp);
    const u32 raw = p - SCALER_BLOCK_HEADER;
    const u32 slot = ref<u32>(raw + 8);
    if (slot >= u32(m.slotCount) || slot_at(h, s32(slot)) != raw)
        scaler::raise(h, SCALER_BLOCK_UNREGISTERED, sp);
    // A failed reallocation leaves the old block where it was, still registered, so the release
    // after the error frees it.
    const u32 moved =
        n <= 0xFFFFFFFFu - SCALER_BLOCK_EXTRA ? lo32(f_003f2110(raw, n + SCALER_BLOCK_EXTRA, 0, 0, sp)) : 0;
    if (!moved) scaler::raise(h, SCALER_REALLOC_FAILED, sp);
    set_slot(h, s32(slot), moved);
    if (ref<u32>(moved) != SCALER_BLOCK_MAGIC) scaler::raise(h, SCALER_BLOCK_DAMAGED, sp);
    write_guards(moved, n);
    return ret(moved + SCALER_BLOCK_HEADER);
}

// Release after an error: every registered block by its raw address, the table, the handler.
GUEST_FN(f_003f1148) {
    const u32 h = r0;
    if (!h) return ret(0);
    ScalerMemory& m = mem(h);
    for (s32 i = 0; i < m.slotCount; i++)
        if (const u32 raw = slot_at(h, i)) raw_free(raw, sp);
    ref<GuestJmpBuf>(scaler::jump_buffer(h)).mark = 0;
    if (t_active == h) t_active = 0;
    m.handlerMagic = 0;
    raw_free(m.slots, sp);
    raw_free(h, sp);
    return ret(0);
}

// Destroy: the owner has freed its objects; the work blocks go here.
GUEST_FN(f_003f1468) {
    const u32 h = r0;
    if (!h) return ret(0);
    free_work_blocks(h, sp);
    ScalerMemory& m = mem(h);
    if (t_active == h) t_active = 0;
    m.handlerMagic = 0;
    raw_free(m.slots, sp);
    raw_free(h, sp);
    return ret(0);
}

GUEST_FN(f_003f13b0) {
    if (r0) free_work_blocks(r0, sp);
    return ret(0);
}

// Get work block i of at least n bytes: the cached block when it is free and large enough.
GUEST_FN(f_003f164c) {
    const u32 h = r0, n = r1;
    const s32 i = s32(r2);
    if (!h || i < 0 || i >= SCALER_WORK_BLOCKS) return f_003f1530(h, n, 0, 0, sp);
    ScalerMemory& m = mem(h);
    if (m.workAvailable[i] == 0) return f_003f1530(h, n, 0, 0, sp);
    m.workAvailable[i] = 0;
    if (m.workCapacity[i] >= n && m.workBlock[i]) return ret(m.workBlock[i]);
    f_003f12e8(h, m.workBlock[i], 0, 0, sp);
    m.workBlock[i] = 0;
    m.workCapacity[i] = 0;
    const u32 block = scaler::tracked_alloc(h, n, sp);
    m.workBlock[i] = block;
    m.workCapacity[i] = n;
    return ret(block);
}

// Raw memory through the client's hooks; unset hooks give no memory.
GUEST_FN(f_003f20cc) {
    return g_scaler_raw_hooks.allocate ? ret(lo32(call_ind(g_scaler_raw_hooks.allocate, r0, 0, 0, 0, sp)))
                                       : ret(0);
}
GUEST_FN(f_003f20ec) {
    if (r0 && g_scaler_raw_hooks.free) call_ind(g_scaler_raw_hooks.free, r0, 0, 0, 0, sp);
    return ret(0);
}
GUEST_FN(f_003f2110) {
    return g_scaler_raw_hooks.reallocate
               ? ret(lo32(call_ind(g_scaler_raw_hooks.reallocate, r0, r1, 0, 0, sp)))
               : ret(0);
}
GUEST_FN(f_003f2134) {
    g_scaler_raw_hooks = {r0, r1, r2};
    return ret(0);
}

namespace scaler {
void caught(u32 memory, u32 error, int code, u32 sp) {
    if (error) ref<s32>(error) = code;
    if (t_active == memory) t_active = 0;
    f_003f1148(memory, 0, 0, 0, sp);
}
}  // namespace scaler
