// Real FFT against a DFT computed here in double precision, its round trip, and the
// partitioned convolution engine against scipy's fftconvolve of the same impulse response.
#include <cmath>
#include <complex>
#include <sstream>

#include "../effects_test_util.h"

using namespace fxtest;

namespace {

// Holds what f_002ba500 hands back: pair[0] is the address of the plan and pair[1] its size in
// bytes. f_002bd074 then runs on that address before a test uses the plan, so a Plan is ready once
// constructed. The argument is log2 of the real block length, so Plan(8) serves 256 real samples
// through a 128-point complex transform.
struct Plan {
    u32 pair[2] = {0, 0};
    explicit Plan(u32 log2_real) {
        EXPECT_EQ(s32(lo32(f_002ba500(log2_real, gaddr(pair), 0, 0, gsp()))), 0);
        f_002bd074(pair[0], 0, 0, 0, gsp());
    }
    u32 addr() const { return pair[0]; }
};

class SpectralEffects : public testing::Test {
protected:
    CountingAllocator alloc;
    u32 engine = 0;
    // The plan calls take no engine argument, yet the failure test below steers them through
    // alloc, so the engine has to be made from alloc before any test body runs.
    void SetUp() override { engine = make_engine(alloc); }
};

// Scale of a forward real FFT followed by the inverse one.
float round_trip_scale(u32 plan, u32 n) {
    // n is half the real block length: 2n samples go in, and n + 1 complex bins (DC to Nyquist)
    // come out in place, which needs two floats more. A unit impulse has a flat spectrum, so x[0]
    // after the inverse is the scale itself.
    std::vector<float> x(2 * n + 2, 0.0f);
    x[0] = 1.0f;
    f_002bda4c(plan, gaddr(x.data()), 0, 0, gsp());
    f_002bd1e8(plan, gaddr(x.data()), 0, 0, gsp());
    return x[0];
}

TEST_F(SpectralEffects, PlanHeaderForARealBlockOf256) {
    Plan plan(8);
    const auto& p = ref<FftPlan>(plan.addr());
    EXPECT_EQ(p.log2n, 7);
    // The tables hold n / 2 + 1 = 65 entries each, the first right behind a 24-byte header and the
    // second 4 * 65 bytes later.
    EXPECT_EQ(p.twiddles, 65);
    EXPECT_EQ(p.n, 128);
    EXPECT_EQ(p.sin_offset, 24 + 4 * 65);
    EXPECT_EQ(p.perm_offset, 24 + 8 * 65);
    // The permutation starts at 24 + 520 = 544 and runs at least to entry 129, so it ends at 544 +
    // 4 * 130 = 1064; 1072 is the next multiple of 16.
    EXPECT_EQ(plan.pair[1], 1072u);
    const s32* perm = ptr<s32>(plan.addr() + p.perm_offset);
    // Entries below 128 are 7-bit reversals: 1 = 0000001 becomes 1000000 = 64, and 6 = 0000110
    // becomes 0110000 = 48. Entries 128 and 129 map to themselves.
    EXPECT_EQ(perm[1], 64);
    EXPECT_EQ(perm[6], 48);
    EXPECT_EQ(perm[128], 128);
    EXPECT_EQ(perm[129], 129);
}

TEST_F(SpectralEffects, PlanAllocationFailureLeavesAnEmptyPair) {
    // Arms the allocator at its present call count, so the plan's own allocation is the one that
    // fails and not those made in SetUp.
    alloc.fail_at = alloc.calls;
    // Starts from non-zero values, so the zeros expected below prove that the failing call wrote
    // the pair.
    u32 pair[2] = {7, 7};
    EXPECT_EQ(s32(lo32(f_002ba500(8, gaddr(pair), 0, 0, gsp()))), -1);
    EXPECT_EQ(pair[0], 0u);
    EXPECT_EQ(pair[1], 0u);
}

TEST_F(SpectralEffects, ForwardRealFftMatchesAnIndependentDftAndInvertsWithOneScale) {
    // Real blocks of 4 to 2048 samples, covering both even and odd log2 sizes.
    for (u32 log2_real = 2; log2_real <= 11; log2_real++) {
        const u32 real = 1u << log2_real, n = real / 2;
        Plan plan(log2_real);
        const auto x = noise(real, log2_real);
        std::vector<float> data(x.begin(), x.end());
        // x stays untouched as the reference while data is transformed in place; the two extra
        // floats take the Nyquist bin.
        data.resize(real + 2);
        f_002bda4c(plan.addr(), gaddr(data.data()), 0, 0, gsp());
        double err = 0, mag = 0;
        for (u32 k = 0; k <= n; k++) {
            std::complex<double> sum = 0;
            for (u32 m = 0; m < real; m++)
                sum += double(x[m]) * std::polar(1.0, -2 * M_PI * double(m * k) / real);
            err = std::max(err, std::abs(sum - std::complex<double>(data[2 * k], data[2 * k + 1])));
            mag = std::max(mag, std::abs(sum));
        }
        // The bound follows the largest bin and the log2 size, because rounding error grows with
        // the number of passes.
        EXPECT_LT(err, 2e-6 * mag * log2_real) << "real block " << real;
        EXPECT_EQ(data[1], 0.0f);  // DC and Nyquist bins are real
        EXPECT_NEAR(data[2 * n + 1], 0.0f, 1e-5 * mag);
        // Runs on the forward output still in data, so any damage to a bin shows up in the samples
        // below.
        f_002bd1e8(plan.addr(), gaddr(data.data()), 0, 0, gsp());
        const float scale = round_trip_scale(plan.addr(), n);
        EXPECT_NE(scale, 0.0f);
        for (u32 m = 0; m < real; m++)
            ASSERT_NEAR(data[m], scale * x[m], 1e-5 * std::fabs(scale) * log2_real) << m;
    }
}

TEST_F(SpectralEffects, ForwardComplexFftIsTheNegativeExponentDft) {
    const u32 n = 64;
    // A plan for 128 real samples holds a 64-point complex transform, which is used directly here.
    // Data is interleaved re, im and needs no extra bin.
    Plan plan(7);
    const auto x = noise(2 * n, 3);
    std::vector<float> data(x.begin(), x.end());
    f_002bd2bc(plan.addr(), gaddr(data.data()), 0, 0, gsp());
    for (u32 k = 0; k < n; k++) {
        std::complex<double> sum = 0;
        for (u32 m = 0; m < n; m++)
            sum +=
                std::complex<double>(x[2 * m], x[2 * m + 1]) * std::polar(1.0, -2 * M_PI * double(m * k) / n);
        // No scale factor is applied, and bin k is expected at index k, so the output must already
        // be in natural order.
        ASSERT_NEAR(data[2 * k], sum.real(), 1e-4);
        ASSERT_NEAR(data[2 * k + 1], sum.imag(), 1e-4);
    }
}

// A convolution engine laid out as the convolution player lays it out: one input, one output,
// partitions of L samples with every bin kept, the work spread over two sub-blocks.
struct Convolver {
    static constexpr s32 L = 512;
    // The engine's record, written by byte offset. build() must come before block(), since it
    // allocates the buffers whose addresses go into the record.
    alignas(16) uint8_t record[168] = {};
    std::vector<s16> spectra;
    float gain = 1.0f;
    u8 switches[2] = {0, 0};
    u32 addr() { return gaddr(record); }
    void set(u32 off, u32 v) { store32(addr() + off, v); }
    void build(s32 response_length) {
        set(124, 1), set(128, 1);
        StackArgs st(gsp(), {u32(response_length)});
        // A failed ASSERT leaves only build(), not the calling test, which is why callers check
        // the partition count at +48 themselves.
        ASSERT_EQ(lo32(f_002ba754(addr(), L, 2 * L + 2, u32(response_length), st.sp)), 1u);
        const u32 work = load32(addr());
        // Rounds the 2L + 2 floats of a spectrum up to a multiple of 16: 1026 becomes 1040. The
        // work area then holds three such buffers at bytes 0, 4160 and 8320, two of L floats at
        // 12480 and 14528, and the sub-block table at 16576.
        const u32 a = (2 * L + 17) & ~15;
        set(4, work), set(8, work + 4 * a), set(16, work + 8 * a);
        set(20, work + 12 * a), set(24, work + 12 * a + 4 * L);
        set(160, work + 12 * a + 8 * L);
        ref<s32>(load32(addr() + 160)) = load32(addr() + 48);  // sub-block 0: every partition
        ref<s32>(load32(addr() + 160) + 4) = 1;
        ref<s32>(load32(addr() + 160) + 8) = 1;
        // The table has three words per sub-block; zeros in the second triple leave sub-block 1
        // without partitions.
        for (u32 w = 12; w < 24; w += 4) ref<s32>(load32(addr() + 160) + w) = 0;
        set(32, a), set(36, 1), set(40, load32(addr() + 48)), set(56, 256), set(60, L);
        set(64, 2 * L), set(68, 2 * L + 2), set(72, a), set(76, 2 * L + 2), set(80, L), set(84, L / 256);
        set(88, 2 * L + 10);
    }
    void block(u32 ctx, u32 in, u32 out) {
        StackArgs st(gsp(), {0, gaddr(spectra.data()), 0, 0, 0, fbits(gain), fbits(0.0f), gaddr(switches)});
        f_002bdc74(addr(), ctx, in, out, st.sp);
    }
};

TEST_F(SpectralEffects, ConvolutionMatchesFftconvolveOfTheResponse) {
    const s32 L = Convolver::L, length = 1400;
    Convolver conv;
    conv.build(length);
    ASSERT_EQ(load32(conv.addr() + 48), 3u);                   // partitions of the history
    // 2L = 1024 = 2^10, hence Plan(10), with n = L.
    const float scale = round_trip_scale(Plan(10).addr(), L);  // the plan of real blocks of 2L
    auto h = noise(length, 11);
    for (s32 i = 0; i < length; i++) h[i] *= std::exp(-float(i) / 400.0f);
    const auto x = noise(256 * 24, 5);
    // Partition spectra as 16-bit values with one divisor, scaled for the engine's inverse.
    std::ostringstream script;
    script << "L=" << L << "\nscale=" << scale << "\n"
           << "parts=[numpy.fft.rfft(h[k*L:(k+1)*L], 2*L)/scale for k in range(3)]\n"
              "top=max(numpy.abs(numpy.concatenate([p.view(float) for p in parts])))\n"
              "print(repr(float(top)))\n"
              "for p in parts:\n"
              "  q=numpy.round(p.view(float)/top*32767).astype(int)\n"
              "  print(32767, *([0]*7), *q)\n"
              "print(*scipy.signal.fftconvolve(x, h)[:len(x)])\n";
    // The reply is one flat list: the peak, three partitions of 8 header values plus 1026 spectrum
    // values, then the 6144 expected samples. Dividing the spectra by scale cancels the gain of
    // the engine's forward and inverse pair. The last partition has only 1400 - 1024 = 376
    // samples, which rfft pads with zeros.
    const auto ref = numpy_reference({{"h", to_double(h)}, {"x", to_double(x)}}, script.str());
    const size_t per = 2 * L + 10;
    ASSERT_EQ(ref.size(), 1 + 3 * per + x.size());
    // The stored values were divided by the peak and multiplied by 32767. The divisor in each
    // header undoes the second step and this gain the first.
    conv.gain = float(ref[0]);
    for (size_t i = 0; i < 3 * per; i++) conv.spectra.push_back(s16(ref[1 + i]));
    Context ctx;
    const auto y = run_blocks(ctx, x, [&] {
        // Both record addresses are read anew for each block, because swap_records exchanges them
        // after every call.
        conv.block(ctx.addr(), load32(ctx.addr() + kCtxInput), load32(ctx.addr() + kCtxOutput));
        swap_records(ctx.addr());
    });
    // The result leaves the engine 2L - 256 samples late.
    const size_t delay = 2 * L - 256;
    double top = 0, err = 0;
    for (size_t t = delay; t < y.size(); t++) {
        // Skips the peak and the 3 * 1034 partition values, so y[768] is compared with the first
        // convolution sample at ref[3103].
        const double want = ref[1 + 3 * per + t - delay];
        top = std::max(top, std::fabs(want));
        err = std::max(err, std::fabs(y[t] - want));
    }
    for (size_t t = 0; t < delay; t++) EXPECT_EQ(y[t], 0.0f) << t;

    EXPECT_LT(err, 1e-4 * top) << "largest error " << err << " against " << top;
    // Releasing must also clear the work address at +0 and the history address at +12.
    f_002ca210(conv.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(load32(conv.addr()), 0u);
    EXPECT_EQ(load32(conv.addr() + 12), 0u);
}

TEST_F(SpectralEffects, HistoryGrowthKeepsTheRingOrderOfPastFrames) {
    Convolver conv;
    conv.build(3 * Convolver::L);
    const u32 entry = 2 * Convolver::L + 2;
    float* hist = ptr<float>(load32(conv.addr() + 12));
    // Tags each past spectrum by its first float, so that the order after growth can be read back.
    for (u32 p = 0; p < 3; p++) hist[entry * p] = float(p + 1);
    // With the next write at slot 1, slot 0 is the newest frame, and going back in time gives 1,
    // 3, 2.
    store32(conv.addr() + 52, 1);  // write position
    ASSERT_EQ(lo32(f_002b7300(conv.addr(), Convolver::L, entry, 5 * Convolver::L, gsp())), 1u);
    EXPECT_EQ(load32(conv.addr() + 48), 5u);
    // Growth may move the history, so the address has to be loaded again.
    hist = ptr<float>(load32(conv.addr() + 12));
    // Slots before the write position stay, those from it onwards move to the end, and the new
    // slots between them are zero. Going back from slot 0 still gives 1, 3, 2, followed by
    // silence.
    const float want[5] = {1, 0, 0, 2, 3};
    for (u32 p = 0; p < 5; p++) EXPECT_EQ(hist[entry * p], want[p]) << p;
    // A response that fits changes nothing.
    EXPECT_EQ(lo32(f_002b7300(conv.addr(), Convolver::L, entry, 2 * Convolver::L, gsp())), 1u);
    EXPECT_EQ(load32(conv.addr() + 48), 5u);
    f_002ca210(conv.addr(), 0, 0, 0, gsp());
}

TEST_F(SpectralEffects, AllocationRefusesANonPositivePartitionLength) {
    Convolver conv;
    store32(conv.addr() + 124, 1), store32(conv.addr() + 128, 1);
    StackArgs st(gsp(), {1000});
    EXPECT_EQ(lo32(f_002ba754(conv.addr(), 0, 10, 1000, st.sp)), 0u);
    EXPECT_EQ(load32(conv.addr() + 12), 0u);
}

// A convolution player instance and the sample data of one response (header words big-endian).
struct Player {
    alignas(16) uint8_t inst[640] = {};
    alignas(16) uint8_t graph[128] = {};
    alignas(16) u32 slot[8] = {};
    std::vector<uint8_t> data = std::vector<uint8_t>(4096, 0);
    u32 addr() { return gaddr(inst); }
    Player(u32 engine) {
        store32(addr() + kInstEngine, engine);
        store32(addr() + kInstGraph, gaddr(graph));
        ref<float>(addr() + 52) = 0.05f;
        // The convolution engine's record is embedded at +300, so these are the same two fields at
        // +124 and +128 that Convolver::build sets.
        store32(addr() + 424, 1), store32(addr() + 428, 1);
        slot[4] = slot[5] = gaddr(data.data());
        slot[7] = 1;
    }
    u32 install(u32 s, u32 off, u32 length, u32 l, u32 values) {
        // Word 3 is the response length, word 5 the partition length and word 7 the number of
        // spectrum values per partition.
        const u32 words[8] = {0, 0, 0, length, 0, l, 3, values};
        for (u32 k = 0; k < 8; k++) store32(gaddr(data.data()) + off + 4 * k, __builtin_bswap32(words[k]));
        u32 command[8] = {0, addr(), off, 0, s, 0, gaddr(slot), 0};
        // The value returned is 32, equal to the byte size of the eight-word command, whether the
        // response is accepted or refused; success shows only in state().
        return lo32(f_002d4f08(gaddr(command), 0, 0, 0, gsp()));
    }
    u32 state(u32 s) { return load32(addr() + 56 + 4 * s); }
};

TEST_F(SpectralEffects, InstallReadsTheHeaderAndSizesTheEngine) {
    Player pl(engine);
    EXPECT_EQ(pl.install(0, 64, 3000, 512, 1026), 32u);
    EXPECT_EQ(pl.state(0), 1u);
    EXPECT_EQ(ref<u8>(pl.addr() + 88), 1);
    EXPECT_EQ(load32(pl.addr() + 196 + 12), 64u + 48);   // offsets of the response
    EXPECT_EQ(load32(pl.addr() + 196 + 20 + 20), 512u);  // header word 5 in host order
    // History for the longer of the response (6 partitions) and 0.05 s at 48 kHz (5).
    EXPECT_EQ(load32(pl.addr() + 300 + 48), 6u);
    EXPECT_EQ(ref<float>(pl.addr() + kInstLatency), 256.0f);
    // The 3000 samples of the response plus the 256 of latency.
    EXPECT_EQ(ref<float>(pl.addr() + kInstTailShare), 3256.0f);
    EXPECT_EQ(ref<float>(gaddr(pl.graph) + kGraphTail), 3256.0f);
    EXPECT_GT(ref<float>(gaddr(pl.graph)), 0.0f);  // cost estimate
    f_002ca210(pl.addr() + 300, 0, 0, 0, gsp());
}

TEST_F(SpectralEffects, InstallRefusesHeadersThatCannotBeRun) {
    // 300 is not a multiple of the 256-sample block, 0 and 2^20 are extreme partition lengths, 600
    // values exceed the 2 * 256 + 2 = 514 of a full spectrum, and 0x80000000 is negative when read
    // as signed.
    struct Case {
        u32 length, l, values;
    } cases[] = {
        {1000, 300, 100}, {1000, 0, 100}, {1000, 256, 600}, {1000, 1u << 20, 100}, {0x80000000u, 256, 100}};
    for (const auto& c : cases) {
        Player pl(engine);
        // Counted per case before the install, so a refusal has to give back whatever it allocated
        // on the way.
        const int live = alloc.live;
        EXPECT_EQ(pl.install(0, 0, c.length, c.l, c.values), 32u);
        EXPECT_EQ(pl.state(0), 0u) << c.l;
        EXPECT_EQ(alloc.live, live) << c.l;
    }
}

}  // namespace
