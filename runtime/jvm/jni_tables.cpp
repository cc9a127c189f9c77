// JNIEnv and JavaVM objects and their function tables.
#include "../host.h"
#include "jni.h"

uint32_t g_env_obj[2];
uint32_t g_vm_obj[2];

namespace {
uint32_t jni_tab[256];
uint32_t jvm_tab[8];
}  // namespace

// The handlers are bound by the Java-side emulation; until then both objects exist and point at
// empty tables, so a call through them stops with the bad-target report.
void build_jni() {
    g_env_obj[0] = gaddr(jni_tab);
    g_vm_obj[0] = gaddr(jvm_tab);
}
