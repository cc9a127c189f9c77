// Render-to-texture and the objects drawn through the 3D render interface, against a recording
// render object: texture creation and capture (call order, depth buffer, refresh, the restore of
// the renderer's target and viewport), a target recreated around its texture, the 2D drawing
// through a pixel camera, the texture draw through the screen camera, quads, the model viewer
// scene and the model display panel.
#include <algorithm>
#include "game/camera/resources/render_texture.h"

#include "game/camera/resources/render_interface.h"
#include "game/render/render3d_types.h"
#include "game/render/renderer2d_types.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "resource_test_util.h"

extern u32 vt_CallbackRenderTexture[];

using namespace restest;

namespace {

// A render target whose colour texture (held with a reference) and depth buffer are whatever was
// attached.
struct FakeTarget {
    ktest::FakeObject obj{"target"};
    u32 texture = 0;
    SharedPtr depth{0, 0};
    bool valid = true;
    FakeTarget() {
        obj.hook = [this](u32 slot, u32 a, u32, u32, u32) -> u64 {
            if (slot == render3d::TARGET_ATTACH_COLOUR) {
                scene::add_ref(ref<u32>(a), sp());
                scene::release(texture, sp());
                texture = ref<u32>(a);
            }
            if (slot == render3d::TARGET_ATTACH_DEPTH) depth = ref<SharedPtr>(a);
            if (slot == render3d::TARGET_COLOUR_TEXTURE) return gaddr(&texture);
            if (slot == render3d::TARGET_DEPTH_BUFFER) return gaddr(&depth);
            if (slot == render3d::TARGET_IS_VALID) return valid ? 1 : 0;
            return 0;
        };
    }
    ~FakeTarget() { scene::release(texture, sp()); }
};

// The render object: new targets and depth buffers from pools of fakes, its viewport and target,
// a camera, and every call in order.
struct FakeRenderer {
    ktest::FakeObject obj{"renderer"};
    std::vector<FakeTarget> targets = std::vector<FakeTarget>(4);
    ktest::FakeObject depth{"depth"}, viewport{"viewport"}, saved_target{"saved"};
    size_t next_target = 0;
    SharedPtr current_viewport{0, 0};
    u32 camera = 0;
    std::vector<u32> slots;
    u32 holder = 0;  // the reference to the render object the operations take
    FakeRenderer() {
        current_viewport = {viewport.addr(), 0};
        holder = obj.addr();
        obj.hook = [this](u32 slot, u32 a, u32 b, u32 c, u32 sp_) -> u64 {
            slots.push_back(slot);
            switch (slot) {
                case render3d::CREATE_RENDER_TARGET:
                    ref<SharedPtr>(a) = {targets[next_target++].obj.addr(), 0};
                    break;
                case render3d::CREATE_DEPTH_BUFFER:
                    ref<SharedPtr>(a) = {depth.addr(), 0};
                    depth_size = {s32(b), s32(c), s32(stack_arg(sp_, 0)), s32(stack_arg(sp_, 1))};
                    break;
                case render3d::GET_VIEWPORT:
                    return gaddr(&current_viewport);
                case render3d::GET_RENDER_TARGET:
                    ref<SharedPtr>(a) = {saved_target.addr(), 0};
                    break;
                case render3d::GET_CAMERA:  // the renderer keeps its reference
                    return camera;
                case render3d::SET_CAMERA:
                    cameras.push_back({a, b});
                    break;
                case render3d::SET_RENDER_TARGET:
                    bound_targets.push_back(ref<SharedPtr>(a).obj);
                    break;
                case render3d::SET_VIEWPORT:
                    viewports.push_back(ref<SharedPtr>(a).obj);
                    break;
                case render3d::REFRESH_TEXTURE:
                    refreshed.push_back(a);
                    break;
                case render3d::RENDER_WORLD:
                    worlds.push_back(a);
                    return 77;
                default:
                    break;
            }
            return 0;
        };
    }
    std::array<s32, 4> depth_size{};
    std::vector<std::pair<u32, u32>> cameras;
    std::vector<u32> bound_targets, viewports, refreshed, worlds;
    u32 ref_addr() { return gaddr(&holder); }
};

class RenderTextures : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        f_00055db4(gaddr(&rt), 0, 0, 0, sp());
        table[0] = vt_RenderTexture[0];
        table[1] = vt_RenderTexture[1];
        table[2] = ktest::stub_of("rt_render", content);
        table[3] = ktest::stub_of("rt_draw2d", content2d);
        rt.vtable = gaddr(table);
        rt.width = 64;
        rt.height = 32;
        renderer.camera = scenetest::new_camera();
        contents().clear();
    }
    void TearDown() override {
        rt.vtable = gaddr(vt_RenderTexture);
        f_00055cfc(gaddr(&rt), 0, 0, 0, sp());
        drop(renderer.camera);
    }
    static std::vector<std::string>& contents() {
        static std::vector<std::string> v;
        return v;
    }
    static u64 content(u32, u32, u32, u32, u32) {
        contents().push_back("render");
        return 0;
    }
    static u64 content2d(u32, u32 r2d, u32, u32, u32) {
        contents().push_back(r2d ? "draw2d" : "draw2d without renderer");
        return 0;
    }
    RenderTexture rt{};
    u32 table[4];
    FakeRenderer renderer;
};

TEST_F(RenderTextures, CreateMakesTheTextureAndCapturesOnce) {
    EXPECT_EQ(rt.target.ptr.obj, 0u);
    f_00056314(gaddr(&rt), renderer.ref_addr(), 1, 0, sp());
    FakeTarget& t = renderer.targets[0];
    ASSERT_EQ(rt.target.ptr.obj, t.obj.addr());
    ASSERT_NE(t.texture, 0u);
    const Image2D& image = ref<Image2D>(ref<Texture2D>(t.texture).image);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 32);
    EXPECT_EQ(image.format & 0xFF, 100u);
    EXPECT_EQ(ref<Texture2D>(t.texture).image_filter, 209);
    EXPECT_EQ(t.depth.obj, renderer.depth.addr());
    EXPECT_EQ(renderer.depth_size, (std::array<s32, 4>{64, 32, 16, 1}));
    // the capture: bound, viewport, content, refresh, finish, then the renderer's own back
    EXPECT_EQ(contents(), (std::vector<std::string>{"render"}));
    EXPECT_EQ(renderer.bound_targets, (std::vector<u32>{t.obj.addr(), renderer.saved_target.addr()}));
    ASSERT_EQ(renderer.viewports.size(), 2u);
    EXPECT_NE(renderer.viewports[0], renderer.viewport.addr());
    EXPECT_EQ(renderer.viewports[1], renderer.viewport.addr());
    EXPECT_EQ(renderer.refreshed, (std::vector<u32>{image.binding}));
    std::vector<u32> order;
    for (u32 s : renderer.slots)
        if (s == render3d::SET_RENDER_TARGET || s == render3d::REFRESH_TEXTURE ||
            s == render3d::FINISH_TARGET)
            order.push_back(s);
    EXPECT_EQ(order, (std::vector<u32>{render3d::SET_RENDER_TARGET, render3d::REFRESH_TEXTURE,
                                       render3d::FINISH_TARGET, render3d::SET_RENDER_TARGET}));
    EXPECT_EQ(scenetest::refs(t.texture), 1);  // only the target holds it now
}

TEST_F(RenderTextures, AnInvalidTargetIsRebuiltAroundItsTexture) {
    f_00056314(gaddr(&rt), renderer.ref_addr(), 1, 0, sp());
    const u32 texture = renderer.targets[0].texture;
    renderer.targets[0].valid = false;
    contents().clear();
    f_000560e8(gaddr(&rt), renderer.ref_addr(), 0, 0, sp());
    EXPECT_EQ(rt.target.ptr.obj, renderer.targets[1].obj.addr());
    EXPECT_EQ(renderer.targets[1].texture, texture);
    EXPECT_EQ(renderer.targets[1].depth.obj, renderer.depth.addr());
    EXPECT_EQ(contents(), (std::vector<std::string>{"render"}));
    // a reset drops the target; a second reset allocates nothing
    f_00055d6c(gaddr(&rt), 0, 0, 0, sp());
    EXPECT_EQ(rt.target.ptr.obj, 0u);
    const u32 block = rt.target.ptr.ctrl;
    f_00055d6c(gaddr(&rt), 0, 0, 0, sp());
    EXPECT_EQ(rt.target.ptr.ctrl, block);
}

TEST_F(RenderTextures, TwoDimensionalDrawingThroughAPixelCamera) {
    f_00055804(gaddr(&rt), renderer.ref_addr(), 0, 0, sp());
    EXPECT_EQ(contents(), (std::vector<std::string>{"draw2d"}));
    ASSERT_EQ(renderer.cameras.size(), 2u);
    const u32 pixel_camera = renderer.cameras[0].first;
    ASSERT_NE(renderer.cameras[0].second, 0u);  // with its transform
    EXPECT_EQ(ref<Camera>(pixel_camera).projection_type, PROJECTION_PARALLEL);
    EXPECT_EQ(ref<Camera>(pixel_camera).fov_or_height, 32.0f);
    EXPECT_EQ(ref<Camera>(pixel_camera).aspect, 2.0f);
    EXPECT_EQ(renderer.cameras[1], std::make_pair(renderer.camera, 0u));  // the previous camera back
    EXPECT_EQ(scenetest::refs(renderer.camera), 1);  // the reference held while it was switched out dropped
    EXPECT_EQ(ref<Renderer2D>(lo32(f_00356124(0, 0, 0, 0, sp()))).renderer, 0u);  // flushed and unbound
}

TEST_F(RenderTextures, TexturesAreDrawnOnceThroughTheScreenCamera) {
    Registry reg;
    const u32 screen = scenetest::new_camera();
    u32& camera = reg.r().screenCamera;
    const u32 saved = camera;
    camera = screen;
    u32 texture = scenetest::held(f_0036b254(0, 0, 0, 0, sp()));
    f_00060548(renderer.ref_addr(), gaddr(&texture), 5, 0, sp());
    ASSERT_FALSE(renderer.slots.empty());
    EXPECT_EQ(renderer.slots[0], render3d::TAKE_TEXTURE);
    ASSERT_EQ(renderer.cameras.size(), 2u);
    EXPECT_EQ(renderer.cameras[0], std::make_pair(screen, 0u));
    EXPECT_EQ(renderer.cameras[1].first, renderer.camera);
    EXPECT_NE(renderer.cameras[1].second, 0u);
    EXPECT_EQ(scenetest::refs(renderer.camera), 1);
    // bound here, so flushed here: the quad reached the render object's submesh drawing
    EXPECT_NE(std::count(renderer.slots.begin(), renderer.slots.end(), 28u), 0);
    EXPECT_EQ(ref<Renderer2D>(lo32(f_00356124(0, 0, 0, 0, sp()))).renderer, 0u);
    camera = saved;
    drop(screen);
    drop(texture);
    // without a screen camera one is made for the display (the size comes from the game
    // application) and kept by the registry for the next draws
    const auto r = cvtest::run_in_child([&] {
        reg.r().screenCamera = 0;
        u32 t = scenetest::held(f_0036b254(0, 0, 0, 0, sp()));
        f_00060548(renderer.ref_addr(), gaddr(&t), 0, 0, sp());
        const u32 made = reg.r().screenCamera;
        f_00060548(renderer.ref_addr(), gaddr(&t), 0, 0, sp());
        std::printf("made=%d kept=%d\n", made != 0, made != 0 && reg.r().screenCamera == made);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "made=1 kept=1\n") << r.err;
}

TEST_F(RenderTextures, QuadsAreCompleteMeshes) {
    u32 quad = 0;
    f_0005d354(gaddr(&quad), 0, 0, 0, sp());
    ASSERT_NE(quad, 0u);
    EXPECT_EQ(scenetest::refs(quad), 1);
    EXPECT_EQ(lo32(f_00365b50(quad, 0, 0, 0, sp())), 1u);
    const u32 app = lo32(f_00365b30(quad, 0, 0, 0, sp()));
    ASSERT_NE(app, 0u);
    EXPECT_EQ(ref<AppearanceBase>(app).layer, 50);
    const u32 mode = ref<AppearanceBase>(app).compositing_mode;
    ASSERT_NE(mode, 0u);
    EXPECT_EQ(ref<CompositingMode>(mode).blending, 64);
    EXPECT_EQ(ref<CompositingMode>(mode).depth_write, 0);
    EXPECT_EQ(ref<PolygonMode>(ref<AppearanceBase>(app).polygon_mode).culling, 162);
    EXPECT_EQ(lo32(f_00360810(app, 0, 0, 0, sp())), 0u);
    const u32 vb = lo32(f_00365b64(quad, 0, 0, 0, sp()));
    EXPECT_EQ(ref<VertexBuffer>(vb).vertex_count, 4);
    CountedArray out{};
    f_00057128(gaddr(&out), 12, 0, 0, sp());
    f_0036d990(ref<VertexBuffer>(vb).positions, 0, 4, gaddr(&out), sp());
    const float* p = ptr<float>(ref<ArrayBlock>(out.block).data);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[1], -1.0f);
    EXPECT_EQ(p[6], -1.0f);
    EXPECT_EQ(p[7], 1.0f);
    f_000572bc(gaddr(&out), 0, 0, 0, sp());
    // the walk over a model changes nothing
    Text path(u"models/");
    f_0005ccb8(quad, path.addr(), 1, 0, sp());
    EXPECT_EQ(scenetest::refs(quad), 1);
    // a textured quad from a named image
    Registry reg;
    reg.files.write("images/pic.m3g", image_file("pic", 2, 2, 0xFFFFFFFFu));
    Text pic(u"pic.m3g");
    u32 named = 0;
    f_0005d770(gaddr(&named), pic.addr(), 0, 0, sp());
    ASSERT_NE(named, 0u);
    const u32 texture = lo32(f_00360810(lo32(f_00365b30(named, 0, 0, 0, sp())), 0, 0, 0, sp()));
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(ref<Image2D>(ref<Texture2D>(texture).image).width, 2);
    drop(named);
    drop(quad);
}

TEST_F(RenderTextures, TheModelViewerSceneAndPanel) {
    alignas(8) u8 viewer[84] = {};
    const u32 v = gaddr(viewer);
    f_00063958(v, 0, 0, 0, sp());
    const u32 world = ref<u32>(v + 4), camera = ref<u32>(v + 8), background = ref<u32>(v + 12);
    const u32 holder_node = ref<u32>(v + 24);
    ASSERT_NE(world, 0u);
    std::vector<u32> children;
    for (u32 at = ref<Group>(world).children_begin; at != ref<Group>(world).children_end; at += 4)
        children.push_back(ref<u32>(at));
    EXPECT_EQ(children, (std::vector<u32>{camera, holder_node}));
    EXPECT_EQ(ref<World>(world).active_camera, camera);
    EXPECT_EQ(ref<World>(world).background, background);
    EXPECT_EQ(ref<Background>(background).colour_clear, 0);
    EXPECT_EQ(ref<Background>(background).depth_clear, 0);
    EXPECT_EQ(lo32(f_000637fc(v, renderer.ref_addr(), 3, 0, sp())), 77u);
    EXPECT_EQ(renderer.worlds, (std::vector<u32>{world}));
    scene::add_ref(holder_node, sp());
    f_000638f0(v, 0, 0, 0, sp());
    EXPECT_EQ(ref<Node>(holder_node).parent, 0u);  // taken out of the world first
    drop(holder_node);

    // fitting the camera asks the game application for the display size (its first use installs
    // the physics memory hooks); the panel fits its camera as it is made: both end normally
    for (fn_t reaches : {f_0006381c, f_0006475c}) {
        const auto r = cvtest::run_in_child([&] {
            alignas(8) u8 storage[136] = {};
            if (reaches == f_0006381c) f_00063958(gaddr(storage), 0, 0, 0, sp());
            reaches(gaddr(storage), 0, 0, 0, sp());
        });
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

TEST_F(RenderTextures, ThePanelsTextureDrawsItsCallbackAndDestroysItOnce) {
    alignas(8) u8 storage[40] = {};
    const u32 crt = gaddr(storage);
    f_00055db4(crt, 0, 0, 0, sp());
    ref<u32>(crt) = gaddr(vt_CallbackRenderTexture);
    vcall(crt, RENDER_TEXTURE_SLOT_RENDER, 1, 2, 0, sp());  // no callback: nothing
    static int invoked, destroyed;
    invoked = destroyed = 0;
    static u32 callback_table[2];
    callback_table[0] = ktest::stub_of("cb_manager", [](u32, u32, u32 op, u32, u32) -> u64 {
        if (op == 2) destroyed++;
        return 0;
    });
    callback_table[1] = ktest::stub_of("cb_invoke", [](u32, u32 a, u32 b, u32, u32) -> u64 {
        if (a == 1 && b == 2) invoked++;
        return 0;
    });
    ref<CallbackHolder>(crt + 24).manager = gaddr(callback_table);
    vcall(crt, RENDER_TEXTURE_SLOT_RENDER, 1, 2, 0, sp());
    EXPECT_EQ(invoked, 1);
    f_000648d8(crt, 0, 0, 0, sp());
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(ref<CallbackHolder>(crt + 24).manager, 0u);
}

}  // namespace
