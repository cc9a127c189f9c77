// The per-class rows of owned widgets: the dispose operation of each owning control block (the
// held object's deleting destructor, then the block forgets it) and the deleting destructors of
// classes whose destructor has nothing to do.
#include "game/ui_widgets/widget_shared.h"
#include "protos.h"

namespace {

// Works the same for each class because the held object's own table selects the destructor. With
// nothing held, the virtual call is skipped, the field is still set to zero and the block's
// address comes back as usual.
uint64_t dispose_held(u32 block, u32 a, u32 b, u32 sp) {
    // Slot 1 has to be the deleting destructor in the table of whatever object the block holds; it
    // also releases the object's memory, so obj must not be touched after this call. The block
    // itself is not freed here.
    if (const u32 obj = ref<u32>(block + widgetshared::OWNED_OBJECT)) vcall(obj, 1, a, b, 0, sp);
    // Cleared only after the call, so while the destructor runs the block still points at the
    // object. Once this is zero, a second dispose finds nothing to destroy and cannot delete the
    // object twice.
    ref<u32>(block + widgetshared::OWNED_OBJECT) = 0;
    // The destructor's own result is dropped in favour of the block's address.
    return ret(block);
}

// Frees the memory without running any cleanup of fields, so it suits only classes that own
// nothing; a class that gains an owning member needs a real destructor in its row instead.
uint64_t delete_plain(u32 obj, u32 sp) {
    f_0027e660(obj, 0, 0, 0, sp);
    // The memory is already released here, so the result is just the old address and must not be
    // dereferenced.
    return ret(obj);
}

}  // namespace

// Dispose (block, the caller's r1 and r2 passed on).
GUEST_FN(f_000d8210) { return dispose_held(r0, r1, r2, sp); }
// The rows share one body and differ only in their function number, which goes up by 0x30 from row
// to row, as from d8210 to d8240.
GUEST_FN(f_000d8240) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d8270) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d82a0) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d82d0) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d8300) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d8330) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d8360) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d8390) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d83c0) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d83f0) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d8420) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d8450) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d8480) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d84b0) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d84e0) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d8510) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d8540) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d8570) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d85a0) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d85d0) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d8600) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d8630) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d8660) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d8690) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d86c0) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d86f0) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d8720) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d8750) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d8780) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d87b0) { return dispose_held(r0, r1, r2, sp); }
GUEST_FN(f_000d87e0) { return dispose_held(r0, r1, r2, sp); }
// The step is 0x34 here, because d87e0 + 0x30 = d8810 is the number of an empty operation in
// child_forwarding.cpp.
GUEST_FN(f_000d8814) { return dispose_held(r0, r1, r2, sp); }

// Deleting destructors (object): the global operator delete, nothing else.
GUEST_FN(f_000d8874) { return delete_plain(r0, sp); }
// These rows step by 0x14 and read only r0 and sp, so the two extra arguments that dispose_held
// sends through slot 1 have no effect when it lands on one of them.
GUEST_FN(f_000d8888) { return delete_plain(r0, sp); }
GUEST_FN(f_000d889c) { return delete_plain(r0, sp); }
GUEST_FN(f_000d88b0) { return delete_plain(r0, sp); }
GUEST_FN(f_000d88c4) { return delete_plain(r0, sp); }
GUEST_FN(f_000d88d8) { return delete_plain(r0, sp); }
GUEST_FN(f_000d88ec) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8900) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8914) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8928) { return delete_plain(r0, sp); }
GUEST_FN(f_000d893c) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8950) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8964) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8978) { return delete_plain(r0, sp); }
GUEST_FN(f_000d898c) { return delete_plain(r0, sp); }
GUEST_FN(f_000d89a0) { return delete_plain(r0, sp); }
GUEST_FN(f_000d89b4) { return delete_plain(r0, sp); }
GUEST_FN(f_000d89c8) { return delete_plain(r0, sp); }
GUEST_FN(f_000d89dc) { return delete_plain(r0, sp); }
GUEST_FN(f_000d89f0) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8a04) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8a18) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8a2c) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8a40) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8a54) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8a68) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8a7c) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8a90) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8aa4) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8ab8) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8acc) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8ae0) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8af4) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8b08) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8b1c) { return delete_plain(r0, sp); }
GUEST_FN(f_000d8b30) { return delete_plain(r0, sp); }
