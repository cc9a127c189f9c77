// Writer of a small test level scene: a group named after the level holding a drawn floor quad and
// three collision nodes named by the level-art rule ("c_" ... "_col"), each a group around a mesh
// whose bounds give the box: the ground slab under the floor, a wall across the far end and a
// block standing on the floor. The collision meshes are degenerate strips that cover no area, so
// only the floor shows when the level is drawn. Beside the scene, the level's data document places
// the entities of the fixture world on it.
#pragma once

#include <string>
#include <vector>

#include "tools/level_docs_writer.h"
#include "tools/m3g_writer.h"

namespace fixturelevel {

struct Box {
    int x0, y0, z0, x1, y1, z1;
};

// The level's geometry, in level units (y up).
constexpr Box FLOOR = {-20, 0, -20, 20, 0, 20};
constexpr Box GROUND = {-20, -1, -20, 20, 0, 20};  // top face on the floor's plane
constexpr Box WALL = {-20, 0, -21, 20, 6, -20};    // its front face at z = -20
constexpr Box BLOCK = {4, 0, 4, 6, 2, 6};
constexpr int COLLISION_NODES = 3;

// The floor's colour (vertex buffer default colour: red in the top byte, alpha lowest).
constexpr uint32_t FLOOR_RGBA = 0x30B040FFu;

struct Options {
    std::string name = "forest";
    bool collision = true;         // the three collision nodes
    uint32_t floor_first_index = 0;  // the first vertex of the floor's strip (4 vertices)
    bool floor_submesh = true;       // false: the floor's only submesh entry is empty
    uint8_t floor_components = 3;    // components of the floor's positions (2: no y, 4: an extra 0)
    std::vector<Box> extra_boxes;  // further collision nodes "c_extra<i>_col"
};

inline uint32_t position_word(int v) { return uint32_t(uint16_t(int16_t(v))); }

// The level's file bytes.
inline m3gw::Bytes level(const Options& o = {}) {
    m3gw::File file;
    const uint32_t appearance = file.add(m3gw::T_APPEARANCE, m3gw::appearance({}, 0, 0, 0, 0, 0, {}));
    // A mesh of one strip over the given positions (three words each).
    auto mesh = [&](const std::string& name, const std::vector<int>& xyz, uint32_t rgba, uint32_t first = 0,
                    bool with_submesh = true, uint8_t components = 3) {
        std::vector<uint32_t> words;
        for (size_t i = 0; i < xyz.size(); i++) {
            if (components == 2 && i % 3 == 1) continue;
            words.push_back(position_word(xyz[i]));
            if (components == 4 && i % 3 == 2) words.push_back(0);
        }
        const int16_t n = int16_t(xyz.size() / 3);
        const uint32_t positions =
            file.add(m3gw::T_VERTEX_ARRAY, m3gw::vertex_array({}, 2, components, n, words));
        const uint32_t vb =
            file.add(m3gw::T_VERTEX_BUFFER, m3gw::vertex_buffer({}, rgba, positions, {0, 0, 0}, 1, 0, 0, {}));
        const uint32_t strip = file.add(m3gw::T_STRIPS, m3gw::strips({}, 0, first, {}, {uint32_t(n)}));
        const uint32_t sub = file.add(m3gw::T_SUBMESH, m3gw::submesh({}, strip, appearance));
        m3gw::NodeRecord r;
        r.object.name(name);
        return file.add(m3gw::T_MESH, m3gw::mesh(r, vb, {with_submesh ? sub : 0u}));
    };
    auto group = [&](const std::string& name, const std::vector<uint32_t>& children) {
        m3gw::NodeRecord r;
        r.object.name(name);
        return file.add(m3gw::T_GROUP, m3gw::group(r, children));
    };
    // A collision node: its mesh alternates between the box's corners.
    auto collision = [&](const std::string& name, const Box& b) {
        const uint32_t m = mesh(name + "_mesh", {b.x0, b.y0, b.z0, b.x1, b.y1, b.z1, b.x0, b.y0, b.z0},
                                0xFFFFFFFFu);
        return group("c_" + name + "_col", {m});
    };
    const Box& f = FLOOR;
    // Seen from above, the strip's first triangle winds counter-clockwise.
    const uint32_t floor = mesh("floor", {f.x0, 0, f.z1, f.x1, 0, f.z1, f.x0, 0, f.z0, f.x1, 0, f.z0}, FLOOR_RGBA,
                                o.floor_first_index, o.floor_submesh, o.floor_components);
    std::vector<uint32_t> children = {floor};
    if (o.collision)
        for (uint32_t c : {collision("ground", GROUND), collision("wall", WALL), collision("block", BLOCK)})
            children.push_back(c);
    for (size_t i = 0; i < o.extra_boxes.size(); i++)
        children.push_back(collision("extra" + std::to_string(i), o.extra_boxes[i]));
    group(o.name, children);
    return file.bytes();
}

// ---- the placements ----

// A named spot of the level's data document (its yaw in the document's degrees).
struct Spot {
    const char* name;
    float x, y, z, yaw;
};

// A crate's spot over the open floor (clear of the block), a watcher facing the wall with one
// spot hidden behind the wall and one in plain view beside it, and a spot above the block.
constexpr Spot DROP{"spot_drop", 1, 4, 1, 0};
constexpr Spot WATCHER{"spot_watcher", 0, 1, -12, 0};
constexpr Spot HIDDEN{"spot_hidden", 0, 1, -30, 0};
constexpr Spot IN_VIEW{"spot_in_view", 10, 1, -12, 0};
constexpr Spot ON_BLOCK{"spot_on_block", 5, 3.5f, 5, 30};
inline const std::vector<Spot>& spots() {
    static const std::vector<Spot> all = {DROP, WATCHER, HIDDEN, IN_VIEW, ON_BLOCK};
    return all;
}

// The level's data document: one element per spot, its placement at the spot.
inline m3gw::Bytes data_document() {
    std::vector<leveldocs::Element> elements;
    for (const Spot& s : spots()) elements.push_back({s.name, "", {leveldocs::placement(s.x, s.y, s.z, s.yaw)}});
    return leveldocs::data_document(elements);
}

}  // namespace fixturelevel
