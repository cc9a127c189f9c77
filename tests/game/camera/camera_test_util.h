// Helpers of the camera utilities' tests: the scene engine's test environment, UTF-16 strings
// made and read back, float bit patterns, and small scene graphs built in code.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../scene/scene_test_util.h"
#include "game/camera/utility_support.h"

namespace camtest {

using scenetest::drop;
using scenetest::f;
using scenetest::fr;
using scenetest::sp;

// The scene engine's environment and the name table the start-up creates (blend keys and the
// model reader's named sets are interned).
inline void ensure_environment() {
    scenetest::ensure_environment();
    f_00357a58(0, 0, 0, 0, sp());
}

// A WString owned by the test.
struct Text {
    WString s{};
    explicit Text(const std::u16string& text = u"") {
        f_00348210(gaddr(s.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&s), gaddr(text.data()), gaddr(text.data() + text.size()), 0, sp());
    }
    ~Text() { f_00048dc4(gaddr(&s), 0, 0, 0, sp()); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    u32 addr() { return gaddr(&s); }
};

inline std::u16string units(const WString& s) {
    std::u16string out;
    for (u32 p = s.begin; p < s.end; p += 2) out.push_back(char16_t(ref<u16>(p)));
    return out;
}
inline std::u16string units_at(u32 addr) { return units(ref<WString>(addr)); }

inline std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out.push_back(char(c));
    return out;
}

// Scene objects made through the engine's factories, each holding one reference for the test.
inline u32 group(const std::u16string& name = u"") {
    const u32 g = scenetest::new_group();
    if (!name.empty()) scenetest::set_name(g, name);
    return g;
}
inline u32 node(const std::u16string& name = u"") {
    const u32 n = scenetest::new_node();
    if (!name.empty()) scenetest::set_name(n, name);
    return n;
}
// Adds `child` to `parent` (the parent takes its own reference).
inline void add(u32 parent, u32 child) { f_0036280c(parent, child, 0, 0, sp()); }

inline u32 appearance(const std::u16string& name = u"", s32 blending = -1) {
    const u32 a = scenetest::held(f_00361384(0, 0, 0, 0, sp()));
    if (!name.empty()) scenetest::set_name(a, name);
    if (blending >= 0) {
        const u32 mode = scenetest::held(f_003620b8(0, 0, 0, 0, sp()));
        f_00361e98(mode, u32(blending), 0, 0, sp());
        f_00361630(a, mode, 0, 0, sp());
        drop(mode);
    }
    return a;
}
inline u32 submesh_of(u32 mesh, u32 i) { return ref<u32>(ref<Mesh>(mesh).submeshes.begin + 4 * i); }
// A mesh with one submesh per appearance (null entries leave the submesh without one).
inline u32 mesh(const std::u16string& name, std::vector<u32> appearances = {},
                std::vector<std::u16string> submesh_names = {}) {
    const u32 m = scene::allocate_object(sizeof(Mesh), sp());
    f_0036739c(m, u32(appearances.size()), 0, 0, sp());
    scene::add_ref(m, sp());
    if (!name.empty()) scenetest::set_name(m, name);
    for (u32 i = 0; i < appearances.size(); i++) {
        if (appearances[i]) f_00365f20(m, i, appearances[i], 0, sp());
        if (i < submesh_names.size()) scenetest::set_name(submesh_of(m, i), submesh_names[i]);
    }
    return m;
}
inline u32 skinned(const std::u16string& name, u32 skeleton) {
    const u32 m = scenetest::held(f_0036ab1c(0, 0, 0, 0, sp()));
    if (!name.empty()) scenetest::set_name(m, name);
    if (skeleton) f_00369bdc(m, skeleton, 0, 0, sp());
    return m;
}
inline std::u16string name_of(u32 object) {
    return object ? units(ref<WString>(object + offsetof(Object3D, name))) : u"(null)";
}

}  // namespace camtest
