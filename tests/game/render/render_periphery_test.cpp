// The small services beside the renderer: reading the rest of a stream (known and unknown size,
// short reads), the UTF-8 form of UTF-16 strings, node auxiliary records, the millisecond clock,
// image frames (divisors, texture coordinates, bad definitions, the images they count), the frame trim,
// screen transforms, which primitives reach the batch, and the edges of rectangle outlines and fills.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../scene/m3g_test_util.h"
#include "game/system/platform/frame_clock.h"
#include "game/system/text/wstring.h"
#include "render2d_test_util.h"
#include "tools/image_frames_writer.h"

namespace {

using namespace r2dtest;

struct ByteVector {
    u32 begin, end, cap;
};

// A stream of `bytes` whose size and position may be unknown and whose reads may stop short.
struct FakeStream {
    ktest::FakeObject obj{"stream"};
    std::string bytes;
    u32 position = 0;
    bool size_known = true;
    u32 short_after = ~0u;  // the stream ends early after this many bytes
    std::vector<u32> reads;

    FakeStream() {
        obj.hook = [this](u32 slot, u32 a, u32 b, u32, u32) -> u64 {
            if (slot == 2) return size_known ? u32(bytes.size()) : ~0u;
            if (slot == 4) return size_known ? position : ~0u;
            if (slot != 3) return 0;
            const u32 end = std::min<u32>(u32(bytes.size()), short_after);
            const u32 n = std::min(b, end > position ? end - position : 0u);
            if (n) std::memcpy(ptr<void>(a), bytes.data() + position, n);  // an empty vector has no storage
            position += n;
            reads.push_back(n);
            return n;
        };
    }
};

class StreamRead : public ::testing::Test {
protected:
    void SetUp() override { scenetest::ensure_environment(); }
    ByteVector v{};
    void TearDown() override {
        if (v.begin) f_0027e660(v.begin, 0, 0, 0, sp());
    }
    s32 read_rest(FakeStream& s) { return s32(lo32(f_0034d644(s.obj.addr(), gaddr(&v), 0, 0, sp()))); }
    std::string content() const { return v.begin ? std::string(ptr<char>(v.begin), v.end - v.begin) : ""; }
};

TEST_F(StreamRead, AStreamOfKnownSizeIsReadInOneRead) {
    FakeStream s;
    s.bytes = "0123456789";
    s.position = 3;
    EXPECT_EQ(read_rest(s), 7);
    EXPECT_EQ(content(), "3456789");
    EXPECT_EQ(s.reads, (std::vector<u32>{7}));
    EXPECT_EQ(v.cap - v.begin, 7u) << "exactly the room it needs";

    FakeStream at_end;
    at_end.bytes = "abc";
    at_end.position = 3;
    EXPECT_EQ(read_rest(at_end), 0);
    EXPECT_EQ(content(), "");
    EXPECT_EQ(at_end.reads, (std::vector<u32>{0}));
}

// The byte vector's capacity control: a wanted capacity above the size grows the room and keeps
// the bytes, one below cuts them, the size itself or -1 fits the room to them, 0 frees it all,
// and the room it already has changes nothing.
TEST_F(StreamRead, CapacityControlKeepsTheBytesThatFit) {
    const struct {
        u32 size, cap, want;
        u32 kept, room;
        bool same_block;
    } rows[] = {
        {5, 5, 9, 5, 9, false},   {5, 9, 9, 5, 9, true},   {5, 9, 6, 5, 6, false}, {5, 9, 5, 5, 5, false},
        {5, 9, ~0u, 5, 5, false}, {5, 9, 4, 4, 4, false},  {5, 9, 1, 1, 1, false}, {5, 9, 0, 0, 0, false},
        {5, 5, 5, 5, 5, true},    {5, 5, ~0u, 5, 5, true}, {0, 0, 3, 0, 3, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << r.size << " bytes in " << r.cap << ", " << s32(r.want) << " wanted");
        if (v.begin) f_0027e660(v.begin, 0, 0, 0, sp());
        v = {};
        if (r.cap) {
            v.begin = lo32(f_0027e8e8(r.cap, 0, 0, 0, sp()));
            for (u32 i = 0; i < r.size; i++) ptr<char>(v.begin)[i] = char('a' + i);
            v.end = v.begin + r.size;
            v.cap = v.begin + r.cap;
        }
        const u32 before = v.begin;
        f_0034d508(gaddr(&v), r.want, 0, 0, sp());
        EXPECT_EQ(v.end - v.begin, r.kept);
        EXPECT_EQ(v.cap - v.begin, r.room);
        EXPECT_EQ(content(), std::string("abcde").substr(0, r.kept));
        if (r.same_block) EXPECT_EQ(v.begin, before);
        if (!r.room) EXPECT_EQ(v.begin, 0u) << "no room: no block";
    }
}

TEST_F(StreamRead, AShortReadIsAFailureWithoutAZeroTail) {
    FakeStream s;
    s.bytes = std::string(100, 'x');
    s.short_after = 40;
    EXPECT_EQ(read_rest(s), -1);
    EXPECT_EQ(content(), std::string(40, 'x')) << "only the bytes that arrived";
}

TEST_F(StreamRead, AStreamOfUnknownSizeIsReadInBlocks) {
    const struct {
        u32 size;
        std::vector<u32> reads;
    } table[] = {{0, {0}}, {10, {10}}, {4096, {4096, 0}}, {5000, {4096, 904}}};
    for (const auto& row : table) {
        FakeStream s;
        s.size_known = false;
        s.bytes = std::string(row.size, 'q');
        v.end = v.begin;
        EXPECT_EQ(read_rest(s), s32(row.size));
        EXPECT_TRUE(content() == s.bytes) << row.size;
        EXPECT_EQ(s.reads, row.reads) << row.size;
    }
    // Bytes already held stay in front.
    v.end = v.begin;
    FakeStream s;
    s.size_known = false;
    s.bytes = "tail";
    EXPECT_EQ(read_rest(s), 4);
    EXPECT_EQ(content(), "tail");
    s.bytes = "more";
    s.position = 0;
    EXPECT_EQ(read_rest(s), 8);
    EXPECT_EQ(content(), "tailmore");
}

// ---- UTF-8 ----

TEST(Utf8Form, UnitsBecomeOneTwoOrThreeBytes) {
    scenetest::ensure_environment();
    const struct {
        std::u16string text;
        std::string utf8;
    } table[] = {
        {u"", ""},
        {u"plain", "plain"},
        {u"\u00e9\u4e2d", "\xc3\xa9\xe4\xb8\xad"},
        {u"\u007f\u0080\u07ff\u0800\uffff", "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"},
        {u"a\0b", "a"},  // the text ends at its first zero unit
    };
    for (const auto& row : table) {
        const std::u16string& t = row.text;
        WString w{gaddr(t.data()), gaddr(t.data() + t.size()), gaddr(t.data() + t.size() + 1), {0, 0}};
        ByteVector s{};
        f_0034d858(gaddr(&s), gaddr(&w), 0, 0, sp());
        EXPECT_EQ(std::string(ptr<char>(s.begin), s.end - s.begin), row.utf8);
        EXPECT_EQ(ref<u8>(s.end), 0) << "terminated";
        if (t.find(u'\0') == std::u16string::npos)
            EXPECT_EQ(lo32(f_0034d850(gaddr(&w), 0, 0, 0, sp())), row.utf8.size());
        f_001a842c(gaddr(&s), 0, 0, 0, sp());
    }
    // Surrogates are units of their own: three bytes each, lone or paired.
    for (const std::u16string& t : {std::u16string(u"\xd83d\xde00"), std::u16string(1, char16_t(0xdc00))}) {
        WString w{gaddr(t.data()), gaddr(t.data() + t.size()), gaddr(t.data() + t.size() + 1), {0, 0}};
        ByteVector s{};
        f_0034d858(gaddr(&s), gaddr(&w), 0, 0, sp());
        EXPECT_EQ(s.end - s.begin, 3 * t.size());
        f_001a842c(gaddr(&s), 0, 0, 0, sp());
    }
}

// ---- node auxiliary records ----

TEST(NodeAuxRecords, PairsGrowWithUnsetEntriesAndCopyWithFixups) {
    scenetest::ensure_environment();
    NodeRenderData rec{};
    f_00387140(gaddr(&rec), 0, 0, 0, sp());
    EXPECT_EQ(ref<SharedPtr>(gaddr(&rec)).obj, 0u);
    EXPECT_NE(ref<SharedPtr>(gaddr(&rec)).ctrl, 0u);
    const u32 p[2] = {7, 8};
    f_00387754(gaddr(&rec), 5, gaddr(p), 0, sp());
    auto pairs = [](const NodeRenderData& r) {
        std::vector<std::pair<u32, u32>> out;
        for (u32 a = r.links.begin; a < r.links.end; a += 8) out.push_back({ref<u32>(a), ref<u32>(a + 4)});
        return out;
    };
    using Pairs = std::vector<std::pair<u32, u32>>;
    const std::pair<u32, u32> unset{0, 0xFFFFFFFFu};
    EXPECT_EQ(pairs(rec), (Pairs{unset, unset, unset, unset, unset, {7, 8}}));
    const u32 q[2] = {1, 2};
    f_00387754(gaddr(&rec), 1, gaddr(q), 0, sp());
    EXPECT_EQ(pairs(rec), (Pairs{unset, {1, 2}, unset, unset, unset, {7, 8}}));
    // Index -1 (one past it would be a size of 0), or an index whose storage cannot be had,
    // leaves the pairs as they were.
    for (u32 index : {0xFFFFFFFFu, 0x10000000u}) {
        f_00387754(gaddr(&rec), index, gaddr(q), 0, sp());
        EXPECT_EQ(pairs(rec), (Pairs{unset, {1, 2}, unset, unset, unset, {7, 8}})) << index;
    }
    // The index one past the last grows the pairs by one.
    f_00387754(gaddr(&rec), 6, gaddr(q), 0, sp());
    EXPECT_EQ(pairs(rec), (Pairs{unset, {1, 2}, unset, unset, unset, {7, 8}, {1, 2}}));
    f_003876f4(gaddr(&rec.links), 3, 0, 0, sp());
    EXPECT_EQ(pairs(rec), (Pairs{unset, {1, 2}, unset}));

    // The copy is built where something else lay: construction clears every field.
    NodeRenderData copy;
    std::memset(&copy, 0xEE, sizeof copy);
    f_00387140(gaddr(&copy), 0, 0, 0, sp());
    EXPECT_EQ(copy.links.begin | copy.links.end | copy.links.cap, 0u);
    WordVector fixups{};
    f_00387994(gaddr(&rec), gaddr(&copy), gaddr(&fixups), 0, sp());
    EXPECT_EQ(pairs(copy), pairs(rec));
    ASSERT_EQ((fixups.end - fixups.begin) / 4, 3u);
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(ref<u32>(fixups.begin + 4 * i), copy.links.begin + 8 * i);
    for (auto* r : {&rec, &copy}) {
        scene::global_delete(r->links.begin, sp());
        shared_release(ref<SharedPtr>(gaddr(r)), sp());
    }
    scene::global_delete(fixups.begin, sp());
}

// ---- clock ----

TEST(MillisecondClock, StartsAtItsConstructionTimeAndCountsMilliseconds) {
    scenetest::ensure_environment();
    alignas(8) u8 clock[40] = {};
    const u64 before = f_003732a8(0, 0, 0, 0, sp());
    f_00383630(gaddr(clock), 0, 0, 0, sp());
    const u64 after = f_003732a8(0, 0, 0, 0, sp());
    const auto& c = ref<FrameClock>(gaddr(clock));
    EXPECT_GE(c.last_time, before);
    EXPECT_LE(c.last_time, after);
    EXPECT_EQ(c.max_delta, FRAME_CLOCK_DEFAULT_MAX);
    EXPECT_EQ(asf(lo32(vcall(gaddr(clock), FRAME_CLOCK_UNITS_PER_SECOND, 0, 0, 0, sp()))), 1000.0f);
    const u64 now = vcall(gaddr(clock), FRAME_CLOCK_NOW, 0, 0, 0, sp());
    EXPECT_GE(now, c.last_time);
    u32 record[8];
    std::memset(record, 0xAB, sizeof record);
    f_00383668(gaddr(record), 0, 0, 0, sp());
    EXPECT_EQ(std::vector<u32>(record, record + 8), (std::vector<u32>{0, 0, 0, 0, 0, 0, 1, 0}));
}

// ---- image frames ----

class ImageFrames : public ::testing::Test {
protected:
    u32 image = 0, texture = 0;
    void SetUp() override {
        scenetest::ensure_environment();
        image = scene::allocate_object(sizeof(Image2D), sp());
        f_00363888(image, 100 | 0x8000, 64, 32, sp());
        scene::add_ref(image, sp());
        texture = scene::allocate_object(sizeof(Texture2D), sp());
        f_0036b2e0(texture, image, 0, 0, sp());
        scene::add_ref(texture, sp());
    }
    void TearDown() override {
        scene::release(texture, sp());
        scene::release(image, sp());
    }
    ImageFrame make(u32 tex, s32 w, s32 h, const s32 (&trim)[4], const s32 (&source)[4], s32 divisor) {
        ImageFrame f{};
        f_003847f0(gaddr(&f), gaddr(&tex), u32(w), u32(h),
                   StackArgs(sp(), {gaddr(trim), gaddr(source), u32(divisor)}).sp);
        return f;
    }
};

TEST_F(ImageFrames, DivisorHalvesSizesButNotTextureCoordinates) {
    ImageFrame f = make(texture, 40, 20, {2, 4, 30, 10}, {16, 8, 32, 16}, 2);
    EXPECT_EQ(f.width, 20);
    EXPECT_EQ(f.height, 10);
    EXPECT_EQ(f.trim_x, 1);
    EXPECT_EQ(f.trim_y, 2);
    EXPECT_EQ(f.trim_width, 15);
    EXPECT_EQ(f.trim_height, 5);
    EXPECT_FLOAT_EQ(f.u0, 0.25f);
    EXPECT_FLOAT_EQ(f.u1, 0.75f);
    EXPECT_FLOAT_EQ(f.v0, 0.75f);
    EXPECT_FLOAT_EQ(f.v1, 0.25f);
    EXPECT_EQ(f.texture, texture);
    scene::release(f.texture, sp());
}

TEST_F(ImageFrames, BadDefinitionsNeverDivideByZero) {
    for (s32 divisor : {0, -3}) {
        ImageFrame f = make(texture, 40, 20, {2, 4, 30, 10}, {0, 0, 0, 0}, divisor);
        EXPECT_EQ(f.divisor, 1) << divisor;
        EXPECT_EQ(f.width, 40);
        scene::release(f.texture, sp());
    }
    ImageFrame none = make(0, 8, 8, {0, 0, 8, 8}, {1, 1, 2, 2}, 1);
    EXPECT_TRUE(std::isfinite(none.u0) && std::isfinite(none.v1)) << "no texture: no division by its size";
}

TEST_F(ImageFrames, AFileWithoutDefinitionsGivesAnEmptySet) {
    const u32 objects[2] = {image, texture};
    const u32 vec[3] = {gaddr(objects), gaddr(objects + 2), gaddr(objects + 2)};
    SharedPtr set{};
    f_0035b2e0(gaddr(&set), gaddr(vec), 0, 0, sp());
    ASSERT_NE(set.obj, 0u);
    const std::u16string name = u"anything";
    WString w{gaddr(name.data()), gaddr(name.data() + name.size()), 0, {0, 0}};
    SharedPtr found{0xDEAD, 0xDEAD};
    f_0035a77c(gaddr(&found), set.obj, gaddr(&w), 0, sp());
    EXPECT_EQ(found.obj, 0u);
    EXPECT_NE(found.ctrl, 0u);
    shared_release(found, sp());
    shared_release(set, sp());
    EXPECT_EQ(ref<RefCountedWords>(image).count, 2) << "the set's own texture was released again";
}

// A frame set of one to forty definitions read from a file's definitions document: its hash set
// grows from 8 buckets by doubling as it fills, and past each growth every frame is found again
// under its name, with its own size and image; a name defined twice keeps its first definition,
// and a name never defined finds nothing.
TEST_F(ImageFrames, EveryFrameIsFoundAgainPastEachGrowthOfItsSet) {
    for (const u32 n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 40u}) {
        SCOPED_TRACE(n);
        std::vector<framesw::Frame> frames;
        for (u32 i = 0; i < n; i++)
            frames.push_back({"frame" + std::to_string(i), int32_t(i % 2), int32_t(10 + i), int32_t(20 + i)});
        frames.push_back({"frame0", 1, 999, 999});  // the same name again, read last
        m3gw::File file;
        m3gw::Object3D first;
        first.parameters.push_back({framesw::FRAMES_PARAMETER, framesw::definitions(frames)});
        file.add(m3gw::T_IMAGE, m3gw::image(first, 99, false, 4, 4, {}, m3gw::Bytes(48, 7)));
        file.add(m3gw::T_IMAGE, m3gw::image({}, 99, false, 8, 2, {}, m3gw::Bytes(48, 9)));
        m3gtest::Loader loader;
        const std::vector<u32> objects = m3gtest::read_bytes(loader, file.bytes());
        ASSERT_EQ(objects.size(), 2u);
        const u32 vec[3] = {gaddr(objects.data()), gaddr(objects.data() + 2), gaddr(objects.data() + 2)};
        SharedPtr set{};
        f_0035b2e0(gaddr(&set), gaddr(vec), 0, 0, sp());
        ASSERT_NE(set.obj, 0u);
        const u32 buckets = ref<u32>(set.obj + 8), count = ref<u32>(set.obj + 12);
        EXPECT_EQ(count, n) << "each name once";
        u32 want_buckets = 8;
        while (want_buckets < n) want_buckets *= 2;
        EXPECT_EQ(buckets, want_buckets);
        auto lookup = [&](const std::u16string& name) {
            WString w{gaddr(name.data()), gaddr(name.data() + name.size()), 0, {0, 0}};
            SharedPtr found{0, 0};
            f_0035a77c(gaddr(&found), set.obj, gaddr(&w), 0, sp());
            return found;
        };
        u32 missing = 0;
        for (u32 i = 0; i < n; i++) {
            const std::string name = "frame" + std::to_string(i);
            SharedPtr found = lookup(std::u16string(name.begin(), name.end()));
            if (!found.obj) {
                if (missing++ < 3) ADD_FAILURE() << name << " is not found";
            } else {
                const ImageFrame& f = ref<ImageFrame>(found.obj);
                EXPECT_EQ(f.width, s32(10 + i)) << name;
                EXPECT_EQ(f.height, s32(20 + i)) << name;
                EXPECT_EQ(lo32(f_0036b0b8(f.texture, 0, 0, 0, sp())), objects[i % 2]) << name;
            }
            shared_release(found, sp());
        }
        EXPECT_EQ(missing, 0u);
        SharedPtr none = lookup(u"frame" + std::u16string(1, u'0' + char16_t(n % 10)) + u"x");
        EXPECT_EQ(none.obj, 0u);
        shared_release(none, sp());
        shared_release(set, sp());
        m3gtest::drop_all(objects);
    }
}

// A frame names its image by its place among the file's images: objects of other kinds (and
// empty entries) between them take no place.
TEST_F(ImageFrames, FramesCountOnlyTheFilesImages) {
    m3gw::File file;
    m3gw::Object3D first;
    first.parameters.push_back(
        {framesw::FRAMES_PARAMETER, framesw::definitions({{"first", 0, 4, 4}, {"second", 1, 8, 2}})});
    file.add(m3gw::T_IMAGE, m3gw::image(first, 99, false, 4, 4, {}, m3gw::Bytes(48, 7)));
    file.add(m3gw::T_IMAGE, m3gw::image({}, 99, false, 8, 2, {}, m3gw::Bytes(48, 9)));
    m3gtest::Loader loader;
    const std::vector<u32> images = m3gtest::read_bytes(loader, file.bytes());
    ASSERT_EQ(images.size(), 2u);
    const u32 objects[4] = {images[0], texture, 0, images[1]};
    const u32 vec[3] = {gaddr(objects), gaddr(objects + 4), gaddr(objects + 4)};
    SharedPtr set{};
    f_0035b2e0(gaddr(&set), gaddr(vec), 0, 0, sp());
    ASSERT_NE(set.obj, 0u);
    const struct {
        std::u16string name;
        u32 image;
    } rows[] = {{u"first", images[0]}, {u"second", images[1]}};
    for (const auto& row : rows) {
        WString w{gaddr(row.name.data()), gaddr(row.name.data() + row.name.size()), 0, {0, 0}};
        SharedPtr found{0, 0};
        f_0035a77c(gaddr(&found), set.obj, gaddr(&w), 0, sp());
        ASSERT_NE(found.obj, 0u);
        EXPECT_EQ(lo32(f_0036b0b8(ref<ImageFrame>(found.obj).texture, 0, 0, 0, sp())), row.image);
        shared_release(found, sp());
    }
    shared_release(set, sp());
    m3gtest::drop_all(images);
}

TEST(FrameTrim, TrimsFromTheSideTheRectangleRunsFrom) {
    ImageFrame f{};
    f.width = 16, f.height = 16, f.trim_x = 2, f.trim_width = 10, f.trim_y = 0, f.trim_height = 16;
    const struct { float x0, x1, want0, want1; } table[] = {{100, 116, 102, 112}, {116, 100, 114, 104}};
    for (const auto& row : table) {
        float x0 = row.x0, y0 = 0, x1 = row.x1, y1 = 16;
        f_00353c3c(gaddr(&f), gaddr(&x0), gaddr(&y0), gaddr(&x1), StackArgs(sp(), {gaddr(&y1)}).sp);
        EXPECT_FLOAT_EQ(x0, row.want0);
        EXPECT_FLOAT_EQ(x1, row.want1);
        EXPECT_FLOAT_EQ(y0, 0.0f);
        EXPECT_FLOAT_EQ(y1, 16.0f);
    }
}

// ---- screen transforms ----

TEST(ScreenTransforms, LandscapeDisplaysAreTurnedAQuarter) {
    scenetest::ensure_environment();
    const struct {
        s32 w, h, rotation, lw, lh;
    } table[] = {{800, 480, 90, 480, 800}, {480, 800, 0, 480, 800}, {600, 600, 0, 600, 600}};
    for (const auto& row : table) {
        SharedPtr t{};
        f_00352e48(gaddr(&t), u32(row.w), u32(row.h), 0, sp());
        ASSERT_NE(t.obj, 0u);
        const auto& s = ref<ScreenTransform>(t.obj);
        EXPECT_EQ(s.rotation, row.rotation);
        EXPECT_EQ(s.width, row.lw);
        EXPECT_EQ(s.height, row.lh);
        shared_release(t, sp());
    }
    // A quarter turn maps the display's corners onto the logical screen's.
    ScreenTransform t{};
    f_00352cc4(gaddr(&t), 800, 480, 90, sp());
    const struct { s32 x, y, lx, ly; } points[] = {{0, 0, 0, 800}, {800, 0, 0, 0}, {100, 200, 200, 700}};
    for (const auto& p : points) {
        s32 x = p.x, y = p.y;
        f_00352ae8(gaddr(&t), gaddr(&x), gaddr(&y), 0, sp());
        EXPECT_EQ(x, p.lx) << p.x << "," << p.y;
        EXPECT_EQ(y, p.ly) << p.x << "," << p.y;
    }
    // Points beyond the integer range saturate.
    ScreenTransform big{};
    f_00352cc4(gaddr(&big), 800, 480, 0, sp());
    big.matrix[0] = 1e10f;
    s32 x = 5, y = 0;
    f_00352ae8(gaddr(&big), gaddr(&x), gaddr(&y), 0, sp());
    EXPECT_EQ(x, 2147483647);
}

// ---- primitives with nothing to draw ----

TEST_F(Renderer2DTest, OnlyPrimitivesWithSomethingToDrawReachTheBatch) {
    // A zero-length line and a frame region without an image add nothing; a proper line adds its
    // quad, its corners transformed by the current matrix.
    begin();
    f_003573ec(r, fbits(5), fbits(5), fbits(5), StackArgs(sp(), {fbits(5)}).sp);
    EXPECT_EQ(obj().vertex_count, 0);
    ImageFrame f{};
    f.width = f.height = f.trim_width = f.trim_height = 8;
    const u32 frame = gaddr(&f);
    f_00356fc0(r, gaddr(&frame), fbits(0), fbits(0),
               StackArgs(sp(), {fbits(8), fbits(8), fbits(0), fbits(0), fbits(8), fbits(8)}).sp);
    EXPECT_EQ(obj().vertex_count, 0);
    f_003573ec(r, fbits(0), fbits(10), fbits(100), StackArgs(sp(), {fbits(10)}).sp);
    EXPECT_EQ(obj().vertex_count, 4);
}

// ---- rectangle outlines and fills ----

// The centre line of each band in the batch: from the middle of its first two corners to the
// middle of its last two; and the band's width (the distance of its first two corners).
struct Band {
    float x0, y0, x1, y1, width;
};
std::vector<Band> bands(const std::vector<BatchVertex>& v) {
    std::vector<Band> out;
    for (size_t i = 0; i + 3 < v.size(); i += 4)
        out.push_back({(v[i].x + v[i + 1].x) / 2, (v[i].y + v[i + 1].y) / 2, (v[i + 2].x + v[i + 3].x) / 2,
                       (v[i + 2].y + v[i + 3].y) / 2, std::hypot(v[i].x - v[i + 1].x, v[i].y - v[i + 1].y)});
    return out;
}

TEST_F(Renderer2DTest, RectangleOutlinesAndFillsLieOnTheirRectanglesEdges) {
    // Rectangles wider than tall, taller than wide, and a strip one pixel high; lines of width 2
    // lie on the edges, thin ones (below 1.5) move to the pixel centres.
    const struct { s32 x, y, w, h; } rects[] = {{10, 20, 30, 50}, {200, 7, 64, 3}, {5, 300, 100, 1}};
    for (const auto& rc : rects) {
        for (const float width : {2.0f, 1.0f}) {
            const float x0 = float(rc.x), y0 = float(rc.y), x1 = float(rc.x + rc.w), y1 = float(rc.y + rc.h);
            const float k = width < 1.5f ? 0.5f : 0.0f;
            // The top edge reaches one pixel past the right one.
            const Band want[4] = {{x0, y0, x0, y1, width},
                                  {x0, y1, x1, y1, width},
                                  {x1, y0, x1, y1, width},
                                  {x0, y0, x1 + 1, y0, width}};
            for (const bool integer : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << (integer ? "integer" : "float") << " rectangle " << rc.x << "," << rc.y << " "
                             << rc.w << "x" << rc.h << " width " << width);
                begin();
                state().line_width = width;
                if (integer) {
                    const s32 words[4] = {rc.x, rc.y, rc.w, rc.h};
                    f_003574c8(r, gaddr(words), 0, 0, sp());
                } else {
                    f_00357410(r, fbits(x0), fbits(y0), fbits(x1), StackArgs(sp(), {fbits(y1)}).sp);
                }
                const std::vector<Band> got = bands(pending());
                ASSERT_EQ(got.size(), 4u);
                for (int i = 0; i < 4; i++) {
                    EXPECT_NEAR(got[i].x0, want[i].x0 + k, 1e-4) << "edge " << i;
                    EXPECT_NEAR(got[i].y0, want[i].y0 + k, 1e-4) << "edge " << i;
                    EXPECT_NEAR(got[i].x1, want[i].x1 + k, 1e-4) << "edge " << i;
                    EXPECT_NEAR(got[i].y1, want[i].y1 + k, 1e-4) << "edge " << i;
                    EXPECT_NEAR(got[i].width, want[i].width, 1e-4) << "edge " << i;
                }
                end();
            }
        }
        // The fills cover the same rectangle, corner by corner: top left, bottom left, bottom
        // right, top right.
        const float corners[8] = {float(rc.x),        float(rc.y),        float(rc.x),
                                  float(rc.y + rc.h), float(rc.x + rc.w), float(rc.y + rc.h),
                                  float(rc.x + rc.w), float(rc.y)};
        for (const bool integer : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (integer ? "integer" : "float") << " fill " << rc.x << ","
                                              << rc.y << " " << rc.w << "x" << rc.h);
            begin();
            if (integer) {
                const s32 words[4] = {rc.x, rc.y, rc.w, rc.h};
                f_00357524(r, gaddr(words), 0, 0, sp());
            } else {
                f_003571fc(r, fbits(corners[0]), fbits(corners[1]), fbits(corners[4]),
                           StackArgs(sp(), {fbits(corners[5])}).sp);
            }
            const std::vector<BatchVertex> v = pending();
            ASSERT_EQ(v.size(), 4u);
            for (int i = 0; i < 4; i++) {
                EXPECT_EQ(v[i].x, corners[2 * i]) << "corner " << i;
                EXPECT_EQ(v[i].y, corners[2 * i + 1]) << "corner " << i;
            }
            end();
        }
    }
}

}  // namespace
