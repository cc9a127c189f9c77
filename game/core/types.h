// Guest layouts of the core runtime's memory services: the heap and its chunks, the allocator
// objects, pools and arenas, the static-object list, the rectangle packer.
#pragma once

#include <cstddef>

#include "guest.h"

// ---- heap chunks ----

// Every chunk, free or in use; the two link words exist only while the chunk is free (they are
// the first two words of its block otherwise).
struct Chunk {
    u32 prev_size;  // size of the previous chunk while that one is free
    u32 size;       // size | CHUNK_PREV_INUSE | CHUNK_MAPPED | CHUNK_DEBUG (| CHUNK_FAST_TOP)
    u32 fd;         // forward link (first block word)
    u32 bk;         // backward link (second block word); the only link of a fast-list chunk
};
static_assert(sizeof(Chunk) == 16);

constexpr u32 CHUNK_PREV_INUSE = 0x1;
constexpr u32 CHUNK_MAPPED = 0x2;
constexpr u32 CHUNK_DEBUG = 0x4;        // alone: an in-use chunk holding debug data
constexpr u32 CHUNK_FAST = 0x80000004;  // both bits: the chunk sits on a fast list
constexpr u32 CHUNK_SIZE_MASK = 0x7FFFFFF8;
constexpr u32 CHUNK_FLAG_MASK = 0x80000007;  // the non-size bits kept when a size is rewritten
constexpr u32 MIN_CHUNK = 16;

// Allocation flags.
constexpr u32 AF_HIGH = 0x1;
constexpr u32 AF_ALIGNED_SEARCH = 0x6;  // both bits
constexpr u32 AF_MAP = 0x8;
constexpr u32 AF_LOW_CANDIDATE = 0x100;
constexpr u32 AF_SKIP_SMALL = 0x200;
constexpr u32 AF_FORCE_ALIGNED = 0x400;
constexpr u32 AF_SECOND_ATTEMPT = 0x40000000;
constexpr u32 AF_DEBUG_DATA = 0x80000000;

// Header of every core segment; also the sentinel of the heap's segment list.
struct SegmentRecord {
    u32 first_chunk;
    u32 size;
    u32 size_copy;
    u8 mapped;
    u8 releasable;
    u8 release_at_shutdown;
    u8 caller_value;
    u32 release_cb;  // callback(heap, segment, size, user data), or 0 for the program break
    u32 release_user;
    u32 next;
    u32 prev;
};
static_assert(sizeof(SegmentRecord) == 32);
static_assert(offsetof(SegmentRecord, release_cb) == 16 && offsetof(SegmentRecord, next) == 24);

// The last 16 bytes of a mapped block; also the sentinel of the heap's mapped-block list.
struct MappedFence {
    u32 prev_size;
    u32 size;  // 0x13
    u32 next;
    u32 prev;
};
static_assert(sizeof(MappedFence) == 16);

struct HeapMutexRecord {
    u32 mutex;  // the platform mutex (created recursive)
    s32 nesting;
    u32 spare[10];
};
static_assert(sizeof(HeapMutexRecord) == 48);

// Block address -> separately stored debug records.
struct DebugTable {
    u32 buckets;
    u8 busy;
    u32 bucket_count;
    u32 min_buckets;
    u32 entries;
    u32 alloc_cb;  // alloc_cb(size, user data) -> block
    u32 free_cb;   // free_cb(block, user data)
    u32 user;
};
static_assert(sizeof(DebugTable) == 32);

struct DebugTableEntry {
    u32 block;
    u32 buffer;
    u32 next;
};

constexpr u32 HEAP_FAST_LISTS = 10;
constexpr u32 HEAP_BINS = 128;

struct alignas(8) Heap {
    u8 initialised;
    u32 fast_limit;  // bits 3-31 the limit, bit 0 "fast chunks may be present"
    u32 fast[HEAP_FAST_LISTS];
    u32 bins[2 * HEAP_BINS];  // {first, last} per bin
    u32 binmap[4];
    u32 top;
    u32 last_remainder;
    SegmentRecord segments;  // sentinel
    u32 boundary;
    u8 several_segments;
    u8 grow_auto;
    u8 free_to_unsorted;
    u8 spare_b0;
    u32 spare_w0;
    u8 report_sep;
    u8 report_eol;
    u32 free_hook;
    u32 spare_w1[2];
    u8 spare_b1;
    s32 mapped_count;
    u32 mapped_bytes;
    u32 max_mapped;
    u32 map_threshold;
    u8 option11;
    MappedFence mapped;  // sentinel
    u32 oom_cb;
    u32 oom_user;
    u32 oom_retry_limit;
    u32 lib_item1;
    u32 self1;
    u32 lib_item2;
    u32 self2;
    u32 trim_threshold;
    u32 top_pad;
    u32 bin_area;
    u32 page_size;
    u32 map_granularity;
    u32 core_increment;
    u32 option5;
    u8 option13;
    u8 option16;
    u32 mutex;  // address of mutex_rec, or 0
    u32 spare_w2;
    HeapMutexRecord mutex_rec;
    u8 fill[5];  // delayed-free 0xDD, 0xDE, new-block 0xCD, guard 0xAB, 0xFE
    u32 creator_item;
    u8 hooks_notified;
    // ---- debug layer ----
    u8 free_debug_data;
    u32 debug_flags;
    u32 call_debug_flags;
    u32 cur_name;
    u32 cur_file;
    u32 cur_line;
    u32 record13;
    u32 flush_depth;
    float guard_ratio;
    u32 guard_min;
    u32 guard_max;
    u32 check_mode;
    u32 spare_w3;
    Chunk delayed;  // list head {spare, spare, first, last}
    u32 delayed_count;
    u32 delayed_bytes;
    u8 stats_enabled;
    alignas(8) u64 alloc_number;
    alignas(8) u64 stats[4][8];
    u32 debug_heap;
    u32 debug_location;
    u8 separate;
    DebugTable table;
};

static_assert(offsetof(Heap, fast_limit) == 4);
static_assert(offsetof(Heap, fast) == 8);
static_assert(offsetof(Heap, bins) == 48);
static_assert(offsetof(Heap, binmap) == 1072);
static_assert(offsetof(Heap, top) == 1088);
static_assert(offsetof(Heap, last_remainder) == 1092);
static_assert(offsetof(Heap, segments) == 1096);
static_assert(offsetof(Heap, boundary) == 1128);
static_assert(offsetof(Heap, several_segments) == 1132);
static_assert(offsetof(Heap, free_to_unsorted) == 1134);
static_assert(offsetof(Heap, report_sep) == 1140);
static_assert(offsetof(Heap, free_hook) == 1144);
static_assert(offsetof(Heap, mapped_count) == 1160);
static_assert(offsetof(Heap, map_threshold) == 1172);
static_assert(offsetof(Heap, mapped) == 1180);
static_assert(offsetof(Heap, oom_cb) == 1196);
static_assert(offsetof(Heap, oom_retry_limit) == 1204);
static_assert(offsetof(Heap, self2) == 1220);
static_assert(offsetof(Heap, trim_threshold) == 1224);
static_assert(offsetof(Heap, page_size) == 1236);
static_assert(offsetof(Heap, core_increment) == 1244);
static_assert(offsetof(Heap, option13) == 1252);
static_assert(offsetof(Heap, mutex) == 1256);
static_assert(offsetof(Heap, mutex_rec) == 1264);
static_assert(offsetof(Heap, fill) == 1312);
static_assert(offsetof(Heap, creator_item) == 1320);
static_assert(offsetof(Heap, hooks_notified) == 1324);
static_assert(offsetof(Heap, free_debug_data) == 1325);
static_assert(offsetof(Heap, debug_flags) == 1328);
static_assert(offsetof(Heap, cur_name) == 1336);
static_assert(offsetof(Heap, flush_depth) == 1352);
static_assert(offsetof(Heap, guard_ratio) == 1356);
static_assert(offsetof(Heap, check_mode) == 1368);
static_assert(offsetof(Heap, delayed) == 1376);
static_assert(offsetof(Heap, delayed_count) == 1392);
static_assert(offsetof(Heap, stats_enabled) == 1400);
static_assert(offsetof(Heap, alloc_number) == 1408);
static_assert(offsetof(Heap, stats) == 1416);
static_assert(offsetof(Heap, debug_heap) == 1672);
static_assert(offsetof(Heap, separate) == 1680);
static_assert(offsetof(Heap, table) == 1684);
static_assert(sizeof(Heap) == 1720);

// Statistics groups and counters.
enum : u32 { STAT_CHUNK = 0, STAT_OVERHEAD = 1, STAT_DEBUG = 2, STAT_USER = 3 };
enum : u32 {
    STAT_CUR_BLOCKS = 0,
    STAT_ALLOCS = 1,
    STAT_PEAK_BLOCKS = 2,
    STAT_CUR_BYTES = 3,
    STAT_ALLOC_BYTES = 4,
    STAT_PEAK_BYTES = 5,
    STAT_FREES = 6,
    STAT_FREED_BYTES = 7
};

// Init-hook record of the heap's hook list.
struct HeapHook {
    u32 fn;  // fn(heap, 1 at init / 0 at shutdown, user data)
    u32 user;
    u32 next;
};

// Failure record handed to the heap's failure handler.
struct HeapFailure {
    u32 words[3];
    u32 message;  // zero-terminated text, or 0
};

// ---- debug layer ----

struct DebugEntry {
    u32 total;  // data size + 4, or 0 when the record is not written
    u32 data;
    u32 location;  // 0 inline, nonzero separate
};

// Per-allocation layout of the debug records.
struct DebugLayout {
    u32 trailer;  // size of the 16-bit total (2)
    DebugEntry entries[14];
    u32 inline_total;
    u32 separate_total;
    u32 size;
    u32 flags;
    u32 alignment;
    u32 offset;
    u32 file;
    u32 line;
};
static_assert(offsetof(DebugLayout, inline_total) == 172);
static_assert(sizeof(DebugLayout) == 204);

// Debug record ids.
enum : u32 {
    DR_HEAP = 1,
    DR_SIZE = 2,
    DR_FLAGS = 3,
    DR_ALIGN = 4,
    DR_NAME = 5,
    DR_PLACE = 6,
    DR_STACK = 7,
    DR_ZERO = 8,
    DR_NUMBER = 9,
    DR_TIME = 10,
    DR_GUARD = 11,
    DR_SLACK = 12,
    DR_VALUE13 = 13
};

// ---- allocators ----

// Virtual operations of every Allocator.
enum : u32 { ALLOC_DTOR = 0, ALLOC_DELETE = 1, ALLOC_ALLOCATE = 2, ALLOC_ALIGNED = 3, ALLOC_FREE = 4 };

struct HeapAllocator {
    u32 vtable;
    u32 heap;
    u8 owns_heap;
    u32 release_cb;  // callback(allocator, heap, user data)
    u32 release_user;
};
static_assert(sizeof(HeapAllocator) == 20);
static_assert(offsetof(HeapAllocator, release_cb) == 12);

struct ContainerAllocator {
    u32 item0;
    u32 item1;
};
static_assert(sizeof(ContainerAllocator) == 8);

// ---- pools and arenas ----

struct FixedPool {
    u32 free_list;
    u32 start;
    u32 end;
    u32 element_size;
};
static_assert(sizeof(FixedPool) == 16);

struct ChunkArena {
    u32 chunk_size;
    u32 current;
    u32 chunk_end;
    u32 object_start;
    u32 object_end;
    u32 alloc_cb;  // alloc_cb(size, pointer to the size, user data) -> chunk or 0
    u32 free_cb;   // free_cb(chunk, user data)
    u32 user;
    u32 cleanup;  // records {next, address}
};
static_assert(sizeof(ChunkArena) == 36);

struct ArenaChunk {
    u32 prev;
    u32 end;
};

// ---- static objects ----

struct StaticObject {
    u32 vtable;
    u32 next;  // word 1 of the next object, or the head link
    u32 prev;
};
static_assert(sizeof(StaticObject) == 12);

struct ListLink {
    u32 next;
    u32 prev;
};

struct SharedControlBlock {
    u32 vtable;
    u32 use_count;
    u32 weak_count;
    u8 size;  // 16, or 20 for the form that holds the object
    u8 flag;  // top bit: the block disposes of the object itself
    u16 pad;
};
static_assert(sizeof(SharedControlBlock) == 16);
static_assert(offsetof(SharedControlBlock, size) == 12 && offsetof(SharedControlBlock, flag) == 13);

struct StaticServiceObject {
    u32 vtable;
    u32 vtable2;
    u32 shared_obj;
    u32 shared_ctrl;
    u32 words4_5[2];
    u32 word6;
    u32 word7;
    u8 flag8;
    u32 words9_11[3];
};
static_assert(sizeof(StaticServiceObject) == 48);
static_assert(offsetof(StaticServiceObject, flag8) == 32);

// ---- rectangle packer ----

struct RectPackNode {
    u32 vtable;
    u32 child1;
    u32 child2;
    s32 x;
    s32 y;
    s32 width;
    s32 height;
    u8 used;
};
static_assert(sizeof(RectPackNode) == 32);
static_assert(offsetof(RectPackNode, used) == 28);
