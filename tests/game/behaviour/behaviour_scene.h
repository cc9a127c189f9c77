// A physical scene for the behaviour states that move, look and strike: the behaviour fixture's
// owner and target given real library bodies (their positions are the bodies' origins), a real
// physics world for the world's ray queries with static obstacle boxes, the owner's path
// follower on the world's navigation graph, and the creature operations the chase and attack
// states ask (clip names, fast movement, turn state, hit sound), each recorded.
#pragma once

#include <memory>

#include "behaviour_fixture.h"
#include "game/behaviour/navigation_layout.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/shell/physics_world_state.h"
#include "scene_physics.h"

namespace btest {

namespace sceneops {
u64 world_construct(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 world_destruct(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 machine_delete(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 slots_construct(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 slots_bind(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 slots_destruct(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 follower_construct(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 follower_destruct(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 graph_clear(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
// (graph, type, position, up; stack: name) -> node
u64 graph_add_node(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
// (graph, node a, node b) -> link
u64 graph_add_link(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
}  // namespace sceneops

struct Scene : Fixture {
    alignas(16) PhysicsWorldState physics{};
    u32 owner_body = 0, target_body = 0;
    std::vector<u32> walls;
    PathFollower follower{};
    // Creature answers.
    bool can_move_fast = false;
    std::function<u32(const float* point)> make_turn;
    std::u16string hit_sound = u"hit_sound";
    u32 nav_mask = 0x1F;
    u32 type_id = 25;
    // The alive query's answer (the owner and the target share their table).
    bool alive = true;
    // Hits the target received: source and amount.
    std::vector<std::pair<u32, float>> hits;

    Scene() {
        sceneops::world_construct(gaddr(&physics), 0, 0, 0, sp());
        ref<GameWorld>(world).physicsWorld = physics.world;
        NavGraph& g = ref<NavGraph>(graph());
        for (ListEntry* l : {&g.nodes, &g.links}) l->next = l->prev = gaddr(l);
        owner_body = scenephys::box_body(0.5f, owner_pos[0], owner_pos[1], owner_pos[2]);
        target_body = scenephys::capsule_body(0.5f, 1.0f, target_pos[0], target_pos[1], target_pos[2]);
        ref<Entity>(owner).body.ptr.obj = owner_body;
        ref<Entity>(target).body.ptr.obj = target_body;
        sceneops::slots_construct(slots(), 0, 0, 0, sp());
        sceneops::slots_bind(slots(), world, 0, 0, sp());
        sceneops::follower_construct(gaddr(&follower), owner, 0, 0, sp());
        ref<Entity>(owner).pathFollower = gaddr(&follower);
        build_scene_table();
    }
    ~Scene() {
        // States on the machine may still look at the bodies while they are destroyed.
        if (machine) sceneops::machine_delete(machine, 0, 0, 0, sp());
        machine = 0;
        sceneops::follower_destruct(gaddr(&follower), 0, 0, 0, sp());
        sceneops::slots_destruct(slots(), 0, 0, 0, sp());
        sceneops::graph_clear(graph(), 0, 0, 0, sp());
        for (u32 w : walls) scenephys::free_wall(physics.world, w);
        sceneops::world_destruct(gaddr(&physics), 0, 0, 0, sp());
        scenephys::free_body(owner_body);
        scenephys::free_body(target_body);
    }

    u32 body_of(u32 e) { return ref<Entity>(e).body.ptr.obj; }
    // Moves an entity's body (keeping its rotation).
    void place(u32 e, float x, float y, float z) { scenephys::place(body_of(e), x, y, z); }
    // Turns an entity's body about the y axis (its forward axis is the body's z column).
    void turn(u32 e, float yaw) { scenephys::rotate(body_of(e), 0, 1, 0, yaw); }
    scenephys::V3 where(u32 e) { return scenephys::origin(body_of(e)); }
    scenephys::V3 velocity(u32 e) { return scenephys::velocity(body_of(e)); }
    // A static box of half sizes (hx, hy, hz) at a point, in collision group 1.
    void wall(float x, float y, float z, float hx, float hy, float hz) {
        walls.push_back(scenephys::add_wall(physics.world, x, y, z, hx, hy, hz));
    }
    u32 graph() { return gaddr(ref<GameWorld>(world).navGraph); }
    u32 slots() { return gaddr(ref<GameWorld>(world).pathNetwork); }
    EngagementSlots& registry() { return ref<EngagementSlots>(slots()); }
    u32 node(float x, float y, float z) {
        const Vec4 p{x, y, z, 1}, up{0, 1, 0, 0};
        cu::LocalText n(u"n", sp());
        return lo32(sceneops::graph_add_node(graph(), NAV_NODE_FLOOR, gaddr(&p), gaddr(&up),
                                             StackArgs(sp(), {gaddr(&n.s)}).sp));
    }
    void link(u32 a, u32 b) { sceneops::graph_add_link(graph(), a, b, 0, sp()); }

private:
    static Scene* cur() { return static_cast<Scene*>(current()); }
    static u64 s_position(u32 e, u32, u32, u32, u32) {
        static float where[32][4];
        static u32 next = 0;
        float* p = where[next++ % 32];
        const scenephys::V3 o = scenephys::origin(ref<Entity>(e).body.ptr.obj);
        p[0] = o.x, p[1] = o.y, p[2] = o.z, p[3] = 1;
        return ret(gaddr(p));
    }
    static u64 s_body(u32 e, u32, u32, u32, u32) { return ret(ref<Entity>(e).body.ptr.obj); }
    static u64 s_velocity(u32 e, u32 v, u32, u32, u32) {
        scenephys::set_velocity(ref<Entity>(e).body.ptr.obj, ptr<float>(v));
        return 0;
    }
    static u64 clip_text(u32 result, const char16_t* name, u32 sp_) {
        cu::wstr_literal(ref<WString>(result), name, sp_);
        return ret(result);
    }
    static u64 s_move_clip(u32 result, u32, u32, u32, u32 sp_) {
        note("owner.move_clip");
        return clip_text(result, u"walk", sp_);
    }
    static u64 s_fast_clip(u32 result, u32, u32, u32, u32 sp_) {
        note("owner.fast_clip");
        return clip_text(result, u"run", sp_);
    }
    static u64 s_nav_mask(u32, u32, u32, u32, u32) { return ret(cur()->nav_mask); }
    static u64 s_can_move_fast(u32, u32, u32, u32, u32) { return cur()->can_move_fast ? 1 : 0; }
    static u64 s_turn(u32, u32 point, u32, u32, u32) {
        const float* p = ptr<float>(point);
        note("owner.turn");
        return ret(cur()->make_turn ? cur()->make_turn(p) : 0);
    }
    static u64 s_hit_sound(u32, u32, u32, u32, u32) { return ret(gaddr(cur()->hit_sound.c_str())); }
    static u64 s_stop_motion(u32, u32, u32, u32, u32) {
        note("owner.stop_motion");
        return 0;
    }
    static u64 s_kind(u32, u32, u32, u32, u32) { return ret(cur()->type_id); }
    static u64 s_alive(u32, u32, u32, u32, u32) { return ret(cur()->alive ? 1 : 0); }
    static u64 s_take_hit(u32, u32 record, u32, u32, u32) {
        cur()->hits.push_back({ref<u32>(record), ref<HitRecord>(record).amount});
        note("target.take_hit");
        return 0;
    }
    void build_scene_table() {
        owner_table[EntitySlot::KindCode] = ktest::stub_of("scene_kind", s_kind);
        owner_table[EntitySlot::IsAlive] = ktest::stub_of("scene_alive", s_alive);
        owner_table[EntitySlot::TakeHit] = ktest::stub_of("scene_take_hit", s_take_hit);
        owner_table[EntitySlot::GetPosition] = ktest::stub_of("scene_position", s_position);
        owner_table[EntitySlot::GetBody] = ktest::stub_of("scene_body", s_body);
        owner_table[EntitySlot::SetLinearVelocity] = ktest::stub_of("scene_velocity", s_velocity);
        owner_table[CreatureSlot::GetMoveClipName] = ktest::stub_of("scene_move_clip", s_move_clip);
        owner_table[CreatureSlot::GetFastMoveClipName] = ktest::stub_of("scene_fast_clip", s_fast_clip);
        owner_table[CreatureSlot::CanMoveFast] = ktest::stub_of("scene_can_move_fast", s_can_move_fast);
        owner_table[CreatureSlot::CreateTurnToPointState] = ktest::stub_of("scene_turn", s_turn);
        owner_table[CreatureSlot::GetHitSoundName] = ktest::stub_of("scene_hit_sound", s_hit_sound);
        owner_table[BehaviourEntitySlot::StopMotion] = ktest::stub_of("scene_stop_motion", s_stop_motion);
        owner_table[BehaviourEntitySlot::GetNavigationMask] = ktest::stub_of("scene_nav_mask", s_nav_mask);
    }
};

}  // namespace btest
