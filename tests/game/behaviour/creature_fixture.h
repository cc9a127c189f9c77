// The fixture of the creature-state tests: the behaviour fixture's test owner given a real
// physics world and a dynamic sphere body in it (the owner stands where its body is), recording
// owner operations for the calls the creature states make (velocity, gravity, stop, end of
// course, the idle clip's name), the tuning record's words, and helpers that report clip ends
// and clip events through the listeners the state registered with the animation player.
#pragma once

#include <cstdio>
#include <string>

#include "behaviour_fixture.h"
#include "creature_physics_fixture.h"
#include "game/behaviour/creature_states_layout.h"
#include "game/behaviour/navigation_layout.h"
#include "game/camera/animation/animation_types.h"

namespace ctest {

using btest::sp;

inline std::string vec(const float* v) {
    char b[96];
    std::snprintf(b, sizeof b, "(%g,%g,%g,%g)", v[0], v[1], v[2], v[3]);
    return b;
}

struct CreatureFixture : btest::Fixture {
    cphys::World* physics = nullptr;
    u32 body = 0;
    std::u16string idle_clip = u"idle", move_clip = u"walk";
    u32 nav_mask = 2;
    float look_ahead = 0.0f;
    // What the owner's CreateTurnToPointState answers (the point it was asked for is noted).
    std::function<u32()> make_turn;

    CreatureFixture() {
        physics = cphys::make_world();
        ref<GameWorld>(world).physicsWorld = cphys::physics_of(physics);
        body = cphys::make_body(physics, CREATURE_BODY_GROUP, CREATURE_BODY_MASK);
        ref<Entity>(owner).body.ptr.obj = body;
        owner_table[EntitySlot::GetPosition] = ktest::stub_of("ctest_position", o_position);
        owner_table[EntitySlot::SetLinearVelocity] = ktest::stub_of("ctest_velocity", o_velocity);
        owner_table[EntitySlot::SetGravity] = ktest::stub_of("ctest_gravity", o_gravity);
        owner_table[BehaviourEntitySlot::StopMotion] = ktest::stub_of("ctest_stop", o_stop);
        owner_table[BehaviourEntitySlot::EndCourse] = ktest::stub_of("ctest_end", o_end);
        owner_table[CreatureSlot::GetIdleClipName] = ktest::stub_of("ctest_idle", o_idle);
        owner_table[CreatureSlot::GetMoveClipName] = ktest::stub_of("ctest_move", o_move);
        owner_table[CreatureSlot::CreateTurnToPointState] = ktest::stub_of("ctest_turn", o_turn);
        owner_table[BehaviourEntitySlot::GetNavigationMask] = ktest::stub_of("ctest_mask", o_mask);
        owner_table[BehaviourEntitySlot::GetPathLookAhead] = ktest::stub_of("ctest_ahead", o_ahead);
        // The level's (empty) navigation graph and the owner's path follower.
        NavGraph& g = ref<NavGraph>(gaddr(ref<GameWorld>(world).navGraph));
        for (ListEntry* l : {&g.nodes, &g.links}) l->next = l->prev = gaddr(l), l->item = 0;
        follower = block(sizeof(PathFollower));
        PathFollower& f = ref<PathFollower>(follower);
        f.owner = owner;
        f.waypoints.next = f.waypoints.prev = gaddr(&f.waypoints);
        ref<Entity>(owner).pathFollower = follower;
    }
    u32 follower = 0;
    u32 graph() { return gaddr(ref<GameWorld>(world).navGraph); }
    ~CreatureFixture() {
        // The states go first: their destructors still reach the owner.
        if (machine) btest::ops::machine_delete(machine, 0, 0, 0, sp());
        machine = 0;
        cphys::release_navigation(follower, graph());
        cphys::destroy_world(physics);
    }

    // Tuning word `n` of the shared record.
    static u32& word(u32 n) { return ref<u32>(cphys::tuning_record() + 4 * n); }

    // Reports the end of the current clip to the registered end-of-clip listener.
    void clip_end(u32 flag8 = 0, u32 reversed = 0) {
        const u32 l = player.p.endListener;
        ASSERT_NE(l, 0u);
        vcall(l, StateSlot::OnClipFinished, player.addr(), flag8, reversed, sp());
    }
    // Reports a clip event by name to the registered clip-event listener; its answer.
    u32 clip_event(const std::u16string& name) {
        const u32 l = player.p.eventListener;
        EXPECT_NE(l, 0u);
        if (!l) return 0xDEAD;
        ClipEvent e{};
        cu::wstr_literal(e.name, name.c_str(), sp());
        const u32 r = lo32(vcall(l, ClipEventSlot::OnClipEvent, gaddr(&e), player.addr(), 0, sp()));
        cu::wstr_free(e.name, sp());
        return r;
    }

private:
    static CreatureFixture* me() { return static_cast<CreatureFixture*>(btest::current()); }
    // The owner stands where its body is; the target where the test puts it.
    static u64 o_position(u32 e, u32, u32, u32, u32) {
        CreatureFixture* f = me();
        if (e == f->target) return ret(gaddr(f->target_pos));
        const cphys::V3 o = cphys::origin(f->body);
        f->owner_pos[0] = o[0], f->owner_pos[1] = o[1], f->owner_pos[2] = o[2], f->owner_pos[3] = 1.0f;
        return ret(gaddr(f->owner_pos));
    }
    static u64 o_velocity(u32, u32 v, u32, u32, u32) {
        const float* f = ptr<float>(v);
        cphys::set_velocity(me()->body, {f[0], f[1], f[2]});
        btest::note("owner.velocity" + vec(f));
        return 0;
    }
    static u64 o_gravity(u32, u32 v, u32, u32, u32) {
        btest::note("owner.gravity" + vec(ptr<float>(v)));
        return 0;
    }
    static u64 o_stop(u32, u32, u32, u32, u32) {
        btest::note("owner.stop");
        return 0;
    }
    static u64 o_end(u32, u32, u32, u32, u32) {
        btest::note("owner.end");
        return 0;
    }
    static u64 o_move(u32 result, u32, u32, u32, u32 sp_) {
        cu::wstr_literal(ref<WString>(result), me()->move_clip.c_str(), sp_);
        return ret(result);
    }
    static u64 o_turn(u32, u32 point, u32, u32, u32) {
        btest::note("owner.turn" + vec(ptr<float>(point)));
        return ret(me()->make_turn ? me()->make_turn() : 0);
    }
    static u64 o_mask(u32, u32, u32, u32, u32) { return ret(me()->nav_mask); }
    static u64 o_ahead(u32, u32, u32, u32, u32) { return retf(me()->look_ahead); }
    static u64 o_idle(u32 result, u32, u32, u32, u32 sp_) {
        cu::wstr_literal(ref<WString>(result), me()->idle_clip.c_str(), sp_);
        return ret(result);
    }
};

// Sets tuning words for one test and restores them afterwards.
struct Words {
    std::vector<std::pair<u32, u32>> saved;
    void set(u32 n, u32 v) {
        saved.push_back({n, CreatureFixture::word(n)});
        CreatureFixture::word(n) = v;
    }
    void setf(u32 n, float v) { set(n, fbits(v)); }
    ~Words() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            CreatureFixture::word(it->first) = it->second;
    }
};

}  // namespace ctest
