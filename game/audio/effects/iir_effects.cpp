// Higher-order IIR low-pass and high-pass effects: a table-driven bilinear-transform design of
// Butterworth prototypes of order 1 to 4, normalised to unity gain at DC (low-pass) or at half
// the sample rate (high-pass), filtered by the fourth-order kernel.
#include <cmath>

#include "game/audio/engine/engine.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

// Design tables, rows r = order - 1. A: the analogue Butterworth prototype, ascending powers of
// s. B: the numerator (1 + z^-1)^N. M: element (j, i) is the coefficient of z^-j in
// (1 - z^-1)^i (1 + z^-1)^(N - i), the bilinear image of s^i.
struct DesignTables {
    float m[4][5][5];
    float b[4][5];
    float a[4][5];
};

constexpr DesignTables make_tables() {
    DesignTables t{};
    const float proto[4][5] = {{1.0f, 1.0f},
                               {1.0f, 1.41421356f, 1.0f},
                               {1.0f, 2.0f, 2.0f, 1.0f},
                               {1.0f, 2.61312593f, 3.41421356f, 2.61312593f, 1.0f}};
    for (int r = 0; r < 4; r++) {
        const int n = r + 1;
        for (int i = 0; i <= n; i++) {
            t.a[r][i] = proto[r][i];
            // Polynomial (1 - z)^i (1 + z)^(n - i).
            float poly[5] = {1.0f};
            for (int k = 0; k < n; k++) {
                const float sign = k < i ? -1.0f : 1.0f;
                for (int j = k + 1; j > 0; j--) poly[j] += sign * poly[j - 1];
            }
            for (int j = 0; j <= n; j++) t.m[r][j][i] = poly[j];
        }
        float binomial[5] = {1.0f};
        for (int k = 0; k < n; k++)
            for (int j = k + 1; j > 0; j--) binomial[j] += binomial[j - 1];
        for (int j = 0; j <= n; j++) t.b[r][j] = binomial[j];
    }
    return t;
}

constexpr DesignTables kTables = make_tables();

constexpr float kFrequencyFactor = 6.28318530717958648f;
constexpr float kHalf = 0.5f;
constexpr double kCotNumerator = 1.0;
constexpr float kOne = 1.0f, kMinusOne = -1.0f, kZero = 0.0f;
constexpr float kNyquistFactor = 0.5f;
constexpr float kMarginDivisor = 100.0f;

// IIR block fields.
constexpr u32 kIirChannels = 40;
constexpr u32 kIirInputHistory = 44;
constexpr u32 kIirOutputHistory = 46;

u32 iir_block(u32 inst) { return inst + load16(inst + 92); }

void clear_histories(u32 block) {
    const u32 bytes = load32(block + kIirChannels) * 20;
    std::memset(ptr<void>(block + load16(block + kIirInputHistory)), 0, bytes);
    std::memset(ptr<void>(block + load16(block + kIirOutputHistory)), 0, bytes);
}

void design(u32 inst, float cutoff, s32 order, u32 type, u32 sp) {
    StackArgs st(sp, {type});
    f_002b9968(iir_block(inst), fbits(cutoff), u32(order), fbits(ref<float>(inst + 88)), st.sp);
}

}  // namespace

// Design into record r0: cutoff r1 (Hz), order r2, rate r3; stack: type (0 low-pass, 1 high-pass).
GUEST_FN(f_002b9968) {
    float* b = ptr<float>(r0);
    float* a = b + 5;
    for (int j = 0; j < 10; j++) b[j] = 0.0f;
    const u32 type = stack_arg(sp, 0);
    const s32 n = s32(r2);
    const float w = kFrequencyFactor * asf(r1) / asf(r3);
    const double x = double(w * kHalf);
    const float k = type == 0 ? float(kCotNumerator / std::tan(x)) : type == 1 ? float(std::tan(x)) : 0.0f;
    const float p[5] = {kOne, k, float(double(k) * double(k)), float(std::pow(double(k), 3.0)),
                        float(std::pow(double(k), 4.0))};
    if (n < 0 || n > 4 || n == 0) return ret(0);
    const int r = n - 1;
    for (int j = 0; j <= n; j++) {
        const float s = type == 1 && (j & 1) ? kMinusOne : kOne;
        b[j] = s * kTables.b[r][j];
        float acc = kZero;
        for (int i = 0; i <= n; i++) acc = acc + ((kTables.m[r][j][i] * kTables.a[r][i]) * p[i]) * s;
        a[j] = acc;
    }
    const float g = kOne / a[0];
    for (int j = n; j >= 0; j--) {
        b[j] = b[j] * g;
        a[j] = a[j] * g;
    }
    float sb = kZero, sa = kZero;
    for (int j = 0; j <= n; j++) {
        const float c = type == 1 && (j & 1) ? kMinusOne : kOne;
        sb += c * b[j];
        sa += c * a[j];
    }
    const float ratio = sa / sb;
    for (int j = 0; j <= n; j++) b[j] = b[j] * ratio;
    return ret(0);
}

// Low-pass effect: cutoff +56, order +64, last designed +72/+80, rate +88, block offset +92.
GUEST_FN(f_002d6074) {
    const u32 inst = r0, ctx = r1;
    const float nyq = kNyquistFactor * ref<float>(inst + 88);
    const float margin = nyq / kMarginDivisor, upper = nyq - margin;
    const float cutoff = ref<float>(inst + 56);
    const s32 order = ref<s32>(inst + 64);
    auto& last = ref<float>(inst + 72);
    if (cutoff > upper) {
        if (!(last > upper) && last == last) clear_histories(iir_block(inst));
        last = cutoff;
        return ret(1);
    }
    if (!(cutoff == last && order == ref<s32>(inst + 80))) {
        design(inst, cutoff > margin ? cutoff : margin, order, 0, sp);
        last = cutoff;
        ref<s32>(inst + 80) = order;
    }
    f_002abba8(iir_block(inst), ctx, 0, 0, sp);
    return ret(1);
}

// High-pass effect: the same layout as the low-pass.
GUEST_FN(f_002dad88) {
    const u32 inst = r0, ctx = r1;
    const float rate = ref<float>(inst + 88);
    const float lower = kNyquistFactor * rate / kMarginDivisor;
    const float cutoff = ref<float>(inst + 56);
    const s32 order = ref<s32>(inst + 64);
    auto& last = ref<float>(inst + 72);
    if (cutoff < lower) {
        if (!(last < lower) && last == last) clear_histories(iir_block(inst));
        last = cutoff;
        return ret(1);
    }
    if (!(cutoff == last && order == ref<s32>(inst + 80))) {
        const float top = kNyquistFactor * rate - lower;
        design(inst, cutoff < top ? cutoff : top, order, 1, sp);
        last = cutoff;
        ref<s32>(inst + 80) = order;
    }
    f_002abba8(iir_block(inst), ctx, 0, 0, sp);
    return ret(1);
}
