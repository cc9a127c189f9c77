// Container routines of widget data: insertion into vectors of element references, words and
// text-choice entries (growth, an element of the vector itself, room left), copy construction and
// assignment of element-reference vectors, the shared-pointer reset and the record disposals.
#include "frame_stats.h"
#include "widget_test_util.h"

using namespace wtest;

namespace {

class WidgetContainers : public testing::Test {
protected:
    void SetUp() override {
        environment();
        ktest::clear_calls();
    }
    // A shared pointer to a fresh fake object (plain block: the last release calls its slot 2).
    SharedPtr held(const std::string& name) {
        fakes.push_back(std::make_unique<FakeObject>(name));
        SharedPtr p = widgetshared::make_empty(recording_block_table(), sp());
        p.obj = fakes.back()->addr();
        return p;
    }
    std::vector<std::unique_ptr<FakeObject>> fakes;
};

std::vector<u32> objects(const ObjectVector& v) {
    std::vector<u32> out;
    for (u32 a = v.begin; a != v.end; a += sizeof(ElementRef)) out.push_back(ref<ElementRef>(a).ptr.obj);
    return out;
}
u32 capacity(const ObjectVector& v, u32 size) { return (v.cap_end - v.begin) / size; }

TEST_F(WidgetContainers, ElementReferenceInsertionGrowsByDoubling) {
    for (fn_t insert : {f_000dfed0, f_000dbfcc, f_000dc328}) {
        ObjectVector v{};
        std::vector<u32> expected;
        const u32 caps[] = {1, 2, 4, 4, 8};
        for (u32 cap : caps) {
            ElementRef e{held("e"), 0};
            insert(gaddr(&v), v.end, gaddr(&e), 0, sp());
            expected.push_back(e.ptr.obj);
            EXPECT_EQ(capacity(v, 12), cap);
            EXPECT_EQ(uses(e.ptr), 2) << "the vector holds a count";
        }
        EXPECT_EQ(objects(v), expected);
        // An element of the vector, inserted before itself: the value it had.
        const u32 third = expected[2];
        insert(gaddr(&v), v.begin, v.begin + 2 * 12, 0, sp());
        expected.insert(expected.begin(), third);
        EXPECT_EQ(objects(v), expected);
    }
}

TEST_F(WidgetContainers, InsertingBeforeTheFirstOfAFullVectorOfThree) {
    ObjectVector v{};
    std::vector<u32> e;
    for (int i = 0; i < 3; i++) {
        ElementRef r{held("e"), 0};
        f_000dfed0(gaddr(&v), v.end, gaddr(&r), 0, sp());
        e.push_back(r.ptr.obj);
    }
    ElementRef first{held("first"), 0};
    // Three elements in a capacity of four: one more makes it full, then the front insertion.
    ElementRef fourth{held("fourth"), 0};
    f_000dfed0(gaddr(&v), v.end, gaddr(&fourth), 0, sp());
    f_000dfed0(gaddr(&v), v.begin, gaddr(&first), 0, sp());
    EXPECT_EQ(objects(v), (std::vector<u32>{first.ptr.obj, e[0], e[1], e[2], fourth.ptr.obj}));
    EXPECT_EQ(capacity(v, 12), 8u);
}

TEST_F(WidgetContainers, WordsAndChoicesInsertInOrder) {
    ObjectVector w{};
    for (u32 x : {5u, 6u, 7u}) f_000dbde8(gaddr(&w), w.end, gaddr(&x), 0, sp());
    u32 front = 4;
    f_000dbde8(gaddr(&w), w.begin, gaddr(&front), 0, sp());
    EXPECT_EQ(std::vector<u32>(ptr<u32>(w.begin), ptr<u32>(w.end)), (std::vector<u32>{4, 5, 6, 7}));
    ObjectVector c{};
    for (const char16_t* t : {u"one", u"two", u"three"}) {
        alignas(4) u8 entry[24] = {};
        ref<WString>(gaddr(entry) + 4) = uitest::text(t);
        ref<u32>(gaddr(entry)) = u32(std::u16string(t).size());
        f_000e07c4(gaddr(&c), c.begin, gaddr(entry), 0, sp());
    }
    std::vector<std::u16string> texts;
    std::vector<u32> ids;
    for (u32 a = c.begin; a != c.end; a += 24) {
        ids.push_back(ref<u32>(a));
        texts.push_back(uitest::str(ref<WString>(a + 4)));
    }
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"three", u"two", u"one"}));
    EXPECT_EQ(ids, (std::vector<u32>{5, 3, 3}));
}

TEST_F(WidgetContainers, CopyConstructionAndAssignment) {
    ObjectVector src{};
    ElementRef a{held("a"), 0}, b{held("b"), 0};
    f_000dfed0(gaddr(&src), src.end, gaddr(&a), 0, sp());
    f_000dfed0(gaddr(&src), src.end, gaddr(&b), 0, sp());
    ObjectVector copy;
    f_000de66c(gaddr(&copy), gaddr(&src), 0, 0, sp());
    EXPECT_EQ(objects(copy), objects(src));
    EXPECT_EQ(capacity(copy, 12), 2u);
    EXPECT_EQ(uses(a.ptr), 3);
    ObjectVector none{}, empty_copy;
    f_000de66c(gaddr(&empty_copy), gaddr(&none), 0, 0, sp());
    EXPECT_EQ(empty_copy.begin, 0u);
    // One slot assigned over three: the last two are released, the capacity kept.
    ObjectVector three{};
    std::vector<u32> olds;
    for (int i = 0; i < 3; i++) {
        ElementRef r{held("old"), 0};
        f_000dfed0(gaddr(&three), three.end, gaddr(&r), 0, sp());
        widgetshared::release(gaddr(&r.ptr), 2, sp());
        olds.push_back(r.ptr.obj);
    }
    ObjectVector one{};
    f_000dfed0(gaddr(&one), one.end, gaddr(&a), 0, sp());
    const u32 cap = capacity(three, 12);
    f_000dfb2c(gaddr(&three), gaddr(&one), 0, 0, sp());
    EXPECT_EQ(objects(three), std::vector<u32>{a.ptr.obj});
    EXPECT_EQ(capacity(three, 12), cap);
    for (u32 o : olds) EXPECT_EQ(ktest::calls_of(o, 2).size(), 1u) << "each old element went";
    // More than the capacity: new storage of exactly the source's size.
    f_000dfb2c(gaddr(&three), gaddr(&copy), 0, 0, sp());
    EXPECT_EQ(objects(three), objects(src));
    f_000dfb2c(gaddr(&three), gaddr(&three), 0, 0, sp());
    EXPECT_EQ(objects(three), objects(src)) << "self-assignment";
}

TEST_F(WidgetContainers, ResetAndRecordDisposal) {
    SharedPtr p = held("held");
    const u32 obj = p.obj;
    f_000de72c(gaddr(&p), 0, 0, 0, sp());
    EXPECT_EQ(p.obj, 0u);
    EXPECT_EQ(size_word(p), 0x8014);
    EXPECT_EQ(ktest::calls_of(obj, 1).size(), 1u);
    const SharedPtr empty = p;
    f_000de72c(gaddr(&p), 0, 0, 0, sp());
    EXPECT_EQ(p.ctrl, empty.ctrl) << "an empty pointer is left as it is";
    // Owning blocks of records: the record is freed and the block forgets it.
    u32 block[5] = {};
    f_000dcd50(gaddr(block), 0, 0, 0, sp());
    EXPECT_EQ(block[4], 0u);
    block[4] = lo32(f_0027e7c4(8, 0, 0, 0, sp()));
    ref<u32>(block[4]) = ref<u32>(block[4] + 4) = 0;
    f_000dcd50(gaddr(block), 0, 0, 0, sp());
    EXPECT_EQ(block[4], 0u);
    // A record of a text and a callback: both go with it (here a heap-kept call).
    const u32 blocks = game_heap_use().blocks;
    const u32 record = lo32(f_0027e7c4(48, 0, 0, 0, sp()));
    std::memset(ptr<void>(record), 0, 48);
    ref<WString>(record + 12) = uitest::text(u"x");
    static const char16_t literal[] = u"key";
    f_0020dc4c(record + 32,
               ktest::stub_of("record_callback", [](u32, u32, u32, u32, u32) -> uint64_t { return 0; }), 0,
               0x5000, StackArgs(sp(), {gaddr(literal), 1, 2, 3, 4}).sp);
    ASSERT_NE(ref<u32>(record + 32), 0u) << "the callback kept in the record";
    block[4] = record;
    f_000dd060(gaddr(block), 0, 0, 0, sp());
    EXPECT_EQ(block[4], 0u);
    EXPECT_EQ(game_heap_use().blocks, blocks) << "the record, its text and its callback freed";
}

}  // namespace
