// ETC1 block and image decoding. A block is 64 bits, big-endian: two base colours (individual
// 4:4:4 pairs or a 5:5:5 colour with a 3-bit signed delta), two 3-bit modifier-table
// codewords, a flip bit choosing 2x4 or 4x2 sub-blocks, and a 2-bit modifier index per texel.
#include "gl/etc1.h"

#include <cstdlib>
#include <cstring>

namespace {

const int MODIFIERS[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};

uint8_t clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }
int expand5(int v) { return (v << 3) | (v >> 2); }

// The two base colours of a block, 8 bits per channel.
void base_colours(const uint8_t* b, int c1[3], int c2[3]) {
    bool differential = b[3] & 2;
    for (int ch = 0; ch < 3; ch++) {
        if (!differential) {
            c1[ch] = (b[ch] >> 4) * 17;
            c2[ch] = (b[ch] & 15) * 17;
            continue;
        }
        int v = b[ch] >> 3;
        int delta = b[ch] & 7;
        if (delta >= 4) delta -= 8;
        int v2 = v + delta;
        v2 = v2 < 0 ? 0 : v2 > 31 ? 31 : v2;  // outside the format's range: clamped, not wrapped
        c1[ch] = expand5(v);
        c2[ch] = expand5(v2);
    }
}

}  // namespace

void etc1_block(const uint8_t* b, uint8_t out[48]) {
    int c1[3], c2[3];
    base_colours(b, c1, c2);
    int cw1 = (b[3] >> 5) & 7, cw2 = (b[3] >> 2) & 7;
    bool flip = b[3] & 1;
    unsigned msb = (unsigned(b[4]) << 8) | b[5];
    unsigned lsb = (unsigned(b[6]) << 8) | b[7];
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            bool second = flip ? y >= 2 : x >= 2;
            const int* base = second ? c2 : c1;
            const int* pair = MODIFIERS[second ? cw2 : cw1];
            int bit = x * 4 + y;
            int index = int(((msb >> bit) & 1) * 2 + ((lsb >> bit) & 1));
            int mod = index & 1 ? pair[1] : pair[0];
            if (index & 2) mod = -mod;
            uint8_t* t = out + 3 * (y * 4 + x);
            for (int ch = 0; ch < 3; ch++) t[ch] = clamp255(base[ch] + mod);
        }
    }
}

uint64_t etc1_data_size(uint32_t width, uint32_t height) {
    return ((uint64_t(width) + 3) / 4) * ((uint64_t(height) + 3) / 4) * ETC1_BLOCK_BYTES;
}

uint8_t* etc1_decode(const uint8_t* data, uint32_t width, uint32_t height) {
    uint64_t bytes = uint64_t(width) * height * 3;
    if (bytes > SIZE_MAX) return nullptr;
    uint8_t* image = static_cast<uint8_t*>(std::malloc(bytes ? size_t(bytes) : 1));
    if (!image) return nullptr;
    uint32_t bw = uint32_t((uint64_t(width) + 3) / 4), bh = uint32_t((uint64_t(height) + 3) / 4);
    uint8_t texels[48];
    for (uint32_t by = 0; by < bh; by++) {
        for (uint32_t bx = 0; bx < bw; bx++, data += ETC1_BLOCK_BYTES) {
            etc1_block(data, texels);
            for (uint32_t y = 0; y < 4 && 4 * by + y < height; y++) {
                uint32_t cols = width - 4 * bx < 4 ? width - 4 * bx : 4;
                std::memcpy(image + (size_t(4 * by + y) * width + 4 * bx) * 3, texels + 12 * y, cols * 3);
            }
        }
    }
    return image;
}
