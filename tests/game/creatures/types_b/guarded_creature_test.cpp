// The guarded creature of types 25 and 26: its fixed and tuning answers, the part queries and
// names the behaviour states ask, the guard and the frontal damage factor of a hit, the edge
// planes of its two limb pairs and the deflection of hits on their outer sides, and the paths
// into the creature base and the behaviour states (children that stop there).
#include <cmath>
#include <set>

#include "clip_player.h"
#include "creature_fixture.h"
#include "game/behaviour/behaviour_layout.h"
#include "game/behaviour/navigation_layout.h"

using namespace crtest;

extern uint32_t vt_GuardedCreature[];

namespace {

constexpr u32 kSlots = CreatureSlot::Count;

u32 call(fn_t fn, u32 self, u32 a = 0, u32 b = 0, u32 c = 0) { return lo32(fn(self, a, b, c, sp())); }

// A weapon whose weapon-kind operation answers a fixed kind.
struct KindWeapon {
    u32 vtable;
    static s32& kind() {
        static s32 k = 0;
        return k;
    }
    static u64 answer(u32, u32, u32, u32, u32) { return ret(u32(kind())); }
    std::vector<u32> table = std::vector<u32>(EntitySlot::Count, 0);
    KindWeapon() {
        table[WEAPON_KIND_SLOT] = ktest::stub_of("test_weapon_kind", answer);
        vtable = gaddr(table.data());
    }
};

// An entity at a position (its GetPosition only).
struct Source {
    u32 vtable;
    GuestVector at;
    std::vector<u32> table = std::vector<u32>(EntitySlot::Count, 0);
    static u64 position(u32 self, u32, u32, u32, u32) { return ret(self + 4); }
    explicit Source(float x, float y, float z) : at{{x, y, z, 1}} {
        table[EntitySlot::GetPosition] = ktest::stub_of("test_source_position", position);
        vtable = gaddr(table.data());
    }
};

}  // namespace

TEST(GuardedCreature, FixedAndTuningAnswersFollowTheType) {
    for (u32 type : {25u, 26u}) {
        SCOPED_TRACE(type);
        CreatureWorld w(vt_GuardedCreature, kSlots, type);
        number_tuning(360, 840);
        const u32 s = w.self();
        for (u32 id : {GUARDED_CLASS_ID, CREATURE_CLASS_ID, ENTITY_CLASS_ID})
            EXPECT_EQ(lo32(vcall(s, EntitySlot::IsA, id, 0, 0, sp())), 1u);
        for (u32 id : {EXPLODING_CLASS_ID, GUARDED_CLASS_ID + 1, 0u})
            EXPECT_EQ(lo32(vcall(s, EntitySlot::IsA, id, 0, 0, sp())), 0u);
        EXPECT_EQ(lo32(vcall(s, CreatureEntitySlot::IsVariant, 0, 0, 0, sp())), type == 26 ? 1u : 0u);
        EXPECT_EQ(lo32(vcall(s, RigOwnerSlot::ClassTypeId, 0, 0, 0, sp())), 25u);
        EXPECT_EQ(lo32(vcall(s, CreatureSlot::RootPartIndex, 0, 0, 0, sp())), 0u);
        EXPECT_EQ(lo32(vcall(s, CreatureSlot::PartCount, 0, 0, 0, sp())), 5u);
        EXPECT_EQ(s32(lo32(vcall(s, CreatureSlot::ReactionThreshold, 0, 0, 0, sp()))), -1);
        for (u32 slot : {CreatureSlot::IsPounceAllowed, CreatureSlot::CanMoveFast, CreatureSlot::AttackGateA})
            EXPECT_EQ(lo32(vcall(s, slot, 0, 0, 0, sp())), 1u) << slot;
        EXPECT_EQ(asf(lo32(vcall(s, CreatureQuerySlot::BodySize, 0, 0, 0, sp()))), 364.0f);
        EXPECT_EQ(asf(lo32(vcall(s, CreatureQuerySlot::TuningPairA, 0, 0, 0, sp()))),
                  type == 26 ? 610.0f : 609.0f);
        EXPECT_EQ(asf(lo32(vcall(s, CreatureQuerySlot::TuningPairB, 0, 0, 0, sp()))),
                  type == 26 ? 620.0f : 619.0f);
        // Eight distinct voice names.
        std::set<std::u16string> voices;
        for (u32 slot = CreatureSlot::VoiceName01; slot <= CreatureSlot::VoiceName80; slot++)
            voices.insert(text_at(lo32(vcall(s, slot, 0, 0, 0, sp()))));
        EXPECT_EQ(voices.size(), 8u);
        EXPECT_EQ(voices.count(u""), 0u);
        // The reach goes to SetReach.
        vcall(s, CreatureEntitySlot::SenseAndReach, 0, 0, 0, sp());
        ASSERT_EQ(answers().reach.size(), 1u);
        EXPECT_EQ(asf(answers().reach[0]), 834.0f);
        // IsAttackable forwards IsAlive with both words and answers a byte.
        answers().alive = 0x101;
        EXPECT_EQ(lo32(vcall(s, BehaviourEntitySlot::IsAttackable, 7, 9, 0, sp())), 1u);
        ASSERT_EQ(answers().alive_asked.size(), 1u);
        EXPECT_EQ(answers().alive_asked[0], std::make_pair(7u, 9u));
    }
}

// A walker: a constructed creature's paths keep to the navigation graph's floor links, and it
// steers at a point ahead of it on the path.
TEST(GuardedCreature, ConstructedCreatureAnswersItsPathOperations) {
    CreatureWorld w(vt_GuardedCreature, kSlots, 25);
    f_00166db8(w.self(), gaddr(&w.game()), 25, 0, sp());
    EXPECT_EQ(lo32(vcall(w.self(), BehaviourEntitySlot::GetNavigationMask, 0, 0, 0, sp())), u32(NAV_KIND_2));
    EXPECT_FLOAT_EQ(asf(lo32(vcall(w.self(), BehaviourEntitySlot::GetPathLookAhead, 0, 0, 0, sp()))), 0.5f);
    f_00166d7c(w.self(), 0, 0, 0, sp());
}

// The states stop the creature when they take its motion over (an attack, a reaction, a pause):
// its body keeps no velocity a chase gave it, and a creature without a body is left alone.
TEST(GuardedCreature, StoppingItsMotionClearsTheBodysVelocity) {
    CreatureWorld w(vt_GuardedCreature, kSlots, 25);
    f_00166db8(w.self(), gaddr(&w.game()), 25, 0, sp());
    vcall(w.self(), BehaviourEntitySlot::StopMotion, 0, 0, 0, sp());
    w.give_body(btTransform::getIdentity());
    btRigidBody& body = *ptr<btRigidBody>(w.entity().body.ptr.obj);
    body.setLinearVelocity(btVector3(3.5f, -0.5f, -2.0f));
    vcall(w.self(), BehaviourEntitySlot::StopMotion, 0, 0, 0, sp());
    EXPECT_EQ(body.getLinearVelocity(), btVector3(0, 0, 0));
    w.entity().body.ptr.obj = 0;
    f_00166d7c(w.self(), 0, 0, 0, sp());
}

TEST(GuardedCreature, PartQueriesReadTheRigsParts) {
    struct Case {
        std::vector<u32> lost;
        u32 limb_lost, side_lost, left_lost, both_limbs, fighting, kind2, kind4, kind0;
    };
    const Case cases[] = {
        {{}, 0, 0, 0, 1, 1, 0, 0, 0},  {{4}, 1, 0, 0, 0, 1, 1, 0, 1},    {{2}, 1, 0, 0, 0, 1, 0, 1, 1},
        {{1}, 0, 1, 1, 1, 1, 0, 0, 0}, {{3}, 0, 1, 0, 1, 1, 0, 0, 0},    {{1, 3}, 0, 1, 1, 1, 0, 0, 0, 0},
        {{0}, 0, 0, 0, 1, 0, 0, 0, 0}, {{2, 4}, 1, 0, 0, 0, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        CreatureWorld w(vt_GuardedCreature, kSlots, 25);
        w.rig(5);
        std::string trace;
        for (u32 p : c.lost) {
            w.set_health(p, 0.0f);
            trace += char('0' + p);
        }
        SCOPED_TRACE(trace);
        const u32 s = w.self();
        EXPECT_EQ(call(f_00166a98, s), c.limb_lost);
        EXPECT_EQ(call(f_00166ae4, s), c.side_lost);
        EXPECT_EQ(call(f_00166b30, s), c.left_lost);
        EXPECT_EQ(call(f_00166e44, s), c.both_limbs);
        EXPECT_EQ(call(f_00168544, s), c.fighting);
        EXPECT_EQ(call(f_00167c80, s, 2), c.kind2);
        EXPECT_EQ(call(f_00167c80, s, 4), c.kind4);
        EXPECT_EQ(call(f_00167c80, s, 0), c.kind0);
    }
}

TEST(GuardedCreature, ClipNamesFollowTheLimbs) {
    auto name = [](fn_t fn, u32 s) {
        WString out{};
        fn(gaddr(&out), s, 0, 0, sp());
        return take_string(out);
    };
    CreatureWorld w(vt_GuardedCreature, kSlots, 25);
    w.rig(5);
    const u32 s = w.self();
    const std::u16string walk = name(f_00166f34, s), run = name(f_00167014, s), idle = name(f_00166e90, s);
    EXPECT_FALSE(idle.empty());
    // Both-sided attacks are drawn at random between two names.
    std::set<std::u16string> drawn;
    for (int i = 0; i < 64; i++) drawn.insert(name(f_00168224, s));
    EXPECT_EQ(drawn.size(), 2u);
    w.set_health(1, 0.0f);
    w.set_health(3, 0.0f);
    std::set<std::u16string> drawn_none;
    for (int i = 0; i < 64; i++) drawn_none.insert(name(f_00168224, s));
    EXPECT_EQ(drawn_none, drawn);  // parts 1 and 3 both lost draw the same two
    w.set_health(3, 1.0f);
    const std::u16string right_only = name(f_00168224, s);
    w.set_health(1, 1.0f);
    w.set_health(3, 0.0f);
    const std::u16string left_only = name(f_00168224, s);
    EXPECT_NE(left_only, right_only);
    EXPECT_EQ(drawn.count(left_only) + drawn.count(right_only), 0u);
    w.set_health(4, 0.0f);
    const std::u16string hurt = name(f_00168224, s);
    EXPECT_NE(hurt, left_only);
    EXPECT_EQ(drawn.count(hurt), 0u);
    EXPECT_NE(name(f_00166f34, s), walk);
    EXPECT_NE(name(f_00167014, s), run);
    EXPECT_EQ(name(f_00166e90, s), idle);
}

TEST(GuardedCreature, HitNotifyDropsTheGuardAndScalesFrontalHits) {
    struct Case {
        const char* name;
        bool weapon;
        s32 kind, event;
        bool guard_after;
    };
    const Case cases[] = {
        {"kind 1", true, 1, HIT_KIND_PLAIN, true},
        {"kind 2", true, 2, HIT_KIND_PLAYER, true},
        {"kind 3", true, 3, HIT_KIND_PLAIN, false},
        {"kind 0", true, 0, HIT_KIND_PLAIN, false},
        {"kind 2, area", true, 2, HIT_KIND_EXPLOSION, false},
        {"no weapon", false, 0, HIT_KIND_PLAIN, true},
        {"no weapon, area", false, 0, HIT_KIND_EXPLOSION, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CreatureWorld w(vt_GuardedCreature, kSlots, 25);
        KindWeapon weapon;
        ref<GuardedCreature>(w.self()).guardUp = 1;
        KindWeapon::kind() = c.kind;
        HitRecord h{};
        h.weapon = c.weapon ? gaddr(&weapon) : 0;
        h.event_type = c.event;
        h.amount = 10.0f;
        vcall(w.self(), CreatureSlot::HitNotify, gaddr(&h), 0, 0, sp());
        EXPECT_EQ(ref<GuardedCreature>(w.self()).guardUp, c.guard_after ? 1 : 0);
        EXPECT_EQ(h.amount, 10.0f);  // no source: no frontal factor
    }
    // A source in front (along the node's third axis): the amount is multiplied only above the
    // cone threshold; the guard, once down, stays down.
    struct Front {
        float cosine, sx, sz, amount;
    };
    const Front fronts[] = {
        {1.0f, 0.0f, 5.0f, 10.0f},   // exactly on the threshold: kept
        {0.5f, 0.0f, 5.0f, 30.0f},   // inside the cone
        {0.5f, 5.0f, 0.0f, 10.0f},   // to the side
        {0.5f, 0.0f, -5.0f, 10.0f},  // behind
        {0.5f, 0.0f, 0.0f, 10.0f},   // the source on the creature: no direction
    };
    for (const Front& f : fronts) {
        SCOPED_TRACE(f.sx + 10 * f.sz + 100 * f.cosine);
        CreatureWorld w(vt_GuardedCreature, kSlots, 25);
        w.give_body(btTransform::getIdentity());
        set_tuning(399, fbits(f.cosine));
        set_tuning(400, fbits(3.0f));
        Source src(f.sx, 0.0f, f.sz);
        HitRecord h{};
        h.source = gaddr(&src);
        h.event_type = HIT_KIND_EXPLOSION;
        h.amount = 10.0f;
        vcall(w.self(), CreatureSlot::HitNotify, gaddr(&h), 0, 0, sp());
        EXPECT_EQ(h.amount, f.amount);
        EXPECT_EQ(ref<GuardedCreature>(w.self()).guardUp, 0);
        h.event_type = HIT_KIND_PLAIN;
        vcall(w.self(), CreatureSlot::HitNotify, gaddr(&h), 0, 0, sp());
        EXPECT_EQ(ref<GuardedCreature>(w.self()).guardUp, 0);
    }
}

namespace {

// Two facing limb bodies 4 and 5 one unit apart along x (and 6 and 7 the same two units up).
void limb_pairs(CreatureWorld& w) {
    w.rig(5);
    w.body(4, btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 0)));
    w.body(5, btTransform(btQuaternion::getIdentity(), btVector3(1, 0, 0)));
    w.body(6, btTransform(btQuaternion::getIdentity(), btVector3(0, 2, 0)));
    w.body(7, btTransform(btQuaternion::getIdentity(), btVector3(1, 2, 0)));
}
btVector3 rec(const Vec4& v) { return {v.x, v.y, v.z}; }

}  // namespace

TEST(GuardedCreature, EdgeRecordsPointFromEachBodyToItsPartner) {
    CreatureWorld w(vt_GuardedCreature, kSlots, 25);
    limb_pairs(w);
    GuardedCreature& g = ref<GuardedCreature>(w.self());
    f_00167470(w.self(), 0, 0, 0, sp());
    // With identity bases the edge direction is a = (k, 1, k).
    const btVector3 a(0.5f, 1.0f, 0.5f), o4(0, 0, 0), o5(1, 0, 0);
    const btVector3 r4 = ((o5 - a * (o5 - o4).dot(a)) - o4).normalized();
    const btVector3 r5 = ((o4 - a * (o4 - o5).dot(a)) - o5).normalized();
    for (int i : {0, 2}) {
        EXPECT_NEAR((rec(g.edgeRecords[i]) - r4).length(), 0.0f, 1e-5f) << i;
        EXPECT_NEAR((rec(g.edgeRecords[i + 1]) - r5).length(), 0.0f, 1e-5f) << i;
        EXPECT_EQ(g.edgeRecords[i].w, 0.5f);
    }
    // A pair whose controlling part is lost keeps its records; coinciding bodies keep theirs.
    const Vec4 mark{9, 9, 9, 9};
    for (Vec4& r : g.edgeRecords) r = mark;
    w.set_health(1, 0.0f);
    f_00167470(w.self(), 0, 0, 0, sp());
    EXPECT_EQ(g.edgeRecords[0].x, 9.0f);
    EXPECT_EQ(g.edgeRecords[1].x, 9.0f);
    EXPECT_NEAR((rec(g.edgeRecords[2]) - r4).length(), 0.0f, 1e-5f);
    w.set_health(1, 1.0f);
    ptr<btRigidBody>(ref<RagdollBody>(ref<u32>(ref<RagdollRig>(w.entity().ragdoll).bodies + 16)).rigidBody)
        ->setWorldTransform(btTransform::getIdentity());
    ptr<btRigidBody>(ref<RagdollBody>(ref<u32>(ref<RagdollRig>(w.entity().ragdoll).bodies + 20)).rigidBody)
        ->setWorldTransform(btTransform::getIdentity());
    for (Vec4& r : g.edgeRecords) r = mark;
    f_00167470(w.self(), 0, 0, 0, sp());
    EXPECT_EQ(g.edgeRecords[0].x, 9.0f);
    EXPECT_EQ(g.edgeRecords[1].x, 9.0f);
    EXPECT_FALSE(std::isnan(g.edgeRecords[0].y));
}

TEST(GuardedCreature, InnerEdgesTakeHitsAndOtherBodiesAlways) {
    CreatureWorld w(vt_GuardedCreature, kSlots, 25);
    limb_pairs(w);
    const u32 head = w.body(1, btTransform::getIdentity());
    f_00167470(w.self(), 0, 0, 0, sp());
    const u32 body4 = ref<u32>(ref<RagdollRig>(w.entity().ragdoll).bodies + 16);
    HitRecord h{};
    h.point[0] = 0.5f;  // between the pair: the inner edge
    EXPECT_EQ(lo32(vcall(w.self(), RigOwnerSlot::AcceptBodyHit, body4, gaddr(&h), 0, sp())), 1u);
    h.point[0] = -0.5f;  // the outer side, but not one of the limb bodies
    EXPECT_EQ(lo32(vcall(w.self(), RigOwnerSlot::AcceptBodyHit, head, gaddr(&h), 0, sp())), 1u);
}

TEST(GuardedCreature, OuterSideDeflectsWithASpark) {
    // The spark is a spawn through the world's entity factory: the child shows the hit goes no
    // further than the spawn.
    const cvtest::RunResult r = cvtest::run_in_child([] {
        CreatureWorld w(vt_GuardedCreature, kSlots, 25);
        limb_pairs(w);
        f_00167470(w.self(), 0, 0, 0, sp());
        const u32 body4 = ref<u32>(ref<RagdollRig>(w.entity().ragdoll).bodies + 16);
        HitRecord h{};
        h.point[0] = -0.5f;
        h.direction[1] = 1.0f;
        const u32 answer = lo32(vcall(w.self(), RigOwnerSlot::AcceptBodyHit, body4, gaddr(&h), 0, sp()));
        std::printf("answer %u\n", answer);
        std::fflush(stdout);
    });
    // The spark is spawned into the world's list and the hit is turned away.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "answer 0\n") << r.err;
}

TEST(GuardedCreature, PathsRunThroughTheBaseToTheStatesBeyondIt) {
    expect_stops(
        vt_GuardedCreature, 25, 5,
        {
            {"construction", [](CreatureWorld& w) { f_00166db8(w.self(), gaddr(&w.game()), 25, 0, sp()); },
             nullptr},
            {"destruction", [](CreatureWorld& w) { f_00166d74(w.self() + 4, 0, 0, 0, sp()); }, nullptr},
            {"frame", [](CreatureWorld& w) { vcall(w.self(), EntitySlot::Update, 16, 0, 0, sp()); }, nullptr},
            {"root state",
             [](CreatureWorld& w) { vcall(w.self(), CreatureSlot::MakeRootState, 0, 0, 0, sp()); }, nullptr},
            {"reaction state",
             [](CreatureWorld& w) { vcall(w.self(), CreatureSlot::CreateReactionState, 1, 2, 3, sp()); },
             nullptr},
            {"turn state",
             [](CreatureWorld& w) {
                 w.give_machine();
                 GuestVector p{};
                 vcall(w.self(), CreatureSlot::CreateTurnToPointState, gaddr(&p), 0, 0, sp());
             },
             nullptr},
            {"event 6",
             [](CreatureWorld& w) {
                 w.give_machine();
                 vcall(w.self(), CreatureEntitySlot::PlayVoiceEvent, 0, 6, 0, sp());
                 print_state_name(top_state(w));
             },
             nullptr, "InteractionWalkState\n"},
            {"event 8",
             [](CreatureWorld& w) {
                 w.give_machine();
                 vcall(w.self(), CreatureEntitySlot::PlayVoiceEvent, 0, 8, 0, sp());
                 print_state_name(top_state(w));
             },
             nullptr, "CameraSequenceState\n"},
            // The class's activation goes on to the base's one-time activation, which has run
            // here (its item drop into the world is the base's to test).
            {"activation",
             [](CreatureWorld& w) {
                 w.creature().activated = 1;
                 vcall(w.self(), CreatureQuerySlot::Activate, 0, 0, 0, sp());
             },
             nullptr},
        });
    // Other event codes do nothing.
    CreatureWorld w(vt_GuardedCreature, kSlots, 25);
    for (u32 code : {0u, 5u, 9u}) vcall(w.self(), CreatureEntitySlot::PlayVoiceEvent, 0, code, 0, sp());
    EXPECT_EQ(w.creature().inactive, 0);
}

TEST(GuardedCreature, SetUpGivesTheCapsuleBodyAndMotionWordsBeforeTheRig) {
    // Length, radius and mass from the tuning record: a 3 x 1 capsule of mass 4, its body half its
    // length above the node (the motion words' offset points from the body down to the node).
    const cvtest::RunResult tuned = cvtest::run_in_child([] {
        CreatureWorld w(vt_GuardedCreature, kSlots, 26);
        set_tuning(363, fbits(3.0f));
        set_tuning(364, fbits(1.0f));
        set_tuning(365, fbits(4.0f));
        std::printf("%s", setup_until_reset(vt_GuardedCreature, 26, 25).c_str());
    });
    EXPECT_NE(
        tuned.out.find(
            "inv_mass=0.25 damping=0,0 linear=0,0,0 angular=1,1,1 activation=1 capsule=1,3 words=0,-1.5,0,0"),
        std::string::npos)
        << tuned.out << tuned.err;
}

// The killing hit's Die ends the creature's behaviour: its states go, it stands, and it is out
// of play (it absorbs a further hit). Its attack's landed blow plays the class's hit sound name.
TEST(GuardedCreature, DyingEndsItsBehaviourAndItsBlowsHaveASound) {
    CreatureWorld w(vt_GuardedCreature, kSlots, 25);
    f_00166db8(w.self(), gaddr(&w.game()), 25, 0, sp());
    if (!w.creature().behaviour) w.give_machine();
    const u32 machine = w.creature().behaviour;
    ASSERT_NE(machine, 0u);
    const u32 state = cu::alloc_object(sizeof(BehaviourState), sp());
    f_00142558(state, machine, 0, 0, sp());
    f_00161224(machine, state, 0, 0, sp());
    const u32 sentinel = machine + offsetof(StateMachine, next);
    ASSERT_NE(ref<StateMachine>(machine).next, sentinel);
    w.give_body(btTransform::getIdentity());
    btRigidBody& body = *ptr<btRigidBody>(w.entity().body.ptr.obj);
    body.setLinearVelocity(btVector3(3.5f, 0, -2.0f));
    EXPECT_EQ(w.creature().inactive, 0);
    ClipPlayer player({"idle", "t25_death"});
    player.play(u"idle");
    const HolderOf holder(player);
    w.entity().model.ptr.obj = holder.addr();

    vcall(w.self(), CreatureSlot::Die, 0, 0, 0, sp());
    EXPECT_EQ(ref<StateMachine>(machine).next, sentinel) << "no state is left to run";
    EXPECT_EQ(body.getLinearVelocity(), btVector3(0, 0, 0));
    EXPECT_EQ(w.creature().inactive, 1);
    EXPECT_EQ(player.current(), u"t25_death") << "its model plays its death";
    w.entity().model.ptr.obj = 0;
    HitRecord h{};
    f_0011de28(gaddr(&h), 0, 0, 0, sp());
    EXPECT_TRUE(lo32(vcall(w.self(), EntitySlot::DirectHit, gaddr(&h), 0, 0, sp())) & 0xFF);

    EXPECT_EQ(text_at(lo32(vcall(w.self(), CreatureSlot::GetHitSoundName, 0, 0, 0, sp()))), u"t25_hit");
    w.entity().body.ptr.obj = 0;
    f_00166d7c(w.self(), 0, 0, 0, sp());
}
