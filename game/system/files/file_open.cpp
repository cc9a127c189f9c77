// Opening a PlatformFile, its position and size on both backends, the Java asset calls they need
// (open an asset, skip bytes, count an asset's bytes) and the destruction of a handle. A path that
// begins with the asset prefix is an asset of the Java asset manager; any other path is a POSIX
// file. A POSIX open never waits: a named pipe, a device, a socket or a directory found at a path
// is refused (errno ENXIO, or EISDIR for a directory), so no thread blocks in an open of a file
// that is not a regular one.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/files/asset_bindings.h"
#include "game/system/files/file_jni.h"
#include "game/system/files/platform_file.h"
#include "game/system/jni/jni_scope.h"
#include "libc_files.h"
#include "protos.h"

namespace {
constexpr u32 O_WRONLY_ = 1, O_RDWR_ = 2, O_CREAT_ = 0x40, O_EXCL_ = 0x80, O_TRUNC_ = 0x200;
constexpr u32 O_NONBLOCK_ = 0x800;
constexpr u32 MODE_TYPE = 0170000, MODE_REGULAR = 0100000, MODE_DIRECTORY = 0040000;
constexpr s32 ERRNO_NXIO = 6, ERRNO_ISDIR = 21;
constexpr u32 FILE_MODE = 0666;
constexpr u32 SKIP_STEP = 0x40000;
// lseek's whence for the position types 0 (start), 1 (current) and 2 (end).
constexpr u32 kWhence[3] = {0, 1, 2};

PlatformFile& F(u32 f) { return ref<PlatformFile>(f); }
s32 guest_errno(u32 sp) { return ref<s32>(lo32(imp___errno(0, 0, 0, 0, sp))); }
void set_guest_errno(s32 value, u32 sp) { ref<s32>(lo32(imp___errno(0, 0, 0, 0, sp))) = value; }

// 0 when the open descriptor is a regular file, else the errno its open is refused with.
s32 refusal_of(s32 fd, u32 sp) {
    GuestStat st{};
    if (s32(lo32(imp_fstat(u32(fd), gaddr(&st), 0, 0, sp))) != 0) return guest_errno(sp);
    if ((st.mode & MODE_TYPE) == MODE_REGULAR) return 0;
    return (st.mode & MODE_TYPE) == MODE_DIRECTORY ? ERRNO_ISDIR : ERRNO_NXIO;
}
u32 asset_name(const PlatformFile& f) { return f.path.begin + ASSET_PREFIX_LENGTH; }

bool is_asset_path(const PlatformFile& f, u32 sp) {
    const u32 prefix_end = gaddr(ASSET_PREFIX) + ASSET_PREFIX_LENGTH;
    if (f.path.end - f.path.begin < ASSET_PREFIX_LENGTH) return false;
    return lo32(f_00271ac0(f.path.begin, f.path.end, prefix_end, 0, sp)) == f.path.begin;
}

u32 access_flags(u32 access) {
    if (access == 2) return O_WRONLY_;
    if (access == 3) return O_RDWR_;
    return 0;
}

// The open flags a creation disposition adds, and the disposition recorded for it.
struct Disposition {
    u32 flags;
    u32 recorded;
};
Disposition disposition_of(u32 disposition, u32 access) {
    switch (disposition) {
        case 1:
            return {O_CREAT_ | O_EXCL_, 1};
        case 2:
            return {O_CREAT_ | O_TRUNC_, 2};
        case 4:
            return {O_CREAT_, 4};
        case 5:
            return {O_TRUNC_, 5};
        case 6:
            if (access != 1 && (access & 2)) return {O_CREAT_, 4};
            return {0, 3};
        default:
            return {0, disposition};
    }
}

u32 open_asset(PlatformFile& f, u32 disposition, u32 sharing, u32 hints, u32 sp) {
    JniEnvScope scope;
    filejni::open_scope(scope, sp);
    alignas(8) u64 length = 0;
    const u32 stream = lo32(f_00272cec(gaddr(&scope), asset_name(f), gaddr(&length), 0, sp));
    f.stream = stream;
    f.length = lo32(length);
    f.position = 0;
    if (stream) {
        f.last_error = 0;
        f.creation = disposition;
        f.sharing = sharing;
        f.hints = hints;
        f.access = 1;
        filejni::close_scope(scope, sp);
        return 1;
    }
    filejni::close_scope(scope, sp);
    f.last_error = FILE_ERROR_ASSET;
    return 0;
}

u32 open_posix(PlatformFile& f, u32 access, u32 disposition, u32 sharing, u32 hints, u32 sp) {
    if (f.fd != -1) return 1;
    if (access == 0) return 0;
    const Disposition d = disposition_of(disposition, access);
    // Without waiting: an open of a named pipe would otherwise wait for its other end. Regular
    // files read and write the same with the flag.
    const u32 flags = access_flags(access) | d.flags | O_NONBLOCK_;
    f.fd = s32(lo32(imp_open(f.path.begin, flags, FILE_MODE, 0, sp)));
    if (f.fd == -1) {
        f.last_error = guest_errno(sp);
        return 0;
    }
    if (const s32 refused = refusal_of(f.fd, sp)) {
        imp_close(u32(f.fd), 0, 0, 0, sp);
        f.fd = -1;
        f.last_error = refused;
        set_guest_errno(refused, sp);
        return 0;
    }
    f.last_error = 0;
    f.access = access;
    f.creation = d.recorded;
    f.sharing = sharing;
    f.hints = hints;
    return 1;
}

u32 open_file(u32 file, u32 access, u32 disposition, u32 sharing, u32 hints, u32 sp) {
    auto& f = F(file);
    if (is_asset_path(f, sp)) {
        f.backend = BACKEND_JAVA;
        if (access != 1) {
            f.last_error = FILE_ERROR_ASSET;
            return 0;
        }
        return open_asset(f, disposition, sharing, hints, sp);
    }
    f.backend = BACKEND_POSIX;
    return open_posix(f, access, disposition, sharing, hints, sp);
}

u64 seek_asset(PlatformFile& f, s32 offset, u32 type, u32 sp) {
    s32 target = offset;
    if (type == 1) target = s32(f.position) + offset;
    if (type == 2) {
        if (f.length == u32(-1)) return ret(0);
        target = s32(f.length) + offset;
    }
    if (u32(target) == f.position) return ret(1);
    JniEnvScope scope;
    filejni::open_scope(scope, sp);
    const u32 s = gaddr(&scope);
    if (target <= s32(f.position)) {
        // Java input streams only move forward: reopen and skip from the start.
        f_00271420(s, f.stream, 0, 0, sp);
        alignas(8) u64 ignored = 0;
        f.stream = lo32(f_00272cec(s, asset_name(f), gaddr(&ignored), 0, sp));
        const u64 skipped = f_00272bcc(s, f.stream, u32(target), u32(target >> 31), sp);
        f.position = lo32(skipped);
    } else {
        const u64 skipped = f_00272bcc(s, f.stream, u32(target) - f.position, 0, sp);
        f.position += lo32(skipped);
    }
    filejni::close_scope(scope, sp);
    return ret(f.position == u32(target) ? 1 : 0);
}

u64 seek_posix(PlatformFile& f, u32 offset, u32 type, u32 sp) {
    if (f.fd == -1) return ret(0);
    const u32 whence = type == 1 || type == 2 ? kWhence[type] : kWhence[0];
    if (s32(lo32(imp_lseek(u32(f.fd), offset, whence, 0, sp))) == -1) {
        f.last_error = guest_errno(sp);
        return ret(0);
    }
    return ret(1);
}

u64 size_posix(PlatformFile& f, u32 sp) {
    if (f.fd == -1) return ret(u32(-1));
    const s32 position = s32(lo32(imp_lseek(u32(f.fd), 0, 1, 0, sp)));
    if (position >= 0) {
        const s32 end = s32(lo32(imp_lseek(u32(f.fd), 0, 2, 0, sp)));
        if (end >= 0) {
            imp_lseek(u32(f.fd), u32(position), 0, 0, sp);
            return ret(u32(end));
        }
    }
    f.last_error = guest_errno(sp);
    return ret(u32(-1));
}

// Destruction shared by the two destructor entries.
u64 destroy(u32 file, u32 sp) {
    auto& f = F(file);
    f.vtable = gaddr(vt_PlatformFile);
    f_00271624(file, 0, 0, 0, sp);
    auto& p = f.path;
    if (p.cap - p.begin > 1 && p.begin && p.begin != p.inline_ptr)
        vcall(p.allocator, ALLOC_SLOT_FREE, p.begin, p.cap - p.begin, 0, sp);
    return ret(file);
}
}  // namespace

// ---- Java asset calls (each runs inside the caller's JniEnvScope) ----

// Open an asset (scope, UTF-8 name, address of a 64-bit length): a global reference of a new
// input stream, or 0. The length is -1 when the asset manager cannot describe the asset.
GUEST_FN(f_00272cec) {
    const u32 env = ref<JniEnvScope>(r0).env;
    const auto& b = g_java_asset_bindings;
    const u32 name = jni::call32(env, jni::NewStringUTF, r1, 0, 0, sp);
    const u32 stream = jni::call32(env, jni::CallObjectMethod, b.asset_manager, b.manager_open, name, sp);
    if (filejni::clear_exception(env, sp)) return ret(0);
    const u32 descriptor =
        jni::call32(env, jni::CallObjectMethod, b.asset_manager, b.manager_open_fd, name, sp);
    if (filejni::clear_exception(env, sp))
        ref<u64>(r2) = ~u64(0);
    else
        ref<u64>(r2) = jni::call(env, filejni::CallLongMethod, descriptor, b.descriptor_length, 0, sp);
    return ret(jni::call32(env, jni::NewGlobalRef, stream, 0, 0, sp));
}

// Skip (scope, stream, 64-bit count in r2/r3): the bytes skipped, or -1 when the call threw.
GUEST_FN(f_00272bcc) {
    const u32 env = ref<JniEnvScope>(r0).env;
    const u64 n =
        filejni::call_long_with_long(env, r1, g_java_asset_bindings.stream_skip, pair64(r2, r3), sp);
    if (filejni::clear_exception(env, sp)) return ret64(~u64(0));
    return ret64(n);
}

// Count an asset's bytes (scope, UTF-8 name) by skipping through it: 64-bit, -1 when it cannot
// be opened.
GUEST_FN(f_0027627c) {
    const u32 env = ref<JniEnvScope>(r0).env;
    const auto& b = g_java_asset_bindings;
    const u32 name = jni::call32(env, jni::NewStringUTF, r1, 0, 0, sp);
    const u32 stream = jni::call32(env, jni::CallObjectMethod, b.asset_manager, b.manager_open, name, sp);
    if (filejni::clear_exception(env, sp)) return ret64(~u64(0));
    u64 total = 0;
    for (;;) {
        const s64 n = s64(filejni::call_long_with_long(env, stream, b.stream_skip, SKIP_STEP, sp));
        if (filejni::clear_exception(env, sp) || n <= 0) break;
        total += u64(n);
    }
    jni::call(env, jni::CallVoidMethod, stream, b.stream_close, 0, sp);
    return ret64(total);
}

// ---- existence checks ----

namespace {
constexpr u32 PATH_BUFFER = 1024;
constexpr u32 STAT_RECORD = 104;

// Existence of a non-empty UTF-8 path: an asset the asset manager can open, or anything stat
// describes.
u32 exists(u32 path, u32 sp) {
    if (lo32(imp_strstr(path, gaddr(ASSET_PREFIX), 0, 0, sp)) == path) {
        JniEnvScope scope;
        filejni::open_scope(scope, sp);
        const u32 found = lo32(f_002729d8(gaddr(&scope), path + ASSET_PREFIX_LENGTH, 0, 0, sp));
        filejni::close_scope(scope, sp);
        return found;
    }
    alignas(8) u8 record[STAT_RECORD];
    return lo32(imp_stat(path, gaddr(record), 0, 0, sp)) == 0 ? 1 : 0;
}
}  // namespace

// Existence by UTF-8 path (NUL-terminated text or 0): 1 when the file or asset exists.
GUEST_FN(f_00272a5c) {
    if (!r0 || !ref<char>(r0)) return ret(0);
    return ret(exists(r0, sp));
}

// Existence by UTF-16 path (NUL-terminated text or 0); a path of 1,024 UTF-8 bytes or more does
// not exist.
GUEST_FN(f_00272ae4) {
    if (!r0 || !ref<u16>(r0)) return ret(0);
    char utf8[PATH_BUFFER];
    if (lo32(f_0026d4e4(gaddr(utf8), PATH_BUFFER, r0, 0xFFFFFFFFu, sp)) >= PATH_BUFFER) return ret(0);
    return ret(exists(gaddr(utf8), sp));
}

// ---- the handle's open, seek and size ----

// Open (file, access, creation disposition, sharing, stack: usage hints): 1 when open.
GUEST_FN(f_00272ddc) { return ret(open_file(r0, r1, r2, r3, stack_arg(sp, 0), sp)); }

// Open without usage hints (file, access, creation disposition, sharing).
GUEST_FN(f_00273194) { return ret(open_file(r0, r1, r2, r3, 0, sp)); }

// Seek (file, signed offset, position type 0 start, 1 current, 2 end): 1 on success.
GUEST_FN(f_00273034) {
    auto& f = F(r0);
    if (f.backend == BACKEND_JAVA) return seek_asset(f, s32(r1), r2, sp);
    return seek_posix(f, r1, r2, sp);
}

// Size (file): bytes, -1 on failure. An asset whose length the asset manager could not give is
// counted once and the count kept.
GUEST_FN(f_002763ac) {
    auto& f = F(r0);
    if (f.backend != BACKEND_JAVA) return size_posix(f, sp);
    if (!f.stream) return ret(u32(-1));
    if (f.length != u32(-1)) return ret(f.length);
    JniEnvScope scope;
    filejni::open_scope(scope, sp);
    f.length = lo32(f_0027627c(gaddr(&scope), asset_name(f), 0, 0, sp));
    filejni::close_scope(scope, sp);
    return ret(f.length);
}

// Destructors of a complete PlatformFile (the object's own memory stays).
GUEST_FN(f_0027744c) { return destroy(r0, sp); }
GUEST_FN(f_002773e4) { return destroy(r0, sp); }
