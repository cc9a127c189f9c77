// The Java side as the game library sees it: the JNIEnv and JavaVM objects.
#pragma once

#include <cstdint>

// Guest-visible JNIEnv and JavaVM objects: word 0 points at the function table.
extern uint32_t g_env_obj[2];
extern uint32_t g_vm_obj[2];

// Builds the JNI and JavaVM function tables and binds their slots to stubs.
void build_jni();
