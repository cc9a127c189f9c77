// Projection filter and render diagnostics: the far-plane minimum for perspective matrices and
// frusta (CV_RENDER_MIN_FAR), the projection and frustum trace (CV_RENDER_DIAG), the viewport
// trace (CV_AIM_DIAG) and the sky's cube-map trace (CV_SKY_DIAG), each line count bounded.
#include "gl/projection.h"

#include <cmath>
#include <cstdlib>

#include "../settings.h"
#include "front/screen_size.h"
#include "gl/gl_internal.h"

// Recovers the near and far planes from projection matrices and substitutes a rebuilt copy when
// far is nearer than the configured minimum; frustum calls get the same minimum. The GL import
// handlers at the end run these filters or the trace helpers first, then call the desktop
// function. The traces keep their counts and last values in file-level state, which
// render_diag_reset restores. Apart from that reset, this code changes the four sky counters only
// while the sky trace is enabled.
uint32_t cv_sky_draws, cv_sky_cube_binds, cv_sky_cube_images, cv_sky_bound_target;

namespace {

// While the trace is on, the first 12 matrix lines print regardless; the other 88 go only to
// matrices whose planes moved, so a projection reloaded unchanged cannot use up the budget.
constexpr uint32_t MATRIX_LINES = 100, MATRIX_FIRST_LINES = 12;
constexpr uint32_t FRUSTUM_LINES = 160;
constexpr uint32_t VIEWPORT_LINES = 48;
constexpr uint32_t SKY_BIND_LINES = 12, SKY_FACE_LINES = 16;

struct MatrixTrace {
    uint32_t lines = 0;
    double last_near = -1.0, last_far = -1.0;
    bool far_line_printed = false;
} matrix_trace;

struct FrustumTrace {
    uint32_t lines = 0;
    double last_near = -1.0, last_far = -1.0, last_applied = -1.0;
} frustum_trace;

struct ViewportTrace {
    uint32_t lines = 0;
    int32_t x = -1, y = -1, w = -1, h = -1;
} viewport_trace;

int sky_enabled = -1;  // -1 until CV_SKY_DIAG has been read

// CV_RENDER_MIN_FAR as a number: set, not empty, nothing after the number, finite.
bool min_far_setting(double& out) {
    const char* s = setting_text("CV_RENDER_MIN_FAR", nullptr);
    if (!s || !*s) return false;
    char* end = nullptr;
    double v = std::strtod(s, &end);
    if (end == s || *end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

struct Perspective {
    bool valid = false;
    double near_v = 0.0, far_v = 0.0;
};

// Near and far of a column-major perspective matrix (m11 = -1, m15 = 0).
Perspective perspective_of(const GLfloat* m) {
    Perspective p;
    float m10 = m[10], m11 = m[11], m14 = m[14], m15 = m[15];
    // A GL perspective matrix copies -z into w, hence -1 and 0 here; an orthographic one has m11 =
    // 0 and m15 = 1 and is left alone.
    bool looks_perspective = std::fabs(m11 + 1.0f) < 0.015f && std::fabs(m15) < 0.015f;
    double d10 = m10, d14 = m14;
    // The negated comparisons also reject NaN, and m10 at 1 or -1 would make one of the divisions
    // below divide by zero.
    if (!looks_perspective || !(std::fabs(d10 - 1.0) > 1e-8) || !(std::fabs(d10 + 1.0) > 1e-8) ||
        !std::isfinite(d10) || !std::isfinite(d14))
        return p;
    // With m10 = -(f+n)/(f-n) and m14 = -2fn/(f-n), m10 - 1 is -2f/(f-n) and m10 + 1 is -2n/(f-n),
    // so the quotients are n and f. For m10 = -2 and m14 = -3 they give -3/-3 = 1 and -3/-1 = 3.
    double n = d14 / (d10 - 1.0), f = d14 / (d10 + 1.0);
    if (!std::isfinite(n) || !std::isfinite(f)) return p;
    p.near_v = n;
    p.far_v = f;
    // Finite planes that are out of order stay in the result with valid false, so the trace can
    // still show them.
    p.valid = n > 0.0 && n < f;
    return p;
}

void trace_matrix(const char* name, const GLfloat* m, const Perspective& p) {
    MatrixTrace& t = matrix_trace;
    if (!setting_on("CV_RENDER_DIAG") || t.lines >= MATRIX_LINES) return;
    if (t.lines >= MATRIX_FIRST_LINES && !(std::fabs(p.far_v - t.last_far) > 0.01) &&
        !(std::fabs(p.near_v - t.last_near) > 0.001))
        return;
    std::fprintf(stderr,
                 "[RENDER_MATRIX] %s mode=%#x valid=%d near=%.8g far=%.8g m10=%.8g m11=%.8g m14=%.8g "
                 "m15=%.8g\n",
                 name, GL_PROJECTION, p.valid ? 1 : 0, p.near_v, p.far_v, double(m[10]), double(m[11]),
                 double(m[14]), double(m[15]));
    t.last_near = p.near_v;
    t.last_far = p.far_v;
    t.lines++;
}

}  // namespace

const GLfloat* cv_matrix_filter(const GLfloat* m, GLfloat* scratch, const char* name) {
    if (!m || cv_matrix_mode != GL_PROJECTION) return m;
    Perspective p = perspective_of(m);
    trace_matrix(name, m, p);
    double f_min = 0.0;
    // The minimum only pushes far outwards: with far at 3, a setting of 2 changes nothing.
    // Requiring it to exceed near as well keeps f_min - n positive for the divisions below.
    if (!p.valid || !min_far_setting(f_min) || !(f_min > p.far_v) || !(f_min > p.near_v)) return m;

    for (int i = 0; i < 16; i++) scratch[i] = m[i];
    double n = p.near_v;
    // Only these two elements depend on far, so the field of view and any off-centre shift
    // survive. Near 1 with far raised from 3 to 5 gives m10 = -6/4 = -1.5 and m14 = -10/4 = -2.5.
    scratch[10] = float(-(n + f_min) / (f_min - n));
    scratch[14] = float(-(2.0 * f_min) * n / (f_min - n));
    if (setting_on("CV_RENDER_DIAG") && !matrix_trace.far_line_printed) {
        matrix_trace.far_line_printed = true;
        std::fprintf(stderr, "[RENDER_MATRIX_FAR] %s original=%.8g expanded=%.8g\n", name, p.far_v, f_min);
    }
    return scratch;
}

void cv_forward_frustum(double left, double right, double bottom, double top, double near_v, double far_v) {
    double applied = far_v;
    const char* s = setting_text("CV_RENDER_MIN_FAR", nullptr);
    double f_min = 0.0;
    // Planes that are not finite, positive and in order are forwarded as they came. Otherwise fmax
    // keeps the larger far: 100 becomes 2000 under a minimum of 2000 and stays 100 under 50.
    if (s && *s && std::isfinite(near_v) && std::isfinite(far_v) && near_v > 0.0 && far_v > near_v &&
        min_far_setting(f_min))
        applied = std::fmax(f_min, far_v);

    FrustumTrace& t = frustum_trace;
    if (setting_on("CV_RENDER_DIAG") && t.lines < FRUSTUM_LINES &&
        (std::fabs(t.last_near - near_v) > 0.0001 || std::fabs(t.last_far - far_v) > 0.001 ||
         std::fabs(t.last_applied - applied) > 0.001)) {
        std::fprintf(stderr,
                     "[RENDER_FRUSTUM] near=%.6g far=%.6g applied_far=%.6g left=%.6g right=%.6g "
                     "bottom=%.6g top=%.6g\n",
                     near_v, far_v, applied, left, right, bottom, top);
        t.last_near = near_v;
        t.last_far = far_v;
        t.last_applied = applied;
        t.lines++;
    }
    if (dgl_glFrustum) dgl_glFrustum(left, right, bottom, top, near_v, applied);
}

bool cv_sky_diag_enabled() {
    // Cached because this runs on every draw and bind; a later change of the setting shows only
    // after render_diag_reset.
    if (sky_enabled < 0) sky_enabled = setting_on("CV_SKY_DIAG") ? 1 : 0;
    return sky_enabled == 1;
}

void cv_sky_diag_draw() {
    if (!cv_sky_diag_enabled()) return;
    uint32_t n = ++cv_sky_draws;
    if (n == 1000 || n == 10000 || n == 100000 || n == 1000000)
        std::fprintf(stderr, "[SKY_GL] drawcalls=%u cubemap-binds=%u faces=%u current-target=%#x\n", n,
                     cv_sky_cube_binds, cv_sky_cube_images, cv_sky_bound_target);
}

void cv_sky_diag_image(uint32_t target, uint32_t width, uint32_t height) {
    if (!cv_sky_diag_enabled()) return;
    if (target < GL_TEXTURE_CUBE_MAP_POSITIVE_X || target > GL_TEXTURE_CUBE_MAP_NEGATIVE_Z) return;
    uint32_t n = ++cv_sky_cube_images;
    if (n <= SKY_FACE_LINES)
        std::fprintf(stderr, "[SKY_GL] cubemap-face target=%#x size=%ux%u count=%u\n", target, width, height,
                     n);
}

namespace {

void sky_diag_bind(uint32_t target, uint32_t texture) {
    if (!cv_sky_diag_enabled()) return;
    // Stored before the cube-map test so that the draw report shows the last target bound,
    // whatever its kind.
    cv_sky_bound_target = target;
    if (target != GL_TEXTURE_CUBE_MAP) return;
    uint32_t n = ++cv_sky_cube_binds;
    if (n <= SKY_BIND_LINES) std::fprintf(stderr, "[SKY_GL] bind-cubemap texture=%u count=%u\n", texture, n);
}

void viewport_trace_line(int32_t x, int32_t y, int32_t w, int32_t h) {
    ViewportTrace& t = viewport_trace;
    if (!aim_trace_on() || t.lines >= VIEWPORT_LINES) return;
    // Repeats of the last printed viewport return before the counter, so they cost no lines.
    if (x == t.x && y == t.y && w == t.w && h == t.h) return;
    double gl_aspect = h == 0 ? 0.0 : double(w) / double(h);
    double drawable_aspect =
        cv_touch_output_h == 0 ? 0.0 : double(cv_touch_output_w) / double(cv_touch_output_h);
    std::fprintf(stderr, "[AIM_VIEWPORT] gl=%d,%d %dx%d drawable=%ux%u gl-aspect=%.8g drawable-aspect=%.8g\n",
                 x, y, w, h, cv_touch_output_w, cv_touch_output_h, gl_aspect, drawable_aspect);
    t.x = x;
    t.y = y;
    t.w = w;
    t.h = h;
    t.lines++;
}

}  // namespace

void render_diag_reset() {
    matrix_trace = MatrixTrace();
    frustum_trace = FrustumTrace();
    viewport_trace = ViewportTrace();
    sky_enabled = -1;
    cv_sky_draws = cv_sky_cube_binds = cv_sky_cube_images = cv_sky_bound_target = 0;
}

IMPORT_FN(glLoadMatrixf) {
    tr("glLoadMatrixf");
    if (!dgl_glLoadMatrixf) return 0;
    // The filter may return this buffer, so it must outlive the GL call, which copies the matrix
    // before returning.
    GLfloat scratch[16];
    dgl_glLoadMatrixf(cv_matrix_filter(ptr<const GLfloat>(r0), scratch, "glLoadMatrixf"));
    return 0;
}

IMPORT_FN(glMultMatrixf) {
    tr("glMultMatrixf");
    if (!dgl_glMultMatrixf) return 0;
    GLfloat scratch[16];
    dgl_glMultMatrixf(cv_matrix_filter(ptr<const GLfloat>(r0), scratch, "glMultMatrixf"));
    return 0;
}

IMPORT_FN(glFrustumf) {
    tr("glFrustumf");
    // The arguments are float bit patterns in integer words, so asf reinterprets them instead of
    // converting the integers.
    cv_forward_frustum(asf(r0), asf(r1), asf(r2), asf(r3), asf(es_arg(sp, 4)), asf(es_arg(sp, 5)));
    return 0;
}

IMPORT_FN(glViewport) {
    tr("glViewport");
    viewport_trace_line(int32_t(r0), int32_t(r1), int32_t(r2), int32_t(r3));
    return forward(dgl_glViewport, r0, r1, r2, r3);
}

IMPORT_FN(glBindTexture) {
    tr("glBindTexture");
    sky_diag_bind(r0, r1);
    return forward(dgl_glBindTexture, r0, r1);
}

IMPORT_FN(glDrawArrays) {
    tr("glDrawArrays");
    cv_sky_diag_draw();
    return forward(dgl_glDrawArrays, r0, r1, r2);
}

IMPORT_FN(glDrawElements) {
    tr("glDrawElements");
    cv_sky_diag_draw();
    return forward(dgl_glDrawElements, r0, r1, r2, r3);
}
