// The explosive object: its class test and small queries, the hits that arm it and the player
// shots it reports to the world's level object, the update that explodes it only once armed.
// The object is a bare block on the fixture world (without its physics-prop base), and the
// explosion runs in a child.
#include <string>

#include "../shell/child_stop.h"
#include "entity_fixture.h"
#include "game/entities/hotspot/hotspot_layout.h"

using namespace enttest;

namespace {

TEST(ExplosiveObject, ClassTestAndQueries) {
    ktest::ensure_loaded();
    const struct {
        u32 id, answer;
    } rows[] = {{882010, 1}, {882024, 1}, {882011, 1}, {882000, 1}, {882009, 0}};
    for (const auto& row : rows) EXPECT_EQ(lo32(f_0012558c(0, row.id, 0, 0, sp())), row.answer) << row.id;
    alignas(8) u8 obj[572] = {};
    const u32 e = gaddr(obj);
    EXPECT_EQ(lo32(f_00125580(e, 0, 0, 0, sp())), 7u);
    obj[539] = 0xFE;
    EXPECT_EQ(s32(lo32(f_001255d4(e, 0, 0, 0, sp()))), -2);
    f_001255e4(e, 0, 0, 0, sp());
    EXPECT_EQ(obj[564], 1);
}

struct Hit {
    alignas(8) u8 record[112] = {};
    Hit(u32 source, s32 kind, s32 shot) {
        std::memcpy(record, &source, 4);
        std::memcpy(record + 84, &kind, 4);
        std::memcpy(record + 108, &shot, 4);
    }
    u32 addr() { return gaddr(record); }
};

TEST(ExplosiveObject, HitsArmItAndNewPlayerShotsAreReported) {
    TestWorld w;
    const u32 player = w.built();
    const u32 other = w.built();
    w.game().target.ptr.obj = player;
    ktest::FakeObject level("level");
    w.game().levelMode.ptr.obj = level.addr();
    alignas(8) u8 obj[572] = {};
    const u32 e = gaddr(obj);
    ref<Entity>(e).world = w.addr();
    ref<s32>(e + 568) = -1;
    const struct {
        const char* what;
        u32 source;
        s32 kind, shot;
        u8 armed;
        std::vector<u32> reported;  // previous ids passed to the level object
    } rows[] = {
        {"its own hit", e, 0, 1, 0, {}},
        {"a kind-5 hit", player, 5, 1, 0, {}},
        {"a kind-6 hit", other, 6, 1, 0, {}},
        {"another entity", other, 0, 9, 1, {}},
        {"the player's first shot", player, 0, 3, 1, {0xFFFFFFFFu}},
        {"the same shot again", player, 2, 3, 1, {}},
        {"a new shot", player, 0, 4, 1, {3}},
    };
    for (const auto& row : rows) {
        if (row.source == e) obj[564] = 0;
        ktest::clear_calls();
        Hit h(row.source, row.kind, row.shot);
        f_001255f8(e, h.addr(), 0, 0, sp());
        SCOPED_TRACE(row.what);
        EXPECT_EQ(obj[564], row.armed);
        std::vector<u32> reported;
        for (const auto& c : ktest::calls_of(level.addr(), 4)) {
            reported.push_back(c.a);
            EXPECT_EQ(c.b, w.addr());
        }
        EXPECT_EQ(reported, row.reported);
    }
    EXPECT_EQ(ref<s32>(e + 568), 4);
    w.game().levelMode.ptr.obj = 0;
}

// The explosion goes first to the saved record, then to the player, whose mover drops the object
// it holds; without a player it goes on to the area hit.
uint64_t explosive_position(u32, u32, u32, u32, u32) {
    alignas(16) static float where[4] = {1, 2, 3, 1};
    return ret(gaddr(where));
}
// The player's mover lets go of what it holds.
alignas(8) u8 g_mover[456];
TEST(ExplosiveObject, ExplosionAsksThePlayerFirstAndOtherwiseHitsTheArea) {
    for (bool with_player : {true, false}) {
        static TestWorld* world = nullptr;
        const auto r = childstop::run(
            [with_player] {
                TestWorld& w = *(world = new TestWorld);
                alignas(8) static u8 obj[572];
                if (with_player) {
                    // A player whose mover holds the object: the player lets it go first.
                    alignas(8) static u8 player[1512];
                    ref<u32>(gaddr(g_mover) + 372) = gaddr(obj);
                    ref<u32>(gaddr(player) + 1496) = gaddr(g_mover);
                    w.game().target.ptr.obj = gaddr(player);
                }
                ref<Entity>(gaddr(obj)).world = w.addr();
                // The object answers its position; the area hit then finds no one in the empty
                // world and the blast effect is made through the entity factory and enters the
                // world's entity list; the child ends where the blast's sound asks the blast for
                // its position (the effect's class does not answer it yet).
                static u32 table[EntitySlot::Count] = {};
                table[EntitySlot::GetPosition] = ktest::stub_of("explosive_position", explosive_position);
                ref<Entity>(gaddr(obj)).vtable = gaddr(table);
                f_00125720(gaddr(obj), 0, 0, 0, sp());
            },
            [] {
                std::printf("held=%u listed=%u\n", ref<u32>(gaddr(g_mover) + 372),
                            cu::slot_vector_size(world->game().allEntities));
            });
        SCOPED_TRACE(with_player);
        EXPECT_EQ(r.status, 3);
        EXPECT_NE(r.err.find("bad target 0"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "held=0 listed=1\n") << "the mover no longer holds the object; the blast is listed";
    }
}

}  // namespace
