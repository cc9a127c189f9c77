// The stream prefetcher's engine: activating requests one at a time, opening and closing their
// files through the prefetcher's own operation record, keeping the buffer filled with chunked
// reads (a bipartite ring compacted toward its start), cutting read bytes into blocks through
// the requests' parse callbacks, reclaiming released blocks and finished requests, and the flow
// control around the low-water mark and the underrun warning.
#include <cstring>

#include "game/audio/streams/audio_files.h"
#include "guest_data.h"
#include "protos.h"

using namespace audiofs;
using namespace audiostream;

namespace {
Prefetcher& P(u32 pf) { return ref<Prefetcher>(pf); }
Request& R(u32 rec) { return ref<Request>(rec); }
Block& B(u32 block) { return ref<Block>(block); }

// The three list heads are embedded in the prefetcher and act as sentinels: an empty list's head
// points to itself, so loops stop on reaching this address rather than on null.
u32 blocks_sentinel(u32 pf) { return pf + offsetof(Prefetcher, blocks); }
u32 readers_sentinel(u32 pf) { return pf + offsetof(Prefetcher, readers); }
u32 filters_sentinel(u32 pf) { return pf + offsetof(Prefetcher, filters); }

u32 align_up16(u32 a) { return (a + 15) & ~15u; }
u32 align_down16(u32 a) { return a & ~15u; }

// Divisor of the underrun warning's level.
constexpr float kLevelDivisor = 100.0f;

void start_next(u32 pf, s32 priority, u32 sp) { f_0030265c(pf, u32(priority), 0, 0, sp); }

bool is_file(const Prefetcher& p) { return p.current && R(p.current).type == 0; }

// The handle and name come from the request record, so the record must still be alive when this is
// called.
void request_notice(u32 pf, u32 type, u32 rec, u32 file, u32 sp) {
    f_00305d14(pf, type, R(rec).handle, file, StackArgs(sp, {gaddr(R(rec).name), 0}).sp);
}

void start_close(u32 pf, s32 priority, u32 sp) {
    f_00305748(pf, 0, 0, 0, sp);
    // The target of the switch is not passed along: the completion finds the prefetcher through
    // the operation's owner and reads the current request again, so name and current must be set
    // before this call.
    f_00303828(op_of(pf), P(pf).file, code_close_completion(), pf, StackArgs(sp, {u32(priority)}).sp);
}

void start_open(u32 pf, s32 priority, u32 sp) {
    // Opens whatever path the prefetcher's name field holds, so callers fill that field first.
    f_00303934(op_of(pf), gaddr(P(pf).name), 0, code_open_completion(),
               StackArgs(sp, {pf, u32(priority)}).sp);
}

void take_file(u32 pf, u32 file, u32 sp) {
    auto& p = P(pf);
    // The flag marks a file that came with a request. start_next leaves such a file open when it
    // moves on, and closes a file it opened itself.
    p.flags |= kFlagHandedOver;
    p.file = file;
    p.file_size = file ? f_00305df8(file, 0, 0, 0, sp) : 0;
}

// Ends the current request's data: finished, with the request-data-ended notice.
void finish_current(u32 pf, s32 code, u32 sp) {
    auto& p = P(pf);
    plock(pf, sp);
    // A cancelled request keeps its cancelled state and gets no notice here. Memory requests are
    // marked finished silently, since the notice is for files.
    if (p.current && R(p.current).state != kCancelledReq) {
        R(p.current).state = kFinished;
        if (R(p.current).type == 0)
            f_00305d14(pf, 11, R(p.current).handle, p.file,
                       StackArgs(sp, {gaddr(R(p.current).name), u32(code)}).sp);
    }
    punlock(pf, sp);
}
}  // namespace

// The order matters: the three accessors below pick the read, open and close completions by index.
GUEST_TABLE(vt_stream_prefetch_code, f_00302b74, f_003033a0, f_00302b7c);

namespace audiostream {
u32 code_read_completion() { return vt_stream_prefetch_code[0]; }
u32 code_open_completion() { return vt_stream_prefetch_code[1]; }
u32 code_close_completion() { return vt_stream_prefetch_code[2]; }
}  // namespace audiostream

// Start next request (prefetcher, priority).
GUEST_FN(f_0030265c) {
    const u32 pf = r0;
    auto& p = P(pf);
    const s32 priority = s32(r1);
    f_00305c54(pf, 21, 0, 0, sp);
    plock(pf, sp);
    if (!p.current) {
        p.state = kIdle;
        punlock(pf, sp);
        return ret(0);
    }
    u32 rec = p.current;
    // A current request past the queued state has already had its turn. It stays current until a
    // newer one exists, because its newer link is how the next request is found; finished_notice
    // keeps its end from being reported twice while it waits there.
    if (R(rec).state != kQueued) {
        if (!R(rec).newer) {
            if (!R(rec).finished_notice) {
                R(rec).finished_notice = 1;
                if (R(rec).type == 0) request_notice(pf, 9, rec, R(rec).file, sp);
            }
            p.state = kIdle;
            punlock(pf, sp);
            return ret(0);
        }
        if (!R(rec).finished_notice) request_notice(pf, 9, rec, p.file, sp);
        rec = R(rec).newer;
        p.current = rec;
    }
    if (R(rec).type == 0) request_notice(pf, 8, rec, p.file, sp);
    auto& q = R(rec);
    // A request's data starts on a 16-byte boundary, for example 0x1005 becomes 0x1010. Setting
    // data_end to the same address below discards bytes the previous request left uncut.
    p.parse_pos = align_up16(p.parse_pos);
    q.data_start = p.parse_pos;
    q.state = kActive;
    q.end_of_data = 0;
    punlock(pf, sp);
    p.data_end = p.parse_pos;
    // For a memory request the offset field holds the length of the data, so it becomes the file
    // size and the position starts at zero.
    if (q.type == 1) {
        p.file_position = 0;
        p.file_size = q.offset;
        return f_00302254(pf, u32(priority), 0, 0, sp);
    }
    p.file_position = q.offset;
    // True when the open file was opened by the prefetcher, which then has to close it before
    // another can take its place.
    const bool own_open = p.file && !(p.flags & kFlagHandedOver);
    if (q.file) {
        // A handed-over file is not known by path. Clearing the name keeps a later request by path
        // from matching the file that was open before.
        p.name[0] = 0;
        if (own_open) {
            start_close(pf, priority, sp);
            return ret(0);
        }
        take_file(pf, q.file, sp);
        return f_00302254(pf, u32(priority), 0, 0, sp);
    }
    // Consecutive requests for the same path reuse the open file and go straight to filling.
    // Otherwise the new name is stored before the close starts, because the close completion opens
    // from it.
    if (std::strcmp(q.name, p.name) != 0 || !p.file) {
        copy_text(p.name, q.name, sizeof p.name);
        if (own_open) {
            start_close(pf, priority, sp);
            return ret(0);
        }
        p.file = 0;
        start_open(pf, priority, sp);
        return ret(0);
    }
    return f_00302254(pf, u32(priority), 0, 0, sp);
}

// Close completion (operation).
GUEST_FN(f_00302b7c) {
    const u32 pf = ref<IoOperation>(r0).owner;
    auto& p = P(pf);
    p.file = 0;
    // The request that prompted the close may bring its own file, in which case nothing is opened
    // and filling starts at once.
    if (p.current && R(p.current).file) {
        take_file(pf, R(p.current).file, sp);
        return f_00302254(pf, u32(p.urgent_priority), 0, 0, sp);
    }
    start_open(pf, p.urgent_priority, sp);
    return ret(0);
}

// Open completion (operation).
GUEST_FN(f_003033a0) {
    const u32 pf = ref<IoOperation>(r0).owner;
    auto& p = P(pf);
    p.file = lo32(f_00303560(r0, 0, 0, 0, sp));
    if (p.file) {
        f_00305288(pf, 0, 0, 0, sp);
        p.flags &= ~kFlagHandedOver;
        p.file_size = f_00305df8(p.file, 0, 0, 0, sp);
        return f_00302254(pf, u32(p.urgent_priority), 0, 0, sp);
    }
    // The open failed: the name is cleared so it doesn't describe a file that isn't open, the
    // current request is dropped under the lock, and the next one gets its turn.
    plock(pf, sp);
    p.name[0] = 0;
    if (p.current) f_00301b68(pf, p.current, 0, 0, sp);
    punlock(pf, sp);
    start_next(pf, p.urgent ? p.urgent_priority : p.normal_priority, sp);
    return ret(0);
}

// Fill (prefetcher, priority).
GUEST_FN(f_00302254) {
    const u32 pf = r0;
    auto& p = P(pf);
    const s32 priority = s32(r1);
    f_00305c54(pf, 20, 0, 0, sp);
    plock(pf, sp);
    // Reclaim released blocks from the front.
    const u32 sentinel = blocks_sentinel(pf);
    // Space is reclaimed from the front in buffer order, so a released block behind one still in
    // use stays until that one is released too. When the last block goes, oldest_needed becomes
    // its end rounded down to 16, for example 0x1234 gives 0x1230, which can't pass the uncut
    // bytes that follow.
    while (load32(sentinel) != sentinel && B(load32(sentinel)).state == 2) {
        const u32 b = load32(sentinel);
        const u32 end = B(b).data + u32(B(b).size);
        list_unlink(b);
        fs_free(b, sp);
        if (load32(sentinel) == sentinel) p.oldest_needed = align_down16(end);
    }
    if (load32(sentinel) != sentinel) p.oldest_needed = B(load32(sentinel)).data;
    const u32 O = p.oldest_needed;
    u32 E = p.data_end;
    // Retire requests none of whose bytes are needed.
    while (p.oldest && R(p.oldest).newer && R(R(p.oldest).newer).state != kQueued) {
        // The oldest request can go once its successor's start b lies outside the live bytes or
        // exactly at their beginning. Unwrapped, with O=600 and E=900, b=500 retires it and b=700
        // keeps it. Wrapped, with O=900 and E=300, the free gap is between them, so b=850 retires
        // it while b=950 and b=200 keep it.
        const u32 b = R(R(p.oldest).newer).data_start;
        const bool outside = O <= E ? (b <= O || b > E) : (E < b && b <= O);
        if (!outside) break;
        f_00301b68(pf, p.oldest, 0, 0, sp);
    }
    // Room for the next chunk.
    s32 room;
    const s32 chunk = p.chunk_size;
    bool ok;
    // O above E means the data has wrapped and the free space is the gap up to the oldest needed
    // byte; otherwise it runs to the end of the buffer. The margin keeps E strictly below O after
    // a wrapped read, since equality would count as unwrapped.
    if (O > E) {
        room = s32(O - E) - 17;
        ok = room >= chunk;
    } else {
        room = s32(p.buffer_end - E) - 16;
        ok = room >= chunk;
        if (!ok) {
            // Too little room at the end: the d uncut bytes move to the start so that a packet
            // stays contiguous for the parse callbacks. They must fit below O with 16 bytes to
            // spare, which covers the padding of at most 15.
            const s32 d = s32(E - p.parse_pos);
            if (d < s32(O - p.window_base) - 16) {
                const bool memory = p.current && R(p.current).type == 1;
                // Pads the front so that the next file read lands on a 16-byte offset from the
                // buffer start: with d=100, d % 16 is 4, the target is start+12 and the data ends
                // at start+112. Memory copies skip the padding.
                const u32 target =
                    (d % 16 == 0 || memory) ? p.buffer_start : p.buffer_start + 16 - u32(d % 16);
                p.window_base = target;
                std::memmove(ptr<void>(target), ptr<void>(p.parse_pos), u32(d));
                p.parse_pos = target;
                p.data_end = E = target + u32(d);
                room = s32(O - E) - 17;
                ok = room >= chunk;
            }
        }
    }
    if (!ok) {
        // With no block alive nothing can be released to make room: the request's data is
        // over (its uncut bytes are dropped) rather than waiting for ever.
        if (load32(sentinel) == sentinel && p.current && R(p.current).state == kActive) {
            // Unlocked first because finish_current and start_next take the lock themselves.
            punlock(pf, sp);
            finish_current(pf, -1, sp);
            start_next(pf, p.urgent_priority, sp);
            return ret(0);
        }
        p.state = kWaitingRoom;
        punlock(pf, sp);
        return ret(0);
    }
    punlock(pf, sp);
    if (!p.current) {
        p.state = kIdle;
        return ret(0);
    }
    auto& q = R(p.current);
    if (q.type == 1) {
        // Memory data is copied at once, as much as fits rather than one chunk, clamped to what is
        // left: position 900, room 300 and size 1000 copy 100 bytes. The completion is called
        // directly and may call back into this fill.
        u64 length = u64(room);
        if (p.file_position + length > p.file_size) length = p.file_size - p.file_position;
        p.read_length = length;
        std::memcpy(ptr<void>(p.data_end), ptr<void>(q.memory), u32(length));
        q.memory += u32(length);
        return f_0030296c(pf, 0, 0, 0, sp);
    }
    p.read_length = u64(chunk);
    f_00305904(pf, 0, 0, 0, sp);
    // File reads start on a multiple of 4 at or below the position; the completion skips the extra
    // leading bytes.
    const u64 at = p.file_position & ~u64(3);
    f_00303740(
        op_of(pf), p.file, p.data_end, 0,
        StackArgs(sp, {lo32(at), hi32(at), u32(chunk), 0, code_read_completion(), pf, u32(priority)}).sp);
    return ret(0);
}

// Read-completion callback (operation).
GUEST_FN(f_00302b74) { return f_0030296c(ref<IoOperation>(r0).owner, 0, 0, 0, sp); }

// Read completion (prefetcher).
GUEST_FN(f_0030296c) {
    const u32 pf = r0;
    auto& p = P(pf);
    f_00305c54(pf, 18, 0, 0, sp);
    if (!p.current) return ret(0);
    auto& q = R(p.current);
    u32 got, skip = 0;
    bool ended;
    if (q.type == 1) {
        got = u32(p.read_length);
        ended = p.file_position + got >= p.file_size;
    } else {
        const u64 n = f_0030350c(op_of(pf), 0, 0, 0, sp);
        got = u32(n);
        // A read shorter than asked marks the end of the file. If the file ends exactly on a
        // chunk, the following read returns 0 and ends it.
        ended = n < p.read_length;
        skip = u32(p.file_position) & 3;
        if (skip > got) skip = got;
    }
    q.end_of_data = ended ? 1 : 0;
    // With position 10 the read started at 8, so skip is 2: a 4096-byte read moves the position to
    // 4104 and data_end by 4096, while parse_pos steps over the 2 bytes that were not requested.
    p.file_position += got - skip;
    p.data_end += got;
    p.parse_pos += skip;
    const u32 result = lo32(f_00301d34(pf, 0, 0, 0, sp));
    // Checked after cutting, since a cancel can arrive while the parse callbacks run.
    if (q.state == kCancelledReq) {
        start_next(pf, p.urgent_priority, sp);
        return ret(0);
    }
    if (result == 0) return ret(0);
    if (result == 1 && !ended) return f_00302254(pf, u32(p.urgent_priority - 1), 0, 0, sp);
    // Code 2 reports that parsing declared the data complete before the source ran out; -1 reports
    // that the source itself ended.
    finish_current(pf, result == 2 && !ended ? 2 : -1, sp);
    start_next(pf, p.urgent_priority, sp);
    return ret(0);
}

// Cut blocks (prefetcher) -> 0 cancelled, 1 wait for more data, 2 the request's data is complete.
GUEST_FN(f_00301d34) {
    const u32 pf = r0;
    auto& p = P(pf);
    f_00305c54(pf, 19, 0, 0, sp);
    auto& q = R(p.current);
    s32 unparsed = s32(p.data_end - p.parse_pos);
    // At the end of the data every byte is parsed, whatever the start threshold.
    if (unparsed >= p.parse_start || q.end_of_data) p.flags |= kFlagParsing;
    // Parsing has hysteresis: it begins once parse_start bytes are waiting and continues across
    // calls until fewer than parse_stop remain.
    if (unparsed <= 0 && !q.end_of_data) return ret(1);
    if (!(p.flags & kFlagParsing)) return ret(1);
    if (q.state == kCancelledReq) return ret(0);
    u32 result = 0;
    for (;;) {
        s32 cut = 0;
        u32 reader_id = 1;
        bool have = false;
        const u32 fs = filters_sentinel(pf);
        if (unparsed > 0)
            for (u32 f = load32(fs); f != fs; f = load32(f)) {
                const auto& filter = ref<Filter>(f);
                cut = 0;
                // Filters are tried in list order and the first to return non-zero with a positive
                // count wins; its reader_id decides who receives the block.
                const u32 r = lo32(call_ind(q.callback, p.parse_pos, u32(unparsed), q.handle, q.user,
                                            StackArgs(sp, {filter.arg0, filter.arg1, gaddr(&cut)}).sp));
                if (r == 0) continue;
                // A callback's count never reaches past the unparsed bytes.
                if (cut > unparsed) cut = unparsed;
                if (cut <= 0) continue;
                result = r;
                reader_id = filter.reader_id;
                have = true;
                break;
            }
        // No filter accepted the bytes. Before the end that means waiting for more; at the end the
        // whole tail becomes one last block for reader 1, unless the request asks for it to be
        // dropped.
        if (!have) {
            if (!q.end_of_data) return ret(1);
            result = 2;
            if ((q.flags & kRequestDropTail) || unparsed <= 0) return ret(2);
            cut = unparsed;
            reader_id = 1;
        }
        plock(pf, sp);
        // The callbacks ran without the lock, so the state is checked again before a block is
        // added. The read completion then sees the cancelled state and moves on.
        if (q.state == kCancelledReq) {
            punlock(pf, sp);
            return ret(1);
        }
        const u32 block = fs_alloc(sizeof(Block), sp);
        // parse_pos has not moved, so the bytes remain uncut when allocation fails.
        if (!block) {
            punlock(pf, sp);
            return ret(1);
        }
        auto& b = B(block);
        b = Block{};
        b.handle = q.handle;
        b.size = cut;
        b.data = p.parse_pos;
        b.reader_id = reader_id;
        list_push_back(blocks_sentinel(pf), block);
        // Reader ids count from 1 along the list, and an id past the end yields the last reader:
        // with three readers, 2 gives the second and 5 the third. An empty list gives 0 and the
        // block is queued without a reader.
        const u32 reader = [&] {
            const u32 rs = readers_sentinel(pf);
            u32 r = load32(rs);
            for (u32 k = 1; k < reader_id && r != rs && load32(r) != rs; k++) r = load32(r);
            return r == rs ? 0u : r;
        }();
        q.cut_bytes += cut;
        if (reader) {
            auto& rd = ref<Reader>(reader);
            rd.pending += cut;
            // Pending equal to this cut means the reader had nothing waiting, so this block
            // becomes its current one.
            if (rd.pending == cut) rd.current = block;
        }
        p.parse_pos += u32(cut);
        f_00305a54(pf, block, result == 2 ? 1 : 0, 0, sp);
        const s32 old = p.buffered;
        p.buffered += cut;
        // Urgency ends only on the upward crossing: with a low-water mark of 1000, going from 900
        // to 1100 clears it. The release path sets it on the downward crossing.
        if (old < p.low_water && p.buffered >= p.low_water && p.urgent) {
            p.urgent = 0;
            f_003056c8(pf, 0, 0, 0, sp);
        }
        unparsed = s32(p.data_end - p.parse_pos);
        bool stop = false;
        if (unparsed < p.parse_stop && !q.end_of_data) {
            p.flags &= ~kFlagParsing;
            stop = true;
        }
        if (q.type == 0) {
            // Arms the underrun warning: it can fire only after a file request has filled at least
            // half the buffer.
            if (p.buffered >= s32(p.buffer_end - p.buffer_start) / 2) p.flags |= kFlagHalfFull;
            f_00305af4(pf, 0, 0, 0, sp);
        }
        punlock(pf, sp);
        if (result == 2) return ret(2);
        if (stop) return ret(1);
        if (q.state == kCancelledReq) return ret(0);
        if (unparsed <= 0) return ret(q.end_of_data ? 2 : 1);
    }
}

// Account released bytes (prefetcher, byte count).
GUEST_FN(f_003020c8) {
    const u32 pf = r0;
    auto& p = P(pf);
    plock(pf, sp);
    // The level before the release serves both tests below, the underrun percentage and the
    // low-water crossing.
    const s32 old = p.buffered;
    p.buffered = old - s32(r1);
    if (is_file(p)) f_00305af4(pf, 0, 0, 0, sp);
    u32 warn_callback = 0;
    if (p.state == kBusy && p.current && R(p.current).state == kActive && (p.flags & kFlagHalfFull)) {
        const s32 size = s32(p.buffer_end - p.buffer_start);
        // Widened to 64 bits so the product can't overflow; 16384 of 65536 bytes gives 25.
        const s32 percent = size ? s32(s64(old) * 100 / size) : 0;
        if (percent < p.underrun_percent) {
            // Disarmed here, so the warning doesn't repeat until the buffer is half full again.
            p.flags &= ~kFlagHalfFull;
            warn_callback = p.underrun_callback ? p.underrun_callback : 1;
            if (is_file(p)) f_003057c8(pf, fbits(float(percent) / kLevelDivisor), 0, 0, sp);
        }
    }
    punlock(pf, sp);
    // The callback runs after the lock is released and receives the first reader, or 0 if there is
    // none. The value 1 stands for no callback installed.
    if (warn_callback > 1) {
        const u32 rs = readers_sentinel(pf);
        const u32 first = load32(rs) == rs ? 0 : load32(rs);
        call_ind(warn_callback, first, p.underrun_user, 0, 0, sp);
    }
    if (old >= p.low_water && p.buffered < p.low_water) {
        if (!p.urgent) {
            p.urgent = 1;
            f_003056c8(pf, 1, 0, 0, sp);
        }
        // A read already under way was issued with an earlier priority, so the urgent one is
        // passed to its operation as well.
        if (p.state == kBusy) f_00303604(op_of(pf), u32(p.urgent_priority), 0, 0, sp);
    }
    return ret(0);
}
