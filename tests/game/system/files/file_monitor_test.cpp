// The file-change monitor on a real temporary tree, one pass at a time (no thread, no sleeps):
// files that appear, change size or time and disappear are reported once with their flags and
// their directory's path, callbacks run with the lock free, a directory that cannot be listed for
// a moment reports nothing, a scan out of time resumes where it stopped, and teardown gives every
// block back. Also the watched-entry tables: lookup by parent and name, rehashing, clearing.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../files_test_util.h"
#include "game/system/files/file_monitor_types.h"
#include "game/system/text/sys_strings.h"

using namespace ftest;

namespace {

struct Seen {
    std::string dir, name;
    u32 flags;
    bool lock_free;
    u32 user;
    bool operator<(const Seen& o) const { return name < o.name; }
};

std::vector<Seen>& seen() {
    static std::vector<Seen> v;
    return v;
}

std::string narrow(u32 text) {
    std::string out;
    for (u32 p = text; ref<u16>(p); p += 2) out += char(ref<u16>(p));
    return out;
}

u64 record_change(u32 monitor, u32 dir, u32 name, u32 flags, u32 sp) {
    seen().push_back(
        {narrow(dir), narrow(name), flags, ref<FileChangeMonitor>(monitor).lock == 0, stack_arg(sp, 0)});
    return 0;
}

void set_name(WatchedEntry& e, const std::string& name) {
    const std::u16string w = wide(name);
    sysstr::assign({gaddr(&e.name_begin), 2, e.name_inline}, gaddr(w.c_str()),
                   gaddr(w.c_str()) + 2 * u32(w.size()), gsp());
}

void set_times(const std::string& path, time_t mtime) {
    struct timeval tv[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(utimes(path.c_str(), tv), 0);
}

class FileMonitorTest : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        seen().clear();
        root = dir.path();
        std::memset(&m, 0, sizeof m);
        m.vtable = gaddr(vt_FileChangeMonitor);
        f_00275548(gaddr(&m.root), 0, 0, 0, gsp());
        f_0026c358(gaddr(&m), alloc.addr(), 0, 0, gsp());
        filemon::init_table(m.changes, alloc.addr());
        set_name(m.root, root);
        m.root.is_dir = 1;
        m.callback = ktest::stub_of("monitor_record_change", record_change);
        m.user = 0x1234;
        m.enabled = 1;
    }
    void TearDown() override {
        f_0027a050(gaddr(&m), 0, 0, 0, gsp());
        EXPECT_EQ(alloc.live, 0);
    }

    void put(const std::string& rel, u32 size) {
        cvtest::write_bytes(root + "/" + rel, std::vector<u8>(size, 'x'));
    }
    std::vector<Seen> pass() {
        seen().clear();
        EXPECT_TRUE(filemon::run_pass(gaddr(&m), gsp()));
        auto out = seen();
        std::sort(out.begin(), out.end());
        return out;
    }
    // A watched subdirectory entry under the root.
    void watch_subdirectory(const std::string& name) {
        const u32 block = lo32(
            vcall(alloc.addr(), ALLOC_SLOT_ALIGNED, sizeof(WatchedEntry), 0, 0, StackArgs(gsp(), {4, 0}).sp));
        f_00275548(block, 0, 0, 0, gsp());
        auto& e = ref<WatchedEntry>(block);
        e.count = 1;
        set_name(e, name);
        e.is_dir = 1;
        e.parent = gaddr(&m.root);
        e.allocator = alloc.addr();
        e.children.alloc = {alloc.addr(), 0};
        struct {
            EntryPosition at;
            u8 inserted;
        } r;
        u32 entry = block;
        f_002760a8(gaddr(&r), gaddr(&m.root.children), gaddr(&entry), 0, gsp());
        EXPECT_EQ(r.inserted, 1);
        f_00274e9c(block, 0, 0, 0, gsp());  // the table holds it now
    }

    cvtest::TempDir dir;
    std::string root;
    ktest::CountingAllocator alloc;
    FileChangeMonitor m;
};

TEST_F(FileMonitorTest, ReportsNewChangedAndDeletedFilesOnce) {
    ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0755), 0);
    watch_subdirectory("sub");
    put("a.txt", 3);
    put("b.txt", 5);
    put("sub/g.bin", 1);
    const time_t t0 = 1600000000;
    for (const char* f : {"a.txt", "b.txt"}) set_times(root + "/" + f, t0);
    auto first = pass();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].name, "a.txt");
    EXPECT_EQ(first[0].dir, root + "/");
    EXPECT_EQ(first[0].flags, 1u);
    EXPECT_EQ(first[1].name, "b.txt");
    EXPECT_EQ(first[2].name, "g.bin");
    EXPECT_EQ(first[2].dir, root + "/sub/");
    for (const auto& s : first) {
        EXPECT_TRUE(s.lock_free) << s.name;
        EXPECT_EQ(s.user, 0x1234u);
    }
    EXPECT_EQ(m.resume, 0u);  // the cycle ended at the root
    EXPECT_TRUE(pass().empty());

    put("a.txt", 9);  // size only
    set_times(root + "/a.txt", t0);
    auto changed = pass();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].name, "a.txt");
    // Flags are never cleared: the first report's presence bit stays with the entry.
    EXPECT_EQ(changed[0].flags, u32(CHANGE_PRESENCE | CHANGE_SIZE));
    set_times(root + "/a.txt", t0 + 100);  // time only: the size bit stays set
    changed = pass();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].flags, u32(CHANGE_PRESENCE | CHANGE_SIZE | CHANGE_TIME));
    put("b.txt", 6);  // both at once
    set_times(root + "/b.txt", t0 + 5);
    changed = pass();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].flags, u32(CHANGE_PRESENCE | CHANGE_SIZE | CHANGE_TIME));

    ASSERT_EQ(::unlink((root + "/b.txt").c_str()), 0);
    ASSERT_EQ(::unlink((root + "/sub/g.bin").c_str()), 0);
    auto gone = pass();
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_EQ(gone[0].name, "b.txt");
    EXPECT_EQ(gone[0].flags, 1u);
    EXPECT_EQ(gone[1].name, "g.bin");
    EXPECT_EQ(gone[1].flags, 1u);
    EXPECT_EQ(m.root.children.elements, 2u);  // a.txt and sub
    EXPECT_TRUE(pass().empty());
}

TEST_F(FileMonitorTest, NothingIsReportedWhileDisabledOrLocked) {
    put("a.txt", 3);
    m.enabled = 0;
    EXPECT_FALSE(filemon::run_pass(gaddr(&m), gsp()));
    m.enabled = 1;
    m.lock = 1;
    EXPECT_FALSE(filemon::run_pass(gaddr(&m), gsp()));
    EXPECT_TRUE(seen().empty());
    m.lock = 0;
    EXPECT_EQ(pass().size(), 1u);
}

TEST_F(FileMonitorTest, ADirectoryThatCannotBeListedForAMomentReportsNothing) {
    put("a.txt", 3);
    put("b.txt", 3);
    EXPECT_EQ(pass().size(), 2u);
    ASSERT_EQ(std::rename(root.c_str(), (root + "_away").c_str()), 0);
    EXPECT_TRUE(pass().empty());
    EXPECT_EQ(m.root.children.elements, 2u);
    ASSERT_EQ(std::rename((root + "_away").c_str(), root.c_str()), 0);
    EXPECT_TRUE(pass().empty());
    // An empty directory that can be listed does report its files as gone.
    ASSERT_EQ(::unlink((root + "/a.txt").c_str()), 0);
    ASSERT_EQ(::unlink((root + "/b.txt").c_str()), 0);
    EXPECT_EQ(pass().size(), 2u);
}

TEST_F(FileMonitorTest, AScanOutOfTimeStopsAfterOneEntryAndResumesThere) {
    for (const char* f : {"a", "b", "c"}) put(f, 1);
    EXPECT_EQ(pass().size(), 3u);
    for (const char* f : {"a", "b", "c"}) put(f, 2);
    f_00272034(gaddr(&m.changes), 0, 0, 0, gsp());
    m.resume = gaddr(&m.root);
    f_0026e5a4(gaddr(&m.root.scan), gaddr(&m.root.children), 0, 0, gsp());
    for (u32 step = 1; step <= 3; step++) {
        EXPECT_EQ(lo32(f_0027d3e0(gaddr(&m), gaddr(&m.root), 0, 0, gsp())), 1u) << step;
        EXPECT_EQ(m.changes.elements, step);
    }
    EXPECT_EQ(m.resume, 0u);  // the root finished with its last entry
    // With time left the whole directory goes in one call.
    for (const char* f : {"a", "b", "c"}) put(f, 3);
    f_00272034(gaddr(&m.changes), 0, 0, 0, gsp());
    EXPECT_EQ(lo32(f_0027d3e0(gaddr(&m), gaddr(&m.root), 0xFFFFFFFF, 0x7FFFFFFF, gsp())), 0u);
    EXPECT_EQ(m.changes.elements, 3u);
}

TEST_F(FileMonitorTest, TeardownOfAStartedMonitorWithoutThreadStopsIt) {
    put("a.txt", 3);
    pass();
    m.started = 1;
    f_0027a050(gaddr(&m), 0, 0, 0, gsp());
    EXPECT_EQ(m.started, 0);
    EXPECT_EQ(m.enabled, 0);
    EXPECT_EQ(alloc.live, 0);
    // The fixture's teardown runs the destructor again on the emptied monitor.
    f_00275548(gaddr(&m.root), 0, 0, 0, gsp());
    f_0026c358(gaddr(&m), alloc.addr(), 0, 0, gsp());
    filemon::init_table(m.changes, alloc.addr());
}

TEST(WatchedEntryTable, FindInsertRehashAndClear) {
    ktest::ensure_loaded();
    ktest::CountingAllocator alloc;
    EntryTable t;
    filemon::init_table(t, alloc.addr());
    WatchedEntry parents[2];
    std::vector<u32> entries;
    for (int i = 0; i < 40; i++) {
        const u32 block = lo32(
            vcall(alloc.addr(), ALLOC_SLOT_ALIGNED, sizeof(WatchedEntry), 0, 0, StackArgs(gsp(), {4, 0}).sp));
        f_00275548(block, 0, 0, 0, gsp());
        auto& e = ref<WatchedEntry>(block);
        e.allocator = alloc.addr();
        set_name(e, "name" + std::to_string(i / 2) + (i >= 30 ? std::string(40, 'L') : ""));
        e.parent = gaddr(&parents[i % 2]);
        entries.push_back(block);
        struct {
            EntryPosition at;
            u8 inserted;
        } r;
        u32 entry = block;
        f_002760a8(gaddr(&r), gaddr(&t), gaddr(&entry), 0, gsp());
        EXPECT_EQ(r.inserted, 1) << i;
        EXPECT_EQ(ref<EntryNode>(r.at.node).entry, block);
        EXPECT_EQ(e.count, 1);
        f_002760a8(gaddr(&r), gaddr(&t), gaddr(&entry), 0, gsp());
        EXPECT_EQ(r.inserted, 0) << i;
    }
    EXPECT_EQ(t.elements, 40u);
    EXPECT_GT(t.bucket_count, 1u);
    EXPECT_EQ(ref<u32>(t.buckets + 4 * t.bucket_count), ENTRY_TABLE_END);
    EXPECT_EQ(g_entry_table_one_bucket[0], 0u);  // the shared array was never written
    // Equal means same parent and same name: a twin under the other parent is not found.
    WatchedEntry probe;
    f_00275548(gaddr(&probe), 0, 0, 0, gsp());
    set_name(probe, "name3");
    probe.parent = gaddr(&parents[1]);
    EntryPosition p;
    u32 key = gaddr(&probe);
    f_00275fa8(gaddr(&p), gaddr(&t), gaddr(&key), 0, gsp());
    EXPECT_EQ(ref<EntryNode>(p.node).entry, entries[7]);
    probe.parent = 0;
    f_00275fa8(gaddr(&p), gaddr(&t), gaddr(&key), 0, gsp());
    EXPECT_EQ(p.node, ENTRY_TABLE_END);
    EXPECT_EQ(p.slot, t.buckets + 4 * t.bucket_count);
    // Entries held elsewhere only lose the table's reference.
    ref<WatchedEntry>(entries[0]).count = 2;
    f_00272034(gaddr(&t), 0, 0, 0, gsp());
    EXPECT_EQ(t.elements, 0u);
    f_0026e5a4(gaddr(&p), gaddr(&t), 0, 0, gsp());
    EXPECT_EQ(p.node, ENTRY_TABLE_END);
    EXPECT_EQ(ref<WatchedEntry>(entries[0]).count, 1);
    f_00274e9c(entries[0], 0, 0, 0, gsp());
    filemon::free_buckets(t, gsp());
    EXPECT_EQ(alloc.live, 0);
}

}  // namespace
