// The JNI calls of the file layer's Java backend: JNIEnv functions by their index in the JNI
// function table, and the scope every Java file operation runs in.
#pragma once

#include "game/system/files/asset_bindings.h"
#include "game/system/files/platform_file.h"
#include "game/system/jni/jni_calls.h"
#include "game/system/jni/jni_scope.h"
#include "game/system/streams/io_stream.h"
#include "game/system/text/string_types.h"
#include "protos.h"

namespace filejni {
constexpr u32 ExceptionOccurred = 15;
constexpr u32 ExceptionClear = 17;
constexpr u32 CallIntMethod = 49;
constexpr u32 CallLongMethod = 52;
constexpr u32 NewString = 163;
constexpr u32 GetByteArrayRegion = 200;
constexpr u32 MonitorEnter = 217;
constexpr u32 MonitorExit = 218;

inline void open_scope(JniEnvScope& scope, u32 sp) { f_0026c26c(gaddr(&scope), 0, 0, 0, sp); }
inline void close_scope(JniEnvScope& scope, u32 sp) { f_0026c2f4(gaddr(&scope), 0, 0, 0, sp); }

// Clears a pending Java exception; true when there was one.
inline bool clear_exception(u32 env, u32 sp) {
    if (!jni::call32(env, ExceptionOccurred, 0, 0, 0, sp)) return false;
    jni::call(env, ExceptionClear, 0, 0, 0, sp);
    return true;
}

// A method with one 64-bit argument (it travels in an 8-aligned stack slot).
inline u64 call_long_with_long(u32 env, u32 object, u32 method, u64 value, u32 sp) {
    return jni::call(env, CallLongMethod, object, method, 0, StackArgs(sp, {lo32(value), hi32(value)}).sp);
}
}  // namespace filejni
