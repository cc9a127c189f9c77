// The player's skeleton moved by its two animation players: each step, clip request and posing
// turns on the nodes that the player in use owns and turns off the other's, so each drives only
// its own part of the body.
#include "game/camera/animation/animation_types.h"
#include "game/camera/utility_support.h"
#include "game/player/player_support.h"
#include "protos.h"

using pl::P;

namespace {

// While the model's clip holds this event the weapon in the hand is hidden.
constexpr char16_t kHideWeaponEvent[] = u"hide_weapon";
constexpr char16_t kPosedMesh[] = u"body";
constexpr u32 kKeepFlag = 0x2000000;

bool yes(uint64_t r) { return (lo32(r) & 0xFF) != 0; }
u32 model_player(const Player& p) {
    const u32 holder = p.entity.model.ptr.obj;
    return holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
}
// The branch parts on and the other parts off (true), or the reverse.
void branch_parts(u32 self, bool on, u32 sp) { f_0018a05c(self, on ? 1 : 0, 0, 0, sp); }

void enable(const ObjectVector& parts, u8 value) {
    for (u32 at = parts.begin; at < parts.end; at += 4)
        if (const u32 node = ref<u32>(at)) ref<Object3D>(node).animation_enabled = value;
}

s32 clip_time(u32 anim, u32 sp) { return anim ? s32(lo32(f_000518b4(anim, 0, 0, 0, sp))) : 0; }

void hide_weapon_by_event(u32 self, const Player& p, u32 sp) {
    const u32 anim = model_player(p);
    bool hide = false;
    if (anim) {
        cu::LocalText event(kHideWeaponEvent, sp);
        hide = yes(f_0005216c(anim, event.addr(), 0, 0, sp));
    }
    f_00187708(self, hide ? 1 : 0, 0, 0, sp);
}

void apply(u32 anim, u32 mesh, u32 sp) {
    if (anim) f_00051b58(anim, mesh, fbits(ref<AnimationPlayer>(anim).speed), 0, sp);
}

}  // namespace

// Animation step (player, elapsed): the model's player on the branch parts, then the player's own
// on the other parts.
GUEST_FN(f_0018a830) {
    const u32 self = r0, elapsed = r1;
    Player& p = P(self);
    branch_parts(self, true, sp);
    f_0017dee8(self, elapsed, 0, 0, sp);
    if (const u32 own = p.animationPlayer.ptr.obj) {
        branch_parts(self, false, sp);
        f_0017dc2c(self, elapsed, own, 0, StackArgs(sp, {1}).sp);
    }
    return ret(self);
}

// Clip request (player, request, argument): the model's player takes the request's clip; the
// player's own starts the current clip; the weapon hides during the clip's event.
GUEST_FN(f_0018ba6c) {
    const u32 self = r0, request = r1;
    Player& p = P(self);
    branch_parts(self, true, sp);
    const u32 kept = p.entity.flags;
    const uint64_t answer = f_0017df08(self, request, r2, 0, sp);
    if (const u32 own = p.animationPlayer.ptr.obj; own && p.currentClip) {
        branch_parts(self, false, sp);
        f_00178014(self, kKeepFlag, (kept & kKeepFlag) ? 1 : 0, 0, sp);
        f_0017dc2c(self, request, own, p.currentClip, StackArgs(sp, {1}).sp);
    }
    hide_weapon_by_event(self, p, sp);
    return answer;
}

// Clip-time follow-up (player): the model's clip catches up with the sequence's; the holder's
// model follows too.
GUEST_FN(f_0018b908) {
    const u32 self = r0;
    Player& p = P(self);
    const s32 t = clip_time(p.sequencePlayer, sp);
    const s32 own = clip_time(model_player(p), sp);
    if (t > own) vcall(self, PlayerEntityOp::ClipTime, u32(t - own), 0, 0, sp);
    hide_weapon_by_event(self, p, sp);
    if (yes(f_000594d4(self + offsetof(Player, holderObject), 0, 0, 0, sp))) {
        const u32 held = p.holderObject.player.ptr.obj;
        const s32 h = clip_time(held, sp);
        if (held && t > h) f_00053d3c(held, u32(t - h), 0, 0, sp);
    }
    return ret(self);
}

// Pose another model (player, its animation component, its first list, its second list): the
// player's two animation players pose that model's skinned mesh, each on its own list.
GUEST_FN(f_0018bc4c) {
    const Player& p = P(r0);
    const ObjectVector& first = ref<ObjectVector>(r2);
    const ObjectVector& second = ref<ObjectVector>(r3);
    cu::LocalText name(kPosedMesh, sp);
    const u32 mesh = r1 ? lo32(f_00059bf4(r1, name.addr(), 1, 0, sp)) : 0;
    if (!mesh) return ret(r0);
    enable(first, 1);
    enable(second, 0);
    apply(model_player(p), mesh, sp);
    enable(first, 0);
    enable(second, 1);
    apply(p.animationPlayer.ptr.obj, mesh, sp);
    return ret(r0);
}
