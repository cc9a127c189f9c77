// Small shared operations of the touch handler family: empty virtual operations, deleting
// destructors of classes with nothing to release, the dispose operation of the control blocks that
// own handlers and events, first-word accessors and the truth value of a shared pointer slot.
#include "game/controls/touch/touch_support.h"
#include "game/core/sync_types.h"
#include "protos.h"

namespace {
// The member address a true shared-pointer test answers (its value only has to be non-zero).
u32 g_truth_member;

uint64_t delete_object(u32 object, u32 sp) {
    f_0027e660(object, 0, 0, 0, sp);
    return ret(object);
}

// A control block that owns its object at +16: the object's deleting destructor, then +16 = 0.
uint64_t dispose_owned(u32 block, u32 sp) {
    const u32 object = ref<u32>(block + 16);
    if (object) vcall(object, HANDLER_DELETE, 0, 0, 0, sp);
    ref<u32>(block + 16) = 0;
    return ret(block);
}
}  // namespace

// Empty virtual operations: r0 and r1 come back unchanged.
GUEST_FN(f_00079430) { return ret(r0, r1); }
GUEST_FN(f_0007946c) { return ret(r0, r1); }
GUEST_FN(f_00079470) { return ret(r0, r1); }
GUEST_FN(f_00079ab8) { return ret(r0, r1); }
GUEST_FN(f_00079abc) { return ret(r0, r1); }
GUEST_FN(f_00079ac0) { return ret(r0, r1); }
GUEST_FN(f_0007ad6c) { return ret(r0, r1); }
GUEST_FN(f_0007ada0) { return ret(r0, r1); }
GUEST_FN(f_0007ada4) { return ret(r0, r1); }
GUEST_FN(f_0007ada8) { return ret(r0, r1); }
GUEST_FN(f_0007adac) { return ret(r0, r1); }
GUEST_FN(f_0007ae2c) { return ret(r0, r1); }
GUEST_FN(f_0007ae30) { return ret(r0, r1); }
GUEST_FN(f_0007ae34) { return ret(r0, r1); }
GUEST_FN(f_0007ae38) { return ret(r0, r1); }
GUEST_FN(f_0007ce40) { return ret(r0, r1); }
GUEST_FN(f_0007ce68) { return ret(r0, r1); }
GUEST_FN(f_0007d3a8) { return ret(r0, r1); }
GUEST_FN(f_0007d3ac) { return ret(r0, r1); }
GUEST_FN(f_0007d3b0) { return ret(r0, r1); }
GUEST_FN(f_0007d3b4) { return ret(r0, r1); }
GUEST_FN(f_0007d3b8) { return ret(r0, r1); }
GUEST_FN(f_0007d3bc) { return ret(r0, r1); }
GUEST_FN(f_0007d3c0) { return ret(r0, r1); }
GUEST_FN(f_0007d3c4) { return ret(r0, r1); }
GUEST_FN(f_0007d3c8) { return ret(r0, r1); }
GUEST_FN(f_0007d3cc) { return ret(r0, r1); }
GUEST_FN(f_0007d3d0) { return ret(r0, r1); }
GUEST_FN(f_0007d3d4) { return ret(r0, r1); }
GUEST_FN(f_0007d3d8) { return ret(r0, r1); }

// Deleting destructors of classes without members to release.
GUEST_FN(f_00079524) { return delete_object(r0, sp); }
GUEST_FN(f_00079af4) { return delete_object(r0, sp); }
GUEST_FN(f_00079b08) { return delete_object(r0, sp); }
GUEST_FN(f_00079b1c) { return delete_object(r0, sp); }
GUEST_FN(f_0007af90) { return delete_object(r0, sp); }
GUEST_FN(f_0007afa4) { return delete_object(r0, sp); }
GUEST_FN(f_0007afb8) { return delete_object(r0, sp); }
GUEST_FN(f_0007afcc) { return delete_object(r0, sp); }
GUEST_FN(f_0007afe0) { return delete_object(r0, sp); }
GUEST_FN(f_0007aff4) { return delete_object(r0, sp); }
GUEST_FN(f_0007b008) { return delete_object(r0, sp); }
GUEST_FN(f_0007b01c) { return delete_object(r0, sp); }
GUEST_FN(f_0007b030) { return delete_object(r0, sp); }
GUEST_FN(f_0007cea8) { return delete_object(r0, sp); }
GUEST_FN(f_0007dd70) { return delete_object(r0, sp); }
GUEST_FN(f_0007dd84) { return delete_object(r0, sp); }
GUEST_FN(f_0007dd98) { return delete_object(r0, sp); }
GUEST_FN(f_0007ddac) { return delete_object(r0, sp); }
GUEST_FN(f_0007ddc0) { return delete_object(r0, sp); }
GUEST_FN(f_0007ddd4) { return delete_object(r0, sp); }
GUEST_FN(f_0007dde8) { return delete_object(r0, sp); }
GUEST_FN(f_0007ddfc) { return delete_object(r0, sp); }
GUEST_FN(f_0007de10) { return delete_object(r0, sp); }
GUEST_FN(f_0007de24) { return delete_object(r0, sp); }
GUEST_FN(f_0007de38) { return delete_object(r0, sp); }
GUEST_FN(f_0007de4c) { return delete_object(r0, sp); }
GUEST_FN(f_0007de60) { return delete_object(r0, sp); }

// Dispose operations of the control blocks that own handlers, regions and events.
GUEST_FN(f_00079ac4) { return dispose_owned(r0, sp); }
GUEST_FN(f_0007ae3c) { return dispose_owned(r0, sp); }
GUEST_FN(f_0007ae6c) { return dispose_owned(r0, sp); }
GUEST_FN(f_0007ae9c) { return dispose_owned(r0, sp); }
GUEST_FN(f_0007aecc) { return dispose_owned(r0, sp); }
GUEST_FN(f_0007ce6c) { return dispose_owned(r0, sp); }
GUEST_FN(f_0007d3dc) { return dispose_owned(r0, sp); }
GUEST_FN(f_0007d40c) { return dispose_owned(r0, sp); }
GUEST_FN(f_0007d43c) { return dispose_owned(r0, sp); }
GUEST_FN(f_0007d46c) { return dispose_owned(r0, sp); }
GUEST_FN(f_0007d49c) { return dispose_owned(r0, sp); }
GUEST_FN(f_0007d4cc) { return dispose_owned(r0, sp); }
GUEST_FN(f_0007d4fc) { return dispose_owned(r0, sp); }
GUEST_FN(f_0007d52c) { return dispose_owned(r0, sp); }
GUEST_FN(f_0007d55c) { return dispose_owned(r0, sp); }
GUEST_FN(f_0007d58c) { return dispose_owned(r0, sp); }
GUEST_FN(f_0007d5bc) { return dispose_owned(r0, sp); }

// The first word of the object.
GUEST_FN(f_0007a6c4) { return ret(ref<u32>(r0)); }
GUEST_FN(f_0007d398) { return ret(ref<u32>(r0)); }
GUEST_FN(f_0007d3a0) { return ret(ref<u32>(r0)); }

// Truth value of a shared pointer slot (result pair, slot): {member address, 0} when the slot holds
// an object, {0, 0} otherwise.
GUEST_FN(f_0007d364) {
    const u32 object = ref<u32>(r1);
    ref<u32>(r0) = object ? gaddr(&g_truth_member) : 0;
    ref<u32>(r0 + 4) = 0;
    return ret(r0);
}
