// The player's reactions to its animation: the state each clip end leads to, the footsteps by
// surface, events that match no rule, the prefix search, and the stomp's hits.
#include <map>
#include <string>
#include <vector>

#include "player_application.h"
#include "player_fixture.h"
#include "test_support.h"

using namespace pltest;

namespace {

// The length comes from wstr_units, not from a terminator, and a string of no units yields an
// empty result without its begin pointer being read.
std::u16string text(const WString& s) {
    const u32 n = cu::wstr_units(s);
    return n ? std::u16string(ptr<char16_t>(s.begin), ptr<char16_t>(s.begin) + n) : std::u16string();
}

// Calls the clip end directly; only the first test reaches it through the player's table.
void clip_end(TestPlayer& t) { f_0019875c(t.addr(), 0, 0, 0, sp()); }

// The entity's animation step tells the entity that its clip stopped playing through the
// entity's own slot: on the player's table that is the clip end, so a state that lasts as long as
// its clip (the pick-up presentation, a shot) ends with it.
TEST(PlayerClipHandlers, TheAnimationStepsClipStoppedReachesTheClipEnd) {
    Application app;
    enttest::TestWorld w;
    for (const s32 state : {30, 3}) {
        TestPlayer t(w);
        t.p().health = 50.0f;
        t.p().state = state;
        // Going through the table slot means that a wrong entry in it fails here, even when the
        // clip end itself works.
        vcall(t.addr(), EntitySlot::AnimationStepped, 0, 0, 0, sp());
        EXPECT_EQ(t.p().state, 0) << "state " << state;
    }
}

TEST(PlayerClipHandlers, ClipEndLeadsToTheNextState) {
    Application app;
    enttest::TestWorld w;
    // The protection time is written to the tuning block before any row runs, so only a row that
    // starts protection can show 5000 afterwards.
    ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + TUNING_PROTECTION_AFTER_HOLD) = 5000;
    // Each row gives the members before one clip end and those expected after it. In state 4,
    // phase 0 becomes 1 and the state stays, phase 1 changes nothing, and phase 2 returns to state
    // 0 with phase -1. In state 10, hold modes 0 and 1 both end as 1, while mode 2 leaves the
    // hold.
    const struct {
        const char* what;
        s32 state, aim_phase, hold_mode, mover_mode, variant;
        s32 after, aim_phase_after, hold_mode_after, protection_after;
    } rows[] = {
        {"a trigger clip", 3, -1, -1, 0, 0, 0, -1, -1, 0},
        {"the scripted clip", 12, -1, -1, 0, 0, 0, -1, -1, 0},
        {"raising the weapon: aiming", 4, 0, -1, 0, 0, 4, 1, -1, 0},
        {"lowering the weapon", 4, 2, -1, 0, 0, 0, -1, -1, 0},
        {"aiming goes on", 4, 1, -1, 0, 0, 4, 1, -1, 0},
        {"reload done", 6, -1, -1, 0, 0, 0, -1, -1, 0},
        {"path display start", 15, -1, -1, 0, 0, 16, -1, -1, 0},
        {"first scene step", 22, -1, -1, 0, 0, 23, -1, -1, 0},
        {"model upgrade", 24, -1, -1, 0, 0, 20, -1, -1, 0},
        {"clinging: the hold is recorded", 10, -1, 0, 0, 0, 10, -1, 1, 0},
        {"the spawned creature let go: protected", 10, -1, 2, 0, 0, 0, -1, -1, 5000},
        {"clinging in another hold mode", 10, -1, 1, 0, 0, 10, -1, 1, 0},
        {"mover carried away", 18, -1, -1, 2, 0, 0, -1, -1, 0},
        {"a knock-back past its variants", 8, -1, -1, 0, 5, 8, -1, -1, 0},
        {"a state without a clip end", 1, -1, -1, 0, 0, 1, -1, -1, 0},
    };
    for (const auto& row : rows) {
        // A new player for each row keeps one row's result out of the next; protectionCountdown in
        // particular is checked but not set by the rows.
        TestPlayer t(w);
        t.test_slots(w);
        Player& p = t.p();
        p.health = 50.0f;
        p.state = row.state;
        p.aimPhase = row.aim_phase;
        p.holdMode = row.hold_mode;
        // A new player starts with mover mode 2, the very value the carried-away row tests, so the
        // other rows have to set 0 themselves.
        p.moverMode = row.mover_mode;
        p.knockBackVariant = row.variant;
        clip_end(t);
        EXPECT_EQ(p.state, row.after) << row.what;
        EXPECT_EQ(p.aimPhase, row.aim_phase_after) << row.what;
        EXPECT_EQ(p.holdMode, row.hold_mode_after) << row.what;
        EXPECT_EQ(p.protectionCountdown, row.protection_after) << row.what;
    }
}

// A knock-back clip that ends when the player no longer lives goes to the death state (whose
// entry reaches the in-game controller's code).
TEST(PlayerClipHandlers, KnockBackOfADeadPlayerEndsInDeath) {
    // The clip end may end the process before it returns, so it runs in a child. The world and
    // player are allocated and not deleted, which keeps them readable while the exit handlers run.
    const auto r = cvtest::run_in_child([] {
        new Application;
        auto& w = *new enttest::TestWorld;
        auto& t = *new TestPlayer(w);
        t.test_slots(w);
        t.p().state = 8;
        t.p().knockBackVariant = 1;
        t.p().health = 0.0f;
        // The exit handler takes no arguments and captures nothing, so it reaches the player
        // through a static pointer. It is registered before the clip end in order to report the
        // state whichever side calls exit.
        static const Player* player = &t.p();
        std::atexit([] { std::fprintf(stderr, "state=%d\n", player->state); });
        clip_end(t);
        std::exit(0);
    });
    EXPECT_NE(r.err.find("state=26"), std::string::npos) << r.err;
}

// Owns the string buffer of an event name; the address it hands out is good only while the object
// lives.
struct Event {
    WString name{};
    explicit Event(const char16_t* n) { cu::wstr_literal(name, n, sp()); }
    ~Event() { cu::wstr_free(name, sp()); }
    u32 addr() { return gaddr(&name); }
};

void event(TestPlayer& t, const char16_t* name) {
    Event e(name);
    // The handler is entered with the address of the entity's pointEventVtable member, not with
    // the start of the entity, so the offset must be added here.
    f_00199e44(t.addr() + offsetof(Entity, pointEventVtable), e.addr(), 0, 0, sp());
}

TEST(PlayerClipHandlers, FootstepsSoundBySurfaceOnlyOnTheGround) {
    Application app;
    enttest::TestWorld w;
    // Surface mode overrides the kind: kind 3 sounds as metal without it and as the surface step
    // with it. Kind 7 has no sound of its own, and off the ground neither mode sounds.
    const struct {
        bool grounded, surface_mode;
        s32 kind;
        const char16_t* event;
        const char16_t* sound;  // empty: no footstep sound
    } rows[] = {
        {true, false, 1, u"step_l", u"step_plain_l"},
        {true, false, 2, u"step_r", u"step_plain_r"},
        {true, false, 3, u"step_l", u"step_metal_l"},
        {true, false, 4, u"step_r", u"step_water_r"},
        {true, false, 7, u"step_l", u""},
        {true, true, 3, u"step_l", u"step_surface_l"},
        {false, false, 1, u"step_l", u""},
        {false, true, 1, u"step_r", u""},
    };
    for (const auto& row : rows) {
        TestPlayer t(w);
        t.test_slots(w);
        Player& p = t.p();
        if (row.grounded) p.entity.flags |= EF_GROUNDED;
        p.entity.groundValue = row.kind;
        // The world outlives the rows, so the mask is written for both cases instead of only being
        // set.
        w.game().stateMask = row.surface_mode ? 1 : 0;
        event(t, row.event);
        EXPECT_EQ(text(p.entity.soundName), std::u16string(row.sound))
            << int(row.grounded) << int(row.surface_mode) << row.kind;
    }
    w.game().stateMask = 0;
}

TEST(PlayerClipHandlers, EventsOfNoRuleAndTheirPrefixesChangeNothing) {
    Application app;
    enttest::TestWorld w;
    TestPlayer t(w);
    t.test_slots(w);
    // Neither a rule nor a prefix; a prefix whose entity type the world does not hold.
    for (const char16_t* name : {u"unknown", u"xcue_a_open", u"cue_a_open", u"cue_b_close"}) {
        event(t, name);
        EXPECT_TRUE(text(t.p().entity.soundName).empty());
        EXPECT_EQ(t.p().state, 0);
    }
    // A fixed single-sound event plays its sound.
    event(t, u"breath");
    // The same player took the unmatched events, so this sound shows that their silence was not a
    // handler that never plays anything.
    EXPECT_EQ(text(t.p().entity.soundName), u"player_breath");
}

TEST(PlayerClipHandlers, PrefixPositionIsWhereThePrefixFirstOccurs) {
    enttest::TestWorld w;
    const struct {
        const char16_t* name;
        const char16_t* prefix;
        // Position in characters, or -1 when the prefix does not occur; only 0 means that the name
        // begins with it.
        s32 at;
    } rows[] = {
        {u"cue_a_door", u"cue_a_", 0}, {u"x_cue_a_", u"cue_a_", 2}, {u"cue", u"cue_a_", -1}, {u"", u"a", -1}};
    for (const auto& row : rows) {
        Event name(row.name), prefix(row.prefix);
        // The answer is cut to 32 bits and then read as signed, so that "not found" compares equal
        // to -1.
        EXPECT_EQ(s32(lo32(f_00189ff8(name.addr(), prefix.addr(), 0, 0, sp()))), row.at);
    }
}

// Entities of the stomp: their stomp answers, alive answer and the hits they take.
struct StompTarget {
    u32 e = 0;
    bool target, harmed, living;
    // Shared by all targets and kept between tests, so each stomp run clears it first.
    static inline std::map<u32, std::vector<float>> hits;
    // The stubs are plain functions that receive only the entity's address; this map leads them
    // back to the target whose answers they give. An entity must be entered here before its stubs
    // are called.
    static inline std::map<u32, const StompTarget*> by_entity;
    static uint64_t is_target(u32 e, u32, u32, u32, u32) { return ret(by_entity[e]->target); }
    static uint64_t is_harmed(u32 e, u32, u32, u32, u32) { return ret(by_entity[e]->harmed); }
    static uint64_t is_alive(u32 e, u32, u32, u32, u32) { return ret(by_entity[e]->living); }
    static uint64_t take(u32 e, u32 hit, u32, u32, u32) {
        // Only the amount, at byte 100 of the hit, is kept, copied out during the call.
        hits[e].push_back(ref<float>(hit + 100));
        return ret(0);
    }
    StompTarget(enttest::TestWorld& w, bool t, bool h, bool l) : target(t), harmed(h), living(l) {
        e = w.entity(7);
        w.test_slots(e);
        // The table's address is read after test_slots has run, so the stubs go into the table the
        // entity uses from then on.
        u32* table = ptr<u32>(ref<Entity>(e).vtable);
        table[PlayerEntityOp::StompTarget] = ktest::stub_of("stomp_target", is_target);
        table[PlayerEntityOp::StompTakesDamage] = ktest::stub_of("stomp_harmed", is_harmed);
        table[EntitySlot::IsAlive] = ktest::stub_of("stomp_alive", is_alive);
        table[EntitySlot::TakeHit] = ktest::stub_of("stomp_take", take);
        w.list(e);
        by_entity[e] = this;
    }
};

void stomp_tuning(float damage, float bonus, s32 level) {
    const u32 t = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    ref<float>(t + TUNING_STOMP_REACH) = 2.0f;
    ref<float>(t + TUNING_STOMP_ANGLE) = 4.0f;
    ref<float>(t + TUNING_STOMP_DAMAGE) = damage;
    ref<float>(t + TUNING_STOMP_BONUS) = bonus;
    ref<s32>(t + TUNING_STOMP_BONUS_LEVEL) = level;
}

TEST(PlayerClipHandlers, StompHitsTheLivingInReachWithTheBonusFromItsModelLevel) {
    Application app;
    enttest::TestWorld w;
    stomp_tuning(10.0f, 5.0f, 2);
    // The second and third targets each differ from the first in a single answer, so a hit on
    // either points to the check that was passed over.
    StompTarget harmed(w, true, true, true), dead(w, true, true, false), ignored(w, false, true, true);
    for (const s32 level : {1, 2}) {
        // The targets serve both levels; without this the second pass would find two hits and read
        // the first pass's 10.
        StompTarget::hits.clear();
        TestPlayer t(w);
        t.test_slots(w);
        t.p().modelLevel = level;
        f_001999d8(t.addr(), 0, 0, 0, sp());
        // Stops the test when there is no hit, since the next line reads element 0.
        ASSERT_EQ(StompTarget::hits[harmed.e].size(), 1u) << level;
        // The bonus starts at the level equal to the tuning value 2: level 1 deals 10, level 2
        // deals 10 + 5 = 15.
        EXPECT_EQ(StompTarget::hits[harmed.e][0], level >= 2 ? 15.0f : 10.0f);
        EXPECT_TRUE(StompTarget::hits[dead.e].empty());
        EXPECT_TRUE(StompTarget::hits[ignored.e].empty());
    }
}

// An entity the stomp does not harm takes an empty hit, then an impact entity is spawned at it
// (through the entity factory and the effect code).
TEST(PlayerClipHandlers, StompOnAnUnharmedEntityGivesAnEmptyHitThenAnImpact) {
    const auto r = cvtest::run_in_child([] {
        new Application;
        auto& w = *new enttest::TestWorld;
        StompTarget::hits.clear();
        stomp_tuning(10.0f, 5.0f, 2);
        auto& unharmed = *new StompTarget(w, true, false, true);
        auto& t = *new TestPlayer(w);
        t.test_slots(w);
        static u32 e = unharmed.e;
        // The hit map is built before main and this handler is registered later, so at exit the
        // handler runs before the map is destroyed.
        std::atexit([] {
            const auto& h = StompTarget::hits[e];
            // An amount of -1 stands for no hit at all, which keeps it apart from the empty hit's
            // 0.
            std::fprintf(stderr, "hits=%zu amount=%g\n", h.size(), h.empty() ? -1.0 : double(h[0]));
        });
        f_001999d8(t.addr(), 0, 0, 0, sp());
        std::exit(0);
    });
    EXPECT_NE(r.err.find("hits=1 amount=0"), std::string::npos) << r.err;
}

}  // namespace
