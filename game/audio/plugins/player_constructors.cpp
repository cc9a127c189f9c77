// Construct functions of the plug-in types that keep long-lived storage or register per-update
// callbacks (the three modulated delays, the echo, the level meter, the two player nodes and
// the gain fade), and the initialise functions of the two MP3 decoder types.
#include "game/audio/output/audio_track_bridge.h"
#include "game/audio/plugins/plugin_construct.h"
#include "game/core/sync_types.h"
#include "guest_data.h"
#include "protos.h"

using namespace audio;

// Turns zero-filled or raw instance blocks of the longer-lived audio types into working instances,
// writing fields at fixed byte offsets. The plug-in constructors store a vtable first, then
// defaults and creation parameters, then make the fallible allocation or callback registration,
// where the type has one. Each returns 1 when the instance is usable and 0 for a null instance or
// a failed step. The three delays share one routine driven by an offset table, and the three
// packet decoders share one set-up function. Flag bytes that record a registration become 1 only
// after it has succeeded.
extern u32 vt_Layer3Decoder[1];

namespace audio {
// Lies outside the unnamed namespace because the type's state size function reads the same
// default. Both sides must see the same queue length, or the entries written by the constructor
// would not match the space reserved for them.
const TypeDefaults kMultiEntryPlayerDefaults{4};  // queue length
}

// ---- vtables: 0 pre-destroy operation, 3 destructor, 4 deleting destructor ----
GUEST_TABLE(vt_modulated_delay_a, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_modulated_delay_b, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_modulated_delay_c, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
// Of the plug-in tables here, this is the one with its own destructor and deleting destructor
// beside its own pre-destroy operation. The two player tables replace slot 0 alone.
GUEST_TABLE(vt_echo, f_002eb798, f_002a721c, f_002a721c, f_002c9fb0, f_002ca028);
GUEST_TABLE(vt_level_meter, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_single_decoder_player, f_002d4084, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_multi_entry_player, f_002d4b60, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_gain_fade, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
// Decoder classes: 0 segment notification, 1 destructor, 2 deleting destructor.
GUEST_TABLE(vt_packet_stream_decoder_2, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_packet_stream_decoder_1, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_packet_stream_decoder_0, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_mp3_stream_decoder, f_002a721c, f_002ca468, f_002ca62c);
// The Layer3Decoder embedded at +56 of the MP3 stream decoder: 0 destructor, 1 deleting.
GUEST_TABLE(vt_mp3_embedded_layer3, f_002ca460, f_002ca624);

namespace {

// The types' own descriptors as far as the defaults of their creation parameters.

u32 fword(float f) { return fbits(f); }

const TypeDefaults kDelayAType{fword(0.005f)};                 // depth, seconds
const TypeDefaults kDelayBType{fword(0.02f), fword(0.005f)};   // base delay, depth
const TypeDefaults kDelayCType{fword(0.015f), fword(0.004f)};  // base delay, depth
const TypeDefaults kEchoType{fword(0.25f)};                    // delay, seconds
const TypeDefaults kMeterType{fword(1.0f), fword(0.3f)};       // interval count, window seconds
const TypeDefaults kFadeType{fword(1.0f)};                     // initial gain

// ---- literals ----
constexpr float kVariantABase = 0.01f;   // variant A's fixed base delay, seconds
constexpr float kVariantCFactor = 1.5f;  // variant C's capacity factor
constexpr float kVariantCSpare = 0.0f;
constexpr float kCleared = 0.0f;
constexpr float kEchoInitialGain = 1.0f;
constexpr float kRoundHalf = 0.5f;
constexpr float kMeterIntervalLimit = 100.0f;    // intervals at or above: no interval, no tail
constexpr float kMeterBlockFrames = 256.0f;      // blocks per second = rate / this
// This equals 48000 / 256, the block rate at a 48000 Hz engine rate.
constexpr float kMeterBlocksPerSecond = 187.5f;  // history entries per second of window
constexpr float kMeterLevelClear = 0.0f;
constexpr float kPlayerClear = 0.0f;
constexpr u32 kPacketPrimingSamples = 1105;
constexpr u32 kLayer3RecordSize = 268;
constexpr u32 kSynthesisBytesPerChannel = 4608;

const char kDelayTag[] = "AudioModDelay";
const char kPlayerTag[] = "AudioPlayer";
const char kDecoderTag[] = "AudioDecoder";

// Byte offsets from the instance start, one set per delay variant. The delay state has the same
// inner layout in each: run_state is state + 268, the registration record is state + 272, and the
// cleared floats are state + 224, 244, 252 and 264. Moving state therefore means moving all of
// these, as from 72/340/344 in A to 80/348/352 in B.
struct DelayVariant {
    const u32* vtable;
    u32 state, run_state, rate_copy, channel_copy, need_at, frames_at, record, registered;
    u32 cleared[4];
    u32 voice_count;  // 0: the variant keeps its voice count in a runtime copy
    fn_t callback;
    const TypeDefaults* type;
};

const DelayVariant kVariantA = {vt_modulated_delay_a, 72,  340,        404,         428, 416, 420, 344, 432,
                                {296, 316, 324, 336}, 424, f_002b4798, &kDelayAType};
const DelayVariant kVariantB = {vt_modulated_delay_b, 80,  348,        412,         440, 428, 432, 352, 444,
                                {304, 324, 332, 344}, 436, f_002b482c, &kDelayBType};
const DelayVariant kVariantC = {vt_modulated_delay_c, 88, 356,        616,         652, 640, 644, 360, 656,
                                {312, 332, 340, 352}, 0,  f_002b48bc, &kDelayCType};

// Common constructor of the variants: it prepares the delay state, works out the needed capacity
// in frames, lets f_002b46c0 set up the line, then registers the variant's callback on list B. A
// zero from either of the last two steps ends it with 0.
uint64_t construct_delay(u32 inst, u32 params, u32 type, const DelayVariant& v, u32 sp) {
    if (inst == 0) return ret(0);
    store32(inst + kInstVtable, gaddr(v.vtable));
    // Done before the steps that can fail, so the record is already initialised on the early
    // returns below.
    init_registration(inst + v.record, no_operation());
    init_runtime_params(inst, 56, type);
    const float rate = engine_rate(inst);
    const u32 channels = channels_of(inst);
    // The channel count has to be in the state by the time f_002b46c0 runs, since that call gets
    // the state's address and no channel argument.
    store32(inst + v.state + 256, channels);
    store32(inst + v.state + 260, 2048);
    for (u32 at : v.cleared) ref<float>(inst + at) = kCleared;
    ref<float>(inst + v.state + 232) = rate;
    ref<float>(inst + v.rate_copy) = rate;
    store32(inst + v.channel_copy, channels);
    const CreationParams p(params, v.type->addr(), sp);
    u32 need;
    // The variant is recognised by the address of its table, not by its contents. A copy of
    // kVariantA passed in here would fall through to the last branch and use variant C's offsets.
    if (&v == &kVariantA) {
        // Capacity is the base delay plus twice the depth plus one frame. At 48000 Hz with the
        // default depth of 0.005 s that is 480 + 2 * 240 + 1 = 961 frames.
        need = to_unsigned(kVariantABase * rate) + 2 * to_unsigned(rate * p.value(0)) + 1;
        store32(inst + 408, runtime_word(inst, 0));
        store32(inst + 412, runtime_word(inst, 1));
    } else if (&v == &kVariantB) {
        need = to_unsigned(p.value(0) * rate) + 2 * to_unsigned(rate * p.value(1)) + 1;
        for (u32 k = 0; k < 3; k++) store32(inst + 416 + 4 * k, runtime_word(inst, k));
    } else {
        const float k = kVariantCFactor;
        // Base and depth are both enlarged by the factor before conversion to frames. The defaults
        // at 48000 Hz give 1080 + 2 * 288 + 1 = 1657.
        need = to_unsigned(p.value(0) * k * rate) + 2 * to_unsigned(k * p.value(1) * rate) + 1;
        store32(inst + 648, runtime_word(inst, 0));
        // Runtime word 0 is kept apart at +648, so words 1 to 3 land at +620, +624 and +628.
        for (u32 i = 0; i < 3; i++) store32(inst + 620 + 4 * i, runtime_word(inst, i + 1));
        ref<float>(inst + 632) = k;
        ref<float>(inst + 636) = kVariantCSpare;
    }
    store32(inst + v.need_at, need);
    store32(inst + v.run_state, 1);
    if (v.voice_count) store32(inst + v.voice_count, 1);
    // The returned frame count, not the requested need, is what is stored and later accounted as
    // the tail; zero means failure.
    const u32 frames = lo32(f_002b46c0(inst + v.state, need, load32(inst + kInstEngine), 0, sp));
    store32(inst + v.frames_at, frames);
    if (frames == 0) return ret(0);
    // The tail share is kept in frames, the unit in which the renderer counts the played length.
    account_tail(inst, float(frames));
    // Registration comes last because it makes the instance reachable from the engine's callback
    // list, by which time the delay line is set up.
    if (!register_callback(inst, inst + v.record, kListB, code_address(v.callback), no_operation(), sp))
        return ret(0);
    record_registration(inst, inst + v.record);
    ref<u8>(inst + v.registered) = 1;
    return ret(1);
}

}  // namespace

// The three modulated delay variants.
GUEST_FN(f_002daadc) { return construct_delay(r0, r1, r2, kVariantA, sp); }
GUEST_FN(f_002d7498) { return construct_delay(r0, r1, r2, kVariantB, sp); }
GUEST_FN(f_002d79c8) { return construct_delay(r0, r1, r2, kVariantC, sp); }

// Echo: a DelayLine at +108 for the delay of creation parameter 0, grown by its callback.
GUEST_FN(f_002d7744) {
    const u32 inst = r0;
    if (inst == 0) return ret(0);
    store32(inst + kInstVtable, gaddr(vt_echo));
    // This word is also the last value handed to f_002ac72c below, so it must be set before that
    // call.
    store32(inst + 92, 1);
    ref<float>(inst + 100) = kEchoInitialGain;
    ref<float>(inst + 104) = kEchoInitialGain;
    for (u32 at : {84u, 88u, 96u}) store32(inst + at, 0);
    // Clears +108 to +163, the delay line's fields, and stops short of the registration record at
    // +168.
    std::memset(ptr<void>(inst + 108), 0, 56);
    init_registration(inst + 168, no_operation());
    init_runtime_params(inst, 56, r2);
    const CreationParams p(r1, kEchoType.addr(), sp);
    ref<u8>(inst + 196) = 0;
    ref<float>(inst + 76) = engine_rate(inst);
    store32(inst + 72, 0);
    store32(inst + 80, p.word(0));
    const float product = p.value(0) * engine_rate(inst);
    // Half a frame is added away from zero so that the conversion rounds to the nearest frame. The
    // default 0.25 s at 48000 Hz gives 12000.
    const s32 frames = to_signed(product >= 0.0f ? product + kRoundHalf : product - kRoundHalf);
    if (lo32(f_002ac72c(inst + 108, ref<u8>(inst + kInstInputChannels), u32(frames), load32(inst + 92),
                        sp)) == 0)
        return ret(0);
    if (!register_callback(inst, inst + 168, kListB, code_address(f_002c7020), no_operation(), sp))
        return ret(0);
    record_registration(inst, inst + 168);
    ref<u8>(inst + 196) = 1;
    return ret(1);
}

// Level meter: analysis interval and window from the creation parameters, two history buffers
// of the window's length per channel.
GUEST_FN(f_002d0524) {
    const u32 inst = r0;
    if (inst == 0) return ret(0);
    store32(inst + kInstVtable, gaddr(vt_level_meter));
    init_runtime_params(inst, 56, r2);
    const CreationParams p(r1, kMeterType.addr(), sp);
    store16(inst + 394, 1);
    const float r = p.value(0), s = p.value(1);
    // A count of 100 or more, or a NaN, fails this comparison. The interval then becomes the
    // largest signed value and no tail is accounted below, which also keeps that value out of the
    // multiplication.
    const bool intervals = r < kMeterIntervalLimit;
    store32(inst + 384, intervals ? u32(to_signed(r + kRoundHalf)) : 0x7FFFFFFFu);
    ref<float>(inst + 376) = s;
    // The window is counted in 256-frame blocks and is at least one. At 48000 Hz, 0.3 s gives
    // 187.5 * 0.3 + 0.5 = 56.75, so 56 blocks.
    s32 window = to_signed(engine_rate(inst) / kMeterBlockFrames * s + kRoundHalf);
    if (window <= 0) window = 1;
    store32(inst + 380, u32(window));
    const u32 entries = to_unsigned(kMeterBlocksPerSecond * s + kRoundHalf);
    const u32 channels = channels_of(inst);
    // A window that rounds to no entries still gets one float per channel. Two channels with 56
    // entries take 448 bytes per buffer.
    const u32 bytes = channels * 4 * entries != 0 ? channels * 4 * entries : channels * 4;
    const u32 first = round8(inst, 400);
    // The second history starts after the first, rounded up to 8 bytes. Both positions are kept as
    // 16-bit offsets from the instance, not as addresses.
    const u32 second = ((inst + 407 + bytes) & ~7u) - inst;
    store16(inst + 388, u16(first));
    store16(inst + 390, u16(second));
    std::memset(ptr<void>(inst + first), 0, bytes);
    std::memset(ptr<void>(inst + second), 0, bytes);
    store16(inst + 392, 0);
    // These 24 slots, 8 bytes apart, begin at the same +56 as the runtime parameters, so clearing
    // must follow init_runtime_params. Only the first word of each slot is written.
    for (u32 k = 0; k < 24; k++) ref<float>(inst + 56 + 8 * k) = kMeterLevelClear;
    for (u32 k = 0; k < 32; k++) ref<float>(inst + 248 + 4 * k) = kMeterLevelClear;
    // The shift by 8 turns blocks into frames: 56 blocks times one interval is 14336 frames.
    if (intervals) account_tail(inst, float(s32(u32(window) * load32(inst + 384)) << 8));
    return ret(1);
}

// SingleDecoderPlayer: a ring of 20 segment records and an 8-byte play block.
GUEST_FN(f_002cfc14) {
    const u32 inst = r0;
    if (inst == 0) return ret(0);
    store32(inst + kInstVtable, gaddr(vt_single_decoder_player));
    init_registration(inst + 64, no_operation());
    store32(inst + 340, 0);
    store32(inst + 344, 0);
    init_runtime_params(inst, 56, r2);
    ref<u8>(inst + 385) = 0;
    store16(inst + 378, u16(round8(inst, 392)));
    const u32 block = instance_alloc(inst, 8, 16, kPlayerTag, sp);
    // Stored ahead of the check, so the field holds zero when the allocation fails.
    store32(inst + 92, block);
    if (block == 0) return ret(0);
    ref<u8>(inst + 380) = u8(channels_of(inst));
    store32(inst + 356, 255);
    ref<u8>(inst + 362) = 0;
    for (u32 at : {340u, 344u, 348u, 368u}) store32(inst + at, 0);
    for (u32 at = 381; at <= 384; at++) ref<u8>(inst + at) = 0;
    ref<float>(inst + 372) = engine_rate(inst);
    // The records are 12 bytes each and fill +96 to +335. Only the leading word and the byte at +9
    // are reset.
    for (u32 k = 0; k < 20; k++) {
        store32(inst + 96 + 12 * k, 0);
        ref<u8>(inst + 96 + 12 * k + 9) = 0;
    }
    // The record goes on list B with no-operation functions in both places, so being registered
    // does no work by itself.
    if (!register_callback(inst, inst + 64, kListB, no_operation(), no_operation(), sp)) return ret(0);
    record_registration(inst, inst + 64);
    ref<u8>(inst + 385) = 1;
    return ret(1);
}

// MultiEntryPlayer: n queue entries, n 80-byte records in one block, 20 request records.
GUEST_FN(f_002d1b70) {
    const u32 inst = r0;
    if (inst == 0) return ret(0);
    store32(inst + kInstVtable, gaddr(vt_multi_entry_player));
    init_registration(inst + 80, no_operation());
    ref<u8>(inst + 492) = 0;
    init_runtime_params(inst, 56, r2);
    const CreationParams p(r1, kMultiEntryPlayerDefaults.addr(), sp);
    // A parameter of 256 becomes 0 entries and 260 becomes 4. The count must fit the byte at +486,
    // and the loop and the allocation below use this reduced value.
    const u32 n = p.word(0) & 0xFF;  // the entry count is kept in a byte
    const u32 channels = channels_of(inst);
    const u32 floats = round8(inst, 496);
    // Must agree with the state size function f_002ccfe0, which computes the same offset and adds
    // 48 bytes per entry. For two channels it is 504, so four entries end at 696.
    const u32 entries = (503 + 4 * channels) & ~7u;
    store16(inst + 478, u16(floats));
    store16(inst + 480, u16(entries));
    // The block begins with a float and a word, reached through +452 and +456, and the 80-byte
    // records follow at +8. Four entries need 328 bytes.
    const u32 block = instance_alloc(inst, 80 * n + 8, 16, kPlayerTag, sp);
    if (block == 0) return ret(0);
    store32(inst + 452, block);
    store32(inst + 456, block + 4);
    store32(inst + 108, block + 8);
    ref<float>(block) = kPlayerClear;
    store32(block + 4, 0);
    ref<u8>(inst + 486) = u8(n);
    for (u32 e = 0; e < n; e++) {
        store32(inst + entries + 48 * e + 40, 255);
        ref<u8>(inst + entries + 48 * e + 46) = 0;
    }
    ref<u8>(inst + 482) = u8(channels);
    for (u32 at : {468u, 472u, 440u}) ref<float>(inst + at) = engine_rate(inst);
    for (u32 at : {436u, 460u, 464u}) ref<float>(inst + at) = kPlayerClear;
    store32(inst + 444, 0);
    store32(inst + 448, 0);
    for (u32 at : {483u, 484u, 485u, 487u, 488u, 489u, 490u, 491u, 493u}) ref<u8>(inst + at) = 0;
    // Twenty 16-byte records fill +112 to +431, just below the fields that start at +436.
    for (u32 k = 0; k < 20; k++) {
        store32(inst + 112 + 16 * k, 0);
        ref<u8>(inst + 112 + 16 * k + 13) = 0;
    }
    if (!register_callback(inst, inst + 80, kListB, code_address(f_002e5c88), no_operation(), sp))
        return ret(0);
    record_registration(inst, inst + 80);
    ref<u8>(inst + 492) = 1;
    for (u32 c = 0; c < channels; c++) ref<float>(inst + floats + 4 * c) = kPlayerClear;
    return ret(1);
}

// Gain fade: the fade starts and rests at the gain of creation parameter 0.
GUEST_FN(f_002cd060) {
    const u32 inst = r0;
    if (inst == 0) return ret(0);
    store32(inst + kInstVtable, gaddr(vt_gain_fade));
    init_runtime_params(inst, 56, r2);
    ref<u8>(inst + 132) = 0;
    ref<u8>(inst + 133) = 0;
    const CreationParams p(r1, kFadeType.addr(), sp);
    // Offset +56 is the first runtime parameter, so this replaces the default written by
    // init_runtime_params and must come after it. The other three words start equal to it, which
    // leaves no gain difference to fade over.
    for (u32 at : {56u, 116u, 120u, 124u}) store32(inst + at, p.word(0));
    ref<float>(inst + 128) = engine_rate(inst);
    return ret(1);
}

// ---- decoder types ----

// PacketStreamDecoder set-up (r1 = framing): one Layer3Decoder record per channel pair, each with
// its synthesis buffer.
GUEST_FN(f_002be574) {
    const u32 inst = r0;
    // An odd channel count rounds up, so 5 channels make 3 records, or 804 bytes, with the last
    // record handling one channel.
    const u32 channels = ref<u8>(inst + 50), pairs = (channels + 1) / 2;
    const u32 owner = load32(inst + 4);
    const u32 allocator = load32(owner + kEngAllocator);
    ref<u8>(inst + 90) = u8(r1);
    ref<u8>(inst + 91) = u8(channels);
    ref<u8>(inst + 92) = u8(pairs);
    for (u32 at : {56u, 60u, 68u, 72u, 84u, 80u}) store32(inst + at, 0);
    const u32 array =
        gallocator_aligned(allocator, pairs * kLayer3RecordSize, gaddr(kDecoderTag), 0, 16, 0, sp);
    store32(inst + 64, array);
    if (array == 0) return ret(0);
    u32 result = 1;
    for (u32 k = 0; k < pairs; k++) {
        const u32 rec = array + kLayer3RecordSize * k;
        // Only the last record of an odd layout is single. It gets a 4608-byte synthesis buffer
        // where a pair gets 9216.
        const bool single = k == pairs - 1 && (channels & 1) != 0;
        store32(rec, gaddr(vt_Layer3Decoder));
        ref<u8>(rec + 248) = single ? 1 : 2;
        store32(rec + 264, owner);
        const u32 buffer = gallocator_aligned(allocator, (single ? 1 : 2) * kSynthesisBytesPerChannel,
                                              gaddr(kDecoderTag), 0, 16, 0, sp);
        store32(rec + 260, buffer);
        // The loop goes on after a failed buffer, so the remaining records still receive their
        // vtable, owner and buffer fields. The failure is reported only through the return value.
        if (buffer == 0) result = 0;
    }
    ref<u8>(inst + 88) = u8(pairs);
    store32(inst + 76, kPacketPrimingSamples);
    ref<u8>(inst + 89) = 0;
    return ret(result);
}

// Initialise functions of the three packet framings (2, 1, 0).
GUEST_FN(f_002be6e8) {
    if (r0 == 0) return ret(0);
    // The vtable and the framing number passed on must match; f_002be574 keeps the number at +90
    // and does not touch the vtable.
    store32(r0, gaddr(vt_packet_stream_decoder_2));
    return f_002be574(r0, 2, 0, 0, sp);
}
GUEST_FN(f_002be70c) {
    if (r0 == 0) return ret(0);
    store32(r0, gaddr(vt_packet_stream_decoder_1));
    return f_002be574(r0, 1, 0, 0, sp);
}
GUEST_FN(f_002be730) {
    if (r0 == 0) return ret(0);
    store32(r0, gaddr(vt_packet_stream_decoder_0));
    return f_002be574(r0, 0, 0, 0, sp);
}

// Mp3StreamDecoder initialise: its embedded Layer3Decoder at +56 and the synthesis buffer.
GUEST_FN(f_002ca6b8) {
    const u32 inst = r0;
    if (inst == 0) return ret(0);
    for (u32 at : {2388u, 2392u, 2396u}) store32(inst + at, 0);
    store32(inst, gaddr(vt_mp3_stream_decoder));
    // The embedded decoder has the same layout as the array records of f_002be574. Its channel
    // count at +248 is therefore instance +304, and its buffer pointer at +260 is instance +316.
    store32(inst + 56, gaddr(vt_mp3_embedded_layer3));
    const u32 channels = ref<u8>(inst + 50);
    ref<u8>(inst + 304) = u8(channels);
    // One buffer serves all the channels, 9216 bytes for two. The allocator is the current
    // engine's, whereas the packet decoders take it from the owner stored at +4.
    const u32 buffer = gallocator_aligned(current_engine_allocator(), channels * kSynthesisBytesPerChannel,
                                          gaddr(kDecoderTag), 0, 16, 0, sp);
    store32(inst + 316, buffer);
    return ret(buffer != 0 ? 1 : 0);
}
