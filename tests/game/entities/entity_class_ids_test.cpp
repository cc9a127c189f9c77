// Class tests across the entity families: the world finds the player, the level markers and its
// one fade overlay by class id, so no class may answer another unrelated class's own id.
#include <set>

#include "entity_fixture.h"
#include "game/creatures/severed/severed_part_layout.h"
#include "game/entities/scripted/scripted_layout.h"
#include "game/entities/triggers/trigger_layout.h"
#include "game/entities/zones/zone_layout.h"
#include "game/player/level/level_entity_layout.h"
#include "game/player/weapons/weapon_layout.h"
#include "game/world/world_constants.h"

using namespace enttest;

namespace {

TEST(EntityClassIds, NoClassAnswersAnUnrelatedClassesOwnId) {
    ktest::ensure_loaded();
    using Test = u64 (*)(u32, u32, u32, u32, u32);
    const struct Row {
        const char* name;
        Test is_a;
        u32 own;
        std::set<u32> bases;  // ids answered besides its own and the entity root's
    } rows[] = {
        {"player", f_00186d88, world_k::PLAYER_CLASS_ID, {}},
        {"level marker", f_001850ac, world_k::MARKER_CLASS_ID, {}},
        {"fade overlay", f_001360d8, world_k::SINGLETON_CLASS_ID, {}},
        {"cinematic", f_0010eec4, CUTSCENE_CLASS_ID, {}},
        {"player sequence", f_00110610, PLAYER_SEQUENCE_CLASS_ID, {}},
        {"persistent prop", f_0011137c, PERSISTENT_PROP_CLASS_ID, {}},
        {"spawner", f_0019d948, SPAWNER_CLASS_ID, {}},
        {"weapon", f_001ee4dc, WEAPON_CLASS_ID, {}},
        {"blackout action", f_001bec14, BLACKOUT_ACTION_CLASS_ID, {}},
        {"severed part", f_00169b20, SEVERED_PART_CLASS_ID, {MOVABLE_OBJECT_CLASS_ID, LOOSE_OBJECT_CLASS_ID}},
    };
    EXPECT_EQ(world_k::SINGLETON_CLASS_ID, FADE_OVERLAY_CLASS_ID)
        << "the world's overlay is the fade overlay";
    for (const Row& a : rows) {
        EXPECT_EQ(lo32(a.is_a(0, a.own, 0, 0, sp())) & 0xFF, 1u) << a.name;
        EXPECT_EQ(lo32(a.is_a(0, ENTITY_CLASS_ID, 0, 0, sp())) & 0xFF, 1u) << a.name;
        for (const Row& b : rows) {
            if (&a == &b || a.bases.count(b.own)) continue;
            EXPECT_EQ(lo32(a.is_a(0, b.own, 0, 0, sp())) & 0xFF, 0u)
                << a.name << " answers the id of " << b.name;
        }
    }
}

}  // namespace
