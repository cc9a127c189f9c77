// The creature class of types 34 to 36: fixed and tuning answers, the part-dependent queries,
// names, aim point and attack clip choice, the gates and the ambush mode of type 35, the body of
// its set-up, and the paths into the creature base and the behaviour states (children that stop
// there).
#include <set>

#include "creature_fixture.h"
#include "game/behaviour/behaviour_layout.h"

using namespace crtest;

extern uint32_t vt_CreatureType34[];

namespace {

constexpr u32 kSlots = Type34Slot::Count;  // the class table goes on after the creature slots
u32 call(fn_t fn, u32 self, u32 a = 0, u32 b = 0) { return lo32(fn(self, a, b, 0, sp())); }
std::u16string name_of(fn_t fn, u32 self) {
    WString out{};
    fn(gaddr(&out), self, 0, 0, sp());
    return take_string(out);
}

// A controller whose current state is a test state: its mode query answers `gate`, its mode
// word follows the base fields.
struct FakeMachine {
    StateMachine machine{};
    StateNode node{};
    struct State {
        BehaviourState base{};
        u32 mode = 0;
    } state;
    std::vector<u32> table = std::vector<u32>(StateSlot::Count, 0);
    static u32& gate() {
        static u32 g = 1;
        return g;
    }
    static std::vector<u32>& asked() {
        static std::vector<u32> a;
        return a;
    }
    static u64 mode_query(u32, u32 x, u32, u32, u32) {
        asked().push_back(x);
        return ret(gate());
    }
    static u64 name(u32 out, u32, u32, u32, u32 sp) {
        cu::wstr_literal(ref<WString>(out), u"test_state", sp);
        return ret(out);
    }
    explicit FakeMachine(u32 owner, u32 mode) {
        table[StateSlot::IsModeState] = ktest::stub_of("test_state_mode_query", mode_query);
        table[StateSlot::GetName] = ktest::stub_of("test_state_name", name);
        state.base.vtable = gaddr(table.data());
        state.mode = mode;
        machine.owner = owner;
        node.state = gaddr(&state);
        machine.next = machine.prev = gaddr(&node);
        asked().clear();
    }
};
static_assert(offsetof(FakeMachine::State, mode) == AMBUSH_STATE_MODE);

}  // namespace

TEST(CreatureType34, FixedAndTuningAnswersFollowTheType) {
    for (u32 type : {34u, 35u, 36u}) {
        SCOPED_TRACE(type);
        CreatureWorld w(vt_CreatureType34, kSlots, type);
        number_tuning(270, 840);
        const u32 s = w.self();
        for (u32 id : {CREATURE34_CLASS_ID, CREATURE_CLASS_ID, ENTITY_CLASS_ID})
            EXPECT_EQ(lo32(vcall(s, EntitySlot::IsA, id, 0, 0, sp())), 1u);
        EXPECT_EQ(lo32(vcall(s, EntitySlot::IsA, CREATURE33_CLASS_ID, 0, 0, sp())), 0u);
        EXPECT_EQ(lo32(vcall(s, CreatureEntitySlot::IsVariant, 0, 0, 0, sp())), type == 36 ? 1u : 0u);
        EXPECT_EQ(lo32(vcall(s, RigOwnerSlot::ClassTypeId, 0, 0, 0, sp())), 34u);
        EXPECT_EQ(lo32(vcall(s, CreatureSlot::PartCount, 0, 0, 0, sp())), 6u);
        EXPECT_EQ(lo32(vcall(s, CreatureSlot::RootPartIndex, 0, 0, 0, sp())), 0u);
        EXPECT_EQ(asf(lo32(vcall(s, CreatureQuerySlot::TuningPairA, 0, 0, 0, sp()))),
                  type == 36 ? 618.0f : 617.0f);
        EXPECT_EQ(asf(lo32(vcall(s, CreatureQuerySlot::TuningPairB, 0, 0, 0, sp()))),
                  type == 36 ? 628.0f : 627.0f);
        EXPECT_EQ(asf(lo32(vcall(s, CreatureQuerySlot::BodySize, 0, 0, 0, sp()))), 284.0f);
        vcall(s, CreatureEntitySlot::SenseAndReach, 0, 0, 0, sp());
        ASSERT_EQ(answers().sense.size(), 1u);
        ASSERT_EQ(answers().reach.size(), 1u);
        EXPECT_EQ(asf(answers().sense[0]), 825.0f);
        EXPECT_EQ(asf(answers().reach[0]), 834.0f);
        std::set<std::u16string> voices;
        for (u32 slot = CreatureSlot::VoiceName01; slot <= CreatureSlot::VoiceName80; slot++)
            voices.insert(text_at(lo32(vcall(s, slot, 0, 0, 0, sp()))));
        EXPECT_EQ(voices.size(), 8u);
    }
}

TEST(CreatureType34, PartQueriesNamesAndAimPoint) {
    struct Case {
        std::vector<u32> lost;
        bool whole, no1, no5;
    };
    const Case cases[] = {{{}, true, false, false},   {{2}, false, false, false},
                          {{4}, false, false, false}, {{1}, true, true, false},
                          {{5}, true, false, true},   {{2, 4, 1, 5}, false, true, true}};
    std::set<std::u16string> whole_names, hurt_names;
    for (const Case& c : cases) {
        CreatureWorld w(vt_CreatureType34, kSlots, 34);
        number_tuning(270, 300);
        w.rig(6);
        // The node's second axis is world x (a quarter turn about z).
        // The body stands at (1, 2, 3): the position the entity answers.
        w.give_body(btTransform(btQuaternion(btVector3(0, 0, 1), -SIMD_HALF_PI), btVector3(1, 2, 3)));
        std::string trace;
        for (u32 p : c.lost) {
            w.set_health(p, 0.0f);
            trace += char('0' + p);
        }
        SCOPED_TRACE(trace);
        const u32 s = w.self();
        EXPECT_EQ(call(f_00170904, s), c.whole ? 1u : 0u);
        EXPECT_EQ(lo32(vcall(s, CreatureSlot::CanMoveFast, 0, 0, 0, sp())), c.whole ? 1u : 0u);
        EXPECT_EQ(call(f_00170510, s), c.whole ? 0u : 1u);
        EXPECT_EQ(call(f_0017055c, s), c.no1 ? 1u : 0u);
        EXPECT_EQ(call(f_00170580, s), c.no5 ? 1u : 0u);
        EXPECT_EQ(asf(call(f_001709ac, s)), c.whole ? 1.0f : 0.5f);
        auto& names = c.whole ? whole_names : hurt_names;
        names.insert(text_at(call(f_00170950, s)) + u"|" + name_of(f_00170e28, s) + u"|" +
                     name_of(f_00170efc, s));
        GuestVector aim{};
        f_001709f8(gaddr(&aim), s, 0, 0, sp());
        if (c.whole) {
            EXPECT_EQ(aim.v[0], 1.0f);
            EXPECT_EQ(aim.v[1], 2.0f);
            EXPECT_EQ(aim.v[2], 3.0f);
            EXPECT_EQ(aim.v[3], ptr<float>(lo32(vcall(s, EntitySlot::GetPosition, 0, 0, 0, sp())))[3]);
        } else {
            // position - x axis x height (283) x 0.5, w from the class.
            EXPECT_NEAR(aim.v[0], 1.0f - 141.5f, 1e-3f);
            EXPECT_NEAR(aim.v[1], 2.0f, 1e-3f);
            EXPECT_NEAR(aim.v[2], 3.0f, 1e-3f);
            EXPECT_EQ(aim.v[3], 1.0f);
        }
    }
    // One set of names per state of the pair, and the two differ.
    ASSERT_EQ(whole_names.size(), 1u);
    ASSERT_EQ(hurt_names.size(), 1u);
    EXPECT_NE(*whole_names.begin(), *hurt_names.begin());
}

TEST(CreatureType34, AttackClipChoiceByParts) {
    auto drawn = [](CreatureWorld& w) {
        std::set<std::u16string> out;
        for (int i = 0; i < 64; i++) out.insert(text_at(call(f_00172b08, w.self())));
        return out;
    };
    CreatureWorld w(vt_CreatureType34, kSlots, 34);
    w.rig(6);
    const auto both_sides = drawn(w);  // N1 or N3
    EXPECT_EQ(both_sides.size(), 2u);
    w.set_health(2, 0.0f);
    const auto both_sides_hurt = drawn(w);  // N2 or N4
    EXPECT_EQ(both_sides_hurt.size(), 2u);
    w.set_health(3, 0.0f);
    const auto left = drawn(w);  // N6
    w.set_health(2, 1.0f);
    const auto left_whole = drawn(w);  // N5
    w.set_health(1, 0.0f);
    const auto none = drawn(w);  // N7 (part 3 does not matter once part 1 is lost)
    w.set_health(3, 1.0f);
    EXPECT_EQ(drawn(w), none);
    w.set_health(4, 0.0f);
    const auto none_hurt = drawn(w);  // N8
    std::set<std::u16string> all;
    for (const auto* s : {&both_sides, &both_sides_hurt, &left, &left_whole, &none, &none_hurt}) {
        if (s != &both_sides && s != &both_sides_hurt) EXPECT_EQ(s->size(), 1u);
        all.insert(s->begin(), s->end());
    }
    EXPECT_EQ(all.size(), 8u);
}

TEST(CreatureType34, AttackCheckAndTheSignalGates) {
    CreatureWorld w(vt_CreatureType34, kSlots, 34);
    w.rig(6);
    const u32 s = w.self();
    // Both parts intact: no attack check; a lost part passes (alive, gate, no blocking clip or state).
    EXPECT_EQ(lo32(vcall(s, Type34Slot::AttackCheck, 1, 2, 0, sp())), 0u);
    w.set_health(4, 0.0f);
    answers().alive_asked.clear();
    EXPECT_EQ(lo32(vcall(s, Type34Slot::AttackCheck, 1, 2, 0, sp())), 1u);
    EXPECT_EQ(answers().alive_asked.at(0), std::make_pair(1u, 2u));
    answers().alive = 0;
    EXPECT_EQ(lo32(vcall(s, Type34Slot::AttackCheck, 1, 2, 0, sp())), 0u);
    answers().alive = 1;
    // With a part lost the in-view signal does nothing, and the in-path one has no controller.
    vcall(s, Type34Slot::SignalInView, 5, 0, 0, sp());
    vcall(s, Type34Slot::SignalInPath, 5, 0, 0, sp());
    // Whole, the in-view signal runs the creature base's form, which first asks whether the
    // creature lives.
    {
        CreatureWorld c(vt_CreatureType34, kSlots, 34);
        c.rig(6);
        answers().alive_asked.clear();
        vcall(c.self(), Type34Slot::SignalInView, 5, 0, 0, sp());
        EXPECT_FALSE(answers().alive_asked.empty()) << "the base's in-view signal";
    }
    // With a part lost and a controller, the in-path signal runs the base's form, which first asks
    // whether the creature can be attacked: the class answers that with its IsAlive.
    {
        CreatureWorld c(vt_CreatureType34, kSlots, 34);
        c.rig(6);
        c.set_health(2, 0.0f);
        FakeMachine m(c.self(), 0);
        c.creature().behaviour = gaddr(&m.machine);
        answers().alive = 0;
        answers().alive_asked.clear();
        vcall(c.self(), Type34Slot::SignalInPath, 5, 0, 0, sp());
        EXPECT_EQ(answers().alive_asked.size(), 1u);
        answers().alive = 1;
    }
    // Pounce needs the creature in play and the second attack gate, which needs part 1 or 3.
    {
        CreatureWorld c(vt_CreatureType34, kSlots, 34);
        c.rig(6);
        EXPECT_EQ(lo32(vcall(c.self(), CreatureSlot::AttackGateB, 0, 0, 0, sp())) & 0xFF, 1u);
        EXPECT_EQ(lo32(vcall(c.self(), CreatureSlot::IsPounceAllowed, 0, 0, 0, sp())) & 0xFF, 1u);
        c.creature().inactive = 1;
        EXPECT_EQ(lo32(vcall(c.self(), CreatureSlot::IsPounceAllowed, 0, 0, 0, sp())) & 0xFF, 0u);
        c.creature().inactive = 0;
        c.set_health(1, 0.0f);
        c.set_health(3, 0.0f);
        EXPECT_EQ(lo32(vcall(c.self(), CreatureSlot::AttackGateB, 0, 0, 0, sp())) & 0xFF, 0u);
        EXPECT_EQ(lo32(vcall(c.self(), CreatureSlot::IsPounceAllowed, 0, 0, 0, sp())) & 0xFF, 0u);
    }
}

TEST(CreatureType34, TypeThirtyFiveAmbushModeGatesTheSignals) {
    struct Case {
        u32 type, gate, mode;
        u32 done;       // AmbushDone
        bool released;  // AmbushRelease reaches the state's release
        bool exempt;    // the in-view signal is skipped
    };
    const Case cases[] = {
        {35, 1, 0, 0, true, true},   {35, 1, 1, 0, true, true},   {35, 1, 2, 1, false, false},
        {35, 0, 1, 1, false, false}, {34, 1, 1, 1, false, false}, {36, 1, 0, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 100 + c.gate * 10 + c.mode);
        {
            CreatureWorld w(vt_CreatureType34, kSlots, c.type);
            w.rig(6);
            FakeMachine m(w.self(), c.mode);
            FakeMachine::gate() = c.gate;
            w.creature().behaviour = gaddr(&m.machine);
            EXPECT_EQ(lo32(vcall(w.self(), Type34Slot::AmbushDone, 9, 0, 0, sp())), c.done);
            if (c.type == 35) EXPECT_EQ(FakeMachine::asked().at(0), 9u);
        }
        // The release takes a held ambush (mode 1) back to watching (0).
        {
            CreatureWorld w(vt_CreatureType34, kSlots, c.type);
            w.rig(6);
            FakeMachine m(w.self(), c.mode);
            FakeMachine::gate() = c.gate;
            w.creature().behaviour = gaddr(&m.machine);
            vcall(w.self(), Type34Slot::AmbushRelease, 9, 0, 0, sp());
            EXPECT_EQ(m.state.mode, c.released && c.mode == 1 ? 0u : c.mode);
        }
        // An exempt creature never reaches the base's in-view signal (its IsAlive question).
        {
            CreatureWorld w(vt_CreatureType34, kSlots, c.type);
            w.rig(6);
            FakeMachine m(w.self(), c.mode);
            FakeMachine::gate() = c.gate;
            w.creature().behaviour = gaddr(&m.machine);
            answers().alive_asked.clear();
            vcall(w.self(), Type34Slot::SignalInView, 9, 0, 0, sp());
            EXPECT_EQ(answers().alive_asked.empty(), c.exempt);
        }
    }
}

TEST(CreatureType34, SetUpGivesAnUprightCapsuleBeforeTheRig) {
    const cvtest::RunResult r = cvtest::run_in_child([] {
        CreatureWorld w(vt_CreatureType34, kSlots, 34);
        set_tuning(283, fbits(3.0f));
        set_tuning(284, fbits(1.0f));
        set_tuning(285, fbits(4.0f));
        std::printf("%s", setup_until_reset(vt_CreatureType34, 34, 34).c_str());
    });
    EXPECT_NE(r.out.find("inv_mass=0.25 damping=0,0 linear=1,1,1 angular=0,0,0 activation=4 capsule=1,3 "
                         "words=0,1.5,0,0"),
              std::string::npos)
        << r.out << r.err;
}

TEST(CreatureType34, PathsRunThroughTheBaseToTheStatesBeyondIt) {
    expect_stops(
        vt_CreatureType34, 34, 6,
        {
            {"construction", [](CreatureWorld& w) { f_001707b0(w.self(), gaddr(&w.game()), 35, 0, sp()); },
             nullptr},
            {"destruction", [](CreatureWorld& w) { f_0017076c(w.self() + 4, 0, 0, 0, sp()); }, nullptr},
            {"frame", [](CreatureWorld& w) { vcall(w.self(), EntitySlot::Update, 16, 0, 0, sp()); }, nullptr},
            {"plain root",
             [](CreatureWorld& w) {
                 print_state_name(lo32(vcall(w.self(), CreatureSlot::MakeRootState, 0, 0, 0, sp())));
             },
             nullptr, "AttackChoiceState34\n"},
            {"reaction root",
             [](CreatureWorld& w) {
                 print_state_name(lo32(vcall(w.self(), CreatureSlot::CreateReactionState, 1, 2, 3, sp())));
             },
             nullptr, "BehaviourState\n"},
            {"facing",
             [](CreatureWorld& w) {
                 w.give_machine();
                 GuestVector p{};
                 vcall(w.self(), CreatureSlot::CreateTurnToPointState, gaddr(&p), 0, 0, sp());
             },
             nullptr},
            {"voice event",
             [](CreatureWorld& w) {
                 w.give_machine();
                 vcall(w.self(), CreatureEntitySlot::PlayVoiceEvent, 0, 1, 0, sp());
                 print_state_name(top_state(w));
             },
             nullptr, "ClipSequenceState\n"},
            {"move order",
             [](CreatureWorld& w) {
                 w.give_body(btTransform::getIdentity());
                 f_001711dc(w.self(), w.self(), 0, 0, sp());
             },
             nullptr},
            {"place order",
             [](CreatureWorld& w) {
                 w.give_body(btTransform::getIdentity());
                 f_00171424(w.self(), w.self(), 0, 0, StackArgs(sp(), {0, 0}).sp);
             },
             nullptr},
        });
}
