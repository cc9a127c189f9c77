// Weapon rays and impacts: the callback passes through the player's body and keeps the closest
// other hit, the trace lines and their limit, the impact routine's dispatch by the struck
// object's record, the pose taken from a matrix, and the muzzle's pose turned by the view pitch.
#include "game/player/weapons/weapon_rays.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/creatures/ragdoll/hit_record.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/player/weapons/weapon_type51.h"
#include "weapon_fixture.h"

using namespace wtest;

namespace {

u32 weapon(WeaponWorld& w) { return w.weapon(f_001eece4, 53, sizeof(Weapon)); }

struct Cast {
    u32 object;
    float fraction;
};
Cast cast(u32 weapon, float from_z, float to_z) {
    alignas(16) WeaponRayCallbackRecord c{};
    GuestVector from{{0, 0, from_z, 0}}, to{{0, 0, to_z, 0}};
    f_001eec34(gaddr(&c), weapon, gaddr(&from), gaddr(&to), sp());
    return {c.ray.collisionObject, c.ray.closestHitFraction};
}

TEST(WeaponRays, CastPassesThroughThePlayersBodyToTheClosestOtherHit) {
    WeaponWorld w;
    const u32 id = weapon(w);
    Box player_body(w, 5, 0, w.player());
    Box wall(w, 10, -1, 0);
    Box far_wall(w, 20, -1, 0);
    w.p().entity.body.ptr.obj = player_body.addr();
    const Cast hit = cast(id, 0, 30);
    EXPECT_EQ(hit.object, wall.addr());
    EXPECT_NEAR(hit.fraction, 9.0f / 30, 1e-4);
    // Only the player's body on the way: no hit at all.
    const Cast none = cast(id, 0, 7);
    EXPECT_EQ(none.object, 0u);
    EXPECT_EQ(none.fraction, 1.0f);
    // Objects whose group bits all lie outside the weapon mask (0xF937) are not tested.
    Box outside(w, -10, -1, 0, 0x8 | 0x40 | 0x80 | 0x400);
    EXPECT_EQ(cast(id, 0, -30).object, 0u);
    w.p().entity.body.ptr.obj = 0;
}

TEST(WeaponRays, TracesAreWrittenWhenTheSwitchIsPresentEvenEmpty) {
    const auto traced = cvtest::run_in_child([] {
        setenv("CV_AIM_DIAG", "", 1);
        static WeaponWorld w;
        const u32 id = weapon(w);
        static Box wall(w, 10, -1, 0);
        cast(id, 0, 30);
        // The hit filter traces its first 200 calls only.
        alignas(16) WeaponRayCallbackRecord c{};
        wpn::build_ray_callback(gaddr(&c), id, sp());
        LocalRayResultRecord hit{wall.addr(), 0, {{0, 0, -1, 0}}, 0.5f};
        for (int i = 0; i < 205; i++) f_001ee630(gaddr(&c), gaddr(&hit), 1, 0, sp());
    });
    EXPECT_EQ(traced.status, 0) << traced.err;
    EXPECT_NE(traced.err.find("[AIM_RAYCAST] result="), std::string::npos);
    EXPECT_NE(
        traced.err.find("[AIM_RAY_SEGMENT] origin=(0.0000,0.0000,0.0000) endpoint=(0.0000,0.0000,30.0000)\n"),
        std::string::npos)
        << traced.err;
    EXPECT_NE(traced.err.find(" n=200\n"), std::string::npos);
    EXPECT_EQ(traced.err.find(" n=201\n"), std::string::npos);
    size_t lines = 0;
    for (size_t at = traced.err.find("[AIM_RAY_HIT]"); at != std::string::npos;
         at = traced.err.find("[AIM_RAY_HIT]", at + 1))
        lines++;
    EXPECT_EQ(lines, 200u);

    const auto quiet = cvtest::run_in_child([] {
        unsetenv("CV_AIM_DIAG");
        static WeaponWorld w;
        cast(weapon(w), 0, 30);
    });
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err.find("[AIM_"), std::string::npos) << quiet.err;
}

// The impact (weapon, record, point, direction; stack: impulse, extra, shot).
u64 impact(u32 weapon, u32 record, u32 extra, u32 shot) {
    static GuestVector point{{1, 2, 3, 0}}, direction{{0, 0, -1, 0}}, impulse{{0, 0, 1, 0}};
    StackArgs st(sp(), {gaddr(&impulse), extra, shot});
    return f_001ef110(weapon, record, gaddr(&point), gaddr(&direction), st.sp);
}

TEST(WeaponRays, ImpactsOnCreaturesAndIgnoredKindsCallTheirHooksOnly) {
    WeaponWorld w;
    const u32 id = weapon(w);
    // A kind below -1: nothing at all.
    s32 ignored[3] = {-2, 0, 0};
    impact(id, gaddr(ignored), 4, 9);
    EXPECT_TRUE(answers(id).log.calls.empty());
    // A ragdoll body whose rig names no entity, and one whose entity has no rig: the creature hook.
    u32 rig_without_owner[2] = {0, 0};
    u8 body_a[100] = {};
    ref<u32>(gaddr(body_a) + 80) = gaddr(rig_without_owner);
    s32 loose[3] = {1, s32(gaddr(body_a)), 0};
    impact(id, gaddr(loose), 4, 9);
    const u32 creature = w.world().entity(24);
    u32 rig_of_creature[2] = {creature, 0};
    u8 body_b[100] = {};
    ref<u32>(gaddr(body_b) + 80) = gaddr(rig_of_creature);
    s32 on_creature[3] = {1, s32(gaddr(body_b)), 0};
    impact(id, gaddr(on_creature), 2, 9);
    const HookLog& log = answers(id).log;
    ASSERT_EQ(log.count(WeaponSlot::OnImpactCreature), 2u);
    EXPECT_EQ(log.calls[0].second[0], 0u);
    EXPECT_EQ(log.calls[1].second[0], creature);
    EXPECT_EQ(log.calls[1].second.at(3), 2u);  // the extra word
    EXPECT_EQ(log.count(WeaponSlot::OnHitDelivered), 0u);
}

// What the struck creature's operations saw.
struct Struck {
    u32 hits = 0, part_hits = 0, part_hit_object = 0;
    s32 part = -2;
    u32 part_hit_weapon = 0;
    float amount = 0;
};
Struck& struck() {
    static Struck s;
    return s;
}
u64 creature_class(u32, u32, u32, u32, u32) { return ret(25); }
u64 weapon_damage(u32, u32, u32, u32, u32) { return ret(12); }
u64 creature_no(u32, u32, u32, u32, u32) { return ret(0); }
u64 creature_hit(u32, u32, u32, u32, u32) {
    struck().hits++;
    return ret(0);
}
u64 creature_part_hit(u32, u32 record, u32, u32, u32) {
    const HitRecord& h = ref<HitRecord>(record);
    struck().part_hits++;
    struck().part = h.part;
    struck().part_hit_object = h.hit_object;
    struck().part_hit_weapon = h.weapon;
    struck().amount = h.amount;
    return ret(0);
}

// A level surface and an entity both get the impact effect (room is made in the world's list
// for it) before their own handling; a ragdoll body's hit goes to its rig, which locates it to
// the part holding the body and hands it to the creature.
TEST(WeaponRays, ImpactsSpawnTheEffectFirstOrHandTheHitToTheRagdoll) {
    struct Case {
        const char* what;
        s32 kind;
        u32 effects, entity_hits, part_hits;
        u32 hook;
        bool takes_hits = true;  // the entity's table has a hit operation
    };
    for (const Case& c : {Case{"level", -1, 1, 0, 0, WeaponSlot::OnImpactWorld},
                          Case{"entity", 0, 1, 1, 0, WeaponSlot::OnImpactEntity},
                          Case{"entity that takes no hits", 0, 1, 0, 0, WeaponSlot::OnImpactEntity, false},
                          Case{"ragdoll", 1, 0, 0, 1, WeaponSlot::OnImpactCreature}}) {
        const auto r = cvtest::run_in_child([&] {
            setenv("CV_AIM_DIAG", "1", 1);
            static WeaponWorld w;
            const u32 id = weapon(w);
            w.slot(id, RigOwnerSlot::DamageForHit, weapon_damage, "weapon_damage");
            ObjectVector& all = w.world().game().allEntities;
            cu::slot_vector_reserve(all, 4, sp());
            const u32 creature = w.world().entity(24);
            w.world().test_slots(creature);
            u32* table = ptr<u32>(ref<Entity>(creature).vtable);
            table[RigOwnerSlot::ClassTypeId] = ktest::stub_of("creature_class", creature_class);
            table[RigOwnerSlot::AbsorbHit] = ktest::stub_of("creature_no", creature_no);
            table[WEAPON_OFFER_SLOT] = ktest::stub_of("creature_no", creature_no);
            table[EntitySlot::TakeHit] = c.takes_hits ? ktest::stub_of("creature_hit", creature_hit) : 0;
            table[RigOwnerSlot::TakePartHit] = ktest::stub_of("creature_part_hit", creature_part_hit);
            // A rig of the creature with one intact part holding the struck body.
            static RagdollBody body{};
            static RagdollPart parts[1] = {};
            static RagdollRig rig{};
            static u32 bodies[1] = {gaddr(&body)};
            parts[0].weight = 10.0f;
            parts[0].active = 1;
            parts[0].bodyCount = 1;
            parts[0].bodies[0] = gaddr(&body);
            rig.owner = creature;
            rig.bodies = gaddr(bodies), rig.bodyCount = 1;
            rig.parts = gaddr(parts), rig.partCount = 1;
            body.rig = gaddr(&rig);
            if (c.kind == 1) ref<Entity>(creature).ragdoll = gaddr(&rig);
            static s32 record[3] = {c.kind, s32(c.kind == 0 ? creature : gaddr(&body)), 0};
            impact(id, gaddr(record), 0, 3);
            std::fprintf(stderr, "[effects %u]\n", cu::slot_vector_size(all));
            for (u32 i = 0; i < cu::slot_vector_size(all); i++) {
                const Entity& e = ref<Entity>(cu::slot_at(all, i).ptr.obj);
                std::fprintf(stderr, "[type %u at %g %g %g]\n", e.typeId, e.graphicsTransform.m[12],
                             e.graphicsTransform.m[13], e.graphicsTransform.m[14]);
            }
            const Struck& s = struck();
            std::fprintf(stderr, "[hits %u part hits %u part %d object %d weapon %d amount %g]\n", s.hits,
                         s.part_hits, s.part, s.part_hit_object == gaddr(&body), s.part_hit_weapon == id,
                         s.amount);
            std::fprintf(stderr, "[hook %u]\n", answers(id).log.count(c.hook));
            std::fprintf(stderr, "[delivered %u]\n", answers(id).log.count(WeaponSlot::OnHitDelivered));
        });
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        EXPECT_NE(r.err.find("[AIM_IMPACT] weapon="), std::string::npos) << c.what;
        EXPECT_NE(r.err.find("[effects " + std::to_string(c.effects) + "]"), std::string::npos)
            << c.what << ": " << r.err;
        if (c.effects)
            EXPECT_NE(r.err.find("[type 76 at 1 2 3]"), std::string::npos) << c.what << ": " << r.err;
        const std::string hits = "[hits " + std::to_string(c.entity_hits) + " part hits " +
                                 std::to_string(c.part_hits) +
                                 (c.part_hits ? " part 0 object 1 weapon 1 amount 12]" : " part -2");
        EXPECT_NE(r.err.find(hits), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("[hook 1]"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("[delivered " + std::to_string(c.entity_hits + c.part_hits) + "]"),
                  std::string::npos)
            << c.what << ": " << r.err;
    }
}

TEST(WeaponRays, PoseFromAMatrixTakesTheTranslationAndTheThirdColumn) {
    WeaponWorld w;
    const u32 id = weapon(w);
    float m[16];
    for (int i = 0; i < 16; i++) m[i] = float(i + 1);
    GuestVector position{}, direction{};
    f_001eedf8(id, gaddr(m), gaddr(&position), gaddr(&direction), sp());
    EXPECT_EQ(position.v[0], 13);
    EXPECT_EQ(position.v[3], 16);
    EXPECT_EQ(direction.v[0], 3);
    EXPECT_EQ(direction.v[1], 7);
    EXPECT_EQ(direction.v[2], 11);
}

uint64_t no_model_root(u32, u32, u32, u32, u32) { return ret(0); }
uint64_t muzzle_two_ahead(u32, u32 out, u32, u32, u32) {
    ref<GuestVector>(out) = GuestVector{{0, 0, 2, 0}};
    return ret(out);
}

// The muzzle pose turns the player's basis by its view pitch, which is in degrees: a pitch of 30
// tilts the muzzle's direction and its offset by 30 degrees about the x axis, and no pitch keeps
// them along z.
TEST(WeaponRays, MuzzlePoseTurnsByTheViewPitchInDegrees) {
    WeaponWorld w;
    const u32 id = weapon(w);
    w.slot(id, WeaponSlot::GetModelRoot, no_model_root, "rays_no_model_root");
    w.slot(id, WeaponSlot::GetMuzzleOffset, muzzle_two_ahead, "rays_muzzle_two_ahead");
    float* rows = w.p().entity.graphicsTransform.m;
    for (int i = 0; i < 16; i++) rows[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    const struct {
        float pitch, y, z;
    } cases[] = {{0.0f, 0.0f, 1.0f}, {30.0f, -0.5f, 0.8660254f}, {-90.0f, 1.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitch);
        w.p().viewPitch = c.pitch;
        GuestVector position{}, direction{};
        f_001eee7c(id, gaddr(&position), gaddr(&direction), 0, sp());
        EXPECT_NEAR(direction.v[0], 0.0f, 1e-5);
        EXPECT_NEAR(direction.v[1], c.y, 1e-5);
        EXPECT_NEAR(direction.v[2], c.z, 1e-5);
        EXPECT_NEAR(position.v[1], 2 * c.y, 1e-5);
        EXPECT_NEAR(position.v[2], 2 * c.z, 1e-5);
    }
    w.p().viewPitch = 0;
}

// A pistol round on a creature's rig body is rated by the pistol's own damage rule: with its
// first upgrade at level 2, a base of 10 and a step of 2.5 the struck part is handed 15 (the bonus
// along the beam kept out of reach by its threshold).
TEST(WeaponRays, ARagdollHitIsRatedByThePistolsDamageRule) {
    const auto r = cvtest::run_in_child([] {
        static WeaponWorld w;
        const u32 id = w.weapon(f_001f5e68, 51, sizeof(WeaponType51));
        tune_f(644, 10.0f);
        tune_f(645, 2.5f);
        tune_f(649, 2.0f);
        ref<Weapon>(id).levels[1] = 2;
        const u32 creature = w.world().entity(24);
        w.world().test_slots(creature);
        u32* table = ptr<u32>(ref<Entity>(creature).vtable);
        table[RigOwnerSlot::ClassTypeId] = ktest::stub_of("creature_class", creature_class);
        table[RigOwnerSlot::AbsorbHit] = ktest::stub_of("creature_no", creature_no);
        table[RigOwnerSlot::TakePartHit] = ktest::stub_of("creature_part_hit", creature_part_hit);
        static RagdollBody body{};
        static RagdollPart parts[1] = {};
        static RagdollRig rig{};
        static u32 bodies[1] = {gaddr(&body)};
        parts[0].weight = 40.0f;
        parts[0].active = 1;
        parts[0].bodyCount = 1;
        parts[0].bodies[0] = gaddr(&body);
        rig.owner = creature;
        rig.bodies = gaddr(bodies), rig.bodyCount = 1;
        rig.parts = gaddr(parts), rig.partCount = 1;
        body.rig = gaddr(&rig);
        ref<Entity>(creature).ragdoll = gaddr(&rig);
        static s32 record[3] = {1, s32(gaddr(&body)), 0};
        impact(id, gaddr(record), 0, 3);
        const Struck& s = struck();
        std::printf("[part hits %u part %d weapon %d amount %g]\n", s.part_hits, s.part,
                    s.part_hit_weapon == id, s.amount);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("[part hits 1 part 0 weapon 1 amount 15]"), std::string::npos) << r.out << r.err;
}

}  // namespace
