// The root of creature types 27 and 28 in a physical scene: what each (popped name, kind) leads
// to, with the distance test against the attack range; the pause while the target cannot be
// attacked; the attack by the parts left and the random draw (detonation, heavy or plain strike,
// nothing); the chase and roam forms by part 1; and the reaction's clip.
#include <cstring>

#include "behaviour_scene.h"
#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_states_layout.h"

using namespace btest;

namespace {

// Tuning word n of the shared record, restored after each test.
struct Tuning {
    // Pairs of word number and previous bits, one pair for each set call, so a word that is set
    // twice appears twice.
    std::vector<std::pair<u32, u32>> saved;
    u32 record() { return lo32(f_0022f7b8(0, 0, 0, 0, sp())); }
    // Saves the old bits before writing. The record is read as u32 words, so the float goes in as
    // its bit pattern, at byte offset 4 * n.
    void set(u32 n, float v) {
        u32& w = ref<u32>(record() + 4 * n);
        saved.push_back({n, w});
        w = fbits(v);
    }
    // Restores backwards because a word may be set more than once. Word 428 is set to 0 by the Hub
    // and again by the attack test; undoing the newest entry first makes the original value the
    // last one written, where forward order would leave 0.
    ~Tuning() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            ref<u32>(record() + 4 * it->first) = it->second;
    }
};

// Holds the hub state beside its machine without pushing it, so requests stay in its pending
// record, where the tests read them. The state therefore belongs to this struct. The tuning is
// declared after the scene and so is restored before the scene goes away.
struct Hub {
    Scene s;
    Tuning t;
    // Static because the stubs are plain functions that get no Hub pointer. The constructor resets
    // both values, so a test that changes attackable must do so after building its Hub.
    static inline u32 parts = 0;  // bit i: part i present
    static inline bool attackable = true;
    // The part number arrives as the second argument. With parts = 0x0A, parts 1 and 3 answer 1
    // and the others 0.
    static u64 part(u32, u32 i, u32, u32, u32) { return ret((parts >> i) & 1); }
    static u64 can_attack(u32, u32, u32, u32, u32) { return ret(attackable ? 1 : 0); }
    u32 st = 0;
    explicit Hub(u32 part_bits = 0x2) {
        parts = part_bits;
        attackable = true;
        s.owner_table[BehaviourEntitySlot::TestPartIndex] = ktest::stub_of("hub27_part", part);
        s.owner_table[BehaviourEntitySlot::IsAttackable] = ktest::stub_of("hub27_attackable", can_attack);
        s.make_turn = [this](const float*) { return s.state("Turn"); };
        t.set(423, 4.0f);  // attack range (squared)
        t.set(428, 0.0f);  // heavy chance: never
        // The values differ between related words, so an action that read the wrong one would
        // show: 1.5 and 1.0 are the whole and damaged speeds, 3.0 the run speed, 2.0 the turn
        // rate.
        t.set(406, 1.5f), t.set(407, 1.0f), t.set(408, 3.0f), t.set(409, 2.0f);
        t.set(422, 1.25f), t.set(424, 0.5f), t.set(429, 2.5f), t.set(431, 0.75f);
        t.set(432, 10.0f), t.set(433, 20.0f), t.set(435, 11.0f), t.set(436, 21.0f);
        st = beh::alloc_state(sizeof(AttackChoiceState27), sp());
        f_001470d4(st, s.machine, 0, 0, sp());
    }
    // A requested state that was never pushed has no other owner here, so it is destroyed along
    // with the hub.
    ~Hub() {
        drop_pending();
        beh::destroy_state(st, sp());
    }
    // Zeroing the handle keeps the destructor from destroying the same state twice. The kind and
    // name of the request stay as they were.
    void drop_pending() {
        if (beh::S(st).pending.state) beh::destroy_state(beh::S(st).pending.state, sp());
        beh::S(st).pending.state = 0;
    }
    // Calls the hub's resume slot directly with a made-up popped name and kind; no state is really
    // popped from the machine.
    void resume(const char16_t* popped, s32 kind) {
        cu::LocalText name(popped, sp());
        vcall(st, StateSlot::Resume, gaddr(&name.s), u32(kind), 0, sp());
    }
    s32 kind() { return beh::S(st).pending.kind; }
    std::u16string request() { return units(beh::S(st).pending.name); }
    u32 next() { return beh::S(st).pending.state; }
};

// The name is copied out before the WString is freed, so the caller owns nothing that needs
// releasing.
std::u16string name_of(u32 st) {
    WString n{};
    beh::state_name(st, n, sp());
    const std::u16string out = units(n);
    cu::wstr_free(n, sp());
    return out;
}

TEST(AttackChoiceState27, ResumeByPoppedNameKindAndDistance) {
    const s32 pop = TransitionKind::Pop, alt = TransitionKind::PopAlternate;
    struct Case {
        const char16_t* popped;
        s32 kind;
        float target_z;  // the target's distance (range: squared 4)
        u8 last_turn;
        const char16_t* request;
        u8 turn_flag;  // afterwards
    };
    const char16_t* unhandled = bnames::kUnhandledRequest;
    // Distances compare squared: z = 1.5 gives 2.25, below 4, so the hub attacks, while z = 2
    // gives 4 and it chases. Some rows ignore the distance: a turn popped with the alternate kind
    // attacks even at z = 5, unless lastTurnFlag is set, when it faces the target and keeps the
    // flag.
    const Case cases[] = {
        {cnames::kFaceTargetClipState, pop, 5, 1, anames::kChoice27Turn, 0},
        {bnames::kTurnToPointState, pop, 1, 0, anames::kChoice27Chase, 0},
        {bnames::kAttackState, pop, 1, 0, anames::kChoice27Chase, 0},
        {bnames::kBaseState, pop, 1.5f, 0, anames::kChoice27Attack, 0},
        {bnames::kBaseState, pop, 2, 0, anames::kChoice27Chase, 0},  // exactly at the range: approach
        {bnames::kRoamState, pop, 1, 0, anames::kChoice27Attack, 0},
        {bnames::kUnhandledResumeState, pop, 5, 0, anames::kChoice27Chase, 0},
        {bnames::kBaseState, alt, 5, 0, anames::kChoice27Roam, 0},
        {bnames::kAttackState, alt, 5, 0, anames::kChoice27Turn, 1},
        {bnames::kTurnToPointState, alt, 5, 0, anames::kChoice27Attack, 0},
        {bnames::kTurnToPointState, alt, 5, 1, anames::kChoice27Facing, 1},
        {bnames::kRoamState, alt, 5, 0, anames::kChoice27Facing, 0},
        {cnames::kFaceTargetClipState, alt, 5, 0, unhandled, 0},
        {bnames::kRoamState, TransitionKind::Replace, 5, 0, unhandled, 0},
        {u"Other", pop, 5, 0, unhandled, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.popped) + " " + std::to_string(c.kind) + " z=" + std::to_string(c.target_z));
        Hub h;
        h.s.place(h.s.target, 0, 0, c.target_z);
        ref<AttackChoiceState27>(h.st).lastTurnFlag = c.last_turn;
        h.resume(c.popped, c.kind);
        // Unhandled combinations are pushes too, with a state of their own, so these checks hold
        // for each row.
        EXPECT_EQ(h.kind(), TransitionKind::Push);
        EXPECT_EQ(h.request(), c.request);
        EXPECT_NE(h.next(), 0u);
        EXPECT_EQ(ref<AttackChoiceState27>(h.st).lastTurnFlag, c.turn_flag);
    }
}

// While the target cannot be attacked (or is missing) the hub only pauses, for 65535 ms.
TEST(AttackChoiceState27, PausesWhileTheTargetCannotBeAttacked) {
    for (bool missing : {false, true}) {
        SCOPED_TRACE(missing);
        Hub h;
        Hub::attackable = false;
        if (missing) ref<GameWorld>(h.s.world).target.ptr.obj = 0;
        // The same name and kind lead to a chase in the table above, so the pause here comes from
        // the target alone.
        h.resume(bnames::kTurnToPointState, TransitionKind::Pop);
        EXPECT_EQ(h.request(), anames::kChoice27Facing);
        ASSERT_NE(h.next(), 0u);
        EXPECT_EQ(ref<FaceTargetClipState>(h.next()).duration, 65535u);
        EXPECT_FLOAT_EQ(ref<FaceTargetClipState>(h.next()).turnRate, 2.0f);
    }
}

// The attack by the parts left and the draw: part 3 detonates (a variant by part 1), without
// parts 1 and 3 nothing; otherwise heavy (reach and cone) below the chance, plain (bone 2) else.
TEST(AttackChoiceState27, AttackByPartsAndDraw) {
    struct Case {
        u32 parts;
        float chance;
        const char16_t* request;  // null: nothing requested
        const char16_t* state;
        float reach, damage;
        s32 bone;
    };
    // The part masks read as bits: 0x0A is parts 1 and 3, 0x08 only part 3, 0x02 only part 1. A
    // chance of 2 is above any probability draw and forces the heavy strike; with 0 no draw is
    // below it, which leaves the plain one.
    const Case cases[] = {
        {0x0A, 0, anames::kChoice27Detonate, bnames::kDetonatingAttackState, 0, 0, 0},
        {0x08, 2, anames::kChoice27DetonateDamaged, bnames::kDetonatingAttackState, 0, 0, 0},
        {0x00, 2, nullptr, nullptr, 0, 0, 0},
        {0x02, 2, anames::kChoice27HeavyAttack, bnames::kAttackState, 2.5f, 20, -1},
        {0x02, 0, anames::kChoice27Attack, bnames::kAttackState, 1.25f, 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.parts) + " " + std::to_string(c.chance));
        Hub h(c.parts);
        h.t.set(428, c.chance);
        // Asks for the attack directly, so neither a popped name nor the distance plays a part in
        // the choice.
        f_00147b64(h.st, 0, 0, 0, sp());
        if (!c.request) {
            EXPECT_EQ(h.kind(), TransitionKind::None);
            continue;
        }
        EXPECT_EQ(h.request(), c.request);
        ASSERT_NE(h.next(), 0u);
        EXPECT_EQ(name_of(h.next()), c.state);
        // The detonating state is not read through the AttackState layout; its reach, damage and
        // bone columns are only fillers.
        if (std::u16string(c.state) != bnames::kAttackState) continue;
        const AttackState& a = ref<AttackState>(h.next());
        EXPECT_FLOAT_EQ(a.reach, c.reach);
        EXPECT_FLOAT_EQ(a.damage, c.damage);
        EXPECT_EQ(a.limbProbes[0].bone, c.bone);
    }
}

// The chase and the roam are slower without part 1 (the chase then has one speed); neither has
// a time limit.
TEST(AttackChoiceState27, ChaseAndRoamByPartOne) {
    for (u32 parts : {0x2u, 0x0u}) {
        SCOPED_TRACE(parts);
        const bool whole = parts != 0;
        Hub h(parts);
        f_00147870(h.st, 0, 0, 0, sp());
        EXPECT_EQ(h.request(), whole ? anames::kChoice27Chase : anames::kChoice27ChaseDamaged);
        const ChaseState& c = ref<ChaseState>(h.next());
        EXPECT_EQ(c.twoSpeed, whole ? 1 : 0);
        EXPECT_FLOAT_EQ(c.walkSpeed, whole ? 1.5f : 1.0f);
        // Checked only for the whole creature, since a chase with one speed has no run speed to
        // compare.
        if (whole) EXPECT_FLOAT_EQ(c.runSpeed, 3.0f);
        EXPECT_FLOAT_EQ(c.turnRate, 2.0f);
        EXPECT_LE(c.timeLimit, 0);
        // The chase must be released before the roam request takes its place in the pending
        // record, or nothing would destroy it.
        h.drop_pending();
        f_00147600(h.st, 0, 0, 0, sp());
        EXPECT_EQ(h.request(), whole ? anames::kChoice27Roam : anames::kChoice27RoamDamaged);
        const RoamState& r = ref<RoamState>(h.next());
        EXPECT_FLOAT_EQ(r.speed, whole ? 1.5f : 1.0f);
        EXPECT_FLOAT_EQ(r.turnRate, 2.0f);
        EXPECT_GT(r.radius, 0.0f);
    }
}

TEST(AttackChoiceState27, EnterPausesForOneMillisecond) {
    Hub h;
    vcall(h.st, StateSlot::Enter, 0, 0, 0, sp());
    EXPECT_EQ(h.request(), anames::kChoice27Facing);
    // One millisecond, against the 65535 of the pause for a target that cannot be attacked, though
    // both use the same request name.
    EXPECT_EQ(ref<FaceTargetClipState>(h.next()).duration, 1u);
    EXPECT_EQ(name_of(h.st), anames::kAttackChoiceState27);
}

// The reaction's clip: the damaged one without part 1 whatever the hit; else by type and side.
TEST(AttackChoiceState27, ReactionClipByPartAndHit) {
    struct Case {
        u32 parts;
        u32 type_is_one;
        s32 direction;
        const char16_t* clip;
    };
    // Directions 1, 3 and 2 give the front, back and side clips, but only for a hit of type one
    // with part 1 present.
    const Case cases[] = {
        {0x0, 1, 1, u"react27_damaged"}, {0x0, 0, 3, u"react27_damaged"}, {0x2, 0, 1, u"react27_hit"},
        {0x2, 1, 1, u"react27_front"},   {0x2, 1, 3, u"react27_back"},    {0x2, 1, 2, u"react27_side"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.parts) + " " + std::to_string(c.type_is_one) + " " +
                     std::to_string(c.direction));
        Hub h(c.parts);
        h.s.animate({Fixture::clip("react27_damaged", 0, 10), Fixture::clip("react27_hit", 0, 10),
                     Fixture::clip("react27_front", 0, 10), Fixture::clip("react27_back", 0, 10),
                     Fixture::clip("react27_side", 0, 10), Fixture::clip("idle", 0, 10)});
        // Starts from a clip that no row expects, so the check below cannot pass unless the
        // reaction changed it.
        h.s.player.play(u"idle");
        const u32 st = beh::alloc_state(sizeof(CueState), sp());
        // The fifth argument goes on the stack; 7 is just a recognisable value that must arrive in
        // the field named third.
        f_00146d68(st, h.s.machine, c.type_is_one, u32(c.direction), StackArgs(sp(), {7}).sp);
        EXPECT_EQ(ref<CueState>(st).third, 7u);
        vcall(st, StateSlot::Enter, 0, 0, 0, sp());
        EXPECT_EQ(units(h.s.player.p.currentClip), c.clip);
        EXPECT_EQ(name_of(st), anames::kReactionState27);
        // Never pushed, so the test destroys it itself, while the Hub that holds its machine is
        // still alive.
        beh::destroy_state(st, sp());
    }
}

}  // namespace
