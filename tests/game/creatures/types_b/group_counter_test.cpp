// The group counter of type-33 creatures: its life cycle between the spawner and the members,
// and the group sound's clock interval (seen in the time of the last sound).
#include "creature_fixture.h"
#include "game/shell/app_types.h"

using namespace crtest;

extern uint32_t vt_CreatureType34[];

namespace {

// The application's frame timer, which the counter reads as its clock. The application comes
// first (it hooks the physics library's memory before any world is made).
struct Clock {
    u32 app = (camtest::ensure_environment(), lo32(f_00207ee8(0, 0, 0, 0, sp())));
    void set(u32 t) { ref<FrameworkApplication>(app).timer.last_time = t; }
};

u32 new_record() {
    const u32 r = gallocator_allocate(cu::default_allocator(sp()), sizeof(GroupCounter), 0, 0, sp());
    f_001730b8(r, 0, 0, 0, sp());
    return r;
}

}  // namespace

TEST(GroupCounter, MembersAndTheSpawnerShareTheRecordUntilTheLastLetsGo) {
    Clock clock;
    CreatureWorld w(vt_CreatureType34, CreatureSlot::Count, 33);  // a member: its position only
    clock.set(1000);
    const u32 r = new_record();
    GroupCounter& g = ref<GroupCounter>(r);
    EXPECT_EQ(g.liveCount, 0);
    EXPECT_EQ(g.ownerHolds, 1);
    EXPECT_EQ(g.closed, 0);
    EXPECT_EQ(g.unlockSuppressed, 0);
    EXPECT_EQ(g.lastSoundTime, 1000u);
    for (int i = 0; i < 3; i++) f_00172e04(r, 0, 0, 0, sp());
    EXPECT_EQ(g.liveCount, 3);
    // Open group: a member goes, the record stays with its holder.
    f_00173a24(r, w.self(), 0, 0, sp());
    EXPECT_EQ(g.liveCount, 2);
    // The spawner lets go while two members live: the record stays for them, closed.
    f_00172ff4(r, 0, 0, 0, sp());
    EXPECT_EQ(g.ownerHolds, 0);
    EXPECT_EQ(g.closed, 1);
    EXPECT_EQ(g.liveCount, 2);
    f_00173a24(r, w.self(), 0, 0, sp());
    EXPECT_EQ(g.liveCount, 1);
    // The last member frees it (under the sanitizers a later read would be caught).
    f_00173a24(r, w.self(), 0, 0, sp());
}

TEST(GroupCounter, AnOpenGroupEmptiedStaysUntilItsSpawnerLetsGo) {
    Clock clock;
    CreatureWorld w(vt_CreatureType34, CreatureSlot::Count, 33);
    const u32 r = new_record();
    GroupCounter& g = ref<GroupCounter>(r);
    f_00172e04(r, 0, 0, 0, sp());
    f_00173a24(r, w.self(), 0, 0, sp());
    EXPECT_EQ(g.liveCount, 0);
    EXPECT_EQ(g.ownerHolds, 1);  // still held: not freed
    // A member counted out twice does not take the count below 0.
    f_00173a24(r, w.self(), 0, 0, sp());
    EXPECT_EQ(g.liveCount, 0);
    f_00172ff4(r, 0, 0, 0, sp());  // freed at once
}

TEST(GroupCounter, TheGroupSoundWaitsMoreThanItsInterval) {
    Clock clock;
    CreatureWorld w(vt_CreatureType34, CreatureSlot::Count, 33);
    struct Step {
        u32 now, last_after;
    };
    // Started at 1000: 1500 is exactly the interval (no sound), 1501 plays, 2001 does not, 2002 plays.
    const Step steps[] = {{1500, 1000}, {1501, 1501}, {2001, 1501}, {2002, 2002}};
    clock.set(1000);
    const u32 r = new_record();
    GroupCounter& g = ref<GroupCounter>(r);
    for (int i = 0; i < 5; i++) f_00172e04(r, 0, 0, 0, sp());
    for (const Step& s : steps) {
        clock.set(s.now);
        f_00173a24(r, w.self(), 0, 0, sp());
        EXPECT_EQ(g.lastSoundTime, s.last_after) << s.now;
    }
    // The clock's counter wraps: the difference is taken unsigned.
    clock.set(0xFFFFFF00u);
    g.lastSoundTime = 0xFFFFFF00u;
    clock.set(0x000001F5u);  // 501 counts later, across the wrap
    f_00173a24(r, w.self(), 0, 0, sp());
    EXPECT_EQ(g.lastSoundTime, 0x000001F5u);
    f_00172ff4(r, 0, 0, 0, sp());
}
