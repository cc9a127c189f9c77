// The entity group (type 87) collects, once the level exists, the world entities whose placement
// carries its group name; others ask it for the member nearest to the player, and members report
// done to it; after the last one it fires. The group chain trigger (type 88) governs the
// interactables of its group: they may be used only in ascending order of their numbers; after
// the last one it waits, fires and arms the next group triggers of its chain.
#include <climits>
#include <cstdio>

#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/groups/group_layout.h"
#include "game/entities/scripted/scripted_support.h"
#include "game/entities/triggers/trigger_support.h"
#include "guest_data.h"
#include "protos.h"

// Type 87: build (24) empties it, the collection once the level exists (26).
GUEST_TABLE(vt_EntityGroup, f_001c5018, f_001c560c, f_00137b98, f_001c4be4, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001c4c10, f_0017fcf8, f_001c51cc, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_0017a8d0, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_001c28a8, f_001c28a0,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc);
GUEST_TABLE(vt_EntityGroupMotionState, f_001c5010, f_001c5604, f_0017ee94, f_0017bf88);
// Type 88: the named event (88, 89), the registration once the level exists (26), update (33).
GUEST_TABLE(vt_GroupChain, f_001c56ec, f_001c594c, f_00137b98, f_001c5684, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_001c6320, f_0017fcf8, f_001c61e4, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_001c6168, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_001c28a8, f_001c28a0, f_00137bcc,
            f_0017f9a8, f_001c63c4, f_001c63c4);
GUEST_TABLE(vt_GroupChainMotionState, f_001c56e4, f_001c5944, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_GroupPointEvents, f_00137bcc);
GUEST_TABLE(vt_GroupIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

static_assert(sizeof(vt_EntityGroup) / 4 == EntitySlot::Count &&
              sizeof(vt_GroupChain) / 4 == EntitySlot::Count);

namespace {

constexpr u32 kGroupFlags = EF_NO_UPDATE | EF_NO_BODY | EF_NO_MODEL;
constexpr u32 kChainFlags = EF_NO_BODY | EF_NO_MODEL;
constexpr u32 kChainType = 88, kBossType = 24;
constexpr char16_t kGroupDoneLinks[] = u"on_complete";
constexpr char16_t kRunningLinks[] = u"on_running";
constexpr char16_t kClosingLinks[] = u"on_last";
constexpr char16_t kFinishedLinks[] = u"on_finished";
constexpr char16_t kStartsRunning[] = u"start";
constexpr char16_t kBossPrefix[] = u"boss_";
constexpr char16_t kBossStart[] = u"boss_start";
constexpr char16_t kChainPrefix[] = u"chain_";
// An interactable's active word: pending while 0 or 1.
constexpr u32 kActive = 372;

EntityGroup& G(u32 e) { return ref<EntityGroup>(e); }
GroupChainTrigger& C(u32 e) { return ref<GroupChainTrigger>(e); }

u32 placement_word(u32 e, u32 offset) {
    const u32 placement = ref<Entity>(e).placement.ptr.obj;
    return placement ? ref<u32>(placement + offset) : 0;
}
// The chain's group record, or 0.
u32 group_record(u32 e) { return placement_word(e, PLACEMENT_GROUP_RECORD); }

bool same(u32 a, u32 b) { return a && b && ent::same_text(a, b); }

template <typename F>
void each_entity(u32 self, F f) {
    const u32 world = ref<Entity>(self).world;
    if (!world) return;
    for (u32 i = 0;; i++) {
        const ObjectVector& list = ref<GameWorld>(world).allEntities;
        if (i >= cu::slot_vector_size(list)) return;
        if (const u32 e = cu::slot_at(list, i).ptr.obj) f(e, cu::slot_at(list, i));
    }
}

// An interactable's group record names the chain's group: its number, or nothing.
bool in_chain(u32 e, u32 record, u32 sp, s32* number = nullptr) {
    const u32 own = placement_word(e, PLACEMENT_INTERACTABLE_RECORD);
    if (!own || !same(own + INTERACTABLE_GROUP_NAME, record)) return false;
    if (number) *number = ref<s32>(own + INTERACTABLE_NUMBER);
    (void)sp;
    return true;
}

bool starts_with(u32 text, const char16_t* literal, u32 sp) {
    cu::LocalText l(literal, sp);
    const u32 units = cu::wstr_units(l.s);
    return s32(lo32(f_001c5798(text, l.s.begin, units, 0, sp))) == 0;
}

}  // namespace

// ---- the entity group ----

GUEST_FN(f_001c4be4) { return ret(r1 == ENTITY_GROUP_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// Build (group, placement object): no members.
GUEST_FN(f_001c4c10) {
    f_0017f5f8(r0, r1, r2, r3, sp);
    cu::slot_vector_clear(G(r0).members, sp);
    return ret(r0);
}

// Constructor (object, world, type id, word).
GUEST_FN(f_001c4c4c) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    ent::install_tables(self, vt_EntityGroup, vt_EntityGroupMotionState, vt_GroupPointEvents,
                        vt_GroupIntervalEvents);
    G(self).members = {};
    f_00178014(self, kGroupFlags, 1, 0, sp);
    return ret(self);
}

// Destructors: the members released and their storage freed, then the entity.
GUEST_FN(f_001c5018) {
    ent::install_tables(r0, vt_EntityGroup, vt_EntityGroupMotionState, vt_GroupPointEvents,
                        vt_GroupIntervalEvents);
    cu::slot_vector_free(G(r0).members, sp);
    return f_00180648(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001c5010) { return f_001c5018(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001c560c) { return ent::destroy_and_free(f_001c5018, r0, sp); }
GUEST_FN(f_001c5604) { return f_001c560c(r0 - 4, 0, 0, 0, sp); }

// NearestMember (group) -> the member with a body nearest to the player (the first one examined
// wins ties; without a player the first one), or 0.
GUEST_FN(f_001c5088) {
    const u32 self = r0;
    const u32 world = G(self).base.world;
    const u32 player = world ? ref<GameWorld>(world).target.ptr.obj : 0;
    const GuestVector p = player ? ent::position(player, sp) : GuestVector{};
    u32 best = 0;
    float best_d = 0;
    const ObjectVector& v = G(self).members;
    for (u32 i = 0; i < cu::slot_vector_size(v); i++) {
        const u32 e = cu::slot_at(v, i).ptr.obj;
        if (!e || (ref<Entity>(e).flags & EF_NO_BODY)) continue;
        if (!player) return ret(e);
        const GuestVector q = ent::position(e, sp);
        const float dx = q.v[0] - p.v[0], dy = q.v[1] - p.v[1], dz = q.v[2] - p.v[2];
        const float d = dx * dx + dy * dy + dz * dz;
        if (!best || d < best_d) best = e, best_d = d;
    }
    return ret(best);
}

// Collection (group): the world entries whose placement carries the group's name.
GUEST_FN(f_001c51cc) {
    const u32 self = r0;
    const u32 name = placement_word(self, PLACEMENT_GROUP_NAME);
    if (!name) return ret(self);
    each_entity(self, [&](u32 e, const SharedSlot& entry) {
        if (e != self && same(placement_word(e, PLACEMENT_GROUP_NAME), name))
            cu::slot_vector_push(G(self).members, entry.ptr, sp);
    });
    return ret(self);
}

// MemberDone (group, entity): the member leaves the group; the last one fires it.
GUEST_FN(f_001c52ec) {
    const u32 self = r0, member = r1;
    ObjectVector& v = G(self).members;
    const u32 n = cu::slot_vector_size(v);
    if (n > 0) {
        u32 at = 0;
        while (at < n && cu::slot_at(v, at).ptr.obj != member) at++;
        if (at == n) return ret(self);
        for (u32 i = at; i + 1 < n; i++)
            cu::shared_assign(cu::slot_at(v, i).ptr, cu::slot_at(v, i + 1).ptr, sp);
        shared_release(cu::slot_at(v, n - 1).ptr, sp);
        v.end -= sizeof(SharedSlot);
        if (n > 1) return ret(self);
    }
    f_0017fb08(self, 0, 0, 0, sp);
    scripted::register_links(self, kGroupDoneLinks, sp);
    vcall(self, EntitySlot::Remove, 0, 0, 0, sp);
    return ret(self);
}

// ---- the group chain trigger ----

GUEST_FN(f_001c5684) { return ret(r1 == GROUP_CHAIN_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// May use (chain, number): running and the number not above the lowest pending one.
GUEST_FN(f_001c56b0) { return ret(C(r0).state == CHAIN_RUNNING && C(r0).lowest >= s32(r1) ? 1 : 0); }
// Register (chain): one more pending interactable.
GUEST_FN(f_001c56d4) {
    C(r0).pending += 1;
    return ret(r0);
}

GUEST_FN(f_001c56ec) {
    ent::install_tables(r0, vt_GroupChain, vt_GroupChainMotionState, vt_GroupPointEvents,
                        vt_GroupIntervalEvents);
    return f_00180648(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001c56e4) { return f_001c56ec(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001c594c) { return ent::destroy_and_free(f_001c56ec, r0, sp); }
GUEST_FN(f_001c5944) { return f_001c594c(r0 - 4, 0, 0, 0, sp); }

// Constructor (object, world, type id, word): running, nothing registered.
GUEST_FN(f_001c5728) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    ent::install_tables(self, vt_GroupChain, vt_GroupChainMotionState, vt_GroupPointEvents,
                        vt_GroupIntervalEvents);
    GroupChainTrigger& c = C(self);
    c.state = CHAIN_RUNNING;
    c.stateTime = 0;
    c.armed = c.repeats = 0;
    c.pending = c.lowest = 0;
    f_00178014(self, kChainFlags, 1, 0, sp);
    return ret(self);
}

// Find (text, literal units, count) -> position of the first occurrence, or -1.
GUEST_FN(f_001c5798) { return ret(u32(trig::find(r0, r1, r2))); }

// Name test (entity): its group record's name begins with the chain literal.
GUEST_FN(f_001c58d0) {
    const u32 record = group_record(r0);
    return ret(record && starts_with(record, kChainPrefix, sp) ? 1 : 0);
}

// LowestPending (chain, from) -> the smallest number from `from` up among the pending
// interactables of the group, or -1.
GUEST_FN(f_001c5990) {
    const u32 self = r0;
    const s32 from = s32(r1);
    const u32 record = group_record(self);
    s32 lowest = INT_MAX;
    bool any = false;
    if (record) {
        each_entity(self, [&](u32 e, const SharedSlot&) {
            s32 number = 0;
            if (!(lo32(vcall(e, EntitySlot::Interactable, 0, 0, 0, sp)) & 0xFF) ||
                !in_chain(e, record, sp, &number))
                return;
            const u32 active = ref<u32>(e + kActive);
            if (active > 1 || number < from) return;
            if (!any || number < lowest) lowest = number, any = true;
        });
    }
    return ret(u32(any ? lowest : -1));
}

// RegisterAll (chain): every interactable of the group registers with it.
GUEST_FN(f_001c5aa4) {
    const u32 self = r0;
    const u32 record = group_record(self);
    if (record) {
        each_entity(self, [&](u32 e, const SharedSlot&) {
            if (in_chain(e, record, sp)) f_0019f56c(e, self, 0, 0, sp);
        });
    }
    C(self).lowest = s32(lo32(f_001c5990(self, 0, 0, 0, sp)));
    return ret(self);
}

// SetState (chain, state).
GUEST_FN(f_001c5b94) {
    const u32 self = r0;
    GroupChainTrigger& c = C(self);
    c.state = s32(r1);
    c.stateTime = 0;
    switch (c.state) {
        case CHAIN_RUNNING:
            scripted::register_links(self, kRunningLinks, sp);
            break;
        case CHAIN_CLOSING:
            scripted::register_links(self, kClosingLinks, sp);
            break;
        case CHAIN_FINISHED: {
            if (c.repeats) {
                f_001c5b94(self, CHAIN_WAITING, 0, 0, sp);
            } else {
                f_0017fb08(self, 0, 0, 0, sp);
                vcall(self, EntitySlot::Remove, 0, 0, 0, sp);
            }
            // The next chains: waiting ones whose parameter names this group.
            if (const u32 record = group_record(self)) {
                each_entity(self, [&](u32 e, const SharedSlot&) {
                    if (e == self || ref<Entity>(e).typeId != kChainType) return;
                    const u32 theirs = group_record(e);
                    if (!theirs || !same(theirs + offsetof(GroupRecord, param), record)) return;
                    if (C(e).state != CHAIN_WAITING) return;
                    f_001c5b94(e, C(e).armed ? CHAIN_ARMED : CHAIN_RUNNING, 0, 0, sp);
                });
            }
            scripted::register_links(self, kFinishedLinks, sp);
            f_0017863c(self, 0, 0, 0, sp);
            break;
        }
        default:
            break;
    }
    return ret(self);
}

// One done (chain): the last pending interactable starts the closing delay.
GUEST_FN(f_001c60c4) {
    GroupChainTrigger& c = C(r0);
    const s32 was = c.pending;
    c.pending = was - 1;
    if (was == 1) f_001c5b94(r0, CHAIN_CLOSING, 0, 0, sp);
    return ret(r0);
}

// Advance (chain, number): the next lowest pending number; a change pauses the chain when it has
// a pause, and 0 always does.
GUEST_FN(f_001c60e0) {
    const u32 self = r0;
    GroupChainTrigger& c = C(self);
    const s32 old = c.lowest;
    c.lowest = s32(lo32(f_001c5990(self, r1, 0, 0, sp)));
    const u32 record = group_record(self);
    const s32 pause = record ? ref<GroupRecord>(record).pause : 0;
    if (c.lowest == 0 || (c.lowest != old && pause > 0)) f_001c5b94(self, CHAIN_PAUSE, 0, 0, sp);
    return ret(self);
}

// Wake (chain): an armed chain registers its interactables when it has none and runs.
GUEST_FN(f_001c612c) {
    const u32 self = r0;
    if (C(self).state != CHAIN_ARMED) return ret(self);
    if (C(self).pending == 0) f_001c5aa4(self, 0, 0, 0, sp);
    return f_001c5b94(self, CHAIN_RUNNING, 0, 0, sp);
}

// Update (chain, dt): the pause and the closing delay.
GUEST_FN(f_001c6168) {
    const u32 self = r0;
    f_0017a8d0(self, r1, r2, r3, sp);
    GroupChainTrigger& c = C(self);
    c.stateTime += s32(r1);
    const u32 record = group_record(self);
    if (!record) return ret(self);
    const GroupRecord& g = ref<GroupRecord>(record);
    if (c.state == CHAIN_PAUSE && c.stateTime > g.pause)
        f_001c5b94(self, CHAIN_RUNNING, 0, 0, sp);
    else if (c.state == CHAIN_CLOSING && c.stateTime > g.closeDelay)
        f_001c5b94(self, CHAIN_FINISHED, 0, 0, sp);
    return ret(self);
}

// Level link (chain): the interactables register; a boss chain in a level with the boss arms
// itself and repeats, and its start chain is armed at once.
GUEST_FN(f_001c61e4) {
    const u32 self = r0;
    f_001c5aa4(self, 0, 0, 0, sp);
    const u32 record = group_record(self);
    if (!record) return ret(self);
    SharedPtr boss{};
    f_0021dafc(gaddr(&boss), C(self).base.world, kBossType, 0, sp);
    const bool has_boss = boss.obj != 0;
    shared_release(boss, sp);
    if (has_boss && starts_with(record, kBossPrefix, sp)) {
        C(self).armed = C(self).repeats = 1;
        cu::LocalText start(kBossStart, sp);
        if (cu::wstr_equal(record, start.addr(), sp)) f_001c5b94(self, CHAIN_ARMED, 0, 0, sp);
    }
    return ret(self);
}

// Build (chain, placement object): running at once when its parameter says so, else waiting.
GUEST_FN(f_001c6320) {
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, sp);
    const u32 record = group_record(self);
    if (!record) {
        std::fprintf(stderr, "[ENTITY] missing_record=group type=%u\n", ref<Entity>(self).typeId);
        return f_001c5b94(self, CHAIN_WAITING, 0, 0, sp);
    }
    cu::LocalText start(kStartsRunning, sp);
    const bool running = cu::wstr_equal(record + offsetof(GroupRecord, param), start.addr(), sp);
    return f_001c5b94(self, running ? CHAIN_RUNNING : CHAIN_WAITING, 0, 0, sp);
}

// Named event (chain, sender, text): the group's name starts a waiting chain.
GUEST_FN(f_001c63c4) {
    const u32 self = r0;
    const u32 record = group_record(self);
    if (!record || !r2 || !cu::wstr_equal(r2, record, sp) || C(self).state != CHAIN_WAITING) return ret(self);
    return f_001c5b94(self, C(self).armed ? CHAIN_ARMED : CHAIN_RUNNING, 0, 0, sp);
}
