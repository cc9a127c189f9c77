// The unlockables screen's detail area: laying out the list selects its first row and shows its
// entry, a row's click shows its own, and an entry fills the description text (an empty one the
// no-entry text) while the picture stays empty without the scene's pictures.
#include "game/gamedata/profile_layout.h"
#include "screen_test_util.h"

using namespace screentest;

namespace {

struct Screen {
    std::vector<u32> words = std::vector<u32>(236 / 4, 0);
    u32 s() { return gaddr(words.data()); }
    Screen() {
        for (u32 o : {188u, 200u, 224u}) ref<SharedPtr>(s() + o) = uielem::empty_shared(sp());
        ref<SharedPtr>(s() + 212) = make(Kind::Text);
    }
    std::u16string text() { return str(ref<UiTextElement>(ref<SharedPtr>(s() + 212).obj).text); }
    u32 entry() { return ref<SharedPtr>(s() + 224).obj; }
};

// An unlock entry with no condition and no dependencies.
SharedPtr entry(const std::u16string& name) {
    const u32 e = storage(sizeof(UnlockEntry));
    auto& u = ref<UnlockEntry>(e);
    u = {};
    u.condition.ptr = uielem::empty_shared(sp());
    u.name = text(name);
    return uielem::owning_shared(e, sp());
}

class UnlockEntryDisplayTest : public UiTest {};

TEST_F(UnlockEntryDisplayTest, AnEntryShowsItsDescriptionAndNoEntryTheNoEntryText) {
    Screen sc;
    SharedPtr e = entry(u"sword");
    f_000e3df4(sc.s(), gaddr(&e), 0, 0, sp());
    EXPECT_EQ(sc.entry(), e.obj);
    WString want{};
    f_002035cc(gaddr(&want), e.obj, 0, 0, sp());
    EXPECT_EQ(sc.text(), str(want));
    EXPECT_EQ(ref<SharedPtr>(sc.s() + 200).obj, 0u) << "no scene: no picture";
    // Showing the same entry again keeps the pointer.
    f_000e3df4(sc.s(), gaddr(&e), 0, 0, sp());
    EXPECT_EQ(sc.entry(), e.obj);
    SharedPtr none = uielem::empty_shared(sp());
    f_000e3df4(sc.s(), gaddr(&none), 0, 0, sp());
    EXPECT_EQ(sc.entry(), 0u);
    EXPECT_EQ(sc.text(), u"");
}

// The detail picture is looked up by the entry's name in the frame set the scene object is.
TEST_F(UnlockEntryDisplayTest, AnUnlockedEntryShowsItsPictureFromTheScenesFrames) {
    const auto r = childstop::run([] {
        Screen sc;
        struct Node {
            u32 next;
            WString name;
            SharedPtr frame;
        };
        SharedPtr frame = make(Kind::Text);
        Node node{0, text(u"unlock_sword.png"), frame};
        u32 bucket = gaddr(&node);
        u32 set[4] = {0, gaddr(&bucket), 1, 1};  // one bucket: every name hashes into it
        ref<SharedPtr>(sc.s() + 188) = {gaddr(set), 0};
        SharedPtr e = entry(u"sword");
        f_000e3df4(sc.s(), gaddr(&e), 0, 0, sp());
        std::printf("%d\n", ref<SharedPtr>(sc.s() + 200).obj == frame.obj ? 1 : 0);
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.out, "1\n") << r.err;
}

TEST_F(UnlockEntryDisplayTest, LayingOutTheListSelectsTheFirstRowAndShowsItsEntry) {
    Screen sc;
    std::vector<std::vector<u32>> row_words(3, std::vector<u32>(96, 0));
    std::vector<SharedSlot> rows(3);
    std::vector<SharedPtr> entries;
    static u32 table[ktest::FakeObject::SLOTS];
    static std::vector<u32> bounds_calls;
    bounds_calls.clear();
    const u32 noop = ktest::stub_of("row_slot", [](u32, u32, u32, u32, u32) -> u64 { return 0; });
    const u32 bounds = ktest::stub_of("row_bounds", [](u32 r, u32, u32, u32, u32) -> u64 {
        bounds_calls.push_back(r);
        return 0;
    });
    for (u32& t : table) t = noop;
    table[5] = bounds;
    std::vector<u32> list(100, 0);
    const u32 l = gaddr(list.data());
    ref<u32>(l + 88) = sc.s();
    for (size_t i = 0; i < rows.size(); ++i) {
        const u32 r = gaddr(row_words[i].data());
        ref<u32>(r) = gaddr(table);
        ref<s32>(r + 100) = 0;
        ref<u32>(r + 188) = l;
        entries.push_back(entry(u"e" + std::u16string(1, char16_t(u'0' + i))));
        shared_copy(ref<SharedPtr>(r + 348), entries.back());
        rows[i].ptr = {r, 0};
    }
    ref<ObjectVector>(l + 92) = {gaddr(rows.data()), gaddr(rows.data() + rows.size()), 0, 0};
    f_000e4074(l, fbits(0), fbits(0), fbits(100), StackArgs(sp(), {fbits(40)}).sp);
    EXPECT_EQ(bounds_calls.size(), 3u);
    EXPECT_EQ(ref<s32>(rows[0].ptr.obj + 100), 4) << "the first row is selected";
    EXPECT_EQ(ref<s32>(rows[0].ptr.obj + 112), -1);
    EXPECT_EQ(sc.entry(), entries[0].obj);
    // A row's click shows its entry.
    f_000e3fec(rows[2].ptr.obj, 0, 0, 0, sp());
    EXPECT_EQ(sc.entry(), entries[2].obj);
    // Laying out again selects the first whatever was shown.
    f_000e4074(l, fbits(0), fbits(0), fbits(100), StackArgs(sp(), {fbits(40)}).sp);
    EXPECT_EQ(sc.entry(), entries[0].obj);
}

}  // namespace
