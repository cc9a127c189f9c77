// The exploding creature of types 27 and 28: its fixed and tuning answers and part queries,
// which hits set off the explosion, and the explosion itself up to the creature base's guarded
// state test (a child that stops there).
#include <set>

#include "creature_fixture.h"

using namespace crtest;

extern uint32_t vt_ExplodingCreature[];

namespace {

constexpr u32 kSlots = CreatureSlot::Count;
u32 call(fn_t fn, u32 self, u32 a = 0, u32 b = 0) { return lo32(fn(self, a, b, 0, sp())); }

}  // namespace

TEST(ExplodingCreature, FixedAndTuningAnswersFollowTheType) {
    for (u32 type : {27u, 28u}) {
        SCOPED_TRACE(type);
        CreatureWorld w(vt_ExplodingCreature, kSlots, type);
        number_tuning(410, 840);
        w.rig(4);
        const u32 s = w.self();
        for (u32 id : {EXPLODING_CLASS_ID, CREATURE_CLASS_ID, ENTITY_CLASS_ID})
            EXPECT_EQ(lo32(vcall(s, EntitySlot::IsA, id, 0, 0, sp())), 1u);
        EXPECT_EQ(lo32(vcall(s, EntitySlot::IsA, GUARDED_CLASS_ID, 0, 0, sp())), 0u);
        EXPECT_EQ(lo32(vcall(s, CreatureEntitySlot::IsVariant, 0, 0, 0, sp())), type == 28 ? 1u : 0u);
        EXPECT_EQ(lo32(vcall(s, RigOwnerSlot::ClassTypeId, 0, 0, 0, sp())), 27u);
        EXPECT_EQ(lo32(vcall(s, CreatureSlot::PartCount, 0, 0, 0, sp())), 4u);
        EXPECT_EQ(lo32(vcall(s, CreatureSlot::RootPartIndex, 0, 0, 0, sp())), 0u);
        EXPECT_EQ(lo32(vcall(s, CreatureSlot::StatisticsKind, 0, 0, 0, sp())), 7u);
        EXPECT_EQ(s32(lo32(vcall(s, CreatureSlot::ReactionThreshold, 0, 0, 0, sp()))), -1);
        EXPECT_EQ(asf(lo32(vcall(s, CreatureQuerySlot::BodySize, 0, 0, 0, sp()))), 415.0f);
        EXPECT_EQ(asf(lo32(vcall(s, CreatureQuerySlot::TuningPairA, 0, 0, 0, sp()))),
                  type == 28 ? 612.0f : 611.0f);
        EXPECT_EQ(asf(lo32(vcall(s, CreatureQuerySlot::TuningPairB, 0, 0, 0, sp()))),
                  type == 28 ? 622.0f : 621.0f);
        std::set<std::u16string> voices;
        for (u32 slot = CreatureSlot::VoiceName01; slot <= CreatureSlot::VoiceName80; slot++)
            voices.insert(text_at(lo32(vcall(s, slot, 0, 0, 0, sp()))));
        EXPECT_EQ(voices.size(), 8u);
        // Sense always; reach only while part 1 lives.
        vcall(s, CreatureEntitySlot::SenseAndReach, 0, 0, 0, sp());
        w.set_health(1, 0.0f);
        vcall(s, CreatureEntitySlot::SenseAndReach, 0, 0, 0, sp());
        ASSERT_EQ(answers().sense.size(), 2u);
        EXPECT_EQ(asf(answers().sense[0]), 825.0f);
        ASSERT_EQ(answers().reach.size(), 1u);
        EXPECT_EQ(asf(answers().reach[0]), 834.0f);
    }
}

TEST(ExplodingCreature, PartQueriesAndTheAttackCheck) {
    CreatureWorld w(vt_ExplodingCreature, kSlots, 27);
    w.rig(4);
    const u32 s = w.self();
    EXPECT_EQ(call(f_001686d0, s), 1u);
    EXPECT_EQ(call(f_001686f0, s), 0u);
    EXPECT_EQ(call(f_00168990, s), 1u);
    EXPECT_EQ(call(f_00168e2c, s, 3, 4), 0u);  // part 1 still there
    w.set_health(1, 0.0f);
    w.set_health(3, -2.0f);
    EXPECT_EQ(call(f_001686d0, s), 0u);
    EXPECT_EQ(call(f_001686f0, s), 1u);
    EXPECT_EQ(call(f_00168990, s), 0u);
    // Alive (asked with the caller's words), part 1 lost, and the attack gate.
    answers().alive_asked.clear();
    EXPECT_EQ(call(f_00168e2c, s, 3, 4), 1u);
    ASSERT_FALSE(answers().alive_asked.empty());
    EXPECT_EQ(answers().alive_asked.back(), std::make_pair(3u, 4u));
    answers().alive = 0;
    EXPECT_EQ(call(f_00168e2c, s, 3, 4), 0u);
    // The names of a creature without part 1 differ from those of a whole one.
    auto name = [&](fn_t fn) {
        WString out{};
        fn(gaddr(&out), s, 0, 0, sp());
        return take_string(out);
    };
    const std::u16string walk_hurt = name(f_00168ab0), run_hurt = name(f_00168b70);
    w.set_health(1, 1.0f);
    EXPECT_NE(name(f_00168ab0), walk_hurt);
    EXPECT_NE(name(f_00168b70), run_hurt);
    EXPECT_FALSE(name(f_00168a0c).empty());
}

TEST(ExplodingCreature, OnlyTheRightHitsOnPartThreeExplode) {
    struct Case {
        s32 part, body, kind;
        bool explodes;  // the others go on to the base's damage
    };
    const Case cases[] = {
        {3, 0, HIT_KIND_EXPLOSION, true},  {3, 9, HIT_KIND_EXPLOSION, true},    {3, 4, HIT_KIND_PLAIN, true},
        {3, 5, HIT_KIND_IMPACT, true},     {3, 4, HIT_KIND_AREA_EFFECT, false}, {3, 6, HIT_KIND_PLAIN, false},
        {2, 4, HIT_KIND_EXPLOSION, false}, {-1, 4, HIT_KIND_PLAIN, false},
    };
    for (const Case& c : cases) {
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            CreatureWorld w(vt_ExplodingCreature, kSlots, 27);
            w.rig(4);
            HitRecord h{};
            h.part = c.part;
            h.body_index = c.body;
            h.event_type = c.kind;
            vcall(w.self(), EntitySlot::TakeHit, gaddr(&h), 0, 0, sp());
            std::printf("exploded=%d\n", ref<ExplodingCreature>(w.self()).exploded);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.explodes ? "exploded=1\n" : "exploded=0\n")
            << c.part << " " << c.body << " " << c.kind;
        // The creature has no model: an explosion reports its missing blast node.
        EXPECT_EQ(r.err.find("missing_node=t27_blast") != std::string::npos, c.explodes) << r.err;
    }
}

TEST(ExplodingCreature, TheExplosionGoesOnWithOrWithoutItsNode) {
    // With the blast node the effect entity is spawned there; a model without it is reported
    // and skips the spawn and the area hit.
    for (bool with_node : {true, false}) {
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            CreatureWorld w(vt_ExplodingCreature, kSlots, 27);
            number_tuning(410, 440);
            w.rig(4);
            static ModelHolder holder{};
            holder.node = camtest::group(u"t27_model");
            if (with_node) {
                const u32 blast = camtest::group(u"t27_blast");
                camtest::add(holder.node, blast);
                f_0036bc00(blast, fbits(1.0f), fbits(2.0f), fbits(3.0f), sp());
            }
            w.entity().model.ptr.obj = gaddr(&holder);
            f_00169294(w.self(), 0, 0, 0, sp());
            int blasts = 0;
            const ObjectVector& all = w.game().allEntities;
            for (u32 at = all.begin; at < all.end; at += sizeof(SharedSlot))
                if (const u32 e = ref<SharedSlot>(at).ptr.obj; e && ref<Entity>(e).typeId == 79) blasts++;
            std::printf("blasts=%d\n", blasts);
        });
        // With the node the effect entity is spawned into the world's list, where the area hit
        // reaches it (its class takes the hit as nothing); without it there is no blast. Either
        // way the explosion runs to its end.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, with_node ? "blasts=1\n" : "blasts=0\n") << r.err;
        EXPECT_EQ(r.err.find("missing_node=t27_blast") != std::string::npos, !with_node) << r.err;
    }
}

TEST(ExplodingCreature, ASecondExplosionDoesNothing) {
    CreatureWorld w(vt_ExplodingCreature, kSlots, 27);
    w.rig(4);
    ref<ExplodingCreature>(w.self()).exploded = 1;
    f_00169294(w.self(), 0, 0, 0, sp());
    EXPECT_EQ(ragdoll::part_at(ref<RagdollRig>(w.entity().ragdoll), 3).weight, 1.0f);  // part 3 untouched
    EXPECT_EQ(answers().died, 0);
    EXPECT_EQ(call(f_00169a70, w.self()), 0u);  // not ready once exploded
}

TEST(ExplodingCreature, PathsRunThroughTheBaseToTheStatesBeyondIt) {
    expect_stops(
        vt_ExplodingCreature, 27, 4,
        {
            {"construction", [](CreatureWorld& w) { f_00168908(w.self(), gaddr(&w.game()), 27, 0, sp()); },
             nullptr},
            {"destruction", [](CreatureWorld& w) { f_001688c4(w.self() + 4, 0, 0, 0, sp()); }, nullptr},
            {"frame", [](CreatureWorld& w) { vcall(w.self(), EntitySlot::Update, 16, 0, 0, sp()); }, nullptr},
            {"root state",
             [](CreatureWorld& w) {
                 print_state_name(lo32(vcall(w.self(), CreatureSlot::MakeRootState, 0, 0, 0, sp())));
             },
             nullptr, "AttackChoiceState27\n"},
            {"reaction state",
             [](CreatureWorld& w) {
                 print_state_name(lo32(vcall(w.self(), CreatureSlot::CreateReactionState, 1, 2, 3, sp())));
             },
             nullptr, "ReactionState27\n"},
            {"turn state",
             [](CreatureWorld& w) {
                 w.give_machine();
                 GuestVector p{};
                 vcall(w.self(), CreatureSlot::CreateTurnToPointState, gaddr(&p), 0, 0, sp());
             },
             nullptr},
            {"voice event",
             [](CreatureWorld& w) {
                 w.give_machine();
                 vcall(w.self(), CreatureEntitySlot::PlayVoiceEvent, 0, 2, 0, sp());
                 print_state_name(top_state(w));
             },
             nullptr, "ClipSequenceState\n"},
            {"readiness", [](CreatureWorld& w) { f_00169a70(w.self(), 0, 0, 0, sp()); }, nullptr},
        });
}

TEST(ExplodingCreature, SetUpGivesTheCapsuleBodyAndMotionWordsBeforeTheRig) {
    // Length, radius and mass from the tuning record: a 3 x 1 capsule of mass 4.
    const cvtest::RunResult tuned = cvtest::run_in_child([] {
        CreatureWorld w(vt_ExplodingCreature, kSlots, 28);
        set_tuning(414, fbits(3.0f));
        set_tuning(415, fbits(1.0f));
        set_tuning(416, fbits(4.0f));
        std::printf("%s", setup_until_reset(vt_ExplodingCreature, 28, 27).c_str());
    });
    EXPECT_NE(
        tuned.out.find(
            "inv_mass=0.25 damping=0,0 linear=0,0,0 angular=1,1,1 activation=1 capsule=1,3 words=0,1.5,0,0"),
        std::string::npos)
        << tuned.out << tuned.err;
}
