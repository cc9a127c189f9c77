// Helpers of the game world tests: a bare world whose lists and handles are empty, and fake
// entities with the entity layout whose every virtual slot records the call and answers from a
// table or a hook.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "../core/kernel_test_util.h"
#include "../shell/child_stop.h"
#include "game/core/heap.h"
#include "game/entities/entity_layout.h"
#include "game/world/game_world_layout.h"
#include "game/world/world_support.h"

namespace worldtest {

inline u32 sp() { return ktest::gsp(); }

// One recorded virtual call of a fake entity.
struct EntityCall {
    u32 entity, slot, a, b, c;
};
inline std::vector<EntityCall>& entity_calls() {
    static std::vector<EntityCall> v;
    return v;
}
inline std::vector<u32> slots_called(u32 e) {
    std::vector<u32> out;
    for (const EntityCall& c : entity_calls())
        if (c.entity == e) out.push_back(c.slot);
    return out;
}
inline std::vector<u32> entities_called(u32 slot) {
    std::vector<u32> out;
    for (const EntityCall& c : entity_calls())
        if (c.slot == slot) out.push_back(c.entity);
    return out;
}

constexpr u32 FAKE_ENTITY_SLOTS = 100;

struct FakeEntity {
    Entity e{};
    // The words right after the entity are where a derived class keeps its first fields (the
    // fade overlay's quads, for one): zero, so an operation of such a class run on the fake finds
    // none set instead of whatever the stack held there before.
    u32 derived[3] = {};
    alignas(16) float pos[4] = {};
    u32 box[13] = {};  // bounds record: minimum corner at +16, maximum at +32
    std::map<u32, u32> answers;
    std::function<u64(u32 slot, u32 a, u32 b, u32 c)> hook;
    u32 world = 0;  // when set, slot 32 (remove) queues the entity's removal in this world
    int deleted = 0;

    FakeEntity(u32 type = 0, u32 flags = 0);
    u32 addr() { return gaddr(&e); }
    void at(float x, float y, float z) { pos[0] = x, pos[1] = y, pos[2] = z; }
    void bounds(float x0, float y0, float z0, float x1, float y1, float z1) {
        const float f[8] = {x0, y0, z0, 0, x1, y1, z1, 0};
        std::memcpy(&box[4], f, sizeof f);
    }
};

template <u32 SLOT>
u64 fake_entity_slot(u32 r0, u32 r1, u32 r2, u32 r3, u32) {
    // Slot 58 takes its result record in r0 and the entity in r1.
    const u32 self = SLOT == EntitySlot::Bounds ? r1 : r0;
    auto* f = ptr<FakeEntity>(self);
    entity_calls().push_back({self, SLOT, r1, r2, r3});
    if (f->hook) {
        const u64 r = f->hook(SLOT, r1, r2, r3);
        if (r != ~0ull) return r;
    }
    if (SLOT == EntitySlot::DeletingDestructor) {
        f->deleted++;
        return ret(self);
    }
    if (SLOT == EntitySlot::GetPosition) return ret(gaddr(f->pos));
    if (SLOT == EntitySlot::Bounds) {
        std::memcpy(ptr<void>(r0), f->box, sizeof f->box);
        return ret(r0);
    }
    if (SLOT == EntitySlot::Remove && f->world) {
        world::ptr_push(ref<GameWorld>(f->world).pendingRemovals, self, ktest::gsp());
        return ret(0);
    }
    auto it = f->answers.find(SLOT);
    return ret(it == f->answers.end() ? 0 : it->second);
}

template <u32... I>
inline void fill_fake_slots(u32* table, std::integer_sequence<u32, I...>) {
    ((table[I] = ktest::stub_of("test_fake_entity_slot", fake_entity_slot<I>)), ...);
}

inline u32 fake_entity_vtable() {
    static u32 table[FAKE_ENTITY_SLOTS];
    static u32 built_for = ~0u;
    if (built_for != ktest::load_generation()) {
        fill_fake_slots(table, std::make_integer_sequence<u32, FAKE_ENTITY_SLOTS>());
        built_for = ktest::load_generation();
    }
    return gaddr(table);
}

inline FakeEntity::FakeEntity(u32 type, u32 flags) {
    e.vtable = fake_entity_vtable();
    e.typeId = type;
    e.flags = flags;
}

// The guest environment with the global heap and the default allocator.
inline void ensure_environment() {
    ktest::ensure_loaded();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
}

// A world with empty lists, empty handles and its list heads pointing at themselves; nothing
// else is built.
struct BareWorld {
    GameWorld* g;
    BareWorld() {
        g = static_cast<GameWorld*>(std::calloc(1, sizeof(GameWorld)));
        g->flag8000Entities[0] = g->flag8000Entities[1] = gaddr(g->flag8000Entities);
        for (SharedSlot* s : {&g->saveSlot, &g->levelMode, &g->gameCamera, &g->levelDefinition, &g->target})
            world::make_empty(*s, sp());
    }
    ~BareWorld() { std::free(g); }
    u32 addr() const { return gaddr(g); }
    // Enters an entity into the world's entity list (one counted entry, owning the entity).
    SharedPtr own(FakeEntity& f) {
        SharedPtr p = world::owning(f.addr(), sp());
        cu::slot_vector_push(g->allEntities, p, sp());
        shared_release(p, sp());
        return cu::slot_at(g->allEntities, cu::slot_vector_size(g->allEntities) - 1).ptr;
    }
    std::vector<u32> entities() const {
        std::vector<u32> out;
        for (u32 i = 0; i < cu::slot_vector_size(g->allEntities); i++)
            out.push_back(cu::slot_at(g->allEntities, i).ptr.obj);
        return out;
    }
    static std::vector<u32> pointers(const ObjectVector& v) {
        std::vector<u32> out;
        for (u32 i = 0; i < world::ptr_count(v); i++) out.push_back(world::ptr_at(v, i));
        return out;
    }
};

// Makes the world's culler empty, as the world's constructor does.
void empty_culler(GameWorld& g);
// Releases every record and group of the level registry, as its reload does first: a test that
// reads the registry starts from what it added itself, not from a pack an earlier test loaded.
void empty_level_registry();
// Appends a level of a kind to the level registry; nothing else of its record is set.
void add_level(const char16_t* name, const char16_t* kind);

inline s32 use_count(u32 ctrl) { return s32(ref<u32>(ctrl + 4)); }

// The handle's block is a fresh empty one: use 1, weak 1, size byte 16.
inline bool is_empty_handle(const SharedPtr& h) {
    return h.obj == 0 && h.ctrl && ref<u32>(h.ctrl + 4) == 1 && ref<u32>(h.ctrl + 8) == 1 &&
           ref<u8>(h.ctrl + 12) == 16;
}

}  // namespace worldtest
