// The aiming beam on a real desktop driver (Mesa's software GL under Xvfb): a weapon whose one
// emitter points along +x casts its beam at a wall, and the 3D renderer draws the beam mesh over a
// black background. The screenshot is checked against the beam's quad as the test projects it from
// the vertices the beam update wrote (the identity camera: clip space is the world), and kept in
// the working directory (the build folder under ctest).
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "../../../gl/gl_test_util.h"
#include "../../../gl/gl_window_util.h"
#include "../../render/renderer3d_test_util.h"
#include "front/screenshot.h"
#include "game/scene/scene_types.h"
#include "weapon_fixture.h"

namespace {

constexpr int W = 128, H = 128;

// The beam's sideways vectors (both quads across y), its width and its reach.
u64 across_y(u32, u32 out, u32, u32, u32) {
    const float v[4] = {0, 1, 0, 0};
    std::memcpy(ptr<float>(out), v, sizeof v);
    return ret(out);
}
// The weapons give the beam a width of the tuning record's scale; a hundred makes the beam a tenth
// of a unit wide at the emitter.
u64 beam_width(u32, u32, u32, u32, u32) { return retf(100.0f); }
u64 beam_length(u32, u32, u32, u32, u32) { return retf(1.6f); }

class BeamWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        gl_reset_for_tests();
        window_.open_current("beams", W, H, 16, ctx_);
        if (IsSkipped() || HasFatalFailure()) return;
        win_ = window_.win;
        scenetest::ensure_environment();
        f_003cc37c(gaddr(&backend_), 0, 0, 0, sp());
        f_003756e0(gaddr(&cache_), gaddr(&backend_) + GL_IFACE_OFFSET, 0, 0, sp());
        g_texture_release_list = {};
        g_texture_release_list.device = gaddr(&cache_);
        renderer_ = scene::allocate_object(sizeof(GlesRenderer), sp());
        render::construct_renderer(renderer_, 2, gaddr(&cache_), sp());
        scene::add_ref(renderer_, sp());
    }
    void TearDown() override {
        if (renderer_) scene::release(renderer_, sp());
        f_003759e4(0, 0, 0, 0, sp());
        g_texture_release_list = {};
        gl_reset_for_tests();
        if (ctx_) SDL_GL_DeleteContext(ctx_);
        if (win_) SDL_DestroyWindow(win_);
        SDL_Quit();
    }
    static u32 sp() { return wtest::sp(); }
    // One frame of `node` over a black background; the picture, rows from the top.
    std::vector<u8> frame(u32 node, const char* name) {
        const u32 bg = scenetest::held(f_003617ac(scene::allocate_object(sizeof(Background), sp()), 0, 0, 0, sp()));
        f_00361794(bg, 0xFF000000, 0, 0, sp());
        SharedPtr none{0, 0};
        f_00376ef0(renderer_, gaddr(&none), 0, 0, sp());
        f_00375d0c(renderer_, 0, 0, W, StackArgs(sp(), {u32(H)}).sp);
        vcall(renderer_, rslot::SET_CAMERA, 0, 0, 0, sp());
        vcall(renderer_, rslot::CLEAR_BACKGROUND, bg, 0, 0, sp());
        vcall(renderer_, rslot::RENDER_NODE, node, 0, 0, sp());
        f_0037754c(renderer_, 0, 0, 0, sp());
        imp_glFinish(0, 0, 0, 0, sp());
        std::vector<u8> rgba(W * H * 4), rgb(W * H * 3), row(W * 3);
        imp_glReadPixels(0, 0, W, H, StackArgs(sp(), {0x1908, 0x1401, gaddr(rgba.data())}).sp);
        for (int i = 0; i < W * H; i++)
            for (int c = 0; c < 3; c++) rgb[3 * i + c] = rgba[4 * i + c];
        ppm_flip_rows(rgb.data(), W, H, row.data());
        ppm_write(name, W, H, rgb.data());
        return rgb;
    }

    TestGlWindow window_;
    gltest::ScopedEnv video_{"SDL_VIDEODRIVER", "x11"};
    SDL_Window* win_ = nullptr;
    SDL_GLContext ctx_ = nullptr;
    GlFunctionTableBackend backend_{};
    GlStateCache cache_{};
    u32 renderer_ = 0;
};

// The emitter stands at (-0.8, 0, 0) turned a quarter about y, so the base's aim (+z) runs along
// +x; a wall's face at x = 0.3 stops the beam. The beam's quad lights the screen between the
// emitter and the wall and nowhere past its projected edges.
TEST_F(BeamWindow, TheBeamLightsItsProjectedQuadUpToTheWall) {
    if (!renderer_) return;
    wtest::WeaponWorld w;
    const u32 id = w.weapon(f_001eece4, 53, sizeof(Weapon));
    w.slot(id, WeaponSlot::GetBeamVectorA, across_y, "beam_window_across");
    w.slot(id, WeaponSlot::GetBeamVectorB, across_y, "beam_window_across");
    w.slot(id, WeaponSlot::GetBeamWidth, beam_width, "beam_window_width");
    w.slot(id, WeaponSlot::GetBeamLength, beam_length, "beam_window_length");
    alignas(8) ModelHolder holder{};
    holder.node = wtest::group_at(0, 0, 0);
    ref<Entity>(id).model.ptr.obj = gaddr(&holder);
    f_001efaa0(id, 0, 0, 0, sp());
    Weapon& x = ref<Weapon>(id);
    ASSERT_NE(x.beamMesh, 0u);
    f_003674c0(x.beamMesh, 1, 0, 0, sp());  // shown, as aiming shows them

    const u32 root = wtest::group_at(0, 0, 0);
    w.world().game().sceneWorld = root;
    const u32 emitter = wtest::group_at(-0.8f, 0, 0);
    f_0036c128(emitter, fbits(90.0f), fbits(0.0f), fbits(1.0f), StackArgs(sp(), {fbits(0.0f)}).sp);
    f_0036280c(root, emitter, 0, 0, sp());
    scene::counted_store(x.emitterNodes[0], emitter, sp());
    scene::release(emitter, sp());
    x.emitterFlags[0] = 1;
    btBoxShape shape(btVector3(0.05f, 1, 1));
    btRigidBody wall(0.0f, nullptr, &shape);
    wall.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.35f, 0, 0)));
    s32 record[3] = {-1, 0, 0};
    wall.setUserPointer(record);
    ptr<btDynamicsWorld>(w.world().physics())->addRigidBody(&wall, 1, -1);
    f_001ef3bc(id, 0, 0, 0, sp());
    ptr<btDynamicsWorld>(w.world().physics())->removeRigidBody(&wall);

    // The first quad's corners as the update wrote them: start -/+ across, end +/- across.
    const auto& positions = ref<VertexArray>(x.beamPositions);
    auto corner = [&](u32 v) {
        const float* p = ptr<float>(positions.data + u32(positions.offset) + 12 * v);
        return std::array<float, 3>{p[0], p[1], p[2]};
    };
    const auto s0 = corner(0), s1 = corner(1), e0 = corner(3), e1 = corner(2);
    ASSERT_NEAR(s0[0], -0.8f, 1e-4f);
    ASSERT_NEAR(e0[0], 0.35f, 1e-3f) << "the beam ends just past the wall's face";
    const auto rgb = frame(holder.node, "weapon_beam.ppm");

    auto px = [](float v) { return (v + 1) * 0.5f * float(W); };
    auto py = [](float v) { return (1 - v) * 0.5f * float(H); };  // rows from the top
    const float x0 = px(s0[0]), x1 = px(e0[0]);
    const float y_half_start = std::fabs(py(s1[1]) - py(s0[1])) * 0.5f;
    const float y_mid = py(0.0f);
    auto lit = [&](int col, int row) {
        const u8* p = &rgb[3 * (row * W + col)];
        return p[0] + p[1] + p[2] > 24;
    };
    // Along the beam's middle row: lit from the emitter to the wall.
    int dark_inside = 0, lit_outside = 0;
    for (int col = int(x0) + 2; col <= int(x1) - 2; col++)
        for (int row : {int(y_mid) - 1, int(y_mid)})
            if (!lit(col, row)) dark_inside++;
    // Past the wall, before the emitter, and above and below the quad's widest edge: black.
    for (int row = 0; row < H; row++)
        for (int col = 0; col < W; col++) {
            const bool past_ends = col > int(x1) + 3 || col < int(x0) - 3;
            const bool beside = std::fabs(float(row) + 0.5f - y_mid) > y_half_start + 3;
            if ((past_ends || beside) && lit(col, row)) lit_outside++;
        }
    EXPECT_EQ(dark_inside, 0) << "the beam between x " << x0 << " and " << x1;
    EXPECT_EQ(lit_outside, 0) << "nothing outside the projected quad";
    EXPECT_GT(e1[1], e0[1]);
    EXPECT_LT(std::fabs(e1[1] - e0[1]), std::fabs(s1[1] - s0[1])) << "the beam narrows at the wall";

    ref<Entity>(id).model.ptr.obj = 0;
    scene::release(root, sp());
}

}  // namespace
