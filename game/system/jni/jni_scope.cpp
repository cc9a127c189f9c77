// The JNI environment scope that every Java file operation opens (the calling thread's
// environment, attaching the thread when it has none, and a local reference frame of 16), and
// the platform object's elapsed-time operation.
#include "game/system/jni/jni_scope.h"

#include "game/shell/jni_entry.h"
#include "game/shell/types.h"
#include "game/system/files/asset_bindings.h"
#include "game/system/jni/jni_calls.h"
#include "protos.h"

namespace {

// JavaVM functions.
constexpr u32 VM_ATTACH_CURRENT_THREAD = 4;
constexpr u32 VM_DETACH_CURRENT_THREAD = 5;
constexpr u32 VM_GET_ENV = 6;
// JNIEnv functions.
constexpr u32 PUSH_LOCAL_FRAME = 19;
constexpr u32 POP_LOCAL_FRAME = 20;

constexpr u32 JNI_VERSION_1_2 = 0x10002;
constexpr u32 LOCAL_FRAME_CAPACITY = 16;

u64 vm_call(u32 vm, u32 index, u32 a = 0, u32 b = 0, u32 sp = 0) {
    return call_ind(ref<u32>(ref<u32>(vm) + 4 * index), vm, a, b, 0, sp);
}

}  // namespace

// Open a scope (scope storage).
GUEST_FN(f_0026c26c) {
    auto& s = ref<JniEnvScope>(r0);
    const u32 vm = g_java_vm;
    if (lo32(vm_call(vm, VM_GET_ENV, gaddr(&s.env), JNI_VERSION_1_2, sp))) {
        vm_call(vm, VM_ATTACH_CURRENT_THREAD, gaddr(&s.env), 0, sp);
        s.attached = 1;
    } else {
        s.attached = 0;
    }
    jni::call(s.env, PUSH_LOCAL_FRAME, LOCAL_FRAME_CAPACITY, 0, 0, sp);
    return ret(r0);
}

// Close a scope (scope): the frame goes; a thread this scope attached is detached, unless it is
// the thread that set the asset bindings up.
GUEST_FN(f_0026c2f4) {
    auto& s = ref<JniEnvScope>(r0);
    jni::call(s.env, POP_LOCAL_FRAME, 0, 0, 0, sp);
    if (s.attached && s.env != g_java_asset_bindings.env)
        vm_call(g_java_asset_bindings.vm, VM_DETACH_CURRENT_THREAD, 0, 0, sp);
    return ret(r0);
}

// Elapsed time of the platform's stopwatch (platform, further words passed on): 64-bit.
GUEST_FN(f_002800e0) { return f_00293180(r0 + offsetof(PlatformObject, clock), r1, r2, r3, sp); }
