// Widget destruction over a table of classes: every member reference loses the widget's count,
// words that are not references stay as they were, the base parts run last, the deleting forms
// free the object; the text choice list's append and the owning block's dispose.
#include "game/screens/widget_classes.h"
#include "widget_test_util.h"

using namespace wtest;

namespace {

constexpr u32 SENTINEL = 0xfeedbeef;

// A widget on the guest heap whose references all share elements the test also holds.
struct HeapWidget {
    u32 w = 0;
    std::vector<SharedPtr> mine;  // the test's own references, one per member reference

    // Fills a slot with a new reference to a fresh element, the test keeping one as well.
    void hold(u32 offset) {
        SharedPtr p = uitest::make(uitest::Kind::Plain);
        widgetshared::copy(ref<SharedPtr>(w + offset), p);
        mine.push_back(p);
    }
    HeapWidget(u32 size, bool button) {
        w = lo32(f_0027e7c4(size, 0, 0, 0, sp()));
        std::memset(ptr<void>(w), 0, size);
        WidgetBase& b = ref<WidgetBase>(w);
        b.vtable = 0x1234;
        b.name = uitest::text(u"a widget name longer than any short buffer");
        hold(offsetof(WidgetBase, container));
        const u32 chain = lo32(f_0027e7c4(2 * sizeof(ElementRef), 0, 0, 0, sp()));
        std::memset(ptr<void>(chain), 0, 2 * sizeof(ElementRef));
        b.chain = {chain, chain, chain + 2 * sizeof(ElementRef), 0};
        for (int i = 0; i < 2; ++i) {
            hold(b.chain.end - w);
            b.chain.end += sizeof(ElementRef);
        }
        if (button) {
            ButtonWidget& bw = ref<ButtonWidget>(w);
            bw.press_sound = uitest::text(u"press");
            bw.release_sound = uitest::text(u"release");
            bw.toggle_sound = uitest::text(u"toggle");
            hold(offsetof(ButtonWidget, main));
        }
    }
    // Every member reference is back to the test's own count alone.
    void expect_released() {
        for (size_t i = 0; i < mine.size(); ++i) EXPECT_EQ(uses(mine[i]), 1) << "reference " << i;
    }
    ~HeapWidget() {
        for (SharedPtr& p : mine) uitest::release(p);
    }
};

struct Row {
    const char* name;
    fn_t complete;
    fn_t deleting;  // may be null
    u32 size;
    bool button;
    std::vector<u32> refs;
    std::vector<u32> words;  // words that are not references
};

std::vector<u32> down(u32 high, u32 low) {
    std::vector<u32> v;
    for (u32 o = high; o >= low; o -= 12) v.push_back(o);
    return v;
}
std::vector<u32> operator+(std::vector<u32> a, const std::vector<u32>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class WidgetDestructors : public testing::Test {
protected:
    void SetUp() override { environment(); }
};

TEST_F(WidgetDestructors, EveryClassReleasesItsMembersAndItsBases) {
    const std::vector<Row> rows = {
        {"widget base", f_000e127c, f_000e12e0, 88, false, {}, {}},
        {"button", f_000e11d4, f_000e1260, 188, true, {}, {}},
        {"button base part", f_000e12fc, nullptr, 188, true, {}, {}},
        {"e1388", f_000e1388, f_000e1420, 356, true, down(344, 212) + std::vector<u32>{200, 188}, {}},
        {"e143c", f_000e143c, f_000e14d4, 356, true, down(344, 188), {}},
        {"e16c4", f_000e16c4, f_000e175c, 356, true, down(344, 188), {}},
        {"e14f0", f_000e14f0, f_000e1558, 284, true, down(272, 188), {}},
        {"e1574", f_000e1574, f_000e15bc, 236, true, down(224, 188), {}},
        {"e15d8", f_000e15d8, f_000e1670, 356, true, down(344, 188), {}},
        {"e168c", f_000e168c, nullptr, 212, true, {200, 188}, {}},
        {"e1778", f_000e1778, f_000e17d0, 260, true, down(248, 188), {}},
        {"e1870", f_000e1870, f_000e18c8, 260, true, down(248, 188), {}},
        {"e17ec", f_000e17ec, f_000e1854, 288, true, down(276, 192), {188}},
        {"arrow", f_000e18e4, f_000e192c, 244, true, down(228, 192), {188, 240}},
        {"arrow base part", f_000e1948, nullptr, 244, true, down(228, 192), {188, 240}},
        {"arrow subclass a", f_000e1990, nullptr, 244, true, down(228, 192), {188, 240}},
        {"arrow subclass d", f_000e1a08, nullptr, 244, true, down(228, 192), {188, 240}},
        {"two elements", f_000e10b8, nullptr, 112, false, {100, 88}, {}},
        {"element, text, widget", f_000e1134, f_000e11b8, 124, false, {112, 100, 88}, {}},
        {"group", f_000e0f10, nullptr, 156, false, {124, 112, 100, 88}, {}},
        {"group with element", f_000e0fa4, f_000e1080, 168, false, {156, 124, 112, 100, 88}, {}},
    };
    for (const Row& row : rows) {
        for (bool use_deleting : {false, true}) {
            if (use_deleting && !row.deleting) continue;
            SCOPED_TRACE(std::string(row.name) + (use_deleting ? " deleting" : " complete"));
            HeapWidget h(row.size, row.button);
            for (u32 o : row.refs) h.hold(o);
            for (u32 o : row.words) ref<u32>(h.w + o) = SENTINEL;
            if (use_deleting) {
                EXPECT_EQ(lo32(row.deleting(h.w, 0, 0, 0, sp())), h.w);
                h.expect_released();
                continue;
            }
            EXPECT_EQ(lo32(row.complete(h.w, 0, 0, 0, sp())), h.w);
            h.expect_released();
            for (u32 o : row.words) EXPECT_EQ(ref<u32>(h.w + o), SENTINEL) << o;
            EXPECT_EQ(ref<u32>(h.w), gaddr(screens::vt_WidgetBase));  // the base part ran last
            f_0027e660(h.w, 0, 0, 0, sp());
        }
    }
}

TEST_F(WidgetDestructors, AnEmptyChainAndEmptyReferencesFreeNothingTwice) {
    const u32 w = lo32(f_0027e7c4(88, 0, 0, 0, sp()));
    std::memset(ptr<void>(w), 0, 88);
    WidgetBase& b = ref<WidgetBase>(w);
    b.name = uitest::text(u"");
    b.container.ptr = widgetshared::make_empty(recording_block_table(), sp());
    block_calls().clear();
    f_000e12e0(w, 0, 0, 0, sp());  // the empty reference's block goes; no object is destroyed
    for (const BlockCall& c : block_calls()) EXPECT_NE(c.slot, 2u);
}

TEST_F(WidgetDestructors, TextChoiceReleasesItsListLabelAndCallback) {
    HeapWidget h(200, false);
    for (u32 o : {176u, 124u, 112u, 100u, 88u}) h.hold(o);
    // Two list entries appended through the list's own append (the second grows the storage).
    for (const char16_t* key : {u"first key", u"second key, long enough for its own buffer"}) {
        alignas(4) u8 entry[24] = {};
        ref<u32>(gaddr(entry)) = 7;
        ref<WString>(gaddr(entry) + 4) = uitest::text(key);
        f_000e0ea8(h.w, gaddr(entry), 0, 0, sp());
        uitest::free_text(ref<WString>(gaddr(entry) + 4));
    }
    const ObjectVector& list = ref<ObjectVector>(h.w + 160);
    ASSERT_EQ(list.end - list.begin, 48u);
    EXPECT_EQ(ref<u32>(list.begin), 7u);
    EXPECT_EQ(uitest::str(ref<WString>(list.begin + 28)), u"second key, long enough for its own buffer");
    // An append with room left does not move the storage.
    const u32 storage = list.begin;
    if (list.cap_end > list.end) {
        alignas(4) u8 entry[24] = {};
        ref<WString>(gaddr(entry) + 4) = uitest::text(u"third");
        f_000e0ea8(h.w, gaddr(entry), 0, 0, sp());
        uitest::free_text(ref<WString>(gaddr(entry) + 4));
        EXPECT_EQ(list.begin, storage);
        EXPECT_EQ(uitest::str(ref<WString>(list.end - 20)), u"third");
    }
    f_000e1064(h.w, 0, 0, 0, sp());
    h.expect_released();
}

TEST_F(WidgetDestructors, OwningBlockDisposesOfItsObjectOnce) {
    FakeObject* obj = heap_fake("held");
    alignas(8) u32 block[5] = {0, 1, 1, 0, gaddr(obj)};
    ktest::clear_calls();
    f_000adba0(gaddr(block), 0, 0, 0, sp());
    f_000adba0(gaddr(block), 0, 0, 0, sp());
    EXPECT_EQ(block[4], 0u);
    EXPECT_EQ(ktest::calls_of(obj->addr(), 1).size(), 1u);
    EXPECT_EQ(f_000adb9c(gaddr(block), 5, 0, 0, sp()), ret(gaddr(block)));
    EXPECT_EQ(f_000adb8c(gaddr(block), 5, 0, 0, sp()), ret(0, 5));
    EXPECT_EQ(f_000adb94(gaddr(block), 6, 0, 0, sp()), ret(0, 6));
    const u32 heap_block = lo32(f_0027e7c4(20, 0, 0, 0, sp()));
    EXPECT_EQ(lo32(f_000adbd0(heap_block, 0, 0, 0, sp())), heap_block);
}

}  // namespace
