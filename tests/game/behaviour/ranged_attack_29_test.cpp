// The root of creature types 29 and 30 and its ranged attack in a physical scene: the root's
// choice by popped name and kind (a creature out of play always fires), the approach's
// alternating masks and excluded node, the lunge test's order of refusals; the ranged attack's
// volley check, its round of ready clip, pause and volley, its finish, and the volley's shots
// from the parts left.
#include <cstring>

#include "behaviour_scene.h"
#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_states_layout.h"
#include "game/camera/animation/animation_types.h"

using namespace btest;

namespace {

struct Tuning {
    std::vector<std::pair<u32, u32>> saved;
    static u32 record() { return lo32(f_0022f7b8(0, 0, 0, 0, sp())); }
    void set(u32 n, u32 bits) {
        u32& w = ref<u32>(record() + 4 * n);
        saved.push_back({n, w});
        w = bits;
    }
    void setf(u32 n, float v) { set(n, fbits(v)); }
    ~Tuning() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            ref<u32>(record() + 4 * it->first) = it->second;
    }
};

struct Rig {
    Scene s;
    Tuning t;
    static inline u32 parts = 0xE;  // bit i: part i present
    static u64 part(u32, u32 i, u32, u32, u32) { return ret((parts >> i) & 1); }
    Rig() {
        parts = 0xE;
        s.owner_table[BehaviourEntitySlot::TestPartIndex] = ktest::stub_of("rig29_part", part);
        s.make_turn = [this](const float*) { return s.state("Turn"); };
        s.animate({Fixture::clip("ranged_ready", 0, 50), Fixture::clip("ranged_volley", 0, 50),
                   Fixture::clip("choice29_idle", 0, 50), Fixture::clip("ranged_pause", 0, 50),
                   Fixture::clip("idle", 0, 50)});
        s.player.play(u"idle");
        s.place(s.target, 0, 0, 5);
        t.setf(351, 0.0f), t.setf(352, 0.0f);  // no lunge by chance
        t.set(345, 2);
        t.setf(326, 2.0f);
        t.setf(332, 1.0f), t.setf(333, 6.0f);
    }
    u32 machine() { return s.machine; }
};

s32 kind_of(u32 st) { return beh::S(st).pending.kind; }
std::u16string request_of(u32 st) { return units(beh::S(st).pending.name); }
std::u16string name_of(u32 st) {
    WString n{};
    beh::state_name(st, n, sp());
    const std::u16string out = units(n);
    cu::wstr_free(n, sp());
    return out;
}
void drop(u32 st) {
    if (beh::S(st).pending.state) beh::destroy_state(beh::S(st).pending.state, sp());
    beh::S(st).pending.state = 0;
}
void resume(u32 st, const char16_t* popped, s32 kind) {
    cu::LocalText name(popped, sp());
    vcall(st, StateSlot::Resume, gaddr(&name.s), u32(kind), 0, sp());
}

u32 choice(Rig& r) {
    const u32 st = beh::alloc_state(sizeof(AttackChoiceState29), sp());
    f_0015295c(st, r.machine(), 0, 0, sp());
    return st;
}
u32 ranged(Rig& r) {
    const u32 st = beh::alloc_state(sizeof(RangedAttackState), sp());
    f_00150e2c(st, r.machine(), 0, 0, sp());
    return st;
}

TEST(AttackChoiceState29, ResumeByPoppedNameAndKind) {
    const s32 pop = TransitionKind::Pop, alt = TransitionKind::PopAlternate;
    struct Case {
        bool out_of_play;
        const char16_t* popped;
        s32 kind;
        const char16_t* request;
    };
    const Case cases[] = {
        {true, u"Other", TransitionKind::Replace, anames::kChoice29Ranged},
        {true, bnames::kRoamState, alt, anames::kChoice29Ranged},
        {false, cnames::kFollowPathState, pop, anames::kChoice29Ranged},  // no lunge: ranged
        {false, bnames::kBaseState, pop, anames::kChoice29Ranged},
        {false, anames::kRangedAttackState, pop, anames::kChoice29Chase},  // approach: no node
        {false, anames::kRangedAttackState, alt, anames::kChoice29Pause},
        {false, anames::kLungeState, alt, anames::kChoice29Pause},
        {false, cnames::kFollowPathState, alt, anames::kChoice29Ranged},
        {false, bnames::kBaseState, alt, anames::kChoice29Chase},
        {false, u"Other", TransitionKind::Replace, bnames::kUnhandledRequest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.popped) + " " + std::to_string(c.kind) + (c.out_of_play ? " out" : ""));
        Rig r;
        ref<u8>(r.s.owner + CREATURE_INACTIVE) = c.out_of_play;
        const u32 st = choice(r);
        resume(st, c.popped, c.kind);
        EXPECT_EQ(kind_of(st), TransitionKind::Push);
        EXPECT_EQ(request_of(st), c.request);
        EXPECT_NE(beh::S(st).pending.state, 0u);
        drop(st);
        beh::destroy_state(st, sp());
    }
}

TEST(AttackChoiceState29, EnterPausesForOneMillisecond) {
    Rig r;
    const u32 st = choice(r);
    vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    EXPECT_EQ(request_of(st), anames::kChoice29Pause);
    EXPECT_EQ(ref<FaceTargetClipState>(beh::S(st).pending.state).duration, 1u);
    EXPECT_EQ(name_of(st), anames::kAttackChoiceState29);
    drop(st);
    beh::destroy_state(st, sp());
}

// Two approaches in a row never take the same node; the toggle alternates.
TEST(AttackChoiceState29, ApproachesExcludeTheLastNodeAndAlternateTheMask) {
    Rig r;
    const u32 a = r.s.node(0, 0, 3), b = r.s.node(1, 0, 3.5f);
    const u32 st = choice(r);
    std::vector<u32> picked;
    std::vector<u8> toggles;
    for (int i = 0; i < 3; i++) {
        f_00152f1c(st, 0, 0, 0, sp());
        picked.push_back(ref<AttackChoiceState29>(st).lastApproachNode);
        toggles.push_back(ref<AttackChoiceState29>(st).approachToggle);
        if (picked.back()) {
            EXPECT_EQ(request_of(st), anames::kChoice29Approach);
            EXPECT_EQ(ref<FollowPathState>(beh::S(st).pending.state).goalNode, picked.back());
        }
        drop(st);
    }
    EXPECT_EQ(toggles, (std::vector<u8>{0, 1, 0}));
    ASSERT_NE(picked[0], 0u);
    EXPECT_NE(picked[1], picked[0]);
    EXPECT_NE(picked[2], picked[1]);
    EXPECT_TRUE((picked[0] == a || picked[0] == b));
    beh::destroy_state(st, sp());
}

// The lunge test refuses at its first failing step, requesting nothing.
TEST(AttackChoiceState29, LungeRefusals) {
    struct Case {
        const char* what;
        float chance, reach, target_z;
        bool tilted;
    };
    const Case cases[] = {
        {"draw", 0.0f, 10, 2, false},
        {"reach", 2.0f, 1, 2, false},
        {"up axes", 2.0f, 10, 2, true},
        {"the target refuses", 2.0f, 10, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.t.setf(351, c.chance);
        r.t.setf(353, c.reach);
        r.s.place(r.s.target, 0, 0, c.target_z);
        if (c.tilted) scenephys::rotate(r.s.body_of(r.s.target), 1, 0, 0, 1.5708f);
        const u32 st = choice(r);
        EXPECT_EQ(lo32(f_00153110(st, 0, 0, 0, sp())) & 0xFF, 0u);
        EXPECT_EQ(kind_of(st), TransitionKind::None);
        beh::destroy_state(st, sp());
    }
}

// The volley check: below the limit, the target strictly in front and in sight.
TEST(RangedAttackState, VolleyCheck) {
    struct Case {
        const char* what;
        s32 limit, count;
        float x, z;
        bool wall, fires;
    };
    const Case cases[] = {
        {"in front", 2, 0, 0, 5, false, true}, {"limit reached", 2, 2, 0, 5, false, false},
        {"limit 0", 0, 0, 0, 5, false, false}, {"at right angles", 2, 0, 5, 0, false, false},
        {"behind", 2, 0, 0, -5, false, false}, {"out of sight", 2, 0, 0, 5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.t.set(345, u32(c.limit));
        r.s.place(r.s.target, c.x, 0, c.z);
        if (c.wall) r.s.wall(0, 1, 2.5f, 3, 3, 0.2f);
        const u32 st = ranged(r);
        ref<RangedAttackState>(st).volleyCount = c.count;
        EXPECT_EQ((lo32(f_00150d70(st, 0, 0, 0, sp())) & 0xFF) != 0, c.fires);
        beh::destroy_state(st, sp());
    }
}

// Enter turns toward the target; after the turn a volley (an attack of slot kind 2) is pushed
// while the check passes; a failed check plays the ready clip backwards and marks the finish as
// failed; the ready clip's backward end finishes, its forward end pauses.
TEST(RangedAttackState, RoundOfTurnVolleyPauseAndFinish) {
    Rig r;
    const u32 st = ranged(r);
    EXPECT_EQ(ref<RangedAttackState>(st).popKind, TransitionKind::Pop);
    vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    EXPECT_EQ(kind_of(st), TransitionKind::Push);
    EXPECT_EQ(name_of(beh::S(st).pending.state), u"Turn");
    drop(st);
    resume(st, bnames::kTurnToPointState, TransitionKind::Pop);
    EXPECT_EQ(ref<RangedAttackState>(st).volleyCount, 1);
    const u32 volley = beh::S(st).pending.state;
    ASSERT_NE(volley, 0u);
    EXPECT_EQ(name_of(volley), bnames::kAttackState);
    EXPECT_EQ(ref<AttackState>(volley).slotKind, 2);
    EXPECT_FLOAT_EQ(ref<AttackState>(volley).reach, 0.0f);
    drop(st);
    // After the volley: the ready clip forward; its end pushes the pause.
    resume(st, bnames::kAttackState, TransitionKind::Pop);
    EXPECT_EQ(kind_of(st), TransitionKind::None);
    EXPECT_EQ(units(r.s.player.p.currentClip), u"ranged_ready");
    vcall(st, StateSlot::OnClipFinished, r.s.player.addr(), 0, 0, sp());
    EXPECT_EQ(kind_of(st), TransitionKind::Push);
    EXPECT_EQ(ref<FaceTargetClipState>(beh::S(st).pending.state).duration, 1000u);
    drop(st);
    // The target goes behind: no volley, the wait clip backwards, a failed finish.
    r.s.place(r.s.target, 0, 0, -5);
    resume(st, cnames::kFaceTargetClipState, TransitionKind::Pop);
    EXPECT_EQ(kind_of(st), TransitionKind::None);
    EXPECT_EQ(ref<RangedAttackState>(st).popKind, TransitionKind::PopAlternate);
    EXPECT_EQ(units(r.s.player.p.currentClip), u"ranged_ready");
    EXPECT_NE(r.s.player.p.flags & PLAYER_REVERSE, 0u);
    vcall(st, StateSlot::OnClipFinished, r.s.player.addr(), 0, 1, sp());
    EXPECT_EQ(kind_of(st), TransitionKind::PopAlternate);
    EXPECT_EQ(r.s.player.p.flags & PLAYER_REVERSE, 0u);
    beh::destroy_state(st, sp());
}

// Clip ends of other clips change nothing.
TEST(RangedAttackState, OtherClipEndsAreIgnored) {
    Rig r;
    const u32 st = ranged(r);
    r.s.player.play(u"idle");
    vcall(st, StateSlot::OnClipFinished, r.s.player.addr(), 0, 1, sp());
    EXPECT_EQ(kind_of(st), TransitionKind::None);
    beh::destroy_state(st, sp());
}

// The volley's strike fires one projectile per part left, none when the target is behind.
TEST(RangedAttackState, VolleyFiresFromThePartsLeft) {
    struct Case {
        u32 parts;
        float z;
        u32 shots;
    };
    for (const Case& c : {Case{0xE, 5, 3}, Case{0x4, 5, 1}, Case{0x0, 5, 0}, Case{0xE, -5, 0}}) {
        SCOPED_TRACE(std::to_string(c.parts) + " " + std::to_string(c.z));
        Rig r;
        Rig::parts = c.parts;
        r.s.place(r.s.target, 0, 0, c.z);
        const u32 st = beh::alloc_state(sizeof(AttackState), sp());
        f_0015059c(st, r.machine(), 0, 0, sp());
        const u32 before = cu::slot_vector_size(ref<GameWorld>(r.s.world).allEntities);
        cu::LocalText event(u"strike", sp());
        vcall(st, AttackSlot::OnStrikeEvent, event.addr(), 0, 0, sp());
        EXPECT_EQ(cu::slot_vector_size(ref<GameWorld>(r.s.world).allEntities) - before, c.shots);
        beh::destroy_state(st, sp());
    }
}

// The volley's shots leave from the launch node of each part on the owner's model (placed through
// the model's node), in the order of the parts: 1, 3, 2; the world's entity list alone holds them.
TEST(RangedAttackState, TheVolleysShotsLeaveFromThePartsLaunchNodes) {
    Rig r;
    const u32 root = camtest::group(u"model");
    const float at[3][3] = {{1, 2, 0}, {-1, 2, 0}, {0, 3, 0}};
    std::vector<u32> launch;
    for (int i = 0; i < 3; i++) {
        const u32 n = camtest::node(u"launch_part" + std::u16string(1, char16_t(u'1' + i)));
        f_0036bc00(n, fbits(at[i][0]), fbits(at[i][1]), fbits(at[i][2]), sp());
        camtest::add(root, n);
        launch.push_back(n);
    }
    ref<ModelHolder>(r.s.holder).node = root;
    const u32 st = beh::alloc_state(sizeof(AttackState), sp());
    f_0015059c(st, r.machine(), 0, 0, sp());
    const ObjectVector& all = ref<GameWorld>(r.s.world).allEntities;
    const u32 before = cu::slot_vector_size(all);
    cu::LocalText event(u"strike", sp());
    vcall(st, AttackSlot::OnStrikeEvent, event.addr(), 0, 0, sp());
    std::vector<std::vector<float>> from;
    for (u32 i = before; i < cu::slot_vector_size(all); i++) {
        const SharedPtr& h = cu::slot_at(all, i).ptr;
        const float* p = ptr<float>(lo32(vcall(h.obj, EntitySlot::GetPosition, 0, 0, 0, sp())));
        from.push_back({p[0], p[1], p[2]});
        EXPECT_EQ(ref<SharedControlBlock>(h.ctrl).use_count, 1u) << "the world's list alone holds a shot";
    }
    EXPECT_EQ(from, (std::vector<std::vector<float>>{{1, 2, 0}, {0, 3, 0}, {-1, 2, 0}}));
    beh::destroy_state(st, sp());
    ref<ModelHolder>(r.s.holder).node = 0;
    for (u32 n : launch) scenetest::drop(n);
    scenetest::drop(root);
}

}  // namespace
