// Helpers of the resource tests: the registry armed over a mounted directory of models, images
// and definitions written by the writers of the stand-in files, and small model files.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "../animation/animation_test_util.h"
#include "game/camera/resources/resource_types.h"
#include "game/scene/m3g_loader.h"
#include "tools/m3g_writer.h"

namespace restest {

using namespace animtest;

// A failed check inside a child process (the parent looks for "bad:").
inline void report_check(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "bad: %s\n", what);
}

inline void assign(WString& s, const std::string& text) {
    const std::u16string w(text.begin(), text.end());
    f_000470b0(gaddr(&s), gaddr(w.data()), gaddr(w.data() + w.size()), 0, sp());
}

// The registry, armed, with its directories under a mounted folder.
struct Registry {
    Files files;
    u32 addr = 0;
    Registry() {
        addr = lo32(f_0006030c(0, 0, 0, 0, sp()));
        f_00060bfc(addr, 0, 0, 0, sp());
        for (const char* d : {"models", "images", "fallback"}) mkdir(files.dir.file(d).c_str(), 0700);
        assign(r().modelDirectory, files.root + "/models/");
        assign(r().imageDirectory, files.root + "/images/");
        assign(r().imageFallbackDirectory, files.root + "/fallback/");
    }
    ResourceRegistry& r() { return ref<ResourceRegistry>(addr); }
    void model(const std::string& name, const std::vector<uint8_t>& bytes) {
        files.write("models/" + name, bytes);
    }
    std::string model_path(const std::string& name) { return files.root + "/models/" + name; }
};

// A model file whose root group holds the given children (each a group of that name), with an
// optional second level under the first child.
inline std::vector<uint8_t> group_model(const std::string& root, const std::vector<std::string>& children,
                                        const std::vector<std::string>& grandchildren = {}) {
    using namespace m3gw;
    File file;
    std::vector<uint32_t> kids;
    std::vector<uint32_t> grand;
    for (const std::string& g : grandchildren) {
        NodeRecord n;
        n.object.name(g);
        grand.push_back(file.add(T_GROUP, group(n, {})));
    }
    for (size_t i = 0; i < children.size(); i++) {
        NodeRecord n;
        n.object.name(children[i]);
        kids.push_back(file.add(T_GROUP, group(n, i == 0 ? grand : std::vector<uint32_t>{})));
    }
    NodeRecord r;
    r.object.name(root);
    file.add(T_GROUP, group(r, kids));
    return file.bytes();
}

// A model file whose first root is a mesh, not a group.
inline std::vector<uint8_t> mesh_model() {
    using namespace m3gw;
    File file;
    const uint32_t positions = file.add(T_VERTEX_ARRAY, vertex_array({}, 2, 3, 1, {0, 0, 0}));
    const uint32_t vb =
        file.add(T_VERTEX_BUFFER, vertex_buffer({}, 0xFFFFFFFFu, positions, {0, 0, 0}, 1, 0, 0, {}));
    NodeRecord m;
    m.object.name("lonely");
    file.add(T_MESH, mesh(m, vb, {}));
    return file.bytes();
}

// An RGBA image file of one colour.
inline std::vector<uint8_t> image_file(const std::string& name, uint32_t w, uint32_t h, uint32_t rgba) {
    using namespace m3gw;
    File file;
    m3gw::Object3D o;
    o.name(name);
    std::vector<uint8_t> pixels;
    for (uint32_t i = 0; i < w * h; i++)
        for (int c = 3; c >= 0; c--) pixels.push_back(uint8_t(rgba >> (8 * c)));
    file.add(T_IMAGE, image(o, 100, false, w, h, {}, pixels));
    return file.bytes();
}

}  // namespace restest
