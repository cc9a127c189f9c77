// The weapon tests' fixture: the entity tests' world with a stand-in player as its target entity
// (an entity block of the player's size holding an inventory), and weapons built on it through
// their own constructors, each with a table of its own whose position, capacity and ammunition-id
// slots answer values the test sets, and whose hook slots record their calls.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../../entities/entity_fixture.h"
#include "game/gamedata/inventory_layout.h"
#include "game/player/player_layout.h"
#include "game/player/weapons/weapon_layout.h"
#include "game/scene/scene_types.h"
#include "game/world/physics/physics_records.h"

namespace wtest {

using enttest::sp;

// What a test weapon's hook slots saw.
struct HookLog {
    std::vector<std::pair<u32, std::vector<u32>>> calls;  // slot, arguments
    u32 count(u32 slot) const {
        u32 n = 0;
        for (const auto& c : calls) n += c.first == slot;
        return n;
    }
    const std::vector<u32>* last(u32 slot) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->first == slot) return &it->second;
        return nullptr;
    }
};

// Per-weapon answers of the test table (keyed by the weapon's address).
struct TestAnswers {
    u32 capacity = 10;
    u32 ammoItem = 7;
    GuestVector position{{1, 2, 3, 0}};
    HookLog log;
};
TestAnswers& answers(u32 weapon);

class WeaponWorld {
public:
    WeaponWorld();
    // On a world of the test's own (the fixture level's, say), which outlives the fixture.
    explicit WeaponWorld(enttest::TestWorld& world);
    ~WeaponWorld();
    WeaponWorld(const WeaponWorld&) = delete;
    WeaponWorld& operator=(const WeaponWorld&) = delete;

    enttest::TestWorld& world() { return *world_ref_; }
    u32 player() const { return gaddr(player_); }
    Player& p() const { return ref<Player>(player()); }
    // The player's stock of an item: set to exactly `count` units.
    void stock(s32 item, s32 count);
    s32 stock(s32 item);

    // A weapon of a type built by its constructor, with the test table over the class's own.
    u32 weapon(fn_t constructor, u32 type, u32 size);
    // Replaces one slot of a weapon's test table.
    void slot(u32 weapon, u32 slot, fn_t fn, const char* name);
    u32 table_slot(u32 weapon, u32 slot) const;

private:
    std::unique_ptr<enttest::TestWorld> world_;  // the fixture's own world, when it has one
    enttest::TestWorld* world_ref_ = nullptr;
    void* player_ = nullptr;
    alignas(8) Inventory inventory_{};
    struct Made {
        u32 addr;
        u32 destructor;
    };
    std::vector<Made> made_;
    std::vector<std::unique_ptr<u32[]>> tables_;
};

// A static box (half extent 1) of the weapon world's physics world with an owner record.
struct Box {
    btBoxShape shape;
    btRigidBody body;
    s32 record[3];
    Box(WeaponWorld& w, float z, s32 kind, u32 object, s32 group = 1)
        : shape(btVector3(1, 1, 1)), body(0.0f, nullptr, &shape), record{kind, s32(object), 0} {
        body.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, z)));
        body.setUserPointer(record);
        world = w.world().physics();
        ptr<btDynamicsWorld>(world)->addRigidBody(&body, group, -1);
    }
    ~Box() { ptr<btDynamicsWorld>(world)->removeRigidBody(&body); }
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;
    u32 addr() { return gaddr(&body); }
    u32 world;
};

// A counted group node at a translation (one reference held by the caller).
u32 group_at(float x, float y, float z);

// Marks the weapon's model nodes as bound: it gets a clip node, so that its frame preparation (which
// binds the model's nodes by name while the clip node is unset) keeps the emitters a test set by hand.
void nodes_bound(u32 weapon);

// Word n of the tuning record set to a value (integer or float).
void tune(u32 word, u32 value);
void tune_f(u32 word, float value);

// A string's UTF-16 units as narrow text.
std::string text_of(const WString& s);

// The clip names a weapon plays through its play-clip slot, once recorded.
std::vector<std::string>& played_clips();
void record_clips(WeaponWorld& w, u32 weapon);

}  // namespace wtest
