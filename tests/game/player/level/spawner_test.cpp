// The spawner: what its reset reads from the placement (entry names, point kinds, arming), the
// spawn-point choice (kind, search radius, facing, ties, the own transform without a point),
// activation and the group chain, completion, the mode-3 queue (joined once, length limit,
// served in order, left when destroyed) and the diagnostic text.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../entities/entity_fixture.h"
#include "game/creatures/creature_layout.h"
#include "game/entities/groups/group_layout.h"
#include "game/gamedata/level_data_layout.h"
#include "game/gamedata/tuning_layout.h"
#include "game/player/level/level_entity_layout.h"
#include "game/player/player_support.h"
#include "game/world/level_records.h"

namespace spawner_queue {
u32 length();
u32 entry(u32 i);
}  // namespace spawner_queue

// The class table of what the tests spawn (type 89).
extern uint32_t vt_SpawnReset[];

using namespace enttest;

namespace {

constexpr u32 kGroupType = 89;  // a plain thing to spawn

Spawner& S(u32 e) { return ref<Spawner>(e); }

// The level mode object: slot 4 answers the mode.
s32 g_mode = 0;
u64 mode_query(u32, u32, u32, u32, u32) { return ret(u32(g_mode)); }

// Entities the spawner counts or spawns: slot 5 alive, 12 a creature, 68 living.
struct Answers {
    bool alive = true, creature = false, living = false;
};
Answers& answers_of(u32 e) {
    static std::vector<std::pair<u32, std::unique_ptr<Answers>>> all;
    for (auto& a : all)
        if (a.first == e) return *a.second;
    all.emplace_back(e, std::make_unique<Answers>());
    return *all.back().second;
}
u64 alive_of(u32 e, u32, u32, u32, u32) { return ret(answers_of(e).alive ? 1 : 0); }
u64 creature_of(u32 e, u32, u32, u32, u32) { return ret(answers_of(e).creature ? 1 : 0); }
u64 living_of(u32 e, u32, u32, u32, u32) { return ret(answers_of(e).living ? 1 : 0); }

// What spawned entities were told, once a test has them heard: (entity, spawner, entry mode), by
// the notification the creature classes answer; and how often their save ran meanwhile.
std::vector<std::vector<u32>> g_told;
int g_saved = 0;
u64 on_spawned(u32 e, u32 spawner, u32 mode, u32, u32) {
    g_told.push_back({e, spawner, mode});
    return ret(e);
}
u64 on_saved(u32 e, u32, u32, u32, u32) {
    g_saved++;
    return ret(e);
}

u64 answer_no(u32, u32, u32, u32, u32) { return ret(0); }

// What the tests spawn gets the counted answers (alive, no creature) where its class has none.
void tame(TestWorld& w) {
    static std::vector<std::unique_ptr<u32[]>> tables;
    const ObjectVector& all = w.game().allEntities;
    for (u32 i = 0; i < cu::slot_vector_size(all); i++) {
        const u32 e = cu::slot_at(all, i).ptr.obj;
        if (!e || ref<u32>(ref<Entity>(e).vtable + 4 * EntitySlot::BoolQuery12)) continue;
        tables.emplace_back(std::make_unique<u32[]>(EntitySlot::Count));
        u32* t = tables.back().get();
        std::memcpy(t, ptr<u32>(ref<Entity>(e).vtable), 4 * EntitySlot::Count);
        t[EntitySlot::IsAlive] = ktest::stub_of("spawner_test_alive", alive_of);
        t[EntitySlot::BoolQuery12] = ktest::stub_of("spawner_test_creature", creature_of);
        t[EntitySlot::BodyHit] = ktest::stub_of("spawner_test_living", living_of);
        if (!t[EntitySlot::Interactable])
            t[EntitySlot::Interactable] = ktest::stub_of("spawner_test_no", answer_no);
        ref<Entity>(e).vtable = gaddr(t);
    }
}

class SpawnerTest : public testing::Test {
protected:
    void SetUp() override {
        g_mode = 0;
        g_told.clear();
        g_saved = 0;
        // Room in the world's list for what the tests spawn (growth is another unit's insert).
        cu::slot_vector_reserve(w.game().allEntities, 64, sp());
        mode_table_[LEVEL_MODE_QUERY] = ktest::stub_of("spawner_test_mode", mode_query);
        mode_object_ = gaddr(mode_table_);
        w.game().levelMode.ptr = {gaddr(&mode_object_), 0};
        // The player, at the origin.
        player_ = w.built();
        w.test_slots(player_);
        body_set_transform(ref<Entity>(player_).body.ptr.obj, gaddr(&origin_));
        w.game().target.ptr = {player_, 0};
    }
    void TearDown() override {
        if (heard_) {
            vt_SpawnReset[CreatureEntitySlot::PlayVoiceEvent] = kept_slot_;
            vt_SpawnReset[EntitySlot::SaveState] = kept_save_;
        }
        w.game().target.ptr = {0, 0};
        w.game().levelMode.ptr = {0, 0};
        for (u32 e : spawners_) {
            ref<Entity>(e).placement.ptr = {0, 0};
            f_0019deb4(e, 0, 0, 0, sp());
            std::free(ptr<void>(e));
        }
        for (auto& p : points_) shared_release(p, sp());
    }

    // From here on what the tests spawn records in g_told the notification a creature's class
    // answers (its voice event, an anchored creature's entrance), and counts its saves.
    void hear_announcements() {
        if (!heard_) {
            kept_slot_ = vt_SpawnReset[CreatureEntitySlot::PlayVoiceEvent];
            kept_save_ = vt_SpawnReset[EntitySlot::SaveState];
        }
        heard_ = true;
        vt_SpawnReset[CreatureEntitySlot::PlayVoiceEvent] = ktest::stub_of("spawner_test_spawned", on_spawned);
        vt_SpawnReset[EntitySlot::SaveState] = ktest::stub_of("spawner_test_saved", on_saved);
    }

    void step(u32 e, u32 ms) {
        tame(w);
        f_0019ef7c(e, ms, 0, 0, sp());
    }

    // A spawner placed at (x, 0, z) with a placement block: type name, entry name, radii
    // (activation, search), count, living limit.
    struct Placed {
        LevelNodeDescription placement{};
        NodeBlockB block{};
        GuestTransform where{};
        std::vector<std::unique_ptr<cu::LocalText>> texts;
    };
    u32 spawner(const char16_t* type, const char16_t* entry, float activation, float search, s32 count = 1,
                s32 living = 0, float x = 0, float z = 0) {
        placed_.emplace_back(std::make_unique<Placed>());
        Placed& p = *placed_.back();
        auto text = [&](WString& into, const char16_t* t) {
            p.texts.emplace_back(std::make_unique<cu::LocalText>(t, sp()));
            into = p.texts.back()->s;
        };
        text(p.block.text1, type);
        text(p.block.text2, entry);
        text(p.block.text3, u"none");
        p.block.value[0] = activation;
        p.block.value[1] = search;
        p.block.int1 = count;
        p.block.int2 = living;
        p.placement.blockB.ptr = {gaddr(&p.block), 0};
        const u32 e = gaddr(std::calloc(1, sizeof(Spawner)));
        f_0019dd84(e, w.addr(), 37, 0, sp());
        ref<Entity>(e).placement.ptr = {gaddr(&p.placement), 0};
        p.where = at(x, 0, z);
        w.test_slots(e);
        spawners_.push_back(e);
        return e;
    }
    // The reset, then the spawner stands at its place (body and graphics transform).
    void reset(u32 e) {
        f_0019e6c4(e, 0, 0, 0, sp());
        const GuestTransform& t = placed_of(e).where;
        ref<GuestTransform>(e + offsetof(Entity, graphicsTransform)) = t;
        if (const u32 b = ref<Entity>(e).body.ptr.obj) body_set_transform(b, gaddr(&t));
    }
    Placed& placed_of(u32 e) {
        for (size_t i = 0; i < spawners_.size(); i++)
            if (spawners_[i] == e) return *placed_[i];
        return *placed_.back();
    }
    Placed& placed(size_t i) { return *placed_[i]; }

    // A spawn point of a kind at a position, facing along a direction (its third basis column).
    void point(u32 kind, float x, float y, float z, float fx = 0, float fy = 0, float fz = 1) {
        auto lp = std::make_unique<LevelPoint>();
        std::memset(lp.get(), 0, sizeof(LevelPoint));
        lp->kind = s32(kind);
        lp->rotation[0][0] = lp->rotation[1][1] = 1;
        lp->rotation[0][2] = fx, lp->rotation[1][2] = fy, lp->rotation[2][2] = fz;
        lp->position[0] = x, lp->position[1] = y, lp->position[2] = z, lp->position[3] = 1;
        SharedPtr s = cu::shared_plain(gaddr(lp.get()), sp());
        cu::slot_vector_push(w.game().levelPoints, s, sp());
        points_.push_back(s);
        owned_points_.push_back(std::move(lp));
    }

    // An entity in the world's list answering the counts.
    u32 counted(bool creature, bool living) {
        const u32 e = w.built();
        w.test_slots(e);
        u32* t = ptr<u32>(ref<Entity>(e).vtable);
        t[EntitySlot::IsAlive] = ktest::stub_of("spawner_test_alive", alive_of);
        t[EntitySlot::BoolQuery12] = ktest::stub_of("spawner_test_creature", creature_of);
        t[EntitySlot::BodyHit] = ktest::stub_of("spawner_test_living", living_of);
        answers_of(e).creature = creature;
        answers_of(e).living = living;
        w.list(e);
        return e;
    }

    // The position of the entity spawned last.
    const float* spawned_at(u32 e) {
        const u32 s = S(e).spawned.ptr.obj;
        return s ? ref<Transform16>(s + offsetof(Entity, graphicsTransform)).m + 12 : nullptr;
    }

    TestWorld w;
    u32 player_ = 0;
    GuestTransform origin_ = at(0, 0, 0);
    u32 mode_table_[16] = {};
    u32 mode_object_ = 0;
    bool heard_ = false;
    u32 kept_slot_ = 0, kept_save_ = 0;
    std::vector<u32> spawners_;
    std::vector<std::unique_ptr<Placed>> placed_;
    std::vector<SharedPtr> points_;
    std::vector<std::unique_ptr<LevelPoint>> owned_points_;
};

TEST_F(SpawnerTest, ResetReadsTheEntryNameTypeAndRadii) {
    const struct Case {
        const char16_t *type, *entry;
        s32 mode;
        u32 mask;
    } cases[] = {
        {u"creature_runner", u"ground", 2, 2},  {u"creature_runner", u"wall", 3, 4},
        {u"creature_runner", u"ceiling", 4, 8}, {u"creature_runner", u"burrow", 5, 0x10},
        {u"creature_runner", u"vent", 5, 0x10}, {u"creature_runner", u"drop", 1, 0},
        {u"creature_swarm", u"drop", 1, 30},    {u"creature_swarm_small", u"idle", 0, 30},
        {u"creature_swarm", u"ground", 2, 2},   {u"creature_runner", u"patrol", 8, 0},
        {u"creature_swarm", u"unknown", 0, 0},  {u"creature_runner", u"charge", 6, 0},
    };
    for (const Case& c : cases) {
        const u32 e = spawner(c.type, c.entry, 3.0f, 5.0f, 4, 2);
        reset(e);
        SCOPED_TRACE(std::string(c.entry, c.entry + std::char_traits<char16_t>::length(c.entry)));
        EXPECT_EQ(S(e).entryMode, c.mode);
        EXPECT_EQ(S(e).pointKindMask, c.mask);
        EXPECT_EQ(S(e).activationRadiusSq, 9.0f);
        EXPECT_EQ(S(e).searchRadius, 5.0f);
        EXPECT_EQ(S(e).maxSpawns, 4);
        EXPECT_EQ(S(e).creatureLimit, 4);
        EXPECT_EQ(S(e).livingLimit, 2);
        EXPECT_EQ(S(e).positionMode, 0);
    }
    const u32 own = spawner(u"creature_runner", u"ground", 3.0f, 0.0f);
    reset(own);
    EXPECT_EQ(S(own).positionMode, 1) << "no search radius: always the own transform";
    EXPECT_EQ(S(own).spawnTypeId, 25);
}

TEST_F(SpawnerTest, ResetArmsAtOnceOnlyWithoutLinksEventAndWithARadius) {
    const u32 armed = spawner(u"creature_runner", u"ground", 3.0f, 0.0f);
    const u32 nan = spawner(u"creature_runner", u"ground", NAN, 0.0f);
    const u32 zero = spawner(u"creature_runner", u"ground", 0.0f, 0.0f);
    const u32 labelled = spawner(u"creature_runner", u"ground", 3.0f, 0.0f);
    const u32 linked = spawner(u"creature_runner", u"ground", 3.0f, 0.0f);
    u32 label_record[8] = {};
    placed(3).placement.firstLabel.ptr = {gaddr(label_record), 0};
    u32 link_entry[3] = {1, 0, 0};
    placed(4).placement.triples.begin = gaddr(link_entry);
    placed(4).placement.triples.end = gaddr(link_entry) + 12;
    for (u32 e : {armed, nan, zero, labelled, linked}) {
        S(e).stateTime = 77;
        reset(e);
        EXPECT_EQ(S(e).stateTime, 0);
    }
    EXPECT_EQ(S(armed).state, SPAWNER_ARMED);
    EXPECT_EQ(S(armed).waitForActivation, 0);
    EXPECT_EQ(S(nan).state, SPAWNER_ARMED);
    for (u32 e : {zero, labelled, linked}) {
        EXPECT_EQ(S(e).state, SPAWNER_WAITING);
        EXPECT_EQ(S(e).waitForActivation, 1);
    }
    placed(3).placement.firstLabel.ptr = {0, 0};
    placed(4).placement.triples = {};
}

TEST_F(SpawnerTest, ActivationArmsOnlyAWaitingSpawner) {
    const u32 near = spawner(u"creature_runner", u"ground", 3.0f, 0.0f);
    const u32 anywhere = spawner(u"creature_runner", u"ground", 0.0f, 0.0f);
    u32 label_record[8] = {};
    placed(0).placement.firstLabel.ptr = {gaddr(label_record), 0};
    reset(near);
    reset(anywhere);
    f_0019e4b8(near, 0, 0, 0, sp());
    EXPECT_EQ(S(near).state, SPAWNER_ARMED);
    EXPECT_EQ(S(near).waitForActivation, 0) << "with a radius it now arms by proximity";
    vcall(anywhere, EntitySlot::PlacementEventA, 0, 0, 0, sp());
    EXPECT_EQ(S(anywhere).state, SPAWNER_ARMED);
    EXPECT_EQ(S(anywhere).waitForActivation, 1);
    for (s32 state : {SPAWNER_ARMED, SPAWNER_SPAWNED, SPAWNER_RELEASING, SPAWNER_FINISHED}) {
        S(near).state = state;
        S(near).stateTime = 40;
        f_0019e508(near, 0, 0, 0, sp());
        EXPECT_EQ(S(near).state, state);
        EXPECT_EQ(S(near).stateTime, 40);
    }
    placed(0).placement.firstLabel.ptr = {0, 0};
}

TEST_F(SpawnerTest, OwnTransformSpawnWithThePlacementsEntryMode) {
    const u32 e = spawner(u"creature_runner", u"ceiling", 3.0f, 0.0f, 1, 0, 4.0f, -2.0f);
    reset(e);
    S(e).spawnTypeId = s32(kGroupType);
    hear_announcements();
    f_0019ee84(e, 0, 0, 0, sp());
    ASSERT_NE(S(e).spawned.ptr.obj, 0u);
    EXPECT_EQ(ref<Entity>(S(e).spawned.ptr.obj).typeId, kGroupType);
    const float* p = spawned_at(e);
    EXPECT_EQ(p[0], 4.0f);
    EXPECT_EQ(p[2], -2.0f);
    EXPECT_EQ(g_told, (std::vector<std::vector<u32>>{{S(e).spawned.ptr.obj, e, 4}})) << "the ceiling's mode";
    EXPECT_EQ(g_saved, 0) << "the announcement went to the spawned entity's save";
    EXPECT_EQ(S(e).spawnCount, 1);
    EXPECT_EQ(S(e).state, SPAWNER_SPAWNED);
    // Nothing more while the spawned entity is held.
    const u32 first = S(e).spawned.ptr.obj;
    f_0019ee84(e, 0, 0, 0, sp());
    EXPECT_EQ(S(e).spawned.ptr.obj, first);
    EXPECT_EQ(S(e).spawnCount, 1);
}

TEST_F(SpawnerTest, NearestPointOfAUsableKindInsideTheSearchRadius) {
    // The player stands at the origin, the spawner at (10, 0, 0) with search radius 6.
    const u32 e = spawner(u"creature_runner", u"wall", 3.0f, 6.0f, 1, 0, 10.0f, 0.0f);
    reset(e);
    S(e).spawnTypeId = s32(kGroupType);
    S(e).pointKindMask = SPAWN_POINT_WALL | SPAWN_POINT_BURROW;
    point(SPAWN_POINT_GROUND, 6.0f, 0, 0);           // nearest, but not a usable kind
    point(SPAWN_POINT_WALL, 3.0f, 0, 0);             // usable but outside the search radius
    point(SPAWN_POINT_BURROW, 5.0f, 0, 0, 1, 0, 0);  // faces away from the player
    point(SPAWN_POINT_WALL, 8.0f, 0, 1.0f);          // a tie with the next: the earlier wins
    point(SPAWN_POINT_WALL, 8.0f, 0, -1.0f);
    point(SPAWN_POINT_WALL, 12.0f, 0, 0);
    hear_announcements();
    f_0019ee84(e, 0, 0, 0, sp());
    const float* p = spawned_at(e);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 8.0f);
    EXPECT_EQ(p[2], 1.0f);
    EXPECT_EQ(g_told, (std::vector<std::vector<u32>>{{S(e).spawned.ptr.obj, e, 3}}))
        << "the spawned entity is told its spawner and the wall's mode";
    EXPECT_EQ(g_saved, 0) << "the announcement went to the spawned entity's save";
}

TEST_F(SpawnerTest, APointFacingThePlayerIsTakenWithItsKindsEntryMode) {
    const u32 e = spawner(u"creature_runner", u"burrow", 3.0f, 6.0f, 1, 0, 10.0f, 0.0f);
    reset(e);
    S(e).spawnTypeId = s32(kGroupType);
    point(SPAWN_POINT_BURROW, 5.0f, 0, 0, -1, 0, 0);
    hear_announcements();
    f_0019ee84(e, 0, 0, 0, sp());
    const float* p = spawned_at(e);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 5.0f);
    EXPECT_EQ(g_told, (std::vector<std::vector<u32>>{{S(e).spawned.ptr.obj, e, 5}})) << "the burrow's mode";
    // Without a point of its kind the spawner spawns where it stands.
    const u32 lone = spawner(u"creature_runner", u"ceiling", 3.0f, 6.0f, 1, 0, 30.0f, 0.0f);
    reset(lone);
    S(lone).spawnTypeId = s32(kGroupType);
    f_0019ee84(lone, 0, 0, 0, sp());
    ASSERT_NE(spawned_at(lone), nullptr);
    EXPECT_EQ(spawned_at(lone)[0], 30.0f);
    ASSERT_EQ(g_told.size(), 2u);
    EXPECT_EQ(g_told[1], (std::vector<u32>{S(lone).spawned.ptr.obj, lone, 4})) << "the ceiling's own mode";
}

// A tuning word of the built record.
s32 tuning_int(u32 word) { return s32(load32(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * word)); }

TEST_F(SpawnerTest, AnArmedSpawnerChecksEvery250msForThePlayerAndTheLimits) {
    // Activation radius 3 around (2, 0, 0); the player at the origin is inside it.
    const u32 e = spawner(u"creature_runner", u"ground", 3.0f, 0.0f, 2, 1, 2.0f, 0.0f);
    reset(e);
    S(e).spawnTypeId = s32(kGroupType);
    step(e, 200);
    EXPECT_EQ(S(e).spawned.ptr.obj, 0u) << "not before 250 ms";
    // One living creature reaches the living limit of 1: no spawn.
    const u32 other = counted(true, true);
    step(e, 100);
    EXPECT_EQ(S(e).spawned.ptr.obj, 0u);
    EXPECT_EQ(S(e).pollTime, 0);
    answers_of(other).living = false;
    step(e, 251);
    ASSERT_NE(S(e).spawned.ptr.obj, 0u);
    EXPECT_EQ(S(e).state, SPAWNER_SPAWNED);

    // Outside the activation radius nothing is spawned, however long it waits.
    const u32 far = spawner(u"creature_runner", u"ground", 3.0f, 0.0f, 2, 0, 5.0f, 0.0f);
    reset(far);
    S(far).spawnTypeId = s32(kGroupType);
    for (int i = 0; i < 4; i++) step(far, 300);
    EXPECT_EQ(S(far).spawned.ptr.obj, 0u);
    EXPECT_EQ(S(far).state, SPAWNER_ARMED);
    // Activated (no radius needed any more once it waits for activation): it spawns.
    S(far).waitForActivation = 1;
    step(far, 300);
    EXPECT_NE(S(far).spawned.ptr.obj, 0u);
}

TEST_F(SpawnerTest, CompletionRemovesTheSpawnerOrRearmsItForItsChain) {
    // The group chain whose group record's name marks re-arming members.
    const u32 chain = gaddr(std::calloc(1, sizeof(GroupChainTrigger)));
    f_001c5728(chain, w.addr(), 88, 0, sp());
    LevelNodeDescription chain_placement{};
    GroupRecord record{};
    cu::LocalText name(u"chain_a", sp());
    record.name = name.s;
    std::memcpy(reinterpret_cast<u8*>(&chain_placement) + PLACEMENT_GROUP_RECORD, &(const u32&)gaddr(&record),
                4);
    ref<Entity>(chain).placement.ptr = {gaddr(&chain_placement), 0};

    const u32 member = spawner(u"creature_runner", u"ground", 3.0f, 0.0f);
    const u32 single = spawner(u"creature_runner", u"ground", 3.0f, 0.0f);
    // They spawn spawners: an interactable class the chain's advance can ask.
    for (u32 e : {member, single}) {
        reset(e);
        S(e).spawnTypeId = 37;
    }
    f_0019f56c(member, chain, 0, 0, sp());
    EXPECT_EQ(S(member).controller, chain);
    EXPECT_EQ(S(member).reArmable, 1);
    EXPECT_EQ(ref<GroupChainTrigger>(chain).pending, 1);

    for (u32 e : {member}) {
        f_0019ee84(e, 0, 0, 0, sp());
        ASSERT_NE(S(e).spawned.ptr.obj, 0u);
        // The spawned entity is removed: the next update completes.
        ref<Entity>(S(e).spawned.ptr.obj).flags |= EF_REMOVED;
        step(e, 16);
        EXPECT_EQ(S(e).spawned.ptr.obj, 0u);
    }
    EXPECT_EQ(S(member).state, SPAWNER_FINISHED);
    EXPECT_EQ(ref<Entity>(member).flags & EF_REMOVED, 0u);
    EXPECT_EQ(ref<GroupChainTrigger>(chain).pending, 0) << "the chain heard one member finish";
    // A spawner without chain is marked gone and removes itself: the world queues it until its
    // next sweep.
    const auto r = cvtest::run_in_child([&] {
        f_0019ee84(single, 0, 0, 0, sp());
        ref<Entity>(S(single).spawned.ptr.obj).flags |= EF_REMOVED;
        step(single, 16);
        std::printf("removed=%d queued=%d", (ref<Entity>(single).flags & EF_REMOVED) != 0, w.queued(single));
        w.sweep();
        std::printf(" after the sweep=%d\n", w.queued(single));
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "removed=1 queued=1 after the sweep=0\n");
    // Finished, it waits for its chain to link it again.
    step(member, 1000);
    EXPECT_EQ(S(member).state, SPAWNER_FINISHED);
    f_0019f56c(member, chain, 0, 0, sp());
    EXPECT_EQ(S(member).state, SPAWNER_ARMED);

    ref<Entity>(chain).placement.ptr = {0, 0};
    f_001c56ec(chain, 0, 0, 0, sp());  // the chain's destructor; the test made its storage
    std::free(ptr<void>(chain));
}

TEST_F(SpawnerTest, InModeThreeSpawnersWaitInTheQueueInOrder) {
    g_mode = 3;
    // Enough living creatures, one of them of type 25, to stop every spawn.
    const s32 limit_b = tuning_int(1051);
    std::vector<u32> crowd;
    for (s32 i = 0; i < limit_b; i++) crowd.push_back(counted(true, true));
    ref<Entity>(crowd[0]).typeId = 25;
    const s32 length = tuning_int(1052);
    ASSERT_GT(length, 2);
    std::vector<u32> waiting;
    for (s32 i = 0; i <= length; i++) {
        const u32 e = spawner(u"creature_runner", u"ground", 3.0f, 0.0f);
        reset(e);
        S(e).spawnTypeId = s32(kGroupType);
        waiting.push_back(e);
    }
    for (int round = 0; round < 3; round++)
        for (u32 e : waiting) step(e, 300);
    ASSERT_EQ(spawner_queue::length(), u32(length)) << "joined once each, up to the limit";
    for (s32 i = 0; i < length; i++) EXPECT_EQ(spawner_queue::entry(u32(i)), waiting[size_t(i)]);
    for (u32 e : waiting) EXPECT_EQ(S(e).spawned.ptr.obj, 0u);

    // The first leaves the queue when it goes away; the second moves to the front.
    const u32 gone = waiting[0];
    ref<Entity>(gone).placement.ptr = {0, 0};
    f_0019deb4(gone, 0, 0, 0, sp());
    std::free(ptr<void>(gone));
    spawners_.erase(spawners_.begin());
    placed_.erase(placed_.begin());
    EXPECT_EQ(spawner_queue::length(), u32(length - 1));
    EXPECT_EQ(spawner_queue::entry(0), waiting[1]);

    // Room for one: the front spawns at once, before its own state is looked at, and leaves.
    answers_of(crowd[1]).living = false;
    if (limit_b == 1) answers_of(crowd[0]).living = false;
    S(waiting[1]).state = SPAWNER_WAITING;
    step(waiting[2], 10);
    EXPECT_EQ(S(waiting[2]).spawned.ptr.obj, 0u) << "only the front is served";
    step(waiting[1], 10);
    EXPECT_NE(S(waiting[1]).spawned.ptr.obj, 0u);
    EXPECT_EQ(spawner_queue::entry(0), waiting[2]);
}

TEST_F(SpawnerTest, DescribeListsTheNamesWavesAndState) {
    const u32 e = spawner(u"creature_runner", u"ground", 3.0f, 0.0f);
    reset(e);
    cu::LocalText group(u"g1", sp());
    const struct {
        bool grouped;
        s32 wave;
        std::u16string want;
    } cases[] = {
        {false, 0, u"creature_runner entry=ground state=armed"},
        {true, 3, u"creature_runner entry=ground group=g1###### state=armed"},
        {true, 40, u"creature_runner entry=ground group=g1 state=armed"},
        {true, -5, u"creature_runner entry=ground group=g1######### state=armed"},
    };
    const WString none = placed(0).block.text3;
    for (const auto& c : cases) {
        placed(0).block.text3 = c.grouped ? group.s : none;
        placed(0).block.int3 = c.wave;
        WString text{};
        cu::wstr_empty(text, sp());
        f_0019ea50(gaddr(&text), e, 0, 0, sp());
        const std::u16string got(ptr<char16_t>(text.begin), ptr<char16_t>(text.end));
        EXPECT_TRUE(got == c.want) << c.wave << " " << std::string(got.begin(), got.end());
        cu::wstr_free(text, sp());
    }
    placed(0).block.text3 = none;
}

}  // namespace

namespace {

// A real creature of the world (type 25, neither of the two types the living count leaves out)
// counts against the living limit while alive, through the world's alive question; once it is
// removed it no longer does, and the spawner spawns at its next check.
TEST_F(SpawnerTest, ALivingCreatureOfTheWorldHoldsTheLivingLimitUntilItIsGone) {
    constexpr u32 kGuardedCreature = 25;
    const u32 e = spawner(u"creature_runner", u"ground", 3.0f, 0.0f, 2, 1, 2.0f, 0.0f);
    reset(e);
    S(e).spawnTypeId = s32(kGroupType);
    const u32 creature = lo32(f_00179264(w.addr(), kGuardedCreature, 0, 0, sp()));
    ASSERT_NE(creature, 0u);
    w.list(creature);
    step(e, 300);
    EXPECT_EQ(S(e).spawned.ptr.obj, 0u) << "the living creature reaches the limit of 1";
    EXPECT_EQ(S(e).state, SPAWNER_ARMED);
    ref<Entity>(creature).flags |= EF_REMOVED;
    step(e, 300);
    EXPECT_NE(S(e).spawned.ptr.obj, 0u) << "a removed creature is no longer alive";
}

}  // namespace
