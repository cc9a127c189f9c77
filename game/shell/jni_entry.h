// The game library's JNI surface: statics shared by the entry points.
#pragma once

#include <cstdint>

// The JavaVM pointer, written by JNI_OnLoad.
extern uint32_t g_java_vm;
