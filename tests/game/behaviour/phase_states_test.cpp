// The phases of the type-24 creature: the root pushes the stored phase (a stored phase outside
// 1-4 is clamped) and the next phase when one ends; each phase state chooses its next action
// from the action that ended (popped name, kind, mode). The owner here has no rig and the
// world no gate, so no weak part is left and no gate is ready; the hold of phase four runs in a
// child that stops at the creature's camera command.
#include "../shell/child_stop.h"
#include "behaviour_fixture.h"
#include "game/behaviour/behaviour_names.h"
#include "game/world/world_support.h"

using namespace btest;

namespace {

void soundable(Fixture& fx) {
    for (u32 e : {fx.owner, fx.target}) {
        cu::wstr_empty(ref<Entity>(e).soundName, sp());
        cu::shared_empty(ref<Entity>(e).sound.ptr, sp());
    }
}
void set_word(u32 word, s32 v) { ref<s32>(world::tuning(sp()) + 4 * word) = v; }

std::u16string state_name(u32 st) {
    WString n{};
    beh::state_name(st, n, sp());
    const std::u16string out = units(n);
    cu::wstr_free(n, sp());
    return out;
}

u32 phase_state(Fixture& fx, s32 phase) {
    const u32 st = beh::alloc_state(64, sp());
    const fn_t ctors[] = {f_00140e48, f_00141210, f_00141744, f_00141acc};
    ctors[phase - 1](st, fx.machine, 0, 0, sp());
    return st;
}

TEST(PhaseRootState, PushesTheStoredPhaseClampedToOneToFour) {
    struct Case {
        s32 stored;
        const char16_t* first;
    };
    for (const Case& c :
         {Case{3, bnames::kPhaseThreeState}, Case{1, bnames::kPhaseOneState}, Case{0, bnames::kPhaseOneState},
          Case{-7, bnames::kPhaseOneState}, Case{9, bnames::kPhaseFourState}}) {
        Fixture fx;
        const u32 root = beh::alloc_state(sizeof(BehaviourState), sp());
        f_00140994(root, fx.machine, u32(c.stored), 0, sp());
        ASSERT_EQ(beh::S(root).pending.kind, TransitionKind::Push) << c.stored;
        const u32 next = beh::S(root).pending.state;
        EXPECT_EQ(state_name(next), c.first) << c.stored;
        EXPECT_EQ(ref<BehaviourStateBase>(next).variant, c.stored < 1 ? 1 : c.stored > 4 ? 4 : c.stored);
        beh::destroy_state(next, sp());
        // A popped name that is no phase leaves the root on top with nothing pending.
        cu::LocalText other(bnames::kPhaseFourState, sp());
        vcall(root, StateSlot::Resume, gaddr(&other.s), TransitionKind::Pop, 0, sp());
        EXPECT_EQ(beh::S(root).pending.kind, TransitionKind::None);
        beh::destroy_state(root, sp());
    }
}

// The phase that ended raises its world event before the next phase is pushed.
TEST(PhaseRootState, AnEndedPhaseRaisesItsEventAndPushesTheNext) {
    const auto r = childstop::run([] {
        static Fixture fx;
        const u32 root = beh::alloc_state(sizeof(BehaviourState), sp());
        f_00140994(root, fx.machine, 1, 0, sp());
        beh::destroy_state(beh::S(root).pending.state, sp());
        cu::LocalText one(bnames::kPhaseOneState, sp());
        vcall(root, StateSlot::Resume, gaddr(&one.s), TransitionKind::Pop, 0, sp());
        std::printf("next=%s\n", narrow(state_name(beh::S(root).pending.state)).c_str());
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("next=PhaseTwoState"), std::string::npos) << r.out;
}

TEST(PhaseStates, ResumeChoosesTheNextAction) {
    Fixture environment;  // the guest environment the tuning record needs
    set_word(515, 2000);
    set_word(518, 3000);
    set_word(516, 2100);
    set_word(519, 2200);
    set_word(517, 2300);
    set_word(520, 1000);
    set_word(514, 15000);
    struct Case {
        s32 phase;
        const char16_t* popped;
        s32 kind;
        const char16_t* next;  // pushed state; null: Pop of the phase
        u32 duration;          // of a timed clip
        const char* stop;      // reached first instead, in a child without the world's target
    };
    const s32 pop = TransitionKind::Pop, alt = TransitionKind::PopAlternate;
    const Case cases[] = {
        {1, bnames::kExposedPartsState, alt, nullptr, 0, nullptr},
        {1, bnames::kExposedPartsState, pop, bnames::kTimedClipState, 3000, nullptr},
        {1, bnames::kPlayClipState, pop, bnames::kTimedClipState, 2000, nullptr},
        {1, bnames::kTimedClipState, pop, bnames::kRandomClipState, 0, nullptr},
        {1, bnames::kRandomClipState, pop, bnames::kPhasedAttackState, 0, nullptr},
        {1, bnames::kPhasedAttackState, pop, bnames::kExposedPartsState, 0, nullptr},
        {2, bnames::kExposedPartsState, alt, nullptr, 0, nullptr},
        {2, bnames::kExposedPartsState, pop, bnames::kTimedClipState, 2200, nullptr},  // no weak part left
        {2, bnames::kPlayClipState, pop, bnames::kTimedClipState, 2100, nullptr},
        {2, bnames::kTimedClipState, pop, bnames::kSoundClipState, 0, nullptr},  // no gate ready
        {2, bnames::kSoundClipState, pop, bnames::kSoundClipCycleState, 0, nullptr},
        {2, bnames::kSoundClipCycleState, pop, bnames::kPhasedAttackState, 0, nullptr},
        {2, bnames::kRandomClipState, pop, bnames::kTimedClipState, 2200, nullptr},
        {3, bnames::kExposedPartsState, alt, nullptr, 0, nullptr},
        {3, bnames::kPlayClipState, pop, bnames::kTimedClipState, 2300, nullptr},
        {3, bnames::kTimedClipState, pop, bnames::kClipCycleState, 0, nullptr},
        {3, bnames::kClipCycleState, pop, bnames::kOneShotClipState, 0, nullptr},
        {3, bnames::kOneShotClipState, pop, bnames::kTimedClipState, 1000, nullptr},
        {4, bnames::kPlayClipState, pop, bnames::kTimedClipState, 15000, nullptr},
        {4, bnames::kTimedClipState, pop, nullptr, 0, "hold"},  // the hold's camera command
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.phase) + " " + narrow(c.popped) + " " + std::to_string(c.kind));
        if (c.stop) {
            // The hold hands the view to the creature: its camera mode (the word at +868 of the
            // boss's object) becomes 0 with the alternative view (+872).
            static Fixture* fx = nullptr;
            const auto r = childstop::run(
                [&c] {
                    fx = new Fixture;
                    soundable(*fx);
                    ref<GameWorld>(fx->world).target.ptr.obj = 0;
                    ref<s32>(fx->owner + 868) = 2;
                    cu::LocalText popped(c.popped, sp());
                    vcall(phase_state(*fx, c.phase), StateSlot::Resume, gaddr(&popped.s), u32(c.kind), 0,
                          sp());
                },
                [] { std::printf("mode=%d alt=%d\n", ref<s32>(fx->owner + 868), ref<u8>(fx->owner + 872)); });
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find("mode=0 alt=1\n"), std::string::npos) << r.out << r.err;
            continue;
        }
        Fixture fx;
        soundable(fx);
        const u32 st = phase_state(fx, c.phase);
        cu::LocalText popped(c.popped, sp());
        vcall(st, StateSlot::Resume, gaddr(&popped.s), u32(c.kind), 0, sp());
        if (!c.next) {
            EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::Pop);
        } else {
            ASSERT_EQ(beh::S(st).pending.kind, TransitionKind::Push);
            const u32 next = beh::S(st).pending.state;
            EXPECT_EQ(state_name(next), c.next);
            if (c.duration) EXPECT_EQ(ref<TimedClipState>(next).duration, c.duration);
            beh::destroy_state(next, sp());
        }
        beh::destroy_state(st, sp());
    }
}

// Entering a phase stores the phase in the creature (its mode word, at the same place in the
// phased creature's object as in the fixture's owner block).
TEST(PhaseStates, EnterStoresThePhaseInTheCreature) {
    constexpr u32 kCreaturePhase = 584;
    for (s32 phase : {1, 2, 3, 4}) {
        static u32 owner = 0;
        const auto r = childstop::run(
            [phase] {
                // Kept past the exit report, which reads the owner.
                Fixture& fx = *new Fixture;
                soundable(fx);
                owner = fx.owner;
                ref<s32>(owner + kCreaturePhase) = -1;
                vcall(phase_state(fx, phase), StateSlot::Enter, 0, 0, 0, sp());
            },
            [] { std::printf("phase=%d\n", ref<s32>(owner + kCreaturePhase)); });
        EXPECT_EQ(r.status, 0) << phase << r.err;
        EXPECT_NE(r.out.find("phase=" + std::to_string(phase) + "\n"), std::string::npos) << phase << r.out;
    }
}

}  // namespace
