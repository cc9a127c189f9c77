// The attack states in a physical scene: construction (the clip starts at once), the engagement
// slot taken on Enter and given back on Exit, the strike test by distance and angle (the angle
// from the event's text), the hit sent to the target, the end event's Pop or PopAlternate, the
// same end when the clip ends without its event, and the limb probes against a real capsule,
// including the sweep between the previous and the current segments. Paths that reach a creature
// operation not yet written run in a child that stops there.
#include <cmath>

#include "../shell/child_stop.h"
#include "behaviour_scene.h"
#include "game/behaviour/behaviour_names.h"
#include "game/camera/animation/animation_types.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/creatures/types_b_layout.h"
#include "game/world/world_support.h"

using namespace btest;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegree = 0.017453292f;

AttackState& A(u32 st) { return ref<AttackState>(st); }
s32 request_kind(u32 st) { return beh::S(st).pending.kind; }
std::u16string request_name(u32 st) { return units(beh::S(st).pending.name); }

u32 attack(Scene& s, const char16_t* clip, float reach, AttackParams params) {
    const u32 st = beh::alloc_state(sizeof(AttackState), sp());
    cu::LocalText name(clip, sp());
    f_00148688(st, s.machine, gaddr(&name.s), fbits(reach), StackArgs(sp(), {gaddr(&params)}).sp);
    return st;
}
u32 plain_attack(Scene& s, float reach = 1.5f, float angle = 0.5f) {
    return attack(s, u"swing", reach, {angle, 7.0f, 0, -1, -1});
}

// A clip event of a name handed to the state's clip-event interface.
void clip_event(u32 st, const char16_t* name) {
    ClipEvent e{};
    cu::wstr_literal(e.name, name, sp());
    const u32 listener = st + STATE_CLIP_EVENT_INTERFACE;
    call_ind(ref<u32>(ref<u32>(listener)), listener, gaddr(&e), 0, 0, sp());
    cu::wstr_free(e.name, sp());
}

// A ragdoll rig on the owner: parts 0..n-1, each with one capsule body of length 2 lying along
// the x axis at a point (the body's y axis turned onto x).
struct Rig {
    Scene& s;
    RagdollRig rig{};
    std::vector<RagdollPart> parts;
    std::vector<RagdollBody> bodies;
    explicit Rig(Scene& scene, u32 n) : s(scene), parts(n), bodies(n) {
        std::memset(static_cast<void*>(parts.data()), 0, n * sizeof(RagdollPart));
        std::memset(static_cast<void*>(bodies.data()), 0, n * sizeof(RagdollBody));
        rig.owner = s.owner;
        rig.parts = gaddr(parts.data());
        rig.partCount = n;
        for (u32 i = 0; i < n; i++) {
            bodies[i].rigidBody = scenephys::capsule_body(0.1f, 1.8f, 0, 0, -20);
            scenephys::rotate(bodies[i].rigidBody, 0, 0, 1, kPi / 2);
            bodies[i].length = 2.0f;
            parts[i].weight = 1.0f;
            parts[i].bodies[0] = gaddr(&bodies[i]);
            parts[i].bodyCount = 1;
        }
        ref<Entity>(s.owner).ragdoll = gaddr(&rig);
    }
    ~Rig() {
        ref<Entity>(s.owner).ragdoll = 0;
        for (RagdollBody& b : bodies) scenephys::free_body(b.rigidBody);
    }
    void limb_at(u32 part, float x, float y, float z) { scenephys::place(bodies[part].rigidBody, x, y, z); }
};

TEST(AttackState, ConstructionStartsTheClipAndSetsTheParameters) {
    Scene s;
    s.animate({Fixture::clip("swing", 0, 30), Fixture::clip("attack_fire", 0, 30),
               Fixture::clip("attack_detonate_a", 0, 30), Fixture::clip("attack_detonate_b", 0, 30)});
    const u32 tuning = world::tuning(sp());
    ref<float>(tuning + 4 * TUNING_DETONATION_REACH) = 2.5f;
    ref<float>(tuning + 4 * TUNING_DETONATION_ANGLE) = 0.75f;
    const u32 a = attack(s, u"swing", 1.5f, {0.5f, 7.0f, 2, 1, -1});
    EXPECT_EQ(s.player.current(), u"swing");
    EXPECT_FLOAT_EQ(s.player.p.speed, 1.5f);
    EXPECT_EQ(s.player.p.endListener, 0u);  // registered only on Enter
    const u32 p = beh::alloc_state(sizeof(AttackState), sp());
    f_00142354(p, s.machine, 0, 0, sp());
    EXPECT_EQ(s.player.current(), u"attack_fire");
    const u32 d = beh::alloc_state(sizeof(AttackState), sp());
    f_00146bcc(d, s.machine, 1, 0, sp());
    EXPECT_EQ(s.player.current(), u"attack_detonate_a");
    const u32 d2 = beh::alloc_state(sizeof(AttackState), sp());
    f_00146bcc(d2, s.machine, 0, 0, sp());
    EXPECT_EQ(s.player.current(), u"attack_detonate_b");
    struct Row {
        u32 st;
        const char16_t* name;
        float reach, angle;
        s32 kind, bone0, bone1;
    };
    const Row rows[] = {{a, bnames::kAttackState, 1.5f, 0.5f, 2, 1, -1},
                        {p, bnames::kProjectileAttackState, 0, 0, 2, -1, -1},
                        {d, bnames::kDetonatingAttackState, 2.5f, 0.75f, 0, 3, -1}};
    for (const Row& r : rows) {
        WString n{};
        beh::state_name(r.st, n, sp());
        EXPECT_EQ(units(n), r.name);
        cu::wstr_free(n, sp());
        EXPECT_FLOAT_EQ(A(r.st).reach, r.reach);
        EXPECT_FLOAT_EQ(A(r.st).strikeAngle, r.angle);
        EXPECT_EQ(A(r.st).slotKind, r.kind);
        EXPECT_EQ(A(r.st).limbProbes[0].bone, r.bone0);
        EXPECT_EQ(A(r.st).limbProbes[1].bone, r.bone1);
        EXPECT_EQ(A(r.st).limbProbes[0].valid, 0);
        EXPECT_EQ(A(r.st).hitLanded, 0);
        EXPECT_EQ(A(r.st).slotHeld, 0);
    }
    EXPECT_FLOAT_EQ(A(a).damage, 7.0f);
    for (u32 st : {a, p, d, d2}) beh::destroy_state(st, sp());
}

// The strike test: within reach (strictly) and within the angle, which the event's text after
// ':' gives in degrees.
TEST(AttackState, StrikeByDistanceAndAngle) {
    struct Case {
        const char16_t* event;
        float x, z, reach, angle;
        bool hit;
    };
    const Case cases[] = {
        {u"strike", 0, 1, 1.5f, 0.5f, true},
        {u"strike", 0, 1.5f, 1.5f, 0.5f, false},  // exactly at reach
        {u"strike", 2, 0.5f, 3, 0.5f, false},     // heading 1.3: outside 0.5
        {u"strike:30", 2, 0.5f, 3, 5.0f, false},  // 30 degrees replace the default
        {u"strike:120", 2, 0.5f, 3, 0.5f, true},
        {u"strike:", 0, 1, 1.5f, 0.5f, false},  // angle 0: nothing passes
        {u"strike:+90x", 2, 0.5f, 3, 0.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.event) + " " + std::to_string(c.x) + " " + std::to_string(c.z));
        Scene s;
        s.place(s.target, c.x, 0, c.z);
        const u32 st = plain_attack(s, c.reach, c.angle);
        clip_event(st, c.event);
        EXPECT_EQ(A(st).hitLanded, c.hit ? 1 : 0);
        ASSERT_EQ(s.hits.size(), c.hit ? 1u : 0u);
        if (c.hit) {
            EXPECT_EQ(s.hits[0].first, s.owner);
            EXPECT_FLOAT_EQ(s.hits[0].second, 7.0f);
        }
        beh::destroy_state(st, sp());
    }
}

// After a hit a second strike does nothing and the end event pops with Pop; without a hit it
// pops with PopAlternate; other events do nothing. An out-of-play owner lands the blow without
// damage or sound, and so does any blow on a target that is no longer alive.
TEST(AttackState, EndEventTellsHitFromMiss) {
    struct Case {
        float z;
        bool inactive, target_alive;
        s32 kind;
        const char16_t* name;
        size_t hits;
    };
    const Case cases[] = {{1, false, true, TransitionKind::Pop, bnames::kAttackHit, 1},
                          {5, false, true, TransitionKind::PopAlternate, bnames::kAttackMissed, 0},
                          {1, true, true, TransitionKind::Pop, bnames::kAttackHit, 0},
                          {1, false, false, TransitionKind::Pop, bnames::kAttackHit, 0}};
    for (const Case& c : cases) {
        Scene s;
        s.place(s.target, 0, 0, c.z);
        s.alive = c.target_alive;
        ref<u8>(s.owner + CREATURE_INACTIVE) = c.inactive;
        const u32 st = plain_attack(s);
        clip_event(st, u"strike");
        clip_event(st, u"strike");
        clip_event(st, u"attack_ending");
        EXPECT_EQ(request_kind(st), TransitionKind::None);
        clip_event(st, u"attack_end");
        EXPECT_EQ(request_kind(st), c.kind);
        EXPECT_EQ(request_name(st), c.name);
        EXPECT_EQ(s.hits.size(), c.hits);
        beh::destroy_state(st, sp());
    }
}

// Through the real player: the events of the clip drive the attack; a clip that ends without
// the end event still ends it.
TEST(AttackState, ClipEventsAndClipEndThroughThePlayer) {
    for (bool end_event : {true, false}) {
        SCOPED_TRACE(end_event);
        Scene s;
        animdef::Clip swing = Fixture::clip("swing", 0, 30);
        swing.events.push_back({"strike", 10});
        if (end_event) swing.events.push_back({"attack_end", 20});
        s.animate({swing});
        s.place(s.target, 0, 0, 1);
        const u32 st = plain_attack(s);
        f_0015fef0(st, 0, 0, 0, sp());  // the listeners, as Enter registers them
        for (int i = 0; i < 4 && request_kind(st) == TransitionKind::None; i++) s.player.step(12);
        EXPECT_EQ(s.hits.size(), 1u);
        EXPECT_EQ(request_kind(st), TransitionKind::Pop);
        EXPECT_EQ(request_name(st), bnames::kAttackHit);
        beh::destroy_state(st, sp());
    }
}

TEST(AttackState, RefusedSlotPopsAtOnceAndExitGivesNothingBack) {
    Scene s;
    ASSERT_TRUE(lo32(f_0011e76c(s.slots(), 0, 0xA, 0, sp())));
    ASSERT_TRUE(lo32(f_0011e76c(s.slots(), 2, 0xB, 0, sp())));
    const u32 st = plain_attack(s);
    vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    EXPECT_EQ(request_kind(st), TransitionKind::PopAlternate);
    EXPECT_EQ(request_name(st), bnames::kAttackNoSlot);
    EXPECT_EQ(A(st).slotHeld, 0);
    vcall(st, StateSlot::Exit, 0, 0, 0, sp());
    EXPECT_EQ(s.registry().counts[0], 1u);
    EXPECT_EQ(s.registry().counts[2], 1u);
    beh::destroy_state(st, sp());
}

// A granted slot is taken before the attack signal is raised; an out-of-play owner asks for
// none. Exit gives back what was taken, and only that.
TEST(AttackState, EnterTakesTheSlotAndExitGivesItBack) {
    for (bool inactive : {false, true}) {
        SCOPED_TRACE(inactive);
        static Scene* scene;
        const auto r = childstop::run(
            [inactive] {
                scene = new Scene;
                ref<u8>(scene->owner + CREATURE_INACTIVE) = inactive;
                const u32 st = attack(*scene, u"swing", 1.5f, {0.5f, 7.0f, 3, -1, -1});
                vcall(st, StateSlot::Enter, 0, 0, 0, sp());
            },
            [] {
                std::printf("held=%u signal=%u\n", scene->registry().counts[3],
                            ref<u32>(scene->owner + offsetof(Creature, voiceRequests)) & SIGNAL_ATTACK);
            });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(inactive ? "held=0 signal=2" : "held=1 signal=2"), std::string::npos) << r.out;
    }
    for (bool inactive : {false, true}) {
        Scene s;
        const u32 st = attack(s, u"swing", 1.5f, {0.5f, 7.0f, 3, -1, -1});
        ASSERT_TRUE(lo32(f_0011e76c(s.slots(), 3, s.owner, 0, sp())));
        A(st).slotHeld = 1;
        ref<u8>(s.owner + CREATURE_INACTIVE) = inactive;
        vcall(st, StateSlot::Exit, 0, 0, 0, sp());
        EXPECT_EQ(s.registry().counts[3], inactive ? 1u : 0u);
        beh::destroy_state(st, sp());
    }
}

// A limb that lies through the target hits; one beside it does not; an inactive bone and a bone
// the rig lacks contribute nothing.
TEST(AttackState, LimbProbesAgainstACapsule) {
    struct Case {
        const char* what;
        s32 bone;
        float limb_z;
        bool bone_active, hit;
    };
    const Case cases[] = {{"through", 1, 2, true, true},
                          {"beside", 1, 3, true, false},
                          {"inactive bone", 1, 2, false, false},
                          {"bone outside the rig", 7, 2, true, false},
                          {"no probe", -1, 2, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        s.place(s.target, 0, 0, 2);
        Rig rig(s, 3);
        rig.limb_at(1, 0, 0, c.limb_z);
        rig.parts[1].weight = c.bone_active ? 1.0f : 0.0f;
        const u32 st = attack(s, u"swing", 1.5f, {0.5f, 7.0f, 0, c.bone, -1});
        EXPECT_EQ(lo32(f_00148ec4(st, gaddr(&A(st).limbProbes[0]), 0, 0, sp())), c.hit ? 1u : 0u);
        beh::destroy_state(st, sp());
    }
}

// A limb that passes through the target between two tests is caught by the sweep once the probe
// holds the previous segments; the first test sees only the current ones.
TEST(AttackState, LimbSweepCatchesAPassThrough) {
    Scene s;
    s.place(s.target, 0, 0, 2);
    Rig rig(s, 2);
    const u32 st = attack(s, u"swing", 1.5f, {0.5f, 7.0f, 0, 1, -1});
    const u32 probe = gaddr(&A(st).limbProbes[0]);
    rig.limb_at(1, 0, 0, 3.5f);
    EXPECT_EQ(lo32(f_00148ec4(st, probe, 0, 0, sp())), 0u);
    EXPECT_EQ(A(st).limbProbes[0].valid, 1);
    EXPECT_FLOAT_EQ(A(st).limbProbes[0].points[0].z, 3.5f);
    A(st).limbProbes[0].valid = 0;
    rig.limb_at(1, 0, 0, 0.5f);
    EXPECT_EQ(lo32(f_00148ec4(st, probe, 0, 0, sp())), 0u);
    rig.limb_at(1, 0, 0, 3.5f);
    EXPECT_EQ(lo32(f_00148ec4(st, probe, 0, 0, sp())), 1u);
    beh::destroy_state(st, sp());
}

// A strike with a probe in use tests the limbs, not the distance; so does every update while
// the hit range lasts, until a limb hits.
TEST(AttackState, LimbsDecideTheStrikeAndTheHitRange) {
    Scene s;
    animdef::Clip swing = Fixture::clip("swing", 0, 100);
    swing.ranges.push_back({"hit", 20, 40});
    s.animate({swing});
    s.place(s.target, 0, 0, 1);
    Rig rig(s, 2);
    const u32 st = attack(s, u"swing", 1.5f, {0.5f, 7.0f, 0, -1, 1});
    clip_event(st, u"strike");  // in reach, but the limb is far away
    EXPECT_EQ(A(st).hitLanded, 0);
    rig.limb_at(1, 0, 0, 1);
    vcall(st, StateSlot::Update, 16, 1, 0, sp());  // outside the range
    EXPECT_EQ(A(st).hitLanded, 0);
    s.player.seek(20);  // at the owner's clip rate of 1.5: frame 30
    ASSERT_FLOAT_EQ(s.player.p.time, 30.0f);
    vcall(st, StateSlot::Update, 16, 1, 0, sp());
    EXPECT_EQ(A(st).hitLanded, 1);
    EXPECT_EQ(s.hits.size(), 1u);
    vcall(st, StateSlot::Update, 16, 1, 0, sp());  // hit once only
    EXPECT_EQ(s.hits.size(), 1u);
    beh::destroy_state(st, sp());
}

// Types 31 and 34 add a segment of a further bone chosen by the clip name and the probe's bone.
TEST(AttackState, ExtraSegmentOfTypes31And34) {
    struct Case {
        u32 type;
        const char* clip;
        s32 bone;
        u32 extra;  // the bone whose body lies through the target
        bool hit;
    };
    const Case cases[] = {{31, "swipe", 2, 8, true}, {31, "claw", 2, 4, true}, {31, "claw", 3, 8, true},
                          {31, "claw", 2, 8, false}, {34, "bite", 1, 5, true}, {34, "bite", 2, 7, true},
                          {34, "swipe", 2, 7, true}, {34, "claw", 2, 5, true}, {25, "swing", 2, 8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.clip << " " << c.bone << " " << c.extra);
        Scene s;
        s.animate({Fixture::clip(c.clip, 0, 100)});
        s.type_id = c.type;
        s.place(s.target, 0, 0, 2);
        Rig rig(s, 9);
        rig.limb_at(c.extra, 0, 0, 2);
        std::u16string clip(c.clip, c.clip + std::strlen(c.clip));
        const u32 st = attack(s, clip.c_str(), 1.5f, {0.5f, 7.0f, 0, c.bone, -1});
        EXPECT_EQ(lo32(f_00148ec4(st, gaddr(&A(st).limbProbes[0]), 0, 0, sp())), c.hit ? 1u : 0u);
        beh::destroy_state(st, sp());
    }
}

// The detonating attack's hit runs the exploding creature's explosion on its owner, which marks
// it exploded (the scene's owner has no blast node, so no blast entity is spawned).
TEST(AttackState, DetonatingAttackDetonatesOnTheHit) {
    Scene s;
    const u32 st = beh::alloc_state(sizeof(AttackState), sp());
    f_00146bcc(st, s.machine, 1, 0, sp());
    ASSERT_EQ(ref<ExplodingCreature>(s.owner).exploded, 0);
    cu::LocalText reason(u"r", sp());
    vcall(st, AttackSlot::OnHitLanded, gaddr(&reason.s), 0, 0, sp());
    EXPECT_EQ(ref<ExplodingCreature>(s.owner).exploded, 1);
    beh::destroy_state(st, sp());
}

}  // namespace

namespace {

// The projectile attack fires on a strike event: the world spawns an entity of the projectile
// type (whose model the scene lacks).
TEST(AttackState, ProjectileAttackFiresTowardTheTarget) {
    const auto r = childstop::run([] {
        static Scene s;
        ref<float>(world::tuning(sp()) + 4 * TUNING_AIM_LIMIT_COSINE) = 0.5f;
        s.place(s.target, 5, 0, 0);
        const u32 st = beh::alloc_state(sizeof(AttackState), sp());
        f_00142354(st, s.machine, 0, 0, sp());
        clip_event(st, u"strike");
    });
    EXPECT_NE(r.err.find("missing_model=shot_64"), std::string::npos) << r.err;
}

}  // namespace
