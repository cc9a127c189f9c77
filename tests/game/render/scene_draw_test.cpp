// A small scene drawn by the renderer into the recording GL: a group of meshes on two layers with
// opaque and blended appearances and a fog, drawn in queue order with their state and matrices;
// the queue's order rules, its growth and a sort over comparisons that form a cycle; scope
// filtering and disabled subtrees.
#include <cstdio>
#include <cstring>

#include "renderer3d_test_util.h"

using namespace r3test;
using scenetest::drop;

namespace {

// Draws small scenes into a recording GL and checks the text and order of the calls. All meshes
// share one vertex buffer of six positions, and each draws a strip of three from its own first
// vertex, so the middle argument of glDrawArrays tells the meshes apart. take_lines() hands over
// the record and empties it, which is why tests call it once before the step they look at. The
// compositing test puts a fake device in place of the state cache, and the RenderQueue tests order
// plain entries without drawing.
class SceneDraw : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        positions_ = float_array(6, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 0, 0, 2, 1, 0});
        vb_ = vertex_buffer(positions_);
    }
    void TearDown() override {
        for (u32 o : owned_) drop(o);
        drop(vb_);
        drop(positions_);
        RendererTest::TearDown();
    }
    // A mesh drawing a strip of three vertices from `first`, with its own appearance.
    u32 add_mesh(u32 first, s32 layer, s32 blending, float x) {
        const u32 ib = strip(first, 3);
        const u32 app = appearance(layer, blending);
        const u32 m = mesh(vb_, ib, app);
        // The translation gives each mesh a matrix of its own, by which a test can tell whose
        // matrix was loaded.
        f_0036bc00(m, f(x), f(0), f(0), sp());
        // The fixture keeps these references and drops them in TearDown. A test that adds a mesh
        // must not drop it as well.
        owned_.insert(owned_.end(), {ib, app, m});
        return m;
    }
    std::vector<std::string> draws(const std::vector<std::string>& lines) {
        return only(lines, {"glDrawArrays"});
    }

    u32 positions_ = 0, vb_ = 0;
    std::vector<u32> owned_;
};

TEST_F(SceneDraw, GroupIsDrawnByLayerThenOpaqueBeforeBlended) {
    FakeProvider provider(false);
    const u32 group = held(f_003628a4(0, 0, 0, 0, sp()));
    const u32 blended = add_mesh(1, 0, BLEND_ALPHA, 3);
    const u32 opaque = add_mesh(0, 0, 0, 1);
    const u32 back = add_mesh(2, -1, 0, 2);
    // The meshes go in as first vertex 1, 0, 2 and must come out as 2, 0, 1, so drawing in
    // insertion order would fail.
    for (u32 m : {blended, opaque, back}) f_0036280c(group, m, 0, 0, sp());
    // A linear fog on the opaque mesh's appearance.
    const u32 fog = held(f_003621e8(scene::allocate_object(sizeof(Fog), sp()), 0, 0, 0, sp()));
    owned_.push_back(fog);
    ref<Fog>(fog).near_distance = 2;
    ref<Fog>(fog).far_distance = 8;
    ref<Fog>(fog).colour = 0xFF00FF00;
    // add_mesh returns only the mesh, so its appearance is reached through the first submesh.
    f_00360c60(ref<Submesh>(ref<u32>(ref<Mesh>(opaque).submeshes.begin)).appearance, fog, 0, 0, sp());

    begin_frame();
    vcall(rend(), rslot::SET_CAMERA, 0, 0, 0, sp());
    // Calls made by the frame start and the camera are thrown away, so the record below holds the
    // node's pass alone.
    take_lines();
    vcall(rend(), rslot::RENDER_NODE, group, 0, 0, sp());
    const auto lines = take_lines();
    EXPECT_EQ(draws(lines), (std::vector<std::string>{"glDrawArrays(5, 2, 3)", "glDrawArrays(5, 0, 3)",
                                                      "glDrawArrays(5, 1, 3)"}));
    // State between the draws: fog only for the opaque mesh, blending only for the blended one.
    auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
    // Positions in the record stand for time. `at` gives the first match, or the number of lines
    // if there is none, so a call that was not made fails its upper bound below.
    const auto d0 = at("glDrawArrays(5, 2, 3)"), d1 = at("glDrawArrays(5, 0, 3)"),
               d2 = at("glDrawArrays(5, 1, 3)");
    const auto blend_func = at("glBlendFunc(770, 771)"), blend_on = at("glEnable(3042)");
    EXPECT_GT(blend_func, d1);
    EXPECT_LT(blend_func, blend_on);
    EXPECT_LT(blend_on, d2);
    const auto fog_on = at("glEnable(2912)"), fog_off = at("glDisable(2912)");
    EXPECT_GT(fog_on, d0);
    EXPECT_LT(fog_on, d1);
    // As `at` finds the first match, this also shows that fog was not disabled needlessly before
    // the opaque draw.
    EXPECT_GT(fog_off, d1);
    EXPECT_LT(fog_off, d2);
    const auto fog_calls = only(lines, {"glFog"});
    // This is an ASSERT because the lines below index into the vector.
    ASSERT_EQ(fog_calls.size(), 4u);
    EXPECT_EQ(fog_calls[0], "glFogf(2917, 9729)");
    EXPECT_EQ(fog_calls[1], "glFogf(2915, 2)");
    EXPECT_EQ(fog_calls[2], "glFogf(2916, 8)");
    // The colour is passed by pointer and the record shows only an address, so just the start of
    // the line is compared.
    EXPECT_EQ(fog_calls[3].rfind("glFogfv(2918, ", 0), 0u);
    // The positions are pointed at once for the shared vertex buffer.
    EXPECT_EQ(only(lines, {"glVertexPointer"}).size(), 1u);
    // Each draw loads the model-view entry above the view: the mesh's own translation here.
    const float* entry = ptr<float>(r().model_view.entries + 64);
    EXPECT_EQ(only(lines, {"glLoadMatrixf"}).back(), "glLoadMatrixf(" + gltest::pstr(entry) + ")");
    // The blended mesh, placed at x = 3, is drawn last. Its matrix is still in the entry's memory
    // although the stack is back at entry 0.
    EXPECT_TRUE(scenetest::near(entry, scenetest::translation(3, 0, 0)));
    EXPECT_EQ(r().model_view.top, 0);
    EXPECT_EQ(r().base.queue.end, r().base.queue.begin);  // emptied after the pass
    drop(group);
}

TEST_F(SceneDraw, ScopeAndDisabledSubtreesLeaveMeshesOut) {
    FakeProvider provider(false);
    const u32 group = held(f_003628a4(0, 0, 0, 0, sp()));
    const u32 sub = held(f_003628a4(0, 0, 0, 0, sp()));
    const u32 a = add_mesh(0, 0, 0, 0);
    const u32 b = add_mesh(1, 0, 0, 0);
    const u32 c = add_mesh(2, 0, 0, 0);
    f_0036280c(group, a, 0, 0, sp());
    f_0036280c(group, sub, 0, 0, sp());
    f_0036280c(sub, b, 0, 0, sp());
    f_0036280c(group, c, 0, 0, sp());
    ref<Node>(sub).rendering_enabled = 0;  // hides b although b itself is enabled
    ref<Node>(c).scope = 2;
    // A mesh is drawn when its scope shares a bit with the mask: c has 2, and 2 & 1 = 0 leaves it
    // out, while a keeps its default scope and passes.
    r().base.scope_mask = 1;
    begin_frame();
    take_lines();
    vcall(rend(), rslot::RENDER_NODE, group, 0, 0, sp());
    EXPECT_EQ(draws(take_lines()), (std::vector<std::string>{"glDrawArrays(5, 0, 3)"}));
    r().base.scope_mask = 3;
    vcall(rend(), rslot::RENDER_NODE, group, 0, 0, sp());
    // With mask 3 the scope of c passes too, so a and c are drawn. The disabled subtree still
    // hides b, whatever the mask.
    EXPECT_EQ(draws(take_lines()).size(), 2u);
    drop(group);
    drop(sub);
}

// A vertex buffer without positions has nothing to draw from: the submesh is skipped whole.
TEST_F(SceneDraw, DrawWithoutPositionsIsSkipped) {
    FakeProvider provider(false);
    const u32 empty_vb = held(f_0036e820(0, 0, 0, 0, sp()));
    const u32 ib = strip(0, 3);
    begin_frame();
    take_lines();
    const StackArgs out(sp(), {fbits(1.0f), 0});
    f_0037b8b8(rend(), empty_vb, ib, 0, out.sp);
    // Nothing at all may be recorded, so the check for positions has to come before any state is
    // set, not just before the draw.
    EXPECT_TRUE(take_lines().empty());
    f_0037b8b8(rend(), vb_, ib, 0, out.sp);  // the same draw with positions goes through
    EXPECT_EQ(draws(take_lines()), (std::vector<std::string>{"glDrawArrays(5, 0, 3)"}));
    drop(ib);
    drop(empty_vb);
}

// ---- the queue ----

RenderQueueEntry entry(s32 layer, s32 blending, bool skinned, u32 vb, u32 ib = 0) {
    // Mesh and buffers are plain numbers here, not objects, so these entries are fit for comparing
    // and sorting but not for drawing.
    RenderQueueEntry e{};
    e.mesh = 1;
    e.layer = layer;
    e.blending = blending;
    e.skinned = skinned;
    e.vertex_buffer = vb;
    e.index_buffer = ib;
    return e;
}

// A compositing mode reaches the device as its alpha test, colour mask, depth offset, depth test
// and mask and blending, in that order; none is the defaults.
TEST_F(SceneDraw, CompositingModesReachTheDevice) {
    std::vector<std::string> seen;
    ktest::FakeObject device("device");
    // Stands in for the device's methods and notes the slots listed here in call order; others
    // pass unnoted. Float arguments arrive as raw bits and are turned back by asf.
    device.hook = [&](u32 slot, u32 a, u32 b, u32, u32) -> u64 {
        auto n = [](u32 v) { return std::to_string(v); };
        auto fl = [](u32 v) {
            char t[32];
            std::snprintf(t, sizeof t, "%g", double(asf(v)));
            return std::string(t);
        };
        if (slot == dev::ENABLE) seen.push_back("enable " + n(a));
        if (slot == dev::DISABLE) seen.push_back("disable " + n(a));
        if (slot == dev::ALPHA_FUNC) seen.push_back("alpha " + n(a) + " " + fl(b));
        if (slot == dev::COLOR_MASK) seen.push_back("colour mask " + n(a) + " " + n(b));
        if (slot == dev::POLYGON_OFFSET) seen.push_back("offset " + fl(a) + " " + fl(b));
        if (slot == dev::DEPTH_MASK) seen.push_back("depth mask " + n(a));
        if (slot == dev::BLEND_FUNC) seen.push_back("blend " + n(a) + " " + n(b));
        return ret(0);
    };
    // The table below also writes these in decimal: 3008, 32823, 2929 and 3042 in the same order.
    constexpr u32 ALPHA_TEST = 0x0BC0, OFFSET = 0x8037, DEPTH = 0x0B71, BLEND = 0x0BE2;
    const std::string off_alpha = "disable " + std::to_string(ALPHA_TEST),
                      off_offset = "disable " + std::to_string(OFFSET),
                      on_depth = "enable " + std::to_string(DEPTH),
                      off_blend = "disable " + std::to_string(BLEND);
    // Each row gives a mode's settings and the exact calls expected. A threshold of 0 turns the
    // alpha test off, and a higher one sets the function before enabling the test. Modes 64, 65
    // and 66 each have their pair of blend factors, also set before the enable. 68 and 75 have
    // none and leave blending disabled.
    struct Case {
        const char* what;
        s32 blending;
        float threshold, factor, units;
        bool depth_test, depth_write, colour_write, alpha_write;
        std::vector<std::string> calls;
    } cases[] = {
        {"replace",
         68,
         0,
         0,
         0,
         true,
         true,
         true,
         true,
         {off_alpha, "colour mask 1 1", off_offset, on_depth, "depth mask 1", off_blend}},
        {"alpha test",
         68,
         1,
         0,
         0,
         true,
         true,
         true,
         true,
         {"alpha 518 1", "enable 3008", "colour mask 1 1", off_offset, on_depth, "depth mask 1", off_blend}},
        {"depth offset",
         68,
         0,
         -1,
         -2,
         true,
         true,
         true,
         true,
         {off_alpha, "colour mask 1 1", "offset", "enable 32823", on_depth, "depth mask 1", off_blend}},
        {"no depth, no writes",
         68,
         0,
         0,
         0,
         false,
         false,
         false,
         false,
         {off_alpha, "colour mask 0 0", off_offset, "disable 2929", "depth mask 0", off_blend}},
        {"alpha blending",
         64,
         0,
         0,
         0,
         true,
         true,
         true,
         false,
         {off_alpha, "colour mask 1 0", off_offset, on_depth, "depth mask 1", "blend 770 771",
          "enable 3042"}},
        {"additive",
         65,
         0,
         0,
         0,
         true,
         false,
         true,
         true,
         {off_alpha, "colour mask 1 1", off_offset, on_depth, "depth mask 0", "blend 770 1", "enable 3042"}},
        {"modulate",
         66,
         0,
         0,
         0,
         true,
         true,
         true,
         true,
         {off_alpha, "colour mask 1 1", off_offset, on_depth, "depth mask 1", "blend 774 0", "enable 3042"}},
        {"a mode without a pair",
         75,
         0,
         0,
         0,
         true,
         true,
         true,
         true,
         {off_alpha, "colour mask 1 1", off_offset, on_depth, "depth mask 1", off_blend}},
    };
    // The real device is put back at the end, because the fake is a local of this test and the
    // renderer outlives it.
    const u32 cache = r().device;
    r().device = device.addr();
    for (const Case& c : cases) {
        const u32 cm = scene::allocate_object(sizeof(CompositingMode), sp());
        f_00361f90(cm, 0, 0, 0, sp());
        scene::add_ref(cm, sp());
        f_00361e98(cm, u32(c.blending), 0, 0, sp());
        f_00361ea0(cm, f(c.threshold), 0, 0, sp());
        f_00361ef8(cm, f(c.factor), f(c.units), 0, sp());
        f_00361ef0(cm, c.depth_test, 0, 0, sp());
        f_00361ee8(cm, c.depth_write, 0, 0, sp());
        f_00361ee0(cm, c.colour_write, 0, 0, sp());
        f_00361ed8(cm, c.alpha_write, 0, 0, sp());
        // The offset as the mode holds it (its own fixed-point steps).
        std::vector<std::string> want = c.calls;
        // The row marks only the place of the offset call. Its text is built from the values the
        // mode gives back, which rounding to its steps may have moved from the -1 and -2 passed
        // in.
        for (std::string& w : want)
            if (w == "offset") {
                char t[64];
                std::snprintf(t, sizeof t, "offset %g %g", double(asf(lo32(f_00361f24(cm, 0, 0, 0, sp())))),
                              double(asf(lo32(f_00361f40(cm, 0, 0, 0, sp())))));
                w = t;
            }
        // Cleared after the setup, so that only what the renderer sends for this mode is compared.
        seen.clear();
        f_003766a4(rend(), cm, 0, 0, sp());
        EXPECT_EQ(seen, want) << c.what;
        drop(cm);
    }
    seen.clear();
    f_003766a4(rend(), 0, 0, 0, sp());
    // The comparison includes the order: without a mode, the colour mask comes after the depth
    // mask instead of before the offset.
    EXPECT_EQ(seen, (std::vector<std::string>{off_alpha, off_offset, on_depth, "depth mask 1",
                                              "colour mask 1 1", off_blend}))
        << "none";
    r().device = cache;
}

TEST(RenderQueue, EntryOrderRules) {
    scenetest::ensure_environment();
    struct Case {
        const char* what;
        RenderQueueEntry a, b;
        bool before;
    };
    // In the first four rows a lower-ranked key points the other way, so a rule applied in the
    // wrong order gives the wrong answer. For example, "blended after replace" has vertex buffers
    // 1 and 9, which alone would put a first, yet blending 64 must follow 68. The last row asks
    // for a strict order: an entry does not come before its equal.
    const Case cases[] = {
        {"lower layer first", entry(-1, 64, false, 9), entry(0, 68, false, 1), true},
        {"replace first within a layer", entry(0, 68, false, 9), entry(0, 64, false, 1), true},
        {"blended after replace", entry(0, 64, false, 1), entry(0, 68, false, 9), false},
        {"skinned buffers decide before blending", entry(0, 64, true, 1), entry(0, 68, true, 9), true},
        {"alpha and modulate fall to the buffers", entry(0, 66, false, 1), entry(0, 64, false, 2), true},
        {"index buffer last", entry(0, 68, false, 1, 3), entry(0, 68, false, 1, 4), true},
        {"equal entries are not ordered", entry(0, 68, false, 1, 3), entry(0, 68, false, 1, 3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lo32(f_00384940(gaddr(&c.a), gaddr(&c.b), 0, 0, sp())), c.before ? 1u : 0u);
    }
}

// Skinned and unskinned entries of one layer can form a cycle of the pairwise order; the sort
// still ends with a permutation that keeps every layer and, among unskinned entries, REPLACE
// first.
TEST(RenderQueue, SortToleratesPairwiseCycles) {
    scenetest::ensure_environment();
    std::vector<RenderQueueEntry> q;
    // Layers run through -1, 0 and 1, and vertex buffers fall from 100 to 41, against the order of
    // insertion. The index buffer holds the entry's own number, by which it is found again after
    // the sort. Entry 4, for instance, has layer 0, blending 68 and vertex buffer 96.
    for (u32 i = 0; i < 60; i++)
        q.push_back(entry(s32(i % 3) - 1, (i % 2) ? 64 : 68, (i % 4) == 1, 100 - i, i));
    // The cycle: A (skinned, vb 1, replace) < B (skinned, vb 2... ) etc. are all included above.
    f_00385fec(gaddr(q.data()), gaddr(q.data() + q.size()), 0, 0, sp());
    std::vector<u32> seen;
    for (size_t i = 0; i < q.size(); i++) {
        seen.push_back(q[i].index_buffer);
        if (i) EXPECT_LE(q[i - 1].layer, q[i].layer);
        // Only unskinned neighbours are compared. Next to a skinned entry blending need not
        // decide, so nothing is asked of such a pair.
        if (i && q[i - 1].layer == q[i].layer && !q[i - 1].skinned && !q[i].skinned)
            EXPECT_FALSE(q[i - 1].blending != 68 && q[i].blending == 68) << i;
    }
    // Sorted again, the numbers must be exactly 0 to 59, which shows that no entry was lost or
    // copied twice.
    std::sort(seen.begin(), seen.end());
    for (u32 i = 0; i < 60; i++) EXPECT_EQ(seen[i], i);
}

TEST_F(SceneDraw, QueueDoublesAndEmptyQueueDrawsNothing) {
    RenderQueue q{0, 0, 0};
    const u32 m = add_mesh(0, 0, 0, 0);
    std::vector<u32> caps;
    for (int i = 0; i < 5; i++) {
        f_003864c0(rend(), gaddr(&q), m, 0, sp());
        // An entry takes 32 bytes, so this is the capacity in entries. The third push grows it
        // from 2 to 4, the fourth fits, and the fifth doubles it to 8.
        caps.push_back((q.cap - q.begin) / 32);
    }
    EXPECT_EQ(caps, (std::vector<u32>{1, 2, 4, 4, 8}));
    take_lines();
    // All three addresses are null, as in a queue that has never held an entry.
    RenderQueue empty{0, 0, 0};
    f_0038616c(rend(), gaddr(&empty), 0, 0, sp());
    EXPECT_TRUE(take_lines().empty());
    // The queue is a local of the test, so the test frees the storage that the pushes allocated.
    scene::global_delete(q.begin, sp());
}

}  // namespace
