// The stand-in pack's levels after the first: each a room to walk through, its own scene (a floor
// and walls that collide, one zone) and data document (the player's start, the room's geometry,
// a zone that ends the level at its far end, two waypoints and the checkpoint chain's start). The
// registry's order leads from the first level into them and from one into the next; the last ends
// the game's levels.
#pragma once

#include <string>
#include <vector>

#include "tools/level_docs_writer.h"
#include "tools/standin_level.h"
#include "tools/zone_scene_writer.h"

namespace standin_small_level {

namespace ld = leveldocs;
namespace sl = standin_level;
using Bytes = std::vector<uint8_t>;

// A room: its level's registry name, how far it runs along -z from the start, how wide it is, its
// colours, the title the text table gives the level, and the message its start shows on the
// world message band: that the level before is done, and where this one's way out is.
struct Room {
    std::string level;
    int length, half_width;
    uint32_t floor_rgba, wall_rgba;
    std::string title, goal;
};
inline std::vector<Room> rooms() {
    return {{"level02", 18, 4, 0x405870FFu, 0x706858FFu, "The docks",
             "The hall is behind you. The way on is at the far end of the docks"},
            {ld::narrow(levelkeys::kFinalLevel), 12, 5, 0x504038FFu, 0x605048FFu, "Under the hill",
             "The docks are behind you. The way out is at the far end, under the hill"}};
}
// The text key of the room's start message.
inline std::string goal_key(const Room& r) { return r.level + "_goal_end"; }
inline const Room* room_of(const std::string& level) {
    static const std::vector<Room> all = rooms();
    for (const Room& r : all)
        if (r.level == level) return &r;
    return nullptr;
}

// The room's boxes: the floor from behind the start to the far end, the side walls along it and
// the end walls that close it; the zone around all of it; the end zone across the far end.
inline zonescene::Box floor_of(const Room& r) { return {-r.half_width, -1, -r.length, r.half_width, 0, 2}; }
inline zonescene::Box zone_of(const Room& r) { return {-r.half_width, -1, -r.length, r.half_width, 4, 2}; }
inline sl::Volume end_zone_of(const Room& r) {
    return {float(-r.half_width), -1, float(-r.length) + 0.5f,
            float(r.half_width),  3,  float(-r.length) + 2.5f};
}

inline std::string zone_source(const Room& r) { return r.level + "_room" + zonescene::tag(culltags::kZone1); }
inline std::string geometry_source(const Room& r) {
    return r.level + "_geometry" + zonescene::tag(culltags::kObject2);
}

// The scene: a group named after the scene file holding the room's zone and its geometry, each
// piece a collision node around the face the player sees.
inline Bytes scene(const Room& r, const std::string& name) {
    zonescene::Scene s;
    s.zone(r.level + "_room", zone_of(r));
    const std::string col_prefix = ld::narrow(world_k::STATIC_COLLISION_PREFIX),
                      col_suffix = ld::narrow(world_k::STATIC_COLLISION_SUFFIX);
    auto piece = [&](const std::string& part, const zonescene::Box& b, const std::vector<int>& face,
                     uint32_t rgba) {
        const uint32_t bounds = s.mesh(part + "_bounds", b, 3, 0xFFFFFFFFu);
        return s.group(col_prefix + part + col_suffix,
                       {bounds, sl::face_mesh(s, part + "_face", face, rgba)});
    };
    const zonescene::Box f = floor_of(r);
    const int w = r.half_width;
    const zonescene::Box left{-w - 1, 0, f.z0, -w, 4, f.z1}, right{w, 0, f.z0, w + 1, 4, f.z1},
        back{-w - 1, 0, f.z1, w + 1, 4, f.z1 + 1}, far{-w - 1, 0, f.z0 - 1, w + 1, 4, f.z0};
    std::vector<uint32_t> parts = {
        piece("floor", f, {f.x0, f.y1, f.z1, f.x1, f.y1, f.z1, f.x0, f.y1, f.z0, f.x1, f.y1, f.z0},
              r.floor_rgba),
        piece("wall_l", left,
              {left.x1, left.y0, left.z1, left.x1, left.y0, left.z0, left.x1, left.y1, left.z1, left.x1,
               left.y1, left.z0},
              r.wall_rgba),
        piece("wall_r", right,
              {right.x0, right.y0, right.z0, right.x0, right.y0, right.z1, right.x0, right.y1, right.z0,
               right.x0, right.y1, right.z1},
              r.wall_rgba),
        piece("wall_back", back,
              {back.x1, back.y0, back.z0, back.x0, back.y0, back.z0, back.x1, back.y1, back.z0, back.x0,
               back.y1, back.z0},
              r.wall_rgba),
        piece(
            "wall_far", far,
            {far.x0, far.y0, far.z1, far.x1, far.y0, far.z1, far.x0, far.y1, far.z1, far.x1, far.y1, far.z1},
            r.wall_rgba)};
    // The way on at the room's far end.
    for (uint32_t mark : sl::exit_marks(s, r.level, end_zone_of(r), float(far.z1))) parts.push_back(mark);
    s.place(s.group(geometry_source(r), parts), geometry_source(r));
    m3gw::NodeRecord root;
    root.object.name(name);
    s.file.add(m3gw::T_GROUP, m3gw::group(root, s.top));
    return s.file.bytes();
}

// The data document: the start (facing down the room), the zone and the geometry where the scene
// has them, the end zone, a waypoint at each end with their link, and the checkpoint chain's
// start, which is also its end.
inline std::vector<ld::Element> elements(const Room& r) {
    const sl::Volume end = end_zone_of(r);
    return {
        {"scene/start", "start_point", {sl::placement(sl::START, 180), sl::classified()}},
        {"scene/room", zone_source(r), {ld::placement(0, 0, 0), sl::classified()}},
        {"scene/geometry", geometry_source(r), {ld::placement(0, 0, 0), sl::classified()}},
        {"end_zone",
         "end_box",
         {sl::placement({0, 0, (end.z0 + end.z1) / 2}), sl::kind(sl::TYPE_END_ZONE), sl::bounds(end)}},
        {"nav/wp_01", "", {ld::placement(0, 0, -1), ld::waypoint("walk")}},
        {"nav/wp_02", "", {ld::placement(0, 0, float(2 - r.length)), ld::waypoint("walk")}},
        {"nav/link_01", "", {ld::link("nav/wp_01", "nav/wp_02")}},
        {"tasks/start", "", {ld::tree_entry("", "", sl::START_CHECKPOINT, goal_key(r), false)}},
    };
}
inline Bytes data_document(const Room& r) { return ld::data_document(elements(r)); }

}  // namespace standin_small_level
