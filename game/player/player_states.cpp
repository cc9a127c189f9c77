// The player's state switch: the leave actions of the old state, the change itself and the
// enter actions of the new one, the state requests that other code makes, and the pick-up of
// items.
#include <cmath>
#include <cstddef>

#include "game/camera/animation/animation_types.h"
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/gamedata/profile_layout.h"
#include "game/player/player_support.h"
#include "game/player/player_unlock_names.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using pl::P;

namespace {

// Camera views and modes the states ask for, and the blend times.
constexpr u32 kViewAimRaised = 14, kViewAimCamera = 13, kViewDefault = 2, kViewKnockBack = 7, kViewDeath = 3;
constexpr u32 kModeDefault = 2, kModeKnockBackFar = 0, kModeDeath = 3, kModeCameraAction = 7, kModePickUp = 9;
constexpr u32 kAimBlend = 500, kKnockBackBlend = 300, kKnockBackFarBlend = 1000, kDeathBlend = 400;

constexpr s32 kDeathMask = 48183;
constexpr u32 kRestartClipFlag = EF_RESTART_CLIP;
constexpr u32 kExitFlags = 0x400008;
constexpr u32 kWorldExitBit = 64;
constexpr u32 kNearestExitType = 43;
constexpr float kNearestExitReach = 5.0f;

// Fixed values of the state actions.
constexpr float kRestPitch = 0.0f;
constexpr float kRestLook = 0.0f;
constexpr float kDeadHealth = 0.0f;
constexpr float kCountdownScale = 1000.0f;  // timing values are seconds
constexpr float kReloadDoneRate = 1.0f;
constexpr float kRestoreRate = 1.0f;
constexpr s32 kRateReload = 4, kRateNormal = 2;
constexpr float kEntryAxis[3] = {0.0f, 0.0f, 1.0f};

constexpr char16_t kExitSound[] = u"player_exit";
constexpr char16_t kPathSound[] = u"player_path";
constexpr char16_t kPickUpSequence[] = u"pickup";
constexpr char16_t kAbilitySequence[] = u"pickup_ability";
constexpr const char16_t* kPickUpSounds[7] = {u"pickup_weapon1", u"pickup_weapon2", u"pickup_weapon3",
                                              u"pickup_weapon4", nullptr,           nullptr,
                                              u"pickup_ability"};

u32 camera(const Player& p) { return ref<GameWorld>(p.entity.world).gameCamera.ptr.obj; }
u32 controller(u32 self, u32 sp) { return lo32(f_0017c790(self, 0, 0, 0, sp)); }
u32 level_mode(const Player& p) { return ref<GameWorld>(p.entity.world).levelMode.ptr.obj; }

void view(const Player& p, u32 view, u32 ms, u32 sp) {
    if (const u32 c = camera(p)) f_0003ddb4(c, view, ms, 0, sp);
}
void fov_target(const Player& p, float fov, float rate, u32 sp) { pl::camera_target(p, fov, rate, sp); }
float default_fov(const Player& p, u32 sp) { return pl::default_fov(p, sp); }

void aim(u32 self, u32 on, u32 sp) { f_00187e54(self, on, 0, 0, sp); }
void alternate_view(u32 self, u32 on, u32 sp) { f_00187d24(self, on, 0, 0, sp); }
void node_parameter(u32 self, u32 which, u32 sp) { f_00178094(self, which, 0, 0, sp); }
void group(u32 self, s32 group, s32 mask, u32 sp) { f_00178450(self, u32(group), u32(mask), 0, sp); }
void set_flags(u32 self, u32 bits, u32 sp) { f_00178014(self, bits, 1, 0, sp); }

// The player's look operation with the rest vector.
void look_reset(u32 self, u32 sp) {
    Vec4 rest{kRestLook, kRestLook, kRestLook, kRestLook};
    vcall(self, PlayerOp::Look, gaddr(&rest), fbits(0.0f), 0, sp);
}
void rest_look(Player& p, u32 self, u32 sp) {
    p.look = {kRestLook, kRestLook, kRestLook, kRestLook};
    look_reset(self, sp);
}

// The three weapon stops after a change: trigger, raised weapon, reload.
void stop_weapons(u32 self, u32 sp) {
    f_0018737c(self, 1, 0, 0, sp);
    f_00196110(self, 1, 0, 0, sp);
    f_00196238(self, 1, 0, 0, sp);
}

// Milliseconds from a weapon's timing value in seconds (truncated, saturated, NaN 0).
s32 countdown(u32 weapon, u32 which, u32 sp) {
    const float v = asf(lo32(vcall(weapon, WeaponUse::TimingValue, which, 0, 0, sp))) * kCountdownScale;
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return s32(v);
}

void weapon_rate(u32 weapon, float rate) {
    if (!weapon) return;
    const u32 holder = ref<Entity>(weapon).model.ptr.obj;
    const u32 player = holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
    if (player) ref<float>(player + offsetof(AnimationPlayer, speed)) = rate;
}

void controller_reset(u32 self, u32 sp) {
    if (const u32 c = controller(self, sp)) f_000742a4(c, 0, 0, 0, sp);
}
void controller_leave(u32 self, u32 sp) {
    if (const u32 c = controller(self, sp)) f_000741c0(c, 0, 0, 0, sp);
}

void leave_idle(Player& p, u32 self, u32 sp) {
    p.idleTimer = 0;
    p.idleFidget = 0;
    node_parameter(self, 0, sp);
}

void leave(Player& p, u32 self, s32 old_state, s32 new_state, u32 sp) {
    const u32 weapon = pl::current_weapon(p);
    switch (old_state) {
        case 4: {
            const bool keep =
                weapon && (lo32(vcall(weapon, WeaponUse::LeaveAim, u32(new_state), 0, 0, sp)) & 0xFF);
            view(p, keep && p.aimMode ? kViewAimCamera : kViewDefault, kAimBlend, sp);
            const float fov = p.aimMode && weapon
                                  ? asf(lo32(vcall(weapon, WeaponSlot::GetAimFieldOfView, 0, 0, 0, sp)))
                                  : default_fov(p, sp);
            fov_target(p, fov, pl::tuning_float(TUNING_AIM_LOWER_RATE, sp), sp);
            p.aimPhase = -1;
            break;
        }
        case 5:
            aim(self, p.savedAimMode, sp);
            break;
        case 6:
            vcall(self, PlayerOp::Rate, fbits(kReloadDoneRate), u32(kRateNormal), 0, sp);
            weapon_rate(weapon, kReloadDoneRate);
            break;
        case 7:
        case 12:
        case 13:
        case 14:
            leave_idle(p, self, sp);
            break;
        case 8:
            group(self, PLAYER_GROUP, p.entity.collisionMask, sp);
            p.viewPitch = kRestPitch;
            if (lo32(vcall(self, EntitySlot::IsAlive, 0, 0, 0, sp)) & 0xFF)
                if (const u32 c = camera(p)) f_0003ddb4(c, kModeDefault, 0, 0, sp);
            if (p.savedAimMode) aim(self, 1, sp);
            break;
        case 9:
        case 10:
            controller_reset(self, sp);
            leave_idle(p, self, sp);
            break;
        case 16:
            if (p.effectMesh.ptr.obj) f_0010d014(p.effectMesh.ptr.obj, 0, 0, 0, sp);
            [[fallthrough]];
        case 15:
        case 17:
            p.idleTimer = 0;
            node_parameter(self, 0, sp);
            break;
        case 27:
        case 30:
            if (weapon) vcall(weapon, WeaponUse::Restore, fbits(kRestoreRate), 0, 0, sp);
            if (const u32 c = camera(p)) f_0003ddb4(c, kModeDefault, 0, 0, sp);
            controller_reset(self, sp);
            break;
        case 29:
            controller_reset(self, sp);
            break;
        default:
            break;
    }
}

void enter_still(Player& p, u32 self, s32 state, u32 sp) {
    alternate_view(self, 0, sp);
    node_parameter(self, 1, sp);
    rest_look(p, self, sp);
    if (state == 16 && p.effectMesh.ptr.obj) f_0010d038(p.effectMesh.ptr.obj, 0, 0, 0, sp);
}

void enter_death(Player& p, u32 self, u32 sp) {
    if (const u32 c = controller(self, sp)) f_00076414(c, 0, 0, 0, sp);
    p.health = kDeadHealth;
    aim(self, 0, sp);
    alternate_view(self, 0, sp);
    p.viewPitch = kRestPitch;
    node_parameter(self, 1, sp);
    rest_look(p, self, sp);
}

// The exit marker nearest to the player, when it lies within reach: the player is put on it.
void move_to_nearest_exit(Player& p, u32 self, u32 sp) {
    const GuestVector here = ent::position(self, sp);
    SharedPtr found{};
    f_002248c8(gaddr(&found), p.entity.world, kNearestExitType, gaddr(&here), sp);
    if (const u32 exit = found.obj) {
        const GuestVector there = ent::position(exit, sp);
        const float dx = there.v[0] - here.v[0], dy = there.v[1] - here.v[1], dz = there.v[2] - here.v[2];
        if (dx * dx + dy * dy + dz * dz <= kNearestExitReach * kNearestExitReach) {
            f_0017edf8(self, exit + offsetof(Entity, graphicsTransform), 0, 0, sp);
            f_0017b4c0(self, 0, 0, 0, sp);
            f_0017802c(self, 0, 0, 0, sp);
        }
    }
    shared_release(found, sp);
}

void enter(Player& p, u32 self, s32 state, u32 sp) {
    const u32 weapon = pl::current_weapon(p);
    switch (state) {
        case 2: {
            alternate_view(self, 0, sp);
            aim(self, 0, sp);
            const float* m = p.entity.graphicsTransform.m;
            for (int r = 0; r < 3; r++)
                (&p.entryDirection.x)[r] =
                    m[4 * r] * kEntryAxis[0] + m[4 * r + 1] * kEntryAxis[1] + m[4 * r + 2] * kEntryAxis[2];
            p.entryDirection.w = 0.0f;
            break;
        }
        case 3:
            controller_leave(self, sp);
            if (weapon) p.weaponCountdown = countdown(weapon, 1, sp);
            set_flags(self, kRestartClipFlag, sp);
            break;
        case 4:
            if (weapon) p.weaponCountdown = countdown(weapon, 2, sp);
            controller_leave(self, sp);
            view(p, kViewAimRaised, kAimBlend, sp);
            if (weapon)
                fov_target(p, asf(lo32(vcall(weapon, WeaponSlot::GetAimFieldOfView, 0, 0, 0, sp))),
                           pl::tuning_float(TUNING_AIM_RAISE_RATE, sp), sp);
            p.aimPhase = 0;
            break;
        case 5:
            controller_leave(self, sp);
            set_flags(self, kRestartClipFlag, sp);
            break;
        case 6:
            if (weapon) {
                const u32 value = lo32(vcall(weapon, WeaponUse::TimingValue, 4, 0, 0, sp));
                vcall(self, PlayerOp::Rate, value, u32(kRateReload), 0, sp);
                weapon_rate(weapon, asf(value));
            }
            break;
        case 7:
            p.savedAimMode = p.aimMode;
            stop_weapons(self, sp);
            p.regenerationTimer = 0;
            set_flags(self, kRestartClipFlag, sp);
            break;
        case 8:
            p.look = {kRestLook, kRestLook, kRestLook, kRestLook};
            look_reset(self, sp);
            group(self, PLAYER_GROUP_THROWN, p.entity.collisionMask, sp);
            p.savedAimMode = p.aimMode;
            aim(self, 0, sp);
            if (p.knockBackVariant == 0) {
                view(p, kViewKnockBack, kKnockBackBlend, sp);
            } else {
                if (const u32 c = camera(p)) f_0003ddb4(c, kModeKnockBackFar, 0, 0, sp);
                view(p, kViewKnockBack, kKnockBackFarBlend, sp);
            }
            stop_weapons(self, sp);
            if (p.moverMode != 2 && p.moverMode != 3) {
                if (pl::tuning_byte(TUNING_MOVER_ON_KNOCKBACK, sp))
                    f_0018f1a4(self, 0, 0, 0, sp);
                else
                    f_0018f1c4(self, 0, 0, 0, sp);
            }
            break;
        case 9:
        case 10:
            aim(self, 0, sp);
            stop_weapons(self, sp);
            f_0018f1c4(self, 0, 0, 0, sp);
            alternate_view(self, 0, sp);
            node_parameter(self, 1, sp);
            rest_look(p, self, sp);
            if (const u32 c = controller(self, sp)) f_000763f0(c, 0, 0, 0, sp);
            break;
        case 11:
            controller_leave(self, sp);
            aim(self, 0, sp);
            f_00194a50(self, 1, 0, 0, sp);
            break;
        case 13:
        case 14:
            controller_leave(self, sp);
            enter_still(p, self, state, sp);
            break;
        case 12:
        case 15:
        case 16:
        case 17:
            enter_still(p, self, state, sp);
            break;
        case 19:
            aim(self, 0, sp);
            alternate_view(self, 0, sp);
            controller_leave(self, sp);
            vcall(self, PlayerOp::Scene, 0, 0, 0, sp);
            break;
        case 20:
            vcall(self, PlayerOp::Scene, 0, 0, 0, sp);
            break;
        case 21:
            vcall(self, PlayerOp::Scene, 0, 0, 0, sp);
            for (u32 i = 0; i < PLAYER_TOOL_SLOT; i++)
                if (p.slots[i]) vcall(p.slots[i], WeaponUse::Holster, 0, 0, 0, sp);
            break;
        case 24:
            p.modelLevel += 1;
            f_0018fed8(self, 0, 0, 0, sp);
            f_00193c80(self, 0, 0, 0, sp);
            f_0017802c(self, 0, 0, 0, sp);
            vcall(self, PlayerOp::Refresh, 1, 0, 0, sp);
            f_0018edd4(self, lo32(f_00187a84(self, 0, 0, 0, sp)), 0, 0, sp);
            break;
        case 25:
            f_0018f1c4(self, 0, 0, 0, sp);
            switch (p.deathCause) {
                case 2:
                    if (const u32 c = camera(p)) f_0003cdac(c, 0, 0, 0, sp);
                    [[fallthrough]];
                case 4:
                case 5:
                case 6:
                    view(p, kViewDeath, kDeathBlend, sp);
                    fov_target(p, default_fov(p, sp), pl::tuning_float(TUNING_AIM_RAISE_RATE, sp), sp);
                    break;
                default:
                    if (const u32 c = camera(p)) {
                        f_0003ddb4(c, kModeDeath, 0, 0, sp);
                        f_0003dd48(c, fbits(default_fov(p, sp)), 0, 0, sp);
                    }
                    group(self, PLAYER_GROUP_THROWN, kDeathMask, sp);
                    break;
            }
            enter_death(p, self, sp);
            break;
        case 26:
            enter_death(p, self, sp);
            break;
        case 27:
            if (const u32 c = camera(p)) f_0003ddb4(c, kModeCameraAction, 0, 0, sp);
            [[fallthrough]];
        case 29:
            p.viewPitch = kRestPitch;
            if (const u32 c = controller(self, sp)) f_00076414(c, 0, 0, 0, sp);
            break;
        case 30:
            f_00188af0(self, 0, 0, 0, sp);
            p.viewPitch = kRestPitch;
            vcall(self, PlayerOp::Scene, 0, 0, 0, sp);
            aim(self, 0, sp);
            alternate_view(self, 0, sp);
            if (const u32 c = camera(p)) f_0003ddb4(c, kModePickUp, 0, 0, sp);
            move_to_nearest_exit(p, self, sp);
            if (const u32 c = controller(self, sp)) f_00076414(c, 0, 0, 0, sp);
            break;
        case 31: {
            cu::LocalText sound(kExitSound, sp);
            f_0017e1e8(self, sound.addr(), 0, 1, sp);
            break;
        }
        default:
            break;
    }
}

void set_state(u32 self, s32 state, u32 sp) { f_001925f4(self, u32(state), 0, 0, sp); }

// The sequence name := a fixed text (its storage is kept and reused).
void set_sequence(Player& p, const char16_t* text, u32 sp) {
    u32 n = 0;
    while (text[n]) n++;
    f_000470b0(gaddr(&p.sequenceName), gaddr(text), gaddr(text + n), 0, sp);
}

void play_sound(u32 self, const char16_t* name, u32 sp) {
    cu::LocalText sound(name, sp);
    f_0017e1e8(self, sound.addr(), 0, 1, sp);
}

}  // namespace

// SetState (player, new state): leave actions of the old state, the change, enter actions.
GUEST_FN(f_001925f4) {
    const u32 self = r0;
    Player& p = P(self);
    const s32 old_state = p.state, new_state = s32(r1);
    if (old_state >= 4 && old_state <= 30) leave(p, self, old_state, new_state, sp);
    p.timeInState = 0;
    p.cameFromState5 = old_state == 5;
    p.previousState = old_state;
    p.state = new_state;
    if (new_state >= 2 && new_state <= 31) enter(p, self, new_state, sp);
    return ret(self);
}

// State-6 weapon stop (player, after change): the weapon ends its reload action.
GUEST_FN(f_00196238) {
    const u32 self = r0, after_change = r1;
    Player& p = P(self);
    if ((after_change ? p.previousState : p.state) != 6) return ret(self);
    if (const u32 weapon = pl::current_weapon(p))
        vcall(weapon, WeaponSlot::FinishAction, after_change, 0, 0, sp);
    if (!after_change) set_state(self, 0, sp);
    return ret(self);
}

// State requests of screens, the camera code and the creatures.
GUEST_FN(f_0019325c) { return set_state(r0, 24, sp), ret(r0); }
GUEST_FN(f_00193264) { return set_state(r0, 22, sp), ret(r0); }
GUEST_FN(f_0019326c) { return set_state(r0, 21, sp), ret(r0); }
GUEST_FN(f_001949ec) { return set_state(r0, 27, sp), ret(r0); }

// Walk to an entity (player, entity).
GUEST_FN(f_00193274) {
    P(r0).approachEntity = r1;
    P(r0).approachObject = 0;
    set_state(r0, 19, sp);
    return ret(r0);
}

// Walk to an object (player, object).
GUEST_FN(f_00193288) {
    P(r0).approachObject = r1;
    P(r0).approachEntity = 0;
    set_state(r0, 19, sp);
    return ret(r0);
}

// Back to free control (player), with the weapon raised again when it was before.
GUEST_FN(f_0019329c) {
    set_state(r0, 0, sp);
    if (P(r0).savedAimMode) aim(r0, 1, sp);
    return ret(r0);
}

// Path display end (player).
GUEST_FN(f_00193158) {
    set_state(r0, P(r0).state == 16 ? 17 : 0, sp);
    return ret(r0);
}

// Level exit (player).
GUEST_FN(f_001932cc) {
    const u32 self = r0;
    Player& p = P(self);
    set_flags(self, kExitFlags, sp);
    f_0005e520(self + offsetof(Player, holderObject), 1, 0, 0, sp);
    f_0021b798(p.entity.world, kWorldExitBit, 0, 0, sp);
    set_state(self, 31, sp);
    return ret(self);
}

// Named clip (player, name): only from free control and with a name.
GUEST_FN(f_001949f4) {
    const u32 self = r0, name = r1;
    Player& p = P(self);
    if (p.state != 0 || !name || cu::wstr_units(ref<WString>(name)) == 0) return ret(self);
    aim(self, 0, sp);
    if (name != self + offsetof(Player, sequenceName)) cu::wstr_assign(p.sequenceName, name, sp);
    set_state(self, 12, sp);
    return ret(self);
}

// Path display request (player, automatic) -> whether the display started.
GUEST_FN(f_00193174) {
    const u32 self = r0, automatic = r1;
    Player& p = P(self);
    if (p.moverMode != 2 && p.moverMode != 3) {
        p.playerFlags |= 0x4;
        f_0018f0ac(self, 3, 0, 0, sp);
    }
    if (p.state != 0 && p.state != 18) return ret(0);
    if (!(lo32(f_00189094(self, 0, 0, 0, sp)) & 0xFF)) return ret(0);
    if (!automatic) p.playerFlags |= 0x400;
    play_sound(self, kPathSound, sp);
    p.savedAimMode = p.aimMode;
    aim(self, 0, sp);
    set_state(self, 15, sp);
    return ret(1);
}

// Pick-up presentation (player, item kind).
GUEST_FN(f_0019330c) {
    const u32 self = r0;
    const u32 kind = r1;
    Player& p = P(self);
    set_sequence(p, kPickUpSequence, sp);
    if (kind > 6 || !kPickUpSounds[kind]) return ret(self);
    if (kind == 6) set_sequence(p, kAbilitySequence, sp);
    play_sound(self, kPickUpSounds[kind], sp);
    set_state(self, 30, sp);
    return ret(self);
}

namespace {

constexpr u32 kFlagCountedHint = 0x8000;
constexpr u32 kHintTime = 5000;
constexpr u32 kFullEquipmentMode = 3;
constexpr char16_t kHandOverKey[] = u"hand_over";
constexpr const char16_t* kCountedHint[4] = {u"hint_counted_title", u"hint_counted_text",
                                             u"hint_counted_icon", u"hint_counted_sound"};

void unlock(const char16_t* name, u32 sp) {
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
    if (!store) return;
    cu::LocalText n(name, sp);
    f_002034a0(store + offsetof(ProfileStore, unlocks), n.addr(), 0, 0, sp);
}

bool completed(u32 weapon) { return ref<u8>(weapon + WEAPON_COMPLETED) != 0; }

}  // namespace

namespace pl {

void unlock_named(const char16_t* name, u32 sp) { unlock(name, sp); }
void unlock_for_item(u32 sp) { unlock(playerunlocks::kOnItem, sp); }
void unlock_for_all_weapons(u32 sp) { unlock(playerunlocks::kAllWeapons, sp); }

bool all_weapons_completed(const Player& p) {
    for (u32 w : p.slots)
        if (!w || !completed(w)) return false;
    return true;
}

void counted_item_hint(Player& p, u32 self, u32 sp) {
    const u32 mode = level_mode(p);
    if (mode && lo32(vcall(mode, LEVEL_MODE_QUERY, 0, 0, 0, sp)) == kFullEquipmentMode) return;
    if (p.playerFlags & kFlagCountedHint) return;
    p.playerFlags |= kFlagCountedHint;
    const u32 c = controller(self, sp);
    if (!c) return;
    cu::LocalText a(kCountedHint[0], sp), b(kCountedHint[1], sp), d(kCountedHint[2], sp),
        e(kCountedHint[3], sp);
    f_0006d698(c, a.addr(), b.addr(), d.addr(), StackArgs(sp, {e.addr(), kHintTime}).sp);
}

}  // namespace pl

namespace {}  // namespace

// Pick-up (player, item, present) -> whether the player took the item.
GUEST_FN(f_00193524) {
    const u32 self = r0, item = r1, present = r2;
    Player& p = P(self);
    const s32 kind = ref<PlayerItem>(item).kind;
    if (kind == ITEM_KIND_UNLOCKING) pl::unlock_for_item(sp);
    if (lo32(f_0009ddc8(item, 0, 0, 0, sp)) & 0xFF) {
        u32 slot = PLAYER_NO_SLOT;
        if (kind >= 0 && kind <= ITEM_KIND_WEAPON_LAST) {
            slot = ITEM_KIND_SLOT[kind];
            const u32 weapon = slot < PLAYER_WEAPON_SLOTS ? p.slots[slot] : 0;
            if (weapon && !completed(weapon)) {
                ref<u8>(weapon + WEAPON_COMPLETED) = 1;
                // Loaded as the item grant loads it: its capacity (asked with 1) becomes its count.
                const u32 fill = lo32(vcall(weapon, WeaponSlot::GetAmmoCapacity, 1, 0, 0, sp));
                vcall(weapon, WeaponSlot::SetAmmo, fill, 0, 0, sp);
                if (slot != PLAYER_TOOL_SLOT) f_0018be4c(self, slot, 0, 0, sp);
            }
        } else if (kind == ITEM_KIND_MOVER || kind == ITEM_KIND_ABILITY) {
            (kind == ITEM_KIND_MOVER ? p.moverFlag : p.abilityFlag) = 1;
            if (present) f_0019330c(self, u32(kind), 0, 0, sp);
            return ret(1);
        }
        if (pl::all_weapons_completed(p)) pl::unlock_for_all_weapons(sp);
        if (present) {
            if (slot != PLAYER_TOOL_SLOT && slot != u32(PLAYER_NO_SLOT) && s32(slot) != p.currentSlot)
                f_0018be4c(self, slot, 0, 0, sp);
            f_0019330c(self, u32(kind), 0, 0, sp);
        }
        return ret(1);
    }
    const u32 inventory = p.inventory.ptr.obj;
    if (!inventory) return ret(0);
    PlayerItem copy = ref<PlayerItem>(item);
    if (!(lo32(f_0009b160(inventory, gaddr(&copy), self, 0, sp)) & 0xFF)) return ret(0);
    f_0009afc4(inventory, item, self, 0, sp);
    if (kind == ITEM_KIND_COUNTED) pl::counted_item_hint(p, self, sp);
    return ret(1);
}

// Item hand-over (player, item): the mover takes the item from free control.
GUEST_FN(f_001930e4) {
    const u32 self = r0, item = r1;
    Player& p = P(self);
    if (p.state != 0 || !p.moverFlag) return ret(self);
    cu::LocalText key(kHandOverKey, sp);
    f_001d0554(lo32(f_001cef0c(0, 0, 0, 0, sp)), self, key.addr(), 0, sp);
    aim(self, 0, sp);
    if (const u32 mover = p.mover.ptr.obj) f_0019fbc0(mover, item, 0, 0, sp);
    set_state(self, 18, sp);
    f_0018f0ac(self, 0, 0, 0, sp);
    return ret(self);
}
