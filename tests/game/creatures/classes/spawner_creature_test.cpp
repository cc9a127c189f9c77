// The spawner creature (types 31 and 32): its answers and part queries, its gates, the spawning
// step's timer, limit and pause, the hit pre-filter, the paths that continue into the group
// counter and the type-33 creature, and the root states its set-up and alert push.
#include <cmath>
#include <cstring>

#include "creature_fixture.h"
#include "game/behaviour/behaviour_support.h"
#include "game/behaviour/creature_states_layout.h"
#include "game/creatures/types_b_layout.h"
#include "test_support.h"

// Each test makes a CreatureWorld, builds a spawner with chosen part healths, and calls it either
// through its vtable with vcall or directly through an f_ function. Results are read from the
// creature's own memory through the F overlay. A test that lends the spawner a local group record
// must clear the group field before destroy, because the destructor writes into the record it
// finds there. Tests that bring in real creatures or states run in a child process, which prints
// what it saw for the parent to compare.
extern uint32_t vt_SpawnerCreature[];

namespace {

using namespace crtest;

// Only the low byte of the result carries the answer, so 0x100 reads as no.
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }
u32 word(u32 self, u32 slot) { return lo32(vcall(self, slot, 0, 0, 0, sp())); }
// The index counts 4-byte words from the start of the tuning table: word 453 lies at byte 1812.
// The same word may be read as an integer or, through tuning_float, by its bits as a float.
u32 tuning_word(u32 index) { return ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * index); }
float tuning_float(u32 index) { return asf(tuning_word(index)); }

// An overlay on the 24 bytes that follow the Creature part, so order and widths must match what
// the tested code uses: group at 0, paused at 4, spawning at 5, count at 8, limit at 12, timer at
// 16, node at 20.
struct Fields {
    u32 group;
    u8 paused, spawning, pad[2];
    u32 count, limit, timer, node;
};
Fields& F(u32 c) { return ref<Fields>(c + sizeof(Creature)); }

// A spawner of the type: built by the class constructor with the boss's type (no preset state,
// whose class belongs to the behaviour layer), then given its type.
u32 spawner(CreatureWorld& w, u32 type, std::vector<float> health = {10, 10, 10, 10, 10}) {
    // The block must hold the Creature part and the Fields behind it.
    const u32 c = cu::global_new(460, sp());
    f_0016efe4(c, w.world_addr(), 24, 0, sp());
    ref<Entity>(c).typeId = type;
    ref<Entity>(c).vtable = w.class_table(vt_SpawnerCreature);
    std::vector<std::array<float, 3>> parts;
    // The position in the list is the part's index, and a health of 0 makes that part gone: {10,
    // 10, 0, 10, 10} is a spawner without part 2.
    for (float h : health) parts.push_back({h, 0, 0});
    w.give_rig(c, parts);
    return c;
}
void destroy(u32 c) { vcall(c, EntitySlot::DeletingDestructor, 0, 0, 0, sp()); }
std::string state_name(u32 st) {
    WString n{};
    beh::state_name(st, n, sp());
    // Copied before wstr_free releases the buffer; each UTF-16 unit is narrowed to one char, which
    // is enough for plain ASCII class names.
    const std::string out(ptr<char16_t>(n.begin), ptr<char16_t>(n.begin) + wstring_length(n));
    cu::wstr_free(n, sp());
    return out;
}

TEST(SpawnerCreature, ConstructionAndAnswers) {
    CreatureWorld w;
    const u32 a = spawner(w, 31), b = spawner(w, 32);
    EXPECT_EQ(F(a).group, 0u);
    EXPECT_EQ(F(a).timer, 10000u);
    EXPECT_EQ(F(a).limit, tuning_word(453));
    EXPECT_FALSE(F(a).spawning || F(a).paused);
    for (auto [id, expected] : std::vector<std::pair<u32, bool>>{{CREATURE31_CLASS_ID, true},
                                                                 {CREATURE_CLASS_ID, true},
                                                                 {ENTITY_CLASS_ID, true},
                                                                 {ANCHORED_CLASS_ID, false}})
        EXPECT_EQ(yes(vcall(a, EntitySlot::IsA, id, 0, 0, sp())), expected) << id;
    EXPECT_FALSE(yes(vcall(a, CreatureEntitySlot::IsVariant, 0, 0, 0, sp())));
    EXPECT_TRUE(yes(vcall(b, CreatureEntitySlot::IsVariant, 0, 0, 0, sp())));
    EXPECT_EQ(word(a, EntitySlot::KindCode), 31u);
    EXPECT_EQ(word(a, CreatureSlot::StatisticsKind), 5u);
    // Type 31 reads the first word of each pair and type 32 the one after it.
    EXPECT_EQ(word(a, CreatureQuerySlot::TuningPairA), tuning_word(615));
    EXPECT_EQ(word(b, CreatureQuerySlot::TuningPairA), tuning_word(616));
    EXPECT_EQ(word(a, CreatureQuerySlot::TuningPairB), tuning_word(625));
    EXPECT_EQ(word(b, CreatureQuerySlot::TuningPairB), tuning_word(626));
    EXPECT_EQ(asf(word(a, CreatureQuerySlot::BodySize)), tuning_float(445));
    destroy(a);
    destroy(b);
}

TEST(SpawnerCreature, TheMoveNameFollowsPartsTwoAndFour) {
    CreatureWorld w;
    auto name = [&](u32 c) {
        WString out{};
        // The string comes back through a pointer passed ahead of the creature, so the slot is
        // fetched from the vtable by hand; vcall takes the creature as its first argument.
        call_ind(ref<u32>(ref<u32>(c) + 4 * CreatureSlot::GetMoveClipName), gaddr(&out), c, 0, 0, sp());
        std::u16string s = camtest::units(out);
        cu::wstr_free(out, sp());
        return s;
    };
    const u32 whole = spawner(w, 31), hurt = spawner(w, 31, {10, 10, 0, 10, 10});
    EXPECT_NE(name(whole), name(hurt));
    destroy(whole);
    destroy(hurt);
}

TEST(SpawnerCreature, PartQueriesAndGates) {
    struct Case {
        std::vector<float> health;
        bool two_or_four_gone, one_gone, three_gone, one_and_three_gone, two_and_four, gate;
    };
    // The rows fit a gate that needs part 0 and at least one of parts 1 and 3. In the third row
    // parts 1 and 2 are gone, yet part 3 keeps the gate open; in the second both 1 and 3 are gone
    // and it closes.
    const Case cases[] = {
        {{10, 10, 10, 10, 10}, false, false, false, false, true, true},
        {{10, 0, 10, 0, 10}, false, true, true, true, true, false},  // no side limb: closed
        {{10, 0, 0, 10, 10}, true, true, false, false, false, true},
        {{0, 10, 10, 10, 10}, false, false, false, false, true, false},  // part 0 gone
        {{10, 10, 10, 10, 0}, true, false, false, false, false, true},
    };
    CreatureWorld w;
    for (const Case& k : cases) {
        const u32 c = spawner(w, 31, k.health);
        EXPECT_EQ(yes(f_0016eb04(c, 0, 0, 0, sp())), k.two_or_four_gone);
        EXPECT_EQ(yes(f_0016eb50(c, 0, 0, 0, sp())), k.one_gone);
        EXPECT_EQ(yes(f_0016eb74(c, 0, 0, 0, sp())), k.three_gone);
        EXPECT_EQ(yes(f_0016eb98(c, 0, 0, 0, sp())), k.one_and_three_gone);
        EXPECT_EQ(yes(f_0016f0b0(c, 0, 0, 0, sp())), k.two_and_four);
        EXPECT_EQ(yes(f_001702ec(c, 0, 0, 0, sp())), k.gate);
        destroy(c);
    }
}

int g_gate_asked = 0;
// Always answers yes, so a no from the second gate must be its own decision.
u64 counting_gate(u32, u32, u32, u32, u32) {
    g_gate_asked++;
    return ret(1);
}

TEST(SpawnerCreature, TheSecondGateAsksTheFirstOnlyForADamagedLivingCreature) {
    CreatureWorld w;
    const u32 whole = spawner(w, 31), hurt = spawner(w, 31, {10, 10, 0, 10, 10});
    for (u32 c : {whole, hurt})
        ptr<u32>(ref<u32>(c))[CreatureSlot::AttackGateA] = ktest::stub_of("gate", counting_gate);
    // The counter is global and keeps its value between runs, so it starts afresh here.
    g_gate_asked = 0;
    EXPECT_FALSE(yes(f_00170368(whole, 0, 0, 0, sp())));
    EXPECT_EQ(g_gate_asked, 0) << "both parts intact: the first gate is not asked";
    EXPECT_TRUE(yes(f_00170368(hurt, 0, 0, 0, sp())));
    EXPECT_EQ(g_gate_asked, 1);
    // The count staying at 1 afterwards shows that a dead creature is turned away before the first
    // gate is asked.
    answers().alive = 0;
    EXPECT_FALSE(yes(f_00170368(hurt, 0, 0, 0, sp())));
    EXPECT_EQ(g_gate_asked, 1);
    destroy(whole);
    destroy(hurt);
}

TEST(SpawnerCreature, TheSpawningStepWaitsForItsIntervalPausesAndClosesTheGroupAtTheLimit) {
    CreatureWorld w;
    const u32 c = spawner(w, 31);
    // Stands in for the group record; byte 10 is the closed mark.
    u8 group[12] = {};
    const float interval = tuning_float(451);
    // Had the timer run, it would read 15000.
    f_0016ed04(c, 5000, 0, 0, sp());
    EXPECT_EQ(F(c).timer, 10000u) << "not spawning: the timer does not run";
    F(c).spawning = 1;
    F(c).group = gaddr(group);
    F(c).paused = 1;
    F(c).limit = 2;
    F(c).timer = 0;
    // The largest whole step that does not pass the interval. With an interval of 1500, a step of
    // 1500 does nothing and one more unit, 1501, passes it. The test against 1 also keeps a
    // negative float from being converted to unsigned, which is undefined.
    const u32 below = interval >= 1.0f ? u32(interval) : 0;
    f_0016ed04(c, below, 0, 0, sp());
    EXPECT_EQ(F(c).count, 0u) << "at the interval itself nothing happens";
    f_0016ed04(c, 1, 0, 0, sp());
    EXPECT_EQ(F(c).count, 1u) << "a paused step counts";
    EXPECT_EQ(F(c).timer, 0u);
    f_0016ed04(c, below + 1, 0, 0, sp());
    EXPECT_EQ(F(c).count, 2u);
    EXPECT_EQ(group[10], 0) << "not closed before the step that finds the limit";
    // The limit is looked at only once the interval has passed, and before counting. A limit of 2
    // therefore takes three full intervals: two that count and a third that closes the group.
    f_0016ed04(c, below + 1, 0, 0, sp());
    EXPECT_EQ(F(c).count, 2u);
    EXPECT_EQ(group[10], 1) << "closed at the limit";
    EXPECT_EQ(F(c).timer, below + 1) << "the timer is not reset at the limit";
    // The record is a local array, so it is detached before the destructor can write to it.
    F(c).group = 0;
    // A limit of 0 closes at the first step after the interval.
    const u32 d = spawner(w, 32);
    u8 other[12] = {};
    F(d).spawning = 1;
    F(d).group = gaddr(other);
    F(d).limit = 0;
    // The timer still holds the constructor's 10000, so a step of 1 gives 10001. This relies on
    // tuning word 451 being below that.
    f_0016ed04(d, 1, 0, 0, sp());
    EXPECT_EQ(other[10], 1);
    F(d).group = 0;
    destroy(c);
    destroy(d);
}

TEST(SpawnerCreature, AStepThatSpawnsBringsATypeThirtyThreeCreatureIntoTheWorld) {
    // The new creature is built, set up and landing, in the world's entity list; the step counts it.
    const cvtest::RunResult r = cvtest::run_in_child([] {
        CreatureWorld w;
        const u32 c = spawner(w, 31);
        F(c).spawning = 1;
        F(c).limit = 3;
        const ObjectVector& all = w.world().allEntities;
        // Taken before the step, so the loop below visits only entries that the step added.
        const u32 before = cu::slot_vector_size(all);
        // However far the step overshoots the interval, it makes one creature, not one for each
        // interval covered.
        f_0016ed04(c, 100000, 0, 0, sp());
        std::printf("count=%u timer=%u\n", F(c).count, F(c).timer);
        for (u32 i = before; i < cu::slot_vector_size(all); i++) {
            const u32 e = cu::slot_at(all, i).ptr.obj;
            if (!e) continue;
            const u32 m = ref<Creature>(e).behaviour;
            const u32 top = m ? lo32(f_001609f4(m, 0, 0, 0, sp())) : 0;
            std::printf("new type=%u top=%s\n", ref<Entity>(e).typeId,
                        top ? state_name(top).c_str() : "none");
        }
        // Buffered output has to be written out before the child ends, or the parent may not
        // receive it.
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "count=1 timer=0\nnew type=33 top=LandingState\n");
}

TEST(SpawnerCreature, StartingTheSpawningMakesTheGroupCounterOnce) {
    CreatureWorld w;
    const u32 c = spawner(w, 31);
    f_0016fbb0(c, 0, 0, 0, sp());
    ASSERT_NE(F(c).group, 0u);
    const GroupCounter& g = ref<GroupCounter>(F(c).group);
    EXPECT_EQ(g.liveCount, 0);
    EXPECT_EQ(g.ownerHolds, 1);
    EXPECT_EQ(g.closed, 0);
    // Emptying the field makes a second counter visible: only a call that makes one again could
    // leave it non-zero.
    F(c).group = 0;
    f_0016fbb0(c, 0, 0, 0, sp());
    EXPECT_EQ(F(c).group, 0u) << "already spawning: no second counter";
    destroy(c);
}

TEST(SpawnerCreature, TheDestructorHandsTheGroupToItsMembers) {
    // Members are still alive: the record stays, closed and no longer held by the spawner.
    CreatureWorld w;
    const u32 c = spawner(w, 31);
    static GroupCounter group{};
    // Two live members keep the destructor from disposing of the record, which is static memory
    // here and is read again after destroy.
    group.liveCount = 2;
    group.ownerHolds = 1;
    F(c).group = gaddr(&group);
    destroy(c);
    EXPECT_EQ(group.ownerHolds, 0);
    EXPECT_EQ(group.closed, 1);
    EXPECT_EQ(group.liveCount, 2);
}

TEST(SpawnerCreature, ExplosionAndPlayerHitsReachBodyOne) {
    CreatureWorld w;
    const u32 c = spawner(w, 31);
    for (s32 kind = 0; kind <= 9; kind++) {
        HitRecord h = hit(2, 1.0f, 0, kind);
        // Starts at a body other than 1, so that a rewritten index can be told from an untouched
        // one. The filter changes the record in place.
        h.body_index = 3;
        vcall(c, CreatureSlot::HitNotify, gaddr(&h), 0, 0, sp());
        EXPECT_EQ(h.body_index, kind == HIT_KIND_EXPLOSION || kind == HIT_KIND_PLAYER ? 1 : 3) << kind;
    }
    destroy(c);
}

TEST(SpawnerCreature, VoiceEventsOutsideANestOrOfOtherCodesPushNothing) {
    CreatureWorld w;
    const u32 c = spawner(w, 31);
    StateAnswers s;
    // A known state on top: if a code pushed another, the top would differ, and if it replaced
    // this one, destroyed would rise.
    const u32 state = w.push_state(c, s);
    for (u32 code : {0u, 1u, 2u, 4u}) vcall(c, CreatureEntitySlot::PlayVoiceEvent, 0, code, 0, sp());
    EXPECT_EQ(lo32(f_001609f4(ref<Creature>(c).behaviour, 0, 0, 0, sp())), state);
    EXPECT_EQ(s.destroyed, 0);
    destroy(c);
}

TEST(SpawnerCreature, CodeThreeTurnsToTheTargetAndStartsTheAlertSequence) {
    const cvtest::RunResult r = cvtest::run_in_child([] {
        CreatureWorld w;
        const u32 c = spawner(w, 31);
        ref<Entity>(c).flags |= EF_NO_BODY;
        vcall(c, CreatureEntitySlot::PlayVoiceEvent, 0, 3, 0, sp());
        const u32 top = lo32(f_001609f4(ref<Creature>(c).behaviour, 0, 0, 0, sp()));
        // Reading nextState is meaningful only if the top really is a ClipSequenceState, which the
        // name printed beside it confirms.
        std::printf("top=%s next=%s\n", state_name(top).c_str(),
                    state_name(ref<ClipSequenceState>(top).nextState).c_str());
        std::fflush(stdout);
    });
    // The sequence hands over to a new root state when it ends.
    EXPECT_EQ(r.status, 0) << r.err;
    // A search rather than an exact match, so other output from the child does not matter.
    EXPECT_NE(r.out.find("top=ClipSequenceState next=AttackChoiceState31"), std::string::npos) << r.out;
}

TEST(SpawnerCreature, TheSetUpBuildsItsBodyRigAndFilterBeforeItsRootState) {
    const cvtest::RunResult r = cvtest::run_in_child([] {
        CreatureWorld w;
        w.physics();
        const u32 c = spawner(w, 32);
        vcall(c, EntitySlot::Build, 0, 0, 0, sp());
        // Reads the first node of the machine's list, the bottom state, rather than the top, so
        // states stacked above the root do not affect the check.
        const StateMachine& m = ref<StateMachine>(ref<Creature>(c).behaviour);
        std::printf("bottom=%s\n", state_name(ref<StateNode>(m.next).state).c_str());
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("bottom=AttackChoiceState31"), std::string::npos) << r.out;
}

}  // namespace
