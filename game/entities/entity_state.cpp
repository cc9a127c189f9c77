// Small shared operations of every entity: the flag setter, the world's target, the transform
// sync, the current target and its tracking, the state value, the tint, the nesting counter, the
// slow-motion countdown, the per-tick advance of the time counters, the time-window test, the
// lighting colour, and the library's default operations that entity tables hold.
//
// A target that has been removed from the world answers as none (and is dropped): nothing keeps
// reading an entity the world is about to release.
#include "game/core/limits_record.h"
#include "game/entities/entity_support.h"
#include "game/shell/app_types.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;
using ent::position;

namespace {

constexpr float kZero = 0.0f;

// Set when a tint was taken over from another holder (nothing reads it).
u8 g_tint_taken_over = 0;
// The static record this unit's initialiser fills.
u32 g_window_record[7] = {};

}  // namespace

namespace ent {

u32 live(u32 entity) { return entity && !(ref<Entity>(entity).flags & EF_REMOVED) ? entity : 0; }

}  // namespace ent

// The world's target entity (entity): the spawned player, or 0 when it is gone.
GUEST_FN(f_00177ff8) {
    const u32 world = E(r0).world;
    return ret(world ? ent::live(ref<GameWorld>(world).target.ptr.obj) : 0);
}

// Flag setter (entity, mask, on) -> r1 the new flag word.
GUEST_FN(f_00178014) {
    Entity& e = E(r0);
    if (r2)
        e.flags |= r1;
    else
        e.flags &= ~r1;
    return ret(r0, e.flags);
}

// Transform sync (entity): the body's pose through SetMotionTransform.
GUEST_FN(f_0017802c) {
    const Entity& e = E(r0);
    if ((e.flags & EF_NO_BODY) || !e.body.ptr.obj) return ret(r0);
    GuestTransform pose{};
    body_transform(e.body.ptr.obj, gaddr(&pose));
    vcall(r0, EntitySlot::SetMotionTransform, gaddr(&pose), e.flags, 0, sp);
    return ret(r0);
}

// Set the current target (entity, target or 0); its position is cached.
GUEST_FN(f_00178054) {
    Entity& e = E(r0);
    if (r1 == e.target) return ret(r0);
    e.target = r1;
    if (r1) {
        const GuestVector p = position(r1, sp);
        e.targetPosition = {p.v[0], p.v[1], p.v[2], p.v[3]};
    }
    return ret(r0);
}

// Set the state value (entity, value, force): announced when changed or forced.
GUEST_FN(f_0017824c) {
    Entity& e = E(r0);
    if (!r2 && s32(r1) == e.stateValue) return ret(r0);
    e.stateValue = s32(r1);
    vcall(r0, EntitySlot::StateChanged, r1, r2, 0, sp);
    return ret(r0);
}

// Take the tint (entity, owner, colour).
GUEST_FN(f_00178274) {
    Entity& e = E(r0);
    if (e.tintOwner && e.tintOwner != r1) g_tint_taken_over = 1;
    e.tintOwner = r1;
    e.tintColour = r2;
    return ret(r0);
}

// Give the tint back (entity, owner): only its holder can.
GUEST_FN(f_001782b0) {
    Entity& e = E(r0);
    if (e.tintOwner != r1) return ret(r0);
    e.tintOwner = 0;
    e.tintColour = 0xFFFFFFFFu;
    return ret(r0);
}

// Nesting counter (entity, up or down): announced on the first step up and at zero and below.
GUEST_FN(f_001782cc) {
    Entity& e = E(r0);
    if (r1) {
        const s32 old = e.nestCount;
        e.nestCount = s32(u32(old) + 1);
        if (old <= 0) vcall(r0, EntitySlot::NestingChanged, 1, u32(e.nestCount), 0, sp);
    } else {
        e.nestCount = s32(u32(e.nestCount) - 1);
        if (e.nestCount <= 0) vcall(r0, EntitySlot::NestingChanged, 0, u32(e.nestCount), 0, sp);
    }
    return ret(r0);
}

// Slow-motion countdown (entity, dt, passed on).
GUEST_FN(f_001781fc) {
    Entity& e = E(r0);
    if (!(e.flags & EF_SLOW_MOTION)) return ret(r0);
    if (e.slowMotionTime >= s32(r1)) {
        vcall(r0, EntitySlot::SlowMotionContinues, r1, r2, 0, sp);
        E(r0).slowMotionTime = s32(u32(E(r0).slowMotionTime) - r1);
    } else {
        vcall(r0, EntitySlot::SlowMotionEnded, r1, r2, 0, sp);
    }
    return ret(r0);
}

// Target tracking (entity, dt): a moved target passes its displacement on; a removed one is
// dropped.
GUEST_FN(f_0017a828) {
    Entity& e = E(r0);
    if (!e.target) return ret(r0);
    if (!ent::live(e.target)) {
        e.target = 0;
        return ret(r0);
    }
    const GuestVector p = position(e.target, sp);
    const float dx = p.v[0] - e.targetPosition.x, dy = p.v[1] - e.targetPosition.y,
                dz = p.v[2] - e.targetPosition.z;
    const float s = dx * dx + dy * dy + dz * dz;
    if (s == 0.0f || s != s) return ret(r0);
    E(r0).targetPosition = {p.v[0], p.v[1], p.v[2], p.v[3]};
    GuestVector d{{dx, dy, dz, kZero}};
    vcall(r0, EntitySlot::TargetMoved, gaddr(&d), 0, 0, sp);
    return ret(r0);
}

// Per-tick advance (entity, dt): the two time counters, the looping sound's position, the
// slow-motion countdown and the target tracking.
GUEST_FN(f_0017a8d0) {
    const u32 self = r0, dt = r1;
    Entity& e = E(self);
    e.timeA = s32(u32(e.timeA) + dt);
    e.timeB = s32(u32(e.timeB) + dt);
    if (e.sound.ptr.obj && !(e.flags & EF_NO_BODY)) {
        GuestVector p = position(self, sp);
        f_001c6d48(E(self).sound.ptr.obj, gaddr(&p), 0, 0, sp);
    }
    f_001781fc(self, dt, 0, 0, sp);
    f_0017a828(self, dt, 0, 0, sp);
    return ret(self);
}

// Time window (t, length, start) -> 1 when start <= t < start + length.
GUEST_FN(f_001781dc) {
    const s32 t = s32(r0), length = s32(r1), start = s32(r2);
    return ret(t >= start && s32(u32(t) - u32(length)) < start ? 1 : 0);
}

// Lighting colour at the entity (entity): tinted for actors.
GUEST_FN(f_00178ed0) {
    const u32 self = r0;
    const bool actor = (E(self).flags & EF_ACTOR) != 0;
    GuestVector p = position(self, sp);
    const u32 c = lo32(f_0021b700(E(self).world, gaddr(&p), actor ? 1 : 0, 0, sp));
    if (!actor) return ret(c);
    return f_002308c8(c, E(self).tintColour, 0, 0, sp);
}

// The object of the game application's play-state pointer (the current play state).
GUEST_FN(f_00179250) {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    return ret(app ? load32(app + offsetof(GameApplication, playState)) : 0);
}

// Holder (holder, a, b): the object at +16, if any, gets its slot 2 with (a, b) and is cleared.
GUEST_FN(f_00178364) {
    const u32 object = load32(r0 + 16);
    if (object) vcall(object, 2, r1, r2, 0, sp);
    store32(r0 + 16, 0);
    return ret(r0);
}

// Static initialiser: the window record's words 1 to 6 are the default limits record.
GUEST_FN(f_00178394) {
    write_default_limits(&g_window_record[1]);
    return ret(0);
}
GUEST_INIT(f_00178394);

// Position report (entity, -, float): handed to an empty function; no lasting effect.
GUEST_FN(f_00178464) {
    GuestVector p = position(r0, sp);
    const u32 world_word = E(r0).world ? load32(E(r0).world + 40) : 0;
    f_000471d0(gaddr(&p), u32(arm_f2iz(asf(r2))), world_word, gaddr(&g_window_record), sp);
    return ret(r0);
}

// Deleting destructor of a small object with nothing to destroy.
GUEST_FN(f_00178c00) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Default queries: 2, and the float 2.0.
GUEST_FN(f_001780fc) { return ret(2); }
GUEST_FN(f_00178104) { return ret(0x40000000u); }

// Empty default operations.
GUEST_FN(f_00178004) { return ret(r0); }
GUEST_FN(f_00178008) { return ret(r0); }
GUEST_FN(f_0017800c) { return ret(r0); }
GUEST_FN(f_00178010) { return ret(r0); }
GUEST_FN(f_001780c4) { return ret(r0); }
GUEST_FN(f_001780c8) { return ret(r0); }
GUEST_FN(f_00178358) { return ret(r0); }
GUEST_FN(f_0017835c) { return ret(r0); }
GUEST_FN(f_00178360) { return ret(r0); }
