// The Speex decoder plug-in: a codec type whose instances decode ultra-wideband Speex frames
// (32000 Hz, 640 samples each) for one or more interleaved channels from the instance's packet
// queue into float blocks in -1..1. The installed Speex library decodes through its public API,
// one library decoder per channel made through the modes' decoder entries below; each channel's
// state block, allocated once through the engine's allocator, holds a small side record of ours
// with that decoder.
#include <speex/speex.h>

#include <cstring>

#include "game/audio/audio_types.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "guest_data.h"
#include "protos.h"

namespace {

// Instance fields.
constexpr u32 kEngine = 4;
constexpr u32 kQueueOffset = 40;
constexpr u32 kChannels = 50;
constexpr u32 kReadIndex = 52;
constexpr u32 kCapacity = 54;
constexpr u32 kReader = 56;
constexpr u32 kPosition = 60;
constexpr u32 kArrayOffset = 64;
constexpr u32 kToDeliver = 68;
constexpr u32 kBytesLeft = 72;
constexpr u32 kSkip = 76;
constexpr u32 kBlockSize = 80;
constexpr u32 kWord84 = 84;
constexpr u32 kRebuild = 88;

// CodecPacket fields.
constexpr u32 kPacketReader = 0;
constexpr u32 kPacketData = 8;
constexpr u32 kPacketSamples = 20;
constexpr u32 kPacketBytes = 24;
constexpr u32 kPacketContinues = 28;

// DoubleBufferReader fields.
constexpr u32 kReaderFront = 0;
constexpr u32 kReaderSlot = 4;
constexpr u32 kReaderPins = 10;

constexpr u32 kEngineAllocator = 28;
constexpr s32 kFrameSamples = 640;
// Samples dropped from the first frame of every sound (the decoder's delay).
constexpr u32 kStartSkip = 509;
constexpr s32 kRate = 32000;
constexpr float kSampleScale = 1.0f / 32768.0f;
constexpr u32 kTypeId = 0x53505858;

// Allocation tag of the decoder states.
constexpr char kSpeexTag[] = "SpeexDecoderState";

// Shape of a Speex mode as the per-channel state size counts it (the library keeps these in
// its mode records): frame size of the band, subframe size, LPC order, highest pitch.
struct ModeShape {
    s32 frame, subframe, order, pitch_max;
};
constexpr ModeShape kNarrowband = {160, 40, 10, 144};
constexpr ModeShape kWideband = {160, 40, 8, 0};
constexpr ModeShape kUltraWideband = {320, 80, 8, 0};

// The side record at the start of each channel's state block.
struct ChannelState {
    void* decoder;  // the library's decoder of this channel
};

u32 engine_allocator(u32 inst) { return load32(load32(inst + kEngine) + kEngineAllocator); }
u32 channel_count(u32 inst) { return ref<u8>(inst + kChannels); }
u32 state_of(u32 inst, u32 c) { return load32(inst + load32(inst + kArrayOffset) + 4 * c); }
ChannelState& side(u32 inst, u32 c) { return ref<ChannelState>(state_of(inst, c)); }

// A fresh ultra-wideband decoder at 32000 Hz made through the mode's decoder-init entry for the
// channel's state block, or null when the library cannot make one.
void* new_decoder(u32 block, u32 sp) {
    u32 cursor = block + sizeof(ChannelState);
    void* d = ptr<void>(lo32(f_002f2220(gaddr(&speex_uwb_mode), gaddr(&cursor), 0, 0, sp)));
    if (!d) return nullptr;
    spx_int32_t rate = kRate;
    speex_decoder_ctl(d, SPEEX_SET_SAMPLING_RATE, &rate);
    return d;
}

void destroy_decoder(void* d, u32 sp) {
    if (d) f_002f23c8(gaddr(d), 0, 0, 0, sp);
}

void destroy_decoders(u32 inst, u32 sp) {
    for (u32 c = 0; c < channel_count(inst); c++) {
        if (!state_of(inst, c)) continue;
        auto& s = side(inst, c);
        destroy_decoder(s.decoder, sp);
        s.decoder = nullptr;
    }
}

void pin(u32 reader, u32 sp) {
    auto& pins = ref<u16>(reader + kReaderPins);
    const u32 slot = load32(reader + kReaderSlot);
    if (pins == 0 && slot) f_002c51dc(slot, reader, 0, 0, sp);
    pins = u16(pins + 1);
}

void unpin(u32 reader, u32 sp) {
    auto& pins = ref<u16>(reader + kReaderPins);
    const u32 slot = load32(reader + kReaderSlot);
    pins = u16(pins - 1);
    if (pins == 0 && slot) f_002b3328(slot, 0, 0, 0, sp);
}

}  // namespace

// Class vtable: 0 packet queued and 1 destructor (nothing to do: the engine owns the memory),
// 2 decode, 3 deleting destructor.
GUEST_TABLE(vt_SpeexDecoderPlugin, f_002eeb84, f_002eeb84, f_002f2764, f_002eed48);
// The codec type record: size, construct and release callbacks, word 12, link, type id, frames.
GUEST_TABLE(g_speex_codec_type, f_002eeb0c, f_002f0f0c, f_002eeb20, 0, 0, kTypeId, 0);

// Type record getter.
GUEST_FN(f_002eeaf8) { return ret(gaddr(g_speex_codec_type)); }

// Size callback (channels, address of the alignment).
GUEST_FN(f_002eeb0c) {
    store32(r1, 16);
    return ret(96 + 4 * r0);
}

GUEST_FN(f_002eeb84) { return ret(r0, r1); }

// Per-channel state size of the three mode shapes.
GUEST_FN(f_002ee1b0) {
    const auto sub_band = [](const ModeShape& m) {
        return 612 + 4 * m.subframe + 16 * m.order + 8 * (m.frame / m.subframe);
    };
    const ModeShape& n = kNarrowband;
    const s32 narrow =
        508 + 4 * (n.frame + n.subframe + 12 + 2 * n.pitch_max) + 12 * n.order + 4 * (n.frame / n.subframe);
    return ret(u32(sub_band(kUltraWideband) + sub_band(kWideband) + narrow));
}

// Construct (instance) -> 1, or 0 when the states cannot be allocated.
GUEST_FN(f_002f0f0c) {
    const u32 inst = r0;
    store32(inst, gaddr(vt_SpeexDecoderPlugin));
    store32(inst + kArrayOffset, ((inst + 99) & ~7u) - inst);
    const u32 block = (lo32(f_002ee1b0(0, 0, 0, 0, sp)) + 15) & ~15u;
    const u32 channels = channel_count(inst);
    const u32 memory =
        gallocator_aligned(engine_allocator(inst), channels * block, gaddr(kSpeexTag), 0, 16, 0, sp);
    if (!memory) return ret(0);
    u32 cursor = memory;
    for (u32 c = 0; c < channels; c++) {
        cursor = (cursor + 15) & ~15u;
        store32(inst + load32(inst + kArrayOffset) + 4 * c, cursor);
        std::memset(ptr<void>(cursor), 0, block);
        cursor += block;
    }
    for (u32 c = 0; c < channels; c++) {
        side(inst, c).decoder = new_decoder(state_of(inst, c), sp);
        if (!side(inst, c).decoder) {
            destroy_decoders(inst, sp);
            gallocator_free(engine_allocator(inst), memory, 0, sp);
            for (u32 k = 0; k < channels; k++) store32(inst + load32(inst + kArrayOffset) + 4 * k, 0);
            return ret(0);
        }
    }
    store32(inst + kWord84, 0);
    store32(inst + kBlockSize, block);
    store32(inst + kRebuild, 1);
    store32(inst + kSkip, 0);
    store32(inst + kReader, 0);
    store32(inst + kPosition, 0);
    store32(inst + kToDeliver, 0);
    store32(inst + kBytesLeft, 0);
    return ret(1);
}

// Release (instance): the channel decoders and the state allocation.
GUEST_FN(f_002eeb20) {
    const u32 first = state_of(r0, 0);
    if (!first) return ret(0);
    destroy_decoders(r0, sp);
    gallocator_free(engine_allocator(r0), first, 0, sp);
    return ret(0);
}

// Reset (instance): ready for a new sound.
GUEST_FN(f_002eeb54) {
    store32(r0 + kRebuild, 1);
    store32(r0 + kWord84, 0);
    store32(r0 + kSkip, kStartSkip);
    store32(r0 + kReader, 0);
    store32(r0 + kPosition, 0);
    store32(r0 + kToDeliver, 0);
    store32(r0 + kBytesLeft, 0);
    return ret(r0);
}

// Deleting destructor (instance).
GUEST_FN(f_002eed48) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- decoder entries of the Speex modes ----
// The installed library lays out and owns its decoder states, so these entries make and destroy
// them through its API; the cursor into the channel's block is checked but not advanced.

// Narrowband decoder-init (mode record, address of the cursor) -> the decoder state, or 0 when
// there is no cursor.
GUEST_FN(f_002eeb88) {
    if (r1 == 0 || load32(r1) == 0) return ret(0);
    return ret(gaddr(speex_decoder_init(ptr<const SpeexMode>(r0))));
}

// Sub-band decoder-init (mode record, address of the cursor) -> the decoder state with its lower
// band's decoder below it, or 0 when there is no cursor.
GUEST_FN(f_002f2220) {
    if (r1 == 0 || load32(r1) == 0) return ret(0);
    return ret(gaddr(speex_decoder_init(ptr<const SpeexMode>(r0))));
}

// Sub-band decoder destroy (state, two further words): the state and the lower band's decoder
// below it.
GUEST_FN(f_002f23c8) {
    if (r0) speex_decoder_destroy(ptr<void>(r0));
    return ret(0);
}

// Frame decode (instance, channel, bit reader, output): one frame of one channel.
GUEST_FN(f_002f2670) {
    const u32 inst = r0, c = r1;
    float* out = ptr<float>(r3);
    auto& s = side(inst, c);
    if (load32(inst + kRebuild)) {
        destroy_decoder(s.decoder, sp);
        std::memset(ptr<void>(state_of(inst, c)), 0, load32(inst + kBlockSize));
        s.decoder = new_decoder(state_of(inst, c), sp);
    }
    const u32 reader = load32(inst + kReader);
    const u32 data = load32(inst + kPosition) + (reader ? load32(reader + kReaderFront) : 0);
    const s32 left = s32(load32(inst + kBytesLeft));
    const s32 n = left > 0 ? s32(s8(ref<u8>(data))) : -1;
    // A length that runs past the packet (or a missing length byte) ends the packet: silence.
    if (n < 0 || n + 1 > left || !s.decoder) {
        std::memset(out, 0, kFrameSamples * sizeof(float));
        if (left > 0) {
            store32(inst + kPosition, load32(inst + kPosition) + u32(left));
            store32(inst + kBytesLeft, 0);
        }
        return ret(0);
    }
    auto& bits = ref<SpeexBits>(r2);
    speex_bits_set_bit_buffer(&bits, ptr<void>(data + 1), n);
    bits.nbBits = n * 8;
    bits.charPtr = 0;
    bits.bitPtr = 0;
    bits.overflow = 0;
    store32(inst + kPosition, load32(inst + kPosition) + u32(n + 1));
    store32(inst + kBytesLeft, u32(left - (n + 1)));
    speex_decode(s.decoder, &bits, out);
    f_002ae69c(r3, fbits(kSampleScale), u32(kFrameSamples), 0, sp);
    return ret(0);
}

// Decode (instance, AudioBlock) -> samples per channel delivered.
GUEST_FN(f_002f2764) {
    const u32 inst = r0;
    const auto& block = ref<audio::AudioBlock>(r1);
    const u32 channels = channel_count(inst);
    if (s32(load32(inst + kToDeliver)) <= 0) {
        const u32 index = ref<u8>(inst + kReadIndex);
        const u32 packet = inst + load32(inst + kQueueOffset) + audio::kCodecPacketSize * index;
        if (s32(load32(packet + kPacketSamples)) == 0) {
            // Nothing queued: silence, and the slot stays where it is.
            for (u32 c = 0; c < channels; c++)
                std::memset(ptr<void>(block.data + 4 * c * block.stride), 0, kFrameSamples * sizeof(float));
            return ret(0);
        }
        u32 next = index + 1;
        if (next >= ref<u8>(inst + kCapacity)) next = 0;
        ref<u8>(inst + kReadIndex) = u8(next);
        if (ref<u8>(packet + kPacketContinues) == 0) f_002eeb54(inst, 0, 0, 0, sp);
        store32(inst + kReader, load32(packet + kPacketReader));
        store32(inst + kPosition, load32(packet + kPacketData));
        store32(inst + kToDeliver, load32(packet + kPacketSamples));
        store32(inst + kBytesLeft, load32(packet + kPacketBytes));
        store32(inst + kWord84, 0);
    }
    const u32 reader = load32(inst + kReader);
    if (reader) pin(reader, sp);
    const u32 skip = load32(inst + kSkip) > u32(kFrameSamples) ? u32(kFrameSamples) : load32(inst + kSkip);
    SpeexBits bits{};
    for (u32 c = 0; c < channels; c++) {
        const u32 out = block.data + 4 * c * block.stride;
        f_002f2670(inst, c, gaddr(&bits), out, sp);
        if (skip)
            std::memmove(ptr<void>(out), ptr<float>(out) + skip, (kFrameSamples - skip) * sizeof(float));
    }
    if (reader) unpin(reader, sp);
    const s32 wanted = s32(load32(inst + kToDeliver));
    const s32 produced = kFrameSamples - s32(skip) < wanted ? kFrameSamples - s32(skip) : wanted;
    store32(inst + kToDeliver, u32(wanted - produced));
    store32(inst + kRebuild, 0);
    store32(inst + kSkip, 0);
    return ret(u32(produced));
}
