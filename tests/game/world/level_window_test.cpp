// The test level drawn on a real desktop driver (Mesa's software GL under Xvfb) through a game
// world built by its constructor: the level's scene under the world's level group, the world's
// fog (in the colour of the level's sky, the world's background) on the level's appearances, the
// world's own game camera looking across the floor, and the world's draw handing its scene to the
// render context. The screenshot (kept in the build's artefacts folder) shows the floor's colour where
// its near part projects, the fog colour where its far part does, and the fog colour again in
// the background above the floor. The pack's first level is drawn the same way from above its
// hall: its floor's colour over the whole of its projected box, the fog colour around it.
#include <SDL.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdlib>

#include "../../gl/gl_test_util.h"
#include "../../gl/gl_window_util.h"
#include "../camera/view/view_test_util.h"
#include "../render/memory_file_provider.h"
#include "../render/renderer3d_test_util.h"
#include "../scene/m3g_test_util.h"
#include "front/screenshot.h"
#include "game/camera/utility_support.h"
#include "game/shell/physics_world_state.h"
#include "tools/door_model_writer.h"
#include "tools/fixture_level_writer.h"
#include "tools/standin_level.h"

namespace {

namespace fl = fixturelevel;
using scenetest::sp;

constexpr int W = 320, H = 240;
constexpr u32 CONTEXT_RENDER_WORLD = 25;  // the render context's slot the world's draw calls
// Fog distances along the view: the floor nearer than the start shows its own colour, the floor
// beyond the end only the fog's.
constexpr float FOG_START = 12, FOG_END = 30;
constexpr u32 FOG_RGB = 0x5078A0;

using Rgb = std::array<int, 3>;

class LevelWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        gl_reset_for_tests();
        window_.open_current("level", W, H, 16, ctx_);
        if (IsSkipped() || HasFatalFailure()) return;
        win_ = window_.win;
        scenetest::ensure_environment();
        f_00357a58(0, 0, 0, 0, sp());
        f_003cc37c(gaddr(&backend_), 0, 0, 0, sp());
        f_003756e0(gaddr(&cache_), gaddr(&backend_) + GL_IFACE_OFFSET, 0, 0, sp());
        g_texture_release_list = {};
        g_texture_release_list.device = gaddr(&cache_);
        renderer_ = scene::allocate_object(sizeof(GlesRenderer), sp());
        render::construct_renderer(renderer_, 2, gaddr(&cache_), sp());
        scene::add_ref(renderer_, sp());
        viewport_ = std::make_unique<viewtest::AppViewport>(W, H);
        display_ = std::make_unique<viewtest::DisplayWords>(W, H);
        f_000c4038(gaddr(&physics_), 0, 0, 0, sp());
        world_ = cu::global_new(sizeof(GameWorld), sp());
        std::memset(ptr<void>(world_), 0, sizeof(GameWorld));
        f_0022b7a4(world_, physics_.world, 0, 0, sp());
    }
    void TearDown() override {
        if (world_) {
            f_0022518c(world_, 0, 0, 0, sp());
            cu::global_delete(world_, sp());
            f_000c4264(gaddr(&physics_), 0, 0, 0, sp());
        }
        m3gtest::drop_all(roots_);
        if (renderer_) scene::release(renderer_, sp());
        if (ctx_) f_003759e4(0, 0, 0, 0, sp());
        g_texture_release_list = {};
        gl_reset_for_tests();
        if (ctx_) SDL_GL_DeleteContext(ctx_);
        if (win_) SDL_DestroyWindow(win_);
        SDL_Quit();
        display_.reset();
        viewport_.reset();
    }
    GameWorld& g() { return ref<GameWorld>(world_); }

    std::vector<u8> shot(const char* name) {
        mkdir(CV_ARTEFACT_DIR, 0755);
        const std::string path = std::string(CV_ARTEFACT_DIR) + "/" + name;
        std::vector<u8> rgba(W * H * 4), rgb(W * H * 3), row(W * 3);
        imp_glReadPixels(0, 0, W, H, StackArgs(sp(), {0x1908, 0x1401, gaddr(rgba.data())}).sp);
        for (int i = 0; i < W * H; i++)
            for (int c = 0; c < 3; c++) rgb[3 * i + c] = rgba[4 * i + c];
        ppm_flip_rows(rgb.data(), W, H, row.data());
        ppm_write(path.c_str(), W, H, rgb.data());
        return rgb;
    }

    TestGlWindow window_;
    gltest::ScopedEnv video_{"SDL_VIDEODRIVER", "x11"};
    SDL_Window* win_ = nullptr;
    SDL_GLContext ctx_ = nullptr;
    GlFunctionTableBackend backend_{};
    GlStateCache cache_{};
    u32 renderer_ = 0, world_ = 0;
    alignas(16) PhysicsWorldState physics_{};
    std::unique_ptr<viewtest::AppViewport> viewport_;
    std::unique_ptr<viewtest::DisplayWords> display_;
    m3gtest::Loader loader_;
    std::vector<u32> roots_;
};

Rgb rgb_of(u32 argb) { return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)}; }
bool close(const Rgb& a, const Rgb& b) {
    for (int i = 0; i < 3; i++)
        if (std::abs(a[i] - b[i]) > 6) return false;
    return true;
}
std::string show(const Rgb& c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

TEST_F(LevelWindow, TheFloorShowsNearInItsColourAndFarInTheFogColourOfTheBackground) {
    ASSERT_NE(g().sceneWorld, 0u);
    ASSERT_NE(g().levelRoot, 0u);
    ASSERT_NE(g().gameCamera.ptr.obj, 0u);
    ASSERT_NE(g().fogA, 0u);
    const u32 background = ref<World>(g().sceneWorld).background;
    ASSERT_NE(background, 0u) << "the world's scene has its background";
    // The level's fog colour, which its sky (the world's background) shares.
    const u32 fog_colour = FOG_RGB;
    f_00361794(background, 0xFF000000u | fog_colour, 0, 0, sp());

    // The level's scene under the world's level group, its appearances fogged by the world's fog.
    roots_ = m3gtest::read_bytes(loader_, fl::level());
    u32 level = 0;
    for (u32 r : roots_)
        if (scene::class_id(r, sp()) == 9) level = r;
    ASSERT_NE(level, 0u);
    f_0021cb14(world_, level, 0, 0, sp());
    f_0021c974(world_, fbits(FOG_START), fbits(FOG_END), fog_colour, sp());
    u32 fog = g().fogA;
    f_0005bf68(level, gaddr(&fog), 0, 0, sp());

    // The world's camera at the near edge of the floor, looking down the level along -z.
    const u32 camera = g().gameCamera.ptr.obj;
    f_0003dd14(camera, fbits(float(W) / H), 0, 0, sp());
    f_0003dd7c(camera, fbits(0.5f), fbits(200.0f), 0, sp());
    viewtest::FakeRig eye;
    eye.view() = viewtest::view_of({0, 4, 18, 0}, {0, 0, -10, 0}, {0, 1, 0, 0});
    f_0003e378(camera, eye.addr(), 0, 0, sp());

    // The render context: its world slot draws the world it is given with the renderer.
    ktest::FakeObject context{"render context"};
    std::vector<std::array<u32, 2>> drawn;
    context.hook = [&](u32 slot, u32 a, u32 b, u32, u32) -> u64 {
        if (slot != CONTEXT_RENDER_WORLD) return ret(0);
        drawn.push_back({a, b});
        f_00384a8c(renderer_, a, 0, 0, sp());
        return ret(0);
    };
    u32 holder = context.addr();
    SharedPtr none{0, 0};
    f_00376ef0(renderer_, gaddr(&none), 0, 0, sp());
    f_00375d0c(renderer_, 0, 0, W, StackArgs(sp(), {u32(H)}).sp);
    f_0021ddb8(world_, gaddr(&holder), 7, 0, sp());
    f_0037754c(renderer_, 0, 0, 0, sp());
    imp_glFinish(0, 0, 0, 0, sp());
    const auto img = shot("level_window.ppm");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0][0], g().sceneWorld) << "the world's scene";
    EXPECT_EQ(drawn[0][1], 7u) << "with the word the draw was given";

    auto pixel = [&](std::array<int, 2> at) {
        const u8* p = &img[3 * (at[1] * W + at[0])];
        return Rgb{p[0], p[1], p[2]};
    };
    auto at = [&](float x, float y, float z) {
        const float p[4] = {x, y, z, 1};
        float s[4];
        f_0003d770(gaddr(s), camera, gaddr(p), 0, sp());
        return std::array<int, 2>{int(s[0]), int(s[1])};
    };
    // The floor's projected box: its corners on the screen.
    const auto near_left = at(float(fl::FLOOR.x0), 0, float(fl::FLOOR.z1) - 2);
    const auto near_right = at(float(fl::FLOOR.x1), 0, float(fl::FLOOR.z1) - 2);
    const auto far_centre = at(0, 0, float(fl::FLOOR.z0) + 1);
    const auto near_centre = at(0, 0, 10);
    for (const auto& p : {near_centre, far_centre})
        ASSERT_TRUE(p[0] >= 0 && p[0] < W && p[1] >= 0 && p[1] < H) << p[0] << "," << p[1];
    const Rgb floor = rgb_of(fl::FLOOR_RGBA >> 8), fogged = rgb_of(fog_colour);
    EXPECT_TRUE(close(pixel(near_centre), floor)) << "the near floor at " << near_centre[0] << ","
                                                  << near_centre[1] << ": " << show(pixel(near_centre));
    const int mid_x = (std::max(near_left[0], 0) + std::min(near_right[0], W - 1)) / 2;
    EXPECT_TRUE(close(pixel({mid_x, near_centre[1]}), floor)) << show(pixel({mid_x, near_centre[1]}));
    EXPECT_TRUE(close(pixel(far_centre), fogged))
        << "the far floor at " << far_centre[0] << "," << far_centre[1] << ": " << show(pixel(far_centre));
    // Above the floor's far edge only the background shows, in the fog colour.
    ASSERT_GT(far_centre[1], 10) << "the far edge lies below the top rows";
    for (int x : {2, W / 2, W - 3})
        EXPECT_TRUE(close(pixel({x, 2}), fogged)) << x << ": " << show(pixel({x, 2}));
    // Between the two the floor passes through the fog's blend: each channel between the two colours.
    const Rgb mid = pixel(at(0, 0, -4));
    EXPECT_FALSE(close(mid, floor)) << show(mid);
    EXPECT_FALSE(close(mid, fogged)) << show(mid);
    for (int c = 0; c < 3; c++)
        EXPECT_TRUE(mid[c] >= std::min(floor[c], fogged[c]) - 6 &&
                    mid[c] <= std::max(floor[c], fogged[c]) + 6)
            << c << ": " << show(mid);
}

// The pack's first level through its world and camera, seen from above the hall looking down the
// level: the fog lies beyond the level, so every point of the floor's box between the walls shows
// the floor's own colour (but where the door's template at the scene's origin stands in front, and
// the strip past the wall across the hall's end, which that wall hides),
// and the background around the level shows the fog colour.
TEST_F(LevelWindow, ThePacksFirstLevelShowsItsFloorOverItsProjectedBoxInTheFogColour) {
    namespace sl = standin_level;
    ASSERT_NE(g().sceneWorld, 0u);
    const u32 background = ref<World>(g().sceneWorld).background;
    ASSERT_NE(background, 0u);
    const u32 fog_colour = FOG_RGB;
    f_00361794(background, 0xFF000000u | fog_colour, 0, 0, sp());
    roots_ = m3gtest::read_bytes(loader_, sl::scene("level"));
    u32 level = 0;
    for (u32 r : roots_)
        if (scene::class_id(r, sp()) == 9) level = r;
    ASSERT_NE(level, 0u);
    f_0021cb14(world_, level, 0, 0, sp());
    f_0021c974(world_, fbits(80.0f), fbits(160.0f), fog_colour, sp());
    u32 fog = g().fogA;
    f_0005bf68(level, gaddr(&fog), 0, 0, sp());

    const u32 camera = g().gameCamera.ptr.obj;
    f_0003dd14(camera, fbits(float(W) / H), 0, 0, sp());
    f_0003dd7c(camera, fbits(0.5f), fbits(200.0f), 0, sp());
    viewtest::FakeRig eye;
    eye.view() = viewtest::view_of({0, 22, 12, 0}, {0, 0, -11, 0}, {0, 1, 0, 0});
    f_0003e378(camera, eye.addr(), 0, 0, sp());

    ktest::FakeObject context{"render context"};
    int drawn = 0;
    context.hook = [&](u32 slot, u32 a, u32, u32, u32) -> u64 {
        if (slot != CONTEXT_RENDER_WORLD) return ret(0);
        drawn++;
        f_00384a8c(renderer_, a, 0, 0, sp());
        return ret(0);
    };
    u32 holder = context.addr();
    SharedPtr none{0, 0};
    f_00376ef0(renderer_, gaddr(&none), 0, 0, sp());
    f_00375d0c(renderer_, 0, 0, W, StackArgs(sp(), {u32(H)}).sp);
    f_0021ddb8(world_, gaddr(&holder), 0, 0, sp());
    f_0037754c(renderer_, 0, 0, 0, sp());
    imp_glFinish(0, 0, 0, 0, sp());
    const auto img = shot("pack_level_window.ppm");
    ASSERT_EQ(drawn, 1);

    auto pixel = [&](std::array<int, 2> at) {
        const u8* p = &img[3 * (at[1] * W + at[0])];
        return Rgb{p[0], p[1], p[2]};
    };
    auto at = [&](float x, float y, float z) {
        const float p[4] = {x, y, z, 1};
        float s[4];
        f_0003d770(gaddr(s), camera, gaddr(p), 0, sp());
        return std::array<int, 2>{int(s[0]), int(s[1])};
    };
    const Rgb floor = rgb_of(sl::FLOOR_RGBA >> 8), fogged = rgb_of(fog_colour);
    // The door's template stands in the scene at the origin, in front of the floor just behind it:
    // its leaf's projected rectangle, in the door's colour.
    const auto leaf_a = at(-2, 3, 0), leaf_b = at(2, 0, 0);
    const int lx0 = std::min(leaf_a[0], leaf_b[0]), lx1 = std::max(leaf_a[0], leaf_b[0]),
              ly0 = std::min(leaf_a[1], leaf_b[1]), ly1 = std::max(leaf_a[1], leaf_b[1]);
    const Rgb door = rgb_of(sl::DOOR_RGBA >> 8);
    EXPECT_TRUE(close(pixel({(lx0 + lx1) / 2, ly0 + 1}), door)) << show(pixel({(lx0 + lx1) / 2, ly0 + 1}));
    auto behind_the_leaf = [&](std::array<int, 2> p) {
        return p[0] >= lx0 - 1 && p[0] <= lx1 + 1 && p[1] >= ly0 - 1 && p[1] <= ly1 + 1;
    };
    // The floor's top face between the walls: a grid over its box, each point on the screen and,
    // but for those behind the leaf, in the floor's colour.
    const auto& f = sl::FLOOR;
    // Whether the wall across the hall's end stands between the eye and a point of the floor: the
    // floor just past it is hidden by it, as seen from above the hall.
    auto behind_the_wall = [&](float x, float y, float z) {
        const float eye[3] = {0, 22, 12}, p[3] = {x, y, z};
        for (const auto& b : sl::DOOR_WALL) {
            const float lo[3] = {float(b.x0), float(b.y0), float(b.z0)},
                        hi[3] = {float(b.x1), float(b.y1), float(b.z1)};
            float t0 = 0, t1 = 1;
            bool through = true;
            for (int a = 0; a < 3 && through; a++) {
                const float d = p[a] - eye[a];
                if (std::fabs(d) < 1e-6f) {
                    through = eye[a] > lo[a] && eye[a] < hi[a];
                    continue;
                }
                float ta = (lo[a] - eye[a]) / d, tb = (hi[a] - eye[a]) / d;
                if (ta > tb) std::swap(ta, tb);
                t0 = std::max(t0, ta);
                t1 = std::min(t1, tb);
                through = t0 < t1;
            }
            if (through && t0 < 0.9999f) return true;  // past the wall, or under it
        }
        return false;
    };
    int covered = 0, points = 0, hidden = 0, walled = 0;
    std::string misses;
    for (int i = 0; i <= 6; i++)
        for (int k = 0; k <= 8; k++) {
            const float x = float(f.x0) + 0.5f + (float(f.x1 - f.x0) - 1.0f) * float(i) / 6;
            const float z = float(f.z0) + 0.5f + (float(f.z1 - f.z0) - 1.0f) * float(k) / 8;
            const auto p = at(x, float(f.y1), z);
            ASSERT_TRUE(p[0] >= 0 && p[0] < W && p[1] >= 0 && p[1] < H) << x << "," << z;
            if (behind_the_leaf(p)) {
                hidden++;
                continue;
            }
            if (behind_the_wall(x, float(f.y1), z)) {
                EXPECT_LT(z, float(sl::DOOR_WALL[0].z1))
                    << "only the floor past the wall is behind it: " << x << "," << z;
                walled++;
                continue;
            }
            points++;
            if (close(pixel(p), floor))
                covered++;
            else
                misses += " (" + std::to_string(x) + "," + std::to_string(z) + ")=" + show(pixel(p));
        }
    EXPECT_LE(hidden, 6) << "the leaf hides only a few of the floor's points";
    std::printf("[floor] %d points seen, %d behind the leaf, %d behind the wall\n", points, hidden, walled);
    EXPECT_EQ(covered, points) << "floor points not in the floor's colour:" << misses;
    // Beyond the level's far end and outside its walls only the background shows.
    const auto far_end = at(0, 0, float(f.z0));
    ASSERT_GT(far_end[1], 8) << "the far end lies below the top rows";
    for (int x : {2, W / 2, W - 3})
        EXPECT_TRUE(close(pixel({x, 2}), fogged)) << x << ": " << show(pixel({x, 2}));
    const auto left_out = at(float(sl::LEFT_WALL.x0) - 3, 0, -4),
               right_out = at(float(sl::RIGHT_WALL.x1) + 3, 0, -4);
    for (const auto& p : {left_out, right_out}) {
        ASSERT_TRUE(p[0] >= 0 && p[0] < W && p[1] >= 0 && p[1] < H) << p[0] << "," << p[1];
        EXPECT_TRUE(close(pixel(p), fogged)) << p[0] << "," << p[1] << ": " << show(pixel(p));
    }
}

// The pack's door template drawn in the pack's first level from above its hall, its model posed by
// an animation player bound to it with the door's clips: shut, each leaf's projected box (from the
// leaf's node and the camera's matrices) shows the door's colour and the doorway's middle shows
// the leaves; after the opening clip has played, the leaves' boxes have moved aside by a leaf's
// width, still in the door's colour, and the doorway's middle shows the floor behind it.
TEST_F(LevelWindow, ThePacksDoorClipsSlideItsLeavesAsideOnTheScreen) {
    namespace sl = standin_level;
    namespace dm = doormodel;
    ASSERT_NE(g().sceneWorld, 0u);
    const u32 fog_colour = FOG_RGB;
    f_00361794(ref<World>(g().sceneWorld).background, 0xFF000000u | fog_colour, 0, 0, sp());
    roots_ = m3gtest::read_bytes(loader_, sl::scene("level"));
    u32 level = 0;
    for (u32 r : roots_)
        if (scene::class_id(r, sp()) == 9) level = r;
    ASSERT_NE(level, 0u);
    f_0021cb14(world_, level, 0, 0, sp());
    f_0021c974(world_, fbits(80.0f), fbits(160.0f), fog_colour, sp());
    u32 fog = g().fogA;
    f_0005bf68(level, gaddr(&fog), 0, 0, sp());
    const u32 camera = g().gameCamera.ptr.obj;
    f_0003dd14(camera, fbits(float(W) / H), 0, 0, sp());
    f_0003dd7c(camera, fbits(0.5f), fbits(200.0f), 0, sp());
    viewtest::FakeRig eye;
    eye.view() = viewtest::view_of({0, 22, 12, 0}, {0, 0, -11, 0}, {0, 1, 0, 0});
    f_0003e378(camera, eye.addr(), 0, 0, sp());

    auto named = [&](u32 root, const std::string& name) {
        const std::u16string w(name.begin(), name.end());
        cu::LocalText t(w.c_str(), sp());
        return lo32(f_00058e54(t.addr(), root, 1, 0, sp()));
    };
    const u32 door = named(level, sl::DOOR_SOURCE);
    ASSERT_NE(door, 0u);
    const u32 leaves[2] = {named(door, dm::LEAF_A), named(door, dm::LEAF_B)};
    ASSERT_NE(leaves[0], 0u);
    ASSERT_NE(leaves[1], 0u);
    // As the door's build does, the quad its collision shape is built from is not drawn.
    const u32 collision = named(door, dm::COLLISION_NODE);
    ASSERT_NE(collision, 0u);
    f_003674c0(collision, 0, 0, 0, sp());

    // The door's clips from a file, a player bound to the door's model with them.
    cvtest::TempDir dir;
    cvtest::write_bytes(dir.file(sl::DOOR_CLIP_FILE), dm::clips());
    const std::string path = memfiles::mount(dir.path(), sp()) + "/" + sl::DOOR_CLIP_FILE;
    const std::u16string wpath(path.begin(), path.end());
    SharedPtr clips{0, 0};
    {
        f_0004c30c(0, 0, 0, 0, sp());  // the start-up's empty cache of animation definitions
        cu::LocalText p(wpath.c_str(), sp());
        f_00051310(gaddr(&clips), p.addr(), 0, 0, sp());
    }
    ASSERT_NE(clips.obj, 0u);
    constexpr u32 PLAYER_SIZE = 196;  // the animation player's storage
    const u32 player = cu::alloc_object(PLAYER_SIZE, sp());
    f_0005236c(player, 0, 0, 0, sp());
    u32 root = door;
    f_00053284(player, gaddr(&root), gaddr(&clips), 0, sp());
    auto play = [&](const std::string& clip) {
        const std::u16string w(clip.begin(), clip.end());
        cu::LocalText t(w.c_str(), sp());
        f_00054594(player, t.addr(), 0, 0, sp());
    };

    ktest::FakeObject context{"render context"};
    context.hook = [&](u32 slot, u32 a, u32, u32, u32) -> u64 {
        if (slot == CONTEXT_RENDER_WORLD) f_00384a8c(renderer_, a, 0, 0, sp());
        return ret(0);
    };
    auto draw = [&](const char* name) {
        u32 holder = context.addr();
        SharedPtr none{0, 0};
        f_00376ef0(renderer_, gaddr(&none), 0, 0, sp());
        f_00375d0c(renderer_, 0, 0, W, StackArgs(sp(), {u32(H)}).sp);
        f_0021ddb8(world_, gaddr(&holder), 0, 0, sp());
        f_0037754c(renderer_, 0, 0, 0, sp());
        imp_glFinish(0, 0, 0, 0, sp());
        return shot(name);
    };
    auto at = [&](float x, float y, float z) {
        const float p[4] = {x, y, z, 1};
        float s[4];
        f_0003d770(gaddr(s), camera, gaddr(p), 0, sp());
        return std::array<int, 2>{int(s[0]), int(s[1])};
    };
    // A leaf's box on the screen along the row at `kRow` (clear of the switch's and the socket's
    // templates, which also stand at the scene's origin): its quad's edges moved by the leaf node's
    // place in the world.
    const float kRow = 0.5f * float(sl::DOOR_LEAF.y1 + 2);
    struct Span {
        int x0, x1, y;
        std::array<int, 2> centre() const { return {(x0 + x1) / 2, y}; }
    };
    auto leaf_span = [&](int i) {
        Transform q{};
        f_0036b780(gaddr(&q), 0, 0, 0, sp());
        f_00367d28(leaves[i], g().sceneWorld, gaddr(&q), 0, sp());
        const float dx = q.m[12], dy = q.m[13], dz = q.m[14];
        f_0036f3c0(gaddr(&q), 0, 0, 0, sp());
        const dm::Box b = dm::leaf_box(sl::door_model(), i == 1);
        const auto lo = at(float(b.x0) + dx, kRow + dy, float(b.z1) + dz);
        const auto hi = at(float(b.x1) + dx, kRow + dy, float(b.z1) + dz);
        return Span{std::min(lo[0], hi[0]), std::max(lo[0], hi[0]), lo[1]};
    };
    const Rgb door_rgb = rgb_of(sl::DOOR_RGBA >> 8), floor = rgb_of(sl::FLOOR_RGBA >> 8);
    const auto doorway = at(0, kRow, 0);
    auto pixel_of = [&](const std::vector<u8>& img, std::array<int, 2> p) {
        const u8* c = &img[3 * (p[1] * W + p[0])];
        return Rgb{c[0], c[1], c[2]};
    };

    play(dm::CLIP_CLOSED);
    const auto shut = draw("pack_door_shut.ppm");
    const Span shut_rect[2] = {leaf_span(0), leaf_span(1)};
    for (int i = 0; i < 2; i++) {
        const Span& r = shut_rect[i];
        ASSERT_GT(r.x1 - r.x0, 4) << i;
        EXPECT_TRUE(close(pixel_of(shut, r.centre()), door_rgb))
            << i << ": " << show(pixel_of(shut, r.centre()));
    }
    EXPECT_LE(shut_rect[0].x1, shut_rect[1].x0 + 1) << "leaf A lies left of leaf B";
    EXPECT_TRUE(close(pixel_of(shut, doorway), door_rgb))
        << "the shut leaves close the doorway: " << show(pixel_of(shut, doorway));

    play(dm::CLIP_OPENING);
    f_00053d3c(player, dm::frame_time(dm::CLOSED_FRAME), 0, 0, sp());
    const auto open = draw("pack_door_open.ppm");
    const float width = float(dm::leaf_width(sl::door_model()));
    for (int i = 0; i < 2; i++) {
        const Span r = leaf_span(i);
        const auto moved = at((i ? 1.5f : -1.5f) * width, kRow, 0);
        EXPECT_NEAR(r.centre()[0], moved[0], 2) << i << ": the leaf's box slid aside by its width";
        EXPECT_TRUE(i ? r.x0 >= shut_rect[1].x1 - 1 : r.x1 <= shut_rect[0].x0 + 1) << i << ": moved clear";
        EXPECT_TRUE(close(pixel_of(open, r.centre()), door_rgb))
            << i << ": " << show(pixel_of(open, r.centre()));
        EXPECT_FALSE(close(pixel_of(open, shut_rect[i].centre()), door_rgb))
            << i << ": the leaf's shut place shows what lies behind";
    }
    EXPECT_TRUE(close(pixel_of(open, doorway), floor))
        << "the doorway shows the floor behind it: " << show(pixel_of(open, doorway));

    f_00052790(player, 0, 0, 0, sp());
    cu::global_delete(player, sp());
    shared_release(clips, sp());
}

}  // namespace
