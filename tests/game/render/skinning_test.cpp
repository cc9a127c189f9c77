// CPU skinning of the renderer against hand-computed positions: a skinned draw deforms the
// positions into the renderer's float buffer and points GL at it; the blend stops at the first
// zero weight, writes only the output's components and ignores bones outside the skeleton;
// 16-bit weights are scaled; the vertex-range list limits the work.
#include <array>
#include <cstring>

#include "renderer3d_test_util.h"

using namespace r3test;
using scenetest::drop;

namespace {

// Two bone matrices: bone 0 moves by (10, 0, 0), bone 1 scales by 2.
struct Bones {
    std::array<Transform, 2> t;
    WordVector state{};
    Bones() {
        for (auto& x : t) f_0036b780(gaddr(&x), 0, 0, 0, sp());
        t[0].m[12] = 10;
        t[1].m[0] = t[1].m[5] = t[1].m[10] = 2;
        state = {gaddr(t.data()), gaddr(t.data() + 2), gaddr(t.data() + 2), 0};
    }
    ~Bones() {
        for (auto& x : t) f_0036f3c0(gaddr(&x), 0, 0, 0, sp());
    }
    u32 addr() { return gaddr(&state); }
};

u32 byte_array(s32 vertices, s32 components, const std::vector<u8>& values) {
    const u32 a = scene::allocate_object(sizeof(VertexArray), sp());
    f_0036e0d0(a, u32(vertices), u32(components), COMPONENT_BYTE, sp());
    scene::add_ref(a, sp());
    f_0036d324(a, 0, u32(vertices), gaddr(values.data()), sp());
    return a;
}

class Skinning : public RendererTest {
protected:
    // A vertex buffer with three positions, bone indices and float weights (two bones a vertex).
    void SetUp() override {
        RendererTest::SetUp();
        positions_ = float_array(3, 3, {1, 0, 0, 0, 2, 0, 1, 1, 1});
        indices_ = byte_array(3, 2, {0, 1, 1, 0, 7, 1});
        weights_ = float_array(3, 2, {0.25f, 0.75f, 1.0f, 0.0f, 0.5f, 0.5f});
        vb_ = vertex_buffer(positions_);
        VertexBuffer& v = ref<VertexBuffer>(vb_);
        scene::add_ref(indices_, sp());
        scene::add_ref(weights_, sp());
        v.skin_a = indices_;
        v.skin_b = weights_;
        ib_ = strip(0, 3);
    }
    void TearDown() override {
        for (u32 o : {vb_, ib_, positions_, indices_, weights_}) drop(o);
        RendererTest::TearDown();
    }
    void draw_skinned() {
        const u32 factors[4] = {fbits(1), fbits(1), fbits(1), fbits(1)};
        const StackArgs out(sp(), {bones_.addr(), ib_, 0, fbits(1.0f), gaddr(factors)});
        f_0037b830(rend(), vb_, 0, 0, out.sp);
    }
    std::vector<float> deformed(size_t n) {
        const float* p = ptr<float>(ref<HeapByteDataBuffer>(r().deformed_positions).data);
        return std::vector<float>(p, p + n);
    }

    Bones bones_;
    u32 positions_ = 0, indices_ = 0, weights_ = 0, vb_ = 0, ib_ = 0;
};

// v0 = 0.25 x (11, 0, 0) + 0.75 x (2, 0, 0); v1 = 1.0 x (0, 4, 0); v2 has bone 7, which the
// skeleton lacks: only bone 1 counts, 0.5 x (2, 2, 2).
TEST_F(Skinning, SkinnedDrawDeformsPositionsAsComputedByHand) {
    FakeProvider provider(false);
    begin_frame();
    take_lines();
    draw_skinned();
    const auto lines = take_lines();
    ASSERT_NE(r().deformed_positions, 0u);
    EXPECT_EQ(deformed(9), (std::vector<float>{4.25f, 0, 0, 0, 4, 0, 1, 1, 1}));
    const u32 data = ref<HeapByteDataBuffer>(r().deformed_positions).data;
    EXPECT_EQ(
        only(lines, {"glVertexPointer"}),
        (std::vector<std::string>{"glVertexPointer(3, 5126, 0, " + gltest::pstr(ptr<void>(data)) + ")"}));
    EXPECT_EQ(only(lines, {"glDrawArrays"}), (std::vector<std::string>{"glDrawArrays(5, 0, 3)"}));
    // A second skinned draw skins again into the same buffer.
    const u32 buffer = r().deformed_positions;
    bones_.t[0].m[12] = 20;
    draw_skinned();
    EXPECT_EQ(r().deformed_positions, buffer);
    EXPECT_FLOAT_EQ(deformed(1)[0], 0.25f * 21 + 1.5f);
}

TEST_F(Skinning, BlendStopsAtZeroWeightAndWritesOnlyTheOutputComponents) {
    struct Case {
        const char* what;
        std::vector<float> weights;
        std::vector<u32> bones;
        s32 out_components;
        std::vector<float> want;  // four floats, the last ones untouched (-1)
    };
    const Case cases[] = {
        {"zero weight ends the blend", {0.5f, 0.5f, 0.0f, 0.7f}, {0, 1, 0, 1}, 3, {8, 3, 3, -1}},
        {"first weight zero gives the origin", {0.0f, 1.0f, 0, 0}, {0, 1, 0, 0}, 3, {0, 0, 0, -1}},
        {"two components written", {1.0f, 0, 0, 0}, {1, 0, 0, 0}, 2, {4, 4, -1, -1}},
        {"bone outside the skeleton ignored", {0.5f, 0.5f, 0, 0}, {9, 0, 0, 0}, 3, {6, 1, 1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float out[4] = {-1, -1, -1, -1};
        const float v[4] = {2, 2, 2, 1};
        const StackArgs args(
            sp(), {gaddr(c.bones.data()), gaddr(c.weights.data()), gaddr(v), u32(c.out_components)});
        f_0037641c(4, gaddr(out), bones_.addr(), 0, args.sp);
        EXPECT_EQ(std::vector<float>(out, out + 4), c.want);
    }
}

TEST_F(Skinning, ShortWeightsAreScaledAndRangesLimitTheWork) {
    FakeProvider provider(false);
    begin_frame();
    draw_skinned();  // every vertex, float weights: (4.25, 0, 0), (0, 4, 0), (1, 1, 1)
    // 16-bit weights: 65535 is a full weight, a weight of 0 ends the blend.
    const u32 w16 = scene::allocate_object(sizeof(VertexArray), sp());
    f_0036e0d0(w16, 3, 2, COMPONENT_SHORT, sp());
    scene::add_ref(w16, sp());
    const u16 raw[6] = {65535, 0, 0, 65535, 32768, 65535};
    std::memcpy(ptr<void>(lo32(f_0036d4f4(w16, 0, 0, 0, sp()))), raw, sizeof raw);
    drop(ref<VertexBuffer>(vb_).skin_b);
    ref<VertexBuffer>(vb_).skin_b = w16;
    // Only vertices 1 and 2 are used; the second range runs past the array and is cut to it.
    IndexBuffer& ib = ref<IndexBuffer>(ib_);
    const u32 saved_begin = ib.ranges_begin, saved_end = ib.ranges_end;
    DrawRange ranges[2] = {{1, 1}, {2, 50}};
    ib.ranges_begin = gaddr(ranges);
    ib.ranges_end = gaddr(ranges + 2);
    draw_skinned();
    ib.ranges_begin = saved_begin;
    ib.ranges_end = saved_end;
    // Vertex 0 is left as it was; vertex 1 starts with a zero weight; vertex 2 has bone 7 (not in
    // the skeleton) and bone 1 with full weight.
    EXPECT_EQ(deformed(9), (std::vector<float>{4.25f, 0, 0, 0, 0, 0, 2, 2, 2}));
}

}  // namespace
