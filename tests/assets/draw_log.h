// The 2D draw log a run writes with CV_DRAW_LOG, read back line by line: what each frame drew
// (fills, images and texts) with its box in layout units and its colour word.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace drawlogtest {

struct Drawn {
    int frame = 0;
    std::string kind;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint32_t colour = 0;
    std::string text;
    float mid_y() const { return (y0 + y1) / 2; }
};

inline std::vector<Drawn> read_log(const std::string& path) {
    std::vector<Drawn> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        Drawn d;
        std::string colour;
        if (!(s >> d.frame >> d.kind >> d.x0 >> d.y0 >> d.x1 >> d.y1 >> colour)) continue;
        d.colour = uint32_t(std::strtoul(colour.c_str(), nullptr, 16));
        std::getline(s, d.text);
        if (!d.text.empty() && d.text[0] == ' ') d.text.erase(0, 1);
        out.push_back(d);
    }
    return out;
}

inline std::vector<Drawn> of_frame(const std::vector<Drawn>& all, int frame) {
    std::vector<Drawn> out;
    for (const Drawn& d : all)
        if (d.frame == frame) out.push_back(d);
    return out;
}

// The texts of a frame, quoted, for failure messages.
inline std::string texts(const std::vector<Drawn>& frame) {
    std::string out;
    for (const Drawn& d : frame)
        if (d.kind == "text") out += " \"" + d.text + "\"";
    return out;
}
inline bool shows(const std::vector<Drawn>& frame, const std::string& text) {
    for (const Drawn& d : frame)
        if (d.kind == "text" && d.text == text) return true;
    return false;
}

// The draw log's colour word of an ARGB colour (red in the lowest byte).
inline uint32_t word(uint32_t argb) {
    return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFFu) | (argb & 0xFFu) << 16;
}

}  // namespace drawlogtest
