// The engine's list of decoder types (created on first use, the unit's type registered once) and
// the buffer-queue voice: a voice fed sound chunks by the game side, which makes a decoder of the
// format its play command names, hands it the queued chunks, notices when the decoder has used
// them up and publishes its playing position.
#include "game/audio/engine/engine.h"
#include "game/audio/output/audio_track_bridge.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

const char kTypeListTag[] = "AudioDecoderTypes";

// Decoder type list (16 bytes).
struct DecoderTypeList {
    u32 first;  // link of the first descriptor
    u32 last;   // link of the last descriptor
    u32 count;
    u32 holder;  // the allocator holder it came from
};
static_assert(sizeof(DecoderTypeList) == 16);

// A descriptor's list link {next link, type id} sits at +16.
constexpr u32 kDescriptorLink = 16;

// Buffer-queue voice fields.
constexpr u32 kVoiceGraph = 16;
constexpr u32 kVoicePosition = 56;  // double, seconds
constexpr u32 kVoiceStatus = 92;    // status record shared with the game side
constexpr u32 kVoiceQueue = 96;     // 20 entries of 12 bytes
constexpr u32 kVoiceDecoder = 348;
constexpr u32 kVoiceRate = 352;  // float
constexpr u32 kVoiceCreation = 356;
constexpr u32 kVoiceDecoderSize = 360;  // u16
constexpr u32 kVoiceState = 362;
constexpr u32 kVoiceChannels = 363;
constexpr u32 kVoiceFormat = 364;
constexpr u32 kVoicePlayed = 368;
constexpr u32 kVoiceCurrent = 383;

constexpr u32 kQueueEntries = 20;
constexpr u32 kQueueEntrySize = 12;
constexpr u32 kEntryChunk = 0;
constexpr u32 kEntrySlot = 8;
constexpr u32 kEntryState = 9;
constexpr u8 kEntryFree = 0;
constexpr u8 kEntryHeld = 2;  // the decoder holds the chunk

// Status record.
constexpr u32 kStatusTotal = 0;
constexpr u32 kStatusFormat = 4;

enum VoiceState : u8 { kVoiceIdle = 0, kVoiceStartRequested = 1, kVoicePlaying = 2, kVoiceStopped = 4 };

constexpr u32 kCreated = 0;
constexpr u32 kCreationFailed = 255;
constexpr u32 kDecoderSlots = 20;
// Decoder instance: its owner word and its size word.
constexpr u32 kInstanceOwner = 20;
constexpr u32 kInstanceSize = 36;

// Published position while idle or stopped.
constexpr double kIdlePosition = 0.0;

// Decoder type ids by format index of a play command.
constexpr u32 kFormatTypeIds[] = {
    kDecoderPcm16Little, kDecoderPcmU8,    kDecoderFloatNative, kDecoderPcm16Big, kDecoderPcmS8,
    kDecoderPcm24Little, kDecoderPcm24Big, kDecoderFloatLittle, kDecoderFloatBig, kDecoderAdpcm};
constexpr u32 kFormatCount = sizeof(kFormatTypeIds) / sizeof(kFormatTypeIds[0]);

u32 queue_entry(u32 voice, u32 k) { return voice + kVoiceQueue + kQueueEntrySize * k; }
u8& entry_state(u32 voice, u32 k) { return ref<u8>(queue_entry(voice, k) + kEntryState); }

// The allocator holder: the current engine (the given one while none is current).
u32 allocator_holder(u32 engine) {
    return g_audio_track_bridge.engine ? g_audio_track_bridge.engine : engine;
}

void push_descriptor(DecoderTypeList& list, u32 descriptor) {
    const u32 link = descriptor + kDescriptorLink;
    store32(link, list.first);
    list.first = link;
    if (list.last == 0) list.last = link;
    list.count++;
}

// Whether queue entry k's chunk has been used up by the decoder (or no decoder holds it).
bool chunk_done(u32 voice, u32 k) {
    const u32 decoder = load32(voice + kVoiceDecoder);
    if (!decoder) return true;
    const u32 slot = ref<u8>(queue_entry(voice, k) + kEntrySlot);
    if (slot >= ref<u8>(decoder + 54)) return true;
    const auto& packet =
        ref<CodecPacket>(decoder + load32(decoder + kCodecQueueOffset) + kCodecPacketSize * slot);
    const u32 used = slot == ref<u8>(decoder + kCodecCurrentPacket) ? load32(decoder + kCodecPlayPosition)
                                                                    : packet.first_sample;
    return packet.sample_count == 0 || packet.sample_count == used;
}

}  // namespace

// Decoder type list of engine r0, created on first use (0 when the allocation fails).
GUEST_FN(f_002ebea0) {
    const u32 engine = r0;
    u32 list = load32(engine + kEngDecoderRegistry);
    if (list) return ret(list);
    const u32 holder = allocator_holder(engine);
    list = gallocator_aligned(load32(holder + kEngAllocator), sizeof(DecoderTypeList), gaddr(kTypeListTag), 0,
                              16, 0, sp);
    if (list) {
        ref<DecoderTypeList>(list) = {0, 0, 0, holder};
        store32(engine + kEngDecoderRegistry, list);
    }
    return ret(list);
}

// Registers the unit's plug-in types and its decoder type with engine r0; answers the type list.
GUEST_FN(f_002eba5c) {
    const u32 engine = r0;
    if (load32(engine + kEngPluginRegistry) == 0) f_002ce930(engine, 0, 0, 0, sp);
    f_002d9ed8(load32(engine + kEngPluginRegistry), 0, 0, 0, sp);
    const u32 list = lo32(f_002ebea0(engine, 0, 0, 0, sp));
    if (!list) return ret(0);
    auto& l = ref<DecoderTypeList>(list);
    const u32 descriptor = gaddr(dt_pcm16_little);
    const u32 id = load32(descriptor + kDescriptorLink + 4);
    for (u32 link = l.first; link != 0; link = load32(link))
        if (load32(link + 4) == id) return ret(list);
    push_descriptor(l, descriptor);
    return ret(list);
}

// Play command {handler, voice, format index, rate (float), channels} -> 20.
GUEST_FN(f_002ebe40) {
    const u32 voice = load32(r0 + 4);
    // A decoder of an earlier play is not reachable any more once the pointer is cleared.
    if (const u32 old = load32(voice + kVoiceDecoder)) f_002c2508(old, 0, 0, 0, sp);
    store32(voice + kVoiceDecoder, 0);
    ref<u8>(voice + kVoiceFormat) = u8(load32(r0 + 8));
    store32(voice + kVoiceRate, load32(r0 + 12));
    ref<u8>(voice + kVoiceChannels) = u8(load32(r0 + 16));
    auto& state = ref<u8>(voice + kVoiceState);
    __atomic_store_n(&state, u8(kVoiceStartRequested), __ATOMIC_SEQ_CST);
    const u32 status = load32(voice + kVoiceStatus);
    store32(status + kStatusTotal, 0);
    ref<u8>(status + kStatusFormat) = u8(load32(r0 + 8));
    const u8 now = __atomic_load_n(&state, __ATOMIC_SEQ_CST);
    if (now == kVoiceIdle || now == kVoiceStopped)
        f_002ebb70(voice, ref<u8>(voice + kVoiceCurrent), 0, 0, sp);
    return ret(20);
}

// Creates the decoder of voice r0 for queue entry r1 -> 1 when created, else 0.
GUEST_FN(f_002ebb70) {
    const u32 voice = r0;
    const u32 engine = load32(voice + kInstEngine);
    f_002b9678(engine, 0, 0, 0, sp);
    const u32 list = lo32(f_002ebea0(engine, 0, 0, 0, sp));
    const u32 format = ref<u8>(load32(voice + kVoiceStatus) + kStatusFormat);
    const u32 id = format < kFormatCount ? kFormatTypeIds[format] : 0;
    u32 descriptor = 0;
    if (list && id != 0)
        for (u32 link = ref<DecoderTypeList>(list).first; link != 0; link = load32(link))
            if (load32(link + 4) == id) {
                descriptor = link - kDescriptorLink;
                break;
            }
    u32 decoder = 0;
    if (descriptor) {
        const StackArgs st(sp, {engine});
        decoder = lo32(f_002c464c(list, descriptor, ref<u8>(voice + kVoiceChannels), kDecoderSlots, st.sp));
    }
    store32(voice + kVoiceDecoder, decoder);
    if (decoder) {
        store32(decoder + kInstanceOwner, voice);
        store32(voice + kVoiceCreation, kCreated);
        store16(voice + kVoiceDecoderSize, u16(load32(decoder + kInstanceSize)));
        f_002bfa6c(voice, 1, 0, 0, sp);
    } else {
        store32(voice + kVoiceCreation, kCreationFailed);
    }
    f_002b9654(engine, 0, 0, 0, sp);
    return ret(decoder ? 1 : 0);
}

// Update of voice r0, once per block -> non-zero when its last step succeeded.
GUEST_FN(f_002ebce8) {
    const u32 voice = r0;
    if (ref<u8>(load32(voice + kVoiceGraph) + kGraphState) == kFinished) return ret(0);
    for (u32 k = 0; k < kQueueEntries; k++) {
        if (entry_state(voice, k) != kEntryHeld || !chunk_done(voice, k)) continue;
        entry_state(voice, k) = kEntryFree;
        store32(queue_entry(voice, k) + kEntryChunk, 0);
    }
    auto& state = ref<u8>(voice + kVoiceState);
    const u8 s = __atomic_load_n(&state, __ATOMIC_SEQ_CST);
    if (s == kVoiceIdle || s == kVoiceStopped) {
        ref<double>(voice + kVoicePosition) = kIdlePosition;
        return ret(1);
    }
    ref<double>(voice + kVoicePosition) =
        double(load32(voice + kVoicePlayed)) / double(ref<float>(voice + kVoiceRate));
    u32 result = 1;
    // Every pass fills a queue entry or stops, so the queue's length bounds the passes.
    for (u32 pass = 0; pass <= kQueueEntries; pass++) {
        const u8 now = __atomic_load_n(&state, __ATOMIC_SEQ_CST);
        const u32 current = ref<u8>(voice + kVoiceCurrent) % kQueueEntries;
        if ((now != kVoiceStartRequested && now != kVoicePlaying) ||
            entry_state(voice, current) != kEntryFree)
            break;
        if (now == kVoiceStartRequested) {
            result = lo32(f_002ebb70(voice, current, 0, 0, sp));
            if (!result) break;
            __atomic_store_n(&state, u8(kVoicePlaying), __ATOMIC_SEQ_CST);
            if (entry_state(voice, current) != kEntryFree) break;
        } else {
            result = lo32(f_002bfa6c(voice, 0, 0, 0, sp));
            if (!result) break;
        }
    }
    return ret(result);
}
