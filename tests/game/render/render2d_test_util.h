// Helpers of the 2D renderer tests: a Renderer2D made in guest memory, a GL ES renderer double
// that records every batch draw (draw count, blend mode and textures of the moment), and readers
// of the batch's vertex arrays.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "../scene/scene_test_util.h"
#include "game/render/renderer2d_types.h"

namespace r2dtest {

using scenetest::sp;

struct Draw {
    s32 triangles;
    s32 blend;
    u32 texture0, texture1;
};

// A vertex of the batch as the renderer would read it.
struct BatchVertex {
    float x, y, z, w, u, v;
    u32 colour;
};

class Renderer2DTest : public ::testing::Test {
protected:
    ktest::FakeObject gles{"gles"};
    u32 r = 0;
    u32 gles_word = 0;
    std::vector<Draw> draws;
    int invalidations = 0;

    void SetUp() override {
        scenetest::ensure_environment();
        gles_word = gles.addr();
        gles.hook = [this](u32 slot, u32 a, u32 b, u32 c, u32) -> u64 {
            if (slot == RENDERER_DRAW_SUBMESH) {
                const u32 cm = ref<AppearanceBase>(c).compositing_mode;
                draws.push_back({ref<IndexBuffer>(b).primitive_count, ref<CompositingMode>(cm).blending,
                                 lo32(f_00360810(c, 0, 0, 0, sp())), lo32(f_00360810(c, 1, 0, 0, sp()))});
                EXPECT_EQ(a, obj().vertices);
                EXPECT_EQ(b, obj().indices);
            }
            if (slot == RENDERER_INVALIDATE_STATE) invalidations++;
            return 0;
        };
        r = scene::allocate_object(sizeof(Renderer2D), sp());
        ASSERT_NE(r, 0u);
        f_003559c8(r, 0, 0, 0, sp());
    }
    void TearDown() override {
        if (r) f_00355150(r, 0, 0, 0, sp());
    }

    Renderer2D& obj() { return ref<Renderer2D>(r); }
    Renderer2DState& state() { return ref<Renderer2DState>(obj().states.end - sizeof(Renderer2DState)); }
    u32 state_count() { return (obj().states.end - obj().states.begin) / sizeof(Renderer2DState); }
    u32 matrix_count() { return (obj().matrices.end - obj().matrices.begin) / 64; }
    const float* matrix() { return ptr<float>(obj().matrices.end - 64); }

    void begin() { f_00356370(r, gaddr(&gles_word), 0, 0, sp()); }
    void end() { f_00354ec8(r, 0, 0, 0, sp()); }

    // Appends an axis-aligned quad (x0, y0)-(x1, y1) as already transformed positions.
    void append(float x0, float y0, float x1, float y1) {
        const float pos[16] = {x0, y0, 0, 1, x0, y1, 0, 1, x1, y1, 0, 1, x1, y0, 0, 1};
        const float tex[8] = {0, 0, 0, 1, 1, 1, 1, 0};
        f_00356560(r, gaddr(pos), gaddr(tex), 0, sp());
    }

    // The vertices pending in the batch.
    std::vector<BatchVertex> pending() {
        std::vector<BatchVertex> out;
        const u32 pos = lo32(f_0036d4f4(obj().positions, 0, 0, 0, sp()));
        const u32 tex = lo32(f_0036d4f4(obj().tex_coords, 0, 0, 0, sp()));
        const u32 col = lo32(f_0036d4f4(obj().colours, 0, 0, 0, sp()));
        for (s32 k = 0; k < obj().vertex_count; k++) {
            const float* p = ptr<float>(pos + 16 * u32(k));
            const float* t = ptr<float>(tex + 8 * u32(k));
            out.push_back({p[0], p[1], p[2], p[3], t[0], t[1], ref<u32>(col + 4 * u32(k))});
        }
        return out;
    }
};

}  // namespace r2dtest
