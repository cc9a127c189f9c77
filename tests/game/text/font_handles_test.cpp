// Font handles from font specifications (resolution, fallback chains, ids, the default
// specification, double-size mode), the font alias list, and text measured and drawn into an
// Image2D, compared with FreeType. Measuring and drawing render glyphs through the font scaler's
// render path: those tests skip while that path is not part of the build.
#include <cmath>
#include <map>

#include "../scene/scene_test_util.h"
#include "game/core/heap.h"
#include "game/core/kernel_types.h"
#include "text_test_util.h"

extern u32 vt_FontHandle[16];

namespace {

using namespace ttest;
using ttest::sp;

// The settings provider: base path, font directory, default specification, scale and mode.
struct Provider {
    ktest::FakeObject obj{"settings"};
    std::u16string base, dir, spec;
    float scale = 1.0f;
    bool double_size = false;
    Provider() {
        const std::string root = std::string(CV_STANDIN_FONTS);
        const std::string parent = root.substr(0, root.rfind('/') + 1);
        base = std::u16string(parent.begin(), parent.end());
        dir = u"fonts/";
        spec = u"standin_sans.ttf;standin_sans.ttc";
        obj.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 {
            switch (slot) {
                case 2:
                    return ret(gaddr(spec.c_str()));
                case 3:
                    return ret(gaddr(dir.c_str()));
                case 4:
                    return ret(fbits(scale));
                case 8:
                    return ret(gaddr(base.c_str()));
                case 10:
                    return ret(double_size ? 1 : 0);
                default:
                    return ret(0);
            }
        };
        f_003481ec(obj.addr(), 0, 0, 0, sp());
    }
    ~Provider() { f_003481ec(0, 0, 0, 0, sp()); }
};

// The engine as handles see it: its registry current, without the glyph atlas (built elsewhere).
struct Engine {
    alignas(8) u8 block[sizeof(TextEngine)] = {};
    Provider provider;
    u32 saved = 0;
    Engine() {
        scenetest::ensure_environment();
        ftest::ensure_environment();
        TextEngine& t = ref<TextEngine>(gaddr(block));
        t.allocator = g_default_allocator;
        f_00398b78(gaddr(&t.registry), g_default_allocator, 0, 0, sp());
        f_0038e690(gaddr(&t.registry), 0, 0, 0, sp());
        saved = g_kernel.text_engine;
        g_kernel.text_engine = gaddr(block);
    }
    ~Engine() {
        f_0038e690(0, 0, 0, 0, sp());
        f_0039dda4(gaddr(&ref<TextEngine>(gaddr(block)).registry), 0, 0, 0, sp());
        g_kernel.text_engine = saved;
    }
    FontRegistry& registry() { return ref<TextEngine>(gaddr(block)).registry; }
};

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

// A handle's set-up turns its path into 8-bit text through the system layer's UTF-8 conversion,
// which is not part of this build yet: construction is followed up to that point in a child.
TEST(FontHandles, ConstructionReachesThePathConversion) {
    Engine e;
    const cvtest::RunResult r = cvtest::run_in_child([] { Handle a(u"standin_sans.ttf", 12.0f); }, 120);
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("untranslated function 0x34d858"), std::string::npos) << r.err;
}

// A default whose later entry is missing used to send that entry's handle back to the whole
// default, and so on without end; now the default applies at the top level only and the chain's
// handles go on to their set-up.
TEST(FontHandles, DefaultSpecificationAppliesAtTheTopLevelOnly) {
    Engine e;
    e.provider.spec = u"nothere.ttf;alsomissing.ttf";
    const cvtest::RunResult r = cvtest::run_in_child([] { Handle a(u"missing.ttf", 12.0f); }, 120);
    EXPECT_EQ(r.status, 3) << "no endless recursion";
    EXPECT_NE(r.err.find("untranslated function 0x34d858"), std::string::npos) << r.err;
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
    f_00048dc4(gaddr(&s), 0, 0, 0, sp());
}

// ---- font alias list ----

WString wstring(const std::u16string& t) {
    WString w{};
    f_00348210(gaddr(&w.alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(&w), gaddr(t.data()), gaddr(t.data()) + 2 * u32(t.size()), 0, sp());
    return w;
}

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
// the set-up sets them (the set-up itself needs the UTF-8 path conversion).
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

TEST(TextMeasuring, AdvancesMatchFreeTypeForLatinGreekAndCyrillic) {
    REQUIRE_RENDER_PATH();
    Engine e;
    DirectHandle a(12.0f);
    FtFace ft(ttf_bytes(), 0, 12);
    const std::u16string text = u"Hamburgefonstiv Ωμέγα λόγος Жизнь ёлка e\u0301\u00AD\u200B";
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
    EXPECT_EQ(asf(lo32(vcall(a.addr(), 6, '\n', 0, 0, sp()))), 0.0f);
}

TEST(TextDrawing, InkStaysInsideTheMeasuredBoxAndTheImage) {
    REQUIRE_RENDER_PATH();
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
    ImageHolder holder(image);
    const float x = 4.0f, y = 12.0f;  // pen on the baseline, y counted from the bottom row
    f_0038aa30(a.addr(), holder.obj.addr(), gaddr(&w), fbits(x), StackArgs(sp(), {fbits(y)}).sp);
    const u8* px = ptr<u8>(lo32(f_0036300c(image, 0, 0, 0, sp())));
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
    EXPECT_NEAR(x1 + 1 - x0, box[2], 1.5f) << "ink width against the measured extent";
    EXPECT_NEAR(top + 1 - y, -box[1], 1.0f) << "ink top against the measured top";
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
    REQUIRE_RENDER_PATH();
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

}  // namespace
