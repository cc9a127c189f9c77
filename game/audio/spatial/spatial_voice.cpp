// Spatial voice processor: places a mono input around the listener on a 2- to 8-channel speaker
// layout. The input goes into a delay line; a master voice and up to 32 source voices read it
// at their own gliding delays, low-pass it and add it to every speaker channel with pair-wise
// panning gains. Parameters come from the game side's parameter blocks once per control period,
// gains and delays ramp to them over the period, and a restart cross-fades between a voice's
// two records.
#include "game/audio/spatial/spatial_voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/audio/effects/effects.h"
#include "game/audio/plugins/plugin_construct.h"
#include "game/audio/spatial/speaker_pairs.h"
#include "guest_data.h"
#include "protos.h"

using namespace audio;

GUEST_TABLE(vt_spatial_voice, f_002b0544, f_002a721c, f_002a721c, f_002a721c, f_002a721c);

namespace {

const char kSpatialTag[] = "AudioSpatialVoice";

u32 speakers(u32 inst) { return std::min(load32(inst + kSvSpeakers), kVoiceChannels); }
u32 sources_of(u32 inst) { return std::min(load32(inst + kSvSources), kMaxSources); }
u32 source_records(u32 inst, u32 masters) { return masters + load32(inst + kSvSourceOffset); }
u8& selector(u32 inst, u32 s) { return ref<u8>(inst + load16(inst + kSvSelectors) + s); }

// Channels of a block record that may be written: the count asked for, within the record.
u32 block_channels(u32 record, u32 wanted) {
    const u32 capacity = ref<ChannelRecord>(record).capacity;
    return capacity ? std::min(wanted, capacity) : wanted;
}

void clear_channel(u32 record, u32 c) { std::memset(ptr<void>(channel_of(record, c)), 0, 4 * kBlockFrames); }

// Speaker channels and, above four of them, the low-frequency channel after them.
void clear_output(u32 inst, u32 out, bool with_lfe) {
    const u32 n = speakers(inst);
    const u32 count = block_channels(out, n + (with_lfe && n > 4 ? 1 : 0));
    for (u32 c = 0; c < count; c++) clear_channel(out, c);
}

// A voice record starts fading out: every sounding channel ramps to silence over the fade, the
// delay holds still.
void fade_out(u32 inst, u32 rec) {
    for (u32 c = 0; c < speakers(inst); c++) {
        float& gain = ref<float>(rec + kVrGain + 4 * c);
        float& step = ref<float>(rec + kVrIncrement + 4 * c);
        u8& state = ref<u8>(rec + kVrRampState + c);
        if (gain > 0.0f || std::isnan(gain)) {
            state = 2;
            step = (kRampNumerator / float(kFadeFrames)) * (kSilentGain - gain);
        } else {
            gain = kSilentGain;
            state = 0;
            step = kSilentGain;
        }
    }
    ref<float>(rec + kVrTargetDelay) = ref<float>(rec + kVrDelay);
    ref<float>(rec + kVrDelayStep) = kSilentGain;
    store32(rec + kVrRampLeft, kFadeFrames);
    store32(rec + kVrGlideFrames, kFadeFrames);
    ref<u8>(rec + kVrState) = 2;
}

// Target delay in frames for a delay in seconds: within the line's longest delay, never below
// the floor given.
float target_delay(u32 inst, float seconds, float floor_frames) {
    const float rate = ref<float>(inst + kSvRate);
    float target = ref<float>(inst + kSvMaxSeconds) > seconds ? std::floor(seconds * rate)
                                                              : float(s32(load32(inst + kSvMaxDelay)));
    if (!(target >= floor_frames)) target = floor_frames;
    return target;
}

float cutoff_ratio(u32 inst, float cutoff) {
    const float rate = ref<float>(inst + kSvRate);
    return rate > 0.0f ? cutoff / rate : 0.0f;
}

// Clamps a voice's cutoff in place to the limit's share of half the rate.
float clamp_cutoff(u32 inst, u32 settings, float limit) {
    const float most = ref<float>(inst + kSvRate) * kFrameRounding * limit;
    float& cutoff = ref<float>(settings + kVsCutoff);
    if (cutoff > most) cutoff = most;
    return cutoff;
}

struct Placement {
    float angle;     // degrees
    float distance;  // used when `by_distance`
    bool by_distance;
    float centre;
    float gain;  // the voice's own gain, scaled by the overall gain
};

// Panning targets of a voice, then a ramp of every speaker channel towards its target over the
// record's ramp frames.
void pan(u32 inst, u32 rec, float ratio, const Placement& p, u32 sp) {
    float row[8] = {};
    if (ratio == 0.0f) {
        std::fill(row, row + 8, kSilentGain);
    } else {
        const u32 layout = inst + kSvLayout;
        float a = p.angle * kAngleFactor;
        const float d = p.by_distance ? p.distance : 1.0f;
        VirtualSource dir{};
        f_002b5ed8(gaddr(&dir), fbits(std::cos(a) * d), fbits(std::sin(a) * d), 0, sp);
        if (p.by_distance && !(d > 0.0f)) a += kHalfTurn;
        dir.azimuth = a;
        f_002b5ab8(layout, gaddr(&dir), fbits(p.centre), gaddr(row), sp);
        if (s32(load32(inst + kSvPanLaw)) == 2)
            f_002b9408(layout, gaddr(&dir), gaddr(row), 0, sp);
        else
            f_002b9050(layout, gaddr(&dir), fbits(p.centre), gaddr(row), sp);
        StackArgs st(sp, {fbits(dir.focus)});
        f_002b58e8(layout, load32(inst + kSvGain), fbits(p.gain), gaddr(row), st.sp);
    }
    // A ramp is at least one frame long.
    const s32 frames = std::max(s32(load32(rec + kVrRampLeft)), 1);
    for (u32 c = 0; c < speakers(inst); c++) {
        const float target = row[c];
        u8& state = ref<u8>(rec + kVrRampState + c);
        if (std::isnan(target)) {
            state = 1;
        } else if (target <= 0.0f) {
            if (state == 0) continue;
            state = 2;
        } else {
            state = 1;
        }
        ref<float>(rec + kVrIncrement + 4 * c) =
            (kRampNumerator / float(frames)) * (target - ref<float>(rec + kVrGain + 4 * c));
    }
    ref<u8>(rec + kVrState) = 1;
}

// Delay glide and low-pass of a voice for this period; answers the low-pass ratio.
float set_delay_and_filter(u32 inst, u32 rec, u32 settings, float cutoff, float floor_frames, u32 restart,
                           u32 sp) {
    ref<float>(rec + kVrTargetDelay) = target_delay(inst, ref<float>(settings + kVsDelay), floor_frames);
    f_002b0878(inst, rec, settings, restart, sp);
    const float ratio = cutoff_ratio(inst, cutoff);
    f_002b8464(inst, rec, fbits(ratio), restart, sp);
    return ratio;
}

}  // namespace

// Initialise: instance r0, creation arguments r1 or 0 (maximum delay in seconds, source count,
// front, rear and side speaker angles). Answers 1, or 0 when the memory block is not granted.
GUEST_FN(f_002ea1c0) {
    const u32 inst = r0;
    if (inst == 0) return ret(0);  // every later step writes into the instance
    store32(inst + kInstVtable, gaddr(vt_spatial_voice));
    store32(inst + kSvPanLaw, 0);
    for (u32 k = 124; k <= 132; k += 4) ref<float>(inst + k) = kPairDefault;
    const u32 type = load32(inst + kInstType);
    init_runtime_params(inst, kSvGain, type);
    alignas(8) u32 defaults[2 * 256] = {};  // a type counts its creation arguments in a byte
    u32 args = r1;
    if (args == 0) {
        f_002adff0(0, type, gaddr(defaults), 0, sp);
        args = gaddr(defaults);
    }

    const float rate = engine_rate(inst);
    const float max_seconds = asf(load32(args));
    // The parameter blocks have room for 32 sources.
    const u32 n = u32(std::clamp(s32(load32(args + 8)), 0, s32(kMaxSources)));
    ref<float>(inst + kSvMaxSeconds) = max_seconds;
    store32(inst + kSvSources, n);
    ref<float>(inst + kSvRate) = rate;
    const s32 max_frames = std::max(round_frames(max_seconds * rate, kFrameRounding), 0);
    store32(inst + kSvMaxDelay, u32(max_frames));
    ref<float>(inst + kSvInverseRate) = rate > 0.0f ? kRateNumerator / rate : 0.0f;
    const u32 selectors = round8(inst, kSvInstanceSize);
    store16(inst + kSvSelectors, u16(selectors));
    std::memset(ptr<void>(inst + selectors), 0, 2 * n);

    const u64 length = ((u64(max_frames) + kBlockFrames - 1) & ~u64(kBlockFrames - 1)) + 2 * kBlockFrames;
    const u64 bytes = u64(n) * kSourcePairBytes + 4 * length + kFixedBlockBytes;
    const u32 block = bytes <= 0x7FFFFFFFu ? instance_alloc(inst, u32(bytes), 32, kSpatialTag, sp) : 0;
    store32(inst + kSvBlock, block);
    if (block == 0) return ret(0);
    std::memset(ptr<void>(block), 0, u32(bytes));
    const u32 line = block + kScratchBytes;
    const u32 params = line + 4 * u32(length);
    const u32 masters = params + kParamBlocksBytes;
    store32(inst + kSvScratch, block);
    store32(inst + kSvLine, line);
    store32(inst + kSvParamBlocks, params);
    store32(inst + kSvMasters, masters);
    store32(inst + kSvMasterBytes, kMasterPairBytes);
    store32(inst + kSvSourceBytes, n * kSourcePairBytes);
    store32(inst + kSvRecordBytes, kMasterPairBytes + n * kSourcePairBytes);
    store32(inst + kSvSourceOffset, kMasterPairBytes);
    store32(inst + kSvLineLength, u32(length));
    for (u32 k = 338; k <= 347; k++) ref<u8>(inst + k) = 0;
    ref<u8>(inst + 344) = 1;
    ref<u8>(inst + 346) = 1;
    for (u32 k : {kSvUntilUpdate, kSvWrite, kSvState, kSvLastState}) store32(inst + k, 0);
    account_tail(inst, float(length));

    const u32 channels = channels_of(inst);
    StackArgs st(sp, {load32(args + 32)});
    f_002e9e48(inst + kSvLayout, channels, load32(args + 16), load32(args + 24), st.sp);
    store32(inst + kSvSpeakers, std::min(channels > 5 ? channels - 1 : channels, kVoiceChannels));
    return ret(1);
}

// Process one block: instance r0, render context r1, restart flag r2. Answers 1.
GUEST_FN(f_002e70d0) {
    const u32 inst = r0, ctx = r1;
    const u32 length = load32(inst + kSvLineLength);
    u32 write = length ? load32(inst + kSvWrite) % length : 0;
    const u32 in = load32(ctx + kCtxInput), out = load32(ctx + kCtxOutput);
    float* line = ptr<float>(load32(inst + kSvLine));
    const float* x = ptr<float>(channel_of(in, 0));
    // The line is whole blocks long, so a block never wraps; a shorter line takes what fits.
    const u32 first = std::min(kBlockFrames, length - write);
    std::memcpy(line + write, x, 4 * first);
    write += kBlockFrames;
    store32(inst + kSvWrite, write);

    const u32 masters = load32(inst + kSvMasters), sources = source_records(inst, masters);
    if (r2) f_002b09f0(inst, masters, sources, 0, sp);
    if (load32(inst + kSvState) >= 2) {
        StackArgs st(sp, {masters, sources});
        f_002e6e0c(inst, ctx, out, in, st.sp);
    } else {
        clear_output(inst, out, true);
    }
    swap_records(ctx);
    store32(inst + kSvLastState, load32(inst + kSvState));
    return ret(1);
}

// Block loop: instance r0, render context r1, output block r2, input block r3; stack: master
// records, source records.
GUEST_FN(f_002e6e0c) {
    const u32 inst = r0, ctx = r1, out = r2;
    const u32 masters = stack_arg(sp, 0), sources = stack_arg(sp, 1);
    clear_output(inst, out, false);
    const u32 read = load32(inst + kSvWrite) - kBlockFrames;
    const u32 scratch = load32(inst + kSvScratch);
    const u32 records = 2 * sources_of(inst);
    u32 left = kBlockFrames;
    while (left > 0) {
        if (load32(inst + kSvUntilUpdate) == 0) {
            const u32 state = load32(inst + kSvState);
            const u32 index = ref<u8>(inst + kSvIndex) & 1;
            if (state == 2 || state == 6 || (state == 3 && ref<u8>(inst + kSvUpdateFlag + index))) {
                f_002e6488(inst, ctx, masters, sources, sp);  // the period is at least one frame
                store32(inst + kSvState, 3);
            } else {
                if (state == 3) store32(inst + kSvState, 4);
                store32(inst + kSvUntilUpdate, left);
            }
        }
        const u32 chunk = std::min(load32(inst + kSvUntilUpdate), left);
        const u32 offset = kBlockFrames - left;
        for (u32 m = 0; m < 2; m++) {
            const u32 rec = masters + kMasterRecordSize * m;
            if (ref<u8>(rec + kVrState) == 0) continue;
            StackArgs st(sp, {out, chunk, rec + kVrShelf, rec + kVrShelfCoeffs, offset});
            f_002df1b8(inst, rec, scratch, read, st.sp);
        }
        for (u32 r = 0; r < records; r++) {
            const u32 rec = sources + kSourceVoiceSize * r;
            if (ref<u8>(rec + kVrState) == 0) continue;
            StackArgs st(sp, {out, chunk, 0, 0, offset});
            f_002df1b8(inst, rec, scratch, read, st.sp);
        }
        store32(inst + kSvUntilUpdate, load32(inst + kSvUntilUpdate) - chunk);
        left -= chunk;
    }
    const u32 n = speakers(inst);
    if (n > 4 && n < block_channels(out, n + 1)) clear_channel(out, n);
    return ret(inst);
}

// Parameter update: instance r0, render context r1, master records r2, source records r3.
GUEST_FN(f_002e6488) {
    const u32 inst = r0, masters = r2, sources = r3;
    const u32 index = ref<u8>(inst + kSvIndex) & 1;
    const u32 in_use = std::min<u32>(ref<u8>(inst + kSvInUse + index), 2);
    const u32 blk = load32(inst + kSvParamBlocks) + kParamBlockSize * in_use;
    const float rate = ref<float>(inst + kSvRate);
    // A period shorter than a frame still lasts one frame, so that every update moves on.
    const s32 period = round_frames(rate * ref<float>(blk + kPbPeriod), kFrameRounding);
    store32(inst + kSvUntilUpdate, u32(std::max(period, 1)));
    const float overall_centre = ref<float>(blk + kPbCentre);

    // Master voice.
    const u32 master = blk + kPbMaster;
    const u32 flags = load32(master + kVsFlags);
    u8& current = ref<u8>(inst + kSvCurrentMaster);
    auto master_record = [&] { return masters + kMasterRecordSize * (current & 1); };
    if (((flags & kRestartFlag) || !(flags & kActiveFlag)) && ref<u8>(master_record() + kVrState) != 0) {
        fade_out(inst, master_record());
        current = u8((current & 1) ^ 1);
    }
    const u32 mrec = master_record();
    if (flags & kActiveFlag) {
        const u32 restart = flags & kRestartFlag;
        const float cutoff = clamp_cutoff(inst, master, kMasterCutoffLimit);
        f_002b8344(inst, mrec + kVrShelfCoeffs, fbits(ref<float>(inst + kSvInverseRate) * kShelfFrequency),
                   load32(blk + kPbShelfGain), sp);
        if (restart)
            for (u32 k = 0; k < 4; k++) ref<float>(mrec + kVrShelf + 4 * k) = kShelfStateReset;
        const float ratio = set_delay_and_filter(inst, mrec, master, cutoff, kMinDelay, restart, sp);
        pan(inst, mrec, ratio,
            {ref<float>(master + kVsAngle), ref<float>(master + kVsDistance), true, overall_centre,
             ref<float>(master + kVsGain)},
            sp);
    }

    // Source voices: never nearer than the master.
    const float master_delay = ref<float>(mrec + kVrTargetDelay);
    const float floor_frames = std::max(kMinDelay, master_delay);
    const u32 n = sources_of(inst);
    const bool by_distance = load16(blk + kPbMode) > 3;
    for (u32 s = 0; s < n; s++) {
        const u32 entry = blk + kPbSources + kSourceEntrySize * s;
        const u32 f = __atomic_load_n(ptr<u32>(entry + kVsFlags), __ATOMIC_RELAXED);
        u8& sel = selector(inst, s);
        auto record = [&] { return sources + kSourceVoiceSize * (s + n * (sel & 1)); };
        if (((f & kRestartFlag) || !(f & kActiveFlag)) && ref<u8>(record() + kVrState) != 0) {
            fade_out(inst, record());
            sel = u8((sel & 1) ^ 1);
        }
        if (!(f & kActiveFlag)) continue;
        const u32 rec = record();
        const float cutoff = clamp_cutoff(inst, entry, kSourceCutoffLimit);
        const float ratio =
            set_delay_and_filter(inst, rec, entry, cutoff, floor_frames, f & kRestartFlag, sp);
        pan(inst, rec, ratio,
            {ref<float>(entry + kVsAngle), ref<float>(entry + kVsDistance), by_distance, overall_centre,
             ref<float>(entry + kVsGain)},
            sp);
    }

    // Take a staged block, or mark this index's update done; then the other index is next.
    if (ref<u8>(inst + kSvWaiting) == 1) {
        ref<u8>(inst + kSvInUse + index) = ref<u8>(inst + kSvStaged + index);
        ref<u8>(inst + kSvWaiting) = 0;
    } else {
        ref<u8>(inst + kSvUpdateFlag + index) = 0;
    }
    ref<u8>(inst + kSvIndex) = u8(index ^ 1);
    return ret(inst);
}
