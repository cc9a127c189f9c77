// The stream prefetcher's requests, handles and readers: queueing file requests (by name, by
// an open file, or again from the current source), request state and buffered-byte queries,
// taking and releasing blocks, closing one request and cancelling everything.
#include <cstring>

#include "game/audio/streams/audio_files.h"
#include "protos.h"

using namespace audiofs;
using namespace audiostream;

namespace audiostream {
// Advances by 0x100 per queued request, so the low byte stays clear for the record's own byte.
// Generation 0x300 and a record whose handle ends in 0x05 give handle 0x305.
u32 g_generation;
void plock(u32 pf, u32 sp) { f_00288a54(pf + offsetof(Prefetcher, lock), 0, 0, 0, sp); }
void punlock(u32 pf, u32 sp) { f_00288aa4(pf + offsetof(Prefetcher, lock), 0, 0, 0, sp); }
}  // namespace audiostream

namespace {
Prefetcher& P(u32 pf) { return ref<Prefetcher>(pf); }
Request& R(u32 rec) { return ref<Request>(rec); }
Reader& RD(u32 reader) { return ref<Reader>(reader); }
Block& B(u32 block) { return ref<Block>(block); }

u32 prefetcher_of(u32 reader) { return RD(reader).prefetcher; }
// The list head is the address of this field inside the prefetcher, and its first word leads to
// the first block. The lists are circular, so a walk ends when it comes back to this address, not
// at 0.
u32 blocks_sentinel(u32 pf) { return pf + offsetof(Prefetcher, blocks); }
u32 readers_sentinel(u32 pf) { return pf + offsetof(Prefetcher, readers); }

// The reader at a 1-based position of the reader list (the first for ids of 1 or less).
u32 reader_by_id(u32 pf, u32 id) {
    const u32 sentinel = readers_sentinel(pf);
    u32 r = load32(sentinel);
    // The walk stops at the last reader when the id is too large: with two readers, id 5 gives the
    // second. The result is 0 only for an empty list.
    for (u32 k = 1; k < id && r != sentinel && load32(r) != sentinel; k++) r = load32(r);
    return r == sentinel ? 0 : r;
}

// First block from `from` on with the reader id and state 0, or the sentinel.
u32 next_ready(u32 pf, u32 from, u32 id) {
    const u32 sentinel = blocks_sentinel(pf);
    for (u32 b = from; b != sentinel; b = B(b).next)
        if (B(b).reader_id == id && B(b).state == 0) return b;
    return sentinel;
}

void start_next(u32 pf, s32 priority, u32 sp) { f_0030265c(pf, u32(priority), 0, 0, sp); }
s32 step_priority(const Prefetcher& p) { return p.urgent ? p.urgent_priority : p.normal_priority; }

// Closes one request (lock held).
void close_request(u32 pf, u32 handle, u32 sp) {
    // A queued request is freed at once. One that has gone further is only marked cancelled, and
    // its record stays linked. Closing a free or cancelled request again changes nothing.
    auto& p = P(pf);
    const u32 rec = record_of(p, handle);
    if (!rec || R(rec).state == kFree || R(rec).state == kCancelledReq) return;
    if (R(rec).state == kQueued) {
        f_00301b68(pf, rec, 0, 0, sp);
        return;
    }
    R(rec).state = kCancelledReq;
    if (R(rec).type == 0) f_00305d14(pf, 10, handle, p.file, StackArgs(sp, {gaddr(R(rec).name), 0}).sp);
    bool released = false;
    const u32 sentinel = blocks_sentinel(pf);
    for (u32 b = load32(sentinel); b != sentinel; b = B(b).next) {
        // Only blocks in state 0 are dropped here. A block that a reader has taken is in state 1
        // and stays readable until the reader releases it.
        if (B(b).handle != handle || B(b).state != 0) continue;
        // The bytes of a block in state 0 are still counted in both the reader's pending total and
        // the request's cut_bytes, so both go down, just as they do when a block is taken.
        if (const u32 reader = reader_by_id(pf, B(b).reader_id)) RD(reader).pending -= B(b).size;
        R(rec).cut_bytes -= B(b).size;
        f_003020c8(pf, u32(B(b).size), 0, 0, sp);
        B(b).state = 2;
        released = true;
    }
    if (!released) return;
    const u32 rs = readers_sentinel(pf);
    for (u32 r = load32(rs); r != rs; r = load32(r)) {
        auto& reader = RD(r);
        // A reader may have been pointing at a block dropped above. With nothing pending it is
        // parked on the sentinel, which Take treats as empty; otherwise it rescans from the list
        // head, unless its current block is still in state 0.
        if (reader.pending <= 0)
            reader.current = sentinel;
        else if (reader.current == sentinel || B(reader.current).state != 0)
            reader.current = next_ready(pf, load32(sentinel), reader.id);
    }
}
}  // namespace

// Free record (prefetcher, record), lock held.
GUEST_FN(f_00301b68) {
    auto& p = P(r0);
    auto& rec = R(r1);
    // The prefetcher's three pointers are moved off the record while its links are still intact.
    // The current pointer prefers the newer neighbour, then the older one, and becomes 0 when the
    // record was alone.
    if (p.oldest == r1) p.oldest = rec.newer;
    if (p.newest == r1) p.newest = rec.older;
    if (p.current == r1) p.current = rec.newer ? rec.newer : rec.older;
    if (rec.older) R(rec.older).newer = rec.newer;
    if (rec.newer) R(rec.newer).older = rec.older;
    rec.state = kFree;
    rec.older = 0;
    // The newer link doubles as the free list link. The handle is left in place because its low
    // byte is reused when the record is next queued.
    rec.newer = p.free_records;
    p.free_records = r1;
    return ret(0);
}

// Queue (reader, name, handed-over file or 0, unused; stack: 64-bit offset, callback, user word,
// flags) -> handle or 0.
GUEST_FN(f_003030bc) {
    const u32 pf = prefetcher_of(r0);
    auto& p = P(pf);
    plock(pf, sp);
    const u32 rec = p.free_records;
    if (!rec) {
        punlock(pf, sp);
        return ret(0);
    }
    p.free_records = R(rec).newer;
    g_generation += 0x100;
    // When the counter wraps from 0xFFFFFF00 to 0, it skips to 0x100, so a handle is never 0, the
    // value that reports failure.
    if (g_generation == 0) g_generation = 0x100;
    const u32 handle = g_generation | (R(rec).handle & 0xFF);
    R(rec).handle = handle;
    // The record is now on neither the free list nor the queue, so its fields are filled in
    // without holding the lock.
    punlock(pf, sp);
    f_00305b94(pf, r1, handle, 0, sp);
    auto& q = R(rec);
    q.type = 0;
    copy_text(q.name, r1 ? ptr<char>(r1) : "", 256);
    q.name[255] = 0;
    q.offset = pair64(stack_arg(sp, 0), stack_arg(sp, 1));
    q.file = r2;
    // A zero callback, user word or flags argument selects the prefetcher's default, so a caller
    // cannot ask for an explicit zero.
    q.callback = stack_arg(sp, 2) ? stack_arg(sp, 2) : p.default_callback;
    q.user = stack_arg(sp, 3) ? stack_arg(sp, 3) : p.default_user;
    q.cut_bytes = 0;
    q.flags = stack_arg(sp, 4) ? stack_arg(sp, 4) : p.default_flags;
    q.finished_notice = 0;
    q.newer = 0;
    plock(pf, sp);
    // State and links change under one hold of the lock, so other lock holders see the request
    // either fully queued or not at all.
    q.state = kQueued;
    q.older = p.newest;
    if (p.newest) R(p.newest).newer = rec;
    p.newest = rec;
    if (!p.oldest) {
        p.oldest = rec;
        p.current = rec;
    }
    punlock(pf, sp);
    plock(pf, sp);
    if (p.state != kIdle) {
        punlock(pf, sp);
        return ret(handle);
    }
    // Claiming the busy state under the lock lets just one of several concurrent callers start the
    // next step. The others return their handle and leave the request queued.
    p.state = kBusy;
    punlock(pf, sp);
    start_next(pf, step_priority(p), sp);
    return ret(handle);
}

// Open at offset (reader, name, 64-bit offset; stack: callback, user word, flags).
GUEST_FN(f_00303264) {
    return f_003030bc(r0, r1, 0, 0,
                      StackArgs(sp, {r2, r3, stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2)}).sp);
}

// Queue again from the same source (reader, unused, 64-bit offset; stack: callback, user word,
// flags).
GUEST_FN(f_00303298) {
    const u32 pf = prefetcher_of(r0);
    auto& p = P(pf);
    char name[256] = {};
    u32 file = 0;
    plock(pf, sp);
    // While work is under way, the newest request's source is repeated; otherwise the prefetcher's
    // own name or file is used. The name is copied to the stack because the record may change once
    // the lock is dropped.
    if (p.state != kIdle && p.newest) {
        if (R(p.newest).name[0])
            copy_text(name, R(p.newest).name, sizeof name);
        else
            file = R(p.newest).file;
    } else if (p.name[0]) {
        copy_text(name, p.name, sizeof name);
    } else {
        file = p.file;
    }
    punlock(pf, sp);
    return f_003030bc(r0, gaddr(name), name[0] ? 0 : file, 0,
                      StackArgs(sp, {r2, r3, stack_arg(sp, 0), stack_arg(sp, 1), stack_arg(sp, 2)}).sp);
}

// Request state (reader, handle).
GUEST_FN(f_00302cf0) {
    const u32 pf = prefetcher_of(r0);
    plock(pf, sp);
    const u32 rec = record_of(P(pf), r1);
    // A handle with no record reports the same state as a free record.
    const s32 state = rec ? R(rec).state : kFree;
    punlock(pf, sp);
    return ret(u32(state));
}

// Buffered bytes (reader, handle).
GUEST_FN(f_00302ca4) {
    const u32 pf = prefetcher_of(r0);
    plock(pf, sp);
    const u32 rec = record_of(P(pf), r1);
    const s32 n = rec && R(rec).state != kFree ? R(rec).cut_bytes : 0;
    punlock(pf, sp);
    return ret(u32(n));
}

GUEST_FN(f_00301bf4) { return ret(u32(P(prefetcher_of(r0)).state)); }
GUEST_FN(f_00301bec) { return ret(u32(RD(r0).pending)); }
GUEST_FN(f_00301c00) { return ret64(P(prefetcher_of(r0)).file_size); }

// Take (reader) -> block view or 0.
GUEST_FN(f_00301c40) {
    const u32 pf = prefetcher_of(r0);
    auto& p = P(pf);
    auto& reader = RD(r0);
    const u32 sentinel = blocks_sentinel(pf);
    plock(pf, sp);
    if (reader.pending == 0 || reader.current == sentinel || reader.current == 0) {
        punlock(pf, sp);
        return ret(0);
    }
    const u32 block = reader.current;
    auto& b = B(block);
    b.state = 1;
    // Bytes leave the counts when a block is taken, not when it is released: 6000 pending less a
    // 2000-byte block leaves 4000.
    reader.pending -= b.size;
    if (const u32 rec = record_of(p, b.handle)) R(rec).cut_bytes -= b.size;
    if (reader.pending > 0) {
        reader.current = next_ready(pf, b.next, reader.id);
    } else {
        reader.current = sentinel;
        p.flags &= ~kFlagHalfFull;
    }
    f_00305998(pf, block, 0, 0, sp);
    punlock(pf, sp);
    return ret(block + kBlockView);
}

// Release (reader, block view).
GUEST_FN(f_00302bf8) {
    const u32 pf = prefetcher_of(r0);
    auto& p = P(pf);
    const u32 block = r1 - kBlockView;
    f_00305848(pf, block, 0, 0, sp);
    plock(pf, sp);
    B(block).state = 2;
    f_003020c8(pf, u32(B(block).size), 0, 0, sp);
    // A prefetcher waiting for room is resumed by this release. The state changes under the lock,
    // and the call that continues the work comes after unlocking.
    if (p.state == kWaitingRoom) {
        p.state = kBusy;
        punlock(pf, sp);
        f_00302254(pf, u32(step_priority(p)), 0, 0, sp);
        return ret(0);
    }
    punlock(pf, sp);
    return ret(0);
}

// Close (reader, handle).
GUEST_FN(f_00302d30) {
    const u32 pf = prefetcher_of(r0);
    f_00305624(pf, r1, 0, 0, sp);
    plock(pf, sp);
    close_request(pf, r1, sp);
    punlock(pf, sp);
    return ret(0);
}

// Cancel all (reader).
GUEST_FN(f_00302f04) {
    const u32 pf = prefetcher_of(r0);
    auto& p = P(pf);
    f_00305d14(pf, 3, 0, p.file, StackArgs(sp, {gaddr(p.name), 0}).sp);
    plock(pf, sp);
    // Works back from the newest request. With A active and B and C queued behind it, C and B are
    // freed, then A becomes cancelled, which ends the loop.
    while (p.newest && (R(p.newest).state == kQueued || R(p.newest).state == kActive))
        close_request(pf, R(p.newest).handle, sp);
    while (p.oldest && p.oldest != p.current) f_00301b68(pf, p.oldest, 0, 0, sp);
    if (p.current) R(p.current).state = kCancelledReq;
    const u32 rs = readers_sentinel(pf);
    // Zero pending is enough to make Take return nothing, so the readers' current pointers can
    // stay as they are.
    for (u32 r = load32(rs); r != rs; r = load32(r)) RD(r).pending = 0;
    f_003020c8(pf, u32(p.buffered), 0, 0, sp);
    const u32 sentinel = blocks_sentinel(pf);
    for (u32 b = load32(sentinel); b != sentinel; b = B(b).next) B(b).state = 2;
    // Only the waiting state falls back to idle here; a busy prefetcher keeps its state.
    if (p.state == kWaitingRoom) p.state = kIdle;
    p.flags &= ~kFlagHalfFull;
    punlock(pf, sp);
    f_003035b0(op_of(pf), 0, 0, 0, sp);
    return ret(0);
}
