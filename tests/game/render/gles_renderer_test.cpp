// The GL ES renderer object over the recording GL: the frame set-up (white texture once, viewport,
// state), background clears, the camera and model-view matrices (including pushes past the
// initial depth), the deferred texture release list (order, names queued while draining, a full
// list) and the texture records.
#include <cstring>

#include "../core/counted_handles.h"
#include "renderer3d_test_util.h"

using namespace r3test;
using scenetest::Mat;

namespace {

class Renderer : public RendererTest {};

// Every hold of the frame's render target: handed out, kept from the frame's start to its end,
// kept until the renderer goes. Each copy counts; the target is disposed of once, at the last
// release.
TEST_F(Renderer, EveryHoldOfTheFramesTargetCountsAndTheLastReleaseDisposesOnce) {
    const SharedPtr own = r().render_target;
    ktest::expect_counted_rows({
        {"handed out",
         [&](u32 o, u32 h) {
             r().render_target = ref<SharedPtr>(h);  // the renderer holds the first owner's handle
             f_00375c18(o, rend(), 0, 0, sp());
             return o;
         },
         [&](u32, u32 w) {
             shared_release(ref<SharedPtr>(w), sp());
             r().render_target = own;
         }},
        {"from the frame's start to its end",
         [&](u32, u32 h) {
             render::shared_assign(r().render_target, ref<SharedPtr>(h), sp());  // as the frame's start
             return gaddr(&r().render_target);
         },
         [&](u32, u32) { f_0037754c(rend(), 0, 0, 0, sp()); }},
        {"until the renderer goes",
         [&](u32 o, u32 h) {
             const u32 other = scene::allocate_object(sizeof(GlesRenderer), sp());
             render::construct_renderer(other, 2, cache(), sp());
             scene::add_ref(other, sp());
             ref<u32>(o) = other;
             render::shared_assign(ref<GlesRenderer>(other).render_target, ref<SharedPtr>(h), sp());
             return gaddr(&ref<GlesRenderer>(other).render_target);
         },
         [](u32 o, u32) { scene::release(ref<u32>(o), sp()); }},
    });
}

TEST_F(Renderer, FirstFrameMakesTheWhiteTextureOnce) {
    FakeProvider provider(false);
    begin_frame();
    auto lines = take_lines();
    const std::vector<std::string> head(lines.begin(), lines.begin() + 8);
    EXPECT_EQ(head[1], "glBindTexture(3553, 1)");
    EXPECT_EQ(head[2], "glTexParameteri(3553, 10240, 9729)");
    EXPECT_EQ(head[5], "glTexParameteri(3553, 10243, 10497)");
    EXPECT_EQ(head[6].rfind("glTexImage2D(3553, 0, 6407, 1, 1, 0, 6407, 5121, ", 0), 0u);
    EXPECT_EQ(r().white_texture, 1u);
    // The rest: lighting off, viewport of the display, cached state, projection reset.
    const auto rest =
        only(lines, {"glViewport", "glEnable", "glDepthFunc", "glMatrixMode", "glLoadIdentity"});
    EXPECT_EQ(rest.back(), "glLoadIdentity()");
    EXPECT_NE(std::find(rest.begin(), rest.end(), "glDepthFunc(515)"), rest.end());
    EXPECT_NE(std::find(rest.begin(), rest.end(), "glEnable(2929)"), rest.end());
    EXPECT_EQ(r().current_fog, STALE);
    EXPECT_EQ(ref<u32>(r().current_textures), STALE);

    // The second frame does not make the texture again and the cache drops repeated state.
    begin_frame();
    lines = take_lines();
    EXPECT_TRUE(only(lines, {"glTexImage2D", "glGenTextures", "glEnable(2929)", "glViewport"}).empty());
}

TEST_F(Renderer, ClearsFollowTheBackgroundAndTheDefaultFog) {
    const u32 bg = held(f_003617ac(scene::allocate_object(sizeof(Background), sp()), 0, 0, 0, sp()));
    Background& b = ref<Background>(bg);
    const u32 fog = held(f_003621e8(scene::allocate_object(sizeof(Fog), sp()), 0, 0, 0, sp()));
    ref<Fog>(fog).colour = 0x40FF8000;
    struct Case {
        const char* what;
        bool background, colour, depth, with_fog;
        u32 colour_word;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"no background, no fog: opaque black",
         false,
         false,
         false,
         false,
         0,
         {"glClearColor(0, 0, 0, 1)", "glClear(16640)"}},
        {"no background, fog colour with alpha 1",
         false,
         false,
         false,
         true,
         0,
         {"glClearColor(1, 0.501953, 0, 1)", "glClear(16640)"}},
        {"colour and depth",
         true,
         true,
         true,
         false,
         0x80FF0080,
         {"glClearColor(1, 0, 0.501953, 0.501953)", "glClear(16640)"}},
        {"colour only, fog colour with its alpha",
         true,
         true,
         false,
         true,
         0xFFFFFFFF,
         {"glClearColor(1, 0.501953, 0, 0.250977)", "glClear(16384)"}},
        {"depth only", true, false, true, false, 0, {"glClear(256)"}},
        {"nothing to clear", true, false, false, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f_0037854c(rend(), c.with_fog ? fog : 0, 0, 0, sp());
        b.colour = c.colour_word;
        b.colour_clear = c.colour;
        b.depth_clear = c.depth;
        // The masks are set through the cache: make it forget them so every case shows its own.
        cache_.depth_mask = cache_.color_mask_rgb = cache_.color_mask_alpha = 0;
        take_lines();
        f_00377388(rend(), c.background ? bg : 0, 0, 0, sp());
        auto lines = take_lines();
        if (!c.want.empty()) {
            EXPECT_EQ(lines.front(), c.want.size() == 2 ? c.want[0] : "glDepthMask(1)");
            EXPECT_EQ(lines.back(), c.want.back());
        }
        EXPECT_EQ(only(lines, {"glClear"}), c.want);
    }
    f_0037854c(rend(), 0, 0, 0, sp());
    EXPECT_EQ(scenetest::refs(fog), 1);
    scenetest::drop(fog);
    scenetest::drop(bg);
}

TEST_F(Renderer, ModelViewStackMultipliesAndGrowsPastItsDepth) {
    const Mat view = scenetest::translation(0, 0, -10);
    float v[16], p[16];
    for (int i = 0; i < 16; i++) v[i] = float(view[i]), p[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    f_00378724(rend(), gaddr(p), gaddr(v), 0, sp());
    EXPECT_EQ(take_lines().front(), "glMatrixMode(5889)");
    // Ten nested pushes of a translation by 1 in x: more than the initial six entries.
    Mat want = view;
    const Mat step = scenetest::translation(1, 0, 0);
    float s[16];
    for (int i = 0; i < 16; i++) s[i] = float(step[i]);
    for (int k = 0; k < 10; k++) {
        f_00378660(rend(), gaddr(s), 0, 0, sp());
        want = scenetest::mul(want, step);
    }
    EXPECT_EQ(r().model_view.top, 10);
    EXPECT_GE(r().model_view.capacity, 11);
    const float* top = ptr<float>(r().model_view.entries + 64 * 10);
    EXPECT_TRUE(scenetest::near(top, want));
    EXPECT_TRUE(scenetest::near(ptr<float>(r().model_view.entries), view));  // the view survived the growth
    for (int k = 0; k < 12; k++) f_00375cfc(rend(), 0, 0, 0, sp());
    EXPECT_EQ(r().model_view.top, 0);  // popping stops at the view
    // The per-draw load uses the top entry with the positions' scale and bias.
    const u32 pos = float_array(3, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    const u32 vb = held(f_0036e820(0, 0, 0, 0, sp()));
    float bias[3] = {5, 6, 7};
    f_0036ea98(vb, pos, f(2.0f), 0, StackArgs(sp(), {gaddr(bias)}).sp);
    f_003785bc(rend(), gaddr(v), 0, 0, sp());
    take_lines();
    f_00376da8(rend(), vb, 0, 0, sp());
    const float* entry = ptr<float>(r().model_view.entries + 64);
    EXPECT_EQ(take_lines(),
              (std::vector<std::string>{"glMatrixMode(5888)", "glLoadMatrixf(" + gltest::pstr(entry) + ")"}));
    EXPECT_TRUE(scenetest::near(entry, scenetest::mul(scenetest::mul(view, scenetest::translation(5, 6, 7)),
                                                      scenetest::scaling(2, 2, 2))));
    scenetest::drop(vb);
    scenetest::drop(pos);
}

TEST_F(Renderer, ReleaseListDeletesNewestFirstAndNeverOverflows) {
    auto deletes = [&] {
        std::vector<std::string> out;
        for (const auto& l : only(take_lines(), {"glDeleteTextures"})) out.push_back(l);
        return out;
    };
    for (u32 n : {11u, 12u, 13u}) f_003759c0(n, 0, 0, 0, sp());
    f_003759e4(0, 0, 0, 0, sp());
    EXPECT_EQ(deletes().size(), 3u);
    EXPECT_EQ(g_texture_release_list.count, 0);
    for (u32 i = 1; i <= 4; i++) EXPECT_EQ(g_texture_release_list.names[i], 0u);

    // A full list is drained before the next name goes in; nothing is written past the names and
    // the device pointer after them stays.
    for (u32 n = 1; n <= 128; n++) f_003759c0(100 + n, 0, 0, 0, sp());
    EXPECT_EQ(g_texture_release_list.count, 128);
    EXPECT_TRUE(deletes().empty());
    f_003759c0(999, 0, 0, 0, sp());
    EXPECT_EQ(deletes().size(), 128u);
    EXPECT_EQ(g_texture_release_list.count, 1);
    EXPECT_EQ(g_texture_release_list.names[1], 999u);
    EXPECT_EQ(g_texture_release_list.device, cache());
    // Without a device a full list refuses the name instead.
    for (u32 n = 2; n <= 128; n++) f_003759c0(n, 0, 0, 0, sp());
    g_texture_release_list.device = 0;
    f_003759c0(1000, 0, 0, 0, sp());
    EXPECT_EQ(g_texture_release_list.count, 128);
    EXPECT_EQ(g_texture_release_list.device, 0u);
    g_texture_release_list = {};
}

TEST_F(Renderer, DrainKeepsNamesQueuedMeanwhileAtTheFront) {
    g_texture_release_list.count = 2;
    g_texture_release_list.names[1] = 21;
    g_texture_release_list.names[2] = 22;
    g_texture_release_list.names[3] = 77;  // queued while draining, beyond the count taken
    f_003759e4(0, 0, 0, 0, sp());
    const auto lines = only(take_lines(), {"glDeleteTextures"});
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(g_texture_release_list.count, 0);
    EXPECT_EQ(g_texture_release_list.names[1], 77u);
}

TEST_F(Renderer, TextureRecordsAreReleasedOnceAndForgottenOnContextLoss) {
    // Two images with GL names as an upload would leave them.
    const u32 img1 = held(f_00363888(scene::allocate_object(sizeof(Image2D), sp()), 99, 4, 4, sp()));
    const u32 img2 = held(f_00363888(scene::allocate_object(sizeof(Image2D), sp()), 99, 4, 4, sp()));
    const u32 head = rend() + offsetof(GlesRenderer, records_next);
    u32 name = 40;
    for (u32 img : {img1, img2}) {
        GlTextureRecord& rec = ref<GlTextureRecord>(ref<Image2D>(img).binding);
        rec.name = name++;
        rec.renderer = rend();
        rec.next = head;
        rec.prev = r().records_prev;
        ref<GlTextureRecord>(r().records_prev).next = gaddr(&rec);
        r().records_prev = gaddr(&rec);
    }
    r().white_texture = 5;
    f_00375cac(rend(), 0, 0, 0, sp());
    EXPECT_EQ(g_texture_release_list.count, 2);
    EXPECT_EQ(g_texture_release_list.names[1], 40u);
    EXPECT_EQ(g_texture_release_list.names[2], 41u);
    EXPECT_EQ(r().records_next, head);
    EXPECT_EQ(r().white_texture, STALE);
    f_00375cac(rend(), 0, 0, 0, sp());  // harmless the second time
    EXPECT_EQ(g_texture_release_list.count, 2);
    for (u32 img : {img1, img2}) {
        EXPECT_EQ(ref<GlTextureRecord>(ref<Image2D>(img).binding).renderer, 0u);
        scenetest::drop(img);
    }
}

}  // namespace
