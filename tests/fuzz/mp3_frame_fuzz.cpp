// Fuzz target of the MP3 frame decoder: the input is walked frame by frame as the stream decoder
// walks it (the stream start on the first header, then one decode per frame, each frame's bytes
// inside the input), with a fresh decoder state per input. Seeds are short encoded files when
// the MP3 encoder is present, and a hand-made frame otherwise.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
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

std::vector<uint8_t> encode(const char* options, u32 rate, u32 channels) {
    char dir[] = "/tmp/cv_mp3fuzz_XXXXXX";
    if (!mkdtemp(dir)) return {};
    const std::string wav = std::string(dir) + "/in.wav", mp3 = std::string(dir) + "/out.mp3";
    const u32 n = rate / 4;
    std::vector<uint8_t> w;
    auto put = [&](u32 v, int bytes) {
        for (int i = 0; i < bytes; i++) w.push_back(uint8_t(v >> (8 * i)));
    };
    w.insert(w.end(), {'R', 'I', 'F', 'F'}), put(36 + n * channels * 2, 4);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}), put(16, 4), put(1, 2), put(channels, 2);
    put(rate, 4), put(rate * channels * 2, 4), put(channels * 2, 2), put(16, 2);
    w.insert(w.end(), {'d', 'a', 't', 'a'}), put(n * channels * 2, 4);
    for (u32 i = 0; i < n * channels; i++)
        put(u32(s16(std::lround(12000 * std::sin(i * 0.07) + ((i % 997) < 20 ? 15000 : 0)))), 2);
    std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(w.data()), w.size());
    const std::string cmd = std::string("lame --quiet ") + options + " " + wav + " " + mp3 + " 2>/dev/null";
    std::vector<uint8_t> out;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream f(mp3, std::ios::binary);
        out.assign(std::istreambuf_iterator<char>(f), {});
    }
    std::remove(wav.c_str()), std::remove(mp3.c_str()), rmdir(dir);
    return out;
}

constexpr size_t kSeedBytes = 2048;
constexpr u32 kMaxFrames = 8;

u32 be32(const uint8_t* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3]; }

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    const struct {
        const char* options;
        u32 rate, channels;
    } kinds[] = {{"-m j -b 128", 44100, 2},
                 {"-m m -b 32 -p", 22050, 1},
                 {"-m s -b 24", 11025, 2},
                 {"-m j -b 24", 8000, 2}};
    for (const auto& k : kinds) {
        auto s = encode(k.options, k.rate, k.channels);
        // A dozen frames or so: every later frame takes the same paths, and short inputs keep the
        // mutations where the decoder reads them.
        if (s.size() > kSeedBytes) s.resize(kSeedBytes);
        if (!s.empty()) seeds.push_back(std::move(s));
    }
    // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, joint stereo: 417 bytes of zero side and main data.
    std::vector<uint8_t> frame(417 * 3, 0);
    for (u32 k = 0; k < 3; k++) std::memcpy(&frame[417 * k], "\xFF\xFB\x90\x44", 4);
    seeds.push_back(frame);
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    const u32 sp = g_sp0;
    std::vector<uint8_t> owned(data, data + size);
    std::vector<uint8_t> raw(2416 + 2 * 4608 + 32, 0);
    const u32 state = (gaddr(raw.data()) + 15) & ~15u;
    const u32 history = (state + 2416 + 15) & ~15u;
    store32(state + 56 + 260, history);
    std::vector<float> planes(2 * 1152);
    u32 outs[2] = {gaddr(planes.data()), gaddr(planes.data() + 1152)};
    size_t pos = 0;
    bool started = false;
    for (u32 frames = 0; pos + 4 <= size && frames < kMaxFrames; frames++) {
        const u32 samples = lo32(f_002a744c(state, be32(&owned[pos]), 0, 0, sp));
        if (samples == 0xFFFFFFFFu) {
            pos++;
            continue;
        }
        const u32 len = ref<u16>(state + 60) + 4u;
        if (pos + len > size) break;
        // The channel count comes from the stream's parameters; here from the frame's mode.
        ref<u8>(state + 56 + 248) = ((owned[pos + 3] >> 6) == 3) ? 1 : 2;
        if (!started) {
            f_002c9f1c(state, gaddr(&owned[pos]), 0, 0, sp);
            started = true;
        }
        store32(state + 56 + 236, gaddr(&owned[pos]));
        f_002e31cc(state, gaddr(outs), 0, 0, sp);
        pos += len;
    }
}
