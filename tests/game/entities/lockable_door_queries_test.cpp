// The lockable door's small queries over its state word, and its class test.
#include "entity_fixture.h"

using namespace enttest;

namespace {

TEST(LockableDoorQueries, ClassTestAndStateAnswers) {
    ktest::ensure_loaded();
    const struct {
        // The rejected ids 882008 and 882010 lie between accepted ones, so a plain range check
        // over the ids would fail here.
        u32 id, answer;
    } ids[] = {{882009, 1}, {882011, 1}, {882000, 1}, {882010, 0}, {882008, 0}};
    for (const auto& row : ids) EXPECT_EQ(lo32(f_00120ea4(0, row.id, 0, 0, sp())), row.answer) << row.id;
    // A zeroed buffer stands in for a constructed door, so it has no method table for these
    // queries to call through.
    alignas(8) u8 door[1140] = {};
    const u32 d = gaddr(door);
    // Runs past both ends of the tested states: 3 and 7 must fail the second query, 4 to 6 pass
    // it.
    for (s32 state = -1; state <= 9; state++) {
        ref<s32>(d + 484) = state;
        EXPECT_EQ(lo32(f_00120ee0(d, 0, 0, 0, sp())), state == 7 ? 1u : 0u) << state;
        EXPECT_EQ(lo32(f_00120f24(d, 0, 0, 0, sp())), state >= 4 && state <= 6 ? 1u : 0u) << state;
    }
    EXPECT_EQ(lo32(f_00120ef4(d, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_00120efc(d, 0, 0, 0, sp())), 0x40000000u);
    EXPECT_EQ(f_00120f20(d, 5, 0, 0, sp()), ret(d, 5));
}

TEST(LockableDoorQueries, ForwardingQueryAnswersSlot18AsASignedByte) {
    ktest::ensure_loaded();
    ktest::FakeObject door("door");
    // 0x180 keeps only its low byte 0x80 and reads as -128; 0xFF reads as -1.
    for (u32 answer : {0u, 1u, 0x180u, 0xFFu}) {
        door.answers[18] = answer;
        // Without this, calls from earlier answers would add to the count of one expected below.
        ktest::clear_calls();
        const s32 got = s32(lo32(f_00120f04(door.addr(), 11, 22, 0, sp())));
        EXPECT_EQ(got, s32(s8(answer))) << answer;
        const auto calls = ktest::calls_of(door.addr(), 18);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].a, 11u);
        EXPECT_EQ(calls[0].b, 22u);
    }
}

}  // namespace
