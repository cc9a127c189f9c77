// The phased creature's clip state and phased attack, and the variant base's factories: the
// phase cycle with its tuning words (waits, firing cycles, the closing phase and the pop), the
// clip state's chained clips, its pop and its hit handling by variant, and which state each
// factory requests (and over a pending request). Factories and hits that reach states and
// creature operations written elsewhere run in a child that stops there.
#include <algorithm>

#include "../shell/child_stop.h"
#include "behaviour_fixture.h"
#include "game/world/world_support.h"

using namespace btest;

namespace {

// The fixture's entities as far as playing a sound at them needs: an empty sound name and an
// empty sound handle.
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

const std::vector<animdef::Clip> kClips = {
    Fixture::clip("phase_open", 0, 10),   Fixture::clip("phase_wait", 0, 10),
    Fixture::clip("phase_fire", 0, 10),   Fixture::clip("phase_close", 0, 10),
    Fixture::clip("mode_3", 0, 10),       Fixture::clip("mode_3_hold", 0, 10),
    Fixture::clip("swing", 0, 10),        Fixture::clip("hold_grab", 0, 10),
    Fixture::clip("hold_grab_end", 0, 10)};

u32 phased(Fixture& fx, s32 variant) {
    const u32 st = beh::alloc_state(sizeof(PhasedAttackState), sp());
    f_0013ba44(st, fx.machine, u32(variant), 0, sp());
    return st;
}
void clip_finished(u32 st, u32 player, u32 flag8 = 0) {
    vcall(st, StateSlot::OnClipFinished, player, flag8, 0, sp());
}

// Steps: 'e' clip end, a number an update of that many ms; after each, the phase and cycles.
TEST(PhasedAttackState, PhasesByClipEndsAndTimer) {
    struct Step {
        s32 ms;  // 0: clip end
        s32 phase, cycles;
        const char16_t* clip;
    };
    struct Case {
        s32 variant, limit;
        std::vector<Step> steps;
        bool pops;
    };
    const Case cases[] = {
        {1,
         2,
         {{0, 1, 0, u"phase_wait"},
          {799, 1, 0, u"phase_wait"},
          {1, 2, 1, u"phase_fire"},
          {0, 1, 1, u"phase_wait"},
          {800, 2, 2, u"phase_fire"},
          {0, 1, 2, u"phase_wait"},
          {800, 3, 2, u"phase_close"},
          {5000, 3, 2, u"phase_close"},
          {0, 3, 2, u"phase_close"}},
         true},
        {2, 0, {{0, 1, 0, u"phase_wait"}, {499, 1, 0, u"phase_wait"}, {1, 3, 0, u"phase_close"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Fixture fx;
        fx.animate(kClips);
        set_word(505, 800);
        set_word(506, 500);
        set_word(507, c.variant == 1 ? c.limit : 9);
        set_word(508, c.variant == 1 ? 9 : c.limit);
        const u32 st = phased(fx, c.variant);
        EXPECT_EQ(fx.player.current(), u"phase_open");
        EXPECT_EQ(ref<PhasedAttackState>(st).phase, 0);
        for (const Step& s : c.steps) {
            if (s.ms == 0)
                clip_finished(st, fx.player.addr());
            else
                vcall(st, StateSlot::Update, u32(s.ms), 1, 0, sp());
            SCOPED_TRACE(s.ms);
            EXPECT_EQ(ref<PhasedAttackState>(st).phase, s.phase);
            EXPECT_EQ(ref<PhasedAttackState>(st).cycles, s.cycles);
            EXPECT_EQ(fx.player.current(), s.clip);
        }
        EXPECT_EQ(beh::S(st).pending.kind, c.pops ? TransitionKind::Pop : TransitionKind::None);
        EXPECT_EQ(state_name(st), u"PhasedAttackState");
        beh::destroy_state(st, sp());
    }
}

u32 play_clip(Fixture& fx, const char16_t* clip, s32 variant) {
    const u32 st = beh::alloc_state(sizeof(BehaviourStateBase), sp());
    cu::LocalText c(clip, sp());
    f_0013a6d0(st, fx.machine, gaddr(&c.s), u32(variant), sp());
    return st;
}

TEST(PlayClipState, ChainsTwoClipsAndPopsAtTheEndOfOthers) {
    struct Case {
        const char16_t* clip;
        u32 flag8;
        const char16_t* after;
        s32 kind;
    };
    const Case cases[] = {{u"mode_3", 0, u"mode_3_hold", TransitionKind::None},
                          {u"hold_grab", 0, u"hold_grab_end", TransitionKind::None},
                          {u"swing", 0, u"swing", TransitionKind::Pop},
                          {u"swing", 1, u"swing", TransitionKind::None}};
    for (const Case& c : cases) {
        Fixture fx;
        fx.animate(kClips);
        const u32 st = play_clip(fx, c.clip, 1);
        EXPECT_EQ(fx.player.current(), c.clip);
        EXPECT_FLOAT_EQ(fx.player.p.speed, 1.5f);
        clip_finished(st, fx.player.addr(), c.flag8);
        EXPECT_EQ(fx.player.current(), c.after);
        EXPECT_EQ(beh::S(st).pending.kind, c.kind);
        EXPECT_EQ(state_name(st), u"PlayClipState");
        beh::destroy_state(st, sp());
    }
}

void react(u32 st, u32 type, u32 low) { vcall(st, StateSlot::React, type, low, 0, StackArgs(sp(), {1}).sp); }

// Hits by variant: the owner is never asked for a reaction; variant 3 turns a type-1 hit of
// low 8 or 9 into the staged state. (The hold of variant 4 needs the player as the target.)
TEST(PlayClipState, HitsByVariant) {
    for (s32 variant : {1, 2, 3, 4}) {
        Fixture fx;
        const u32 st = play_clip(fx, u"swing", variant);
        journal().clear();
        react(st, 1, 7);
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::None) << variant;
        EXPECT_EQ(std::count(journal().begin(), journal().end(), "owner.reaction(1,7,0)"), 0);
        beh::destroy_state(st, sp());
    }
    for (u32 low : {8u, 9u}) {
        Fixture fx;
        soundable(fx);
        const u32 st = play_clip(fx, u"swing", 3);
        react(st, 1, low);
        ASSERT_EQ(beh::S(st).pending.kind, TransitionKind::Replace) << low;
        const u32 next = beh::S(st).pending.state;
        EXPECT_EQ(state_name(next), u"StagedCallState");
        beh::destroy_state(next, sp());
        beh::destroy_state(st, sp());
    }
}

u32 variant_state(Fixture& fx, s32 variant) {
    const u32 st = beh::alloc_state(sizeof(BehaviourStateBase), sp());
    f_00137cd4(st, fx.machine, u32(variant), 0, sp());
    return st;
}

// The simple factories build their class with the caller's machine and variant, over a pending
// request.
TEST(StateFactories, SimpleFactoriesPushTheirClassWithTheCallersVariant) {
    struct Case {
        u64 (*factory)(u32, u32, u32, u32, u32);
        const char16_t* name;
        s32 kind = TransitionKind::Push;
    };
    const Case cases[] = {{f_00138a38, u"PhasedAttackState"},
                          {f_00138914, u"RandomClipState"},
                          {f_00138b5c, u"OneShotClipState"},
                          {f_00138c80, u"SoundClipCycleState"},
                          {f_00138da4, u"ClipCycleState"},
                          {f_00138ec8, u"SoundClipState"},
                          {f_001387f0, u"StagedCallState", TransitionKind::Replace},
                          {f_0013a198, u"TimedClipState"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.name));
        Fixture fx;
        soundable(fx);
        const u32 st = variant_state(fx, 2);
        Fixture::request(st, TransitionKind::Pop);
        c.factory(st, 1000, 0, 0, sp());
        ASSERT_EQ(beh::S(st).pending.kind, c.kind);
        const u32 next = beh::S(st).pending.state;
        ASSERT_NE(next, 0u);
        EXPECT_EQ(state_name(next), c.name);
        EXPECT_EQ(ref<BehaviourStateBase>(next).variant, 2);
        EXPECT_EQ(ref<BehaviourState>(next).machine, fx.machine);
        beh::destroy_state(next, sp());
        beh::destroy_state(st, sp());
    }
}

// The exposed-parts factory builds its state, whose first phase reaches the creature's part bodies;
// the mode factories set the creature's mode and push the mode's clip, played with the mode as its
// variant.
TEST(StateFactories, EachFactoryBuildsItsClass) {
    static u32 exposed;
    const auto r = childstop::run(
        [] {
            static Fixture* fx = new Fixture;
            soundable(*fx);
            exposed = variant_state(*fx, 3);
            f_001386cc(exposed, 1000, 0, 0, sp());
        },
        [] {
            const u32 next = beh::S(exposed).pending.state;
            std::printf("kind=%d next=%s\n", beh::S(exposed).pending.kind,
                        next ? narrow(state_name(next)).c_str() : "none");
        });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "kind=" + std::to_string(TransitionKind::Push) + " next=ExposedPartsState\n");
    struct Case {
        u64 (*factory)(u32, u32, u32, u32, u32);
        s32 mode;
    };
    const Case cases[] = {{f_00138fec, 1}, {f_001391d8, 2}, {f_00139b6c, 3}, {f_00139e20, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        static u32 st;
        const auto m = childstop::run(
            [&c] {
                static Fixture* fx = new Fixture;
                soundable(*fx);
                st = variant_state(*fx, 3);
                c.factory(st, 1000, 0, 0, sp());
            },
            [] {
                const u32 next = beh::S(st).pending.state;
                std::printf("kind=%d request=%s next=%s variant=%d\n", beh::S(st).pending.kind,
                            narrow(units(beh::S(st).pending.name)).c_str(),
                            next ? narrow(state_name(next)).c_str() : "none",
                            next ? ref<BehaviourStateBase>(next).variant : -1);
            });
        EXPECT_EQ(m.status, 0) << m.err;
        const std::string want = "kind=" + std::to_string(TransitionKind::Push) +
                                 " request=mode_clip next=PlayClipState variant=" + std::to_string(c.mode);
        EXPECT_NE(m.out.find(want), std::string::npos) << m.out;
    }
}

}  // namespace
