// Font handles from font texts (resolution, fallback chains, ids, the default
// font text, double-size mode, the style a handle asks for), the font alias list, and text measured and drawn
// into an Image2D, compared with FreeType. Measuring and drawing render glyphs through the font scaler's
// render path: those tests skip while that path is not part of the build.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "../scene/scene_test_util.h"
#include "described_test_util.h"
#include "game/core/heap.h"
#include "game/core/kernel_types.h"
#include "test_support.h"
#include "text_engine_fixture.h"
#include "text_test_util.h"

extern u32 vt_FontHandle[16];

namespace {

using namespace ttest;
using ttest::sp;

WString wstring(const std::u16string& t) {
    WString w{};
    f_00348210(gaddr(&w.alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(&w), gaddr(t.data()), gaddr(t.data()) + 2 * u32(t.size()), 0, sp());
    return w;
}

struct ImageHolder {
    ktest::FakeObject obj{"image holder"};
    u32 word = 0;
    explicit ImageHolder(u32 image) : word(image) {
        obj.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 { return ret(slot == 2 ? gaddr(&word) : 0); };
    }
};

u32 new_alpha_image(s32 w, s32 h) {
    const u32 i = scenetest::held(f_003632e8(0, 0, 0, 0, sp()));
    f_00363704(i, 96, u32(w), u32(h), sp());
    return i;
}

struct Handle {
    SharedPtr p{};
    explicit Handle(const std::u16string& spec, float size) {
        WString s{};
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&s), gaddr(spec.data()), gaddr(spec.data()) + 2 * u32(spec.size()), 0, sp());
        f_0037277c(gaddr(&p), gaddr(&s), fbits(size), 0, sp());
        f_00048dc4(gaddr(&s), 0, 0, 0, sp());
    }
    ~Handle() { release_shared_ptr(gaddr(&p), sp()); }
    FontHandle& h() const { return ref<FontHandle>(p.obj); }
    std::vector<u32> chain() const {
        std::vector<u32> out;
        for (u32 x = p.obj; x; x = ref<FontHandle>(x).fallback) out.push_back(x);
        return out;
    }
};

// A handle for one font file: no fallback (the empty 16-byte block in its place), the face the
// registry chose for the file's family at the requested size, and that face's metrics block.
TEST(FontHandles, ConstructionChoosesTheFileFaceWithItsMetrics) {
    Engine e;
    Handle a(u"standin_sans.ttf", 12.0f);
    const FontHandle& h = a.h();
    EXPECT_EQ(h.fallback, 0u);
    ASSERT_NE(h.fallbackCtrl, 0u);
    const SharedControlBlock& block = ref<SharedControlBlock>(h.fallbackCtrl);
    EXPECT_EQ(block.size, 16u);
    EXPECT_EQ(block.use_count, 1u);
    EXPECT_EQ(block.weak_count, 1u);
    EXPECT_EQ(block.flag & 0x80, 0);
    EXPECT_GT(h.id, 0);
    ASSERT_NE(h.face, 0u) << "the file's face was chosen";
    FaceDescription d{};
    ASSERT_NE(lo32(vcall(h.face, 12, gaddr(&d), 0, 0, sp())), 0u);
    EXPECT_EQ(name_of(d.family), u"DejaVu Sans");
    EXPECT_FLOAT_EQ(d.size, 12.0f);
    float metrics[METRICS_ENTRIES];
    ASSERT_NE(lo32(vcall(h.face, 13, gaddr(metrics), 0, 0, sp())), 0u);
    for (u32 i = 0; i < METRICS_ENTRIES; i++) EXPECT_EQ(h.metrics[i], metrics[i]) << "entry " << i;
    EXPECT_GT(h.metrics[4], 0.0f) << "ascender";
    EXPECT_LT(h.metrics[5], 0.0f) << "descender";
    // The 2D renderer's text layout reads the ascent, descent and line height from slots 10-12.
    const u32 obj = a.p.obj;
    EXPECT_EQ(asf(lo32(vcall(obj, 10, 0, 0, 0, sp()))), h.metrics[4]);
    EXPECT_EQ(asf(lo32(vcall(obj, 11, 0, 0, 0, sp()))), h.metrics[5]);
    EXPECT_EQ(asf(lo32(vcall(obj, 12, 0, 0, 0, sp()))), h.metrics[8]);
    EXPECT_GT(h.metrics[8], h.metrics[4] - h.metrics[5] - 0.01f) << "line height";
    // The glyph cache's page format (an alpha image) and the glyphs' blend mode (alpha blending).
    EXPECT_EQ(lo32(vcall(obj, 13, 0, 0, 0, sp())), 96u);
    EXPECT_EQ(lo32(vcall(obj, 14, 0, 0, 0, sp())), 64u);
}

// With the built-in font registered first, a handle for the pack's font file is given that file's
// face, with its letters beyond ASCII: the two fonts share outlines but not a family, so the
// file's face is neither taken for the built-in one nor outscored by it.
TEST(FontHandles, TheFileFaceIsChosenBesideTheBuiltInFont) {
    Engine e;
    ASSERT_EQ(lo32(f_003990bc(gaddr(&e.registry()), 0, 1, 0, sp())), 1u);
    Handle a(u"standin_sans.ttf", 16.0f);
    ASSERT_NE(a.h().face, 0u);
    FaceDescription d{};
    ASSERT_NE(lo32(vcall(a.h().face, 12, gaddr(&d), 0, 0, sp())), 0u);
    EXPECT_EQ(name_of(d.family), u"DejaVu Sans");
    for (const char16_t c : std::u16string(u"\u00e7\u00f1\u00e9\u03a9\u0416"))
        EXPECT_EQ(lo32(vcall(a.h().face, 17, c, 0, 0, sp())), 1u) << std::hex << unsigned(c);
}

// A default whose later entry is missing used to send that entry's handle back to the whole
// default, and so on without end; the default applies at the top level only. Neither file of the
// default opens: both handles of the chain end without a face, and measuring and drawing with
// them give the neutral results.
TEST(FontHandles, DefaultSpecificationAppliesAtTheTopLevelOnly) {
    Engine e;
    e.provider.spec = u"nothere.ttf;alsomissing.ttf";
    Handle a(u"missing.ttf", 12.0f);
    const std::vector<u32> chain = a.chain();
    ASSERT_EQ(chain.size(), 2u) << "the default's two entries";
    EXPECT_LT(a.h().id, ref<FontHandle>(chain[1]).id);
    for (u32 x : chain) {
        const FontHandle& h = ref<FontHandle>(x);
        EXPECT_EQ(h.face, 0u);
        for (float m : h.metrics) EXPECT_EQ(m, 0.0f);
    }
    EXPECT_EQ(ref<SharedControlBlock>(a.h().fallbackCtrl).size, 20u);

    EXPECT_EQ(asf(lo32(vcall(a.p.obj, 6, 'A', 0, 0, sp()))), 0.0f);
    WString w = wstring(u"Ab");
    EXPECT_EQ(asf(lo32(vcall(a.p.obj, 7, gaddr(&w), 0, 0, sp()))), 0.0f);
    const u32 image = new_alpha_image(16, 16);
    u8* px = ptr<u8>(lo32(f_0036300c(image, 0, 0, 0, sp())));
    std::memset(px, 0x5A, 16 * 16);
    ImageHolder holder(image);
    vcall(a.p.obj, 4, holder.obj.addr(), gaddr(&w), fbits(2.0f), StackArgs(sp(), {fbits(2.0f)}).sp);
    vcall(a.p.obj, 3, holder.obj.addr(), 'A', fbits(2.0f), StackArgs(sp(), {fbits(2.0f)}).sp);
    for (s32 i = 0; i < 16 * 16; i++) ASSERT_EQ(px[i], 0x5A) << "nothing drawn, byte " << i;
    f_00048dc4(gaddr(&w), 0, 0, 0, sp());
}

// A separator of font lists in the base path or the font folder: every entry of the split path
// holds it again, so that splitting each entry again would never end. Each later handle of the
// chain is set up on its path as one file, with one line per path, and construction ends: with a
// separator in the base path the entry that names the real file finds its face; in the font
// folder no entry names a file.
TEST(FontHandles, ASeparatorInTheFoldersNamesEndsTheChainWithALine) {
    const struct {
        const char* what;
        std::string base, dir, taken_as_one;  // the path the line names, below the base's parent
        bool finds;
    } cases[] = {
        {"a comma in the base path", "a,b/", "fonts/", "a,b/fonts/standin_sans.ttf", true},
        {"a semicolon in the base path", "a;b/", "fonts/", "a;b/fonts/standin_sans.ttf", true},
        {"a comma in the font folder", "plain/", "fo,nts/", "plain/fo,nts/nts/standin_sans.ttf", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cvtest::TempDir dir;
        const std::string base = dir.path() + "/" + c.base;
        std::filesystem::create_directories(base + c.dir);
        std::filesystem::copy_file(std::string(CV_STANDIN_FONTS) + "/standin_sans.ttf",
                                   base + c.dir + "standin_sans.ttf");
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            Engine e;
            e.provider.base = std::u16string(base.begin(), base.end());
            e.provider.dir = std::u16string(c.dir.begin(), c.dir.end());
            Handle a(u"standin_sans.ttf", 12.0f);
            const std::vector<u32> chain = a.chain();
            std::printf("chain=%zu last_face=%d\n", chain.size(), ref<FontHandle>(chain.back()).face != 0);
        });
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(std::string("chain=2 last_face=") + (c.finds ? "1" : "0")), std::string::npos)
            << r.out;
        const std::string line = "[FONT] font path " + dir.path() + "/" + c.taken_as_one +
                                 ": its folders' names hold a separator of font lists; it is taken as one "
                                 "file\n";
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    }
}

// Without a settings provider (as before the start-up makes one) a handle still comes out: the
// font text names the file as given, with no default to fall back on and no scaling.
TEST(FontHandles, WithoutASettingsProviderTheTextNamesTheFileAsGiven) {
    Engine e;
    f_003481ec(0, 0, 0, 0, sp());
    const std::string file = std::string(CV_STANDIN_FONTS) + "/standin_sans.ttf";
    Handle found(std::u16string(file.begin(), file.end()), 12.0f);
    EXPECT_NE(found.h().face, 0u) << file;
    EXPECT_GT(found.h().metrics[8], 0.0f) << "the face's own line height";
    Handle missing(u"missing.ttf", 12.0f);
    EXPECT_EQ(missing.h().face, 0u);
    EXPECT_EQ(missing.h().fallback, 0u) << "no default to fall back on";
}

// What a handle asks the font registry for: the default style but for its size, weight,
// rendering and family (nothing of it left to chance).
TextStyle g_asked{};
u32 g_registry_table = 0;
int g_asks = 0;
uint64_t record_face_query(u32 self, u32 style, u32 a, u32 b, u32 sp_) {
    g_asked = ref<TextStyle>(style);
    g_asks++;
    const u32 recording = ref<u32>(self);
    ref<u32>(self) = g_registry_table;
    const uint64_t r = vcall(self, 7, style, a, b, sp_);
    ref<u32>(self) = recording;
    return r;
}

TEST(FontHandles, AHandleAsksForTheDefaultStyleAtItsSize) {
    Engine e;
    f_003481ec(0, 0, 0, 0, sp());
    const u32 registry = lo32(f_00398cf0(1, 0, 0, 0, sp()));
    ASSERT_NE(registry, 0u);
    g_registry_table = ref<u32>(registry);
    constexpr u32 REGISTRY_SLOTS = 20;  // the registry's own table
    u32 table[REGISTRY_SLOTS];
    for (u32 i = 0; i < REGISTRY_SLOTS; i++) table[i] = ref<u32>(g_registry_table + 4 * i);
    table[7] = ktest::stub_of("fonts_record_face_query", record_face_query);
    ref<u32>(registry) = gaddr(table);
    g_asks = 0;
    const std::string file = std::string(CV_STANDIN_FONTS) + "/standin_sans.ttf";
    {
        Handle found(std::u16string(file.begin(), file.end()), 12.0f);
        EXPECT_NE(found.h().face, 0u);
    }
    ref<u32>(registry) = g_registry_table;
    ASSERT_EQ(g_asks, 1);
    EXPECT_EQ(g_asked.size, 12.0f);
    EXPECT_EQ(g_asked.rendering, 1u);
    EXPECT_NE(g_asked.names[0][0], 0u) << "the file's family";
    TextStyle want;
    f_00398a34(gaddr(&want), 0, 0, 0, sp());
    want.size = g_asked.size;
    want.weight = g_asked.weight;
    want.rendering = g_asked.rendering;
    std::memcpy(want.names[0], g_asked.names[0], sizeof want.names[0]);
    EXPECT_EQ(std::memcmp(&want, &g_asked, sizeof want), 0) << "every other field as a new style has it";
}

TEST(FontHandles, SpecificationHelpers) {
    scenetest::ensure_environment();
    ftest::ensure_environment();
    auto wstring = [](const std::u16string& t) {
        WString s{};
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&s), gaddr(t.data()), gaddr(t.data()) + 2 * u32(t.size()), 0, sp());
        return s;
    };
    WString s = wstring(u"a.ttf;b.ttf,c.ttf");
    struct Find {
        const char16_t* pattern;
        s32 expected;
    } finds[] = {{u"b.ttf", 6}, {u"", 0}, {u"x", -1}, {u"a.ttf;b.ttf,c.ttf!", -1}};
    for (const Find& f : finds)
        EXPECT_EQ(s32(lo32(f_003884d4(gaddr(&s), gaddr(f.pattern),
                                      u32(std::char_traits<char16_t>::length(f.pattern)), 0, sp()))),
                  f.expected);
    EXPECT_EQ(s32(lo32(f_00388534(gaddr(&s), u32(-1), 2, 0, sp()))), 11);
    EXPECT_EQ(s32(lo32(f_00388534(gaddr(&s), 10, 2, 0, sp()))), 5);
    EXPECT_EQ(s32(lo32(f_00388534(gaddr(&s), 10, 0, 0, sp()))), -1);
    WString empty = wstring(u"");
    EXPECT_EQ(s32(lo32(f_00388534(gaddr(&empty), u32(-1), 2, 0, sp()))), -1) << "an empty text";
    f_00048dc4(gaddr(&empty), 0, 0, 0, sp());
    f_00048dc4(gaddr(&s), 0, 0, 0, sp());
}

// ---- font alias list ----

TEST(FontAliasList, LearnsAPathOnceAndAnswersItWithoutTheRegistry) {
    Engine e;
    Registry one;
    ASSERT_EQ(one.load(ttf_bytes()), 1u);
    WString w = wstring(u"/elsewhere/standin_sans.ttf");
    const u32 learned = lo32(f_0038923c(0, gaddr(&w), one.addr(), 1, sp()));
    ASSERT_NE(learned, 0u);
    EXPECT_EQ(name_of(ptr<u16>(ref<WString>(learned).begin)), u"DejaVu Sans");
    EXPECT_EQ(lo32(f_0038923c(0, gaddr(&w), 0, 1, sp())), learned) << "a known path never asks the registry";
    f_00048dc4(gaddr(&w), 0, 0, 0, sp());
}

// A registry holding more entries than the list has pairs + 1: the second listing must not ask
// for more records than the block holds.
TEST(FontAliasList, SecondListingNeverAsksForMoreThanTheBlockHolds) {
    Engine e;
    std::vector<u32> capacities;
    ktest::FakeObject registry{"registry"};
    registry.hook = [&](u32 slot, u32 records, u32 capacity, u32, u32) -> u64 {
        if (slot != 10) return ret(0);
        capacities.push_back(capacity);
        for (u32 i = 0; i < 7 && i < capacity; i++) {
            FaceDescription& d = ref<FaceDescription>(records + 116 * i);
            d.family[0] = u16('a' + i);
            d.family[1] = 0;
        }
        return ret(7);
    };
    WString w = wstring(u"/x/collection.ttc");
    f_0038923c(0, gaddr(&w), registry.addr(), 1, sp());
    ASSERT_EQ(capacities.size(), 2u);
    EXPECT_LE(capacities[1], capacities[0]);
    f_00048dc4(gaddr(&w), 0, 0, 0, sp());
}

// ---- measuring and drawing (need the scaler's render path) ----

// A handle over the registry's best face for the stand-in font at a size, its fields set the way
// the set-up sets them, over a registry of its own.
struct DirectHandle {
    Registry g;
    FontHandle h{};
    explicit DirectHandle(float size) {
        g.load(ttf_bytes());
        const TextStyle s = style_for(u"DejaVu Sans", size);
        h.vtable = gaddr(vt_FontHandle);
        h.face = find_face(g, s);
        vcall(h.face, 13, gaddr(h.metrics), 0, 0, sp());
    }
    ~DirectHandle() {
        if (h.face) vcall(h.face, 4, 0, 0, 0, sp());
    }
    u32 addr() { return gaddr(&h); }
};

TEST(TextMeasuring, AdvancesMatchFreeTypeForLatinGreekAndCyrillic) {
    Engine e;
    DirectHandle a(12.0f);
    FtFace ft(ttf_bytes(), 0, 12);
    // U+200B has no glyph in the face (it only maps to the ignorable marker).
    const std::u16string text = u"Hamburgefonstiv Ωμέγα λόγος Жизнь ёлка e\u0301\u00AD";
    float sum = 0.0f;
    for (char16_t c : text) {
        const float ours = asf(lo32(vcall(a.addr(), 6, c, 0, 0, sp())));
        const FT_UInt g = FT_Get_Char_Index(ft.face, c);
        float expected = 0.0f;
        if (g && FT_Load_Glyph(ft.face, g, FT_LOAD_DEFAULT) == 0)
            expected = ft.face->glyph->advance.x / 64.0f;
        EXPECT_NEAR(ours, expected, 1.0 / 64) << std::hex << unsigned(c);
        sum += ours;
    }
    WString w{};
    f_00348210(gaddr(&w.alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(&w), gaddr(text.data()), gaddr(text.data()) + 2 * u32(text.size()), 0, sp());
    EXPECT_FLOAT_EQ(asf(lo32(vcall(a.addr(), 7, gaddr(&w), 0, 0, sp()))), sum);
    f_00048dc4(gaddr(&w), 0, 0, 0, sp());
    // A unit the face lacks hands the whole string to the fallback; without one the width is 0.
    WString missing = wstring(text + u"\u200B");
    EXPECT_EQ(asf(lo32(vcall(a.addr(), 7, gaddr(&missing), 0, 0, sp()))), 0.0f);
    f_00048dc4(gaddr(&missing), 0, 0, 0, sp());
    EXPECT_EQ(asf(lo32(vcall(a.addr(), 6, '\n', 0, 0, sp()))), 0.0f);
}

// A handle whose face lacks letters (the built-in font has ASCII only) and that has no fallback
// neither measures nor draws a text with one of them: one line for the font names the letters of
// the first such text and says so; later texts with other letters it lacks add no line, also
// through a handle that leaves them to it as its fallback.
TEST(TextMeasuring, LettersTheFontLacksAreNamedOnce) {
    Engine e;
    Registry g;
    ASSERT_EQ(lo32(f_003990bc(g.addr(), 0, 1, 0, sp())), 1u);
    FontHandle h{};
    h.vtable = gaddr(vt_FontHandle);
    h.face = find_face(g, style_for(u"Builtin Sans", 12.0f));
    ASSERT_NE(h.face, 0u);
    FontHandle passing{};
    passing.vtable = gaddr(vt_FontHandle);
    passing.face = h.face;
    passing.fallback = gaddr(&h);
    testing::internal::CaptureStderr();
    // Texts with letters it lacks measure nothing; the others are measured as usual.
    for (const std::u16string text : {u"\u00dcn\u00efc\u00f6d\u00ef", u"Fran\u00e7ais",
                                      u"Espa\u00f1ol, Fran\u00e7ais", u"Plain ASCII", u"soft\u00adhyphen"}) {
        WString w = wstring(text);
        const float width = asf(lo32(vcall(gaddr(&h), 7, gaddr(&w), 0, 0, sp())));
        EXPECT_EQ(width == 0.0f, text.find_first_of(u"\u00e7\u00f1\u00dc") != std::u16string::npos);
        f_00048dc4(gaddr(&w), 0, 0, 0, sp());
    }
    EXPECT_EQ(asf(lo32(vcall(gaddr(&h), 6, u'\u00e7', 0, 0, sp()))), 0.0f);  // one unit
    WString w = wstring(u"Gr\u00fc\u00dfe");
    vcall(gaddr(&passing), 7, gaddr(&w), 0, 0, sp());
    f_00048dc4(gaddr(&w), 0, 0, 0, sp());
    const std::string err = testing::internal::GetCapturedStderr();
    vcall(h.face, 4, 0, 0, 0, sp());
    EXPECT_EQ(err,
              "[TEXT] font=Builtin Sans lacks the letters \u00dc (U+00DC), \u00ef (U+00EF), \u00f6 (U+00F6): "
              "the texts that use a letter the font lacks are not drawn\n");
}

// A handle with a fallback leaves the letters its face lacks to the fallback (here one whose face
// has them) and names nothing,
// also as the first text of its font in the run; the font is named when a handle without a
// fallback meets them. A font is named once in a run: the test runs itself again in a process of
// its own, where no other test has named the font yet.
TEST(TextMeasuring, AHandleWithAFallbackNamesNoLettersEvenFirst) {
    if (std::getenv("CV_TEXT_FRESH_RUN")) {
        Engine e;
        Registry g;
        ASSERT_EQ(lo32(f_003990bc(g.addr(), 0, 1, 0, sp())), 1u);
        FontHandle h{};
        h.vtable = gaddr(vt_FontHandle);
        h.face = find_face(g, style_for(u"Builtin Sans", 12.0f));
        DirectHandle full(12.0f);  // a face with every letter measured here
        FontHandle passing{};
        passing.vtable = gaddr(vt_FontHandle);
        passing.face = h.face;
        passing.fallback = full.addr();
        for (u32 handle : {gaddr(&passing), gaddr(&h)}) {
            // The named text has a unit of each class: a letter, C0, DEL, C1, a lone surrogate and an
            // ignorable one (not named).
            const std::u16string named = std::u16string(u"Fran\u00e7ais\u0001\u007f\u009b") +
                                         char16_t(0xD800) + u"\u200b" +
                                         // and the classes' edges: the first and last C1 unit and the letter
                                         // after them, the last surrogate and the unit after it
                                         u"\u0080\u009f\u00a1" + char16_t(0xDFFF) + u"\ue000";
            WString w = wstring(handle == gaddr(&h) ? named : u"Gr\u00fc\u00dfe");
            vcall(handle, 7, gaddr(&w), 0, 0, sp());
            f_00048dc4(gaddr(&w), 0, 0, 0, sp());
            std::fprintf(stderr, "measured\n");
        }
        vcall(h.face, 4, 0, 0, 0, sp());
        return;
    }
    const cvtest::RunResult r = cvtest::run_in_child([] {
        setenv("CV_TEXT_FRESH_RUN", "1", 1);
        execl("/proc/self/exe", "test_game_text",
              "--gtest_filter=TextMeasuring.AHandleWithAFallbackNamesNoLettersEvenFirst", nullptr);
        std::_Exit(127);
    });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(
        r.err.find("measured\n[TEXT] font=Builtin Sans lacks the letters \u00e7 (U+00E7), U+009B, "
                   "U+D800, U+0080, U+009F, \u00a1 (U+00A1), U+DFFF, \ue000 (U+E000): the texts that use "
                   "a letter the font lacks are not drawn\nmeasured\n"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("\u00fc"), std::string::npos) << "nothing named through the fallback: " << r.err;
}

// A handle without the unit asks its fallback for the box, which must come back in the caller's
// record with the fallback itself untouched: the box operations take the result first.
TEST(TextMeasuring, BoxesOfUnitsTheFaceLacksComeFromTheFallback) {
    Engine e;
    DirectHandle fallback(12.0f);
    FontHandle bare{};
    bare.vtable = gaddr(vt_FontHandle);
    bare.fallback = fallback.addr();  // no face: every unit goes to the fallback
    const FontHandle before = fallback.h;

    float own[4], asked[4] = {0, 0, 0, 0};
    f_0038875c(gaddr(own), fallback.addr(), 'H', 0, sp());
    f_0038875c(gaddr(asked), gaddr(&bare), 'H', 0, sp());
    ASSERT_GT(own[2], 0.0f) << "the fallback's face has the glyph";
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(asked[k], own[k]) << "unit box, word " << k;

    WString w = wstring(u"Hgλ");
    float own_s[4], asked_s[4] = {0, 0, 0, 0};
    f_00388aec(gaddr(own_s), fallback.addr(), gaddr(&w), 0, sp());
    f_00388aec(gaddr(asked_s), gaddr(&bare), gaddr(&w), 0, sp());
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(asked_s[k], own_s[k]) << "string box, word " << k;
    f_00048dc4(gaddr(&w), 0, 0, 0, sp());

    EXPECT_EQ(fallback.h.vtable, before.vtable);
    EXPECT_EQ(fallback.h.face, before.face);
    EXPECT_EQ(0, std::memcmp(fallback.h.metrics, before.metrics, sizeof before.metrics));
}

TEST(TextDrawing, InkStaysInsideTheMeasuredBoxAndTheImage) {
    Engine e;
    DirectHandle a(18.0f);
    const std::u16string text = u"Hgλж";
    WString w{};
    f_00348210(gaddr(&w.alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(&w), gaddr(text.data()), gaddr(text.data()) + 2 * u32(text.size()), 0, sp());
    float box[4];
    f_00388aec(gaddr(box), a.addr(), gaddr(&w), 0, sp());
    const s32 W = 96, H = 48;
    const u32 image = new_alpha_image(W, H);
    u8* px = ptr<u8>(lo32(f_0036300c(image, 0, 0, 0, sp())));
    std::memset(px, 0, size_t(W * H));  // new levels are not cleared
    ImageHolder holder(image);
    // Each glyph's bitmap goes to the pen x with its top row y rows below the image's top row.
    const float x = 4.0f, y = 12.0f;
    f_0038aa30(a.addr(), holder.obj.addr(), gaddr(&w), fbits(x), StackArgs(sp(), {fbits(y)}).sp);
    s32 x0 = W, x1 = -1, top = -1, bottom = H;  // rows counted from the buffer start (bottom-up)
    for (s32 r = 0; r < H; r++)
        for (s32 c = 0; c < W; c++)
            if (px[r * W + c]) {
                x0 = std::min(x0, c);
                x1 = std::max(x1, c);
                top = std::max(top, r);
                bottom = std::min(bottom, r);
            }
    ASSERT_GE(x1, 0) << "something was drawn";
    // The scaler's bitmap box may hold one blank row or column at its edges.
    EXPECT_NEAR(x0, x + box[0], 1.0f);
    // The pen moves by the advances; the last glyph's bitmap ends its width after its pen x.
    float last_pen = x;
    for (size_t i = 0; i + 1 < text.size(); i++)
        last_pen += asf(lo32(vcall(a.addr(), 6, text[i], 0, 0, sp())));
    float last_box[4];
    f_0038875c(gaddr(last_box), a.addr(), text.back(), 0, sp());
    EXPECT_NEAR(x1 + 1, last_pen + last_box[2], 1.0f) << "ink right edge";
    EXPECT_LE(x1 + 1 - x0, box[2] + 1.0f) << "ink width within the measured extent";
    EXPECT_NEAR(H - 1 - top, y + box[1], 1.0f) << "ink top against the measured top";
    EXPECT_LE(top + 1 - bottom, box[3]) << "ink height within the measured height";
    EXPECT_GE(top + 1 - bottom, box[3] - 2.0f) << "ink height against the measured height";
    f_00048dc4(gaddr(&w), 0, 0, 0, sp());

    // Drawing at the image's edge stays inside its buffer.
    const u32 small = new_alpha_image(8, 8);
    ImageHolder edge(small);
    const std::u16string at = u"W";
    WString v{};
    f_00348210(gaddr(&v.alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(&v), gaddr(at.data()), gaddr(at.data()) + 2, 0, sp());
    for (float ex : {-6.0f, 5.0f})
        for (float ey : {-4.0f, 6.0f})
            f_0038aa30(a.addr(), edge.obj.addr(), gaddr(&v), fbits(ex), StackArgs(sp(), {fbits(ey)}).sp);
    f_00048dc4(gaddr(&v), 0, 0, 0, sp());
}

TEST(TextDrawing, StringsLongerThanTheGlyphBufferAreDrawnWhole) {
    Engine e;
    DirectHandle a(12.0f);
    std::u16string text(600, u'.');
    text[599] = u'I';
    WString w{};
    f_00348210(gaddr(&w.alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(&w), gaddr(text.data()), gaddr(text.data()) + 2 * u32(text.size()), 0, sp());
    const float width = asf(lo32(vcall(a.addr(), 7, gaddr(&w), 0, 0, sp())));
    const s32 W = s32(width) + 8, H = 24;
    const u32 image = new_alpha_image(W, H);
    ImageHolder holder(image);
    f_0038aa30(a.addr(), holder.obj.addr(), gaddr(&w), fbits(0.0f), StackArgs(sp(), {fbits(6.0f)}).sp);
    const u8* px = ptr<u8>(lo32(f_0036300c(image, 0, 0, 0, sp())));
    s32 last = -1;
    for (s32 r = 0; r < H; r++)
        for (s32 c = 0; c < W; c++)
            if (px[r * W + c]) last = std::max(last, c);
    EXPECT_GT(last, s32(width) - 6) << "the glyphs after the 256th unit are drawn too";
    f_00048dc4(gaddr(&w), 0, 0, 0, sp());
}

// A text-described face's shape record is never read as a bitmap (drawing used to copy the
// record's bytes as coverage): a shape with 16-bit values has no known meaning and draws nothing.
// Images set from outside are coverage bytes and are drawn, rows bottom-up.
TEST(TextDrawing, DescribedFaceDrawsPixelImagesButNotCurveShapes) {
    Engine e;
    fontwriter::TextFont font;
    font.family = "Stand-in Mono";
    font.size = 12;
    font.glyphs = {{1, 4, 3, 0, 3, 5}};
    font.chars = {{'A', 1}};
    font.shapes = {{1, {{0x11111111u, 2, 3, 4, 5, 6}}, {0x1234}}};
    const s32 W = 16, H = 16;
    const u32 image = new_alpha_image(W, H);
    u8* px = ptr<u8>(lo32(f_0036300c(image, 0, 0, 0, sp())));
    ImageHolder holder(image);
    WString w = wstring(u"A");
    auto draw = [&](dtest::TextFace& face) {
        std::memset(px, 0, size_t(W * H));
        FontHandle h{};
        h.vtable = gaddr(vt_FontHandle);
        h.face = face.addr();
        vcall(h.face, 13, gaddr(h.metrics), 0, 0, sp());
        f_0038aa30(gaddr(&h), holder.obj.addr(), gaddr(&w), fbits(2.0f), StackArgs(sp(), {fbits(4.0f)}).sp);
    };
    {
        dtest::TextFace face;
        ASSERT_EQ(face.read(font.build()), 1u);
        draw(face);
        EXPECT_EQ(std::count(px, px + W * H, 0), W * H) << "a curve shape has no pixels to copy";
    }
    {
        dtest::TextFace face;
        vcall(face.addr(), 9, 301, 1, 0, sp());
        ASSERT_EQ(face.read(font.build()), 1u);
        u8 pixels[12];
        for (u32 i = 0; i < 12; i++) pixels[i] = u8(10 + i);
        GlyphImageNode value{1, 0, gaddr(pixels), 0};
        u8 result[12];
        f_003932b4(gaddr(result), face.addr() + offsetof(DescribedFace, glyphImages), gaddr(&value), 0, sp());
        f_0039939c(face.addr(), 1, gaddr(pixels), 0, sp());
        draw(face);
        // Rows 9 to 11 from the buffer start, columns 2 to 5: the glyph's top row is the highest.
        for (s32 r = 0; r < H; r++)
            for (s32 c = 0; c < W; c++) {
                const bool inside = r >= 9 && r < 12 && c >= 2 && c < 6;
                const u8 want = inside ? pixels[(2 - (r - 9)) * 4 + (c - 2)] : 0;
                EXPECT_EQ(px[r * W + c], want) << "row " << r << " column " << c;
            }
        face.destroy();
    }
    f_00048dc4(gaddr(&w), 0, 0, 0, sp());
}

// Kind-4 glyph shapes as the writer makes them: a square of straight pieces, a circle of four
// cubics, and shapes without a drawable meaning (a coordinate that is not a number, 16-bit values
// beside the records, no records at all, a box wider than any glyph). Glyph boxes are 8 x 8 with their
// top-left corner at (1, 8) from the origin, so glyph point (x, y) lies in column x - 1 and row 8 - y.
fontwriter::TextFont shape_font() {
    using fontwriter::curve;
    using fontwriter::line;
    fontwriter::TextFont font;
    font.family = "Stand-in Shapes";
    font.size = 8;
    for (u16 g = 1; g <= 6; g++) {
        font.glyphs.push_back({g, 8, 8, 1, 8, 10});
        font.chars.push_back({u16('A' + g - 1), g});
    }
    font.shapes.push_back({1, {line(2, 1, 7, 1), line(7, 1, 7, 6), line(7, 6, 2, 6), line(2, 6, 2, 1)}, {}});
    const float k = 3 * 0.5523f;  // circle of radius 3 about (5, 4)
    font.shapes.push_back({2,
                           {curve(8, 4 + k, 5 + k, 7, 5, 7), curve(5 - k, 7, 2, 4 + k, 2, 4),
                            curve(2, 4 - k, 5 - k, 1, 5, 1), curve(5 + k, 1, 8, 4 - k, 8, 4)},
                           {}});
    font.shapes.push_back({3, {line(2, 1, 7, 1), curve(7, 6, std::nanf(""), 6, 2, 6), line(2, 6, 2, 1)}, {}});
    font.shapes.push_back({4, {line(2, 1, 7, 1), line(7, 1, 7, 6), line(7, 6, 2, 1)}, {3}});
    font.shapes.push_back({5, {}, {}});
    font.glyphs.push_back({7, 3000, 8, 1, 8, 10});  // a box wider than any glyph
    font.chars.push_back({u16('G'), 7});
    font.shapes.push_back({7, {line(2, 1, 7, 1), line(7, 1, 7, 6), line(7, 6, 2, 1)}, {}});
    return font;
}

TEST(TextDrawing, DescribedFaceFillsTheCurvesOfItsShapes) {
    ftest::ensure_environment();
    dtest::TextFace face;
    ASSERT_EQ(face.read(shape_font().build()), 1u);
    auto render = [&](u32 glyph) {
        u32 bitmap = 0;
        const u32 pen = fbits(0.0f);
        const u32 ok = lo32(vcall(face.addr(), 22, gaddr(&bitmap), glyph, 0, StackArgs(sp(), {pen, pen}).sp));
        return ok ? bitmap : 0u;
    };
    // The square: columns 1 to 5 of rows 2 to 6, whole pixels.
    const u32 square = render(1);
    ASSERT_NE(square, 0u);
    const GlyphBitmap& b = ref<GlyphBitmap>(square);
    EXPECT_EQ(b.width, 8u);
    EXPECT_EQ(b.rows, 8u);
    EXPECT_EQ(b.format, 8u);
    EXPECT_EQ(b.stride, 8u);
    EXPECT_EQ(b.metrics.advance, 10.0f);
    ASSERT_NE(b.pixels, 0u);
    for (u32 r = 0; r < 8; r++)
        for (u32 c = 0; c < 8; c++) {
            const bool inside = r >= 2 && r <= 6 && c >= 1 && c <= 5;
            EXPECT_EQ(ref<u8>(b.pixels + 8 * r + c), inside ? 255 : 0) << "row " << r << " column " << c;
        }
    // The circle: its area and its symmetry about its centre, the corner of rows and columns 3
    // and 4.
    const u32 circle = render(2);
    ASSERT_NE(circle, 0u);
    const GlyphBitmap& o = ref<GlyphBitmap>(circle);
    ASSERT_NE(o.pixels, 0u);
    double area = 0;
    for (u32 i = 0; i < 64; i++) area += ref<u8>(o.pixels + i) / 255.0;
    EXPECT_NEAR(area, 3.14159 * 9, 0.6);
    EXPECT_EQ(ref<u8>(o.pixels + 8 * 3 + 3), 255) << "the centre is inside";
    EXPECT_EQ(ref<u8>(o.pixels), 0) << "the corner is outside";
    for (u32 r = 0; r < 8; r++)
        for (u32 c = 0; c < 8; c++)
            EXPECT_NEAR(ref<u8>(o.pixels + 8 * r + c), ref<u8>(o.pixels + 8 * (7 - r) + (7 - c)), 3);
    // Without a drawable meaning: the metrics and advance stay, no pixels.
    for (u32 glyph : {3u, 4u, 5u, 7u}) {
        SCOPED_TRACE(glyph);
        const u32 none = render(glyph);
        ASSERT_NE(none, 0u);
        const GlyphBitmap& n = ref<GlyphBitmap>(none);
        EXPECT_EQ(n.pixels, 0u);
        EXPECT_EQ(n.width, glyph == 7 ? 3000u : 8u);
        EXPECT_EQ(n.metrics.advance, 10.0f);
    }
    EXPECT_EQ(render(6), 0u) << "a glyph without a shape has no image";
}

// Drawing a string of them: each glyph at the pen, the pen moved by each glyph's advance, the
// glyphs without a drawable shape leaving their place empty.
TEST(TextDrawing, DescribedFaceStringsAdvanceOverEveryGlyph) {
    Engine e;
    const s32 W = 40, H = 16;
    const u32 image = new_alpha_image(W, H);
    u8* px = ptr<u8>(lo32(f_0036300c(image, 0, 0, 0, sp())));
    std::memset(px, 0, size_t(W * H));
    ImageHolder holder(image);
    dtest::TextFace face;
    ASSERT_EQ(face.read(shape_font().build()), 1u);
    FontHandle h{};
    h.vtable = gaddr(vt_FontHandle);
    h.face = face.addr();
    vcall(h.face, 13, gaddr(h.metrics), 0, 0, sp());
    WString w = wstring(u"ACDA");
    f_0038aa30(gaddr(&h), holder.obj.addr(), gaddr(&w), fbits(2.0f), StackArgs(sp(), {fbits(4.0f)}).sp);
    // Glyph row k lands in image row H - 4 - 8 + (7 - k): rows 2 to 6 in image rows 5 to 9; the
    // squares start at pens 2 and 32, their columns 1 to 5 in image columns pen + 1 to pen + 5.
    for (s32 r = 0; r < H; r++)
        for (s32 c = 0; c < W; c++) {
            const bool inside = r >= 5 && r <= 9 && ((c >= 3 && c <= 7) || (c >= 33 && c <= 37));
            EXPECT_EQ(px[r * W + c], inside ? 255 : 0) << "row " << r << " column " << c;
        }
    f_00048dc4(gaddr(&w), 0, 0, 0, sp());
}

}  // namespace
