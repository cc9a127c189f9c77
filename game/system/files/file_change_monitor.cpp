// The file-change monitor: a polling thread that wakes every 3 seconds, scans the watched tree
// for at most 100 milliseconds of processor time under the monitor's lock and reports every file
// that appeared, disappeared or changed its modification time or size. A scan that runs out of
// time stops where it is; the next wake-up resumes there. Callbacks run with the lock released.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/sync_types.h"
#include "game/system/files/directory_types.h"
#include "game/system/files/file_monitor_types.h"
#include "game/system/text/sys_strings.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_FileChangeMonitor, f_0027a050, f_0027a15c);

namespace {

constexpr char kEntryName[] = "WatchedEntry";
constexpr u32 PATH_UNITS = 1024;
constexpr u32 PATH_BYTES = 1024;  // UTF-8 paths handed to the C library
constexpr u32 LIST_MAXIMUM = 0x100000;
constexpr u32 TIME_MODIFICATION = 2;
constexpr s64 SCAN_SLICE_MS = 100;
// The stop waits for the thread without a time limit: it leaves its loop after its sleep.
const TimeValue kStopLimit = {0x7FFFFFFF, 0};
const TimeValue kWakeInterval = {3, 0};

FileChangeMonitor& M(u32 m) { return ref<FileChangeMonitor>(m); }
WatchedEntry& E(u32 e) { return ref<WatchedEntry>(e); }

u8 load_flag(const u8& b) { return __atomic_load_n(&b, __ATOMIC_SEQ_CST); }
void store_flag(u8& b, u8 v) { __atomic_store_n(&b, v, __ATOMIC_SEQ_CST); }

s64 processor_ms(u32 sp) { return s64(f_00271898(0, 0, 0, 0, sp)); }

using PathBuffer = std::array<u16, PATH_UNITS>;

bool path_of(u32 entry, PathBuffer& buffer, u32 sp) {
    return lo32(f_00271cd4(entry, gaddr(buffer.data()), 0, 0, sp)) != 0;
}

u32 table_of(u32 entry) { return entry + offsetof(WatchedEntry, children); }

EntryPosition first_of(u32 table, u32 sp) {
    EntryPosition p;
    f_0026e5a4(gaddr(&p), table, 0, 0, sp);
    return p;
}

bool at_end(const EntryPosition& p) { return p.node == ENTRY_TABLE_END; }

EntryPosition next_of(const EntryPosition& p) {
    const u32 next = ref<EntryNode>(p.node).next;
    if (next) return {next, p.slot};
    u32 slot = p.slot + 4;
    while (!ref<u32>(slot)) slot += 4;
    return {ref<u32>(slot), slot};
}

// Takes the node at a position out of its table and releases the table's reference.
void remove_at(u32 table, const EntryPosition& p, u32 sp) {
    auto& t = ref<EntryTable>(table);
    u32 link = p.slot;
    while (ref<u32>(link) != p.node) link = ref<u32>(link) + offsetof(EntryNode, next);
    const EntryNode node = ref<EntryNode>(p.node);
    ref<u32>(link) = node.next;
    t.elements--;
    vcall(t.alloc.allocator, ALLOC_SLOT_FREE, p.node, sizeof(EntryNode), 0, sp);
    if (node.entry) f_00274e9c(node.entry, 0, 0, 0, sp);
}

EntryPosition find(u32 table, u32 entry, u32 sp) {
    EntryPosition p;
    f_00275fa8(gaddr(&p), table, gaddr(&entry), 0, sp);
    return p;
}

bool insert(u32 table, u32 entry, u32 sp) {
    struct {
        EntryPosition at;
        u8 inserted;
    } result;
    f_002760a8(gaddr(&result), table, gaddr(&entry), 0, sp);
    return result.inserted != 0;
}

void note_change(FileChangeMonitor& m, u32 entry, u32 sp) { insert(gaddr(&m.changes), entry, sp); }

// True when the directory can be read at all (an empty directory can).
bool listable(const PathBuffer& path, u32 sp) {
    char utf8[PATH_BYTES];
    if (lo32(f_0026d4e4(gaddr(utf8), PATH_BYTES, gaddr(path.data()), 0xFFFFFFFFu, sp)) >= PATH_BYTES)
        return false;
    if (std::strncmp(utf8, ASSET_PREFIX, ASSET_PREFIX_LENGTH) == 0)
        return lo32(f_0027cb90(gaddr(path.data()), 0, 0, 0, sp)) != 0;
    const u32 dir = lo32(imp_opendir(gaddr(utf8), 0, 0, 0, sp));
    if (!dir) return false;
    imp_closedir(dir, 0, 0, 0, sp);
    return true;
}

// One change of a pass, copied while the lock was held.
struct Report {
    PathBuffer directory;
    std::u16string name;
    u32 flags;
};

}  // namespace

// ---- the scan ----

// Collect a directory's files (monitor, directory entry, result table): one new entry per file,
// with its time and size. 1 when the directory could be listed; 0 when it could not (or an
// entry could not be made), so that a passing failure does not look like deleted files.
GUEST_FN(f_0027d008) {
    auto& d = E(r1);
    PathBuffer path;
    if (!path_of(r1, path, sp)) return ret(0);
    DirEntryList list;
    list.first = list.last = gaddr(&list);
    list.alloc = {lo32(f_0027e560(0, 0, 0, 0, sp)), 0};
    const u32 n = lo32(
        f_0027c3c0(0, gaddr(path.data()), gaddr(&list), 0, StackArgs(sp, {LIST_FILES, LIST_MAXIMUM}).sp));
    bool ok = n > 0 || listable(path, sp);
    for (u32 at = list.first; ok && at != gaddr(&list); at = ref<DirEntryNode>(at).next) {
        const auto& listed = ref<DirEntryNode>(at);
        const u32 block = lo32(vcall(d.allocator, ALLOC_SLOT_ALIGNED, sizeof(WatchedEntry), gaddr(kEntryName),
                                     0, StackArgs(sp, {4, 0}).sp));
        if (!block) {
            ok = false;
            break;
        }
        f_00275548(block, 0, 0, 0, sp);
        auto& e = E(block);
        e.count = 1;
        sysstr::assign({block + offsetof(WatchedEntry, name_begin), 2, e.name_inline}, listed.name.begin,
                       listed.name.end, sp);
        e.is_dir = 0;
        e.parent = r1;
        e.changes = 0;
        e.allocator = d.allocator;
        PathBuffer full;
        if (path_of(block, full, sp)) {
            e.mtime = lo32(f_00271578(gaddr(full.data()), TIME_MODIFICATION, 0, 0, sp));
            e.size = lo32(f_0027a674(gaddr(full.data()), 0, 0, 0, sp));
        } else {
            e.mtime = 0;
            e.size = u32(-1);
        }
        insert(r2, block, sp);
        f_00274e9c(block, 0, 0, 0, sp);
    }
    f_00271e64(gaddr(&list), 0, 0, 0, sp);
    return ret(ok ? 1 : 0);
}

// Scan one directory (monitor, directory entry, time limit in milliseconds of processor time as
// a 64-bit value in r2 and r3): 0 when the directory was finished and the caller may go on,
// non-zero when the time ran out and the scan must stop.
GUEST_FN(f_0027d3e0) {
    auto& m = M(r0);
    const u32 dir = r1;
    auto& d = E(dir);
    const s64 limit = s64(pair64(r2, r3));
    EntryTable found;
    filemon::init_table(found, m.allocator);
    const u32 T = gaddr(&found);
    u32 answer = 0;
    bool finish = true, time_left = true;
    if (lo32(f_0027d008(r0, dir, T, 0, sp))) {
        EntryPosition pos = d.scan;
        while (!at_end(pos)) {
            const u32 c = ref<EntryNode>(pos.node).entry;
            auto& child = E(c);
            bool moved = false;
            if (child.is_dir) {
                PathBuffer path;
                if (path_of(c, path, sp) && lo32(f_0027cb90(gaddr(path.data()), 0, 0, 0, sp))) {
                    m.resume = c;
                    child.scan = first_of(table_of(c), sp);
                    d.scan = pos;
                    answer = lo32(f_0027d3e0(r0, c, r2, r3, sp));
                    if (answer) {
                        finish = false;
                        break;
                    }
                }
            } else {
                const EntryPosition hit = find(T, c, sp);
                if (!at_end(hit)) {
                    const auto& now = E(ref<EntryNode>(hit.node).entry);
                    const bool new_size = now.size != child.size, new_time = now.mtime != child.mtime;
                    if (new_size) {
                        child.changes |= CHANGE_SIZE;
                        child.size = now.size;
                    }
                    if (new_time) {
                        child.changes |= CHANGE_TIME;
                        child.mtime = now.mtime;
                    }
                    if (new_size || new_time) note_change(m, c, sp);
                    remove_at(T, hit, sp);
                } else {
                    child.changes = CHANGE_PRESENCE;
                    note_change(m, c, sp);
                    const EntryPosition next = next_of(pos);
                    remove_at(table_of(dir), pos, sp);
                    pos = next;
                    moved = true;
                }
            }
            if (!moved) pos = next_of(pos);
            d.scan = pos;
            if (processor_ms(sp) >= limit) {
                time_left = false;
                if (!at_end(pos)) {
                    answer = 1;
                    finish = false;
                }
                break;
            }
        }
        if (finish) {
            // What is left of the listing is new to this directory.
            for (EntryPosition p = first_of(T, sp); !at_end(p); p = next_of(p)) {
                const u32 fresh = ref<EntryNode>(p.node).entry;
                if (!at_end(find(table_of(dir), fresh, sp))) continue;
                E(fresh).changes = CHANGE_PRESENCE;
                note_change(m, fresh, sp);
                insert(table_of(dir), fresh, sp);
            }
        }
    }
    if (finish) {
        d.scan = first_of(table_of(dir), sp);
        m.resume = d.parent;
        if (!time_left && d.parent) {
            auto& parent = E(d.parent);
            if (!at_end(parent.scan) && ref<EntryNode>(parent.scan.node).entry == dir)
                parent.scan = next_of(parent.scan);
        }
        answer = time_left ? 0 : 1;
    }
    f_00272034(T, 0, 0, 0, sp);
    filemon::free_buckets(found, sp);
    return ret(answer);
}

namespace filemon {

bool run_pass(u32 monitor, u32 sp) {
    auto& m = M(monitor);
    if (!load_flag(m.enabled)) return false;
    if (atomic_cmpxchg(0, 1, gaddr(&m.lock)) != 0) return false;
    const s64 limit = processor_ms(sp) + SCAN_SLICE_MS;
    if (!m.resume) {
        m.resume = gaddr(&m.root);
        m.root.scan = first_of(table_of(m.resume), sp);
    }
    f_00272034(gaddr(&m.changes), 0, 0, 0, sp);
    f_0027d3e0(monitor, m.resume, u32(limit), u32(u64(limit) >> 32), sp);
    std::vector<Report> reports;
    for (EntryPosition p = first_of(gaddr(&m.changes), sp); !at_end(p); p = next_of(p)) {
        const auto& e = E(ref<EntryNode>(p.node).entry);
        Report r;
        r.directory.fill(0);
        if (e.parent) path_of(e.parent, r.directory, sp);
        r.name.assign(ptr<char16_t>(e.name_begin), (e.name_end - e.name_begin) / 2);
        r.flags = u32(s32(s16(e.changes)));
        reports.push_back(std::move(r));
    }
    const u32 callback = m.callback, user = m.user;
    atomic_swap(0, gaddr(&m.lock));
    if (callback)
        for (Report& r : reports)
            call_ind(callback, monitor, gaddr(r.directory.data()), gaddr(r.name.c_str()), r.flags,
                     StackArgs(sp, {user}).sp);
    return true;
}

}  // namespace filemon

// The monitor thread (monitor): a pass, then 3 seconds of sleep, while the running flag is set.
GUEST_FN(f_0027de1c) {
    auto& m = M(r0);
    while (load_flag(m.running)) {
        filemon::run_pass(r0, sp);
        f_0029447c(gaddr(&kWakeInterval), 0, 0, 0, sp);
    }
    return ret(0);
}

// ---- stopping, the clock and teardown ----

// Stop (monitor): disabled, and a running thread is told to end and waited for. Always 1.
GUEST_FN(f_002718b4) {
    auto& m = M(r0);
    if (load_flag(m.enabled)) store_flag(m.enabled, 0);
    if (lo32(f_00293f48(gaddr(&m.thread), 0, 0, 0, sp)) == u32(THREAD_RUNNING)) {
        store_flag(m.running, 0);
        f_00294894(gaddr(&m.thread), gaddr(&kStopLimit), 0, 0, sp);
    }
    return ret(1);
}

// Processor time in milliseconds (64-bit).
GUEST_FN(f_00271898) {
    const s64 ticks = s64(s32(lo32(imp_clock(0, 0, 0, 0, sp))));
    return ret64(u64(ticks / 1000));
}

// The monitor's allocator (object, allocator): every allocator word of the monitor, its root
// entry and its tables.
GUEST_FN(f_0026c358) {
    for (u32 offset : {8u, 2104u, 2224u, 2240u, 2276u}) ref<u32>(r0 + offset) = r1;
    return ret(r0);
}

// Destructor body (monitor): a started monitor's thread is stopped before the tables it walks
// are freed; then both tables, the root's name and the thread handle go.
GUEST_FN(f_0027a050) {
    auto& m = M(r0);
    m.vtable = gaddr(vt_FileChangeMonitor);
    if (m.started) {
        m.started = 0;
        f_002718b4(r0, 0, 0, 0, sp);
    }
    f_00272034(gaddr(&m.changes), 0, 0, 0, sp);
    filemon::free_buckets(m.changes, sp);
    f_00272034(table_of(gaddr(&m.root)), 0, 0, 0, sp);
    filemon::free_buckets(m.root.children, sp);
    const sysstr::Str name = {gaddr(&m.root) + offsetof(WatchedEntry, name_begin), 2, m.root.name_inline};
    if (sysstr::owns(name))
        sysstr::free_buffer(name, m.root.name_begin, m.root.name_cap - m.root.name_begin, sp);
    f_00295080(gaddr(&m.thread), 0, 0, 0, sp);
    return ret(r0);
}

// Deleting destructor.
GUEST_FN(f_0027a15c) {
    f_0027a050(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
