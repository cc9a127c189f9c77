// The severed part (type 70): its class answers, the carry mode, arming by hits, the intake of a
// rig body into the physics world, the lifetime after settling, the model names the severing
// gives it, what the world and the entity code ask of every entity, and what a hit sender asks
// of what it strikes.
#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <memory>

#include "creature_fixture.h"
#include "game/creatures/projectiles/projectile_layout.h"
#include "game/creatures/severed/severed_part_layout.h"
#include "game/world/collision_shapes.h"
#include "game/world/physics/world_adapter.h"
#include "game/world/world_support.h"
#include "test_support.h"

namespace {

using namespace crtest;

// The answer is read from the low byte of the returned word, so a result of 0x100 counts as false.
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }
template <typename T>
T& F(u32 piece, u32 offset) {
    // The offset is in bytes from the start of the piece, and nothing checks the type against it:
    // a flag such as kSpent must be read as u8, the clock kLifeMs as s32.
    return ref<T>(piece + offset);
}

// A piece as constructed, not built: the words its constructor leaves (its transforms among
// them) are zero, not what an earlier test left in the block.
u32 piece(CreatureWorld& w) {
    const u32 p = cu::global_new(severed::kSize, sp());
    std::memset(ptr<void>(p), 0, severed::kSize);
    // The constructor runs after the block is zeroed, since zeroing afterwards would wipe what it
    // had written.
    f_0016a164(p, w.world_addr(), SEVERED_PART_TYPE, 0, sp());
    return p;
}
// Goes through the object's own virtual table, so p must not be read again afterwards.
void destroy(u32 p) { vcall(p, EntitySlot::DeletingDestructor, 0, 0, 0, sp()); }

TEST(SeveredPart, ConstructionClassAndCarryMode) {
    CreatureWorld w;
    const u32 p = piece(w);
    // The mask holds three bits, 0x200000, 0x10000 and 0x200. Comparing with the whole mask
    // demands all three and leaves the other flags free.
    EXPECT_EQ(ref<Entity>(p).flags & 0x210200u, 0x210200u);
    EXPECT_EQ(F<u8>(p, severed::kExplosive), 0);
    // The creature row is the negative one: without it, a class test that said yes to every id
    // would pass.
    for (auto [id, expected] : std::vector<std::pair<u32, bool>>{{SEVERED_PART_CLASS_ID, true},
                                                                 {MOVABLE_OBJECT_CLASS_ID, true},
                                                                 {LOOSE_OBJECT_CLASS_ID, true},
                                                                 {ENTITY_CLASS_ID, true},
                                                                 {CREATURE_CLASS_ID, false}})
        EXPECT_EQ(yes(vcall(p, EntitySlot::IsA, id, 0, 0, sp())), expected) << id;
    // Carrying puts the piece in group 8192 (bit 13) and loose in 512 (bit 9). Neither mask, 56599
    // or 48183, has bit 9 set, so by Bullet's default filter rule two loose pieces do not collide
    // with each other.
    f_00169b78(p, 1, 0, 0, sp());
    EXPECT_EQ(ref<Entity>(p).collisionGroup, 8192);
    EXPECT_EQ(ref<Entity>(p).collisionMask, 56599);
    EXPECT_TRUE(yes(f_00169ba8(p, 0, 0, 0, sp())));
    // Switching back must restore both filter words as well as the answer, so the mode can be left
    // as well as entered.
    f_00169b78(p, 0, 0, 0, sp());
    EXPECT_EQ(ref<Entity>(p).collisionGroup, 512);
    EXPECT_EQ(ref<Entity>(p).collisionMask, 48183);
    EXPECT_FALSE(yes(f_00169ba8(p, 0, 0, 0, sp())));
    destroy(p);
}

TEST(SeveredPart, OnlyAnOlderExplosivePieceIsArmedAndNeverByAnAreaEffect) {
    struct Case {
        s32 age;
        u8 explosive, spent;
        s32 kind;
        bool armed;
    };
    // The first two rows pin the age limit: 51 arms and 50 does not. The next three each hold one
    // reason to refuse: an area effect, a piece that is not explosive, and one already spent. The
    // last row shows that an explosion does arm, so the refusal of the spent piece is not due to
    // its hit kind.
    const Case cases[] = {
        {51, 1, 0, HIT_KIND_PLAIN, true},        {50, 1, 0, HIT_KIND_PLAIN, false},
        {51, 1, 0, HIT_KIND_AREA_EFFECT, false}, {51, 0, 0, HIT_KIND_PLAIN, false},
        {51, 1, 1, HIT_KIND_EXPLOSION, false},   {1000, 1, 0, HIT_KIND_EXPLOSION, true},
    };
    CreatureWorld w;
    for (const Case& k : cases) {
        // Each case gets a new piece, so an armed flag set by one row cannot carry over to the
        // next.
        const u32 p = piece(w);
        ref<Entity>(p).timeA = k.age;
        F<u8>(p, severed::kExplosive) = k.explosive;
        F<u8>(p, severed::kSpent) = k.spent;
        HitRecord h = hit(0, 1.0f, 0, k.kind);
        f_00169c28(p, gaddr(&h), 0, 0, sp());
        EXPECT_EQ(F<u8>(p, severed::kArmed) != 0, k.armed)
            << k.age << " " << int(k.explosive) << " " << k.kind;
        destroy(p);
    }
}

TEST(SeveredPart, ATakenBodyBecomesADynamicBodyOfThePieceInThePhysicsWorld) {
    CreatureWorld w;
    const u32 world = w.physics();
    const u32 p = piece(w);
    // The mode is set before the body is taken in, because the filter words expected in the
    // broadphase below are those of the loose piece.
    f_00169b78(p, 0, 0, 0, sp());
    f_0016a0c4(p, 0, 2, 0, sp());
    ASSERT_NE(ref<Entity>(p).ragdoll, 0u);
    btSphereShape shape(0.3f);
    // Mass 0 makes the body static with an inverse mass of 0, and the next line marks it
    // kinematic. The dynamic state checked after the intake must therefore come from the intake
    // itself.
    std::unique_ptr<btRigidBody> body(new btRigidBody(0.0f, nullptr, &shape));
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    // The tag starts with kind 1 and no pointer, so the kind 0 and the piece's address found later
    // show that it was rewritten.
    BodyOwnerRecord tag{1, 0, 0};
    body->setUserPointer(&tag);
    const u32 record = cu::alloc_object(sizeof(RagdollBody), sp());
    std::memset(ptr<void>(record), 0, sizeof(RagdollBody));
    ref<RagdollBody>(record).rigidBody = gaddr(body.get());
    const int before = world_object_count(world);
    f_0016a2a0(p, record, 0, 0, sp());
    const RagdollRig& rig = ref<RagdollRig>(ref<Entity>(p).ragdoll);
    EXPECT_EQ(ref<u32>(rig.bodies), record) << "the piece's rig holds the body";
    EXPECT_EQ(ref<RagdollBody>(record).rig, ref<Entity>(p).ragdoll);
    EXPECT_EQ(world_object_count(world), before + 1);
    // An inverse mass of 0.1 is a mass of 10.
    EXPECT_FLOAT_EQ(body->getInvMass(), 0.1f);
    EXPECT_FALSE(body->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT);
    // Bullet gives a body its broadphase handle when it joins a world. The check is an ASSERT
    // because the next two lines read through the handle.
    ASSERT_NE(body->getBroadphaseHandle(), nullptr);
    EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterGroup, 512);
    EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterMask, 48183);
    EXPECT_EQ(tag.kind, 0) << "contacts with the body resolve to the piece";
    EXPECT_EQ(tag.pointer, p);
    // The expected gravity is the float at word 261 of the table, byte offset 1044.
    EXPECT_FLOAT_EQ(body->getGravity().y(), ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * 261));
    // The body must leave the world before body and shape go out of scope, or the world would keep
    // a dangling pointer.
    world_of(world)->removeRigidBody(body.get());
    // The rig's slot is cleared before the record is freed, so the piece's teardown does not find
    // a record that is gone.
    ref<u32>(rig.bodies) = 0;
    gallocator_free(cu::default_allocator(sp()), record, 0, sp());
    destroy(p);
}

TEST(SeveredPart, ASettledPieceIsRemovedOnlyPastItsLifetime) {
    CreatureWorld w;
    // The lifetime is word 262 of the same table, read at run time so that the test follows the
    // table's value.
    const s32 life = ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * 262);
    const u32 p = piece(w);
    F<u32>(p, severed::kSettled) = 1;
    F<s32>(p, severed::kLifeMs) = life;
    // A step of 0 leaves the clock exactly at the limit, which tests that the comparison is
    // strict.
    vcall(p, EntitySlot::Update, 0, 0, 0, sp());
    EXPECT_EQ(ref<Entity>(p).flags & EF_REMOVED, 0u) << "at the limit the piece stays";
    destroy(p);
    if (life <= 0) return;  // a limit that is not positive never removes
    // Past the limit the piece asks to be removed: the world queues it for its next sweep.
    const cvtest::RunResult r = cvtest::run_in_child([life] {
        CreatureWorld w;
        const u32 p = piece(w);
        F<u32>(p, severed::kSettled) = 1;
        F<s32>(p, severed::kLifeMs) = life;
        // One unit more takes the clock to life + 1, the first value past the limit.
        vcall(p, EntitySlot::Update, 1, 0, 0, sp());
        const ObjectVector& queue = w.world().pendingRemovals;
        std::printf("removed=%d queued=%d\n", (ref<Entity>(p).flags & EF_REMOVED) != 0,
                    world::ptr_count(queue) == 1 && world::ptr_at(queue, 0) == p);
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "removed=1 queued=1\n");
}

TEST(SeveredPart, ALandedPieceSettlesAfterItsSettleTime) {
    CreatureWorld w;
    // The settle time is word 265 of the table.
    const s32 settle = ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * 265);
    const u32 p = piece(w);
    F<u8>(p, severed::kLanded) = 1;
    F<s32>(p, severed::kLifeMs) = settle;
    vcall(p, EntitySlot::Update, 0, 0, 0, sp());
    EXPECT_EQ(F<u32>(p, severed::kSettled), 0u);
    // The same clock serves both phases: the step past the settle time marks the piece settled and
    // sets the clock back to 0, so the lifetime is counted from settling and not from landing.
    vcall(p, EntitySlot::Update, 1, 0, 0, sp());
    EXPECT_EQ(F<u32>(p, severed::kSettled), 1u);
    EXPECT_EQ(F<s32>(p, severed::kLifeMs), 0);
    destroy(p);
}

TEST(SeveredPart, TheSeveringNamesTheModelSetAndVariantByTheOwnersType) {
    struct Case {
        u32 type;
        u8 alt_skin;
        std::u16string set, variant;
    };
    // The alternative skin changes the variant for type 34, while type 36 stays small even with
    // the byte set. Types 33 and 70 fall to the generic names.
    const Case cases[] = {
        {24, 0, u"severed_heavy", u"default"},   {26, 0, u"severed_runner", u"armoured"},
        {27, 0, u"severed_crawler", u"default"}, {34, 1, u"severed_swarm", u"alt_skin"},
        {35, 0, u"severed_swarm", u"default"},   {36, 1, u"severed_swarm", u"small"},
        {33, 0, u"severed_generic", u"generic"}, {70, 0, u"severed_generic", u"generic"},
    };
    CreatureWorld w;
    const u32 c = w.make();
    // A rig with nothing but its owner filled in is enough here: both naming calls reach the type
    // and the skin byte through the owner.
    RagdollRig rig{};
    rig.owner = c;
    for (const Case& k : cases) {
        ref<Entity>(c).typeId = k.type;
        // The skin byte is the first one past the Creature part of the object.
        ref<u8>(c + sizeof(Creature)) = k.alt_skin;
        WString set{}, variant{};
        f_00114c20(gaddr(&set), gaddr(&rig), 0, 0, sp());
        f_00114a14(gaddr(&variant), gaddr(&rig), 0, 0, sp());
        EXPECT_EQ(camtest::units(set), k.set) << k.type;
        EXPECT_EQ(camtest::units(variant), k.variant) << k.type;
        cu::wstr_free(set, sp());
        cu::wstr_free(variant, sp());
    }
    ref<u8>(c + sizeof(Creature)) = 0;
}

// A piece that landed on something takes it as its target and goes along when it moves, rig
// bodies and all; the world's word that a saved level was restored leaves it where it is; an area
// effect holds it for its time and lets it go.
TEST(SeveredPart, MovesWithItsTargetSitsThroughARestoreAndLeavesAnAreaEffect) {
    const cvtest::RunResult r = cvtest::run_in_child([] {
        CreatureWorld w;
        const u32 p = piece(w);
        f_0016a0c4(p, 0, 1, 0, sp());
        btSphereShape shape(0.3f);
        // This body is not added to a physics world, so no simulation step moves it and a change
        // in its origin comes from the calls below.
        btRigidBody body(1.0f, nullptr, &shape);
        body.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(1, 2, 3)));
        const u32 record = cu::alloc_object(sizeof(RagdollBody), sp());
        std::memset(ptr<void>(record), 0, sizeof(RagdollBody));
        ref<RagdollBody>(record).rigidBody = gaddr(&body);
        ref<u32>(ref<RagdollRig>(ref<Entity>(p).ragdoll).bodies) = record;
        auto show = [&](const char* when) {
            const btVector3 o = body.getWorldTransform().getOrigin();
            const Entity& e = ref<Entity>(p);
            std::printf("%s: %g %g %g %d\n", when, o.x(), o.y(), o.z(), (e.flags & EF_SLOW_MOTION) ? 1 : 0);
            std::fflush(stdout);
        };
        const u32 ground = piece(w);
        // The target is taken before the ground moves, so that the shift below is a movement the
        // piece has to follow.
        f_00178054(p, ground, 0, 0, sp());
        // Elements 12 to 14 of the matrix are the translation. The shift of 0.5, -1, 2 takes the
        // body from 1, 2, 3 to 1.5, 1, 5.
        float* at = ref<Entity>(ground).graphicsTransform.m + 12;
        at[0] += 0.5f, at[1] -= 1.0f, at[2] += 2.0f;
        f_0017a828(p, 16, 0, 0, sp());
        show("moved");
        vcall(p, EntitySlot::AfterLoad, 0, 0, 0, sp());
        show("restored");
        // The slow-motion flag turns to 1 here while the origin stays as it was.
        vcall(p, EntitySlot::SpecialHit, 300, 0, 0, sp());
        show("area effect");
        f_001781fc(p, 500, 0, 0, sp());
        show("600 ms on");
        // Leaves without running destructors, so the world is not torn down while the piece's rig
        // still refers to a body on this stack. Stdio is not flushed either, which is why show
        // flushes each line.
        std::_Exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "moved: 1.5 1 5 0\nrestored: 1.5 1 5 0\narea effect: 1.5 1 5 1\n600 ms on: 1.5 1 5 0\n")
        << r.err;
}

// Whatever strikes a severed piece asks it first: a shot whether it is a surface, takes direct
// damage and absorbs the hit; the rig's hit step on one of its bodies what class it is. The piece
// is none of these, absorbs nothing, and the hit goes on.
TEST(SeveredPart, AHitSenderGetsAnAnswerToWhatItAsksFirst) {
    const cvtest::RunResult r = cvtest::run_in_child([] {
        CreatureWorld w;
        const u32 p = piece(w);
        f_0016a0c4(p, 0, 1, 0, sp());
        const u32 record = cu::alloc_object(sizeof(RagdollBody), sp());
        std::memset(ptr<void>(record), 0, sizeof(RagdollBody));
        const u32 rig = ref<Entity>(p).ragdoll;
        ref<u32>(ref<RagdollRig>(rig).bodies) = record;
        HitRecord h = hit(0, 1.0f);
        // The hit names the same record that sits in the rig's first slot, so the struck body is
        // one of the piece's own.
        h.hit_object = record;
        GuestVector point{{0, 1, 0, 1}}, normal{{0, 1, 0, 0}};
        // True when the low byte of the answer is zero. The prints below negate it again, so a 0
        // in the output is a refusal.
        const auto no = [&](u32 slot, u32 a, u32 b) {
            return (lo32(vcall(p, slot, a, b, 0, sp())) & 0xFF) == 0;
        };
        std::printf("surface=%d direct=%d absorbed=%d\n",
                    !no(ReceiverSlot::IsProjectileSurface, gaddr(&point), gaddr(&normal)),
                    !no(ReceiverSlot::AcceptsDirectDamage, gaddr(&point), 0),
                    !no(RigOwnerSlot::AbsorbHit, gaddr(&h), 0));
        // The check is that this call returns: if it crashed, the line after it would be missing
        // from the output.
        f_00114650(rig, gaddr(&h), 0, 0, sp());
        std::printf("struck\n");
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "surface=0 direct=0 absorbed=0\nstruck\n") << r.err;
}

}  // namespace
