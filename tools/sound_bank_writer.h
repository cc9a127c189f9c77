// Writer of sound bank files: a sequence of records, one per sound, each with its name, the name
// of the sound that follows it, its type, 3D mode, value and range, and the file names of its
// variants. Integers and floats are 32-bit little-endian; every string is stored as its byte count
// (the terminating NUL included) followed by its bytes and the NUL. Also a small writer of 16-bit
// PCM AIFF sample files for the banks' variants.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace soundbank {

using Bytes = std::vector<uint8_t>;

struct Sound {
    std::string name;
    std::string follow_up;  // empty: none
    int32_t type = 0;       // 2 = chained sound
    int32_t mode = 1;       // 3D mode: 0 or less non-positional, 2 attenuation and pan, else pan only
    float value = 1.0f;
    float range = 100.0f;
    std::vector<std::string> variants;  // sample file names
};

inline void put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}
inline void put_float(Bytes& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(out, v);
}
inline void put_string(Bytes& out, const std::string& s) {
    put32(out, uint32_t(s.size() + 1));
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

inline Bytes record(const Sound& s) {
    Bytes out;
    put_string(out, s.name);
    put_string(out, s.follow_up);
    put32(out, uint32_t(s.type));
    put32(out, uint32_t(s.mode));
    put_float(out, s.value);
    put_float(out, s.range);
    put32(out, uint32_t(s.variants.size()));
    for (const std::string& v : s.variants) put_string(out, v);
    return out;
}

inline Bytes write(const std::vector<Sound>& sounds) {
    Bytes out;
    for (const Sound& s : sounds) {
        const Bytes r = record(s);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// ---- AIFF samples ----

inline void put_be32(Bytes& out, uint32_t v) {
    for (int i = 3; i >= 0; i--) out.push_back(uint8_t(v >> (8 * i)));
}
inline void put_be16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
// An integral rate as an 80-bit IEEE extended number, big-endian.
inline void put_extended(Bytes& out, uint32_t rate) {
    int exponent = 16383 + 63;
    uint64_t mantissa = rate;
    if (rate == 0) {
        for (int i = 0; i < 10; i++) out.push_back(0);
        return;
    }
    while (!(mantissa & (uint64_t(1) << 63))) {
        mantissa <<= 1;
        exponent--;
    }
    put_be16(out, uint16_t(exponent));
    for (int i = 7; i >= 0; i--) out.push_back(uint8_t(mantissa >> (8 * i)));
}

// Mono or multi-channel 16-bit PCM frames (interleaved) as an AIFF file.
inline Bytes aiff(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples) {
    const uint32_t frames = channels ? uint32_t(samples.size() / channels) : 0;
    const uint32_t data = frames * channels * 2;
    Bytes out = {'F', 'O', 'R', 'M'};
    put_be32(out, 4 + (8 + 18) + (8 + 8 + data));
    out.insert(out.end(), {'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M'});
    put_be32(out, 18);
    put_be16(out, channels);
    put_be32(out, frames);
    put_be16(out, 16);
    put_extended(out, rate);
    out.insert(out.end(), {'S', 'S', 'N', 'D'});
    put_be32(out, 8 + data);
    put_be32(out, 0);  // offset
    put_be32(out, 0);  // block size
    for (uint32_t i = 0; i < frames * channels; i++) put_be16(out, uint16_t(samples[i]));
    return out;
}

// A sine tone that fades out over its length.
inline std::vector<int16_t> tone(uint32_t rate, float hz, float seconds, float level = 0.5f) {
    const uint32_t n = uint32_t(float(rate) * seconds);
    std::vector<int16_t> out(n);
    for (uint32_t i = 0; i < n; i++) {
        const float fade = 1.0f - float(i) / float(n);
        out[i] = int16_t(
            std::lround(32767.0f * level * fade * std::sin(6.2831853f * hz * float(i) / float(rate))));
    }
    return out;
}

}  // namespace soundbank
