// The system layer's JNI helpers: the calling thread's environment, Java class references (a
// class and one instance held as global references) and the activity instance getter.
#include "game/core/kernel_types.h"
#include "game/shell/jni_entry.h"
#include "game/system/jni/jni_calls.h"
#include "guest_data.h"
#include "protos.h"

namespace {
// The no-argument constructor every class reference calls.
constexpr char kConstructorName[] = "<init>";
constexpr char kConstructorSig[] = "()V";
// The activity class and its static instance getter.
constexpr char kActivityClass[] = "com/qx/nimbus/MainActivity";
constexpr char kActivityGetter[] = "getInstance";
constexpr char kActivityGetterSig[] = "()Lcom/qx/nimbus/MainActivity;";
}  // namespace

GUEST_TABLE(vt_JavaClassRef, f_0027faa4, f_0027fbf8);

// The JNI environment of the calling thread, or 0 (GetEnv with JNI 1.4).
GUEST_FN(f_0027e930) {
    u32 env = 0;
    const u32 vm = g_java_vm;
    call_ind(ref<u32>(ref<u32>(vm) + 4 * jni::VmGetEnv), vm, gaddr(&env), 0x10004, 0, sp);
    return ret(env);
}

// Java class reference construction (holder, class name in JNI form): the class and one new
// instance, both as global references.
GUEST_FN(f_0027fb28) {
    auto& h = ref<JavaClassRefWords>(r0);
    h.vtable = gaddr(vt_JavaClassRef);
    h.cls = h.obj = 0;
    const u32 env = lo32(f_0027e930(0, 0, 0, 0, sp));
    const u32 cls = jni::call32(env, jni::FindClass, r1, 0, 0, sp);
    const u32 ctor =
        jni::call32(env, jni::GetMethodID, cls, gaddr(kConstructorName), gaddr(kConstructorSig), sp);
    const u32 obj = jni::call32(env, jni::NewObject, cls, ctor, 0, sp);
    h.obj = jni::call32(env, jni::NewGlobalRef, obj, 0, 0, sp);
    h.cls = jni::call32(env, jni::NewGlobalRef, cls, 0, 0, sp);
    jni::call(env, jni::DeleteLocalRef, cls, 0, 0, sp);
    return ret(r0);
}

// The method id of an instance method of the held class (holder, name, signature).
GUEST_FN(f_0027fa74) {
    const u32 env = lo32(f_0027e930(0, 0, 0, 0, sp));
    return ret(jni::call32(env, jni::GetMethodID, ref<JavaClassRefWords>(r0).cls, r1, r2, sp));
}

// Java class reference destruction (holder): both global references deleted.
GUEST_FN(f_0027faa4) {
    auto& h = ref<JavaClassRefWords>(r0);
    h.vtable = gaddr(vt_JavaClassRef);
    const u32 env = lo32(f_0027e930(0, 0, 0, 0, sp));
    jni::call(env, jni::DeleteGlobalRef, h.obj, 0, 0, sp);
    jni::call(env, jni::DeleteGlobalRef, h.cls, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0027fbf8) {
    f_0027faa4(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// The activity instance (unused, environment out, class out, instance out).
GUEST_FN(f_0027f124) {
    const u32 env = lo32(f_0027e930(0, 0, 0, 0, sp));
    ref<u32>(r1) = env;
    const u32 cls = jni::call32(env, jni::FindClass, gaddr(kActivityClass), 0, 0, sp);
    ref<u32>(r2) = cls;
    const u32 getter =
        jni::call32(env, jni::GetStaticMethodID, cls, gaddr(kActivityGetter), gaddr(kActivityGetterSig), sp);
    const u32 instance = jni::call32(env, jni::CallStaticObjectMethod, cls, getter, 0, sp);
    ref<u32>(r3) = instance;
    return ret(instance);
}
