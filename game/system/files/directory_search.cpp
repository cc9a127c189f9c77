// Reading a directory one entry at a time through a search record: a POSIX directory, or an asset
// directory that the Java asset manager lists (a listed name without a '.' is a directory when
// the asset manager lists something under it).
// Also here: the entry node and entry list operations of directory listings, and the file size
// and file times by path that fill each entry.
#include <cstring>
#include <string>

#include "game/system/files/directory_types.h"
#include "game/system/files/file_jni.h"
#include "libc_files.h"
#include "protos.h"

namespace {

constexpr u32 PATH_BUFFER = 1024;  // bytes of a UTF-8 path handed to the C library
constexpr u32 MAX_UNITS = 1023;    // units of a name, path or pattern in the record
constexpr u32 DT_DIRECTORY = 4;    // dirent type of a directory
constexpr u32 NODE_SIZE = sizeof(DirEntryNode);
constexpr u32 TIME_STATUS_CHANGE = 1, TIME_MODIFICATION = 2, TIME_ACCESS = 4;

// JNIEnv functions of the asset listing.
constexpr u32 GetStringLength = 164;
constexpr u32 GetStringChars = 165;
constexpr u32 ReleaseStringChars = 166;
constexpr u32 GetArrayLength = 171;
constexpr u32 GetObjectArrayElement = 173;

const char16_t kAnyName[] = u"*";
const char kRecordAllocationName[] = "DirSearch";

u32 wide_length(u32 text) {
    u32 n = 0;
    while (ref<u16>(text + 2 * n)) n++;
    return n;
}

// Copies at most `max` units of a NUL-terminated text and terminates.
u32 copy_cut(u16* dst, u32 src, u32 max) {
    u32 n = 0;
    for (; n < max && ref<u16>(src + 2 * n); n++) dst[n] = ref<u16>(src + 2 * n);
    dst[n] = 0;
    return n;
}

// Appends '/' to a text in a buffer of DIR_TEXT_UNITS units unless it ends with one or is full.
void append_separator(u16* text) {
    const u32 n = wide_length(gaddr(text));
    if ((n && text[n - 1] == u'/') || n + 2 > DIR_TEXT_UNITS) return;
    text[n] = u'/';
    text[n + 1] = 0;
}

bool is_asset_path(const char* utf8) { return std::strncmp(utf8, ASSET_PREFIX, ASSET_PREFIX_LENGTH) == 0; }

u32 listing_marker() { return gaddr(&g_java_asset_bindings) + sizeof(JavaAssetBindings); }
u32 system_allocator(u32 sp) { return lo32(f_00271914(0, 0, 0, 0, sp)); }

// True when the name passes the pattern: no pattern or an empty one accepts every name.
bool accepts(u32 pattern, u32 name, u32 sp) {
    if (!pattern || !ref<u16>(pattern)) return true;
    return lo32(f_0026d748(pattern, name, 0, 0, sp)) != 0;
}

bool is_dot_name(const char* name) { return !std::strcmp(name, ".") || !std::strcmp(name, ".."); }

// The caller's record, or a new one that find close frees; 0 when allocation fails.
DirSearch* take_record(u32 record, u32 sp) {
    if (record) {
        std::memset(ptr<void>(record), 0, sizeof(DirSearch));
        return ptr<DirSearch>(record);
    }
    const u32 fresh = lo32(f_00271a04(system_allocator(sp), 0, 0, 0, sp));
    if (fresh) ptr<DirSearch>(fresh)->allocated = 1;
    return ptr<DirSearch>(fresh);
}

void free_record(DirSearch& r, u32 sp) {
    if (r.allocated) vcall(system_allocator(sp), ALLOC_SLOT_FREE, gaddr(&r), 0, 0, sp);
}

// Directory path (with its '/') and pattern ("*" when none) into a fresh record.
void set_path_and_pattern(DirSearch& r, u32 path, u32 pattern) {
    copy_cut(r.dir, path, MAX_UNITS);
    append_separator(r.dir);
    copy_cut(r.pattern, pattern ? pattern : gaddr(kAnyName), MAX_UNITS);
}

// Fills the record from a POSIX entry already converted into `name`: directory flag and '/',
// times and size of the full path.
void fill_posix_entry(DirSearch& r, const u16* name, u8 type, u32 sp) {
    copy_cut(r.name, gaddr(name), MAX_UNITS);
    r.is_dir = type == DT_DIRECTORY;
    if (r.is_dir) append_separator(r.name);
    u16 full[DIR_TEXT_UNITS];
    const u32 n = copy_cut(full, gaddr(r.dir), MAX_UNITS);
    copy_cut(full + n, gaddr(r.name), MAX_UNITS - n);
    r.ctime = lo32(f_00271578(gaddr(full), TIME_STATUS_CHANGE, 0, 0, sp));
    r.mtime = lo32(f_00271578(gaddr(full), TIME_MODIFICATION, 0, 0, sp));
    r.size_lo = lo32(f_0027a674(gaddr(full), 0, 0, 0, sp));
    r.size_hi = 0;
}

// Reads POSIX entries until one passes; its UTF-16 name lands in `name`. False at the end of the
// directory or on a read error.
bool read_posix(u32 dir, u32 pattern, bool skip_dots, u16* name, u8& type, u32 sp) {
    for (;;) {
        alignas(8) GuestDirent entry;
        u32 result = 0;
        if (lo32(imp_readdir_r(dir, gaddr(&entry), gaddr(&result), 0, sp)) != 0 || !result) return false;
        if (skip_dots && is_dot_name(entry.d_name)) continue;
        f_0026d5fc(gaddr(name), DIR_TEXT_UNITS, gaddr(entry.d_name), 0xFFFFFFFFu, sp);
        if (!accepts(pattern, gaddr(name), sp)) continue;
        type = entry.d_type;
        return true;
    }
}

// True when the asset manager lists something under the record's directory and the first n
// units of its current name: a directory (the asset listing holds no empty ones).
bool is_asset_directory(u32 scope, const DirSearch& r, u32 n, u32 sp) {
    const std::u16string dir(reinterpret_cast<const char16_t*>(r.dir));
    if (dir.size() < ASSET_PREFIX_LENGTH) return false;
    const std::u16string name =
        dir.substr(ASSET_PREFIX_LENGTH) + std::u16string(reinterpret_cast<const char16_t*>(r.name), n);
    const u32 env = ref<JniEnvScope>(scope).env;
    const u32 listing = lo32(f_00272c44(scope, gaddr(name.c_str()), u32(name.size()), 0, sp));
    if (!listing) return false;
    const u32 count = jni::call32(env, GetArrayLength, listing, 0, 0, sp);
    jni::call(env, jni::DeleteGlobalRef, listing, 0, 0, sp);
    return s32(count) > 0;
}

u32 first_asset_entry(u32 path, u32 pattern, u32 record, u32 sp) {
    JniEnvScope scope;
    filejni::open_scope(scope, sp);
    const u32 name = path + 2 * ASSET_PREFIX_LENGTH;
    const u32 listing = lo32(f_00272c44(gaddr(&scope), name, wide_length(name), 0, sp));
    DirSearch* r = listing ? take_record(record, sp) : nullptr;
    if (listing && !r) jni::call(scope.env, jni::DeleteGlobalRef, listing, 0, 0, sp);
    if (r) {
        r->handle = listing_marker();
        set_path_and_pattern(*r, path, pattern);
        r->listing = listing;
        r->index = 0;
        if (!lo32(f_0027259c(gaddr(&scope), gaddr(r), 0, 0, sp))) {
            f_00277c64(gaddr(&scope), gaddr(r), 0, 0, sp);
            r = nullptr;
        }
    }
    filejni::close_scope(scope, sp);
    return gaddr(r);
}

u32 first_posix_entry(const std::string& utf8, u32 path, u32 pattern, u32 record, u32 sp) {
    const u32 dir = lo32(imp_opendir(gaddr(utf8.c_str()), 0, 0, 0, sp));
    if (!dir) return 0;
    u16 name[DIR_TEXT_UNITS];
    u8 type = 0;
    DirSearch* r = nullptr;
    if (read_posix(dir, pattern, true, name, type, sp)) r = take_record(record, sp);
    if (!r) {
        imp_closedir(dir, 0, 0, 0, sp);
        return 0;
    }
    set_path_and_pattern(*r, path, pattern);
    r->handle = dir;
    fill_posix_entry(*r, name, type, sp);
    return gaddr(r);
}

}  // namespace

// ---- the search ----

// Find first (directory path, pattern or 0, record or 0): the record holding the first matching
// entry, or 0 with nothing left open.
GUEST_FN(f_0027aa48) {
    const bool no_path = !r0 || !ref<u16>(r0);
    if (no_path && (!r1 || !ref<u16>(r1))) return ret(0);
    const u16 empty = 0;
    const u32 path = no_path ? gaddr(&empty) : r0;
    const std::string utf8 = utf8_of(path, sp);
    if (is_asset_path(utf8.c_str())) return ret(first_asset_entry(path, r1, r2, sp));
    return ret(first_posix_entry(utf8, path, r1, r2, sp));
}

// Find next (record or 0): the record holding the next matching entry, or 0 at the end.
GUEST_FN(f_0027c160) {
    if (!r0) return ret(0);
    auto& r = ref<DirSearch>(r0);
    if (r.handle == listing_marker()) {
        JniEnvScope scope;
        filejni::open_scope(scope, sp);
        const u32 found = lo32(f_0027259c(gaddr(&scope), r0, 0, 0, sp));
        filejni::close_scope(scope, sp);
        return ret(found);
    }
    u16 name[DIR_TEXT_UNITS];
    u8 type = 0;
    if (!r.handle || !read_posix(r.handle, gaddr(r.pattern), false, name, type, sp)) return ret(0);
    fill_posix_entry(r, name, type, sp);
    return ret(r0);
}

// Find close (record or 0): releases the directory or the listing; frees a record find first
// allocated.
GUEST_FN(f_00279c58) {
    if (!r0) return ret(0);
    auto& r = ref<DirSearch>(r0);
    if (r.handle == listing_marker()) {
        JniEnvScope scope;
        filejni::open_scope(scope, sp);
        f_00277c64(gaddr(&scope), r0, 0, 0, sp);
        filejni::close_scope(scope, sp);
        return ret(0);
    }
    if (r.handle) imp_closedir(r.handle, 0, 0, 0, sp);
    r.handle = 0;
    free_record(r, sp);
    return ret(0);
}

// Release an asset listing (scope, record).
GUEST_FN(f_00277c64) {
    auto& r = ref<DirSearch>(r1);
    if (r.listing) jni::call(ref<JniEnvScope>(r0).env, jni::DeleteGlobalRef, r.listing, 0, 0, sp);
    r.listing = 0;
    free_record(r, sp);
    return ret(0);
}

// Next asset entry (scope, record): the record when it holds the next matching entry, else 0.
GUEST_FN(f_0027259c) {
    const u32 env = ref<JniEnvScope>(r0).env;
    auto& r = ref<DirSearch>(r1);
    for (;;) {
        const s32 i = r.index;
        if (i < 0 || i >= s32(jni::call32(env, GetArrayLength, r.listing, 0, 0, sp))) return ret(0);
        const u32 s = jni::call32(env, GetObjectArrayElement, r.listing, u32(i), 0, sp);
        u32 n = jni::call32(env, GetStringLength, s, 0, 0, sp);
        if (n > MAX_UNITS) n = MAX_UNITS;
        const u32 chars = jni::call32(env, GetStringChars, s, 0, 0, sp);
        if (!chars) n = 0;
        if (n) std::memcpy(r.name, ptr<void>(chars), 2 * n);
        r.name[n] = 0;
        if (chars) jni::call(env, ReleaseStringChars, s, chars, 0, sp);
        r.index = i + 1;
        const u32 end = gaddr(r.name + n);
        // A name with an extension is a file; for one without, the asset manager is asked.
        r.is_dir = lo32(f_002724a0(gaddr(r.name), end, 0, 0, sp)) == end && is_asset_directory(r0, r, n, sp);
        if (r.is_dir) {
            if (n > MAX_UNITS - 1) n = MAX_UNITS - 1;  // room for the '/'
            r.name[n] = u'/';
            r.name[n + 1] = 0;
        }
        if (accepts(gaddr(r.pattern), gaddr(r.name), sp)) return ret(r1);
    }
}

// List an asset directory (scope, UTF-16 name, its length): a global reference of the Java
// string array, or 0.
GUEST_FN(f_00272c44) {
    const u32 env = ref<JniEnvScope>(r0).env;
    u32 n = r2;
    if (s32(n) > 0 && ref<u16>(r1 + 2 * (n - 1)) == u'/') n--;
    const u32 name = jni::call32(env, filejni::NewString, r1, n, 0, sp);
    const auto& b = g_java_asset_bindings;
    const u32 array = jni::call32(env, jni::CallObjectMethod, b.asset_manager, b.manager_list, name, sp);
    if (filejni::clear_exception(env, sp) || !array) return ret(0);
    return ret(jni::call32(env, jni::NewGlobalRef, array, 0, 0, sp));
}

// ---- search records, entry nodes and entry lists ----

// A zero-filled search record from the allocator, or 0.
GUEST_FN(f_00271a04) {
    const u32 block = lo32(vcall(r0, ALLOC_SLOT_ALIGNED, sizeof(DirSearch), gaddr(kRecordAllocationName), 0,
                                 StackArgs(sp, {0, 0}).sp));
    if (block) std::memset(ptr<void>(block), 0, sizeof(DirSearch));
    return ret(block);
}

// A new entry node from the list head's allocator (list head), or 0; not yet linked.
GUEST_FN(f_00278adc) {
    const auto& list = ref<DirEntryList>(r0);
    const u32 block =
        lo32(vcall(list.alloc.allocator, ALLOC_SLOT_ALLOCATE, NODE_SIZE, 0, list.alloc.flags, sp));
    if (!block) return ret(0);
    auto& node = ref<DirEntryNode>(block);
    node.type = 0;
    node.name.begin = node.name.end = gaddr(g_wstring_empty);
    node.name.cap = node.name.begin + 2;
    node.ctime = node.mtime = 0;
    node.size_lo = node.size_hi = 0;
    return ret(block);
}

// Clear an entry list (list head): every node and its name are freed; the head's links stay.
GUEST_FN(f_00271e64) {
    const auto& list = ref<DirEntryList>(r0);
    for (u32 at = list.first; at != r0;) {
        auto& node = ref<DirEntryNode>(at);
        const u32 next = node.next;
        if (node.name.begin && node.name.cap - node.name.begin > 3) f_0027e644(node.name.begin, 0, 0, 0, sp);
        vcall(list.alloc.allocator, ALLOC_SLOT_FREE, at, NODE_SIZE, 0, sp);
        at = next;
    }
    return ret(r0);
}

// ---- sizes and times by path ----

// File time by UTF-16 path (path, selector 1 status change, 2 modification, 4 access): seconds,
// 0 on failure.
GUEST_FN(f_00271578) {
    char utf8[PATH_BUFFER];
    if (lo32(f_0026d4e4(gaddr(utf8), PATH_BUFFER, r0, 0xFFFFFFFFu, sp)) >= PATH_BUFFER) return ret(0);
    GuestStat st;
    if (lo32(imp_stat(gaddr(utf8), gaddr(&st), 0, 0, sp)) != 0) return ret(0);
    if (r1 == TIME_STATUS_CHANGE) return ret(st.ctime_sec);
    if (r1 == TIME_MODIFICATION) return ret(st.mtime_sec);
    if (r1 == TIME_ACCESS) return ret(st.atime_sec);
    return ret(0);
}

// File size by UTF-8 path: bytes (32-bit), -1 when the file cannot be found or opened.
GUEST_FN(f_0027a5e0) {
    if (is_asset_path(ptr<const char>(r0))) {
        alignas(8) PlatformFile file;
        f_0027a4f0(gaddr(&file), r0, 0, 0, sp);
        u32 size = u32(-1);
        if (lo32(f_00273194(gaddr(&file), 1, 6, 1, sp))) size = lo32(f_002763ac(gaddr(&file), 0, 0, 0, sp));
        f_0027744c(gaddr(&file), 0, 0, 0, sp);
        return ret(size);
    }
    GuestStat st;
    if (lo32(imp_stat(r0, gaddr(&st), 0, 0, sp)) != 0) return ret(u32(-1));
    return ret(u32(st.size));
}

// File size by UTF-16 path; a path of 1,024 UTF-8 bytes or more is not found.
GUEST_FN(f_0027a674) {
    char utf8[PATH_BUFFER];
    if (lo32(f_0026d4e4(gaddr(utf8), PATH_BUFFER, r0, 0xFFFFFFFFu, sp)) >= PATH_BUFFER) return ret(u32(-1));
    return f_0027a5e0(gaddr(utf8), 0, 0, 0, sp);
}
