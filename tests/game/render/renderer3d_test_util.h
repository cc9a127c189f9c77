// Helpers of the 3D renderer tests: the guest environment with the GL call log as the recording
// GL, a function-table GL device under the renderer's state cache, a renderer made on it, a
// text provider that answers the framebuffer-support query, and small scene objects.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "../gldevice/gl_device_test_util.h"
#include "../scene/scene_test_util.h"
#include "game/render/render3d_types.h"
#include "game/scene/counted_arrays.h"

namespace render {
void construct_renderer(u32 self, u32 unit_count, u32 device, u32 sp);
}

namespace r3test {

using scenetest::f;
using scenetest::held;
using scenetest::sp;

// The GL lines of `lines` that start with one of `prefixes`.
inline std::vector<std::string> only(const std::vector<std::string>& lines,
                                     std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        for (const char* p : prefixes)
            if (l.rfind(p, 0) == 0) {
                out.push_back(l);
                break;
            }
    return out;
}

// A text provider whose framebuffer-support query (slot 9) answers `fbo`.
struct FakeProvider {
    ktest::FakeObject obj{"text provider"};
    explicit FakeProvider(bool fbo) {
        obj.answers[9] = fbo ? 1 : 0;
        f_003481ec(obj.addr(), 0, 0, 0, sp());
    }
    ~FakeProvider() { f_003481ec(0, 0, 0, 0, sp()); }
};

// The GL call log, a function-table backend, the state cache around its GlInterface part and a
// renderer with two texture units on that cache.
class RendererTest : public gldtest::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        scenetest::ensure_environment();
        f_003cc37c(gaddr(&backend_), 0, 0, 0, sp());
        f_003756e0(gaddr(&cache_), gaddr(&backend_) + GL_IFACE_OFFSET, 0, 0, sp());
        g_texture_release_list = {};
        g_texture_release_list.device = cache();
        renderer_ = scene::allocate_object(sizeof(GlesRenderer), sp());
        render::construct_renderer(renderer_, 2, cache(), sp());
        scene::add_ref(renderer_, sp());
        take_lines();
    }
    void TearDown() override {
        scene::release(renderer_, sp());
        g_texture_release_list = {};
        GlDeviceTest::TearDown();
    }
    u32 cache() { return gaddr(&cache_); }
    u32 rend() { return renderer_; }
    GlesRenderer& r() { return ref<GlesRenderer>(renderer_); }
    void begin_frame() {
        SharedPtr none{0, 0};
        f_00376ef0(renderer_, gaddr(&none), 0, 0, sp());
    }

    GlFunctionTableBackend backend_{};
    GlStateCache cache_{};
    u32 renderer_ = 0;
};

// ---- scene objects ----

// A float vertex array filled with `values` (vertices x components floats).
inline u32 float_array(s32 vertices, s32 components, const std::vector<float>& values) {
    const u32 a = scene::allocate_object(sizeof(VertexArray), sp());
    f_0036e0d0(a, u32(vertices), u32(components), COMPONENT_FLOAT, sp());
    scene::add_ref(a, sp());
    std::vector<u32> words;
    for (float v : values) words.push_back(fbits(v));
    f_0036d470(a, 0, u32(vertices), gaddr(words.data()), sp());
    return a;
}
// A vertex buffer with float positions (scale 1, no bias).
inline u32 vertex_buffer(u32 positions) {
    const u32 vb = held(f_0036e820(0, 0, 0, 0, sp()));
    f_0036ea98(vb, positions, f(1.0f), 0, StackArgs(sp(), {0u}).sp);
    return vb;
}
// An index buffer of one implicit triangle strip of `length` vertices from `first`.
inline u32 strip(u32 first, u32 length) {
    const u32 s = held(f_0036ca98(0, 0, 0, 0, sp()));
    CountedArray lengths{};
    f_0010d0b0(gaddr(&lengths), 1, 0, 0, sp());
    ref<u32>(scene::counted_data(gaddr(&lengths))) = length;
    f_00364900(s, gaddr(&lengths), 0, 0, sp());
    f_0005bc9c(gaddr(&lengths), 0, 0, 0, sp());
    f_00364404(s, first, 0, 0, sp());
    return s;
}
inline u32 appearance(s32 layer, s32 blending = 0) {
    const u32 a = held(f_00361384(0, 0, 0, 0, sp()));
    ref<Appearance>(a).base.layer = layer;
    if (blending) {
        const u32 cm = scene::allocate_object(sizeof(CompositingMode), sp());
        f_00361f90(cm, 0, 0, 0, sp());
        scene::add_ref(cm, sp());
        f_00361e98(cm, u32(blending), 0, 0, sp());
        f_00361630(a, cm, 0, 0, sp());
        scene::release(cm, sp());
    }
    return a;
}
// A mesh of one submesh.
inline u32 mesh(u32 vb, u32 ib, u32 app) {
    const u32 m = scene::allocate_object(sizeof(Mesh), sp());
    f_003672c8(m, vb, ib, app, sp());
    scene::add_ref(m, sp());
    return m;
}

}  // namespace r3test
