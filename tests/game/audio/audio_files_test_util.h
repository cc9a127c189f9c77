// Helpers of the audio file layer tests: a thread-safe allocator, a file layer with a default
// device, a POSIX device, an asset device and their search path, operation records with a
// completion log, files on disk, and worker shutdown.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_test_util.h"
#include "game/audio/streams/audio_files.h"
#include "jvm/assets.h"
#include "jvm/jmethods.h"
#include "jvm/jni.h"

namespace fstest {

using namespace audiotest;
using namespace audiofs;

// A guest stack per host thread, on the heap: a thread-local array would sit in every thread's
// static TLS, and threads started with small stacks (SDL's audio thread) could not start.
inline u32 gsp() {
    constexpr u32 kSize = 128 << 10;
    static thread_local uint8_t* stack = static_cast<uint8_t*>(std::aligned_alloc(16, kSize));
    return (gaddr(stack) + kSize - 256) & ~15u;
}

// An Allocator over the host heap, safe to use from the I/O workers; counts live blocks.
struct SafeAllocator {
    u32 vtable = 0;
    std::mutex m;
    int live = 0;
    bool failing = false;
    static uint64_t aligned(u32 self, u32 size, u32, u32, u32) {
        auto* a = ptr<SafeAllocator>(self);
        std::lock_guard<std::mutex> g(a->m);
        if (a->failing) return ret(0);
        void* p = std::calloc(1, size ? size : 1);
        if (p) a->live++;
        return ret(gaddr(p));
    }
    static uint64_t release(u32 self, u32 block, u32, u32, u32) {
        if (!block) return ret(0);
        auto* a = ptr<SafeAllocator>(self);
        std::lock_guard<std::mutex> g(a->m);
        a->live--;
        std::free(ptr<void>(block));
        return ret(0);
    }
    SafeAllocator() {
        ensure_environment();
        static u32 table[5];
        table[0] = table[1] = table[2] = table[3] = stub_of("fstest_alloc_aligned", aligned);
        table[4] = stub_of("fstest_alloc_release", release);
        vtable = gaddr(table);
    }
    u32 addr() { return gaddr(this); }
    int count() {
        std::lock_guard<std::mutex> g(m);
        return live;
    }
};

constexpr char kAssetMount[] = "apk_assets:";  // 11 characters, the prefix the asset backend strips
constexpr char kDataMount[] = "data:";

// Completions seen by the test completion callback, by operation record.
struct CompletionLog {
    std::mutex m;
    std::vector<std::pair<u32, s32>> seen;  // record, status at the call
    void add(u32 p, s32 status) {
        std::lock_guard<std::mutex> g(m);
        seen.push_back({p, status});
    }
    size_t size() {
        std::lock_guard<std::mutex> g(m);
        return seen.size();
    }
};
inline CompletionLog& completions() {
    static CompletionLog log;
    return log;
}
inline uint64_t record_completion(u32 p, u32, u32, u32, u32) {
    completions().add(p, ref<IoOperation>(p).status);
    return ret(0);
}
inline u32 completion_code() { return stub_of("fstest_completion", record_completion); }

// Calls of the file layer the fixtures use (defined in audio_file_system_test.cpp).
void construct_mutex(Mutex& m);
// The layer's static objects, as the library's initialisers build them at load.
void build_layer_statics();
void queue_on(u32 device, u32 record, u32 front);
void bind_asset_manager();
// Opens a name through the layer and waits for the file (0 on failure).
u32 open_file(IoOperation& op, const char* name, s32 priority = 5);
// Starts a read through the layer (completion optional).
void start_read(IoOperation& op, u32 file, void* buffer, u64 position, u64 length, s32 priority = 5,
                u32 completion = 0);
u64 read_result(IoOperation& op);
// Closes a file through the layer and waits for it.
void close_file(IoOperation& op, u32 file);

// One AudioIoDevice in host memory.
struct Device {
    IoDevice d{};
    Device(u32 backend, bool worker = true) {
        construct_mutex(d.queue_lock);
        construct_mutex(d.completion_lock);
        d.backend = backend;
        d.no_worker = worker ? 0 : 1;
        d.queue_first = d.queue_last = gaddr(&d.queue_first);
    }
    u32 addr() { return gaddr(&d); }
    // Stops the worker: the device turns unavailable and one last record wakes it.
    void stop() {
        if (d.no_worker || !d.running) return;
        d.unavailable = 1;
        IoOperation op{};
        op.step = code_return_one();
        op.completion = code_no_effect();
        op.device = addr();
        queue_on(addr(), gaddr(&op), 0);
        for (int i = 0; i < 5000 && __atomic_load_n(&d.running, __ATOMIC_ACQUIRE); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(d.running, 0) << "the device worker did not stop";
    }
};

// A backend object of its own over the POSIX backend's operations (for the default device).
struct PlainBackend {
    Backend b{};
    explicit PlainBackend(u32 vtable) {
        b.vtable = vtable;
        list_init(gaddr(&b.mount_first));
    }
    u32 addr() { return gaddr(&b); }
};

inline void add_mount(Backend& b, MountEntry& e, const char* name) {
    e.name = gaddr(name);
    list_push_back(gaddr(&b.mount_first), gaddr(&e));
}

// The whole layer: context, devices and search path over a temporary directory.
class FileLayer {
public:
    cvtest::TempDir dir;
    SafeAllocator alloc;
    std::unique_ptr<PlainBackend> default_backend;
    std::unique_ptr<Device> posix, assets, fallback;
    MountEntry posix_mount{}, asset_mount{};
    SearchEntry search_posix{}, search_assets{};
    std::string posix_prefix;
    std::string assets_root;
    const char* saved_assets_root = g_assets_root;
    int saved_log_java = g_log_java;

    explicit FileLayer(u32 step_limit = 1 << 20, bool with_assets = false) {
        ensure_environment();
        build_layer_statics();
        g_file_allocator = alloc.addr();
        g_list_allocator = 0;
        g_read_hook = 0;
        auto& c = g_context;
        c = FileSystemContext{};
        list_init(gaddr(&c.search_first));
        list_init(gaddr(&c.device_first));
        construct_mutex(c.search_lock);
        construct_mutex(c.device_lock);
        c.step_limit = step_limit;
        copy_text(c.cwd, "data:", sizeof c.cwd);
        // Only this test's mount names on the shared backend objects.
        list_init(gaddr(&g_posix_backend.mount_first));
        list_init(gaddr(&g_asset_backend.mount_first));
        add_mount(g_posix_backend, posix_mount, kDataMount);
        add_mount(g_asset_backend, asset_mount, kAssetMount);
        default_backend = std::make_unique<PlainBackend>(g_posix_backend.vtable);
        fallback = std::make_unique<Device>(default_backend->addr());
        posix = std::make_unique<Device>(gaddr(&g_posix_backend));
        assets = std::make_unique<Device>(gaddr(&g_asset_backend));
        list_push_back(gaddr(&c.device_first), fallback->addr());
        list_push_back(gaddr(&c.device_first), posix->addr());
        list_push_back(gaddr(&c.device_first), assets->addr());
        c.default_device = fallback->addr();
        posix_prefix = dir.path() + "/";
        search_posix.prefix = gaddr(posix_prefix.c_str());
        search_posix.device = posix->addr();
        list_push_back(gaddr(&c.search_first), gaddr(&search_posix));
        search_assets.prefix = gaddr(kAssetMount);
        search_assets.device = assets->addr();
        list_push_back(gaddr(&c.search_first), gaddr(&search_assets));
        if (with_assets) bind_assets();
    }
    ~FileLayer() {
        for (Device* d : {fallback.get(), posix.get(), assets.get()}) d->stop();
        list_init(gaddr(&g_posix_backend.mount_first));
        list_init(gaddr(&g_asset_backend.mount_first));
        g_file_allocator = 0;
        g_assets_root = saved_assets_root;  // the asset manager reads it on later tests' opens
        g_log_java = saved_log_java;
    }

    // The asset manager over <dir>/assets, bound to the asset backend.
    void bind_assets() {
        assets_root = dir.path() + "/assets";
        ::mkdir(assets_root.c_str(), 0755);
        g_assets_root = assets_root.c_str();
        g_log_java = 0;
        bind_asset_manager();
    }

    std::string path(const std::string& name) const { return dir.path() + "/" + name; }
    void put(const std::string& name, const std::vector<u8>& bytes) {
        cvtest::write_bytes(path(name), bytes);
    }
    void put_asset(const std::string& name, const std::vector<u8>& bytes) {
        cvtest::write_bytes(assets_root + "/" + name, bytes);
    }
};

// Cuts the prefetched bytes into whole container packets: tag byte, 24-bit big-endian total
// length (at least the 4 header bytes).
inline uint64_t container_packet_cutter(u32 data, u32 unparsed, u32, u32, u32 sp) {
    if (unparsed < 4) return ret(0);
    const u32 length = (u32(ref<u8>(data + 1)) << 16) | (u32(ref<u8>(data + 2)) << 8) | ref<u8>(data + 3);
    if (length < 4 || unparsed < length) return ret(0);
    ref<s32>(stack_arg(sp, 2)) = s32(length);
    return ret(1);
}

// A file layer and a stream prefetcher over it: eight request records, a buffer of
// `buffer_size` bytes, one reader (id 1) and, when asked, a filter on that reader. The parse
// callback (none when null) gets its code address once the layer has set up the environment.
struct PrefetchRig {
    static constexpr u32 kRecords = 8;
    FileLayer layer;
    alignas(8) audiostream::Prefetcher p{};
    alignas(8) audiostream::Request records[kRecords]{};
    std::vector<u8> buffer;
    audiostream::Reader reader{};
    audiostream::Filter filter{};

    PrefetchRig(u32 buffer_size, s32 low_water, s32 chunk, const char* callback_name, fn_t callback,
                bool with_filter = true, bool with_assets = false)
        : layer(1 << 20, with_assets), buffer(buffer_size + 32) {
        f_002941a8(gaddr(&p.lock), 0, 0, 0, gsp());
        p.records = gaddr(records);
        p.record_count = kRecords;
        list_init(gaddr(p.filters));
        list_init(gaddr(p.readers));
        list_init(gaddr(p.blocks));
        for (u32 k = 0; k < kRecords; k++) {
            records[k].handle = k;
            records[k].newer = k + 1 < kRecords ? gaddr(&records[k + 1]) : 0;
        }
        p.free_records = gaddr(&records[0]);
        p.buffer_start = (gaddr(buffer.data()) + 15) & ~15u;
        p.window_base = p.oldest_needed = p.parse_pos = p.data_end = p.buffer_start;
        p.buffer_end = p.buffer_start + buffer_size;
        p.normal_priority = 5;
        p.urgent_priority = 10;
        p.low_water = low_water;
        p.chunk_size = chunk;
        p.underrun_percent = 10;
        p.default_callback = callback ? stub_of(callback_name, callback) : 0;
        reader.prefetcher = gaddr(&p);
        reader.id = 1;
        reader.current = gaddr(p.blocks);
        list_push_back(gaddr(p.readers), gaddr(&reader));
        if (with_filter) {
            filter.reader_id = 1;
            list_push_back(gaddr(p.filters), gaddr(&filter));
        }
    }
    ~PrefetchRig() { settle(); }
    PrefetchRig(const PrefetchRig&) = delete;
    // Lets the chain of operations settle before the devices stop.
    void settle() {
        for (int i = 0; i < 2000 && p.state == audiostream::kBusy; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    u32 rd() { return gaddr(&reader); }
};

// Deterministic bytes.
inline std::vector<u8> pattern_bytes(size_t n, u32 seed) {
    std::vector<u8> v(n);
    u32 s = seed * 2654435761u + 7;
    for (auto& b : v) {
        s = s * 1664525u + 1013904223u;
        b = u8(s >> 24);
    }
    return v;
}

}  // namespace fstest
