// The disk provider of the file-system service: opens real files as platform files wrapped in
// read or write streams, lists real directories, describes real paths and creates directories
// with their parents. The service hands it real paths below a mount's real root; a path with a
// ".." component is refused here as well, and a directory whose path ends in a symbolic link is
// not listed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "game/core/kernel_types.h"
#include "game/core/sync_types.h"
#include "game/core/types.h"
#include "game/render/file_streams.h"
#include "game/render/store_records.h"
#include "game/system/files/directory_types.h"
#include "game/system/files/file_system.h"
#include "game/system/files/platform_file.h"
#include "game/system/streams/io_stream.h"
#include "game/system/text/wstring.h"
#include "guest_paths.h"
#include "outside_files.h"
#include "protos.h"
#include "run_end.h"

// Control blocks: the disposing 20-byte form (slot 2 deletes the held object) and the plain
// 16-byte form of an empty result.
extern u32 vt_WrapperControl[3];
extern u32 vt_StaticServiceControlBlock[3];

namespace {

constexpr u32 OBJECT_ALIGN = 4;
constexpr u32 READ_WRAPPER_SIZE = 12;
constexpr u32 WRITE_WRAPPER_SIZE = sizeof(FileWriteStream);
constexpr u32 DISPOSING_BLOCK_SIZE = 20;
constexpr u32 EMPTY_BLOCK_SIZE = 16;
constexpr u8 BLOCK_DISPOSES = 0x80;

// PlatformFile open arguments.
constexpr u32 ACCESS_READ = 1, ACCESS_READ_WRITE = 3;
constexpr u32 CREATE_NEW = 1, CREATE_TRUNCATE = 2, OPEN_EXISTING = 3, OPEN_DEFAULT = 6;
constexpr u32 SHARE_READ = 1;

constexpr u32 LIST_EVERYTHING = 0xFF;
constexpr u32 LIST_MAXIMUM = 0x100000;

struct DisposingBlock {
    SharedControlBlock head;
    u32 object;
};
static_assert(sizeof(DisposingBlock) == DISPOSING_BLOCK_SIZE);

u32 units(const WString& s) { return wstring_length(s); }
u16 unit(const WString& s, u32 i) { return ref<u16>(s.begin + 2 * i); }

u32 default_allocator(u32 sp) { return lo32(f_0036fd50(0, 0, 0, 0, sp)); }
u32 allocate(u32 size, u32 sp) {
    return gallocator_aligned(default_allocator(sp), size, 0, 0, OBJECT_ALIGN, 0, sp);
}

void free_string(WString& s, u32 sp) { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }
void copy_range(WString& dst, u32 begin, u32 end, u32 sp) {
    f_00348210(gaddr(&dst.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&dst), begin, end, 0, sp);
}

// True when a component of the path is "..": such a path could climb out of its mount.
bool climbs(const WString& path) {
    const u32 n = units(path);
    for (u32 start = 0; start <= n;) {
        u32 stop = start;
        while (stop < n && unit(path, stop) != u'/') stop++;
        if (stop - start == 2 && unit(path, start) == u'.' && unit(path, start + 1) == u'.') return true;
        start = stop + 1;
    }
    return false;
}

// {null, a fresh 16-byte block}: every failed open.
void failure_result(u32 result, u32 sp) {
    auto& r = ref<SharedPtr>(result);
    r = {0, 0};
    if (const u32 block = lo32(f_0027e8e8(EMPTY_BLOCK_SIZE, 0, 0, 0, sp))) {
        ref<SharedControlBlock>(block) = {gaddr(vt_StaticServiceControlBlock), 1, 1, EMPTY_BLOCK_SIZE, 0, 0};
        r.ctrl = block;
    }
}

// {wrapper, a block that disposes of it}; without memory for the block the wrapper is deleted
// and the result is the failure.
void success_result(u32 result, u32 wrapper, u32 sp) {
    const u32 block = lo32(f_0027e8e8(DISPOSING_BLOCK_SIZE, 0, 0, 0, sp));
    if (!block) {
        vcall(wrapper, 1, 0, 0, 0, sp);
        failure_result(result, sp);
        return;
    }
    ref<DisposingBlock>(block) = {{gaddr(vt_WrapperControl), 1, 1, DISPOSING_BLOCK_SIZE, BLOCK_DISPOSES, 0},
                                  wrapper};
    ref<SharedPtr>(result) = {wrapper, block};
}

// A new PlatformFile for the path, opened as asked; 0 when it cannot be made or opened.
u32 open_file(const WString& path, u32 access, u32 disposition, u32 sp) {
    const u32 file = allocate(sizeof(PlatformFile), sp);
    if (!file) return 0;
    f_0027b204(file, path.begin, 0, 0, sp);
    if (lo32(vcall(file, io_slot::OPEN, access, disposition, SHARE_READ, StackArgs(sp, {0}).sp))) return file;
    vcall(file, io_slot::RELEASE, 0, 0, 0, sp);
    return 0;
}

// The creation disposition of a mode text: "ab..." appends to an existing file, anything else
// (no text too) creates the file or truncates it.
u32 disposition_of(u32 mode) {
    if (mode && ref<u8>(mode) == 'a' && ref<u8>(mode + 1) == 'b') return OPEN_EXISTING;
    return CREATE_TRUNCATE;
}

// The host path of a path the service hands this provider (a NUL-terminated UTF-16 text): the
// stores' bookkeeping and the host's own calls use the host's names.
std::string host_of(u32 wide, u32 sp) { return host_path_of(utf8_of(wide, sp)); }

bool is_directory(const WString& path, u32 sp) { return lo32(f_0037ba7c(gaddr(&path), 0, 0, 0, sp)) != 0; }

// Frees the temporary name of a store (a host path) before its file is made new there: a file a
// store left there (the save files' own are dealt with before, see save_files.h) is removed; a
// link, a folder or anything else is not touched, and the store fails (errno ELOOP for a link,
// EISDIR for a folder, else EEXIST).
bool free_temporary_name(const std::string& temp, u32 sp) {
    constexpr s32 ERRNO_EXIST = 17, ERRNO_ISDIR = 21, ERRNO_LOOP = 40;
    struct stat st {};
    if (::lstat(temp.c_str(), &st) != 0 || (S_ISREG(st.st_mode) && ::unlink(temp.c_str()) == 0)) return true;
    ref<s32>(lo32(imp___errno(0, 0, 0, 0, sp))) = S_ISLNK(st.st_mode)   ? ERRNO_LOOP
                                                  : S_ISDIR(st.st_mode) ? ERRNO_ISDIR
                                                                        : ERRNO_EXIST;
    return false;
}

// Asset directories come from the asset manager's listing, which holds no links.
bool is_asset_path(const std::u16string& text) {
    return text.size() >= ASSET_PREFIX_LENGTH &&
           std::equal(ASSET_PREFIX, ASSET_PREFIX + ASSET_PREFIX_LENGTH, text.begin());
}

// True when the directory's parent lists it as a directory. A symbolic link is listed as a
// plain entry, so a link to a directory (perhaps outside the mount) is not entered.
bool listed_as_directory(const WString& path, u32 sp) {
    std::u16string text(ptr<char16_t>(path.begin), units(path));
    if (is_asset_path(text)) return true;
    while (text.size() > 1 && text.back() == u'/') text.pop_back();
    if (text == u"/") return true;
    const size_t slash = text.rfind(u'/');
    const std::u16string parent = slash == std::u16string::npos ? u"./" : text.substr(0, slash + 1);
    const std::u16string name = text.substr(slash == std::u16string::npos ? 0 : slash + 1) + u'/';
    DirEntryList list{};
    list.first = list.last = gaddr(&list);
    list.alloc = {lo32(f_00271914(0, 0, 0, 0, sp)), 0};
    f_0027c3c0(0, gaddr(parent.c_str()), gaddr(&list), 0, StackArgs(sp, {LIST_DIRECTORIES, LIST_MAXIMUM}).sp);
    bool found = false;
    for (u32 node = list.first; node != gaddr(&list) && !found; node = ref<DirEntryNode>(node).next) {
        const PlainWString& n = ref<DirEntryNode>(node).name;
        found = std::u16string(ptr<char16_t>(n.begin), (n.end - n.begin) / 2) == name;
    }
    f_00271e64(gaddr(&list), 0, 0, 0, sp);
    return found;
}

// The name a listed entry is reported by: without its final separator; empty for the
// directory's own entries "." and "..".
std::u16string reported_name(const PlainWString& entry) {
    std::u16string name(ptr<char16_t>(entry.begin), (entry.end - entry.begin) / 2);
    if (!name.empty() && (name.back() == u'/' || name.back() == u'\\')) name.pop_back();
    if (name == u"." || name == u"..") name.clear();
    return name;
}

void report(const CallbackHolder& callback, const std::u16string& name, u32 sp) {
    WString s{};
    copy_range(s, gaddr(name.data()), gaddr(name.data() + name.size()), sp);
    if (callback.manager)
        call_ind(ref<u32>((callback.manager & ~1u) + 4), gaddr(callback.storage), gaddr(&s), 0, 0, sp);
    free_string(s, sp);
}

}  // namespace

// Directory test (path): a drive root such as C: or C:/ counts without asking the system.
GUEST_FN(f_0037ba7c) {
    const WString& path = ref<WString>(r0);
    const u32 n = units(path);
    if (n >= 3) {
        const u16 last = unit(path, n - 1);
        if (last == u':') return ret(1);
        if ((last == u'/' || last == u'\\') && unit(path, n - 2) == u':') return ret(1);
    }
    return f_0027cb90(path.begin, 0, 0, 0, sp);
}

// Describe (provider, path, describe record): 1 with the record filled when the path exists.
GUEST_FN(f_0037bae4) {
    const WString& path = ref<WString>(r1);
    if (climbs(path)) return ret(0);
    wait_for_store_of(host_of(path.begin, sp));
    if (!lo32(f_00272ae4(path.begin, 0, 0, 0, sp)) && !lo32(f_0027cb90(path.begin, 0, 0, 0, sp)))
        return ret(0);
    auto& info = ref<FsInfo>(r2);
    info.is_directory = is_directory(path, sp) ? 1 : 0;
    info.size = lo32(f_0027a674(path.begin, 0, 0, 0, sp));
    return ret(1);
}

// Create a directory with its parents (provider, path): 1 when the final creation succeeded.
GUEST_FN(f_0037bb48) {
    const WString& path = ref<WString>(r1);
    if (climbs(path)) return ret(0);
    WString parent{};
    f_003536e8(gaddr(&parent), r1, 0, 0, sp);
    bool ready = is_directory(parent, sp);
    // A path that is its own parent and no directory cannot be made by going further up.
    if (!ready && units(parent) < units(path)) ready = lo32(f_0037bb48(r0, gaddr(&parent), 0, 0, sp)) != 0;
    free_string(parent, sp);
    if (!ready) return ret(0);
    return ret(lo32(f_0027cd30(path.begin, 0, 0, 0, sp)) ? 1 : 0);
}

// Open for writing (result, provider, path, mode text or 0): a write stream over the file; the
// file's missing parent directories are created first.
GUEST_FN(f_0037bbd8) {
    const WString& path = ref<WString>(r2);
    if (climbs(path)) {
        failure_result(r0, sp);
        return ret(r0);
    }
    WString parent{};
    f_003536e8(gaddr(&parent), r2, 0, 0, sp);
    const bool ready = is_directory(parent, sp) || lo32(f_0037bb48(r1, gaddr(&parent), 0, 0, sp));
    free_string(parent, sp);
    // A file that replaces its target is written under a temporary name; the writer renames it
    // over the target once every write succeeded.
    const u32 disposition = disposition_of(r3);
    const std::u16string text(ptr<char16_t>(path.begin), units(path));
    const bool replaces = disposition == CREATE_TRUNCATE && !is_asset_path(text);
    const std::u16string suffix(SAVE_SUFFIX, SAVE_SUFFIX + sizeof(SAVE_SUFFIX) - 1);
    WString temp{};
    const std::u16string temp_name = text + suffix;
    if (replaces) copy_range(temp, gaddr(temp_name.data()), gaddr(temp_name.data() + temp_name.size()), sp);
    // A directory is never replaced by a file.
    const bool usable = ready && !(replaces && is_directory(path, sp));
    // A store is in flight from the making of its temporary file (the writer takes any file of
    // that name for one) until the writer is done with it.
    const bool store =
        usable && (replaces || (text.size() > suffix.size() &&
                                text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0));
    // A store of this file still at the storing thread finishes first.
    wait_for_store_of(host_of(gaddr(text.c_str()), sp));
    if (store) runend::store_begins(host_of(gaddr(text.c_str()), sp));
    // The temporary file is made new: nothing under its name is written into, nor reached through
    // a link.
    const bool fresh =
        usable && (!replaces || free_temporary_name(host_of(gaddr(temp_name.c_str()), sp), sp));
    const u32 file =
        fresh ? open_file(replaces ? temp : path, ACCESS_READ_WRITE, replaces ? CREATE_NEW : disposition, sp)
              : 0;
    if (replaces) free_string(temp, sp);
    const u32 wrapper = file ? allocate(WRITE_WRAPPER_SIZE, sp) : 0;
    if (file && !wrapper) vcall(file, io_slot::RELEASE, 0, 0, 0, sp);
    if (store && !wrapper) runend::store_ends();
    if (!wrapper) {
        failure_result(r0, sp);
        return ret(r0);
    }
    f_003834c4(wrapper, file, 0, 0, sp);
    success_result(r0, wrapper, sp);
    return ret(r0);
}

// List (provider, path, CallbackHolder): each entry's name, without the directory's own entries
// and without the temporary files of stores (files named with the suffix) and their records. The
// stores of its files handed to the storing thread are in place first, so that a file stored is
// listed by its own name.
GUEST_FN(f_0037be70) {
    const WString& path = ref<WString>(r1);
    if (climbs(path) || !is_directory(path, sp) || !listed_as_directory(path, sp)) return ret(0);
    wait_for_stores_in(host_of(path.begin, sp));
    const std::u16string suffix(SAVE_SUFFIX, SAVE_SUFFIX + sizeof(SAVE_SUFFIX) - 1);
    DirEntryList list{};
    list.first = list.last = gaddr(&list);
    list.alloc = {lo32(f_00271914(0, 0, 0, 0, sp)), 0};
    f_0027c3c0(0, path.begin, gaddr(&list), 0, StackArgs(sp, {LIST_EVERYTHING, LIST_MAXIMUM}).sp);
    const auto& callback = ref<CallbackHolder>(r2);
    for (u32 node = list.first; node != gaddr(&list); node = ref<DirEntryNode>(node).next) {
        const std::u16string name = reported_name(ref<DirEntryNode>(node).name);
        const bool temporary = ref<DirEntryNode>(node).type == ENTRY_FILE &&
                               ((name.size() > suffix.size() &&
                                 name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) ||
                                storerecord::is_record_name(std::string(name.begin(), name.end())));
        if (!name.empty() && !temporary) report(callback, name, sp);
    }
    f_00271e64(gaddr(&list), 0, 0, 0, sp);
    return ret(0);
}

// Open for reading (result, provider, path): a read stream over the file; a directory fails.
GUEST_FN(f_0037c0f8) {
    const WString& path = ref<WString>(r2);
    WString normal{};
    copy_range(normal, path.begin, path.end, sp);
    f_00270ed4(gaddr(&normal), 0, 0, 0, sp);
    wait_for_store_of(host_of(normal.begin, sp));
    const bool climbing = climbs(path), folder = !climbing && is_directory(normal, sp);
    // A folder where a file is to be read is named (a missing file shows as a miss).
    if (folder) cv_report_refused("open", host_of(normal.begin, sp).c_str(), "directory");
    const u32 file = climbing || folder ? 0 : open_file(normal, ACCESS_READ, OPEN_DEFAULT, sp);
    free_string(normal, sp);
    const u32 wrapper = file ? allocate(READ_WRAPPER_SIZE, sp) : 0;
    if (file && !wrapper) vcall(file, io_slot::RELEASE, 0, 0, 0, sp);
    if (!wrapper) {
        failure_result(r0, sp);
        return ret(r0);
    }
    const u32 size = lo32(vcall(file, io_slot::SIZE, 0, 0, 0, sp));
    f_003833b0(wrapper, file, size, 0, sp);
    success_result(r0, wrapper, sp);
    return ret(r0);
}
