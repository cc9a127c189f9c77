// The fade overlay (types 109 and 110): two large quads just in front of the camera faded by one
// progress value. Low values darken the view with the first quad; higher ones brighten it with
// the first and then also the second. The world keeps one type-109 overlay; a falloff zone
// drives a type-110 one while it owns it.
#include <cmath>

#include "game/entities/entity_support.h"
#include "game/entities/scripted/scripted_support.h"
#include "game/entities/zones/zone_layout.h"
#include "game/scene/scene_types.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// The entity's operations with the overlay's destructors, class test, build and its camera
// placement before the world is drawn (36).
GUEST_TABLE(vt_FadeOverlay, f_001364e0, f_001365ac, f_00137b98, f_001360d8, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00136310, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_00137bcc, f_00137bcc, f_00137bcc, f_00136274, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98);
GUEST_TABLE(vt_FadeOverlayMotionState, f_001364d8, f_001365a4, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_FadeOverlayPointEvents, f_00137bcc);
GUEST_TABLE(vt_FadeOverlayIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

namespace {

constexpr u32 kOverlayFlags = EF_LIST_C | EF_OWN_APPEARANCE | EF_BODY_NOT_ADDED | EF_NO_UPDATE;
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu, kLight = 0xFFFFFF, kRgb = 0xFFFFFF;
constexpr float kQuadScale = 10.0f;
constexpr float kBuildProgress = 0.5f;
// x = kSpan × progress − kHalf; the brightening runs from kHalf on with kGain and kBias. The
// brightening lays white over the view: at the top of the brightness setting (x = 1) a quarter of
// it, so that a step up lightens the view a little rather than washing it out (a gain of 1 would
// turn the view white at the top).
constexpr float kHalf = 1.0f, kSpan = 2.0f, kGain = 0.25f, kBias = 0.0f;
// The quads sit this far beyond the camera's near plane.
constexpr float kDepth = -0.1f;
constexpr u32 kNearPlane = 320;

FadeOverlay& O(u32 e) { return ref<FadeOverlay>(e); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_FadeOverlay, vt_FadeOverlayMotionState, vt_FadeOverlayPointEvents,
                        vt_FadeOverlayIntervalEvents);
}

u32 alpha(float v, u32 sp) { return lo32(f_0023092c(fbits(v), 0, 0, 0, sp)); }

void colour(u32 quad, u32 value, bool shown, u32 sp) {
    if (!quad) return;
    f_00365b6c(quad, value, 0, 0, sp);
    f_003674c0(quad, shown ? 1 : 0, 0, 0, sp);
}

u32 model_group(u32 e) {
    const u32 holder = E(e).model.ptr.obj;
    return holder ? ref<ModelHolder>(holder).node : 0;
}

}  // namespace

// Constructor (object, world, type id, 0) -> object.
GUEST_FN(f_00136534) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, 0, sp);
    store_vtables(self);
    FadeOverlay& o = O(self);
    o.first = o.second = 0;
    o.dark = 0;
    o.light = kLight;
    o.owner = 0;
    f_00178014(self, kOverlayFlags, 1, 0, sp);
    return ret(self);
}

// Destructors with their adjusting entries: the quads go, then the entity.
GUEST_FN(f_001364e0) {
    const u32 self = r0;
    store_vtables(self);
    scripted::release_node(O(self).second, sp);
    scripted::release_node(O(self).first, sp);
    return f_00180648(self, 0, 0, 0, sp);
}
GUEST_FN(f_001365ac) { return ent::destroy_and_free(f_001364e0, r0, sp); }
GUEST_FN(f_001364d8) { return f_001364e0(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001365a4) { return f_001365ac(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id).
GUEST_FN(f_001360d8) { return ret(r1 == FADE_OVERLAY_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// Build (object, placement object): two white quads ten units wide in the model group, half way.
GUEST_FN(f_00136310) {
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, sp);
    for (u32* slot : {&O(self).first, &O(self).second}) {
        u32 quad = 0;
        f_0005d354(gaddr(&quad), 0, 0, 0, sp);
        scripted::store_node(*slot, quad, sp);
        f_0003da64(quad, 0, 0, 0, sp);
        if (!*slot) continue;
        f_00365b6c(*slot, kOpaqueWhite, 0, 0, sp);
        f_0036bb94(*slot, fbits(kQuadScale), fbits(kQuadScale), fbits(1.0f), sp);
        if (const u32 group = model_group(self)) f_0036280c(group, *slot, 0, 0, sp);
    }
    f_0013613c(self, fbits(kBuildProgress), 0, 0, sp);
    return ret(self);
}

// Set progress (object, progress). Half way (x = 0) is the neutral look: neither quad is drawn,
// so the view is left as it is; the quads' opaque white from the build never shows.
GUEST_FN(f_0013613c) {
    const u32 self = r0;
    const float x = kSpan * asf(r1) - kHalf;
    FadeOverlay& o = O(self);
    if (std::isnan(x)) return ret(self);
    if (x == 0.0f) {
        scripted::show(o.first, false, sp);
        scripted::show(o.second, false, sp);
        return ret(self);
    }
    if (x < 0.0f) {
        colour(o.first, alpha(-x, sp) | (o.dark & kRgb), true, sp);
        scripted::show(o.second, false, sp);
    } else if (x < kHalf) {
        colour(o.first, alpha(x * kGain + kBias, sp) | (o.light & kRgb), true, sp);
        scripted::show(o.second, false, sp);
    } else {
        colour(o.first, alpha(0.0f, sp) | (o.light & kRgb), true, sp);
        colour(o.second, alpha((x - kHalf) * kGain + kBias, sp) | (o.light & kRgb), true, sp);
    }
    return ret(self);
}

// Take over (object, owner, progress); release (object, owner).
GUEST_FN(f_00136268) {
    O(r0).owner = r1;
    return f_0013613c(r0, r2, 0, 0, sp);
}
GUEST_FN(f_0013624c) {
    if (r1 != O(r0).owner) return ret(r0);
    O(r0).owner = 0;
    return f_0013613c(r0, fbits(0.0f), 0, 0, sp);
}

// Set layer (object, value): the first submesh's appearance of both quads.
GUEST_FN(f_00136104) {
    for (u32 quad : {O(r0).first, O(r0).second}) {
        if (!quad) continue;
        if (const u32 look = lo32(f_00365b30(quad, 0, 0, 0, sp))) f_00361490(look, r1, 0, 0, sp);
    }
    return ret(r0);
}

// Camera placement (object): the model group just beyond the camera's near plane.
GUEST_FN(f_00136274) {
    const u32 self = r0;
    f_00178010(self, r1, r2, r3, sp);
    const u32 first = O(self).first;
    if (!first || !ref<Node>(first).rendering_enabled) return ret(self);
    const u32 world = E(self).world;
    const u32 camera = world ? ref<GameWorld>(world).gameCamera.ptr.obj : 0;
    const u32 group = model_group(self);
    if (!camera || !group) return ret(self);
    Transform t{};
    f_0036b780(gaddr(&t), 0, 0, 0, sp);
    f_0003e360(camera, gaddr(&t), 0, 0, sp);
    f_0036b4d8(gaddr(&t), 0, 0, fbits(kDepth - ref<float>(camera + kNearPlane)), sp);
    f_0036c4e4(group, gaddr(&t), 0, 0, sp);
    f_0036f3c0(gaddr(&t), 0, 0, 0, sp);
    return ret(self);
}
