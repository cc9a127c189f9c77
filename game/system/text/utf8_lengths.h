// Sequence length of a UTF-8 lead byte, as the library's converters read it: 1-4, or 0 for a
// byte that cannot start a sequence (a continuation byte or 0xF8-0xFF).
#pragma once

#include <array>

#include "guest.h"

constexpr std::array<u8, 256> make_utf8_lead_lengths() {
    std::array<u8, 256> t{};
    for (int c = 0; c < 256; c++)
        t[c] = c < 0x80 ? 1 : c < 0xC0 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : 0;
    return t;
}
inline constexpr std::array<u8, 256> k_utf8_lead_length = make_utf8_lead_lengths();
