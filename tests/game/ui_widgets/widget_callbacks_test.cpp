// Widget callbacks and small routines: binding, resetting, moving and copying holders (plain and
// managed callables), invoking bound member functions (plain and virtual, with adjustment), the
// shared-pointer assignment and record release, the word-range copy and the string replacement.
#include <climits>

#include "widget_test_util.h"

using namespace wtest;

namespace {

// A manager table whose manager records its calls (source, destination, operation).
struct RecordingManager {
    static std::vector<std::array<u32, 3>>& calls() {
        static std::vector<std::array<u32, 3>> v;
        return v;
    }
    static uint64_t manage(u32 src, u32 dst, u32 op, u32, u32) {
        calls().push_back({src, dst, op});
        if (op <= 1 && dst) std::memcpy(ptr<void>(dst), ptr<void>(src), 12);
        return 0;
    }
    static u32 table() {
        static u32 t[2];
        t[0] = ktest::stub_of("callback_manager", manage);
        t[1] = 0;
        return gaddr(t);
    }
};

class WidgetCallbacks : public testing::Test {
protected:
    void SetUp() override {
        environment();
        RecordingManager::calls().clear();
        ktest::clear_calls();
    }
};

TEST_F(WidgetCallbacks, BindingStoresAPlainCallableThatResetsWithoutItsManager) {
    CallbackHolder h{};
    f_000d7c60(gaddr(&h), 0x10, 2, 0x1234, sp());
    EXPECT_EQ(h.manager & 1, 1u);
    EXPECT_EQ(h.storage[0], 0x10u);
    EXPECT_EQ(h.storage[2], 0x1234u);
    for (fn_t reset : {f_000d7cc8, f_000d7d10, f_000d7d5c}) {
        CallbackHolder c = h;
        reset(gaddr(&c), 0, 0, 0, sp());
        EXPECT_EQ(c.manager, 0u);
        reset(gaddr(&c), 0, 0, 0, sp());  // an empty holder: nothing
    }
    // A managed callable is destroyed through its manager.
    CallbackHolder m{RecordingManager::table(), {1, 2, 3}};
    f_000d7cc8(gaddr(&m), 0, 0, 0, sp());
    ASSERT_EQ(RecordingManager::calls().size(), 1u);
    EXPECT_EQ(RecordingManager::calls()[0][2], 2u);
    EXPECT_EQ(m.manager, 0u);
}

TEST_F(WidgetCallbacks, MoveAndCopyAssignment) {
    for (fn_t move : {f_000d7dbc, f_000d7f04}) {
        CallbackHolder src{RecordingManager::table(), {4, 5, 6}}, dst{};
        move(gaddr(&dst), gaddr(&src), 0, 0, sp());
        EXPECT_EQ(dst.storage[1], 5u);
        EXPECT_EQ(src.manager, 0u) << "the source is left empty";
        move(gaddr(&dst), gaddr(&dst), 0, 0, sp());
        EXPECT_EQ(dst.manager, RecordingManager::table()) << "self-move changes nothing";
        move(gaddr(&dst), gaddr(&src), 0, 0, sp());
        EXPECT_EQ(dst.manager, 0u) << "moving an empty holder resets";
    }
    for (fn_t copy : {f_000d7e44, f_000d7f8c}) {
        CallbackHolder src{}, dst{};
        f_000d7c60(gaddr(&src), 7, 0, 9, sp());
        copy(gaddr(&dst), gaddr(&src), 0, 0, sp());
        EXPECT_EQ(dst.manager, src.manager);
        EXPECT_EQ(dst.storage[2], 9u);
        EXPECT_EQ(src.storage[2], 9u) << "the source keeps its callable";
        CallbackHolder managed{RecordingManager::table(), {1, 2, 3}};
        RecordingManager::calls().clear();
        copy(gaddr(&dst), gaddr(&managed), 0, 0, sp());
        EXPECT_EQ(dst.storage[0], 1u);
        EXPECT_EQ(RecordingManager::calls().front()[2], 0u) << "cloned through the manager";
    }
}

TEST_F(WidgetCallbacks, InvokersCallTheBoundMemberFunction) {
    FakeObject target("target");
    // A virtual member (adjustment bit 0): slot 3 of the target's table, the target moved by 0.
    CallbackHolder h{};
    f_000d7c60(gaddr(&h), 3 * 4, 1, target.addr(), sp());
    f_000d8088(gaddr(h.storage), 0, 0, 0, sp());
    f_000d80f4(gaddr(h.storage), 42, 0, 0, sp());
    const auto calls = ktest::calls_of(target.addr(), 3);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].a, 42u);
    // A plain member: the word itself is the function; the adjustment moves the object.
    FakeObject inner("inner");
    const u32 adjustment = u32(s32(inner.addr() - target.addr()) * 2);
    const u32 fn = ref<u32>(inner.vtable + 4 * 5);
    u32 storage[3] = {fn, adjustment, target.addr()};
    f_000d815c(gaddr(storage), 7, 0, 0, sp());
    EXPECT_EQ(ktest::calls_of(inner.addr(), 5).size(), 1u);
    // The manager of plain callables copies the storage for clone and move only.
    u32 src[3] = {1, 2, 3}, dst[3] = {};
    for (fn_t m : {f_000d804c, f_000d80b8, f_000d8120}) {
        dst[0] = 0;
        m(gaddr(src), gaddr(dst), 2, 0, sp());
        EXPECT_EQ(dst[0], 0u);
        m(gaddr(src), gaddr(dst), 1, 0, sp());
        EXPECT_EQ(dst[2], 3u);
        m(gaddr(src), 0, 0, 0, sp());  // no destination: nothing
    }
}

TEST_F(WidgetCallbacks, AssignmentAndTheRecordRelease) {
    FakeObject a("a"), b("b");
    SharedPtr x = widgetshared::make_empty(recording_block_table(), sp());
    x.obj = a.addr();
    SharedPtr y = widgetshared::make_empty(recording_block_table(), sp());
    y.obj = b.addr();
    f_000d9808(gaddr(&x), gaddr(&y), 0, 0, sp());
    EXPECT_EQ(x.obj, b.addr());
    EXPECT_EQ(uses(y), 2);
    EXPECT_EQ(ktest::calls_of(a.addr(), 1).size(), 1u) << "the old object went";
    // A record {counted object, string, holder} destroyed in place by its last holder.
    const u32 record = lo32(f_0027e7c4(48, 0, 0, 0, sp()));
    std::memset(ptr<void>(record), 0, 48);
    ref<WString>(record + 12) = uitest::text(u"name");
    ref<CallbackHolder>(record + 32) = {RecordingManager::table(), {0, 0, 0}};
    SharedPtr r = widgetshared::make_empty(recording_block_table(), sp());
    r.obj = record;
    f_000d9878(gaddr(&r), 0, 0, 0, sp());
    ASSERT_EQ(RecordingManager::calls().size(), 1u) << "the holder was reset";
    EXPECT_EQ(RecordingManager::calls()[0][2], 2u);
}

TEST_F(WidgetCallbacks, SmallRoutines) {
    u32 words[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(lo32(f_000d99e0(gaddr(words), gaddr(words + 4), gaddr(words + 1), 0, sp())), gaddr(words + 5));
    EXPECT_EQ(std::vector<u32>(words, words + 6), (std::vector<u32>{1, 1, 2, 3, 4, 6})) << "overlap-safe";
    const struct {
        u32 pos, count;
        std::u16string expected;
    } cases[] = {{1, 2, u"hXYlo"}, {3, 0xFFFFFFFFu, u"helXY"}, {0, 0, u"XYhello"}, {9, 1, u"helloXY"}};
    for (const auto& c : cases) {
        WString s = uitest::text(u"hello"), src = uitest::text(u"XY");
        f_000d9a08(gaddr(&s), c.pos, c.count, gaddr(&src), sp());
        EXPECT_EQ(uitest::str(s), c.expected) << c.pos << " " << c.count;
    }
    const uint64_t r = f_000d8844(0, 0, 0, 0, sp());
    EXPECT_EQ(hi32(r), u32(INT_MAX));
    EXPECT_EQ(ref<u32>(lo32(r) + 8), u32(INT_MAX));
    EXPECT_EQ(ref<u32>(lo32(r) + 16), 0u);
}

}  // namespace
