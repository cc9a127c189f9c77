// The type-51 weapon's shot: the trigger, the fire routine that casts one straight ray from each
// present emitter through the world and hands every hit to the impact routine, and the reaction
// to a hit a switch refused. With CV_AIM_DIAG present each step is traced on standard error.
#include <cstdio>

#include "game/camera/utility_support.h"
#include "game/player/weapons/weapon_rays.h"
#include "game/player/weapons/weapon_support.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/physics_records.h"
#include "protos.h"

using wpn::W;

namespace {

// Library data: the firing clip and sound, the refused-hit sound and the four texts of its
// notice (the last two name the profile setting that gates it).
constexpr char16_t kFireClip[] = u"weapon51_fire";
constexpr char16_t kFireSound[] = u"weapon51_fire";
constexpr char16_t kRefusedSound[] = u"weapon51_refused";
constexpr char16_t kRefusedTitle[] = u"hint_refused_title";
constexpr char16_t kRefusedText[] = u"hint_refused_text";
constexpr char16_t kRefusedSettingGroup[] = u"hints";
constexpr char16_t kRefusedSetting[] = u"hint_refused";
// How long the tip stays up, as the other tips of the controls.
constexpr u32 kRefusedTipTime = 5000;

// The shot number of the type: read and advanced once per shot, carried by each of its impacts.
// It stops at the largest value rather than wrapping into negative numbers.
s32 g_shot_number = 0;
// Cast rays of each emitter index, counted while the trace is on.
u32 g_traced_rays[WEAPON_EMITTERS] = {};

s32 next_shot() { return wpn::next_shot_number(g_shot_number); }

void cast_ray(u32 weapon, u32 k, s32 shot, u32 sp) {
    const u32 world = ref<Entity>(weapon).world;
    const GameWorld& g = ref<GameWorld>(world);
    GuestTransform t{};
    f_0005c330(gaddr(&t), W(weapon).emitterNodes[k], g.sceneWorld, 0, sp);
    GuestVector a{};
    vcall(weapon, WeaponSlot::GetAimVector, gaddr(&a), 0, 0, sp);
    const btVector3 d = wpn::turned(t, a.v[0], a.v[1], a.v[2]).normalized();
    const float length = asf(lo32(vcall(weapon, WeaponSlot::GetBeamLength, 0, 0, 0, sp)));
    GuestVector start{{t.origin[0], t.origin[1], t.origin[2], t.origin[3]}};
    GuestVector end{
        {start.v[0] + length * d.x(), start.v[1] + length * d.y(), start.v[2] + length * d.z(), start.v[3]}};
    RayResultRecord r{};
    r.vtable = gaddr(vt_ClosestRayResultCallback);
    r.closestHitFraction = 1.0f;
    r.collisionObject = 0;
    r.collisionFilterGroup = WEAPON_RAY_GROUP;
    r.collisionFilterMask = WEAPON_RAY_MASK;
    r.flags = 0;
    r.rayFromWorld = start;
    r.rayToWorld = end;
    const bool trace = wpn::aim_trace();
    if (trace)
        std::fprintf(stderr,
                     "[AIM_SHOT_RAY] shot_ray=%u world=%08x start=(%.5f,%.5f,%.5f) end=(%.5f,%.5f,%.5f) "
                     "callback=%08x\n",
                     ++g_traced_rays[k], g.physicsWorld, double(start.v[0]), double(start.v[1]),
                     double(start.v[2]), double(end.v[0]), double(end.v[1]), double(end.v[2]), gaddr(&r));
    f_0023e12c(g.physicsWorld, gaddr(&r.rayFromWorld), gaddr(&r.rayToWorld), gaddr(&r), sp);
    if (trace)
        std::fprintf(
            stderr, "[AIM_SHOT_RESULT] hit_object=%08x callback_result=%08x user=%08x at=(%.3f,%.3f,%.3f)\n",
            r.collisionObject, load32(gaddr(&r)),
            r.collisionObject ? gaddr(ptr<btCollisionObject>(r.collisionObject)->getUserPointer()) : 0,
            double(r.hitPointWorld.v[0]), double(r.hitPointWorld.v[1]), double(r.hitPointWorld.v[2]));
    if (!r.collisionObject) return;
    GuestVector direction{{d.x(), d.y(), d.z(), 0.0f}};
    StackArgs st(sp, {gaddr(&direction), k, u32(shot)});
    f_001ef110(weapon, gaddr(ptr<btCollisionObject>(r.collisionObject)->getUserPointer()),
               gaddr(&r.hitPointWorld), gaddr(&r.hitNormalWorld), st.sp);
}

}  // namespace

// Trigger (weapon, pressed, mode) -> 0 fired, 2 empty and can reload, 3 empty.
GUEST_FN(f_001f5800) {
    const u32 self = r0;
    if (wpn::ask(self, WeaponSlot::HasAmmo, r1, r2, sp)) {
        vcall(self, WeaponSlot::Fire, r1, r2, 0, sp);
        return ret(0);
    }
    return ret(wpn::ask(self, WeaponSlot::CanReload, r1, r2, sp) ? 2 : 3);
}

// Fire (weapon, pressed, mode): clip, one shot consumed, sound, then one ray per present emitter,
// each hit's impact complete before the next ray.
GUEST_FN(f_001f6344) {
    const u32 self = r0;
    if (wpn::aim_trace()) std::fprintf(stderr, "[AIM_FIRE] beam-cutter onFire weapon=%08x\n", self);
    vcall(self, WeaponSlot::PrepareFrame, r1, r2, 0, sp);
    const s32 shot = next_shot();
    {
        cu::LocalText clip(kFireClip, sp);
        vcall(self, EntitySlot::PlayClip, clip.s.begin, 0, 0, sp);
    }
    f_001f055c(self, 0, 0, 0, sp);
    wpn::sound_at(self, kFireSound, sp);
    for (u32 k = 0; k < WEAPON_EMITTERS; k++)
        if (W(self).emitterNodes[k]) cast_ray(self, k, shot, sp);
    return ret(0);
}

// After a delivered hit (weapon, hit record): a hit a switch refused gets a sound, the
// controller's timed effect and the gated notice.
GUEST_FN(f_001f6ea4) {
    if (wpn::aim_trace()) std::fprintf(stderr, "[AIM_POST_HIT] beam cutter=%08x hit=%08x\n", r0, r1);
    if (!(load32(r1 + HIT_RECORD_FLAGS) & HIT_FLAG_REFUSED)) return ret(0);
    {
        cu::LocalText sound(kRefusedSound, sp);
        f_001c9edc(sound.addr(), 0, 0, 0, sp);
    }
    // Outside play (no in-game controller) there is nothing to show.
    const u32 controller = lo32(f_0017c790(r0, 0, 0, 0, sp));
    if (!controller) return ret(0);
    f_00069b30(controller, 0, 0, 0, sp);
    cu::LocalText title(kRefusedTitle, sp), text(kRefusedText, sp), group(kRefusedSettingGroup, sp),
        setting(kRefusedSetting, sp);
    f_0006d698(controller, title.addr(), text.addr(), group.addr(),
               StackArgs(sp, {setting.addr(), kRefusedTipTime}).sp);
    return ret(0);
}
