// The state dump's text engine: directives of every kind expanded into exact text, arrays and
// their pointer form, enum and clear-mask names, text kept for unknown directives, and lines
// bounded by their buffer whatever the values.
#include <cstring>

#include "gl_device_test_util.h"

using gldtest::sp;

namespace {

// Expands a template with an argument list of words (doubles as two 8-aligned words).
struct Args {
    alignas(8) u32 words[64] = {};
    u32 n = 0;
    Args& w(u32 v) {
        words[n++] = v;
        return *this;
    }
    Args& d(double v) {
        if (n & 1) n++;
        const u64 b = dbits(v);
        words[n++] = lo32(b);
        words[n++] = hi32(b);
        return *this;
    }
};

std::string expand(const char* tmpl, Args a = {}) {
    char out[512];
    const u32 len = lo32(f_003cb2a4(gaddr(out), sizeof out, gaddr(tmpl), gaddr(a.words), sp()));
    EXPECT_EQ(lo32(f_003cb2a4(0, 0, gaddr(tmpl), gaddr(a.words), sp())), len) << "measure " << tmpl;
    EXPECT_EQ(std::strlen(out), len) << tmpl;
    return out;
}

class DumpText : public gldtest::GlDeviceTest {};

TEST_F(DumpText, ScalarDirectives) {
    const std::string ones(31, '0');
    struct Case {
        const char* tmpl;
        Args args;
        std::string text;
    } cases[] = {
        {"mode=@en;", Args().w(0x0DE1), "mode=GL_TEXTURE_2D;"},
        {"@en @en", Args().w(0x8CA6).w(0x9000), "0x8CA6 0x9000"},
        {"@ef", Args().d(9729.0), "GL_LINEAR"},
        {"@ef", Args().d(-3.0), "GL_FALSE"},
        {"@ef", Args().d(5e9), "0xFFFFFFFF"},
        {"@bi", Args().w(0x4400), "GL_STENCIL_BUFFER_BIT|GL_COLOR_BUFFER_BIT"},
        {"@bi", Args().w(0x4100), "GL_DEPTH_BUFFER_BIT|GL_COLOR_BUFFER_BIT"},
        {"@bi", Args().w(0x4001), "GL_COLOR_BUFFER_BIT|" + ones + "1b"},
        {"@bi", Args().w(0), std::string(32, '0') + "b"},
        {"@bo/@bo", Args().w(0x100).w(1), "GL_FALSE/GL_TRUE"},
        {"@by @sh @us @ub", Args().w(0xFF).w(0xFFFE).w(0xFFFE).w(0x1FF), "-1 -2 65534 255"},
        {"@in @li @si @ui @sz", Args().w(u32(-5)).w(7).w(8).w(0xFFFFFFFF).w(12), "-5 7 8 4294967295 12"},
        {"@fx", Args().w(0x18000), "1.5 (0x00018000)"},
        {"@pt", Args().w(0x1234), "0x00001234"},
        {"x=@fl y=@cf", Args().d(0.5).d(0.25), "x=0.5 y=0.2500"},
        {"a=@in @fl", Args().w(3).d(2.0), "a=3 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(expand(c.tmpl, c.args), c.text) << c.tmpl;
}

TEST_F(DumpText, ArraysAndTheirPointerForm) {
    const float v[3] = {1, 2, 3};
    const u32 e[2] = {0x0DE1, 0x9999};
    const u8 b[3] = {1, 0, 200};
    const s16 s[2] = {-1, 5};
    EXPECT_EQ(expand("@3fl", Args().w(gaddr(v))), "[1, 2, 3]");
    EXPECT_EQ(expand("@*fl", Args().w(gaddr(v))), "[" + gltest::pstr(v) + "]");
    EXPECT_EQ(expand("@0fl!", Args().w(gaddr(v))), "[]!");
    EXPECT_EQ(expand("@2en", Args().w(gaddr(e))), "{GL_TEXTURE_2D, 0x9999}");
    EXPECT_EQ(expand("@3bo @3ub", Args().w(gaddr(b)).w(gaddr(b))),
              "{GL_TRUE, GL_FALSE, GL_TRUE} {1, 0, 200}");
    EXPECT_EQ(expand("@2sh", Args().w(gaddr(s))), "<-1 5>");
}

TEST_F(DumpText, UnknownAndCutDirectives) {
    EXPECT_EQ(expand("a@zzb", Args().w(1)), "a@zzb");
    EXPECT_EQ(expand("@5sz|@in", Args().w(9)), "@5sz|9");  // the unknown form takes no argument
    EXPECT_EQ(expand("text@"), "text");
    EXPECT_EQ(expand("text@e"), "text");
    EXPECT_EQ(expand("text@12"), "text");
}

// A long array can fill the directive's scratch buffer and a line its buffer: both are cut, the
// measured length stays that of the whole expansion, and nothing past the buffer is written.
TEST_F(DumpText, WritesStayInsideTheirBuffers) {
    float big[40];
    for (float& x : big) x = -3.4028235e38f;
    Args a;
    a.w(gaddr(big));
    char out[300];
    std::memset(out, 0x7E, sizeof out);
    const char* tmpl = "m=@40fl";
    const u32 len = lo32(f_003cb2a4(gaddr(out), 64, gaddr(tmpl), gaddr(a.words), sp()));
    EXPECT_EQ(std::strlen(out), 63u);
    EXPECT_EQ(out[64], 0x7E);
    EXPECT_EQ(len, 2u + 255u);  // the array cut at its 255-character scratch
    // The line builder with its arguments on the stack.
    char line[256];
    const char* lt = "@en=@in @fl";
    StackArgs st(sp(), {5, 0, 0, 0x3FF80000});  // 5, then 1.5 as an 8-aligned pair
    EXPECT_EQ(lo32(f_003cbfb4(gaddr(line), sizeof line, gaddr(lt), 0x0B71, st.sp)), 19u);
    EXPECT_STREQ(line, "GL_DEPTH_TEST=5 1.5");
}

}  // namespace
