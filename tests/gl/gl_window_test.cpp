// Windowed smoke test on a real desktop driver (Mesa's software GL under Xvfb): the entry
// table filled through SDL, a clear, one ETC1-textured quad drawn through the ES entry points,
// and the pixels read back. Starts its own Xvfb when no display is set.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gl_test_util.h"
#include "gl_window_util.h"

using namespace gltest;

namespace {

uint32_t F(float f) { return fbits(f); }

// One 8x8 ETC1 texture of four solid blocks (individual mode, table 0, every index "+2").
std::array<uint8_t, 32> four_block_texture() {
    return {0xFF, 0x00, 0x00, 0, 0, 0, 0, 0,   // top-left block: red
            0x00, 0xFF, 0x00, 0, 0, 0, 0, 0,   // top-right: green
            0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0,   // bottom-left: white
            0x88, 0x88, 0x88, 0, 0, 0, 0, 0};  // bottom-right: grey
}

std::array<int, 3> pixel(int x, int y) {
    uint8_t px[4] = {};
    es(imp_glReadPixels, {uint32_t(x), uint32_t(y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, addr(px)});
    return {px[0], px[1], px[2]};
}

void expect_near(std::array<int, 3> got, std::array<int, 3> want, const char* where) {
    for (int c = 0; c < 3; c++) EXPECT_NEAR(got[c], want[c], 2) << where << " channel " << c;
}

class GlWindow : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        window_.open("gl smoke", 64, 64);
        if (IsSkipped() || HasFatalFailure()) return;
        win_ = window_.win;
        ctx_ = SDL_GL_CreateContext(win_);
        ASSERT_TRUE(ctx_) << SDL_GetError();
        gl_load_entry_points(SDL_GL_GetProcAddress);
    }
    void TearDown() override {
        GlTest::TearDown();
        if (ctx_) SDL_GL_DeleteContext(ctx_);
        if (win_) SDL_DestroyWindow(win_);
        SDL_Quit();
    }

    TestGlWindow window_;
    ScopedEnv video_{"SDL_VIDEODRIVER", "x11"};
    SDL_Window* win_ = nullptr;
    SDL_GLContext ctx_ = nullptr;
};

TEST_F(GlWindow, ClearsAndDrawsAnEtc1QuadThroughTheEsEntryPoints) {
    ASSERT_TRUE(dgl_glClear && dgl_glTexImage2D && dgl_glReadPixels && dgl_glGenFramebuffersEXT);
    EXPECT_STREQ(ptr<const char>(uint32_t(es(imp_glGetString, {GL_VERSION}))), "OpenGL ES-CM 1.1");

    es(imp_glViewport, {0, 0, 64, 64});
    es(imp_glClearColorx, {0, 0, 0x10000, 0x10000});
    es(imp_glClear, {GL_COLOR_BUFFER_BIT});
    es(imp_glMatrixMode, {GL_PROJECTION});
    es(imp_glLoadIdentity, {});
    es(imp_glOrthof, {F(0), F(1), F(0), F(1), F(-1), F(1)});
    es(imp_glMatrixMode, {GL_MODELVIEW});
    es(imp_glLoadIdentity, {});

    uint32_t tex = 0;
    es(imp_glGenTextures, {1, addr(&tex)});
    es(imp_glBindTexture, {GL_TEXTURE_2D, tex});
    es(imp_glTexParameterx, {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST});
    es(imp_glTexParameterx, {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST});
    auto etc = four_block_texture();
    es(imp_glCompressedTexImage2D, {GL_TEXTURE_2D, 0, GL_ETC1_RGB8_OES, 8, 8, 0, 32, addr(etc.data())});
    EXPECT_EQ(es(imp_glGetError, {}), 0u);

    // The quad covers the left half of the window; texture row 0 sits at its bottom.
    const float verts[8] = {0, 0, 0.5f, 0, 0, 1, 0.5f, 1};
    const float coords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    es(imp_glEnable, {GL_TEXTURE_2D});
    es(imp_glColor4x, {0x10000, 0x10000, 0x10000, 0x10000});
    es(imp_glEnableClientState, {GL_VERTEX_ARRAY});
    es(imp_glEnableClientState, {GL_TEXTURE_COORD_ARRAY});
    es(imp_glVertexPointer, {2, GL_FLOAT, 0, addr(verts)});
    es(imp_glTexCoordPointer, {2, GL_FLOAT, 0, addr(coords)});
    es(imp_glDrawArrays, {GL_TRIANGLE_STRIP, 0, 4});
    es(imp_glFinish, {});

    expect_near(pixel(8, 8), {255, 2, 2}, "block row 0, column 0");
    expect_near(pixel(24, 8), {2, 255, 2}, "block row 0, column 1");
    expect_near(pixel(8, 56), {255, 255, 255}, "block row 1, column 0");
    expect_near(pixel(24, 56), {138, 138, 138}, "block row 1, column 1");
    expect_near(pixel(48, 32), {0, 0, 255}, "cleared half");
    EXPECT_EQ(es(imp_glIsTexture, {tex}), 1u);
    es(imp_glDeleteTextures, {1, addr(&tex)});
    EXPECT_EQ(es(imp_glIsTexture, {tex}), 0u);
    EXPECT_EQ(es(imp_glGetError, {}), 0u);
}

}  // namespace
