// Projection filter and render diagnostics: the far-plane minimum on matrices and frusta, and
// the bounded trace lines of projections, frusta, viewports and the sky's cube maps.
#include "gl/projection.h"

#include <array>
#include <cstring>

#include "front/screen_size.h"
#include "gl_test_util.h"

using namespace gltest;

namespace {

// Calls the game-facing GL entry points through es() and checks what reaches the driver and what
// is printed on stderr. Projection::SetUp points the driver's function slots at the rec_
// functions, so a matrix, frustum or viewport that has passed the filter ends in the rec_ globals,
// where a test compares it with what it sent. Environment variables are the switches. Line limits
// count across the calls of a test, so the expected counts depend on the order of its steps.
std::array<float, 16> rec_matrix;
// Tells whether the filter made a copy: a pointer equal to the game's means the matrix was passed
// straight on. It is only compared, not read through, since a copy may be gone once the call
// returns.
const GLfloat* rec_matrix_ptr;
std::array<double, 6> rec_frustum_args;
int rec_viewports;

// Stands in for both load and multiply, so after a multiply rec_matrix holds the operand rather
// than a product.
void APIENTRY rec_load(const GLfloat* m) {
    rec_matrix_ptr = m;
    std::memcpy(rec_matrix.data(), m, sizeof(float) * 16);
}
void APIENTRY rec_frustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    rec_frustum_args = {l, r, b, t, n, f};
}
void APIENTRY rec_viewport(GLint, GLint, GLsizei, GLsizei) { rec_viewports++; }

// Column-major perspective projection with the given near and far.
std::array<float, 16> perspective(double n, double f) {
    // Zero-filled, so m[15] stays 0; together with m[11] = -1 that gives the matrix its
    // perspective form.
    std::array<float, 16> m{};
    m[0] = 1.5f;
    m[5] = 2.0f;
    // Near and far can be recovered from m[10] and m[14] as m[14] / (m[10] - 1) and m[14] / (m[10]
    // + 1). For 0.1 and 100 the entries are about -1.002 and -0.2002, which give back 0.1 and 100.
    m[10] = float(-(f + n) / (f - n));
    m[11] = -1.0f;
    m[14] = float(-2.0 * f * n / (f - n));
    return m;
}

class Projection : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        dgl_glLoadMatrixf = rec_load;
        dgl_glMultMatrixf = rec_load;
        dgl_glFrustum = rec_frustum;
        dgl_glViewport = rec_viewport;
        rec_viewports = 0;
        rec_matrix_ptr = nullptr;
    }
    // Both switches start out unset, whatever the shell had; a test that needs one sets it in a
    // local ScopedEnv.
    ScopedEnv min_far_{"CV_RENDER_MIN_FAR", std::nullopt};
    ScopedEnv diag_{"CV_RENDER_DIAG", std::nullopt};
};

TEST_F(Projection, PerspectiveFarPlaneIsPushedToTheMinimum) {
    ScopedEnv min_far("CV_RENDER_MIN_FAR", "1000");
    es(imp_glMatrixMode, {GL_PROJECTION});
    auto game = perspective(0.1, 100);
    const auto original = game;
    es(imp_glLoadMatrixf, {addr(game.data())});
    EXPECT_NE(rec_matrix_ptr, game.data()) << "the driver gets a copy";
    EXPECT_EQ(game, original) << "the game's own matrix is untouched";
    // Near stays 0.1 and far becomes 1000: f + n = 1000.1, f - n = 999.9 and 2fn = 200.
    EXPECT_FLOAT_EQ(rec_matrix[10], float(-(1000.1 / 999.9)));
    EXPECT_FLOAT_EQ(rec_matrix[14], float(-(200 / 999.9)));
    for (int i : {0, 5, 11, 15}) EXPECT_EQ(rec_matrix[i], game[i]) << i;

    es(imp_glMultMatrixf, {addr(game.data())});
    EXPECT_FLOAT_EQ(rec_matrix[10], float(-(1000.1 / 999.9)));

    // The fixed-point entry point filters its converted matrix the same way.
    std::array<uint32_t, 16> fixed{};
    // 16.16 fixed point, where 65536 is 1.0. The cast goes through int32_t because converting a
    // negative float straight to unsigned is undefined. Truncating to 1/65536 loses a little,
    // hence the looser tolerance below.
    for (int i = 0; i < 16; i++) fixed[i] = uint32_t(int32_t(game[i] * 65536.0f));
    es(imp_glLoadMatrixx, {addr(fixed.data())});
    EXPECT_NEAR(rec_matrix[10], -(1000.1 / 999.9), 1e-4);
    EXPECT_NEAR(rec_matrix[14], -(200 / 999.9), 1e-4);
}

TEST_F(Projection, MatricesThatPassUnchanged) {
    // Every row departs in one respect from the setup that gets expanded: projection mode, a
    // minimum of 1000, and near 0.1 with far 100.
    struct {
        const char* what;
        uint32_t mode;
        const char* min_far;
        std::array<float, 16> m;
    } cases[] = {
        {"modelview current", GL_MODELVIEW, "1000", perspective(0.1, 100)},
        {"trailing text", GL_PROJECTION, "1000x", perspective(0.1, 100)},
        {"empty setting", GL_PROJECTION, "", perspective(0.1, 100)},
        {"unset", GL_PROJECTION, nullptr, perspective(0.1, 100)},
        {"far already beyond", GL_PROJECTION, "50", perspective(0.1, 100)},
        {"infinite setting", GL_PROJECTION, "inf", perspective(0.1, 100)},
        {"near behind the eye", GL_PROJECTION, "1000", perspective(-1, 100)},
        {"orthographic", GL_PROJECTION, "1000", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.5f, 0, 0, 0, -0.25f, 1}},
    };
    for (auto& c : cases) {
        ScopedEnv min_far("CV_RENDER_MIN_FAR",
                          c.min_far ? std::optional<std::string>(c.min_far) : std::nullopt);
        es(imp_glMatrixMode, {c.mode});
        es(imp_glLoadMatrixf, {addr(c.m.data())});
        EXPECT_EQ(rec_matrix_ptr, c.m.data()) << c.what;
    }
}

TEST_F(Projection, FrustumFarPlaneMinimum) {
    // A minimum of 5 leaves the far of 10 alone and 500 raises it. A near of 0, or of 20 beyond
    // the far plane, keeps far at 10 even with 500 set.
    struct {
        const char* min_far;
        float n, f;
        double applied;
    } cases[] = {
        {"5", 1, 10, 10}, {"500", 1, 10, 500}, {"500", 0, 10, 10}, {"500", 20, 10, 10}, {"500x", 1, 10, 10},
    };
    for (auto& c : cases) {
        ScopedEnv min_far("CV_RENDER_MIN_FAR", c.min_far);
        es(imp_glFrustumf, {fbits(-1), fbits(1), fbits(-1), fbits(1), fbits(c.n), fbits(c.f)});
        EXPECT_EQ(rec_frustum_args, (std::array<double, 6>{-1, 1, -1, 1, c.n, c.applied}))
            << c.min_far << " " << c.n << " " << c.f;
    }
}

TEST_F(Projection, MatrixTraceLinesAreBounded) {
    ScopedEnv diag("CV_RENDER_DIAG", "1");
    es(imp_glMatrixMode, {GL_PROJECTION});
    // With m[11] = 0 and m[15] = 1 this is no perspective matrix, so the line reports valid=0 and
    // zeros for near and far.
    std::array<float, 16> ortho = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.5f, 0, 0, 0, -0.25f, 1};
    testing::internal::CaptureStderr();
    es(imp_glLoadMatrixf, {addr(ortho.data())});
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "[RENDER_MATRIX] glLoadMatrixf mode=0x1701 valid=0 near=0 far=0 m10=-0.5 m11=0 m14=-0.25 m15=1\n");

    auto count = [](const std::string& s, const char* tag) {
        size_t n = 0;
        for (size_t p = s.find(tag); p != std::string::npos; p = s.find(tag, p + 1)) n++;
        return n;
    };
    // A projection that never changes: the first 12 lines only (one was printed above).
    auto same = perspective(1, 50);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 30; i++) es(imp_glLoadMatrixf, {addr(same.data())});
    EXPECT_EQ(count(testing::internal::GetCapturedStderr(), "[RENDER_MATRIX] "), 11u);
    // One that changes every frame: lines stop after the 100th.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 200; i++) {
        // A new far each time makes every matrix differ from the one before. The 12 lines already
        // printed count towards the limit of 100, which leaves 88.
        auto m = perspective(1, 60 + i);
        es(imp_glLoadMatrixf, {addr(m.data())});
    }
    EXPECT_EQ(count(testing::internal::GetCapturedStderr(), "[RENDER_MATRIX] "), 88u);
}

TEST_F(Projection, FarPlaneLineIsPrintedOnce) {
    ScopedEnv diag("CV_RENDER_DIAG", "1"), min_far("CV_RENDER_MIN_FAR", "1000");
    es(imp_glMatrixMode, {GL_PROJECTION});
    auto m = perspective(1, 100);
    testing::internal::CaptureStderr();
    es(imp_glMultMatrixf, {addr(m.data())});
    es(imp_glMultMatrixf, {addr(m.data())});
    std::string err = testing::internal::GetCapturedStderr();
    std::string far_line = "[RENDER_MATRIX_FAR] glMultMatrixf original=";
    size_t first = err.find(far_line);
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(far_line, first + 1), std::string::npos);
    EXPECT_NE(err.find("expanded=1000\n"), std::string::npos);
}

TEST_F(Projection, FrustumTraceLine) {
    // An empty CV_RENDER_DIAG still switches the trace on, whereas an empty CV_RENDER_MIN_FAR
    // counts as no setting.
    ScopedEnv diag("CV_RENDER_DIAG", ""), min_far("CV_RENDER_MIN_FAR", "500");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; i++)
        es(imp_glFrustumf, {fbits(-1), fbits(1), fbits(-0.5f), fbits(0.5f), fbits(1), fbits(10)});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[RENDER_FRUSTUM] near=1 far=10 applied_far=500 left=-1 right=1 bottom=-0.5 top=0.5\n");
}

TEST_F(Projection, ViewportTraceShowsChangesOnly) {
    ScopedEnv aim("CV_AIM_DIAG", "1");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; i++) es(imp_glViewport, {0, 0, 1280, 720});
    // A height of 0 has no ratio; the line gives gl-aspect=0 instead of dividing.
    es(imp_glViewport, {0, 0, 640, 0});
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "[AIM_VIEWPORT] gl=0,0 1280x720 drawable=854x480 gl-aspect=1.7777778 drawable-aspect=1.7791667\n"
        "[AIM_VIEWPORT] gl=0,0 640x0 drawable=854x480 gl-aspect=0 drawable-aspect=1.7791667\n");
    // Dropping repeats concerns the trace only: all six calls reach the driver.
    EXPECT_EQ(rec_viewports, 6);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 100; i++) es(imp_glViewport, {0, 0, uint32_t(i + 1), 10});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 46);  // 48 lines in all
}

class SkyTrace : public GlTest {};

TEST_F(SkyTrace, CountsDrawsBindsAndFaces) {
    ScopedEnv sky("CV_SKY_DIAG", "1");
    testing::internal::CaptureStderr();
    // Two more binds than the 12 lines allowed; the counter runs on, and the summary at the end
    // reports 14.
    for (int i = 0; i < 14; i++) es(imp_glBindTexture, {GL_TEXTURE_CUBE_MAP, 7});
    // Not a cube map, so it prints nothing and is not counted, but it becomes the
    // current-target=0xde1 of the summary.
    es(imp_glBindTexture, {GL_TEXTURE_2D, 3});
    std::string binds = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(binds.begin(), binds.end(), '\n'), 12);
    EXPECT_EQ(binds.substr(0, binds.find('\n') + 1), "[SKY_GL] bind-cubemap texture=7 count=1\n");

    testing::internal::CaptureStderr();
    uint8_t px[4] = {};
    for (int i = 0; i < 17; i++)
        es(imp_glTexImage2D, {GL_TEXTURE_CUBE_MAP_POSITIVE_X + uint32_t(i % 6), 0, GL_RGBA, 1, 1, 0, GL_RGBA,
                              GL_UNSIGNED_BYTE, addr(px)});
    std::string faces = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(faces.begin(), faces.end(), '\n'), 16);
    EXPECT_EQ(faces.substr(0, faces.find('\n') + 1),
              "[SKY_GL] cubemap-face target=0x8515 size=1x1 count=1\n");

    testing::internal::CaptureStderr();
    // The summary comes with the 1000th draw. glDrawElements below supplies it, which shows that
    // both draw calls share one counter, and the 1001st draw prints nothing.
    for (int i = 0; i < 999; i++) es(imp_glDrawArrays, {GL_TRIANGLES, 0, 3});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    es(imp_glDrawElements, {GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0});
    es(imp_glDrawArrays, {GL_TRIANGLES, 0, 3});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[SKY_GL] drawcalls=1000 cubemap-binds=14 faces=17 current-target=0xde1\n");
}

TEST_F(SkyTrace, SwitchIsReadOnce) {
    {
        // This bind reads the switch while it is unset and so fixes it as off for the rest of the
        // test, for the counter as well as the lines.
        ScopedEnv sky("CV_SKY_DIAG", std::nullopt);
        es(imp_glBindTexture, {GL_TEXTURE_CUBE_MAP, 1});
    }
    ScopedEnv sky("CV_SKY_DIAG", "1");
    testing::internal::CaptureStderr();
    es(imp_glBindTexture, {GL_TEXTURE_CUBE_MAP, 1});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cv_sky_cube_binds, 0u);
}

}  // namespace
