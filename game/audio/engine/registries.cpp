// The engine's plug-in type registry and decoder registry, and decoder instances: their block
// layout, creation with the sample buffer and destruction.
#include "game/audio/engine/engine.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "guest_data.h"
#include "protos.h"

using namespace audio;

namespace {

const char kRegistryTag[] = "AudioRegistry";
const char kDecoderTag[] = "AudioDecoder";

struct PluginRegistry {
    u32 first;
    u32 last;
    u32 count;
    u32 word12;
    u32 engine;
};
static_assert(sizeof(PluginRegistry) == 20);

struct DecoderRegistry {
    u32 first;
    u32 last;
    u32 count;
    u32 engine;
};

// Decoder type descriptor.
constexpr u32 kDecStateSize = 0;
constexpr u32 kDecInitialise = 4;
constexpr u32 kDecFinalise = 8;
constexpr u32 kDecWord12 = 12;
constexpr u32 kDecLink = 16;
constexpr u32 kDecId = 20;
constexpr u32 kDecFrames = 24;  // u16

// Decoder instance.
struct DecoderInstance {
    u32 vtable;
    u32 engine;
    u32 self;
    u32 finalise;
    u32 buffer;
    u32 word20;
    u32 word24;
    u32 type_id;
    u32 word32;
    u32 size;
    u32 slot_offset;
    u16 buffer_offset;
    u16 pad46;
    u16 word48;
    u8 channels;
    u8 byte51, byte52, byte53;
    u8 slot_count;
    u8 has_buffer;
};
static_assert(offsetof(DecoderInstance, buffer_offset) == 44 && offsetof(DecoderInstance, channels) == 50 &&
              offsetof(DecoderInstance, has_buffer) == 55);

u32 round_up(u32 v, u32 a) { return (v + a - 1) & ~(a - 1); }

}  // namespace

// The library's decoder vtable: slot 1 is the destructor.
GUEST_TABLE(vt_audio_decoder, f_002a721c, f_002a721c);

// Creates the plug-in registry of engine r0 under the engine lock; +48 is 0 when it cannot be
// allocated.
GUEST_FN(f_002ce930) {
    const u32 e = r0;
    engine_lock(e, sp);
    const u32 reg = gallocator_aligned(current_engine_allocator(), 20, gaddr(kRegistryTag), 1, 16, 0, sp);
    if (reg) ref<PluginRegistry>(reg) = {0, 0, 0, 0, e};
    store32(e + kEngPluginRegistry, reg);
    engine_unlock(e, sp);
    return ret(reg);
}

// Registers plug-in type r1 in registry r0; answers the registered descriptor with its id.
GUEST_FN(f_002dc1f8) {
    auto& reg = ref<PluginRegistry>(r0);
    const u32 type = r1;
    const u32 id = load32(type + kTypeId);
    for (u32 node = reg.first; node != 0; node = load32(node))
        if (load32(node + 4) == id) return ret(node - kTypeLink);
    if (ref<u8>(type + kTypePrepared) == 0) {
        ref<u8>(type + kTypePrepared) = 1;
        u32 count = ref<u8>(type + kTypeFirstBlock) + ref<u8>(type + kTypeSecondBlock);
        const u32 groups = load32(type + kTypeParamGroups);
        for (u32 g = 0; g < ref<u8>(type + kTypeGroupCount); g++) count += load32(groups + 8 * g);
        const u32 records = load32(type + kTypeParamRecords);
        for (u32 k = 0; k < count; k++) f_002ae264(r0, records + 40 * k, 0, 0, sp);
    }
    store32(type + kTypeLink, reg.first);
    if (reg.first == 0) reg.last = type + kTypeLink;
    reg.first = type + kTypeLink;
    reg.count++;
    return ret(type);
}

// ---- the built-in decoder types: size, initialise, finalise, produce, link, id, buffer frames ----

// Sample formats (their produce operations write into the caller's block).
GUEST_TABLE(dt_pcm24_big, f_002a7224, f_002a7234, 0, f_002dae98, 0, int(kDecoderPcm24Big), 0);
GUEST_TABLE(dt_pcm24_little, f_002a7310, f_002a7320, 0, f_002db0cc, 0, int(kDecoderPcm24Little), 0);
GUEST_TABLE(dt_pcm_u8, f_002a756c, f_002a757c, 0, f_002db300, 0, int(kDecoderPcmU8), 0);
GUEST_TABLE(dt_pcm_s8, f_002a75b0, f_002a75c0, 0, f_002db4f0, 0, int(kDecoderPcmS8), 0);
GUEST_TABLE(dt_pcm16_big, f_002a75f4, f_002a7604, 0, f_002db6dc, 0, int(kDecoderPcm16Big), 0);
GUEST_TABLE(dt_pcm16_little, f_002a7638, f_002a7648, 0, f_002db998, 0, int(kDecoderPcm16Little), 0);
GUEST_TABLE(dt_float_big, f_002a767c, f_002a768c, 0, f_002dbbb4, 0, int(kDecoderFloatBig), 0);
GUEST_TABLE(dt_float_little, f_002a76c0, f_002a76d0, 0, f_002dbe20, 0, int(kDecoderFloatLittle), 0);
GUEST_TABLE(dt_float_native, f_002a7704, f_002a7714, 0, f_002dc00c, 0, int(kDecoderFloatNative), 0);
GUEST_TABLE(dt_adpcm, f_002a7748, f_002a7758, 0, f_002ddcc8, 0, int(kDecoderAdpcm), 0);
// Layer III packet streams of the three framings (a granule of 576 frames per call) and MP3
// frames (up to 1152 per call) decode whole units into their own sample buffer.
GUEST_TABLE(dt_packet2, f_002a7ce0, f_002be6e8, f_002a7cf0, f_002e422c, 0, int(kDecoderPacket2), 576);
GUEST_TABLE(dt_packet1, f_002a7ce0, f_002be70c, f_002a7cf0, f_002e422c, 0, int(kDecoderPacket1), 576);
GUEST_TABLE(dt_packet0, f_002a7ce0, f_002be730, f_002a7cf0, f_002e422c, 0, int(kDecoderPacket0), 576);
GUEST_TABLE(dt_mp3, f_002a7354, f_002ca6b8, 0, f_002e36f0, 0, int(kDecoderMp3), 1152);

namespace {

const u32* const kBuiltInDecoders[] = {
    dt_pcm24_big,    dt_pcm24_little, dt_pcm_u8, dt_pcm_s8,  dt_pcm16_big, dt_pcm16_little, dt_float_big,
    dt_float_little, dt_float_native, dt_adpcm,  dt_packet2, dt_packet1,   dt_packet0,      dt_mp3};

// Links decoder type `type` into the registry unless a type with its id is there.
void register_decoder(DecoderRegistry& reg, u32 type) {
    const u32 id = load32(type + kDecId);
    for (u32 node = reg.first; node != 0; node = load32(node))
        if (load32(node + 4) == id) return;
    store32(type + kDecLink, reg.first);
    if (reg.first == 0) reg.last = type + kDecLink;
    reg.first = type + kDecLink;
    reg.count++;
}

}  // namespace

// Registers the built-in decoder types in decoder registry r0, in their fixed order, then the
// type of the Speex decoder.
GUEST_FN(f_002c71ec) {
    auto& reg = ref<DecoderRegistry>(r0);
    for (const u32* type : kBuiltInDecoders) register_decoder(reg, gaddr(type));
    register_decoder(reg, lo32(f_002eeaf8(0, 0, 0, 0, sp)));
    return ret(r0);
}

// Creates a decoder registry for engine r0, or 0.
GUEST_FN(f_002c45f4) {
    const u32 reg = gallocator_aligned(load32(r0 + kEngAllocator), 16, gaddr(kRegistryTag), 0, 16, 0, sp);
    if (reg) ref<DecoderRegistry>(reg) = {0, 0, 0, r0};
    return ret(reg);
}

// Creates a decoder instance of type r1 with r2 channels and r3 slots; stack: owner engine.
GUEST_FN(f_002c464c) {
    const u32 type = r1, channels = r2, slots = r3, owner = stack_arg(sp, 0);
    u32 requested_align = 4;
    const u32 size =
        lo32(call_ind(load32(type + kDecStateSize), channels, gaddr(&requested_align), channels, slots, sp));
    const u32 frames = load16(type + kDecFrames);
    const u32 header = slots * 32 + round_up(size, 8);
    u32 block_size, alignment = requested_align;
    if (frames != 0) {
        if (alignment < 16) alignment = 16;
        block_size = round_up(header, 16) + 20;
    } else {
        block_size = header != 0 ? header : 56;
    }
    const u32 inst = gallocator_aligned(current_engine_allocator(), block_size, gaddr(kDecoderTag), 0,
                                        alignment ? alignment : 4, 0, sp);
    if (inst == 0) return ret(0);
    auto& d = ref<DecoderInstance>(inst);
    d.vtable = gaddr(vt_audio_decoder);
    d.buffer = 0;
    d.channels = u8(channels);
    d.finalise = load32(type + kDecFinalise);
    d.engine = owner;
    {
        StackArgs st(sp, {owner});
        if (lo32(call_ind(load32(type + kDecInitialise), inst, 0, 0, 0, st.sp)) == 0) {
            f_002c2508(inst, 0, 0, 0, sp);
            return ret(0);
        }
    }
    d.self = inst;
    d.word20 = 0;
    d.word24 = load32(type + kDecWord12);
    d.type_id = load32(type + kDecId);
    d.size = block_size;
    d.slot_offset = round_up(inst + size, 8) - inst;
    d.word48 = 0;
    d.byte51 = d.byte52 = d.byte53 = 0;
    d.slot_count = u8(slots);
    d.has_buffer = frames != 0 ? 1 : 0;
    if (frames != 0) {
        const u32 desc = round_up(inst + d.slot_offset + 32 * slots, 16);
        d.buffer_offset = u16(desc - inst);
        const u32 rounded = round_up(frames, 8);
        const u32 buffer = gallocator_aligned(load32(owner + kEngAllocator), rounded * channels * 4,
                                              gaddr(kDecoderTag), 0, 32, 0, sp);
        if (buffer == 0) {
            f_002c2508(inst, 0, 0, 0, sp);
            return ret(0);
        }
        d.buffer = buffer;
        auto& rec = ref<ChannelRecord>(desc);
        rec = {};
        rec.engine = owner;
        rec.data = buffer;
        rec.position = 0;
        rec.stride = u16(rounded);
        rec.capacity = u8(channels);
    }
    std::memset(ptr<void>(inst + d.slot_offset), 0, 32 * slots);
    return ret(inst);
}

// Destroys decoder instance r0: its finalise function (with r1..r3), the sample buffer, virtual
// slot 1, the block.
GUEST_FN(f_002c2508) {
    const u32 inst = r0;
    auto& d = ref<DecoderInstance>(inst);
    if (d.finalise) call_ind(d.finalise, inst, r1, r2, r3, sp);
    const u32 allocator = current_engine_allocator();
    if (d.buffer) gallocator_free(allocator, d.buffer, 0, sp);
    vcall(inst, 1, 0, 0, 0, sp);
    gallocator_free(allocator, inst, 0, sp);
    return ret(0);
}
