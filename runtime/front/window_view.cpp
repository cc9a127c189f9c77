// The game's picture scaled into a window of another size: the off-screen framebuffer that stands
// for the window's while the sizes differ, the blit into the window at every frame, and the
// mapping of window positions back to the game's surface; the last picture kept while the game is
// paused, to show again when the window's contents are lost.
#include "window_view.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "front_sdl.h"
#include "gl/gl_shim.h"

namespace {

int g_dw, g_dh, g_ww, g_wh;  // the window's drawable and window size
ViewRect g_rect;
GLuint g_fbo, g_colour, g_depth;  // the off-screen picture, 0 while the sizes agree
uint32_t g_game_fb;               // the framebuffer the game has bound (0: the window's)
PFNGLBLITFRAMEBUFFEREXTPROC g_blit;
bool g_warned;
GLuint g_held, g_held_colour;  // the last picture of a paused game, 0 while it plays
bool g_cannot_hold;            // the driver made no framebuffer for it: not tried again
using ReadBufferFn = void (*)(GLenum);
ReadBufferFn g_read_buffer;
bool g_front_reads_back;  // test hook: the front buffer's copy counts as a picture, black or not

void warn(const char* why) {
    if (g_warned) return;
    g_warned = true;
    std::fprintf(stderr, "[WINDOW] the picture keeps its size in the resized window: %s\n", why);
}

bool gl_ready() {
    if (!g_blit)
        g_blit = reinterpret_cast<PFNGLBLITFRAMEBUFFEREXTPROC>(SDL_GL_GetProcAddress("glBlitFramebufferEXT"));
    return g_blit && dgl_glGenFramebuffersEXT && dgl_glBindFramebufferEXT && dgl_glGenRenderbuffersEXT &&
           dgl_glBindRenderbufferEXT && dgl_glRenderbufferStorageEXT && dgl_glFramebufferRenderbufferEXT &&
           dgl_glCheckFramebufferStatusEXT && dgl_glDeleteFramebuffersEXT && dgl_glDeleteRenderbuffersEXT &&
           dgl_glGetIntegerv && dgl_glIsEnabled && dgl_glGetFloatv && dgl_glGetBooleanv;
}

// The framebuffer that stands for the game's binding.
GLuint bound_for_game() { return g_game_fb ? g_game_fb : g_fbo; }

void drop_picture() {
    if (!g_fbo) return;
    const GLuint fbo = g_fbo;
    g_fbo = 0;
    dgl_glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, g_game_fb);
    dgl_glDeleteFramebuffersEXT(1, &fbo);
    const GLuint buffers[2] = {g_colour, g_depth};
    dgl_glDeleteRenderbuffersEXT(2, buffers);
    g_colour = g_depth = 0;
}

GLuint renderbuffer(GLenum format) {
    GLuint name = 0;
    dgl_glGenRenderbuffersEXT(1, &name);
    dgl_glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, name);
    dgl_glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, format, g_w, g_h);
    return name;
}

// A framebuffer of the surface's size with colour, depth and stencil, bound where the game has
// the window's; false when the driver cannot make one.
bool make_picture() {
    if (!gl_ready()) {
        warn("the GL driver has no framebuffer blit");
        return false;
    }
    GLint saved_renderbuffer = 0;
    dgl_glGetIntegerv(GL_RENDERBUFFER_BINDING_EXT, &saved_renderbuffer);
    g_colour = renderbuffer(GL_RGBA8);
    g_depth = renderbuffer(GL_DEPTH24_STENCIL8_EXT);
    dgl_glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, GLuint(saved_renderbuffer));
    dgl_glGenFramebuffersEXT(1, &g_fbo);
    dgl_glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, g_fbo);
    dgl_glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                     g_colour);
    dgl_glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                     g_depth);
    dgl_glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                     g_depth);
    const bool complete = dgl_glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    if (!complete) {
        drop_picture();
        warn("the GL driver cannot make an off-screen framebuffer");
        return false;
    }
    dgl_glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, bound_for_game());
    return true;
}

// The colour state a blit into the window changes, put back as it was after it.
struct BlitState {
    GLboolean scissor;
    GLfloat clear[4];
    GLboolean mask[4];
    BlitState() {
        scissor = dgl_glIsEnabled(GL_SCISSOR_TEST);
        dgl_glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        dgl_glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        dgl_glDisable(GL_SCISSOR_TEST);
        dgl_glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    ~BlitState() {
        dgl_glClearColor(clear[0], clear[1], clear[2], clear[3]);
        dgl_glColorMask(mask[0], mask[1], mask[2], mask[3]);
        if (scissor) dgl_glEnable(GL_SCISSOR_TEST);
        dgl_glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, bound_for_game());
    }
};

// True when the framebuffer's picture, of the surface's size, is black all over.
bool all_black(GLuint framebuffer) {
    std::vector<uint8_t> px(size_t(g_w) * size_t(g_h) * 4);
    GLint pack = 4;
    dgl_glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    dgl_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    dgl_glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, framebuffer);
    dgl_glReadPixels(0, 0, g_w, g_h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    dgl_glPixelStorei(GL_PACK_ALIGNMENT, pack);
    for (size_t i = 0; i < px.size(); i += 4)
        if (px[i] | px[i + 1] | px[i + 2]) return false;
    return true;
}

// The source, of the surface's size, scaled into the window's drawable beside black bars.
void blit_into_window(GLuint source) {
    const int dw = g_dw > 0 ? g_dw : g_w, dh = g_dh > 0 ? g_dh : g_h;
    const ViewRect r = view_fit(g_w, g_h, dw, dh);
    dgl_glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, source);
    dgl_glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, 0);
    dgl_glClearColor(0, 0, 0, 1);
    dgl_glClear(GL_COLOR_BUFFER_BIT);
    g_blit(0, 0, g_w, g_h, r.x, r.y, r.x + r.w, r.y + r.h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

float clamped(float v, int limit) { return std::clamp(v, 0.0f, float(limit)); }

}  // namespace

ViewRect view_fit(int surface_w, int surface_h, int drawable_w, int drawable_h) {
    if (surface_w <= 0 || surface_h <= 0 || drawable_w <= 0 || drawable_h <= 0)
        return {0, 0, drawable_w, drawable_h};
    const double scale = std::min(double(drawable_w) / surface_w, double(drawable_h) / surface_h);
    const int w = std::min(drawable_w, int(std::lround(surface_w * scale)));
    const int h = std::min(drawable_h, int(std::lround(surface_h * scale)));
    return {(drawable_w - w) / 2, (drawable_h - h) / 2, w, h};
}

void view_window_resized(int dw, int dh, int ww, int wh) {
    g_dw = dw, g_dh = dh, g_ww = ww, g_wh = wh;
    const bool differs = dw > 0 && dh > 0 && g_w > 0 && g_h > 0 && (dw != g_w || dh != g_h);
    if (differs && !g_fbo) make_picture();
    if (!differs) drop_picture();
    g_rect = g_fbo ? view_fit(g_w, g_h, dw, dh) : ViewRect{0, 0, dw, dh};
    // Surface pixels per window coordinate (the look drags and the window tests read them).
    if (ww > 0 && g_rect.w > 0) g_sx = float(g_w) / float(g_fbo ? g_rect.w : g_w) * float(dw) / float(ww);
    if (wh > 0 && g_rect.h > 0) g_sy = float(g_h) / float(g_fbo ? g_rect.h : g_h) * float(dh) / float(wh);
}

bool view_scaled() { return g_fbo != 0; }

ViewRect view_rect() { return g_rect; }

void view_point(float x, float y, float* sx, float* sy) {
    if (!g_fbo || g_ww <= 0 || g_wh <= 0) {
        *sx = x * g_sx;
        *sy = y * g_sy;
        return;
    }
    // Drawable pixels from the top left, then the picture's own pixels.
    const float px = x * float(g_dw) / float(g_ww), py = y * float(g_dh) / float(g_wh);
    const float top = float(g_dh - g_rect.y - g_rect.h);
    *sx = clamped((px - float(g_rect.x)) * float(g_w) / float(g_rect.w), g_w);
    *sy = clamped((py - top) * float(g_h) / float(g_rect.h), g_h);
}

void view_point_normalised(float nx, float ny, float* sx, float* sy) {
    if (!g_fbo) {
        *sx = clamped(nx * float(g_w), g_w);
        *sy = clamped(ny * float(g_h), g_h);
        return;
    }
    view_point(nx * float(g_ww), ny * float(g_wh), sx, sy);
}

uint32_t view_framebuffer(uint32_t name) {
    g_game_fb = g_fbo && name == g_fbo ? 0 : name;
    return bound_for_game();
}

void view_present() {
    if (!g_fbo) return;
    BlitState keep;
    blit_into_window(g_fbo);
}

bool view_hold_picture() {
    if (g_held) return true;
    if (g_cannot_hold || g_w <= 0 || g_h <= 0 || !gl_ready()) return false;
    if (!g_read_buffer) g_read_buffer = reinterpret_cast<ReadBufferFn>(SDL_GL_GetProcAddress("glReadBuffer"));
    if (!g_fbo && !g_read_buffer) return false;
    BlitState keep;
    GLint saved_renderbuffer = 0;
    dgl_glGetIntegerv(GL_RENDERBUFFER_BINDING_EXT, &saved_renderbuffer);
    dgl_glGenRenderbuffersEXT(1, &g_held_colour);
    dgl_glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, g_held_colour);
    dgl_glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, g_w, g_h);
    dgl_glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, GLuint(saved_renderbuffer));
    dgl_glGenFramebuffersEXT(1, &g_held);
    dgl_glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, g_held);
    dgl_glFramebufferRenderbufferEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                     g_held_colour);
    if (dgl_glCheckFramebufferStatusEXT(GL_DRAW_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
        view_release_picture();
        g_cannot_hold = true;
        return false;
    }
    // Scaled, the picture is still in the off-screen framebuffer. Else it is the one last shown,
    // in the window's front buffer; a driver that cannot read that buffer (Mesa's software one
    // answers black) copies at the swap, so its back buffer holds the picture until the next frame.
    // The window's read buffer is a state of the window's framebuffer: it is read and set with that
    // one bound for reading, and left as it was found (GL refuses a window buffer for a framebuffer
    // object, and a screenshot would then read the front buffer).
    dgl_glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, g_fbo);
    if (g_fbo) {
        g_blit(0, 0, g_w, g_h, 0, 0, g_w, g_h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        GLint window_read = GL_BACK;
        dgl_glGetIntegerv(GL_READ_BUFFER, &window_read);
        g_read_buffer(GL_FRONT);
        g_blit(0, 0, g_w, g_h, 0, 0, g_w, g_h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        const bool black = all_black(g_held) && !g_front_reads_back;  // all_black binds g_held for reading
        dgl_glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, 0);
        if (black) {
            g_read_buffer(GL_BACK);
            g_blit(0, 0, g_w, g_h, 0, 0, g_w, g_h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        g_read_buffer(GLenum(window_read));
    }
    return true;
}

bool view_holds_picture() { return g_held != 0; }

void view_count_front_copy_as_picture(bool on) { g_front_reads_back = on; }

void view_show_held_picture() {
    if (!g_held) return;
    BlitState keep;
    blit_into_window(g_held);
}

void view_release_picture() {
    if (!g_held) return;
    const GLuint fbo = g_held, colour = g_held_colour;
    g_held = g_held_colour = 0;
    dgl_glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, bound_for_game());
    dgl_glDeleteFramebuffersEXT(1, &fbo);
    dgl_glDeleteRenderbuffersEXT(1, &colour);
}

void view_close() {
    view_release_picture();
    drop_picture();
    g_game_fb = 0;
    g_dw = g_dh = g_ww = g_wh = 0;
    g_rect = {};
    g_warned = false;
    g_cannot_hold = false;
}
