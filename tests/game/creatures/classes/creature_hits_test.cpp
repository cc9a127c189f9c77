// A creature's hit handling: damage per part with the root's share, severing, the reaction
// guard, the hit event, death on the killing hit only, the absorb answer, the remembered hit id
// and the statistics of hits by the player.
#include <cmath>

#include "creature_fixture.h"
#include "game/creatures/severed/severed_part_layout.h"
#include "game/gamedata/profile_layout.h"
#include "test_support.h"

namespace {

using namespace crtest;

// A yes or no answer occupies the low byte only, so the bits above it are ignored: 0x100 reads as
// no.
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }

// One flag word carries requests in and results out. The caller passes the kNo bits and kKeep; the
// hit handling adds kBlocked, kDamaged, kSevered and kKilled, which the tests read back from the
// same record.
constexpr u32 kNoEffect = 0x80, kKeep = 0x100, kNoDetach = 0x200, kNoDamage = 0x400, kBlocked = 0x800,
              kNoDeath = 0x1000, kDamaged = 0x2000, kSevered = 0x4000, kKilled = 0x8000;

// Root part 0 with 100 health; parts 1 and 2 with 10, a root share of 0.5 and a sever loss of 20.
struct HitWorld : CreatureWorld {
    u32 c = 0;
    StateAnswers state;
    HitWorld() {
        c = make();
        give_rig(c, {{100.0f, 0.0f, 0.0f}, {10.0f, 0.5f, 20.0f}, {10.0f, 0.5f, 20.0f}});
        // The pushed state becomes the current one, so the hit events and the questions to the
        // state arrive in this world's StateAnswers.
        push_state(c, state);
    }
    // The record is taken by reference because the handling writes its result flags into it. The
    // returned number is the world mode, as the hit id test checks.
    u32 take(HitRecord& h) { return lo32(f_0016da18(c, gaddr(&h), 0, 0, sp())); }
};

TEST(CreatureTakeHit, DamageGoesToThePartWithTheRootsShareAndAPartIsSeveredOnce) {
    struct Case {
        s32 part;
        float amount;
        u32 flags;
        float part_after, root_after;
        u32 flags_set;
        s32 event;
        const char* what;
    };
    // In the third row 4 damage leaves part 1 at 10 - 4 = 6 and costs the root 4 * 0.5, leaving
    // 98. In the fourth only 10 of the 25 count, so the root loses 5 for its share and 20 for the
    // severing, leaving 75.
    const Case cases[] = {
        {-1, 30, kNoEffect, 70, 70, kDamaged, 0, "no part: the root takes it and nothing is severed"},
        {0, 30, kNoEffect, 70, 70, kDamaged, 0, "the root part itself is never severed"},
        {1, 4, kNoEffect, 6, 98, kDamaged, 0, "a share of the damage reaches the root"},
        {1, 25, kNoEffect | kKeep | kNoDetach, 0, 75, kDamaged | kSevered, 1,
         "only the health there was counts, and the sever loss follows"},
        {1, 4, kNoEffect | kNoDamage, 10, 100, 0, 0, "no damage: an ordinary hit"},
        {1, -5, kNoEffect, 10, 100, kDamaged, 0, "a negative amount heals nothing"},
    };
    for (const Case& k : cases) {
        HitWorld w;
        HitRecord h = hit(k.part, k.amount, k.flags);
        h.body_index = 2;
        w.take(h);
        // A hit that names no part is expected on part 0, the root, both in the health and in the
        // event.
        const u32 part = k.part < 0 ? 0 : u32(k.part);
        EXPECT_FLOAT_EQ(w.health(w.c, part), k.part_after) << k.what;
        EXPECT_FLOAT_EQ(w.health(w.c, 0), k.root_after) << k.what;
        // Masks out the bits the case passed in, leaving only those the handling added.
        EXPECT_EQ(h.flags & ~k.flags, k.flags_set) << k.what;
        ASSERT_EQ(w.state.events.size(), 1u) << k.what;
        EXPECT_EQ(w.state.events[0].type, k.event) << k.what;
        // The event packs the part in the low 16 bits and the body index above them: part 1 with
        // body 2 gives 131073.
        EXPECT_EQ(w.state.events[0].packed, part + 2 * 65536) << k.what;
        EXPECT_EQ(w.state.events[0].value, HIT_KIND_PLAIN) << k.what;
        EXPECT_EQ(answers().notified, 1) << k.what;
    }
}

TEST(CreatureTakeHit, AnAlreadyDestroyedPartIsNotSeveredAgainAndKeepsItsHealth) {
    HitWorld w;
    HitRecord first = hit(2, 10, kNoEffect | kKeep | kNoDetach);
    w.take(first);
    EXPECT_TRUE(first.flags & kSevered);
    // 100 less the share of 10 * 0.5 and the sever loss of 20. The second hit finds no health left
    // in the part, so neither amount is taken again and the root stays at 75.
    EXPECT_FLOAT_EQ(w.health(w.c, 0), 75.0f);
    HitRecord second = hit(2, 10, kNoEffect | kKeep | kNoDetach);
    w.take(second);
    EXPECT_FALSE(second.flags & kSevered);
    EXPECT_FLOAT_EQ(w.health(w.c, 2), 0.0f);
    EXPECT_FLOAT_EQ(w.health(w.c, 0), 75.0f);
}

TEST(CreatureTakeHit, ASeveredPartIsDetachedIntoASeveredPartEntity) {
    // The severing spawns the severed part into the world's entity list; kept with no-detach it
    // spawns nothing.
    for (bool detach : {true, false}) {
        SCOPED_TRACE(detach);
        HitWorld w;
        const ObjectVector& all = w.world().allEntities;
        // Only entities added after this point are counted, so whatever the world already listed
        // does not matter.
        const u32 before = cu::slot_vector_size(all);
        HitRecord h = hit(1, 50, kNoEffect | kKeep | (detach ? 0 : kNoDetach));
        w.take(h);
        EXPECT_TRUE(h.flags & kSevered);
        u32 severed_parts = 0;
        for (u32 i = before; i < cu::slot_vector_size(all); i++) {
            // A slot of the list may be empty, so the object is checked before it is asked for its
            // class.
            const u32 e = cu::slot_at(all, i).ptr.obj;
            if (e && yes(vcall(e, EntitySlot::IsA, SEVERED_PART_CLASS_ID, 0, 0, sp()))) severed_parts++;
        }
        EXPECT_EQ(severed_parts, detach ? 1u : 0u);
    }
}

TEST(CreatureTakeHit, ACreatureNotAliveBeforeTheHitIsNeitherKilledAgainNorToldOfIt) {
    HitWorld w;
    // The stub says not alive although the parts have full health, which separates the question of
    // life from the damage: the root still drops from 100 to 90.
    answers().alive = 0;
    HitRecord h = hit(-1, 10, kNoEffect);
    w.take(h);
    EXPECT_EQ(answers().dies, 0);
    EXPECT_FALSE(h.flags & kKilled);
    EXPECT_TRUE(w.state.events.empty());
    EXPECT_FLOAT_EQ(w.health(w.c, 0), 90.0f) << "its parts still take damage";
}

// IsAlive answering from the root part's health, as the concrete classes do.
u64 alive_by_root(u32 self, u32, u32, u32, u32 sp) { return ret(lo32(f_00179154(self, 0, 0, 0, sp)) & 1); }

TEST(CreatureTakeHit, DeathFollowsTheHitThatTakesTheCreatureFromAliveToNotAlive) {
    for (bool no_death_check : {false, true}) {
        HitWorld w;
        u32* table = ptr<u32>(w.table());
        // The fixed answer would never change during a hit. This one turns from yes to no when the
        // root's health runs out, and the change lasts only for this world's table.
        table[EntitySlot::IsAlive] = ktest::stub_of("alive_by_root", alive_by_root);
        // 150 against the root's 100 health breaks it in one hit. With kNoDeath the creature still
        // ends up not alive, but Die is not called and kKilled is not set.
        HitRecord h = hit(-1, 150, kNoEffect | (no_death_check ? kNoDeath : 0));
        w.take(h);
        EXPECT_EQ(answers().dies, no_death_check ? 0 : 1);
        EXPECT_EQ(bool(h.flags & kKilled), !no_death_check);
        EXPECT_TRUE(w.state.events.empty()) << "the dead creature gets no hit event";
        // The creature is already not alive when this hit begins, so there is no change from alive
        // to not alive and the count stays as it was, whichever way the first hit was flagged.
        HitRecord again = hit(-1, 10, kNoEffect);
        w.take(again);
        EXPECT_EQ(answers().dies, no_death_check ? 0 : 1) << "never a second time";
    }
}

TEST(CreatureReactionGuard, ThresholdsAndTheRunningBlockKeepReactionsFromChaining) {
    struct Case {
        s32 threshold, time_in_reaction;
        u32 blocked_before;
        u32 record_flags;
        u32 state_blocks;
        bool guarded, block_started;
        const char* what;
    };
    // The rows also fix which rule wins. A running block guards even at time 0 with threshold 500,
    // a severing hit passes both block and threshold, and a refusal by the current state overrides
    // even the severing.
    const Case cases[] = {
        {-1, 100000, 0, 0, 0, false, false, "a negative threshold never blocks"},
        {0, 0, 0, 0, 0, true, true, "threshold 0: the first hit starts the block"},
        {500, 499, 0, 0, 0, false, false, "below the threshold"},
        {500, 500, 0, 0, 0, true, true, "at the threshold"},
        {500, 0, 1, 0, 0, true, false, "a running block"},
        {0, 0, 1, kSevered, 0, false, false, "a severing hit always reacts"},
        {-1, 0, 0, kSevered, 1, true, false, "the current state may refuse the reaction"},
    };
    for (const Case& k : cases) {
        HitWorld w;
        answers().threshold = k.threshold;
        answers().block_time = 700;
        w.state.blocks_hit = k.state_blocks;
        Creature& c = w.creature(w.c);
        c.reactionStateTimeMs = k.time_in_reaction;
        c.reactionBlocked = u8(k.blocked_before);
        // The guard is called alone here, without the damage step that would mark a severing, so
        // the flag is put into the record by hand.
        HitRecord h = hit(1, 1, kNoEffect | k.record_flags);
        EXPECT_EQ(yes(f_0016c844(w.c, gaddr(&h), 0, 0, sp())), k.guarded) << k.what;
        // A block that was already running must still be running afterwards, even when the
        // severing hit was let through.
        EXPECT_EQ(c.reactionBlocked != 0, k.block_started || k.blocked_before) << k.what;
        if (k.block_started) EXPECT_EQ(c.reactionBlockMs, 700) << k.what;
    }
}

TEST(CreatureReactionGuard, AGuardedHitIsMarkedAndPostsNoEvent) {
    HitWorld w;
    // With threshold 0 the very first hit is guarded, so one hit is enough to see that the event
    // is dropped while part 1 still goes from 10 to 9.
    answers().threshold = 0;
    HitRecord h = hit(1, 1, kNoEffect);
    w.take(h);
    EXPECT_TRUE(h.flags & kBlocked);
    EXPECT_TRUE(w.state.events.empty());
    EXPECT_FLOAT_EQ(w.health(w.c, 1), 9.0f) << "the damage is taken all the same";
}

TEST(CreatureAbsorb, TheInactiveCreatureAndTheCurrentStateDecide) {
    HitWorld w;
    HitRecord h = hit(1, 1);
    EXPECT_FALSE(yes(f_0016c8e8(w.c, gaddr(&h), 0, 0, sp())));
    w.state.consumes_hit = 1;
    EXPECT_TRUE(yes(f_0016c8e8(w.c, gaddr(&h), 0, 0, sp())));
    w.state.consumes_hit = 0;
    w.creature(w.c).inactive = 1;
    EXPECT_TRUE(yes(f_0016c8e8(w.c, gaddr(&h), 0, 0, sp())));
    // Without a machine the inactive flag alone answers.
    const u32 m = w.creature(w.c).behaviour;
    // The machine is only set aside and is put back at the end, so the creature is deleted with
    // the machine it was built with.
    w.creature(w.c).behaviour = 0;
    EXPECT_TRUE(yes(f_0016c8e8(w.c, gaddr(&h), 0, 0, sp())));
    w.creature(w.c).inactive = 0;
    EXPECT_FALSE(yes(f_0016c8e8(w.c, gaddr(&h), 0, 0, sp())));
    w.creature(w.c).behaviour = m;
}

TEST(CreatureTakeHit, TheHitIdIsRememberedInWorldModeThreeOnly) {
    struct Case {
        s32 mode, kind, id, expected;
    };
    const Case cases[] = {
        {1, HIT_KIND_PLAIN, 5, -1},          {3, HIT_KIND_PLAIN, 5, 5},
        {3, HIT_KIND_PLAIN, -1, 7},           // -1 does not replace a remembered id
        {3, HIT_KIND_PLAYER_ATTACK, -1, -1},  // these kinds always replace it
        {3, HIT_KIND_PART_STRIKE, -1, -1},
    };
    for (const Case& k : cases) {
        HitWorld w;
        w.set_mode(k.mode);
        // Starting from 7 tells the outcomes for id -1 apart: 7 afterwards means the old id was
        // kept, -1 that it was replaced. The other rows start from -1, so a 5 can only come from
        // the hit.
        w.creature(w.c).lastHitId = k.mode == 3 && k.id == -1 ? 7 : -1;
        HitRecord h = hit(1, 1, kNoEffect, k.kind);
        h.hit_id = k.id;
        EXPECT_EQ(s32(w.take(h)), k.mode);
        EXPECT_EQ(w.creature(w.c).lastHitId, k.expected) << k.mode << " " << k.kind << " " << k.id;
    }
}

// The unlock table's counters of hits by creature kind and weapon kind.
s32 hits_of_kind(u32 kind) {
    // The store is looked up at every call, and the counters are 4-byte numbers in a row: kind 3
    // lies 12 bytes into its table.
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp()));
    return ref<s32>(store + offsetof(ProfileStore, unlocks) + TABLE_C_OFFSET + 4 * kind);
}
s32 hits_of_weapon(u32 kind) {
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp()));
    return ref<s32>(store + offsetof(ProfileStore, unlocks) + TABLE_D_OFFSET + 4 * kind);
}

// A weapon object whose kind operation answers a fixed kind.
s32 g_weapon_kind = 0;
// Reads the kind at each call, so the test can turn the same weapon object from kind 4 into kind
// 9.
u64 weapon_kind(u32, u32, u32, u32, u32) { return ret(u32(g_weapon_kind)); }

TEST(CreatureStatistics, APlayersWeaponKindIsCountedOnceAndAHitWithoutWeaponCountsNone) {
    HitWorld w;
    u32 weapon_table[8] = {};
    weapon_table[WEAPON_KIND_SLOT] = ktest::stub_of("weapon_kind", weapon_kind);
    u32 weapon[4] = {gaddr(weapon_table)};
    answers().statistics_kind = 3;
    // The counters belong to the profile store, not to the creature, so the test compares with
    // these starting values instead of expecting zero.
    const s32 kind_before = hits_of_kind(3), weapon_before = hits_of_weapon(4);
    g_weapon_kind = 4;
    // Two hits with the same weapon kind must raise each counter by one only; the creature's
    // weaponKindCounted entry for kind 4 records that it has been counted.
    for (int i = 0; i < 2; i++) {
        HitRecord h = hit(1, 1, kNoEffect);
        h.source = w.player();
        h.weapon = gaddr(weapon);
        w.take(h);
    }
    EXPECT_EQ(hits_of_kind(3), kind_before + 1);
    EXPECT_EQ(hits_of_weapon(4), weapon_before + 1);
    EXPECT_EQ(w.creature(w.c).weaponKindCounted[4], 1);

    g_weapon_kind = 9;  // outside the weapon kinds
    HitRecord odd = hit(1, 1, kNoEffect);
    odd.source = w.player();
    odd.weapon = gaddr(weapon);
    w.take(odd);
    HitRecord bare = hit(1, 1, kNoEffect);
    // The source is the player but no weapon is set, so there is no kind to ask for and both this
    // hit and the one of kind 9 leave the creature counter unchanged.
    bare.source = w.player();
    w.take(bare);
    EXPECT_EQ(hits_of_kind(3), kind_before + 1) << "no kind to count";
}

}  // namespace
