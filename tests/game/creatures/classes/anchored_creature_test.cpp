// The anchored creature (types 29 and 30): its answers, the limb bodies in and out of the physics
// world, the part-0 hit scaling, the body-hit acceptance, the limb checks, the update's early stop
// and the glow, and the paths that continue into the behaviour states.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>

#include "creature_fixture.h"
#include "game/behaviour/behaviour_support.h"
#include "game/behaviour/creature_states_layout.h"
#include "game/world/physics/world_adapter.h"
#include "test_support.h"

// Exercises the anchored creature through its virtual slots and through direct calls, inside a
// CreatureWorld that supplies the world, class tables and rigs. Most tests build a bare creature
// with anchored(), set the few fields a rule depends on, make the call and destroy the creature
// again. Effects are read back from the creature's memory, from the Bullet world or from the top
// of its state machine. The full set-up through the Build slot runs in one test only, so elsewhere
// bodies and rigs are present only where a test attaches them.
extern uint32_t vt_AnchoredCreature[];

namespace {

using namespace crtest;

// Only the low byte of the result is the answer, so 0x100 counts as false.
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }
u32 word(u32 self, u32 slot) { return lo32(vcall(self, slot, 0, 0, 0, sp())); }
// The tuning table is an array of 4-byte values whose base is asked for at each call; index 336
// lies 1344 bytes in.
float tuning_float(u32 index) { return ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * index); }

// An anchored creature of the type: built by the class constructor with the boss's type (which
// builds no preset state; that state's class belongs to the behaviour layer), then given its type.
u32 anchored(CreatureWorld& w, u32 type) {
    // The 456 bytes include the glow floats at 440, 444 and 448 and the limb flag at 452, which
    // the accessors below reach by offset.
    const u32 c = cu::global_new(456, sp());
    f_0016b50c(c, w.world_addr(), 24, 0, sp());
    ref<Entity>(c).typeId = type;
    // The table is set after the constructor has run, so that the later virtual calls use the
    // anchored creature's slots.
    ref<Entity>(c).vtable = w.class_table(vt_AnchoredCreature);
    return c;
}
void destroy(u32 c) { vcall(c, EntitySlot::DeletingDestructor, 0, 0, 0, sp()); }
// The characters are copied out before the guest string is freed. Each 16-bit unit is cut to a
// char, which suits plain ASCII state names.
std::string name_of(u32 state) {
    WString n{};
    beh::state_name(state, n, sp());
    const std::string out(ptr<char16_t>(n.begin), ptr<char16_t>(n.begin) + wstring_length(n));
    cu::wstr_free(n, sp());
    return out;
}
// Nonzero while the limb bodies are in the physics world, 0 while they are out.
u8& limbs_in(u32 c) { return ref<u8>(c + 452); }
float& glow(u32 c, int i) { return ref<float>(c + 436 + 4 + 4 * i); }  // current, target, rate

TEST(AnchoredCreature, AnswersItsClassTypeAndConstants) {
    CreatureWorld w;
    const u32 a = anchored(w, 29), b = anchored(w, 30);
    // The boss answer must be no although the object was constructed with the boss's type: the
    // answer follows the class table, not the constructor argument.
    for (auto [id, expected] : std::vector<std::pair<u32, bool>>{{ANCHORED_CLASS_ID, true},
                                                                 {CREATURE_CLASS_ID, true},
                                                                 {ENTITY_CLASS_ID, true},
                                                                 {BOSS_CLASS_ID, false}})
        EXPECT_EQ(yes(vcall(a, EntitySlot::IsA, id, 0, 0, sp())), expected) << id;
    EXPECT_FALSE(yes(vcall(a, CreatureEntitySlot::IsVariant, 0, 0, 0, sp())));
    EXPECT_TRUE(yes(vcall(b, CreatureEntitySlot::IsVariant, 0, 0, 0, sp())));
    EXPECT_EQ(word(a, EntitySlot::KindCode), 29u);
    EXPECT_EQ(s32(word(a, CreatureSlot::ReactionThreshold)), -1);
    EXPECT_EQ(word(a, CreatureSlot::StatisticsKind), 4u);
    EXPECT_EQ(asf(word(a, CreatureQuerySlot::BodySize)), tuning_float(336));
    // The tuning pairs: the first value for type 29, the second for 30.
    const u32 t = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    EXPECT_EQ(word(a, CreatureQuerySlot::TuningPairA), ref<u32>(t + 4 * 613));
    EXPECT_EQ(word(b, CreatureQuerySlot::TuningPairA), ref<u32>(t + 4 * 614));
    EXPECT_EQ(word(b, CreatureQuerySlot::TuningPairB), ref<u32>(t + 4 * 624));
    // Eight distinct voice names, each a terminated text.
    std::set<std::u16string> voices;
    for (u32 s = CreatureSlot::VoiceName01; s <= CreatureSlot::VoiceName80; s++)
        voices.insert(std::u16string(ptr<char16_t>(word(a, s))));
    EXPECT_EQ(voices.size(), 8u);
    destroy(a);
    destroy(b);
}

TEST(AnchoredCreature, TheNameQueriesAndTheTextComparison) {
    CreatureWorld w;
    const u32 a = anchored(w, 29);
    // The three clip slots name three clips of the model, the idle and the walk by their names.
    std::vector<std::u16string> clips;
    for (const u32 slot :
         {CreatureSlot::GetIdleClipName, CreatureSlot::GetMoveClipName, CreatureSlot::GetFastMoveClipName}) {
        WString clip{};
        // A string result is written through a pointer passed ahead of the object, so vcall's
        // argument order does not fit. The slot is looked up by hand instead: the object's first
        // word is the table, and each slot takes 4 bytes.
        call_ind(ref<u32>(ref<u32>(a) + 4 * slot), gaddr(&clip), a, 0, 0, sp());
        clips.push_back(camtest::units(clip));
        cu::wstr_free(clip, sp());
    }
    EXPECT_EQ(clips[0], u"spitter_idle");
    EXPECT_EQ(clips[1], u"spitter_move");
    EXPECT_EQ(std::set<std::u16string>(clips.begin(), clips.end()).size(), 3u);
    EXPECT_FALSE(clips[2].empty());
    struct Case {
        std::u16string text;
        const char16_t* literal;
        bool differs;
    };
    // The function answers whether the texts differ. The pairs include a prefix in each direction,
    // so comparing only up to the shorter length would fail.
    for (const Case& k : {Case{u"abc", u"abc", false}, Case{u"abc", u"abd", true}, Case{u"ab", u"abc", true},
                          Case{u"", u"", false}, Case{u"abc", u"ab", true}}) {
        camtest::Text t(k.text);
        EXPECT_EQ(yes(f_0016b468(t.addr(), gaddr(k.literal), 0, 0, sp())), k.differs)
            << camtest::narrow(k.text);
    }
    destroy(a);
}

// A rig whose limbs 1 to 3 each hold one sphere body; part 0 holds none.
struct LimbRig {
    // One shape serves all the bodies. It is declared before them and therefore destroyed after
    // them.
    std::unique_ptr<btSphereShape> shape{new btSphereShape(0.2f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<u32> records;
    // Gives the rig one part per health value, then hangs a body on each part from 1 up, even
    // where the health is 0. This lets a test see that a severed limb's body is skipped, not
    // merely absent.
    void build(CreatureWorld& w, u32 c, std::vector<float> health) {
        std::vector<std::array<float, 3>> parts;
        for (float h : health) parts.push_back({h, 0.0f, 0.0f});
        w.give_rig(c, parts);
        RagdollRig& rig = ref<RagdollRig>(ref<Entity>(c).ragdoll);
        for (u32 p = 1; p < health.size(); p++) {
            // Mass 0 makes a static body in Bullet, and it needs no motion state.
            bodies.emplace_back(new btRigidBody(0.0f, nullptr, shape.get()));
            const u32 record = cu::alloc_object(sizeof(RagdollBody), sp());
            // Cleared first, so every field of the record but the body pointer reads as zero.
            std::memset(ptr<void>(record), 0, sizeof(RagdollBody));
            ref<RagdollBody>(record).rigidBody = gaddr(bodies.back().get());
            records.push_back(record);
            RagdollPart& part = ragdoll::part_at(rig, p);
            part.bodies[0] = record;
            part.bodyCount = 1;
        }
    }
    // The records are guest allocations and are given back by hand; the bodies and the shape
    // follow through their unique_ptrs.
    ~LimbRig() {
        for (u32 r : records) gallocator_free(cu::default_allocator(sp()), r, 0, sp());
    }
};

TEST(AnchoredCreature, IntactLimbBodiesEnterAndLeaveThePhysicsWorldOnce) {
    CreatureWorld w;
    const u32 world = w.physics();
    const u32 a = anchored(w, 29);
    LimbRig limbs;
    limbs.build(w, a, {50, 10, 0, 10});  // limb 2 is gone
    const int before = world_object_count(world);
    f_0016b2cc(a, 0, 0, 0, sp());  // without a preceding enable: nothing
    EXPECT_EQ(world_object_count(world), before);
    f_0016b21c(a, 0, 0, 0, sp());
    // The second enable must change nothing: limbs 1 and 3 add two objects in all, not four.
    f_0016b21c(a, 0, 0, 0, sp());
    EXPECT_EQ(world_object_count(world), before + 2) << "the severed limb's body stays out";
    EXPECT_EQ(limbs_in(a), 1);
    // Index 0 is limb 1's body, since part 0 has none. Bullet gives a body its broadphase handle
    // when it enters the world.
    const btBroadphaseProxy* proxy = limbs.bodies[0]->getBroadphaseHandle();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->m_collisionFilterGroup, 256);
    // The mask is 0xBC37, in which the bit of group 256 is clear, so under Bullet's usual group
    // and mask test limb bodies do not collide with each other.
    EXPECT_EQ(proxy->m_collisionFilterMask, 48183);
    f_0016b2cc(a, 0, 0, 0, sp());
    EXPECT_EQ(world_object_count(world), before);
    EXPECT_EQ(limbs_in(a), 0);
    destroy(a);
}

TEST(AnchoredCreature, PartZeroHitsAreScaledOnlyWhileTheLimbsAreOut) {
    struct Case {
        u32 type;
        s32 part, kind;
        u8 limbs;
        bool scaled;
    };
    // The first two rows scale, one for each type. Each later row changes one condition of the
    // first: the hit kind, the limb flag or the part.
    const Case cases[] = {
        {29, 0, HIT_KIND_PLAIN, 0, true},      {30, 0, HIT_KIND_PLAIN, 0, true},
        {29, 0, HIT_KIND_EXPLOSION, 0, false}, {29, 0, HIT_KIND_PLAYER_ATTACK, 0, false},
        {29, 0, HIT_KIND_PLAIN, 1, false},     {29, 1, HIT_KIND_PLAIN, 0, false},
    };
    CreatureWorld w;
    for (const Case& k : cases) {
        const u32 a = anchored(w, k.type);
        limbs_in(a) = k.limbs;
        HitRecord h = hit(k.part, 10.0f, 0, k.kind);
        // The hit is changed in place, so the result is read from the record and not from the
        // return value.
        vcall(a, CreatureSlot::HitNotify, gaddr(&h), 0, 0, sp());
        const float factor = tuning_float(k.type == 30 ? 554 : 549);
        EXPECT_FLOAT_EQ(h.amount, k.scaled ? 10.0f * factor : 10.0f)
            << k.type << " " << k.part << " " << k.kind;
        destroy(a);
    }
}

TEST(AnchoredCreature, BodyHitsAreAcceptedForFlaggedAndExplosionHitsOrWithTheLimbsIn) {
    CreatureWorld w;
    const u32 a = anchored(w, 29);
    struct Case {
        u32 flags;
        s32 kind;
        u8 limbs;
        bool accepted;
    };
    // Any one of the three conditions is enough; the first row has none of them and is refused.
    for (const Case& k : {Case{0, HIT_KIND_PLAIN, 0, false}, Case{1, HIT_KIND_PLAIN, 0, true},
                          Case{0, HIT_KIND_EXPLOSION, 0, true}, Case{0, HIT_KIND_PLAIN, 1, true}}) {
        limbs_in(a) = k.limbs;
        HitRecord h = hit(1, 1.0f, k.flags, k.kind);
        // This slot takes the hit as its second argument, where HitNotify takes it as its first.
        EXPECT_EQ(yes(vcall(a, RigOwnerSlot::AcceptBodyHit, 0, gaddr(&h), 0, sp())), k.accepted)
            << k.flags << " " << k.kind << " " << int(k.limbs);
    }
    destroy(a);
}

TEST(AnchoredCreature, TheLimbChecksAskTheLimbsInOrder) {
    struct Case {
        std::vector<float> health;
        bool gone, whole, attack;
    };
    // "Gone" needs limbs 1 to 3 all at zero and "whole" needs all three above it; part 0 counts
    // for neither. An attack needs part 0 and at least one limb, so {10, 0, 5, 0} can attack
    // though it is not whole.
    const Case cases[] = {
        {{10, 10, 10, 10}, false, true, true},
        {{10, 0, 0, 0}, true, false, false},  // no limb left: no attack
        {{10, 0, 5, 0}, false, false, true},
        {{0, 10, 10, 10}, false, true, false},  // part 0 gone: no attack
    };
    CreatureWorld w;
    for (const Case& k : cases) {
        const u32 a = anchored(w, 29);
        std::vector<std::array<float, 3>> parts;
        for (float h : k.health) parts.push_back({h, 0, 0});
        w.give_rig(a, parts);
        EXPECT_EQ(yes(f_0016acb8(a, 0, 0, 0, sp())), k.gone);
        EXPECT_EQ(yes(f_0016ad20(a, 0, 0, 0, sp())), k.whole);
        EXPECT_EQ(yes(f_0016afe0(a, 0, 0, 0, sp())), k.attack);
        EXPECT_EQ(yes(f_0016b030(a, 0, 0, 0, sp())), k.whole) << "engage: can be engaged and whole";
        // An inactive creature cannot be engaged, whatever its limbs answer.
        ref<Creature>(a).inactive = 1;
        EXPECT_FALSE(yes(f_0016b030(a, 0, 0, 0, sp())));
        destroy(a);
    }
}

TEST(AnchoredCreature, SelectorNotificationsWithCodeFourPostEventEleven) {
    CreatureWorld w;
    const u32 a = anchored(w, 29);
    StateAnswers s;
    w.push_state(a, s);
    f_0016aef4(a, 3, 0, 0, sp());
    f_0016aef4(a, 4, 0, 0, sp());
    // The second function gets a 4 in each of its two arguments in turn, and only one position may
    // count. With the single event from the first function that makes two.
    f_0016af1c(a, 4, 3, 0, sp());
    f_0016af1c(a, 0, 4, 0, sp());
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_EQ(s.events[0].type, CreatureEvent::SelectorFour);
    EXPECT_EQ(s.events[1].type, CreatureEvent::SelectorFour);
    destroy(a);
}

TEST(AnchoredCreature, TheEntranceReactionStartsItsSequenceOnTheStateMachine) {
    // The entrance pushes a clip sequence that hands over to a fresh root state when it ends.
    CreatureWorld w;
    const u32 a = anchored(w, 29);
    ref<Entity>(a).flags |= EF_NO_BODY;
    f_0016c020(a, 0, 2, 0, sp());
    const u32 top = lo32(f_001609f4(ref<Creature>(a).behaviour, 0, 0, 0, sp()));
    ASSERT_NE(top, 0u);
    EXPECT_EQ(name_of(top), "ClipSequenceState");
    const ClipSequenceState& seq = ref<ClipSequenceState>(top);
    // Both ends are guest addresses, so their difference is in bytes and one element's size means
    // one clip.
    EXPECT_EQ(seq.clips.end - seq.clips.begin, sizeof(WString)) << "one entrance clip";
    ASSERT_NE(seq.nextState, 0u);
    EXPECT_EQ(name_of(seq.nextState), "AttackChoiceState29");
    destroy(a);
}

TEST(AnchoredCreature, AnEntranceBesideASurfaceSetsTheBodyBesideTheCreature) {
    // A floor (top at y = 0) under the source: the surface probe near the source hits it, and the
    // creature's body is put at its position plus the entrance depth along the third basis column,
    // with the fourth component of the origin 0 like the offsets along the first two.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld physics{&dispatcher, &broadphase, &solver, &config};
    btBoxShape floor_shape{btVector3(10, 1, 10)}, small{btVector3(0.5f, 0.5f, 0.5f)};
    // Only the floor joins the physics world. The other two bodies just carry transforms, so the
    // probe cannot hit them.
    btRigidBody floor{0, nullptr, &floor_shape}, own{0, nullptr, &small}, source_body{0, nullptr, &small};
    // The box has a half height of 1, so a centre at y = -1 puts its top at 0. The transform is
    // set before the body is added, so that the broadphase places it correctly from the start.
    floor.getWorldTransform().setOrigin(btVector3(0, -1, 0));
    physics.addRigidBody(&floor, 1, -1);
    // Far from the expected place, so a body that was never moved fails the comparison.
    own.getWorldTransform().setOrigin(btVector3(20, 20, 20));
    source_body.getWorldTransform().setOrigin(btVector3(1, 1, 0));

    CreatureWorld w;
    // The cast comes before the address is taken, so that the guest sees the address of the base
    // class part.
    w.world().physicsWorld = gaddr(static_cast<btDynamicsWorld*>(&physics));
    const u32 a = anchored(w, 29);
    ref<Entity>(a).body.ptr.obj = gaddr(static_cast<btCollisionObject*>(&own));
    // The fourth component is 1 on purpose: a plain copy of the position would leave 1 in the
    // origin, where 0 is expected.
    const float here[4] = {3, 4, 5, 1};
    std::memcpy(&ref<Entity>(a).targetPosition, here, sizeof here);
    // The source is a zeroed Entity with nothing but a body pointer. It has no class table, so it
    // can only be read, not called.
    std::vector<u8> source(sizeof(Entity), 0);
    ref<Entity>(gaddr(source.data())).body.ptr.obj = gaddr(static_cast<btCollisionObject*>(&source_body));

    f_0016c020(a, gaddr(source.data()), 3, 0, sp());
    const btVector3& at = own.getWorldTransform().getOrigin();
    // Read after the call, so the expected place uses the orientation the entrance left. With an
    // identity basis it would be (3, 4, 5 + depth).
    const btVector3 column = own.getWorldTransform().getBasis().getColumn(2);
    const float depth = tuning_float(350);
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(at[k], here[k] + depth * column[k]) << k;
    EXPECT_EQ(at.w(), 0.0f);
    const u32 top = lo32(f_001609f4(ref<Creature>(a).behaviour, 0, 0, 0, sp()));
    ASSERT_NE(top, 0u);
    EXPECT_EQ(name_of(top), "ClipSequenceState");

    // The body lives on this test's stack, so it is detached before the creature is destroyed.
    ref<Entity>(a).body.ptr.obj = 0;
    destroy(a);
    // The floor is declared after the world and is destroyed first, so the world must let go of it
    // here.
    physics.removeRigidBody(&floor);
}

TEST(AnchoredCreature, OtherEntityEventsStartNoEntrance) {
    CreatureWorld w;
    const u32 a = anchored(w, 29);
    StateAnswers s;
    const u32 state = w.push_state(a, s);
    ref<Entity>(a).flags |= EF_NO_BODY;
    // Codes 2 and 3 start an entrance in the tests above; with these the pushed state must stay on
    // top and undestroyed.
    for (u32 code : {0u, 1u, 6u}) f_0016c020(a, 0, code, 0, sp());
    EXPECT_EQ(lo32(f_001609f4(ref<Creature>(a).behaviour, 0, 0, 0, sp())), state);
    EXPECT_EQ(s.destroyed, 0);
    destroy(a);
}

}  // namespace

namespace {

TEST(AnchoredCreature, TheSetUpBuildsShapeBodyRigAndFilterBeforeItsRootState) {
    // The set-up runs its model, shape, body, rig and filter steps, then starts its root state.
    CreatureWorld w;
    w.physics();
    const u32 a = anchored(w, 30);
    vcall(a, EntitySlot::Build, 0, 0, 0, sp());
    const Entity& e = ref<Entity>(a);
    EXPECT_NE(e.body.ptr.obj, 0u);
    EXPECT_NE(e.ragdoll, 0u);
    EXPECT_NE(e.collisionGroup, 0);
    EXPECT_NE(e.collisionMask, 0);
    // The root state is the bottom of the stack; entering, it paused under its facing clip.
    const u32 machine = ref<Creature>(a).behaviour;
    const StateMachine& m = ref<StateMachine>(machine);
    // The stack is a circular list closed by the machine's own link field, so a link that points
    // back to that field means there are no states.
    ASSERT_NE(m.next, machine + offsetof(StateMachine, next)) << "an empty stack";
    // Type 30 starts with the same root state class as type 29, in spite of the number in its
    // name.
    EXPECT_EQ(name_of(ref<StateNode>(m.next).state), "AttackChoiceState29");
    EXPECT_EQ(name_of(lo32(f_001609f4(machine, 0, 0, 0, sp()))), "FaceTargetClipState");
    destroy(a);
}

TEST(AnchoredCreature, TheUpdateStopsAfterTheBaseStepForARemovedCreature) {
    CreatureWorld w;
    const u32 a = anchored(w, 29);
    ref<Entity>(a).flags |= EF_REMOVED;
    glow(a, 1) = 1.0f;  // a target the glow would step toward
    vcall(a, EntitySlot::Update, 100, 0, 0, sp());
    // The creature's time was advanced by the 100 passed to Update, which shows that the early
    // stop comes after the base step and not before it.
    EXPECT_EQ(ref<Entity>(a).timeA, 100) << "the base step ran";
    EXPECT_EQ(glow(a, 0), 0.0f) << "the glow did not";
    destroy(a);
}

}  // namespace
