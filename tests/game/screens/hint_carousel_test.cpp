// The hint carousel: what its construction sets up (keys, first hint, font, swipe handlers), the
// gesture and phase rules, the slide with its wrap-around, the release latch, the key vector's
// resizing, erasing and inserting, and what it draws with and without hints.
#include "game/screens/hint_carousel.h"

#include "game/controls/touch/touch_layout.h"
#include "game/render/renderer2d_types.h"
#include "game/system/text/wstring.h"
#include "runtime/host.h"
#include "screen_test_util.h"

using namespace screentest;
using ktest::FakeObject;

extern u32 vt_SwipeRecogniser[];

namespace {

// Returns a reference to a word in the game's own tuning table: the call gives the table's address
// and each entry takes 4 bytes. Writing through it changes what the carousel reads, so SetUp
// writes its values afresh for each test.
u32& tuning(u32 index) { return ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * index); }

class HintCarouselTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        tuning(TUNING_HINT_COUNT) = 3;
        // Entry 918 holds a float stored as its bits. It comes back as the recognisers' threshold,
        // and the two entries after it as their minimum and maximum length.
        tuning(918) = fbits(0.75f);
        tuning(919) = 30;
        tuning(920) = 400;
    }
    void TearDown() override {
        // The carousel owns keys, handlers and a font on the game's heap, so it is torn down
        // before the base fixture. A test that never called build has nothing to destroy.
        if (built) f_000b61e4(addr(), 0, 0, 0, sp());
        UiTest::TearDown();
    }
    // The hint count has to be written before the constructor runs, since the constructor makes
    // one key per hint. To build a second time, destroy the first carousel beforehand: the fill
    // below overwrites its pointers.
    u32 build(s32 hints = 3) {
        tuning(TUNING_HINT_COUNT) = u32(hints);
        // A non-zero fill makes a field that the constructor leaves unset show up as 0xCDCDCDCD
        // instead of passing for a zero.
        state.assign(HINT_CAROUSEL_SIZE / 4, 0xCDCDCDCD);
        // Left, top, width and height. The width of 200 is also the distance a hint slides, which
        // the offsets in the tests below rely on.
        const s32 rect[4] = {10, 20, 200, 50};
        const u32 alignment[2] = {1, 2};
        f_000b7638(addr(), gaddr(rect), gaddr(alignment), 0, sp());
        built = true;
        return addr();
    }
    u32 addr() { return gaddr(state.data()); }
    HintCarousel& c() { return ref<HintCarousel>(addr()); }
    // Packs the kind and the payload into words 1 and 2 of an event. The result is true when the
    // carousel consumed it.
    bool handle(s32 kind, s32 payload = 0) {
        u32 event[8] = {0, u32(kind), u32(payload)};
        return lo32(f_000b5e18(addr(), gaddr(event), 0, 0, sp())) & 0xFF;
    }
    // Keys are strings laid end to end, 20 bytes each.
    std::u16string key(u32 i) { return str(ref<WString>(c().keysBegin + 20 * i)); }
    // Entries of the handler chain are 12 bytes apart, and each begins with a shared pointer whose
    // object is the handler.
    u32 handler(u32 i) { return ref<SharedPtr>(c().chain.begin + 12 * i).obj; }
    FakeApp app{800, 480};
    std::vector<u32> state;
    bool built = false;
};

TEST_F(HintCarouselTest, ConstructionMakesTheKeysAndTheSwipeHandlers) {
    build();
    EXPECT_EQ(c().vtable, gaddr(vt_HintCarousel));
    EXPECT_EQ(c().x, 10);
    EXPECT_EQ(c().height, 50);
    EXPECT_EQ(c().alignment[1], 2u);
    ASSERT_EQ((c().keysEnd - c().keysBegin) / 20, 3u);
    EXPECT_EQ(key(0), u"hint_1");
    EXPECT_EQ(key(2), u"hint_3");
    // The test does not fix which hint comes first; it asks only for an index within the three
    // keys.
    EXPECT_GE(c().index, 0);
    EXPECT_LT(c().index, 3);
    EXPECT_EQ(c().phase, HINT_ENTERING_FROM_LEFT);
    // The first hint starts one full width to the left of its place and slides in.
    EXPECT_EQ(c().offset, -200.0f);
    EXPECT_EQ(c().latch, 0);

    ASSERT_EQ((c().chain.end - c().chain.begin) / 12, 3u) << "two recognisers, then the tracker";
    for (u32 i = 0; i < 2; ++i) {
        const auto& r = ref<SwipeRecogniser>(handler(i));
        EXPECT_EQ(r.base.vtable, gaddr(vt_SwipeRecogniser));
        EXPECT_EQ(r.value, i == 0 ? 17 : 18);
        EXPECT_EQ(r.base.receiver, addr());
        EXPECT_EQ(r.dirX, i == 0 ? -1.0f : 1.0f) << "the two swipes point opposite ways";
        EXPECT_EQ(r.dirY, 0.0f);
        EXPECT_EQ(r.threshold, 0.75f);
        EXPECT_EQ(r.minLength, 30);
        EXPECT_EQ(r.maxLength, 400);
    }
    const auto& t = ref<DragTracker>(handler(2));
    EXPECT_EQ(t.base.receiver, addr());
    EXPECT_EQ(t.base.receiver2, addr());
    EXPECT_EQ(t.adopt, 1);
    EXPECT_EQ(t.detect, 0);
    EXPECT_EQ(t.passThrough, 1);
    const u32 area = t.base.region.ptr.obj;
    ASSERT_NE(area, 0u);
    EXPECT_EQ(ref<SwipeRecogniser>(handler(0)).base.region.ptr.obj, area) << "one area for all three";
    const auto& region = ref<RectRegion>(area);
    EXPECT_EQ(region.head.vtable, gaddr(vt_RectRegion));
    EXPECT_EQ(region.head.enabled, 1);
    EXPECT_EQ(region.x, 0);
    EXPECT_GT(region.width, 0);
    EXPECT_GT(region.height, 0);
}

// Code 17 sends the hint left and 18 sends it right. A swipe against the current movement turns it
// round: leaving to the right plus 17 becomes entering from the right, with the same hint. A swipe
// along the current movement leaves the phase alone but is still consumed and still sets the
// latch.
TEST_F(HintCarouselTest, GesturesChangeThePhaseAndAreConsumed) {
    build();
    struct Case {
        s32 phase, code, after;
        bool consumed;
    } cases[] = {
        {HINT_ENTERING_FROM_LEFT, 17, HINT_LEAVING_TO_LEFT, true},
        {HINT_AT_REST, 17, HINT_LEAVING_TO_LEFT, true},
        {HINT_LEAVING_TO_RIGHT, 17, HINT_ENTERING_FROM_RIGHT, true},
        {HINT_ENTERING_FROM_RIGHT, 17, HINT_ENTERING_FROM_RIGHT, true},  // nothing changes
        {HINT_LEAVING_TO_LEFT, 17, HINT_LEAVING_TO_LEFT, true},
        {HINT_LEAVING_TO_LEFT, 18, HINT_ENTERING_FROM_LEFT, true},
        {HINT_ENTERING_FROM_RIGHT, 18, HINT_LEAVING_TO_RIGHT, true},
        {HINT_AT_REST, 18, HINT_LEAVING_TO_RIGHT, true},
        {HINT_ENTERING_FROM_LEFT, 18, HINT_ENTERING_FROM_LEFT, true},
        {HINT_AT_REST, 5, HINT_AT_REST, false},
    };
    for (const Case& k : cases) {
        c().phase = k.phase;
        c().latch = 0;
        const s32 index = c().index;
        EXPECT_EQ(handle(1008, k.code), k.consumed) << k.phase << "/" << k.code;
        EXPECT_EQ(c().phase, k.after) << k.phase << "/" << k.code;
        EXPECT_EQ(c().latch, k.consumed ? 1 : 0);
        EXPECT_EQ(c().index, index) << "a gesture alone never changes the hint";
    }
}

TEST_F(HintCarouselTest, SlidesWrapAroundTheHintsAndComeToRest) {
    build();
    // Leaving to the left from the last hint shows hint 0 entering from the right.
    c().index = 2, c().phase = HINT_LEAVING_TO_LEFT, c().offset = 0.0f;
    // Kind 10 is the tick and its payload the elapsed milliseconds. The offset moves one unit per
    // millisecond, so 150 ms gives -150, still short of the width of 200. The tick is not
    // consumed.
    EXPECT_FALSE(handle(10, 150));
    EXPECT_EQ(c().offset, -150.0f);
    EXPECT_EQ(c().phase, HINT_LEAVING_TO_LEFT);
    // -150 - 50 reaches -200, a full width, so the index wraps from 2 to 0 and the new hint is
    // placed at +200.
    handle(10, 50);
    EXPECT_EQ(c().phase, HINT_ENTERING_FROM_RIGHT);
    EXPECT_EQ(c().index, 0);
    EXPECT_EQ(c().offset, 200.0f);
    handle(10, 120);
    EXPECT_EQ(c().offset, 80.0f);
    // 80 - 100 would give -20, past the rest position; the offset is set to the rest constant and
    // the excess dropped.
    handle(10, 100);
    EXPECT_EQ(c().phase, HINT_AT_REST);
    EXPECT_EQ(c().offset, kHintRestOffset);
    handle(10, 100);
    EXPECT_EQ(c().offset, kHintRestOffset) << "at rest nothing moves";

    // Leaving to the right from hint 0 shows the last hint entering from the left.
    c().phase = HINT_LEAVING_TO_RIGHT;
    // 250 ms is more than a full width. The excess is not carried over: the next hint starts at
    // exactly -200.
    handle(10, 250);
    EXPECT_EQ(c().phase, HINT_ENTERING_FROM_LEFT);
    EXPECT_EQ(c().index, 2);
    EXPECT_EQ(c().offset, -200.0f);

    // Swiping back while the hint leaves to the left brings the same hint back from the left.
    c().index = 1, c().phase = HINT_LEAVING_TO_LEFT, c().offset = -60.0f;
    // The gesture changes the phase and leaves the offset at -60, so the hint returns from where
    // it was without a jump: 59 ms brings it to -1 and one more to rest. The index stays 1 because
    // the hint never left completely.
    handle(1008, 18);
    handle(10, 59);
    EXPECT_EQ(c().phase, HINT_ENTERING_FROM_LEFT);
    EXPECT_EQ(c().offset, -1.0f);
    handle(10, 1);
    EXPECT_EQ(c().phase, HINT_AT_REST);
    EXPECT_EQ(c().index, 1);
}

TEST_F(HintCarouselTest, AReleaseAfterASwipeIsConsumedOnce) {
    build();
    // Kind 3 is the release and kind 1 the press. A swipe sets the latch, the next release uses it
    // up, and a press in between drops it.
    EXPECT_FALSE(handle(3)) << "a release without a swipe is passed on";
    handle(1008, 17);
    EXPECT_TRUE(handle(3));
    EXPECT_FALSE(handle(3));
    handle(1008, 18);
    EXPECT_FALSE(handle(1)) << "a press clears the latch";
    EXPECT_FALSE(handle(3));
}

// With no keys there is no valid index, so wrapping forwards or backwards must leave it at 0. Each
// tick of 1000 ms is long enough to finish a slide and reach the wrap.
TEST_F(HintCarouselTest, WithoutHintsNothingIsIndexedOrDrawn) {
    build(0);
    EXPECT_EQ(c().keysBegin, c().keysEnd);
    EXPECT_EQ(c().index, 0);
    c().phase = HINT_LEAVING_TO_LEFT;
    handle(10, 1000);
    EXPECT_EQ(c().index, 0);
    c().phase = HINT_LEAVING_TO_RIGHT;
    handle(10, 1000);
    EXPECT_EQ(c().index, 0);

    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp()));
    FakeObject context("context");
    // The renderer is given the address of a word that holds the context's address, not the
    // context itself.
    const u32 word = context.addr();
    auto draw = [&] {
        f_00356370(renderer, gaddr(&word), 0, 0, sp());
        // The renderer reports a text drawn without a font on the trace.
        testing::internal::CaptureStderr();
        // The trace is pointed at stderr only while stderr is captured, and put back before the
        // text is read. The drawing has to stay between the renderer's begin and end calls.
        FILE* const trace = trace_f;
        trace_f = stderr;
        f_000b6288(addr(), renderer, 0, 0, sp());
        trace_f = trace;
        const std::string err = testing::internal::GetCapturedStderr();
        f_00354ec8(renderer, 0, 0, 0, sp());
        return err;
    };
    EXPECT_EQ(draw().find("text without a font"), std::string::npos) << "no text is asked for";
    // The empty carousel must be destroyed first, because build writes its fill over the same
    // storage.
    f_000b61e4(addr(), 0, 0, 0, sp());
    build(2);
    shared_release(c().font.ptr, sp());
    // Zeroing the released pointer keeps the teardown from releasing the font a second time. The
    // missing font then makes the renderer report the text, which proves that text was asked for.
    c().font.ptr = {0, 0};
    EXPECT_NE(draw().find("text without a font"), std::string::npos) << "with hints the text is drawn";
}

// The tag must match as a whole: one extra character after it, or an empty tag, keeps the normal
// font.
TEST_F(HintCarouselTest, OnlyTheLanguageTagTakesTheSmallerFont) {
    struct Case {
        std::u16string tag;
        bool small;
    } cases[] = {{kHintSmallFontLanguage, true},
                 {u"cj", false},
                 {std::u16string(kHintSmallFontLanguage) + u"x", false},
                 {u"latin", false},
                 {u"", false}};
    for (const Case& k : cases) {
        WString s = text(k.tag);
        EXPECT_EQ(lo32(f_000b6168(gaddr(&s), 0, 0, 0, sp())) & 0xFF, k.small ? 1u : 0u);
        uielem::wstring_free(s, sp());
    }
}

// A vector of strings on the game's heap.
struct Keys {
    // Byte addresses in the order the vector functions expect them, so the struct's own address
    // can be passed as the vector. Three zeros are a valid empty vector.
    u32 begin = 0, end = 0, cap = 0;
    u32 addr() { return gaddr(this); }
    std::vector<std::u16string> texts() {
        std::vector<std::u16string> out;
        for (u32 a = begin; a != end; a += 20) out.push_back(str(ref<WString>(a)));
        return out;
    }
    // The strings own their text, so they are freed one by one before the block that holds them. A
    // vector that never grew has no block.
    void free(u32 sp) {
        for (u32 a = begin; a != end; a += 20) uielem::wstring_free(ref<WString>(a), sp);
        if (begin) f_0027e660(begin, 0, 0, 0, sp);
    }
};

TEST_F(HintCarouselTest, TheKeyVectorGrowsShrinksErasesAndInserts) {
    Keys k;
    f_000b6db0(k.addr(), 2, 0, 0, sp());
    EXPECT_EQ(k.texts(), (std::vector<std::u16string>{u"", u""}));
    for (u32 i = 0; i < 2; ++i) {
        WString t = text(i ? u"b" : u"a");
        uielem::wstring_assign(ref<WString>(k.begin + 20 * i), t, sp());
        // The vector's string has its own copy, so the temporary can go at once.
        uielem::wstring_free(t, sp());
    }
    f_000b6db0(k.addr(), 4, 0, 0, sp());
    EXPECT_EQ(k.texts(), (std::vector<std::u16string>{u"a", u"b", u"", u""}));
    // Two copies of the first string before the second, taken from the vector itself.
    f_000b68e8(k.addr(), k.begin + 20, 2, k.begin, sp());
    EXPECT_EQ(k.texts(), (std::vector<std::u16string>{u"a", u"a", u"a", u"b", u"", u""}));
    // Six strings of 20 bytes need at least 120 bytes; growing beyond that is allowed.
    EXPECT_GE(k.cap - k.begin, 6 * 20u);
    // Erases from byte 20 up to but not including byte 80, which is entries 1 to 3: a, a and b.
    // The first a and the two empty strings remain.
    f_000b6820(k.addr(), k.begin + 20, k.begin + 80, 0, sp());
    EXPECT_EQ(k.texts(), (std::vector<std::u16string>{u"a", u"", u""}));
    f_000b6db0(k.addr(), 1, 0, 0, sp());
    EXPECT_EQ(k.texts(), (std::vector<std::u16string>{u"a"}));
    f_000b6db0(k.addr(), 0, 0, 0, sp());
    EXPECT_TRUE(k.texts().empty());
    k.free(sp());
}

}  // namespace
