// Every glyph of DejaVu Sans rendered through the public render entry at 12, 24 and 48 pixels,
// unhinted and hinted, as grey levels and as 1-bit bitmaps, against digests recorded from this
// renderer: any change to the outlines, the interpreter or the scan converter that moves a single
// pixel, a bearing or an advance shows here. The digests cover blocks of 512 glyphs, so a failure
// names the size, the mode and the block that changed.
//
// The digests belong to one version of the font file (its size and checksum head the fixture);
// with another version installed the comparison means nothing and the test is skipped. Setting
// CVTEST_GLYPH_DIGESTS_OUT writes the digests measured to that file.
#include <cinttypes>
#include <fstream>
#include <sstream>

#include "glyph_render_util.h"

namespace {

using namespace ftest;

constexpr u32 FLAGS_HINTED = RENDER_HINT | RENDER_GLYPH_INDEX | RENDER_BITMAP | RENDER_ROUND;
constexpr u32 FLAGS_PLAIN = FLAGS_HINTED & ~RENDER_HINT;
constexpr u32 BLOCK = 512;

struct Digest {
    u64 h = 0xcbf29ce484222325ull;
    void add(const void* data, size_t n) {
        const u8* p = static_cast<const u8*>(data);
        for (size_t k = 0; k < n; k++) h = (h ^ p[k]) * 0x100000001b3ull;
    }
    void add(s32 v) { add(&v, sizeof v); }
};

u64 file_digest(const Bytes& b) {
    Digest d;
    d.add(b.data(), b.size());
    return d.h;
}

// One line per block: "ppem hinted mode first-glyph digest".
std::string measure(Face& face, u32 glyphs) {
    std::ostringstream out;
    for (s32 ppem : {12, 24, 48})
        for (u32 hinted : {0u, 1u}) {
            set_size(face, ppem, hinted);
            for (u8 mode : {u8(3), u8(0)})
                for (u32 first = 0; first < glyphs; first += BLOCK) {
                    Digest d;
                    for (u32 g = first; g < glyphs && g < first + BLOCK; g++) {
                        const Glyph r = render_ours(face, g, mode, hinted ? FLAGS_HINTED : FLAGS_PLAIN);
                        for (s32 v : {s32(g), r.error, r.left, r.top, r.width, r.rows, r.advance}) d.add(v);
                        d.add(r.value.data(), r.value.size());
                    }
                    char line[96];
                    std::snprintf(line, sizeof line, "%d %u %u %u %016" PRIx64 "\n", ppem, hinted, mode,
                                  first, d.h);
                    out << line;
                }
        }
    return out.str();
}

TEST(GlyphDigestTest, DejaVuBitmapsAtThreeSizesBothModesMatchTheRecordedDigests) {
    const Bytes bytes = load_file(dejavu("DejaVuSans.ttf"));
    ASSERT_FALSE(bytes.empty());
    std::ifstream in(fixture("dejavu_glyph_digests.txt"));
    ASSERT_TRUE(in) << "fixture missing";
    std::string font_line, expected;
    std::getline(in, font_line);
    expected.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    char actual_font[64];
    std::snprintf(actual_font, sizeof actual_font, "font %zu %016" PRIx64, bytes.size(), file_digest(bytes));

    ensure_environment();
    Face face;
    ASSERT_EQ(face.open(bytes), 0);
    face.inst().greyLevels8 = 1;
    FreeType ft{dejavu("DejaVuSans.ttf")};
    const std::string actual = measure(face, u32(ft.face->num_glyphs));
    if (const char* out = std::getenv("CVTEST_GLYPH_DIGESTS_OUT")) {
        std::ofstream f(out);
        f << actual_font << "\n" << actual;
    }
    if (font_line != actual_font)
        GTEST_SKIP() << "the digests were made from another version of the font (" << font_line
                     << ", this one " << actual_font << ")";

    std::istringstream want(expected), got(actual);
    std::string a, b;
    u32 lines = 0;
    while (std::getline(want, a)) {
        ASSERT_TRUE(std::getline(got, b)) << "fewer blocks than recorded";
        EXPECT_EQ(b, a) << "(ppem hinted mode first-glyph digest)";
        lines++;
    }
    EXPECT_FALSE(std::getline(got, b)) << "more blocks than recorded";
    EXPECT_GT(lines, 100u);
}

}  // namespace
