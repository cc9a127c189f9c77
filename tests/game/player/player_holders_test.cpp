// Clinging creatures and the move to a point: who may attach and when, the state-10 step's pitch,
// damage and hold index, the release, the move's phases with the landing ray, the two contact
// callbacks and the placements.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "game/behaviour/behaviour_layout.h"
#include "game/creatures/creature_layout.h"
#include "player_application.h"
#include "player_fixture.h"
#include "test_support.h"

using namespace pltest;

namespace {

constexpr u32 kHitAmount = 100;

// The player's position, answered by its position operation.
Vec4 g_where{0.0f, 0.0f, 0.0f, 1.0f};
uint64_t where_slot(u32, u32, u32, u32, u32) { return ret(gaddr(&g_where)); }

// Hits the player takes: the amount of the last and their number.
float g_hit_amount = 0.0f;
int g_hits = 0;
uint64_t record_hit(u32, u32 hit, u32, u32, u32) {
    g_hit_amount = ref<float>(hit + kHitAmount);
    g_hits++;
    return ret(0);
}

uint64_t answer_no(u32, u32, u32, u32, u32) { return ret(0); }

// Creatures: entities of the world's list whose class test accepts the holder class and whose
// alive query answers their own flag.
struct Creatures {
    std::vector<u32> list;
    static inline std::set<u32> dead;
    static uint64_t is_a(u32, u32 id, u32, u32, u32) {
        return ret(id == HOLDER_CLASS_ID || id == ENTITY_CLASS_ID);
    }
    static uint64_t is_alive(u32 e, u32, u32, u32, u32) { return ret(dead.count(e) ? 0 : 1); }
    Creatures(enttest::TestWorld& w, int n) {
        for (int i = 0; i < n; i++) {
            const u32 e = w.entity(7);
            w.test_slots(e);
            u32* t = ptr<u32>(ref<Entity>(e).vtable);
            t[EntitySlot::IsA] = ktest::stub_of("holders_is_a", is_a);
            t[EntitySlot::IsAlive] = ktest::stub_of("holders_is_alive", is_alive);
            w.list(e);
            ref<Entity>(e).collisionGroup = 8;
            ref<Entity>(e).collisionMask = 8;
            set_alive(e, true);
            list.push_back(e);
        }
    }
    static void set_alive(u32 e, bool on) {
        if (on)
            dead.erase(e);
        else
            dead.insert(e);
    }
};

void ready(TestPlayer& t, enttest::TestWorld& w) {
    t.test_slots(w);
    u32* table = ptr<u32>(t.p().entity.vtable);
    table[EntitySlot::GetPosition] = ktest::stub_of("holders_where", where_slot);
    table[EntitySlot::TakeHit] = ktest::stub_of("holders_hit", record_hit);
    table[EntitySlot::ContactQuery] = ktest::stub_of("holders_awake", answer_no);
    const GuestTransform id = enttest::identity();
    std::memcpy(&t.p().entity.comOffset, &id, sizeof id);
    t.p().health = 50.0f;
}

int occupied(const Player& p) {
    int n = 0;
    for (const SharedSlot& h : p.holders) n += h.ptr.obj != 0;
    return n;
}

bool attach(TestPlayer& t, u32 creature) { return lo32(f_00195aac(t.addr(), creature, 0, 0, sp())) & 0xFF; }

TEST(PlayerHolders, AttachRefusesInTheStatesAndModesThatForbidIt) {
    Application app;
    enttest::TestWorld w;
    Creatures c(w, 1);
    const struct {
        const char* what;
        s32 state, protection, mode;
        float health;
    } rows[] = {
        {"held by a creature", 9, 0, -1, 50.0f},
        {"moving to a point", 11, 0, -1, 50.0f},
        {"scene states 19", 19, 0, -1, 50.0f},
        {"scene states 24", 24, 0, -1, 50.0f},
        {"protected", 0, 1, -1, 50.0f},
        {"holding the spawned creature", 10, 0, 2, 50.0f},
        {"dead", 0, 0, -1, 0.0f},
    };
    for (const auto& row : rows) {
        TestPlayer t(w);
        ready(t, w);
        t.p().state = row.state;
        t.p().protectionCountdown = row.protection;
        t.p().holdMode = row.mode;
        t.p().health = row.health;
        EXPECT_FALSE(attach(t, c.list[0])) << row.what;
        EXPECT_EQ(occupied(t.p()), 0) << row.what;
        EXPECT_EQ(t.p().state, row.state) << row.what;
    }
}

TEST(PlayerHolders, FirstAttachEntersStateTenLaterOnesOnlyFillSlots) {
    Application app;
    enttest::TestWorld w;
    Creatures c(w, 9);
    TestPlayer t(w);
    ready(t, w);
    Player& p = t.p();
    p.aimMode = 1;
    ASSERT_TRUE(attach(t, c.list[0]));
    EXPECT_EQ(p.state, 10);
    EXPECT_EQ(p.holdMode, 0);
    EXPECT_EQ(p.savedAimMode, 1);
    EXPECT_EQ(occupied(p), 1);
    EXPECT_EQ(ref<Entity>(c.list[0]).collisionGroup, 0);
    EXPECT_EQ(ref<Entity>(c.list[0]).collisionMask, 0);
    // Later creatures take the free slots; the state and the hold mode stay.
    p.holdMode = 0;
    for (int i = 1; i < 8; i++) ASSERT_TRUE(attach(t, c.list[i])) << i;
    EXPECT_EQ(occupied(p), 8);
    EXPECT_EQ(p.state, 10);
    EXPECT_EQ(p.holdMode, 0);
    for (u32 e : c.list) {
        int found = 0;
        for (const SharedSlot& h : p.holders) found += h.ptr.obj == e;
        EXPECT_EQ(found, e == c.list[8] ? 0 : 1);
    }
    // All eight are taken: the ninth is refused.
    EXPECT_FALSE(attach(t, c.list[8]));
    for (SharedSlot& h : p.holders) cu::shared_reset(h.ptr, sp());
}

// Fills holder slot i with creature e (a counted reference from the world's list).
void hold(TestPlayer& t, enttest::TestWorld& w, int i, u32 e) {
    const s32 index = s32(lo32(f_0021cf6c(w.addr(), e, 0, 0, sp())));
    cu::shared_assign(t.p().holders[i].ptr, cu::slot_at(w.game().allEntities, u32(index)).ptr, sp());
}

TEST(PlayerHolders, StateTenStepDamagesForTheLivingAndDropsTheRemoved) {
    Application app;
    enttest::TestWorld w;
    Creatures c(w, 3);
    TestPlayer t(w);
    ready(t, w);
    Player& p = t.p();
    p.state = 10;
    p.holdMode = 0;
    p.holdTimer = 1000000;
    hold(t, w, 1, c.list[0]);
    hold(t, w, 4, c.list[1]);
    hold(t, w, 6, c.list[2]);
    Creatures::set_alive(c.list[1], false);
    ref<Entity>(c.list[2]).flags |= EF_REMOVED;
    ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + TUNING_HOLD_DAMAGE_BASE) = 2.0f;
    ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + TUNING_HOLD_DAMAGE_PER) = 3.0f;
    g_hits = 0;
    f_00195280(t.addr(), 500, 0, 0, sp());
    // The removed creature's slot is emptied; one of the two present ones is alive.
    EXPECT_EQ(p.holders[6].ptr.obj, 0u);
    EXPECT_EQ(occupied(p), 2);
    EXPECT_EQ(g_hits, 1);
    EXPECT_NEAR(g_hit_amount, (1 * 3.0f + 2.0f) * 500 * 0.001f, 1e-5);
    // The hold index lands on an occupied slot and its clock runs for a second.
    EXPECT_TRUE(p.holdIndex == 1 || p.holdIndex == 4) << p.holdIndex;
    EXPECT_EQ(p.holdClock.duration, 1000);
    EXPECT_NE(p.holdClock.flags & TIMER_RUNNING, 0u);
    // Nobody alive: no damage, and the hold mode stays while creatures are present.
    Creatures::set_alive(c.list[0], false);
    f_00195280(t.addr(), 500, 0, 0, sp());
    EXPECT_EQ(g_hits, 1);
    EXPECT_EQ(p.holdMode, 0);
    for (SharedSlot& h : p.holders) cu::shared_reset(h.ptr, sp());
}

// The state-10 step's two timers run on the elapsed time: the struggle sound's countdown (down
// to zero, where the sound plays on the holder and a new countdown is drawn between the tuned
// bounds) and the hold index's clock (up to its second, where the index is drawn again). While
// the player holds the spawned creature (mode 2) the sound's countdown waits.
TEST(PlayerHolders, StateTenTimersRunOnTheElapsedTime) {
    Application app;
    enttest::TestWorld w;
    Creatures c(w, 1);
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    ref<s32>(tuning + TUNING_HOLD_SOUND_MIN) = 5000;
    ref<s32>(tuning + TUNING_HOLD_SOUND_MAX) = 6000;
    TestPlayer t(w);
    ready(t, w);
    Player& p = t.p();
    p.state = 10;
    p.holdMode = 0;
    p.holdIndex = -1;
    p.holdTimer = 300;
    hold(t, w, 2, c.list[0]);
    const u32 holder = c.list[0];
    const struct {
        s32 elapsed;
        s32 timer;        // the countdown after the step; 0: drawn again between the bounds
        s32 clock;        // the clock's elapsed time after the step
        bool sound_slot;  // the holder has its looping struggle sound
    } steps[] = {
        {100, 200, 0, false},  // the first step starts the clock
        {150, 50, 150, false}, {40, 10, 190, false},
        {10, 0, 200, true},    // the countdown reaches zero: the sound, a new countdown
        {900, -900, 0, true},  // 1100 ms: the clock ran out and started again
    };
    s32 drawn = 0;
    for (size_t i = 0; i < std::size(steps); i++) {
        const auto& step = steps[i];
        f_00195280(t.addr(), u32(step.elapsed), 0, 0, sp());
        if (step.timer == 0) {
            EXPECT_GE(p.holdTimer, 5000) << "step " << i;
            EXPECT_LE(p.holdTimer, 6000) << "step " << i;
            drawn = p.holdTimer;
        } else if (step.timer < 0) {
            EXPECT_EQ(p.holdTimer, drawn + step.timer) << "step " << i;
        } else {
            EXPECT_EQ(p.holdTimer, step.timer) << "step " << i;
        }
        EXPECT_EQ(p.holdClock.elapsed, step.clock) << "step " << i;
        EXPECT_NE(p.holdClock.flags & TIMER_RUNNING, 0u) << "step " << i;
        EXPECT_EQ(p.holdIndex, 2) << "step " << i;
        EXPECT_EQ(ref<Entity>(holder).sound.ptr.obj != 0, step.sound_slot) << "step " << i;
    }
    // Holding the spawned creature: the clock still runs, the sound's countdown waits.
    p.holdMode = 2;
    const s32 before = p.holdTimer;
    f_00195280(t.addr(), 300, 0, 0, sp());
    EXPECT_EQ(p.holdTimer, before);
    EXPECT_EQ(p.holdClock.elapsed, 300);
    for (SharedSlot& h : p.holders) cu::shared_reset(h.ptr, sp());
}

TEST(PlayerHolders, StateTenPitchStopsAtRestWithoutCrossingIt) {
    Application app;
    enttest::TestWorld w;
    Creatures c(w, 1);
    ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + TUNING_HOLD10_PITCH_RATE) = 1.0f;
    const struct {
        float pitch;
        s32 elapsed;
        float after;
    } rows[] = {
        {0.5f, 100, 0.4f}, {0.05f, 100, 0.0f}, {-0.5f, 100, -0.4f}, {-0.05f, 100, 0.0f}, {0.0f, 100, 0.0f}};
    for (const auto& row : rows) {
        TestPlayer t(w);
        ready(t, w);
        t.p().state = 10;
        t.p().holdMode = 0;
        t.p().holdTimer = 1000000;
        hold(t, w, 0, c.list[0]);
        t.p().viewPitch = row.pitch;
        f_00195280(t.addr(), u32(row.elapsed), 0, 0, sp());
        EXPECT_NEAR(t.p().viewPitch, row.after, 1e-6) << row.pitch;
        for (SharedSlot& h : t.p().holders) cu::shared_reset(h.ptr, sp());
    }
}

// With nobody left the hold turns to the spawned creature of mode 2: its spawn goes through the
// entity factory and the creature code.
TEST(PlayerHolders, StateTenWithNobodyLeftTurnsToHoldModeTwo) {
    const auto r = cvtest::run_in_child([] {
        static Application app;
        static enttest::TestWorld w;
        static TestPlayer t(w);
        ready(t, w);
        t.p().state = 10;
        t.p().holdMode = 0;
        f_00195280(t.addr(), 16, 0, 0, sp());
        std::fprintf(stderr, "mode=%d slot0=%d\n", t.p().holdMode, t.p().holders[0].ptr.obj != 0);
        std::_Exit(0);
    });
    // The fixture's factory has no creature of the mode's kind: the spawn makes none to hold.
    EXPECT_EQ(cvtest::untranslated_stop(r), "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("mode=2 slot0=0"), std::string::npos) << r.err;
}

TEST(PlayerHolders, ReleaseAllFreesThePlayerAndKeepsTheDeadAndRemoved) {
    Application app;
    enttest::TestWorld w;
    Creatures c(w, 2);
    TestPlayer t(w);
    ready(t, w);
    Player& p = t.p();
    p.state = 10;
    p.holdMode = 0;
    hold(t, w, 2, c.list[0]);
    hold(t, w, 5, c.list[1]);
    Creatures::set_alive(c.list[0], false);
    ref<Entity>(c.list[1]).flags |= EF_REMOVED;
    f_001957dc(t.addr(), 0, 0, 0, sp());
    EXPECT_EQ(p.holders[2].ptr.obj, c.list[0]);
    EXPECT_EQ(p.holders[5].ptr.obj, c.list[1]);
    EXPECT_EQ(p.holdMode, -1);
    EXPECT_EQ(p.state, 0);
    for (SharedSlot& h : p.holders) cu::shared_reset(h.ptr, sp());
}

// A living holder is told to let go through its behaviour: its state machine hears the release
// event with the creature's position; the dead one hears nothing.
struct HeardEvent {
    u32 machine;
    s32 type;
    Vec4 at;
};
std::vector<HeardEvent> g_heard;
uint64_t hear_event(u32 machine, u32 event, u32, u32, u32) {
    const BehaviourEvent& e = ref<BehaviourEvent>(event);
    g_heard.push_back({machine, e.type, ref<Vec4>(u32(e.value))});
    return ret(0);
}
Vec4 g_creature_at{2.0f, 3.0f, 4.0f, 1.0f};
uint64_t creature_where(u32, u32, u32, u32, u32) { return ret(gaddr(&g_creature_at)); }

TEST(PlayerHolders, ReleaseAllSendsTheLivingTheirEvent) {
    Application app;
    enttest::TestWorld w;
    Creatures c(w, 2);
    TestPlayer t(w);
    ready(t, w);
    u32 table[StateMachineSlot::Count] = {};
    table[StateMachineSlot::HandleEvent] = ktest::stub_of("holders_hear_event", hear_event);
    u32 machines[2][4] = {{gaddr(table)}, {gaddr(table)}};
    for (int i = 0; i < 2; i++) {
        ref<Creature>(c.list[i]).behaviour = gaddr(machines[i]);
        ptr<u32>(ref<Entity>(c.list[i]).vtable)[EntitySlot::GetPosition] =
            ktest::stub_of("holders_creature_where", creature_where);
    }
    t.p().state = 10;
    hold(t, w, 3, c.list[0]);
    hold(t, w, 6, c.list[1]);
    Creatures::set_alive(c.list[1], false);
    g_heard.clear();
    f_001957dc(t.addr(), 0, 0, 0, sp());
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].machine, gaddr(machines[0]));
    EXPECT_EQ(g_heard[0].type, 4);
    EXPECT_EQ(g_heard[0].at.x, 2.0f);
    EXPECT_EQ(g_heard[0].at.z, 4.0f);
    EXPECT_EQ(t.p().holders[3].ptr.obj, 0u);
    EXPECT_EQ(t.p().holders[6].ptr.obj, c.list[1]);
    EXPECT_EQ(t.p().state, 0);
    for (u32 e : c.list) ref<Creature>(e).behaviour = 0;
    for (SharedSlot& h : t.p().holders) cu::shared_reset(h.ptr, sp());
}

TEST(PlayerHolders, PhaseOutsideOneToThreeEndsTheMove) {
    Application app;
    enttest::TestWorld w;
    for (const s32 phase : {0, 4, -1}) {
        TestPlayer t(w);
        ready(t, w);
        t.p().state = 11;
        f_00194a50(t.addr(), u32(phase), 0, 0, sp());
        EXPECT_EQ(t.p().state, 0) << phase;
        EXPECT_EQ(t.p().movePhase, phase);
    }
}

void set_direction(Player& p, float x, float y, float z) {
    p.moveBlock[11] = fbits(x), p.moveBlock[12] = fbits(y), p.moveBlock[13] = fbits(z);
}

TEST(PlayerHolders, LandingPointIsWhereTheRayMeetsTheLevelOrThePlayer) {
    Application app;
    enttest::TestWorld w;
    w.floor();
    ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + TUNING_LANDING_HEIGHT) = 0.75f;
    TestPlayer t(w);
    ready(t, w);
    Player& p = t.p();
    const GuestTransform id = enttest::identity();
    std::memcpy(&p.entity.graphicsTransform, &id, sizeof id);
    p.state = 11;
    // Straight down onto the floor (its top at y = 0), lifted by the height along the direction.
    g_where = {1.0f, 5.0f, 2.0f, 1.0f};
    set_direction(p, 0.0f, 1.0f, 0.0f);
    f_00194a50(t.addr(), 3, 0, 0, sp());
    EXPECT_EQ(p.movePhase, 3);
    EXPECT_NEAR(p.landingPoint.x, 1.0f, 1e-4);
    EXPECT_NEAR(p.landingPoint.y, 0.0f + 0.75f, 1e-3);
    EXPECT_NEAR(p.landingPoint.z, 2.0f, 1e-4);
    // The transform the view was turned with is given back.
    for (int i : {0, 5, 10}) EXPECT_NEAR(p.entity.graphicsTransform.m[i], 1.0f, 1e-6) << i;
    for (int i : {1, 2, 4, 6, 8, 9, 12, 13, 14})
        EXPECT_NEAR(p.entity.graphicsTransform.m[i], 0.0f, 1e-6) << i;
    // Upward, away from the floor: nothing is met, the landing point is the player's position.
    set_direction(p, 0.0f, -1.0f, 0.0f);
    f_00194a50(t.addr(), 3, 0, 0, sp());
    EXPECT_EQ(p.landingPoint.x, 1.0f);
    EXPECT_EQ(p.landingPoint.y, 5.0f);
    EXPECT_EQ(p.landingPoint.z, 2.0f);
    g_where = {0.0f, 0.0f, 0.0f, 1.0f};
}

// A contact point: four points of four floats, then the normal.
struct Contact {
    float words[20] = {};
    explicit Contact(float nx, float ny, float nz) { words[16] = nx, words[17] = ny, words[18] = nz; }
    u32 addr() { return gaddr(words); }
};

TEST(PlayerHolders, ContactsEndTheTravelOnlyOnAFacingTravelSurface) {
    Application app;
    enttest::TestWorld w;
    const u32 other = w.entity(7);
    w.test_slots(other);
    ptr<u32>(ref<Entity>(other).vtable)[EntitySlot::ContactQuery] =
        ktest::stub_of("holders_awake", answer_no);
    u32 record[2] = {0, other};
    const float s = std::sqrt(1.0f - 0.36f);
    const struct {
        const char* what;
        s32 state, phase, group;
        float ny, nz;
        bool first_ends, second_ends;
    } rows[] = {
        {"facing straight against the up axis", 11, 2, 2, -1.0f, 0.0f, true, true},
        {"between the two thresholds", 11, 2, 2, -0.6f, s, true, false},
        {"sideways", 11, 2, 2, 0.0f, 1.0f, false, false},
        {"another group", 11, 2, 4, -1.0f, 0.0f, false, false},
        {"the turn phase", 11, 1, 2, -1.0f, 0.0f, false, false},
        {"another state", 0, 2, 2, -1.0f, 0.0f, false, false},
    };
    for (const auto& row : rows) {
        for (const bool first : {true, false}) {
            TestPlayer t(w);
            ready(t, w);
            // The up axis comes from the body.
            f_0017f5f8(t.addr(), 0, 0, 0, sp());
            w.solid(t.addr(), 0.5f, 1.0f);
            Player& p = t.p();
            p.state = row.state;
            p.movePhase = row.phase;
            ref<Entity>(other).collisionGroup = row.group;
            Contact c(0.0f, row.ny, row.nz);
            if (first)
                f_00194ea8(t.addr(), c.addr(), gaddr(record), 0, sp());
            else
                f_00194f54(t.addr(), c.addr(), gaddr(record), 0, sp());
            const bool ends = first ? row.first_ends : row.second_ends;
            EXPECT_EQ(p.movePhase, ends ? 3 : row.phase) << row.what << (first ? " (first)" : " (second)");
        }
    }
    // A contact without another object changes nothing.
    TestPlayer t(w);
    ready(t, w);
    t.p().state = 11;
    t.p().movePhase = 2;
    Contact c(0.0f, -1.0f, 0.0f);
    f_00194f54(t.addr(), c.addr(), 0, 0, sp());
    EXPECT_EQ(t.p().movePhase, 2);
}

TEST(PlayerHolders, PlacementMovesThePlayerAndPausesItsCollisions) {
    Application app;
    enttest::TestWorld w;
    TestPlayer t(w);
    ready(t, w);
    Player& p = t.p();
    p.entity.collisionGroup = PLAYER_GROUP;
    p.entity.collisionMask = 0x1CCB7;
    const Vec4 to{3.0f, 4.0f, 5.0f, 1.0f};
    f_00189378(t.addr(), gaddr(&to), 0, 0, sp());
    EXPECT_EQ(p.entity.graphicsTransform.m[12], 3.0f);
    EXPECT_EQ(p.entity.graphicsTransform.m[13], 4.0f);
    EXPECT_EQ(p.entity.graphicsTransform.m[14], 5.0f);
    EXPECT_EQ(p.entity.collisionGroup, 0);
    EXPECT_EQ(p.entity.collisionMask, 0x1CCB7);
    EXPECT_EQ(p.collisionCountdown, 2);
}

TEST(PlayerHolders, OffsetPointTurnsWithTheEntity) {
    Application app;
    enttest::TestWorld w;
    TestPlayer t(w);
    ready(t, w);
    Player& p = t.p();
    g_where = {1.0f, 2.0f, 3.0f, 1.0f};
    Vec4 straight{}, turned{};
    const GuestTransform id = enttest::identity();
    std::memcpy(&p.entity.graphicsTransform, &id, sizeof id);
    f_0018a0e4(gaddr(&straight), t.addr(), 0, 0, sp());
    // A half turn about the up axis mirrors the offset's x and z.
    const GuestTransform half = enttest::rotated(0, 1, 0, float(M_PI), 0, 0, 0);
    std::memcpy(&p.entity.graphicsTransform, &half, sizeof half);
    f_0018a0e4(gaddr(&turned), t.addr(), 0, 0, sp());
    EXPECT_NEAR(turned.x - 1.0f, -(straight.x - 1.0f), 1e-5);
    EXPECT_NEAR(turned.y, straight.y, 1e-5);
    EXPECT_NEAR(turned.z - 3.0f, -(straight.z - 3.0f), 1e-5);
    EXPECT_NE(straight.z, 3.0f);
    g_where = {0.0f, 0.0f, 0.0f, 1.0f};
}

}  // namespace
