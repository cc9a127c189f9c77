// Layer III polyphase synthesis of one time slot: a 32-point DCT of the subband samples, stored
// into a 16-column ring of two halves, then windowed over one half into 32 PCM samples.
#include <cmath>

#include "guest.h"
#include "protos.h"

namespace {

// The standard's synthesis window D[0..256] in units of 2^-16; the rest follows from
// D[512 - i] = -D[i] (D[512 - i] = D[i] at multiples of 64).
constexpr int kWindowHalf[257] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,     -3,
    -4,     -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,    -13,    -14,
    -16,    -17,    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,    -41,    -45,    -49,
    -53,    -58,    -63,    -68,    -73,    -79,    -85,    -91,    -97,    -104,   -111,   -117,   -125,
    -132,   -139,   -147,   -154,   -161,   -169,   -176,   -183,   -190,   -196,   -202,   -208,   213,
    218,    222,    225,    227,    228,    228,    227,    224,    221,    215,    208,    200,    189,
    177,    163,    146,    127,    106,    83,     57,     29,     -2,     -36,    -72,    -111,   -153,
    -197,   -244,   -294,   -347,   -401,   -459,   -519,   -581,   -645,   -711,   -779,   -848,   -919,
    -991,   -1064,  -1137,  -1210,  -1283,  -1356,  -1428,  -1498,  -1567,  -1634,  -1698,  -1759,  -1817,
    -1870,  -1919,  -1962,  -2001,  -2032,  -2057,  -2075,  -2085,  -2087,  -2080,  -2063,  2037,   2000,
    1952,   1893,   1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,    794,    605,    402,
    185,    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,  -3004,  -3351,
    -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,  -7910,
    -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,  -9966,  -9935,
    -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,  6574,   5959,   5288,
    4561,   3776,   2935,   2037,   1082,   70,     -998,   -2122,  -3300,  -4533,  -5818,  -7154,  -8540,
    -9975,  -11455, -12980, -14548, -16155, -17799, -19478, -21189, -22929, -24694, -26482, -28289, -30112,
    -31947, -33791, -35640, -37489, -39336, -41176, -43006, -44821, -46617, -48390, -50137, -51853, -53534,
    -55178, -56778, -58333, -59838, -61289, -62684, -64019, -65290, -66494, -67629, -68692, -69679, -70590,
    -71420, -72169, -72835, -73415, -73908, -74313, -74630, -74856, -74992, 75038,
};

double window_d(int i) {
    if (i <= 256) return kWindowHalf[i] / 65536.0;
    const double v = kWindowHalf[512 - i] / 65536.0;
    return i % 64 == 0 ? v : -v;
}

// The synthesis window in the order the ring is read. Rows j = 0 to 15 hold -D[32a + j] twice
// (at 32j + a and 32j + 16 + a, a = 0 to 15) so that the window can slide by the ring column
// without wrapping; entries 512 to 543 hold the middle output's -D[32a + 16].
struct SynthesisWindow {
    float w[544];
    SynthesisWindow() {
        for (int j = 0; j < 16; j++)
            for (int b = 0; b < 32; b++) w[32 * j + b] = float(-window_d(32 * (b & 15) + j));
        for (int b = 0; b < 32; b++) w[512 + b] = float(-window_d(32 * (b & 15) + 16));
    }
};

const float* synthesis_window() {
    static const SynthesisWindow t;
    return t.w;
}

// Halving factors 1 / (2 cos((2i + 1) pi / 2N)) of the fast DCT, per size N.
template <int N>
struct DctFactors {
    float f[N / 2];
    DctFactors() {
        for (int i = 0; i < N / 2; i++) f[i] = float(0.5 / std::cos((2 * i + 1) * M_PI / (2 * N)));
    }
};

template <int N>
const float* dct_factors() {
    static const DctFactors<N> t;
    return t.f;
}

// X[m] = sum over k of x[k] cos((2k + 1) m pi / 2N), by halving: the even outputs are the DCT
// of the folded sums, the odd ones adjacent pairs of the DCT of the scaled differences.
template <int N>
void dct(const float* x, float* out) {
    if constexpr (N == 1) {
        out[0] = x[0];
    } else {
        const float* f = dct_factors<N>();
        float sums[N / 2], diffs[N / 2], even[N / 2], odd[N / 2];
        for (int i = 0; i < N / 2; i++) {
            sums[i] = x[i] + x[N - 1 - i];
            diffs[i] = (x[i] - x[N - 1 - i]) * f[i];
        }
        dct<N / 2>(sums, even);
        dct<N / 2>(diffs, odd);
        for (int i = 0; i < N / 2; i++) {
            out[2 * i] = even[i];
            out[2 * i + 1] = i + 1 < N / 2 ? odd[i] + odd[i + 1] : odd[i];
        }
    }
}

}  // namespace

// Polyphase synthesis of one time slot: r0 the filter-bank state (two halves of 17 x 16 floats),
// r1 the 32 output samples, r2 the 32 subband samples, r3 the ring position word.
GUEST_FN(f_002aaa48) {
    float* state = ptr<float>(r0);
    float* out = ptr<float>(r1);
    const float* s = ptr<float>(r2);
    const u32 n = (load32(r3) - 1) & 15;
    store32(r3, n);
    const u32 p = n & 1;
    float x[32];
    dct<32>(s, x);
    float* a = state + 288 * p;
    float* b = state + 288 * (1 - p);
    const u32 ca = (n + p) & 15, cb = n + 1 - p;
    for (u32 r = 0; r <= 16; r++) a[16 * r + ca] = x[16 - r];
    for (u32 r = 0; r < 16; r++) b[16 * r + cb] = x[16 + r];

    const float* w = synthesis_window() + 16 - cb;
    for (u32 i = 0; i < 16; i++) {
        const float* wi = w + 32 * i;
        const float* bi = b + 16 * i;
        float sum = wi[0] * bi[0] - wi[1] * bi[1];
        for (u32 c = 2; c < 16; c += 2) {
            sum += wi[c] * bi[c];
            sum -= wi[c + 1] * bi[c + 1];
        }
        out[i] = sum;
    }
    float mid = w[514] * b[258] + w[512] * b[256];
    for (u32 c = 4; c < 16; c += 2) mid += w[512 + c] * b[256 + c];
    out[16] = mid;
    for (u32 q = 0; q < 15; q++) {
        const float* v = synthesis_window() + 496 + cb - 32 * q;
        const float* br = b + 16 * (15 - q);
        float sum = -(v[-2] * br[1]);
        sum -= v[-1] * br[0];
        for (u32 c = 2; c < 15; c++) sum -= v[-int(c + 1)] * br[c];
        sum -= v[0] * br[15];
        out[17 + q] = sum;
    }
    return ret(r0, r1);
}
