// The autocorrelation player's set-up: analysis sizes, the work block carved into aligned
// arrays, the window, weighting and normalisation tables and the two FFT plans; and the
// autocorrelation of an analysis frame through one forward and one inverse real FFT.
#include <cmath>
#include <cstring>

#include "game/audio/effects/effects.h"
#include "protos.h"

using namespace audio;

namespace {

constexpr u32 kParams = 56;
constexpr u32 kSigma = 388;
constexpr u32 kBlock = 396;
constexpr u32 kBlockStart = 400;
constexpr u32 kArrayC = 404;
constexpr u32 kWindow = 408;
constexpr u32 kArray412 = 412;
constexpr u32 kArray416 = 416;
constexpr u32 kArray420 = 420;
constexpr u32 kCarvedEnd = 424;
constexpr u32 kPlanN = 428;  // {plan, size}
constexpr u32 kPlanM = 436;  // {plan, size}
constexpr u32 kCreationWord = 452;
constexpr u32 kWeightLast = 456;
constexpr u32 kN = 476;
constexpr u32 kQuarterC = 488;
constexpr u32 kM = 492;
constexpr u32 kTableLength = 496;
constexpr u32 kCleared500 = 500;
constexpr u32 kM8 = 508;
constexpr u32 kM16 = 512;
constexpr u32 kTwoM2 = 516;
constexpr u32 kEight = 524;
constexpr u32 kHistoryBlocks = 532;
constexpr u32 kWeights = 576;
constexpr u32 kSecondTable = 580;
constexpr u32 kDoubleTable = 584;
constexpr u32 kNormalisation = 588;
constexpr u32 kWord592 = 592;
constexpr u32 kWord596 = 596;
constexpr u32 kCreationByte = 650;

// Literals.
constexpr float kWindowR = 1.0f;
constexpr float kWindowA = kTwoPi;
constexpr float kWindowG = -0.5f;  // Hann window: 0.5 - 0.5 cos(2 pi k / N)
constexpr float kWindowH = 0.5f;
// Weight of the periods past the last index that follows the formula. That index is the
// search's lower bound, so every longer period the search examines has this weight: it must not
// be 0, or no period but the shortest could ever win.
constexpr float kWeightBeyond = 1.0f;
constexpr float kLatencyFrames = 256.0f;
constexpr u32 kWeightBaseHigh = 0x40000000u;  // base 2 (the low word adds a trace)
constexpr float kPowerImaginary = 0.0f;

const char kWorkTag[] = "AudioAutocorrelation";

u32 r16(u32 x) { return x & ~15u; }

u32 halvings(u32 size) {
    u32 k = 0;
    while (size > 1) size >>= 1, k++;
    return k;
}

}  // namespace

// CarveAutocorrelationBlock: r0 instance. Lays out the tables in the instance and allocates the
// work block. Answers 1, or 0 when the block cannot be allocated.
GUEST_FN(f_002b44d4) {
    const u32 inst = r0;
    const u32 n4 = 4 * load32(inst + kN), t = load32(inst + kTableLength), m = load32(inst + kM);
    const u32 c = r16(n4 + 23);
    const u32 e = r16(n4 + 8 + c + 15);
    const u32 tt = r16(r16(n4 + e + 15) + 8 * m + 23);
    const u32 g = r16(inst + 671);
    store32(inst + kWeights, g - inst);
    const u32 h = r16(g + 4 * t + 15);
    store32(inst + kSecondTable, h - inst);
    const u32 mm = r16(h + 4 * t + 15);
    store32(inst + kDoubleTable, mm - inst);
    store32(inst + kNormalisation, r16(mm + 8 * t + 15) - inst);
    store32(inst + kEight, 8);
    store32(inst + kTwoM2, 2 * m + 2);
    store32(inst + kM8, m + 8);
    store32(inst + kM16, m + 16);
    store32(inst + kWord592, n4 + 8 + c);
    store32(inst + kWord596, n4);
    // The history blocks hold the block delay of the input, which runs over the input's
    // channels (+49); a node fed more channels than it declares must not overrun them.
    const u32 declared = ref<u8>(inst + kInstChannels), input = ref<u8>(inst + kInstInputChannels);
    const u32 channels = declared > input ? declared : input;
    const u32 size =
        r16(r16(tt + 4 * (m + 16) + 15) + 4 * (m + 8) + 15) + 1024 * load32(inst + kHistoryBlocks) * channels;
    const u32 block = gallocator_aligned(current_engine_allocator(), size, gaddr(kWorkTag), 0, 16, 0, sp);
    store32(inst + kBlock, block);
    if (block == 0) return ret(0);
    std::memset(ptr<u8>(block), 0, size);
    const u32 b = r16(block + 15);
    store32(inst + kBlockStart, b);
    store32(inst + kArrayC, b + c);
    store32(inst + kWindow, b + e);
    const u32 cc = r16(e + b + n4 + 15);
    store32(inst + kArray420, cc);
    const u32 d = r16(cc + 4 * (2 * m + 2) + 15);
    store32(inst + kArray416, d);
    const u32 a412 = r16(d + 4 * (m + 16) + 15);
    store32(inst + kArray412, a412);
    store32(inst + kCarvedEnd, r16(a412 + 4 * (m + 8) + 15));
    store32(inst + kQuarterC, c / 4);
    return ret(1);
}

// CreateAutocorrelationPlans: r0 instance. Plans of sizes +476 and +516 (the next lower power of
// two). Answers 1, or 0 when a plan cannot be allocated.
GUEST_FN(f_002bd164) {
    const u32 inst = r0;
    const u32 sizes[2] = {load32(inst + kN), load32(inst + kTwoM2)};
    const u32 pairs[2] = {inst + kPlanN, inst + kPlanM};
    for (u32 i = 0; i < 2; i++) {
        if (s32(lo32(f_002ba500(halvings(sizes[i]), pairs[i], 0, 0, sp))) != 0) return ret(0);
        f_002bd074(load32(pairs[i]), 0, 0, 0, sp);
    }
    return ret(1);
}

// Autocorrelate: r0 instance, r1 buffer of 2M + 2 floats holding the analysis frame. Leaves the
// normalised autocorrelation of lags 0 .. M - 1 in its first M floats.
GUEST_FN(f_002bdb5c) {
    const u32 inst = r0;
    const u32 plan = load32(inst + kPlanM);
    const u32 m = load32(inst + kM);
    float* z = ptr<float>(r1);
    f_002bda4c(plan, r1, 0, 0, sp);
    for (u32 k = 0; k <= m; k++) {
        const float re = z[2 * k], im = z[2 * k + 1];
        z[2 * k] = re * re + im * im;
        z[2 * k + 1] = kPowerImaginary;
    }
    f_002bd1e8(plan, r1, 0, 0, sp);
    const float* norm = ptr<float>(inst + load32(inst + kNormalisation));
    for (u32 k = 0; k < m; k++) z[k] *= norm[k];
    return ret(inst);
}

// Constructor: r0 instance or 0, r1 creation parameters or 0. Answers 1, or 0 when its storage
// cannot be allocated.
GUEST_FN(f_002ce0c0) {
    const u32 inst = r0;
    if (inst == 0) return ret(1);
    for (u32 a = kPlanN; a <= kPlanM + 4; a += 4) store32(a + inst, 0);
    store32(inst + kInstParams, inst + kParams);
    copy_runtime_defaults(inst);
    const u32 code = creation_word(inst, r1, 0);
    if (code == 0 || code == 1) {
        store32(inst + kM, code == 0 ? 256 : 512);
        store32(inst + kCleared500, 0);
    }
    ref<u8>(inst + kCreationByte) = u8(creation_word(inst, r1, 1));
    store32(inst + kCreationWord, creation_word(inst, r1, 2));
    f_002aefa4(inst, load32(inst + kInstEngine), load32(inst + kM), load32(inst + kCreationWord), sp);
    if (!lo32(f_002b44d4(inst, 0, 0, 0, sp))) return ret(0);
    const u32 n = load32(inst + kN);
    float* window = ptr<float>(load32(inst + kWindow));
    for (u32 k = 0; k < n; k++)
        window[k] = std::cos(float(k) * kWindowA * (kWindowR / float(n))) * kWindowG + kWindowH;
    if (!lo32(f_002bd164(inst, 0, 0, 0, sp))) return ret(0);
    const float sigma = ref<float>(inst + kSigma);
    const u32 last = load32(inst + kWeightLast);
    float* weights = ptr<float>(inst + load32(inst + kWeights));
    const double base = asd(0x80000000u, kWeightBaseHigh);
    for (u32 j = 0; j < load32(inst + kTableLength); j++) {
        if (j <= last) {
            const float sq = float(j * j);
            weights[j] = (float(j) * sigma) * float(std::pow(base, double(sq * sigma * kWindowG)));
        } else {
            weights[j] = kWeightBeyond;
        }
    }
    const u32 m = load32(inst + kM);
    float* norm = ptr<float>(inst + load32(inst + kNormalisation));
    for (u32 k = 0; k < m; k++) norm[k] = kWindowR / float(m - k);
    // Latency and tail in frames, the unit every instance's tail share is kept in.
    const float latency = kLatencyFrames * float(load32(inst + kHistoryBlocks));
    ref<float>(inst + kInstLatency) = latency;
    set_tail(inst, latency);
    return ret(1);
}
