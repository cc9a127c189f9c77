// The explosive shell (type 57): it spins and pulses its model while it flies and explodes when it
// hits, with an area hit whose strength follows the level's mode setting and the player's tool.
// Close to its start a hit on an entity explodes only when the entity does not ignore shots.
#include "game/camera/animation_layout.h"
#include "game/camera/utility_support.h"
#include "game/creatures/projectiles/projectile_layout.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/creatures/types_b/types_b_support.h"
#include "game/player/player_layout.h"
#include "game/world/collision_shapes.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/physics_records.h"
#include "protos.h"

namespace {

ExplosiveShell& S(u32 self) { return ref<ExplosiveShell>(self); }

constexpr u32 kWordArming = 72, kWordRadius = 73;
constexpr u32 kWordBase = 76, kWordFactor = 79;  // + 0 any other mode, + 1 mode 2, + 2 modes 1 and 3
constexpr char16_t kSound[] = u"shell_explode";
constexpr char16_t kSpinNode[] = u"shell_core", kRingNode[] = u"shell_ring";
constexpr float kSpinRate = 0.01f;                       // k1: radians per millisecond of age
constexpr float kSpinAxis = 1.0f;                        // k2 and k6: the z component of both spin axes
constexpr float kPulseScale = 0.25f, kPulseBase = 1.0f;  // k3, k4
constexpr float kRingRate = -2.0f;                       // k5
constexpr float kGlow = 0.5f;                            // k7
constexpr u32 kToolSlot = 4;                             // the player's slot of the weapon that fires shells

using ctb::tuning_word;
u32 tuning(u32 word, u32 sp) { return tuning_word(word, sp); }
void remove(u32 self, u32 sp) { vcall(self, EntitySlot::Remove, 0, 0, 0, sp); }

// The row of the strength table for the level's mode setting.
u32 strength_row(u32 self, u32 sp) {
    const u32 world = S(self).base.base.world;
    const u32 slot = world ? ref<GameWorld>(world).saveSlot.ptr.obj : 0;
    const s32 mode = slot ? s32(lo32(f_001afbcc(slot, 0, 0, 0, sp))) : 0;
    if (mode == 1 || mode == 3) return 2;
    return mode == 2 ? 1 : 0;
}

u32 named_node(u32 self, const char16_t* name, u32 sp) {
    const u32 holder = S(self).base.base.model.ptr.obj;
    if (!holder) return 0;
    cu::LocalText n(name, sp);
    return lo32(f_0005984c(holder, n.addr(), 1, 0, sp));
}

}  // namespace

// Explode (this, point).
GUEST_FN(f_00177d58) {
    const u32 self = r0, point = r1;
    {
        const u32 at = lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp));
        cu::LocalText sound(kSound, sp);
        f_001c9ac0(sound.addr(), at, 0, 0, sp);
    }
    // Without a player there is no source and no tool: the strength is the base of the row.
    const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
    const u32 weapon = player ? ref<Player>(player).slots[kToolSlot] : 0;
    HitRecord hit{};
    f_0011de28(gaddr(&hit), 0, 0, 0, sp);
    const u32 row = strength_row(self, sp);
    const float base_value = asf(tuning(kWordBase + row, sp));
    const float factor = asf(tuning(kWordFactor + row, sp));
    const float fill = weapon ? asf(lo32(f_001fbcac(weapon, 0, 0, 0, sp))) : 0.0f;
    const s32 param = arm_f2iz(fill * factor + base_value);
    f_0011e134(gaddr(&hit), player, weapon, point, StackArgs(sp, {tuning(kWordRadius, sp), u32(param)}).sp);
    f_0017ab80(self, gaddr(&hit), weapon, point, sp);
    remove(self, sp);
    return ret(0);
}

// OnHit (this, tag, point, normal): no hit list; the tag's kind decides.
GUEST_FN(f_00177f20) {
    const u32 self = r0, tag = r1, point = r2;
    if (!tag) return ret(0);
    const BodyOwnerRecord& t = ref<BodyOwnerRecord>(tag);
    const s32 kind = s32(t.kind);
    bool explode = false;
    if (kind == 0) {
        const float armed = asf(tuning(kWordArming, sp));
        explode = S(self).base.distance > armed ||
                  !(lo32(vcall(t.pointer, ReceiverSlot::IgnoresProjectile, point, 0, 0, sp)) & 0xFF);
    } else if (kind == -1) {
        explode = true;
    } else if (kind > 0) {
        explode = t.pointer && ref<RagdollBody>(t.pointer).rig;
    }
    if (!explode) return ret(0);
    f_00177d58(self, point, 0, 0, sp);
    remove(self, sp);
    return ret(0);
}

// Frame (this, dtMs, second argument): the core spins and pulses, the ring turns the other way,
// and the whole model glows with the second timer.
GUEST_FN(f_00177ab0) {
    const u32 self = r0;
    const s32 dt = s32(r1);
    ExplosiveShell& s = S(self);
    const s32 age = s32(s.base.base.timeA);
    const float angle = float(age) * kSpinRate;
    if (const u32 core = named_node(self, kSpinNode, sp)) {
        f_00368574(core, u32(age), 0, 0, sp);
        f_0036c128(core, fbits(angle), fbits(0.0f), fbits(0.0f), StackArgs(sp, {fbits(kSpinAxis)}).sp);
        f_00054a68(gaddr(&s.scaleTimer), u32(dt), 0, 0, sp);
        const float e = asf(lo32(f_00055744(gaddr(&s.scaleTimer), 0, 0, 0, sp)));
        const float scale = kPulseScale * e + kPulseBase;
        f_0036bb94(core, fbits(scale), fbits(scale), fbits(scale), sp);
    } else {
        f_00054a68(gaddr(&s.scaleTimer), u32(dt), 0, 0, sp);
    }
    if (const u32 ring = named_node(self, kRingNode, sp))
        f_0036c128(ring, fbits(kRingRate * angle), fbits(0.0f), fbits(0.0f),
                   StackArgs(sp, {fbits(kSpinAxis)}).sp);
    f_00054a68(gaddr(&s.glowTimer), u32(dt), 0, 0, sp);
    const float e = asf(lo32(f_00055744(gaddr(&s.glowTimer), 0, 0, 0, sp)));
    const u32 holder = s.base.base.model.ptr.obj;
    if (const u32 root = holder ? ref<ModelHolder>(holder).node : 0)
        f_00058da4(root, fbits(e * kGlow + kGlow), 0, 0, sp);
    return ret(0);
}
