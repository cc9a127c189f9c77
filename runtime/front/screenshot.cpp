// Screenshots as binary PPM files (P6): GL back buffer, rows flipped to top-to-bottom order.
#include "screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "front_sdl.h"
#include "gl/gl_shim.h"

// sdl_shot reads the drawable into a heap buffer, has the rows swapped in place and writes them
// out. The swap runs over h / 2 pairs, so an odd height leaves its middle row alone: with h = 5,
// rows 0 and 4, then 1 and 3 change places.
void ppm_flip_rows(uint8_t* rgb, int w, int h, uint8_t* row) {
    size_t stride = size_t(w) * 3;
    for (int i = 0; i < h / 2; i++) {
        uint8_t* a = rgb + size_t(i) * stride;
        uint8_t* b = rgb + size_t(h - 1 - i) * stride;
        std::memcpy(row, a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row, stride);
    }
}

bool ppm_write(const char* path, int w, int h, const uint8_t* rgb) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    size_t n = size_t(w) * size_t(h) * 3;
    bool ok = std::fwrite(rgb, 1, n, f) == n;
    // Closing comes first in the test, so the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

void sdl_shot(const char* path) {
    if (g_w <= 0 || g_h <= 0 || !dgl_glReadPixels || !dgl_glPixelStorei) return;
    uint64_t bytes = uint64_t(g_w) * uint64_t(g_h) * 3;
    if (bytes > SIZE_MAX / 2) return;
    uint8_t* img = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
    uint8_t* row = static_cast<uint8_t*>(std::malloc(size_t(g_w) * 3));
    if (img && row) {
        // Rows must be packed without padding to fit the buffer: at GL's default alignment of 4, a
        // width of 5 gives 16 bytes a row, not 15.
        dgl_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        dgl_glReadPixels(0, 0, g_w, g_h, GL_RGB, GL_UNSIGNED_BYTE, img);
        ppm_flip_rows(img, g_w, g_h, row);
        ppm_write(path, g_w, g_h, img);
    }
    std::free(img);
    std::free(row);
}
