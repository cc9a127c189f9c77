// The POSIX backend of the audio file layer: files through the C library's descriptor calls,
// opened by a mode word's access and disposition, read and written with recovery through the
// installable error handler, directory listings through the layer's wildcard filter. Every
// operation is a slot of the backend's vtable and takes the backend as its first argument.
#include <cstring>

#include "game/audio/streams/audio_files.h"
#include "guest_data.h"
#include "protos.h"

using namespace audiofs;

namespace {
TimeConstants g_times = TIME_CONSTANTS_INIT;

constexpr u32 kCreationMode = 0744;
constexpr u32 kDirectoryMode = 0755;
// Bionic open flags.
constexpr u32 kRdwr = 2, kCreat = 0x40, kExcl = 0x80, kTrunc = 0x200;
// Errors reported to the handler for refused opens.
constexpr u32 kENOENT = 2, kEACCES = 13;
// Pause between write retries.
constexpr TimeValue kWritePause = {0, 10000000};

// Guest stat record fields.
constexpr u32 kStatSize = 128;
constexpr u32 kStMode = 16, kStSize = 48, kStAtime = 72, kStMtime = 80, kStCtime = 88;
// Name field of the guest's directory entry.
constexpr u32 kDirentName = 19;

constexpr char kEntryPath[] = "%s/%s";
constexpr char kEntryName[] = "%s";

struct PosixFileHandle {
    s32 fd;          // +0
    u32 zero4;       // +4
    char path[256];  // +8
    u32 flags;       // +264
    u32 mode;        // +268
    s32 position;    // +272
    u32 zero276;     // +276
};
static_assert(offsetof(PosixFileHandle, flags) == 264 && sizeof(PosixFileHandle) == 280);

struct DirHandle {
    s32 minus_one;   // +0
    u32 stream;      // +4 the C library's DIR
    char area[268];  // +8 directory path, then the filter text
    u32 filter;      // +276
};
static_assert(offsetof(DirHandle, filter) == 276 && sizeof(DirHandle) == 280);
constexpr u32 kDirArea = 256;

struct DirEntryInfo {
    u32 attributes;  // +0
    u32 pad4;
    u32 ctime[2];    // +8
    u32 atime[2];    // +16
    u32 mtime[2];    // +24
    u32 size[2];     // +32
    char name[256];  // +40 (terminator at +295)
};
static_assert(offsetof(DirEntryInfo, name) == 40 && sizeof(DirEntryInfo) == 296);

PosixFileHandle& H(u32 h) { return ref<PosixFileHandle>(h); }
s32 guest_errno(u32 sp) { return ref<s32>(lo32(imp___errno(0, 0, 0, 0, sp))); }

// The error handler's answer (errno, operation, backend, path): non-zero asks for a retry.
bool ask(s32 error, u32 op, u32 backend, u32 path, u32 sp) {
    if (!g_context.error_handler) return false;
    return lo32(call_ind(g_context.error_handler, u32(error), op, backend, path, sp)) != 0;
}

void normalise(char* dst, const char* src) { f_00307454(gaddr(dst), gaddr(src), 0, 0, 0); }
}  // namespace

// Normalise (destination, source or null): backslashes become slashes; at most 255 characters.
GUEST_FN(f_00307454) {
    char* d = ptr<char>(r0);
    const char* s = r1 ? ptr<char>(r1) : d;
    u32 n = 0;
    for (; s[n] && n < 255; n++) d[n] = s[n] == '\\' ? '/' : s[n];
    d[n] = 0;
    return ret(r0);
}

// Open (backend, path, mode) -> handle or 0.
GUEST_FN(f_0030698c) {
    char path[256];
    normalise(path, ptr<char>(r1));
    const bool rw = r2 & kModeReadWrite;
    const u32 disposition = r2 & kDispositionMask;
    u32 flags;
    if (rw) {
        constexpr u32 kRw[4] = {kRdwr, kRdwr | kCreat | kExcl, kRdwr | kTrunc, kRdwr | kCreat | kTrunc};
        flags = kRw[disposition / 2];
        if (disposition == 4) {
            u8 st[kStatSize];
            if (sres(imp_stat(gaddr(path), gaddr(st), 0, 0, sp)) != 0) {
                ask(kENOENT, kOpOpen, r0, gaddr(path), sp);
                return ret(0);
            }
        }
    } else {
        if (disposition == 4) {
            ask(kEACCES, kOpOpen, r0, gaddr(path), sp);
            return ret(0);
        }
        constexpr u32 kRo[4] = {0, kCreat | kExcl, 0, kCreat | kTrunc};
        flags = kRo[disposition / 2];
    }
    const s32 fd = sres(imp_open(gaddr(path), flags, kCreationMode, 0, sp));
    if (fd < 0) {
        ask(guest_errno(sp), kOpOpen, r0, gaddr(path), sp);
        return ret(0);
    }
    const u32 h = fs_alloc(sizeof(PosixFileHandle), sp);
    if (!h) {
        imp_close(u32(fd), 0, 0, 0, sp);
        return ret(0);
    }
    auto& f = H(h);
    f = PosixFileHandle{};
    f.fd = fd;
    copy_text(f.path, path, sizeof f.path);
    f.flags = flags;
    f.mode = kCreationMode;
    return ret(h);
}

// Read (backend, handle, buffer, length) -> bytes read.
GUEST_FN(f_00306838) {
    auto& f = H(r1);
    if (f.fd == -1) return ret(0);
    const u32 hook = lo32(f_00304de8(0, 0, 0, 0, sp));
    bool recovered = false;
    s32 got = 0;
    for (;;) {
        got = 0;
        if (lo32(call_ind(hook, r0, gaddr(f.path), recovered ? 0 : r2, 0, sp))) {
            got = sres(imp_read(u32(f.fd), r2, r3, 0, sp));
            if (got >= 0) break;
        }
        // Recovery: a fresh descriptor at the stored position, as long as the handler asks.
        const s32 error = guest_errno(sp);
        imp_close(u32(f.fd), 0, 0, 0, sp);
        f.fd = -1;
        bool retry = ask(error, kOpRead, r0, gaddr(f.path), sp);
        while (retry) {
            const s32 fd = sres(imp_open(gaddr(f.path), f.flags, f.mode, 0, sp));
            if (fd < 0) {
                retry = ask(guest_errno(sp), kOpRead, r0, gaddr(f.path), sp);
                continue;
            }
            f.fd = fd;
            if (sres(imp_lseek(u32(fd), u32(f.position), 0, 0, sp)) >= 0) break;
            imp_close(u32(fd), 0, 0, 0, sp);
            f.fd = -1;
            retry = ask(guest_errno(sp), kOpRead, r0, gaddr(f.path), sp);
        }
        if (!retry) {
            ask(-1, kOpRead, r0, gaddr(f.path), sp);
            return ret(u32(got));
        }
        recovered = true;
    }
    if (recovered) ask(0, kOpRead, r0, gaddr(f.path), sp);
    f.position += got;
    return ret(u32(got));
}

// Write (backend, handle, data, length) -> bytes written, 0 when the handler gives up.
GUEST_FN(f_00306774) {
    auto& f = H(r1);
    s32 n;
    for (;;) {
        n = sres(imp_write(u32(f.fd), r2, r3, 0, sp));
        if (n >= 0) break;
        if (!ask(guest_errno(sp), kOpWrite, r0, gaddr(f.path), sp)) return ret(0);
        f_0029447c(gaddr(&kWritePause), 0, 0, 0, sp);
    }
    f.position += n;
    return ret(u32(n));
}

// Seek (backend, handle, 64-bit position) -> the position asked.
GUEST_FN(f_003066e8) {
    auto& f = H(r1);
    const u64 pos = pair64(r2, r3);
    if (pos != u64(s64(f.position)) && f.fd != -1) {
        imp_lseek(u32(f.fd), r2, 0, 0, sp);
        const s64 old = f.position;
        u32 rec[6] = {u32(f.fd), 0, lo32(u64(old)), hi32(u64(old)), r2, r3};
        f_0030536c(8, lo32(f_00303fb4(r0, 0, 0, 0, sp)), gaddr(rec), 0, sp);
        f.position = s32(r2);
    }
    return ret64(pos);
}

// Size (backend, handle) -> the 64-bit size, 0 on failure.
GUEST_FN(f_003066b4) {
    u8 st[kStatSize] = {};
    if (sres(imp_fstat(u32(H(r1).fd), gaddr(st), 0, 0, sp)) != 0) return ret(0, 0);
    return ret64(pair64(load32(gaddr(st) + kStSize), load32(gaddr(st) + kStSize + 4)));
}

// Truncate (backend, handle, length) -> 1, or 0 on failure.
GUEST_FN(f_00306658) {
    auto& f = H(r1);
    if (f.fd == -1 || sres(imp_ftruncate(u32(f.fd), r2, 0, 0, sp)) != 0) return ret(0);
    if (f.position > s32(r2)) {
        imp_lseek(u32(f.fd), r2, 0, 0, sp);
        f.position = s32(r2);
    }
    return ret(1);
}

// Close (backend, handle).
GUEST_FN(f_00306814) {
    if (H(r1).fd >= 0) imp_close(u32(H(r1).fd), 0, 0, 0, sp);
    fs_free(r1, sp);
    return ret(0);
}

// Name (backend, handle, destination, size) -> 1.
GUEST_FN(f_0030615c) {
    if (r3) copy_text(ptr<char>(r2), H(r1).path, r3);
    return ret(1);
}

// Open directory (backend, pattern path, entry record) -> handle or 0.
GUEST_FN(f_003064a4) {
    if (!r2) return ret(0);
    char pattern[256];
    normalise(pattern, ptr<char>(r1));
    const char* slash = std::strrchr(pattern, '/');
    const u32 len = u32(std::strlen(pattern));
    u32 dir_len = len, filter_at = 0;
    if (slash && slash != pattern) {
        dir_len = u32(slash - pattern);
        filter_at = dir_len + 1;
    }
    const u32 filter_len = len - filter_at;
    // The directory path and the filter share one 256-byte area.
    if (dir_len + 1 + filter_len + 1 > kDirArea) return ret(0);
    char area[kDirArea] = {};
    std::memcpy(area, pattern, dir_len);
    std::memcpy(area + dir_len + 1, pattern + filter_at, filter_len);
    const u32 stream = lo32(imp_opendir(gaddr(area), 0, 0, 0, sp));
    if (!stream) return ret(0);
    const u32 h = fs_alloc(sizeof(DirHandle), sp);
    if (!h) {
        imp_closedir(stream, 0, 0, 0, sp);
        return ret(0);
    }
    auto& d = ref<DirHandle>(h);
    d = DirHandle{};
    d.minus_one = -1;
    d.stream = stream;
    std::memcpy(d.area, area, kDirArea);
    d.filter = gaddr(d.area + dir_len + 1);
    if (!lo32(vcall(r0, slot::kNextEntry, h, r2, 0, sp))) {
        imp_closedir(stream, 0, 0, 0, sp);
        fs_free(h, sp);
        return ret(0);
    }
    return ret(h);
}

// Next entry (backend, handle, entry record) -> 1 with the record filled, or 0.
GUEST_FN(f_0030635c) {
    if (!r2) return ret(0);
    auto& d = ref<DirHandle>(r1);
    for (;;) {
        const u32 e = lo32(imp_readdir(d.stream, 0, 0, 0, sp));
        if (!e) return ret(0);
        const char* name = ptr<char>(e + kDirentName);
        if (!lo32(f_00305fb8(gaddr(name), d.filter, 0, 0, sp))) continue;
        char full[256];
        const char* dir = d.area;
        // An entry whose full path does not fit is passed over.
        if (std::snprintf(full, sizeof full, kEntryPath, dir, name) >= int(sizeof full)) continue;
        auto& info = ref<DirEntryInfo>(r2);
        std::snprintf(info.name, 256, kEntryName, name);
        u8 st[kStatSize] = {};
        imp_stat(gaddr(full), gaddr(st), 0, 0, sp);
        const u32 base = gaddr(st);
        const u32 mode = load32(base + kStMode);
        info.ctime[0] = load32(base + kStCtime), info.ctime[1] = 0;
        info.atime[0] = load32(base + kStAtime), info.atime[1] = 0;
        info.mtime[0] = load32(base + kStMtime), info.mtime[1] = 0;
        info.size[0] = load32(base + kStSize), info.size[1] = load32(base + kStSize + 4);
        info.attributes = ((mode & 0200) ? 0 : 1) | ((mode & 0170000) == 0040000 ? 2 : 0);
        return ret(1);
    }
}

// Close directory (backend, handle) -> 1 when closedir succeeded.
GUEST_FN(f_00306240) {
    const bool ok = sres(imp_closedir(ref<DirHandle>(r1).stream, 0, 0, 0, sp)) == 0;
    fs_free(r1, sp);
    return ret(ok ? 1 : 0);
}

// Make directory (backend, path).
GUEST_FN(f_00306308) {
    char path[256];
    normalise(path, ptr<char>(r1));
    return ret(sres(imp_mkdir(gaddr(path), kDirectoryMode, 0, 0, sp)) == 0 ? 1 : 0);
}

// Remove (backend, path): two slots with the same effect.
GUEST_FN(f_003062b4) {
    char path[256];
    normalise(path, ptr<char>(r1));
    return ret(sres(imp_remove(gaddr(path), 0, 0, 0, sp)) == 0 ? 1 : 0);
}
GUEST_FN(f_00306268) { return f_003062b4(r0, r1, r2, r3, sp); }

// Rename (backend, old path, new path).
GUEST_FN(f_003065f0) {
    char from[256], to[256];
    normalise(from, ptr<char>(r1));
    normalise(to, ptr<char>(r2));
    return ret(sres(imp_rename(gaddr(from), gaddr(to), 0, 0, sp)) == 0 ? 1 : 0);
}

// ---- the two backend objects of the layer ----

// Slots: 0 destructor, 1 deleting destructor, 2 start, 3 stop, 4 open, 5 close, 6 read, 7 write,
// 8 seek, 9 size, 10 truncate, 11 physical offset, 12 transfer limit, 13 name, 14 open directory,
// 15-17 pending reads (none), 18 close directory, 19 next entry, 20 make directory, 21 and 22
// remove, 23 rename.
GUEST_TABLE(vt_audio_posix_backend, f_003060cc, f_00306134, f_003060d0, f_003060d4, f_0030698c, f_00306814,
            f_00306838, f_00306774, f_003066e8, f_003066b4, f_00306658, f_003051a0, f_00303f54, f_0030615c,
            f_003064a4, f_003060ec, f_003060f4, f_003060fc, f_00306240, f_0030635c, f_00306308, f_003062b4,
            f_00306268, f_003065f0);
GUEST_TABLE(vt_audio_asset_backend, f_003060cc, f_00306148, f_003060d0, f_003060d4, f_00307164, f_00306f1c,
            f_00307030, f_00306124, f_003072e8, f_003060dc, f_0030612c, f_003051ac, f_00303f54, f_00303f38,
            f_00303f40, f_00306104, f_0030610c, f_00306114, f_00303f5c, f_0030611c, f_00303f64, f_00303f6c,
            f_00303f74, f_00303f7c);
GUEST_TABLE(vt_audio_backend_code, f_003046ec);

namespace audiofs {
Backend g_posix_backend;
Backend g_asset_backend;
}  // namespace audiofs

// Builds both backend objects at load: {vtable, empty mount-name list}, destroyed at exit.
GUEST_FN(f_00306b2c) {
    g_times = TIME_CONSTANTS_INIT;
    g_posix_backend.vtable = gaddr(vt_audio_posix_backend);
    list_init(gaddr(&g_posix_backend.mount_first));
    imp___aeabi_atexit(gaddr(&g_posix_backend), vt_audio_backend_code[0], 0, 0, sp);
    g_asset_backend.vtable = gaddr(vt_audio_asset_backend);
    list_init(gaddr(&g_asset_backend.mount_first));
    imp___aeabi_atexit(gaddr(&g_asset_backend), vt_audio_backend_code[0], 0, 0, sp);
    return ret(0);
}
GUEST_INIT(f_00306b2c);
