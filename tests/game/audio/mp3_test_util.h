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

// MSB-first bit reading and writing for repacking frames into packets.
struct BitIn {
    const u8* p;
    size_t bit = 0;
    u32 read(u32 n) {
        u32 v = 0;
        for (u32 i = 0; i < n; i++, bit++) v = (v << 1) | ((p[bit >> 3] >> (7 - (bit & 7))) & 1);
        return v;
    }
};
struct BitOut {
    std::vector<u8> bytes;
    size_t bit = 0;
    void write(u32 v, u32 n) {
        for (u32 i = n; i-- > 0; bit++) {
            if ((bit & 7) == 0) bytes.push_back(0);
            bytes.back() |= u8(((v >> i) & 1) << (7 - (bit & 7)));
        }
    }
    void copy(BitIn& in, u32 n) {
        for (; n >= 16; n -= 16) write(in.read(16), 16);
        write(in.read(n), n);
    }
};

// Repacks every audio frame of an MP3 file without bit reservoir into one framing-1 packet per
// granule: the granule header byte, the granule index, the granule's side information (with the
// scale-factor sharing flags before granule 1 of MPEG-1) and its main data. The tag frame is
// left out. Returns the packets and the number of granules, or nothing for a file that uses the
// bit reservoir.
inline std::vector<u8> repack(const std::vector<u8>& mp3, u32* granules) {
    size_t pos = 0;
    if (mp3.size() > 10 && std::memcmp(mp3.data(), "ID3", 3) == 0)
        pos = 10 + ((mp3[6] << 21) | (mp3[7] << 14) | (mp3[8] << 7) | mp3[9]);
    std::vector<u8> out;
    *granules = 0;
    bool first = true;
    while (pos + 4 <= mp3.size()) {
        const u32 h = be32_at(mp3, pos);
        if ((h & 0xFFE60000u) != 0xFFE20000u) break;
        const u32 version = (h >> 19) & 3, rate = (h >> 10) & 3, mode = (h >> 6) & 3, ext = (h >> 4) & 3;
        const bool mpeg1 = version == 3, crc = ((h >> 16) & 1) == 0;
        const u32 channels = mode == 3 ? 1 : 2;
        const u32 kbps[2][15] = {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                 {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
        const u32 hz[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
        const u32 length =
            (mpeg1 ? 144000 : 72000) * kbps[mpeg1][(h >> 12) & 15] / hz[version][rate] + ((h >> 9) & 1);
        if (pos + length > mp3.size()) break;
        const u8* frame = &mp3[pos];
        pos += length;
        if (first) {  // the tag frame
            first = false;
            continue;
        }
        BitIn side{frame + 4 + (crc ? 2 : 0)};
        // Main data from earlier frames cannot be repacked.
        if (side.read(mpeg1 ? 9 : 8) != 0) return {};
        side.read(mpeg1 ? (channels == 1 ? 5 : 3) : (channels == 1 ? 1 : 2));
        u32 scfsi[2] = {};
        if (mpeg1)
            for (u32 c = 0; c < channels; c++) scfsi[c] = side.read(4);
        const u32 granule_bits = mpeg1 ? 59 : 63;
        const size_t first_granule = side.bit;
        BitIn main{frame + 4 + (crc ? 2 : 0) +
                   (mpeg1 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17))};
        for (u32 gr = 0; gr < (mpeg1 ? 2u : 1u); gr++) {
            BitOut g;
            g.write((version << 6) | (rate << 4) | (mode << 2) | ext, 8);
            g.write(gr, 1);
            if (mpeg1 && gr == 1)
                for (u32 c = 0; c < channels; c++) g.write(scfsi[c], 4);
            u32 part23[2] = {};
            for (u32 c = 0; c < channels; c++) {
                BitIn info{side.p, first_granule + (gr * channels + c) * granule_bits};
                part23[c] = BitIn(info).read(12);
                g.copy(info, granule_bits);
            }
            for (u32 c = 0; c < channels; c++) g.copy(main, part23[c]);
            const u32 packet = u32(g.bytes.size()) + 2;
            if (packet > 0xFFF) return {};
            out.push_back(u8(((channels == 2) << 6) | (packet >> 8)));
            out.push_back(u8(packet));
            out.insert(out.end(), g.bytes.begin(), g.bytes.end());
            ++*granules;
        }
    }
    return out;
}

}  // namespace mp3test
