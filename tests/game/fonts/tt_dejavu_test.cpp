// The TrueType interpreter on DejaVu fonts loaded through the scaler's real path: the font
// program at load, the control value program at 8 to 72 ppem and the glyph programs of the Latin
// glyphs all run without error, and the hinted outlines stay close to FreeType's classic
// interpreter.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <cstdlib>

#include "tt_glyph.h"

namespace {

using namespace ftest;

u32 run_program(u32 state, u32 code, s32 length, bool font_level, bool fpgm) {
    HintingState& h = ref<HintingState>(state);
    std::memcpy(h.currentGraphicsState, h.defaultGraphicsState, sizeof h.currentGraphicsState);
    h.fontLevelRun = font_level ? 1 : 0;
    h.fontProgramRun = fpgm ? 1 : 0;
    StackArgs a(sp(), {0});
    const u32 r = lo32(f_003fc170(state + offsetof(HintingState, zones), code, code + u32(length),
                                  state + offsetof(HintingState, stack), a.sp));
    if (font_level && !fpgm)
        std::memcpy(h.defaultGraphicsState, h.currentGraphicsState, sizeof h.currentGraphicsState);
    return r;
}

struct FreeTypeClassic {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    explicit FreeTypeClassic(const std::string& path) {
        EXPECT_EQ(FT_Init_FreeType(&lib), 0);
        FT_UInt version = TT_INTERPRETER_VERSION_35;
        FT_Property_Set(lib, "truetype", "interpreter-version", &version);
        EXPECT_EQ(FT_New_Face(lib, path.c_str(), 0, &face), 0);
    }
    ~FreeTypeClassic() {
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
};

struct Summary {
    u32 glyphs = 0, points = 0, exact = 0, within_two = 0, within_pixel = 0;
};

void check_font(const char* name, const std::vector<u32>& sizes, Summary& sum) {
    const std::string path = dejavu(name);
    const Bytes bytes = load_file(path);
    ASSERT_FALSE(bytes.empty()) << path;
    Face face;
    ASSERT_EQ(face.open(bytes), 0) << name;
    const u32 state = face.f().hintingState;
    ASSERT_NE(state, 0u);
    HintingState& h = ref<HintingState>(state);
    ASSERT_NE(h.fontProgram, 0u);
    EXPECT_EQ(run_program(state, h.fontProgram, h.fontProgramLength, true, true), 0u)
        << name << " font program";

    FreeTypeClassic ft(path);
    const SfntTables tables(bytes);
    const u32 glyph_count = ref<MaxProfile>(h.maximumProfile).numGlyphs;
    for (u32 ppem : sizes) {
        // The size change without its control value program, which runs here to report its result.
        const u32 prep = h.controlValueProgram;
        h.controlValueProgram = 0;
        f_003ebe00(state, ppem, ppem, 0, sp());
        h.controlValueProgram = prep;
        ASSERT_EQ(run_program(state, h.controlValueProgram, h.controlValueProgramLength, true, false), 0u)
            << name << " control value program at " << ppem;
        FT_Set_Pixel_Sizes(ft.face, 0, ppem);
        for (u32 c = 0x21; c < 0x180; c++) {
            const u32 g = FT_Get_Char_Index(ft.face, c);
            if (g == 0 || g >= glyph_count) continue;
            SimpleGlyph glyph;
            if (!glyph.read(tables, g)) continue;
            glyph.lay_out(state);
            ASSERT_EQ(lo32(f_003ebb90(state, gaddr(&glyph.e), 0, 0, sp())), 0u)
                << name << " glyph " << g << " at " << ppem;
            if (FT_Load_Glyph(ft.face, g, FT_LOAD_TARGET_MONO | FT_LOAD_NO_AUTOHINT | FT_LOAD_NO_BITMAP) != 0)
                continue;
            const FT_Outline& o = ft.face->glyph->outline;
            if (size_t(o.n_points) + 4 != glyph.sx.size()) continue;
            // FreeType's outline sits at the rounded origin.
            const s32 ox = glyph.sx[o.n_points];
            sum.glyphs++;
            for (int k = 0; k < o.n_points; k++) {
                const s32 dx = std::abs(s32(o.points[k].x) - (glyph.sx[k] - ox));
                const s32 dy = std::abs(s32(o.points[k].y) - glyph.sy[k]);
                sum.points++;
                if (dx == 0 && dy == 0) sum.exact++;
                if (dx <= 2 && dy <= 2) sum.within_two++;
                if (dx <= 64 && dy <= 64) sum.within_pixel++;
            }
        }
    }
}

TEST(TtDejaVuTest, ProgramsRunAt8To72PpemAndMatchFreeTypeClosely) {
    ensure_environment();
    Summary sum;
    check_font("DejaVuSans.ttf", {8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 20, 24, 32, 48, 72}, sum);
    check_font("DejaVuSerif-Bold.ttf", {8, 12, 17, 33, 72}, sum);
    check_font("DejaVuSansMono.ttf", {10, 16, 40}, sum);
    ASSERT_GT(sum.points, 10000u);
    std::printf("hinted points: %u in %u glyphs, %u exact, %u within 2/64, %u within one pixel\n", sum.points,
                sum.glyphs, sum.exact, sum.within_two, sum.within_pixel);
    // The two interpreters differ in small rules: IUP here interpolates by integer division of the
    // font-unit offsets, FreeType by a 16.16 ratio, which moves some interpolated points by 1/64.
    // Tolerance: every point within one pixel, 99% within 2/64 pixel, 80% exactly equal.
    EXPECT_EQ(sum.within_pixel, sum.points);
    EXPECT_GE(sum.within_two * 100, sum.points * 99u);
    EXPECT_GE(sum.exact * 100, sum.points * 80u);
}

}  // namespace
