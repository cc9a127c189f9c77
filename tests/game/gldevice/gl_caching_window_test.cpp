// The GL devices on a real desktop driver (Mesa's software GL under Xvfb): the function-table
// backend (kind 2) and the caching device (kind 4) draw the same small scene and give the same
// pixels; then the caching device restores its state into a new GL context and, with only the
// clear and the draws issued again, gives them once more. The screenshots are kept in the
// working directory (the build folder under ctest).
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../../gl/gl_test_util.h"
#include "../../gl/gl_window_util.h"
#include "../core/kernel_test_util.h"
#include "front/screenshot.h"
#include "game/gldevice/gl_caching.h"
#include "game/shell/display_types.h"
#include "gl_device_test_util.h"

using gldtest::f;
using gldtest::gl_call;
using gldtest::sp;

namespace {

constexpr int W = 64, H = 64;

class GlDeviceWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        gl_reset_for_tests();
        window_.open("gl devices", W, H);
        if (IsSkipped() || HasFatalFailure()) return;
        win_ = window_.win;
        new_context();
    }
    void TearDown() override {
        gl_reset_for_tests();
        for (SDL_GLContext c : contexts_) SDL_GL_DeleteContext(c);
        if (win_) SDL_DestroyWindow(win_);
        SDL_Quit();
    }
    // A new GL context, made current: one that holds none of the earlier names.
    void new_context() {
        SDL_GLContext c = SDL_GL_CreateContext(win_);
        ASSERT_TRUE(c) << SDL_GetError();
        ASSERT_EQ(SDL_GL_MakeCurrent(win_, c), 0) << SDL_GetError();
        contexts_.push_back(c);
        gl_load_entry_points(SDL_GL_GetProcAddress);
    }
    u32 create(gldtest::FakeDisplay& d, u32 kind) {
        EXPECT_EQ(lo32(f_003c0134(d.addr(), kind, 0, 0, sp())), 1u);
        return d.d.gl + GL_IFACE_OFFSET;
    }
    // The scene: a textured quad on the left, a blended triangle on the right. With `full`
    // false only the clear and the draws are issued: everything else must be in place.
    void draw(u32 gl, bool full) {
        if (full) {
            gl_call(gl - 8, GLOP_glViewport, {0, 0, W, H});
            gl_call(gl - 8, GLOP_glClearColor, {f(0.1f), f(0.2f), f(0.6f), f(1)});
            gl_call(gl - 8, GLOP_glMatrixMode, {0x1701});
            gl_call(gl - 8, GLOP_glLoadIdentity, {});
            gl_call(gl - 8, GLOP_glOrthof, {f(0), f(1), f(0), f(1), f(-1), f(1)});
            gl_call(gl - 8, GLOP_glMatrixMode, {0x1700});
            gl_call(gl - 8, GLOP_glLoadIdentity, {});
            gl_call(gl - 8, GLOP_glTranslatef, {f(0.05f), f(0), f(0)});
            gl_call(gl - 8, GLOP_glGenTextures, {1, gaddr(&tex_)});
            gl_call(gl - 8, GLOP_glBindTexture, {0x0DE1, tex_});
            gl_call(gl - 8, GLOP_glTexParameteri, {0x0DE1, 0x2801, 0x2600});
            gl_call(gl - 8, GLOP_glTexParameteri, {0x0DE1, 0x2800, 0x2600});
            gl_call(gl - 8, GLOP_glTexImage2D, {0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, gaddr(texels_)});
            const u8 patch[4] = {255, 255, 0, 255};
            gl_call(gl - 8, GLOP_glTexSubImage2D, {0x0DE1, 0, 1, 1, 1, 1, 0x1908, 0x1401, gaddr(patch)});
            gl_call(gl - 8, GLOP_glBlendFunc, {0x0302, 0x0303});
            gl_call(gl - 8, GLOP_glEnableClientState, {0x8074});
            gl_call(gl - 8, GLOP_glVertexPointer, {2, 0x1406, 0, gaddr(quad_)});
            gl_call(gl - 8, GLOP_glEnableClientState, {0x8078});
            gl_call(gl - 8, GLOP_glTexCoordPointer, {2, 0x1406, 0, gaddr(coords_)});
            gl_call(gl - 8, GLOP_glColor4f, {f(1), f(1), f(1), f(0.5f)});
        }
        gl_call(gl - 8, GLOP_glClear, {0x4000});
        gl_call(gl - 8, GLOP_glEnable, {0x0DE1});
        gl_call(gl - 8, GLOP_glDisable, {0x0BE2});
        gl_call(gl - 8, GLOP_glDrawArrays, {5, 0, 4});
        gl_call(gl - 8, GLOP_glDisable, {0x0DE1});
        gl_call(gl - 8, GLOP_glEnable, {0x0BE2});
        gl_call(gl - 8, GLOP_glDrawArrays, {4, 4, 3});
        gl_call(gl - 8, GLOP_glFinish, {});
    }
    std::vector<u8> shot(const char* name) {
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
    std::vector<SDL_GLContext> contexts_;
    ktest::CountingAllocator alloc_;
    u32 tex_ = 0;
    const u8 texels_[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    // Quad (strip) on the left, then a triangle on the right; the triangle reuses coordinates.
    const float quad_[14] = {0.05f, 0.1f, 0.45f, 0.1f, 0.05f, 0.9f, 0.45f,
                             0.9f,  0.5f, 0.1f,  0.9f, 0.1f,  0.7f, 0.9f};
    const float coords_[14] = {0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 1};
};

TEST_F(GlDeviceWindow, BackendAndCachingDeviceDrawTheSamePixelsAndRestoreIntoANewContext) {
    gldtest::FakeDisplay d2(alloc_.addr(), 4);
    const u32 backend = create(d2, 2);
    draw(backend, true);
    const auto by_backend = shot("gldevice_kind2.ppm");
    f_003bfe9c(d2.addr(), 0, 0, 0, sp());

    gldtest::FakeDisplay d4(alloc_.addr(), 4);
    const u32 caching = create(d4, 4);
    draw(caching, true);
    const auto by_caching = shot("gldevice_kind4.ppm");
    EXPECT_TRUE(by_caching == by_backend) << "kind 2 and kind 4 screenshots differ";
    // The scene is really there: the texture's red texel and the clear colour both show.
    auto at = [&](const std::vector<u8>& img, int x, int y) {
        const u8* p = &img[3 * (y * W + x)];
        return (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
    };
    EXPECT_EQ(at(by_backend, 10, 54), 0xFF0000u);  // bottom-left texel, rows flipped for the file
    EXPECT_NE(at(by_backend, 62, 2), at(by_backend, 10, 54));

    // The context is lost: a new one, the device restores, only clear and draws follow.
    new_context();
    vcall(d4.d.gl + GL_AUX_OFFSET, GL_CONTROL_SLOT_RESTORE, 0, 0, 0, sp());
    draw(caching, false);
    const auto restored = shot("gldevice_kind4_restored.ppm");
    EXPECT_TRUE(restored == by_backend) << "the restored context draws differently";
    f_003bfe9c(d4.addr(), 0, 0, 0, sp());
    EXPECT_EQ(alloc_.live, 0);
}

// The transforms whose matrix GL computes, on the state tracker (kind 3) and the caching device
// (kind 4): each made on a fresh device, the matrix GL holds then compared with the one GL holds
// after the device restored its state into a new context.
TEST_F(GlDeviceWindow, EveryTransformComesBackInANewContext) {
    static const float m2[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
    using C = std::vector<std::pair<GlOp, std::vector<u32>>>;
    const struct {
        const char* name;
        C calls;
        u32 matrix;  // GL_MODELVIEW_MATRIX or GL_PROJECTION_MATRIX
    } rows[] = {
        {"translate", C{{GLOP_glTranslatef, {f(1), f(2), f(3)}}}, 0x0BA6},
        {"scale", C{{GLOP_glScalef, {f(2), f(3), f(4)}}}, 0x0BA6},
        {"rotate", C{{GLOP_glRotatef, {f(30), f(0), f(0), f(1)}}}, 0x0BA6},
        {"multiply", C{{GLOP_glMultMatrixf, {gaddr(m2)}}}, 0x0BA6},
        {"load", C{{GLOP_glLoadMatrixf, {gaddr(m2)}}}, 0x0BA6},
        {"load identity", C{{GLOP_glLoadMatrixf, {gaddr(m2)}}, {GLOP_glLoadIdentity, {}}}, 0x0BA6},
        {"push, scale, pop",
         C{{GLOP_glTranslatef, {f(1), f(0), f(0)}},
           {GLOP_glPushMatrix, {}},
           {GLOP_glScalef, {f(2), f(2), f(2)}},
           {GLOP_glPopMatrix, {}}},
         0x0BA6},
        {"push, scale", C{{GLOP_glPushMatrix, {}}, {GLOP_glScalef, {f(2), f(2), f(2)}}}, 0x0BA6},
        {"ortho", C{{GLOP_glMatrixMode, {0x1701}}, {GLOP_glOrthof, {f(0), f(2), f(0), f(4), f(-1), f(1)}}},
         0x0BA7},
        {"frustum",
         C{{GLOP_glMatrixMode, {0x1701}}, {GLOP_glFrustumf, {f(-1), f(1), f(-1), f(1), f(1), f(3)}}}, 0x0BA7},
        {"rotate, projection", C{{GLOP_glMatrixMode, {0x1701}}, {GLOP_glRotatef, {f(30), f(0), f(0), f(1)}}},
         0x0BA7},
        {"ortho, model-view",
         C{{GLOP_glMatrixMode, {0x1700}}, {GLOP_glOrthof, {f(0), f(2), f(0), f(4), f(-1), f(1)}}}, 0x0BA6},
        {"translate, texture (the last matrix)",
         C{{GLOP_glMatrixMode, {0x1702}}, {GLOP_glTranslatef, {f(1), f(2), f(3)}}}, 0x0BA8},
        {"load, texture", C{{GLOP_glMatrixMode, {0x1702}}, {GLOP_glLoadMatrixf, {gaddr(m2)}}}, 0x0BA8},
        {"push, scale, pop, projection",
         C{{GLOP_glMatrixMode, {0x1701}},
           {GLOP_glTranslatef, {f(1), f(0), f(0)}},
           {GLOP_glPushMatrix, {}},
           {GLOP_glScalef, {f(2), f(2), f(2)}},
           {GLOP_glPopMatrix, {}}},
         0x0BA7},
    };
    for (u32 kind : {3u, 4u}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ": " << row.name);
            gldtest::FakeDisplay d(alloc_.addr(), 4);
            const u32 gl = create(d, kind) - GL_IFACE_OFFSET;
            for (const auto& [op, a] : row.calls) {
                u32 w[8] = {};
                std::copy(a.begin(), a.end(), w);
                switch (a.size()) {
                    case 0:
                        gl_call(gl, op, {});
                        break;
                    case 1:
                        gl_call(gl, op, {w[0]});
                        break;
                    case 3:
                        gl_call(gl, op, {w[0], w[1], w[2]});
                        break;
                    case 4:
                        gl_call(gl, op, {w[0], w[1], w[2], w[3]});
                        break;
                    case 6:
                        gl_call(gl, op, {w[0], w[1], w[2], w[3], w[4], w[5]});
                        break;
                    default:
                        FAIL() << a.size();
                }
            }
            float made[16] = {}, restored[16] = {};
            dgl_glGetFloatv(row.matrix, made);
            new_context();
            if (kind == 3)
                vcall(gl, 205, 0x60005, 0, 0, sp());
            else
                vcall(gl + GL_AUX_OFFSET, GL_CONTROL_SLOT_RESTORE, 0, 0, 0, sp());
            dgl_glGetFloatv(row.matrix, restored);
            for (int i = 0; i < 16; i++) EXPECT_NEAR(restored[i], made[i], 1e-5) << i;
            // The row changed the matrix it reads (a restore of an identity would pass unseen).
            {
                float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                EXPECT_TRUE(std::memcmp(made, identity, sizeof made) != 0 ||
                            std::string(row.name) == "load identity")
                    << "the transform changed the matrix";
            }
            f_003bfe9c(d.addr(), 0, 0, 0, sp());
        }
    }
    EXPECT_EQ(alloc_.live, 0);
}

}  // namespace
