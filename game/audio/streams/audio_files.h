// Layouts of the audio library's own file layer: the AudioFileSystem context, its I/O devices
// and operation records, backends and files, the stream prefetcher with its requests, readers,
// filters and blocks, and the helpers its units share (allocation, locks, notifications).
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "guest.h"

namespace audiofs {

// ---- AudioFileSystem context ----
struct FileSystemContext {
    u32 search_first, search_last;  // +0 sentinel of the search-path list
    Mutex search_lock;              // +8
    u32 device_first, device_last;  // +16 sentinel of the device list
    Mutex device_lock;              // +24
    ThreadAttributes thread;        // +32 thread parameters of device workers (name at +52)
    u32 step_limit;                 // +56
    u32 default_device;             // +60
    char cwd[256];                  // +64
    s32 position_ordering;          // +320: 1 on
    u32 error_handler;              // +324 (errno, operation, backend, path) -> retry
    u32 open_hook;                  // +328 (record, name, address of the mode)
};
static_assert(offsetof(FileSystemContext, thread) == 32 && offsetof(FileSystemContext, step_limit) == 56);
static_assert(offsetof(FileSystemContext, cwd) == 64 &&
              offsetof(FileSystemContext, position_ordering) == 320);
static_assert(sizeof(FileSystemContext) == 332);

// Search-path entry and mount-name entry (list elements).
struct SearchEntry {
    u32 next, prev;
    u32 prefix;  // text
    u32 device;
};
struct MountEntry {
    u32 next, prev;
    u32 name;  // text
};

// ---- AudioIoDevice ----
struct IoDevice {
    u32 next, prev;  // +0 device list links
    u8 running;      // +8
    u8 unavailable;  // +9
    u8 no_worker;    // +10
    u8 pad11;
    u32 queue_first;        // +12 queue sentinel
    u32 queue_last;         // +16
    Mutex queue_lock;       // +20
    u32 queue_cond;         // +28
    u32 thread;             // +32
    Mutex completion_lock;  // +36
    u32 completion_cond;    // +44
    u32 activity_sec;       // +48
    u32 activity_nsec;      // +52
    u32 backend;            // +56
    u32 pad60;
    alignas(8) u64 last_position;  // +64
};
static_assert(offsetof(IoDevice, queue_lock) == 20 && offsetof(IoDevice, thread) == 32);
static_assert(offsetof(IoDevice, completion_cond) == 44 && offsetof(IoDevice, backend) == 56);
static_assert(offsetof(IoDevice, last_position) == 64 && sizeof(IoDevice) == 72);

// ---- AudioIoOperation (352 bytes) ----
struct IoOperation {
    u32 next, prev;   // +0
    s32 status;       // +8: 0 pending, 1 done, -1 cancelled, -2 failed
    u8 has_position;  // +12
    u8 pad13[3];
    s32 priority;    // +16
    u32 file;        // +20
    u32 owner;       // +24
    u32 completion;  // +28
    u32 mode;        // +32
    u32 pad36;
    alignas(8) u64 position;  // +40
    u64 remaining;            // +48
    u32 buffer;               // +56
    u32 pad60;
    u64 transferred;    // +64
    u32 device;         // +72
    u32 step;           // +76
    u32 token;          // +80
    u32 wait_device;    // +84
    u8 stamp_activity;  // +88
    char name[256];     // +89
    u8 pad345[7];
};
static_assert(offsetof(IoOperation, position) == 40 && offsetof(IoOperation, transferred) == 64);
static_assert(offsetof(IoOperation, device) == 72 && offsetof(IoOperation, name) == 89);
static_assert(sizeof(IoOperation) == 352);

// Operation statuses.
constexpr s32 kPending = 0;
constexpr s32 kDone = 1;
constexpr s32 kCancelled = -1;
constexpr s32 kFailed = -2;

// ---- AudioFile (48 bytes) ----
struct AudioFile {
    u32 root;             // +0
    u32 handle;           // +4
    u32 device;           // +8
    u32 backend;          // +12
    alignas(8) u64 size;  // +16
    u64 position;         // +24
    char prefix[16];      // +32
};
static_assert(offsetof(AudioFile, size) == 16 && offsetof(AudioFile, prefix) == 32 &&
              sizeof(AudioFile) == 48);

// Backend object: vtable and the mount-name list sentinel.
struct Backend {
    u32 vtable;
    u32 mount_first, mount_last;
};
static_assert(sizeof(Backend) == 12);

// Backend virtual slots.
namespace slot {
constexpr u32 kStart = 2;
constexpr u32 kOpen = 4;
constexpr u32 kClose = 5;
constexpr u32 kRead = 6;
constexpr u32 kWrite = 7;
constexpr u32 kSeek = 8;
constexpr u32 kSize = 9;
constexpr u32 kTruncate = 10;
constexpr u32 kPhysical = 11;
constexpr u32 kTransferLimit = 12;
constexpr u32 kName = 13;
constexpr u32 kOpenDirectory = 14;
constexpr u32 kStartPending = 15;
constexpr u32 kCollectPending = 16;
constexpr u32 kPendingDevice = 17;
constexpr u32 kCloseDirectory = 18;
constexpr u32 kNextEntry = 19;
constexpr u32 kMakeDirectory = 20;
constexpr u32 kRemove = 21;
constexpr u32 kRemoveAgain = 22;
constexpr u32 kRename = 23;
}  // namespace slot

// Open modes of the POSIX backend: bit 0 read-write, bits 1-2 the disposition.
constexpr u32 kModeReadWrite = 1;
constexpr u32 kDispositionMask = 6;

// Error-handler operation codes.
constexpr u32 kOpOpen = 1;
constexpr u32 kOpRead = 3;
constexpr u32 kOpWrite = 4;

// ---- the file layer's statics ----
// Context, allocator, observer and its word, read hook: installed by the file system's owner.
extern FileSystemContext g_context;
extern u32 g_file_allocator;  // Allocator of blocks, files, handles and records
extern u32 g_list_allocator;  // Allocator used by the static list destructor
extern u32 g_observer;        // AudioIoObserver object
extern u32 g_observer_word;   // word passed with every notification
extern u32 g_read_hook;       // code address: (backend, path, buffer or 0) -> allow
// The two backend objects built at load.
extern Backend g_posix_backend;
extern Backend g_asset_backend;

// The default operations' code addresses, for vtables and defaults of the layer.
u32 code_return_one();        // answers 1
u32 code_no_effect();         // leaves both result words
u32 code_return_minus_one();  // answers -1

// Allocation through the file layer's allocator (alignment 4).
u32 fs_alloc(u32 size, u32 sp);
void fs_free(u32 block, u32 sp);

// This unit's time-limit record: {zero, no limit, zero}.
inline u32 no_limit(const TimeConstants& t) { return gaddr(&t.infinite); }

// Locks of the layer (mutexes of the core runtime).
void lock(u32 mutex, const TimeConstants& t, u32 sp);
void unlock(u32 mutex, u32 sp);

// Circular lists with a sentinel {first, last}; elements start with {next, prev}.
inline bool list_empty(u32 sentinel) { return load32(sentinel) == sentinel; }
inline void list_init(u32 sentinel) {
    store32(sentinel, sentinel);
    store32(sentinel + 4, sentinel);
}
inline void list_unlink(u32 e) {
    const u32 n = load32(e), p = load32(e + 4);
    store32(p, n);
    store32(n + 4, p);
    store32(e, 0);
    store32(e + 4, 0);
}
inline void list_insert_before(u32 at, u32 e) {
    const u32 p = load32(at + 4);
    store32(e, at);
    store32(e + 4, p);
    store32(p, e);
    store32(at + 4, e);
}
inline void list_push_back(u32 sentinel, u32 e) { list_insert_before(sentinel, e); }

// Bounded copy of a NUL-terminated text: at most `size - 1` characters and a terminator.
void copy_text(char* dst, const char* src, u32 size);

// I/O notification with a caller-built record (Part of every step of the layer).
void post_io(u32 code, u32 text, u32 record, u32 sp);
// Stream notification of one category with a record whose header {type, 0, prefetcher} is set.
void post_stream(u32 category, u32 record, u32 sp);

// Text of a device's backend first mount name, or 0.
u32 first_mount_name(u32 device);
// The device prefix text of a file's root (empty text when there is no file).
inline u32 root_prefix(u32 file) {
    static const char kEmpty[1] = {0};
    if (!file) return gaddr(kEmpty);
    const u32 root = ref<AudioFile>(file).root ? ref<AudioFile>(file).root : file;
    return gaddr(ref<AudioFile>(root).prefix);
}

}  // namespace audiofs

namespace audiostream {

// ---- StreamPrefetcher ----
struct Prefetcher {
    u32 word0;            // +0
    u32 flags;            // +4
    RecursiveLock lock;   // +8
    u32 records;          // +24
    s32 record_count;     // +28
    u32 filters[2];       // +32 sentinel
    u32 readers[2];       // +40 sentinel
    u32 blocks[2];        // +48 sentinel
    u32 buffer_start;     // +56
    u32 window_base;      // +60
    u32 buffer_end;       // +64
    s32 state;            // +68
    s32 normal_priority;  // +72
    s32 urgent_priority;  // +76
    s32 low_water;        // +80
    u8 urgent;            // +84
    u8 pad85[3];
    s32 buffered;          // +88
    u32 oldest_needed;     // +92
    u32 parse_pos;         // +96
    u32 data_end;          // +100
    u32 oldest;            // +104
    u32 current;           // +108
    u32 newest;            // +112
    u32 free_records;      // +116
    u32 default_callback;  // +120
    u32 default_user;      // +124
    char name[256];        // +128
    u32 file;              // +384
    u32 pad388;
    alignas(8) u64 file_position;  // +392
    u8 op[352];                    // +400 the prefetcher's IoOperation
    u64 read_length;               // +752
    s32 chunk_size;                // +760
    u32 pad764;
    u64 file_size;          // +768
    u32 default_flags;      // +776
    s32 parse_start;        // +780
    s32 parse_stop;         // +784
    u32 underrun_callback;  // +788
    u32 underrun_user;      // +792
    s32 underrun_percent;   // +796
};
static_assert(offsetof(Prefetcher, records) == 24 && offsetof(Prefetcher, state) == 68);
static_assert(offsetof(Prefetcher, buffered) == 88 && offsetof(Prefetcher, free_records) == 116);
static_assert(offsetof(Prefetcher, name) == 128 && offsetof(Prefetcher, file) == 384);
static_assert(offsetof(Prefetcher, file_position) == 392 && offsetof(Prefetcher, op) == 400);
static_assert(offsetof(Prefetcher, read_length) == 752 && offsetof(Prefetcher, file_size) == 768);
static_assert(offsetof(Prefetcher, underrun_percent) == 796 && sizeof(Prefetcher) == 800);

constexpr u32 kFlagHandedOver = 1;
constexpr u32 kFlagParsing = 2;
constexpr u32 kFlagHalfFull = 4;

enum ManagerState : s32 { kIdle = 0, kBusy = 1, kWaitingRoom = 2 };

// ---- StreamRequest (328 bytes) ----
struct Request {
    u32 handle;      // +0
    s32 state;       // +4
    u32 older;       // +8
    u32 newer;       // +12
    s32 type;        // +16: 0 file, 1 memory
    char name[256];  // +20 (terminator at +275)
    u32 file;        // +276
    u32 memory;      // +280
    u32 pad284;
    alignas(8) u64 offset;  // +288 (memory: size)
    u32 data_start;         // +296
    u8 end_of_data;         // +300
    u8 pad301[3];
    u32 callback;        // +304
    u32 user;            // +308
    s32 cut_bytes;       // +312
    u32 flags;           // +316
    u8 finished_notice;  // +320
    u8 pad321[7];
};
static_assert(offsetof(Request, file) == 276 && offsetof(Request, offset) == 288);
static_assert(offsetof(Request, callback) == 304 && offsetof(Request, finished_notice) == 320);
static_assert(sizeof(Request) == 328);

enum RequestState : s32 { kFree = 0, kQueued = 1, kActive = 2, kFinished = 3, kCancelledReq = 4 };
constexpr u32 kRequestDropTail = 2;

// ---- StreamReader, StreamFilter, StreamBlock ----
struct Reader {
    u32 next, word4;
    u32 prefetcher;  // +8
    u32 id;          // +12
    s32 pending;     // +16
    u32 current;     // +20
};
static_assert(sizeof(Reader) == 24);

struct Filter {
    u32 next, word4;
    u32 arg0, arg1;  // +8, +12
    u32 reader_id;   // +16
};

struct Block {
    u32 next, prev;  // +0
    u32 handle;      // +8
    s32 size;        // +12
    u32 data;        // +16
    s32 state;       // +20: 0 ready, 1 taken, 2 released
    u32 reader_id;   // +24
};
static_assert(sizeof(Block) == 28);
constexpr u32 kBlockView = 8;

// The generation counter shared by all prefetchers.
extern u32 g_generation;

// Valid handle -> its record, else 0.
inline u32 record_of(const Prefetcher& p, u32 handle) {
    const u32 slot = handle & 0xFF;
    if (s32(slot) >= p.record_count) return 0;
    const u32 rec = p.records + slot * sizeof(Request);
    return ref<Request>(rec).handle == handle ? rec : 0;
}

// The prefetcher's recursive lock.
void plock(u32 pf, u32 sp);
void punlock(u32 pf, u32 sp);

// The prefetcher's operation record.
inline u32 op_of(u32 pf) { return pf + offsetof(Prefetcher, op); }

// Guest code addresses of the prefetcher's completion callbacks.
u32 code_read_completion();
u32 code_open_completion();
u32 code_close_completion();

}  // namespace audiostream
