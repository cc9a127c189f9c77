// The player's area hit: one hit for every entity of the level that stands close to the line
// through a node of the player's model, along each entity's own axis.
#include <cmath>

#include "game/camera/animation_layout.h"
#include "game/camera/utility_support.h"
#include "game/player/player_support.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "protos.h"

using pl::P;

namespace {

// The hit point's weights of the node's first and third columns and its fourth word (m), the
// weights of the entity's first and third columns in its line direction (a), the length of the
// push (K) and the fourth word of the nearest point.
constexpr float kPointWeight = 1.0f;
constexpr float kAxisWeight = 0.0f;
constexpr float kPushLength = 1.0f;
constexpr float kNearestW = 1.0f;
constexpr char16_t kMessageKey[] = u"player_area_hit";
constexpr char16_t kNodeName[] = u"area_hit";
constexpr u32 kHitRecordSize = 112;

struct V {
    float x, y, z, w;
};

// Column j of a transform stored by rows.
V column(const Transform16& t, int j) { return {t.m[j], t.m[4 + j], t.m[8 + j], 0.0f}; }
V combine(const Transform16& t, float a, float b, float c) {
    const V c1 = column(t, 1), c2 = column(t, 2), c3 = column(t, 3);
    return {a * c1.x + b * c2.x + c * c3.x, a * c1.y + b * c2.y + c * c3.y, a * c1.z + b * c2.z + c * c3.z,
            0.0f};
}

// The named node's position relative to the parent of the model's node (the origin when the
// model or the node is missing).
V origin(const Player& p, u32 sp) {
    V o{0.0f, 0.0f, 0.0f, 1.0f};
    const u32 holder = p.entity.model.ptr.obj;
    const u32 root = holder ? ref<ModelHolder>(holder).node : 0;
    if (!root) return o;
    cu::LocalText name(kNodeName, sp);
    if (const u32 node = lo32(f_00058e54(name.addr(), root, 1, 0, sp)))
        f_00058f3c(gaddr(&o), node, ref<Node>(root).parent, 0, sp);
    return o;
}

}  // namespace

// Area hit (player).
GUEST_FN(f_0018c408) {
    const u32 self = r0;
    const Player& p = P(self);
    {
        cu::LocalText key(kMessageKey, sp);
        f_001d0554(lo32(f_001cef0c(0, 0, 0, 0, sp)), self, key.addr(), 0, sp);
    }
    const V o = origin(p, sp);
    V point = combine(p.entity.graphicsTransform, kPointWeight, -1.0f, kPointWeight);
    point.w = kPointWeight;
    float amount = pl::tuning_float(TUNING_AREA_HIT_AMOUNT, sp);
    if (p.modelLevel >= pl::tuning_int(TUNING_AREA_HIT_LEVEL, sp))
        amount += pl::tuning_float(TUNING_AREA_HIT_BONUS, sp);
    const float reach = pl::tuning_float(TUNING_AREA_HIT_REACH, sp);
    const float force = pl::tuning_float(TUNING_AREA_HIT_FORCE, sp);
    const ObjectVector& list = ref<GameWorld>(p.entity.world).allEntities;
    for (u32 i = 0; i < cu::slot_vector_size(list); i++) {
        const u32 e = cu::slot_at(list, i).ptr.obj;
        if (!e || !(lo32(vcall(e, PlayerEntityOp::AcceptsAreaHit, 0, 0, 0, sp)) & 0xFF)) continue;
        const V d = combine(ref<Entity>(e).graphicsTransform, kAxisWeight, 1.0f, kAxisWeight);
        const V at = ref<V>(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp)));
        const float along = (o.x - at.x) * d.x + (o.y - at.y) * d.y + (o.z - at.z) * d.z;
        const V nearest{o.x - along * d.x, o.y - along * d.y, o.z - along * d.z, kNearestW};
        if (!(lo32(f_0017ca20(e, gaddr(&nearest), fbits(reach), 0, sp)) & 0xFF)) continue;
        V push{at.x - point.x, at.y - point.y, at.z - point.z, kPointWeight};
        const float length = std::sqrt(push.x * push.x + push.y * push.y + push.z * push.z);
        const float k = length > 0.0f ? kPushLength / length : 0.0f;
        push = {push.x * k, push.y * k, push.z * k, kPointWeight};
        alignas(8) u8 hit[kHitRecordSize] = {};
        f_0011de28(gaddr(hit), 0, 0, 0, sp);
        // The kind-6 fill takes the push and the direction as vectors and the force as its radius.
        StackArgs out(sp, {gaddr(&push), gaddr(&push), fbits(force)});
        f_0011df60(gaddr(hit), self, fbits(amount), gaddr(&point), out.sp);
        vcall(e, EntitySlot::TakeHit, gaddr(hit), 0, 0, sp);
    }
    return ret(self);
}
