// Helpers of the MP3 decoder tests: short signals written as WAV files, encoded by the MP3
// encoder at test time, and a frame-by-frame decode through the frame decoder.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio_test_util.h"

namespace mp3test {

using namespace audiotest;

inline std::string temp_dir() {
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/cv_mp3_XXXXXX";
        dir = mkdtemp(pattern);
    }
    return dir;
}

inline void put16(std::ofstream& f, u32 v) { f.put(char(v & 255)).put(char(v >> 8)); }
inline void put32(std::ofstream& f, u32 v) { put16(f, v & 0xFFFF), put16(f, v >> 16); }

// 1.2 s of tones, a noise band and clicks (the clicks bring short blocks).
inline void write_wav(const std::string& path, u32 rate, u32 channels) {
    const u32 n = rate * 6 / 5;
    std::ofstream f(path, std::ios::binary);
    f.write("RIFF", 4), put32(f, 36 + n * channels * 2), f.write("WAVEfmt ", 8);
    put32(f, 16), put16(f, 1), put16(f, channels), put32(f, rate), put32(f, rate * channels * 2);
    put16(f, channels * 2), put16(f, 16), f.write("data", 4), put32(f, n * channels * 2);
    u32 seed = 12345;
    for (u32 i = 0; i < n; i++) {
        const double t = double(i) / rate;
        for (u32 c = 0; c < channels; c++) {
            seed = seed * 1103515245u + 12345u;
            const double noise = (double((seed >> 8) & 0xFFFF) / 32768.0 - 1.0) * 0.05;
            double v = 0.3 * std::sin(2 * M_PI * (220.0 + 110 * c) * t) +
                       0.15 * std::sin(2 * M_PI * 1375.0 * t) +
                       noise * (0.5 + 0.5 * std::sin(2 * M_PI * 3 * t));
            if (i % (rate / 4) < 40) v += (i % 2 ? 0.5 : -0.5);
            put16(f, u32(s16(std::lround(std::clamp(v, -1.0, 1.0) * 30000))));
        }
    }
}

inline std::vector<u8> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(f), {});
}

// Encodes the test signal with the given encoder options; empty when the encoder fails.
inline std::vector<u8> encode(const std::string& name, u32 rate, u32 channels, const std::string& options) {
    const std::string wav = temp_dir() + "/" + name + ".wav", mp3 = temp_dir() + "/" + name + ".mp3";
    write_wav(wav, rate, channels);
    const std::string cmd = "lame --quiet --noreplaygain " + options + " " + wav + " " + mp3;
    std::vector<u8> data;
    if (std::system(cmd.c_str()) == 0) data = read_file(mp3);
    std::remove(wav.c_str());
    std::remove(mp3.c_str());
    return data;
}

inline u32 be32_at(const std::vector<u8>& d, size_t i) {
    return (u32(d[i]) << 24) | (u32(d[i + 1]) << 16) | (u32(d[i + 2]) << 8) | d[i + 3];
}

// The MP3 stream decoder state with its synthesis history.
struct Mp3State {
    u8* raw;
    u32 state;
    std::vector<u8> history = std::vector<u8>(2 * 4608 + 16);
    explicit Mp3State(u32 channels) {
        raw = static_cast<u8*>(std::aligned_alloc(16, 2416));
        std::memset(raw, 0, 2416);
        state = gaddr(raw);
        ref<u8>(state + 56 + 248) = u8(channels);
        store32(state + 56 + 260, (gaddr(history.data()) + 15) & ~15u);
    }
    ~Mp3State() { std::free(raw); }
};

// Our planar output of every frame from the first one; the Info/Xing frame is decoded without
// keeping its output, or with `skip_tag` not decoded at all.
inline std::vector<std::vector<float>> our_decode(const std::vector<u8>& mp3, u32 channels, u32* failures,
                                                  bool skip_tag = false) {
    size_t pos = 0;
    if (mp3.size() > 10 && std::memcmp(mp3.data(), "ID3", 3) == 0)
        pos = 10 + ((mp3[6] << 21) | (mp3[7] << 14) | (mp3[8] << 7) | mp3[9]);
    Mp3State s(channels);
    std::vector<std::vector<float>> out(channels);
    bool started = false;
    *failures = 0;
    while (pos + 4 <= mp3.size()) {
        const u32 h = be32_at(mp3, pos);
        const u32 samples = f_002a744c(s.state, h, 0, 0, sp());
        if (samples == 0xFFFFFFFFu) break;
        const u32 len = ref<u16>(s.state + 60) + 4;
        if (pos + len > mp3.size()) break;
        const bool tag = std::search(mp3.begin() + pos, mp3.begin() + pos + len, "Info", "Info" + 4) !=
                             mp3.begin() + pos + len ||
                         std::search(mp3.begin() + pos, mp3.begin() + pos + len, "Xing", "Xing" + 4) !=
                             mp3.begin() + pos + len;
        if (tag && skip_tag) {
            pos += len;
            continue;
        }
        if (!started) {
            EXPECT_EQ(lo32(f_002c9f1c(s.state, gaddr(&mp3[pos]), 0, 0, sp())), 0u);
            started = true;
        }
        store32(s.state + 56 + 236, gaddr(&mp3[pos]));
        std::vector<float> planes[2] = {std::vector<float>(1152), std::vector<float>(1152)};
        u32 outs[2] = {gaddr(planes[0].data()), gaddr(planes[1].data())};
        if (lo32(f_002e31cc(s.state, gaddr(outs), 0, 0, sp())) != 0) ++*failures;
        if (!tag)
            for (u32 c = 0; c < channels; c++)
                out[c].insert(out[c].end(), planes[c].begin(), planes[c].begin() + samples);
        EXPECT_EQ(load32(s.state + 56 + 236), gaddr(&mp3[pos]) + len);
        pos += len;
    }
    return out;
}

}  // namespace mp3test
