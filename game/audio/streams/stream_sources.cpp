// The engine's sound sources: a streamed source opens its file through a voice-limit slot's
// stream reader (seeking to a start time and queueing the first reads), and describes itself
// from the header held in memory or from the first streamed block while it keeps up to three
// reads queued; a memory source positions itself at a start time.
#include <algorithm>
#include <cstring>

#include "game/audio/codecs/seek_position.h"
#include "game/audio/streams/audio_files.h"
#include "game/audio/streams/stream_container.h"
#include "game/audio/streams/stream_segments.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "guest_data.h"
#include "protos.h"

using namespace audio;

namespace {

// Streamed source.
struct StreamedSource {
    u32 vtable;                 // +0
    u32 word4;                  // +4
    alignas(8) u64 file_start;  // +8: file offset of the sound
    SlotReaderView view;        // +16: memory header's slot view
    s32 data_offset;            // +28: the sound's data within the slot's data
    u32 word32, word36;         // +32
    s32 owner;                  // +40
    u32 info_word;              // +44
    u32 file_name;              // +48
    u32 group;                  // +52
    u32 reader;                 // +56
    u32 slot;                   // +60
    u32 requests[3];            // +64: ring of read request handles
    s32 group_id;               // +76
    // Decoder position after a seek (+80 to +104). The lookup's seek-position record has another
    // shape (payload, block data, block start, skip, pre-roll, sum, nibble) and +84 and +88 are
    // the read-ahead fields that describe takes from the header, so the record is not copied
    // word for word: its block start, the block's place in the file, the skip, the pre-roll and
    // the sum go to the words around the read-ahead fields.
    s32 start_frame;      // +80: first sample of the block decoding starts from
    s32 read_ahead;       // +84: loop start (negative: no read-ahead)
    u32 read_ahead_from;  // +88: where read-ahead requests start, from the sound's start
    u32 read_offset;      // +92: where the first read starts, from the sound's start
    s32 skip;             // +96
    s32 preroll;          // +100
    s32 blocks_before;    // +104: the seek table's a column summed over the earlier blocks
    u8 outstanding;       // +108
    u8 next_request;      // +109
    u8 current_request;   // +110
    u8 pad111;
    s32 not_at_end;    // +112
    u8 no_read_ahead;  // +116
    u8 pad117;
    u8 header_in_memory;  // +118
    u8 pad119;
};
static_assert(offsetof(StreamedSource, view) == 16 && offsetof(StreamedSource, owner) == 40);
static_assert(offsetof(StreamedSource, file_name) == 48 && offsetof(StreamedSource, requests) == 64);
static_assert(offsetof(StreamedSource, group_id) == 76 && offsetof(StreamedSource, start_frame) == 80);
static_assert(offsetof(StreamedSource, read_offset) == 92 && offsetof(StreamedSource, blocks_before) == 104);
static_assert(offsetof(StreamedSource, outstanding) == 108 && offsetof(StreamedSource, not_at_end) == 112);
static_assert(offsetof(StreamedSource, header_in_memory) == 118 && sizeof(StreamedSource) == 120);

// Memory source fields used by its seek.
struct MemorySource {
    u32 vtable, word4, words8[2];  // +0
    SlotReaderView view;           // +16
    u32 word28;                    // +28
    s32 data_offset;               // +32
    u32 words36[2];                // +36
    u32 owner_word;                // +44
    u32 word48;                    // +48
    s32 start_frame;               // +52: -1 when none or failed
    u32 payload;                   // +56
    u32 words60[2];                // +60
    u32 block_offset;              // +68: the block's data, from the sound's data
    s32 skip;                      // +72
    s32 preroll;                   // +76
    s32 blocks_before;             // +80
    s32 not_at_end;                // +84
    u8 byte88, byte89;             // +88
    u8 seek_pending;               // +90
    u8 pad91;
};
static_assert(offsetof(MemorySource, data_offset) == 32 && offsetof(MemorySource, start_frame) == 52);
static_assert(offsetof(MemorySource, block_offset) == 68 && offsetof(MemorySource, not_at_end) == 84);
static_assert(offsetof(MemorySource, seek_pending) == 90);

// Info record filled by the describe operation.
struct SoundInfo {
    u32 word;
    u32 decoder_type;
    float rate;
    u32 frames;
    u32 word16;
    u32 channels;
};
static_assert(sizeof(SoundInfo) == 24);

constexpr u32 kRequestRing = 3;
constexpr u8 kHeaderChunk = 0x48;  // 'H'
// The stream header never needs more than 24 bytes; a chunk's body is parsed from a zeroed copy
// of at most this many, so a short block reads zeros rather than the bytes after it.
constexpr u32 kHeaderCopy = 32;

// VoiceLimitSlot: the stream reader of the slot, and the slot's owner.
constexpr u32 kSlotOwner = 16;
constexpr u32 kSlotReader = 20;

s32 to_frame(double seconds, float rate) { return arm_d2iz(seconds * double(rate)); }

u32 be24(const u8* p) { return (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2]; }
u32 be32(const u8* p) { return (be24(p) << 8) | p[3]; }

// The header within the sound's data in memory: after the 12-byte seek header of kind 1.
u32 header_at(u32 data) { return ref<u8>(data) == 1 ? data + 12 : data; }

// Runs f(data) with the sound's data of a slot view held by one more reader.
template <class F>
void with_memory_data(u32 view, s32 data_offset, u32 sp, F f) {
    const u32 front = hold_view(view, sp);
    f(front + u32(data_offset));
    release_view(view, sp);
}

// The seek header's data base: 0 when the header gives none.
u32 data_base_of(u32 data) {
    const u8* h = ptr<u8>(data);
    return h[0] == 1 ? be32(h + 8) : be32(h + 4);
}

// Offset of the seek's block from the start of the sound's data in memory, or -1 when the lookup
// names no data for it. The lookup gives the block's data as the header's data base plus the
// sizes of the blocks before it; with no data base, the sizes alone.
s64 block_offset_of(const SeekPosition& pos, u32 data) {
    if (pos.block_data == 0 && pos.block_start != 0) return -1;
    if (data_base_of(data) == 0) return pos.block_data;
    if (pos.block_data < data) return -1;
    return s64(pos.block_data - data);
}

// Runs the seek table lookup for `frame`; false when it failed.
bool seek_in(u32 data, s32 frame, u32 frames, SeekPosition& pos, u32 sp) {
    pos = SeekPosition{};
    return lo32(f_002bbacc(gaddr(&pos), data, u32(frame), frames, sp)) == 0;
}

// Where a seek's block lies in the sound's file, from the sound's start, or -1. The memory copy
// of a streamed sound is its seek header followed by the sound's bytes as they lie in the file
// (for kind 1 the stream starts at the payload, 12 bytes in), and the header's data base counts
// from the seek header's start; without a data base, block sizes count from the sound's start.
s64 file_offset_of(const SeekPosition& pos, u32 data) {
    const s64 in_memory = block_offset_of(pos, data);
    if (in_memory < 0 || data_base_of(data) == 0) return in_memory;
    const s64 in_file = in_memory - (ref<u8>(data) == 1 ? 12 : 0);
    return in_file >= 0 ? in_file : -1;
}

void parse_header(StreamHeaderRecord& h, u32 at, u32 sp) {
    h = StreamHeaderRecord{};
    f_002e4cbc(gaddr(&h), at, 0, 0, sp);
}

// Queues a read at `offset` from the sound's start into the next ring slot; false on refusal.
bool queue_read(StreamedSource& s, u64 offset, bool first, u32 sp) {
    const u64 at = s.file_start + offset;
    const StackArgs st(sp, {0, 0, 0});
    const u32 handle = first ? lo32(f_00303264(s.reader, s.file_name, lo32(at), hi32(at), st.sp))
                             : lo32(f_00303298(s.reader, 0, lo32(at), hi32(at), st.sp));
    if (handle == 0) return false;
    s.requests[s.next_request] = handle;
    s.next_request = u8(u32(s.next_request) + 1 >= kRequestRing ? 0 : s.next_request + 1);
    s.outstanding++;
    return true;
}

// Keeps read-ahead requests queued until three are outstanding; stops at the first refusal.
void fill_read_ahead(StreamedSource& s, u32 sp) {
    while (u32(s.outstanding) < kRequestRing)
        if (!queue_read(s, s.read_ahead_from, false, sp)) break;
}

// Gives the slot back: the last holder cancels the slot reader's requests and frees it.
void close_source(StreamedSource& s, u32 sp) {
    if (s.slot) f_002b969c(s.group, s.slot, 0, 0, sp);
    s.group = 0;
    s.reader = 0;
    s.slot = 0;
}

// The decoder position of a start at the sound's beginning.
void start_at_beginning(StreamedSource& s) {
    s.start_frame = 0;
    s.read_offset = 0;
    s.skip = s.preroll = s.blocks_before = 0;
    s.not_at_end = 1;
    s.header_in_memory = 0;
}

}  // namespace

// The steal callback a source hands its voice-limit group. Stealing is the owner's business: the
// new holder shares the slot's use count, so each holder's close lowers it once, and a source
// whose slot names another owner refuses to describe itself; the callback itself does nothing.
GUEST_TABLE(vt_stream_source_code, f_002a721c);

// Open (streamed source, owner id, priority as float bits, unused; stack: start time in seconds
// as a double) -> 1 when the source holds a slot and its first read is queued, else 0.
GUEST_FN(f_002eadc0) {
    auto& s = ref<StreamedSource>(r0);
    const double start = asd(stack_arg(sp, 0), stack_arg(sp, 1));
    s.owner = s32(r1);
    bool ok = false;
    do {
        if (!s.file_name) break;
        s.group = lo32(f_002aea48(u32(s.group_id), 0, 0, 0, sp));
        if (!s.group) break;
        s.slot = lo32(f_002aeaa0(s.group, r2, vt_stream_source_code[0], u32(s.owner), sp));
        if (!s.slot) break;
        s.reader = load32(s.slot + kSlotReader);
        start_at_beginning(s);
        if (start > 0.0) {
            bool fits = false;
            with_memory_data(r0 + offsetof(StreamedSource, view), s.data_offset, sp, [&](u32 data) {
                StreamHeaderRecord h;
                parse_header(h, header_at(data), sp);
                if (h.version != 1) return;
                const s32 frame = to_frame(start, h.rate);
                if (frame > 0 && u32(frame) >= h.frames) return;
                fits = true;
                // The seek table gives the block that holds the wanted sample, or one before it
                // when the pre-roll reaches back: decoding starts at that block's data, skips
                // and discards up to the wanted sample. A header without a usable table starts
                // the sound at its beginning, the nearest position before the wanted one.
                SeekPosition pos;
                if (frame <= 0 || !seek_in(data, frame, h.frames, pos, sp)) return;
                const s64 offset = file_offset_of(pos, data);
                if (offset < 0) return;
                s.header_in_memory = 1;
                s.start_frame = pos.block_start;
                s.read_offset = u32(offset);
                s.skip = pos.skip;
                s.preroll = pos.preroll;
                s.blocks_before = pos.sum_a;
                s.not_at_end = pos.last ? 0 : 1;
            });
            if (!fits) break;
        }
        if (!queue_read(s, s.read_offset, true, sp)) break;
        if (!s.no_read_ahead && s.read_ahead >= 0) fill_read_ahead(s, sp);
        ok = true;
    } while (false);
    if (!ok) close_source(s, sp);
    return ret(ok ? 1 : 0);
}

// Describe (streamed source, 24-byte info record) -> 0 ready, 1 not yet, 2 failed.
GUEST_FN(f_002ea85c) {
    auto& s = ref<StreamedSource>(r0);
    // A slot that has been taken over by another owner no longer streams this sound.
    if (!s.slot || s32(load32(s.slot + kSlotOwner)) != s.owner) return ret(2);
    StreamHeaderRecord h{};
    if (s.header_in_memory) {
        with_memory_data(r0 + offsetof(StreamedSource, view), s.data_offset, sp,
                         [&](u32 data) { parse_header(h, header_at(data), sp); });
    } else {
        const u32 handle = s.requests[s.current_request % kRequestRing];
        if (lo32(f_00302ca4(s.reader, handle, 0, 0, sp)) == 0) {
            const u32 state = lo32(f_00302cf0(s.reader, handle, 0, 0, sp));
            return ret(state == 0 || state == 3 || state == 4 ? 2 : 1);
        }
        const u32 view = lo32(f_00301c40(s.reader, 0, 0, 0, sp));
        if (!view) return ret(1);
        const auto& block = ref<audiostream::Block>(view - audiostream::kBlockView);
        const u8* bytes = ptr<u8>(block.data);
        const u32 size = block.size > 0 ? u32(block.size) : 0;
        // The chunk's length field must fit in the block; the header is parsed from the block's
        // bytes after the four chunk bytes, never beyond them.
        const bool whole = size >= 4 && bytes[0] == kHeaderChunk && size >= be24(bytes + 1);
        if (whole) {
            u8 copy[kHeaderCopy] = {};
            std::memcpy(copy, bytes + 4, std::min(size - 4, kHeaderCopy));
            parse_header(h, gaddr(copy), sp);
        }
        f_00302bf8(s.reader, view, 0, 0, sp);
        if (!whole) return ret(2);
    }
    if (h.version != 1) return ret(2);
    auto& info = ref<SoundInfo>(r1);
    info.word = s.info_word;
    info.decoder_type = h.codec_kind <= 9 ? g_stream_decoder_type_ids[h.codec_kind] : 0;
    info.rate = h.rate;
    info.frames = h.frames;
    info.word16 = 0;
    info.channels = h.channels;
    s.read_ahead = h.loop_start;
    s.read_ahead_from = h.loop_offset;
    if (s.read_ahead < 0 || s.no_read_ahead) return ret(0);
    fill_read_ahead(s, sp);
    return ret(0);
}

// Seek (memory source, owner word, unused, unused; stack: start time in seconds as a double).
GUEST_FN(f_002ecff8) {
    auto& m = ref<MemorySource>(r0);
    const double start = asd(stack_arg(sp, 0), stack_arg(sp, 1));
    m.owner_word = r1;
    if (!(start > 0.0)) return ret(0);
    with_memory_data(r0 + offsetof(MemorySource, view), m.data_offset, sp, [&](u32 data) {
        StreamHeaderRecord h;
        parse_header(h, header_at(data), sp);
        if (h.version != 1) {
            m.start_frame = -1;
            return;
        }
        const s32 frame = to_frame(start, h.rate);
        if (frame <= 0) return;
        if (u32(frame) >= h.frames) {
            m.start_frame = -1;
            return;
        }
        SeekPosition pos;
        m.seek_pending = 1;
        const s64 offset = seek_in(data, frame, h.frames, pos, sp) ? block_offset_of(pos, data) : -1;
        if (offset < 0) {
            m.start_frame = -1;
            return;
        }
        m.start_frame = pos.block_start;
        m.not_at_end = pos.last ? 0 : 1;
        m.payload = pos.payload;
        m.block_offset = u32(offset);
        m.skip = pos.skip;
        m.preroll = pos.preroll;
        m.blocks_before = pos.sum_a;
    });
    return ret(0);
}
