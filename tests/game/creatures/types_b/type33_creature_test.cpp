// The creature of type 33: its fixed answers, the hit handling (area effect, ignored kind,
// burst), the burst's group count and its single run, the two surface placements against a
// real physics world, and the paths into the creature base and the states (children that stop
// there), and the end of an area effect on a creature the player holds.
#include <sys/mman.h>

#include <set>

#include "creature_fixture.h"
#include "game/player/player_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/world_support.h"

using namespace crtest;

extern uint32_t vt_CreatureType33[];

namespace {

constexpr u32 kSlots = Type33Slot::Count;  // the class table goes on after the creature slots

std::vector<u32>& area_values() {
    static std::vector<u32> v;
    return v;
}
u64 area_effect(u32, u32 value, u32, u32, u32) {
    area_values().push_back(value);
    return ret(0);
}

// A static box in the physics world (ground or wall).
struct Box {
    btBoxShape shape;
    btRigidBody body;
    Box(CreatureWorld& w, btVector3 half, btVector3 centre) : shape(half), body(0.0f, nullptr, &shape) {
        body.setWorldTransform(btTransform(btQuaternion::getIdentity(), centre));
        w.bt().addRigidBody(&body, 1, -1);
        world = &w;
    }
    ~Box() { world->bt().removeRigidBody(&body); }
    CreatureWorld* world;
};

// A group record in memory the test's children share with the test.
GroupCounter* shared_group() {
    void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return static_cast<GroupCounter*>(p);
}

btVector3 origin_of(CreatureWorld& w) {
    return ptr<btRigidBody>(w.entity().body.ptr.obj)->getWorldTransform().getOrigin();
}

}  // namespace

TEST(CreatureType33, FixedAnswers) {
    CreatureWorld w(vt_CreatureType33, kSlots, 33);
    number_tuning(820, 830);
    const u32 s = w.self();
    for (u32 id : {CREATURE33_CLASS_ID, CREATURE_CLASS_ID, ENTITY_CLASS_ID})
        EXPECT_EQ(lo32(vcall(s, EntitySlot::IsA, id, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(vcall(s, EntitySlot::IsA, CREATURE34_CLASS_ID, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(vcall(s, CreatureSlot::PartCount, 0, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(vcall(s, CreatureEntitySlot::IsPartIntact, 0, 0, 0, sp())), 0u);  // no rig, no parts
    EXPECT_EQ(s32(lo32(vcall(s, CreatureSlot::ReactionThreshold, 0, 0, 0, sp()))), -1);
    EXPECT_EQ(lo32(vcall(s, CreatureSlot::StatisticsKind, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(asf(lo32(vcall(s, Type34Slot::SpeedFactor, 0, 0, 0, sp()))), 0.5f);
    answers().alive = 0x100;  // only the low byte counts
    EXPECT_EQ(lo32(vcall(s, BehaviourEntitySlot::IsAttackable, 1, 2, 0, sp())), 0u);
    EXPECT_EQ(lo32(vcall(s, EntitySlot::BoolQuery12, 1, 2, 0, sp())), 0u);
    std::set<std::u16string> voices;
    for (u32 slot = CreatureSlot::VoiceName01; slot <= CreatureSlot::VoiceName80; slot++)
        voices.insert(text_at(lo32(vcall(s, slot, 0, 0, 0, sp()))));
    EXPECT_EQ(voices.size(), 8u);
    vcall(s, CreatureEntitySlot::SenseAndReach, 0, 0, 0, sp());
    ASSERT_EQ(answers().sense.size(), 1u);
    EXPECT_EQ(asf(answers().sense[0]), 825.0f);
    EXPECT_TRUE(answers().reach.empty());
}

TEST(CreatureType33, HitsBurstItOnceAndCountItOutOfItsGroup) {
    struct Case {
        const char* name;
        s32 kind;
        bool removed;
        bool bursts;
    };
    const Case cases[] = {
        {"plain", HIT_KIND_PLAIN, false, true},           {"explosion", HIT_KIND_EXPLOSION, false, true},
        {"player kind", HIT_KIND_PLAYER, false, false},   {"area effect", HIT_KIND_AREA_EFFECT, false, false},
        {"already removed", HIT_KIND_PLAIN, true, false},
    };
    for (const Case& c : cases) {
        GroupCounter* g = shared_group();
        *g = GroupCounter{2, 0, 1, 0, 0, 0};
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            CreatureWorld w(vt_CreatureType33, kSlots, 33);
            w.set_slot(CreatureEntitySlot::ApplyAreaEffect, area_effect, "test_area_effect");
            w.give_body(btTransform::getIdentity());
            ref<CreatureType33>(w.self()).group = gaddr(g);
            if (c.removed) w.entity().flags |= EF_REMOVED;
            HitRecord h{};
            h.event_type = c.kind;
            h.param = 77;
            vcall(w.self(), EntitySlot::TakeHit, gaddr(&h), 0, 0, sp());
            const ObjectVector& queue = w.game().pendingRemovals;
            std::printf("returned area=%zu/%u group=%u queued=%d\n", area_values().size(),
                        area_values().empty() ? 0 : area_values()[0], ref<CreatureType33>(w.self()).group,
                        world::ptr_count(queue) == 1 && world::ptr_at(queue, 0) == w.self());
            std::fflush(stdout);
            // The effect's spawn brings up the application, which hooks the physics library's
            // memory after this world was made: the world's own teardown would free its blocks
            // through the hook. The child ends here instead.
            std::_Exit(0);
        });
        SCOPED_TRACE(c.name);
        // A burst counts the member out, spawns the effect entity into the world's list and
        // removes the creature: the world queues it for its next sweep.
        EXPECT_EQ(g->liveCount, c.bursts ? 1 : 2);
        EXPECT_EQ(r.status, 0) << r.err;
        const bool area = c.kind == HIT_KIND_AREA_EFFECT;
        EXPECT_NE(r.out.find(area ? "returned area=1/77" : "returned area=0/0"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.bursts ? " queued=1\n" : " queued=0\n"), std::string::npos) << r.out;
        munmap(g, 4096);
    }
    // A member is counted out once however it goes: by its burst (its destructor then counts
    // nothing more), or, already removed and so not bursting, by its destructor.
    for (bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed before the burst" : "burst, then destroyed");
        GroupCounter* g = shared_group();
        *g = GroupCounter{2, 0, 1, 0, 0, 0};
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            // The group's clock is the application's, which comes first: it hooks the physics
            // library's memory before the world is made.
            camtest::ensure_environment();
            f_00207ee8(0, 0, 0, 0, sp());
            CreatureWorld w(vt_CreatureType33, kSlots, 33);
            ref<CreatureType33>(w.self()).group = gaddr(g);
            // The destructor puts the class's own table back; its position operation is the
            // test's here (the child's copy of the table).
            vt_CreatureType33[EntitySlot::GetPosition] =
                ref<u32>(w.entity().vtable + 4 * EntitySlot::GetPosition);
            if (removed) w.entity().flags |= EF_REMOVED;
            f_00173c64(w.self(), 0, 0, 0, sp());
            std::printf("after burst live=%d\n", g->liveCount);
            std::fflush(stdout);
            f_0017303c(w.self(), 0, 0, 0, sp());
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, removed ? "after burst live=2\n" : "after burst live=1\n") << r.err;
        EXPECT_EQ(g->liveCount, 1);
        munmap(g, 4096);
    }
}

TEST(CreatureType33, SnapToSurfaceAlongTheSecondAxis) {
    CreatureWorld w(vt_CreatureType33, kSlots, 33);
    set_tuning(454, fbits(0.25f));
    Box ground(w, btVector3(10, 1, 10), btVector3(0, -1, 0));
    // Within twice the radius above the ground: onto it, one radius up.
    w.give_body(btTransform(btQuaternion::getIdentity(), btVector3(1, 0.3f, 2)));
    answers().position = {{1, 0.3f, 2, 1}};
    EXPECT_EQ(lo32(f_00172e68(w.self(), 0, 0, 0, sp())), 1u);
    EXPECT_NEAR(origin_of(w).x(), 1.0f, 1e-5f);
    EXPECT_NEAR(origin_of(w).y(), 0.25f, 1e-5f);
    EXPECT_NEAR(origin_of(w).z(), 2.0f, 1e-5f);
    // Too high: no surface, the body stays.
    CreatureWorld high(vt_CreatureType33, kSlots, 33);
    high.give_body(btTransform(btQuaternion::getIdentity(), btVector3(1, 0.6f, 2)));
    answers().position = {{1, 0.6f, 2, 1}};
    EXPECT_EQ(lo32(f_00172e68(high.self(), 0, 0, 0, sp())), 0u);
    EXPECT_NEAR(origin_of(high).y(), 0.6f, 1e-5f);
}

TEST(CreatureType33, AlignToSurfaceBuildsABasisOnTheNormal) {
    CreatureWorld w(vt_CreatureType33, kSlots, 33);
    set_tuning(454, fbits(0.25f));
    Box ground(w, btVector3(10, 1, 10), btVector3(0, -1, 0));
    // Turned about y: the third axis is not along the normal, the basis follows it.
    const btQuaternion turn(btVector3(0, 1, 0), 0.3f);
    w.give_body(btTransform(turn, btVector3(0, 0.3f, 0)));
    answers().position = {{0, 0.3f, 0, 1}};
    EXPECT_EQ(lo32(f_00173564(w.self(), 0, 0, 0, sp())), 1u);
    const btTransform& t = ptr<btRigidBody>(w.entity().body.ptr.obj)->getWorldTransform();
    const btVector3 n(0, 1, 0), v = btMatrix3x3(turn).getColumn(2);
    const btVector3 a = n.cross(v).normalized(), b = a.cross(n).normalized();
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(t.getBasis()[0][i], a[i], 1e-5f) << i;
        EXPECT_NEAR(t.getBasis()[1][i], n[i], 1e-5f) << i;
        EXPECT_NEAR(t.getBasis()[2][i], b[i], 1e-5f) << i;
    }
    EXPECT_NEAR(t.getOrigin().y(), 0.25f, 1e-5f);
}

TEST(CreatureType33, AWallAlongTheReferenceAxisKeepsTheTransform) {
    CreatureWorld w(vt_CreatureType33, kSlots, 33);
    set_tuning(454, fbits(0.25f));
    // A wall facing +z, nothing below: its normal is the body's third axis, and swapping the
    // first two components leaves it parallel, so there is no basis.
    Box wall(w, btVector3(10, 10, 1), btVector3(0, 0, -1));
    const btTransform start(btQuaternion::getIdentity(), btVector3(0, 5, 0.3f));
    w.give_body(start);
    answers().position = {{0, 5, 0.3f, 1}};
    EXPECT_EQ(lo32(f_00173564(w.self(), 0, 0, 0, sp())), 0u);
    const btTransform& t = ptr<btRigidBody>(w.entity().body.ptr.obj)->getWorldTransform();
    EXPECT_EQ(t.getOrigin(), start.getOrigin());
    EXPECT_FALSE(std::isnan(t.getBasis()[0][0]));
}

TEST(CreatureType33, PathsRunThroughTheBaseToTheStatesBeyondIt) {
    expect_stops(
        vt_CreatureType33, 33, 0,
        {
            {"construction", [](CreatureWorld& w) { f_00173078(w.self(), gaddr(&w.game()), 33, 0, sp()); },
             nullptr},
            {"set-up", [](CreatureWorld& w) { vcall(w.self(), EntitySlot::Build, 0, 0, 0, sp()); }, nullptr},
            {"frame", [](CreatureWorld& w) { vcall(w.self(), EntitySlot::Update, 16, 0, 0, sp()); }, nullptr},
            {"appearance",
             [](CreatureWorld& w) { vcall(w.self(), CreatureEntitySlot::PlayVoiceEvent, 0, 0, 0, sp()); },
             nullptr},
            {"back to root", [](CreatureWorld& w) { f_00172fc4(w.self(), 0, 0, 0, sp()); }, nullptr},
            {"area effect ends",
             [](CreatureWorld& w) { vcall(w.self(), CreatureEntitySlot::EndAreaEffect, 0, 0, 0, sp()); },
             nullptr},
        });
}

// The name of the state on top of the creature's machine.
std::string top_state_name(u32 creature) {
    const u32 m = ref<Creature>(creature).behaviour;
    const u32 st = m ? lo32(f_001609f4(m, 0, 0, 0, sp())) : 0;
    if (!st) return "none";
    WString n{};
    call_ind(ref<u32>(ref<u32>(st) + 4 * 10), gaddr(&n), st, 0, 0, sp());
    std::string out;
    for (u32 at = n.begin; at != n.end; at += 2) out += char(ref<char16_t>(at));
    cu::wstr_free(n, sp());
    return out;
}

// The set-up lands the creature (the landing state on top of a fresh machine); the appearance
// starts its numbered clip sequence over the walk.
TEST(CreatureType33, SetUpLandsItAndTheAppearancePlaysItsSequence) {
    const cvtest::RunResult r = cvtest::run_in_child([] {
        CreatureWorld w(vt_CreatureType33, kSlots, 33);
        vcall(w.self(), EntitySlot::Build, 0, 0, 0, sp());
        std::printf("set-up=%s\n", top_state_name(w.self()).c_str());
        vcall(w.self(), CreatureEntitySlot::PlayVoiceEvent, 0, 0, 0, sp());
        std::printf("appearance=%s\n", top_state_name(w.self()).c_str());
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("set-up=LandingState\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("appearance=ClipSequenceState\n"), std::string::npos) << r.out;
}

TEST(CreatureType33, BackToRootWithoutARootStateOfTheClassLeavesAFreshMachine) {
    CreatureWorld w(vt_CreatureType33, kSlots, 33);
    ASSERT_EQ(w.creature().behaviour, 0u);
    f_00172fc4(w.self(), 0, 0, 0, sp());
    const u32 m = w.creature().behaviour;
    ASSERT_NE(m, 0u) << "the reset builds the machine";
    EXPECT_EQ(ref<StateMachine>(m).owner, w.self());
    EXPECT_EQ(ref<StateMachine>(m).next, ref<StateMachine>(m).prev) << "nothing pushed";
}

std::vector<std::pair<u32, u32>>& named_events() {
    static std::vector<std::pair<u32, u32>> v;
    return v;
}
u64 hear_named_event(u32, u32 sender, u32 name, u32, u32) {
    named_events().push_back({sender, name});
    return ret(0);
}

// The end of an area effect lets go of the creature; one the player holds gets its follow-up as
// well, which is no named event: the operation the world's broadcast reaches stays unheard.
TEST(CreatureType33, TheEndOfAnAreaEffectIsNoNamedEventWhetherThePlayerHoldsItOrNot) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "not held");
        CreatureWorld w(vt_CreatureType33, kSlots, 33);
        w.set_slot(EntitySlot::NamedEvent, hear_named_event, "test_named_event");
        named_events().clear();
        std::vector<u8> player(sizeof(Player));
        if (held) reinterpret_cast<Player*>(player.data())->holders[5].ptr.obj = w.self();
        w.game().target.ptr.obj = gaddr(player.data());
        w.entity().flags |= EF_SLOW_MOTION;
        vcall(w.self(), CreatureEntitySlot::EndAreaEffect, 0, 0, 0, sp());
        EXPECT_EQ(w.entity().flags & EF_SLOW_MOTION, 0u) << "the area effect ended";
        EXPECT_TRUE(named_events().empty()) << "a named event from sender " << named_events()[0].first;
        w.game().target.ptr.obj = 0;
    }
}
