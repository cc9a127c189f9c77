// The player's per-frame update: its timers, movement and pitch, the collision mask that follows
// the surface probe, the idle behaviour, the handlers of the states that move on their own, the
// health display with its hit blink, and the updates of its weapon, tool, guide ribbon and
// attached animated object.
#include <cmath>

#include "game/camera/animation/animation_types.h"
#include "game/entities/entity_support.h"
#include "game/player/player_support.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/physics_records.h"
#include "protos.h"

using pl::P;

namespace {

// Rates are per second; the scaled step turns elapsed milliseconds into seconds.
constexpr float kStepScale = 0.001f;
// The approach object's target point in its own frame; the height of the target above the floor
// as a share of the probe length; the node an approach entity's model is walked to.
constexpr float kApproachLocal[3] = {0.0f, 0.0f, 1.0f};
constexpr float kApproachHeight = 0.5f;
constexpr char16_t kApproachNode[] = u"approach";
// The hit blink runs on while the health is at this share of the maximum or below; over it, the
// blink runs its minimum time after a blow. Every other half period the gauge shows this value
// in place of the health: none, so the bar flashes empty, in the low band's texture, between the
// frames that show the health left (a full bar there read as the health coming back at every blow).
constexpr float kBlinkHealthRatio = 0.25f;
constexpr float kBlinkValue = 0.0f;

constexpr u32 kMaskProbeHit = 8;
constexpr u32 kFlagAimLowered = EF_RESTART_CLIP;
constexpr s32 kCameFrom5Hold = 200;
constexpr s32 kSoundWait = 10000;
constexpr u32 kLowerRequestState = 9;

bool yes(uint64_t r) { return (lo32(r) & 0xFF) != 0; }

void set_state(u32 self, s32 state, u32 sp) { f_001925f4(self, u32(state), 0, 0, sp); }
void set_group(u32 self, s32 group, s32 mask, u32 sp) { f_00178450(self, u32(group), u32(mask), 0, sp); }
void pitch_toward(u32 self, float step, float target, u32 sp) {
    f_00187224(self, fbits(step), fbits(target), 0, sp);
}
bool turn_toward(u32 self, s32 elapsed, float rate, const Vec4& point, u32 sp) {
    return yes(f_0017c218(self, u32(elapsed), fbits(rate), gaddr(&point), sp));
}
u32 model_player(const Player& p) {
    const u32 holder = p.entity.model.ptr.obj;
    return holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
}
Vec4 position(u32 self, u32 sp) { return ref<Vec4>(lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp))); }
Vec4 axis(fn_t which, u32 entity, u32 sp) {
    Vec4 v{};
    which(gaddr(&v), entity, 0, 0, sp);
    return v;
}

void follow_probe(Player& p, u32 self, u32 sp) {
    const s32 mask = p.entity.collisionMask;
    const bool grounded = (p.entity.flags & EF_GROUNDED) != 0;
    if (grounded && !(mask & kMaskProbeHit))
        set_group(self, p.entity.collisionGroup, mask | kMaskProbeHit, sp);
    else if (!grounded && (mask & kMaskProbeHit))
        set_group(self, p.entity.collisionGroup, mask & ~s32(kMaskProbeHit), sp);
}

void idle(Player& p, u32 self, s32 elapsed, u32 sp) {
    p.idleTimer += elapsed;
    if (p.aimMode) {
        if (p.idleTimer > pl::tuning_int(TUNING_AIM_IDLE_TIMEOUT, sp)) {
            p.idleTimer = 0;
            p.idleFidget = 0;
            f_00187e54(self, 0, 0, 0, sp);
        }
        return;
    }
    const s32 reload_delay = pl::tuning_int(TUNING_AUTO_RELOAD_DELAY, sp);
    if (pl::current_weapon(p) && reload_delay >= 0 && p.idleTimer > reload_delay &&
        yes(f_001b8f48(lo32(f_001bb50c(0, 0, 0, 0, sp)), 0, 0, 0, sp)) &&
        yes(f_00196690(self, 0, 0, 0, sp))) {
        p.idleFidget = 0;
        p.idleTimer = 0;
        return;
    }
    const s32 path_delay = pl::tuning_int(TUNING_IDLE_PATH_DELAY, sp);
    if (path_delay > 0 && p.idleTimer > path_delay && !p.idleFidget && yes(f_00193174(self, 1, 0, 0, sp))) {
        p.idleFidget = 1;
        const u32 world = p.entity.world;
        if (!ref<GameWorld>(world).currentCheckpoint) return;
        if (const u32 marker = lo32(f_0021cb1c(world, 0, 0, 0, sp)))
            if (const u32 controller = lo32(f_0017c790(self, 0, 0, 0, sp)))
                f_00069fb4(controller, 1, marker, 0, sp);
    }
}

void approach(Player& p, u32 self, s32 elapsed, float s, u32 sp) {
    const Vec4 here = position(self, sp);
    Vec4 target{}, facing{};
    if (const u32 object = p.approachObject) {
        const btVector3 local(kApproachLocal[0], kApproachLocal[1], kApproachLocal[2]);
        const btVector3 t = transform_in(object + offsetof(Entity, graphicsTransform)) * local;
        target = {t.x(), t.y(), t.z(), 1.0f};
        const Vec4 third = axis(f_0017e868, object, sp);
        facing = {here.x - third.x, here.y - third.y, here.z - third.z, here.w};
    } else {
        const u32 entity = p.approachEntity;
        const u32 holder = entity ? ref<Entity>(entity).model.ptr.obj : 0;
        const u32 root = holder ? ref<ModelHolder>(holder).node : 0;
        cu::LocalText name(kApproachNode, sp);
        const u32 node = root ? lo32(f_00058e54(name.addr(), root, 0, 0, sp)) : 0;
        // The node's world position: its place in the level's scene world.
        const u32 world = p.entity.world;
        if (node) f_00058f3c(gaddr(&target), node, world ? ref<GameWorld>(world).sceneWorld : 0, 0, sp);
        const Vec4 third = entity ? axis(f_0017e868, entity, sp) : Vec4{};
        facing = {here.x - third.x, here.y - third.y, here.z - third.z, here.w};
    }
    pitch_toward(self, pl::tuning_float(TUNING_APPROACH_PITCH, sp) * s, 0.0f, sp);
    const Vec4 up = axis(f_0017ea40, self, sp);
    const float lift = pl::tuning_float(TUNING_PROBE_LENGTH, sp) * kApproachHeight;
    target.x += up.x * lift;
    target.y += up.y * lift;
    target.z += up.z * lift;
    StackArgs out(sp, {fbits(0.0f)});
    const bool arrived = yes(f_0017bca0(
        self, u32(elapsed), fbits(pl::tuning_float(TUNING_APPROACH_SPEED, sp)), gaddr(&target), out.sp));
    const bool faced = turn_toward(self, elapsed, pl::tuning_float(TUNING_APPROACH_TURN, sp), facing, sp);
    const u32 anim = model_player(p);
    const bool playing = anim && (ref<AnimationPlayer>(anim).flags & PLAYER_PLAYING);
    if (arrived && faced && p.viewPitch == 0.0f && !playing) set_state(self, 20, sp);
}

// The health display's value, with the hit blink over it.
float displayed_health(Player& p, u32 self, s32 elapsed, u32 sp) {
    const u32 display = gaddr(&p.healthDisplay);
    f_00064b64(display, fbits(p.health), 0, 0, sp);
    f_00064d1c(display, u32(elapsed), 0, 0, sp);
    float v = asf(lo32(f_00064bd4(display, 0, 0, 0, sp)));
    if (!(p.hitBlink.flags & TIMER_RUNNING)) return v;
    f_00054a68(gaddr(&p.hitBlink), u32(elapsed), 0, 0, sp);
    const float ratio = p.health / asf(lo32(f_00187a84(self, 0, 0, 0, sp)));
    if (p.hitBlink.elapsed > pl::tuning_int(TUNING_BLINK_MINIMUM, sp) && ratio > kBlinkHealthRatio) {
        p.hitBlink.flags = 0;
        return v;
    }
    const s32 period = pl::tuning_int(TUNING_BLINK_PERIOD, sp);
    if (period == 0) return v;  // no blinking without a period
    const s32 r = (period == -1) ? 0 : p.hitBlink.elapsed % period;
    if (r > (period >> 1)) v = kBlinkValue;
    return v;
}

void animate_attached(const Player& p, u32 sp) {
    const u32 object = p.attachedAnimated;
    if (!object) return;
    // Its animation runs only here, at the entity clock.
    Object3D& o = ref<Object3D>(object);
    o.animation_enabled = 1;
    f_00368574(object, p.entity.timeA, 1, 0, sp);
    o.animation_enabled = 0;
}

void wait_for_sound(const Player& p, u32 sp) {
    const u32 sound = p.entity.sound.ptr.obj;
    if (sound && yes(f_001c6c68(sound, 0, 0, 0, sp)) && p.timeInState <= kSoundWait) return;
    const u32 world = p.entity.world;
    if (!ref<GameWorld>(world).levelEnded) f_0021b3ac(world, 0, 0, 0, sp);
}

}  // namespace

// Per-frame update (player, elapsed ms).
GUEST_FN(f_0019b854) {
    const u32 self = r0;
    const s32 elapsed = s32(r1);
    Player& p = P(self);
    f_0017a8d0(self, u32(elapsed), 0, 0, sp);
    p.timeInState += elapsed;
    p.protectionCountdown = p.protectionCountdown < INT32_MIN + elapsed && elapsed > 0
                                ? INT32_MIN
                                : p.protectionCountdown - elapsed;  // stops at its floor
    f_0018b654(self, gaddr(p.state == 4 ? &p.moveB : &p.moveA), u32(elapsed), 0, sp);
    f_00188b40(self, u32(elapsed), 0, 0, sp);
    const bool surface = yes(f_00178d68(self, 0, 0, 0, sp));
    if (p.state == 0 && surface) f_0019a800(self, 0, 0, 0, sp);
    follow_probe(p, self, sp);
    const float s = float(elapsed) * kStepScale;
    vcall(self, PlayerEntityOp::ScaledStep, 0, fbits(s), 0, sp);
    if (surface && (p.entity.flags & EF_GROUNDED)) pl::align_to_surface(self, elapsed, sp);
    f_0017ff84(self, fbits(pl::tuning_float(TUNING_PROBE_LENGTH, sp)),
               fbits(pl::tuning_float(TUNING_PROBE_RADIUS, sp)),
               u32(s32(s8(pl::tuning_byte(TUNING_PROBE_MODE, sp)))), sp);
    if (p.state == 0) idle(p, self, elapsed, sp);
    if (p.cameFromState5 && p.timeInState > kCameFrom5Hold) {
        const u32 anim = model_player(p);
        if (anim && !yes(f_00052308(anim, 0, 0, 0, sp))) p.cameFromState5 = 0;
    }
    if (p.state == 4) {
        const u32 weapon = pl::current_weapon(p);
        if (weapon && !yes(vcall(weapon, WeaponSlot::UsePrimaryRates, 0, 0, 0, sp)) && p.aimPhase != 2) {
            if (yes(vcall(weapon, WeaponSlot::Lower, kLowerRequestState, 0, 0, sp))) {
                p.aimPhase = 2;
                p.entity.flags |= kFlagAimLowered;
            } else {
                set_state(self, 0, sp);
            }
        }
    }
    if (p.state == 9) f_00197b24(self, u32(elapsed), 0, 0, sp);
    if (p.state == 10) f_00195280(self, u32(elapsed), 0, 0, sp);
    if (p.state == 11) f_00196f34(self, u32(elapsed), 0, 0, sp);
    if (p.state == 19) approach(p, self, elapsed, s, sp);
    if (p.state != 4) p.weaponCountdown = p.weaponCountdown - elapsed > 0 ? p.weaponCountdown - elapsed : 0;
    if (p.state == 29 && p.sequencePlayer)
        f_0018b908(self, u32(elapsed), 0, 0, sp);
    else if (p.state != 23)
        vcall(self, PlayerEntityOp::TimedStep, u32(elapsed), 0, 0, sp);
    f_0018ef94(self, u32(elapsed), 0, 0, sp);
    const float v = displayed_health(p, self, elapsed, sp);
    f_0018a68c(self, fbits(v), 0, 0, sp);
    f_0018a968(self, u32(elapsed), 0, 0, sp);
    f_0019699c(self, u32(elapsed), 0, 0, sp);
    if (p.state >= 15 && p.state <= 17) {
        pitch_toward(self, pl::tuning_float(TUNING_LOOK_PITCH_RATE, sp) * s,
                     pl::tuning_float(TUNING_LOOK_PITCH_TARGET, sp), sp);
        turn_toward(self, elapsed, pl::tuning_float(TUNING_LOOK_TURN, sp), p.lookAtPoint, sp);
        if (p.state == 16 && p.timeInState > pl::tuning_int(TUNING_LOOK_HOLD, sp))
            f_00193158(self, 0, 0, 0, sp);
    }
    const u32 follower = p.entity.pathFollower;
    const u32 ribbon = p.effectMesh.ptr.obj;
    if (follower && ribbon && ref<u8>(follower + PATH_FOLLOWER_VALID) &&
        ref<u8>(ribbon + GUIDE_RIBBON_ACTIVE))
        f_0010e5c4(ribbon, u32(elapsed), self, follower + PATH_FOLLOWER_WAYPOINTS, sp);
    if (const u32 weapon = pl::current_weapon(p)) vcall(weapon, EntitySlot::Update, u32(elapsed), 0, 0, sp);
    if (p.tool) vcall(p.tool, EntitySlot::Update, u32(elapsed), 0, 0, sp);
    if (p.collisionCountdown > 0 && --p.collisionCountdown == 0)
        set_group(self, PLAYER_GROUP, p.entity.collisionMask, sp);
    if (p.state == 27)
        if (const u32 controller = lo32(f_0017c790(self, 0, 0, 0, sp))) f_00076414(controller, 0, 0, 0, sp);
    animate_attached(p, sp);
    if (p.state == 31) wait_for_sound(p, sp);
    return ret(self);
}
