// The rotating hazard's class test, destructor and its update over idle animation records.
#include <cstdio>
#include <string>

#include "entity_fixture.h"
#include "game/camera/utility_support.h"

using namespace enttest;

namespace {

TEST(SpinningHazard, ClassTestAnswersForItselfAndTheEntity) {
    ktest::ensure_loaded();
    const struct { u32 id, answer; } rows[] = {{882048, 1}, {882000, 1}, {882047, 0}, {882011, 0}, {0, 0}};
    for (const auto& row : rows) EXPECT_EQ(lo32(f_00184650(0, row.id, 0, 0, sp())), row.answer) << row.id;
}

TEST(SpinningHazard, DestructorEndsInTheEntityDestructor) {
    TestWorld w;
    const u32 e = w.entity(112);
    ktest::FakeObject owner("owner");
    shared_release(ref<Entity>(e).owner.ptr, sp());
    ref<Entity>(e).owner.ptr = cu::shared_plain(owner.addr(), sp());
    ktest::clear_calls();
    f_001847dc(e, 0, 0, 0, sp());
    EXPECT_EQ(ktest::calls_of(owner.addr(), 1).size(), 1u);
    f_0017d198(e, w.addr(), 112, 0, sp());  // again, for the fixture to destroy
}

const Entity* g_hazard = nullptr;
void report_hazard() {
    std::printf("timeA=%d timeB=%d\n", g_hazard->timeA, g_hazard->timeB);
    std::fflush(stdout);
}

TEST(SpinningHazard, UpdateAdvancesTheEntityAndItsIdleRecords) {
    const auto r = cvtest::run_in_child([] {
        TestWorld& w = *new TestWorld;
        // The hazard's own fields (its eight animation records from +372, its node and cooldown)
        // lie beyond the fixture's 512-byte entities: a block of the hazard's size, all zero, so
        // the records are idle and there is no hazard node to hit with.
        const u32 e = gaddr(std::calloc(1, 1024));
        f_0017d198(e, w.addr(), 112, 0, sp());
        f_0017f5f8(e, 0, 0, 0, sp());
        w.test_slots(e);
        g_hazard = &ref<Entity>(e);
        f_0018467c(e, 40, 0, 0, sp());
        report_hazard();
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "timeA=40 timeB=40\n");
}

}  // namespace
