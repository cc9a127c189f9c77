// gformat against the host's snprintf on the same mix of formats and arguments.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "args.h"
#include "guest.h"

namespace {

// Argument words of one call, laid out as a va_list (64-bit values 8-aligned).
struct VaList {
    // The alignment makes an even index in w an 8-aligned address, which wide() relies on. Nothing
    // checks n against the 16 words; the longest list built here, v4, uses five.
    alignas(8) uint32_t w[16] = {};
    uint32_t n = 0;
    VaList& word(uint32_t v) {
        w[n++] = v;
        return *this;
    }
    VaList& wide(uint64_t v) {
        // A 64-bit value must start at an even index, so an odd n skips one word, which stays 0.
        // In v4, 0xbeef goes to w[0], w[1] is skipped, the 64-bit value fills w[2] and w[3], and
        // 42 lands in w[4].
        if (n & 1) n++;
        // Low word first, so that the pair reads back as one little-endian 64-bit value.
        w[n++] = lo32(v);
        w[n++] = hi32(v);
        return *this;
    }
};

const char* const F1 = "%d";
const char* const F2 = "%s:%d: %s";
const char* const F3 = "x=%.3f y=%.3f";
const char* const F4 = "%08x %lld %u";
const char* const F5 = "[GUEST_RESOURCE_%s] op=%s path=%s errno=%d\n";

struct Mix {
    // vN holds the arguments of format FN, in the order and width of its conversions; nothing
    // checks that they agree.
    VaList v1, v2, v3, v4, v5;
    Mix() {
        v1.word(uint32_t(-123456));
        // String literals live for the whole program, so the addresses stored here stay valid.
        v2.word(gaddr("world.cpp")).word(1234).word(gaddr("something went wrong"));
        v3.wide(dbits(1.25)).wide(dbits(-300.5));
        v4.word(0xbeefu).wide(uint64_t(-9876543210ll)).word(42);
        v5.word(gaddr("MISS")).word(gaddr("fopen")).word(gaddr("/data/save/slot1.bin")).word(2);
    }
};

int run(char* buf, const char* fmt, const VaList& v) {
    // A new AR for each call starts again at the first argument word, so one VaList serves every
    // iteration.
    AR a{nullptr, 0, 0, v.w};
    // The size must match the buffers of the callers, which are 256 bytes.
    return gformat(buf, 256, fmt, &a);
}

void BM_GformatMix(benchmark::State& state) {
    // Built before the loop, so that packing the arguments is not timed.
    Mix m;
    char buf[256];
    for (auto _ : state) {
        int n = run(buf, F1, m.v1);
        n += run(buf, F2, m.v2);
        n += run(buf, F3, m.v3);
        n += run(buf, F4, m.v4);
        n += run(buf, F5, m.v5);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GformatMix);

// Called through a pointer so that the compiler cannot specialise the calls.
int (*volatile host_snprintf)(char*, size_t, const char*, ...) = std::snprintf;

void BM_HostSnprintfMix(benchmark::State& state) {
    char buf[256];
    for (auto _ : state) {
        // Same values in the same order as in Mix; a change on one side has to be made on the
        // other.
        int n = host_snprintf(buf, 256, F1, -123456);
        n += host_snprintf(buf, 256, F2, "world.cpp", 1234, "something went wrong");
        n += host_snprintf(buf, 256, F3, 1.25, -300.5);
        n += host_snprintf(buf, 256, F4, 0xbeefu, -9876543210ll, 42u);
        n += host_snprintf(buf, 256, F5, "MISS", "fopen", "/data/save/slot1.bin", 2);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HostSnprintfMix);

}  // namespace
