// The audio library's file system: the global context, path roots and device prefixes, the
// resolution of a path to its device, opening and releasing AudioFiles (through the search
// path for the default device), the wildcard matcher of directory listings, the layer's
// statics with their accessors, and the trivial operations its classes share.
#include <cstring>

#include "game/audio/streams/audio_files.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

using namespace audiofs;

namespace audiofs {
FileSystemContext g_context;
u32 g_file_allocator;
u32 g_list_allocator;
u32 g_observer;
u32 g_observer_word;
u32 g_read_hook;

u32 fs_alloc(u32 size, u32 sp) { return lo32(f_00304d30(size, 0, 0, 0, sp)); }
void fs_free(u32 block, u32 sp) { f_00304d80(block, 0, 0, 0, sp); }
void lock(u32 mutex, const TimeConstants& t, u32 sp) { f_0029453c(mutex, no_limit(t), 0, 0, sp); }
void unlock(u32 mutex, u32 sp) { f_0029425c(mutex, 0, 0, 0, sp); }
u32 first_mount_name(u32 device) {
    const u32 backend = device ? ref<IoDevice>(device).backend : 0;
    return backend ? lo32(f_00303fb4(backend, 0, 0, 0, 0)) : 0;
}

void copy_text(char* dst, const char* src, u32 size) {
    u32 n = 0;
    while (n + 1 < size && src[n]) {
        dst[n] = src[n];
        n++;
    }
    if (size) dst[n] = 0;
}
}  // namespace audiofs

namespace {
TimeConstants g_times = TIME_CONSTANTS_INIT;
TimeConstants g_times_b = TIME_CONSTANTS_INIT;

// Allocation tag of the file layer.
constexpr char kFileLayerTag[] = "AudioFileSystem";
// Joins a search-path prefix and a name.
constexpr char kSearchJoin[] = "%s%s";

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Appends to a 256-byte path buffer, cutting at 255 characters.
void append(char* out, const char* text) {
    u32 n = u32(std::strlen(out));
    while (*text && n < 255) out[n++] = *text++;
    out[n] = 0;
}

// The static observer object (vtable only) and a static listed object {vtable, list}.
u32 g_observer_object[1];
u32 g_listed_object[3];
}  // namespace

// Code addresses of the layer's small operations.
GUEST_TABLE(vt_audio_fs_code, f_00303f30, f_003034d8, f_00303f54);
GUEST_TABLE(vt_audio_observer, f_003034d8, f_003034d8);
GUEST_TABLE(vt_audio_listed, f_00305188, f_00305224);

namespace audiofs {
u32 code_return_one() { return vt_audio_fs_code[0]; }
u32 code_no_effect() { return vt_audio_fs_code[1]; }
u32 code_return_minus_one() { return vt_audio_fs_code[2]; }
}  // namespace audiofs

// ---- accessors of the layer's statics ----

GUEST_FN(f_00304d20) { return ret(gaddr(&g_context)); }

// Allocate (size): the layer allocator's aligned allocation, alignment 4.
GUEST_FN(f_00304d30) {
    if (!g_file_allocator) return ret(0);
    return ret(lo32(vcall(g_file_allocator, 3, r0, gaddr(kFileLayerTag), 0, StackArgs(sp, {4, 0}).sp)));
}

// Free (pointer).
GUEST_FN(f_00304d80) {
    if (g_file_allocator && r0) vcall(g_file_allocator, 4, r0, 0, 0, sp);
    return ret(0);
}

GUEST_FN(f_00304db0) {
    if (!g_observer) g_observer = gaddr(g_observer_object);
    return ret(g_observer);
}
GUEST_FN(f_00304dc0) { return ret(g_observer_word); }
GUEST_FN(f_00304dd4) { return ret(g_list_allocator); }
GUEST_FN(f_00304de8) {
    if (!g_read_hook) g_read_hook = code_return_one();
    return ret(g_read_hook);
}

// Static list destructor (object): unlinks and frees every element of the list at object +4.
GUEST_FN(f_003046ec) {
    const u32 allocator = lo32(f_00304dd4(0, 0, 0, 0, sp));
    if (!allocator) return ret(r0);
    const u32 sentinel = r0 + 4;
    while (load32(sentinel) && !list_empty(sentinel)) {
        const u32 e = load32(sentinel);
        list_unlink(e);
        vcall(allocator, 4, e, 0, 0, sp);
    }
    return ret(r0);
}

// ---- static objects built at load ----

// Stores the observer class's vtable into an object.
GUEST_FN(f_00305238) {
    store32(r0, gaddr(vt_audio_observer));
    return ret(r0);
}

GUEST_FN(f_00304e00) {
    g_times = TIME_CONSTANTS_INIT;
    f_00305238(gaddr(g_observer_object), 0, 0, 0, sp);
    imp___aeabi_atexit(gaddr(g_observer_object), code_no_effect(), 0, 0, sp);
    return ret(0);
}
GUEST_INIT(f_00304e00);

GUEST_FN(f_003051b8) {
    g_times_b = TIME_CONSTANTS_INIT;
    g_listed_object[0] = gaddr(vt_audio_listed);
    list_init(gaddr(&g_listed_object[1]));
    imp___aeabi_atexit(gaddr(g_listed_object), code_no_effect(), 0, 0, sp);
    return ret(0);
}
GUEST_INIT(f_003051b8);

// ---- paths ----

// Root length (path, length).
GUEST_FN(f_00305fc8) {
    const char* p = ptr<char>(r0);
    const u32 n = r1;
    if (n == 0) return ret(0);
    if (is_sep(p[0])) {
        if (n == 1 || !is_sep(p[1])) return ret(1);
        for (u32 i = 2; i < n; i++)
            if (is_sep(p[i])) {
                for (u32 j = i + 1; j < n; j++)
                    if (is_sep(p[j])) return ret(j);
                return ret(n);
            }
        return ret(n);
    }
    if (n != 1)
        for (u32 i = 0; i < n; i++)
            if (p[i] == ':') return ret(i + 1 + (i + 1 < n && is_sep(p[i + 1]) ? 1 : 0));
    return ret(0);
}

// Has root (path).
GUEST_FN(f_003060a8) {
    const u32 n = u32(std::strlen(ptr<char>(r0)));
    return ret(lo32(f_00305fc8(r0, n, 0, 0, sp)) != 0 ? 1 : 0);
}

// Device prefix (destination of 16 bytes, path): up to and including the first ':'.
GUEST_FN(f_00304ed4) {
    char* dst = ptr<char>(r0);
    const char* p = ptr<char>(r1);
    const char* colon = std::strchr(p, ':');
    if (!colon) {
        dst[0] = '/';
        dst[1] = 0;
        return ret(r0);
    }
    u32 n = u32(colon - p) + 1;
    if (n > 15) n = 15;
    std::memcpy(dst, p, n);
    dst[n] = 0;
    return ret(r0);
}

// Fold (character value): the case-folding table for 0..255, else the signed low byte.
GUEST_FN(f_00305e64) {
    const s32 c = s32(r0);
    if (c >= 0 && c <= 255) {
        const u32 table = ref<u32>(data_object("_tolower_tab_"));
        return ret(u32(s32(s8(ref<u16>(table + 2 * u32(c + 1))))));
    }
    return ret(u32(s32(s8(c))));
}

namespace {
s32 fold(u32 fn, char c, u32 sp) { return s32(lo32(call_ind(fn, u32(s32(s8(c))), 0, 0, 0, sp))); }
u32 fold_code();

// Case-insensitive equality of two texts through the fold table.
bool same_folded(const char* a, const char* b, u32 sp) {
    for (;; a++, b++) {
        if (fold(fold_code(), *a, sp) != fold(fold_code(), *b, sp)) return false;
        if (!*a) return true;
    }
}
}  // namespace

GUEST_TABLE(vt_audio_fold, f_00305e64);
namespace {
u32 fold_code() { return vt_audio_fold[0]; }
}  // namespace

// Match with a fold function (name, pattern, fold): no backtracking.
GUEST_FN(f_00305e90) {
    const char* n = ptr<char>(r0);
    const char* p = ptr<char>(r1);
    const u32 fn = r2;
    for (;;) {
        if (*p == '*') {
            while (*p == '*') p++;
            if (*n) {
                while (*p == '?') {
                    if (!*n) break;
                    n++;
                    p++;
                }
                if (*n) {
                    const s32 want = fold(fn, *p, sp);
                    while (*n && fold(fn, *n, sp) != want) n++;
                }
            }
            continue;
        }
        const s32 a = fold(fn, *n, sp), b = fold(fn, *p, sp);
        if (a == b) {
            if (!*n) return ret(1);
            n++;
            p++;
            continue;
        }
        if (*p == '?' && *n) {
            n++;
            p++;
            continue;
        }
        return ret(0);
    }
}

// Match (name, pattern) with the shared fold.
GUEST_FN(f_00305fb8) { return f_00305e90(r0, r1, fold_code(), 0, sp); }

// First mount name (backend).
GUEST_FN(f_00303fb4) {
    const auto& b = ref<Backend>(r0);
    if (!b.mount_first || b.mount_first == r0 + 4) return ret(0);
    return ret(ref<MountEntry>(b.mount_first).name);
}

namespace {
// The device whose backend has a mount name equal to `prefix` (letter case folded), or 0.
u32 device_by_prefix(const char* prefix, u32 sp) {
    FileSystemContext& c = g_context;
    const u32 sentinel = gaddr(&c.device_first);
    u32 found = 0;
    lock(gaddr(&c.device_lock), g_times, sp);
    for (u32 d = c.device_first; d && d != sentinel && !found; d = ref<IoDevice>(d).next) {
        const u32 backend = ref<IoDevice>(d).backend;
        if (!backend) continue;
        const auto& b = ref<Backend>(backend);
        for (u32 e = b.mount_first; e && e != backend + 4; e = ref<MountEntry>(e).next)
            if (same_folded(prefix, ptr<char>(ref<MountEntry>(e).name), sp)) {
                found = d;
                break;
            }
    }
    unlock(gaddr(&c.device_lock), sp);
    return found;
}

// The first device in list order with a mount name that is not the default one; the walk stops
// at a device without backend.
u32 first_named_device(u32 sp) {
    FileSystemContext& c = g_context;
    const u32 sentinel = gaddr(&c.device_first);
    u32 found = 0;
    lock(gaddr(&c.device_lock), g_times, sp);
    for (u32 d = c.device_first; d && d != sentinel; d = ref<IoDevice>(d).next) {
        const u32 backend = ref<IoDevice>(d).backend;
        if (!backend) break;
        if (d != c.default_device && lo32(f_00303fb4(backend, 0, 0, 0, sp))) {
            found = d;
            break;
        }
    }
    unlock(gaddr(&c.device_lock), sp);
    return found;
}
}  // namespace

// Resolve (path, output buffer or null) -> device.
GUEST_FN(f_00304424) {
    const char* path = ptr<char>(r0);
    const char* work = path;
    if (r1) {
        char* out = ptr<char>(r1);
        if (lo32(f_003060a8(r0, 0, 0, 0, sp))) {
            copy_text(out, path, 256);
        } else {
            char dir[256];
            copy_text(dir, g_context.cwd, sizeof dir);
            out[0] = 0;
            const char* rest = path;
            if (rest[0] == '.' && is_sep(rest[1])) rest += 2;
            if (is_sep(rest[0])) {
                if (char* colon = std::strchr(dir, ':')) colon[1] = 0;
                append(out, dir);
                append(out, rest);
            } else {
                append(out, dir);
                append(out, "/");
                append(out, rest);
            }
        }
        work = out;
    }
    if (const char* colon = std::strchr(work, ':')) {
        char prefix[16];
        u32 n = u32(colon - work) + 1;
        if (n > 15) n = 15;
        std::memcpy(prefix, work, n);
        prefix[n] = 0;
        return ret(device_by_prefix(prefix, sp));
    }
    if (is_sep(work[0]) || (work[0] == '.' && work[1] == '/')) return ret(first_named_device(sp));
    return ret(g_context.default_device);
}

// Release (file): closes the backend handle and clears the file's words.
GUEST_FN(f_00304e60) {
    auto& f = ref<AudioFile>(r0);
    if (f.handle) vcall(f.backend, slot::kClose, f.handle, 0, 0, sp);
    f.root = f.handle = f.device = f.backend = 0;
    return ret(r0);
}

// Size (file).
GUEST_FN(f_00305df8) { return ret64(ref<AudioFile>(r0).size); }

// Open (file object, name, mode, device).
GUEST_FN(f_00304f30) {
    auto& f = ref<AudioFile>(r0);
    const u32 device = r3;
    f = AudioFile{};
    f.device = device;
    f.backend = device ? ref<IoDevice>(device).backend : 0;
    const char* name = ptr<char>(r1);
    if (name[0] == '.' && is_sep(name[1])) name += 2;
    u32 root = 0, handle = 0, opened_by = device;
    FileSystemContext& c = g_context;
    if (device && device == c.default_device) {
        const u32 sentinel = gaddr(&c.search_first);
        lock(gaddr(&c.search_lock), g_times, sp);
        for (u32 e = c.search_first; e && e != sentinel; e = ref<SearchEntry>(e).next) {
            const auto& entry = ref<SearchEntry>(e);
            if (!entry.device || entry.device == c.default_device) continue;
            if (!ref<IoDevice>(entry.device).running) f_00304744(entry.device, 0, 0, 0, sp);
            char tried[256];
            if (is_sep(name[0]))
                copy_text(tried, name, sizeof tried);
            else
                std::snprintf(tried, sizeof tried, kSearchJoin, ptr<char>(entry.prefix), name);
            const u32 backend = ref<IoDevice>(entry.device).backend;
            root = 0;
            handle = lo32(vcall(backend, slot::kOpen, gaddr(tried), r2, gaddr(&root), sp));
            if (handle) {
                opened_by = entry.device;
                f.device = entry.device;
                f_00304ed4(gaddr(f.prefix), gaddr(tried), 0, 0, sp);
                break;
            }
        }
        unlock(gaddr(&c.search_lock), sp);
    } else if (device) {
        handle = lo32(vcall(f.backend, slot::kOpen, gaddr(name), r2, gaddr(&root), sp));
    }
    if (!handle) return ret(r0);
    f.handle = handle;
    f.backend = ref<IoDevice>(opened_by).backend;
    f.size = vcall(f.backend, slot::kSize, handle, 0, 0, sp);
    if (root) {
        f.root = root;
        f.device = ref<AudioFile>(root).device;
    } else {
        f.root = r0;
    }
    return ret(r0);
}

// ---- the layer's small shared operations ----

GUEST_FN(f_00303f30) { return ret(1); }
GUEST_FN(f_00304df8) { return ret(1); }
GUEST_FN(f_00303f54) { return ret(u32(-1)); }

// 0 in the first result word, the second unchanged.
GUEST_FN(f_00303f38) { return ret(0, r1); }
GUEST_FN(f_00303f40) { return ret(0, r1); }
GUEST_FN(f_00303f5c) { return ret(0, r1); }
GUEST_FN(f_00303f64) { return ret(0, r1); }
GUEST_FN(f_00303f6c) { return ret(0, r1); }
GUEST_FN(f_00303f74) { return ret(0, r1); }
GUEST_FN(f_00303f7c) { return ret(0, r1); }
GUEST_FN(f_00303f84) { return ret(0, r1); }
GUEST_FN(f_00303f8c) { return ret(0, r1); }
GUEST_FN(f_00303f94) { return ret(0, r1); }
GUEST_FN(f_00303f9c) { return ret(0, r1); }
GUEST_FN(f_00303fa4) { return ret(0, r1); }
GUEST_FN(f_00303fac) { return ret(0, r1); }
GUEST_FN(f_0030518c) { return ret(0, r1); }
GUEST_FN(f_00305198) { return ret(0, r1); }
GUEST_FN(f_003060d4) { return ret(0, r1); }
GUEST_FN(f_003060ec) { return ret(0, r1); }
GUEST_FN(f_003060f4) { return ret(0, r1); }
GUEST_FN(f_003060fc) { return ret(0, r1); }
GUEST_FN(f_00306104) { return ret(0, r1); }
GUEST_FN(f_0030610c) { return ret(0, r1); }
GUEST_FN(f_00306114) { return ret(0, r1); }
GUEST_FN(f_0030611c) { return ret(0, r1); }
GUEST_FN(f_00306124) { return ret(0, r1); }
GUEST_FN(f_0030612c) { return ret(0, r1); }

GUEST_FN(f_00303f48) { return ret(0, 0); }
GUEST_FN(f_003051a0) { return ret(0, 0); }
GUEST_FN(f_003051ac) { return ret(0, 0); }

// No effect: both result words unchanged.
GUEST_FN(f_003034d8) { return ret(r0, r1); }
GUEST_FN(f_00305188) { return ret(r0, r1); }
GUEST_FN(f_00305194) { return ret(r0, r1); }
GUEST_FN(f_00305250) { return ret(r0, r1); }
GUEST_FN(f_00305254) { return ret(r0, r1); }
GUEST_FN(f_003060cc) { return ret(r0, r1); }
GUEST_FN(f_003060d0) { return ret(r0, r1); }

// Deleting destructors: the object goes back to the game heap.
GUEST_FN(f_00305224) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00305358) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00306134) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00306148) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
