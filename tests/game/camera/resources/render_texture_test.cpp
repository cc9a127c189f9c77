// Render-to-texture and the objects drawn through the 3D render interface, against a recording
// render object that serves the renderer's operations without being the renderer: texture creation and
// capture (call order, depth buffer, refresh, the restore of the renderer's target and viewport), a target
// recreated around its texture, the 2D drawing through a pixel camera, the texture draw through the screen
// camera (one texture or a subtree's), quads, the model viewer scene and the model display panel.
#include "game/camera/resources/render_texture.h"

#include <algorithm>

#include "game/camera/resources/render_interface.h"
#include "game/render/render3d_types.h"
#include "game/render/renderer2d_types.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "resource_test_util.h"

extern u32 vt_CallbackRenderTexture[];

using namespace restest;

namespace {

// The GL device of the render targets: it keeps the framebuffer binding, and a framebuffer
// is complete unless it is marked incomplete.
struct FakeDevice {
    ktest::FakeObject obj{"device"};
    u32 bound = 0;
    std::vector<u32> incomplete;
    FakeDevice() {
        obj.hook = [this](u32 slot, u32 a, u32 b, u32, u32) -> u64 {
            if (slot == dev::BIND_FRAMEBUFFER) bound = b;
            if (slot == dev::GET_INTEGERV && a == gl::FRAMEBUFFER_BINDING) ref<s32>(b) = s32(bound);
            if (slot == dev::CHECK_FRAMEBUFFER_STATUS)
                return std::count(incomplete.begin(), incomplete.end(), bound) ? 0 : gl::FRAMEBUFFER_COMPLETE;
            return 0;
        };
    }
};

// A render target of the renderer with framebuffer objects, over the fake device; its colour
// texture and depth buffer are what its own attach operations stored.
struct Target {
    RenderTarget t{};
    void make(u32 device, u32 framebuffer) {
        t.vtable = gaddr(vt_RenderTarget);
        t.device = device;
        t.framebuffer = framebuffer;
        t.supported = 1;
    }
    u32 addr() { return gaddr(&t); }
    ~Target() { scene::release(t.texture, sp()); }
};

// A render object that is not the renderer but serves the renderer's operations at its slots
// and in its forms: every slot records its call; the operations that write a shared pointer
// take the result's address first and find the object through their second argument. New
// targets come from a pool of render targets, depth buffers are one fake renderbuffer; the
// object keeps a screen viewport, a bound target and a camera.
template <u32 SLOT>
u64 result_slot(u32 out, u32 self, u32 a, u32 b, u32 sp_) {
    return ptr<ktest::FakeObject>(self)->hook(SLOT, out, a, b, sp_);
}

struct FakeRenderer {
    ktest::FakeObject obj{"renderer"};
    u32 table[ktest::FakeObject::SLOTS];
    FakeDevice device;
    std::vector<Target> targets = std::vector<Target>(4);
    ktest::FakeObject depth{"depth"}, saved_target{"saved"};
    size_t next_target = 0;
    u32 camera = 0;
    std::vector<u32> slots;
    u32 holder = 0;  // the reference to the render object the operations take
    FakeRenderer() {
        std::copy_n(ptr<u32>(ktest::fake_vtable()), ktest::FakeObject::SLOTS, table);
        table[render3d::GET_RENDER_TARGET] =
            ktest::stub_of("fake_get_target", result_slot<render3d::GET_RENDER_TARGET>);
        table[render3d::CREATE_DEPTH_BUFFER] =
            ktest::stub_of("fake_new_depth", result_slot<render3d::CREATE_DEPTH_BUFFER>);
        table[render3d::CREATE_RENDER_TARGET] =
            ktest::stub_of("fake_new_target", result_slot<render3d::CREATE_RENDER_TARGET>);
        obj.vtable = gaddr(table);
        for (size_t i = 0; i < targets.size(); i++) targets[i].make(device.obj.addr(), u32(10 + i));
        holder = obj.addr();
        obj.hook = [this](u32 slot, u32 a, u32 b, u32 c, u32 sp_) -> u64 {
            slots.push_back(slot);
            switch (slot) {
                case render3d::CREATE_RENDER_TARGET:
                    ref<SharedPtr>(a) = {targets[next_target++].addr(), 0};
                    break;
                case render3d::CREATE_DEPTH_BUFFER:
                    ref<SharedPtr>(a) = {depth.addr(), 0};
                    depth_size = {s32(b), s32(c), s32(stack_arg(sp_, 0)), s32(stack_arg(sp_, 1))};
                    break;
                case render3d::GET_VIEWPORT: {
                    const u32 outs[4] = {a, b, c, stack_arg(sp_, 0)};
                    for (size_t i = 0; i < 4; i++) ref<s32>(outs[i]) = screen[i];
                    break;
                }
                case render3d::SET_VIEWPORT:
                    viewports.push_back({s32(a), s32(b), s32(c), s32(stack_arg(sp_, 0))});
                    break;
                case render3d::GET_RENDER_TARGET:
                    ref<SharedPtr>(a) = {saved_target.addr(), 0};
                    break;
                case render3d::GET_CAMERA:  // the renderer keeps its reference
                    return camera;
                case render3d::SET_CAMERA:
                    cameras.push_back({a, b});
                    break;
                case render3d::BEGIN_FRAME:
                    bound_targets.push_back(ref<SharedPtr>(a).obj);
                    break;
                case render3d::RELEASE_TEXTURE:
                    refreshed.push_back(a);
                    break;
                case render3d::RENDER_WORLD:
                    worlds.push_back(a);
                    return 77;
                case render3d::TAKE_TEXTURE:
                    taken.push_back(ref<u32>(a));
                    break;
                default:
                    break;
            }
            return 0;
        };
    }
    std::array<s32, 4> screen{0, 0, 320, 200};
    std::array<s32, 4> depth_size{};
    std::vector<std::array<s32, 4>> viewports;
    std::vector<std::pair<u32, u32>> cameras;
    std::vector<u32> bound_targets, refreshed, worlds, taken;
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

// Every operation the utilities call sits at the slot where the GL ES renderer keeps it.
TEST_F(RenderTextures, TheInterfaceSlotsHoldTheRenderersOperations) {
    const std::pair<u32, fn_t> cases[] = {
        {render3d::GET_CAMERA, f_003854b8},          {render3d::CLEAR, f_00377388},
        {render3d::SET_CAMERA, f_00385308},          {render3d::BEGIN_FRAME, f_00376ef0},
        {render3d::END_FRAME, f_0037754c},           {render3d::SET_VIEWPORT, f_00375d0c},
        {render3d::GET_VIEWPORT, f_00375d38},        {render3d::GET_RENDER_TARGET, f_00375c18},
        {render3d::RENDER_WORLD, f_00384a8c},        {render3d::TAKE_TEXTURE, f_003783f8},
        {render3d::CREATE_DEPTH_BUFFER, f_00378808}, {render3d::CREATE_RENDER_TARGET, f_00376180},
        {render3d::RELEASE_TEXTURE, f_00378594}};
    for (const auto& [slot, fn] : cases)
        EXPECT_EQ(vt_GlesRenderer[slot], img(guest_addr_of(fn))) << "slot " << slot;
}

TEST_F(RenderTextures, CreateMakesTheTextureAndCapturesOnce) {
    EXPECT_EQ(rt.target.ptr.obj, 0u);
    f_00056314(gaddr(&rt), renderer.ref_addr(), 1, 0, sp());
    RenderTarget& t = renderer.targets[0].t;
    ASSERT_EQ(rt.target.ptr.obj, renderer.targets[0].addr());
    ASSERT_NE(t.texture, 0u);
    const Image2D& image = ref<Image2D>(ref<Texture2D>(t.texture).image);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 32);
    EXPECT_EQ(image.format & 0xFF, 100u);
    EXPECT_EQ(ref<Texture2D>(t.texture).image_filter, 209);
    EXPECT_EQ(t.depth_buffer.obj, renderer.depth.addr());
    EXPECT_EQ(renderer.depth_size, (std::array<s32, 4>{64, 32, 16, 1}));
    // the capture: bound, viewport, content, refresh, finish, then the renderer's own back
    EXPECT_EQ(contents(), (std::vector<std::string>{"render"}));
    EXPECT_EQ(renderer.bound_targets,
              (std::vector<u32>{renderer.targets[0].addr(), renderer.saved_target.addr()}));
    EXPECT_EQ(renderer.viewports, (std::vector<std::array<s32, 4>>{{0, 0, 64, 32}, renderer.screen}));
    EXPECT_EQ(renderer.refreshed, (std::vector<u32>{image.binding}));
    std::vector<u32> order;
    for (u32 s : renderer.slots)
        if (s == render3d::BEGIN_FRAME || s == render3d::SET_VIEWPORT || s == render3d::RELEASE_TEXTURE ||
            s == render3d::END_FRAME)
            order.push_back(s);
    EXPECT_EQ(order,
              (std::vector<u32>{render3d::BEGIN_FRAME, render3d::SET_VIEWPORT, render3d::RELEASE_TEXTURE,
                                render3d::END_FRAME, render3d::SET_VIEWPORT, render3d::BEGIN_FRAME}));
    EXPECT_EQ(scenetest::refs(t.texture), 1);  // only the target holds it now
}

TEST_F(RenderTextures, AnInvalidTargetIsRebuiltAroundItsTexture) {
    f_00056314(gaddr(&rt), renderer.ref_addr(), 1, 0, sp());
    const u32 texture = renderer.targets[0].t.texture;
    renderer.device.incomplete.push_back(renderer.targets[0].t.framebuffer);
    contents().clear();
    f_000560e8(gaddr(&rt), renderer.ref_addr(), 0, 0, sp());
    EXPECT_EQ(rt.target.ptr.obj, renderer.targets[1].addr());
    EXPECT_EQ(renderer.targets[1].t.texture, texture);
    EXPECT_EQ(renderer.targets[1].t.depth_buffer.obj, renderer.depth.addr());
    EXPECT_EQ(contents(), (std::vector<std::string>{"render"}));
    // a complete target is kept
    f_000560e8(gaddr(&rt), renderer.ref_addr(), 0, 0, sp());
    EXPECT_EQ(rt.target.ptr.obj, renderer.targets[1].addr());
    EXPECT_EQ(renderer.next_target, 2u);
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

// The subtree's textures are drawn once each, on unit 0 or unit 1 alone and on both, in meshes
// at any depth; drawing them again leaves their references as they were.
TEST_F(RenderTextures, EveryTextureOfASubtreeIsDrawnAndKeepsItsReferences) {
    Registry reg;
    const u32 screen = scenetest::new_camera();
    u32& camera = reg.r().screenCamera;
    const u32 saved = camera;
    camera = screen;
    u32 t[4];
    for (u32& x : t) x = scenetest::held(f_0036b254(0, 0, 0, 0, sp()));
    const u32 a0 = appearance(u"a0"), a1 = appearance(u"a1"), a2 = appearance(u"a2"),
              bare = appearance(u"bare");
    f_00360c90(a0, 0, t[0], 0, sp());
    f_00360c90(a1, 0, t[1], 0, sp());
    f_00360c90(a1, 1, t[2], 0, sp());
    f_00360c90(a2, 1, t[3], 0, sp());
    const u32 root = group(u"root"), inner = group(u"inner");
    const u32 near = mesh(u"near", {a0, a1}), deep = mesh(u"deep", {a2, bare, 0});
    add(root, near);
    add(root, inner);
    add(inner, deep);
    // The 2D renderer keeps the last texture it drew until another is set: the references are
    // counted from the second draw on, which must give back every one it takes.
    f_000598cc(root, renderer.ref_addr(), 0, 0, sp());
    s32 before[4];
    for (int i = 0; i < 4; i++) before[i] = scenetest::refs(t[i]);
    renderer.taken.clear();
    f_000598cc(root, renderer.ref_addr(), 0, 0, sp());
    std::vector<u32> taken = renderer.taken, want(t, t + 4);
    std::sort(taken.begin(), taken.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(taken, want);
    for (int i = 0; i < 4; i++) EXPECT_EQ(scenetest::refs(t[i]), before[i]) << "texture " << i;
    camera = saved;
    for (u32 o : {root, inner, near, deep, a0, a1, a2, bare, t[0], t[1], t[2], t[3], screen}) drop(o);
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
    EXPECT_EQ(scenetest::refs(holder_node), 1) << "the world and the viewer's scene holder let go of it";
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
