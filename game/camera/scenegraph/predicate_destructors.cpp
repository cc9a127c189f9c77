// Destructors of the search predicate classes: their fields hold nothing they own, so the
// complete-object destructors do nothing and the deleting ones free the object with global delete.
#include "game/camera/utility_support.h"

namespace {
// Shared body of the deleting entries below. The value returned is the address as it stood before
// the free, so a caller may pass it on or compare it but must not read through it.
u64 delete_predicate(u32 p, u32 sp) {
    // Only heap objects may come this way. The predicates built by find_named and f_00059cb0 are
    // locals and simply go out of scope.
    cu::global_delete(p, sp);
    return ret(p);
}
}  // namespace

// The bodies are alike, but the predicate tables name one function per class. In the tables of
// scene_search.cpp these stand second, after the test.
GUEST_FN(f_0005823c) { return ret(r0); }
GUEST_FN(f_00058240) { return ret(r0); }
GUEST_FN(f_00058244) { return ret(r0); }
GUEST_FN(f_00058248) { return ret(r0); }
GUEST_FN(f_0005824c) { return ret(r0); }
GUEST_FN(f_00058250) { return ret(r0); }
GUEST_FN(f_00058280) { return ret(r0); }
GUEST_FN(f_00058284) { return ret(r0); }
GUEST_FN(f_00058288) { return ret(r0); }
GUEST_FN(f_0005828c) { return ret(r0); }
GUEST_FN(f_00058290) { return ret(r0); }
GUEST_FN(f_00058294) { return ret(r0); }
GUEST_FN(f_00058298) { return ret(r0); }
GUEST_FN(f_0005829c) { return ret(r0); }
GUEST_FN(f_000582a0) { return ret(r0); }
GUEST_FN(f_000582b4) { return ret(r0); }
GUEST_FN(f_000582b8) { return ret(r0); }
GUEST_FN(f_000582bc) { return ret(r0); }
GUEST_FN(f_000582c0) { return ret(r0); }
GUEST_FN(f_000582c4) { return ret(r0); }
GUEST_FN(f_000582c8) { return ret(r0); }
GUEST_FN(f_000582cc) { return ret(r0); }
GUEST_FN(f_000582d0) { return ret(r0); }
GUEST_FN(f_000582d4) { return ret(r0); }
GUEST_FN(f_000582d8) { return ret(r0); }
GUEST_FN(f_000583e8) { return ret(r0); }
GUEST_FN(f_000583ec) { return ret(r0); }

// The first six pair in order with the first six above: f_00058420 and f_0005823c both serve
// vt_FindNamedNode. The complete destructor is not called first, which holds only while it does
// nothing; if one gains work, its partner here must do that work before the free.
GUEST_FN(f_00058420) { return delete_predicate(r0, sp); }
GUEST_FN(f_00058434) { return delete_predicate(r0, sp); }
GUEST_FN(f_00058448) { return delete_predicate(r0, sp); }
GUEST_FN(f_0005845c) { return delete_predicate(r0, sp); }
GUEST_FN(f_00058470) { return delete_predicate(r0, sp); }
GUEST_FN(f_00058484) { return delete_predicate(r0, sp); }
GUEST_FN(f_00058498) { return delete_predicate(r0, sp); }
GUEST_FN(f_000584ac) { return delete_predicate(r0, sp); }
GUEST_FN(f_000584c0) { return delete_predicate(r0, sp); }
GUEST_FN(f_000584d4) { return delete_predicate(r0, sp); }
GUEST_FN(f_000584e8) { return delete_predicate(r0, sp); }
GUEST_FN(f_000584fc) { return delete_predicate(r0, sp); }
GUEST_FN(f_00058510) { return delete_predicate(r0, sp); }
GUEST_FN(f_00058524) { return delete_predicate(r0, sp); }
GUEST_FN(f_00058538) { return delete_predicate(r0, sp); }
GUEST_FN(f_0005854c) { return delete_predicate(r0, sp); }
GUEST_FN(f_00058560) { return delete_predicate(r0, sp); }
GUEST_FN(f_00058574) { return delete_predicate(r0, sp); }
GUEST_FN(f_00058588) { return delete_predicate(r0, sp); }
GUEST_FN(f_0005859c) { return delete_predicate(r0, sp); }
GUEST_FN(f_000585b0) { return delete_predicate(r0, sp); }
GUEST_FN(f_000585c4) { return delete_predicate(r0, sp); }
GUEST_FN(f_000585d8) { return delete_predicate(r0, sp); }
GUEST_FN(f_000585ec) { return delete_predicate(r0, sp); }
GUEST_FN(f_00058600) { return delete_predicate(r0, sp); }
GUEST_FN(f_00058614) { return delete_predicate(r0, sp); }
GUEST_FN(f_00058628) { return delete_predicate(r0, sp); }
