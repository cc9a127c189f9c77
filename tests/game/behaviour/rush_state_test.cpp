// The rush in a physical scene (the owner at the origin facing +z): its clips at construction,
// the run's timing (steering, time-out, the cut when the target is behind), the contact strike,
// the strike and recovery events of the run clip, the clip ends that chain and finish it, and
// its questions.
#include <cmath>
#include <limits>

#include "behaviour_scene.h"
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/rush_state_layout.h"

using namespace btest;

namespace {

struct Params {
    const char16_t* intro = u"rush_intro";
    const char16_t* recover = u"rush_recover";
    float cosine = 0.5f;
    u32 steer = 300, duration = 2000;
};

struct Rig {
    Scene s;
    static inline bool deflect = false;
    static u64 s_deflect(u32, u32, u32, u32, u32) {
        note("target.deflect");
        return ret(deflect ? 1 : 0);
    }
    Rig() {
        deflect = false;
        s.owner_table[BehaviourEntitySlot::DeflectHit] = ktest::stub_of("rush_deflect", s_deflect);
        s.animate({Fixture::clip("rush_intro", 0, 20), Fixture::clip("rush_run", 0, 50, true),
                   Fixture::clip("rush_impact", 0, 20), Fixture::clip("rush_recover", 0, 20),
                   Fixture::clip("idle", 0, 50)});
        s.player.play(u"idle");
        s.place(s.target, 0, 0, 10);
    }
    u32 make(const Params& p = {}) {
        WString intro{}, run{}, impact{}, recover{};
        cu::wstr_literal(intro, p.intro, sp());
        cu::wstr_literal(run, u"rush_run", sp());
        cu::wstr_literal(impact, u"rush_impact", sp());
        cu::wstr_literal(recover, p.recover, sp());
        const u32 st = beh::alloc_state(sizeof(RushState), sp());
        f_0014a20c(st, s.machine, gaddr(&intro), gaddr(&run),
                   StackArgs(sp(), {gaddr(&impact), gaddr(&recover), fbits(4.0f), fbits(2.0f), fbits(12.0f),
                                    fbits(p.cosine), p.steer, p.duration})
                       .sp);
        for (WString* w : {&intro, &run, &impact, &recover}) cu::wstr_free(*w, sp());
        return st;
    }
    // A rush already on its run clip.
    u32 running(Params p = {}) {
        p.intro = u"";
        return make(p);
    }
    void update(u32 st, u32 ms) { vcall(st, StateSlot::Update, ms, 0, 0, sp()); }
    void event(u32 st, s32 type, s32 sub) {
        s32 record[2] = {sub, 0};
        BehaviourEvent e{type, gaddr(record), 0};
        vcall(st, StateSlot::HandleEvent, gaddr(&e), 0, 0, sp());
    }
    std::u16string clip() { return units(s.player.p.currentClip); }
    bool noted(const std::string& what) {
        for (const std::string& n : journal())
            if (n == what) return true;
        return false;
    }
    float forward_x() {
        float v[4] = {};
        f_0017e868(gaddr(v), s.owner, 0, 0, sp());
        return v[0];
    }
};

RushState& R(u32 st) { return ref<RushState>(st); }
s32 kind_of(u32 st) { return beh::S(st).pending.kind; }
std::u16string pending_name(u32 st) { return units(beh::S(st).pending.name); }
bool answer(u32 st, u32 slot) { return (lo32(vcall(st, slot, 0, 0, 0, sp())) & 0xFF) != 0; }

TEST(RushState, ConstructionCopiesItsSetUpAndStartsTheFirstClip) {
    for (const char16_t* intro : {u"rush_intro", u""}) {
        SCOPED_TRACE(intro[0] ? "intro" : "no intro");
        Rig r;
        Params p;
        p.intro = intro;
        const u32 st = r.make(p);
        const RushState& s = R(st);
        EXPECT_EQ(units(s.runClip), u"rush_run");
        EXPECT_EQ(units(s.impactClip), u"rush_impact");
        EXPECT_EQ(units(s.recoverClip), u"rush_recover");
        EXPECT_FLOAT_EQ(s.rushSpeed, 4.0f);
        EXPECT_FLOAT_EQ(s.turnRate, 2.0f);
        EXPECT_FLOAT_EQ(s.impactDamage, 12.0f);
        EXPECT_FLOAT_EQ(s.facingCosine, 0.5f);
        EXPECT_EQ(s.steerDuration, 300u);
        EXPECT_EQ(s.rushDuration, 2000u);
        EXPECT_EQ(s.rushElapsed, 0u);
        EXPECT_EQ(s.strikePending, 0);
        EXPECT_EQ(r.clip(), intro[0] ? u"rush_intro" : u"rush_run");
        EXPECT_FLOAT_EQ(r.s.player.p.speed, 1.5f);  // the owner's rate
        WString n{};
        beh::state_name(st, n, sp());
        EXPECT_EQ(units(n), bnames::kRushState);
        cu::wstr_free(n, sp());
        beh::destroy_state(st, sp());
    }
}

// A hit meanwhile is the rush's to deal with unless the owner is slowed; it blocks none.
TEST(RushState, Questions) {
    Rig r;
    const u32 st = r.make();
    EXPECT_TRUE(answer(st, StateSlot::ConsumesHit));
    EXPECT_FALSE(answer(st, StateSlot::BlocksHit));
    ref<Entity>(r.s.owner).flags |= EF_SLOW_MOTION;
    EXPECT_FALSE(answer(st, StateSlot::ConsumesHit));
    EXPECT_FALSE(answer(st, StateSlot::BlocksHit));
    beh::destroy_state(st, sp());
}

// The run's clock: it runs only with the run clip, ends the rush when it reaches the duration
// (recovery clip, or Pop without one), and is cut to the last 500 ms once the target is behind
// (a rush shorter than that keeps its clock).
TEST(RushState, RunTiming) {
    struct Case {
        const char* what;
        const char16_t* recover;
        float target_z;
        u32 duration, before, step, after;
        const char16_t* clip;
        s32 kind;
        bool stopped;
    };
    const s32 none = TransitionKind::None;
    const Case cases[] = {
        {"runs on", u"rush_recover", 10, 2000, 100, 16, 116, u"rush_run", none, false},
        {"ends exactly at the duration", u"rush_recover", 10, 2000, 1984, 16, 2000, u"rush_recover", none,
         true},
        {"one short of the duration", u"rush_recover", 10, 2000, 1983, 16, 1999, u"rush_run", none, false},
        {"ends without a recovery clip", u"", 10, 2000, 1990, 16, 2006, u"rush_run", TransitionKind::Pop,
         true},
        {"behind: cut to the last 500 ms", u"rush_recover", -10, 2000, 100, 16, 1500, u"rush_run", none,
         false},
        {"behind with less than 500 ms left", u"rush_recover", -10, 2000, 1600, 16, 1616, u"rush_run", none,
         false},
        {"behind in a rush shorter than 500 ms", u"rush_recover", -10, 400, 100, 16, 116, u"rush_run", none,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.s.place(r.s.target, 0, 0, c.target_z);
        Params p;
        p.recover = c.recover;
        p.duration = c.duration;
        const u32 st = r.running(p);
        R(st).rushElapsed = c.before;
        r.update(st, c.step);
        EXPECT_EQ(R(st).rushElapsed, c.after);
        EXPECT_EQ(r.clip(), c.clip);
        EXPECT_EQ(kind_of(st), c.kind);
        if (c.kind == TransitionKind::Pop) EXPECT_FALSE(pending_name(st).empty());
        EXPECT_EQ(r.noted("owner.stop_motion"), c.stopped);
        EXPECT_TRUE(r.s.hits.empty());
        beh::destroy_state(st, sp());
    }
    // Not on the run clip (the intro plays): the clock stands.
    Rig r;
    const u32 st = r.make();
    R(st).rushElapsed = 1990;
    r.update(st, 16);
    EXPECT_EQ(R(st).rushElapsed, 1990u);
    EXPECT_EQ(r.clip(), u"rush_intro");
    beh::destroy_state(st, sp());
}

// The owner turns toward a target off to the side only while the clock is below the steering
// time, and moves forward at the rush speed.
TEST(RushState, SteersOnlyDuringTheSteeringTime) {
    for (u32 before : {283u, 284u}) {  // 284 + 16 == 300, the steering time
        SCOPED_TRACE(before);
        Rig r;
        r.s.place(r.s.target, 10, 0, 10);
        const u32 st = r.running();
        R(st).rushElapsed = before;
        r.update(st, 16);
        if (before + 16 < 300)
            EXPECT_GT(r.forward_x(), 0.01f);
        else
            EXPECT_NEAR(r.forward_x(), 0.0f, 1e-6f);
        EXPECT_GT(r.s.where(r.s.owner).z, 0.0f);  // moved ahead
        beh::destroy_state(st, sp());
    }
}

// Reaching the target plays the impact clip and hits it (not deflectable) with the rush's
// damage; none with the root replaced; no hit at all while the owner is slowed.
TEST(RushState, ContactStrike) {
    struct Case {
        const char* what;
        bool inactive, slowed;
        size_t hits;
        float amount;
    };
    const Case cases[] = {
        {"plain", false, false, 1, 12.0f},
        {"root replaced", true, false, 1, 0.0f},
        {"slowed", false, true, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.s.place(r.s.target, 0, 0, 2);
        if (c.inactive) ref<u8>(r.s.owner + CREATURE_INACTIVE) = 1;
        if (c.slowed) ref<Entity>(r.s.owner).flags |= EF_SLOW_MOTION;
        const u32 st = r.running();
        r.update(st, 16);
        EXPECT_EQ(r.clip(), u"rush_impact");
        ASSERT_EQ(r.s.hits.size(), c.hits);
        if (c.hits) {
            EXPECT_EQ(r.s.hits[0].first, r.s.owner);
            EXPECT_FLOAT_EQ(r.s.hits[0].second, c.amount);
        }
        EXPECT_FALSE(r.noted("target.deflect"));
        EXPECT_EQ(R(st).rushElapsed, 16u);
        // The impact clip's end pops the rush.
        vcall(st, StateSlot::OnClipFinished, r.s.player.addr(), 0, 0, sp());
        EXPECT_EQ(kind_of(st), TransitionKind::Pop);
        beh::destroy_state(st, sp());
    }
    // Close but to the side: no contact.
    Rig r;
    r.s.place(r.s.target, 2, 0, 0.5f);
    const u32 st = r.running();
    r.update(st, 16);
    EXPECT_EQ(r.clip(), u"rush_run");
    EXPECT_TRUE(r.s.hits.empty());
    beh::destroy_state(st, sp());
}

// The run clip's strike event hits at the next update when the target lies strictly inside the
// facing cone (the target straight ahead gives a dot product of exactly 1), unless deflected.
TEST(RushState, StrikeEvent) {
    struct Case {
        const char* what;
        float cosine;
        bool deflect, slowed;
        size_t hits;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"inside the cone", 0.99f, false, false, 1}, {"dot equal to the cosine", 1.0f, false, false, 0},
        {"NaN cosine", nan, false, false, 0},        {"deflected", 0.99f, true, false, 0},
        {"slowed", 0.99f, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        Rig::deflect = c.deflect;
        if (c.slowed) ref<Entity>(r.s.owner).flags |= EF_SLOW_MOTION;
        Params p;
        p.cosine = c.cosine;
        const u32 st = r.running(p);
        r.event(st, 7, 1);
        EXPECT_EQ(R(st).strikePending, 1);
        EXPECT_TRUE(r.s.hits.empty());
        r.update(st, 16);
        EXPECT_EQ(R(st).strikePending, 0);
        ASSERT_EQ(r.s.hits.size(), c.hits);
        if (c.hits) EXPECT_FLOAT_EQ(r.s.hits[0].second, 12.0f);
        EXPECT_EQ(r.noted("target.deflect"), c.cosine == 0.99f && !c.slowed);
        r.update(st, 16);  // one strike per event
        EXPECT_EQ(r.s.hits.size(), c.hits);
        EXPECT_EQ(r.clip(), u"rush_run");
        beh::destroy_state(st, sp());
    }
}

// Event type 7 of the run clip: sub-type 3 stops and recovers, others do nothing; no event
// counts while another clip plays.
TEST(RushState, ClipEvents) {
    {
        Rig r;
        const u32 st = r.running();
        r.event(st, 7, 2);
        r.event(st, 6, 1);
        EXPECT_EQ(R(st).strikePending, 0);
        EXPECT_EQ(r.clip(), u"rush_run");
        r.event(st, 7, 3);
        EXPECT_TRUE(r.noted("owner.stop_motion"));
        EXPECT_EQ(r.clip(), u"rush_recover");
        EXPECT_FLOAT_EQ(r.s.player.p.speed, 1.5f);
        vcall(st, StateSlot::OnClipFinished, r.s.player.addr(), 0, 0, sp());
        EXPECT_EQ(kind_of(st), TransitionKind::PopAlternate);
        EXPECT_FALSE(pending_name(st).empty());
        beh::destroy_state(st, sp());
    }
    Rig r;
    const u32 st = r.make();  // on the intro clip
    r.event(st, 7, 1);
    r.event(st, 7, 3);
    EXPECT_EQ(R(st).strikePending, 0);
    EXPECT_EQ(r.clip(), u"rush_intro");
    EXPECT_FALSE(r.noted("owner.stop_motion"));
    beh::destroy_state(st, sp());
}

// Clip ends: the recovery pops as failed, the impact as done, any other clip goes (back) to the
// run clip; an end reported with the player's flag 8 changes nothing.
TEST(RushState, ClipEnds) {
    struct Case {
        const char16_t* playing;
        u32 flag8;
        s32 kind;
        const char16_t* after;
    };
    const s32 none = TransitionKind::None;
    const Case cases[] = {
        {u"rush_recover", 0, TransitionKind::PopAlternate, u"rush_recover"},
        {u"rush_impact", 0, TransitionKind::Pop, u"rush_impact"},
        {u"rush_intro", 0, none, u"rush_run"},
        {u"rush_run", 0, none, u"rush_run"},
        {u"rush_recover", 1, none, u"rush_recover"},
        {u"rush_impact", 1, none, u"rush_impact"},
        {u"rush_intro", 1, none, u"rush_intro"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(narrow(c.playing)) + (c.flag8 ? " flag 8" : ""));
        Rig r;
        const u32 st = r.make();
        r.s.player.play(c.playing);
        vcall(st, StateSlot::OnClipFinished, r.s.player.addr(), c.flag8, 0, sp());
        EXPECT_EQ(kind_of(st), c.kind);
        EXPECT_EQ(r.clip(), c.after);
        beh::destroy_state(st, sp());
    }
}

}  // namespace
