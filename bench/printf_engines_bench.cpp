// The system layer's printf engines against the host's on a game-like mix of formats: the UTF-16
// engine (bounded entry) against swprintf, the 8-bit engine against snprintf. The ratio of each
// pair is the figure.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cwchar>

#include "guest.h"
#include "protos.h"

namespace {

// Runs the same six formats with the same values through each guest engine and its host
// counterpart. The guest engines take their arguments from memory, so VaList lays them out as
// 32-bit words and Mix holds one list per format, built before the timed loop. Each pass makes six
// calls into one buffer and adds up their results, which keeps the calls and their output from
// being optimised away.
struct VaList {
    alignas(8) uint32_t w[16] = {};
    uint32_t n = 0;
    VaList& word(uint32_t v) {
        w[n++] = v;
        return *this;
    }
    VaList& dbl(double d) {
        // A double takes two words, low half first, and starts at an even index, which is an
        // 8-byte boundary because w is aligned to 8. After a single word at w[0], w[1] is skipped
        // and the double fills w[2] and w[3]. Nothing checks the limit of 16 words; the longest
        // list here uses four.
        if (n & 1) n++;
        w[n++] = lo32(dbits(d));
        w[n++] = hi32(dbits(d));
        return *this;
    }
    uint32_t addr() const { return gaddr(w); }
};

uint32_t bench_sp() {
    alignas(16) static uint8_t stack[64 << 10];
    // The guest stack grows downwards, so the pointer starts near the top of the 64 KiB, with 64
    // bytes left above it and aligned to 16. Both engine benchmarks share this static block, so
    // they must not run at the same time.
    return (gaddr(stack) + sizeof stack - 64) & ~15u;
}

// The mix: a score line, a counter, a file name, coordinates, a percentage and a label.
const char16_t* const W1 = u"Score %06d";
const char16_t* const W2 = u"%s: %d/%d";
const char16_t* const W3 = u"%s_%02d.png";
const char16_t* const W4 = u"x=%.2f y=%.2f";
const char16_t* const W5 = u"%5.1f%%";
const char16_t* const W6 = u"%-12s|%4d";
const char* const N1 = "Score %06d";
const char* const N2 = "%s: %d/%d";
const char* const N3 = "%s_%02d.png";
const char* const N4 = "x=%.2f y=%.2f";
const char* const N5 = "%5.1f%%";
const char* const N6 = "%-12s|%4d";
const wchar_t* const H1 = L"Score %06d";
// In the host's wide printf a plain %s means a narrow string, so wide arguments need %ls. The
// guest's formats keep %s for their UTF-16 strings.
const wchar_t* const H2 = L"%ls: %d/%d";
const wchar_t* const H3 = L"%ls_%02d.png";
const wchar_t* const H4 = L"x=%.2f y=%.2f";
const wchar_t* const H5 = L"%5.1f%%";
const wchar_t* const H6 = L"%-12ls|%4d";

const char16_t kLevel[] = u"Level";
const char16_t kTexture[] = u"rock_wall";
const char16_t kLabel[] = u"Health";

struct Mix {
    VaList v1, v2, v3, v4, v5, v6;
    // Strings go in as guest addresses, one word each, so the same lists serve both engines: the
    // caller passes UTF-16 or 8-bit text to suit. The order and type of the values must match the
    // formats, since nothing checks them.
    Mix(uint32_t level, uint32_t texture, uint32_t label) {
        v1.word(4250);
        v2.word(level).word(3).word(12);
        v3.word(texture).word(7);
        v4.dbl(12.375).dbl(-40.5);
        v5.dbl(87.25);
        v6.word(label).word(95);
    }
};

void BM_WidePrintfEngineMix(benchmark::State& state) {
    Mix m(gaddr(kLevel), gaddr(kTexture), gaddr(kLabel));
    char16_t buf[128];
    const uint32_t b = gaddr(buf), sp = bench_sp();
    for (auto _ : state) {
        // The limit of 128 counts characters, not bytes: buf holds 128 UTF-16 units, which is 256
        // bytes.
        uint32_t n = lo32(f_00291c00(b, 128, gaddr(W1), m.v1.addr(), sp));
        n += lo32(f_00291c00(b, 128, gaddr(W2), m.v2.addr(), sp));
        n += lo32(f_00291c00(b, 128, gaddr(W3), m.v3.addr(), sp));
        n += lo32(f_00291c00(b, 128, gaddr(W4), m.v4.addr(), sp));
        n += lo32(f_00291c00(b, 128, gaddr(W5), m.v5.addr(), sp));
        n += lo32(f_00291c00(b, 128, gaddr(W6), m.v6.addr(), sp));
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WidePrintfEngineMix);

// Called through a pointer so that the compiler cannot specialise the calls.
int (*volatile host_swprintf)(wchar_t*, size_t, const wchar_t*, ...) = std::swprintf;
int (*volatile host_snprintf)(char*, size_t, const char*, ...) = std::snprintf;

void BM_HostSwprintfMix(benchmark::State& state) {
    wchar_t buf[128];
    for (auto _ : state) {
        int n = host_swprintf(buf, 128, H1, 4250);
        n += host_swprintf(buf, 128, H2, L"Level", 3, 12);
        n += host_swprintf(buf, 128, H3, L"rock_wall", 7);
        n += host_swprintf(buf, 128, H4, 12.375, -40.5);
        n += host_swprintf(buf, 128, H5, 87.25);
        n += host_swprintf(buf, 128, H6, L"Health", 95);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HostSwprintfMix);

void BM_BytePrintfEngineMix(benchmark::State& state) {
    // String literals last for the whole program, so the addresses stored in the lists stay good
    // throughout the loop.
    Mix m(gaddr("Level"), gaddr("rock_wall"), gaddr("Health"));
    char buf[128];
    const uint32_t b = gaddr(buf), sp = bench_sp();
    for (auto _ : state) {
        uint32_t n = lo32(f_002912d8(b, 128, gaddr(N1), m.v1.addr(), sp));
        n += lo32(f_002912d8(b, 128, gaddr(N2), m.v2.addr(), sp));
        n += lo32(f_002912d8(b, 128, gaddr(N3), m.v3.addr(), sp));
        n += lo32(f_002912d8(b, 128, gaddr(N4), m.v4.addr(), sp));
        n += lo32(f_002912d8(b, 128, gaddr(N5), m.v5.addr(), sp));
        n += lo32(f_002912d8(b, 128, gaddr(N6), m.v6.addr(), sp));
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BytePrintfEngineMix);

void BM_HostSnprintfGameMix(benchmark::State& state) {
    char buf[128];
    for (auto _ : state) {
        // These values repeat those in Mix by hand; change both together, or the two sides no
        // longer format the same text.
        int n = host_snprintf(buf, 128, N1, 4250);
        n += host_snprintf(buf, 128, N2, "Level", 3, 12);
        n += host_snprintf(buf, 128, N3, "rock_wall", 7);
        n += host_snprintf(buf, 128, N4, 12.375, -40.5);
        n += host_snprintf(buf, 128, N5, 87.25);
        n += host_snprintf(buf, 128, N6, "Health", 95);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HostSnprintfGameMix);

}  // namespace
