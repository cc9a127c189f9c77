// JNI entry points of the game library.
#include "jni_entry.h"

#include "guest_data.h"
#include "protos.h"

uint32_t g_java_vm;

// JNI_OnLoad (JavaVM, reserved): keeps the JavaVM, answers JNI 1.4, registers no natives.
GUEST_FN(f_0027ec78) {
    g_java_vm = r0;
    return ret(0x10004);
}
GUEST_EXPORT("JNI_OnLoad", f_0027ec78);
