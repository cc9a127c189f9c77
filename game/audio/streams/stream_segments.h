// The segment queue of the stream decoders and the hold on a published block's reader view:
// shared by the PCM, MP3 and packet stream decoders.
#pragma once

#include "guest.h"
#include "protos.h"

namespace audio {

// SoundSegment (a 32-byte queue record).
struct SoundSegment {
    u32 view;  // reader view of the data's slot, or 0 for data at a fixed address
    u32 word4;
    u32 data;        // offset into the published block, or an address
    u32 seek_table;  // packet streams: start of the BE16 seek table, same base as data
    u32 start;       // samples to skip at the start
    u32 end;         // samples; 0 marks an empty record
    u32 bytes;       // packet streams: coded bytes, 0 or less when not given
    u32 continuity;  // byte 0: 0 resets the decoder at this segment
};
static_assert(sizeof(SoundSegment) == 32);

// SlotReaderView: cached front pointer, slot, sequence, nesting count of holds.
struct SlotReaderView {
    u32 front;
    u32 slot;
    u16 sequence;
    u16 nesting;
};
static_assert(sizeof(SlotReaderView) == 12);

// Decoder instance header fields of the segment queue.
constexpr u32 kInstanceEngine = 4;
constexpr u32 kQueueOffset = 40;
constexpr u32 kInstanceChannels = 50;
constexpr u32 kNextSegment = 52;
constexpr u32 kCurrentSegment = 53;
constexpr u32 kSegmentSlots = 54;

inline SoundSegment& segment(u32 inst, u32 index) {
    return ref<SoundSegment>(inst + load32(inst + kQueueOffset) + 32 * index);
}

// Takes the queue slot at +52 and moves +52 on, wrapping at the slot count.
inline SoundSegment& take_segment(u32 inst) {
    const u32 index = ref<u8>(inst + kNextSegment);
    const u32 next = index + 1;
    ref<u8>(inst + kNextSegment) = u8(next < ref<u8>(inst + kSegmentSlots) ? next : 0);
    return segment(inst, index);
}

// Hold on reader view v (the outermost hold enters the slot); returns the data base address
// that positions are relative to (0 for data at fixed addresses).
inline u32 hold_view(u32 v, u32 sp) {
    if (!v) return 0;
    auto& view = ref<SlotReaderView>(v);
    if (view.nesting == 0 && view.slot) f_002c51dc(view.slot, v, 0, 0, sp);
    view.nesting++;
    return view.front;
}

inline void release_view(u32 v, u32 sp) {
    if (!v) return;
    auto& view = ref<SlotReaderView>(v);
    view.nesting--;
    if (view.nesting == 0 && view.slot) f_002b3328(view.slot, 0, 0, 0, sp);
}

}  // namespace audio
