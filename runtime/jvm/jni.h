// The Java side as the game library sees it: the JNIEnv and JavaVM objects, their function
// tables, the pending-exception flag and the handlers that need no object model.
#pragma once

#include <cstdint>

// Guest-visible JNIEnv and JavaVM objects: word 0 points at the function table, word 1 is 0.
extern uint32_t g_env_obj[2];
extern uint32_t g_vm_obj[2];

// The JNI 1.6 function table, in its published order ("reserved0" .. "GetObjectRefType").
constexpr uint32_t JNI_N = 233;
extern const char* const JNI_NAMES[JNI_N];

// Pending-Java-exception flag of the calling thread (no exception object exists).
extern thread_local uint32_t g_exception;
// Natives announced through RegisterNatives (the methods themselves are not recorded).
extern uint32_t g_natives;

// Builds the JNI and JavaVM function tables (233 + 8 stubs) and points both objects at them.
void build_jni();

// Host address of slot i of the JNIEnv / JavaVM function table.
inline uint32_t jni_slot(uint32_t i) { return *reinterpret_cast<uint32_t*>(g_env_obj[0] + 4 * i); }
inline uint32_t jvm_slot(uint32_t i) { return *reinterpret_cast<uint32_t*>(g_vm_obj[0] + 4 * i); }

// Every JNI and JavaVM handler has the calling shape of a stub-bound function; it learns which
// JNI function was called from sname() when it serves several.
#define JNI_HANDLER(name) uint64_t name(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t sp)

JNI_HANDLER(jni_GetVersion);
JNI_HANDLER(jni_ref);
JNI_HANDLER(jni_noop);
JNI_HANDLER(jni_PopLocalFrame);
JNI_HANDLER(jni_exc_check);
JNI_HANDLER(jni_exc_clear);
JNI_HANDLER(jni_RegisterNatives);
JNI_HANDLER(jni_GetJavaVM);
JNI_HANDLER(jni_default);
JNI_HANDLER(jvm_GetEnv);
JNI_HANDLER(jvm_default);
