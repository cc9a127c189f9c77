// Helpers of the effect tests: an engine over a counting allocator, a render context with two
// channel-buffer records and a scratch area, and references computed by numpy/scipy in a
// python3 child process.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine_test_util.h"
#include "game/audio/effects/effects.h"

namespace fxtest {

using namespace enginetest;

// The interpreter with numpy and scipy (Debian's python3-numpy, python3-scipy).
inline const char* python() { return "/usr/bin/python3"; }

// Runs `script` with the arrays written as `name = numpy.array([...])` lines before it; the
// script prints the result as whitespace-separated numbers.
inline std::vector<double> numpy_reference(
    const std::vector<std::pair<std::string, std::vector<double>>>& arrays, const std::string& script) {
    char path[] = "/tmp/fx_reference_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    std::fprintf(f, "import numpy, scipy.signal, sys\n");
    for (const auto& [name, values] : arrays) {
        std::fprintf(f, "%s = numpy.array([", name.c_str());
        for (double v : values) std::fprintf(f, "%.17g,", v);
        std::fprintf(f, "], dtype=float)\n");
    }
    std::fprintf(f, "%s\n", script.c_str());
    std::fclose(f);
    const std::string cmd = std::string(python()) + " " + path;
    FILE* p = popen(cmd.c_str(), "r");
    std::vector<double> out;
    double v;
    while (p && std::fscanf(p, "%lf", &v) == 1) out.push_back(v);
    if (p) EXPECT_EQ(pclose(p), 0) << "reference script failed";
    std::remove(path);
    return out;
}

// A render context laid out as the render job does: two channel-buffer records over 8 channels
// of 256 frames, and a scratch area behind the scratch pointer.
struct Context {
    uint8_t* raw;
    std::vector<float> a = std::vector<float>(8 * 256), b = std::vector<float>(8 * 256);
    ChannelRecord ra{}, rb{};
    alignas(128) uint8_t scratch[16384];
    u32 addr() const { return gaddr(raw); }
    Context() {
        raw = static_cast<uint8_t*>(std::aligned_alloc(128, 32768));
        std::memset(raw, 0, 32768);
        ra.data = gaddr(a.data()), ra.stride = 256;
        rb.data = gaddr(b.data()), rb.stride = 256;
        store32(addr() + kCtxInput, gaddr(&ra));
        store32(addr() + kCtxOutput, gaddr(&rb));
        store32(addr() + kCtxScratch, gaddr(scratch));
        store32(addr() + kCtxFrames, 256);
        ref<float>(addr() + kCtxRate) = 48000.0f;
    }
    ~Context() { std::free(raw); }
    Context(const Context&) = delete;
    float* in(u32 c) { return ptr<float>(channel_of(load32(addr() + kCtxInput), c)); }
    float* out(u32 c) { return ptr<float>(channel_of(load32(addr() + kCtxOutput), c)); }
    u32 scratch_pointer() { return load32(addr() + kCtxScratch); }
};

// Runs `process` on successive blocks of `input` (one channel) and gathers channel 0 of the
// block the context holds afterwards.
template <class F>
std::vector<float> run_blocks(Context& ctx, const std::vector<float>& input, F process, u32 channels = 1) {
    std::vector<float> out;
    for (size_t at = 0; at < input.size(); at += 256) {
        for (u32 c = 0; c < channels; c++)
            for (u32 i = 0; i < 256; i++) ctx.in(c)[i] = at + i < input.size() ? input[at + i] : 0.0f;
        process();
        for (u32 i = 0; i < 256; i++) out.push_back(ctx.in(0)[i]);
    }
    return out;
}

inline std::vector<double> to_double(const std::vector<float>& v) { return {v.begin(), v.end()}; }

}  // namespace fxtest
