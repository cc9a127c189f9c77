// The falloff zones (types 107 and 108): trigger zones that also measure how deep a point lies
// in their volume, largest inside and falling off towards the sides. Type 107 tints the world's
// listed entities by that depth; type 108 drives the world's type-110 fade overlay with the depth
// at the player's position.
#include <algorithm>
#include <cmath>

#include "game/entities/entity_support.h"
#include "game/entities/zones/zone_layout.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// The zone's operations with the falloff zone's destructors, class test, build and update;
// slot 16 answers true.
GUEST_TABLE(vt_FalloffZone, f_00136a70, f_00136b08, f_00137b98, f_00136608, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00136644, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001369e0, f_0013786c, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_00136870, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc, f_00137524, f_00137344);
GUEST_TABLE(vt_FalloffZoneMotionState, f_00136a68, f_00136b00, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_FalloffZonePointEvents, f_00137bcc);
GUEST_TABLE(vt_FalloffZoneIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

namespace {

constexpr u32 kTintType = 107, kOverlayType = 108, kOverlayEntityType = 110;
// The band width and the value outside the volume.
constexpr float kBand = 1.0f, kOutside = 0.0f;
// The tint: the factor's cap, the smallest factor that tints, and the tint colour.
constexpr float kTintCap = 1.0f, kTintMin = 0.01f;
constexpr u32 kTintColour = 0xFF8080FFu;
constexpr s32 kOverlayLayer = -1;

FalloffZone& Z(u32 e) { return ref<FalloffZone>(e); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_FalloffZone, vt_FalloffZoneMotionState, vt_FalloffZonePointEvents,
                        vt_FalloffZoneIntervalEvents);
}

float falloff(u32 self, const GuestVector& p, u32 sp) {
    const u32 placement = E(self).placement.ptr.obj;
    if (!placement) return kOutside;
    if (const u32 box = load32(placement + ZONE_PLACEMENT_BOX)) {
        float lo[3], hi[3];
        for (int i = 0; i < 3; i++) {
            const float a = ref<float>(box + 4 * i), b = ref<float>(box + 16 + 4 * i);
            lo[i] = std::min(a, b);
            hi[i] = std::max(a, b);
            if (!(p.v[i] >= lo[i] && p.v[i] <= hi[i])) return kOutside;
        }
        const float fx = p.v[0] < lo[0] + kBand    ? p.v[0] - lo[0]
                         : p.v[0] <= hi[0] - kBand ? kBand
                                                   : hi[0] - p.v[0];
        if (p.v[2] < lo[2] + kBand) return (p.v[2] - lo[2]) * fx;
        if (p.v[2] < hi[2] - kBand) return fx;
        return (hi[2] - p.v[2]) * fx;
    }
    const float r = ref<float>(placement + ZONE_PLACEMENT_RADIUS);
    if (!(r > 0.0f)) return kOutside;
    const GuestVector c = ent::position(self, sp);
    const float dx = p.v[0] - c.v[0], dy = p.v[1] - c.v[1], dz = p.v[2] - c.v[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    return d < r ? kBand - d : kOutside;
}

void tint_listed(u32 self, u32 sp) {
    const GameWorld& g = ref<GameWorld>(E(self).world);
    const float w = g.environmentValue;
    for (u32 at = g.flag10000Entities.begin; at + 4 <= g.flag10000Entities.end; at += 4) {
        const u32 e = load32(at);
        if (!e) continue;
        const float t = (kTintCap - w) * falloff(self, ent::position(e, sp), sp);
        if (!(t >= 0.0f) || t < kTintMin) {
            f_001782b0(e, self, 0, 0, sp);
            continue;
        }
        const u32 colour = lo32(f_002307f4(kTintColour, 0xFFFFFFFFu, fbits(std::min(t, kTintCap)), 0, sp));
        f_00178274(e, self, colour, 0, sp);
    }
}

}  // namespace

// Constructor (object, world, type id, 0) -> object.
GUEST_FN(f_00136aac) {
    const u32 self = r0;
    f_00137040(self, r1, r2, 0, sp);
    Z(self).overlay = 0;
    store_vtables(self);
    f_00178014(self, EF_NO_MODEL | EF_BODY_NOT_ADDED, 1, 0, sp);
    return ret(self);
}

// Destructors with their adjusting entries.
GUEST_FN(f_00136a70) {
    store_vtables(r0);
    return f_00136fa8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00136b08) { return ent::destroy_and_free(f_00136a70, r0, sp); }
GUEST_FN(f_00136a68) { return f_00136a70(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00136b00) { return f_00136b08(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id): its own, the trigger zone's and the entity's.
GUEST_FN(f_00136608) {
    const u32 id = r1;
    return ret(id == FALLOFF_ZONE_CLASS_ID || id == FALLOFF_ZONE_CLASS_ID + 2 || id == ENTITY_CLASS_ID ? 1
                                                                                                       : 0);
}
GUEST_FN(f_00136644) { return ret(1); }
GUEST_FN(f_00136b4c) { return ret(1); }

// Falloff (object, point) -> float.
GUEST_FN(f_0013664c) { return retf(falloff(r0, ref<GuestVector>(r1), sp)); }

// Build (object, placement object): the zone's; type 108 finds or spawns the overlay it drives.
GUEST_FN(f_001369e0) {
    const u32 self = r0;
    f_00136f40(self, r1, r2, r3, sp);
    if (E(self).typeId != kOverlayType) return ret(self);
    SharedPtr found{};
    f_0021dafc(gaddr(&found), E(self).world, kOverlayEntityType, 0, sp);
    if (!found.obj) {
        shared_release(found, sp);
        found = {};
        f_00226380(gaddr(&found), E(self).world, kOverlayEntityType, 0, sp);
    }
    Z(self).overlay = found.obj;
    shared_release(found, sp);
    if (Z(self).overlay) f_00136104(Z(self).overlay, u32(kOverlayLayer), 0, 0, sp);
    return ret(self);
}

// Per-frame update (object, dt): the zone's, then the tint or the overlay while near.
GUEST_FN(f_00136870) {
    const u32 self = r0;
    f_00137acc(self, r1, r2, r3, sp);
    if (!(E(self).flags & EF_NEAR) || !E(self).world) return ret(self);
    if (E(self).typeId == kTintType) {
        tint_listed(self, sp);
    } else if (E(self).typeId == kOverlayType) {
        const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
        const u32 overlay = Z(self).overlay;
        if (!overlay) return ret(self);
        const float m = player ? falloff(self, ent::position(player, sp), sp) : kOutside;
        if (m > 0.0f)
            f_00136268(overlay, self, fbits(m), 0, sp);
        else
            f_0013624c(overlay, self, 0, 0, sp);
    }
    return ret(self);
}
