// Writer of a sliding door's model: a group holding the door's part (the node the lockable door
// looks up) with two leaves side by side, each a group around its quad with a translation track
// that slides it outward along x, and beside the part the quad the door's collision shape is built
// from. The clip definition names the door's clips over that one timeline: the leaves hold shut,
// slide open, hold open and slide shut. Tests and the stand-in asset pack share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/animation_definition_writer.h"
#include "tools/m3g_writer.h"

namespace doormodel {

struct Box {
    int x0, y0, z0, x1, y1, z1;
};

// The names the door looks up below its model node (the collision quad by its appearance), and
// its leaves' groups.
inline const std::string PART_NODE = "door", COLLISION_NODE = "door_collision", LEAF_A = "door_leaf_a",
                         LEAF_B = "door_leaf_b";
// The clips the door plays on its model as it closes and opens.
inline const std::string CLIP_CLOSED = "closed", CLIP_OPENING = "opening", CLIP_OPEN = "open",
                         CLIP_CLOSING = "closing";
// The clips a broken door steps to the place of its leaves' bodies: the same slides, open and
// shut.
inline const std::string CLIP_LEAVES_OPEN = "leaves_open", CLIP_LEAVES_CLOSE = "leaves_close";
// The clip whose length the open door measures the doorway by (how near another entity keeps
// it open: the stay distance times the length in seconds): the closing slide, one second.
inline const std::string CLIP_CLOSE = "close";

// The clips' frames (30 to the second): shut on frame 1, sliding open over frames 1 to 31, open
// on frame 41, sliding shut over frames 41 to 71.
constexpr uint16_t SHUT_FRAME = 1, OPENED_FRAME = 31, OPEN_FRAME = 41, CLOSED_FRAME = 71;
// A frame's time on the model's timeline (the animation player's time units).
constexpr uint32_t frame_time(uint16_t frame) { return uint32_t(frame) * 1000u / 30u; }

struct Options {
    // Both leaves together, in the door's own coordinates: the doorway they close. Leaf A is the
    // half at lower x, leaf B the other half.
    Box doorway{-2, 0, 0, 2, 3, 0};
    uint32_t rgba = 0x9090A0FFu;
    std::string root_name = "door_main";
    // How far in front of the doorway's plane (toward +z) the leaves are drawn: open, they slide
    // over the face of the wall beside the doorway, and drawn in its plane the two would share
    // the depth buffer's values and show through each other in stripes. The collision quad stays
    // in the doorway's plane.
    float leaf_lift = 0.05f;
};

// How far each leaf slides when open: its own width, outward (A toward -x, B toward +x).
inline int leaf_width(const Options& o) { return (o.doorway.x1 - o.doorway.x0) / 2; }
inline Box leaf_box(const Options& o, bool b) {
    const int mid = o.doorway.x0 + leaf_width(o);
    Box box = o.doorway;
    (b ? box.x0 : box.x1) = mid;
    return box;
}

namespace detail {

// A quad facing +z over the box's x and y at its z, moved `lift` toward +z, one strip, as solid as
// the level's faces.
inline uint32_t quad(m3gw::File& file, uint32_t appearance, const std::string& name, const Box& b,
                     uint32_t rgba, float lift = 0) {
    std::vector<uint32_t> pos;
    for (int i = 0; i < 4; i++)
        for (int v : {i % 2 ? b.x1 : b.x0, i < 2 ? b.y0 : b.y1, b.z1}) pos.push_back(uint32_t(uint16_t(int16_t(v))));
    const uint32_t positions = file.add(m3gw::T_VERTEX_ARRAY, m3gw::vertex_array({}, 2, 3, 4, pos));
    const uint32_t vb =
        file.add(m3gw::T_VERTEX_BUFFER, m3gw::vertex_buffer({}, rgba, positions, {0, 0, lift}, 1, 0, 0, {}));
    const uint32_t strip = file.add(m3gw::T_STRIPS, m3gw::strips({}, 0, 0, {}, {4}));
    const uint32_t sub = file.add(m3gw::T_SUBMESH, m3gw::submesh({}, strip, appearance));
    m3gw::NodeRecord n;
    n.object.name(name);
    return file.add(m3gw::T_MESH, m3gw::mesh(n, vb, {sub}));
}

}  // namespace detail

// The door's model into `file` (its meshes with `appearance`): the root group, returned.
inline uint32_t add(m3gw::File& file, uint32_t appearance, const Options& o = {}) {
    using namespace m3gw;
    const uint32_t controller = file.add(T_CONTROLLER, m3gw::controller({}, 1.0f, 1.0f, 0, 0, 0.0f, 0));
    const uint32_t end = frame_time(CLOSED_FRAME);
    auto leaf = [&](bool b) {
        const float out = float(b ? leaf_width(o) : -leaf_width(o));
        const std::vector<float> shut{0, 0, 0}, open{out, 0, 0};
        const uint32_t seq = file.add(
            T_KEYFRAMES, keyframes({}, 176, 192, end, 0, 4, 3,
                                   {{0, shut}, {frame_time(SHUT_FRAME), shut}, {frame_time(OPENED_FRAME), open},
                                    {frame_time(OPEN_FRAME), open}, {end, shut}}));
        NodeRecord r;
        r.object.name(b ? LEAF_B : LEAF_A);
        r.object.tracks = {file.add(T_TRACK, track({}, seq, controller, 275))};
        const std::string mesh = (b ? LEAF_B : LEAF_A) + "_mesh";
        return file.add(
            T_GROUP, group(r, {detail::quad(file, appearance, mesh, leaf_box(o, b), o.rgba, o.leaf_lift)}));
    };
    NodeRecord part;
    part.object.name(PART_NODE);
    const uint32_t door = file.add(T_GROUP, group(part, {leaf(false), leaf(true)}));
    // The door finds the meshes its collision shape is built from by their appearance's name.
    m3gw::Object3D collision_look;
    collision_look.name(COLLISION_NODE);
    const uint32_t collision = detail::quad(
        file, file.add(T_APPEARANCE, m3gw::appearance(collision_look, 0, 0, 0, 0, 0, {})), COLLISION_NODE,
        o.doorway, o.rgba);
    NodeRecord root;
    root.object.name(o.root_name);
    return file.add(T_GROUP, group(root, {door, collision}));
}

// The door's model as a file of its own, the root group its last object.
inline m3gw::Bytes model(const Options& o = {}) {
    m3gw::File file;
    const uint32_t appearance = file.add(m3gw::T_APPEARANCE, m3gw::appearance({}, 0, 0, 0, 0, 0, {}));
    add(file, appearance, o);
    return file.bytes();
}

// The door's clips: the two holds and the two slides (each also under the broken door's name for
// it, the closing slide also under the name the open door measures its doorway by), none
// repeating.
inline std::vector<uint8_t> clips() {
    animdef::Definition d;
    auto clip = [&](const std::string& name, uint16_t start, uint16_t end) {
        animdef::Clip c;
        c.name = name;
        c.start = start;
        c.end = end;
        c.loop = false;
        d.clips.push_back(c);
    };
    clip(CLIP_CLOSED, SHUT_FRAME, SHUT_FRAME);
    clip(CLIP_OPENING, SHUT_FRAME, OPENED_FRAME);
    clip(CLIP_OPEN, OPEN_FRAME, OPEN_FRAME);
    clip(CLIP_CLOSING, OPEN_FRAME, CLOSED_FRAME);
    clip(CLIP_LEAVES_OPEN, SHUT_FRAME, OPENED_FRAME);
    clip(CLIP_LEAVES_CLOSE, OPEN_FRAME, CLOSED_FRAME);
    clip(CLIP_CLOSE, OPEN_FRAME, CLOSED_FRAME);
    return animdef::write(d);
}

}  // namespace doormodel
