// The stream packet source: one streamed sound read as container packets through the stream
// prefetcher, with up to three read requests outstanding in a ring, data packets delivered one
// at a time, other packets handed back, and a loop that queues the next pass at the loop
// packet's offset.
#include <cstring>

#include "guest.h"
#include "protos.h"

namespace {

struct PacketSource {
    u32 vtable;  // +0
    u32 word4;
    alignas(8) u64 base;  // +8 offset of the sound's container in its file
    u32 words16[4];
    u32 close_callbacks;  // +32
    u32 allocator;        // +36
    u32 word40;
    u32 buffer44;    // +44
    u32 buffer48;    // +48
    u32 pool;        // +52
    u32 reader;      // +56
    u32 stream;      // +60
    u32 handles[3];  // +64
    u32 word76;
    u32 delivered;    // +80
    s32 loop_start;   // +84
    s32 loop_offset;  // +88
    u32 words92[4];
    s8 outstanding;  // +108
    u8 write_index;  // +109
    u8 read_index;   // +110
    u8 pad111[5];
    u8 no_loop;     // +116
    u8 pass_ended;  // +117
    u8 byte118;
    u8 owns48;  // +119
    u8 owns44;  // +120
};
static_assert(offsetof(PacketSource, close_callbacks) == 32 && offsetof(PacketSource, stream) == 60);
static_assert(offsetof(PacketSource, delivered) == 80 && offsetof(PacketSource, outstanding) == 108);
static_assert(offsetof(PacketSource, no_loop) == 116 && offsetof(PacketSource, owns44) == 120);

// Block view of the prefetcher: {handle, size, data, state}.
struct BlockView {
    u32 handle;
    s32 size;
    u32 data;
    s32 state;
};

constexpr s32 kQueued = 1, kActive = 2, kFinished = 3, kCancelled = 4;

u32 be24(u32 a) { return (u32(ref<u8>(a)) << 16) | (u32(ref<u8>(a + 1)) << 8) | ref<u8>(a + 2); }
u32 be32(u32 a) { return (be24(a) << 8) | ref<u8>(a + 3); }
u8 next_slot(u8 k) { return u8(k == 2 ? 0 : k + 1); }

}  // namespace

// Status (source, where the buffered bytes go, where the ended flag goes).
GUEST_FN(f_002b359c) {
    auto& s = ref<PacketSource>(r0);
    if (!s.stream) {
        store32(r1, 0);
        ref<u8>(r2) = 1;
        return ret(0);
    }
    u32 sum = 0;
    u8 ended = 1;
    u8 k = s.read_index;
    for (s8 n = 0; n < s.outstanding; n++, k = next_slot(k)) {
        sum += lo32(f_00302ca4(s.reader, s.handles[k], 0, 0, sp));
        const s32 state = s32(lo32(f_00302cf0(s.reader, s.handles[k], 0, 0, sp)));
        ended = (state == kFinished || state == kCancelled) ? 1 : 0;
    }
    const s32 reader_state = s32(lo32(f_00301bf4(s.reader, 0, 0, 0, sp)));
    if (reader_state == 2 || reader_state == 0) ended = 1;
    store32(r1, sum);
    ref<u8>(r2) = ended;
    return ret(0);
}

// Next packet (source, packet record) -> 0 a packet, 1 wait, 2 end of the pass.
GUEST_FN(f_002cb6b8) {
    auto& s = ref<PacketSource>(r0);
    if (!s.stream || s.pass_ended) return ret(2);
    if (s.outstanding < 0) {
        s.pass_ended = 1;
        return ret(2);
    }
    while (s.outstanding > 0) {
        const u32 handle = s.handles[s.read_index];
        const s32 state = s32(lo32(f_00302cf0(s.reader, handle, 0, 0, sp)));
        const u32 buffered = lo32(f_00302ca4(s.reader, handle, 0, 0, sp));
        if (buffered == 0) {
            if (state == kQueued || state == kActive) return ret(1);
            const s8 before = s.outstanding;
            s.read_index = next_slot(s.read_index);
            s.outstanding = s8(s.outstanding - 1);
            if (!s.no_loop && s.loop_start >= 0 && before >= 1 && before <= 3) {
                const u64 at = s.base + u64(s64(s.loop_offset));
                while (s.outstanding < 3) {
                    const u32 h =
                        lo32(f_00303298(s.reader, 0, lo32(at), hi32(at), StackArgs(sp, {0, 0, 0}).sp));
                    if (!h) break;
                    s.handles[s.write_index] = h;
                    s.write_index = next_slot(s.write_index);
                    s.outstanding = s8(s.outstanding + 1);
                }
            }
            s.pass_ended = 1;
            s.delivered = u32(s.loop_start);
            return ret(2);
        }
        const u32 view = lo32(f_00301c40(s.reader, 0, 0, 0, sp));
        if (!view) return ret(1);
        const auto& b = ref<BlockView>(view);
        const u8 tag = b.size >= 4 ? ref<u8>(b.data) : 0;
        if (b.size >= 8 && tag == 'D' && be24(b.data + 1) == u32(b.size)) {
            auto* rec = ptr<u32>(r1);
            rec[0] = view;
            rec[1] = 0;
            rec[2] = b.data + 8;
            rec[3] = u32(b.size) - 8;
            rec[4] = be32(b.data + 4);
            s.delivered += rec[4];
            return ret(0);
        }
        f_00302bf8(s.reader, view, 0, 0, sp);
    }
    s.pass_ended = 1;
    return ret(2);
}

// Hand back a request (source, request, further words passed on).
GUEST_FN(f_002b3c44) { return f_00302bf8(ref<PacketSource>(r0).reader, r1, r2, r3, sp); }

// Close (source).
GUEST_FN(f_002c7074) {
    auto& s = ref<PacketSource>(r0);
    u32 node = s.close_callbacks;
    s.close_callbacks = 0;
    while (node) {
        const u32 next = load32(node);
        store32(node, 0);
        call_ind(load32(node + 4), node, 0, 0, 0, sp);
        node = next;
    }
    if (s.stream) {
        while (s.outstanding > 0) {
            f_00302d30(s.reader, s.handles[s.read_index], 0, 0, sp);
            s.read_index = next_slot(s.read_index);
            s.outstanding = s8(s.outstanding - 1);
        }
        f_002b969c(s.pool, s.stream, 0, 0, sp);
        s.stream = s.reader = s.pool = 0;
    }
    if (s.owns48 && s.buffer48) {
        vcall(s.allocator, 4, s.buffer48, 0, 0, sp);
        s.buffer48 = 0;
    }
    if (s.owns44 && s.buffer44) {
        vcall(s.allocator, 4, s.buffer44, 0, 0, sp);
        s.buffer44 = 0;
    }
    vcall(r0, 0, 0, 0, 0, sp);
    return ret(0);
}
