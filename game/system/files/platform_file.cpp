// PlatformFile: the platform layer's file object and IoStream. An open handle reads and writes a
// POSIX descriptor, or reads a Java asset input stream in chunks through the one shared Java
// byte array whose monitor serialises all Java reads of the process.
#include "game/system/files/platform_file.h"

#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/files/asset_bindings.h"
#include "game/system/files/file_jni.h"
#include "game/system/jni/jni_scope.h"
#include "game/system/streams/io_stream.h"
#include "guest_data.h"
#include "libc_files.h"
#include "protos.h"

GUEST_TABLE(vt_PlatformFile, f_0027744c, f_002774b4, f_0026c37c, f_0026c390, f_0026c370, f_0026c3c4,
            f_0026c3cc, f_00271624, f_002763ac, f_00271854, f_00271794, f_00273034, f_0026c3d4, f_002716f8,
            f_002716b4, f_002716d0, f_0026d72c, f_00279860, f_0027b170, f_002798a8, f_00272ddc);

namespace {
PlatformFile& F(u32 f) { return ref<PlatformFile>(f); }
bool is_java(const PlatformFile& f) { return f.backend == BACKEND_JAVA; }
s32 guest_errno(u32 sp) { return ref<s32>(lo32(imp___errno(0, 0, 0, 0, sp))); }
}  // namespace

s64 platform_file_length(u32 file, u32 sp) {
    const PlatformFile& f = F(file);
    if (is_java(f)) return f.stream && f.length != u32(-1) ? s64(f.length) : -1;
    if (f.fd == -1) return -1;
    GuestStat st{};
    if (s32(lo32(imp_fstat(u32(f.fd), gaddr(&st), 0, 0, sp))) != 0) return -1;
    return st.size;
}

// ---- the small IoStream operations ----

GUEST_FN(f_0026c370) { return ret(TYPE_ID_PLATFORM_FILE); }
GUEST_FN(f_0026c37c) { return ret(u32(++F(r0).count)); }

GUEST_FN(f_0026c390) {
    auto& f = F(r0);
    if (f.count > 1) return ret(u32(--f.count));
    vcall(r0, io_slot::DELETING_DESTRUCTOR, 0, 0, 0, sp);
    return ret(0);
}

GUEST_FN(f_0026c3c4) { return ret(F(r0).access); }
GUEST_FN(f_0026c3cc) { return ret(u32(F(r0).last_error)); }

// Remaining: the negated position from the end, or -1 when that is unknown.
GUEST_FN(f_0026c3d4) {
    const s32 t = s32(lo32(vcall(r0, io_slot::TELL, 2, 0, 0, sp)));
    return ret(t == -1 ? u32(-1) : u32(-t));
}

// ---- Java side ----

// One Java chunk read (scope, input stream, destination, count): the Java read's answer.
GUEST_FN(f_002714c4) {
    const u32 env = ref<JniEnvScope>(r0).env;
    const u32 buffer = g_java_asset_bindings.read_buffer;
    jni::call(env, filejni::MonitorEnter, buffer, 0, 0, sp);
    const u32 n = r3 < JAVA_READ_CHUNK ? r3 : JAVA_READ_CHUNK;
    const s32 got = s32(jni::call32(env, filejni::CallIntMethod, r1, g_java_asset_bindings.stream_read,
                                    buffer, StackArgs(sp, {0, n}).sp));
    if (got > 0) jni::call(env, filejni::GetByteArrayRegion, buffer, 0, u32(got), StackArgs(sp, {r2}).sp);
    jni::call(env, filejni::MonitorExit, buffer, 0, 0, sp);
    return ret(u32(got));
}

// Closing a Java stream (scope, global reference).
GUEST_FN(f_00271420) {
    const u32 env = ref<JniEnvScope>(r0).env;
    jni::call(env, jni::CallVoidMethod, r1, g_java_asset_bindings.stream_close, 0, sp);
    jni::call(env, jni::DeleteGlobalRef, r1, 0, 0, sp);
    return ret(0);
}

// Asset check (scope, UTF-8 asset name): 1 when the asset manager can open the asset. The Java
// exception of a missing asset is cleared.
GUEST_FN(f_002729d8) {
    const u32 env = ref<JniEnvScope>(r0).env;
    const auto& b = g_java_asset_bindings;
    const u32 name = jni::call32(env, jni::NewStringUTF, r1, 0, 0, sp);
    const u32 stream = jni::call32(env, jni::CallObjectMethod, b.asset_manager, b.manager_open, name, sp);
    if (filejni::clear_exception(env, sp)) return ret(0);
    jni::call(env, jni::CallVoidMethod, stream, b.stream_close, 0, sp);
    return ret(1);
}

// Asset prefix search (text begin, text end, end of the prefix): where the prefix first occurs in
// the text, or the text end.
GUEST_FN(f_00271ac0) {
    const u32 prefix = gaddr(ASSET_PREFIX), length = r2 - prefix;
    if (length == 0) return ret(r0);
    for (u32 p = r0; p < r1; p++) {
        if (ref<char>(p) != ASSET_PREFIX[0]) continue;
        if (length == 1) return ret(p);
        if (r1 - p < length) return ret(r1);
        if (std::memcmp(ptr<void>(p + 1), ASSET_PREFIX + 1, length - 1) == 0) return ret(p);
    }
    return ret(r1);
}

// ---- the handle's operations ----

// Read (file, destination, count): the bytes read; -1 on a closed POSIX handle.
GUEST_FN(f_002716f8) {
    auto& f = F(r0);
    if (!is_java(f)) {
        if (f.fd == -1) return ret(u32(-1));
        return ret(lo32(imp_read(u32(f.fd), r1, r2, 0, sp)));
    }
    JniEnvScope scope;
    filejni::open_scope(scope, sp);
    u32 total = 0;
    for (;;) {
        const s32 got = s32(lo32(f_002714c4(gaddr(&scope), f.stream, r1 + total, r2 - total, sp)));
        if (got == -1) break;
        total += u32(got);
        if (got == 0 || total >= r2) break;
    }
    f.position += total;
    filejni::close_scope(scope, sp);
    return ret(total);
}

// Write (file, data, count): 1 when every byte was written. A short write goes on with the rest;
// a write that fails or makes no progress answers 0. Java handles cannot be written.
GUEST_FN(f_002716d0) {
    const auto& f = F(r0);
    if (f.fd == -1) return ret(0);
    u32 done = 0;
    while (done < r2) {
        const s32 n = s32(lo32(imp_write(u32(f.fd), r1 + done, r2 - done, 0, sp)));
        if (n <= 0) return ret(0);
        done += u32(n);
    }
    return ret(1);
}

// Flush (file): 1.
GUEST_FN(f_002716b4) {
    if (F(r0).fd != -1) imp_fsync(u32(F(r0).fd), 0, 0, 0, sp);
    return ret(1);
}

// Set end of file (file, length): 1 on success; the error number is kept on failure.
GUEST_FN(f_00271854) {
    auto& f = F(r0);
    if (f.fd == -1) return ret(0);
    if (lo32(imp_ftruncate(u32(f.fd), r1, 0, 0, sp)) == 0) return ret(1);
    f.last_error = guest_errno(sp);
    return ret(0);
}

// Position query (file, origin 0 start, 1 current, 2 end).
GUEST_FN(f_00271794) {
    const auto& f = F(r0);
    if (is_java(f)) {
        if (!f.stream) return ret(0);
        if (r1 == 0) return ret(f.position);
        const u32 size = lo32(vcall(r0, io_slot::SIZE, 0, 0, 0, sp));
        return ret(size == u32(-1) ? 0 : f.position - size);
    }
    if (r1 == 0) return ret(lo32(imp_lseek(u32(f.fd), 0, 1, 0, sp)));
    if (r1 != 2) return ret(0);
    const u32 p = lo32(imp_lseek(u32(f.fd), 0, 1, 0, sp));
    if (p == u32(-1)) return ret(p);
    const u32 size = lo32(vcall(r0, io_slot::SIZE, 0, 0, 0, sp));
    return ret(size == u32(-1) ? p : p - size);
}

// Close (file): 1. A Java handle keeps its length, position and error words.
GUEST_FN(f_00271624) {
    auto& f = F(r0);
    if (is_java(f)) {
        if (f.stream) {
            JniEnvScope scope;
            filejni::open_scope(scope, sp);
            f_00271420(gaddr(&scope), f.stream, 0, 0, sp);
            f.stream = 0;
            filejni::close_scope(scope, sp);
        }
        return ret(1);
    }
    if (f.fd != -1) imp_close(u32(f.fd), 0, 0, 0, sp);
    f.last_error = FILE_ERROR_CLOSED;
    f.fd = -1;
    f.hints = f.access = f.creation = f.sharing = 0;
    return ret(1);
}

// Path as UTF-16 (file, destination, capacity in units): the units the path needs.
GUEST_FN(f_0026d72c) {
    const auto& p = F(r0).path;
    return f_0026d5fc(r1, r2, p.begin, p.end - p.begin, sp);
}

// Deleting destructor: closes, frees a heap path buffer, frees the object (global new).
GUEST_FN(f_002774b4) {
    f_0027744c(r0, 0, 0, 0, sp);
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}
