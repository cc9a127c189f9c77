// Writer of animated skinned models (M3G files, see m3g_writer.h) for the animation player: a
// root group holding a node that moves along x (for root motion), a blend node whose named sets
// hold one orientation sequence per bone for each blended clip (keyed by the blend prefix and
// the clip name), and a skinned mesh over a chain of bones, each bone turned by its own track.
// Tests, the benchmark and the stand-in asset pack share it.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "tools/m3g_writer.h"

namespace animmodel {

struct Options {
    int bones = 2;
    uint32_t duration = 3000;  // time units of every sequence
    float travel = 30.0f;      // x reached by the moving node at the end
    std::vector<std::string> blend_sets{"blend_walk", "blend_run"};
    bool blend_node = true;
    std::string root_name = "model";
    std::string mover_name = "mover";
    std::string blend_name = "blend";
    std::string skin_name = "skin";
    std::string skeleton_name = "skeleton";
    // One submesh per name (the variants of a creature model); one unnamed submesh when empty.
    std::vector<std::string> submeshes;
};

// Names of the bones: "bone0", "bone1", ...
inline std::string bone_name(int i) { return "bone" + std::to_string(i); }

inline m3gw::Bytes write(const Options& o) {
    using namespace m3gw;
    File file;
    const uint32_t controller = file.add(T_CONTROLLER, m3gw::controller({}, 1.0f, 1.0f, 0, 0, 0.0f, 0));
    auto sequence = [&](uint32_t components, const std::vector<float>& from, const std::vector<float>& to) {
        return file.add(T_KEYFRAMES, keyframes({}, components == 4 ? 177 : 176, 192, o.duration, 0, 1,
                                               components, {{0, from}, {o.duration, to}}));
    };
    // a quarter turn about z over the clip, as a quaternion
    const float s = std::sin(0.25f * 3.14159265f), c = std::cos(0.25f * 3.14159265f);
    const std::vector<float> rest{0, 0, 0, 1}, turned{0, 0, s, c};

    const uint32_t move_track =
        file.add(T_TRACK, track({}, sequence(3, {0, 0, 0}, {o.travel, 0, 0}), controller, 275));
    NodeRecord mover;
    mover.object.name(o.mover_name);
    mover.object.tracks = {move_track};
    const uint32_t mover_node = file.add(T_GROUP, group(mover, {}));

    // the chain of bones, each with an orientation track of its own
    std::vector<uint32_t> bones(size_t(o.bones), 0);
    for (int i = o.bones - 1; i >= 0; i--) {
        NodeRecord b;
        b.object.name(bone_name(i));
        b.object.tracks = {file.add(T_TRACK, track({}, sequence(4, rest, turned), controller, 268))};
        b.transform.component = true;
        b.transform.translation = {0, i == 0 ? 0.0f : 1.0f, 0};
        std::vector<uint32_t> children;
        if (i + 1 < o.bones) children.push_back(bones[size_t(i + 1)]);
        bones[size_t(i)] = file.add(T_GROUP, group(b, children));
    }
    NodeRecord skeleton_record;
    skeleton_record.object.name(o.skeleton_name);
    const uint32_t skeleton = file.add(
        T_GROUP, group(skeleton_record, o.bones ? std::vector<uint32_t>{bones[0]} : std::vector<uint32_t>{}));

    // a strip of two vertices per bone, each bound to its bone
    const int16_t vertices = int16_t(2 * (o.bones ? o.bones : 1));
    std::vector<uint32_t> pos, index, weight;
    for (int v = 0; v < vertices; v++) {
        pos.insert(pos.end(), {uint32_t(int16_t(v % 2)), uint32_t(int16_t(v / 2)), 0});
        index.insert(index.end(), {uint32_t(o.bones ? v / 2 : 0), 0});
        weight.insert(weight.end(), {255, 0});
    }
    const uint32_t positions = file.add(T_VERTEX_ARRAY, vertex_array({}, 2, 3, vertices, pos));
    const uint32_t skin_a = file.add(T_VERTEX_ARRAY, vertex_array({}, 1, 2, vertices, index));
    const uint32_t skin_b = file.add(T_VERTEX_ARRAY, vertex_array({}, 1, 2, vertices, weight));
    const uint32_t vb =
        file.add(T_VERTEX_BUFFER, vertex_buffer({}, 0xFFFFFFFFu, positions, {0, 0, 0}, 1, 0, 0, {}));
    const uint32_t strips = file.add(T_STRIPS, m3gw::strips({}, 0, 0, {}, {uint32_t(vertices)}));
    const uint32_t comp = file.add(T_COMPOSITING, compositing({}, true, true, true, false, 68, 0, 0, 0));
    const uint32_t app = file.add(T_APPEARANCE, appearance({}, 0, comp, 0, 0, 0, {}));
    std::vector<uint32_t> subs;
    for (const std::string& name : o.submeshes.empty() ? std::vector<std::string>{""} : o.submeshes) {
        m3gw::Object3D named;
        if (!name.empty()) named.name(name);
        subs.push_back(file.add(T_SUBMESH, submesh(named, strips, app)));
    }
    NodeRecord skin;
    skin.object.name(o.skin_name);
    const uint32_t body = file.add(T_SKINNED, skinned_mesh(skin, vb, subs, skeleton, skin_a, skin_b, bones));

    std::vector<uint32_t> children{mover_node};
    if (o.blend_node) {
        NodeRecord blend;
        blend.object.name(o.blend_name);
        blend.node.extension = true;
        for (uint32_t b : bones) blend.node.links.push_back({268, b});
        for (const std::string& set : o.blend_sets) {
            NamedSet named;
            named.name = set;
            for (size_t i = 0; i < bones.size(); i++) named.objects.push_back(sequence(4, rest, turned));
            blend.node.sets.push_back(named);
        }
        children.push_back(file.add(T_GROUP, group(blend, {})));
    }
    children.push_back(body);
    NodeRecord root;
    root.object.name(o.root_name);
    file.add(T_GROUP, group(root, children));
    return file.bytes();
}

}  // namespace animmodel
