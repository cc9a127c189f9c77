// Writer of UI resource documents (fonts, text styles, named colours and element layouts) for
// tests, benchmarks and the stand-in asset pack, on the data document writer. A document is
// described as plain data; members left unset are not written, so the reader's defaults apply.
// Colours are given as ARGB, the colour they show on the screen, and stored as they are: the
// loader exchanges red and blue, which gives the word the 2D renderer takes (red in its lowest
// byte) and the UI manager's tables hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/shell/pack_paths.h"
#include "game/ui_toolkit/elements/ui_document_keys.h"
#include "tools/doc_writer.h"

namespace uidocw {

using assetnames::narrow;

// The word the loader makes of a stored colour: red and blue exchanged (its own inverse).
inline uint32_t loaded_colour(uint32_t argb) {
    return ((argb << 16) & 0xFFFFFF) | ((argb >> 16) & 0xFF) | (argb & 0xFF00FF00u);
}

struct Font {
    std::optional<float> size;
    std::string file, spec;
};

struct Style {
    std::string name;
    std::optional<uint32_t> colour;  // ARGB
    std::optional<int32_t> shadow;
    std::optional<uint32_t> shadowColour;  // ARGB
    std::optional<int32_t> shadowOffset;
    std::string caseText;
    std::optional<int32_t> font, linked;
};

struct Colour {
    std::string name;
    uint32_t argb;
};

struct Point {
    std::optional<float> x, y, ax, ay;
};

struct Item {
    std::string type, name;
    std::optional<int32_t> value;
    std::optional<uint8_t> visible;     // a one-byte member
    std::optional<int32_t> visibleInt;  // the same key with another type
    std::string colourName, caseText;
    std::string image, blend, layout, style, align, textKey;
    std::optional<float> width, height;
    std::optional<uint8_t> scroll;
    std::vector<Point> points;
};

struct Layout {
    std::string name;
    std::vector<Item> items;
};

struct Document {
    std::vector<Font> fonts;
    std::vector<Style> styles;
    std::vector<Colour> colours;
    std::vector<Layout> layouts;
};

namespace detail {

using docwriter::Value;
using docwriter::Writer;
using Entries = Writer::Entries;

inline void put_text(Writer& w, Entries& e, const char16_t* key, const std::string& v) {
    if (!v.empty()) e.push_back({narrow(key), w.key_ref(v)});
}
inline void put_int(Entries& e, const char16_t* key, std::optional<int32_t> v) {
    if (v) e.push_back({narrow(key), Writer::s32(*v)});
}
inline void put_float(Entries& e, const char16_t* key, std::optional<float> v) {
    if (v) e.push_back({narrow(key), Writer::f32(*v)});
}
inline void put_byte(Entries& e, const char16_t* key, std::optional<uint8_t> v) {
    if (v) e.push_back({narrow(key), Writer::bytes({*v})});
}
inline Value list(Writer& w, const std::vector<int32_t>& nodes) {
    std::vector<Value> refs;
    for (int32_t n : nodes) refs.push_back(Writer::node(n));
    return Writer::array(w.array_node(docwriter::NODE, 0, refs));
}

}  // namespace detail

// Builds the document's nodes into a writer (whose `file` or `chunks` then give the bytes).
inline void build(docwriter::Writer& w, const Document& d) {
    using namespace detail;
    std::vector<int32_t> fonts, styles, colours, layouts;
    for (const Font& f : d.fonts) {
        Entries e;
        put_float(e, uidoc::kSize, f.size);
        put_text(w, e, uidoc::kFile, f.file);
        put_text(w, e, uidoc::kSpecification, f.spec);
        fonts.push_back(w.map_node(e));
    }
    for (const Style& s : d.styles) {
        Entries e;
        put_text(w, e, uidoc::kName, s.name);
        if (s.colour) put_int(e, uidoc::kColour, int32_t(*s.colour));
        put_int(e, uidoc::kShadow, s.shadow);
        if (s.shadowColour) put_int(e, uidoc::kShadowColour, int32_t(*s.shadowColour));
        put_int(e, uidoc::kShadowOffset, s.shadowOffset);
        put_text(w, e, uidoc::kCase, s.caseText);
        put_int(e, uidoc::kFontIndex, s.font);
        put_int(e, uidoc::kLinkedFont, s.linked);
        styles.push_back(w.map_node(e));
    }
    for (const Colour& c : d.colours) {
        Entries e;
        put_text(w, e, uidoc::kName, c.name);
        put_int(e, uidoc::kValue, int32_t(c.argb));
        colours.push_back(w.map_node(e));
    }
    for (const Layout& l : d.layouts) {
        std::vector<int32_t> items;
        for (const Item& it : l.items) {
            Entries e;
            put_text(w, e, uidoc::kType, it.type);
            put_text(w, e, uidoc::kName, it.name);
            put_int(e, uidoc::kValue, it.value);
            put_byte(e, uidoc::kVisible, it.visible);
            put_int(e, uidoc::kVisible, it.visibleInt);
            put_text(w, e, uidoc::kColourName, it.colourName);
            put_text(w, e, uidoc::kCase, it.caseText);
            put_text(w, e, uidoc::kImage, it.image);
            put_text(w, e, uidoc::kBlend, it.blend);
            put_float(e, uidoc::kWidth, it.width);
            put_float(e, uidoc::kHeight, it.height);
            put_text(w, e, uidoc::kLayout, it.layout);
            put_text(w, e, uidoc::kStyle, it.style);
            put_text(w, e, uidoc::kAlign, it.align);
            put_byte(e, uidoc::kScroll, it.scroll);
            put_text(w, e, uidoc::kTextKey, it.textKey);
            if (!it.points.empty()) {
                std::vector<int32_t> points;
                for (const Point& p : it.points) {
                    Entries pe;
                    put_float(pe, uidoc::kOffsetX, p.x);
                    put_float(pe, uidoc::kOffsetY, p.y);
                    put_float(pe, uidoc::kAnchorX, p.ax);
                    put_float(pe, uidoc::kAnchorY, p.ay);
                    points.push_back(w.map_node(pe));
                }
                e.push_back({narrow(uidoc::kPoints), list(w, points)});
            }
            items.push_back(w.map_node(e));
        }
        Entries e;
        put_text(w, e, uidoc::kName, l.name);
        e.push_back({narrow(uidoc::kItems), list(w, items)});
        layouts.push_back(w.map_node(e));
    }
    Entries root;
    if (!d.fonts.empty()) root.push_back({narrow(uidoc::kFonts), list(w, fonts)});
    if (!d.styles.empty()) root.push_back({narrow(uidoc::kStyles), list(w, styles)});
    if (!d.colours.empty()) root.push_back({narrow(uidoc::kColours), list(w, colours)});
    if (!d.layouts.empty()) root.push_back({narrow(uidoc::kLayouts), list(w, layouts)});
    w.set_root(root);
}

inline docwriter::Bytes write(const Document& d) {
    docwriter::Writer w;
    build(w, d);
    return w.file();
}

// A point at (x, y) with anchors 0.
inline Point at(float x, float y, float ax = 0, float ay = 0) { return {x, y, ax, ay}; }

}  // namespace uidocw
