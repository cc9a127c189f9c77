// Small functions of the in-game state units: a member called with a shared copy, the string
// length, the dispose of an empty block and the units' layout-item defaults.
#include "runtime/host.h"
#include "screen_test_util.h"

using namespace screentest;

// Calls small helper functions directly on hand-built words: functors, strings, control blocks and
// layout items. The member call is observed from inside through a stub that writes to a global,
// since the reference counts of interest exist only while the call runs. The other helpers are
// checked by their return value or the words they leave.
extern u32 g_splash_layout_item_default[6];
extern u32 g_interlude_layout_item_default[6];

namespace {

struct Seen {
    u32 self;
    s32 uses;
} g_seen;
uint64_t member(uint32_t self, uint32_t arg, uint32_t, uint32_t, uint32_t) {
    g_seen = {self, s32(ref<SharedControlBlock>(ref<SharedPtr>(arg).ctrl).use_count)};
    return 0;
}

class StateSupportTest : public UiTest {};

TEST_F(StateSupportTest, AMemberGetsASharedCopyThatIsReleasedAfterTheCall) {
    const u32 code = make_stub("member_shared", member);
    u32 table[4] = {0, code, 0, 0};
    // The table pointer sits in the second word, so self must be moved by 4 bytes before a virtual
    // lookup works.
    u32 object[2] = {0, gaddr(table)};
    Tree t = tree(u"x");
    const s32 before = uses(t.box);
    for (u32 virtual_call : {0u, 1u}) {
        // The second word is the adjustment doubled, with the virtual bit lowest: 8 is a direct
        // call, 9 a virtual one whose first word, 4, is the table offset of code.
        const u32 functor[3] = {virtual_call ? 4u : code, (4u << 1) | virtual_call, gaddr(object)};
        g_seen = {};
        f_000b259c(gaddr(functor), gaddr(&t.box), 0, 0, sp());
        EXPECT_EQ(g_seen.self, gaddr(object) + 4) << virtual_call;
        EXPECT_EQ(g_seen.uses, before + 2) << "the invoker's copy and the call's copy";
        EXPECT_EQ(uses(t.box), before) << "both copies released";
    }
}

TEST_F(StateSupportTest, StringLengthDisposeAndDefaults) {
    WString w = text(u"seven!!");
    EXPECT_EQ(lo32(f_000b1f94(gaddr(&w), 0, 0, 0, sp())), 7u);
    free_text(w);
    u32 block[5] = {0, 1, 1, 0x8014, 0};
    EXPECT_EQ(lo32(f_000af1fc(gaddr(block), 0, 0, 0, sp())), gaddr(block));
    EXPECT_EQ(block[4], 0u);
    f_000ae2ec(0, 0, 0, 0, sp());
    f_000af22c(0, 0, 0, 0, sp());
    for (u32* item : {g_splash_layout_item_default, g_interlude_layout_item_default}) {
        EXPECT_EQ(item[2], 0x7FFFFFFFu);
        EXPECT_EQ(item[3], 0x7FFFFFFFu);
        EXPECT_EQ(item[0] | item[1] | item[4] | item[5], 0u);
    }
    u32 record[3] = {};
    f_000b1fc0(gaddr(record), 1, 2, 3, sp());
    EXPECT_EQ(record[2], 3u);
}

}  // namespace
