// The small named-event triggers: the countdown on the world's display, the environment values
// for a time, the player mode switch, the spawn reset and the player relocator.
#include <cstdio>
#include <string>

#include "../shell/child_stop.h"
#include "game/entities/entity_support.h"
#include "game/gamedata/level_helpers.h"
#include "game/gamedata/profile_support.h"
#include "game/player/player_layout.h"
#include "trigger_fixture.h"

using namespace enttest;
using namespace trigtest;

namespace {

// Members are built in declaration order, so the world, save slot, placement and record exist
// before the trigger that uses them and outlive it on destruction. Once constructed, the trigger
// has been placed and built, and waits for an event carrying the name "named".
struct Named {
    TestWorld w;
    TestSaveSlot slot;
    Placement p;
    Record r;
    Trigger t;
    Named(fn_t ctor, u32 size, u32 type, u32 slots, const char16_t* param = u"", s32 duration = 0)
        : r(u"named", param, 0, duration), t(w, ctor, size, type, slots) {
        // The world has to point at this slot before any event is sent, because gone() looks in
        // the slot for what the trigger saved.
        w.game().saveSlot.ptr.obj = slot.addr();
        p.name(u"named");
        t.place(p, r);
        vcall(t.e, EntitySlot::Build, 0, 0, 0, sp());
        // Drops whatever was recorded during setup, so the call counts in the tests cover only
        // what events and updates cause.
        calls().clear();
    }
    void named(const char16_t* name, u32 sender = 0) {
        Text n(name);
        vcall(t.e, EntitySlot::PlacementEventA, sender, n.addr(), 0, sp());
    }
    void update(u32 dt) { vcall(t.e, EntitySlot::Update, dt, 0, 0, sp()); }
    // Reads the saved record for "named" instead of the live entity. A record that is not there
    // counts as not gone.
    bool gone() {
        DocCursor c = slot.record(u"named");
        return gd::valid(c) && gd::read_bool(c, ENTITY_GONE_KEY, false, sp());
    }
    TimedTrigger& timed() { return t.as<TimedTrigger>(); }
};

// The world's countdown display: its slot 2 records (on, ms).
std::vector<std::pair<u32, u32>> g_shown;
// A plain function has no object to keep its results in, so they go to the global list, which each
// new Display empties.
uint64_t show(u32, u32 on, u32 ms, u32, u32) {
    g_shown.emplace_back(on, ms);
    return ret(0);
}
// Fakes the pointer chain the trigger follows: the world's game camera, the word at byte 60 (index
// 15 of 4-byte words), that object's table, then entry 2. The arrays hold each other's addresses,
// so a Display must not be copied or moved and must outlive the updates that use it.
struct Display {
    u32 table[3] = {};
    u32 words[4] = {};
    u32 camera[32] = {};
    explicit Display(TestWorld& w) {
        table[2] = ktest::stub_of("countdown_test_show", show);
        words[0] = gaddr(table);
        camera[15] = gaddr(words);  // +60
        w.game().gameCamera.ptr.obj = gaddr(camera);
        g_shown.clear();
    }
    ~Display() {}
};

TEST(CountdownTrigger, CountsTheRecordsTimeDownOnTheDisplay) {
    Named n(f_001c0ab0, sizeof(TimedTrigger), 95, NAMED_TRIGGER_SLOTS, u"", 120);
    Display d(n.w);
    EXPECT_EQ(lo32(vcall(n.t.e, EntitySlot::IsA, COUNTDOWN_TRIGGER_CLASS_ID, 0, 0, sp())), 1u);
    n.named(u"other");
    EXPECT_EQ(n.timed().state, 0);
    n.named(u"named");
    EXPECT_EQ(n.timed().state, 1);
    EXPECT_EQ(n.timed().remaining, 120);
    // 120 - 50 leaves 70, the next 50 leaves 20 with the state still 1, and the last 20 reaches
    // exactly 0, which is enough to finish.
    n.update(50);
    n.named(u"named");  // a running countdown is not restarted
    EXPECT_EQ(n.timed().remaining, 70);
    n.update(50);
    EXPECT_EQ(n.timed().state, 1);
    n.update(20);
    EXPECT_EQ(n.timed().state, 2);
    // The display is told twice only: on with the full time at the start, off at the end. The
    // updates in between send it nothing.
    EXPECT_EQ(g_shown, (std::vector<std::pair<u32, u32>>{{1, 120}, {0, 0}}));
    EXPECT_TRUE(n.gone());
    EXPECT_EQ(count(n.t.e, EntitySlot::Remove), 1u);
    // Without a display nothing is shown, and a duration of 0 finishes on the first update.
    Named z(f_001c0ab0, sizeof(TimedTrigger), 95, NAMED_TRIGGER_SLOTS, u"", 0);
    z.named(u"named");
    z.update(1);
    EXPECT_EQ(z.timed().state, 2);
}

TEST(EnvironmentTrigger, OnForItsTimeAndOffByText) {
    {
        Named n(f_001c0d20, sizeof(TimedTrigger), 96, NAMED_TRIGGER_SLOTS, u"on", 100);
        n.named(u"named");
        EXPECT_EQ(n.timed().state, 1);
        n.update(60);
        n.named(u"named");  // on again: the time restarts
        // The restart put 100 back, so 60 leaves 40 and the trigger still runs. Without the
        // restart only 40 would have been left and this update would have ended it.
        n.update(60);
        EXPECT_EQ(n.timed().state, 1);
        n.update(60);
        EXPECT_EQ(n.timed().state, 2);
    }
    {
        Named n(f_001c0d20, sizeof(TimedTrigger), 96, NAMED_TRIGGER_SLOTS, u"on", 0);
        n.named(u"named");
        // Here a duration of 0 means no time limit, unlike the countdown, where it ends on the
        // first update.
        for (int i = 0; i < 10; i++) n.update(1000);
        EXPECT_EQ(n.timed().state, 1);
    }
    // "off" goes straight to the finished state 2, while an unknown text leaves the trigger at 0.
    // The first pair is spelled out because it fixes the element type for the braces after it.
    for (auto [param, state] : {std::pair{u"off", 2}, {u"dim", 0}}) {
        Named n(f_001c0d20, sizeof(TimedTrigger), 96, NAMED_TRIGGER_SLOTS, param, 0);
        n.named(u"named");
        EXPECT_EQ(n.timed().state, state);
    }
}

TEST(PlayerFlagTrigger, UnknownTextChangesNothingButFinishes) {
    Named n(f_001c0fb4, sizeof(PlayerFlagTrigger), 97, SequenceSlot::Count, u"sideways");
    n.w.game().target.ptr.obj = n.w.built();
    n.named(u"named");
    EXPECT_EQ(n.t.as<PlayerFlagTrigger>().state, 1);
    EXPECT_TRUE(n.gone());
    EXPECT_EQ(count(n.t.e, EntitySlot::Remove), 1u);
}

// The on and off texts switch the player's camera mode on and off, and the trigger finishes.
TEST(PlayerFlagTrigger, OnAndOffTextsSwitchThePlayersMode) {
    for (auto [text, want] : {std::pair{u"on", 1}, {u"off", 0}}) {
        // The lambdas capture nothing, so they share their data through these statics. They keep
        // their values between passes, which is why the text is assigned anew each time.
        static Named* g_n;
        static u32 g_player;
        static const char16_t* g_text;
        g_text = text;
        const auto res = childstop::run(
            [] {
                g_n = new Named(f_001c0fb4, sizeof(PlayerFlagTrigger), 97, SequenceSlot::Count, g_text);
                g_player = g_n->w.built();
                // 7 is neither expected result, so a 0 or a 1 afterwards proves the trigger wrote
                // the field.
                ref<Player>(g_player).cameraVariant = 7;
                g_n->w.game().target.ptr.obj = g_player;
                g_n->named(u"named");
            },
            [] {
                std::printf("variant=%d gone=%d\n", ref<Player>(g_player).cameraVariant, g_n->gone() ? 1 : 0);
            });
        EXPECT_EQ(res.status, 0) << res.err;
        EXPECT_EQ(res.out, "variant=" + std::to_string(want) + " gone=1\n") << res.err;
    }
}

uint64_t is_creature(u32, u32 id, u32, u32, u32) { return ret(id == CREATURE_BASE_CLASS_ID ? 1 : 0); }

// Each entity differs from "agree" in what should spare it: "refuse" answers false in slot 13,
// "spawned" has the byte at 429 set, and "other" has type 11 and keeps its own IsA answer. Both
// trigger types must behave alike.
TEST(SpawnResetTrigger, TakesOutTheCreaturesThatAgree) {
    for (u32 type : {89u, 90u}) {
        Named n(f_001c37a8, sizeof(Entity), type, EntitySlot::Count);
        Linked agree(n.w, 24, nullptr), refuse(n.w, 24, nullptr), spawned(n.w, 24, nullptr),
            other(n.w, 11, nullptr);
        for (Linked* l : {&agree, &refuse, &spawned})
            l->table[EntitySlot::IsA] = ktest::stub_of("reset_creature", is_creature);
        for (Linked* l : {&agree, &spawned, &other})
            l->table[13] = ktest::stub_of("trigger_test_true", answer_true);
        refuse.table[13] = ktest::stub_of("trigger_test_false", answer_false);
        ref<u8>(spawned.e + 429) = 1;
        n.named(u"named");
        // The whole list is compared, so the order counts too: the creature is removed first and
        // the trigger itself last.
        EXPECT_EQ(calls(),
                  (std::vector<Call>{{agree.e, EntitySlot::Remove, 0}, {n.t.e, EntitySlot::Remove, 0}}));
        EXPECT_TRUE(n.gone());
        EXPECT_EQ(lo32(vcall(n.t.e, EntitySlot::IsA, SPAWN_RESET_CLASS_ID, 0, 0, sp())), 1u);
    }
}

// The relocator reads its own record (placement +224): without it, it stays inert.
struct Relocation : Named {
    // The base constructor has already run Build with the record in the usual place. Moving its
    // address afterwards relies on the relocator reading the placement when the event arrives.
    Relocation(const char16_t* param, u8 repeat)
        : Named(f_001c25fc, sizeof(PlayerRelocator), 102, NAMED_TRIGGER_SLOTS, param) {
        const u32 a = r.addr();
        std::memcpy(p.block + PLACEMENT_TRIGGER_RECORD, "\0\0\0\0", 4);
        std::memcpy(p.block + PLACEMENT_RELOCATOR_RECORD, &a, 4);
        // Written into the record through its address, so it takes effect even though the trigger
        // is already built.
        ref<u8>(a + RELOCATOR_REPEAT) = repeat;
    }
};

TEST(PlayerRelocator, FiresOnceUnlessItRepeats) {
    Relocation once(u"absolute", 0);
    once.named(u"named");
    once.named(u"named");
    // Two events give one removal: the first sets the fired mark, and the second finds it set and
    // does nothing more.
    EXPECT_EQ(once.t.as<PlayerRelocator>().fired, 1);
    EXPECT_EQ(count(once.t.e, EntitySlot::Remove), 1u);
    EXPECT_TRUE(once.gone());

    Relocation again(u"absolute", 1);
    again.named(u"named");
    again.named(u"named");
    // A repeating relocator never sets the mark or removes itself, so it stays ready for the next
    // event.
    EXPECT_EQ(again.t.as<PlayerRelocator>().fired, 0);
    EXPECT_EQ(count(again.t.e, EntitySlot::Remove), 0u);

    // Plain Named leaves the record in the ordinary trigger place, so the relocator finds none of
    // its own and the event has no effect.
    Named bare(f_001c25fc, sizeof(PlayerRelocator), 102, NAMED_TRIGGER_SLOTS);
    bare.named(u"named");
    EXPECT_EQ(bare.t.as<PlayerRelocator>().fired, 0);
}

// Keeping the offset from the sender: the player is placed (its placement pauses its collisions
// for two frames).
TEST(PlayerRelocator, KeepsThePlayersOffsetFromTheSender) {
    const auto res = childstop::run([] {
        Relocation& n = *new Relocation(u"keep_offset", 1);
        const u32 player = n.w.built(), sender = n.w.built();
        n.w.test_slots(player);
        n.w.test_slots(sender);
        n.w.game().target.ptr.obj = player;
        // The sender matters here, since the offset is measured from it; the other tests leave it
        // at 0.
        n.named(u"named", sender);
        std::printf("countdown=%d\n", ref<Player>(player).collisionCountdown);
    });
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(res.out, "countdown=2\n");
}

}  // namespace
