// The lockable door built from the door model the stand-in pack uses (two leaves side by side,
// slid apart by its clips), its model holder given the door's clips, drawn on a real desktop
// driver (Mesa's software GL under Xvfb). Shut, each leaf's box as the test projects it from the
// leaf's node shows the leaves' colour and the doorway between them does too; a tap on the door's
// panel opens it, and once the opening clip has played the leaves' boxes have moved aside by a
// leaf's width and the doorway shows the background behind it. The door's body agrees: a ray
// across the doorway meets it while the door is shut and passes once it is open. The two
// pictures are kept in the build's artefacts folder.
#include <SDL.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../gl/gl_test_util.h"
#include "../../gl/gl_window_util.h"
#include "../render/renderer3d_test_util.h"
#include "door_model_fixture.h"
#include "entity_fixture.h"
#include "front/screenshot.h"
#include "game/camera/animation_layout.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/entities/mechanisms/mechanism_layout.h"
#include "tools/door_model_writer.h"

namespace {

using enttest::sp;
namespace dm = doormodel;

constexpr int W = 160, H = 120;
// World to the identity camera's view: a scale and a shift down, the doorway's middle a little
// below the picture's middle.
constexpr float SCALE = 0.15f, SHIFT_Y = -0.3f;
constexpr u32 kBackground = 0xFF102030;
constexpr u32 kDoorRgba = 0x9090A0FFu;

std::array<int, 2> to_pixel(float x, float y) {
    const float nx = x * SCALE, ny = y * SCALE + SHIFT_Y;
    return {int(std::lround((nx + 1) * 0.5f * W)), int(std::lround(H - (ny + 1) * 0.5f * H))};
}

using Rgb = std::array<int, 3>;
bool close(const Rgb& a, const Rgb& b) {
    for (int i = 0; i < 3; i++)
        if (std::abs(a[i] - b[i]) > 6) return false;
    return true;
}
std::string show(const Rgb& c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

float& tuning_float(u32 offset) { return ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + offset); }
s32& tuning_int(u32 offset) { return ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + offset); }

class DoorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        gl_reset_for_tests();
        window_.open_current("door", W, H, 16, ctx_);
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
        if (ctx_) f_003759e4(0, 0, 0, 0, sp());
        g_texture_release_list = {};
        gl_reset_for_tests();
        if (ctx_) SDL_GL_DeleteContext(ctx_);
        if (win_) SDL_DestroyWindow(win_);
        SDL_Quit();
    }
    std::vector<u8> draw(u32 root, const char* name) {
        const u32 bg = r3test::held(f_003617ac(scene::allocate_object(sizeof(Background), sp()), 0, 0, 0, sp()));
        f_00361794(bg, kBackground, 0, 0, sp());
        SharedPtr none{0, 0};
        f_00376ef0(renderer_, gaddr(&none), 0, 0, sp());
        f_00375d0c(renderer_, 0, 0, W, StackArgs(sp(), {u32(H)}).sp);
        vcall(renderer_, rslot::SET_CAMERA, 0, 0, 0, sp());
        vcall(renderer_, rslot::CLEAR_BACKGROUND, bg, 0, 0, sp());
        Transform view{};
        f_0036b780(gaddr(&view), 0, 0, 0, sp());
        f_0036b4d8(gaddr(&view), 0, fbits(SHIFT_Y), 0, sp());
        f_0036b7bc(gaddr(&view), fbits(SCALE), fbits(SCALE), fbits(SCALE), sp());
        vcall(renderer_, rslot::RENDER_NODE, root, gaddr(&view), 0, sp());
        f_0037754c(renderer_, 0, 0, 0, sp());
        imp_glFinish(0, 0, 0, 0, sp());
        f_0036f3c0(gaddr(&view), 0, 0, 0, sp());
        scenetest::drop(bg);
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
    u32 renderer_ = 0;
};

TEST_F(DoorWindow, ATapOpensTheDoorAndItsLeavesSlideAsideOnTheScreen) {
    if (!win_) return;
    enttest::TestWorld w;
    tuning_float(3372) = 5.0f;  // panel range
    tuning_float(3368) = 2.0f;  // doorway distance
    tuning_int(3388) = 100;     // panel tween
    tuning_float(3392) = 1.0f;
    tuning_int(3396) = 100;  // light fade

    // The door built from the door model, its holder bound to the door's clips.
    enttest::ModelDoor model_door(w);
    ASSERT_TRUE(model_door.ok()) << "the door found no part with two leaves";
    const u32 door = model_door.addr();
    Entity& e = model_door.entity();
    e.flags |= EF_VISIBLE | EF_IN_WORLD;
    const LockableDoor& d = model_door.d();
    ASSERT_EQ(d.state, DoorState::Closed);
    const u32 body = e.body.ptr.obj;
    world_add_body(w.physics(), body, e.collisionGroup, e.collisionMask);
    const GuestTransform place = enttest::at(0, 0, 0);
    body_set_transform(body, gaddr(&place));
    const u32 shown = model_door.shown();
    const u32 leaves[2] = {model_door.leaf(0), model_door.leaf(1)};
    // A leaf's box on the screen: its quad moved by the leaf node's place in the drawn group.
    struct Box {
        int x0, y0, x1, y1;
        std::array<int, 2> centre() const { return {(x0 + x1) / 2, (y0 + y1) / 2}; }
    };
    auto leaf_box = [&](int i) {
        Transform q{};
        f_0036b780(gaddr(&q), 0, 0, 0, sp());
        f_00367d28(leaves[i], shown, gaddr(&q), 0, sp());
        const float dx = q.m[12], dy = q.m[13];
        f_0036f3c0(gaddr(&q), 0, 0, 0, sp());
        const dm::Box b = dm::leaf_box(dm::Options{}, i == 1);
        const auto lo = to_pixel(float(b.x0) + dx, float(b.y0) + dy), hi = to_pixel(float(b.x1) + dx, float(b.y1) + dy);
        return Box{std::min(lo[0], hi[0]), std::min(lo[1], hi[1]), std::max(lo[0], hi[0]), std::max(lo[1], hi[1])};
    };
    const dm::Box& way = dm::Options{}.doorway;
    const auto doorway = to_pixel(0.5f * float(way.x0 + way.x1), 0.5f * float(way.y0 + way.y1));
    const Rgb door_rgb{int(kDoorRgba >> 24), int((kDoorRgba >> 16) & 0xFF), int((kDoorRgba >> 8) & 0xFF)},
        background{0x10, 0x20, 0x30};
    auto pixel = [&](const std::vector<u8>& img, std::array<int, 2> p) {
        const u8* c = &img[3 * (p[1] * W + p[0])];
        return Rgb{c[0], c[1], c[2]};
    };
    auto doorway_clear = [&] {
        alignas(16) const float from[4] = {0.5f, 1.5f, 1, 1}, to[4] = {0.5f, 1.5f, -1, 1};
        return (lo32(f_0021c7d0(w.addr(), gaddr(from), gaddr(to), 0, StackArgs(sp(), {0xFFFFu, 0}).sp)) & 0xFF) != 0;
    };

    // Shut: both leaves where their boxes project, the doorway covered, the ray meets the door.
    const u32 player = hottest::make_player(w, enttest::at(1, 0, 1));
    for (int i = 0; i < 20 && d.state != DoorState::PanelShown; i++) f_00124034(door, 16, 0, 0, sp());
    ASSERT_EQ(d.state, DoorState::PanelShown) << "the player near the door brings up its panel";
    const auto shut = draw(shown, "door_shut.ppm");
    const Box shut_box[2] = {leaf_box(0), leaf_box(1)};
    for (int i = 0; i < 2; i++) {
        EXPECT_TRUE(close(pixel(shut, shut_box[i].centre()), door_rgb)) << i << ": " << show(pixel(shut, shut_box[i].centre()));
        EXPECT_TRUE(close(pixel(shut, {shut_box[i].x0 - 3, shut_box[i].centre()[1]}), i ? door_rgb : background))
            << i << ": left of the leaf";
    }
    EXPECT_TRUE(close(pixel(shut, doorway), door_rgb)) << show(pixel(shut, doorway));
    EXPECT_FALSE(doorway_clear()) << "the shut door's body stands in the doorway";

    // The tap on the panel: the door opens, its opening clip plays to its end.
    vcall(door, HotspotSlot::TapReaction, 0, 0, 0, sp());
    ASSERT_EQ(d.state, DoorState::Opening);
    for (int i = 0; i < 200 && d.state == DoorState::Opening; i++) f_00124034(door, 16, 0, 0, sp());
    ASSERT_EQ(d.state, DoorState::Open);
    const auto open = draw(shown, "door_open.ppm");
    const float width = float(dm::leaf_width(dm::Options{}));
    for (int i = 0; i < 2; i++) {
        const Box b = leaf_box(i);
        EXPECT_EQ(b.centre()[0], to_pixel((i ? 1.5f : -1.5f) * width, 0)[0]) << i << ": slid aside by its width";
        EXPECT_TRUE(close(pixel(open, b.centre()), door_rgb)) << i << ": " << show(pixel(open, b.centre()));
        EXPECT_TRUE(close(pixel(open, shut_box[i].centre()), background))
            << i << ": its shut place: " << show(pixel(open, shut_box[i].centre()));
    }
    EXPECT_TRUE(close(pixel(open, doorway), background)) << show(pixel(open, doorway));
    EXPECT_TRUE(doorway_clear()) << "the open door's body lets the ray through";

    world_remove_object(w.physics(), body);
    w.game().target.ptr.obj = 0;
    (void)player;
}

}  // namespace
