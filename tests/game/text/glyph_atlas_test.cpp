// The glyph atlas: settings, packing into columns and rows, adding pages, glyph insertion, lookup,
// removal and page reset, page reference counts, and the GL page uploads (exact GL call logs,
// the state they put back, uploads asked for off the GL thread).
#include "game/text/glyph_atlas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "../gldevice/gl_device_test_util.h"
#include "text_test_util.h"

namespace {

using namespace textengine;
using ttest::sp;

// Whether a GL log line matches a pattern in which "*" stands for one pointer argument.
bool matches(const std::string& line, const std::string& pattern) {
    size_t i = 0, j = 0;
    while (j < pattern.size()) {
        if (pattern[j] == '*') {
            while (i < line.size() && line[i] != ',' && line[i] != ')') i++;
            j++;
        } else {
            if (i >= line.size() || line[i] != pattern[j]) return false;
            i++, j++;
        }
    }
    return i == line.size();
}
void expect_log(const std::vector<std::string>& lines, const std::vector<std::string>& patterns) {
    ASSERT_EQ(lines.size(), patterns.size()) << testing::PrintToString(lines);
    for (size_t k = 0; k < lines.size(); k++)
        EXPECT_TRUE(matches(lines[k], patterns[k])) << k << ": " << lines[k];
}

// The calls of a page upload when GL reports every capability off (the log backend's answers).
std::vector<std::string> upload_lines(u32 texture, u32 size, u32 pixels) {
    const std::string t = std::to_string(texture), s = std::to_string(size);
    return {"glIsEnabled(2884)",
            "glIsEnabled(3042)",
            "glIsEnabled(2929)",
            "glGetIntegerv(3041, *)",
            "glGetIntegerv(3040, *)",
            "glIsEnabled(3553)",
            "glGetIntegerv(32873, *)",
            "glDisable(2884)",
            "glDisable(2929)",
            "glEnable(3553)",
            "glEnable(3042)",
            "glBlendFunc(770, 771)",
            "glBindTexture(3553, " + t + ")",
            "glTexImage2D(3553, 0, 6408, " + s + ", " + s + ", 0, 6408, 5121, " +
                gltest::pstr(ptr<void>(pixels)) + ")",
            "glBindTexture(3553, 0)",
            "glDisable(3553)",
            "glDisable(3042)",
            "glBlendFunc(0, 0)"};
}

struct Placed {
    u32 page;
    s32 x, y;
};

class Atlas : public gldtest::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        ftest::ensure_environment();
        f_003cc37c(gaddr(&backend_), 0, 0, 0, sp());
        f_0038cc58(atlas(), alloc_.addr(), 0, 0, sp());
        take_lines();
    }
    void TearDown() override {
        f_0038c900(atlas(), 0, 0, 0, sp());
        GlDeviceTest::TearDown();
    }
    u32 atlas() { return gaddr(storage_); }
    GlGlyphAtlas& a() { return ref<GlGlyphAtlas>(atlas()); }
    u32 gl() { return gaddr(&backend_) + GL_IFACE_OFFSET; }
    void set(u32 id, s32 value) { f_0038cf9c(atlas(), id, u32(value), 0, sp()); }
    u32 take(u32 max_pages, u32 pages) { return lo32(f_0038f290(atlas(), max_pages, pages, 0, sp())); }
    u32 drop() { return lo32(f_00390db4(atlas(), 0, 0, 0, sp())); }
    Placed room(s32 w, s32 h) {
        Placed p{0, -1, -1};
        p.page = lo32(f_00392a68(atlas(), u32(w), u32(h), gaddr(&p.x), StackArgs(sp(), {gaddr(&p.y)}).sp));
        return p;
    }
    u32 insert(u32 owner, u32 glyph, const std::vector<u8>& pixels, s32 w, s32 h, s32 pitch, s32 format,
               AtlasEntry* out) {
        return lo32(f_0039396c(atlas(), owner, glyph, gaddr(pixels.data()),
                               StackArgs(sp(), {u32(w), u32(h), u32(pitch), u32(format), gaddr(out)}).sp));
    }
    bool lookup(u32 owner, u32 glyph, AtlasEntry* out) {
        return lo32(f_00392360(atlas(), owner, glyph, gaddr(out), sp())) != 0;
    }
    u32 unmap(u32 page) { return lo32(vcall(atlas(), ATLAS_UNMAP, page, 0, 0, sp())); }
    u32 count() { return page_count(atlas()); }
    u32 page(u32 i) { return page_at(atlas(), i); }

    ktest::CountingAllocator alloc_;
    GlFunctionTableBackend backend_{};
    alignas(8) u8 storage_[sizeof(GlGlyphAtlas)];
};

TEST_F(Atlas, ConstructionAndSettings) {
    EXPECT_EQ(a().base.vtable, gaddr(vt_GlGlyphAtlas));
    EXPECT_EQ(a().base.allocator, alloc_.addr());
    EXPECT_EQ(a().base.glyphs.alloc[0], alloc_.addr());
    EXPECT_EQ(a().storeFormat, 33);
    EXPECT_EQ(a().base.maxPages, 4);
    EXPECT_EQ(a().base.padding, 1);
    const s32 widths[8] = {4, 8, 12, 12, 16, 16, 20, 20};
    for (int i = 0; i < 8; i++) EXPECT_EQ(a().base.columnWidth[i], widths[i]) << i;

    struct Case {
        u32 id;
        s32 value;
        s32 GlyphAtlas::*field;
        s32 expected;
    } cases[] = {
        {0, 256, &GlyphAtlas::pageSize, 256},  {1, 33, &GlyphAtlas::pageFormat, 33},
        {4, 3, &GlyphAtlas::padding, 3},       {4, -5, &GlyphAtlas::padding, 0},
        {99, 5, &GlyphAtlas::columnCount, 5},  {99, 33, &GlyphAtlas::columnCount, 5},
        {99, -1, &GlyphAtlas::columnCount, 5}, {99, 32, &GlyphAtlas::columnCount, 32},
        {50, 7, &GlyphAtlas::pageSize, 256},
    };
    for (const Case& c : cases) {
        set(c.id, c.value);
        EXPECT_EQ(a().base.*c.field, c.expected) << c.id << " = " << c.value;
    }
    set(2, 1);
    set(3, 1);
    EXPECT_EQ(a().base.addPages, 1);
    EXPECT_EQ(a().base.setting3, 1);
    set(131, 9);
    EXPECT_EQ(a().base.columnWidth[31], 9);
    // Ids past the last column are refused: the bytes after the widths stay as they were.
    const GlyphAtlas before = a().base;
    for (u32 id : {132u, 150u, 199u, 200u, 1000u}) set(id, 0x7F7F7F7F);
    EXPECT_EQ(std::memcmp(&before, &a().base, sizeof before), 0);
}

// Fixed columns take a glyph only when strictly wider; the free area fills rows left to right with
// 4-aligned cursors after padding; a glyph that cannot fit gets no room.
TEST_F(Atlas, PackingFillsColumnsThenRows) {
    take(1, 1);
    ASSERT_EQ(count(), 1u);
    const u32 p = page(0);
    EXPECT_EQ(ref<AtlasPage>(p).size, 512);
    EXPECT_EQ(ref<AtlasPage>(p).rowX, 108);
    struct Step {
        s32 w, h;
        s32 x, y;  // -1: no room
    } steps[] = {
        {4, 10, 4, 0},       // column 0 is exactly 4 wide: column 1
        {4, 10, 4, 12},      // column 1 again, below align(10 + 1)
        {8, 5, 12, 0},       // column 2
        {20, 30, 108, 0},    // no column is wider than 20: the free area
        {19, 7, 68, 0},      // column 6
        {21, 5, 132, 0},     // same row, x = align(108 + 20 + 1)
        {404, 3, 108, 32},   // does not fit the row: a new row at align(0 + 30 + 1)
        {405, 1, -1, -1},    // wider than the free area
        {30, 500, -1, -1},   // taller than what is left below the row
        {30, 470, 108, 36},  // new row at align(32 + 3 + 1)
        {30, 10, 140, 36},
    };
    for (const Step& s : steps) {
        const Placed r = room(s.w, s.h);
        if (s.x < 0) {
            EXPECT_EQ(r.page, 0u) << s.w << "x" << s.h;
        } else {
            EXPECT_EQ(r.page, p) << s.w << "x" << s.h;
            EXPECT_EQ(r.x, s.x) << s.w << "x" << s.h;
            EXPECT_EQ(r.y, s.y) << s.w << "x" << s.h;
        }
    }
    EXPECT_EQ(count(), 1u);
}

TEST_F(Atlas, FreeAreaWithoutColumnsAlignsAfterPadding) {
    set(99, 0);
    take(1, 1);
    EXPECT_EQ(room(10, 4).x, 0);
    EXPECT_EQ(room(7, 4).x, 12);
    EXPECT_EQ(room(7, 4).x, 20);
}

// A full page gets a second one only when adding is allowed and the maximum is not reached.
TEST_F(Atlas, PagesAreAddedOnlyWhenAllowedAndBelowTheMaximum) {
    set(0, 64);
    set(99, 0);
    set(4, 0);
    take(2, 1);
    ASSERT_EQ(count(), 1u);
    EXPECT_EQ(room(64, 64).page, page(0));
    EXPECT_EQ(room(8, 8).page, 0u) << "adding pages is off";
    EXPECT_EQ(count(), 1u);
    set(2, 1);
    const Placed second = room(8, 8);
    ASSERT_EQ(count(), 2u);
    EXPECT_EQ(second.page, page(1));
    EXPECT_EQ(ref<AtlasPage>(page(1)).size, 64);
    EXPECT_EQ(ref<AtlasPage>(page(1)).generation, 1);
    EXPECT_EQ(room(64, 64).page, 0u) << "the maximum of two pages is reached";
    EXPECT_EQ(count(), 2u);
    // A page size below 64 becomes 64 on a page handed in.
    const u32 own = lo32(f_0027e8e8(sizeof(AtlasPage), 0, 0, 0, sp()));
    f_00391774(own, 0, 0, 0, sp());
    ref<AtlasPage>(own).size = 16;
    EXPECT_EQ(lo32(f_003998a4(atlas(), own, 0, 0, sp())), own);
    EXPECT_EQ(ref<AtlasPage>(own).size, 64);
    EXPECT_EQ(ref<AtlasPage>(own).refCount, 1);
    EXPECT_EQ(ref<AtlasPage>(own).usable, 0) << "a page handed in keeps its own pixels";
    EXPECT_EQ(lo32(f_003998a4(atlas(), own, 0, 0, sp())), own) << "already listed";
    EXPECT_EQ(count(), 3u);
    drop();
    f_0027e660(own, 0, 0, 0, sp());
}

// The page list grows as pages come (from the atlas's own room to a block, then twice as large
// past each fill): every page made before a growth is still listed, in order, after it.
TEST_F(Atlas, EveryPageIsListedPastEachGrowthOfThePageList) {
    set(0, 64);
    set(99, 0);
    set(4, 0);
    set(2, 1);
    take(9, 1);
    ASSERT_EQ(room(64, 64).page, page(0)) << "the first page, filled";
    std::vector<u32> made = {page(0)};
    for (u32 n = 2; n <= 9; n++) {
        ASSERT_NE(room(64, 64).page, 0u) << "page " << n;
        ASSERT_EQ(count(), n);
        made.push_back(page(n - 1));
        for (u32 i = 0; i < n; i++) EXPECT_EQ(page(i), made[i]) << i << " of " << n;
        EXPECT_EQ(ref<AtlasPage>(made.back()).size, 64);
    }
    EXPECT_EQ(room(64, 64).page, 0u) << "the maximum of nine pages is reached";
    EXPECT_EQ(count(), 9u);
    EXPECT_EQ(std::set<u32>(made.begin(), made.end()).size(), 9u);
    EXPECT_EQ(drop(), 0u);
    EXPECT_EQ(count(), 0u);
    f_0039814c(atlas(), 0, 0, 0, sp());
    EXPECT_EQ(alloc_.live.load(), 0) << "pages, stores and the grown list all went back";
    f_0038cc58(atlas(), alloc_.addr(), 0, 0, sp());
}

// A page whose pixel buffer would not fit the address space is not made, and nothing is kept.
TEST_F(Atlas, APageTooLargeForMemoryIsNotMade) {
    set(0, 40000);
    take(1, 1);
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(alloc_.live.load(), 0);
}

// Inserted glyphs land in the page as white with their coverage as alpha, are found by (owner,
// glyph), and leave the table with their owner or their page.
TEST_F(Atlas, GlyphsAreFoundUntilTheirOwnerOrPageGoes) {
    take(1, 1);
    const u32 p = page(0);
    const std::vector<u8> glyph = {0x10, 0x80, 0xFF, 0x00, 0x40, 0x20};  // 3 x 2, pitch 3
    AtlasEntry e{};
    ASSERT_EQ(insert(0xA000, 5, glyph, 3, 2, 3, PIXELS_COVERAGE, &e), 1u);
    EXPECT_EQ(e.page, p);
    // 3 wide: column 0 (4 > 3) at x = 0, y = 0.
    const float s = 1.0f / 512.0f;
    EXPECT_FLOAT_EQ(e.x0, 0.0f);
    EXPECT_FLOAT_EQ(e.y0, 0.0f);
    EXPECT_FLOAT_EQ(e.x1, 3 * s);
    EXPECT_FLOAT_EQ(e.y1, 2 * s);
    const AtlasPage& pg = ref<AtlasPage>(p);
    ASSERT_NE(pg.pixels, 0u) << "the page stays mapped until the caller unmaps it";
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(ref<u32>(pg.pixels + u32(r * pg.pitch) + 4 * u32(c)), 0xFFFFFF00u | glyph[3 * r + c]);
    EXPECT_EQ(unmap(p), 1u);
    EXPECT_EQ(unmap(p), 0u) << "not mapped any more";

    AtlasEntry other{};
    ASSERT_EQ(insert(0xB000, 5, glyph, 3, 2, 3, PIXELS_COVERAGE, &other), 1u);
    unmap(p);
    AtlasEntry found{};
    EXPECT_TRUE(lookup(0xA000, 5, &found));
    EXPECT_EQ(std::memcmp(&found, &e, sizeof e), 0);
    EXPECT_FALSE(lookup(0xA000, 6, &found));
    EXPECT_EQ(a().base.glyphs.elementCount, 2u);

    vcall(atlas(), ATLAS_REMOVE_OWNER, 0xA000, 0, 0, sp());
    EXPECT_FALSE(lookup(0xA000, 5, &found));
    EXPECT_TRUE(lookup(0xB000, 5, &found));
    EXPECT_EQ(a().base.glyphs.elementCount, 1u);

    EXPECT_EQ(lo32(f_003921a0(atlas(), p, 0, 0, sp())), 1u);
    EXPECT_FALSE(lookup(0xB000, 5, &found));
    EXPECT_EQ(pg.generation, 2);
    EXPECT_EQ(a().base.glyphs.elementCount, 0u);
    EXPECT_EQ(ref<u32>(ref<GlPageStore>(pg.store).pixels), 0u) << "the image is cleared";
    EXPECT_EQ(room(3, 2).y, 0) << "packing starts again";

    // Storing an entry by hand replaces the earlier one of its key.
    AtlasEntry manual{p, 0.25f, 0.5f, 0.75f, 1.0f};
    vcall(atlas(), ATLAS_STORE, 0xC000, 9, gaddr(&manual), sp());
    manual.x0 = 0.125f;
    vcall(atlas(), ATLAS_STORE, 0xC000, 9, gaddr(&manual), sp());
    EXPECT_TRUE(lookup(0xC000, 9, &found));
    EXPECT_EQ(found.x0, 0.125f);
    EXPECT_EQ(a().base.glyphs.elementCount, 1u);
}

TEST_F(Atlas, LastUseFreesEverythingItMade) {
    set(2, 1);
    take(3, 2);
    EXPECT_EQ(take(3, 2), 2u) << "a second use makes no pages";
    EXPECT_EQ(count(), 2u);
    const std::vector<u8> glyph(16, 0xFF);
    AtlasEntry e{};
    for (u32 g = 0; g < 40; g++) {
        ASSERT_EQ(insert(1, g, glyph, 4, 4, 4, PIXELS_COVERAGE, &e), 1u);
        unmap(e.page);
    }
    EXPECT_GT(alloc_.live.load(), 0);
    EXPECT_EQ(drop(), 1u);
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(drop(), 0u);
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(drop(), 0u) << "no use left to drop";
    f_0039814c(atlas(), 0, 0, 0, sp());
    EXPECT_EQ(alloc_.live.load(), 0) << "pages, stores, glyph nodes and buckets all went back";
    f_0038cc58(atlas(), alloc_.addr(), 0, 0, sp());
}

// The engine's use: one page, uploaded once when it is made (cleared), once per flush of inserted
// glyphs, and its texture deleted with the last use.
TEST_F(Atlas, GlPagesUploadWholeOnUnmapAndDeleteTheirTexture) {
    f_0038c780(atlas(), gl(), 0, 0, sp());
    take(1, 1);
    const u32 p = page(0);
    const GlPageStore& store = ref<GlPageStore>(ref<AtlasPage>(p).store);
    EXPECT_EQ(store.texture, 1u);
    std::vector<std::string> expected = {"glGenTextures(1, *)"};
    for (const auto& l : upload_lines(1, 512, store.pixels)) expected.push_back(l);
    expect_log(take_lines(), expected);
    EXPECT_EQ(ref<AtlasPage>(p).format, 33);

    const std::vector<u8> glyph(6, 0x80);
    AtlasEntry e{};
    ASSERT_EQ(insert(7, 1, glyph, 3, 2, 3, PIXELS_COVERAGE, &e), 1u);
    ASSERT_EQ(insert(7, 2, glyph, 3, 2, 3, PIXELS_COVERAGE, &e), 1u);
    EXPECT_TRUE(take_lines().empty()) << "nothing reaches GL before the unmap";
    EXPECT_EQ(unmap(p), 1u);
    expect_log(take_lines(), upload_lines(1, 512, store.pixels));

    drop();
    expect_log(take_lines(), {"glDeleteTextures(1, *)"});
}

// Room is freed only by resetting a page: a full page refuses glyphs without a GL call; the reset
// uploads the cleared page and the next glyph goes where the first one was.
TEST_F(Atlas, ResettingAFullPageUploadsItClearedAndMakesRoom) {
    set(0, 64);
    set(99, 0);
    set(4, 0);
    f_0038c780(atlas(), gl(), 0, 0, sp());
    take(1, 1);
    const u32 p = page(0);
    const u32 pixels = ref<GlPageStore>(ref<AtlasPage>(p).store).pixels;
    take_lines();
    const std::vector<u8> full(64 * 64, 0xFF), small(16, 0x40);
    AtlasEntry e{};
    ASSERT_EQ(insert(1, 1, full, 64, 64, 64, PIXELS_COVERAGE, &e), 1u);
    EXPECT_EQ(unmap(p), 1u);
    expect_log(take_lines(), upload_lines(1, 64, pixels));
    EXPECT_EQ(insert(1, 2, small, 4, 4, 4, PIXELS_COVERAGE, &e), 0u);
    EXPECT_TRUE(take_lines().empty());
    EXPECT_EQ(ref<AtlasPage>(p).pixels, 0u) << "a refused glyph leaves the page unmapped";

    EXPECT_EQ(lo32(f_003921a0(atlas(), p, 0, 0, sp())), 1u);
    expect_log(take_lines(), upload_lines(1, 64, pixels));
    for (u32 i = 0; i < 64 * 64; i++) ASSERT_EQ(ref<u32>(pixels + 4 * i), 0u) << "pixel " << i;
    EXPECT_FALSE(lookup(1, 1, &e));
    ASSERT_EQ(insert(1, 2, small, 4, 4, 4, PIXELS_COVERAGE, &e), 1u);
    EXPECT_EQ(e.x0, 0.0f);
    EXPECT_EQ(e.y0, 0.0f);
    unmap(p);
}

// The engine's start takes the atlas's one use: one 512-pixel page of format 33, its texture made
// and the cleared page uploaded; the shutdown deletes the texture. (In a child: the start points
// the font scaler's memory at the game heap for the rest of the process.)
TEST_F(Atlas, EngineStartMakesAndUploadsOnePageAndShutdownDeletesIt) {
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        alignas(8) static u8 block[sizeof(TextEngine)];
        const u32 engine = gaddr(block);
        f_0038c5e0(engine, 0, 0, 0, sp());
        take_lines();
        f_0038c338(engine, alloc_.addr(), gl(), 33, sp());
        const u32 at = engine + offsetof(TextEngine, atlas);
        const u32 page = page_at(at, 0);
        auto fail = [](const std::string& why) {
            std::fprintf(stderr, "%s\n", why.c_str());
            std::exit(1);
        };
        if (page_count(at) != 1 || ref<AtlasPage>(page).size != 512 || ref<AtlasPage>(page).format != 33)
            fail("the engine's page");
        std::vector<std::string> expected = {"glGenTextures(1, *)"};
        for (const auto& l : upload_lines(1, 512, ref<GlPageStore>(ref<AtlasPage>(page).store).pixels))
            expected.push_back(l);
        const std::vector<std::string> lines = take_lines();
        if (lines.size() != expected.size()) fail("start: " + testing::PrintToString(lines));
        for (size_t k = 0; k < lines.size(); k++)
            if (!matches(lines[k], expected[k])) fail("start line " + lines[k]);
        f_0038c1c8(engine, 0, 0, 0, sp());
        const auto end = take_lines();
        if (end.size() != 1 || !matches(end[0], "glDeleteTextures(1, *)"))
            fail("shutdown: " + testing::PrintToString(end));
        if (page_count(at) != 0) fail("pages left after the shutdown");
        std::exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
}

// A GL interface that records its calls and answers state queries from a table.
struct RecordingGl {
    static std::vector<std::string>& calls() {
        static std::vector<std::string> c;
        return c;
    }
    static std::map<u32, u32>& state() {
        static std::map<u32, u32> s;
        return s;
    }
    static std::string args(std::initializer_list<u32> v) {
        std::string s;
        for (u32 x : v) s += (s.empty() ? "" : ", ") + std::to_string(x);
        return s;
    }
    static u64 bind(u32, u32 t, u32 n, u32, u32) { return calls().push_back("bind " + args({t, n})), 0; }
    static u64 blend(u32, u32 s, u32 d, u32, u32) { return calls().push_back("blend " + args({s, d})), 0; }
    static u64 del(u32, u32 n, u32 names, u32, u32) {
        return calls().push_back("delete " + args({n, ref<u32>(names)})), 0;
    }
    static u64 disable(u32, u32 c, u32, u32, u32) { return calls().push_back("disable " + args({c})), 0; }
    static u64 enable(u32, u32 c, u32, u32, u32) { return calls().push_back("enable " + args({c})), 0; }
    static u64 gen(u32, u32 n, u32 names, u32, u32) {
        ref<u32>(names) = 42;
        return calls().push_back("gen " + args({n})), 0;
    }
    static u64 get(u32, u32 name, u32 out, u32, u32) {
        ref<u32>(out) = state()[name];
        return calls().push_back("get " + args({name})), 0;
    }
    static u64 is(u32, u32 cap, u32, u32, u32) {
        calls().push_back("is " + args({cap}));
        return state()[cap];
    }
    static u64 image(u32, u32 target, u32 level, u32 format, u32 sp) {
        calls().push_back("image " + args({target, level, format, ref<u32>(sp), ref<u32>(sp + 4)}));
        return 0;
    }
    static u64 other(u32, u32, u32, u32, u32) { return calls().push_back("other"), 0; }

    u32 vtable = 0;
    std::vector<u32> table;
    RecordingGl() {
        table.assign(140, ktest::stub_of("gl_other", other));
        table[43] = ktest::stub_of("gl_bind", bind);
        table[44] = ktest::stub_of("gl_blend", blend);
        table[63] = ktest::stub_of("gl_delete", del);
        table[67] = ktest::stub_of("gl_disable", disable);
        table[71] = ktest::stub_of("gl_enable", enable);
        table[80] = ktest::stub_of("gl_gen", gen);
        table[86] = ktest::stub_of("gl_get", get);
        table[97] = ktest::stub_of("gl_is", is);
        table[137] = ktest::stub_of("gl_image", image);
        vtable = gaddr(table.data());
        calls().clear();
        state().clear();
    }
    u32 addr() { return gaddr(this); }
};

// The upload leaves culling, depth testing, blending, its factors, 2D texturing and the bound
// texture as it found them.
TEST_F(Atlas, UploadPutsBackTheStateItChanged) {
    RecordingGl rgl;
    rgl.state() = {{0x0B44, 1}, {0x0BE2, 0}, {0x0B71, 1}, {0x0BE1, 1}, {0x0BE0, 0}, {0x0DE1, 1}, {0x8069, 9}};
    set(0, 64);
    f_0038c780(atlas(), rgl.addr(), 0, 0, sp());
    take(1, 1);
    const std::vector<std::string> expected = {
        "gen 1",        "is 2884",     "is 3042",        "is 2929",       "get 3041",
        "get 3040",     "is 3553",     "get 32873",      "disable 2884",  "disable 2929",
        "enable 3553",  "enable 3042", "blend 770, 771", "bind 3553, 42", "image 3553, 0, 6408, 64, 64",
        "bind 3553, 9", "enable 2884", "enable 2929",    "disable 3042",  "blend 1, 0"};
    EXPECT_EQ(rgl.calls(), expected);
    rgl.calls().clear();
    drop();
    EXPECT_EQ(rgl.calls(), (std::vector<std::string>{"delete 1, 42"}));
    f_0038c790(atlas(), 0, 0, 0, sp());
}

// A page unmapped on another thread is uploaded by the GL thread when it next uses the atlas.
TEST_F(Atlas, UnmapOffTheGlThreadLeavesTheUploadToTheGlThread) {
    set(0, 64);
    f_0038c780(atlas(), gl(), 0, 0, sp());
    take(1, 1);
    const u32 p = page(0);
    const u32 pixels = ref<GlPageStore>(ref<AtlasPage>(p).store).pixels;
    take_lines();
    std::thread worker([&] {
        const std::vector<u8> glyph(4, 0xFF);
        AtlasEntry e{};
        EXPECT_EQ(insert(3, 4, glyph, 2, 2, 2, PIXELS_COVERAGE, &e), 1u);
        EXPECT_EQ(unmap(p), 1u);
    });
    worker.join();
    EXPECT_TRUE(take_lines().empty()) << "no GL call from the worker";
    AtlasEntry found{};
    EXPECT_TRUE(lookup(3, 4, &found));
    expect_log(take_lines(), upload_lines(1, 64, pixels));
    EXPECT_TRUE(lookup(3, 4, &found));
    EXPECT_TRUE(take_lines().empty()) << "uploaded once";
}

// Removing an owner's glyphs (the registry's purge of a face) waits for the thread that holds the
// atlas with a mapped page.
TEST_F(Atlas, RemovingAnOwnerWaitsForTheMappingThread) {
    take(1, 1);
    const std::vector<u8> glyph(4, 0xFF);
    AtlasEntry e{};
    ASSERT_EQ(insert(5, 1, glyph, 2, 2, 2, PIXELS_COVERAGE, &e), 1u);  // the page stays mapped
    std::atomic<bool> removed{false};
    std::thread purge([&] {
        vcall(atlas(), ATLAS_REMOVE_OWNER, 5, 0, 0, sp());
        removed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(removed.load()) << "the purge ran while the page was mapped";
    EXPECT_TRUE(lookup(5, 1, &e));
    unmap(page(0));
    purge.join();
    EXPECT_TRUE(removed.load());
    EXPECT_FALSE(lookup(5, 1, &e));
}

// Pages: the last release destroys and frees a page through its allocator, once.
TEST(AtlasPages, ReleaseDestroysOnlyTheLastReferenceOfAnOwnedPage) {
    ftest::ensure_environment();
    ktest::CountingAllocator alloc;
    const u32 p = lo32(vcall(alloc.addr(), 2, sizeof(AtlasPage), 0, 0, sp()));
    f_00391774(p, 0, 0, 0, sp());
    EXPECT_EQ(ref<AtlasPage>(p).vtable, gaddr(vt_AtlasPage));
    EXPECT_EQ(ref<AtlasPage>(p).usable, 1);
    EXPECT_EQ(ref<AtlasPage>(p).scale, 1.0f);
    ref<AtlasPage>(p).allocator = alloc.addr();
    EXPECT_EQ(lo32(f_0038f27c(p, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_0038f27c(p, 0, 0, 0, sp())), 2u);
    EXPECT_EQ(lo32(f_0038f5b4(p, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(alloc.live.load(), 1);
    EXPECT_EQ(lo32(f_0038f5b4(p, 0, 0, 0, sp())), 0u);
    EXPECT_EQ(alloc.live.load(), 0);

    // Without an allocator the page outlives its last reference.
    alignas(8) u8 local[sizeof(AtlasPage)];
    f_00391774(gaddr(local), 0, 0, 0, sp());
    f_0038f27c(gaddr(local), 0, 0, 0, sp());
    EXPECT_EQ(lo32(f_0038f5b4(gaddr(local), 0, 0, 0, sp())), 0u);
    EXPECT_EQ(ref<AtlasPage>(gaddr(local)).vtable, gaddr(vt_AtlasPage));
}

// A described page's destructor gives back its word vector and frees a heap file name, never the
// inline buffer.
TEST(AtlasPages, DescribedPageDestructorFreesItsStorage) {
    ftest::ensure_environment();
    for (bool heap : {true, false}) {
        ktest::CountingAllocator words_alloc;
        alignas(8) static u8 block[576];
        const u32 p = gaddr(block);
        f_00391850(p, 0, 0, 0, sp());
        const u32 inline_buffer = p + 308;
        const u32 name = heap ? lo32(f_0027e8e8(40, 0, 0, 0, sp())) : inline_buffer;
        ref<u32>(p + 288) = name;
        ref<u32>(p + 292) = name + 10;
        ref<u32>(p + 296) = name + 40;
        ref<u32>(p + 304) = inline_buffer;
        AtlasPage& pg = ref<AtlasPage>(p);
        pg.wordsAllocator = words_alloc.addr();
        pg.wordsBegin = lo32(vcall(words_alloc.addr(), 2, 16, 0, 0, sp()));
        pg.wordsEnd = pg.wordsCap = pg.wordsBegin + 16;
        EXPECT_EQ(words_alloc.live.load(), 1);
        EXPECT_EQ(lo32(f_0039d4f4(p, 0, 0, 0, sp())), p);
        EXPECT_EQ(words_alloc.live.load(), 0) << heap;
        EXPECT_EQ(pg.vtable, gaddr(vt_AtlasPage)) << "the page's own destructor ran last";
    }
}

// The two further atlas classes: their destructors do the base destructor's work (the last use
// dropped, glyph nodes and buckets returned) and leave the base table behind; the deleting forms
// also give the atlas back to the global heap.
TEST(AtlasClasses, FurtherClassesDestroyLikeTheBase) {
    ftest::ensure_environment();
    using Fn = u64 (*)(u32, u32, u32, u32, u32);
    const std::pair<Fn, Fn> classes[] = {{f_00398254, f_003982a8}, {f_00398280, f_003982d8}};
    for (const auto& [destroy, destroy_and_free] : classes) {
        for (bool free_too : {false, true}) {
            SCOPED_TRACE(free_too);
            ktest::CountingAllocator alloc;
            const u32 block = lo32(f_0027e8e8(sizeof(GlyphAtlas), 0, 0, 0, sp()));
            ASSERT_NE(block, 0u);
            f_00393b2c(block, alloc.addr(), 0, 0, sp());
            EXPECT_EQ(lo32(f_0038f290(block, 1, 0, 0, sp())), 1u);
            AtlasEntry e{0, 0.25f, 0.5f, 0.75f, 1.0f};
            for (u32 g = 0; g < 5; g++) vcall(block, ATLAS_STORE, 0xA000, g, gaddr(&e), sp());
            EXPECT_GT(alloc.live.load(), 0);
            EXPECT_EQ(lo32((free_too ? destroy_and_free : destroy)(block, 0, 0, 0, sp())), block);
            EXPECT_EQ(alloc.live.load(), 0) << "glyph nodes and buckets went back";
            if (!free_too) {
                EXPECT_EQ(ref<GlyphAtlas>(block).vtable, gaddr(vt_GlyphAtlas));
                EXPECT_EQ(ref<GlyphAtlas>(block).uses, 0);
                f_0027e660(block, 0, 0, 0, sp());
            }
            // The block freed last is the one the heap hands out again for the same size.
            const u32 again = lo32(f_0027e8e8(sizeof(GlyphAtlas), 0, 0, 0, sp()));
            EXPECT_EQ(again, block);
            f_0027e660(again, 0, 0, 0, sp());
        }
    }
}

}  // namespace
