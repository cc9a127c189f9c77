// Render-to-texture through the GL ES renderer itself, on the GL call log: the texture's target
// is the renderer's own render target, a capture binds it (its framebuffer, or the screen when
// framebuffer objects are not used) at the texture's size, the content draws, the pixels are
// read back at that size, and the screen is bound again at the display's size; without
// framebuffer objects the texture's GL texture is given up so that the next draw uploads the
// pixels read back.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../../render/renderer3d_test_util.h"
#include "../camera_test_util.h"
#include "game/camera/resources/render_interface.h"
#include "game/camera/resources/render_texture.h"
#include "game/core/kernel_types.h"

namespace {

using r3test::FakeProvider;
using r3test::only;
using scenetest::sp;

constexpr int TW = 64, TH = 32;
constexpr const char* CONTENT_LINE = "glClear(16384)";  // what the content draws

u64 content(u32, u32, u32, u32, u32 sp_) {
    imp_glClear(0x4000, 0, 0, 0, sp_);
    return 0;
}
u64 no_2d_content(u32, u32, u32, u32, u32) { return 0; }

std::string viewport_line(int w, int h) {
    return "glViewport(0, 0, " + std::to_string(w) + ", " + std::to_string(h) + ")";
}

// The index of the first line at or after `from` that starts with `prefix`, or -1.
int find_from(const std::vector<std::string>& lines, int from, const std::string& prefix) {
    for (int i = from; i < int(lines.size()); i++)
        if (lines[size_t(i)].rfind(prefix, 0) == 0) return i;
    return -1;
}

class RenderTextureGl : public r3test::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        camtest::ensure_environment();
        f_00055db4(gaddr(&rt_), 0, 0, 0, sp());
        table_[0] = vt_RenderTexture[0];
        table_[1] = vt_RenderTexture[1];
        table_[2] = ktest::stub_of("rt_gl_content", content);
        table_[3] = ktest::stub_of("rt_gl_content_2d", no_2d_content);
        rt_.vtable = gaddr(table_);
        rt_.width = TW;
        rt_.height = TH;
        holder_ = rend();
        saved_display_ = {g_kernel.display_a, g_kernel.display_b};
        g_kernel.display_a = 320;
        g_kernel.display_b = 200;
        display_w_ = s32(lo32(f_00370f5c(0, 0, 0, 0, sp())));
        display_h_ = s32(lo32(f_00370f0c(0, 0, 0, 0, sp())));
        begin_frame();  // the screen's frame the capture happens in
        take_lines();
    }
    void TearDown() override {
        rt_.vtable = gaddr(vt_RenderTexture);
        f_00055cfc(gaddr(&rt_), 0, 0, 0, sp());
        std::tie(g_kernel.display_a, g_kernel.display_b) = saved_display_;
        RendererTest::TearDown();
    }
    u32 texture() { return lo32(f_00055780(gaddr(&rt_), 0, 0, 0, sp())); }
    u32 record() { return ref<Image2D>(ref<Texture2D>(texture()).image).binding; }

    RenderTexture rt_{};
    u32 table_[4]{};
    u32 holder_ = 0;  // the reference to the render object the operations take
    s32 display_w_ = 0, display_h_ = 0;
    std::pair<u32, u32> saved_display_{};
};

// One capture's lines from the target's binding to the screen's: the target bound at the
// texture's size, the content, the read-back of exactly the texture's pixels, then the screen.
void expect_capture(const std::vector<std::string>& lines, bool framebuffers, u32 framebuffer, s32 dw, s32 dh) {
    int at = 0;
    if (framebuffers) {
        at = find_from(lines, 0, "glBindFramebufferEXT(36160, " + std::to_string(framebuffer) + ")");
        ASSERT_GE(at, 0) << "the target's framebuffer is bound";
    }
    const int viewport = find_from(lines, at, viewport_line(TW, TH));
    const int drawn = find_from(lines, at, CONTENT_LINE);
    const int read = find_from(lines, at, "glReadPixels(0, 0, " + std::to_string(TW) + ", " + std::to_string(TH) +
                                              ", 6408, 5121");
    ASSERT_GE(viewport, 0);
    ASSERT_GT(drawn, viewport);
    ASSERT_GT(read, drawn);
    const int screen = framebuffers ? find_from(lines, read, "glBindFramebufferEXT(36160, 0)") : read;
    ASSERT_GE(screen, read) << "the screen is bound again";
    EXPECT_GE(find_from(lines, screen, viewport_line(dw, dh)), 0) << "at the display's size";
    EXPECT_EQ(only(lines, {"glReadPixels"}).size(), 1u);
}

TEST_F(RenderTextureGl, CapturesDrawIntoTheRenderersOwnTargetAndReadBackItsPixels) {
    for (const bool framebuffers : {true, false}) {
        SCOPED_TRACE(framebuffers ? "framebuffer objects" : "no framebuffer objects");
        FakeProvider provider(framebuffers);
        f_00056314(gaddr(&rt_), gaddr(&holder_), 1, 0, sp());  // with a depth buffer
        const u32 target = rt_.target.ptr.obj;
        ASSERT_NE(target, 0u);
        ASSERT_EQ(ref<u32>(target), gaddr(vt_RenderTarget));
        const RenderTarget& t = ref<RenderTarget>(target);
        EXPECT_EQ(t.width, TW);
        EXPECT_EQ(t.height, TH);
        EXPECT_EQ(r().render_target.obj, 0u) << "the screen's empty target is bound again";
        auto lines = take_lines();
        if (framebuffers) {
            // The texture has its GL texture before the framebuffer takes it as its colour.
            const u32 name = ref<GlTextureRecord>(record()).name;
            ASSERT_NE(name, 0u);
            const int attached = find_from(lines, 0, "glFramebufferTexture2DEXT(36160, 36064, 3553, " +
                                                         std::to_string(name) + ", 0)");
            EXPECT_GE(attached, 0);
            EXPECT_LT(find_from(lines, 0, "glTexImage2D"), attached);
            // The depth buffer; the recording GL reports every framebuffer incomplete, so the
            // capture makes the target again around the texture, with a new depth buffer.
            EXPECT_EQ(only(lines, {"glRenderbufferStorageEXT(36161, 33189, 64, 32)"}).size(), 2u);
            expect_capture(lines, true, t.framebuffer, display_w_, display_h_);
        } else {
            EXPECT_TRUE(only(lines, {"glBindFramebuffer", "glFramebuffer", "glGenFramebuffers"}).empty());
            expect_capture(lines, false, 0, display_w_, display_h_);
        }

        // A second capture: with framebuffer objects the target is made again around the same
        // texture first (the recording GL's answer).
        const u32 colour = texture();
        f_000560e8(gaddr(&rt_), gaddr(&holder_), 0, 0, sp());
        EXPECT_EQ(texture(), colour);
        lines = take_lines();
        expect_capture(lines, framebuffers, ref<RenderTarget>(rt_.target.ptr.obj).framebuffer, display_w_,
                       display_h_);
        if (framebuffers) {
            EXPECT_NE(rt_.target.ptr.obj, target) << "a new target";
            EXPECT_NE(ref<GlTextureRecord>(record()).name, 0u) << "the texture keeps its GL texture";
        } else {
            EXPECT_EQ(rt_.target.ptr.obj, target) << "a target without framebuffer is always complete";
            EXPECT_EQ(ref<GlTextureRecord>(record()).name, 0u) << "no GL texture until the next draw";
        }
        f_00055d6c(gaddr(&rt_), 0, 0, 0, sp());
        take_lines();
    }
}

// Without framebuffer objects, a texture drawn after a capture is uploaded again from the
// pixels read back: its old GL texture is given up (deleted when the screen's frame begins
// again) and the next draw makes a new one.
TEST_F(RenderTextureGl, WithoutFramebufferObjectsTheNextDrawUploadsThePixelsReadBack) {
    FakeProvider provider(false);
    f_00056314(gaddr(&rt_), gaddr(&holder_), 0, 0, sp());
    u32 colour = texture();
    f_003783f8(rend(), gaddr(&colour), 0, 0, sp());  // the texture drawn: it gets its GL texture
    const u32 name = ref<GlTextureRecord>(record()).name;
    ASSERT_NE(name, 0u);
    take_lines();
    f_000560e8(gaddr(&rt_), gaddr(&holder_), 0, 0, sp());
    EXPECT_EQ(ref<GlTextureRecord>(record()).name, 0u);
    auto lines = take_lines();
    const int read = find_from(lines, 0, "glReadPixels");
    ASSERT_GE(read, 0);
    EXPECT_GT(find_from(lines, read, "glDeleteTextures(1, "), read) << "the old GL texture goes";
    EXPECT_EQ(g_texture_release_list.count, 0);
    // The texture's upload as a draw makes it.
    f_0037768c(rend(), cache(), ref<Texture2D>(colour).image, 0x2601, StackArgs(sp(), {0x2601, 0x2901, 0x2901}).sp);
    lines = take_lines();
    EXPECT_EQ(only(lines, {"glTexImage2D(3553, 0, 6408, 64, 32"}).size(), 1u) << "uploaded again";
    EXPECT_NE(ref<GlTextureRecord>(record()).name, 0u);
}

}  // namespace
