// The creature root state: a one-time activation that sets up the body (damping clamped by the
// physics library, sleeping time, gravity outside special places), the lifetime counted only
// after activation against the limit of the level's mode, the end of course called once past
// the limit, the spawn clip event, and entry up to the creature's signal operation.
#include <cmath>

#include "../shell/child_stop.h"
#include "creature_fixture.h"
#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_states_layout.h"
#include "protos.h"

using namespace ctest;
using btest::journal;

namespace {

using Lines = std::vector<std::string>;

u32 root_state(CreatureFixture& fx) {
    const u32 st = beh::alloc_state(sizeof(CreatureRootState), sp());
    f_0014c2c4(st, fx.machine, 0, 0, sp());
    return st;
}
CreatureRootState& R(u32 st) { return ref<CreatureRootState>(st); }

// A level mode object answering a mode number.
struct Mode {
    static inline s32 number = 0;
    static u64 query(u32, u32, u32, u32, u32) { return ret(u32(number)); }
    u32 table[16] = {};
    u32 object[2] = {};
    explicit Mode(CreatureFixture& fx, s32 n) {
        number = n;
        for (u32& w : table) w = ktest::stub_of("ctest_mode_other", query);
        table[LEVEL_MODE_NUMBER_SLOT] = ktest::stub_of("ctest_mode_number", query);
        object[0] = gaddr(table);
        ref<GameWorld>(fx.world).levelMode.ptr.obj = gaddr(object);
    }
};

TEST(CreatureRootState, ActivationSetsUpTheBodyOnce) {
    for (bool special : {false, true}) {
        SCOPED_TRACE(special);
        CreatureFixture fx;
        Words w;
        w.setf(261, -7.5f);
        w.setf(268, 3.25f);
        w.setf(269, 2.0f);  // clamped to 1 by the body
        w.setf(270, 0.25f);
        if (special) ref<GameWorld>(fx.world).stateMask |= 1;
        const cphys::V3 gravity_before = cphys::gravity(fx.body);
        const u32 st = root_state(fx);
        journal().clear();
        vcall(st, ROOT_STATE_ACTIVATE_SLOT, 0, 0, 0, sp());
        EXPECT_EQ(R(st).activated, 1);
        EXPECT_FLOAT_EQ(cphys::linear_damping(fx.body), 1.0f);
        EXPECT_FLOAT_EQ(cphys::angular_damping(fx.body), 0.25f);
        EXPECT_FLOAT_EQ(cphys::deactivation_time(fx.body), 3.25f);
        EXPECT_EQ(journal(), (Lines{"owner.velocity(0,0,0,0)"}));
        if (special) {
            EXPECT_EQ(cphys::gravity(fx.body), gravity_before);
        } else {
            EXPECT_EQ(cphys::gravity(fx.body), (cphys::V3{0.0f, -7.5f, 0.0f}));
        }
        // A second activation changes nothing.
        cphys::set_damping(fx.body, 0.5f, 0.5f);
        journal().clear();
        vcall(st, ROOT_STATE_ACTIVATE_SLOT, 0, 0, 0, sp());
        EXPECT_TRUE(journal().empty());
        EXPECT_FLOAT_EQ(cphys::linear_damping(fx.body), 0.5f);
        beh::destroy_state(st, sp());
    }
}

TEST(CreatureRootState, LifetimeCountsOnlyAfterActivationAgainstTheModesLimit) {
    struct Case {
        s32 mode;
        std::vector<s32> steps;
        size_t ends_after;  // the step after which the course ends; steps.size() for never
    };
    // Word 266 = 1000, word 267 = 300.
    const Case cases[] = {
        {0, {400, 600}, 2},        // exactly at the limit: not yet
        {0, {400, 600, 1}, 2},     // one past: ended
        {0, {999, 2, 50, 50}, 1},  // ended once, not again on the later frames
        {3, {300, 1}, 1},          // mode 3 uses the second limit
        {2, {300, 1, 700}, 2},     // other modes the first
        {-1, {1001}, 0},           // no mode object: the first limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CreatureFixture fx;
        Words w;
        w.set(266, 1000);
        w.set(267, 300);
        std::unique_ptr<Mode> mode;
        if (c.mode >= 0) mode = std::make_unique<Mode>(fx, c.mode);
        const u32 st = root_state(fx);
        // Before activation: the owner's step, no lifetime.
        journal().clear();
        vcall(st, StateSlot::Update, 5000, 1, 0, sp());
        EXPECT_EQ(journal(), (Lines{"owner.step(5000,1)"}));
        EXPECT_EQ(R(st).lifetime, 0);
        vcall(st, ROOT_STATE_ACTIVATE_SLOT, 0, 0, 0, sp());
        size_t ended_at = c.steps.size();
        int ends = 0;
        for (size_t i = 0; i < c.steps.size(); i++) {
            journal().clear();
            vcall(st, StateSlot::Update, u32(c.steps[i]), 1, 0, sp());
            for (const std::string& l : journal()) {
                EXPECT_EQ(l, "owner.end");  // no default step once activated
                if (ended_at == c.steps.size()) ended_at = i;
                ends++;
            }
        }
        EXPECT_EQ(ended_at, c.ends_after);
        EXPECT_EQ(ends, c.ends_after == c.steps.size() ? 0 : 1);
        beh::destroy_state(st, sp());
    }
}

TEST(CreatureRootState, NameAndUnknownClipEventsChangeNothing) {
    CreatureFixture fx;
    const u32 st = root_state(fx);
    WString n{};
    beh::state_name(st, n, sp());
    EXPECT_EQ(btest::units(n), std::u16string(cnames::kRootState));
    cu::wstr_free(n, sp());
    // Listeners registered by hand (entry stops at the creature's signal operation).
    f_0015fef0(st, 0, 0, 0, sp());
    journal().clear();
    EXPECT_EQ(fx.clip_event(u"spawn_"), 0u);
    EXPECT_EQ(fx.clip_event(u"spaw"), 0u);
    EXPECT_TRUE(journal().empty());
    beh::destroy_state(st, sp());
}

// The spawn event ends the creature through the small creature's burst, which removes it from
// the world.
TEST(CreatureRootState, SpawnEventPlaysItsSoundsAndEndsTheCreature) {
    const auto r = childstop::run([] {
        static CreatureFixture* fx = new CreatureFixture;
        static int removed = 0;
        fx->owner_table[EntitySlot::Remove] =
            ktest::stub_of("ctest_remove", [](u32, u32, u32, u32, u32) -> u64 {
                removed++;
                return ret(0);
            });
        cu::wstr_empty(ref<Entity>(fx->target).soundName, sp());  // as the entity constructor leaves it
        const u32 st = root_state(*fx);
        f_0015fef0(st, 0, 0, 0, sp());
        childstop::report_fn() = [] {
            std::printf("target sound=%s removed=%d\n",
                        btest::narrow(btest::units(ref<Entity>(fx->target).soundName)).c_str(), removed);
        };
        fx->clip_event(cnames::kRootSpawnEvent);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("target sound=creature_spawn_target removed=1"), std::string::npos) << r.out;
}

TEST(CreatureRootState, EntryPlaysTheIdleClipAtTheOwnersRateBeforeSignalling) {
    const auto r = childstop::run([] {
        static CreatureFixture* fx = new CreatureFixture;
        fx->animate({btest::Fixture::clip("idle", 0, 10, true), btest::Fixture::clip("walk", 0, 10)});
        fx->player.play(u"walk");
        static u32 st = root_state(*fx);
        childstop::report_fn() = [] {
            const auto filter = cphys::filter(fx->body);
            std::printf("clip=%s speed=%g listener=%d signal=%u group=%d mask=%d\n",
                        btest::narrow(fx->player.current()).c_str(), fx->player.p.speed,
                        fx->player.p.endListener == st ? 1 : 0,
                        ref<Creature>(fx->owner).voiceRequests & SIGNAL_ROOT_ENTERED, filter[0], filter[1]);
        };
        vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    });
    EXPECT_EQ(r.status, 0) << r.err;
    // The body is registered again as a creature's: its own group, and the groups it meets.
    EXPECT_NE(r.out.find("clip=idle speed=1.5 listener=1 signal=64 group=512 mask=48183"), std::string::npos)
        << r.out;
}

}  // namespace
