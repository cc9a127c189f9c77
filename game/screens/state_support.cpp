// Small functions of the in-game state units (splash, interlude and overlay, play state): callback
// managers and invokers of bound member calls, control-block operations, shared-reference
// assignment, trivial operations, a string length, the return to the front-end menu and the
// units' layout-item defaults.
#include "game/core/types.h"
#include "game/screens/widget_classes.h"
#include "game/system/text/wstring.h"
#include "guest_data.h"
#include "protos.h"

extern u32 g_play_layout_item_default[6];
u32 g_splash_layout_item_default[6];
u32 g_interlude_layout_item_default[6];

namespace {

// Calls a pointer-to-member pair {function or table offset, adjustment} on `object` with `arg`.
u64 call_member(u32 pair, u32 object, u32 arg, u32 sp) {
    const u32 function = ref<u32>(pair), adjustment = ref<u32>(pair + 4);
    const u32 self = object + u32(s32(adjustment) >> 1);
    const u32 target = (adjustment & 1) ? ref<u32>(ref<u32>(self) + function) : function;
    return call_ind(target, self, arg, 0, 0, sp);
}

}  // namespace

// Callback managers: clone and move copy the three words, everything else does nothing.
GUEST_FN(f_000af124) { return f_000c6d04(r0, r1, r2, 0, sp); }
GUEST_FN(f_000af190) { return f_000c6d04(r0, r1, r2, 0, sp); }
GUEST_FN(f_000b1ff4) { return f_000c6d04(r0, r1, r2, 0, sp); }
GUEST_FN(f_000b2060) { return f_000c6d04(r0, r1, r2, 0, sp); }

// Invokers of a stored member call, without and with one argument.
GUEST_FN(f_000af160) { return f_000c6d40(r0, 0, 0, 0, sp); }
GUEST_FN(f_000af1cc) { return f_000c6dac(r0, r1, 0, 0, sp); }
GUEST_FN(f_000b2030) { return f_000c6d40(r0, 0, 0, 0, sp); }

// (r0, member pair, object, SharedPtr*): the member called with a shared copy of the pointer.
GUEST_FN(f_000b24e8) {
    SharedPtr copy;
    shared_copy(copy, ref<SharedPtr>(r3));
    call_member(r1, r2, gaddr(&copy), sp);
    shared_release(copy, sp);
    return ret(r0);
}

// Invoker of a stored member call with one SharedPtr argument.
GUEST_FN(f_000b259c) {
    SharedPtr copy;
    shared_copy(copy, ref<SharedPtr>(r1));
    f_000b24e8(r0, r0, ref<u32>(r0 + 8), gaddr(&copy), sp);
    shared_release(copy, sp);
    return ret(r0);
}

// Functor record stores.
GUEST_FN(f_000b1fb0) {
    ref<u32>(r0) = r1;
    ref<u32>(r0 + 4) = r2;
    return ret(r0);
}
GUEST_FN(f_000b1fc0) {
    ref<u32>(r0) = r1;
    ref<u32>(r0 + 4) = r2;
    ref<u32>(r0 + 8) = r3;
    return ret(r0);
}

// Control-block operations: dispose (deleting destructor of the held object), deleting
// destructor of the block, and the operations with no effect.
GUEST_FN(f_000af1fc) { return screens::dispose_held(r0, 1, sp); }
GUEST_FN(f_000b20ac) { return screens::dispose_held(r0, 1, sp); }
GUEST_FN(f_000b20dc) { return screens::dispose_held(r0, 1, sp); }
GUEST_FN(f_000b210c) { return screens::dispose_held(r0, 1, sp); }
GUEST_FN(f_000b213c) { return screens::dispose_held(r0, 1, sp); }
GUEST_FN(f_000af25c) { return f_000b5c60(r0, 0, 0, 0, sp); }
GUEST_FN(f_000af270) { return f_000b5c60(r0, 0, 0, 0, sp); }
GUEST_FN(f_000b219c) { return f_000b5c60(r0, 0, 0, 0, sp); }
GUEST_FN(f_000b21b0) { return f_000b5c60(r0, 0, 0, 0, sp); }
GUEST_FN(f_000b21c4) { return f_000b5c60(r0, 0, 0, 0, sp); }
GUEST_FN(f_000b21d8) { return f_000b5c60(r0, 0, 0, 0, sp); }
GUEST_FN(f_000af108) { return ret(r0, r1); }
GUEST_FN(f_000af10c) { return ret(r0, r1); }
GUEST_FN(f_000af110) { return ret(r0, r1); }
GUEST_FN(f_000af1f8) { return ret(r0, r1); }
GUEST_FN(f_000b209c) { return ret(r0, r1); }
GUEST_FN(f_000b20a0) { return ret(r0, r1); }
GUEST_FN(f_000b20a4) { return ret(r0, r1); }
GUEST_FN(f_000b20a8) { return ret(r0, r1); }

// SharedPtr copy assignment.
GUEST_FN(f_000af284) { return f_000c738c(r0, r1, 0, 0, sp); }
GUEST_FN(f_000af2f4) { return f_000c738c(r0, r1, 0, 0, sp); }
GUEST_FN(f_000b2478) { return f_000c738c(r0, r1, 0, 0, sp); }

// Trivial operations.
GUEST_FN(f_000ae2dc) { return ret(1); }
GUEST_FN(f_000af0f8) { return ret(1); }
GUEST_FN(f_000af100) { return ret(1); }
GUEST_FN(f_000ae2e4) { return ret(ref<u32>(r0)); }
GUEST_FN(f_000af114) { return ret(ref<u32>(r0)); }
GUEST_FN(f_000af11c) { return ret(ref<u32>(r0)); }
GUEST_FN(f_000b1fa8) { return ret(ref<u32>(r0)); }

// Number of UTF-16 units of a string.
GUEST_FN(f_000b1f94) {
    const auto& s = ref<WString>(r0);
    return ret(u32(s32(s.end - s.begin) >> 1));
}

// Back to the front-end menu: the application makes it the top of the state stack.
GUEST_FN(f_000b2468) {
    f_00208a4c(lo32(f_00207ee8(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    return ret(r0);
}

// The units' layout-item defaults.
GUEST_FN(f_000ae2ec) {
    screens::set_layout_item_default(g_splash_layout_item_default);
    return ret(r0);
}
GUEST_FN(f_000af22c) {
    screens::set_layout_item_default(g_interlude_layout_item_default);
    return ret(r0);
}
GUEST_FN(f_000b216c) {
    screens::set_layout_item_default(g_play_layout_item_default);
    return ret(r0);
}

GUEST_INIT(f_000ae2ec);
GUEST_INIT(f_000af22c);
GUEST_INIT(f_000b216c);
