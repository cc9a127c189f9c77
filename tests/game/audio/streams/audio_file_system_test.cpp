// The audio file layer: path roots and prefixes, device resolution, the wildcard matcher, the
// POSIX backend's modes, recovery and listings, files read through the devices (sequential,
// positioned, asynchronous, short) against the bytes on disk through both backends, queue
// order, cancelling, and the refusals.
#include "../audio_files_test_util.h"
#include "guest_paths.h"

using namespace fstest;

namespace fstest {

void construct_mutex(Mutex& m) { f_0029552c(gaddr(&m), 0, 1, 0, gsp()); }
void build_layer_statics() {
    for (auto init : {f_00306b2c, f_00304e00, f_003051b8, f_003034dc}) init(0, 0, 0, 0, gsp());
}
void queue_on(u32 device, u32 record, u32 front) { f_0030489c(device, record, front, 0, gsp()); }
void bind_asset_manager() {
    if (!g_assetmgr) g_assetmgr = new_obj(K_ASSETMGR, "android/content/res/AssetManager", nullptr, 0);
    f_0027ec78(gaddr(g_vm_obj), 0, 0, 0, gsp());
    f_00306de8(gaddr(g_env_obj), 0, g_assetmgr, 0, gsp());
}
u32 open_file(IoOperation& op, const char* name, s32 priority) {
    f_00303934(gaddr(&op), gaddr(name), 0, 0, StackArgs(gsp(), {0, u32(priority)}).sp);
    return lo32(f_00303560(gaddr(&op), 0, 0, 0, gsp()));
}
void start_read(IoOperation& op, u32 file, void* buffer, u64 position, u64 length, s32 priority,
                u32 completion) {
    f_00303740(gaddr(&op), file, gaddr(buffer), 0,
               StackArgs(gsp(), {lo32(position), hi32(position), lo32(length), hi32(length), completion, 0,
                                 u32(priority)})
                   .sp);
}
u64 read_result(IoOperation& op) { return f_0030350c(gaddr(&op), 0, 0, 0, gsp()); }
void close_file(IoOperation& op, u32 file) {
    f_00303828(gaddr(&op), file, 0, 0, StackArgs(gsp(), {5}).sp);
    f_00303560(gaddr(&op), 0, 0, 0, gsp());
}

}  // namespace fstest

namespace {

u32 root_length(const char* p) { return lo32(f_00305fc8(gaddr(p), u32(std::strlen(p)), 0, 0, gsp())); }
bool match(const char* name, const char* pattern) {
    return lo32(f_00305fb8(gaddr(name), gaddr(pattern), 0, 0, gsp())) != 0;
}
u32 resolve(const char* p) { return lo32(f_00304424(gaddr(p), 0, 0, 0, gsp())); }

TEST(AudioFilePaths, RootLengthsAndDevicePrefixes) {
    ensure_environment();
    struct Case {
        const char* path;
        u32 root;
    } cases[] = {{"", 0},
                 {"/", 1},
                 {"/a/b", 1},
                 {"\\x", 1},
                 {"//srv/share/x", 11},
                 {"\\\\srv\\share", 11},
                 {"//srv", 5},
                 {"data:x", 5},
                 {"data:/x", 6},
                 {"rel/path", 0},
                 {":", 0}};
    for (const auto& c : cases) EXPECT_EQ(root_length(c.path), c.root) << c.path;
    EXPECT_EQ(lo32(f_003060a8(gaddr("data:/x"), 0, 0, 0, gsp())), 1u);
    EXPECT_EQ(lo32(f_003060a8(gaddr("x/y"), 0, 0, 0, gsp())), 0u);

    char prefix[16];
    f_00304ed4(gaddr(prefix), gaddr("apk_assets:sfx/a.snd"), 0, 0, gsp());
    EXPECT_STREQ(prefix, "apk_assets:");
    f_00304ed4(gaddr(prefix), gaddr("/no/prefix"), 0, 0, gsp());
    EXPECT_STREQ(prefix, "/");
    f_00304ed4(gaddr(prefix), gaddr("a_very_long_prefix_name:x"), 0, 0, gsp());
    EXPECT_STREQ(prefix, "a_very_long_pre");
}

TEST(AudioFilePaths, WildcardMatchesWithoutBacktracking) {
    ensure_environment();
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"", "*", true},
        {"anything", "*", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abcd", "a?c", false},
        {"Music.OGG", "*.ogg", true},
        {"track.ogg", "*.ogg", true},
        {"a.b.ogg", "*.ogg", false},  // the first '.' is taken
        {"abc", "a**c", true},
        {"abc", "*?c", true},
        {"x", "x*", true},
        {"SFX_01", "sfx_??", true},
        {"sfx_1", "sfx_??", false},
        {"abc", "abd", false},
    };
    for (const auto& c : cases) EXPECT_EQ(match(c.name, c.pattern), c.match) << c.name << " / " << c.pattern;
}

TEST(AudioFilePaths, ResolutionByPrefixSeparatorAndDefault) {
    FileLayer layer;
    EXPECT_EQ(resolve("apk_assets:x.snd"), layer.assets->addr());
    EXPECT_EQ(resolve("APK_Assets:x.snd"), layer.assets->addr());  // letter case folded
    EXPECT_EQ(resolve("DATA:x"), layer.posix->addr());
    EXPECT_EQ(resolve("nowhere:x"), 0u);
    EXPECT_EQ(resolve("/abs/path"), layer.posix->addr());  // first named device that is not the default
    EXPECT_EQ(resolve("./rel"), layer.posix->addr());
    EXPECT_EQ(resolve("rel/path"), layer.fallback->addr());
    // A prefix of 16 or more characters is cut to 15 before the comparison.
    static const char kLong[] = "abcdefghijklmno";
    MountEntry e{};
    add_mount(g_asset_backend, e, kLong);
    EXPECT_EQ(resolve("abcdefghijklmnopq:x"), layer.assets->addr());
    // With an output buffer the full path is built on the current directory.
    char full[256];
    EXPECT_EQ(lo32(f_00304424(gaddr("./sub/f"), gaddr(full), 0, 0, gsp())), layer.posix->addr());
    EXPECT_STREQ(full, "data:/sub/f");
}

// ---- the POSIX backend ----

struct HandlerLog {
    std::vector<std::pair<s32, u32>> calls;  // errno, operation
    int retries = 0;
};
HandlerLog* g_handler = nullptr;
uint64_t test_handler(u32 error, u32 op, u32, u32, u32) {
    g_handler->calls.push_back({s32(error), op});
    if (g_handler->retries > 0) {
        g_handler->retries--;
        return ret(1);
    }
    return ret(0);
}
int g_hook_refusals = 0;
uint64_t refusing_hook(u32, u32, u32 buffer, u32, u32) {
    if (buffer && g_hook_refusals > 0) {
        g_hook_refusals--;
        return ret(0);
    }
    return ret(1);
}

u32 posix() { return gaddr(&g_posix_backend); }
u32 posix_open(const std::string& path, u32 mode) {
    return lo32(vcall(posix(), slot::kOpen, gaddr(path.c_str()), mode, 0, gsp()));
}

TEST(AudioPosixBackend, ModesOpenReadSeekAndRefuse) {
    FileLayer layer;
    HandlerLog log;
    g_handler = &log;
    g_context.error_handler = stub_of("fstest_handler", test_handler);
    const auto bytes = pattern_bytes(3000, 1);
    layer.put("f.bin", bytes);
    const std::string f = layer.path("f.bin"), missing = layer.path("missing.bin");

    // Read-only existing: reads, seeks and sizes match the file.
    u32 h = posix_open(f, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(vcall(posix(), slot::kSize, h, 0, 0, gsp()), 3000u);
    std::vector<u8> got(100);
    EXPECT_EQ(lo32(vcall(posix(), slot::kSeek, h, 1000, 0, gsp())), 1000u);
    EXPECT_EQ(lo32(vcall(posix(), slot::kRead, h, gaddr(got.data()), 100, gsp())), 100u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 1000));
    EXPECT_EQ(lo32(vcall(posix(), slot::kRead, h, gaddr(got.data()), 100, gsp())), 100u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 1100));
    vcall(posix(), slot::kClose, h, 0, 0, gsp());

    // Dispositions: create-new on an existing file fails in open; truncate must exist; a
    // read-only truncate is refused.
    struct Case {
        std::string path;
        u32 mode;
        bool opens;
        s32 error;
    } cases[] = {{f, 1 | 2, false, 17},
                 {missing, 1 | 4, false, 2},
                 {f, 0 | 4, false, 13},
                 {missing, 0, false, 2},
                 {layer.path("new.bin"), 1 | 2, true, 0},
                 {layer.path("t.bin"), 1 | 6, true, 0}};
    for (const auto& c : cases) {
        log.calls.clear();
        const u32 handle = posix_open(c.path, c.mode);
        EXPECT_EQ(handle != 0, c.opens) << c.path << " mode " << c.mode;
        if (handle) {
            EXPECT_TRUE(log.calls.empty());
            vcall(posix(), slot::kClose, handle, 0, 0, gsp());
        } else {
            ASSERT_EQ(log.calls.size(), 1u) << c.path << " mode " << c.mode;
            EXPECT_EQ(log.calls[0].first, c.error);
            EXPECT_EQ(log.calls[0].second, kOpOpen);
        }
    }

    // Truncate below the position moves the position; writes land at it.
    h = posix_open(layer.path("t.bin"), 1 | 6);
    const std::string text = "0123456789";
    EXPECT_EQ(lo32(vcall(posix(), slot::kWrite, h, gaddr(text.data()), 10, gsp())), 10u);
    EXPECT_EQ(lo32(vcall(posix(), slot::kTruncate, h, 4, 0, gsp())), 1u);
    EXPECT_EQ(lo32(vcall(posix(), slot::kWrite, h, gaddr("ab"), 2, gsp())), 2u);
    vcall(posix(), slot::kClose, h, 0, 0, gsp());
    EXPECT_EQ(cvtest::read_text(layer.path("t.bin")), "0123ab");
    g_context.error_handler = 0;
}

TEST(AudioPosixBackend, ReadRecoversThroughTheHandlerAndGivesUp) {
    FileLayer layer;
    HandlerLog log;
    g_handler = &log;
    g_context.error_handler = stub_of("fstest_handler", test_handler);
    g_read_hook = stub_of("fstest_refusing_hook", refusing_hook);
    const auto bytes = pattern_bytes(500, 2);
    layer.put("r.bin", bytes);
    const u32 h = posix_open(layer.path("r.bin"), 0);
    ASSERT_NE(h, 0u);
    vcall(posix(), slot::kSeek, h, 100, 0, gsp());
    // The first attempt fails; the handler asks once for a retry: the file is reopened at the
    // stored position and the handler hears error 0 after the good read.
    g_hook_refusals = 1;
    log.retries = 1;
    std::vector<u8> got(50);
    EXPECT_EQ(lo32(vcall(posix(), slot::kRead, h, gaddr(got.data()), 50, gsp())), 50u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 100));
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0].second, kOpRead);
    EXPECT_EQ(log.calls[1], std::make_pair(s32(0), kOpRead));
    // A handler that gives up: told -1, the read answers 0 and later reads answer 0 at once.
    log.calls.clear();
    g_hook_refusals = 1;
    EXPECT_EQ(lo32(vcall(posix(), slot::kRead, h, gaddr(got.data()), 50, gsp())), 0u);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[1], std::make_pair(s32(-1), kOpRead));
    EXPECT_EQ(lo32(vcall(posix(), slot::kRead, h, gaddr(got.data()), 50, gsp())), 0u);
    vcall(posix(), slot::kClose, h, 0, 0, gsp());
    g_read_hook = 0;
    g_context.error_handler = 0;
}

TEST(AudioPosixBackend, DirectoryListingFiltersAndRefusesLongPatterns) {
    FileLayer layer;
    ::mkdir(layer.path("snd").c_str(), 0755);
    ::mkdir(layer.path("snd/sub.wav").c_str(), 0755);
    layer.put("snd/a.wav", pattern_bytes(7, 1));
    layer.put("snd/B.WAV", pattern_bytes(9, 2));
    layer.put("snd/c.ogg", pattern_bytes(3, 3));
    struct Entry {
        u32 attributes, pad, times[6], size[2];
        char name[256];
    } e{};
    static_assert(sizeof(Entry) == 296);
    const std::string pattern = layer.path("snd\\*.wav");  // backslashes are normalised
    const u32 h = lo32(vcall(posix(), slot::kOpenDirectory, gaddr(pattern.c_str()), gaddr(&e), 0, gsp()));
    ASSERT_NE(h, 0u);
    std::map<std::string, std::pair<u32, u32>> seen;
    do {
        seen[e.name] = {e.attributes, e.size[0]};
    } while (lo32(vcall(posix(), slot::kNextEntry, h, gaddr(&e), 0, gsp())));
    EXPECT_EQ(lo32(vcall(posix(), slot::kCloseDirectory, h, 0, 0, gsp())), 1u);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen["a.wav"].second, 7u);
    EXPECT_EQ(seen["B.WAV"].second, 9u);
    EXPECT_EQ(seen["sub.wav"].first & 2, 2u);
    EXPECT_EQ(seen["a.wav"].first & 2, 0u);
    // No match at all: no handle.
    const std::string none = layer.path("snd/*.mid");
    EXPECT_EQ(lo32(vcall(posix(), slot::kOpenDirectory, gaddr(none.c_str()), gaddr(&e), 0, gsp())), 0u);
    // A pattern without '/' names the directory and the filter at once: both must fit the
    // handle's 256 bytes, or the pattern is refused. (A relative name is one of the folder the
    // game runs in.)
    ASSERT_EQ(change_guest_working_folder(layer.dir.path().c_str()), 0);
    for (u32 n : {10u, 126u, 127u, 140u}) {
        const std::string name(n, 'd');
        ::mkdir(layer.path(name).c_str(), 0755);
        ::mkdir(layer.path(name + "/" + name).c_str(), 0755);
        const u32 dh = lo32(vcall(posix(), slot::kOpenDirectory, gaddr(name.c_str()), gaddr(&e), 0, gsp()));
        EXPECT_EQ(dh != 0, 2 * n + 2 <= 256) << n;
        if (dh) {
            EXPECT_EQ(std::string(e.name), name);
            vcall(posix(), slot::kCloseDirectory, dh, 0, 0, gsp());
        }
    }
    change_guest_working_folder(GUEST_DATA_FOLDER);
    EXPECT_EQ(layer.alloc.count(), 0);
}

// ---- files through the devices ----

// Reads `file` through the layer in the given pieces and compares them with the bytes on disk.
void expect_reads(u32 file, const std::vector<u8>& bytes) {
    struct Piece {
        u64 at, length;
    } pieces[] = {{0, bytes.size()}, {1, 10}, {4093, 20000}, {bytes.size() - 5, 100}, {bytes.size(), 10}};
    for (const auto& p : pieces) {
        std::vector<u8> got(p.length, 0xEE);
        IoOperation op{};
        start_read(op, file, got.data(), p.at, p.length);
        const u64 n = read_result(op);
        const u64 expect = std::min<u64>(p.length, bytes.size() - std::min<u64>(p.at, bytes.size()));
        ASSERT_EQ(n, expect) << "read at " << p.at;
        EXPECT_EQ(op.status, kDone);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + long(n), bytes.begin() + long(p.at)))
            << "read at " << p.at;
        if (n < got.size()) EXPECT_EQ(got[n], 0xEE) << "read past the end at " << p.at;
    }
}

TEST(AudioFileDevices, PosixFilesReadInStepsEqualTheBytesOnDisk) {
    FileLayer layer(4096);  // reads run in 4 KB steps
    const auto bytes = pattern_bytes(100000, 3);
    layer.put("music.bin", bytes);
    IoOperation op{};
    const u32 file = open_file(op, "music.bin");
    ASSERT_NE(file, 0u);
    EXPECT_EQ(f_00305df8(file, 0, 0, 0, gsp()), bytes.size());
    EXPECT_EQ(ref<AudioFile>(file).device, layer.posix->addr());  // found through the search path
    EXPECT_STREQ(ref<AudioFile>(file).prefix, "/");
    expect_reads(file, bytes);
    close_file(op, file);
    EXPECT_EQ(op.file, 0u);
    // An absolute path goes straight to the POSIX device.
    const std::string abs = layer.path("music.bin");
    const u32 again = open_file(op, abs.c_str());
    ASSERT_NE(again, 0u);
    expect_reads(again, bytes);
    close_file(op, again);
    // A missing file fails the open with -2.
    EXPECT_EQ(open_file(op, "missing.bin"), 0u);
    EXPECT_EQ(op.status, kFailed);
    EXPECT_EQ(layer.alloc.count(), 0);
}

TEST(AudioFileDevices, AssetFilesReadThroughTheJavaStreams) {
    FileLayer layer(1 << 20, true);
    const auto bytes = pattern_bytes(200000, 4);
    layer.put_asset("voice.spx", bytes);
    IoOperation op{};
    const u32 file = open_file(op, "apk_assets:voice.spx");
    ASSERT_NE(file, 0u);
    EXPECT_EQ(ref<AudioFile>(file).device, layer.assets->addr());
    EXPECT_EQ(f_00305df8(file, 0, 0, 0, gsp()), bytes.size());
    // One read of 200,000 bytes (served in 64 KB chunks), a rewind that reopens the asset, then
    // reads that continue from the current position.
    struct Piece {
        u64 at, length;
    } pieces[] = {{0, bytes.size()}, {0, 100}, {100, 69900}, {70000, 130000}};
    for (const auto& p : pieces) {
        std::vector<u8> got(p.length);
        IoOperation rd{};
        start_read(rd, file, got.data(), p.at, p.length);
        ASSERT_EQ(read_result(rd), p.length) << "read at " << p.at;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + long(p.at))) << "read at " << p.at;
    }
    // A position the stream cannot reach reads nothing (not bytes from elsewhere).
    std::vector<u8> got(10, 0);
    IoOperation rd{};
    start_read(rd, file, got.data(), 5, 10);
    EXPECT_EQ(read_result(rd), 0u);
    EXPECT_EQ(rd.status, kFailed);
    close_file(op, file);
    // Through the search path a relative name finds the asset after the POSIX entry fails.
    const u32 searched = open_file(op, "voice.spx");
    ASSERT_NE(searched, 0u);
    EXPECT_STREQ(ref<AudioFile>(searched).prefix, "apk_assets:");
    close_file(op, searched);
    // The asset backend strips only a prefix it is mounted under.
    const u32 h =
        lo32(vcall(gaddr(&g_asset_backend), slot::kOpen, gaddr("other_pref:voice.spx"), 0, 0, gsp()));
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(layer.alloc.count(), 0);
}

TEST(AudioFileDevices, ReadOnAWorkerlessDeviceIsServed) {
    FileLayer layer;
    const auto bytes = pattern_bytes(5000, 5);
    layer.put("w.bin", bytes);
    layer.posix->d.no_worker = 1;
    IoOperation op{};
    const u32 file = open_file(op, layer.path("w.bin").c_str());
    ASSERT_NE(file, 0u);
    std::vector<u8> got(bytes.size());
    IoOperation rd{};
    start_read(rd, file, got.data(), 0, got.size());
    ASSERT_EQ(read_result(rd), bytes.size());
    EXPECT_EQ(got, bytes);
    close_file(op, file);
}

TEST(AudioFileDevices, BackendReadFailureFailsTheOperation) {
    FileLayer layer;
    layer.put("x.bin", pattern_bytes(5000, 6));
    IoOperation op{};
    const u32 file = open_file(op, layer.path("x.bin").c_str());
    ASSERT_NE(file, 0u);
    // The descriptor goes away under the backend: its read answers -1 and there is no pending
    // read to wait for, so the operation fails instead of waiting for ever.
    const s32 fd = ref<s32>(ref<AudioFile>(file).handle);
    imp_close(u32(fd), 0, 0, 0, gsp());
    std::vector<u8> got(100);
    IoOperation rd{};
    start_read(rd, file, got.data(), 0, got.size());
    EXPECT_EQ(read_result(rd), 0u);
    EXPECT_EQ(rd.status, kFailed);
    close_file(op, file);
}

TEST(AudioFileDevices, QueueOrderPositionOrderingCancelAndPriority) {
    FileLayer layer;
    layer.put("q.bin", pattern_bytes(1 << 16, 7));
    IoOperation op{};
    const u32 file = open_file(op, layer.path("q.bin").c_str());
    ASSERT_NE(file, 0u);
    // A device that no worker serves keeps what is queued on it, in order.
    Device idle(gaddr(&g_posix_backend), false);
    g_context.position_ordering = 1;
    IoOperation a{}, b{}, c{}, d{};
    u8 buf[16];
    auto queue = [&](IoOperation& r, u64 position, s32 priority, u32 front) {
        r = IoOperation{};
        r.file = file;
        r.position = position;
        r.has_position = 1;
        r.priority = priority;
        r.buffer = gaddr(buf);
        r.completion = completion_code();
        f_0030489c(idle.addr(), gaddr(&r), front, 0, gsp());
    };
    queue(a, 5000, 1, 0);
    queue(b, 1000, 1, 0);  // equal priority, lower position: before a
    queue(c, 9000, 3, 0);  // higher priority: first
    queue(d, 7000, 1, 1);  // front flag: before the first of its priority
    std::vector<u32> order;
    for (u32 q = idle.d.queue_first; q != gaddr(&idle.d.queue_first); q = ref<IoOperation>(q).next)
        order.push_back(q);
    EXPECT_EQ(order, (std::vector<u32>{gaddr(&c), gaddr(&d), gaddr(&b), gaddr(&a)}));
    // Pick continues forward from the last position served.
    list_unlink(gaddr(&c));
    list_unlink(gaddr(&d));
    idle.d.last_position = 3000;
    queue(d, 2000, 1, 1);
    list_unlink(gaddr(&d));
    EXPECT_EQ(lo32(f_00304000(idle.addr(), gaddr(&d), 0, 0, gsp())), gaddr(&a));
    EXPECT_EQ(idle.d.last_position, 5000u);
    EXPECT_EQ(idle.d.queue_first, gaddr(&d));  // put back at the head
    // Without a record at or beyond the last position the first one runs.
    list_unlink(gaddr(&d));
    idle.d.last_position = 9000;
    EXPECT_EQ(lo32(f_00304000(idle.addr(), gaddr(&d), 0, 0, gsp())), gaddr(&d));
    EXPECT_EQ(idle.d.last_position, 2000u);
    // Re-prioritising moves a queued record to the back of its new class.
    f_00304b30(idle.addr(), gaddr(&b), 9, 0, gsp());
    EXPECT_EQ(idle.d.queue_first, gaddr(&b));
    // Cancelling a queued record completes it at once with -1.
    completions().seen.clear();
    f_00304140(idle.addr(), gaddr(&b), 0, 0, gsp());
    ASSERT_EQ(completions().size(), 1u);
    EXPECT_EQ(completions().seen[0], std::make_pair(gaddr(&b), s32(kCancelled)));
    EXPECT_NE(idle.d.queue_first, gaddr(&b));
    // A cancelled record is not queued again.
    f_0030489c(idle.addr(), gaddr(&b), 0, 0, gsp());
    for (u32 q = idle.d.queue_first; q != gaddr(&idle.d.queue_first); q = ref<IoOperation>(q).next)
        EXPECT_NE(q, gaddr(&b));
    g_context.position_ordering = 0;
    close_file(op, file);
}

TEST(AudioFileDevices, UnavailableDeviceRefusesAndCloseClosesAtOnce) {
    FileLayer layer;
    layer.put("u.bin", pattern_bytes(100, 8));
    IoOperation op{};
    const u32 file = open_file(op, layer.path("u.bin").c_str());
    ASSERT_NE(file, 0u);
    layer.posix->stop();  // unavailable from now on
    std::vector<u8> got(10);
    IoOperation rd{};
    start_read(rd, file, got.data(), 0, 10);
    EXPECT_EQ(rd.status, kFailed);
    EXPECT_EQ(read_result(rd), 0u);
    IoOperation cl{};
    f_00303828(gaddr(&cl), file, 0, 0, StackArgs(gsp(), {5}).sp);
    EXPECT_EQ(cl.status, kFailed);
    EXPECT_EQ(cl.file, 0u);
    EXPECT_EQ(layer.alloc.count(), 0);  // the file and its handle were freed
    // A name whose prefix no device serves fails at the start.
    IoOperation bad{};
    EXPECT_EQ(open_file(bad, "nowhere:thing"), 0u);
    EXPECT_EQ(bad.status, kFailed);
}

}  // namespace
