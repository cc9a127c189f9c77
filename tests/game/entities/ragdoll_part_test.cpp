// A ragdoll part record: the values a new record holds and the body membership test.
#include "entity_fixture.h"
#include "game/behaviour/ragdoll_layout.h"

using namespace enttest;

namespace {

TEST(RagdollPart, ConstructionFillsTheRecordAndCopiesTheTuningFlag) {
    TestWorld w;
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    for (u8 flag : {u8(0), u8(1), u8(0xA5)}) {
        // The byte is set before the constructor runs because the record takes its copy during
        // construction; 0xA5 shows that the whole byte is kept, not reduced to 0 or 1.
        ref<u8>(tuning + 3765) = flag;
        alignas(8) u8 block[sizeof(RagdollPart)];
        // Filling the block with 0xCD first means a field the constructor skipped would fail the
        // zero checks below instead of passing on leftover zeros.
        std::memset(block, 0xCD, sizeof block);
        EXPECT_EQ(lo32(f_0011293c(gaddr(block), 0, 0, 0, sp())), gaddr(block));
        const RagdollPart& p = ref<RagdollPart>(gaddr(block));
        EXPECT_GT(p.weight, 0.0f);
        EXPECT_EQ(p.weightAgain, p.weight);
        EXPECT_EQ(p.active, 1);
        EXPECT_EQ(p.tuningFlag, flag);
        for (u32 b : p.bodies) EXPECT_EQ(b, 0u);
        EXPECT_EQ(p.bodyCount, 0);
        for (u32 v : p.words) EXPECT_EQ(v, 0u);
        EXPECT_EQ(p.word52, 0u);
        EXPECT_EQ(wstring_length(p.nameA), 0u);
        EXPECT_EQ(wstring_length(p.nameB), 0u);
    }
}

TEST(RagdollPart, MembershipLooksOnlyAtTheCountedBodies) {
    ktest::ensure_loaded();
    RagdollPart p{};
    p.bodies[0] = 7, p.bodies[1] = 9, p.bodies[2] = 11;
    // With count 2 only entries 0 and 1 are searched, so 11 in entry 2 is missed until the count
    // is 3. Body 0 gets no special treatment: count 4 takes in the zeroed last entry and matches
    // it.
    const struct {
        s32 count;
        u32 body, expected;
    } rows[] = {{0, 0, 0}, {0, 7, 0}, {2, 9, 1}, {2, 7, 1}, {2, 11, 0}, {3, 11, 1}, {2, 0, 0}, {4, 0, 1}};
    for (const auto& row : rows) {
        p.bodyCount = row.count;
        EXPECT_EQ(lo32(f_001128f0(gaddr(&p), row.body, 0, 0, sp())), row.expected)
            << row.count << " " << row.body;
    }
    // A count beyond the four entries reads no further than the record's own bodies.
    p.bodyCount = 1000;
    // No body entry holds 99, so an answer of 1 would mean the search had run on into these words.
    p.words[0] = 99;
    EXPECT_EQ(lo32(f_001128f0(gaddr(&p), 99, 0, 0, sp())), 0u);
}

}  // namespace
