// The variadic JNI calls of the game's own code: each lays its further arguments out as an
// argument list and calls the matching V function of the environment's table.
#include "game/system/jni/jni_calls.h"
#include "protos.h"

namespace {

// The argument list of a call whose variadic arguments start in r3: r3 goes right below the
// caller's stack words, so the list runs on into them. The callee's own frame starts below it.
u32 list_from_r3(u32 r3, u32 sp) {
    const u32 va = sp - 4;
    ref<u32>(va) = r3;
    return va;
}
u32 frame_below(u32 va) { return (va - 8) & ~7u; }

}  // namespace

// CallStaticVoidMethod (environment, class, method, first argument; further arguments on the
// guest stack).
GUEST_FN(f_000f895c) {
    const u32 va = list_from_r3(r3, sp);
    jni::call(r0, jni::CallStaticVoidMethodV, r1, r2, va, frame_below(va));
    return ret(0);
}
