// PNG files of screenshots: the pictures the README shows are written by the tests that take them.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace pngfile {

// A PNG file (8-bit RGB, no interlace) of `rgb`: rows of 3 x width bytes from the top.
inline std::string of_rgb(int width, int height, const std::string& rgb) {
    auto be32 = [](std::string& out, uint32_t v) {
        for (int k = 3; k >= 0; k--) out.push_back(char(v >> (8 * k)));
    };
    auto chunk = [&](std::string& out, const char* type, const std::string& data) {
        be32(out, uint32_t(data.size()));
        const std::string body = type + data;
        out += body;
        be32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    std::string raw;
    for (int y = 0; y < height; y++) raw += '\0' + rgb.substr(size_t(3 * y * width), size_t(3 * width));
    uLongf packed_size = compressBound(uLong(raw.size()));
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
              reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9);
    packed.resize(packed_size);
    std::string header;
    be32(header, uint32_t(width));
    be32(header, uint32_t(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string out = "\x89PNG\r\n\x1a\n";
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", "");
    return out;
}

// A PNG file of a binary PPM screenshot (P6, maxval 255); empty when the text is no such file.
inline std::string of_ppm(const std::string& ppm) {
    int width = 0, height = 0, maxval = 0, at = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &at) != 3 || maxval != 255 ||
        width <= 0 || height <= 0)
        return "";
    const size_t from = size_t(at) + 1, size = size_t(width) * size_t(height) * 3;
    if (ppm.size() < from + size) return "";
    return of_rgb(width, height, ppm.substr(from, size));
}

}  // namespace pngfile
