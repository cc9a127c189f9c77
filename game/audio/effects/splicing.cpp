// The correlation-aligned splicing effect: changes a signal's duration without resampling by
// collecting windows of N frames, finding the offset at which the signal best repeats the
// window's start (correlation over the candidate run's energy, coarse grid then hill-climb), and
// inserting or removing that many frames with a crossfade.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/audio/effects/effects.h"
#include "protos.h"

using namespace audio;

namespace {

constexpr u32 kAnalysis = 56;  // two words: analysis buffers 0 and 1
constexpr u32 kFactor = 80;
constexpr u32 kRecordCount = 92;
constexpr u32 kLinked = 96;
constexpr u32 kWindow = 100;
constexpr u32 kGridStep = 108;
constexpr u32 kFill = 112;
constexpr u32 kWanted = 116;
constexpr u32 kNeeded = 120;
constexpr u32 kReady = 124;
constexpr u32 kMode = 128;
constexpr u32 kRecordsOffset = 144;
constexpr u32 kSelector = 146;

struct ChannelRecord28 {
    float accumulator;
    u32 window[2];
    u32 run;  // 3N floats
    s32 offset;
    s32 fill;
    s32 read;
};
static_assert(sizeof(ChannelRecord28) == 28);

struct EnergyRecord {
    float sum;
    s32 offset;
    u8 valid;
    u8 pad[3];
};
static_assert(sizeof(EnergyRecord) == 12);

// Literals.
constexpr float kSumStart = 0.0f;
constexpr float kNoEnergyMeasure = 0.0f;
constexpr float kFirstBest = -3.0e38f;
constexpr float kNeutral = 1.0f;     // stretch factor of unchanged duration
constexpr float kBlendFull = 1.0f;   // A of the mode-2 blend
constexpr float kBlendStep = -1.0f;  // the blend weight falls to 0 over its frames
constexpr s32 kMostBlend = 16;

s32 n_of(u32 inst) { return s32(load32(inst + kWindow)); }
ChannelRecord28& record(u32 inst, u32 i) {
    return ref<ChannelRecord28>(inst + load16(inst + kRecordsOffset) + 28 * i);
}

float z_at(const float* w, const float* v, s32 n, s32 k) { return k < n ? w[k] : v[k - n]; }

float squares(const float* w, const float* v, s32 n, s32 from, s32 to) {
    float s = kSumStart;
    for (s32 k = from; k < to; k++) {
        const float a = z_at(w, v, n, k);
        s += a * a;
    }
    return s;
}

// Appends `count` frames to the run, keeping within its 3N frames.
void append(ChannelRecord28& rec, s32 n, const float* src, s32 count) {
    if (count <= 0) return;
    const s32 room = 3 * n - rec.fill;
    if (count > room) count = room > 0 ? room : 0;
    std::memmove(ptr<float>(rec.run) + rec.fill, src, 4 * u32(count));
    rec.fill += count;
}

void compact(ChannelRecord28& rec) {
    float* run = ptr<float>(rec.run);
    if (rec.read != 0 && rec.fill > 0) std::memmove(run, run + rec.read, 4 * u32(rec.fill));
    rec.read = 0;
}

void take(ChannelRecord28& rec, float* out, s32 count) {
    if (count > 0) std::memcpy(out, ptr<float>(rec.run) + rec.read, 4 * u32(count));
}

}  // namespace

// Candidate energy: r0 instance, r1 W, r2 V, r3 offset x; stack: energy record. Brings the
// record to x and answers its sum.
GUEST_FN(f_002cab7c) {
    const s32 n = n_of(r0), x = s32(r3);
    const float* w = ptr<float>(r1);
    const float* v = ptr<float>(r2);
    auto& e = ref<EnergyRecord>(stack_arg(sp, 0));
    float sum;
    if (e.valid && e.offset == x) {
        sum = e.sum + kSumStart;
    } else if (e.valid && e.offset < x) {
        sum = e.sum - squares(w, v, n, e.offset, x) + squares(w, v, n, n + e.offset, n + x);
    } else if (e.valid) {
        sum = e.sum - squares(w, v, n, n + x, n + e.offset) + squares(w, v, n, x, e.offset);
    } else {
        sum = squares(w, v, n, x, n + x);
    }
    e.sum = sum, e.offset = x, e.valid = 1;
    return retf(sum);
}

// Match measure: r0 instance, r1 W, r2 V, r3 offset x; stack: energy record. Correlation of the
// window with the run x frames later, over the run's energy.
GUEST_FN(f_002cac94) {
    const s32 n = n_of(r0), x = s32(r3);
    const float* w = ptr<float>(r1);
    const float* v = ptr<float>(r2);
    float c = kNoEnergyMeasure;
    for (s32 j = 0; j < n; j++) c += w[j] * z_at(w, v, n, x + j);
    const float e = asf(lo32(f_002cab7c(r0, r1, r2, r3, sp)));
    return retf(e == 0.0f ? kNoEnergyMeasure : c / e);
}

// Match search: r0 instance, r1 W, r2 V. Answers the best offset between N/2 and N - 1.
GUEST_FN(f_002cad68) {
    const s32 n = n_of(r0);
    s32 g = s32(load32(r0 + kGridStep));
    if (g < 1) g = 1;  // a grid needs a positive step
    const s32 h = n / 2, q = h / g, r = h % g;
    const s32 count = q + (r > 0 ? 1 : 0);
    EnergyRecord e{kSumStart, 0, 0, {}};
    StackArgs st(sp, {gaddr(&e)});
    auto measure = [&](s32 x) { return asf(lo32(f_002cac94(r0, r1, r2, u32(x), st.sp))); };
    float best = kFirstBest;
    s32 bx = h, bi = 0;
    float be = kSumStart;
    for (s32 i = 0; i < count; i++) {
        const s32 x = h + g * i;
        const float m = measure(x);
        if (m > best) best = m, bx = x, bi = i, be = e.sum;
    }
    e = {be, bx, 1, {}};
    s32 result = bx;
    const s32 climb = bi == count - 1 ? r : g;
    for (s32 i = 1; i < climb; i++) {
        const float m = measure(bx + i);
        if (!(m > best)) break;
        best = m, result = bx + i;
    }
    if (result != bx) return ret(u32(result));  // the first step rose
    if (bi != 0) {
        e = {be, bx, 1, {}};
        for (s32 x = bx - 1; x > bx - g; x--) {
            const float m = measure(x);
            if (!(m > best)) break;
            best = m, result = x;
        }
    }
    return ret(u32(result));
}

// Input capture of one channel: r0 instance, r1 the channel's window pair, r2 the analysis pair
// or 0, r3 k; stack: r, write offset b, source samples, first-channel flag.
GUEST_FN(f_002b5f74) {
    const s32 n = n_of(r0), k = s32(r3);
    s32 r = s32(stack_arg(sp, 0));
    const s32 b = s32(stack_arg(sp, 1));
    const float* src = ptr<float>(stack_arg(sp, 2));
    const bool first = (stack_arg(sp, 3) & 0xFF) != 0;
    const u32 s = ref<u8>(r0 + kSelector) & 1;
    float* w = ptr<float>(load32(r1 + 4 * s));
    float* v = ptr<float>(load32(r1 + 4 * (s ^ 1)));
    const bool analyse = load32(r0 + kLinked) == 1 && r2 != 0;
    auto put = [&](float* dst, float* sum_dst, s32 at, const float* from, s32 count) {
        if (at < 0 || count <= 0) return;
        if (at + count > n) count = n - at;  // the windows hold 2N frames
        if (count <= 0) return;
        std::memcpy(dst + at, from, 4 * u32(count));
        if (!sum_dst) return;
        for (s32 i = 0; i < count; i++) sum_dst[at + i] = first ? from[i] : sum_dst[at + i] + from[i];
    };
    if (k > 0) put(w, analyse ? ptr<float>(load32(r2 + 4 * s)) : nullptr, b, src, k);
    if (r > 0)
        put(v, analyse ? ptr<float>(load32(r2 + 4 * (s ^ 1))) : nullptr, b + k - n, src + (k > 0 ? k : 0), r);
    return ret(r0);
}

// Output splice of one channel: r0 instance, r1 W, r2 V, r3 the output run; stack: the channel
// record, splice count m.
GUEST_FN(f_002b6118) {
    const s32 n = n_of(r0);
    const float* w = ptr<float>(r1);
    const float* v = ptr<float>(r2);
    auto& rec = ref<ChannelRecord28>(stack_arg(sp, 0));
    const s32 m = s32(stack_arg(sp, 1));
    compact(rec);
    const bool insert = ref<float>(r0 + kFactor) >= kNeutral;
    auto crossfade = [&] {
        if (3 * n - rec.fill < n) return;  // no room for a whole crossfade
        StackArgs st(sp, {u32(m)});
        f_002b1c4c(r0, r1, r2, r3 + 4 * u32(rec.fill), st.sp);
        rec.fill += n;
    };
    if (insert) {
        if (m != 0) {
            append(rec, n, w, m);
            crossfade();
        } else {
            append(rec, n, w, n);
        }
    } else {
        const s32 x = -m;
        if (m != 0) {
            crossfade();
            append(rec, n, v + x, n - x);
        } else {
            append(rec, n, w, n);
            append(rec, n, v, n);
        }
    }
    return ret(r0);
}

// Render function: r0 instance, r1 render context. Answers 1.
GUEST_FN(f_002cbe54) {
    const u32 inst = r0, ctx = r1;
    const u32 mode = load32(inst + kMode);
    if (mode == 0) return ret(1);
    const s32 n = n_of(inst);
    const s32 frames = s32(load32(ctx + kCtxFrames));
    s32& fill = ref<s32>(inst + kFill);
    const s32 ready = s32(load32(inst + kReady)), wanted = s32(load32(inst + kWanted));
    const bool p = ready < wanted && (mode != 1 || frames + fill >= 2 * n);
    const u32 in = load32(ctx + kCtxInput), out = load32(ctx + kCtxOutput);
    const u32 count = load32(inst + kRecordCount);
    s32 k = 0, r = 0;
    const s32 b = fill;
    if (frames > 0) {
        k = fill >= n ? 0 : std::min(n - fill, frames);
        r = frames - k;
        fill += frames;
    }
    const bool linked = load32(inst + kLinked) == 1;
    auto capture = [&](u32 i, u32 analysis) {
        StackArgs st(sp, {u32(r), u32(b), channel_of(in, i), i == 0 ? 1u : 0u});
        f_002b5f74(inst, gaddr(&record(inst, i).window), analysis, u32(k), st.sp);
    };
    s32 shared_m = 0;
    const u32 s = ref<u8>(inst + kSelector) & 1;
    if (linked) {
        if (frames > 0)
            for (u32 i = 0; i < count; i++) capture(i, inst + kAnalysis);
        if (p && mode == 1 && count > 0) {
            const u32 x = lo32(f_002cad68(inst, load32(inst + kAnalysis + 4 * s),
                                          load32(inst + kAnalysis + 4 * (s ^ 1)), 0, sp));
            record(inst, 0).offset = s32(x);
            shared_m = s32(lo32(f_002b1d4c(inst, gaddr(&record(inst, 0)), 0, 0, sp)));
        }
    }
    s32 l = 0, q = 0, c = 0, d = 0, most = 0;
    const s32 w_part = std::min(fill, n), v_part = fill - std::min(fill, n);
    for (u32 i = 0; i < count; i++) {
        auto& rec = record(inst, i);
        const float* w = ptr<float>(rec.window[s]);
        const float* v = ptr<float>(rec.window[s ^ 1]);
        if (!linked && frames > 0) capture(i, 0);
        if (p && mode == 1) {
            q = ref<float>(inst + kFactor) >= kNeutral ? n : 2 * n;
            s32 m = shared_m;
            if (!linked) {
                rec.offset = s32(lo32(f_002cad68(inst, rec.window[s], rec.window[s ^ 1], 0, sp)));
                m = s32(lo32(f_002b1d4c(inst, gaddr(&rec), 0, 0, sp)));
            }
            l = std::min(ready, rec.fill);
            take(rec, ptr<float>(channel_of(out, i)), l);
            rec.read += l, rec.fill -= l;
            compact(rec);
            StackArgs st(sp, {gaddr(&rec), u32(m)});
            f_002b6118(inst, rec.window[s], rec.window[s ^ 1], rec.run, st.sp);
        } else if (p && mode == 2) {
            compact(rec);
            q = fill;
            if (rec.fill == ready) {
                append(rec, n, w, w_part);
            } else {
                const s32 f = std::min({rec.fill - ready, kMostBlend, w_part});
                float* run = ptr<float>(rec.run);
                float g = kBlendFull;
                for (s32 j = 0; j < f; j++, g += kBlendStep / float(f))
                    run[ready + j] = (kBlendFull - g) * w[j] + g * run[ready + j];
                rec.fill = ready + f;
                append(rec, n, w + f, w_part - f);
            }
            append(rec, n, v, v_part);
            if (i + 1 == count) store32(inst + kMode, 3);
        } else if (p && mode == 3) {
            l = std::min(ready, rec.fill);
            take(rec, ptr<float>(channel_of(out, i)), l);
            rec.read += l, rec.fill -= l;
            compact(rec);
            q = fill;
            append(rec, n, w, w_part);
            append(rec, n, v, v_part);
        }
        if (i == 0)
            d = wanted - l, most = rec.fill;
        else
            most = std::min(most, rec.fill);
        c = std::max(0, std::min(d, most));
        if (c > 0)
            std::memcpy(ptr<float>(channel_of(out, i)) + l, ptr<float>(rec.run) + rec.read, 4 * u32(c));
    }
    for (u32 i = 0; i < count; i++) {
        auto& rec = record(inst, i);
        rec.fill -= c;
        rec.read = rec.fill > 0 ? rec.read + c : 0;
    }
    const s32 produced = count ? l + c : 0;
    fill -= q;
    if (q == n && n > 0) ref<u8>(inst + kSelector) ^= 1;
    if (load32(inst + kMode) == 3 && fill <= 0 && (count == 0 || record(inst, 0).fill <= 0))
        store32(inst + kMode, 0);
    swap_records(ctx);
    store32(ctx + kCtxFrames, u32(produced));
    const float latency = 2.0f * float(fill);
    ref<float>(inst + kInstLatency) = latency;
    set_tail(inst, latency);
    return ret(1);
}
