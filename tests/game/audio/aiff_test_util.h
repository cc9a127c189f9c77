// Hand-built AIFF bytes for the reader and writer tests and the fuzz harness.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace aifftest {

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes& b, uint32_t v) {
    for (int k = 3; k >= 0; k--) b.push_back(uint8_t(v >> (8 * k)));
}
inline void put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
inline void put_id(Bytes& b, const char* id) {
    for (int k = 0; k < 4; k++) b.push_back(uint8_t(id[k]));
}

// 80-bit extended bytes of a positive whole rate: exponent 16383 + e, mantissa r << (63 - e).
inline Bytes extended(uint32_t rate) {
    Bytes b;
    if (rate == 0) return Bytes(10, 0);
    int e = 31;
    while (!(rate >> e)) e--;
    put16(b, uint16_t(16383 + e));
    put32(b, rate << (31 - e));
    put32(b, 0);
    return b;
}

inline Bytes comm_chunk(uint16_t channels, uint32_t frames, uint16_t bits, const Bytes& rate) {
    Bytes b;
    put_id(b, "COMM");
    put32(b, 18);
    put16(b, channels);
    put32(b, frames);
    put16(b, bits);
    b.insert(b.end(), rate.begin(), rate.end());
    return b;
}

inline Bytes ssnd_header(uint32_t data_bytes, uint32_t offset = 0) {
    Bytes b;
    put_id(b, "SSND");
    put32(b, data_bytes + 8 + offset);
    put32(b, offset);
    put32(b, 0);
    return b;
}

// A complete header: FORM, COMM, optional extra chunks, SSND header (the data follows).
inline Bytes aiff_header(uint16_t channels, uint32_t frames, uint16_t bits, uint32_t rate,
                         const Bytes& extra = {}, uint32_t offset = 0) {
    const uint32_t data = frames * channels * (bits / 8);
    Bytes b;
    put_id(b, "FORM");
    put32(b, uint32_t(4 + 26 + extra.size() + 16 + offset + data));
    put_id(b, "AIFF");
    const Bytes c = comm_chunk(channels, frames, bits, extended(rate));
    b.insert(b.end(), c.begin(), c.end());
    b.insert(b.end(), extra.begin(), extra.end());
    const Bytes s = ssnd_header(data, offset);
    b.insert(b.end(), s.begin(), s.end());
    b.insert(b.end(), offset, 0);
    return b;
}

}  // namespace aifftest
