// The engagement slots: taking and giving back under the global limit, a kind-1 holder blocking
// everyone, full kinds, reset between levels, release of every slot an entity holds when it
// leaves the world or its behaviour is cleared, and the engage question on the world's entities.
#include "behaviour_fixture.h"

using namespace btest;

namespace {

struct Slots {
    EngagementSlots r{};
    Slots() {
        animtest::ensure_environment();
        f_0011ebe0(addr(), 0, 0, 0, sp());
    }
    ~Slots() { f_0011ec18(addr(), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&r); }
    bool take(u32 kind, u32 e) { return lo32(f_0011e76c(addr(), kind, e, 0, sp())) != 0; }
    void give(u32 kind, u32 e) { f_0011e7e8(addr(), kind, e, 0, sp()); }
    bool room(u32 kind) { return lo32(f_0011e910(addr(), kind, 0, 0, sp())) != 0; }
    u32 holders() { return r.counts[0] + r.counts[1] + r.counts[2] + r.counts[3] + r.counts[4]; }
};

TEST(EngagementSlots, TakeAndGiveBackUnderTheLimit) {
    Slots s;
    EXPECT_EQ(s.r.limit, 2);
    for (u32 k = 0; k < 5; k++) EXPECT_EQ(ref<u32>(s.r.lists[k] - 4), s.r.capacities[k]);
    struct Step {
        char op;  // t take, g give
        u32 kind, entity;
        bool granted;
        u32 holders;
    };
    const Step steps[] = {
        {'t', 0, 0xA, true, 1},  {'t', 2, 0xB, true, 2},  {'t', 3, 0xC, false, 2},  // the limit of 2
        {'g', 3, 0xC, false, 2},                                                    // not held: nothing
        {'g', 0, 0xA, false, 1}, {'t', 1, 0xD, true, 2},  {'g', 2, 0xB, false, 1},
        {'t', 1, 0xE, false, 1}, {'t', 0, 0xA, false, 1},  // a kind-1 holder blocks everyone
        {'g', 1, 0xD, false, 0}, {'t', 0, 0xA, true, 1},  {'t', 0, 0xB, true, 2},
        {'g', 0, 0xA, false, 1}, {'t', 0, 0xC, true, 2},  {'t', 9, 0xC, false, 2},
    };
    for (const Step& st : steps) {
        if (st.op == 't')
            EXPECT_EQ(s.take(st.kind, st.entity), st.granted) << st.kind << " " << st.entity;
        else
            s.give(st.kind, st.entity);
        EXPECT_EQ(s.holders(), st.holders);
    }
    // Removal moved the last holder into the freed entry.
    EXPECT_EQ(ref<u32>(s.r.lists[0]), 0xBu);
    EXPECT_EQ(ref<u32>(s.r.lists[0] + 4), 0xCu);
}

TEST(EngagementSlots, RoomPerKindAndCapacityZero) {
    Slots s;
    EXPECT_TRUE(s.room(1));
    ASSERT_TRUE(s.take(1, 0xA));
    EXPECT_FALSE(s.room(1));
    EXPECT_TRUE(s.room(0));
    s.r.capacities[4] = 0;
    s.give(1, 0xA);
    EXPECT_FALSE(s.room(4));
    EXPECT_FALSE(s.take(4, 0xB));
    EXPECT_FALSE(s.room(7));
}

TEST(EngagementSlots, ResetForgetsEveryHolder) {
    Slots s;
    s.take(0, 0xA);
    s.take(2, 0xB);
    f_0011e97c(s.addr(), 0, 0, 0, sp());
    EXPECT_EQ(s.holders(), 0u);
    EXPECT_TRUE(s.take(0, 0xC));
}

TEST(EngagementSlots, LeavingTheWorldReleasesEverySlotOfTheEntity) {
    Slots s;
    s.r.capacities[0] = 2;
    ASSERT_TRUE(s.take(0, 0xA));
    ASSERT_TRUE(s.take(2, 0xA));
    f_0011e864(s.addr(), 0xA, 0, 0, sp());
    EXPECT_EQ(s.holders(), 0u);
    f_0011e864(s.addr(), 0xB, 0, 0, sp());  // holds nothing: nothing happens
    EXPECT_EQ(s.holders(), 0u);
}

TEST(EngagementSlots, ClearingABehaviourReleasesTheOwnersSlots) {
    Fixture fx;
    const u32 slots = gaddr(ref<GameWorld>(fx.world).pathNetwork);
    f_0011ebe0(slots, 0, 0, 0, sp());
    f_0011e764(slots, fx.world, 0, 0, sp());
    ASSERT_TRUE(lo32(f_0011e76c(slots, 0, fx.owner, 0, sp())));
    ASSERT_TRUE(lo32(f_0011e76c(slots, 2, fx.target, 0, sp())));
    fx.push(fx.state("Attacking"));
    f_00160a2c(fx.machine, 0, 0, 0, sp());
    EXPECT_EQ(ref<EngagementSlots>(slots).counts[0], 0u);
    EXPECT_EQ(ref<EngagementSlots>(slots).counts[2], 1u);  // another entity's slot stays
    f_0011ec18(slots, 0, 0, 0, sp());
    std::memset(ptr<void>(slots), 0, sizeof(EngagementSlots));
}

}  // namespace
