// The spawner (type 37): brings the entities its placement names into play once the player comes
// near, another entity activates it or at once; at the nearest matching spawn point of the world
// or at its own place. It waits for what it spawned to end and then reports completion through
// its placement's links, its group chain and its save record. Spawners of the small creature
// (type 33) release a stream of creatures sharing one counter record. In level mode 3 spawners
// that may not spawn yet wait their turn in one process-wide queue.
#include <cmath>

#include "game/entities/entity_support.h"
#include "game/gamedata/level_data_layout.h"
#include "game/player/level/level_entity_layout.h"
#include "game/player/player_support.h"
#include "game/player/weapons/weapon_support.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/world/level_records.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// Slot 16 (an interactable) and 23 answer true, 88 activates, 24 resets, 33 steps, 90 sets
// the spawn callback; 62 and 63 hear of contacts (nothing to do).
GUEST_TABLE(vt_Spawner, f_0019deb4, f_0019df50, f_00137b98, f_0019d948, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0019d974, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0019d97c, f_0019e6c4, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_0019ef7c, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_0019d984,
            f_0019d984, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_0019e508, f_00137bcc, f_0019e090);
GUEST_TABLE(vt_SpawnerMotionState, f_0019deac, f_0019df48, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_SpawnerPointEvents, f_00137bcc);
GUEST_TABLE(vt_SpawnerIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
static_assert(sizeof(vt_Spawner) / 4 == SPAWNER_SLOTS);

namespace {

constexpr u32 kSpawnerFlags = EF_PERSISTENT | EF_NO_MODEL | EF_BODY_NOT_ADDED;
constexpr u32 kTypeSmallCreature = 33, kTypeQueueBlocker = 25;
constexpr s32 kTypeWideA = 34, kTypeWideB = 36, kTypeClimberA = 29, kTypeClimberB = 30;
constexpr u32 kWideMask = 30;
constexpr s32 kQueueMode = 3;
constexpr s32 kArmedPoll = 250, kReleasePoll = 500;
// Tuning words: release delay range, the queue's creature limits and its length limit.
constexpr u32 kTuningDelayMin = 468, kTuningDelayMax = 469;
constexpr u32 kTuningQueueLimitA = 1050, kTuningQueueLimitB = 1051, kTuningQueueLength = 1052;
// The fourth coordinate of a spawn position and the facing test's weights; the share of the
// nearest burrow point that a climber's spawn position moves toward; the height the floor
// probe searches above and below a point.
constexpr float kPointW = 0.0f, kClimberShare = 0.5f, kProbeReach = 2.0f;

// Describe's texts.
constexpr char16_t kDefaultName[] = u"none";
constexpr char16_t kEntryLabel[] = u" entry=";
constexpr char16_t kGroupLabel[] = u" group=";
constexpr char16_t kLinkLabel[] = u" link=";
constexpr char16_t kStateLabel[] = u" state=";
constexpr char16_t kWaveMarks[] = u"#########";
constexpr const char16_t* kStateNames[4] = {u"waiting", u"armed", u"spawned", u"releasing"};

Spawner& S(u32 e) { return ref<Spawner>(e); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_Spawner, vt_SpawnerMotionState, vt_SpawnerPointEvents,
                        vt_SpawnerIntervalEvents);
}

s32 tuning_int(u32 word, u32 sp) { return s32(wpn::tuning_word(word, sp)); }

// The spawner's placement block, or 0.
u32 block_of(u32 self) {
    const u32 placement = E(self).placement.ptr.obj;
    return placement ? load32(placement + SPAWNER_PLACEMENT_BLOCK) : 0;
}

// ---- the spawn queue: a deque of spawner pointers in blocks of 64 ----

constexpr u32 kBlockEntries = 64, kBlockBytes = 4 * kBlockEntries, kInitialMap = 8;

struct DequeIter {
    u32 cur, first, last, node;
};
struct SpawnDeque {
    u32 map;
    u32 mapSize;
    DequeIter start, finish;
};
SpawnDeque g_queue;
u32 g_queue_world;  // the world the queue was last emptied for

void set_node(DequeIter& it, u32 node) {
    it.node = node;
    it.first = load32(node);
    it.last = it.first + kBlockBytes;
}

u32 queue_size() {
    const SpawnDeque& q = g_queue;
    if (!q.map) return 0;
    return ((q.finish.node - q.start.node) / 4) * kBlockEntries + (q.finish.cur - q.finish.first) / 4 -
           (q.start.cur - q.start.first) / 4;
}
// Address of entry i.
u32 queue_at(u32 i) {
    const SpawnDeque& q = g_queue;
    const u32 offset = (q.start.cur - q.start.first) / 4 + i;
    return load32(q.start.node + 4 * (offset / kBlockEntries)) + 4 * (offset % kBlockEntries);
}

// Room for one more block after the last: the map grows (doubled) or its blocks move back to
// its middle. False when no memory was left.
bool reserve_back(u32 sp) {
    SpawnDeque& q = g_queue;
    if (q.finish.node + 4 < q.map + 4 * q.mapSize) return true;
    const u32 used = (q.finish.node - q.start.node) / 4 + 1;
    const u32 size = q.mapSize * 2;
    const u32 map = cu::global_new(4 * size, sp);
    if (!map) return false;
    const u32 first = map + 4 * ((size - used - 1) / 2);
    for (u32 i = 0; i < used; i++) store32(first + 4 * i, load32(q.start.node + 4 * i));
    cu::global_delete(q.map, sp);
    const u32 start_offset = q.start.cur - q.start.first, finish_offset = q.finish.cur - q.finish.first;
    q.map = map;
    q.mapSize = size;
    set_node(q.start, first);
    q.start.cur = q.start.first + start_offset;
    set_node(q.finish, first + 4 * (used - 1));
    q.finish.cur = q.finish.first + finish_offset;
    return true;
}

void queue_make(u32 sp);

// Appends a spawner; a queue that could not be made at start-up is made now.
bool queue_push(u32 spawner, u32 sp) {
    SpawnDeque& q = g_queue;
    if (!q.map) queue_make(sp);
    if (!q.map) return false;
    if (q.finish.cur + 4 < q.finish.last) {
        store32(q.finish.cur, spawner);
        q.finish.cur += 4;
        return true;
    }
    if (!reserve_back(sp)) return false;
    const u32 block = cu::global_new(kBlockBytes, sp);
    if (!block) return false;
    store32(q.finish.node + 4, block);
    store32(q.finish.cur, spawner);
    set_node(q.finish, q.finish.node + 4);
    q.finish.cur = q.finish.first;
    return true;
}

void queue_pop_front(u32 sp) {
    SpawnDeque& q = g_queue;
    if (!queue_size()) return;
    if (q.start.cur + 4 < q.start.last) {
        q.start.cur += 4;
        return;
    }
    cu::global_delete(q.start.first, sp);
    set_node(q.start, q.start.node + 4);
    q.start.cur = q.start.first;
}

void queue_pop_back(u32 sp) {
    SpawnDeque& q = g_queue;
    if (!queue_size()) return;
    if (q.finish.cur != q.finish.first) {
        q.finish.cur -= 4;
        return;
    }
    cu::global_delete(q.finish.first, sp);
    set_node(q.finish, q.finish.node - 4);
    q.finish.cur = q.finish.last - 4;
}

// Every block after the first goes; the queue is empty.
void queue_clear(u32 sp) {
    SpawnDeque& q = g_queue;
    if (!q.map) return;
    for (u32 node = q.start.node + 4; node <= q.finish.node; node += 4) cu::global_delete(load32(node), sp);
    q.finish = q.start;
}

s32 queue_find(u32 spawner) {
    const u32 n = queue_size();
    for (u32 i = 0; i < n; i++)
        if (load32(queue_at(i)) == spawner) return s32(i);
    return -1;
}

// A spawner leaves the queue (later entries move up one).
void queue_remove(u32 spawner, u32 sp) {
    const s32 at = queue_find(spawner);
    if (at < 0) return;
    const u32 n = queue_size();
    for (u32 i = u32(at); i + 1 < n; i++) store32(queue_at(i), load32(queue_at(i + 1)));
    queue_pop_back(sp);
}

u32 queue_front() { return queue_size() ? load32(queue_at(0)) : 0; }

// ---- population ----

s32 level_mode(u32 world, u32 sp) {
    const u32 mode = world ? ref<GameWorld>(world).levelMode.ptr.obj : 0;
    return mode ? s32(lo32(vcall(mode, LEVEL_MODE_QUERY, 0, 0, 0, sp))) : -1;
}

// Whether the queue's creature limits let a spawner of the queue go now.
bool queue_allows(u32 world, u32 sp) {
    const s32 a = s32(lo32(f_0021e20c(world, kTypeQueueBlocker, 0, 0, sp)));
    const s32 c = s32(lo32(f_0021e590(world, 0, 0, 0, sp)));
    return (a == 0 && c < tuning_int(kTuningQueueLimitA, sp)) || c < tuning_int(kTuningQueueLimitB, sp);
}

// Stores the spawn handle (taken over) in `spawned`; answers the entity.
u32 keep_spawned(u32 self, SharedPtr& handle, u32 sp) {
    ent::shared_replace(S(self).spawned.ptr, handle, sp);
    return S(self).spawned.ptr.obj;
}

void announce(u32 entity, u32 self, s32 mode, u32 sp) {
    if (ref<u32>(E(entity).vtable + 4 * ENTITY_ON_SPAWNED_SLOT))
        vcall(entity, ENTITY_ON_SPAWNED_SLOT, self, u32(mode), 0, sp);
}

bool is_spawned_live(u32 self) {
    const u32 e = S(self).spawned.ptr.obj;
    return e != 0;
}

}  // namespace

// Class test (spawner, class id).
GUEST_FN(f_0019d948) { return ret(r1 == SPAWNER_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }
GUEST_FN(f_0019d974) { return ret(1); }
GUEST_FN(f_0019d97c) { return ret(1); }
GUEST_FN(f_0019d984) { return ret(r0); }

// The callback holder's move step (destination, source): plain data copies its three words,
// any other callable moves through its manager; the source is left empty.
GUEST_FN(f_0019d988) {
    CallbackHolder& dst = ref<CallbackHolder>(r0);
    CallbackHolder& src = ref<CallbackHolder>(r1);
    dst.manager = src.manager;
    if (src.manager) {
        if (src.manager & CALLBACK_PLAIN) {
            for (u32 k = 0; k < 3; k++) dst.storage[k] = src.storage[k];
        } else {
            call_ind(callback_manager_fn(src), gaddr(src.storage), gaddr(dst.storage), CallbackOp::Move, 0,
                     sp);
        }
    }
    src.manager = 0;
    return ret(r0);
}

// Assignment of a callback holder (holder, source): a copy into a temporary, swapped in; the old
// callable is destroyed.
GUEST_FN(f_0019df6c) {
    CallbackHolder copy{}, old{};
    callback_copy(copy, ref<CallbackHolder>(r1), sp);
    f_0019d988(gaddr(&old), r0, 0, 0, sp);
    f_0019d988(r0, gaddr(&copy), 0, 0, sp);
    callback_destroy(old, sp);
    return ret(r0);
}

// SetSpawnCallback (spawner, holder).
GUEST_FN(f_0019e090) {
    f_0019df6c(r0 + offsetof(Spawner, spawnCallback), r1, 0, 0, sp);
    return ret(r0);
}

// Static initialiser of the spawn queue: a map of eight block slots holding one block; its
// storage is freed at exit.
GUEST_FN(f_0019dc94) {
    queue_make(sp);
    imp___aeabi_atexit(gaddr(&g_queue), guest_word_value(GuestWord(f_0019db54)), 0, 0, sp);
    return ret(0);
}
GUEST_INIT(f_0019dc94);

namespace {

void queue_make(u32 sp) {
    SpawnDeque& q = g_queue;
    q = {};
    q.map = cu::global_new(4 * kInitialMap, sp);
    const u32 block = q.map ? cu::global_new(kBlockBytes, sp) : 0;
    if (!block) {
        cu::global_delete(q.map, sp);
        q = {};
    } else {
        const u32 node = q.map + 4 * ((kInitialMap - 1) / 2);
        store32(node, block);
        q.mapSize = kInitialMap;
        set_node(q.start, node);
        q.start.cur = q.start.first;
        q.finish = q.start;
    }
}

}  // namespace

// Exit-time release of the queue: every block, then the map.
GUEST_FN(f_0019db54) {
    SpawnDeque& q = g_queue;
    if (q.map) {
        for (u32 node = q.start.node; node <= q.finish.node; node += 4) cu::global_delete(load32(node), sp);
        cu::global_delete(q.map, sp);
    }
    q = {};
    return ret(r0);
}

// SetState (spawner, state): a release wait draws its delay.
GUEST_FN(f_0019da44) {
    Spawner& s = S(r0);
    s.stateTime = 0;
    s.state = s32(r1);
    if (s32(r1) == SPAWNER_RELEASING) {
        const u32 low = wpn::tuning_word(kTuningDelayMin, sp), high = wpn::tuning_word(kTuningDelayMax, sp);
        S(r0).spawnDelay = s32(lo32(f_00230b70(low, high, 0, 0, sp)));
    }
    return ret(r0);
}

// ResetSpawned (spawner): a held entity gives way to an empty pointer.
GUEST_FN(f_0019da80) {
    Spawner& s = S(r0);
    if (!s.spawned.ptr.obj) return ret(r0);
    SharedPtr empty{};
    ent::shared_empty(empty, sp);
    ent::shared_replace(S(r0).spawned.ptr, empty, sp);
    return ret(r0);
}

// SpawnAtOwnTransform (spawner): at the body's transform (the graphics transform without body),
// announced with the placement's entry mode.
GUEST_FN(f_0019dbdc) {
    const u32 self = r0;
    alignas(16) GuestTransform at{};
    if (const u32 body = E(self).body.ptr.obj)
        body_transform(body, gaddr(&at));
    else
        at = ref<GuestTransform>(self + offsetof(Entity, graphicsTransform));
    SharedPtr handle{};
    f_00226160(gaddr(&handle), E(self).world, u32(S(self).spawnTypeId), gaddr(&at), sp);
    if (const u32 e = keep_spawned(self, handle, sp)) announce(e, self, S(self).entryMode, sp);
    return ret(self);
}

// SpawnAtNearestPoint (spawner): the nearest point of a usable kind within the search radius
// that does not face away from the player, set on the floor; the own transform when none.
GUEST_FN(f_0019e098) {
    const u32 self = r0;
    const u32 world = E(self).world;
    const u32 target = lo32(f_00177ff8(self, 0, 0, 0, sp));
    const GuestVector p = target ? ent::position(target, sp) : GuestVector{};
    const ObjectVector& points = ref<GameWorld>(world).levelPoints;
    u32 kept = 0;
    float best = 0.0f;
    for (u32 i = 0; i < cu::slot_vector_size(points); i++) {
        const u32 lp = cu::slot_at(points, i).ptr.obj;
        if (!lp) continue;
        const LevelPoint& pt = ref<LevelPoint>(lp);
        if (!(u32(pt.kind) & S(self).pointKindMask)) continue;
        if (!(lo32(
                  f_0017ca20(self, lp + offsetof(LevelPoint, position), fbits(S(self).searchRadius), 0, sp)) &
              0xFF))
            continue;
        const float dx = p.v[0] - pt.position[0], dy = p.v[1] - pt.position[1], dz = p.v[2] - pt.position[2];
        const float dist2 = dx * dx + dy * dy + dz * dz;
        if (u32(pt.kind) & SPAWN_POINT_BURROW) {
            const float(*m)[4] = pt.rotation;
            const float vx = m[0][0] * kPointW + m[0][1] * kPointW + m[0][2];
            const float vy = m[1][0] * kPointW + m[1][1] * kPointW + m[1][2];
            const float vz = m[2][0] * kPointW + m[2][1] * kPointW + m[2][2];
            const float len = std::sqrt(dist2);
            const float facing = (dx / len) * vx + (dy / len) * vy + (dz / len) * vz;
            if (facing < 0.0f) continue;
        }
        if (!kept || dist2 < best) {
            kept = lp;
            best = dist2;
        }
    }
    if (!kept) return f_0019dbdc(self, 0, 0, 0, sp);

    const LevelPoint& pt = ref<LevelPoint>(kept);
    alignas(16) float at[16];
    std::memcpy(at, pt.rotation, sizeof at);
    alignas(16) GuestVector floor{};
    f_0021cd50(gaddr(&floor), world, kept + offsetof(LevelPoint, position), 0,
               StackArgs(sp, {fbits(kProbeReach), fbits(kProbeReach)}).sp);
    at[13] = floor.v[1];
    const u32 kind = u32(pt.kind);
    const s32 mode = (kind & SPAWN_POINT_GROUND)    ? 2
                     : (kind & SPAWN_POINT_WALL)    ? 3
                     : (kind & SPAWN_POINT_CEILING) ? 4
                     : (kind & SPAWN_POINT_BURROW)  ? 5
                                                    : 0;
    const s32 type = S(self).spawnTypeId;
    if (kind == SPAWN_POINT_BURROW && (type == kTypeClimberA || type == kTypeClimberB)) {
        if (const u32 near = lo32(f_0021cc8c(world, SPAWN_POINT_BURROW, gaddr(&at[12]), 0, sp))) {
            const float* q = ref<LevelPoint>(near).position;
            at[12] = (q[0] + at[12]) * kClimberShare;
            at[14] = (q[2] + at[14]) * kClimberShare;
            at[15] = kPointW;
        }
    }
    SharedPtr handle{};
    f_00226160(gaddr(&handle), world, u32(type), gaddr(at), sp);
    if (const u32 e = keep_spawned(self, handle, sp)) {
        announce(e, self, mode, sp);
        const u32 player = ref<LevelPoint>(kept).player.ptr.obj;
        if ((kind & SPAWN_POINT_BURROW) && player) {
            cu::LocalText clip(SPAWNER_POINT_CLIP, sp);
            f_00054594(player, clip.addr(), 0, 0, sp);
        }
    }
    return ret(self);
}

// SpawnNow (spawner): nothing while the last spawn is still held; a spawn counts, moves the state
// on, tells the group chain of the first and the callback of each.
GUEST_FN(f_0019ee84) {
    const u32 self = r0;
    if (is_spawned_live(self)) return ret(self);
    if (S(self).positionMode == 0)
        f_0019e098(self, 0, 0, 0, sp);
    else if (S(self).positionMode == 1)
        f_0019dbdc(self, 0, 0, 0, sp);
    else
        return ret(self);
    if (const u32 e = S(self).spawned.ptr.obj) {
        S(self).spawnCount += 1;
        if (u32(S(self).spawnTypeId) == kTypeSmallCreature) {
            const u32 counter = S(self).groupCounter;
            if (counter) {
                f_00172e04(counter, 0, 0, 0, sp);
                store32(e + SMALL_CREATURE_GROUP_COUNTER, counter);
            }
            f_0019da44(self, SPAWNER_RELEASING, 0, 0, sp);
        } else {
            S(self).state = SPAWNER_SPAWNED;
            S(self).stateTime = 0;
        }
    }
    const u32 block = block_of(self);
    if (S(self).spawnCount == 1 && S(self).controller)
        f_001c60e0(S(self).controller, block ? load32(block + offsetof(NodeBlockB, int3)) : 0, 0, 0, sp);
    if (S(self).spawnCallback.manager) {
        cu::LocalText event(SPAWNER_SPAWNED_EVENT, sp);
        callback_invoke(S(self).spawnCallback, self, event.addr(), 0, sp);
    }
    return ret(self);
}

// Complete (spawner): re-armed for the group chain, or gone for good; the completion links and
// the group hear of it unless completion is silenced.
GUEST_FN(f_0019e558) {
    const u32 self = r0;
    f_0019da80(self, 0, 0, 0, sp);
    if (S(self).reArmable) {
        S(self).state = SPAWNER_FINISHED;
        S(self).stateTime = 0;
    } else {
        f_0017fb08(self, 0, 0, 0, sp);
        vcall(self, EntitySlot::Remove, 0, 0, 0, sp);
    }
    if (S(self).completionSilenced) {
        S(self).stateTime = 0;
        S(self).state = SPAWNER_WAITING;
    } else {
        cu::LocalText links(SPAWNER_DONE_LINKS, sp);
        SharedPtr reference{};
        ent::shared_empty(reference, sp);
        f_0017d5f0(self, links.addr(), gaddr(&reference), 0, sp);
        shared_release(reference, sp);
        f_0017863c(self, 0, 0, 0, sp);
    }
    if (const u32 controller = S(self).controller) f_001c60c4(controller, 0, 0, 0, sp);
    return ret(self);
}

// Constructor (spawner, world, 37, 0).
GUEST_FN(f_0019dd84) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    store_vtables(self);
    Spawner& s = S(self);
    s.state = s.stateTime = s.spawnDelay = s.spawnCount = s.maxSpawns = 0;
    s.reArmable = 0;
    ent::shared_empty(S(self).spawned.ptr, sp);
    Spawner& t = S(self);
    t.groupCounter = 0;
    t.spawnTypeId = t.positionMode = t.waitForActivation = t.entryMode = 0;
    t.creatureLimit = t.livingLimit = 0;
    t.activationRadiusSq = t.searchRadius = t.radiusCSq = t.radiusDSq = SPAWNER_INITIAL_RADIUS;
    t.pollTime = 0;
    t.controller = 0;
    t.spawnCallback = CallbackHolder{};
    t.completionSilenced = 0;
    f_00178014(self, kSpawnerFlags, 1, 0, sp);
    return ret(self);
}

// Destructor (spawner): out of the queue, the counter record released, the callback destroyed,
// the spawned entity let go.
GUEST_FN(f_0019deb4) {
    const u32 self = r0;
    store_vtables(self);
    queue_remove(self, sp);
    if (const u32 counter = S(self).groupCounter) f_00172ff4(counter, 0, 0, 0, sp);
    callback_destroy(S(self).spawnCallback, sp);
    shared_release(S(self).spawned.ptr, sp);
    f_00180648(self, 0, 0, 0, sp);
    return ret(self);
}
GUEST_FN(f_0019df50) { return ent::destroy_and_free(f_0019deb4, r0, sp); }
GUEST_FN(f_0019deac) { return f_0019deb4(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0019df48) { return f_0019df50(r0 - 4, 0, 0, 0, sp); }

// Reset (spawner, placement object): the placement's spawn type, entry, radii and limits; armed
// at once unless something activates it.
GUEST_FN(f_0019e6c4) {
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, sp);
    // A new world is a new level: the queue starts empty. Otherwise only this spawner's own
    // request is dropped; the others keep their turn.
    if (E(self).world != g_queue_world) {
        queue_clear(sp);
        g_queue_world = E(self).world;
    } else {
        queue_remove(self, sp);
    }
    const u32 block = block_of(self);
    NodeBlockB none{};
    const NodeBlockB& b = block ? ref<NodeBlockB>(block) : none;
    cu::LocalText empty(u"", sp);
    const u32 type_name = block ? block + offsetof(NodeBlockB, text1) : empty.addr();
    S(self).spawnTypeId = s32(lo32(f_0018459c(type_name, 0, 0, 0, sp)));
    Spawner& s = S(self);
    s.activationRadiusSq = b.value[0] * b.value[0];
    s.searchRadius = b.value[1];
    s.radiusCSq = b.value[2] * b.value[2];
    s.radiusDSq = b.value[3] * b.value[3];
    s.creatureLimit = b.int1;
    s.livingLimit = b.int2;
    s.maxSpawns = b.int1;
    s.spawnCount = 0;
    s.pollTime = 0;
    s.controller = 0;
    s.positionMode = s.searchRadius == 0.0f ? 1 : 0;
    s.pointKindMask = (s.spawnTypeId == kTypeWideA || s.spawnTypeId == kTypeWideB) ? kWideMask : 0;
    bool named = false;
    if (block) {
        for (const SpawnerEntryName& n : SPAWNER_ENTRY_NAMES) {
            cu::LocalText name(n.name, sp);
            if (!cu::wstr_equal(block + offsetof(NodeBlockB, text2), name.addr(), sp)) continue;
            S(self).entryMode = n.mode;
            if (n.mask != 0xFFFFFFFFu) S(self).pointKindMask = n.mask;
            named = true;
            break;
        }
    }
    if (!named) S(self).pointKindMask = 0;

    const u32 placement = E(self).placement.ptr.obj;
    const bool links = placement && ref<LevelNodeDescription>(placement).triples.begin !=
                                        ref<LevelNodeDescription>(placement).triples.end;
    const bool label = placement && ref<LevelNodeDescription>(placement).firstLabel.ptr.obj;
    Spawner& t = S(self);
    if (links || label || t.activationRadiusSq == 0.0f) {
        t.waitForActivation = 1;
        t.state = SPAWNER_WAITING;
    } else {
        t.state = SPAWNER_ARMED;
        t.waitForActivation = 0;
    }
    t.stateTime = 0;
    if (u32(t.spawnTypeId) == kTypeSmallCreature) {
        const u32 counter = ent::alloc_object(12, sp);
        if (counter) f_001730b8(counter, 0, 0, 0, sp);
        S(self).groupCounter = counter;
    }
    return ret(self);
}

// Activate (spawner), directly and through the class table: a waiting spawner arms, by
// proximity from now on when it has an activation radius.
GUEST_FN(f_0019e4b8) {
    Spawner& s = S(r0);
    if (s.state != SPAWNER_WAITING) return ret(r0);
    if (s.waitForActivation == 1 && s.activationRadiusSq > 0.0f) s.waitForActivation = 0;
    s.stateTime = 0;
    s.state = SPAWNER_ARMED;
    return ret(r0);
}
GUEST_FN(f_0019e508) { return f_0019e4b8(r0, r1, r2, r3, sp); }

// LinkController (spawner, group chain).
GUEST_FN(f_0019f56c) {
    const u32 self = r0, controller = r1;
    S(self).controller = controller;
    if (!controller) return ret(self);
    if (S(self).state == SPAWNER_FINISHED) {
        S(self).state = SPAWNER_ARMED;
        S(self).stateTime = 0;
    }
    f_001c56d4(controller, 0, 0, 0, sp);
    if (lo32(f_001c58d0(controller, 0, 0, 0, sp)) & 0xFF) S(self).reArmable = 1;
    return ret(self);
}

namespace {

// text := text + label + value.
void append_labelled(u32 text, const char16_t* label, u32 value, u32 sp) {
    WString joined{}, sum{};
    f_0005cbd8(gaddr(&joined), gaddr(label), value, 0, sp);
    f_0005cb1c(gaddr(&sum), text, gaddr(&joined), 0, sp);
    cu::wstr_assign(ref<WString>(text), gaddr(&sum), sp);
    cu::wstr_free(sum, sp);
    cu::wstr_free(joined, sp);
}

bool differs(u32 text, const char16_t* literal, u32 sp) {
    cu::LocalText l(literal, sp);
    return !cu::wstr_equal(text, l.addr(), sp);
}

}  // namespace

// Describe (text, spawner): the spawn type, the entry and group names that differ from the
// default, the wave marks, the activating event and the state.
GUEST_FN(f_0019ea50) {
    const u32 text = r0, self = r1;
    f_0018433c(text, u32(S(self).spawnTypeId), 0, 0, sp);
    if (const u32 block = block_of(self)) {
        const u32 entry = block + offsetof(NodeBlockB, text2), group = block + offsetof(NodeBlockB, text3);
        if (differs(entry, kDefaultName, sp)) append_labelled(text, kEntryLabel, entry, sp);
        if (differs(group, kDefaultName, sp)) {
            append_labelled(text, kGroupLabel, group, sp);
            // The wave index comes from level data: clamped to the marks' length.
            constexpr s32 kMarks = s32(sizeof kWaveMarks / sizeof kWaveMarks[0]) - 1;
            s32 wave = ref<NodeBlockB>(block).int3;
            wave = wave < 0 ? 0 : wave > kMarks ? kMarks : wave;
            cu::LocalText marks(kWaveMarks + wave, sp);
            WString sum{};
            f_0005cb1c(gaddr(&sum), text, marks.addr(), 0, sp);
            cu::wstr_assign(ref<WString>(text), gaddr(&sum), sp);
            cu::wstr_free(sum, sp);
        }
    }
    const u32 placement = E(self).placement.ptr.obj;
    if (const u32 label = placement ? ref<LevelNodeDescription>(placement).firstLabel.ptr.obj : 0)
        append_labelled(text, kLinkLabel, label, sp);
    const s32 state = S(self).state;
    cu::LocalText name(state >= 0 && state < 4 ? kStateNames[state] : u"", sp);
    append_labelled(text, kStateLabel, name.addr(), sp);
    return ret(text);
}

// Frame update (spawner, elapsed ms).
GUEST_FN(f_0019ef7c) {
    const u32 self = r0;
    const s32 dt = s32(r1);
    f_0017a8d0(self, r1, 0, 0, sp);
    S(self).stateTime += dt;
    const u32 world = E(self).world;
    if (!world) return ret(self);
    const s32 mode = level_mode(world, sp);

    if (mode == kQueueMode && queue_front() == self && queue_allows(world, sp)) {
        queue_pop_front(sp);
        f_0019ee84(self, 0, 0, 0, sp);
        return ret(self);
    }

    if (S(self).state == SPAWNER_RELEASING) {
        if (S(self).stateTime >= S(self).spawnDelay && S(self).spawnCount < S(self).maxSpawns) {
            f_0019da80(self, 0, 0, 0, sp);
            f_0019ee84(self, 0, 0, 0, sp);
        }
        if (S(self).state == SPAWNER_RELEASING) {
            if (S(self).spawnCount < S(self).maxSpawns) return ret(self);
            S(self).pollTime += dt;
            if (S(self).pollTime <= kReleasePoll) return ret(self);
            S(self).pollTime = 0;
            if (lo32(f_0021e094(world, u32(S(self).spawnTypeId), 0, 0, sp)) == 0)
                f_0019e558(self, 0, 0, 0, sp);
            return ret(self);
        }
    }

    if (S(self).state == SPAWNER_SPAWNED) {
        const u32 e = S(self).spawned.ptr.obj;
        if (!e || (E(e).flags & EF_REMOVED) || !(lo32(vcall(e, EntitySlot::IsAlive, 0, 0, 0, sp)) & 0xFF))
            f_0019e558(self, 0, 0, 0, sp);
        return ret(self);
    }

    if (S(self).state != SPAWNER_ARMED) return ret(self);
    const u32 block = block_of(self);
    const s32 wave = block ? ref<NodeBlockB>(block).int3 : 0;
    if (const u32 controller = S(self).controller)
        if (!(lo32(f_001c56b0(controller, u32(wave), 0, 0, sp)) & 0xFF)) return ret(self);
    // No target, no update.
    const u32 target = lo32(f_00177ff8(self, 0, 0, 0, sp));
    if (!target || !(lo32(f_00187160(target, 0, 0, 0, sp)) & 0xFF)) return ret(self);
    if (S(self).waitForActivation != 1 &&
        !(lo32(f_0017a7e8(target, self, fbits(S(self).activationRadiusSq), 0, sp)) & 0xFF))
        return ret(self);
    S(self).pollTime += dt;
    if (S(self).pollTime <= kArmedPoll) return ret(self);
    S(self).pollTime = 0;

    if (u32(S(self).spawnTypeId) == kTypeSmallCreature) {
        if (lo32(f_0021e094(world, kTypeSmallCreature, 0, 0, sp)) == 0) f_0019ee84(self, 0, 0, 0, sp);
        return ret(self);
    }
    if (mode == kQueueMode) {
        if (queue_allows(world, sp)) {
            f_0019ee84(self, 0, 0, 0, sp);
        } else if (queue_find(self) < 0 && s32(queue_size()) < tuning_int(kTuningQueueLength, sp)) {
            queue_push(self, sp);
        }
        return ret(self);
    }
    const s32 creatures = s32(lo32(f_0021e2a4(world, 0, 0, 0, sp)));
    const s32 living = s32(lo32(f_0021e590(world, 0, 0, 0, sp)));
    if ((S(self).creatureLimit <= 0 || creatures < S(self).creatureLimit) &&
        (S(self).livingLimit <= 0 || living < S(self).livingLimit))
        f_0019ee84(self, 0, 0, 0, sp);
    return ret(self);
}

// For tests: the queue's length and its entry i.
namespace spawner_queue {
u32 length() { return queue_size(); }
u32 entry(u32 i) { return i < queue_size() ? load32(queue_at(i)) : 0; }
}  // namespace spawner_queue
