// The game application's game-facing operations: nothing happens without the play state, world
// or player they need; with it each reaches the operation it forwards to; the model-level raise
// stops at its maximum; the start-up loader poll runs only while loading; the entity walk asks
// every entity, acts only on doors and copes with a list that shrinks under it. Also the string
// equality the message operation compares ids with.
#include "game/shell/app_operations.h"

#include <cstring>

#include "app_ops_test_util.h"
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/player/player_support.h"
#include "game/screens/play_state_layout.h"
#include "game/shell/background_loaders.h"
#include "game/system/text/wstring.h"

using namespace apptest;

namespace {

// Host memory standing in for the play state, its world and the player.
struct alignas(8) GameObjects {
    alignas(8) u8 play[PLAY_STATE_SIZE] = {};  // with the in-game controller it embeds
    alignas(8) u8 world[sizeof(GameWorld)] = {};
    alignas(8) u8 player[sizeof(Player)] = {};
    alignas(8) u8 checkpoint[32] = {};
    alignas(8) u8 description[96] = {};
    WString checkpoint_name{};

    u32 play_addr() { return gaddr(play); }
    u32 world_addr() { return gaddr(world); }
    u32 player_addr() { return gaddr(player); }
    SharedPtr& world_of_play() { return *reinterpret_cast<SharedPtr*>(play + PLAY_STATE_WORLD); }
    SharedPtr& target() { return *reinterpret_cast<SharedPtr*>(world + WORLD_TARGET); }
    u32& current_checkpoint() { return *reinterpret_cast<u32*>(world + WORLD_CURRENT_CHECKPOINT); }
    WStringVector& entities() { return *reinterpret_cast<WStringVector*>(world + WORLD_ENTITIES); }
    s32& model_level() { return reinterpret_cast<Player*>(player)->modelLevel; }
    u32& health_upgrade_level() { return reinterpret_cast<Player*>(player)->healthUpgradeLevel; }
};

class AppOperations : public GameAppOps {
protected:
    void TearDown() override { g().playState.ptr.obj = 0; }

    // How far the chain play state -> world -> player goes.
    void connect(bool play, bool world, bool player) {
        g().playState.ptr.obj = play ? objects.play_addr() : 0;
        objects.world_of_play() = {world ? objects.world_addr() : 0, 0};
        objects.target() = {player ? objects.player_addr() : 0, 0};
    }
    void call(fn_t op, u32 a = 0, u32 b = 0, u32 c = 0) { op(rig.app(), a, b, c, sp()); }

    GameObjects objects;
};

// Every operation, by what it needs and the function it reaches.
enum Needs { PLAY, WORLD, PLAYER };
const struct Operation {
    const char* name;
    fn_t op;
    Needs needs;
    bool constructed = false;  // it needs a constructed player, which it leaves as `done` tells
    bool (*done)(const Player&) = nullptr;
    bool whole_chain = true;  // false: only the missing links are tried here
} kOperations[] = {
    {"world operation", f_00206918, WORLD},  // the link pass of the world returns
    // The model level raise: the set-up and the inventory rebuild follow.
    {"model level", f_002069ac, PLAYER, true, [](const Player& p) { return p.modelLevel == 1; }},
    {"player operation A", f_002069f0, PLAYER, true, [](const Player& p) { return p.state == 25; }},
    {"player operation B", f_00206a0c, PLAYER},  // the player's shell health: written
    // The weapon reset: no slot selected.
    {"player operation C", f_00206a24, PLAYER, true, [](const Player& p) { return p.currentSlot == 5; }},
    // The grant of everything: its item records read the save slot, which this rig does not
    // build (the player's own tests run the grant).
    {"player operation D", f_00206a3c, PLAYER, false, nullptr, false},
    {"world flag", f_00206a54, WORLD},           // the world's end mark: written
    {"play-state operation", f_00206a68, PLAY},  // the save and the controller's counter restart
    {"appearance set", f_00208430, WORLD},       // the model walk: written, and without effect
    {"message", f_0020b9ec, WORLD},              // through the world to the controller member
};

TEST_F(AppOperations, EachDoesNothingWithoutWhatItNeedsAndOtherwiseReachesItsOperation) {
    // The profile store reads its settings from a document: an empty one, as a fresh install has.
    // The store and the document are made in each child: they come from the rig's allocator,
    // which goes with the rig, so the parent keeps none of them for a later test to free into
    // another heap.
    const auto with_profile = [](const std::function<void()>& body) {
        return [body] {
            ref<ProfileStore>(lo32(f_001bb50c(0, 0, 0, 0, sp()))).profileDocument.ptr =
                ps::own_document(ps::new_empty_document(sp()), sp());
            body();
        };
    };
    WString id{};
    f_00348210(gaddr(&id.alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(&id), 0, 0, 0, sp());
    // Missing links of the chain, shortest first; an operation that went on would end the run.
    const bool chains[3][3] = {{false, false, false}, {true, false, false}, {true, true, false}};
    for (const Operation& o : kOperations) {
        for (int missing = 0; missing <= int(o.needs); missing++) {
            connect(chains[missing][0], chains[missing][1], chains[missing][2]);
            expect_returns(with_profile([&] { call(o.op, gaddr(&id)); }), o.name);
        }
        // The whole chain; the player only for the operations that use it.
        connect(true, true, o.needs == PLAYER || o.constructed);
        if (!o.whole_chain) continue;
        if (o.constructed) {
            pl::construct_members(objects.player_addr(), objects.world_addr(), sp());
            expect_runs_through(with_profile([&] {
                                    call(o.op, gaddr(&id), 2, 3);
                                    report_check(o.done(ref<Player>(objects.player_addr())), o.name);
                                }),
                                o.name);
            f_0018aa34(objects.player_addr(), 0, 0, 0, sp());
        } else
            expect_returns(with_profile([&] { call(o.op, gaddr(&id), 2, 3); }), o.name);
    }
    connect(false, false, false);
    expect_returns(with_profile([&] {
        for (fn_t op : {f_0020692c, f_00206c74}) call(op);
    }));
}

// The raise works on the model level (+1376); the health upgrade level beside it (+1380) keeps
// its value, or every raise would also raise the player's maximum health.
TEST_F(AppOperations, TheModelLevelRisesToThreeAndOnlyARaiseRebuilds) {
    connect(true, true, true);
    for (s32 start : {0, 1, 2}) {
        pl::construct_members(objects.player_addr(), objects.world_addr(), sp());
        objects.model_level() = start;
        objects.health_upgrade_level() = 5;
        expect_runs_through([&] {
            call(f_002069ac);
            report_check(objects.model_level() == start + 1, "raised by one");
            report_check(objects.health_upgrade_level() == 5, "health upgrade level untouched");
        });
        f_0018aa34(objects.player_addr(), 0, 0, 0, sp());
    }
    for (s32 start : {3, 7}) {
        objects.model_level() = start;
        expect_returns(
            [&] {
                call(f_002069ac);
                if (objects.model_level() != start) std::exit(1);
            },
            "no rebuild, no raise");
    }
}

TEST_F(AppOperations, CheckpointEventOnlyWithACurrentCheckpointNamedByIt) {
    connect(true, true, true);
    objects.current_checkpoint() = 0;
    expect_returns([&] { call(f_0020692c); });
    objects.current_checkpoint() = gaddr(objects.checkpoint);
    *reinterpret_cast<u32*>(objects.checkpoint + CHECKPOINT_DESCRIPTION) = gaddr(objects.description);
    // One event from the player, named by the checkpoint, due at once.
    expect_returns([&] {
        call(f_0020692c);
        const GameWorld& g = ref<GameWorld>(objects.world_addr());
        if (g.timedEvents.end - g.timedEvents.begin != TIMED_EVENT_SIZE) std::exit(5);
        if (ref<TimedEvent>(g.timedEvents.begin).countdown != 0) std::exit(6);
    });
}

TEST_F(AppOperations, TheStartUpLoaderIsPolledOnlyWhileItIsLoading) {
    alignas(8) StartupLoader loader;
    f_000c4588(gaddr(&loader), 0, 0, 0, sp());
    u8* done = ptr<u8>(gaddr(&loader) + STARTUP_LOADER_DONE);
    expect_returns([&] { call(f_00206a78); }, "no loader");
    g().startupLoader.ptr.obj = gaddr(&loader);
    *done = 1;
    expect_returns([&] { call(f_00206a78); }, "finished");
    *done = 0;
    // A loading loader is polled: after its idle wait the poll ends with the resource registry's
    // no-effect operation.
    expect_returns([&] { call(f_00206a78); }, "loading");
    g().startupLoader.ptr.obj = 0;
    f_000c4560(gaddr(&loader), 0, 0, 0, sp());
}

// ---- entity walk ----

class EntityWalk : public AppOperations {
protected:
    void SetUp() override {
        AppOperations::SetUp();
        connect(true, true, true);
    }
    void TearDown() override {
        objects.entities() = {0, 0, 0, 0};
        AppOperations::TearDown();
    }
    // The world's list: one 12-byte entry per object (null for an empty entry), each with a block
    // that counts one use.
    void set_list(std::initializer_list<FakeObject*> list) {
        entries.clear();
        blocks.assign(list.size(), OwningControlBlock{0, 1, 1, CONTROL_NULL_KIND, 0, 0});
        u32 i = 0;
        for (FakeObject* o : list) {
            entries.push_back({o ? o->addr() : 0, gaddr(&blocks[i++]), 0});
        }
        objects.entities() = {gaddr(entries.data()), gaddr(entries.data() + entries.size()),
                              gaddr(entries.data() + entries.size()), 0};
    }
    struct Entry {
        u32 entity, block, word;
    };
    std::vector<Entry> entries;
    std::vector<OwningControlBlock> blocks;
};

TEST_F(EntityWalk, AsksEveryEntityWithTheTypeTextAndActsOnNoneThatIsNotADoor) {
    set_list({});
    call(f_00206c74, 1, 77);
    EXPECT_TRUE(ktest::calls().empty());

    FakeObject a("a"), b("b");
    a.answers[EntitySlot::IsA] = 0x100;  // only the low byte counts
    set_list({&a, nullptr, &b});
    call(f_00206c74, 1, 77);
    for (FakeObject* o : {&a, &b}) {
        const auto asked = ktest::calls_of(o->addr(), EntitySlot::IsA);
        ASSERT_EQ(asked.size(), 1u) << o->name;
        EXPECT_NE(asked[0].a, 0u) << "the type text";
        EXPECT_EQ(asked[0].b, 77u) << "the caller's p";
    }
    EXPECT_EQ(ktest::calls_of(a.addr(), EntitySlot::IsA)[0].a,
              ktest::calls_of(b.addr(), EntitySlot::IsA)[0].a);
    EXPECT_EQ(blocks[0].use, 1);
}

// The door's lock is released in place (not saved); the door is held for the call and let go.
TEST_F(EntityWalk, ADoorIsHeldWhileItsLockIsReleased) {
    // A fake with the room of a lockable door (1140 bytes) behind it; its lock byte is at +492.
    struct PaddedDoor {
        FakeObject obj{"door"};
        u8 rest[1140] = {};
    };
    FakeObject wall("wall");
    PaddedDoor door;
    door.obj.answers[EntitySlot::IsA] = 1;
    ref<u8>(door.obj.addr() + 492) = 1;
    set_list({&wall, &door.obj});
    call(f_00206c74, 0, 5);
    EXPECT_EQ(ref<u8>(door.obj.addr() + 492), 0) << "the lock released";
    EXPECT_EQ(ktest::calls_of(wall.addr(), EntitySlot::IsA).size(), 1u) << "the wall asked first";
    EXPECT_EQ(blocks[1].use, 1) << "the door let go again";
    EXPECT_EQ(blocks[1].weak, 1);
}

TEST_F(EntityWalk, EndsWhenTheListShrinksBelowTheEntriesLeft) {
    FakeObject a("a"), b("b"), c("c");
    a.hook = [&](u32, u32, u32, u32, u32) -> u64 {
        objects.entities().end = objects.entities().begin + 12;  // the others leave the world
        return 0;
    };
    set_list({&a, &b, &c});
    call(f_00206c74);
    EXPECT_EQ(ktest::calls_of(b.addr()).size(), 0u);
    EXPECT_EQ(ktest::calls_of(c.addr()).size(), 0u);
}

// ---- string equality ----

TEST_F(AppOperations, StringEqualityEqualOnlyWithTheSameLengthAndUnits) {
    const struct {
        std::u16string string, text;
        u32 equal;
    } table[] = {{u"", u"", 1},          {u"door", u"door", 1}, {u"door", u"doors", 0},
                 {u"doors", u"door", 0}, {u"door", u"Door", 0}, {u"", u"a", 0}};
    for (const auto& row : table) {
        WString s{};
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&s), gaddr(row.string.data()), gaddr(row.string.data() + row.string.size()), 0,
                   sp());
        EXPECT_EQ(lo32(f_000474b4(gaddr(&s), gaddr(row.text.c_str()), 0, 0, sp())), row.equal)
            << std::string(row.string.begin(), row.string.end());
        f_00048dc4(gaddr(&s), 0, 0, 0, sp());
    }
}

// ---- in-game message keys ----

TEST_F(AppOperations, MessageKeysAnIdOfTheTableHasItsOwnKeysAndAnyOtherIdTheDefaultOnes) {
    auto keys_of = [](const std::u16string& id) {
        WString s{};
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&s), gaddr(id.data()), gaddr(id.data() + id.size()), 0, sp());
        const char16_t* const* keys = app_message_keys(gaddr(&s), sp());
        f_00048dc4(gaddr(&s), 0, 0, 0, sp());
        return keys;
    };
    const auto fallback = keys_of(u"no such message");
    for (const char16_t* other : {u"", u"Checkpoint", u"check", u"checkpoints"})
        EXPECT_EQ(keys_of(other), fallback) << "only a whole, exact id matches";
    const auto first = keys_of(u"checkpoint"), last = keys_of(u"save");
    EXPECT_NE(first, fallback);
    EXPECT_NE(last, fallback);
    EXPECT_NE(first, last);
    for (const auto* k : {fallback, first, last})
        for (int i = 0; i < 3; i++) EXPECT_NE(std::u16string(k[i]), u"");
}

}  // namespace
