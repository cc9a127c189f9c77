// Guest layouts of the file-change monitor: the counted watched-entry records (one per watched
// directory and file), the hash tables that hold a directory's children and a scan's changes,
// and the monitor object itself.
#pragma once

#include <cstddef>

#include "game/core/kernel_types.h"
#include "game/system/files/platform_file.h"
#include "game/system/text/string_types.h"
#include "guest.h"

// A hash table of entry pointers. Its bucket array has one word more than buckets; that last word
// holds ENTRY_TABLE_END and stops every forward walk.
struct EntryTable {
    u32 unused;
    u32 buckets;
    u32 bucket_count;  // 1 for a new table on the shared one-bucket array
    u32 elements;
    HashPolicy policy;
    AllocatorRef alloc;  // bucket arrays and nodes
};
static_assert(offsetof(EntryTable, policy) == 16 && offsetof(EntryTable, alloc) == 28);
static_assert(sizeof(EntryTable) == 36);

constexpr u32 ENTRY_TABLE_END = 0xFFFFFFFFu;

// A table node: {entry, next node}; the table holds one reference to its entry.
struct EntryNode {
    u32 entry;
    u32 next;
};
static_assert(sizeof(EntryNode) == 8);

// A position in a table: the node and the address of its bucket slot.
struct EntryPosition {
    u32 node;
    u32 slot;
};

// Change flags of an entry.
constexpr u16 CHANGE_PRESENCE = 1;  // appeared or disappeared
constexpr u16 CHANGE_TIME = 4;
constexpr u16 CHANGE_SIZE = 0x10;

// Inline units of an entry's name (the last one for the terminator).
constexpr u32 ENTRY_NAME_UNITS = 32;

struct WatchedEntry {
    u16 count;
    u16 changes;
    u32 name_begin;  // the name: an inline UTF-16 string with an AllocatorRef
    u32 name_end;
    u32 name_cap;
    AllocatorRef name_alloc;
    u32 name_inline;
    u16 name_storage[ENTRY_NAME_UNITS];
    u8 is_dir;
    u8 pad[3];
    u32 mtime;  // seconds; 0 when stat failed
    u32 size;   // -1 when unknown
    u32 parent;
    EntryTable children;
    EntryPosition scan;  // where the scan of this directory stands
    u32 allocator;       // made the record and takes it back
};
static_assert(offsetof(WatchedEntry, name_inline) == 24 && offsetof(WatchedEntry, name_storage) == 28);
static_assert(offsetof(WatchedEntry, is_dir) == 92 && offsetof(WatchedEntry, mtime) == 96);
static_assert(offsetof(WatchedEntry, parent) == 104 && offsetof(WatchedEntry, children) == 108);
static_assert(offsetof(WatchedEntry, scan) == 144 && offsetof(WatchedEntry, allocator) == 152);
static_assert(sizeof(WatchedEntry) == 156);

struct FileChangeMonitor {
    u32 vtable;
    u8 started;
    u8 pad5[3];
    u32 allocator;  // for the temporary tables of a scan
    u8 unused12[2056];
    u32 callback;  // guest code address, or 0
    u32 user;
    u32 lock;    // 0 free, 1 held; changed only atomically
    u32 thread;  // the monitor thread's handle
    u8 running;  // read and written atomically
    u8 enabled;  // read and written atomically
    u8 pad2086[2];
    WatchedEntry root;
    u32 resume;  // entry at which the next scan goes on; 0 starts a cycle at the root
    EntryTable changes;
};
static_assert(offsetof(FileChangeMonitor, allocator) == 8 && offsetof(FileChangeMonitor, callback) == 2068);
static_assert(offsetof(FileChangeMonitor, thread) == 2080 && offsetof(FileChangeMonitor, running) == 2084);
static_assert(offsetof(FileChangeMonitor, enabled) == 2085 && offsetof(FileChangeMonitor, root) == 2088);
static_assert(offsetof(FileChangeMonitor, resume) == 2244 && offsetof(FileChangeMonitor, changes) == 2248);
static_assert(sizeof(FileChangeMonitor) == 2284);

// The shared bucket array of new tables: one empty bucket and the end word. Never freed.
extern u32 g_entry_table_one_bucket[2];
extern u32 vt_FileChangeMonitor[];

namespace filemon {
// An empty table on the shared bucket array whose storage comes from the allocator.
void init_table(EntryTable& t, u32 allocator);
// Frees a table's bucket array unless it is the shared one.
void free_buckets(EntryTable& t, u32 sp);
// One wake-up of the monitor thread without its sleep: a time-sliced scan under the monitor's
// lock, then the callback for every change with the lock released. False when the monitor was
// disabled or its lock was held.
bool run_pass(u32 monitor, u32 sp);
}  // namespace filemon
