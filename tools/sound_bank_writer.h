// Writer of sound bank files (the binary file of sound definitions the sound table reads): a
// sequence of records of 32-bit little-endian words and counted, NUL-terminated strings.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace soundbank {

struct Record {
    std::string name;
    std::string follow_up;  // empty: the record names no follow-up sound
    int32_t type = 0;
    int32_t mode3d = 0;
    float value = 0.0f;
    float range = 1000.0f;
    std::vector<std::string> variants;  // sample file names below the sample folder
};

inline void put_word(std::vector<uint8_t>& out, uint32_t w) {
    for (int k = 0; k < 4; k++) out.push_back(uint8_t(w >> (8 * k)));
}

inline void put_string(std::vector<uint8_t>& out, const std::string& s) {
    put_word(out, uint32_t(s.size() + 1));
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

inline std::vector<uint8_t> bank_bytes(const std::vector<Record>& records) {
    std::vector<uint8_t> out;
    for (const Record& r : records) {
        put_string(out, r.name);
        put_string(out, r.follow_up);
        put_word(out, uint32_t(r.type));
        put_word(out, uint32_t(r.mode3d));
        uint32_t bits;
        std::memcpy(&bits, &r.value, 4);
        put_word(out, bits);
        std::memcpy(&bits, &r.range, 4);
        put_word(out, bits);
        put_word(out, uint32_t(r.variants.size()));
        for (const std::string& v : r.variants) put_string(out, v);
    }
    return out;
}

}  // namespace soundbank
