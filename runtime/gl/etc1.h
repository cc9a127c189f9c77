// ETC1 texture decoding (OES_compressed_ETC1_RGB8_texture) into 8-bit RGB.
#pragma once

#include <cstdint>

constexpr uint32_t ETC1_BLOCK_BYTES = 8;

// Decodes one 8-byte block into 16 texels of R, G, B; texel (x, y) is entry 4 y + x.
void etc1_block(const uint8_t* block, uint8_t out[48]);
// Decodes ceil(width/4) x ceil(height/4) consecutive blocks into a newly allocated
// width x height x 3 image (rows of width x 3 bytes, top row first), or null when the
// allocation fails. The caller frees it with free().
uint8_t* etc1_decode(const uint8_t* data, uint32_t width, uint32_t height);
// Bytes of ETC1 data a width x height image takes.
uint64_t etc1_data_size(uint32_t width, uint32_t height);
