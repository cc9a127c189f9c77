// Collections of the world's entities that pass a test, and the checkpoint chain made from the
// level definition's checkpoint records.
#include <algorithm>
#include <vector>

#include "game/gamedata/level_data_layout.h"
#include "game/world/world_support.h"
#include "guest.h"
#include "protos.h"

namespace {

using world::at;

constexpr u32 FROZEN_TRANSFORM = 0x100;  // the entity's flag: its transform never moves
constexpr u32 SLOT_QUERY_A = 12, SLOT_QUERY_B = 68;
constexpr u32 TYPE_RESULT_ROOM = 40, QUERY_RESULT_ROOM = 10;
constexpr u32 CHECKPOINT_SIZE = 28;

template <typename Test>
void collect(const GameWorld& g, u32 result, u32 room, u32 sp, Test passes) {
    ObjectVector& out = ref<ObjectVector>(result);
    cu::slot_vector_clear(out, sp);
    if (room) cu::slot_vector_reserve(out, room, sp);
    for (u32 i = 0; i < cu::slot_vector_size(g.allEntities); i++) {
        const SharedPtr& p = cu::slot_at(g.allEntities, i).ptr;
        if (p.obj && passes(p.obj)) cu::slot_vector_push(out, p, sp);
    }
}

// The checkpoint records on the chain being built, from its start: a record already on it is
// not followed again, so links that lead back cut the chain instead of repeating it.
std::vector<u32>& chain_path() {
    static std::vector<u32> path;
    return path;
}

}  // namespace

// Entities near an object (world, result, object, distance): those that can move and pass the
// entity's distance test.
GUEST_FN(f_00221278) {
    const u32 object = r2, distance = r3;
    collect(at(r0), r1, 0, sp, [&](u32 e) {
        return !(world::entity(e).flags & FROZEN_TRANSFORM) &&
               (lo32(f_0017ca20(e, object, distance, 0, sp)) & 0xFF);
    });
    return ret(r0);
}

// Entities of one type (world, result, type id).
GUEST_FN(f_002214ec) {
    const u32 type = r2;
    collect(at(r0), r1, TYPE_RESULT_ROOM, sp, [&](u32 e) { return world::entity(e).typeId == type; });
    return ret(r0);
}

// Entities answering the first query, and the second too when asked (world, result, also-check).
GUEST_FN(f_002215fc) {
    const bool both = r2 != 0;
    collect(at(r0), r1, QUERY_RESULT_ROOM, sp, [&](u32 e) {
        if (!(lo32(vcall(e, SLOT_QUERY_A, 0, 0, 0, sp)) & 0xFF)) return false;
        return !both || (lo32(vcall(e, SLOT_QUERY_B, 0, 0, 0, sp)) & 0xFF) != 0;
    });
    return ret(r0);
}

// Checkpoint chain (world, record): the record's checkpoint, then depth first those of the
// records whose own name is its link, in definition order.
GUEST_FN(f_00221c80) {
    const u32 w = r0, record = r1;
    GameWorld& g = at(w);
    std::vector<u32>& path = chain_path();
    if (std::find(path.begin(), path.end(), record) != path.end()) return ret(r0);
    if (const u32 cp = cu::alloc_object(CHECKPOINT_SIZE, sp)) {
        f_0010e92c(cp, w, record, 0, sp);
        SharedPtr h = world::owning(cp, sp);
        if (h.ctrl) {
            cu::slot_vector_push(g.checkpoints, h, sp);
            shared_release(h, sp);
        } else {
            vcall(cp, 1, 0, 0, 0, sp);
        }
    }
    const u32 def = g.levelDefinition.ptr.obj;
    if (!def) return ret(r0);
    path.push_back(record);
    const LevelTreeEntry& from = ref<LevelTreeEntry>(record);
    const u32 n = cu::slot_vector_size(ref<LevelDataSet>(def).treeEntries);
    for (u32 i = 0; i < n; i++) {
        const u32 next = lo32(f_00103380(def, i, 0, 0, sp));
        if (next && cu::wstr_equal(next + offsetof(LevelTreeEntry, parentName), gaddr(&from.name), sp))
            f_00221c80(w, next, 0, 0, sp);
    }
    path.pop_back();
    return ret(r0);
}
