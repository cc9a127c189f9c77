// Calls from translated code into the JNI and JavaVM function tables, by their index in the JNI
// function tables' order.
#pragma once

#include "guest.h"

namespace jni {
constexpr u32 FindClass = 6;
constexpr u32 NewGlobalRef = 21;
constexpr u32 DeleteGlobalRef = 22;
constexpr u32 DeleteLocalRef = 23;
constexpr u32 NewObject = 28;
constexpr u32 GetMethodID = 33;
constexpr u32 CallObjectMethod = 34;
constexpr u32 CallObjectMethodV = 35;
constexpr u32 CallBooleanMethod = 37;
constexpr u32 CallVoidMethod = 61;
constexpr u32 CallVoidMethodV = 62;
constexpr u32 GetStaticMethodID = 113;
constexpr u32 CallStaticObjectMethod = 114;
constexpr u32 CallStaticBooleanMethod = 117;
constexpr u32 CallStaticBooleanMethodV = 118;
constexpr u32 CallStaticVoidMethod = 141;
constexpr u32 CallStaticVoidMethodV = 142;
constexpr u32 NewStringUTF = 167;
constexpr u32 GetStringUTFChars = 169;
constexpr u32 ReleaseStringUTFChars = 170;

// JavaVM functions.
constexpr u32 VmGetEnv = 6;

// Calls function `index` of the JNIEnv `env` with the environment as r0.
inline u64 call(u32 env, u32 index, u32 a = 0, u32 b = 0, u32 c = 0, u32 sp = 0) {
    return call_ind(ref<u32>(ref<u32>(env) + 4 * index), env, a, b, c, sp);
}
inline u32 call32(u32 env, u32 index, u32 a = 0, u32 b = 0, u32 c = 0, u32 sp = 0) {
    return lo32(call(env, index, a, b, c, sp));
}
}  // namespace jni
