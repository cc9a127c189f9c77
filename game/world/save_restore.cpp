// Saving the world's progress into its save slot (entity states, pending timed events, the
// player) and restoring a level from it: the placed entities that are not gone, the player, the
// checkpoints with the current one, and the pending timed events.
#include "game/docs/types.h"
#include "game/entities/entity_support.h"
#include "game/entities/placed_parts.h"
#include "game/gamedata/level_data_layout.h"
#include "game/world/world_constants.h"
#include "game/world/world_support.h"
#include "guest.h"
#include "protos.h"

namespace {

using world::at;

constexpr u32 MODE_SLOT_KIND = 4;
constexpr u32 MODE_KIND_NO_PROGRESS = 3;
constexpr u32 PLACEMENT_SPAWNED = 5, PLACEMENT_NAME = 12;
constexpr u32 TYPE_PLAYER = 1;

u32 mode_kind(const GameWorld& g, u32 sp) {
    const u32 mode = g.levelMode.ptr.obj;
    return mode ? lo32(vcall(mode, MODE_SLOT_KIND, 0, 0, 0, sp)) : 0;
}

// The placement's saved record marks it gone: a true boolean (any non-zero number) under the
// gone key.
bool placement_gone(const GameWorld& g, u32 placement, u32 sp) {
    DocCursor record{0, -1, -1, 0};
    f_001b1068(gaddr(&record), g.saveSlot.ptr.obj, placement + PLACEMENT_NAME, 0, sp);
    if (!record.document || record.node == -1) return false;
    cu::LocalText key(ENTITY_GONE_KEY, sp);
    if (!(lo32(f_0033be6c(gaddr(&record), key.addr(), 0, 0, sp)) & 0xFF)) return false;
    u32 type[2] = {0, 0};
    f_0033bdb8(gaddr(type), gaddr(&record), key.addr(), 0, sp);
    const u32 value = lo32(f_0033bd4c(gaddr(&record), key.addr(), 0, 0, sp));
    u8 gone = 0;
    if (!value || !lo32(f_00343c24(record.document, u32(record.node), type[1], value,
                                   StackArgs(sp, {gaddr(type), gaddr(&gone)}).sp)))
        return false;
    return gone != 0;
}

void each_entity(const GameWorld& g, u32 slot, u32 sp) {
    for (u32 i = 0; i < cu::slot_vector_size(g.allEntities); i++)
        if (const u32 e = cu::slot_at(g.allEntities, i).ptr.obj) vcall(e, slot, 0, 0, 0, sp);
}

}  // namespace

// Save the world state (world): every entity writes its record, the pending timed events and the
// player go into the slot's progress file; the in-memory event array is left empty. A level whose
// data did not load saves nothing: its empty world would replace the slot's progress.
GUEST_FN(f_0021d634) {
    GameWorld& g = at(r0);
    const u32 slot = g.saveSlot.ptr.obj;
    if (!slot || mode_kind(g, sp) == MODE_KIND_NO_PROGRESS || !world::level_was_read(g)) return ret(r0);
    each_entity(g, EntitySlot::SaveState, sp);
    const u32 n = (g.timedEvents.end - g.timedEvents.begin) / TIMED_EVENT_SIZE;
    f_001adb2c(slot, n, 0, 0, sp);
    for (u32 i = 0; i < n; i++) {
        const TimedEvent& e = ref<TimedEvent>(g.timedEvents.begin + i * TIMED_EVENT_SIZE);
        // An event whose sender is gone is saved without a sender name.
        WString none{};
        cu::wstr_empty(none, sp);
        const u32 sender = e.entity.ptr.obj ? lo32(f_0017fa34(e.entity.ptr.obj, 1, 0, 0, sp)) : gaddr(&none);
        f_001aeeb0(slot, i, sender, gaddr(&e.name), StackArgs(sp, {u32(e.countdown)}).sp);
        cu::wstr_free(none, sp);
    }
    f_001b46a8(slot, r0, 0, 0, sp);
    f_001adb2c(slot, 0, 0, 0, sp);
    return ret(r0);
}

// Restore checkpoints and timed events (world): the chains from the first checkpoint's records,
// restored fresh or from the save (which names the current one), and the saved events
// rescheduled for their senders.
GUEST_FN(f_00228f84) {
    const u32 w = r0;
    GameWorld& g = at(w);
    cu::slot_vector_clear(g.checkpoints, sp);
    g.currentCheckpoint = 0;
    if (const u32 def = g.levelDefinition.ptr.obj) {
        const u32 n = cu::slot_vector_size(ref<LevelDataSet>(def).treeEntries);
        cu::slot_vector_reserve(g.checkpoints, n, sp);
        cu::LocalText first(world_k::START_CHECKPOINT, sp);
        for (u32 i = 0; i < n; i++) {
            const u32 record = lo32(f_00103380(def, i, 0, 0, sp));
            if (record && cu::wstr_equal(record + offsetof(LevelTreeEntry, parentName), first.addr(), sp))
                f_00221c80(w, record, 0, 0, sp);
        }
    }
    const bool progress = world::has_progress(g, sp);
    for (u32 i = 0; i < cu::slot_vector_size(g.checkpoints); i++) {
        const u32 c = cu::slot_at(g.checkpoints, i).ptr.obj;
        f_0010ece8(c, progress ? 1 : 0, 0, 0, sp);
        if (progress && ref<u32>(c + 12) == 0) g.currentCheckpoint = c;
    }
    if (!progress) return ret(r0);
    const u32 slot = g.saveSlot.ptr.obj;
    const u32 n = lo32(f_001adb24(slot, 0, 0, 0, sp));
    for (u32 i = 0; i < n; i++) {
        WString sender{}, name{};
        cu::wstr_empty(sender, sp);
        cu::wstr_empty(name, sp);
        s32 countdown = 0;
        f_001af668(slot, i, gaddr(&sender), gaddr(&name), StackArgs(sp, {gaddr(&countdown)}).sp);
        if (countdown <= 0) countdown = 1;
        SharedPtr entity{0, 0};
        f_0021e900(gaddr(&entity), w, gaddr(&sender), 0, sp);
        f_00228e44(w, gaddr(&entity), gaddr(&name), u32(countdown), sp);
        shared_release(entity, sp);
        cu::wstr_free(sender, sp);
        cu::wstr_free(name, sp);
    }
    f_001adb2c(slot, 0, 0, 0, sp);
    return ret(r0);
}

// Restore (world): entities that are not kept leave; the level's placed entities come back
// unless their saved record says they are gone; a player when none came; then the checkpoints
// and the saved timed events.
GUEST_FN(f_00229358) {
    const u32 w = r0;
    GameWorld& g = at(w);
    f_00224e84(w, 0, 0, 0, sp);
    cu::slot_vector_clear(g.checkpoints, sp);
    const bool progress = world::has_progress(g, sp);
    if (const u32 def = g.levelDefinition.ptr.obj) {
        const u32 n = cu::slot_vector_size(ref<LevelDataSet>(def).descriptions);
        for (u32 i = 0; i < n; i++) {
            const u32 entry = lo32(f_00103348(def, i, 0, 0, sp));
            const u32 placement = entry ? ref<SharedSlot>(entry).ptr.obj : 0;
            if (!placement || !ref<u8>(placement + PLACEMENT_SPAWNED)) continue;
            if (progress && placement_gone(g, placement, sp)) continue;
            placed_parts::renew(placement, sp);
            SharedPtr h{0, 0};
            f_00228ce8(gaddr(&h), w, entry, 0, sp);
            shared_release(h, sp);
        }
    }
    if (!g.target.ptr.obj) {
        SharedPtr h{0, 0};
        f_00226380(gaddr(&h), w, TYPE_PLAYER, 0, sp);
        shared_release(h, sp);
    }
    each_entity(g, EntitySlot::Load, sp);
    const u32 value = lo32(f_001b6d28(lo32(f_001bb50c(0, 0, 0, 0, sp)), 0, 0, 0, sp));
    f_002263b0(w, value, 0, 0, sp);
    f_00228f84(w, 0, 0, 0, sp);
    return ret(r0);
}
