// The root state every creature keeps from its construction: once activated it sets up the
// creature's rigid body (damping, sleeping time, gravity); on entry it registers the body again
// with the creature collision filter and plays the idle clip; while activated it counts the
// creature's lifetime and ends the creature's course past the level's limit; one clip event
// plays two sounds and ends the creature.
#include "game/behaviour/behaviour_support.h"
#include "game/behaviour/creature_physics.h"
#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_states_layout.h"
#include "game/camera/animation/animation_types.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/physics_records.h"
#include "protos.h"

using namespace beh;

namespace {

// Tuning words: gravity, the two lifetime limits, the body's sleeping time and damping.
constexpr u32 kGravityWord = 261, kLifetimeWord = 266, kLifetimeMode3Word = 267;
constexpr u32 kSleepWord = 268, kLinearDampingWord = 269, kAngularDampingWord = 270;
constexpr s32 kSecondLimitMode = 3;
// The components of the set-up vectors other than the gravity's own.
constexpr float kRest = 0.0f;
constexpr u32 kIdleClipFlags = 16;

CreatureRootState& R(u32 state) { return ref<CreatureRootState>(state); }

u32 tuning_record(u32 sp) { return lo32(f_0022f7b8(0, 0, 0, 0, sp)); }
float tuning_float(u32 word, u32 sp) { return ref<float>(tuning_record(sp) + tuning_at(word)); }
s32 tuning_int(u32 word, u32 sp) { return ref<s32>(tuning_record(sp) + tuning_at(word)); }

bool in_special_place(u32 owner, u32 sp) { return (lo32(f_00178d68(owner, 0, 0, 0, sp)) & 0xFF) != 0; }

GuestVector gravity_vector(u32 sp) { return {{kRest, tuning_float(kGravityWord, sp), kRest, kRest}}; }

uint64_t destroy(u32 state, u32, u32, u32, u32 sp) {
    f_0015ffc0(state, 0, 0, 0, sp);
    return ret(state);
}

ClassTables g_tables;

}  // namespace

// Constructor (state, machine).
GUEST_FN(f_0014c2c4) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_tables,
            {{StateSlot::Destructor, f_0014c0f8},
             {StateSlot::DeletingDestructor, f_0014c304},
             {StateSlot::Enter, f_0014c340},
             {StateSlot::Update, f_0014c228},
             {StateSlot::GetName, f_0014c4a0},
             {ROOT_STATE_ACTIVATE_SLOT, f_0014c12c},
             {EVENT_SLOT, f_0014c544}});
    R(r0).lifetime = 0;
    R(r0).activated = 0;
    R(r0).ended = 0;
    return ret(r0);
}

// Destructor.
GUEST_FN(f_0014c0f8) { return destroy(r0, 0, 0, 0, sp); }

// Deleting destructor.
GUEST_FN(f_0014c304) {
    destroy(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}

// Activation (state): the body's damping, sleeping time, velocity and gravity, once.
GUEST_FN(f_0014c12c) {
    CreatureRootState& s = R(r0);
    if (s.activated) return ret(0);
    const u32 owner = owner_of(r0);
    const u32 body = ref<Entity>(owner).body.ptr.obj;
    if (body) {
        cst::body_damping_and_sleep(body, tuning_float(kLinearDampingWord, sp),
                                    tuning_float(kAngularDampingWord, sp), tuning_float(kSleepWord, sp));
    }
    GuestVector still{{kRest, kRest, kRest, kRest}};
    vcall(owner, EntitySlot::SetLinearVelocity, gaddr(&still), 0, 0, sp);
    R(r0).activated = 1;
    f_0017fb08(owner, 0, 0, 0, sp);
    if (body && !in_special_place(owner, sp)) {
        GuestVector g = gravity_vector(sp);
        cst::body_gravity_set(body, gaddr(&g));
    }
    return ret(0);
}

// Enter (state): listeners, the idle clip, the entry signal, the body again in the physics world
// with the creature filter; outside special places gravity, node parameters on and a stop.
GUEST_FN(f_0014c340) {
    const u32 state = r0;
    f_0015fef0(state, 0, 0, 0, sp);
    const u32 owner = owner_of(state);
    WString idle{};
    call_ind(ref<u32>(ref<Entity>(owner).vtable + 4 * CreatureSlot::GetIdleClipName), gaddr(&idle), owner, 0,
             0, sp);
    f_0015fd60(state, gaddr(&idle), kIdleClipFlags, 1, sp);
    cu::wstr_free(idle, sp);
    f_0016c82c(owner, SIGNAL_ROOT_ENTERED, 0, 0, sp);
    const u32 body = ref<Entity>(owner).body.ptr.obj;
    const u32 physics = ref<GameWorld>(ref<Entity>(owner).world).physicsWorld;
    if (body && physics) cst::body_reregister(physics, body, CREATURE_BODY_GROUP, CREATURE_BODY_MASK);
    if (in_special_place(owner, sp)) return ret(0);
    GuestVector g = gravity_vector(sp);
    vcall(owner, EntitySlot::SetGravity, gaddr(&g), 0, 0, sp);
    f_00178094(owner, 1, 0, 0, sp);
    vcall(owner, BehaviourEntitySlot::StopMotion, 0, 0, 0, sp);
    return ret(0);
}

// Update (state, elapsed ms, flag): before activation the owner's default step; afterwards the
// lifetime, with the course ended once the limit is passed (ending it again on every later frame
// would start the creature's end of life anew each time).
GUEST_FN(f_0014c228) {
    CreatureRootState& s = R(r0);
    if (!s.activated) return f_0015fc54(r0, r1, r2, 0, sp);
    s.lifetime += s32(r1);
    const u32 owner = owner_of(r0);
    const u32 mode = ref<GameWorld>(ref<Entity>(owner).world).levelMode.ptr.obj;
    const bool second =
        mode && s32(lo32(vcall(mode, LEVEL_MODE_NUMBER_SLOT, 0, 0, 0, sp))) == kSecondLimitMode;
    const s32 limit = tuning_int(second ? kLifetimeMode3Word : kLifetimeWord, sp);
    if (R(r0).lifetime > limit && !R(r0).ended) {
        R(r0).ended = 1;
        vcall(owner, BehaviourEntitySlot::EndCourse, 0, 0, 0, sp);
    }
    return ret(0);
}

// GetName (result, state).
GUEST_FN(f_0014c4a0) {
    cu::wstr_literal(ref<WString>(r0), cnames::kRootState, sp);
    return ret(r0);
}
static const bool kRootNameRecorded = beh::record_name_literal(f_0014c4a0, cnames::kRootState);

// OnClipEvent through the clip-event interface.
GUEST_FN(f_0014c544) { return f_0014c54c(r0 - STATE_CLIP_EVENT_INTERFACE, r1, r2, r3, sp); }

// OnClipEvent (state, event, player): the spawn event plays a sound at the owner and one on the
// target (when there is one), then ends the creature. Other events are ignored.
GUEST_FN(f_0014c54c) {
    cu::LocalText spawn(cnames::kRootSpawnEvent, sp);
    const ClipEvent& e = ref<ClipEvent>(r1);
    if (!cu::wstr_equal(gaddr(&e.name), spawn.addr(), sp)) return ret(0);
    const u32 owner = owner_of(r0);
    const u32 where = lo32(vcall(owner, EntitySlot::GetPosition, 0, 0, 0, sp));
    cu::LocalText sound(cnames::kRootSpawnSound, sp);
    f_001c9ac0(sound.addr(), where, 0, 0, sp);
    if (const u32 target = lo32(f_0015fdb4(r0, 0, 0, 0, sp))) {
        cu::LocalText on_target(cnames::kRootTargetSound, sp);
        f_0017e1e8(target, on_target.addr(), 0, 1, sp);
    }
    f_00173c64(owner, 0, 0, 0, sp);
    return ret(1);
}
