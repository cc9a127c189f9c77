// The text choice: selection wrapping both ways, the change callback for every selection, the
// label fetched from the text table, an empty list, the arrows' repeat guard and first look.
#include "widget_test_util.h"

using namespace wtest;

namespace {

// One call of the change callback, with the arguments it received.
struct Invocation {
    u32 storage, entry, size;
};
// The callback is a plain function and cannot carry a list with it, so it reaches this shared one.
// The list outlives a single test, which is why SetUp empties it.
std::vector<Invocation>& invocations() {
    static std::vector<Invocation> v;
    return v;
}
uint64_t invoke(u32 storage, u32 entry, u32 size, u32, u32) {
    invocations().push_back({storage, entry, size});
    return 0;
}
uint64_t manage(u32, u32, u32, u32, u32) { return 0; }

// A choice widget with entries keyed "key0".. and a real text element as its label.
struct Choice {
    // The widget as raw bytes, filled in by offset: the selected index at 156, the entries' begin
    // and end at 160 and 164, the label at 176 and the callback at 188, with its storage from 192
    // on.
    alignas(8) u8 bytes[256] = {};
    std::vector<std::array<u8, 24>> entries;
    u32 label = 0;
    u32 table[2] = {};
    explicit Choice(int n, bool callback = true) {
        // Sized once and never again, because the widget bytes keep the addresses of these
        // entries.
        entries.resize(n);
        for (int i = 0; i < n; ++i) {
            ref<u32>(gaddr(entries[i].data())) = 100 + i;
            // An entry is a number followed by its key string at offset 4. The key has a single
            // digit, so n may not go above 10.
            ref<WString>(gaddr(entries[i].data()) + 4) = uitest::text(u"key" + std::u16string(1, u'0' + i));
        }
        ref<u32>(addr() + 160) = gaddr(entries.data());
        ref<u32>(addr() + 164) = gaddr(entries.data() + n);
        label = uitest::construct(uitest::Kind::Text);
        ref<u32>(addr() + 176) = label;
        // The order is fixed: the manage function stands first in the table and the invoke
        // function second.
        table[0] = ktest::stub_of("choice_manage", manage);
        table[1] = ktest::stub_of("choice_invoke", invoke);
        if (callback) ref<u32>(addr() + 188) = gaddr(table) | 1;  // bit 0 is a flag
    }
    ~Choice() {
        // Only the key strings are freed here; the entries themselves go with the vector.
        for (auto& e : entries) uitest::free_text(ref<WString>(gaddr(e.data()) + 4));
    }
    u32 addr() { return gaddr(bytes); }
    s32 selected() { return ref<s32>(addr() + 156); }
    std::u16string shown() { return uitest::str(ref<UiTextElement>(label).text); }
};

class TextChoice : public testing::Test {
protected:
    void SetUp() override {
        environment();
        invocations().clear();
    }
};

TEST_F(TextChoice, SelectionWrapsBothWaysAndReportsEachSelection) {
    Choice c(3);
    // With three entries 4 gives 1, so an index past the end wraps by the count instead of jumping
    // to the first entry.
    for (auto [index, want] : std::vector<std::pair<s32, s32>>{{3, 0}, {-1, 2}, {4, 1}, {1, 1}, {2, 2}}) {
        invocations().clear();
        f_000def6c(c.addr(), u32(index), 0, 0, sp());
        EXPECT_EQ(c.selected(), want) << index;
        ASSERT_EQ(invocations().size(), 1u);  // also when the index was already selected
        EXPECT_EQ(invocations()[0].storage, c.addr() + 192);
        EXPECT_EQ(invocations()[0].entry, gaddr(c.entries[want].data()));
        EXPECT_EQ(invocations()[0].size, 24u);
        // Looks for the key inside the shown text, without asking for an exact match.
        EXPECT_NE(c.shown().find(u"key" + std::u16string(1, u'0' + want)), std::u16string::npos);
    }
}

TEST_F(TextChoice, WithoutCallbackTheLabelStillFollowsAndAnEmptyListDoesNothing) {
    Choice c(2, false);
    f_000def6c(c.addr(), 1, 0, 0, sp());
    EXPECT_EQ(c.selected(), 1);
    EXPECT_NE(c.shown().find(u"key1"), std::u16string::npos);
    EXPECT_TRUE(invocations().empty());

    Choice empty(0);
    ref<s32>(empty.addr() + 156) = 0;
    // There is no entry that 5 could wrap to, so the call has to leave before it computes an
    // index, runs the callback or touches the label.
    f_000def6c(empty.addr(), 5, 0, 0, sp());
    EXPECT_EQ(empty.selected(), 0);
    EXPECT_TRUE(invocations().empty());
    EXPECT_EQ(empty.shown(), u"");
}

TEST_F(TextChoice, ArrowsStepAtMostOncePerInterval) {
    Choice c(3);
    alignas(8) u8 forward[256] = {}, back[256] = {};
    // An arrow is raw bytes too: its choice is at 188 and the time since its last step at 240.
    for (u8* a : {forward, back}) ref<u32>(gaddr(a) + 188) = c.addr();
    auto since = [](u8* a) -> s32& { return ref<s32>(gaddr(a) + 240); };
    since(forward) = 400;
    f_000df094(gaddr(forward), 0, 0, 0, sp());
    EXPECT_EQ(c.selected(), 1);
    // A step sets the time back to 0, which is what holds off the next one.
    EXPECT_EQ(since(forward), 0);
    since(forward) += 100;
    f_000df094(gaddr(forward), 0, 0, 0, sp());  // too soon: nothing
    EXPECT_EQ(c.selected(), 1);
    // A refused step leaves the time running, so repeated early presses do not postpone the next
    // step.
    EXPECT_EQ(since(forward), 100);
    // One below the limit of 400 is still too soon.
    since(forward) = 399;
    f_000df094(gaddr(forward), 0, 0, 0, sp());
    EXPECT_EQ(c.selected(), 1);
    since(forward) = 400;
    f_000df094(gaddr(forward), 0, 0, 0, sp());
    f_000df094(gaddr(forward), 0, 0, 0, sp());
    // Two calls but one step: the first sets the time to 0 and so blocks the second. Two steps
    // would have wrapped round to 0.
    EXPECT_EQ(c.selected(), 2);
    since(forward) = 1000;
    f_000df094(gaddr(forward), 0, 0, 0, sp());  // from the last to the first
    EXPECT_EQ(c.selected(), 0);
    since(back) = 500;
    f_000df0c4(gaddr(back), 0, 0, 0, sp());  // from the first to the last
    EXPECT_EQ(c.selected(), 2);
}

TEST_F(TextChoice, ArrowsStartWithTheirOffArt) {
    TestWidget arrow({}, 0, 0, 0, 0);
    u8 art[4][96] = {};
    const u32 slots[4] = {192, 204, 216, 228};
    for (int i = 0; i < 4; ++i) {
        // 7 is neither of the values written by the call, so art that was left alone can be
        // recognised.
        art[i][84] = 7;
        arrow.at<u32>(slots[i]) = gaddr(art[i]);
    }
    arrow.at<u32>(216) = 0;  // a layout without the second on art
    // Set beforehand, so that the 0 checked below must come from the call.
    arrow.base().last_on = 1;
    // The arrow's address and the second argument come back unchanged.
    EXPECT_EQ(f_000dbee0(arrow.addr(), 9, 0, 0, sp()), ret(arrow.addr(), 9));
    EXPECT_EQ(arrow.base().last_on, 0);
    EXPECT_EQ(art[0][84], 0);
    EXPECT_EQ(art[1][84], 1);
    // This art's slot is empty, so it is skipped and keeps its 7 while the art after it is still
    // set.
    EXPECT_EQ(art[2][84], 7);
    EXPECT_EQ(art[3][84], 1);
}

}  // namespace
