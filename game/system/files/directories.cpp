// Whole-directory operations over UTF-16 paths, for POSIX directories and asset directories
// alike: listing a directory into an entry list, testing for a directory, creating a directory
// with its missing parents, removing a directory or a whole tree, and the recursive search that
// collects files (and directories) below a base directory.
#include <cstring>
#include <string>

#include "game/system/files/directory_types.h"
#include "libc_files.h"
#include "protos.h"

namespace {

constexpr u32 PATH_BUFFER = 1024;  // bytes of a UTF-8 path handed to the C library
constexpr u32 PATH_UNITS = 1024;   // units of a path buffer, terminator included
constexpr u32 MAX_COMPONENT_OFFSET = 1022;
constexpr u32 ALL_ENTRIES = 0x100000;
constexpr u32 DIRECTORY_MODE = 0777;
constexpr s32 ERROR_EXISTS = 17;
constexpr u32 MATCH_IGNORE_CASE = 0x20;
constexpr u32 STAT_TYPE_MASK = 0xF000, STAT_DIRECTORY = 0x4000;

// The state of one recursive search; zeroed by the caller before the outermost call.
struct TreeSearch {
    u32 count;
    u32 depth;
    u32 base;      // the outermost call's directory
    u32 base_len;  // its length with one separator
};
static_assert(sizeof(TreeSearch) == 16);

u32 wide_length(u32 text) {
    u32 n = 0;
    while (ref<u16>(text + 2 * n)) n++;
    return n;
}
bool ends_with_separator(u32 text, u32 n) { return n && ref<u16>(text + 2 * (n - 1)) == u'/'; }
std::u16string wide_text(u32 text) { return std::u16string(ptr<char16_t>(text), wide_length(text)); }

std::string utf8_without_separator(u32 wide, u32 sp) {
    std::string out = utf8_of(wide, sp);
    if (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

s32 guest_errno(u32 sp) { return ref<s32>(lo32(imp___errno(0, 0, 0, 0, sp))); }

// An empty entry list on the caller's stack whose nodes come from the system-layer allocator.
struct LocalList {
    DirEntryList head;
    explicit LocalList(u32 sp) {
        head.first = head.last = gaddr(&head);
        head.alloc.allocator = lo32(f_00271914(0, 0, 0, 0, sp));
        head.alloc.flags = 0;
    }
    u32 addr() { return gaddr(&head); }
};

void link_last(u32 list, u32 node) {
    auto& head = ref<DirEntryList>(list);
    auto& n = ref<DirEntryNode>(node);
    n.next = list;
    n.prev = head.last;
    ref<u32>(head.last) = node;  // the last node's next word (the head's own first word when empty)
    head.last = node;
}

void link_first(u32 list, u32 node) {
    auto& head = ref<DirEntryList>(list);
    auto& n = ref<DirEntryNode>(node);
    n.prev = list;
    n.next = head.first;
    ref<u32>(head.first + 4) = node;  // the first node's previous word (the head's last when empty)
    head.first = node;
}

// A new node of the given type and name, with the record's times and size; 0 when no memory.
u32 make_node(u32 list, u32 type, const u16* name, const DirSearch& r, u32 sp) {
    const u32 node = lo32(f_00278adc(list, 0, 0, 0, sp));
    if (!node) return 0;
    auto& n = ref<DirEntryNode>(node);
    n.type = type;
    f_00274918(gaddr(&n.name), gaddr(name), gaddr(name) + 2 * wide_length(gaddr(name)), 0, sp);
    n.ctime = r.ctime;
    n.mtime = r.mtime;
    n.size_lo = r.size_lo;
    n.size_hi = r.size_hi;
    return node;
}

// The directory's own entries: its current-directory and parent-directory names.
bool is_own_entry(const u16* name) {
    const std::u16string s(reinterpret_cast<const char16_t*>(name));
    return s == u"." || s == u".." || s == DIR_CURRENT_NAME || s == DIR_PARENT_NAME;
}

u32 list_directory(u32 dir, u32 list, u32 pattern, u32 flags, u32 max, u32 sp) {
    return lo32(f_0027c3c0(0, dir, list, pattern, StackArgs(sp, {flags, max}).sp));
}

// An asset path names a directory when its parent's listing holds it as a directory.
u32 is_asset_directory(u32 path, u32 sp) {
    std::u16string text = wide_text(path);
    if (text.back() != u'/') text += u'/';
    const u32 begin = gaddr(text.c_str()), end = begin + 2 * text.size();
    const u32 last = lo32(f_0026dc24(begin, end, 0, 0, sp));
    const std::u16string parent = text.substr(0, (last - begin) / 2);
    const std::u16string pattern = text.substr((last - begin) / 2);
    LocalList list(sp);
    const u32 n =
        list_directory(gaddr(parent.c_str()), list.addr(), gaddr(pattern.c_str()), LIST_DIRECTORIES, 1, sp);
    f_00271e64(list.addr(), 0, 0, 0, sp);
    return n == 1 ? 1 : 0;
}

// mkdir of the prefix in `buffer`: 1 when it made the directory, 0 when it already existed,
// -1 on any other failure.
int make_directory(const u16* buffer, u32 sp) {
    const std::string utf8 = utf8_without_separator(gaddr(buffer), sp);
    if (s32(lo32(imp_mkdir(gaddr(utf8.c_str()), DIRECTORY_MODE, 0, 0, sp))) == 0) return 1;
    return guest_errno(sp) == ERROR_EXISTS ? 0 : -1;
}

// Removes one listed entry whose path is in `buffer` at its full length `n`.
bool remove_entry(u32 buffer, u32 n, const DirEntryNode& node, u32 sp) {
    if (node.type == ENTRY_DIRECTORY) return lo32(f_0027c79c(buffer, n, 0, 0, sp)) != 0;
    char utf8[PATH_BUFFER];
    if (lo32(f_0026d4e4(gaddr(utf8), PATH_BUFFER, buffer, 0xFFFFFFFFu, sp)) >= PATH_BUFFER) return false;
    return s32(lo32(imp_unlink(gaddr(utf8), 0, 0, 0, sp))) == 0;
}

// Gives a result node its path: the directory in front of the name, made relative to the base
// unless full paths were asked for.
void make_result_path(u32 node, u32 dir, const TreeSearch& st, bool full_paths, u32 sp) {
    auto& name = ref<DirEntryNode>(node).name;
    const u32 n = wide_length(dir);
    f_002711a8(gaddr(&name), name.begin, dir, dir + 2 * n, sp);
    if (!ends_with_separator(dir, n)) f_002749a0(gaddr(&name), name.begin + 2 * n, 0, 0, sp);
    if (!full_paths) f_002719d0(gaddr(&name), st.base_len, 0, 0, sp);
}

struct SearchArgs {
    u32 state, list, pattern, flags, full_paths, max;
};

void add_files(const SearchArgs& a, u32 dir, u32 sp) {
    auto& st = ref<TreeSearch>(a.state);
    const u32 before = ref<DirEntryList>(a.list).last;
    list_directory(dir, a.list, a.pattern, LIST_FILES, a.max - st.count, sp);
    for (u32 node = ref<u32>(before); node != a.list; node = ref<u32>(node)) {
        st.count++;
        make_result_path(node, dir, st, a.full_paths, sp);
    }
}

void add_directories(const SearchArgs& a, u32 dir, u32 sp) {
    auto& st = ref<TreeSearch>(a.state);
    LocalList subs(sp);
    list_directory(dir, subs.addr(), 0, LIST_DIRECTORIES, ALL_ENTRIES, sp);
    const u32 n = wide_length(dir);
    const bool any_name = !a.pattern || !ref<u16>(a.pattern);
    for (u32 node = subs.head.first; node != subs.addr() && st.count < a.max; node = ref<u32>(node)) {
        const auto& entry = ref<DirEntryNode>(node);
        const std::u16string name(ptr<char16_t>(entry.name.begin), (entry.name.end - entry.name.begin) / 2);
        std::u16string path = name;
        if (name.empty() || name[0] != u'/')
            path = wide_text(dir) + (ends_with_separator(dir, n) ? u"" : u"/") + name;
        const bool wanted =
            any_name || lo32(f_0026d748(a.pattern, entry.name.begin, MATCH_IGNORE_CASE, 0, sp));
        if ((a.flags & LIST_DIRECTORIES) && wanted) {
            const u32 result = lo32(f_00278adc(a.list, 0, 0, 0, sp));
            if (result) {
                auto& r = ref<DirEntryNode>(result);
                r.type = ENTRY_DIRECTORY;
                f_00274918(gaddr(&r.name), gaddr(path.c_str()), gaddr(path.c_str()) + 2 * path.size(), 0, sp);
                if (!a.full_paths) f_002719d0(gaddr(&r.name), st.base_len, 0, 0, sp);
                link_last(a.list, result);
                st.count++;
            }
        }
        f_0027e000(a.state, gaddr(path.c_str()), a.list, a.pattern,
                   StackArgs(sp, {a.flags, 1, a.full_paths, a.max}).sp);
    }
    f_00271e64(subs.addr(), 0, 0, 0, sp);
}

}  // namespace

// The UTF-8 form of a NUL-terminated UTF-16 text, however long.
std::string utf8_of(u32 wide, u32 sp) {
    const u32 n = lo32(f_0026d4e4(0, 0, wide, 0xFFFFFFFFu, sp));
    std::string out(n + 1, '\0');
    f_0026d4e4(gaddr(out.data()), n + 1, wide, 0xFFFFFFFFu, sp);
    out.resize(n);
    return out;
}

// List a directory (unused, directory path, entry list, pattern or 0; stack: flags, maximum
// count): the number of entries appended to the list.
GUEST_FN(f_0027c3c0) {
    const u32 flags = stack_arg(sp, 0), max = stack_arg(sp, 1);
    alignas(8) DirSearch record;
    std::memset(&record, 0, sizeof record);
    if (!lo32(f_0027aa48(r1, r3, gaddr(&record), 0, sp))) return ret(0);
    u32 count = 0;
    bool have = true;
    while (have && count < max) {
        const bool wanted = record.is_dir ? (flags & LIST_DIRECTORIES) : (flags & LIST_FILES);
        if (wanted && !is_own_entry(record.name)) {
            const u32 node =
                make_node(r2, record.is_dir ? ENTRY_DIRECTORY : ENTRY_FILE, record.name, record, sp);
            if (!node) break;
            link_last(r2, node);
            if (++count >= max) break;
        }
        have = lo32(f_0027c160(gaddr(&record), 0, 0, 0, sp)) != 0;
    }
    f_00279c58(gaddr(&record), 0, 0, 0, sp);
    static const u16* const current = reinterpret_cast<const u16*>(DIR_CURRENT_NAME);
    static const u16* const parent = reinterpret_cast<const u16*>(DIR_PARENT_NAME);
    if ((flags & LIST_CURRENT) && count < max) {
        if (const u32 node = make_node(r2, ENTRY_DIRECTORY, current, record, sp)) {
            link_last(r2, node);
            count++;
        }
    }
    if ((flags & LIST_PARENT) && count < max) {
        if (const u32 node = make_node(r2, ENTRY_DIRECTORY, parent, record, sp)) {
            link_first(r2, node);
            count++;
        }
    }
    return ret(count);
}

// Directory test (NUL-terminated UTF-16 path): 1 when the path names a directory.
GUEST_FN(f_0027cb90) {
    if (!r0 || !ref<u16>(r0)) return ret(0);
    char utf8[PATH_BUFFER];
    if (lo32(f_0026d4e4(gaddr(utf8), PATH_BUFFER, r0, 0xFFFFFFFFu, sp)) >= PATH_BUFFER) return ret(0);
    if (lo32(imp_strstr(gaddr(utf8), gaddr(ASSET_PREFIX), 0, 0, sp)) == gaddr(utf8))
        return ret(is_asset_directory(r0, sp));
    GuestStat st;
    if (lo32(imp_stat(gaddr(utf8), gaddr(&st), 0, 0, sp)) != 0) return ret(0);
    return ret((st.mode & STAT_TYPE_MASK) == STAT_DIRECTORY ? 1 : 0);
}

// Create a directory with its missing parents (NUL-terminated UTF-16 path): 1 when it and all
// its parents exist afterwards. A failure removes again the directories this call made.
GUEST_FN(f_0027cd30) {
    if (!r0 || !ref<u16>(r0)) return ret(0);
    std::u16string text = wide_text(r0);
    if (text.back() != u'/') text += u'/';
    const u32 begin = gaddr(text.c_str()), end = begin + 2 * text.size();
    u32 at = lo32(f_00271ed4(begin, 0, 0, 0, sp));
    if (at == end) return ret(1);
    u32 first_made = 0;
    u16 prefix[PATH_UNITS];
    for (;;) {
        const u32 units = (at - begin) / 2;
        if (units > MAX_COMPONENT_OFFSET) break;
        std::memcpy(prefix, ptr<void>(begin), 2 * units);
        prefix[units] = 0;
        if (!lo32(f_0027cb90(gaddr(prefix), 0, 0, 0, sp))) {
            if (!prefix[0]) break;
            const int made = make_directory(prefix, sp);
            if (made < 0) break;
            if (made && !first_made) first_made = at;
        }
        at = lo32(f_00271ed4(at, 0, 0, 0, sp));
        if (at == end) return ret(1);
    }
    if (first_made) {
        const u32 units = (first_made - begin) / 2;
        std::memcpy(prefix, ptr<void>(begin), 2 * units);
        prefix[units] = 0;
        f_0027c79c(gaddr(prefix), units, 0, 0, sp);
    }
    return ret(0);
}

// Remove a directory (NUL-terminated UTF-16 path, recursive flag): 1 when it was removed. The
// recursive form removes everything below it first; a path too long for its buffer is refused
// rather than cut to a different directory.
GUEST_FN(f_0027ca24) {
    if (!r0 || !ref<u16>(r0)) return ret(0);
    if (r1 & 0xFF) {
        const u32 n = wide_length(r0);
        if (n >= PATH_UNITS) return ret(0);
        u16 buffer[PATH_UNITS];
        std::memcpy(buffer, ptr<void>(r0), 2 * (n + 1));
        return f_0027c79c(gaddr(buffer), n, 0, 0, sp);
    }
    const std::string utf8 = utf8_without_separator(r0, sp);
    return ret(s32(lo32(imp_rmdir(gaddr(utf8.c_str()), 0, 0, 0, sp))) == 0 ? 1 : 0);
}

// Remove a tree (path buffer of 1,024 units, path length): 1 when every entry below the
// directory and the directory itself were removed. The buffer is restored at the end. Entries
// are listed, never followed: a symbolic link is unlinked, not entered.
GUEST_FN(f_0027c79c) {
    const u32 n = r1;
    if (!ref<u16>(r0) || n >= PATH_UNITS) return ret(0);
    LocalList list(sp);
    const u32 listed = list_directory(r0, list.addr(), 0, LIST_DIRECTORIES | LIST_FILES, ALL_ENTRIES, sp);
    bool ok = true;
    if (listed) {
        u32 w = n;
        const u16 last = n ? ref<u16>(r0 + 2 * (n - 1)) : 0;
        if (n > 0 && last != u'/' && last != 0 && n <= MAX_COMPONENT_OFFSET) {
            ref<u16>(r0 + 2 * n) = u'/';
            w = n + 1;
        }
        for (u32 node = list.head.first; node != list.addr(); node = ref<u32>(node)) {
            const auto& entry = ref<DirEntryNode>(node);
            const u32 len = (entry.name.end - entry.name.begin) / 2;
            if (w + len > PATH_UNITS - 1) {
                ok = false;
                continue;
            }
            std::memcpy(ptr<void>(r0 + 2 * w), ptr<void>(entry.name.begin), 2 * len);
            ref<u16>(r0 + 2 * (w + len)) = 0;
            if (!remove_entry(r0, w + len, entry, sp)) ok = false;
        }
    }
    ref<u16>(r0 + 2 * n) = 0;
    if (!lo32(f_0027ca24(r0, 0, 0, 0, sp))) ok = false;
    f_00271e64(list.addr(), 0, 0, 0, sp);
    return ret(ok ? 1 : 0);
}

// Recursive search (state, directory, result list, pattern or 0; stack: flags, byte: include
// the base directory's own files, byte: keep full paths, maximum count): the number of results
// so far.
GUEST_FN(f_0027e000) {
    auto& st = ref<TreeSearch>(r0);
    const SearchArgs a{r0, r2, r3, stack_arg(sp, 0), stack_arg(sp, 2) & 0xFF, stack_arg(sp, 3)};
    const bool own_files = (stack_arg(sp, 1) & 0xFF) != 0;
    const u32 depth = st.depth++;
    if (depth == 0) {
        const u32 n = wide_length(r1);
        st.count = 0;
        st.base = r1;
        st.base_len = ends_with_separator(r1, n) ? n : n + 1;
    }
    bool stop = false;
    if ((a.flags & LIST_FILES) && (depth > 0 || own_files)) {
        if (st.count >= a.max)
            stop = true;
        else
            add_files(a, r1, sp);
    }
    if (!stop && st.count < a.max) add_directories(a, r1, sp);
    st.depth--;
    return ret(st.count);
}
