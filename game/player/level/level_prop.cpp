// Physics props (types 6 and 21): level-placed entities that only set up collision and a body.
// Type 6 is a loose prop: inside a special area it becomes a free body of mass 10 that starts
// tumbling with a random push, elsewhere it keeps a static body built from its model. Type 21 is
// a static collision volume shaped by its placement: a sphere of its radius, or a box between
// its two bound corners.
#include <cmath>

#include "game/entities/entity_support.h"
#include "game/gamedata/level_data_layout.h"
#include "game/player/level/level_entity_layout.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// Slot 6 (contact query) answers true; 26 sets up the body once the model is there; 28 builds the
// model from the placement name; 62 and 63 hear of contacts (nothing to do).
GUEST_TABLE(vt_LevelProp, f_0019f96c, f_0019fa24, f_00137b98, f_0019f5bc, f_00137b98, f_00137b98, f_0019f5e8,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0019f798, f_0017fcf8, f_0019f5f0, f_0017fc70, f_00180874, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00178004,
            f_00178004, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_00137bcc, f_00137bcc);
GUEST_TABLE(vt_LevelPropMotionState, f_0019f964, f_0019fa1c, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_LevelPropPointEvents, f_00137bcc);
GUEST_TABLE(vt_LevelPropIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
static_assert(sizeof(vt_LevelProp) / 4 == EntitySlot::Count);

namespace {

constexpr u32 kLooseProp = 6, kVolume = 21;
constexpr s32 kPropGroup = 16;
constexpr u32 kPlacementModelFlags = 16;
// Box half extents per unit of corner distance; the loose prop's turning and its free body.
constexpr float kHalf = 0.5f;
constexpr float kAngularFactor = 0.5f;
constexpr float kLooseMass = 10.0f;
constexpr float kPushRange = 1.0f;
constexpr int kAlwaysActive = 4;  // the library's activation state that never sleeps

void store_vtables(u32 e) {
    ent::install_tables(e, vt_LevelProp, vt_LevelPropMotionState, vt_LevelPropPointEvents,
                        vt_LevelPropIntervalEvents);
}

const LevelNodeDescription* placement_of(u32 e) {
    const u32 p = E(e).placement.ptr.obj;
    return p ? &ref<LevelNodeDescription>(p) : nullptr;
}

// The volume's shape from its placement: a box between the corners for radius 0, a sphere
// otherwise. A placement without its corners gets no box.
void shape_volume(u32 self, u32 sp) {
    const LevelNodeDescription* p = placement_of(self);
    if (!p) return;
    SharedSlot shape{};
    const float r = p->scalar;
    if (r == 0.0f) {
        const u32 corners = p->blockN.ptr.obj;
        if (!corners) return;
        const NodeBlockN& c = ref<NodeBlockN>(corners);
        GuestVector half{}, centre{};
        for (int i = 0; i < 3; i++) {
            half.v[i] = std::fabs(c.second[i] - c.first[i]) * kHalf;
            centre.v[i] = half.v[i] + std::fmin(c.first[i], c.second[i]);
        }
        f_001a6c38(gaddr(&shape), gaddr(&half), 0, 0, sp);
        float* offset = E(self).comOffset.m + 12;
        for (int i = 0; i < 3; i++) offset[i] = p->transform[12 + i] - centre.v[i];
        offset[3] = 0.0f;
    } else {
        f_001a6a10(gaddr(&shape), fbits(r), 0, 0, sp);
    }
    f_00178598(self, gaddr(&shape), 0, 0, sp);
    shared_release(shape.ptr, sp);
}

}  // namespace

// Constructor (prop, world, type id, 0) -> prop.
GUEST_FN(f_0019f9a8) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    store_vtables(self);
    E(self).flags |= EF_NO_UPDATE | (E(self).typeId == kVolume ? EF_NO_MODEL : 0);
    return ret(self);
}

// Destructor and deleting destructor, with their entries through the second interface.
GUEST_FN(f_0019f96c) {
    store_vtables(r0);
    return f_00180648(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0019f964) { return f_0019f96c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0019fa24) { return ent::destroy_and_free(f_0019f96c, r0, sp); }
GUEST_FN(f_0019fa1c) { return f_0019fa24(r0 - 4, 0, 0, 0, sp); }

// Class test (prop, class id).
GUEST_FN(f_0019f5bc) { return ret(r1 == LEVEL_PROP_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// Contact query: true.
GUEST_FN(f_0019f5e8) { return ret(1); }

// Reset (prop, placement object): the entity's reset; the loose prop takes the props' group and
// its model; the volume becomes static with its placement's shape.
GUEST_FN(f_0019f798) {
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, sp);
    Entity& e = E(self);
    if (e.typeId == kLooseProp) {
        e.collisionGroup = kPropGroup;
        e.collisionMask = s32(LEVEL_COLLISION_MASK);
        vcall(self, LEVEL_PROP_MODEL_SLOT, 0, kPlacementModelFlags, 0, sp);
    } else if (e.typeId == kVolume) {
        e.collisionGroup = kPropGroup;
        e.collisionMask = s32(LEVEL_COLLISION_MASK);
        if (const u32 body = e.body.ptr.obj) {
            const GuestVector none{};
            body_set_mass_props(body, 0.0f, gaddr(&none));
        }
        shape_volume(self, sp);
    }
    return ret(self);
}

// Set up the body (prop): the loose prop's body from its model's first part, free and pushed
// inside a special area, static elsewhere.
GUEST_FN(f_0019f5f0) {
    const u32 self = r0;
    if (E(self).typeId != kLooseProp) return ret(self);
    u32 node = 0;
    if (const u32 holder = E(self).model.ptr.obj)
        if (const u32 group = ref<ModelHolder>(holder).node) {
            const Group& g = ref<Group>(group);
            if (g.children_end != g.children_begin) node = ref<u32>(g.children_begin);
        }
    const bool special = lo32(f_00178d68(self, 0, 0, 0, sp)) & 0xFF;
    vcall(self, LEVEL_PROP_BUILD_BODY_SLOT, node, 0, special ? 1 : 0, sp);
    const u32 body = E(self).body.ptr.obj;
    if (!special || !body) return ret(self);
    body_force_activation_state(body, kAlwaysActive);
    const GuestVector turning{{kAngularFactor, kAngularFactor, kAngularFactor, 0}}, free{{1, 1, 1, 0}};
    body_set_angular_factor(body, gaddr(&turning));
    body_set_linear_factor(body, gaddr(&free));
    body_set_mass_props(body, kLooseMass, gaddr(&free));
    float draw[6];
    for (float& d : draw) d = asf(lo32(f_00230b98(fbits(-kPushRange), fbits(kPushRange), 0, 0, sp)));
    const float n = std::sqrt(draw[0] * draw[0] + draw[1] * draw[1] + draw[2] * draw[2]);
    // A draw of the zero vector gives no direction: no push.
    if (!(n > 0.0f)) return ret(self);
    const GuestVector push{{draw[0] / n, draw[1] / n, draw[2] / n, 0}}, at{{draw[3], draw[4], draw[5], 0}};
    body_apply_impulse(body, gaddr(&push), gaddr(&at));
    return ret(self);
}
