// The GL call log: exact lines for ES calls after conversion (fixed point, enum versus scaled
// pnames, OES to EXT names, byte masking), defined answers of generators and queries, and a
// log file that cannot be opened.
#include <cctype>
#include <cstring>

#include "gl_test_util.h"

using namespace gltest;

namespace {

// One call and the complete log it must produce. An empty expected list means that the call logs
// nothing; what also becomes part of the test's name.
struct LogCase {
    const char* what;
    fn_t entry;
    std::vector<uint32_t> args;
    std::vector<std::string> expected;
};

// Passes the first four words as register arguments and the rest through the stack array, as the
// entries expect. For glMultiTexCoord4x the fifth word, 0x40000, lands in stack[0]. Unused places
// are 0, and up to 20 words fit.
uint64_t call(fn_t f, const std::vector<uint32_t>& a) {
    uint32_t r[4] = {0, 0, 0, 0}, stack[16] = {};
    // The conditional yields the array element itself, so the assignment goes to whichever of the
    // two was chosen.
    for (size_t k = 0; k < a.size(); k++) (k < 4 ? r[k] : stack[k - 4]) = a[k];
    return f(r[0], r[1], r[2], r[3], gaddr(stack));
}

// Float arguments travel in the same 32-bit words as integers, so they are passed as their bits:
// 0.25f goes in as 0x3E800000, not as 0.
uint32_t F(float f) { return fbits(f); }

class LogLines : public GlLogTest, public ::testing::WithParamInterface<LogCase> {};

// Compares the whole log and not just one line, so an additional or missing call fails as well.
TEST_P(LogLines, ProducesExactLines) {
    const LogCase& c = GetParam();
    call(c.entry, c.args);
    EXPECT_EQ(lines(), c.expected) << c.what;
}

// Enums appear in the log as decimal numbers, so GL_TEXTURE_2D reads 3553. A fixed-point word is
// divided by 65536: 90u << 16 prints as 90, and uint32_t(-0x18000), which is -98304, as -1.5.
// Words with bits above the low byte, such as 0x1FF for a colour byte, show that only that byte
// counts: 0x1FF gives 255 and 0x300 gives 0. A new row needs a description that no other row has.
const LogCase LOG_CASES[] = {
    // fixed point to float, and to double
    {"color4x", imp_glColor4x, {0x10000, 0, 0x8000, 0x10000}, {"glColor4f(1, 0, 0.5, 1)"}},
    {"rotatex", imp_glRotatex, {90u << 16, 0, 0, 0x10000}, {"glRotatef(90, 0, 0, 1)"}},
    {"negative fixed", imp_glTranslatex, {uint32_t(-0x18000), 0x4000, 0}, {"glTranslatef(-1.5, 0.25, 0)"}},
    {"orthox",
     imp_glOrthox,
     {uint32_t(-0x10000), 0x10000, uint32_t(-0x20000), 0x20000, 0, 100u << 16},
     {"glOrtho(-1, 1, -2, 2, 0, 100)"}},
    {"clear depth x", imp_glClearDepthx, {0x8000}, {"glClearDepth(0.5)"}},
    {"depth range x", imp_glDepthRangex, {0, 0x10000}, {"glDepthRange(0, 1)"}},
    {"alpha func x", imp_glAlphaFuncx, {GL_GREATER, 0x4000}, {"glAlphaFunc(516, 0.25)"}},
    {"multitexcoord q from the stack",
     imp_glMultiTexCoord4x,
     {GL_TEXTURE0, 0x10000, 0x20000, 0x30000, 0x40000},
     {"glMultiTexCoord4f(33984, 1, 2, 3, 4)"}},
    {"light x always scaled",
     imp_glLightx,
     {GL_LIGHT0, GL_SPOT_EXPONENT, 0x20000},
     {"glLightf(16384, 4613, 2)"}},
    {"sample coverage x", imp_glSampleCoveragex, {0x8000, 0x101}, {"glSampleCoverage(0.5, 1)"}},
    {"polygon offset x", imp_glPolygonOffsetx, {0x10000, 0x20000}, {"glPolygonOffset(1, 2)"}},
    // every argument its own value, in its own place
    {"scalex", imp_glScalex, {0x10000, 0x20000, 0x30000}, {"glScalef(1, 2, 3)"}},
    {"normal3x", imp_glNormal3x, {0x10000, 0x8000, 0x4000}, {"glNormal3f(1, 0.5, 0.25)"}},
    {"clear color x", imp_glClearColorx, {0x10000, 0x8000, 0x4000, 0}, {"glClearColor(1, 0.5, 0.25, 0)"}},
    {"line width x", imp_glLineWidthx, {0x18000}, {"glLineWidth(1.5)"}},
    {"point size x", imp_glPointSizex, {0x28000}, {"glPointSize(2.5)"}},
    // enum-valued versus scaled pnames
    {"fog mode unscaled", imp_glFogx, {GL_FOG_MODE, GL_LINEAR}, {"glFogf(2917, 9729)"}},
    {"fog density scaled", imp_glFogx, {GL_FOG_DENSITY, 0x8000}, {"glFogf(2914, 0.5)"}},
    {"texenv mode as integer",
     imp_glTexEnvx,
     {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE},
     {"glTexEnvi(8960, 8704, 8448)"}},
    {"texenv combine operand as integer",
     imp_glTexEnvx,
     {GL_TEXTURE_ENV, GL_OPERAND2_ALPHA, GL_SRC_ALPHA},
     {"glTexEnvi(8960, 34202, 770)"}},
    {"texenv rgb scale scaled",
     imp_glTexEnvx,
     {GL_TEXTURE_ENV, GL_RGB_SCALE, 0x20000},
     {"glTexEnvf(8960, 34163, 2)"}},
    {"texparameter x unconverted",
     imp_glTexParameterx,
     {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR},
     {"glTexParameteri(3553, 10241, 9729)"}},
    {"light model two side unscaled",
     imp_glLightModelx,
     {GL_LIGHT_MODEL_TWO_SIDE, 1},
     {"glLightModelf(2898, 1)"}},
    {"light model other scaled",
     imp_glLightModelx,
     {GL_LIGHT_MODEL_LOCAL_VIEWER, 0x10000},
     {"glLightModelf(2897, 1)"}},
    // byte masking and float entry points
    {"depth mask low byte", imp_glDepthMask, {0x101}, {"glDepthMask(1)"}},
    {"color mask low bytes", imp_glColorMask, {0x100, 1, 1, 1}, {"glColorMask(0, 1, 1, 1)"}},
    {"color4ub low bytes", imp_glColor4ub, {0x1FF, 0x80, 0, 0x300}, {"glColor4ub(255, 128, 0, 0)"}},
    {"orthof widened",
     imp_glOrthof,
     {F(0), F(854), F(480), F(0), F(-1), F(1)},
     {"glOrtho(0, 854, 480, 0, -1, 1)"}},
    {"clear depth f", imp_glClearDepthf, {F(0.25f)}, {"glClearDepth(0.25)"}},
    {"stencil func signed ref",
     imp_glStencilFunc,
     {GL_EQUAL, uint32_t(-1), 0xFF},
     {"glStencilFunc(514, -1, 255)"}},
    {"copy tex image stack words",
     imp_glCopyTexImage2D,
     {GL_TEXTURE_2D, 0, GL_RGB, 1, 2, 64, 32, 0},
     {"glCopyTexImage2D(3553, 0, 6407, 1, 2, 64, 32, 0)"}},
    {"no arguments", imp_glPushMatrix, {}, {"glPushMatrix()"}},
    {"get error", imp_glGetError, {}, {"glGetError()"}},
    // OES to EXT and core names
    {"bind framebuffer",
     imp_glBindFramebufferOES,
     {GL_FRAMEBUFFER_EXT, 3},
     {"glBindFramebufferEXT(36160, 3)"}},
    {"framebuffer texture level from the stack",
     imp_glFramebufferTexture2DOES,
     {GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 7, 0},
     {"glFramebufferTexture2DEXT(36160, 36064, 3553, 7, 0)"}},
    {"renderbuffer storage",
     imp_glRenderbufferStorageOES,
     {GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, 64, 32},
     {"glRenderbufferStorageEXT(36161, 33190, 64, 32)"}},
    {"generate mipmap", imp_glGenerateMipmapOES, {GL_TEXTURE_2D}, {"glGenerateMipmapEXT(3553)"}},
    {"check status",
     imp_glCheckFramebufferStatusOES,
     {GL_FRAMEBUFFER_EXT},
     {"glCheckFramebufferStatusEXT(36160)"}},
    {"blend equation", imp_glBlendEquationOES, {GL_FUNC_ADD}, {"glBlendEquation(32774)"}},
    {"blend func separate",
     imp_glBlendFuncSeparateOES,
     {1, 0, 0x302, 0x303},
     {"glBlendFuncSeparate(1, 0, 770, 771)"}},
    {"unmap buffer", imp_glUnmapBufferOES, {GL_ARRAY_BUFFER}, {"glUnmapBuffer(34962)"}},
    // dropped and expanded calls
    {"crop rect dropped", imp_glTexParameterxv, {GL_TEXTURE_2D, GL_TEXTURE_CROP_RECT_OES, 0}, {}},
    {"gen str enable",
     imp_glEnable,
     {GL_TEXTURE_GEN_STR_OES},
     {"glEnable(3168)", "glEnable(3169)", "glEnable(3170)"}},
    {"gen str disable",
     imp_glDisable,
     {GL_TEXTURE_GEN_STR_OES},
     {"glDisable(3168)", "glDisable(3169)", "glDisable(3170)"}},
    {"texgen str",
     imp_glTexGeniOES,
     {GL_TEXTURE_GEN_STR_OES, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP},
     {"glTexGeni(8192, 9472, 34066)", "glTexGeni(8193, 9472, 34066)", "glTexGeni(8194, 9472, 34066)"}},
    {"texgen single coord",
     imp_glTexGenfOES,
     {GL_T, GL_TEXTURE_GEN_MODE, F(34065.0f)},
     {"glTexGenf(8193, 9472, 34065)"}},
    {"frustumf",
     imp_glFrustumf,
     {F(-1), F(1), F(-0.5f), F(0.5f), F(1), F(10)},
     {"glFrustum(-1, 1, -0.5, 0.5, 1, 10)"}},
    // answered by the shim itself: nothing logged
    {"get string", imp_glGetString, {GL_RENDERER}, {}},
};

// Test names may hold only letters, digits and underscores, so "gen str enable" becomes
// gen_str_enable. Names must also be unique, so two descriptions may not differ in punctuation
// alone.
std::string case_name(const ::testing::TestParamInfo<LogCase>& info) {
    std::string n;
    // The cast keeps the argument of isalnum non-negative, which that function requires.
    for (const char* c = info.param.what; *c; c++) n += std::isalnum(uint8_t(*c)) ? *c : '_';
    return n;
}

// Registers one test per row, named like Calls/LogLines.ProducesExactLines/gen_str_enable, so that
// a single call can be selected by filter.
INSTANTIATE_TEST_SUITE_P(Calls, LogLines, ::testing::ValuesIn(LOG_CASES), case_name);

using GlLog = GlLogTest;

TEST_F(GlLog, PointersArePrintedAsPassed) {
    uint8_t pixels[64] = {};
    float m[16] = {};
    // Each argument its own value: a width unlike the height, strides unlike the sizes.
    es(imp_glTexImage2D, {GL_TEXTURE_2D, 0, GL_RGBA, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, addr(pixels)});
    es(imp_glBufferData, {GL_ARRAY_BUFFER, 16, addr(pixels), GL_STATIC_DRAW});
    es(imp_glMatrixMode, {GL_MODELVIEW});
    es(imp_glLoadMatrixf, {addr(m)});
    // The pointer is 0 here, and the log shows it as (nil), the way glibc prints a null pointer.
    es(imp_glVertexPointer, {3, GL_FLOAT, 12, 0});
    es(imp_glColorPointer, {4, GL_UNSIGNED_BYTE, 8, 0});
    es(imp_glTexCoordPointer, {2, GL_FLOAT, 20, 0});
    es(imp_glNormalPointer, {GL_FLOAT, 24, 0});
    // Addresses differ from run to run, so the expected lines are built from the actual ones.
    std::string p = pstr(pixels);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "glTexImage2D(3553, 0, 6408, 4, 2, 0, 6408, 5121, " + p + ")",
                           "glBufferData(34962, 16, " + p + ", 35044)",
                           "glMatrixMode(5888)",
                           "glLoadMatrixf(" + pstr(m) + ")",
                           "glVertexPointer(3, 5126, 12, (nil))",
                           "glColorPointer(4, 5121, 8, (nil))",
                           "glTexCoordPointer(2, 5126, 20, (nil))",
                           "glNormalPointer(5126, 24, (nil))",
                       }));
}

TEST_F(GlLog, GeneratorsHandOutNamesCountingFromOne) {
    // The texture names start from a value no generator would hand out this early, so an element
    // that was not written stands out.
    uint32_t tex[3] = {0xDEAD, 0xDEAD, 0xDEAD}, more[1] = {0}, bufs[2] = {0, 0}, fbo[1] = {0};
    es(imp_glGenTextures, {3, addr(tex)});
    es(imp_glGenTextures, {1, addr(more)});
    es(imp_glGenBuffers, {2, addr(bufs)});
    es(imp_glGenFramebuffersOES, {1, addr(fbo)});
    EXPECT_EQ(std::vector<uint32_t>(tex, tex + 3), (std::vector<uint32_t>{1, 2, 3}));
    // Textures continue at 4 in a second call, while buffers and framebuffers begin at 1 again:
    // each kind has its own count.
    EXPECT_EQ(more[0], 4u);
    EXPECT_EQ(std::vector<uint32_t>(bufs, bufs + 2), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(fbo[0], 1u);
    EXPECT_EQ(lines()[0], "glGenTextures(3, " + pstr(tex) + ")");
}

TEST_F(GlLog, QueriesWriteZerosIntoTheValuesTheyFill) {
    // One element more than the matrix holds. The filler is not zero, so a value that was never
    // written differs from a written zero, and the last element shows a write that goes too far.
    float m[17];
    std::fill(m, m + 17, 7.0f);
    es(imp_glGetFloatv, {GL_MODELVIEW_MATRIX, addr(m)});
    for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], 0.0f) << i;
    EXPECT_EQ(m[16], 7.0f) << "only the matrix's 16 values are written";

    float spot[4] = {7, 7, 7, 7};
    es(imp_glGetLightfv, {GL_LIGHT0, GL_SPOT_DIRECTION, addr(spot)});
    // A spot direction has three components, so the fourth must keep its 7.
    EXPECT_EQ(std::vector<float>(spot, spot + 4), (std::vector<float>{0, 0, 0, 7}));

    int32_t vp[5] = {9, 9, 9, 9, 9};
    es(imp_glGetIntegerv, {GL_VIEWPORT, addr(vp)});
    // The viewport fills four integers and leaves the fifth alone.
    EXPECT_EQ(std::vector<int32_t>(vp, vp + 5), (std::vector<int32_t>{0, 0, 0, 0, 9}));

    // A boolean query writes one byte, not a 32-bit integer.
    uint8_t flag = 9;
    es(imp_glGetBooleanv, {GL_DEPTH_WRITEMASK, addr(&flag)});
    EXPECT_EQ(flag, 0);
    int32_t fbo_param = 9;
    es(imp_glGetFramebufferAttachmentParameterivOES,
       {GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_EXT,
        addr(&fbo_param)});
    EXPECT_EQ(fbo_param, 0);
}

TEST_F(GlLog, FixedLimitsAnswerIntegerQueries) {
    struct {
        uint32_t pname;
        // Two elements are compared: -1 in the second means that it was left untouched, and
        // GL_MAX_VIEWPORT_DIMS is the one query here that fills both. GL_DEPTH_BITS is expected to
        // answer 0.
        std::vector<int32_t> expected;
    } cases[] = {
        {GL_MAX_TEXTURE_SIZE, {2048, -1}}, {GL_MAX_VIEWPORT_DIMS, {2048, 2048}},
        {GL_SUBPIXEL_BITS, {4, -1}},       {GL_RED_BITS, {8, -1}},
        {GL_ALPHA_BITS, {8, -1}},          {GL_MAX_TEXTURE_UNITS, {2, -1}},
        {GL_DEPTH_BITS, {0, -1}},
    };
    for (auto& c : cases) {
        int32_t v[2] = {-1, -1};
        es(imp_glGetIntegerv, {c.pname, addr(v)});
        EXPECT_EQ(std::vector<int32_t>(v, v + 2), c.expected) << std::hex << c.pname;
    }
    // Each query leaves exactly one line, even though its answer comes from a fixed limit.
    EXPECT_EQ(lines().size(), std::size(cases));
}

TEST_F(GlLog, ResultsOfTheLogBackendAreNeutral) {
    EXPECT_EQ(es(imp_glIsTexture, {1}), 0u);
    // A mapped buffer has no memory behind it in the log backend, so the address is 0.
    EXPECT_EQ(es(imp_glMapBufferOES, {GL_ARRAY_BUFFER, GL_WRITE_ONLY}), 0u);
    EXPECT_EQ(es(imp_glCheckFramebufferStatusOES, {GL_FRAMEBUFFER_EXT}), 0u);
    // Asked directly of the backend, because the glGetString entry answers with the shim's own
    // text and never gets this far.
    EXPECT_STREQ(reinterpret_cast<const char*>(dgl_glGetString(GL_RENDERER)), "log-backend");
}

// Both failures end the process, so each statement runs in a child process of its own, where the
// exit status and the message on stderr are checked. The test process carries on unaffected.
TEST(GlLogInstall, UnopenableLogFileEndsStartUpWithStatus2) {
    // The threadsafe style runs the test program afresh for each child instead of continuing from
    // a bare fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(gl_open_log_backend("/nonexistent-dir/sub/gl.log"), ::testing::ExitedWithCode(2),
                "^!! cannot open the GL call log /nonexistent-dir/sub/gl.log: No such file or directory\n$");
    EXPECT_EXIT(gl_install_log_backend(nullptr), ::testing::ExitedWithCode(2),
                "^!! cannot open the GL call log for writing\n$");
}

TEST(GlLogInstall, OpenedLogFileHoldsTheLines) {
    // This is a plain TEST without a fixture, so it has to clear the GL state itself, here before
    // installing the backend and again after closing the file.
    gl_reset_for_tests();
    // Has to be a writable array, because mkstemp replaces the X characters with the name it
    // chose.
    char path[] = "/tmp/cvgllog-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp serves only to create a file with a unique name; the backend opens it again by path.
    close(fd);
    gl_open_log_backend(path);
    es(imp_glFlush, {});
    // Closing writes out whatever is still buffered, so it must come before the file is read. From
    // here until the reset below glogf refers to a closed stream, and no GL call may be made in
    // between.
    std::fclose(glogf);
    gl_reset_for_tests();
    FILE* f = std::fopen(path, "r");
    char buf[64] = {};
    ASSERT_TRUE(f);
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // Removed before the comparison, so that a mismatch leaves no file behind.
    std::remove(path);
    EXPECT_EQ(std::string(buf, n), "glFlush()\n");
}

}  // namespace
