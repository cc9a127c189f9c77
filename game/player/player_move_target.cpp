// The choice of the point the player moves to: a ray along the aim, the distance, the kind and
// slope of what it hits, then a ring of eight probes that must find the same surface around the
// target. A check only shows or hides the controller's cue; a request fills the move block and
// starts the move.
#include <cmath>
#include <cstring>

#include "game/controls/ingame/ingame_layout.h"
#include "game/player/player_support.h"
#include "game/world/collision_shapes.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "game/world/physics/physics_records.h"
#include "protos.h"

using pl::P;

namespace {

constexpr float kRayFactor = 1.0f;  // Ks: the aim ray's length in maximum move distances
constexpr float kW = 0.0f;          // Kw: fourth words, the first sample's angle, the frame weight
constexpr float kFacing = 0.7f;     // Kn
constexpr double kAngleStep = 0.78539816339744831;  // Ka: an eighth of a turn
constexpr float kFirstCosine = 1.0f;                // C0
constexpr float kNormalAgree = 0.9f;                // K2
constexpr float kRingTolerance = 0.25f;             // K3
constexpr float kHeightFactor = 0.5f;               // Kh
constexpr s32 kQueryGroup = 1024, kQueryMask = 0x117;
constexpr float kStartFraction = 1.0f;
constexpr u32 kMovingFlag = 0x8;
constexpr int kSamples = 8;
// The game camera's eye point and look-at point (four floats each).
constexpr u32 GAME_CAMERA_EYE = 8, GAME_CAMERA_TARGET = 24;

struct V {
    float x, y, z, w;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w}; }
V operator*(V a, float k) { return {a.x * k, a.y * k, a.z * k, a.w}; }
float dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(V a) { return std::sqrt(dot(a, a)); }
V with_w(V a, float w) { return {a.x, a.y, a.z, w}; }

V position(u32 self, u32 sp) { return ref<V>(lo32(vcall(self, EntitySlot::GetPosition, 0, 0, 0, sp))); }

struct Hit {
    u32 object;
    V point, normal;
};

Hit cast(const Player& p, V from, V to, u32 sp) {
    RayResultRecord r{};
    r.vtable = gaddr(vt_ClosestRayResultCallback);
    r.closestHitFraction = kStartFraction;
    r.collisionFilterGroup = kQueryGroup;
    r.collisionFilterMask = kQueryMask;
    std::memcpy(&r.rayFromWorld, &from, 16);
    std::memcpy(&r.rayToWorld, &to, 16);
    const u32 physics = ref<GameWorld>(p.entity.world).physicsWorld;
    f_0023e12c(physics, gaddr(&r.rayFromWorld), gaddr(&r.rayToWorld), gaddr(&r), sp);
    return {r.collisionObject, ref<V>(gaddr(&r.hitPointWorld)), ref<V>(gaddr(&r.hitNormalWorld))};
}

// The aim: the current weapon's when aiming, else the game camera's view.
bool aim(const Player& p, V& origin, V& direction, u32 sp) {
    const u32 weapon = p.aimMode ? pl::current_weapon(p) : 0;
    if (weapon) {
        V o{}, d{};
        vcall(weapon, WeaponUse::AimOrigin, gaddr(&o), 0, 0, sp);
        vcall(weapon, WeaponUse::AimDirection, gaddr(&d), 0, 0, sp);
        origin = o, direction = {d.x, d.y, d.z, 0.0f};
        return true;
    }
    const u32 camera = ref<GameWorld>(p.entity.world).gameCamera.ptr.obj;
    if (!camera) return false;
    origin = ref<V>(camera + GAME_CAMERA_EYE);
    const V target = ref<V>(camera + GAME_CAMERA_TARGET);
    direction = target - origin;
    return true;
}

// The hit object is an entity whose collision group meets the player's landing mask.
bool landable(const Player& p, u32 object, u32 sp) {
    const u32 record = body_owner_record(object);
    if (!record || ref<BodyOwnerRecord>(record).kind != 0) return false;
    const u32 entity = lo32(f_001a35a0(record, 0, 0, 0, sp));
    return entity && (ref<Entity>(entity).collisionGroup & p.entity.probeMask) != 0;
}

V axis(u32 self, fn_t which, u32 sp) {
    V a{};
    which(gaddr(&a), self, 0, 0, sp);
    return a;
}

// The eight probes around the target: each must meet the target's surface near the ring point.
bool ring_holds(const Player& p, u32 self, V player, V target, V normal, u32 sp) {
    const V up = axis(self, f_0017ea40, sp);
    alignas(16) float frame[16], m[16];
    f_0032c2c0(gaddr(frame), gaddr(&player), gaddr(&target), gaddr(&up), sp);
    f_00189f7c(gaddr(m), gaddr(frame), 0, 0, sp);
    const V c0{m[0], m[1], m[2], 0.0f}, c1{m[4], m[5], m[6], 0.0f}, c2{m[8], m[9], m[10], 0.0f};
    const V ray = with_w((c0 + c1) * kW - c2, kW);
    const float r = pl::tuning_float(TUNING_PLAYER_RADIUS, sp);
    double angle = kW;
    for (int k = 0; k < kSamples; k++) {
        float sine = 0.0f, cosine = kFirstCosine;
        if (k > 0) {
            angle += kAngleStep;
            sine = float(std::sin(angle)), cosine = float(std::cos(angle));
        }
        const float cs = cosine - sine, cp = cosine + sine;
        const V start = with_w(player + (c0 * cp + c1 * cs + c2 * kW) * r, kW);
        float t = 0.0f;
        StackArgs out(sp, {gaddr(&t)});
        if (!(lo32(f_0023075c(gaddr(&start), gaddr(&ray), gaddr(&target), gaddr(&normal), out.sp)) & 0xFF))
            continue;
        const V x = start + ray * t;
        const V to_x = x - target;
        const V ring = target + to_x * (r / length(to_x));
        const Hit h = cast(p, start, with_w(start + (ring - start) * 2.0f, start.w), sp);
        if (!h.object) return false;
        if (dot(h.normal, normal) < kNormalAgree) return false;
        if (length(h.point - ring) > kRingTolerance) return false;
    }
    return true;
}

bool target_found(u32 self, V& hit_point, V& hit_normal, u32 sp) {
    const Player& p = P(self);
    V origin{}, direction{};
    if (!aim(p, origin, direction, sp)) return false;
    const float max_distance = pl::tuning_float(TUNING_MOVE_MAX_DISTANCE, sp);
    const float min_distance = pl::tuning_float(TUNING_MOVE_MIN_DISTANCE, sp);
    const V end = with_w(origin + direction * (max_distance * kRayFactor), kW);
    const Hit hit = cast(p, origin, end, sp);
    if (!hit.object) return false;
    const V here = position(self, sp);
    const float d = length(hit.point - here);
    if (d < min_distance || d > max_distance) return false;
    if (!landable(p, hit.object, sp)) return false;
    const float s = dot(hit.normal, axis(self, f_0017ea40, sp));
    if (s > kFacing) {
        const V towards = (hit.point - here) * (1.0f / d);
        if (dot(towards, axis(self, f_0017e868, sp)) > kFacing) return false;
    }
    if (!ring_holds(p, self, here, hit.point, hit.normal, sp)) return false;
    hit_point = hit.point, hit_normal = hit.normal;
    return true;
}

void put(Player& p, u32 word, V v) { std::memcpy(&p.moveBlock[word], &v, 16); }
void put(Player& p, u32 word, float f) { std::memcpy(&p.moveBlock[word], &f, 4); }

}  // namespace

// Move-to-point target (player, request): 0 checks and shows the cue; otherwise starts the move.
GUEST_FN(f_0019a800) {
    const u32 self = r0, request = r1;
    V h{}, n{};
    if (!target_found(self, h, n, sp)) return f_0019a6f4(self, request, 0, 0, sp);
    if (!request) {
        const u32 c = lo32(f_0017c790(self, 0, 0, 0, sp));
        if (c) ref<InGameController>(c).overlayHold = 1;
        return ret(c);
    }
    Player& p = P(self);
    const V here = position(self, sp);
    const float height = kHeightFactor * pl::tuning_float(TUNING_PLAYER_HEIGHT, sp);
    put(p, 0, length(h - here));
    put(p, 1, pl::tuning_float(TUNING_MOVE_MIN_DISTANCE, sp));
    put(p, 2, pl::tuning_float(TUNING_MOVE_MAX_DISTANCE, sp));
    put(p, 3, h);
    put(p, 7, with_w(h + n * height, kW));
    put(p, 11, n);
    put(p, 15, here);
    const V g = ref<V>(gaddr(&p.entity.groundNormal));
    const V again = position(self, sp);
    const V lowered = again - g * height;
    std::memcpy(&p.moveBlock[19], &lowered, 12);
    put(p, 22, kW);
    put(p, 23, g);
    f_00178014(self, kMovingFlag, 1, 0, sp);
    return f_001925f4(self, 11, 0, 0, sp);
}
