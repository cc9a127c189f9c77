// A reader of fuzz input bytes for the harnesses that build records field by field: every read
// past the end gives 0, and the float reader maps a few byte values to the values that break
// geometry (NaN, infinities, huge and tiny numbers, a negative zero).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace fuzzbytes {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) v |= uint32_t(byte()) << (8 * i);
        return v;
    }
    bool done() const { return at_ >= size_; }
    // Steps of a quarter from -31 to 31, or one of the special values.
    float real() {
        const uint8_t v = byte();
        switch (v) {
            case 250: return std::numeric_limits<float>::quiet_NaN();
            case 251: return std::numeric_limits<float>::infinity();
            case 252: return -std::numeric_limits<float>::infinity();
            case 253: return 1e30f;
            case 254: return -0.0f;
            case 255: return std::numeric_limits<float>::denorm_min();
            default: return (float(v) - 125.0f) * 0.25f;
        }
    }
    // A text of up to `limit` units: mostly from a small alphabet (so that names repeat and
    // prefixes match), sometimes any unit but 0.
    std::u16string text(size_t limit, const std::u16string& alphabet) {
        const size_t n = byte() % (limit + 1);
        std::u16string s;
        for (size_t i = 0; i < n; i++) {
            const uint8_t c = byte();
            if (c >= 240) {
                const char16_t u = char16_t(word());
                s.push_back(u ? u : u'?');
            } else {
                s.push_back(alphabet[c % alphabet.size()]);
            }
        }
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace fuzzbytes
