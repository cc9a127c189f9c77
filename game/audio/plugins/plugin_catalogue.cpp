// The plug-in type catalogue: state size functions and the construct functions of the filter,
// generator, gain, mixing, send, capture, control, dynamics and convolution types. Each
// constructor turns a placed instance block into an instance of its class: vtable, members,
// runtime parameter defaults, creation parameters, outside storage, tail share, callbacks and
// ports.
#include <cmath>
#include <limits>

#include "game/audio/plugins/plugin_construct.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

using namespace audio;

// ---- vtables: 0 pre-destroy operation, 3 destructor, 4 deleting destructor ----
GUEST_TABLE(vt_one_parameter_biquad_a, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002c32f8);
GUEST_TABLE(vt_one_parameter_biquad_b, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002c330c);
GUEST_TABLE(vt_bandpass_biquad, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002c3320);
GUEST_TABLE(vt_shelf_biquad_a, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002c3334);
GUEST_TABLE(vt_shelf_biquad_b, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002c3348);
GUEST_TABLE(vt_peaking_biquad, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002c335c);
GUEST_TABLE(vt_sine_tone, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_fir_pass_a, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_fir_pass_b, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_fir_bandpass, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_iir_pass_a, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_iir_pass_b, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_pcm_tap, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_resampler, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_frequency_shifter, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_pass_through_a, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_pass_through_b, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_uniform_gain, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_layout_gain, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_spread_gain, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_rate_change, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_splicer, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_bus_send, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_flushing_send, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_channel_watch, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_capture, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_fixed_curve_dynamics, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_ratio_dynamics_a, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_ratio_dynamics_b, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);
GUEST_TABLE(vt_convolution, f_002a721c, f_002a721c, f_002a721c, f_002cbb48, f_002cbc74);
GUEST_TABLE(vt_flag_node, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);

namespace {

// ---- the types' own descriptors, as far as the defaults of their creation parameters ----

u32 fword(float f) { return fbits(f); }

const TypeDefaults kShifterType{1};                   // pre-filter on
const TypeDefaults kSplicerType{fword(20.0f), 0, 0};  // window in ms, mode, grid word
const TypeDefaults kWatchType{0x1};                   // channel flag word
const TypeDefaults kConvolutionType{fword(1.0f), 0};
const TypeDefaults kFlagNodeType{0};
const TypeDefaults kBankPlayerType{4};
const TypeDefaults kSpatialType{0, 512};

// The resampler's defaults block: +72 the filter flag, +68 the extra-tail flag.
struct ResamplerDefaults {
    u32 words[20] = {};
};
const ResamplerDefaults kResamplerDefaults{};

// ---- literals ----
constexpr float kHistoryClear = 0.0f;
constexpr float kBiquadTail = 256.0f;        // frames a biquad rings after its input stops
constexpr float kFirLatency = 32.0f;         // the FIR centre tap
constexpr float kFirTail = 64.0f;            // the taps' span
constexpr float kIirCutoffSentinel = -1.0f;  // no cutoff designed yet: the first block designs
constexpr float kIirTail = 1024.0f;
constexpr float kInitialPhase = 0.0f;
constexpr float kUnityRate = 1.0f;
constexpr float kRateChangeTail = 4.0f;  // the interpolator's span
constexpr float kGainsInForce = 0.0f;
constexpr float kResamplerClear = 0.0f;
constexpr float kResamplerRatio = 1.0f;
constexpr float kResamplerExtraTail = 1.0f;
constexpr float kShifterLastShift = std::numeric_limits<float>::quiet_NaN();  // designs at once
constexpr float kShifterLatency = 32.0f;
constexpr float kShifterTailPrefiltered = 320.0f;
constexpr float kShifterTail = 256.0f;
constexpr float kPendingEmpty = 0.0f;
constexpr float kSplicerMsPerSecond = 1000.0f;
constexpr float kNeutralFactor = 1.0f;
constexpr float kSplicerAccumulator = 0.0f;
constexpr float kDynamicsUnityGain = 1.0f;

const char kSplicerTag[] = "AudioSplicer";
const char kCaptureTag[] = "AudioCapture";

// Step 1 of the classes without member initialisers.
bool begin(u32 inst, const u32* vtable) {
    if (inst == 0) return false;  // every later step writes into the instance
    store32(inst + kInstVtable, gaddr(vtable));
    return true;
}

void fill(u32 at, u32 count, float v) {
    for (u32 i = 0; i < count; i++) ref<float>(at + 4 * i) = v;
}

// ---- biquad types ----

struct BiquadClass {
    const u32* vtable;
    u32 history;     // 32 floats: 8 channels x 4 history values
    u32 flag;        // cleared word, or 0
    u32 copies;      // where the parameters are copied
    u32 parameters;  // how many
    u32 rate;
};

uint64_t construct_biquad(u32 inst, u32 type, const BiquadClass& c) {
    if (!begin(inst, c.vtable)) return ret(0);
    fill(inst + c.history, 32, kHistoryClear);
    init_runtime_params(inst, 56, type);
    if (c.flag) store32(inst + c.flag, 0);
    for (u32 k = 0; k < c.parameters; k++) store32(inst + c.copies + 4 * k, runtime_word(inst, k));
    ref<float>(inst + c.rate) = engine_rate(inst);
    account_tail(inst, kBiquadTail);
    return ret(1);
}

// ---- FIR types ----

uint64_t construct_fir(u32 inst, u32 type, const u32* vtable) {
    if (!begin(inst, vtable)) return ret(0);
    init_runtime_params(inst, 200, type);
    store32(inst + 208, runtime_word(inst, 0));
    ref<float>(inst + 36) = kFirLatency;
    ref<float>(inst + 212) = engine_rate(inst);
    place_history(inst, 224, 216);
    account_tail(inst, kFirTail);
    return ret(1);
}

// ---- higher-order IIR types ----

u32 iir_state_size(u32 channels) { return 96 + ((20 * channels + 55) & ~7u) + 20 * channels; }

uint64_t construct_iir(u32 inst, u32 type, const u32* vtable) {
    if (!begin(inst, vtable)) return ret(0);
    init_runtime_params(inst, 56, type);
    std::memcpy(ptr<void>(inst + 72), ptr<void>(inst + 56), 16);
    ref<float>(inst + 72) = kIirCutoffSentinel;
    const u32 channels = channels_of(inst);
    const u32 off = round8(inst, 96);
    const u32 b = inst + off;
    store16(inst + 92, u16(off));
    store32(b + 40, channels);
    store16(b + 44, 48);
    std::memset(ptr<void>(b + 48), 0, 20 * channels);
    const u32 second = (b + 20 * channels + 55) & ~7u;
    store16(b + 46, u16(second - b));
    std::memset(ptr<void>(second), 0, 20 * channels);
    ref<float>(inst + 88) = engine_rate(inst);
    account_tail(inst, kIirTail);
    return ret(1);
}

// ---- dynamics types ----

struct DynamicsClass {
    const u32* vtable;
    u32 detector, port, copies, parameters, rate;
};

uint64_t construct_dynamics(u32 inst, u32 type, const DynamicsClass& c, bool copy_by_call, u32 sp) {
    if (!begin(inst, c.vtable)) return ret(0);
    std::memset(ptr<void>(inst + c.detector + 4), 0, 32);
    fill(inst + c.detector + 36, 8, kDynamicsUnityGain);
    store32(inst + kInstParams, inst + 56);
    if (copy_by_call)
        f_002ae090(type, inst + 56, 0, 0, sp);
    else
        init_runtime_params(inst, 56, type);
    init_ports(inst, c.port, type, 0);
    for (u32 k = 0; k < c.parameters; k++) store32(inst + c.copies + 4 * k, runtime_word(inst, k));
    ref<float>(inst + c.rate) = engine_rate(inst);
    store32(inst + c.rate + 4, 0);
    return ret(1);
}

}  // namespace

// ---- state size functions (r0 = node entry) ----

namespace {

u32 entry_channels(u32 entry) { return ref<u8>(entry + kEntryChannels); }

u32 creation_word0(u32 entry, u32 own_type, u32 k, u32 sp) {
    CreationParams p(load32(entry + kEntryParams), own_type, sp);
    return p.word(k);
}

}  // namespace

// Higher-order IIR types.
GUEST_FN(f_002c2370) { return ret(iir_state_size(entry_channels(r0))); }
GUEST_FN(f_002c2390) { return ret(iir_state_size(entry_channels(r0))); }

// Scheduled-entry player: the per-channel floats from +496, then up to 255 entries of 48 bytes.
GUEST_FN(f_002ccde0) {
    u32 n = creation_word0(r0, kScheduledEntryPlayerDefaults.addr(), 0, sp);
    if (n > 255) n = 255;
    return ret(((4 * entry_channels(r0) + 503) & ~7u) + 48 * n);
}

// Multi-entry player: the per-channel floats from +496, then n entries of 48 bytes.
GUEST_FN(f_002ccfe0) {
    const u32 n = creation_word0(r0, kMultiEntryPlayerDefaults.addr(), 0, sp);
    return ret(((4 * entry_channels(r0) + 503) & ~7u) + 48 * n);
}

// Bank stream player: the per-channel floats from +184, then 48-byte entries.
GUEST_FN(f_002ccf64) {
    const u32 n = creation_word0(r0, kBankPlayerType.addr(), 0, sp);
    return ret(((4 * entry_channels(r0) + 191) & ~7u) + 48 * n);
}

// Spatial voice: 2 x (creation parameter 1) bytes from round8(+352).
GUEST_FN(f_002ccef0) { return ret(2 * creation_word0(r0, kSpatialType.addr(), 1, sp) + 352); }

// ---- construct functions: r0 instance, r1 creation parameters, r2 descriptor, r3 node entry ----

// One-parameter biquads.
GUEST_FN(f_002c368c) { return construct_biquad(r0, r2, {vt_one_parameter_biquad_a, 64, 0, 212, 1, 216}); }
GUEST_FN(f_002c37d4) { return construct_biquad(r0, r2, {vt_one_parameter_biquad_b, 64, 0, 212, 1, 216}); }
// Band-pass biquad.
GUEST_FN(f_002c39e8) { return construct_biquad(r0, r2, {vt_bandpass_biquad, 72, 0, 220, 2, 228}); }
// Shelving biquads.
GUEST_FN(f_002c3b38) { return construct_biquad(r0, r2, {vt_shelf_biquad_a, 72, 200, 224, 2, 232}); }
GUEST_FN(f_002c3c90) { return construct_biquad(r0, r2, {vt_shelf_biquad_b, 72, 200, 224, 2, 232}); }
// Peaking biquad.
GUEST_FN(f_002c3de8) { return construct_biquad(r0, r2, {vt_peaking_biquad, 80, 208, 232, 3, 244}); }

// Sine tone: the frequency in a parameter block at +64; off until it is scheduled.
GUEST_FN(f_002c3560) {
    const u32 inst = r0;
    if (!begin(inst, vt_sine_tone)) return ret(0);
    init_runtime_params(inst, 64, r2);
    ref<float>(inst + 72) = kInitialPhase;
    ref<u8>(inst + 76) = 0;
    ref<float>(inst + 84) = engine_rate(inst);
    return ret(1);
}

// The FIR low-pass and high-pass types.
GUEST_FN(f_002c4ef8) { return construct_fir(r0, r2, vt_fir_pass_a); }
GUEST_FN(f_002c4fec) { return construct_fir(r0, r2, vt_fir_pass_b); }

// FIR band-pass.
GUEST_FN(f_002c50e0) {
    const u32 inst = r0;
    if (!begin(inst, vt_fir_bandpass)) return ret(0);
    init_runtime_params(inst, 200, r2);
    store32(inst + 216, runtime_word(inst, 0));
    store32(inst + 220, runtime_word(inst, 1));
    ref<float>(inst + 36) = kFirLatency;
    ref<float>(inst + 224) = engine_rate(inst);
    place_history(inst, 240, 228);
    account_tail(inst, kFirTail);
    return ret(1);
}

// The two higher-order IIR types (low-pass and high-pass).
GUEST_FN(f_002cbc90) { return construct_iir(r0, r2, vt_iir_pass_a); }
GUEST_FN(f_002cc870) { return construct_iir(r0, r2, vt_iir_pass_b); }

// PCM tap: an unregistered callback record at +52 and a 192-byte staging area.
GUEST_FN(f_002c403c) {
    const u32 inst = r0;
    if (!begin(inst, vt_pcm_tap)) return ret(0);
    init_registration(inst + 52, no_operation());
    ref<u8>(inst + 152) = 6;
    const u32 off = round8(inst, 160);
    std::memset(ptr<void>(inst + off), 0, 192);
    store16(inst + 140, u16(off));
    init_runtime_params(inst, 80, r2);
    for (u32 at : {100u, 132u, 136u, 144u}) store32(inst + at, 0);
    ref<u8>(inst + 150) = 0;
    ref<u8>(inst + 151) = 0;
    ref<float>(inst + 112) = engine_rate(inst);
    return ret(1);
}

// Resampler with its anti-alias filter.
GUEST_FN(f_002c4120) {
    const u32 inst = r0;
    if (!begin(inst, vt_resampler)) return ret(0);
    fill(inst + 52, 32, kResamplerClear);
    init_runtime_params(inst, 200, r2);
    u32 filter, extra;
    if (r1 != 0) {
        filter = load32(r1);
        extra = load32(r1 + 8);
    } else {
        filter = kResamplerDefaults.words[72 / 4];
        extra = kResamplerDefaults.words[68 / 4];
    }
    store32(inst + 244, filter);
    store32(inst + 248, extra);
    const bool filtered = filter != 0;
    ref<u8>(inst + 257) = filtered ? 4 : 2;
    ref<u8>(inst + 258) = filtered ? 1 : 0;
    ref<u8>(inst + 259) = filtered ? 8 : 6;
    const u32 taps = ref<u8>(inst + 259);
    const u32 off = round8(inst, 264);
    store16(inst + 252, u16(off));
    std::memset(ptr<void>(inst + off), 0, channels_of(inst) * taps * 4);
    ref<u8>(inst + 256) = ref<u8>(inst + 258);
    store32(inst + 236, 0);
    store32(inst + 240, 0);
    ref<float>(inst + 216) = kResamplerClear;
    ref<float>(inst + 224) = kResamplerRatio;
    ref<float>(inst + 228) = engine_rate(inst);
    ref<float>(inst + 232) = engine_rate(inst);
    ref<float>(inst + 36) = float(taps);
    account_tail(inst, float(taps) + (extra != 0 ? kResamplerExtraTail : kResamplerClear));
    return ret(1);
}

// Frequency shifter: four all-pass section states, the phase, and in mode 1 the pre-filter's
// history.
GUEST_FN(f_002e1940) {
    const u32 inst = r0;
    if (!begin(inst, vt_frequency_shifter)) return ret(0);
    fill(inst + 64, 16, kHistoryClear);
    store32(inst + kInstParams, inst + 56);
    f_002ae090(r2, inst + 56, 0, 0, sp);
    const CreationParams p(r1, kShifterType.addr(), sp);
    store32(inst + 264, p.word(0));
    ref<float>(inst + 260) = kInitialPhase;
    ref<float>(inst + 268) = kShifterLastShift;
    ref<float>(inst + 272) = engine_rate(inst);
    if (load32(inst + 264) == 1) {
        place_history(inst, 288, 276);
        ref<float>(inst + 36) = kShifterLatency;
        account_tail(inst, kShifterTailPrefiltered);
    } else {
        store16(inst + 276, 0);
        ref<float>(inst + 36) = kHistoryClear;
        account_tail(inst, kShifterTail);
    }
    return ret(1);
}

// Two pass-through types that keep nothing beyond the header and the parameter block.
GUEST_FN(f_002c3414) {
    if (!begin(r0, vt_pass_through_a)) return ret(0);
    init_runtime_params(r0, 56, r2);
    return ret(1);
}
GUEST_FN(f_002c3480) {
    if (!begin(r0, vt_pass_through_b)) return ret(0);
    init_runtime_params(r0, 56, r2);
    return ret(1);
}

// Uniform gain: the gain in force starts at the parameter.
GUEST_FN(f_002c34ec) {
    if (!begin(r0, vt_uniform_gain)) return ret(0);
    init_runtime_params(r0, 56, r2);
    store32(r0 + 64, runtime_word(r0, 0));
    return ret(1);
}

// Per-channel gains.
GUEST_FN(f_002c35ec) {
    const u32 inst = r0;
    if (!begin(inst, vt_layout_gain)) return ret(0);
    init_runtime_params(inst, 56, r2);
    for (u32 c = 0; c < channels_of(inst); c++) store32(inst + 120 + 4 * c, runtime_word(inst, c));
    return ret(1);
}

// Spread of channel 0 by speaker position: the layout byte picks the row of gains.
GUEST_FN(f_002c391c) {
    const u32 inst = r0;
    if (!begin(inst, vt_spread_gain)) return ret(0);
    init_runtime_params(inst, 56, r2);
    const u32 channels = channels_of(inst);
    ref<u8>(inst + 152) = channels == 2 ? 0 : channels == 4 ? 1 : channels == 6 ? 2 : 3;
    fill(inst + 120, 8, kGainsInForce);
    return ret(1);
}

// Linear rate-change node: per-channel interpolation records.
GUEST_FN(f_002c3f48) {
    const u32 inst = r0;
    if (!begin(inst, vt_rate_change)) return ret(0);
    init_runtime_params(inst, 56, r2);
    const u32 off = round8(inst, 96);
    store16(inst + 88, u16(off));
    std::memset(ptr<void>(inst + off), 0, 24 * channels_of(inst));
    ref<u8>(inst + 92) = 0;
    ref<u8>(inst + 93) = 2;
    store32(inst + 80, 0);
    store32(inst + 84, 0);
    ref<float>(inst + 68) = kUnityRate;
    ref<float>(inst + 72) = engine_rate(inst);
    ref<float>(inst + 76) = engine_rate(inst);
    ref<float>(inst + 36) = kRateChangeTail;
    account_tail(inst, kRateChangeTail);
    return ret(1);
}

// Correlation-aligned splicing effect: window F frames (a multiple of 8), three areas per
// channel in one buffer, two more in mode 1.
GUEST_FN(f_002c4360) {
    const u32 inst = r0;
    if (!begin(inst, vt_splicer)) return ret(0);
    init_runtime_params(inst, 72, r2);
    const CreationParams p(r1, kSplicerType.addr(), sp);
    s32 f = to_signed(engine_rate(inst) * p.value(0) / kSplicerMsPerSecond);
    const s32 rem = f & 7;
    if (rem != 0) f = rem <= 4 ? f - rem : f + (8 - rem);
    const u32 mode = p.word(1), channels = channels_of(inst);
    store32(inst + 100, u32(f));
    store32(inst + 104, u32(3 * f));
    store32(inst + 108, p.word(2));
    store32(inst + 96, mode);
    store32(inst + 88, p.word(0));
    store32(inst + 92, channels);
    const u32 rec_off = round8(inst, 152);
    store16(inst + 144, u16(rec_off));
    const u32 a = (4 * u32(f) + 15) & ~15u, c = (12 * u32(f) + 15) & ~15u;
    store32(inst + 140, a);
    store32(inst + 136, c);
    u32 size = 0;
    for (u32 ch = 0; ch < channels; ch++) size = ((size + 15) & ~15u) + 2 * a + c;
    if (mode == 1) size = ((size + 15) & ~15u) + 2 * a;
    const u32 buffer = instance_alloc(inst, size, 16, kSplicerTag, sp);
    store32(inst + 64, buffer);
    if (buffer == 0) return ret(0);
    u32 at = buffer;
    for (u32 ch = 0; ch < channels; ch++) {
        const u32 rec = inst + rec_off + 28 * ch;
        const u32 e = (at + 15) & ~15u;
        store32(rec + 4, e);
        store32(rec + 8, e + a);
        store32(rec + 12, e + 2 * a);
        at = e + 2 * a + c;
    }
    if (mode == 1) {
        const u32 e = (at + 15) & ~15u;
        store32(inst + 56, e);
        store32(inst + 60, e + a);
    }
    ref<float>(inst + 80) = kNeutralFactor;
    ref<float>(inst + 84) = kNeutralFactor;
    for (u32 at2 : {52u, 112u, 128u, 132u}) store32(inst + at2, 0);
    ref<u8>(inst + 146) = 0;
    for (u32 ch = 0; ch < channels; ch++) {
        const u32 rec = inst + rec_off + 28 * ch;
        ref<float>(rec) = kSplicerAccumulator;
        store32(rec + 20, 0);
        store32(rec + 24, 0);
    }
    return ret(1);
}

// Bus send with pending per-channel values, flushed on disconnect.
GUEST_FN(f_002ca764) {
    const u32 inst = r0;
    if (!begin(inst, vt_bus_send)) return ret(0);
    init_runtime_params(inst, 56, r2);
    init_ports(inst, 64, r2, code_address(f_002cb9f4));
    fill(inst + 100, 8, kPendingEmpty);
    ref<float>(inst + 132) = kPendingEmpty;
    ref<u8>(inst + 136) = 0;
    ref<u8>(inst + 137) = 0;
    return ret(1);
}

// Send with a parameter change callback and its own flush.
GUEST_FN(f_002ca8c8) {
    const u32 inst = r0;
    if (!begin(inst, vt_flushing_send)) return ret(0);
    init_runtime_params(inst, 56, r2);
    store32(inst + 4, code_address(f_002d308c));
    store32(inst + 8, 0);
    init_ports(inst, 88, r2, code_address(f_002cb93c));
    fill(inst + 124, 8, kPendingEmpty);
    ref<float>(inst + 156) = kPendingEmpty;
    ref<u8>(inst + 160) = 0;
    ref<u8>(inst + 161) = 0;
    return ret(1);
}

// Channel watch: up to four channel codes from a flag word, serviced on list B.
GUEST_FN(f_002cdc40) {
    const u32 inst = r0;
    if (!begin(inst, vt_channel_watch)) return ret(0);
    init_registration(inst + 64, no_operation());
    init_runtime_params(inst, 56, r2);
    const CreationParams p(r1, kWatchType.addr(), sp);
    const u32 flags = p.word(0);
    const u32 off = round8(inst, 128);
    u8 count = 0;
    for (u32 bit = 0; bit < 4; bit++)
        if (flags & (1u << bit)) ref<u8>(inst + off + count++) = u8(bit);
    store32(inst + 120, inst + off);
    ref<u8>(inst + 114) = count;
    ref<u8>(inst + 112) = 0;
    ref<u8>(inst + 117) = 2;
    for (u32 at : {113u, 115u, 116u, 118u}) ref<u8>(inst + at) = 0;
    for (u32 at : {92u, 96u, 100u, 104u}) store32(inst + at, 0);
    store16(inst + 108, 0);
    store16(inst + 110, 0);
    if (!register_callback(inst, inst + 64, kListB, no_operation(), no_operation(), sp)) return ret(0);
    ref<u8>(inst + 113) = 1;
    return ret(1);
}

namespace {

// The graph control node's registration lies inside the node: its pre-destroy operation (vtable
// slot 0) takes it off its list, so that a destroyed graph leaves no node on the list that would
// call the freed instance (or stay in use for good). A record being serviced is left to the
// service, which removes it after the call.
constexpr u32 kControlRegistration = 64;
uint64_t graph_control_release(u32 inst, u32, u32, u32, u32) {
    const u32 record = inst + kControlRegistration;
    const u32 engine = load32(inst + kInstEngine);
    const u32 index = ref<u8>(record + kRegListIndex), node = load32(record + kRegNode);
    if (engine != 0 && node != 0 && index != kListIndexNone) {
        if (record == load32(engine + kEngCallbackCurrent)) {
            store32(engine + kEngRemovalList, index);
            store32(engine + kEngRemovalNode, node);
            store32(node + 8, 0);
        } else {
            callback_node_release(callback_list(engine, index), node);
        }
    }
    store32(record + kRegNode, 0);
    ref<u8>(record + kRegListIndex) = kListIndexNone;
    return ret(inst);
}

u32 g_graph_control_release = 0;
u32 vt_graph_control[5];

const u32* graph_control_vtable() {
    keep_stub(g_graph_control_release, "graph_control_release", graph_control_release);
    vt_graph_control[0] = g_graph_control_release;
    for (u32 k = 1; k < 5; k++) vt_graph_control[k] = no_operation();
    return vt_graph_control;
}

}  // namespace

// Graph control node: serviced on list A, where it moves its own graph to the state its
// parameter asks for.
GUEST_FN(f_002cdf0c) {
    const u32 inst = r0;
    if (!begin(inst, graph_control_vtable())) return ret(0);
    init_registration(inst + 64, no_operation());
    init_runtime_params(inst, 56, r2);
    ref<u8>(inst + 92) = 2;
    ref<u8>(inst + 93) = 0;
    store32(inst + 4, code_address(f_002d3e38));  // a parameter change wakes its registration
    store32(inst + 8, 0);
    if (!register_callback(inst, inst + 64, kListA, code_address(f_002cc7b4), no_operation(), sp))
        return ret(0);
    ref<u8>(inst + 93) = 1;
    record_registration(inst, inst + 64);
    return ret(1);
}

// Capture writer: a staging buffer of 512 bytes per channel.
GUEST_FN(f_002be384) {
    const u32 inst = r0;
    if (!begin(inst, vt_capture)) return ret(0);
    init_registration(inst + 52, no_operation());
    store32(inst + 80, 0);
    ref<u8>(inst + 96) = 0;
    ref<u8>(inst + 97) = 0;
    store32(inst + 92, to_unsigned(engine_rate(inst)));
    const u32 buffer = instance_alloc(inst, channels_of(inst) * 512, 16, kCaptureTag, sp);
    store32(inst + 84, buffer);
    return ret(buffer != 0 ? 1 : 0);
}

// Dynamics: a fixed curve, and the two ratio types.
GUEST_FN(f_002e1c2c) {
    return construct_dynamics(r0, r2, {vt_fixed_curve_dynamics, 124, 88, 220, 3, 232}, true, sp);
}
GUEST_FN(f_002e1ac4) {
    return construct_dynamics(r0, r2, {vt_ratio_dynamics_a, 140, 104, 236, 5, 256}, false, sp);
}
GUEST_FN(f_002e1d84) {
    return construct_dynamics(r0, r2, {vt_ratio_dynamics_b, 140, 104, 236, 5, 256}, false, sp);
}

// Convolution: four empty impulse-response slots and a cleared engine record.
GUEST_FN(f_002e3cfc) {
    const u32 inst = r0;
    if (!begin(inst, vt_convolution)) return ret(0);
    for (u32 slot : {92u, 144u, 196u, 248u}) std::memset(ptr<void>(inst + slot), 0, 12);
    const u32 e = inst + 300;
    for (u32 at :
         {0u, 12u, 40u, 44u, 52u, 92u, 96u, 100u, 104u, 108u, 112u, 116u, 120u, 136u, 140u, 152u, 156u})
        store32(e + at, 0);
    ref<u8>(e + 164) = 0;
    store16(inst + 412, 0);
    store16(inst + 416, 0);
    store32(inst + kInstParams, inst + 472);
    f_002ae090(r2, inst + 472, 0, 0, sp);
    const CreationParams p(r1, kConvolutionType.addr(), sp);
    store32(inst + 52, p.word(0));
    ref<u8>(inst + 89) = p.word(1) != 0 ? 1 : 0;
    for (u32 slot : {92u, 144u, 196u, 248u}) {
        store16(inst + slot + 8, 255);
        store16(inst + slot + 10, 0);
        store32(inst + slot + 0, 0);
        store32(inst + slot + 4, 0);
        store32(inst + slot + 12, 0);
        store32(inst + slot + 16, 0);
    }
    store32(inst + 56, 0);
    store32(inst + 60, 0);
    store32(inst + 424, ref<u8>(inst + kInstInputChannels));
    store32(inst + 428, channels_of(inst));
    store32(inst + 536, 0);
    store32(inst + 260, 0);
    store32(inst + 264, 0);
    ref<u8>(inst + 88) = 1;
    return ret(1);
}

// A flag node: its vtable and one byte from creation parameter 0.
GUEST_FN(f_002cce68) {
    const u32 inst = r0;
    if (!begin(inst, vt_flag_node)) return ret(0);
    const CreationParams p(r1, kFlagNodeType.addr(), sp);
    ref<u8>(inst + 52) = u8(p.word(0));
    return ret(1);
}
