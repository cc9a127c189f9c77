// Glyph shapes of text-described faces drawn as coverage: the curve records of a GlyphShape read
// as one closed outline of cubic path segments and filled (non-zero winding) into 8-bit coverage
// rows, the same kind of rows the painter draws grey glyphs into.
//
// What a shape means: each 24-byte record holds three points (x, y pairs of 32-bit floats, in
// pixels from the glyph origin, y up) and is the cubic segment from the previous record's end
// through its first two points to its third; the first record starts where the last one ends,
// which closes the outline. The glyph's bitmap box is the one its metrics give (its top-left
// corner at (left, top) from the origin). Anything else has no known meaning and draws nothing:
// a shape without records, a shape that carries 16-bit values, a point that is not a finite
// number or lies far outside any glyph, an outline too long or a box too large to be a glyph.
// Long outlines are drawn with fewer straight pieces per segment, so the work stays bounded.
#include <algorithm>
#include <cmath>

#include "game/text/described_fonts.h"
#include "game/text/path_segment.h"
#include "protos.h"

using namespace textengine;

namespace {

constexpr u32 CURVE_WORDS = 6;
constexpr u32 MOST_RECORDS = 4096;
constexpr u32 MOST_SIDE = 2048;  // columns or rows
constexpr u32 MOST_PIXELS = 1u << 20;
constexpr float FARTHEST = 32768.0f;  // pixels from the origin
constexpr int SUBROWS = 4;            // coverage samples per pixel row
constexpr u32 MOST_STEPS = 32;        // straight pieces per segment
constexpr u32 MOST_EDGES = 8192;      // straight pieces per outline, at least one per segment

struct Point {
    float x, y;
};

struct Edge {
    Point a, b;  // in bitmap pixels, y down
};

bool usable(float v) { return std::isfinite(v) && std::fabs(v) <= FARTHEST; }

float distance(Point p, Point q) { return std::hypot(q.x - p.x, q.y - p.y); }

// The points of one segment at even parameter steps, through the engine's path segment
// evaluation; the last is the segment's end.
void flatten(Point start, const float* record, u32 most_steps, std::vector<Point>& out, u32 sp) {
    PathSegment s{};
    s.points[0] = start.x;
    s.points[1] = start.y;
    std::copy(record, record + CURVE_WORDS, s.points + 2);
    const Point p1{record[0], record[1]}, p2{record[2], record[3]}, p3{record[4], record[5]};
    const float polygon = distance(start, p1) + distance(p1, p2) + distance(p2, p3);
    const u32 steps = std::clamp<u32>(u32(std::ceil(std::sqrt(polygon) * 2.0f)), 1, most_steps);
    for (u32 k = 1; k <= steps; k++) {
        f_0038cd04(gaddr(&s), fbits(float(k) / float(steps)), 0, 0, sp);
        float at[2], angle;
        f_003a20a0(gaddr(&s), gaddr(at), gaddr(&angle), 0, sp);
        out.push_back({at[0], at[1]});
    }
}

// Adds weight w for the part of [xa, xb) that falls on each pixel of a row.
void add_span(std::vector<float>& row, float xa, float xb, float w) {
    const float width = float(row.size());
    xa = std::max(xa, 0.0f);
    xb = std::min(xb, width);
    if (!(xb > xa)) return;
    const u32 ia = u32(xa), ib = u32(xb);
    if (ia == ib) {
        row[ia] += (xb - xa) * w;
        return;
    }
    row[ia] += (float(ia + 1) - xa) * w;
    for (u32 i = ia + 1; i < ib; i++) row[i] += w;
    if (ib < row.size()) row[ib] += (xb - float(ib)) * w;
}

float top_of(const Edge& e) { return std::min(e.a.y, e.b.y); }
float bottom_of(const Edge& e) { return std::max(e.a.y, e.b.y); }

// Rows top to bottom; each row looks only at the edges that reach into it.
void fill(std::vector<Edge> edges, u32 width, u32 rows, std::vector<u8>& out) {
    std::sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) { return top_of(p) < top_of(q); });
    std::vector<float> row(width);
    std::vector<std::pair<float, int>> crossings;
    std::vector<const Edge*> active;
    size_t next = 0;
    for (u32 r = 0; r < rows; r++) {
        while (next < edges.size() && top_of(edges[next]) < float(r + 1)) active.push_back(&edges[next++]);
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [&](const Edge* e) { return bottom_of(*e) <= float(r); }),
                     active.end());
        std::fill(row.begin(), row.end(), 0.0f);
        for (int k = 0; k < SUBROWS; k++) {
            const float y = float(r) + (float(k) + 0.5f) / float(SUBROWS);
            crossings.clear();
            for (const Edge* edge : active) {
                const Edge& e = *edge;
                const bool down = e.a.y <= y && y < e.b.y, up = e.b.y <= y && y < e.a.y;
                if (!down && !up) continue;
                const float x = e.a.x + (y - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y);
                crossings.push_back({x, down ? 1 : -1});
            }
            std::sort(crossings.begin(), crossings.end());
            int winding = 0;
            for (size_t i = 0; i + 1 < crossings.size(); i++) {
                winding += crossings[i].second;
                if (winding != 0)
                    add_span(row, crossings[i].first, crossings[i + 1].first, 1.0f / float(SUBROWS));
            }
        }
        for (u32 c = 0; c < width; c++)
            out[size_t(r) * width + c] = u8(std::lround(std::min(row[c], 1.0f) * 255.0f));
    }
}

}  // namespace

namespace describe {

bool shape_coverage(u32 shape, const GlyphMetrics& m, u32 width, u32 rows, std::vector<u8>& out, u32 sp) {
    const GlyphShape& s = ref<GlyphShape>(shape);
    const u32 records = (s.curves.end - s.curves.begin) / (4 * CURVE_WORDS);
    if (!s.curves.begin || records == 0 || records > MOST_RECORDS) return false;
    if (s.values.end != s.values.begin) return false;
    if (width == 0 || rows == 0 || width > MOST_SIDE || rows > MOST_SIDE || width * rows > MOST_PIXELS)
        return false;
    if (!usable(m.left) || !usable(m.top)) return false;
    const float* words = ptr<const float>(s.curves.begin);
    for (u32 i = 0; i < records * CURVE_WORDS; i++)
        if (!usable(words[i])) return false;

    std::vector<Point> outline;
    Point pen{words[records * CURVE_WORDS - 2], words[records * CURVE_WORDS - 1]};
    outline.push_back(pen);
    const u32 most_steps = std::clamp<u32>(MOST_EDGES / records, 1, MOST_STEPS);
    for (u32 i = 0; i < records; i++) {
        flatten(pen, words + i * CURVE_WORDS, most_steps, outline, sp);
        pen = outline.back();
    }
    std::vector<Edge> edges;
    for (size_t i = 0; i + 1 < outline.size(); i++) {
        const Point a{outline[i].x - m.left, m.top - outline[i].y};
        const Point b{outline[i + 1].x - m.left, m.top - outline[i + 1].y};
        if (a.y != b.y) edges.push_back({a, b});
    }
    out.assign(size_t(width) * rows, 0);
    fill(edges, width, rows, out);
    return true;
}

}  // namespace describe
