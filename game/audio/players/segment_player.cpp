// Segment player: plays a ring of queued compressed segments, each held in memory or streamed
// by the stream prefetcher, from a scheduled start time. The queue command fills a ring entry;
// the fill service cuts each segment's bytes into packets with its format's parse callback,
// creates the segment's decoder on the first packet and queues the packets to it in block
// slots; the process operation decodes the current segment block by block, waits for its start
// time, keeps the last samples for a fade-out and moves on when a segment is used up.
#include <algorithm>
#include <cstring>

#include "game/audio/engine/engine.h"
#include "game/audio/players/scheduled_nodes.h"
#include "game/audio/plugins/plugin_construct.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

// Player fields beyond the shared ones.
constexpr u32 kSpPacketRecord = 112;  // + slot: decoder packet record used by the block slot
constexpr u32 kSpSlotState = 132;     // + slot: 0 free, 1 holding a packet, 2 used up
constexpr u32 kSpSlotSegment = 152;   // + slot
constexpr u32 kSpNextFill = 179;
constexpr u32 kSpPlaying = 180;
constexpr u32 kSpNextRelease = 181;
constexpr u32 kBlockSlots = 20;

// Segment fields.
constexpr u32 kSegDecoder = 8;
constexpr u32 kSegWord24 = 24;
constexpr u32 kSegSkip = 28;
constexpr u32 kSegStartA = 32;
constexpr u32 kSegStartB = 36;
constexpr u32 kSegFailure = 40;
constexpr u32 kSegDecoderSize = 44;  // u16
constexpr u32 kSegChannels = 47;
enum SegmentState : u8 { kSegFree, kSegQueued, kSegPending, kSegDecoding, kSegAllHanded, kSegDone };

// Queue record fields.
constexpr u32 kQueueViews = 0;
constexpr u32 kQueueFormats = 8;
constexpr u32 kQueueFree = 48;
constexpr u32 kQueueFilling = 53;
constexpr u32 kQueueWaiting = 54;
constexpr u32 kQueueNext = 55;
constexpr u32 kQueueRecycle = 56;

// Item fields.
constexpr u32 kItemOffset = 0;   // double
constexpr u32 kItemLength = 8;   // double: estimated seconds
constexpr u32 kItemMemory = 16;  // data in memory, or 0: streamed
constexpr u32 kItemBuffer = 20;
constexpr u32 kItemGroup = 24;
constexpr u32 kItemReader = 28;
constexpr u32 kItemHandle = 32;
constexpr u32 kItemSlot = 36;
constexpr u32 kItemTotal = 40;
constexpr u32 kItemHanded = 44;
constexpr u32 kItemSamplesQueued = 48;
constexpr u32 kItemBytesQueued = 52;
constexpr u32 kItemSamplesAll = 60;
constexpr u32 kItemBytesAll = 64;
constexpr u32 kItemByte80 = 80;

// Format state fields.
constexpr u32 kFormatSize = 72;
constexpr u32 kFsHeader = 0;  // double
constexpr u32 kFsParse = 12;
constexpr u32 kFsWorkA = 24;
constexpr u32 kFsWorkB = 28;  // also the parse callback's context
constexpr u32 kFsDescriptor = 32;
constexpr u32 kFsRate = 36;  // the format words the parse callback writes: rate, type id, channels, word
constexpr u32 kFsTypeId = 40;
constexpr u32 kFsChannels = 44;
constexpr u32 kFsWord48 = 48;
constexpr u32 kFsTotalA = 52;
constexpr u32 kFsTotalB = 56;
constexpr u32 kFsWorkBytes = 60;
constexpr u32 kFsLimit = 64;
constexpr u32 kSplitterLimit = 2048;

// Block view handed out by a stream reader: {handle, size, data, state}.
constexpr u32 kViewSize = 4;
constexpr u32 kViewData = 8;

// Decoder instance fields.
constexpr u32 kDecOwner = 20;
constexpr u32 kDecSize = 36;  // u16
constexpr u32 kDecPackets = 40;
constexpr u32 kDecWrite = 51;
constexpr u32 kDecCapacity = 54;
constexpr u32 kPacketData = 8;
constexpr u32 kPacketSamples = 20;
constexpr u32 kPacketContinues = 28;
constexpr u32 kPacketSize = 32;

constexpr u32 kMaxDecoderChannels = 64;
constexpr u32 kDecoderQueue = 20;
constexpr u32 kFailedDecoder = 255;

// Values of the library image.
constexpr float kQueuedRate = 0.0f;        // a queued segment's rate until its format is known
constexpr float kFailedRate = 0.0f;        // a segment whose decoder could not be made
constexpr double kUnknownLength = -1.0;    // estimated length of a new item
constexpr double kFormatHeaderInit = 0.0;  // format state +0
constexpr float kFormatRateInit = 0.0f;    // format state +36
constexpr double kStartNow = 0.0;          // a start time that has come
constexpr u32 kNoSource = 0xFFFFFFFFu;     // +20 and +24 of a queued segment

const char kSegmentTag[] = "AudioSegment";

u32 queue_of(u32 node) { return load32(node + kSpQueue); }
u32 segments(u32 node) { return ref<u8>(node + kSpSegmentCount); }
u32 item_of(u32 node, u32 s) { return load32(queue_of(node) + kQueueItems) + kQueueItemSize * s; }
u32 format_of(u32 node, u32 s) { return load32(queue_of(node) + kQueueFormats) + kFormatSize * s; }
u32 view_slot(u32 node, u32 slot) { return load32(queue_of(node) + kQueueViews) + 4 * slot; }
u8& slot_state(u32 node, u32 slot) { return ref<u8>(node + kSpSlotState + slot); }
u32 frames_per_block(u32 node) { return std::min<u32>(load16(node + kSpFadeBlock), kBlockFrames); }

// Next index of a ring of n entries.
u32 ring_next(u32 i, u32 n) { return i + 1 < n ? i + 1 : 0; }

void store_double(u32 addr, double d) { std::memcpy(ptr<void>(addr), &d, 8); }

// Returns a streamed item's playing slot to its group and forgets slot, group and reader.
void return_slot(u32 item, u32 sp) {
    const u32 group = load32(item + kItemGroup), slot = load32(item + kItemSlot);
    if (group && slot) f_002b969c(group, slot, 0, 0, sp);
    for (u32 k : {kItemSlot, kItemGroup, kItemReader}) store32(item + k, 0);
}

// The decoder type registered under `id` in the engine's type list, or 0.
u32 find_decoder_type(u32 list, u32 id) {
    for (u32 link = list ? load32(list) : 0; link != 0; link = load32(link))
        if (load32(link + 4) == id) return link - 16;
    return 0;
}

// Creates segment s's decoder from the format the parse callback reported.
void create_decoder(u32 node, u32 seg, u32 item, u32 fs, u32 sp) {
    const u32 channels = load32(fs + kFsChannels);
    if (channels > kMaxDecoderChannels || channels > ref<u8>(node + kSpFadeCount)) return;
    ref<u8>(seg + kSegState) = kSegPending;
    store32(seg + kSegRate, load32(fs + kFsRate));
    ref<u8>(seg + kSegChannels) = u8(channels);
    store32(seg + kSegSource, load32(fs + kFsWord48));
    const u32 engine = load32(node + kInstEngine);
    const u32 list = lo32(f_002ebea0(engine, 0, 0, 0, sp));
    const u32 type = find_decoder_type(list, load32(fs + kFsTypeId));
    u32 decoder = 0;
    if (type) {
        StackArgs st(sp, {engine});
        decoder = lo32(f_002c464c(list, type, channels, kDecoderQueue, st.sp));
    }
    if (decoder) {
        store32(decoder + kDecOwner, node);
        store32(seg + kSegDecoder, decoder);
        store16(seg + kSegDecoderSize, load16(decoder + kDecSize));
        return;
    }
    ref<float>(seg + kSegRate) = kFailedRate;
    store32(seg + kSegFailure, kFailedDecoder);
    store32(seg + kSegSource, 0);
    ref<u8>(seg + kSegChannels) = 0;
    if (load32(item + kItemMemory) == 0) {
        const u32 reader = load32(item + kItemReader);
        if (reader) f_00302d30(reader, load32(item + kItemHandle), 0, 0, sp);
        return_slot(item, sp);
    }
}

// Queues a packet to the decoder's next packet record when that record is empty; answers the
// record's index, or -1.
s32 queue_packet(u32 decoder, u32 data, u32 samples, bool end, u32 sp) {
    const u32 capacity = ref<u8>(decoder + kDecCapacity);
    const u32 index = ref<u8>(decoder + kDecWrite);
    if (capacity == 0 || index >= capacity) return -1;
    const u32 rec = decoder + load32(decoder + kDecPackets) + kPacketSize * index;
    if (load32(rec + kPacketSamples) != 0) return -1;
    std::memset(ptr<void>(rec), 0, kPacketSize);
    store32(rec + kPacketData, data);
    store32(rec + kPacketSamples, samples);
    ref<u8>(rec + kPacketContinues) = end ? 0 : 1;
    ref<u8>(decoder + kDecWrite) = u8(ring_next(index, capacity));
    vcall(decoder, 0, 0, 0, 0, sp);
    return s32(index);
}

// Frames of silence at the start of the output block.
void write_silence(u32 ctx, u32 channels, u32 frames) {
    const u32 out = load32(ctx + kCtxOutput);
    for (u32 c = 0; c < channels; c++) std::memset(ptr<void>(channel_of(out, c)), 0, 4 * frames);
}

// The process's answer when it produced nothing.
uint64_t nothing(u32 node) { return ret(load16(node + kSpFadeBlock) == 0 ? 1 : 0); }

}  // namespace

// Queue command: record r0 {+4 player, +8 start time, +16 start offset in the file, +24 data in
// memory or 0, +28 sound id, +32 voice-limit group id, +36 total bytes, +40 u16 record size,
// +42 byte, +48 file name}. Answers the record size.
GUEST_FN(f_002e7a68) {
    const u32 cmd = r0;
    const u32 size = load16(cmd + 40);
    const u32 node = load32(cmd + 4);
    const u32 q = queue_of(node);
    const u32 n = segments(node);
    if (n == 0) return ret(size);
    const u32 s = ref<u8>(q + kQueueNext) % n;
    // A full ring takes no more segments: its next entry is still queued or playing.
    if (ref<u8>(sp_segment(node, s) + kSegState) != kSegFree) return ret(size);
    ref<u8>(q + kQueueWaiting) = u8(ref<u8>(q + kQueueWaiting) + 1);
    store32(q + kQueueFree, load32(q + kQueueFree) - 1);
    ref<u8>(q + kQueueNext) = u8(ring_next(s, n));

    const u32 seg = sp_segment(node, s);
    std::memcpy(ptr<void>(seg + kSegStart), ptr<void>(cmd + 8), 8);
    store32(seg + kSegId, load32(cmd + 28));
    ref<float>(seg + kSegRate) = kQueuedRate;
    ref<u8>(seg + kSegState) = kSegQueued;
    ref<u8>(seg + kSegChannels) = 0;
    store32(seg + kSegSource, kNoSource);
    store32(seg + kSegWord24, kNoSource);
    for (u32 k : {kSegSkip, kSegStartA, kSegStartB}) store32(seg + k, 0);
    store16(seg + kSegDecoderSize, 0);

    const u32 item = item_of(node, s);
    const u32 memory = load32(cmd + 24);
    std::memset(ptr<void>(item), 0, kQueueItemSize);
    std::memcpy(ptr<void>(item + kItemOffset), ptr<void>(cmd + 16), 8);
    store_double(item + kItemLength, kUnknownLength);
    store32(item + kItemMemory, memory);
    store32(item + kItemTotal, load32(cmd + 36));
    ref<u8>(item + kItemByte80) = ref<u8>(cmd + 42);

    const u32 fs = format_of(node, s);
    store_double(fs + kFsHeader, kFormatHeaderInit);
    ref<float>(fs + kFsRate) = kFormatRateInit;
    store32(fs + kFsLimit, kSplitterLimit);
    store32(fs + kFsWord48, kNoSource);
    store32(fs + kFsTotalA, load32(cmd + 36));
    store32(fs + kFsTotalB, load32(cmd + 36));
    for (u32 k : {kFsWorkA, kFsWorkB})
        if (load32(fs + k)) std::memset(ptr<void>(load32(fs + k)), 0, load32(fs + kFsWorkBytes));
    __atomic_store_n(ptr<u32>(fs + kFsDescriptor), 0u, __ATOMIC_SEQ_CST);

    if (memory != 0) return ret(size);
    const u32 group = lo32(f_002aea48(load32(cmd + 32), 0, 0, 0, sp));
    store32(item + kItemGroup, group);
    const u32 slot = group ? lo32(f_002aeaa0(group, load32(load32(node + kInstGraph) + kGraphPriority),
                                             no_operation(), node, sp))
                           : 0;
    store32(item + kItemSlot, slot);
    store32(item + kItemReader, slot ? load32(slot + 20) : 0);
    if (slot) {
        StackArgs st(sp, {s});
        if (lo32(f_002b3de4(node, cmd + 48, s, 0, st.sp))) return ret(size);
        return_slot(item, sp);
    }
    // Nothing to stream: the fill service finishes the segment at once.
    const u32 buffer = load32(item + kItemBuffer);
    const u32 allocator = load32(load32(node + kInstEngine) + kEngAllocator);
    if (buffer && allocator) {
        gallocator_free(allocator, buffer, 0, sp);
        store32(item + kItemBuffer, 0);
    }
    store32(seg + kSegSource, 0);
    return ret(size);
}

// Hand over: player r0, data r1, byte count r2, block view r3 or 0. Hands the bytes to the
// segment being filled through its format's parse callback; answers the callback's result.
GUEST_FN(f_002ebf1c) {
    const u32 node = r0, data = r1, bytes = r2, view = r3;
    const u32 q = queue_of(node);
    const u32 s = ref<u8>(q + kQueueFilling);
    const u32 seg = sp_segment(node, s), item = item_of(node, s), fs = format_of(node, s);
    u32 parse = load32(fs + kFsParse);
    if (parse == 0 && load32(fs + kFsDescriptor)) parse = load32(load32(fs + kFsDescriptor) + 12);

    u32 packet = 0, samples = 0, end = 0;
    u32 result = 0;
    if (parse != 0) {
        StackArgs st(sp, {gaddr(&samples), gaddr(&end), fs + kFsRate});
        result = lo32(call_ind(parse, load32(fs + kFsWorkB), data, bytes, gaddr(&packet), st.sp));
        if (load32(fs + kFsTypeId) != 0 && packet != 0 && ref<u8>(seg + kSegState) == kSegQueued)
            create_decoder(node, seg, item, fs, sp);
    }

    const u32 decoder = load32(seg + kSegDecoder);
    if (packet != 0 && decoder != 0) {
        ref<u8>(seg + kSegState) = kSegDecoding;
        const u32 slot = ref<u8>(node + kSpNextFill) % kBlockSlots;
        ref<u8>(node + kSpNextFill) = u8(ring_next(slot, kBlockSlots));
        slot_state(node, slot) = 1;
        ref<u8>(node + kSpSlotSegment + slot) = u8(s);
        store32(view_slot(node, slot), view);
        const s32 rec = queue_packet(decoder, packet, samples, end != 0, sp);
        if (rec >= 0) ref<u8>(node + kSpPacketRecord + slot) = u8(rec);
        store32(item + kItemSamplesQueued, load32(item + kItemSamplesQueued) + samples);
        store32(item + kItemBytesQueued, load32(item + kItemBytesQueued) + bytes);
    } else if (view != 0 && load32(item + kItemReader) != 0) {
        f_00302bf8(load32(item + kItemReader), view, 0, 0, sp);
    }

    store32(item + kItemSamplesAll, load32(item + kItemSamplesAll) + samples);
    store32(item + kItemBytesAll, load32(item + kItemBytesAll) + bytes);
    const float rate = ref<float>(seg + kSegRate);
    const u32 total = load32(item + kItemTotal), all = load32(item + kItemBytesAll);
    if (rate > 0.0f && total != 0 && all != 0)
        store_double(item + kItemLength,
                     double(total) * double(load32(item + kItemSamplesAll)) / (double(rate) * double(all)));
    return ret(result);
}

// Fill service: player r0. Releases used block views, recycles done segments and feeds the
// segments waiting to be filled.
GUEST_FN(f_002ec2dc) {
    const u32 node = r0;
    if (ref<u8>(load32(node + kInstGraph) + kGraphState) == kFinished) return ret(node);
    const u32 q = queue_of(node);
    const u32 n = segments(node);

    for (u32 k = 0; k < kBlockSlots; k++) {
        const u32 slot = ref<u8>(node + kSpNextRelease) % kBlockSlots;
        if (slot_state(node, slot) != 2) break;
        slot_state(node, slot) = 0;
        const u32 view = load32(view_slot(node, slot));
        if (view) {
            const u32 item = item_of(node, ref<u8>(node + kSpSlotSegment + slot));
            store32(item + kItemBytesQueued, load32(item + kItemBytesQueued) - load32(view + kViewSize));
            f_00302bf8(load32(item + kItemReader), view, 0, 0, sp);
            store32(view_slot(node, slot), 0);
        }
        ref<u8>(node + kSpNextRelease) = u8(ring_next(slot, kBlockSlots));
    }
    if (n == 0) return ret(node);

    for (u32 k = 0; k < n; k++) {
        const u32 s = ref<u8>(q + kQueueRecycle) % n;
        if (ref<u8>(sp_segment(node, s) + kSegState) != kSegDone) break;
        f_002d07f4(node, s, 0, 0, sp);
        ref<u8>(q + kQueueRecycle) = u8(ring_next(s, n));
    }

    const u8 current = ref<u8>(sp_segment(node, ref<u8>(node + kSpCurrent) % n) + kSegState);
    if (current == kSegFree || current == kSegDone) {
        if (load32(q + kQueueFree) == 0) store32(node + kSpId, load32(q + kQueueFallbackId));
        f_002afb70(node, 0, 0, 0, sp);
        return ret(node);
    }
    f_002afb70(node, 0, 0, 0, sp);

    while (ref<u8>(q + kQueueWaiting) != 0 &&
           slot_state(node, ref<u8>(node + kSpNextFill) % kBlockSlots) == 0) {
        const u32 s = ref<u8>(q + kQueueFilling) % n;
        const u32 seg = sp_segment(node, s), item = item_of(node, s), fs = format_of(node, s);
        bool finished = false;
        if (load32(seg + kSegSource) == 0) {
            finished = true;
        } else if (const u32 memory = load32(item + kItemMemory); memory != 0) {
            const u32 total = load32(item + kItemTotal), handed = load32(item + kItemHanded);
            store32(fs + kFsLimit, total);
            u32 counted = 0;
            const u32 left = total > handed ? total - handed : 0;
            StackArgs st(sp, {0, 0, gaddr(&counted)});
            const u32 status = lo32(f_002b3398(memory + handed, left, 0, fs, st.sp));
            counted = std::min(counted, left);
            const u32 give = status == 0 ? left : counted;
            f_002ebf1c(node, memory + handed, give, 0, sp);
            store32(item + kItemHanded, handed + give);
            // A run that hands nothing more ends the data too: the loop never waits on it.
            finished = status == 0 || status == 2 || give == 0 || handed + give >= total;
        } else {
            const u32 reader = load32(item + kItemReader), handle = load32(item + kItemHandle);
            const bool more = reader != 0;
            while (more && lo32(f_00302ca4(reader, handle, 0, 0, sp)) != 0 &&
                   slot_state(node, ref<u8>(node + kSpNextFill) % kBlockSlots) == 0) {
                const u32 view = lo32(f_00301c40(reader, 0, 0, 0, sp));
                if (view == 0) break;
                if (load32(item + kItemTotal) == 0)
                    store32(item + kItemTotal, lo32(f_00301c00(reader, 0, 0, 0, sp)));
                f_002ebf1c(node, load32(view + kViewData), load32(view + kViewSize), view, sp);
            }
            if (!more || lo32(f_00302ca4(reader, handle, 0, 0, sp)) == 0) {
                const u32 state = more ? lo32(f_00302cf0(reader, handle, 0, 0, sp)) : 0;
                if (state == 0 || state == 3 || state == 4)
                    finished = true;
                else
                    break;  // more comes with a later block
            } else {
                break;  // no free block slot: the next block goes on
            }
        }
        if (!finished) continue;
        ref<u8>(seg + kSegState) = kSegAllHanded;
        ref<u8>(q + kQueueFilling) = u8(ring_next(s, n));
        ref<u8>(q + kQueueWaiting) = u8(ref<u8>(q + kQueueWaiting) - 1);
    }
    return ret(node);
}

// Process: player r0, render context r1. Answers 1 when a block was produced or the format
// changed.
GUEST_FN(f_002ed240) {
    const u32 node = r0, ctx = r1;
    if (ref<u8>(node + kSpFadeLeft) && ref<u8>(node + kSpFadeValid)) return f_002afde4(node, ctx, 0, 0, sp);
    ref<u8>(node + kSpFadeLeft) = 0;
    store32(ctx + kCtxFrames, 0);
    const u32 n = segments(node);
    if (n == 0) return nothing(node);

    // Finished and empty segments give way to the next one, at most once around the ring.
    u32 seg = 0;
    for (u32 k = 0; k <= n; k++) {
        const u32 cur = ref<u8>(node + kSpCurrent) % n;
        seg = sp_segment(node, cur);
        const u8 state = ref<u8>(seg + kSegState);
        if (state == kSegFree || state == kSegQueued || state == kSegDone) return nothing(node);
        const u32 slot = ref<u8>(node + kSpPlaying) % kBlockSlots;
        const bool has_packet = slot_state(node, slot) == 1 && ref<u8>(node + kSpSlotSegment + slot) == cur;
        if ((state == kSegAllHanded && !has_packet) || load32(seg + kSegSource) == 0) {
            f_002afefc(node, 0, 0, 0, sp);
            if (k == n) return nothing(node);
            continue;
        }
        break;
    }
    const u32 cur = ref<u8>(node + kSpCurrent) % n;

    const u32 channels = ref<u8>(seg + kSegChannels);
    if (ref<float>(seg + kSegRate) != ref<float>(node + kSpOutputRate) ||
        channels != ref<u8>(node + kInstChannels)) {
        store32(node + kSpOutputRate, load32(seg + kSegRate));
        ref<u8>(node + kInstChannels) = u8(channels);
        ref<u8>(ctx + kCtxChannels) = u8(channels);
        store32(ctx + kCtxRate, load32(seg + kSegRate));
        store32(ctx + kCtxFrames, 0);
        return ret(1);
    }

    u32 slot = ref<u8>(node + kSpPlaying) % kBlockSlots;
    bool found = false;
    for (u32 k = 0; k < kBlockSlots; k++) {
        if (slot_state(node, slot) != 0) {
            found = true;
            break;
        }
        slot = ring_next(slot, kBlockSlots);
        if (slot == ref<u8>(node + kSpNextFill)) break;
    }
    if (!found || slot_state(node, slot) != 1) return nothing(node);
    ref<u8>(node + kSpPlaying) = u8(slot);

    const u32 block = frames_per_block(node);
    if (ref<double>(seg + kSegStart) != 0.0) {
        u32 offset = 0;
        StackArgs st(sp, {gaddr(&offset)});
        const double start = ref<double>(seg + kSegStart);
        u32 lo, hi;
        std::memcpy(&lo, &start, 4);
        std::memcpy(&hi, reinterpret_cast<const char*>(&start) + 4, 4);
        if (lo32(f_002afd64(node, ctx, lo, hi, st.sp)) == 0) return nothing(node);
        if (offset > 0) {
            const u32 x = std::min(offset, block);
            write_silence(ctx, channels, x);
            swap_records(ctx);
            store32(ctx + kCtxFrames, x);
            ref<u8>(ctx + kCtxChannels) = u8(channels);
            store32(ctx + kCtxRate, load32(seg + kSegRate));
            store32(node + kSpPlayed, 0);
            return ret(1);
        }
        store_double(seg + kSegStart, kStartNow);
    }

    const u32 decoder = load32(seg + kSegDecoder);
    // The decoder's scratch sits at the context's scratch pointer while it decodes.
    const u32 scratch = load32(ctx + kCtxScratch);
    store32(ctx + kCtxScratch, scratch + ((load16(seg + kSegDecoderSize) + 127u) & ~127u));
    const u32 out = load32(ctx + kCtxOutput);
    const u32 record = ref<u8>(node + kSpPacketRecord + slot);
    const u32 left = lo32(f_002a71e4(decoder, record, 0, 0, sp));
    const u32 skip_wanted = std::min(load32(seg + kSegSkip), left);
    u32 skipped = 0;
    while (skipped < skip_wanted) {
        const u32 run = std::min(skip_wanted - skipped, kBlockFrames);
        const u32 got = std::min(lo32(f_002d6184(decoder, out, run, 0, sp)), run);
        if (got == 0) break;  // a decoder that gives nothing more ends the skip
        skipped += got;
    }
    store32(seg + kSegSkip, load32(seg + kSegSkip) - skipped);
    const u32 want = std::min(left - skipped, block);
    const u32 frames = want ? std::min(lo32(f_002d6184(decoder, out, want, 0, sp)), want) : 0;
    store32(ctx + kCtxScratch, scratch);

    if (frames > 0) {
        const u32 kept = std::min<u32>(channels, ref<u8>(node + kSpFadeCount));
        for (u32 c = 0; c < kept; c++)
            ref<float>(node + kSpFadeValues + 4 * c) = ref<float>(channel_of(out, c) + 4 * (frames - 1));
        ref<u8>(node + kSpFadeValid) = 1;
    }
    swap_records(ctx);
    store32(ctx + kCtxFrames, frames);
    ref<u8>(ctx + kCtxChannels) = u8(channels);
    store32(ctx + kCtxRate, load32(seg + kSegRate));
    const u32 played = load32(node + kSpPlayed);
    store32(node + kSpPlayed,
            skipped + frames + (played != 0 ? played : load32(seg + kSegStartA) + load32(seg + kSegStartB)));
    store32(node + kSpId, load32(seg + kSegId));
    store32(node + kSpRate, load32(seg + kSegRate));
    store32(node + kSpSource, load32(seg + kSegSource));

    if (skipped + frames >= left) {
        slot_state(node, slot) = 2;
        const u32 next = ring_next(slot, kBlockSlots);
        ref<u8>(node + kSpPlaying) = u8(next);
        if (ref<u8>(seg + kSegState) == kSegAllHanded &&
            !(slot_state(node, next) == 1 && ref<u8>(node + kSpSlotSegment + next) == cur))
            f_002afefc(node, 0, 0, 0, sp);
    }
    return ret(1);
}
