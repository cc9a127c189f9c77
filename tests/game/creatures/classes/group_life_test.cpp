// The group counter's life between a spawner and the type-33 creatures it brings into the world,
// all built by their own classes: members join as they are spawned, each leaves once however it
// goes (a burst, then its destruction), and the spawner hands the record to its last members.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "creature_fixture.h"
#include "game/creatures/types_b_layout.h"
#include "test_support.h"

extern uint32_t vt_SpawnerCreature[];

namespace {

using namespace crtest;

// The spawner's fields after the creature's, and the member's group field.
struct SpawnerFields {
    u32 group;
    u8 paused, spawning, pad[2];
    u32 count, limit, timer, node;
};
SpawnerFields& F(u32 c) { return ref<SpawnerFields>(c + sizeof(Creature)); }
u32 member_group(u32 m) { return ref<u32>(m + sizeof(Creature)); }
void destroy(u32 e) { vcall(e, EntitySlot::DeletingDestructor, 0, 0, 0, sp()); }

TEST(CreatureGroup, MembersJoinAsSpawnedAndEachLeavesOnceUntilTheLastFreesTheRecord) {
    camtest::ensure_environment();
    const cvtest::RunResult r = cvtest::run_in_child([] {
        // The application comes first: it hooks the physics library's memory before any world is
        // made (the spawned creatures' clock is the application's, and their bodies are freed
        // through the hook).
        f_00207ee8(0, 0, 0, 0, sp());
        CreatureWorld w;
        w.physics();
        const u32 s = cu::global_new(460, sp());
        f_0016efe4(s, w.world_addr(), 31, 0, sp());
        vcall(s, EntitySlot::Build, 0, 0, 0, sp());
        f_0016fbb0(s, 0, 0, 0, sp());  // starts the spawning with its group record
        const u32 record = F(s).group;
        if (!record) {
            std::printf("no record\n");
            return;
        }
        const GroupCounter& g = ref<GroupCounter>(record);
        F(s).limit = 3;
        const ObjectVector& all = w.world().allEntities;
        const u32 first = cu::slot_vector_size(all);
        for (int i = 0; i < 4; i++) f_0016ed04(s, 100000, 0, 0, sp());  // three spawns, then the limit
        std::vector<u32> members;
        for (u32 i = first; i < cu::slot_vector_size(all); i++) {
            const u32 e = cu::slot_at(all, i).ptr.obj;
            if (e && ref<Entity>(e).typeId == 33 && member_group(e) == record) members.push_back(e);
        }
        std::printf("members=%zu live=%d closed=%d\n", members.size(), g.liveCount, g.closed);
        if (members.size() != 3) return;
        f_00173c64(members[0], 0, 0, 0, sp());  // bursts: counted out
        std::printf("burst live=%d\n", g.liveCount);
        f_00173c64(members[0], 0, 0, 0, sp());  // a second burst is no second leave
        std::printf("again live=%d\n", g.liveCount);
        destroy(s);  // the spawner lets go: the record stays for the two members
        std::printf("spawner gone live=%d holds=%d closed=%d\n", g.liveCount, g.ownerHolds, g.closed);
        // A member that goes without a burst is counted out by its teardown (run in place: the
        // world's list still holds it); the last one frees the record.
        vcall(members[1], EntitySlot::Destructor, 0, 0, 0, sp());
        std::printf("torn down live=%d\n", g.liveCount);
        std::fflush(stdout);
        vcall(members[2], EntitySlot::Destructor, 0, 0, 0, sp());
        std::printf("last gone\n");
        std::fflush(stdout);
        std::_Exit(0);  // the world's teardown would release the torn-down members again
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "members=3 live=3 closed=1\nburst live=2\nagain live=2\nspawner gone live=2 holds=0 closed=1\n"
              "torn down live=1\nlast gone\n")
        << r.err;
}

}  // namespace
