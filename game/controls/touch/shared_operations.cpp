// Small operations of classes declared elsewhere that live beside the touch code: default
// virtual operations of gameplay and UI classes, the accessors of a rigid-body wrapper, a type
// test, bound-call records with their callback manager, and a static initialiser.
#include "game/core/limits_record.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 WRAPPER_BODY = 88;
constexpr u32 WRAPPER_FLAG = 372;
constexpr float kStoppedVelocity = 0.0f;  // C1
constexpr float kImpulseOffset = 0.0f;    // C2: impulses act at the centre of mass
constexpr u32 kWrapperTypeId = 882001;    // B
constexpr u32 kFixedTypeId = 882000;
constexpr u32 kTableFirstWord = 126;

// The static record the initialiser fills.
u32 g_limits_record[6];

u32 body(u32 wrapper) { return ref<u32>(wrapper + WRAPPER_BODY); }

uint64_t copy_vector_from_slot(u32 result, u32 object, u32 x, u32 sp) {
    const u32 v = lo32(vcall(object, 49, x, 0, 0, sp));
    for (u32 k = 0; k < 4; k++) ref<u32>(result + 4 * k) = ref<u32>(v + 4 * k);
    return ret(result);
}

}  // namespace

// The object's slot 6 (or 23) with the same two arguments, as a signed byte.
GUEST_FN(f_00082b7c) { return ret(u32(s32(s8(lo32(vcall(r0, 6, r1, r2, 0, sp)))))); }
GUEST_FN(f_00082d80) { return ret(u32(s32(s8(lo32(vcall(r0, 23, r1, r2, 0, sp)))))); }

// (result, object, x): the 16 bytes of the vector slot 49 refers to.
GUEST_FN(f_00082bf0) { return copy_vector_from_slot(r0, r1, r2, sp); }
GUEST_FN(f_00082d24) { return copy_vector_from_slot(r0, r1, r2, sp); }

// ---- the rigid-body wrapper ----

GUEST_FN(f_00082c68) { return ret(body(r0)); }
GUEST_FN(f_00082c70) { return ret(body_origin_address(body(r0))); }
// (wrapper, vector): the body's linear velocity.
GUEST_FN(f_00082c7c) {
    body_set_linear_velocity(body(r0), r1);
    return ret(0);
}
// The body stops.
GUEST_FN(f_00082c90) {
    const GuestVector v{{kStoppedVelocity, kStoppedVelocity, kStoppedVelocity, kStoppedVelocity}};
    body_set_linear_velocity(body(r0), gaddr(&v));
    return ret(0);
}
// (wrapper, impulse): applied at the body's centre.
GUEST_FN(f_00082cb0) {
    const GuestVector at{{kImpulseOffset, kImpulseOffset, kImpulseOffset, kImpulseOffset}};
    f_00082a5c(body(r0), r1, gaddr(&at), 0, sp);
    return ret(0);
}
GUEST_FN(f_00082d60) { return ret(u32(s32(ref<s8>(r0 + WRAPPER_FLAG)))); }

// Type test (object, id).
GUEST_FN(f_00082da4) {
    return ret(r1 == kWrapperTypeId || r1 == kWrapperTypeId + 10 || r1 == kFixedTypeId ? 1 : 0);
}

// (table, i): word i of the table's second part.
GUEST_FN(f_00082de4) { return ret(ref<u32>(r0 + 4 * (r1 + kTableFirstWord))); }

// Bound-call records: {function, adjustment} and {function, adjustment, object}.
GUEST_FN(f_00082df0) {
    ref<u32>(r0) = r1;
    ref<u32>(r0 + 4) = r2;
    return ret(r0);
}
GUEST_FN(f_00082e00) {
    ref<u32>(r0) = r1;
    ref<u32>(r0 + 4) = r2;
    ref<u32>(r0 + 8) = r3;
    return ret(r0);
}

// Callback manager of a 12-byte record (source, destination, operation): clone and move copy it;
// nothing needs destroying.
GUEST_FN(f_00082e34) {
    if ((r2 == 0 || r2 == 1) && r1)
        for (u32 k = 0; k < 3; k++) ref<u32>(r1 + 4 * k) = ref<u32>(r0 + 4 * k);
    return ret(0);
}

// Static initialiser: the limits record {0, 0, max, max, 0, 0}.
GUEST_FN(f_00083010) {
    write_default_limits(g_limits_record);
    return ret(gaddr(g_limits_record), 0x7FFFFFFF);
}
GUEST_INIT(f_00083010);

// ---- constant and trivial operations ----

GUEST_FN(f_00082b6c) { return ret(0, r1); }
GUEST_FN(f_00082b74) { return ret(0, r1); }
GUEST_FN(f_00082b98) { return ret(0, r1); }
GUEST_FN(f_00082ba0) { return ret(0, r1); }
GUEST_FN(f_00082ba8) { return ret(0, r1); }
GUEST_FN(f_00082bb0) { return ret(0, r1); }
GUEST_FN(f_00082bb8) { return ret(0, r1); }
GUEST_FN(f_00082bc0) { return ret(0, r1); }
GUEST_FN(f_00082bc8) { return ret(0, r1); }
GUEST_FN(f_00082bd0) { return ret(0, r1); }
GUEST_FN(f_00082bd8) { return ret(0, r1); }
GUEST_FN(f_00082be0) { return ret(0, r1); }
GUEST_FN(f_00082be8) { return ret(0, r1); }
GUEST_FN(f_00082c58) { return ret(0, r1); }
GUEST_FN(f_00082c60) { return ret(0, r1); }
GUEST_FN(f_00082cfc) { return ret(0, r1); }
GUEST_FN(f_00082d04) { return ret(0, r1); }
GUEST_FN(f_00082d0c) { return ret(0, r1); }
GUEST_FN(f_00082d1c) { return ret(0, r1); }
GUEST_FN(f_00082d70) { return ret(0, r1); }
GUEST_FN(f_00082d78) { return ret(0, r1); }
GUEST_FN(f_00082cf4) { return ret(1, r1); }
GUEST_FN(f_00082ce8) { return ret(fbits(1.0f), r1); }
GUEST_FN(f_00082d54) { return ret(fbits(1.0f), r1); }
GUEST_FN(f_00082d9c) { return ret(23, r1); }
// The containing object of an interface at +8 or +12.
GUEST_FN(f_00082c28) { return ret(r0 - 8, r1); }
GUEST_FN(f_00082c34) { return ret(r0 - 12, r1); }
GUEST_FN(f_00082c40) { return ret(r0 - 12, r1); }
GUEST_FN(f_00082c4c) { return ret(r0 - 12, r1); }
// Operations that do nothing.
GUEST_FN(f_00082c20) { return ret(r0, r1); }
GUEST_FN(f_00082c24) { return ret(r0, r1); }
GUEST_FN(f_00082c30) { return ret(r0, r1); }
GUEST_FN(f_00082c3c) { return ret(r0, r1); }
GUEST_FN(f_00082c48) { return ret(r0, r1); }
GUEST_FN(f_00082c54) { return ret(r0, r1); }
GUEST_FN(f_00082ce4) { return ret(r0, r1); }
GUEST_FN(f_00082cf0) { return ret(r0, r1); }
GUEST_FN(f_00082d14) { return ret(r0, r1); }
GUEST_FN(f_00082d18) { return ret(r0, r1); }
GUEST_FN(f_00082d5c) { return ret(r0, r1); }
GUEST_FN(f_00082de0) { return ret(r0, r1); }
GUEST_FN(f_00082e70) { return ret(r0, r1); }
GUEST_FN(f_00082e74) { return ret(r0, r1); }
GUEST_FN(f_00082e78) { return ret(r0, r1); }
GUEST_FN(f_00082e7c) { return ret(r0, r1); }
GUEST_FN(f_00082e80) { return ret(r0, r1); }
GUEST_FN(f_00082e84) { return ret(r0, r1); }
GUEST_FN(f_00082e88) { return ret(r0, r1); }
GUEST_FN(f_00082e8c) { return ret(r0, r1); }
