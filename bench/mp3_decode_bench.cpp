// MP3 decoding against an independent decoder (libmpg123) on the same file: two seconds of
// 44.1 kHz joint stereo at 128 kbit/s, encoded at start-up by the MP3 encoder, decoded whole to
// float samples per iteration. Samples per second of each give the ratio.
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host.h"
#include "protos.h"

namespace {

// The lambda runs once, on the first call, so both benchmarks decode the same bytes and the
// encoding stays outside their timed loops. An empty vector means that the directory or the
// encoder failed.
const std::vector<u8>& mp3_file() {
    static const std::vector<u8> data = [] {
        char dir[] = "/tmp/cv_mp3bench_XXXXXX";
        if (!mkdtemp(dir)) return std::vector<u8>();
        const std::string wav = std::string(dir) + "/in.wav", mp3 = std::string(dir) + "/out.mp3";
        const u32 rate = 44100, n = 2 * rate;
        std::ofstream f(wav, std::ios::binary);
        auto put = [&](u32 v, int bytes) {
            for (int i = 0; i < bytes; i++) f.put(char(v >> (8 * i)));
        };
        // With n = 88200 the samples take 352800 bytes. The RIFF size is 36 more, 352836, since it
        // leaves out the first eight bytes of the 44-byte header.
        f.write("RIFF", 4), put(36 + n * 4, 4), f.write("WAVEfmt ", 8), put(16, 4), put(1, 2), put(2, 2);
        put(rate, 4), put(rate * 4, 4), put(4, 2), put(16, 2), f.write("data", 4), put(n * 4, 4);
        u32 seed = 1;
        for (u32 i = 0; i < n; i++)
            for (u32 c = 0; c < 2; c++) {
                seed = seed * 1103515245u + 12345u;
                // The amplitudes add up to at most 0.45, so v * 30000 stays within 13500 and fits
                // s16. The first tone depends on c, so the two channels differ.
                const double v = 0.3 * std::sin(i * (0.03 + 0.01 * c)) + 0.1 * std::sin(i * 0.71) +
                                 0.05 * (double((seed >> 8) & 0xFFFF) / 32768.0 - 1.0);
                put(u32(s16(std::lround(v * 30000))), 2);
            }
        // The encoder opens this file by name, so buffered samples must reach it now; the
        // destructor would run only after the encoder had finished.
        f.close();
        std::vector<u8> out;
        if (std::system(("lame --quiet -m j -b 128 " + wav + " " + mp3).c_str()) == 0) {
            std::ifstream in(mp3, std::ios::binary);
            out.assign(std::istreambuf_iterator<char>(in), {});
        }
        std::remove(wav.c_str()), std::remove(mp3.c_str()), rmdir(dir);
        return out;
    }();
    return data;
}

u32 be32(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3]; }

// Decodes every frame with the frame decoder; returns the samples per channel.
u32 decode_ours(const std::vector<u8>& mp3) {
    const u32 sp = g_sp0;
    static std::vector<u8> raw(2416 + 2 * 4608 + 32);
    std::memset(raw.data(), 0, raw.size());
    // Rounding up to 16 costs at most 15 bytes, which the 32 spare ones cover. As 2416 is a
    // multiple of 16, the area behind the state is aligned too.
    const u32 state = (gaddr(raw.data()) + 15) & ~15u;
    ref<u8>(state + 56 + 248) = 2;
    store32(state + 56 + 260, (state + 2416 + 15) & ~15u);
    static std::vector<float> planes(2 * 1152);
    u32 outs[2] = {gaddr(planes.data()), gaddr(planes.data() + 1152)};
    size_t pos = 0;
    u32 samples = 0;
    bool started = false;
    while (pos + 4 <= mp3.size()) {
        const u32 n = lo32(f_002a744c(state, be32(&mp3[pos]), 0, 0, sp));
        if (n == 0xFFFFFFFFu) break;
        // The stored length leaves out the four header bytes: at 128 kbit/s and 44.1 kHz a frame
        // has 417 or 418 bytes, so 413 or 414 is stored. A last frame that is cut short ends the
        // loop.
        const u32 len = ref<u16>(state + 60) + 4u;
        if (pos + len > mp3.size()) break;
        if (!started) f_002c9f1c(state, gaddr(&mp3[pos]), 0, 0, sp), started = true;
        // The decode call gets no input argument, so the frame's address has to be in the state
        // first.
        store32(state + 56 + 236, gaddr(&mp3[pos]));
        f_002e31cc(state, gaddr(outs), 0, 0, sp);
        samples += n;
        pos += len;
    }
    return samples;
}

u32 decode_reference(const std::vector<u8>& mp3) {
    static bool init = (mpg123_init(), true);
    (void)init;
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Clearing the accepted formats first leaves 44.1 kHz float stereo as the sole output, which
    // the division by 8 below relies on.
    mpg123_format_none(mh);
    mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_FLOAT_32);
    mpg123_open_feed(mh);
    static std::vector<float> buf(16384);
    size_t done = 0;
    u32 samples = 0;
    int r = mpg123_decode(mh, mp3.data(), mp3.size(), reinterpret_cast<unsigned char*>(buf.data()),
                          buf.size() * 4, &done);
    while (true) {
        // A stereo float sample takes 8 bytes, so a full buffer of 65536 bytes counts 8192.
        // Counting comes before the check because the call that asks for more input may still have
        // delivered bytes.
        samples += u32(done / 8);
        if (r == MPG123_ERR || r == MPG123_NEED_MORE) break;
        r = mpg123_decode(mh, nullptr, 0, reinterpret_cast<unsigned char*>(buf.data()), buf.size() * 4,
                          &done);
    }
    mpg123_delete(mh);
    return samples;
}

void BM_Mp3FrameDecoder(benchmark::State& state) {
    const auto& mp3 = mp3_file();
    if (mp3.empty()) return state.SkipWithError("the MP3 encoder is not available");
    u32 samples = 0;
    for (auto _ : state) benchmark::DoNotOptimize(samples = decode_ours(mp3));
    state.SetItemsProcessed(int64_t(state.iterations()) * samples);
}
BENCHMARK(BM_Mp3FrameDecoder)->Unit(benchmark::kMillisecond);

void BM_Mp3Reference(benchmark::State& state) {
    const auto& mp3 = mp3_file();
    if (mp3.empty()) return state.SkipWithError("the MP3 encoder is not available");
    u32 samples = 0;
    for (auto _ : state) benchmark::DoNotOptimize(samples = decode_reference(mp3));
    state.SetItemsProcessed(int64_t(state.iterations()) * samples);
}
BENCHMARK(BM_Mp3Reference)->Unit(benchmark::kMillisecond);

}  // namespace
