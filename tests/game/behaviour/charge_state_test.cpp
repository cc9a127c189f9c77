// The charge in a physical scene: its attack set-up by the creature's variant, no engagement
// slot ever, the flag bits of every update and the held heading while its run clip plays, the
// directions its clip ends give, and a hit that damages the target by the variant and hands
// over to a facing pause.
#include <cmath>

#include "behaviour_scene.h"
#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"
#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_states_layout.h"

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
    ~Tuning() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            ref<u32>(record() + 4 * it->first) = it->second;
    }
};

struct Rig {
    Scene s;
    Tuning t;
    static inline bool second = false;
    static u64 variant(u32, u32, u32, u32, u32) { return ret(second ? 1 : 0); }
    explicit Rig(bool second_variant = false) {
        second = second_variant;
        s.owner_table[BehaviourEntitySlot::IsSecondVariant] = ktest::stub_of("charge_variant", variant);
        s.animate({Fixture::clip("charge_attack", 0, 50), Fixture::clip("charge_run", 0, 50, true),
                   Fixture::clip("charge_turn", 0, 50), Fixture::clip("idle", 0, 50)});
        s.place(s.target, 0, 0, 5);
        t.set(302, fbits(15.0f));
        t.set(304, fbits(25.0f));
        t.set(279, fbits(3.0f));
        t.set(319, 2000);
    }
    u32 make() {
        const u32 st = beh::alloc_state(sizeof(ChargeState), sp());
        f_0015bef4(st, s.machine, 0, 0, sp());
        return st;
    }
};

std::u16string name_of(u32 st) {
    WString n{};
    beh::state_name(st, n, sp());
    const std::u16string out = units(n);
    cu::wstr_free(n, sp());
    return out;
}

TEST(ChargeState, ConstructionByVariant) {
    for (bool second : {false, true}) {
        SCOPED_TRACE(second);
        Rig r(second);
        const u32 st = r.make();
        const ChargeState& c = ref<ChargeState>(st);
        EXPECT_FLOAT_EQ(c.attack.reach, 0.0f);
        EXPECT_FLOAT_EQ(c.attack.damage, second ? 15.0f : 25.0f);
        EXPECT_EQ(c.attack.slotKind, 0);
        EXPECT_EQ(c.attack.limbProbes[0].bone, 1);
        EXPECT_EQ(c.attack.limbProbes[1].bone, 3);
        EXPECT_EQ(units(r.s.player.p.currentClip), u"charge_attack");
        EXPECT_NEAR(c.heldDirection.z, 1.0f, 1e-5f);
        EXPECT_EQ(name_of(st), anames::kChargeState);
        beh::destroy_state(st, sp());
    }
}

// No slot is asked for, even with every slot of kind 0 taken, and none is given back.
TEST(ChargeState, TakesNoEngagementSlot) {
    Rig r;
    const u32 a = r.s.block(Fixture::kOwnerSize), b = r.s.block(Fixture::kOwnerSize);
    f_0011e76c(r.s.slots(), 0, a, 0, sp());
    f_0011e76c(r.s.slots(), 0, b, 0, sp());
    const u32 st = r.make();
    vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::None);
    EXPECT_EQ(ref<ChargeState>(st).attack.slotHeld, 0);
    vcall(st, StateSlot::Exit, 0, 0, 0, sp());
    EXPECT_EQ(r.s.registry().counts[0], 2u);
    beh::destroy_state(st, sp());
}

// Every update sets the running flags; the heading is held only while the run clip plays.
TEST(ChargeState, UpdateSetsFlagsAndHoldsTheHeading) {
    Rig r;
    const u32 st = r.make();
    ref<ChargeState>(st).heldDirection = Vec4{1, 0, 0, 0};
    ref<Entity>(r.s.owner).flags |= 0x40000;
    vcall(st, StateSlot::Update, 16, 1, 0, sp());
    EXPECT_EQ(ref<Entity>(r.s.owner).flags & 0x540000, 0x500000u);
    float forward[4] = {};
    f_0017e868(gaddr(forward), r.s.owner, 0, 0, sp());
    EXPECT_NEAR(forward[0], 0.0f, 1e-5f);  // not turned: the attack clip plays
    r.s.player.play(u"charge_run");
    vcall(st, StateSlot::Update, 100, 1, 0, sp());
    f_0017e868(gaddr(forward), r.s.owner, 0, 0, sp());
    EXPECT_GT(forward[0], 0.05f);
    beh::destroy_state(st, sp());
}

// A clip end with the loop flag picks a new horizontal direction of unit length; without it the
// turn clip plays.
TEST(ChargeState, ClipEndsTurnTheCharge) {
    Rig r;
    const u32 st = r.make();
    for (int i = 0; i < 5; i++) {
        vcall(st, StateSlot::OnClipFinished, r.s.player.addr(), 1, 0, sp());
        const Vec4& d = ref<ChargeState>(st).heldDirection;
        EXPECT_FLOAT_EQ(d.y, 0.0f);
        EXPECT_NEAR(d.x * d.x + d.z * d.z, 1.0f, 1e-4f);
    }
    vcall(st, StateSlot::OnClipFinished, r.s.player.addr(), 0, 0, sp());
    EXPECT_EQ(units(r.s.player.p.currentClip), u"charge_turn");
    beh::destroy_state(st, sp());
}

// A hit damages the target by the variant (the other pairing than the attack's field) and the
// facing pause replaces the charge.
TEST(ChargeState, HitDamagesAndHandsOverToAPause) {
    for (bool second : {false, true}) {
        SCOPED_TRACE(second);
        Rig r(second);
        const u32 st = r.make();
        cu::LocalText reason(u"limb", sp());
        vcall(st, AttackSlot::OnHitLanded, reason.addr(), 0, 0, sp());
        ASSERT_EQ(r.s.hits.size(), 1u);
        EXPECT_EQ(r.s.hits[0].first, r.s.owner);
        EXPECT_FLOAT_EQ(r.s.hits[0].second, second ? 25.0f : 15.0f);
        const BehaviourState& b = beh::S(st);
        EXPECT_EQ(b.pending.kind, TransitionKind::Replace);
        EXPECT_EQ(units(b.pending.name), anames::kChargeHit);
        ASSERT_NE(b.pending.state, 0u);
        EXPECT_EQ(ref<FaceTargetClipState>(b.pending.state).duration, 2000u);
        EXPECT_EQ(ref<ChargeState>(st).attack.hitLanded, 0);
        beh::destroy_state(b.pending.state, sp());
        beh::destroy_state(st, sp());
    }
}

}  // namespace
