// The vocabulary of the description files of the two described font kinds: attribute names,
// the words searched in values, the separator bytes, line prefixes and item formats. The engine's
// readers and the writer of stand-in description files (tools/described_font_writer.h) share it.
#pragma once

namespace fontvocab {
// Attributes shared by both kinds, in the order the readers test them: family name, size, style,
// weight, fourth value, rendering depth, name-word flag, fixed-pitch flag, then the thirteen metric
// values (metrics block entries 2 to 14).
inline constexpr const char* COMMON_NAMES[] = {
    "family",  "size",    "style",    "weight",   "stretch",  "rendering", "class",
    "spacing", "metric2", "metric3",  "metric4",  "metric5",  "metric6",   "metric7",
    "metric8", "metric9", "metric10", "metric11", "metric12", "metric13",  "metric14"};
constexpr unsigned COMMON_COUNT = 21, METRIC_FIRST = 8, METRIC_COUNT = 13;
// The lists: glyph metrics and characters of kind 4; glyphs, kerning and characters of kind 1.
inline constexpr char GLYPHS[] = "glyphs";
inline constexpr char KERNING[] = "kerning";
inline constexpr char CHARS[] = "chars";
// Words searched in the values (case of A to Z ignored).
inline constexpr char ITALIC[] = "italic";
inline constexpr char OBLIQUE[] = "oblique";
inline constexpr char GREY[] = "grey";
inline constexpr char SANS[] = "sans";
inline constexpr char PROPORTIONAL[] = "proportional";
// Bytes skipped between a colon and its value (besides blanks).
inline constexpr char SEPARATORS[] = " \t=";
// Line prefixes: a glyph shape block of kind 4 (five bytes) and a page of kind 1.
inline constexpr char SHAPE[] = "shape";
inline constexpr char PAGE[] = "page";
// Item formats.
inline constexpr char CHAR_ITEM[] = "%u %u";                             // code unit, glyph
inline constexpr char METRIC_ITEM[] = "%u %f %f %f %f %f";               // glyph, five floats
inline constexpr char PAGE_GLYPH_ITEM[] = "%u %d %d %d %f %f %f %f %f";  // code, page, x, y, five
inline constexpr char KERNING_ITEM[] = "%u %u %f %f";                    // first, second, x, y
inline constexpr char SHAPE_HEADER[] = "%u %u";                          // curve records, values
inline constexpr char PAGE_SIZE_ITEM[] = "%*d %u";                       // page number, size
// A binary value: a TAB, then its length in 8 decimal bytes, then the bytes.
constexpr char BINARY_MARK = '\t';
constexpr unsigned BINARY_LENGTH_DIGITS = 8;
// Page scale and texture coordinates: this constant over the page size.
constexpr float PAGE_SCALE_UNIT = 1.0f;
}  // namespace fontvocab
