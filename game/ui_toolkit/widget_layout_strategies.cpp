// The two box-layout strategies (horizontal and vertical): stateless process-wide objects, each
// built on first use, handed out as shared pointers whose control blocks never free them.
#include "game/core/kernel_types.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "guest_data.h"
#include "protos.h"

// Strategy tables: destructor, deleting destructor, arrange (slot 2), measure (slot 3).
GUEST_TABLE(vt_HorizontalLayout, f_003453bc, f_003453d0, f_00345924, f_00345880);
GUEST_TABLE(vt_VerticalLayout, f_0034713c, f_00347150, f_003475d4, f_00347530);
// Their control blocks: disposing only forgets the shared object.
GUEST_TABLE(vt_HorizontalLayoutBlock, f_00345330, f_003453e4, f_003453c0, f_003453cc);
GUEST_TABLE(vt_VerticalLayoutBlock, f_003470b0, f_00347164, f_00347140, f_0034714c);

namespace {

struct GuardedStrategy {
    u32 guard;
    u32 vtable;
};
GuardedStrategy g_horizontal, g_vertical;

// Fills a SharedPtr with the strategy, built once; every call makes a control block of its own.
u64 strategy(u32 result, GuardedStrategy& g, u32 vtable, u32 block_vtable, u32 sp) {
    if (!(g.guard & 1) && lo32(imp___cxa_guard_acquire(gaddr(&g.guard), 0, 0, 0, sp))) {
        g.vtable = vtable;
        imp___cxa_guard_release(gaddr(&g.guard), 0, 0, 0, sp);
        imp___aeabi_atexit(gaddr(&g.vtable), guest_word_value(GuestWord(f_003453bc)), 0, 0, sp);
    }
    shared_make_owning(ref<SharedPtr>(result), gaddr(&g.vtable), block_vtable, sp);
    return ret(result);
}

}  // namespace

GUEST_FN(f_003453f8) {
    return strategy(r0, g_horizontal, gaddr(vt_HorizontalLayout), gaddr(vt_HorizontalLayoutBlock), sp);
}
GUEST_FN(f_00347178) {
    return strategy(r0, g_vertical, gaddr(vt_VerticalLayout), gaddr(vt_VerticalLayoutBlock), sp);
}

// The strategy blocks' dispose: the word at +16 is forgotten.
GUEST_FN(f_003453c0) {
    ref<u32>(r0 + BLOCK_OBJECT_OFFSET) = 0;
    return ret(r0);
}
GUEST_FN(f_00347140) { return f_003453c0(r0, 0, 0, 0, sp); }

// Deleting destructors of classes with nothing to release.
GUEST_FN(f_003453d0) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003453e4) { return f_003453d0(r0, 0, 0, 0, sp); }
GUEST_FN(f_00346de0) { return f_003453d0(r0, 0, 0, 0, sp); }
GUEST_FN(f_00347150) { return f_003453d0(r0, 0, 0, 0, sp); }
GUEST_FN(f_00347164) { return f_003453d0(r0, 0, 0, 0, sp); }

// Empty operations of the widget family.
GUEST_FN(f_00344e14) { return ret(r0, r1); }
GUEST_FN(f_00345330) { return ret(r0, r1); }
GUEST_FN(f_003453bc) { return ret(r0, r1); }
GUEST_FN(f_003453cc) { return ret(r0, r1); }
GUEST_FN(f_00345b20) { return ret(r0, r1); }
GUEST_FN(f_00345e14) { return ret(r0, r1); }
GUEST_FN(f_00346dac) { return ret(r0, r1); }
GUEST_FN(f_003470b0) { return ret(r0, r1); }
GUEST_FN(f_0034713c) { return ret(r0, r1); }
GUEST_FN(f_0034714c) { return ret(r0, r1); }
