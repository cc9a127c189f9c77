// The asset bindings' set-up: the Java side hands the game its asset manager through a static
// method that the game implements natively; the method ids of the asset calls are kept once.
#include "game/system/files/asset_bindings.h"

#include "game/system/files/asset_java_names.h"
#include "game/system/jni/jni_calls.h"
#include "guest_data.h"
#include "protos.h"

JavaAssetBindings g_java_asset_bindings;

namespace {
using namespace assetjava;
constexpr u32 JNI_GET_OBJECT_CLASS = 31;
constexpr u32 JNI_NEW_BYTE_ARRAY = 176;
constexpr u32 JNI_GET_JAVA_VM = 219;
constexpr u32 READ_BUFFER_SIZE = 0x10000;

}  // namespace

// Set-up of the asset bindings (environment, asset manager): the global reference of the read
// buffer.
GUEST_FN(f_002727b8) {
    auto& b = g_java_asset_bindings;
    const u32 env = r0;
    b.env = env;
    jni::call(env, JNI_GET_JAVA_VM, gaddr(&b.vm), 0, 0, sp);
    const u32 stream = jni::call32(env, jni::FindClass, gaddr(kInputStream), 0, 0, sp);
    b.stream_read = jni::call32(env, jni::GetMethodID, stream, gaddr(kRead), gaddr(kReadSig), sp);
    b.stream_close = jni::call32(env, jni::GetMethodID, stream, gaddr(kClose), gaddr(kCloseSig), sp);
    b.stream_skip = jni::call32(env, jni::GetMethodID, stream, gaddr(kSkip), gaddr(kSkipSig), sp);
    b.asset_manager = jni::call32(env, jni::NewGlobalRef, r1, 0, 0, sp);
    const u32 manager = jni::call32(env, JNI_GET_OBJECT_CLASS, b.asset_manager, 0, 0, sp);
    b.manager_open = jni::call32(env, jni::GetMethodID, manager, gaddr(kOpen), gaddr(kOpenSig), sp);
    b.manager_open_fd = jni::call32(env, jni::GetMethodID, manager, gaddr(kOpenFd), gaddr(kOpenFdSig), sp);
    b.manager_list = jni::call32(env, jni::GetMethodID, manager, gaddr(kList), gaddr(kListSig), sp);
    const u32 descriptor = jni::call32(env, jni::FindClass, gaddr(kDescriptor), 0, 0, sp);
    b.descriptor_length =
        jni::call32(env, jni::GetMethodID, descriptor, gaddr(kGetLength), gaddr(kGetLengthSig), sp);
    const u32 buffer = jni::call32(env, JNI_NEW_BYTE_ARRAY, READ_BUFFER_SIZE, 0, 0, sp);
    b.read_buffer = jni::call32(env, jni::NewGlobalRef, buffer, 0, 0, sp);
    return ret(b.read_buffer);
}

// The native behind the Java set-up's static method (environment, class, asset manager).
GUEST_FN(f_002729d0) { return f_002727b8(r0, r2, 0, 0, sp); }
GUEST_EXPORT("Java_com_qx_nimbus_NativeAssets_SetAssetManager", f_002729d0);
