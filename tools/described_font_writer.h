// Writer of the description files of the two described font kinds, for tests, fuzz seeds and the
// stand-in asset pack: a text-described font (one file with its description, metric values, glyph
// metrics, character map and binary glyph shape blocks) and a page-described font (a description
// of glyph rectangles on image pages with kerning pairs and the character map; the page images
// are separate files). Lists are written a few items per line, continued with a trailing comma.
// `extra` lines are written as they are (damaged or unusual lines for tests).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/text/font_vocabulary.h"

namespace fontwriter {

// What both kinds describe.
struct Common {
    std::string family = "Stand-in Sans";
    double size = 16;
    std::string style = "regular";
    double weight = 400;
    double stretch = 1;
    std::string rendering = "grey";
    std::string classification = "sans";
    std::string spacing = "proportional";
    std::array<double, fontvocab::METRIC_COUNT> metrics{};
    unsigned itemsPerLine = 4;
    std::vector<std::string> extra;
};

inline std::string number(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

inline void attribute(std::string& out, const char* name, const std::string& value) {
    out += name;
    out += ": ";
    out += value;
    out += '\n';
}

inline void common_lines(std::string& out, const Common& c) {
    const char* const* n = fontvocab::COMMON_NAMES;
    attribute(out, n[0], c.family);
    attribute(out, n[1], number(c.size));
    attribute(out, n[2], c.style);
    attribute(out, n[3], number(c.weight));
    attribute(out, n[4], number(c.stretch));
    attribute(out, n[5], c.rendering);
    attribute(out, n[6], c.classification);
    attribute(out, n[7], c.spacing);
    for (unsigned i = 0; i < fontvocab::METRIC_COUNT; i++)
        attribute(out, n[fontvocab::METRIC_FIRST + i], number(c.metrics[i]));
}

// "name: <count> item, item,\nitem, item\n": the first word is the item count.
inline void list(std::string& out, const char* name, const std::vector<std::string>& items,
                 unsigned perLine) {
    if (items.empty()) return;
    out += name;
    out += ": " + std::to_string(items.size()) + " ";
    for (size_t i = 0; i < items.size(); i++) {
        out += items[i];
        if (i + 1 == items.size()) break;
        out += ',';
        out += (i + 1) % perLine == 0 ? "\n" : " ";
    }
    out += '\n';
}

struct CharItem {
    uint16_t code, glyph;
};

// ---- kind 4 ----

struct MetricItem {
    uint16_t glyph;
    float width, height, left, top, advance;
};

struct Shape {
    uint16_t glyph;
    std::vector<std::array<uint32_t, 6>> curves;
    std::vector<uint16_t> values;
};

// A curve record the engine draws: the cubic from the previous record's end through (x1, y1) and
// (x2, y2) to (x3, y3), as the bits of 32-bit floats (pixels from the glyph origin, y up).
inline std::array<uint32_t, 6> curve(float x1, float y1, float x2, float y2, float x3, float y3) {
    const float v[6] = {x1, y1, x2, y2, x3, y3};
    std::array<uint32_t, 6> out{};
    std::memcpy(out.data(), v, sizeof v);
    return out;
}
// A straight piece from (x0, y0) to (x, y): a cubic with its control points on the line.
inline std::array<uint32_t, 6> line(float x0, float y0, float x, float y) {
    return curve(x0 + (x - x0) / 3, y0 + (y - y0) / 3, x0 + 2 * (x - x0) / 3, y0 + 2 * (y - y0) / 3, x, y);
}

// A binary value: TAB, the length in eight bytes, the bytes.
inline std::string binary_line(const std::string& bytes) {
    char length[16];
    std::snprintf(length, sizeof length, "%8u", unsigned(bytes.size()));
    return std::string(1, fontvocab::BINARY_MARK) + length + bytes;
}

inline std::string shape_block(const Shape& s) {
    std::string b = std::string(fontvocab::SHAPE) + std::to_string(s.glyph) + ": " +
                    std::to_string(s.curves.size()) + " " + std::to_string(s.values.size()) + ",";
    for (const auto& c : s.curves)
        for (uint32_t w : c)
            for (int k = 3; k >= 0; k--) b += char((w >> (8 * k)) & 0xFF);
    for (uint16_t v : s.values) {
        b += char(v >> 8);
        b += char(v & 0xFF);
    }
    return binary_line(b);
}

struct TextFont : Common {
    std::vector<MetricItem> glyphs;
    std::vector<CharItem> chars;
    std::vector<Shape> shapes;

    std::string build() const {
        std::string out;
        common_lines(out, *this);
        std::vector<std::string> items;
        for (const MetricItem& g : glyphs)
            items.push_back(std::to_string(g.glyph) + " " + number(g.width) + " " + number(g.height) + " " +
                            number(g.left) + " " + number(g.top) + " " + number(g.advance));
        list(out, fontvocab::GLYPHS, items, itemsPerLine);
        items.clear();
        for (const CharItem& c : chars)
            items.push_back(std::to_string(c.code) + " " + std::to_string(c.glyph));
        list(out, fontvocab::CHARS, items, itemsPerLine);
        for (const Shape& s : shapes) out += shape_block(s) + "\n";
        for (const std::string& e : extra) out += e + "\n";
        return out;
    }
};

// ---- kind 1 ----

struct PageGlyphItem {
    uint16_t code;
    int page, x, y;
    float width, height, left, top, advance;
};

struct KerningItem {
    uint16_t first, second;
    float x, y;
};

struct Page {
    unsigned size;
    std::string file;
};

struct PageFont : Common {
    std::vector<PageGlyphItem> glyphs;
    std::vector<KerningItem> kerning;
    std::vector<CharItem> chars;
    std::vector<Page> pages;

    std::string build() const {
        std::string out;
        common_lines(out, *this);
        for (size_t i = 0; i < pages.size(); i++)
            out += std::string(fontvocab::PAGE) + std::to_string(i) + ": " + std::to_string(i) + " " +
                   std::to_string(pages[i].size) + " raw " + pages[i].file + "\n";
        std::vector<std::string> items;
        for (const PageGlyphItem& g : glyphs)
            items.push_back(std::to_string(g.code) + " " + std::to_string(g.page) + " " +
                            std::to_string(g.x) + " " + std::to_string(g.y) + " " + number(g.width) + " " +
                            number(g.height) + " " + number(g.left) + " " + number(g.top) + " " +
                            number(g.advance));
        list(out, fontvocab::GLYPHS, items, itemsPerLine);
        items.clear();
        for (const KerningItem& k : kerning)
            items.push_back(std::to_string(k.first) + " " + std::to_string(k.second) + " " + number(k.x) +
                            " " + number(k.y));
        list(out, fontvocab::KERNING, items, itemsPerLine);
        items.clear();
        for (const CharItem& c : chars)
            items.push_back(std::to_string(c.code) + " " + std::to_string(c.glyph));
        list(out, fontvocab::CHARS, items, itemsPerLine);
        for (const std::string& e : extra) out += e + "\n";
        return out;
    }
};

}  // namespace fontwriter
