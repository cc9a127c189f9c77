// The asset backend of the audio file layer: packaged assets read through the Java asset
// manager's input streams, copied through one shared Java byte array. It reads, rewinds (by
// reopening) and closes; other seeks fail.
#include <cstring>

#include "game/audio/streams/audio_files.h"
#include "game/system/files/asset_java_names.h"
#include "game/system/jni/jni_calls.h"
#include "protos.h"

using namespace audiofs;

namespace {
using namespace assetjava;
// JNIEnv functions by table index.
constexpr u32 kExceptionOccurred = 15;
constexpr u32 kExceptionClear = 17;
constexpr u32 kPushLocalFrame = 19;
constexpr u32 kPopLocalFrame = 20;
constexpr u32 kGetObjectClass = 31;
constexpr u32 kCallIntMethod = 49;
constexpr u32 kCallLongMethod = 52;
constexpr u32 kNewByteArray = 176;
constexpr u32 kGetByteArrayRegion = 200;
constexpr u32 kMonitorEnter = 217;
constexpr u32 kMonitorExit = 218;
constexpr u32 kGetJavaVM = 219;
// JavaVM functions.
constexpr u32 kVmAttach = 4;
constexpr u32 kVmDetach = 5;
constexpr u32 kVmGetEnv = 6;
constexpr u32 kJniVersion = 0x10002;

constexpr u32 kReadArraySize = 0x10000;
constexpr u32 kLocalFrame = 16;
// The mount prefix this backend is reached under is this long; open strips it.
constexpr u32 kMountPrefixLength = 11;

// The JNI binding record.
struct AssetBinding {
    u32 manager;       // 0
    u32 read_array;    // 1
    u32 stream_close;  // 2
    u32 stream_read;   // 3
    u32 words4[12];
    u32 env;                // 16
    u32 vm;                 // 17
    u32 stream_third;       // 18
    u32 manager_open;       // 19
    u32 manager_open_fd;    // 20
    u32 manager_third;      // 21
    u32 descriptor_length;  // 22
};
static_assert(offsetof(AssetBinding, env) == 64 && offsetof(AssetBinding, descriptor_length) == 88);
AssetBinding g_binding;

struct AssetFileHandle {
    char name[256];  // +0
    u32 stream;      // +256
    u32 pad260;
    alignas(8) s64 length;  // +264
    s32 position;           // +272
    u32 pad276;
};
static_assert(offsetof(AssetFileHandle, length) == 264 && sizeof(AssetFileHandle) == 280);

// The environment of the thread running an operation, attached for the operation when needed.
struct EnvHolder {
    u32 env = 0;
    bool attached = false;
};

u64 vm_call(u32 index, u32 a, u32 b, u32 sp) {
    const u32 vm = g_binding.vm;
    return call_ind(ref<u32>(ref<u32>(vm) + 4 * index), vm, a, b, 0, sp);
}

void enter(EnvHolder& h, u32 sp) {
    if (s32(lo32(vm_call(kVmGetEnv, gaddr(&h.env), kJniVersion, sp))) != 0) {
        vm_call(kVmAttach, gaddr(&h.env), 0, sp);
        h.attached = true;
    }
    jni::call(h.env, kPushLocalFrame, kLocalFrame, 0, 0, sp);
}

void leave(EnvHolder& h, u32 sp) {
    jni::call(h.env, kPopLocalFrame, 0, 0, 0, sp);
    if (h.attached && h.env != g_binding.env) vm_call(kVmDetach, 0, 0, sp);
}

bool clear_exception(u32 env, u32 sp) {
    if (!jni::call32(env, kExceptionOccurred, 0, 0, 0, sp)) return false;
    jni::call(env, kExceptionClear, 0, 0, 0, sp);
    return true;
}

void close_stream(u32 env, u32 stream, u32 sp) {
    if (!stream) return;
    jni::call(env, jni::CallVoidMethod, stream, g_binding.stream_close, 0, sp);
    jni::call(env, jni::DeleteGlobalRef, stream, 0, 0, sp);
}

AssetFileHandle& A(u32 h) { return ref<AssetFileHandle>(h); }

// True when `path` begins with one of the backend's mount names of the stripped length.
bool has_mount_prefix(u32 backend, const char* path, u32 sp) {
    if (std::strlen(path) < kMountPrefixLength) return false;
    const auto& b = ref<Backend>(backend);
    for (u32 e = b.mount_first; e && e != backend + 4; e = ref<MountEntry>(e).next) {
        const char* name = ptr<char>(ref<MountEntry>(e).name);
        if (std::strlen(name) != kMountPrefixLength) continue;
        u32 k = 0;
        for (; k < kMountPrefixLength; k++)
            if (lo32(f_00305e64(u32(s32(s8(name[k]))), 0, 0, 0, sp)) !=
                lo32(f_00305e64(u32(s32(s8(path[k]))), 0, 0, 0, sp)))
                break;
        if (k == kMountPrefixLength) return true;
    }
    return false;
}
}  // namespace

// Binding set-up (environment, asset manager object).
GUEST_FN(f_00306bd0) {
    auto& b = g_binding;
    const u32 env = r0;
    b.env = env;
    jni::call(env, kGetJavaVM, gaddr(&b.vm), 0, 0, sp);
    const u32 stream = jni::call32(env, jni::FindClass, gaddr(kInputStream), 0, 0, sp);
    b.stream_read = jni::call32(env, jni::GetMethodID, stream, gaddr(kRead), gaddr(kReadSig), sp);
    b.stream_close = jni::call32(env, jni::GetMethodID, stream, gaddr(kClose), gaddr(kCloseSig), sp);
    b.stream_third = jni::call32(env, jni::GetMethodID, stream, gaddr(kAvailable), gaddr(kAvailableSig), sp);
    b.manager = jni::call32(env, jni::NewGlobalRef, r1, 0, 0, sp);
    const u32 manager = jni::call32(env, kGetObjectClass, b.manager, 0, 0, sp);
    b.manager_open = jni::call32(env, jni::GetMethodID, manager, gaddr(kOpen), gaddr(kOpenSig), sp);
    b.manager_open_fd = jni::call32(env, jni::GetMethodID, manager, gaddr(kOpenFd), gaddr(kOpenFdSig), sp);
    b.manager_third = jni::call32(env, jni::GetMethodID, manager, gaddr(kList), gaddr(kListSig), sp);
    const u32 descriptor = jni::call32(env, jni::FindClass, gaddr(kDescriptor), 0, 0, sp);
    b.descriptor_length =
        jni::call32(env, jni::GetMethodID, descriptor, gaddr(kGetLength), gaddr(kGetLengthSig), sp);
    const u32 array = jni::call32(env, kNewByteArray, kReadArraySize, 0, 0, sp);
    b.read_array = jni::call32(env, jni::NewGlobalRef, array, 0, 0, sp);
    return ret(0);
}

// Set-up (environment, ignored word, asset manager object).
GUEST_FN(f_00306de8) { return f_00306bd0(r0, r2, 0, 0, sp); }

// Release (environment): the global references of the asset manager and the read array.
GUEST_FN(f_00306ee0) {
    jni::call(r0, jni::DeleteGlobalRef, g_binding.manager, 0, 0, sp);
    jni::call(r0, jni::DeleteGlobalRef, g_binding.read_array, 0, 0, sp);
    return ret(0);
}

// Open asset (environment holder, name, address of a 64-bit length) -> stream reference or 0.
GUEST_FN(f_00306df0) {
    const u32 env = ref<EnvHolder>(r0).env;
    const auto& b = g_binding;
    const u32 name = jni::call32(env, jni::NewStringUTF, r1, 0, 0, sp);
    const u32 stream = jni::call32(env, jni::CallObjectMethod, b.manager, b.manager_open, name, sp);
    if (clear_exception(env, sp) || !stream) return ret(0);
    const u32 fd = jni::call32(env, jni::CallObjectMethod, b.manager, b.manager_open_fd, name, sp);
    s64 length = -1;
    if (!clear_exception(env, sp) && fd)
        length = s64(jni::call(env, kCallLongMethod, fd, b.descriptor_length, 0, sp));
    if (r2) ref<s64>(r2) = length;
    return ret(jni::call32(env, jni::NewGlobalRef, stream, 0, 0, sp));
}

// Read chunk (environment holder, stream, buffer, count) -> the stream's result.
GUEST_FN(f_0030618c) {
    const u32 env = ref<EnvHolder>(r0).env;
    const u32 array = g_binding.read_array;
    jni::call(env, kMonitorEnter, array, 0, 0, sp);
    const u32 n = r3 < kReadArraySize ? r3 : kReadArraySize;
    const s32 got =
        s32(jni::call32(env, kCallIntMethod, r1, g_binding.stream_read, array, StackArgs(sp, {0, n}).sp));
    if (got > 0) jni::call(env, kGetByteArrayRegion, array, 0, u32(got), StackArgs(sp, {r2}).sp);
    jni::call(env, kMonitorExit, array, 0, 0, sp);
    return ret(u32(got));
}

// Open (backend, path) -> handle or 0. The path must carry one of the backend's mount prefixes.
GUEST_FN(f_00307164) {
    char path[256];
    f_00307454(gaddr(path), r1, 0, 0, sp);
    // Unbound (no asset manager yet) or not under one of its mount prefixes: no such asset.
    if (!g_binding.vm || !has_mount_prefix(r0, path, sp)) return ret(0);
    const char* name = path + kMountPrefixLength;
    EnvHolder env;
    enter(env, sp);
    alignas(8) s64 length = -1;
    const u32 stream = lo32(f_00306df0(gaddr(&env), gaddr(name), gaddr(&length), 0, sp));
    u32 h = 0;
    if (stream) {
        h = fs_alloc(sizeof(AssetFileHandle), sp);
        if (h) {
            A(h) = AssetFileHandle{};
            copy_text(A(h).name, name, sizeof A(h).name);
            A(h).stream = stream;
            A(h).length = length;
        } else {
            close_stream(env.env, stream, sp);
        }
    }
    leave(env, sp);
    return ret(h);
}

// Read (backend, handle, buffer, count) -> bytes read.
GUEST_FN(f_00307030) {
    auto& f = A(r1);
    if (!f.stream) return ret(0);
    EnvHolder env;
    enter(env, sp);
    u32 total = 0;
    while (total < r3) {
        const s32 got = s32(lo32(f_0030618c(gaddr(&env), f.stream, r2 + total, r3 - total, sp)));
        if (got <= 0) break;
        total += u32(got);
    }
    leave(env, sp);
    f.position += s32(total);
    return ret(total);
}

// Seek (backend, handle, 64-bit position): only to the current position or back to the start.
GUEST_FN(f_003072e8) {
    auto& f = A(r1);
    const u64 pos = pair64(r2, r3);
    if (pos == u64(s64(f.position))) return ret64(pos);
    if (pos != 0) return ret(u32(-1), u32(-1));
    EnvHolder env;
    enter(env, sp);
    close_stream(env.env, f.stream, sp);
    alignas(8) s64 ignored = 0;
    f.stream = lo32(f_00306df0(gaddr(&env), gaddr(f.name), gaddr(&ignored), 0, sp));
    leave(env, sp);
    f.position = 0;
    if (!f.stream) return ret(u32(-1), u32(-1));
    return ret(0, 0);
}

// Size (backend, handle) -> the stored length.
GUEST_FN(f_003060dc) { return ret64(u64(A(r1).length)); }

// Close (backend, handle).
GUEST_FN(f_00306f1c) {
    EnvHolder env;
    enter(env, sp);
    close_stream(env.env, A(r1).stream, sp);
    leave(env, sp);
    fs_free(r1, sp);
    return ret(0);
}
