// The player's control locks with the side effects of setting them, the halt request (state 1),
// the scene-sequence request (state 29) and the target cue of the aiming code.
#include "game/camera/utility_support.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/player/player_support.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using pl::P;

namespace {

constexpr u32 kLockMove = 0x01, kLockLook = 0x02, kLockAim = 0x04, kLockRaise = 0x08, kLockMode = 0x10;
constexpr u32 kLockFreeControl = 0x40;
// The vectors the locks and the halt leave behind.
constexpr float kLockValue = 0.0f, kHaltValue = 0.0f;
constexpr u32 kSequenceClipFlags = 48;
// The sequence that takes the world camera with it.
constexpr char16_t kCameraSequence[] = u"camera_sequence";
constexpr u32 kSequenceCameraMode = 8;
constexpr float kSequenceFov = 40.0f;
constexpr char16_t kCueSound[] = u"target_cue";

u32 controller(u32 self, u32 sp) { return lo32(f_0017c790(self, 0, 0, 0, sp)); }
void leave_mode1(u32 self, u32 sp) {
    if (const u32 c = controller(self, sp)) f_000741c0(c, 0, 0, 0, sp);
}
void set_state(u32 self, s32 state, u32 sp) { f_001925f4(self, u32(state), 0, 0, sp); }
Vec4 filled(float v) { return {v, v, v, v}; }

// Aim and alternate view off, the trigger and the raised weapon stopped; a reload is ended
// through the weapon's trigger and free control.
void stop_actions(u32 self, u32 sp) {
    f_00187e54(self, 0, 0, 0, sp);
    f_00187d24(self, 0, 0, 0, sp);
    f_0018737c(self, 0, 0, 0, sp);
    f_00196110(self, 0, 0, 0, sp);
    const Player& p = P(self);
    if (p.state != 6) return;
    if (const u32 weapon = pl::current_weapon(p)) vcall(weapon, WeaponSlot::ForwardedAction, 0, 0, 0, sp);
    set_state(self, 0, sp);
}

}  // namespace

// Lock operation (player, bits, set).
GUEST_FN(f_001977d8) {
    const u32 self = r0, bits = r1;
    Player& p = P(self);
    if (!r2) {
        p.controlLocks &= ~bits;
        return ret(self);
    }
    p.controlLocks |= bits;
    if (bits & kLockMove) p.moveA = p.moveB = filled(kLockValue);
    if (bits & kLockLook) {
        p.look = filled(kLockValue);
        f_00187d24(self, 0, 0, 0, sp);
        Vec4 v = filled(kLockValue);
        vcall(self, PlayerOp::Look, gaddr(&v), fbits(0.0f), 0, sp);
    }
    if (bits & kLockAim) {
        p.savedAimMode = 0;
        f_00187e54(self, 0, 0, 0, sp);
        f_0018737c(self, 0, 0, 0, sp);
        f_00196110(self, 0, 0, 0, sp);
    }
    if (bits & kLockRaise) f_00196110(self, 0, 0, 0, sp);
    if (bits & kLockMode) leave_mode1(self, sp);
    if ((bits & kLockFreeControl) && p.state == 2) set_state(self, 0, sp);
    return ret(self);
}

// Halt request (player): always ends in state 1.
GUEST_FN(f_0019852c) {
    const u32 self = r0;
    Player& p = P(self);
    leave_mode1(self, sp);
    p.look = p.moveA = p.moveB = filled(kHaltValue);
    p.savedAimMode = p.aimMode;
    vcall(self, PlayerOp::Scene, 0, 0, 0, sp);
    stop_actions(self, sp);
    set_state(self, 1, sp);
    return ret(self);
}

// Scene-sequence request (player, name WString, sequence player or null).
GUEST_FN(f_0019860c) {
    const u32 self = r0, name = r1, sequence = r2;
    Player& p = P(self);
    vcall(self, PlayerOp::Scene, 0, 0, 0, sp);
    stop_actions(self, sp);
    if (name != gaddr(&p.sequenceName)) cu::wstr_assign(p.sequenceName, name, sp);
    p.sequencePlayer = sequence;
    set_state(self, 29, sp);
    cu::LocalText camera_name(kCameraSequence, sp);
    if (cu::wstr_equal(name, camera_name.addr(), sp)) {
        if (const u32 c = ref<GameWorld>(p.entity.world).gameCamera.ptr.obj) {
            f_0003ddb4(c, kSequenceCameraMode, 0, 0, sp);
            f_0003dd48(c, fbits(kSequenceFov), 0, 0, sp);
        }
        vcall(self, EntitySlot::PlayClip, p.sequenceName.begin, kSequenceClipFlags, 0, sp);
    }
    if (sequence) {
        vcall(self, EntitySlot::PlayClip, p.sequenceName.begin, kSequenceClipFlags, 0, sp);
        vcall(self, PlayerEntityOp::ClipTime, lo32(f_000518b4(sequence, 0, 0, 0, sp)), 0, 0, sp);
    }
    return ret(self);
}

// Target cue (player, found).
GUEST_FN(f_0019a6f4) {
    const u32 self = r0;
    const u32 c = controller(self, sp);
    if (!r1) {
        if (c) ref<InGameController>(c).overlayHold = 0;
        return ret(self);
    }
    if (c) f_00069b30(c, 0, 0, 0, sp);
    cu::LocalText sound(kCueSound, sp);
    const u32 where = lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp));
    return f_001c9ac0(sound.addr(), where, 0, 0, sp);
}
