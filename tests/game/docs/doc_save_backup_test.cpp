// Saving a document to a disk file: the new file replaces the old one only when it is whole and
// synced, the old one is kept as the backup when it still loads (a damaged one never replaces
// the backup), and a save cut short leaves the old file or the new one whole.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "doc_test_util.h"
#include "game/render/file_streams.h"
#include "run_end.h"

// The test binary's fsync and rename calls come through here: while `g_disk_log` is on, each is
// logged ("fsync PATH", "rename FROM TO"); an fsync of the path `g_fsync_refused` fails with EIO.
bool g_disk_log = false;
std::string g_fsync_refused;
std::vector<std::string> g_disk_calls;
std::mutex g_disk_lock;
extern "C" int __real_fsync(int fd);
extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __wrap_fsync(int fd) {
    if (g_disk_log) {
        char path[PATH_MAX] = {};
        const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
        std::lock_guard<std::mutex> g(g_disk_lock);
        const std::string name(path, n > 0 ? size_t(n) : 0);
        g_disk_calls.push_back("fsync " + name);
        if (name == g_fsync_refused) {
            errno = EIO;
            return -1;
        }
    }
    return __real_fsync(fd);
}
extern "C" int __wrap_rename(const char* from, const char* to) {
    if (g_disk_log) {
        std::lock_guard<std::mutex> g(g_disk_lock);
        g_disk_calls.push_back(std::string("rename ") + from + " " + to);
    }
    return __real_rename(from, to);
}

namespace {

using namespace doctest;
using Bytes = std::vector<u8>;

Bytes read_host(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void write_host(const std::string& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), long(b.size()));
}

struct Path {
    WString s{};
    explicit Path(const std::string& t) {
        const std::u16string w(t.begin(), t.end());
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&s), gaddr(w.data()), gaddr(w.data() + w.size()), 0, sp());
    }
    ~Path() { f_00048dc4(gaddr(&s), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&s); }
};

class DocSaveBackup : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        static int mounts = 0;
        point = "disk" + std::to_string(mounts++);
        SharedPtr backend{0, 0};
        f_003730dc(gaddr(&backend), 0, 0, 0, sp());
        Path root(dir.path() + "/"), at(point);
        ASSERT_EQ(lo32(f_0035ebdc(lo32(f_0035df54(0, 0, 0, 0, sp())), gaddr(&backend), root.addr(), at.addr(),
                                  sp())),
                  1u);
    }
    // A document with one integer, saved to `name`.
    bool save(const std::string& name, s32 value) {
        Document d;
        d.empty();
        Access a;
        DocCursor r = d.root();
        a.set_s32(r, u"v", value);
        Path p(point + "/" + name);
        return lo32(f_0033ac90(d.addr(), p.addr(), 0, 0, sp())) == 1;
    }
    s32 value_in(const Bytes& file) {
        Document d;
        d.from(file);
        if (!d.d.loaded) return -999;
        Access a;
        DocCursor r = d.root();
        return a.get_s32(r, u"v");
    }
    cvtest::TempDir dir;
    std::string point;
};

TEST_F(DocSaveBackup, EachSaveKeepsThePreviousGoodFileAsTheBackup) {
    ASSERT_TRUE(save("a.doc", 1));
    EXPECT_EQ(value_in(read_host(dir.file("a.doc"))), 1);
    EXPECT_FALSE(std::ifstream(dir.file("a.doc.bak")).good()) << "no previous file, no backup";
    ASSERT_TRUE(save("a.doc", 2));
    ASSERT_TRUE(save("a.doc", 3));
    EXPECT_EQ(value_in(read_host(dir.file("a.doc"))), 3);
    EXPECT_EQ(value_in(read_host(dir.file("a.doc.bak"))), 2);
    EXPECT_FALSE(std::ifstream(dir.file("a.doc.saving")).good()) << "no temporary file is left";
}

// A save file's stream ends by the store's commit or by its own destructor (a stream released
// without one), on the game thread (whose commits the storing thread finishes) or on another:
// every way, the synced temporary file replaces its target and the folder is flushed after the
// rename.
TEST_F(DocSaveBackup, BothRoadsThatEndASaveStreamSyncRenameAndFlushTheFolder) {
    const std::string folder = std::filesystem::canonical(dir.path()).string();
    const struct {
        const char* what;
        bool commit, game_thread;
    } roads[] = {{"the store's commit", true, false},
                 {"the stream's destructor", false, false},
                 {"the store's commit on the game thread", true, true},
                 {"the stream's destructor on the game thread", false, true}};
    int n = 0;
    for (const auto& road : roads) {
        SCOPED_TRACE(road.what);
        const std::string name = "road" + std::to_string(n++) + ".doc";
        const auto end_a_stream = [&] {
            Path p(point + "/" + name);
            const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp()));
            SharedPtr s{0, 0};
            call_ind(load32(load32(fs) + 4 * 3), gaddr(&s), fs, p.addr(), 0, sp());  // open for writing
            ASSERT_NE(s.obj, 0u);
            const u8 bytes[3] = {1, 2, 3};
            ASSERT_EQ(lo32(vcall(s.obj, 2, gaddr(bytes), 3, 0, sp())), 3u);
            g_disk_calls.clear();
            g_disk_log = true;
            if (road.commit) EXPECT_EQ(file_stream_commit(s.obj, false, sp()), 1);
            shared_release(s, sp());
            EXPECT_TRUE(wait_for_handed_stores(runend::STORE_WAIT_S));
            g_disk_log = false;
        };
        if (road.game_thread) {
            // A thread of its own: the test's thread stays no game thread for the tests after.
            std::thread([&] {
                ptest::ensure_environment();
                runend::claim_game_thread();
                end_a_stream();
            }).join();
        } else {
            end_a_stream();
        }
        EXPECT_EQ(read_host(dir.file(name)), (Bytes{1, 2, 3}));
        const std::string target = folder + "/" + name, temp = target + ".saving";
        EXPECT_EQ(g_disk_calls, (std::vector<std::string>{
                                    "fsync " + temp, "rename " + dir.file(name) + ".saving " + dir.file(name),
                                    "fsync " + folder}));
    }
}

// The mends of a save's end, on both roads: a temporary file the system cannot flush is dropped
// and the previous file kept; a folder it cannot flush leaves the new file in place and is named
// with the run's failed saves.
TEST_F(DocSaveBackup, AFlushTheSystemRefusesOnEitherRoadKeepsAWholeFile) {
    const std::string folder = std::filesystem::canonical(dir.path()).string();
    const struct {
        const char* what;
        bool commit, folder_refused;
    } rows[] = {
        {"commit, temporary file", true, false},
        {"destructor, temporary file", false, false},
        {"commit, folder", true, true},
        {"destructor, folder", false, true},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string name = "m" + std::to_string(n++) + ".doc";
        write_host(dir.file(name), Bytes{9, 9});
        Path p(point + "/" + name);
        const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp()));
        SharedPtr s{0, 0};
        call_ind(load32(load32(fs) + 4 * 3), gaddr(&s), fs, p.addr(), 0, sp());
        ASSERT_NE(s.obj, 0u);
        const u8 bytes[3] = {1, 2, 3};
        ASSERT_EQ(lo32(vcall(s.obj, 2, gaddr(bytes), 3, 0, sp())), 3u);
        g_fsync_refused = row.folder_refused ? folder : folder + "/" + name + ".saving";
        g_disk_log = true;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        if (row.commit) EXPECT_EQ(file_stream_commit(s.obj, false, sp()), row.folder_refused ? 1 : 0);
        shared_release(s, sp());
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        g_disk_log = false;
        g_fsync_refused.clear();
        EXPECT_EQ(read_host(dir.file(name)), row.folder_refused ? (Bytes{1, 2, 3}) : (Bytes{9, 9}));
        EXPECT_FALSE(std::ifstream(dir.file(name + ".saving")).good()) << "no temporary file is left";
        const std::string failures = runend::failures();
        EXPECT_EQ(failures.find(name) != std::string::npos &&
                      failures.find("its folder could not be flushed") != std::string::npos,
                  row.folder_refused)
            << failures;
    }
}

// A path the game names (not a file's own) as the lines about a damaged file show it: one row
// per class of text the game may give; its length is bounded at 1024 units.
TEST(StreamPathText, AGivenPathIsPrintableAndBounded) {
    ptest::ensure_environment();
    const struct {
        const char* what;
        std::u16string path;
        std::string shown;
    } rows[] = {
        {"plain", u"root/profile.sav", "root/profile.sav"},
        {"empty", u"", ""},
        {"a letter past ASCII", u"caf\u00e9.sav", "caf?.sav"},
        {"control units and DEL", u"a\u0001b\u007f", "a?b?"},
        {"a surrogate pair", u"x\U0001F600", "x??"},
        {"a NUL inside", std::u16string(u"a\0b", 3), "a?b"},
        {"1023 units", std::u16string(1023, u'a'), std::string(1023, 'a')},
        {"1024 units", std::u16string(1024, u'a'), std::string(1024, 'a')},
        {"1025 units", std::u16string(1025, u'a'), std::string(1024, 'a')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WString w{};
        f_00348210(gaddr(&w.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&w), gaddr(row.path.data()), gaddr(row.path.data() + row.path.size()), 0, sp());
        EXPECT_EQ(read_stream_path(0, gaddr(&w)), row.shown);
        f_00048dc4(gaddr(&w), 0, 0, 0, sp());
    }
    EXPECT_EQ(read_stream_path(0, 0), "") << "no path";
}

TEST_F(DocSaveBackup, ABackupNameLeftByACutSaveIsReplaced) {
    ASSERT_TRUE(save("a.doc", 1));
    write_host(dir.file("a.doc.bak.saving"), Bytes{1, 2, 3});
    ASSERT_TRUE(save("a.doc", 2));
    EXPECT_EQ(value_in(read_host(dir.file("a.doc.bak"))), 1);
    EXPECT_FALSE(std::ifstream(dir.file("a.doc.bak.saving")).good()) << "the leftover name is gone";
}

TEST_F(DocSaveBackup, ADamagedFileNeverTakesTheBackupsPlace) {
    ASSERT_TRUE(save("a.doc", 1));
    ASSERT_TRUE(save("a.doc", 2));
    Bytes damaged = read_host(dir.file("a.doc"));
    damaged[damaged.size() / 2] ^= 0x40;
    write_host(dir.file("a.doc"), damaged);
    ASSERT_TRUE(save("a.doc", 3));
    EXPECT_EQ(value_in(read_host(dir.file("a.doc"))), 3);
    EXPECT_EQ(value_in(read_host(dir.file("a.doc.bak"))), 1) << "the last good file stays the backup";
}

TEST_F(DocSaveBackup, ASaveCutShortLeavesTheOldOrTheNewFileWhole) {
    ASSERT_TRUE(save("a.doc", 1));
    ASSERT_TRUE(save("a.doc", 2));
    const Bytes old_file = read_host(dir.file("a.doc"));
    const u32 size = u32(old_file.size());
    for (s64 cut = 0; cut <= size; cut += 3) {
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            g_save_faults.crash_after_bytes = cut;
            save("a.doc", 7);
        });
        if (cut < size) EXPECT_EQ(r.status, SAVE_FAULT_EXIT) << cut;
        const s32 v = value_in(read_host(dir.file("a.doc")));
        EXPECT_TRUE(v == 2 || v == 7) << "cut at " << cut << ": " << v;
        write_host(dir.file("a.doc"), old_file);
    }
    for (s32 step : {SAVE_STEP_SYNCED, SAVE_STEP_BACKUP, SAVE_STEP_RENAMED}) {
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            g_save_faults.crash_at_step = step;
            save("a.doc", 7);
        });
        EXPECT_EQ(r.status, SAVE_FAULT_EXIT) << step;
        EXPECT_EQ(value_in(read_host(dir.file("a.doc"))), step == SAVE_STEP_RENAMED ? 7 : 2) << step;
        EXPECT_NE(value_in(read_host(dir.file("a.doc.bak"))), -999) << "a whole backup at step " << step;
        write_host(dir.file("a.doc"), old_file);
    }
}

}  // namespace
