// The fixture world of the entity tests: a game world block whose physics world is a real
// library world (gravity -10 along y), an entity built on it, bodies given a box shape and mass,
// and small helpers to compare transforms. Paths that run into the world's own operations run in
// a child process that stops there. The world's operations are defined in
// entity_fixture_test.cpp.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "../core/kernel_test_util.h"
#include "game/camera/utility_support.h"
#include "game/core/heap.h"
#include "game/docs/types.h"
#include "game/entities/entity_layout.h"
#include "game/gamedata/profile_layout.h"
#include "game/shell/physics_world_state.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/shape_adapter.h"
#include "game/world/physics/world_adapter.h"

namespace enttest {

inline u32 sp() { return ktest::gsp(); }

inline GuestTransform identity() {
    GuestTransform t{};
    t.rows[0][0] = t.rows[1][1] = t.rows[2][2] = 1;
    return t;
}
inline GuestTransform at(float x, float y, float z) {
    GuestTransform t = identity();
    t.origin[0] = x, t.origin[1] = y, t.origin[2] = z;
    return t;
}
// A rotation about an axis by an angle, then a translation, from the library's own maths.
inline GuestTransform rotated(float ax, float ay, float az, float angle, float x, float y, float z) {
    btTransform t(btQuaternion(btVector3(ax, ay, az), angle), btVector3(x, y, z));
    GuestTransform g;
    transform_out(gaddr(&g), t);
    return g;
}
inline btTransform bt(const GuestTransform& t) { return transform_in(gaddr(&t)); }
inline btTransform bt(const Transform16& t) { return transform_in(gaddr(&t)); }

// Largest difference between two transforms' basis and origin entries.
inline float difference(const btTransform& a, const btTransform& b) {
    float d = 0;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) d = std::max(d, std::fabs(a.getBasis()[r][c] - b.getBasis()[r][c]));
    for (int i = 0; i < 3; i++) d = std::max(d, std::fabs(a.getOrigin()[i] - b.getOrigin()[i]));
    return d;
}

// Operations a subclass provides, for entities of the tests: the body, the body's origin as the
// position, the linear velocity set on the body, a radius of 0.5.
inline uint64_t test_get_body(u32 e, u32, u32, u32, u32) { return ret(ref<Entity>(e).body.ptr.obj); }
inline uint64_t test_get_position(u32 e, u32, u32, u32, u32) {
    static GuestVector where[64];
    static u32 next = 0;
    GuestVector& p = where[next++ % 64];
    p = {};
    if (const u32 b = ref<Entity>(e).body.ptr.obj) body_origin(b, gaddr(&p));
    return ret(gaddr(&p));
}
inline uint64_t test_set_velocity(u32 e, u32 v, u32, u32, u32) {
    if (const u32 b = ref<Entity>(e).body.ptr.obj) body_set_linear_velocity(b, v);
    return ret(0);
}
inline uint64_t test_radius(u32, u32, u32, u32, u32) { return retf(0.5f); }
// An entity of the tests reports ground value 5 and carries what stands on it when its
// collision group has the bit 0x100.
inline uint64_t test_ground_value(u32, u32, u32, u32, u32) { return ret(5); }
inline uint64_t test_carries(u32 e, u32, u32, u32, u32) {
    return ret(ref<Entity>(e).collisionGroup & 0x100 ? 1 : 0);
}

// A placement with a name, properties and links (12-byte entries whose first word is a record).
struct Placement {
    u8 block[344] = {};
    std::vector<std::vector<u8>> records;
    std::vector<u32> entries;
    std::vector<std::unique_ptr<cu::LocalText>> texts;

    u32 addr() { return gaddr(block); }
    u32 text(const char16_t* t) {
        texts.emplace_back(std::make_unique<cu::LocalText>(t, sp()));
        return texts.back()->addr();
    }
    void name(const char16_t* t) { std::memcpy(block + 12, ptr<void>(text(t)), sizeof(WString)); }
    // The group name (+184): a pointer to an object that starts with the text.
    void group(const char16_t* t) {
        const u32 g = text(t);
        std::memcpy(block + 184, &g, 4);
    }
    // Records of {key, value} (properties, +208) or {key, target, number} (links, +272).
    void list(u32 offset, std::vector<std::tuple<const char16_t*, const char16_t*, s32>> rows) {
        entries.assign(3 * rows.size(), 0);
        records.clear();
        for (size_t i = 0; i < rows.size(); i++) {
            records.emplace_back(44, 0);
            std::memcpy(records.back().data(), ptr<void>(text(std::get<0>(rows[i]))), sizeof(WString));
            std::memcpy(records.back().data() + 20, ptr<void>(text(std::get<1>(rows[i]))), sizeof(WString));
            std::memcpy(records.back().data() + 40, &std::get<2>(rows[i]), 4);
            entries[3 * i] = gaddr(records.back().data());
        }
        auto& v = ref<ObjectVector>(addr() + offset);
        v.begin = gaddr(entries.data());
        v.end = v.cap_end = v.begin + 4 * u32(entries.size());
    }
};

class TestWorld {
public:
    TestWorld();
    ~TestWorld();
    u32 addr() { return gaddr(&world_); }
    GameWorld& game() { return world_; }
    u32 physics() const { return state_.world; }

    // A constructed entity of a type on this world (not built).
    u32 entity(u32 type = 7, u32 flags = 0);
    // Gives an entity a primary table of its own: the base's slots and the test operations. The
    // table has room for the slots the player's and hotspots' own operations take; those stay
    // empty, so a call through one stops as "bad target 0" rather than reading past the table.
    static constexpr u32 kTestTableSlots = 160;
    void test_slots(u32 e) {
        tables_.emplace_back(std::make_unique<u32[]>(kTestTableSlots));
        u32* t = tables_.back().get();
        std::memcpy(t, ptr<u32>(ref<Entity>(e).vtable), 4 * EntitySlot::Count);
        t[EntitySlot::GetBody] = ktest::stub_of("entity_test_body", test_get_body);
        t[EntitySlot::GetPosition] = ktest::stub_of("entity_test_position", test_get_position);
        t[EntitySlot::SetLinearVelocity] = ktest::stub_of("entity_test_velocity", test_set_velocity);
        t[EntitySlot::Radius] = ktest::stub_of("entity_test_radius", test_radius);
        t[EntitySlot::GroundValue] = ktest::stub_of("entity_test_ground_value", test_ground_value);
        t[EntitySlot::CarryQuery] = ktest::stub_of("entity_test_carries", test_carries);
        ref<Entity>(e).vtable = gaddr(t);
    }
    // A constructed and built entity.
    u32 built(u32 flags = 0);
    // Enters an entity into the world's entity list: one counted entry, released with the world;
    // the last release leaves the entity to the fixture, which frees it.
    void list(u32 e);
    // The entity's removal is queued: it waits in the world's pending list for the next sweep.
    bool queued(u32 e) const {
        for (u32 a = world_.pendingRemovals.begin; a < world_.pendingRemovals.end; a += 4)
            if (ref<u32>(a) == e) return true;
        return false;
    }
    // The entity holds an entry of the world's entity list.
    bool listed(u32 e) const {
        for (u32 a = world_.allEntities.begin; a < world_.allEntities.end; a += sizeof(SharedSlot))
            if (ref<SharedSlot>(a).ptr.obj == e) return true;
        return false;
    }
    // The world's sweep of its pending removals (the frame's flush).
    void sweep();
    // Gives an entity's body a box of half size `half` and a mass.
    void solid(u32 e, float half, float mass) {
        blocks_.emplace_back(std::make_unique<Block>(PHYSICS_BOX_SIZE));
        GuestVector h{{half, half, half, 0}};
        const u32 s = box_shape_construct(blocks_.back()->addr(), gaddr(&h));
        shapes_.push_back(s);
        const u32 b = ref<Entity>(e).body.ptr.obj;
        body_set_shape(b, s);
        GuestVector inertia{};
        shape_local_inertia(s, mass, gaddr(&inertia));
        body_set_mass_props(b, mass, gaddr(&inertia));
    }
    // A static floor box whose top face lies at y = 0, without an owner record.
    void floor() {
        blocks_.emplace_back(std::make_unique<Block>(PHYSICS_BOX_SIZE));
        GuestVector h{{50, 1, 50, 0}};
        const u32 s = box_shape_construct(blocks_.back()->addr(), gaddr(&h));
        shapes_.push_back(s);
        floor_ = std::make_unique<btRigidBody>(0.0f, nullptr, ptr<btCollisionShape>(s));
        floor_->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)));
        ptr<btDynamicsWorld>(state_.world)->addRigidBody(floor_.get(), 16, -1);
    }
    void remove_floor() {
        if (floor_) ptr<btDynamicsWorld>(state_.world)->removeRigidBody(floor_.get());
    }
    void step(int n) {
        for (int i = 0; i < n; i++) world_step(state_.world, 1.0f / 60, 1, 1.0f / 60, sp());
    }

private:
    struct Block {
        void* p = nullptr;
        explicit Block(u32 size) {
            if (posix_memalign(&p, 16, size) != 0) p = nullptr;
        }
        ~Block() { std::free(p); }
        u32 addr() const { return gaddr(p); }
    };
    alignas(16) PhysicsWorldState state_{};
    alignas(8) GameWorld world_;
    std::vector<u32> entities_, shapes_;
    std::vector<std::unique_ptr<Block>> blocks_;
    std::unique_ptr<btRigidBody> floor_;
    std::vector<std::unique_ptr<u32[]>> tables_;
};

// A save slot for the world: an empty document (its key table given room first: growing a full
// one goes through a vector routine this build does not have yet) whose root holds the slot's
// values and, under "entities", the entity records.
class TestSaveSlot {
public:
    TestSaveSlot();
    ~TestSaveSlot();
    TestSaveSlot(const TestSaveSlot&) = delete;
    TestSaveSlot& operator=(const TestSaveSlot&) = delete;
    u32 addr() { return gaddr(&slot_); }
    // The entity record of a key (an invalid cursor when there is none), made on demand.
    DocCursor record(const char16_t* key, bool create = false);

private:
    alignas(8) DataDocument doc_{};
    alignas(8) SaveSlot slot_{};
};

}  // namespace enttest
