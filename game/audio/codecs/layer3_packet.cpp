// The packetised Layer III codec type: size callback, release of its per-pair decoders, reset
// for a new sound, the packet header parser, and the Layer3Decoder destructor.
#include "game/audio/codecs/layer3_decoder.h"
#include "game/audio/output/audio_track_bridge.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "guest_data.h"
#include "protos.h"

using namespace audio;

GUEST_TABLE(vt_Layer3Decoder, f_002a7e60);

namespace {

// Layer3PacketCodec instance.
constexpr u32 kPacketCodecSize = 96;
constexpr u32 kPacketCodecAlign = 4;
constexpr u32 kEngine = 4;
constexpr u32 kReader = 56;
constexpr u32 kPosition = 60;
constexpr u32 kDecoders = 64;
constexpr u32 kWord72 = 72;
constexpr u32 kStartDrop = 76;
constexpr u32 kWord80 = 80;
constexpr u32 kWord84 = 84;
constexpr u32 kDecoderCount = 92;
constexpr u32 kDecoderElement = 268;
// Output samples dropped at the start of every sound (the codec's delay).
constexpr u32 kStartDropSamples = 1105;

// Layer3Decoder fields cleared by its destructor.
constexpr u32 kSynthesisState = 260;
constexpr u32 kInputPosition = 228;
constexpr u32 kPacketStart = 232;
constexpr u32 kNextHeader = 236;

struct Layer3PacketHeader {
    u32 word0;
    u32 granule_offset;
    u32 granule_bytes;
    u32 pcm_offset;
    u32 pcm_samples;  // per channel
    u32 channels;
    u32 pcm_sample_offset;
    u32 pcm_mode;
};
static_assert(sizeof(Layer3PacketHeader) == 32);

}  // namespace

// Size callback of the packetised codec type.
GUEST_FN(f_002a7ce0) {
    store32(r1, kPacketCodecAlign);
    return ret(kPacketCodecSize, r1);
}

// Release: destroys every decoder of the array, then frees the array.
GUEST_FN(f_002a7cf0) {
    const u32 array = load32(r0 + kDecoders);
    if (array == 0) return ret(r0);
    const u32 count = ref<u8>(r0 + kDecoderCount);
    for (u32 i = 0; i < count; i++) vcall(array + kDecoderElement * i, 0, array, r2, 0, sp);
    gallocator_free(load32(load32(r0 + kEngine) + 28), array, 0, sp);
    return ret(r0);
}

// Reset for a new sound.
GUEST_FN(f_002a7d68) {
    store32(r0 + kReader, 0);
    store32(r0 + kPosition, 0);
    store32(r0 + kWord72, 0);
    store32(r0 + kWord80, 0);
    store32(r0 + kWord84, 0);
    store32(r0 + kStartDrop, kStartDropSamples);
    return ret(r0, r1);
}

// Packet header at r1 into the record r0; returns the packet length. A header whose granule
// data or PCM block would not fit in the packet describes neither (the packet decodes to
// silence).
GUEST_FN(f_002a7d90) {
    auto& h = ref<Layer3PacketHeader>(r0);
    u16 f = 0;
    f_002a7268(gaddr(&f), r1, 2, 0, sp);
    const u32 length = f & 0xFFF;
    h.channels = 1 + ((f >> 14) & 1);
    if (!(f & 0x8000)) {
        h.granule_offset = 2;
        h.granule_bytes = length >= 2 ? length - 2 : 0;
        h.pcm_offset = 0;
        h.pcm_samples = 0;
        h.pcm_sample_offset = 0;
        h.pcm_mode = 0;
        return ret(length);
    }
    u32 e = 0;
    f_002a7268(gaddr(&e), r1 + 2, 4, 0, sp);
    h.granule_bytes = e & 0x3FF;
    h.granule_offset = h.granule_bytes ? 6 : 0;
    h.pcm_offset = h.granule_bytes + 6;
    h.pcm_samples = (e >> 10) & 0x3FF;
    h.pcm_sample_offset = (e >> 20) & 0x3FF;
    h.pcm_mode = e >> 30;
    if (6 + h.granule_bytes + 2 * h.pcm_samples * h.channels > length) {
        h.granule_offset = h.granule_bytes = h.pcm_offset = h.pcm_samples = 0;
        h.pcm_sample_offset = h.pcm_mode = 0;
    }
    return ret(length);
}

// Layer3Decoder destructor: returns the synthesis state to the current engine's allocator.
GUEST_FN(f_002a7e60) {
    store32(r0, gaddr(vt_Layer3Decoder));
    const u32 state = load32(r0 + kSynthesisState);
    if (state) gallocator_free(current_engine_allocator(), state, 0, sp);
    store32(r0 + kSynthesisState, 0);
    store32(r0 + kInputPosition, 0);
    store32(r0 + kPacketStart, 0);
    store32(r0 + kNextHeader, 0);
    return ret(r0);
}
