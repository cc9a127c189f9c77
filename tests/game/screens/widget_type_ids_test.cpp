// Widget class type ids: every IsA answers its own id, its base's id and the root, and nothing
// else; the small widget operations (bounds, enable setters, the pressed test).
#include <set>

#include "runtime/host.h"
#include "screen_test_util.h"

using namespace screentest;
using namespace screens;

namespace {

// A class's own id is base + k, so {Button, 17} stands for own id Button + 17 with base id Button;
// at k 0 the base field is the own id itself. root_only marks the row that answers to nothing but
// Root.
struct IsARow {
    fn_t fn;
    u32 base;  // the base's id (own - k), or the own id of a class under the root
    u32 k;     // 0: a class directly under the root
    bool root_only;
};

// The 35 rows are the root and then 34 classes in rising order of k; the sums base + k of those 34
// must all differ.
const IsARow kRows[] = {
    {f_000d6240, screens::WidgetTypeId::Root, 0, true},
    {f_000d6600, screens::WidgetTypeId::OwnerWord, 0, false},
    {f_000d6258, screens::WidgetTypeId::Button, 0, false},
    {f_000d6558, screens::WidgetTypeId::Screen, 0, false},
    {f_000d662c, screens::WidgetTypeId::TwoButtonPanel, 0, false},
    {f_000d67c0, screens::WidgetTypeId::Scatter, 0, false},
    {f_000d67ec, screens::WidgetTypeId::Label, 0, false},
    {f_000d6980, screens::WidgetTypeId::FillBar, 0, false},
    {f_000d6284, screens::WidgetTypeId::Button, 1, false},
    {f_000d6588, screens::WidgetTypeId::Screen, 1, false},
    {f_000d62c0, screens::WidgetTypeId::Button, 2, false},
    {f_000d65c4, screens::WidgetTypeId::Screen, 2, false},
    {f_000d6658, ::WidgetTypeId::Slider, 2, false},
    {f_000d6694, screens::WidgetTypeId::OwnerWord, 2, false},
    {f_000d62fc, screens::WidgetTypeId::Button, 3, false},
    {f_000d6338, screens::WidgetTypeId::Button, 4, false},
    {f_000d670c, screens::WidgetTypeId::TwoButtonPanel, 5, false},
    {f_000d6748, screens::WidgetTypeId::OwnerWord, 5, false},
    {f_000d6374, screens::WidgetTypeId::Button, 6, false},
    {f_000d6818, screens::WidgetTypeId::Label, 10, false},
    {f_000d6854, screens::WidgetTypeId::Scatter, 10, false},
    {f_000d68cc, screens::WidgetTypeId::Label, 15, false},
    {f_000d69ac, screens::WidgetTypeId::FillBar, 16, false},
    {f_000d63b0, screens::WidgetTypeId::Button, 17, false},
    {f_000d6908, screens::WidgetTypeId::Label, 17, false},
    {f_000d63ec, screens::WidgetTypeId::Button, 18, false},
    {f_000d6428, screens::WidgetTypeId::Button, 19, false},
    {f_000d6464, screens::WidgetTypeId::Button, 20, false},
    {f_000d64a0, screens::WidgetTypeId::Button, 21, false},
    {f_000d64dc, screens::WidgetTypeId::Button, 22, false},
    {f_000d6518, screens::WidgetTypeId::Button, 23, false},
    {f_000d66d0, screens::WidgetTypeId::TwoButtonPanel, 36, false},
    {f_000d6784, screens::WidgetTypeId::TwoButtonPanel, 39, false},
    {f_000d6890, screens::WidgetTypeId::Label, 44, false},
    {f_000d6944, screens::WidgetTypeId::Label, 53, false},
};

// The 64-bit result packs r0 in the low word and r1 in the high word. A yes is a low word of
// exactly 1; another nonzero value reads as no.
bool answers(const IsARow& r, u32 id) {
    const u64 v = r.fn(0x1000, id, 0, 0, 0);
    EXPECT_EQ(u32(v >> 32), id) << "the asked id comes back in r1";
    return (v & 0xFFFFFFFF) == 1;
}

TEST(WidgetTypeIds, EachClassAnswersItsOwnItsBaseAndTheRootOnly) {
    std::set<u32> own_ids;
    for (const IsARow& r : kRows) {
        const u32 own = r.base + r.k;
        SCOPED_TRACE(own);
        EXPECT_TRUE(answers(r, screens::WidgetTypeId::Root));
        if (r.root_only) {
            EXPECT_FALSE(answers(r, screens::WidgetTypeId::OwnerWord));
            EXPECT_FALSE(answers(r, screens::WidgetTypeId::Button));
            continue;
        }
        EXPECT_TRUE(own_ids.insert(own).second) << "own ids are distinct";
        EXPECT_TRUE(answers(r, own));
        if (r.k) EXPECT_TRUE(answers(r, r.base)) << "the base's id";
        // Near misses: for Button + 17 these start with Button + 18, which is another row's own
        // id, then Button - 1 and Button + 34. At k 0 the third equals own, so the guard under the
        // loop skips values that are rightly accepted.
        for (const u32 other : {own + 1, own - r.k - 1, own + r.k, u32(UiType::Container), 0u})
            if (other != r.base && other != own && other != screens::WidgetTypeId::Root)
                EXPECT_FALSE(answers(r, other)) << other;
        EXPECT_FALSE(own >= UiType::Element && own <= UiType::Container) << "apart from the element ids";
    }
    EXPECT_EQ(own_ids.size(), 34u);
    // Indexes by position, so the OwnerWord class has to stay the second row of the table.
    EXPECT_TRUE(answers(kRows[1], screens::WidgetTypeId::OwnerWord));
}

// A widget whose SetState (slot 8) records its arguments.
struct Recorded {
    u32 state, arg;
    int calls;
};
Recorded g_recorded;
// Overwrites the arguments but adds to the count, so a test can tell one call from two.
uint64_t record_state(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t, uint32_t) {
    g_recorded = {r1, r2, g_recorded.calls + 1};
    return r0;
}

class WidgetOpsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Copies the button table first and then replaces slot 8 in the copy, so the shared
        // vt_ButtonWidget stays untouched and the other slots keep their real functions.
        for (u32 i = 0; i < WIDGET_TABLE_SLOTS; ++i) table[i] = vt_ButtonWidget[i];
        table[8] = make_stub("record_state", record_state);
        widget[0] = gaddr(table);
        g_recorded = {0, 0, 0};
    }
    u32 w() { return gaddr(widget.data()); }
    u32 table[WIDGET_TABLE_SLOTS];
    std::vector<u32> widget = std::vector<u32>(64, 0);
};

TEST_F(WidgetOpsTest, SetBoundsStoresTheFourFloats) {
    // Three floats travel in r1 to r3; the fourth, 40.5, is the fifth argument and goes on the
    // stack.
    const u32 stack = StackArgs(s(), {fbits(40.5f)}).sp;
    EXPECT_EQ(lo32(f_000d69e8(w(), fbits(1.0f), fbits(-2.0f), fbits(300.0f), stack)), w());
    const auto& b = ref<WidgetBase>(w());
    EXPECT_EQ(b.parent[0], 1.0f);
    EXPECT_EQ(b.parent[1], -2.0f);
    EXPECT_EQ(b.parent[2], 300.0f);
    EXPECT_EQ(b.parent[3], 40.5f);
}

TEST_F(WidgetOpsTest, EnableSettersStoreTheByteAndPickTheLook) {
    struct Case {
        // Flag 0 selects state 1 and a nonzero flag state 0; flag 2 shows that the byte and the
        // argument are kept as given, not reduced to 1.
        u32 flag, state;
    } cases[] = {{0, 1}, {1, 0}, {2, 0}};
    for (const Case& c : cases) {
        // The nines match no expected state or argument, so a setter that skipped SetState would
        // fail. The 77 below must not turn up as the argument either.
        g_recorded = {9, 9, 0};
        f_000d6a10(w(), c.flag, 77, 0, s());
        EXPECT_EQ(ref<WidgetBase>(w()).enabled, u8(c.flag));
        EXPECT_EQ(g_recorded.calls, 1);
        EXPECT_EQ(g_recorded.state, c.state) << c.flag;
        EXPECT_EQ(g_recorded.arg, c.flag);
    }
    // The loop left 2 in the byte, so reading 0 here proves the store took place.
    f_000d6a08(w(), 0x100, 0, 0, s());
    EXPECT_EQ(ref<WidgetBase>(w()).enabled, 0) << "the low byte only";

    ref<s32>(w() + 112) = 3;
    // Unlike f_000d6a10 above, this setter passes its third argument, 55, on to SetState instead
    // of the flag.
    f_000d6a38(w(), 1, 55, 0, s());
    EXPECT_EQ(g_recorded.state, 0u);
    EXPECT_EQ(g_recorded.arg, 55u);
    EXPECT_EQ(ref<s32>(w() + 112), 3) << "an enabled widget keeps its selection";
    // Disabling resets the selection at offset 112 to -1, so the enabled case has to run first,
    // while it still holds 3.
    f_000d6a38(w(), 0, 55, 0, s());
    EXPECT_EQ(ref<s32>(w() + 112), -1);
}

TEST_F(WidgetOpsTest, PressedOnlyWhenOnInToggleMode) {
    // Pressed takes both a nonzero toggle and state 4: toggle 2 counts like 1, while state 3 or
    // toggle 0 gives 0.
    struct Case {
        u8 toggle;
        s32 state;
        u32 pressed;
    } cases[] = {{1, 4, 1}, {1, 3, 0}, {0, 4, 0}, {2, 4, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        ref<ButtonWidget>(w()).toggle = c.toggle;
        ref<ButtonWidget>(w()).state = c.state;
        EXPECT_EQ(lo32(f_000d6a68(w(), 0, 0, 0, s())), c.pressed) << int(c.toggle) << " " << c.state;
    }
}

}  // namespace
