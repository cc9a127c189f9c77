// A world saved at a checkpoint into a real save slot and restored into a new world from the
// saved file: the checkpoints' states, the current checkpoint and the pending timed events come
// back equal, the last checkpoint the save names current is the current one, and the placements
// come back unless their records say they are gone; a slot without progress restores the level
// fresh; saves damaged on purpose or by
// seeded byte mutations restore into a consistent world or are refused cleanly.
#include <random>

#include "game/camera/culling/culling_layout.h"
#include "world_save_util.h"

namespace {

using namespace worldsave;

// Restores a new world (with a player, so that none is made) from the bytes bound to the slot.
struct Restored {
    u32 s;
    bool loaded;
    std::unique_ptr<LevelWorld> world;
    explicit Restored(const Bytes& bytes, u32 index = 0) : s(slot(index)), loaded(bind(s, bytes)) {
        world = std::make_unique<LevelWorld>(s, true);
        f_00229358(world->addr(), 0, 0, 0, sp());
    }
    std::vector<s32> states() const {
        std::vector<s32> out;
        for (u32 cp : world->checkpoints()) out.push_back(LevelWorld::state(cp));
        return out;
    }
    std::u16string current() const {
        const u32 c = world->w.g->currentCheckpoint;
        return c ? LevelWorld::record_name(c) : u"";
    }
};

TEST(WorldSave, AWorldSavedAtACheckpointRestoresEqualIntoANewWorld) {
    const Saved saved = save_at_checkpoint();
    ASSERT_EQ(saved.states, (std::vector<s32>{STATE_COMPLETED, STATE_CURRENT, STATE_PENDING}));
    ASSERT_EQ(saved.current, u"ridge");
    ASSERT_EQ(saved.events.size(), 2u);

    Restored r(saved.bytes);
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(r.states(), saved.states);
    EXPECT_EQ(r.current(), saved.current);
    EXPECT_EQ(r.world->events(), saved.events);
    EXPECT_EQ(saveslot::saved_events(r.s), 0u) << "the slot's event list is left empty";
    EXPECT_TRUE(consistent(*r.world));
    // The world kept its singleton and made no player: the one it was given stays.
    EXPECT_EQ(r.world->w.entities(), (std::vector<u32>{Fixture::get().singleton.addr()}));
    EXPECT_EQ(r.world->w.g->target.ptr.obj, Fixture::get().player.addr());
}

TEST(WorldSave, ASlotWithoutProgressRestoresTheLevelFresh) {
    // The second slot as the store made it: no game started in it.
    const Bytes fresh = saveslot::file_bytes(slot(1));
    Restored r(fresh, 1);
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(r.states(), (std::vector<s32>{STATE_PENDING, STATE_PENDING, STATE_PENDING}));
    EXPECT_EQ(r.current(), u"");
    EXPECT_TRUE(r.world->events().empty());
}

// A save may name several checkpoints current (a chain whose states were written by hand, or by
// an older build): the restore takes the last of them in chain order, and none when none is.
TEST(WorldSave, TheLastCurrentCheckpointOfTheSaveIsTheWorldsCurrentOne) {
    const struct {
        const char* what;
        std::vector<s32> states;  // gate, ridge, summit as saved
        std::u16string current;
    } cases[] = {
        {"first and last", {STATE_CURRENT, STATE_COMPLETED, STATE_CURRENT}, u"summit"},
        {"first and middle", {STATE_CURRENT, STATE_CURRENT, STATE_PENDING}, u"ridge"},
        {"all three", {STATE_CURRENT, STATE_CURRENT, STATE_CURRENT}, u"summit"},
        {"only the first", {STATE_CURRENT, STATE_PENDING, STATE_PENDING}, u"gate"},
        {"only the last", {STATE_COMPLETED, STATE_COMPLETED, STATE_CURRENT}, u"summit"},
        {"none", {STATE_COMPLETED, STATE_COMPLETED, STATE_PENDING}, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Saved saved = save_at_checkpoint([&](u32 s, LevelWorld&) {
            for (int i = 0; i < 3; i++)
                saveslot::write_checkpoint_int(s, CHECKPOINTS[i][0], u"state", c.states[i]);
        });
        Restored r(saved.bytes);
        ASSERT_TRUE(r.loaded);
        EXPECT_EQ(r.states(), c.states);
        EXPECT_EQ(r.current(), c.current);
    }
}

// With progress, a placement's saved record decides whether it comes back: only a true gone
// member keeps it away; no record, a record of other members or a false gone member spawn it.
// Without progress every placement comes back.
// The placements are of the type that files its placement with the node-tag helpers, where the
// spawns are counted.
TEST(WorldSave, OnlyATrueGoneMemberKeepsAPlacementAway) {
    const struct {
        const char16_t* name;
        const char16_t* key;  // null: no record
        bool value;
        bool spawned;
    } rows[] = {
        {u"no_record", nullptr, false, true},
        {u"other_member", u"opened", true, true},
        {u"gone_false", ENTITY_GONE_KEY, false, true},
        {u"gone_true", ENTITY_GONE_KEY, true, false},
    };
    const u32 s = slot();  // the save environment first
    constexpr u32 kHelperType = 114;
    WString helper_type{};
    f_0018433c(gaddr(&helper_type), kHelperType, 0, 0, sp());
    ASSERT_EQ(lo32(f_0018459c(gaddr(&helper_type), 0, 0, 0, sp())), kHelperType);
    LevelDataSet def{};
    alignas(8) uint8_t placements[std::size(rows)][PLACEMENT_BYTES]{};
    for (size_t i = 0; i < std::size(rows); i++) {
        const u32 p = gaddr(placements[i]);
        ref<u8>(p + PLACEMENT_SPAWNED) = 1;
        cu::wstr_literal(ref<WString>(p + PLACEMENT_NAME), rows[i].name, sp());
        cu::wstr_copy(ref<WString>(p + PLACEMENT_TYPE), gaddr(&helper_type), sp());
        SharedPtr h = unowned(p);
        cu::slot_vector_push(def.descriptions, h, sp());
        h.obj = 0;
        shared_release(h, sp());
    }
    cu::wstr_free(helper_type, sp());
    const SharedPtr handle = unowned(gaddr(&def));
    const Saved saved = save_at_checkpoint([&](u32 at, LevelWorld&) {
        for (const auto& row : rows)
            if (row.key) saveslot::write_entity_bool(at, row.name, row.key, row.value);
    });
    ASSERT_TRUE(bind(s, saved.bytes));
    // The same save in a level kind that keeps no progress: its records are not read.
    for (const bool progress : {true, false}) {
        SCOPED_TRACE(progress ? "with progress" : "a level kind without progress");
        Fixture::get().mode.answers[4] = progress ? 1 : 3;
        LevelWorld world(s, true, &handle);
        f_000434ac(gaddr(world.w.g->nodeTagHelpers), 0, 0, 0, sp());  // the world's node-tag helpers
        f_00229358(world.addr(), 0, 0, 0, sp());
        const PointerList& controls = ref<ZoneCuller>(gaddr(world.w.g->nodeTagHelpers)).controls;
        for (size_t i = 0; i < std::size(rows); i++) {
            int filed = 0;
            for (u32 n = controls.first; n != gaddr(&controls); n = ref<ControlListNode>(n).next)
                filed += ref<ControlListNode>(n).description.ptr.obj == gaddr(placements[i]);
            EXPECT_EQ(filed, rows[i].spawned || !progress ? 1 : 0)
                << std::string(rows[i].name, rows[i].name + std::char_traits<char16_t>::length(rows[i].name));
        }
        f_00044250(gaddr(world.w.g->nodeTagHelpers), 0, 0, 0, sp());
    }
    Fixture::get().mode.answers[4] = 1;
}

TEST(WorldSaveCorruption, DamagedRecordsRestoreToSoundValues) {
    const struct {
        const char* what;
        std::function<void(u32, LevelWorld&)> damage;
        std::vector<s32> states;
        std::vector<LevelWorld::Event> events;
    } cases[] = {
        {"a checkpoint state out of range",
         [](u32 s, LevelWorld&) { saveslot::write_checkpoint_int(s, CHECKPOINTS[0][0], u"state", 7); },
         {STATE_PENDING, STATE_CURRENT, STATE_PENDING},
         {{u"open_gate", 1500}, {u"rain", 40}}},
        {"a negative state",
         [](u32 s, LevelWorld&) { saveslot::write_checkpoint_int(s, CHECKPOINTS[1][0], u"state", -1); },
         {STATE_COMPLETED, STATE_PENDING, STATE_PENDING},
         {{u"open_gate", 1500}, {u"rain", 40}}},
        {"events due now or overdue",
         [](u32, LevelWorld& w) {
             w.schedule(u"now", 0);
             w.schedule(u"late", -300);
         },
         {STATE_COMPLETED, STATE_CURRENT, STATE_PENDING},
         {{u"open_gate", 1500}, {u"rain", 40}, {u"now", 1}, {u"late", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Saved saved = save_at_checkpoint(c.damage);
        Restored r(saved.bytes);
        ASSERT_TRUE(r.loaded);
        EXPECT_EQ(r.states(), c.states);
        EXPECT_EQ(r.world->events(), c.events);
        EXPECT_TRUE(consistent(*r.world));
    }
}

TEST(WorldSaveCorruption, SeededByteMutationsRestoreConsistentlyOrAreRefused) {
    const Bytes stock = save_at_checkpoint().bytes;
    std::mt19937 rng(5858);
    int loaded = 0;
    for (int n = 0; n < 120; n++) {
        Bytes b = stock;
        const int flips = 1 + int(rng() % 6);
        for (int k = 0; k < flips; k++) b[rng() % b.size()] = uint8_t(rng());
        if (rng() % 5 == 0) b.resize(rng() % b.size());
        // Half of the inputs get their chunk hashes made right again, so that they reach the
        // records behind the document's checks.
        if (n % 2) {
            if (b.size() % 2) b.push_back(0);
            b = saveslot::as_read(b.data(), b.size());
        }
        const auto r = cvtest::run_in_child([&] {
            Restored restored(b);
            std::printf("loaded=%d\n", restored.loaded ? 1 : 0);
            std::exit(consistent(*restored.world) ? 0 : 1);
        });
        EXPECT_EQ(r.status, 0) << "mutation " << n << ": " << r.err;
        loaded += r.out.find("loaded=1") != std::string::npos;
    }
    EXPECT_GT(loaded, 0) << "some mutations reach the restore";
}

}  // namespace
