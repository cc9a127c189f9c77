// Writer of tagged level scenes for the zone culler: an M3G world whose top-level nodes carry the
// culler's name tags. The stock scene has three zones in a row along -z (A, B, C, each a group
// around a flat volume mesh that gives its bounds), an open portal between A and B, a closed one
// between B and C, and one coloured crate in each zone (only the crates cover any area). Every mesh
// has its own vertex count, so that a draw call names the mesh it drew.
#pragma once

#include <string>
#include <vector>

#include "game/camera/culling/cull_tags.h"
#include "tools/m3g_writer.h"

namespace zonescene {

// An ASCII tag as the 8-bit text of an M3G name.
template <unsigned N>
std::string tag(const char16_t (&t)[N]) {
    std::string s;
    for (unsigned i = 0; i + 1 < N; i++) s += char(t[i]);
    return s;
}

// A box of integer corners, in world units.
struct Box {
    int x0, y0, z0, x1, y1, z1;
};

// Vertex counts of the stock scene's meshes (one triangle strip each).
constexpr uint32_t VOLUME_VERTICES = 3;
constexpr uint32_t CRATE_A_VERTICES = 4, CRATE_B_VERTICES = 5, CRATE_C_VERTICES = 6;
constexpr uint32_t PORTAL_AB_VERTICES = 7, PORTAL_BC_VERTICES = 8;

// Colours of the crates (vertex buffer default colour, red in the top byte, alpha lowest).
constexpr uint32_t CRATE_A_RGBA = 0xD02020FFu, CRATE_B_RGBA = 0x20D020FFu, CRATE_C_RGBA = 0x2020D0FFu;

struct Scene {
    m3gw::File file;
    uint32_t appearance = 0;
    std::vector<uint32_t> top;       // the world's children
    std::vector<std::string> names;  // their names, in the same order
    uint32_t world = 0;

    Scene() { appearance = file.add(m3gw::T_APPEARANCE, m3gw::appearance({}, 0, 0, 0, 0, 0, {})); }

    // A mesh of one triangle strip of `vertices` positions whose bounds are the box. A solid mesh
    // shows the box's face towards +z as a quad (its further vertices repeat the far corner); any
    // other mesh alternates between two opposite corners and so covers no area. Its submesh takes
    // `look`, or the scene's shared appearance when `look` is 0.
    uint32_t mesh(const std::string& name, const Box& b, uint32_t vertices, uint32_t rgba, bool solid = false,
                  uint32_t look = 0) {
        std::vector<uint32_t> pos;
        auto put = [&](int x, int y, int z) {
            for (int v : {x, y, z}) pos.push_back(uint32_t(uint16_t(int16_t(v))));
        };
        for (uint32_t i = 0; i < vertices; i++) {
            if (solid && i < 4)
                put(i % 2 ? b.x1 : b.x0, i < 2 ? b.y0 : b.y1, b.z1);
            else if (solid)
                put(b.x0, b.y0, b.z0);
            else if (i % 2)
                put(b.x1, b.y1, b.z1);
            else
                put(b.x0, b.y0, b.z0);
        }
        const uint32_t positions =
            file.add(m3gw::T_VERTEX_ARRAY, m3gw::vertex_array({}, 2, 3, int16_t(vertices), pos));
        const uint32_t vb =
            file.add(m3gw::T_VERTEX_BUFFER, m3gw::vertex_buffer({}, rgba, positions, {0, 0, 0}, 1, 0, 0, {}));
        const uint32_t strip = file.add(m3gw::T_STRIPS, m3gw::strips({}, 0, 0, {}, {vertices}));
        const uint32_t sub = file.add(m3gw::T_SUBMESH, m3gw::submesh({}, strip, look ? look : appearance));
        m3gw::NodeRecord n;
        n.object.name(name);
        return file.add(m3gw::T_MESH, m3gw::mesh(n, vb, {sub}));
    }
    uint32_t group(const std::string& name, const std::vector<uint32_t>& children) {
        m3gw::NodeRecord n;
        n.object.name(name);
        return file.add(m3gw::T_GROUP, m3gw::group(n, children));
    }
    void place(uint32_t node, const std::string& name) {
        top.push_back(node);
        names.push_back(name);
    }
    // A zone: a group named with the zone tag around its volume mesh.
    void zone(const std::string& name, const Box& b) {
        const uint32_t volume = mesh(name + "_volume", b, VOLUME_VERTICES, 0x00000000u);
        const std::string tagged = name + tag(culltags::kZone1);
        place(group(tagged, {volume}), tagged);
    }
    void object(const std::string& name, const Box& b, uint32_t vertices, uint32_t rgba) {
        const std::string tagged = name + tag(culltags::kObject2);
        place(mesh(tagged, b, vertices, rgba, true), tagged);
    }
    void portal(const std::string& name, const Box& b, uint32_t vertices, bool open) {
        const std::string tagged = name + tag(culltags::kPortal) + (open ? tag(culltags::kOpen1) : "");
        place(mesh(tagged, b, vertices, 0x808080FFu), tagged);
    }
    m3gw::Bytes bytes() {
        m3gw::NodeRecord w;
        w.object.name("level");
        world = file.add(m3gw::T_WORLD, m3gw::world(w, top, 0, 0));
        return file.bytes();
    }
};

// The stock scene: zones A (z 10..30), B (z -10..10) and C (z -30..-10), x and y over -10..10 and
// 0..10; a crate in each (B's in the middle, A's and C's to the sides); the portals in the walls between
// them.
inline Scene three_zones() {
    Scene s;
    s.zone("A", {-10, 0, 10, 10, 10, 30});
    s.zone("B", {-10, 0, -10, 10, 10, 10});
    s.zone("C", {-10, 0, -30, 10, 10, -10});
    s.object("crateA", {-4, 1, 19, -2, 3, 21}, CRATE_A_VERTICES, CRATE_A_RGBA);
    s.object("crateB", {-2, 1, -2, 2, 5, 2}, CRATE_B_VERTICES, CRATE_B_RGBA);
    s.object("crateC", {3, 1, -22, 7, 5, -18}, CRATE_C_VERTICES, CRATE_C_RGBA);
    s.portal("doorAB", {-3, 0, 10, 3, 6, 10}, PORTAL_AB_VERTICES, true);
    s.portal("doorBC", {-3, 0, -10, 3, 6, -10}, PORTAL_BC_VERTICES, false);
    return s;
}

}  // namespace zonescene
