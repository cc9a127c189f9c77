// The entity lists' generic insert: a counted copy of the entry at the position (the end when
// the position is outside the list), the entries behind it moved up, the word kept, and the list
// grown when it is full.
#include <vector>

#include "entity_fixture.h"
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"

using namespace enttest;

namespace {

struct Entries {
    u32 objects[4] = {};
    std::vector<SharedPtr> held;
    Entries() {
        for (u32& o : objects) held.push_back(cu::shared_owning(gaddr(&o), ent::empty_block_table(), sp()));
    }
    ~Entries() {
        for (SharedPtr& p : held) shared_release(p, sp());
    }
    u32 uses(u32 i) const { return ref<SharedControlBlock>(held[i].ctrl).use_count; }
};

TEST(EntitySlotInsert, EntriesGoToTheirPositionAsCountedCopiesAndTheListGrows) {
    Entries e;
    ObjectVector v{};
    const struct {
        u32 entry;
        s32 at;  // index, or -1 for the end
        std::vector<u32> order;
    } steps[] = {{0, -1, {0}}, {1, -1, {0, 1}}, {2, 0, {2, 0, 1}}, {3, 1, {2, 3, 0, 1}}};
    for (const auto& s : steps) {
        SharedSlot entry{e.held[s.entry], 40 + s.entry};
        const u32 before = e.uses(s.entry);
        const u32 position = s.at < 0 ? v.end : v.begin + u32(s.at) * sizeof(SharedSlot);
        const u32 at = lo32(f_001c4cac(gaddr(&v), position, gaddr(&entry), 0, sp()));
        ASSERT_NE(at, 0u);
        EXPECT_EQ(ref<SharedSlot>(at).ptr.obj, e.held[s.entry].obj);
        EXPECT_EQ(ref<SharedSlot>(at).unused, 40 + s.entry) << "the word travels with the entry";
        EXPECT_EQ(e.uses(s.entry), before + 1) << "the list holds its own reference";
        ASSERT_EQ(cu::slot_vector_size(v), s.order.size());
        for (size_t i = 0; i < s.order.size(); i++)
            EXPECT_EQ(cu::slot_at(v, u32(i)).ptr.obj, e.held[s.order[i]].obj) << i;
    }
    // A position past the end appends.
    SharedSlot entry{e.held[0], 0};
    const u32 at = lo32(f_001c4cac(gaddr(&v), v.end + 5 * sizeof(SharedSlot), gaddr(&entry), 0, sp()));
    EXPECT_EQ(at, v.end - sizeof(SharedSlot));
    EXPECT_EQ(e.uses(0), 3u);
    cu::slot_vector_clear(v, sp());
    EXPECT_EQ(e.uses(0), 1u);
    EXPECT_EQ(e.uses(3), 1u);
}

}  // namespace
