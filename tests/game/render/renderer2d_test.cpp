// The 2D renderer against a recording GL ES renderer: batches of up to 511 quads, the draw count of
// each flush, state changes that split a batch and those that do not, corner colours, nothing
// drawn outside a pass, the matrix and state stacks (pops of the base element refused), what a
// pass begins with, the clip rectangle on what the primitives draw, and the rectangle clipper's
// quads against hand-computed results.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "render2d_test_util.h"

namespace {

using namespace r2dtest;

TEST_F(Renderer2DTest, BatchHoldsAtMost511QuadsAndDrawsTwoTrianglesPerQuad) {
    const struct {
        int quads;
        std::vector<s32> triangles;  // draw counts, in order
    } table[] = {{0, {}}, {1, {2}}, {3, {6}}, {511, {1022}}, {512, {1022, 2}}, {1100, {1022, 1022, 156}}};
    for (const auto& row : table) {
        draws.clear();
        begin();
        for (int q = 0; q < row.quads; q++) append(float(q), 0, float(q) + 1, 1);
        end();
        std::vector<s32> got;
        for (const auto& d : draws) got.push_back(d.triangles);
        EXPECT_EQ(got, row.triangles) << row.quads << " quads";
        EXPECT_EQ(obj().vertex_count, 0);
        EXPECT_EQ(obj().renderer, 0u) << "the pass drops its renderer";
    }
}

// The batch's vertex buffer holds its positions and colours, and its texture coordinates on both
// units, unscaled; its appearance culls nothing and neither tests nor writes depth.
TEST_F(Renderer2DTest, TheBatchCarriesItsCoordinatesOnBothUnitsAndDrawsOverTheScene) {
    const VertexBuffer& vb = ref<VertexBuffer>(obj().vertices);
    EXPECT_EQ(vb.positions, obj().positions);
    EXPECT_EQ(vb.colours, obj().colours);
    for (u32 unit : {0u, 1u}) {
        float scale_bias[4] = {0, 9, 9, 9};
        EXPECT_EQ(lo32(f_0036e22c(obj().vertices, unit, gaddr(scale_bias), 0, sp())), obj().tex_coords)
            << unit;
        EXPECT_EQ(scale_bias[0], 1.0f) << unit;
        EXPECT_EQ(scale_bias[1] + scale_bias[2] + scale_bias[3], 0.0f) << unit;
    }
    const AppearanceBase& a = ref<AppearanceBase>(obj().appearance);
    EXPECT_EQ(ref<PolygonMode>(a.polygon_mode).culling, 162) << "culling none";
    const CompositingMode& cm = ref<CompositingMode>(a.compositing_mode);
    EXPECT_EQ(cm.depth_test, 0);
    EXPECT_EQ(cm.depth_write, 0);
    EXPECT_EQ(cm.colour_write, 1);
    EXPECT_EQ(cm.alpha_write, 1);
}

TEST_F(Renderer2DTest, OnlyARealStateChangeSplitsTheBatch) {
    begin();
    const int invalidated_at_begin = invalidations;
    append(0, 0, 1, 1);
    append(1, 0, 2, 1);
    // The same blend mode and textures again: dirty, but no flush.
    f_00353c14(r, BLEND_PASS_DEFAULT, 0, 0, sp());
    f_00354664(r, 0, 0, 0, sp());
    f_00356204(r, 0, 0, 0, sp());
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(invalidations, invalidated_at_begin);
    EXPECT_EQ(obj().dirty, 0);
    append(2, 0, 3, 1);
    // Another blend mode: the three pending quads go with the old one.
    f_00353c14(r, 64, 0, 0, sp());
    EXPECT_EQ(lo32(f_00353c28(r, 0, 0, 0, sp())), 64u);
    f_00356204(r, 0, 0, 0, sp());
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].triangles, 6);
    EXPECT_EQ(draws[0].blend, BLEND_PASS_DEFAULT);
    EXPECT_EQ(invalidations, invalidated_at_begin + 1);
    append(3, 0, 4, 1);
    end();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].triangles, 2);
    EXPECT_EQ(draws[1].blend, 64);
}

// Real textures: the state holds each texture it is given and lets go of the one it replaces, a
// change of either texture draws what is pending with the old pair, the same pair again draws
// nothing, and the renderer's destruction leaves every texture with only the references it had.
TEST_F(Renderer2DTest, TexturesAreHeldWhileSetAndEitherChangeSplitsTheBatch) {
    u32 t[3];
    for (u32& x : t) {
        x = scenetest::held(f_0036b254(0, 0, 0, 0, sp()));
        scene::add_ref(x, sp());  // one more of the test's: a wrong release shows as a count
    }
    const auto [a, b, c] = t;
    using Counts = std::vector<s32>;
    auto counts = [&] { return Counts{scenetest::refs(a), scenetest::refs(b), scenetest::refs(c)}; };
    auto set = [&](u32 first, u32 second) {
        f_00354664(r, first, second, 0, sp());
        f_00356204(r, 0, 0, 0, sp());
    };
    begin();
    set(a, b);
    append(0, 0, 1, 1);
    EXPECT_EQ(counts(), (Counts{4, 4, 2})) << "the test's two, the state's and the batch appearance's";
    set(a, b);
    append(1, 0, 2, 1);
    EXPECT_TRUE(draws.empty()) << "the same pair splits nothing";
    set(a, c);
    EXPECT_EQ(counts(), (Counts{4, 2, 4}));
    append(2, 0, 3, 1);
    set(c, a);
    EXPECT_EQ(counts(), (Counts{4, 2, 4}));
    append(3, 0, 4, 1);
    end();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ((std::vector<u32>{draws[0].texture0, draws[0].texture1}), (std::vector<u32>{a, b}));
    EXPECT_EQ(draws[0].triangles, 4);
    EXPECT_EQ((std::vector<u32>{draws[1].texture0, draws[1].texture1}), (std::vector<u32>{a, c}));
    EXPECT_EQ((std::vector<u32>{draws[2].texture0, draws[2].texture1}), (std::vector<u32>{c, a}));
    f_00355150(r, 0, 0, 0, sp());
    r = 0;
    EXPECT_EQ(counts(), (Counts{2, 2, 2}));
    for (u32 x : t) {
        scenetest::drop(x);
        scenetest::drop(x);
    }
}

TEST_F(Renderer2DTest, CornerColoursGoToTheCornersUntilAColourIsSet) {
    begin();
    auto& s = state();
    ASSERT_TRUE(r2d::vec_reserve(s.corner_colours, 4, 4, sp()));
    const u32 corners[4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
    std::memcpy(ptr<void>(s.corner_colours.begin), corners, 16);
    s.corner_colours.end = s.corner_colours.begin + 16;
    s.use_corner_colours = 1;
    append(0, 0, 1, 1);
    f_00353d90(r, 0x80402010, 0, 0, sp());
    EXPECT_EQ(state().use_corner_colours, 0);
    append(1, 0, 2, 1);
    const auto v = pending();
    ASSERT_EQ(v.size(), 8u);
    for (u32 k = 0; k < 4; k++) {
        EXPECT_EQ(v[k].colour, corners[k]) << k;
        EXPECT_EQ(v[4 + k].colour, 0x80402010u) << k;
    }
    EXPECT_FLOAT_EQ(v[6].x, 2.0f);
    EXPECT_FLOAT_EQ(v[6].u, 1.0f);
    end();
}

TEST_F(Renderer2DTest, NothingIsDrawnOutsideAPass) {
    append(0, 0, 1, 1);
    EXPECT_EQ(obj().vertex_count, 0);
    f_0035409c(r, 0, 0, 0, sp());
    end();
    EXPECT_TRUE(draws.empty());
    // A text or primitive call outside a pass returns without touching the batch either.
    const float corners[8] = {0, 0, 0, 1, 1, 1, 1, 0}, tex[8] = {};
    f_003566a4(r, gaddr(corners), gaddr(tex), 0, sp());
    EXPECT_EQ(obj().vertex_count, 0);
}

// The matrix stack grows as matrices are pushed (twice its room past each fill): every matrix
// pushed before a growth is the top again, unchanged, as the stack is popped back.
TEST_F(Renderer2DTest, EveryPushedMatrixComesBackPastEachGrowthOfTheStack) {
    auto top = [&] {
        const float* m = ptr<float>(obj().matrices.end - 64);
        return std::vector<float>(m, m + 16);
    };
    std::vector<std::vector<float>> at_depth = {top()};
    for (u32 depth = 2; depth <= 10; depth++) {
        f_00354d28(r, 0, 0, 0, sp());
        EXPECT_EQ(top(), at_depth.back()) << "a push copies the whole top, depth " << depth;
        f_00354530(r, fbits(float(depth)), 0, 0, sp());
        ASSERT_EQ(matrix_count(), depth);
        at_depth.push_back(top());
    }
    for (u32 depth = 10; depth >= 1; depth--) {
        EXPECT_EQ(top(), at_depth[depth - 1]) << depth;
        if (depth > 1) f_00353c04(r, 0, 0, 0, sp());
    }
    EXPECT_EQ(matrix_count(), 1u);
    EXPECT_EQ(at_depth.back()[12], at_depth.front()[12] + 54.0f) << "2 + 3 + ... + 10 along x";
}

TEST_F(Renderer2DTest, StacksKeepTheirBaseElement) {
    ASSERT_EQ(matrix_count(), 1u);
    ASSERT_EQ(state_count(), 1u);
    f_00353c04(r, 0, 0, 0, sp());
    f_00354e68(r, 0, 0, 0, sp());
    EXPECT_EQ(matrix_count(), 1u) << "popping the base matrix is refused";
    EXPECT_EQ(state_count(), 1u) << "popping the base state is refused";

    state().colour = 0x01020304;
    f_00355924(r, 0, 0, 0, sp());
    f_00355924(r, 0, 0, 0, sp());
    EXPECT_EQ(state_count(), 3u) << "grown past its first capacity";
    state().colour = 0xAABBCCDD;
    f_00354664(r, 0, 0, 0, sp());
    obj().dirty = 0;
    f_00354e68(r, 0, 0, 0, sp());
    f_00354e68(r, 0, 0, 0, sp());
    EXPECT_EQ(state_count(), 1u);
    EXPECT_EQ(state().colour, 0x01020304u);
    EXPECT_EQ(obj().dirty, 1);
    f_00354e68(r, 0, 0, 0, sp());
    EXPECT_EQ(state_count(), 1u);

    f_00354d28(r, 0, 0, 0, sp());
    f_00354530(r, fbits(10), fbits(20), fbits(0), sp());
    EXPECT_FLOAT_EQ(matrix()[12], 10.0f);
    EXPECT_FLOAT_EQ(matrix()[13], 20.0f);
    f_003545a0(r, fbits(2), fbits(3), fbits(1), sp());
    EXPECT_FLOAT_EQ(matrix()[0], 2.0f) << "translate, then scale: the scale acts first";
    EXPECT_FLOAT_EQ(matrix()[12], 10.0f);
    f_00353c04(r, 0, 0, 0, sp());
    EXPECT_EQ(matrix_count(), 1u);
    EXPECT_FLOAT_EQ(matrix()[12], 0.0f);
}

TEST_F(Renderer2DTest, RotationTurnsByMinusTheAngleInTheDrawingPlane) {
    const float a = float(std::numbers::pi / 6);
    f_00354610(r, fbits(a), 0, 0, sp());
    const float* m = matrix();
    // The image of (1, 0): (cos a, -sin a).
    EXPECT_NEAR(m[0], std::cos(a), 1e-6);
    EXPECT_NEAR(m[1], -std::sin(a), 1e-6);
    EXPECT_NEAR(m[4], std::sin(a), 1e-6);
    EXPECT_NEAR(m[5], std::cos(a), 1e-6);
}

TEST_F(Renderer2DTest, APassBeginsWithTheDefaultBlendNoFilterAndTheIdentity) {
    begin();
    const float rect[4] = {0, 0, 10, 10};
    f_00354040(r, gaddr(rect), 0, 0, sp());
    EXPECT_NE(state().filter.obj, 0u);
    f_00353c14(r, 64, 0, 0, sp());
    f_00354530(r, fbits(5), fbits(5), fbits(0), sp());
    end();
    begin();
    EXPECT_EQ(state().blend_mode, BLEND_PASS_DEFAULT);
    EXPECT_EQ(state().filter.obj, 0u);
    EXPECT_NE(state().filter.ctrl, 0u) << "an empty reference keeps a block";
    for (int i = 0; i < 16; i++) EXPECT_EQ(matrix()[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    // The same renderer again keeps one reference.
    const size_t refs = ktest::calls_of(gles.addr(), 3).size();
    begin();
    EXPECT_EQ(ktest::calls_of(gles.addr(), 3).size(), refs);
    end();
}

// A clip rectangle set on the renderer cuts what the primitives draw: a fill across it is drawn
// as its part inside, one beside it not at all, and after the rectangle is taken away whole.
TEST_F(Renderer2DTest, TheClipRectangleCutsWhatThePrimitivesDraw) {
    using Pts = std::vector<std::pair<float, float>>;
    const auto fill = [&](float x0, float y0, float x1, float y1) {
        obj().vertex_count = 0;
        f_003571fc(r, fbits(x0), fbits(y0), fbits(x1), StackArgs(sp(), {fbits(y1)}).sp);
        Pts out;
        for (const BatchVertex& v : pending()) out.push_back({v.x, v.y});
        std::sort(out.begin(), out.end());
        return out;
    };
    begin();
    const float rect[4] = {2, 3, 10, 10};
    f_00354040(r, gaddr(rect), 0, 0, sp());
    EXPECT_EQ(fill(0, 0, 20, 20), (Pts{{2, 3}, {2, 13}, {12, 3}, {12, 13}})) << "across";
    EXPECT_EQ(fill(4, 5, 6, 7), (Pts{{4, 5}, {4, 7}, {6, 5}, {6, 7}})) << "inside";
    EXPECT_TRUE(fill(30, 30, 40, 40).empty()) << "beside";
    f_00353f68(r, 0, 0, 0, sp());
    EXPECT_EQ(fill(0, 0, 20, 20), (Pts{{0, 0}, {0, 20}, {20, 0}, {20, 20}})) << "no rectangle";
    end();
}

// ---- the rectangle clipper ----

class QuadClip : public Renderer2DTest {
protected:
    QuadClipFilter filter{};

    void SetUp() override {
        Renderer2DTest::SetUp();
        const float rect[4] = {0, 0, 10, 10};
        f_00382504(gaddr(&filter), gaddr(rect), 0, 0, sp());
        begin();
    }
    // Clips a quad of four (x, y) corners with u = (x + 10) / 30, v = (y + 10) / 30, z 2, w 1.
    std::vector<BatchVertex> clip(std::initializer_list<std::pair<float, float>> corners) {
        float pos[16], tex[8];
        int k = 0;
        for (auto [x, y] : corners) {
            const float p[4] = {x, y, 2, 1};
            std::copy(p, p + 4, pos + 4 * k);
            tex[2 * k] = (x + 10) / 30;
            tex[2 * k + 1] = (y + 10) / 30;
            k++;
        }
        obj().vertex_count = 0;
        f_003825c4(gaddr(&filter), gaddr(pos), gaddr(tex), r, sp());
        return pending();
    }
    static std::vector<std::pair<float, float>> points(const std::vector<BatchVertex>& v) {
        std::vector<std::pair<float, float>> out;
        for (const auto& p : v) out.push_back({p.x, p.y});
        return out;
    }
};

TEST_F(QuadClip, QuadsInsideOrOnTheEdgesPassWhole) {
    using Pts = std::vector<std::pair<float, float>>;
    EXPECT_EQ(points(clip({{1, 1}, {1, 4}, {4, 4}, {4, 1}})), (Pts{{1, 1}, {1, 4}, {4, 4}, {4, 1}}))
        << "inside";
    EXPECT_EQ(points(clip({{5, 5}, {5, 10}, {10, 10}, {10, 5}})), (Pts{{5, 5}, {5, 10}, {10, 10}, {10, 5}}))
        << "touching the right and bottom edges: clipped, but whole";
    EXPECT_TRUE(clip({{20, 20}, {20, 30}, {30, 30}, {30, 20}}).empty()) << "outside";
}

// Quads wholly beyond one edge give nothing, also when they straddle the other axis; a quad that
// reaches the window from beyond an edge is still cut to its part inside.
TEST_F(QuadClip, QuadsBeyondOneEdgeGiveNothing) {
    const std::vector<std::pair<const char*, std::vector<std::pair<float, float>>>> beyond = {
        {"right", {{11, -5}, {11, 15}, {20, 15}, {20, -5}}},
        {"left", {{-9, -5}, {-9, 15}, {-1, 15}, {-1, -5}}},
        {"above", {{-5, -9}, {-5, -1}, {15, -1}, {15, -9}}},
        {"below", {{-5, 11}, {-5, 40}, {15, 40}, {15, 11}}},
    };
    for (const auto& [edge, corners] : beyond) {
        float pos[16], tex[8] = {};
        for (int k = 0; k < 4; k++) {
            const float p[4] = {corners[k].first, corners[k].second, 2, 1};
            std::copy(p, p + 4, pos + 4 * k);
        }
        obj().vertex_count = 0;
        f_003825c4(gaddr(&filter), gaddr(pos), gaddr(tex), r, sp());
        EXPECT_TRUE(pending().empty()) << edge;
    }
    auto pts = points(clip({{5, 5}, {5, 40}, {8, 40}, {8, 5}}));
    std::sort(pts.begin(), pts.end());
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    EXPECT_EQ(pts, (std::vector<std::pair<float, float>>{{5, 5}, {5, 10}, {8, 5}, {8, 10}}));
}

TEST_F(QuadClip, ACoveringQuadBecomesTheRectangleWithInterpolatedAttributes) {
    const auto v = clip({{-10, -10}, {-10, 20}, {20, 20}, {20, -10}});
    ASSERT_EQ(v.size(), 4u);
    auto pts = points(v);
    std::sort(pts.begin(), pts.end());
    EXPECT_EQ(pts, (std::vector<std::pair<float, float>>{{0, 0}, {0, 10}, {10, 0}, {10, 10}}));
    for (const auto& p : v) {
        EXPECT_NEAR(p.u, (p.x + 10) / 30, 1e-6);
        EXPECT_NEAR(p.v, (p.y + 10) / 30, 1e-6);
        EXPECT_FLOAT_EQ(p.z, 2.0f);
        EXPECT_FLOAT_EQ(p.w, 1.0f);
    }
}

// A rectangle whose four numbers all differ: the covering quad becomes exactly it.
TEST_F(QuadClip, TheRectangleKeepsItsLeftTopWidthAndHeight) {
    const float rect[4] = {1, 2, 20, 10};
    f_00382504(gaddr(&filter), gaddr(rect), 0, 0, sp());
    auto pts = points(clip({{-10, -10}, {-10, 40}, {40, 40}, {40, -10}}));
    std::sort(pts.begin(), pts.end());
    EXPECT_EQ(pts, (std::vector<std::pair<float, float>>{{1, 2}, {1, 12}, {21, 2}, {21, 12}}));
}

TEST_F(QuadClip, AFivePointPolygonIsDrawnAsTwoQuadsOfAFan) {
    // The corner (0, 0) cut off by the line x + y = 2.
    const auto v = clip({{-2, 4}, {4, -2}, {40, -2}, {-2, 40}});
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0].x, v[4].x);
    EXPECT_EQ(v[0].y, v[4].y) << "both quads share the fan's first vertex";
    EXPECT_EQ(v[3].x, v[5].x);
    EXPECT_EQ(v[3].y, v[5].y) << "the second quad goes on from the first one's last corner";
    EXPECT_EQ(v[6].x, v[7].x);
    EXPECT_EQ(v[6].y, v[7].y) << "the last corner is repeated";
    auto pts = points(v);
    std::sort(pts.begin(), pts.end());
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    using Pts = std::vector<std::pair<float, float>>;
    EXPECT_EQ(pts, (Pts{{0, 2}, {0, 10}, {2, 0}, {10, 0}, {10, 10}}));
    for (const auto& p : v) EXPECT_NEAR(p.u, (p.x + 10) / 30, 1e-6);
}

}  // namespace
