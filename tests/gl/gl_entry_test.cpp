// The ES entry points themselves: every GL import traced and harmless without a backend, the
// strings and integer answers, the capability filters, the remembered state, desktop results
// and the counted reads of the fixed-point array entry points.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "gl_test_util.h"

using namespace gltest;

namespace {

// The GL imports that have no implementation and stay on the unimplemented entry.
const std::set<std::string> UNIMPLEMENTED_GL = {
    "glCurrentPaletteMatrixOES",
    "glDrawTexfOES",
    "glDrawTexfvOES",
    "glDrawTexiOES",
    "glDrawTexivOES",
    "glDrawTexsOES",
    "glDrawTexsvOES",
    "glDrawTexxOES",
    "glDrawTexxvOES",
    "glEGLImageTargetRenderbufferStorageOES",
    "glEGLImageTargetTexture2DOES",
    "glGetBufferPointervOES",
    "glGetClipPlanef",
    "glGetClipPlanex",
    "glGetFixedv",
    "glGetLightxv",
    "glGetMaterialxv",
    "glGetTexEnvxv",
    "glGetTexGenfvOES",
    "glGetTexGenivOES",
    "glGetTexGenxvOES",
    "glGetTexParameterxv",
    "glLoadPaletteFromModelViewMatrixOES",
    "glMatrixIndexPointerOES",
    "glPointSizePointerOES",
    "glQueryMatrixxOES",
    "glTexGenxOES",
    "glTexGenxvOES",
    "glWeightPointerOES",
};

using GlEntry = GlTest;

// Without any backend every GL import writes exactly its own name to the trace and answers 0
// (glGetString still answers); 161 have an implementation, the other 29 are logged as missing.
TEST_F(GlEntry, EveryGlImportIsTracedAndHarmlessWithoutABackend) {
    ScopedEnv hd("CV_HD_TEXTURES", std::nullopt);
    // Every argument is the address of this buffer, so an import that takes a pointer in any
    // position finds readable and writable memory there. Imports that expect a number simply get a
    // large one.
    alignas(16) uint32_t scratch[64] = {};
    uint32_t a = addr(scratch);
    uint32_t stack[8] = {a, a, a, a, a, a, a, a};
    uint32_t implemented = 0, gl_rows = 0;
    testing::internal::CaptureStdout();  // unsupported-format and unimplemented lines
    for (uint32_t i = 0; i < IMPTAB_N; i++) {
        std::string name = IMPTAB[i].name;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (name.rfind("gl", 0) != 0) continue;
        gl_rows++;
        // Clears what the previous import may have written, so that each one starts from the same
        // memory.
        std::memset(scratch, 0, sizeof scratch);
        MemStream trace;
        FILE* saved = trace_f;
        // The trace is redirected for this one call and put back before any check. The stream dies
        // at the end of the iteration, so trace_f must not still point to it then.
        trace_f = trace.file();
        uint32_t before = unimplemented_count(name.c_str());
        uint64_t r = IMPTAB[i].fn(a, a, a, a, addr(stack));
        trace_f = saved;
        EXPECT_EQ(trace.text(), name + "\n") << name;
        // The counter may already be above zero from earlier calls, so only its growth during this
        // call tells that the import is unimplemented.
        bool missing = unimplemented_count(name.c_str()) > before;
        // Works in both directions: implementing an import means taking its name out of
        // UNIMPLEMENTED_GL, and an import that loses its implementation fails until it is listed.
        EXPECT_EQ(missing, UNIMPLEMENTED_GL.count(name) == 1) << name;
        if (!missing) implemented++;
        if (name == "glGetString") {
            // The name passed is an address and no known enum, so even an unknown name has to
            // yield a string.
            EXPECT_NE(r, 0u);
        } else {
            EXPECT_EQ(r, 0u) << name;
        }
    }
    testing::internal::GetCapturedStdout();
    // The totals catch what the loop cannot: rows that vanish from the table, or a name filter
    // that matches nothing. They have to follow when GL imports are added or implemented.
    EXPECT_EQ(gl_rows, 190u);
    EXPECT_EQ(implemented, 161u);
}

// The entry returns the text's address in 32 bits. Unknown names, such as 0 here, give an empty
// string and not a null address.
TEST_F(GlEntry, StringsAreTheShimsOwn) {
    struct {
        uint32_t name;
        const char* text;
    } cases[] = {
        {GL_VENDOR, "Corvane PC port"},
        {GL_RENDERER, "OpenGL (desktop) via GLES 1.1 shim"},
        {GL_VERSION, "OpenGL ES-CM 1.1"},
        {GL_SHADING_LANGUAGE_VERSION, ""},
        {0, ""},
    };
    for (auto& c : cases) {
        uint64_t r = es(imp_glGetString, {c.name});
        ASSERT_NE(r, 0u) << c.name;
        EXPECT_STREQ(ptr<const char>(uint32_t(r)), c.text);
    }
    std::string ext = ptr<const char>(uint32_t(es(imp_glGetString, {GL_EXTENSIONS})));
    EXPECT_NE(ext.find("GL_OES_compressed_ETC1_RGB8_texture"), std::string::npos);
    // The space inside the pattern makes the first extension match as a whole word; the check
    // after it does the same for the last one, which must end the string without a trailing space.
    EXPECT_EQ(ext.rfind("GL_OES_blend_equation_separate ", 0), 0u);
    EXPECT_EQ(ext.size() - ext.rfind(" GL_EXT_texture_filter_anisotropic"),
              std::strlen(" GL_EXT_texture_filter_anisotropic"));
}

// ---- a recording backend: a few desktop functions that remember their arguments ----
std::vector<std::string> rec_calls;
// Receives the values of all the array recorders below and also serves as the memory that
// rec_map_buffer hands out.
float rec_floats[4];
// This and the next variable are answers that a test sets before it calls. SetUp does not reset
// them, so a test must not rely on their earlier values.
GLint rec_int;
GLboolean is_texture_answer;

void APIENTRY rec_enable(GLenum cap) { rec_calls.push_back("enable " + std::to_string(cap)); }
void APIENTRY rec_disable(GLenum cap) { rec_calls.push_back("disable " + std::to_string(cap)); }
void APIENTRY rec_pixel_store(GLenum pname, GLint v) {
    rec_calls.push_back("pixelstore " + std::to_string(pname) + " " + std::to_string(v));
}
// Ignores the pname and writes a single element, so whatever a test finds beyond v[0] did not come
// from here.
void APIENTRY rec_get_integer(GLenum pname, GLint* v) { v[0] = rec_int; }
GLboolean APIENTRY rec_is_texture(GLuint) { return is_texture_answer; }
GLenum APIENTRY rec_get_error() { return GL_INVALID_OPERATION; }
GLenum APIENTRY rec_check_status(GLenum) { return GL_FRAMEBUFFER_COMPLETE_EXT; }
void* APIENTRY rec_map_buffer(GLenum, GLenum) { return rec_floats; }
// Like the other array recorders, copies four floats whatever the pname counts. The converted
// array handed to the driver must therefore have room for four, even for a single value.
void APIENTRY rec_lightfv(GLenum, GLenum, const GLfloat* v) { std::memcpy(rec_floats, v, sizeof rec_floats); }
void APIENTRY rec_materialfv(GLenum, GLenum, const GLfloat* v) {
    std::memcpy(rec_floats, v, sizeof rec_floats);
}
void APIENTRY rec_fogfv(GLenum, const GLfloat* v) { std::memcpy(rec_floats, v, sizeof rec_floats); }
void APIENTRY rec_light_modelfv(GLenum, const GLfloat* v) { std::memcpy(rec_floats, v, sizeof rec_floats); }
void APIENTRY rec_point_paramfv(GLenum, const GLfloat* v) { std::memcpy(rec_floats, v, sizeof rec_floats); }
void APIENTRY rec_texenvfv(GLenum, GLenum, const GLfloat* v) {
    std::memcpy(rec_floats, v, sizeof rec_floats);
}

class GlRecording : public GlTest {
protected:
    // The recorded state is global and outlives a test, so it is cleared here. Only the three
    // functions used by most of these tests are installed; a test that needs others sets those
    // pointers itself.
    void SetUp() override {
        GlTest::SetUp();
        rec_calls.clear();
        std::memset(rec_floats, 0, sizeof rec_floats);
        dgl_glEnable = rec_enable;
        dgl_glDisable = rec_disable;
        dgl_glPixelStorei = rec_pixel_store;
    }
};

TEST_F(GlEntry, IntegerQueriesAnsweredByTheShim) {
    struct {
        uint32_t pname;
        int32_t value;
    } cases[] = {
        {GL_NUM_COMPRESSED_TEXTURE_FORMATS, 1},
        {GL_COMPRESSED_TEXTURE_FORMATS, GL_ETC1_RGB8_OES},
        {GL_MAX_VERTEX_UNITS_OES, 0},
        {0x86A5, 0},
        {GL_MAX_PALETTE_MATRICES_OES, 0},
        {GL_IMPLEMENTATION_COLOR_READ_TYPE_OES, GL_UNSIGNED_BYTE},
        {GL_IMPLEMENTATION_COLOR_READ_FORMAT_OES, GL_RGBA},
        {GL_MAX_TEXTURE_SIZE, 5},  // the driver's own answer
    };
    // A driver that answers 5 to everything: the shim's answers never come from it.
    dgl_glGetIntegerv = rec_get_integer;
    // 5 is none of the values the shim is expected to give, so a query that wrongly reached the
    // driver would show.
    rec_int = 5;
    for (auto& c : cases) {
        // The second element is a sentinel: a query that wrote two values would overwrite its -7.
        int32_t v[2] = {-7, -7};
        es(imp_glGetIntegerv, {c.pname, addr(v)});
        EXPECT_EQ(v[0], c.value) << std::hex << c.pname;
        EXPECT_EQ(v[1], -7) << "exactly one element written";
    }
}

TEST_F(GlRecording, CullAndFogSwitchesDropOnlyGlEnable) {
    {
        // An empty value switches fog off just as "1" does for culling; only an unset variable or
        // "0", tried in the loop below, leaves the calls alone.
        ScopedEnv cull("CV_RENDER_NO_CULL", "1"), fog("CV_RENDER_NO_FOG", "");
        es(imp_glEnable, {GL_CULL_FACE});
        es(imp_glEnable, {GL_FOG});
        es(imp_glEnable, {GL_BLEND});
        // Disabling is still passed on, so state that is already enabled can be turned off while
        // the switch is set.
        es(imp_glDisable, {GL_CULL_FACE});
        es(imp_glDisable, {GL_FOG});
    }
    for (std::optional<std::string> off : {std::optional<std::string>(), std::optional<std::string>("0")}) {
        // The variables change within one process and the next call must follow, so the entry
        // cannot keep the value it read first.
        ScopedEnv cull("CV_RENDER_NO_CULL", off), fog("CV_RENDER_NO_FOG", off);
        es(imp_glEnable, {GL_CULL_FACE});
        es(imp_glEnable, {GL_FOG});
    }
    EXPECT_EQ(rec_calls,
              (std::vector<std::string>{"enable 3042", "disable 2884", "disable 2912", "enable 2884",
                                        "enable 2912", "enable 2884", "enable 2912"}));
}

TEST_F(GlRecording, UnpackAlignmentAndMatrixModeAreRemembered) {
    es(imp_glPixelStorei, {GL_UNPACK_ALIGNMENT, 1});
    es(imp_glPixelStorei, {GL_PACK_ALIGNMENT, 8});
    // Still 1 after the second call: the pack alignment of 8 reaches the driver but must not
    // replace the remembered unpack alignment.
    EXPECT_EQ(g_unpack_align, 1u);
    EXPECT_EQ(rec_calls, (std::vector<std::string>{"pixelstore 3317 1", "pixelstore 3333 8"}));

    dgl_glPixelStorei = nullptr;  // remembered even when the driver has no such function
    es(imp_glPixelStorei, {GL_UNPACK_ALIGNMENT, 2});
    EXPECT_EQ(g_unpack_align, 2u);
    // The mode expected before this test has set any; the next call then changes it.
    EXPECT_EQ(cv_matrix_mode, uint32_t(GL_MODELVIEW));
    es(imp_glMatrixMode, {GL_PROJECTION});
    EXPECT_EQ(cv_matrix_mode, uint32_t(GL_PROJECTION));
}

TEST_F(GlRecording, DesktopResultsReachTheGame) {
    // Each function answers something other than 0, so a result lost on the way back would be
    // noticed.
    dgl_glIsTexture = rec_is_texture;
    dgl_glGetError = rec_get_error;
    dgl_glCheckFramebufferStatusEXT = rec_check_status;
    dgl_glMapBuffer = rec_map_buffer;
    dgl_glGetIntegerv = rec_get_integer;
    is_texture_answer = GL_TRUE;
    EXPECT_EQ(es(imp_glIsTexture, {5}), 1u);
    // The false answer is tested too, since an entry that always returned 1 would pass the first
    // check.
    is_texture_answer = GL_FALSE;
    EXPECT_EQ(es(imp_glIsTexture, {5}), 0u);
    EXPECT_EQ(es(imp_glGetError, {}), uint64_t(GL_INVALID_OPERATION));
    EXPECT_EQ(es(imp_glCheckFramebufferStatusOES, {GL_FRAMEBUFFER_EXT}),
              uint64_t(GL_FRAMEBUFFER_COMPLETE_EXT));
    // The mapped pointer comes back as a 32-bit address, the form in which the game holds
    // pointers.
    EXPECT_EQ(es(imp_glMapBufferOES, {GL_ARRAY_BUFFER, GL_WRITE_ONLY}), uint64_t(addr(rec_floats)));
    rec_int = 4096;  // with a driver (no call log) the driver's limit is what the game sees
    int32_t v = 0;
    es(imp_glGetIntegerv, {GL_MAX_TEXTURE_SIZE, addr(&v)});
    EXPECT_EQ(v, 4096);
}

// Fixed values placed right before an inaccessible page: reading one element more than the
// pname counts faults.
class GuardedArray {
public:
    // Maps two pages and takes all access away from the second, so that end_ is both the end of
    // the usable memory and the start of the forbidden page.
    GuardedArray() {
        long page = sysconf(_SC_PAGESIZE);
        base_ = static_cast<uint8_t*>(
            mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base_ + page, page, PROT_NONE);
        end_ = base_ + page;
        page_ = page;
    }
    ~GuardedArray() { munmap(base_, 2 * page_); }
    // Places the values so that the last one ends exactly at the guard page: with 4096-byte pages,
    // three values start at offset 4084. Each call writes over the values of the one before, so an
    // address is good only until the next put.
    uint32_t put(std::vector<uint32_t> values) {
        uint32_t* p = reinterpret_cast<uint32_t*>(end_) - values.size();
        std::copy(values.begin(), values.end(), p);
        return addr(p);
    }

private:
    uint8_t* base_;
    // First byte of the inaccessible page, not the last usable one.
    uint8_t* end_;
    long page_;
};

TEST_F(GlRecording, FixedArraysReadOnlyTheCountedValues) {
    dgl_glLightfv = rec_lightfv;
    dgl_glMaterialfv = rec_materialfv;
    dgl_glFogfv = rec_fogfv;
    dgl_glLightModelfv = rec_light_modelfv;
    dgl_glPointParameterfv = rec_point_paramfv;
    dgl_glTexEnvfv = rec_texenvfv;
    GuardedArray g;
    // One array call: the arguments in front of the array, the 16.16 or enum words placed in
    // guarded memory, and the floats the driver should receive. The number of values must match
    // what the pname counts, or the guard page is not where it belongs.
    struct Case {
        const char* what;
        fn_t entry;
        std::vector<uint32_t> args_before_array;
        std::vector<uint32_t> values;
        std::vector<float> expected;
    } cases[] = {
        {"light position",
         imp_glLightxv,
         {GL_LIGHT0, GL_POSITION},
         {0x10000, 0x20000, 0x8000, 0},
         {1, 2, 0.5f, 0}},
        {"spot direction",
         imp_glLightxv,
         {GL_LIGHT0, GL_SPOT_DIRECTION},
         {0, 0, uint32_t(-0x10000)},
         {0, 0, -1}},
        {"spot cutoff", imp_glLightxv, {GL_LIGHT0, GL_SPOT_CUTOFF}, {45u << 16}, {45}},
        {"shininess", imp_glMaterialxv, {GL_FRONT_AND_BACK, GL_SHININESS}, {0x40000}, {4}},
        {"material diffuse",
         imp_glMaterialxv,
         {GL_FRONT_AND_BACK, GL_DIFFUSE},
         {0x10000, 0, 0, 0x10000},
         {1, 0, 0, 1}},
        {"fog color", imp_glFogxv, {GL_FOG_COLOR}, {0x8000, 0x8000, 0x8000, 0x10000}, {0.5f, 0.5f, 0.5f, 1}},
        {"fog mode unscaled", imp_glFogxv, {GL_FOG_MODE}, {GL_EXP2}, {float(GL_EXP2)}},
        {"fog end", imp_glFogxv, {GL_FOG_END}, {100u << 16}, {100}},
        {"light model ambient",
         imp_glLightModelxv,
         {GL_LIGHT_MODEL_AMBIENT},
         {0x4000, 0x4000, 0x4000, 0x10000},
         {0.25f, 0.25f, 0.25f, 1}},
        {"light model two side", imp_glLightModelxv, {GL_LIGHT_MODEL_TWO_SIDE}, {1}, {1}},
        {"point attenuation",
         imp_glPointParameterxv,
         {GL_POINT_DISTANCE_ATTENUATION},
         {0x10000, 0, 0x8000},
         {1, 0, 0.5f}},
        {"point size min", imp_glPointParameterxv, {GL_POINT_SIZE_MIN}, {0x20000}, {2}},
        {"texenv color",
         imp_glTexEnvxv,
         {GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR},
         {0x10000, 0x8000, 0, 0x10000},
         {1, 0.5f, 0, 1}},
    };
    for (auto& c : cases) {
        std::vector<uint32_t> args = c.args_before_array;
        // The array's address follows the leading arguments. There are at most two of those, so
        // everything fits in the four register arguments and the stack address can be 0.
        args.push_back(g.put(c.values));
        // All bits set is a NaN in every float, and NaN equals nothing. An entry that never called
        // the driver therefore fails instead of matching values left by the previous case.
        std::memset(rec_floats, 0xFF, sizeof rec_floats);
        uint32_t r[4] = {};
        std::copy(args.begin(), args.end(), r);
        c.entry(r[0], r[1], r[2], r[3], 0);
        // Only the counted values are compared; what the recorder copied beyond them has no
        // meaning.
        EXPECT_EQ(std::vector<float>(rec_floats, rec_floats + c.expected.size()), c.expected) << c.what;
    }
}

double rec_doubles[6];
// Serves for both glFrustum and glOrtho, which take the same six doubles. Near ends up at index 4
// and far at index 5.
void APIENTRY rec_frustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    double v[6] = {l, r, b, t, n, f};
    std::memcpy(rec_doubles, v, sizeof v);
}

// A 16.16 value above 2^24 units is not a float: glFrustumx rounds it in single precision like
// every fixed entry point, glOrthox converts it exactly to double.
TEST_F(GlRecording, FrustumxRoundsInSinglePrecisionOrthoxDoesNot) {
    dgl_glFrustum = rec_frustum;
    dgl_glOrtho = rec_frustum;
    // As an integer this is 16777217, which needs 25 significant bits while a float has 24. In
    // single precision it rounds to 16777216, and dividing by 65536 gives exactly 256.
    const uint32_t big = 0x01000001;  // 256 + 2^-16
    es(imp_glFrustumx, {uint32_t(-0x10000), 0x10000, uint32_t(-0x10000), 0x10000, big, 0x7FFFFFFF});
    EXPECT_EQ(rec_doubles[4], 256.0);
    // 0x7FFFFFFF rounds up to 2^31 in single precision, hence 32768; the double conversion further
    // down keeps the value just below it.
    EXPECT_EQ(rec_doubles[5], 32768.0);
    es(imp_glOrthox, {uint32_t(-0x10000), 0x10000, uint32_t(-0x10000), 0x10000, big, 0x7FFFFFFF});
    EXPECT_EQ(rec_doubles[0], -1.0);
    EXPECT_EQ(rec_doubles[4], 256.0 + 1.0 / 65536.0);
    EXPECT_EQ(rec_doubles[5], 2147483647.0 / 65536.0);
    // The top bit is a sign: read as unsigned, this word would give +32768.
    EXPECT_EQ(fixed_to_float(0x80000000), -32768.0f);
}

}  // namespace
