// Screenshots: the frame just drawn, read from the GL back buffer and written as binary PPM.
#pragma once

#include <cstdint>

// Writes the current drawable (g_w x g_h) to `path`; failures are silent.
void sdl_shot(const char* path);

// GL rows come bottom-up: swaps row i with row h - 1 - i through the row buffer.
void ppm_flip_rows(uint8_t* rgb, int w, int h, uint8_t* row);
// "P6\n<w> <h>\n255\n" and the pixels; false when the file cannot be written.
bool ppm_write(const char* path, int w, int h, const uint8_t* rgb);
