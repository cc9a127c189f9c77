// JNIEnv and JavaVM objects, their function tables and the handlers that need no object model.
#include <cstdio>
#include <cstring>

#include "../host.h"
#include "jmethods.h"
#include "jni.h"
#include "jobjects.h"

// Builds the function tables through which guest code reaches its Java environment, and answers
// the simplest of those calls. build_jni walks JNI_NAMES, lets handler_for pick a host handler for
// each name, wraps it in a stub and stores the stub's address at the same index; only then do the
// two guest-visible objects point at their tables. A guest call therefore goes from object to
// table slot to stub to handler, with the environment or VM pointer in r0 and the JNI arguments
// from r1 on. State kept here is the per-thread exception flag, the natives count and the list of
// names already reported.
uint32_t g_env_obj[2];
uint32_t g_vm_obj[2];
// Per thread, because a pending JNI exception belongs to the thread that raised it. Any nonzero
// value counts as pending; jni_exc_clear resets it for the calling thread alone.
thread_local uint32_t g_exception;
uint32_t g_natives;

// The position of a name is its slot number, so an entry inserted, dropped or moved shifts the
// functions after it to wrong slots. For example, the ten return types from slot 34 take three
// entries each (plain, V, A), which ends them at 34 + 30 - 1 = 63.
const char* const JNI_NAMES[JNI_N] = {
    "reserved0", "reserved1", "reserved2", "reserved3", "GetVersion", "DefineClass", "FindClass",
    "FromReflectedMethod", "FromReflectedField", "ToReflectedMethod", "GetSuperclass", "IsAssignableFrom",
    "ToReflectedField", "Throw", "ThrowNew", "ExceptionOccurred", "ExceptionDescribe", "ExceptionClear",
    "FatalError", "PushLocalFrame", "PopLocalFrame", "NewGlobalRef", "DeleteGlobalRef", "DeleteLocalRef",
    "IsSameObject", "NewLocalRef", "EnsureLocalCapacity", "AllocObject", "NewObject", "NewObjectV",
    "NewObjectA", "GetObjectClass", "IsInstanceOf", "GetMethodID",
    // 34..63
    "CallObjectMethod", "CallObjectMethodV", "CallObjectMethodA", "CallBooleanMethod", "CallBooleanMethodV",
    "CallBooleanMethodA", "CallByteMethod", "CallByteMethodV", "CallByteMethodA", "CallCharMethod",
    "CallCharMethodV", "CallCharMethodA", "CallShortMethod", "CallShortMethodV", "CallShortMethodA",
    "CallIntMethod", "CallIntMethodV", "CallIntMethodA", "CallLongMethod", "CallLongMethodV",
    "CallLongMethodA", "CallFloatMethod", "CallFloatMethodV", "CallFloatMethodA", "CallDoubleMethod",
    "CallDoubleMethodV", "CallDoubleMethodA", "CallVoidMethod", "CallVoidMethodV", "CallVoidMethodA",
    // 64..93
    "CallNonvirtualObjectMethod", "CallNonvirtualObjectMethodV", "CallNonvirtualObjectMethodA",
    "CallNonvirtualBooleanMethod", "CallNonvirtualBooleanMethodV", "CallNonvirtualBooleanMethodA",
    "CallNonvirtualByteMethod", "CallNonvirtualByteMethodV", "CallNonvirtualByteMethodA",
    "CallNonvirtualCharMethod", "CallNonvirtualCharMethodV", "CallNonvirtualCharMethodA",
    "CallNonvirtualShortMethod", "CallNonvirtualShortMethodV", "CallNonvirtualShortMethodA",
    "CallNonvirtualIntMethod", "CallNonvirtualIntMethodV", "CallNonvirtualIntMethodA",
    "CallNonvirtualLongMethod", "CallNonvirtualLongMethodV", "CallNonvirtualLongMethodA",
    "CallNonvirtualFloatMethod", "CallNonvirtualFloatMethodV", "CallNonvirtualFloatMethodA",
    "CallNonvirtualDoubleMethod", "CallNonvirtualDoubleMethodV", "CallNonvirtualDoubleMethodA",
    "CallNonvirtualVoidMethod", "CallNonvirtualVoidMethodV", "CallNonvirtualVoidMethodA",
    // 94..112
    "GetFieldID", "GetObjectField", "GetBooleanField", "GetByteField", "GetCharField", "GetShortField",
    "GetIntField", "GetLongField", "GetFloatField", "GetDoubleField", "SetObjectField", "SetBooleanField",
    "SetByteField", "SetCharField", "SetShortField", "SetIntField", "SetLongField", "SetFloatField",
    "SetDoubleField",
    // 113..143
    "GetStaticMethodID", "CallStaticObjectMethod", "CallStaticObjectMethodV", "CallStaticObjectMethodA",
    "CallStaticBooleanMethod", "CallStaticBooleanMethodV", "CallStaticBooleanMethodA", "CallStaticByteMethod",
    "CallStaticByteMethodV", "CallStaticByteMethodA", "CallStaticCharMethod", "CallStaticCharMethodV",
    "CallStaticCharMethodA", "CallStaticShortMethod", "CallStaticShortMethodV", "CallStaticShortMethodA",
    "CallStaticIntMethod", "CallStaticIntMethodV", "CallStaticIntMethodA", "CallStaticLongMethod",
    "CallStaticLongMethodV", "CallStaticLongMethodA", "CallStaticFloatMethod", "CallStaticFloatMethodV",
    "CallStaticFloatMethodA", "CallStaticDoubleMethod", "CallStaticDoubleMethodV", "CallStaticDoubleMethodA",
    "CallStaticVoidMethod", "CallStaticVoidMethodV", "CallStaticVoidMethodA",
    // 144..162
    "GetStaticFieldID", "GetStaticObjectField", "GetStaticBooleanField", "GetStaticByteField",
    "GetStaticCharField", "GetStaticShortField", "GetStaticIntField", "GetStaticLongField",
    "GetStaticFloatField", "GetStaticDoubleField", "SetStaticObjectField", "SetStaticBooleanField",
    "SetStaticByteField", "SetStaticCharField", "SetStaticShortField", "SetStaticIntField",
    "SetStaticLongField", "SetStaticFloatField", "SetStaticDoubleField",
    // 163..174
    "NewString", "GetStringLength", "GetStringChars", "ReleaseStringChars", "NewStringUTF",
    "GetStringUTFLength", "GetStringUTFChars", "ReleaseStringUTFChars", "GetArrayLength", "NewObjectArray",
    "GetObjectArrayElement", "SetObjectArrayElement",
    // 175..214
    "NewBooleanArray", "NewByteArray", "NewCharArray", "NewShortArray", "NewIntArray", "NewLongArray",
    "NewFloatArray", "NewDoubleArray", "GetBooleanArrayElements", "GetByteArrayElements",
    "GetCharArrayElements", "GetShortArrayElements", "GetIntArrayElements", "GetLongArrayElements",
    "GetFloatArrayElements", "GetDoubleArrayElements", "ReleaseBooleanArrayElements",
    "ReleaseByteArrayElements", "ReleaseCharArrayElements", "ReleaseShortArrayElements",
    "ReleaseIntArrayElements", "ReleaseLongArrayElements", "ReleaseFloatArrayElements",
    "ReleaseDoubleArrayElements", "GetBooleanArrayRegion", "GetByteArrayRegion", "GetCharArrayRegion",
    "GetShortArrayRegion", "GetIntArrayRegion", "GetLongArrayRegion", "GetFloatArrayRegion",
    "GetDoubleArrayRegion", "SetBooleanArrayRegion", "SetByteArrayRegion", "SetCharArrayRegion",
    "SetShortArrayRegion", "SetIntArrayRegion", "SetLongArrayRegion", "SetFloatArrayRegion",
    "SetDoubleArrayRegion",
    // 215..232
    "RegisterNatives", "UnregisterNatives", "MonitorEnter", "MonitorExit", "GetJavaVM", "GetStringRegion",
    "GetStringUTFRegion", "GetPrimitiveArrayCritical", "ReleasePrimitiveArrayCritical", "GetStringCritical",
    "ReleaseStringCritical", "NewWeakGlobalRef", "DeleteWeakGlobalRef", "ExceptionCheck",
    "NewDirectByteBuffer", "GetDirectBufferAddress", "GetDirectBufferCapacity", "GetObjectRefType"};

namespace {

// The JNI table has room for 256 words, but build_jni fills only the first JNI_N (233); the
// remaining words stay 0.
uint32_t jni_tab[256];
uint32_t jvm_tab[8];
// Static storage, so the names handed to make_stub outlive build_jni and keep fixed addresses. The
// longest entry is "JNI:" plus 29 characters, well inside the 64 bytes.
char jni_stub_names[JNI_N][64];

const char* const JVM_STUB_NAMES[8] = {
    "JVM:reserved0",           "JVM:reserved1",           "JVM:reserved2", "JVM:DestroyJavaVM",
    "JVM:AttachCurrentThread", "JVM:DetachCurrentThread", "JVM:GetEnv",    "JVM:AttachCurrentThreadAsDaemon"};

struct Exact {
    const char* name;
    fn_t fn;
};

// Functions served by a handler of their own, matched by full name.
const Exact EXACT[] = {
    {"GetVersion", jni_GetVersion},
    {"FindClass", jni_FindClass},
    {"GetObjectClass", jni_GetObjectClass},
    {"NewGlobalRef", jni_ref},
    {"NewLocalRef", jni_ref},
    {"NewWeakGlobalRef", jni_ref},
    {"PushLocalFrame", jni_noop},
    {"DeleteGlobalRef", jni_noop},
    {"DeleteLocalRef", jni_noop},
    {"EnsureLocalCapacity", jni_noop},
    {"ReleaseStringUTFChars", jni_noop},
    {"DeleteWeakGlobalRef", jni_noop},
    {"PopLocalFrame", jni_PopLocalFrame},
    {"ExceptionOccurred", jni_exc_check},
    {"ExceptionCheck", jni_exc_check},
    {"ExceptionClear", jni_exc_clear},
    {"GetMethodID", jni_id},
    {"GetFieldID", jni_id},
    {"GetStaticMethodID", jni_id},
    {"GetStaticFieldID", jni_id},
    {"NewString", jni_NewString},
    {"GetStringLength", jni_GetStringLength},
    {"GetStringChars", jni_GetStringChars},
    {"ReleaseStringChars", jni_ReleaseStringChars},
    {"NewStringUTF", jni_NewStringUTF},
    {"GetStringUTFLength", jni_GetStringUTFLength},
    {"GetStringUTFChars", jni_GetStringUTFChars},
    {"GetArrayLength", jni_GetArrayLength},
    {"NewObjectArray", jni_NewObjectArray},
    {"GetObjectArrayElement", jni_GetObjectArrayElement},
    {"SetObjectArrayElement", jni_SetObjectArrayElement},
    {"RegisterNatives", jni_RegisterNatives},
    {"MonitorEnter", jni_monitor},
    {"MonitorExit", jni_monitor},
    {"GetJavaVM", jni_GetJavaVM},
    {"GetPrimitiveArrayCritical", jni_GetPrimitiveArrayCritical},
    {"ReleasePrimitiveArrayCritical", jni_ReleasePrimitiveArrayCritical},
};

bool has(const char* s, const char* part) { return std::strstr(s, part) != nullptr; }
bool starts(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// The handler of a JNI function, by the first rule that matches its name.
fn_t handler_for(const char* name) {
    // Full names go first because the substring rules below are broad: GetPrimitiveArrayCritical,
    // for one, contains "Array" without "Object" and would otherwise end in jni_default.
    for (const Exact& e : EXACT)
        if (std::strcmp(e.name, name) == 0) return e.fn;
    // Primitive arrays only; the object-array functions have entries in EXACT. One handler serves
    // all eight element types, so "GetIntArrayRegion" and "GetByteArrayRegion" both give
    // jni_ArrayRegionGet.
    if (has(name, "Array") && !has(name, "Object")) {
        if (starts(name, "New")) return jni_NewArray;
        // The names with "ArrayElements" begin with either Get or Release, so what is not a Get is
        // a Release and does nothing.
        if (has(name, "ArrayElements")) return starts(name, "Get") ? jni_ArrayElements : jni_noop;
        if (has(name, "ArrayRegion")) return starts(name, "Get") ? jni_ArrayRegionGet : jni_ArrayRegionSet;
        return jni_default;
    }
    // Covers the instance and static calls in their plain, V and A forms, such as
    // CallStaticIntMethodV. The Nonvirtual family is kept out and falls through to jni_default.
    if (starts(name, "Call") && has(name, "Method") && !has(name, "Nonvirtual")) return jni_call;
    // Takes NewObject, NewObjectV and NewObjectA. AllocObject does not start with "NewObject" and
    // gets jni_default.
    if (!has(name, "Array") && starts(name, "NewObject")) return jni_NewObject;
    return jni_default;
}

// Names already reported by jni_default (compared by address), guarded by g_objlock.
constexpr uint32_t MAX_REPORTED = 256;
// Holds pointers, not copies, so a name must stay alive and at the same address for as long as the
// list is used.
const char* reported[MAX_REPORTED];
uint32_t nreported;

}  // namespace

// Must run before guest code uses either object and before jni_slot or jvm_slot is called, since
// both read through word 0, which is 0 until the end of this function.
void build_jni() {
    for (uint32_t i = 0; i < JNI_N; i++) {
        std::snprintf(jni_stub_names[i], sizeof jni_stub_names[i], "JNI:%s", JNI_NAMES[i]);
        jni_tab[i] = make_stub(jni_stub_names[i], handler_for(JNI_NAMES[i]));
    }
    // AttachCurrentThread (4), GetEnv (6) and AttachCurrentThreadAsDaemon (7) share a handler
    // because each takes the address that receives the environment as its first argument after the
    // VM.
    for (uint32_t i = 0; i < 8; i++)
        jvm_tab[i] = make_stub(JVM_STUB_NAMES[i], (i == 4 || i == 6 || i == 7) ? jvm_GetEnv : jvm_default);
    // Published last, once the slots are filled, so a reader that follows these pointers on this
    // thread finds complete tables.
    g_env_obj[0] = gaddr(jni_tab);
    g_vm_obj[0] = gaddr(jvm_tab);
}

// The version is packed with the major number in the high 16 bits and the minor in the low 16, so
// 0x10006 reads as 1 and 6.
JNI_HANDLER(jni_GetVersion) {
    tr(sname());
    return 0x10006;  // 1.6
}

// A reference is the handle itself.
JNI_HANDLER(jni_ref) {
    tr(sname());
    return r1;
}

// Serves calls that have nothing to undo here. References are plain handles with no count, and
// GetStringUTFChars lends out the record's own text, so neither needs a release. The 0 also reads
// as success (JNI_OK) for PushLocalFrame and EnsureLocalCapacity.
JNI_HANDLER(jni_noop) {
    tr(sname());
    return 0;
}

// r1 is the object that is to survive the frame. Since no frames are kept, its handle remains
// valid as it is and goes straight back; 0 yields 0.
JNI_HANDLER(jni_PopLocalFrame) {
    tr(sname());
    return r1;
}

// Shared by ExceptionCheck, which expects a boolean, and ExceptionOccurred, which expects a
// reference. The 1 returned for the latter only means "not null": it lies below JOBJ_BASE, so
// obj_at gives null for it.
JNI_HANDLER(jni_exc_check) {
    tr(sname());
    return g_exception ? 1 : 0;
}

JNI_HANDLER(jni_exc_clear) {
    tr(sname());
    g_exception = 0;
    return 0;
}

// r3 is the number of entries in the method array at r2. Only that number is added up; the array
// is not read, so java_invoke still finds natives by their exported JNI names.
JNI_HANDLER(jni_RegisterNatives) {
    tr(sname());
    g_natives += r3;
    return 0;
}

// Stores the address of the VM object through the pointer in r1; the 0 returned is JNI_OK.
JNI_HANDLER(jni_GetJavaVM) {
    tr(sname());
    ref<uint32_t>(r1) = gaddr(g_vm_obj);
    return 0;
}

// Fallback for JNI functions without a handler: logs a name on its first use and returns 0, which
// the caller sees as null, false, zero or JNI_OK depending on the function. The lock covers both
// the search and the append, so two threads meeting the same name at once report it only once.
JNI_HANDLER(jni_default) {
    const char* name = sname();
    tr(name);
    pthread_mutex_lock(&g_objlock);
    bool seen = false;
    for (uint32_t i = 0; i < nreported && !seen; i++) seen = reported[i] == name;
    // A full list silences further names instead of overflowing. The 256 entries exceed the 233
    // JNI names, so each of them has room.
    if (!seen && nreported < MAX_REPORTED) {
        reported[nreported++] = name;
        std::fprintf(stderr, "[JNI_UNIMPLEMENTED_REAL] method=%s arg1=%08x arg2=%08x arg3=%08x\n", name, r1,
                     r2, r3);
    }
    pthread_mutex_unlock(&g_objlock);
    return 0;
}

// Any thread may attach; all share the one environment.
JNI_HANDLER(jvm_GetEnv) {
    tr(sname());
    // The same object goes to each thread, which works because its two words hold no per-thread
    // data; the exception flag lives in thread-local storage instead. The version that GetEnv
    // passes in r2 is not looked at.
    ref<uint32_t>(r1) = gaddr(g_env_obj);
    return 0;
}

// Detaching or destroying changes nothing, as no attachment is recorded; 0 is JNI_OK.
JNI_HANDLER(jvm_default) {
    tr(sname());
    return 0;
}
