// The impact effect (type 76) of a type-51 shot on the fixture world, drawn on a real desktop
// driver (Mesa's software GL under Xvfb): the weapon's emitter points straight down at the
// level's floor, its shot ray meets the floor's real body and the impact effect stands there
// facing the surface; its particles are emitted and drawn by the 3D renderer together with the
// level, seen from above through a parallel camera. The frames before and after the shot differ
// only around the pixel where the test projects the hit point, and there they differ. The
// picture is kept in the build's artefacts folder.
#include <SDL.h>
#include <btBulletDynamicsCommon.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "../../../gl/gl_test_util.h"
#include "../../../gl/gl_window_util.h"
#include "../../entities/level_world.h"
#include "../../render/renderer3d_test_util.h"
#include "../level/effect_file.h"
#include "front/screenshot.h"
#include "game/player/level/level_entity_layout.h"
#include "game/player/weapons/weapon_type51.h"
#include "game/scene/particle_types.h"
#include "weapon_fixture.h"

namespace {

using scenetest::drop;
using scenetest::held;
using scenetest::sp;

constexpr int W = 160, H = 120;
// The parallel camera: above the floor, looking straight down, `VIEW_HEIGHT` units tall.
constexpr float CAMERA_X = 0, CAMERA_Y = 10, CAMERA_Z = 0, VIEW_HEIGHT = 12;
// The weapon's emitter: above the open floor (clear of the block), aiming straight down.
constexpr float RAY_X = -2.5f, RAY_Y = 3.0f, RAY_Z = 1.5f;
constexpr u32 TUNING_BEAM_LENGTH = 4 * 135;
// How far (world units) from the hit point the effect may be drawn: its particles rise along the
// view's axis, squares of one unit (half a diagonal about 0.71), with a pixel's margin.
constexpr float EFFECT_REACH = 0.85f;
// The emitter's particles leave the surface (the emission tilted a quarter turn from the
// emitter's y axis towards its z axis, the normal) slowly enough that its random turn carries
// them less than a pixel sideways in their second of life; the turn sends some of them into the
// floor, where they are hidden, so the emitter makes ten a second.
constexpr float PARTICLE_SPEED = 0.05f, PARTICLE_TILT = 90.0f, PARTICLE_RATE = 10.0f;

using Rgb = std::array<int, 3>;

// A world point's pixel (column, row from the top) through the camera.
std::array<float, 2> to_pixel(float x, float z) {
    const float aspect = float(W) / float(H);
    return {float(W) / 2 + (x - CAMERA_X) / (VIEW_HEIGHT * aspect) * float(W),
            float(H) / 2 + (z - CAMERA_Z) / VIEW_HEIGHT * float(H)};
}
float pixels_per_unit() { return float(H) / VIEW_HEIGHT; }

// An effect file of one camera-facing emitter whose particles leave the surface slowly along
// its normal without spreading, accelerating or spinning, white and fully opaque.
recpack::Bytes still_effect_file() {
    particletest::EffectDoc doc;
    const uint32_t colour = doc.track(particletest::C_COLOUR, {doc.key(0, {1, 1, 1, 1})});
    const uint32_t shape = doc.shape(0);
    recpack::Data& d0 = doc.p.instances[shape - 1].data;
    d0.f32(0, PARTICLE_RATE);
    d0.f32(8, PARTICLE_SPEED);
    for (const uint32_t angle : {16u, 32u}) d0.f32(angle, PARTICLE_TILT);  // cone and spread
    for (const uint32_t variance : {20u, 36u}) d0.f32(variance, 0.0f);
    const uint32_t style = doc.style({colour}, 0);
    doc.p.instances[style - 1].data.f32(28, 0.0f);  // no spin: squares along the view's axes
    const uint32_t emitter = doc.emitter(0, 8, {shape}, {style});
    const uint32_t effect = doc.effect({emitter});
    std::string key;
    for (const char16_t* c = fxcache::EFFECT_LIST_KEY; *c; c++) key.push_back(char(*c));
    doc.p.classes.push_back({0, 0, "EffectFile", 8, {{key, recpack::KIND_REFS, 0, 0}}});
    recpack::Data d;
    particletest::EffectDoc::refs(d, 0, 8, 0, {effect});
    particletest::pad(d, 8);
    doc.p.roots = {{"file", doc.add(uint32_t(doc.p.classes.size()), d)}};
    return recpack::write(doc.p);
}

class ImpactEffectWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        gl_reset_for_tests();
        window_.open_current("impact effect", W, H, 16, ctx_);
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
    // One frame of the nodes over a black background through the camera; the picture, rows
    // from the top.
    std::vector<Rgb> frame(const std::vector<u32>& nodes, u32 camera, u32 camera_transform) {
        const u32 bg = held(f_003617ac(scene::allocate_object(sizeof(Background), sp()), 0, 0, 0, sp()));
        f_00361794(bg, 0xFF000000, 0, 0, sp());
        SharedPtr none{0, 0};
        f_00376ef0(renderer_, gaddr(&none), 0, 0, sp());
        f_00375d0c(renderer_, 0, 0, W, StackArgs(sp(), {u32(H)}).sp);
        vcall(renderer_, rslot::SET_CAMERA, camera, camera_transform, 0, sp());
        vcall(renderer_, rslot::CLEAR_BACKGROUND, bg, 0, 0, sp());
        for (u32 n : nodes) vcall(renderer_, rslot::RENDER_NODE, n, 0, 0, sp());
        f_0037754c(renderer_, 0, 0, 0, sp());
        imp_glFinish(0, 0, 0, 0, sp());
        drop(bg);
        std::vector<u8> rgba(W * H * 4);
        imp_glReadPixels(0, 0, W, H, StackArgs(sp(), {0x1908, 0x1401, gaddr(rgba.data())}).sp);
        std::vector<Rgb> out(W * H);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const u8* p = &rgba[4 * ((H - 1 - y) * W + x)];
                out[size_t(y * W + x)] = {p[0], p[1], p[2]};
            }
        return out;
    }
    static void keep(const std::vector<Rgb>& pixels, const char* name) {
        std::vector<u8> rgb(W * H * 3);
        for (int i = 0; i < W * H; i++)
            for (int c = 0; c < 3; c++) rgb[size_t(3 * i + c)] = u8(pixels[size_t(i)][size_t(c)]);
        mkdir(CV_ARTEFACT_DIR, 0755);
        ppm_write((std::string(CV_ARTEFACT_DIR) + "/" + name).c_str(), W, H, rgb.data());
    }

    TestGlWindow window_;
    gltest::ScopedEnv video_{"SDL_VIDEODRIVER", "x11"};
    SDL_Window* win_ = nullptr;
    SDL_GLContext ctx_ = nullptr;
    GlFunctionTableBackend backend_{};
    GlStateCache cache_{};
    u32 renderer_ = 0;
};

TEST_F(ImpactEffectWindow, TheEffectIsDrawnWhereTheTestProjectsTheHitPoint) {
    if (!renderer_) return;
    enttest::LevelWorld w;
    ASSERT_NE(w.level_root(), 0u);

    // The impact effect's instance in the cache.
    fxtest::named_effects().put("impact", still_effect_file());
    {
        cu::LocalText key(fxcache::EFFECT_IMPACT, sp());
        f_0018638c(key.addr(), fbits(1.0f), 1, 0, sp());
    }
    const u32 scene_root = held(f_0036245c(scene::allocate_object(sizeof(Group), sp()), 0, 0, 0, sp()));
    w.game().sceneWorld = scene_root;

    // The weapon: one emitter in the scene, turned a quarter about x so that its aim (+z) points
    // down; the floor's top is where its ray must end.
    wtest::WeaponWorld arms(w);
    const u32 gun = arms.weapon(f_001f5e68, 51, sizeof(WeaponType51));
    ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + TUNING_BEAM_LENGTH) = 50.0f;
    ref<Weapon>(gun).ammo = 5;
    const u32 emitter = wtest::group_at(RAY_X, RAY_Y, RAY_Z);
    f_0036c128(emitter, fbits(90.0f), fbits(1.0f), fbits(0.0f), StackArgs(sp(), {fbits(0.0f)}).sp);
    f_0036280c(scene_root, emitter, 0, 0, sp());
    scene::counted_store(ref<Weapon>(gun).emitterNodes[0], emitter, sp());
    wtest::nodes_bound(gun);
    scene::release(emitter, sp());
    const btVector3 hit(RAY_X, fixturelevel::GROUND.y1, RAY_Z), normal(0, 1, 0);

    // The camera: parallel, above the floor, turned to look down (its up is the world's -z).
    const u32 camera = held(f_00361be4(scene::allocate_object(sizeof(Camera), sp()), 0, 0, 0, sp()));
    f_0036193c(camera, fbits(VIEW_HEIGHT), fbits(float(W) / float(H)), fbits(0.1f), StackArgs(sp(), {fbits(50.0f)}).sp);
    scenetest::LocalTransform view;
    f_0036b4d8(view.addr(), fbits(CAMERA_X), fbits(CAMERA_Y), fbits(CAMERA_Z), sp());
    f_0036b828(view.addr(), fbits(-90.0f), fbits(1.0f), fbits(0.0f), StackArgs(sp(), {fbits(0.0f)}).sp);

    const auto before = frame({w.level_root(), scene_root}, camera, view.addr());

    // The shot.
    vcall(gun, WeaponSlot::ForwardedAction, 0, 0, 0, sp());
    u32 effect = 0;
    const ObjectVector& all = w.game().allEntities;
    for (u32 i = 0; i < cu::slot_vector_size(all); i++)
        if (const u32 e = cu::slot_at(all, i).ptr.obj; e && ref<Entity>(e).typeId == 76) effect = e;
    ASSERT_NE(effect, 0u) << "the shot's impact effect";
    const float* m = ref<Entity>(effect).graphicsTransform.m;
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(m[12 + i], hit[i], 1e-3) << "at the hit point, " << i;
        EXPECT_NEAR(m[4 * i + 2], normal[i], 1e-3) << "its z axis along the floor's normal, " << i;
    }
    const u32 instance = ref<EffectEntity>(effect).instance;
    ASSERT_NE(instance, 0u) << "the cache's instance is borrowed";
    const u32 model = ref<ModelHolder>(ref<EffectEntity>(effect).base.model.ptr.obj).node;
    // The instance's world matrix is its place in the scene (the model node's and its own); the
    // particles are emitted and aged by updates half a second apart, each followed by the fill
    // of their quads facing the camera.
    scenetest::LocalTransform placed;
    f_0036c398(model, placed.addr(), 0, 0, sp());
    f_0036c42c(instance, placed.addr(), 0, 0, sp());
    f_0032c9d0(instance, gaddr(placed.m()), 0, 0, sp());
    for (const u32 t : {0u, 500u, 1000u}) {
        f_0032c9c8(instance, t, 0, 0, sp());
        f_0032cd74(instance, view.addr(), 0, 0, sp());
    }
    const auto after = frame({w.level_root(), scene_root}, camera, view.addr());
    keep(after, "impact_effect_on_floor.ppm");

    // The floor is under the hit point in both frames; the effect changes the pixels around the
    // projected hit point, and none further away.
    const auto at = to_pixel(hit.x(), hit.z());
    const float reach = EFFECT_REACH * pixels_per_unit();
    int changed_near = 0, changed_far = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const Rgb& a = before[size_t(y * W + x)];
            const Rgb& b = after[size_t(y * W + x)];
            const bool changed = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24;
            const float d = std::hypot(float(x) + 0.5f - at[0], float(y) + 0.5f - at[1]);
            if (changed) (d <= reach ? changed_near : changed_far)++;
        }
    const Rgb floor_at = before[size_t(int(at[1]) * W + int(at[0]))];
    EXPECT_GT(floor_at[1], floor_at[0]) << "the green floor lies under the hit point";
    // Particles of one unit square are alive: about 10 x 10 pixels, drawn over each other.
    EXPECT_GT(changed_near, 50) << "the effect is drawn around pixel " << at[0] << "," << at[1];
    EXPECT_EQ(changed_far, 0) << "nothing is drawn away from the hit point";

    w.game().sceneWorld = 0;
    drop(camera);
    drop(scene_root);
    f_00185598(0, 0, 0, 0, sp());
}

}  // namespace
