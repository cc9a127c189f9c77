// The file-system service over a real temporary directory tree: mounting, opening by mounted path,
// the directory tree, merges of two mounts, path handling and the singleton; and the UTF-16 path
// operations it relies on.
#include "game/system/files/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../core/kernel_test_util.h"
#include "game/core/heap.h"
#include "game/system/files/path_ops.h"

namespace {

u32 sp() { return ktest::gsp(); }

// No UTF-8 decoding takes place. Each char becomes one 16-bit unit and narrow cuts each unit back
// to one char, so a two-byte letter would count as two units. Keep test names in ASCII.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }
std::u16string wide(const WString& s) { return std::u16string(ptr<char16_t>(s.begin), wstring_length(s)); }

// The test on g_default_allocator matters beyond the first call: Text's constructor comes through
// here too, and the teardown test builds texts while its counting allocator is installed. Because
// that value is not zero, the replacement stays in place.
void prepare() {
    ktest::ensure_loaded();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
}

// Owns one game string for the length of a scope, so tests can hand its address to the service.
// Pass it by address: a member-wise copy would leave two destructors releasing the same string.
struct Text {
    WString s{};
    explicit Text(const std::u16string& t) {
        prepare();
        // The allocator field is filled before the text is assigned. The text goes over as a begin
        // and end address, so its length comes from the range and an empty string is simply two
        // equal addresses.
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&s), gaddr(t.data()), gaddr(t.data() + t.size()), 0, sp());
    }
    explicit Text(const std::string& t) : Text(widen(t)) {}
    explicit Text(const char* t) : Text(widen(t)) {}
    ~Text() { f_00048dc4(gaddr(&s), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&s); }
};

// ---- a provider over the host file system that records what it is asked ----

std::vector<std::string>& requests() {
    // One log shared by both providers, which keeps the order of requests across them. It is
    // static and outlives a test, so SetUp clears it, and tests clear it again before a request
    // they want to see alone.
    static std::vector<std::string> v;
    return v;
}

// Laid out like the service's own object, with the vtable word first. The id is what tells two
// providers apart in the log: provider 2 asked to read /t/only.txt gives "2 read /t/only.txt".
struct DiskDouble {
    u32 vtable;
    int id;
};

std::string path_of(u32 wstring) { return narrow(wide(ref<WString>(wstring))); }
void note(u32 provider, const char* what, const std::string& path) {
    requests().push_back(std::to_string(ref<DiskDouble>(provider).id) + " " + what + " " + path);
}
// The opened object: any non-null word serves, the double's own address is handy.
u64 open_read(u32 result, u32 provider, u32 path, u32, u32) {
    const std::string p = path_of(path);
    note(provider, "read", p);
    struct stat st {};
    // A directory counts as not openable, which is why opening the bare mount path "/data" is
    // expected to fail even though the provider is asked and the directory exists.
    const bool ok = ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    // The control block is left at 0 because the double belongs to the test, so releasing the
    // result has no count to bring down.
    ref<SharedPtr>(result) = {ok ? provider : 0, 0};
    return ret(result);
}
u64 open_write(u32 result, u32 provider, u32 path, const char* what) {
    note(provider, what, path_of(path));
    // Succeeds without touching the disk, so the write tests check which slot and path were
    // reached and no new.sav ever appears in the temporary tree.
    ref<SharedPtr>(result) = {provider, 0};
    return ret(result);
}
u64 open_write0(u32 r0, u32 r1, u32 r2, u32, u32) { return open_write(r0, r1, r2, "write0"); }
u64 open_write1(u32 r0, u32 r1, u32 r2, u32, u32) { return open_write(r0, r1, r2, "write1"); }
u64 list_dir(u32 provider, u32 path, u32 holder, u32, u32 stack) {
    const std::string p = path_of(path);
    note(provider, "list", p);
    DIR* d = ::opendir(p.c_str());
    // The request is already logged here. A directory that cannot be opened gives no names and
    // makes no callback.
    if (!d) return 0;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
    // readdir promises no order, so the names are sorted to let tests compare whole lists.
    std::sort(names.begin(), names.end());
    const auto& h = ref<CallbackHolder>(holder);
    for (const auto& n : names) {
        Text name(n);
        // Bit 0 of the manager word is not part of the address, so it is masked off before the
        // table is read, and the invoke entry is the table's second word. A manager of 0x1001
        // means a table at 0x1000 and an invoke pointer at 0x1004. The Text lives for this one
        // call, so a callback must copy what it wants to keep.
        call_ind(ref<u32>((h.manager & ~1u) + 4), gaddr(h.storage), name.addr(), 0, 0, stack);
    }
    return 0;
}
u64 describe(u32 provider, u32 path, u32 info, u32, u32) {
    const std::string p = path_of(path);
    note(provider, "describe", p);
    struct stat st {};
    // On failure info is left untouched, so a caller can't read its fields unless the answer is 1.
    if (::stat(p.c_str(), &st) != 0) return ret(0);
    ref<FsInfo>(info) = {u32(st.st_size), u8(S_ISDIR(st.st_mode) ? 1 : 0)};
    return ret(1);
}
u64 nothing(u32 r0, u32, u32, u32, u32) { return ret(r0); }

u32 disk_double_vtable() {
    static u32 table[7];
    // The slots follow the numbering that the fixture uses on the service itself: 2 reads, 3 and 4
    // write, 5 lists and 6 describes. Slots 0 and 1 leave the double alone, since the test owns
    // it. The table is static because mounted providers keep its address after this function
    // returns.
    table[0] = table[1] = ktest::stub_of("fs_double_nothing", nothing);
    table[2] = ktest::stub_of("fs_double_read", open_read);
    table[3] = ktest::stub_of("fs_double_write0", open_write0);
    table[4] = ktest::stub_of("fs_double_write1", open_write1);
    table[5] = ktest::stub_of("fs_double_list", list_dir);
    table[6] = ktest::stub_of("fs_double_describe", describe);
    return gaddr(table);
}

// A callback holder that collects the names it is handed (a WString, or a node whose name leads).
std::vector<std::string>& listed() {
    static std::vector<std::string> v;
    return v;
}
u64 collect(u32, u32 name, u32, u32, u32) {
    // Names go to the static list and not through the holder's storage, which is why the first
    // argument is ignored and collector can leave that storage zero, with nothing for manage to
    // copy or free.
    listed().push_back(path_of(name));
    return 0;
}
u64 manage(u32, u32, u32, u32, u32) { return 0; }
CallbackHolder collector() {
    static u32 table[2];
    table[0] = ktest::stub_of("fs_collect_manage", manage);
    table[1] = ktest::stub_of("fs_collect_invoke", collect);
    return CallbackHolder{gaddr(table), {0, 0, 0}};
}

// Returns void because the ASSERT macros need that. A failure ends this function only, and the
// calling test carries on.
void write_file(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
    ::close(fd);
}

// A service over two real trees:
//   data/ a.txt, both.txt, x.png, y.png, y_hd.png, sub/b.bin
//   extra/ both.txt, only.txt, sub/c.txt
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        prepare();
        // Parents stand before their children in the list, as mkdir makes one level at a time.
        for (const char* d : {"data", "data/sub", "extra", "extra/sub"}) ::mkdir(dir.file(d).c_str(), 0755);
        for (const char* f :
             {"data/a.txt", "data/x.png", "data/y.png", "data/y_hd.png", "extra/only.txt", "extra/sub/c.txt"})
            write_file(dir.file(f), f);
        write_file(dir.file("data/both.txt"), "first");
        write_file(dir.file("extra/both.txt"), "second");
        write_file(dir.file("data/sub/b.bin"), "12345");
        // The service is built in the raw storage. The exact request lists below count on a
        // construction that adds no variant, which by the construction test further down means a
        // display scale of at most 1.0.
        f_0035dd38(service(), 0, 0, 0, sp());
        requests().clear();
        listed().clear();
    }
    // Runs before the fixture's members are destroyed, so the providers and the temporary
    // directory still exist while the service lets its mounts go.
    void TearDown() override { f_0035ce74(service(), 0, 0, 0, sp()); }

    u32 service() { return gaddr(storage); }
    FileSystem& fs() { return ref<FileSystem>(service()); }

    // Takes the host directory first and the mounted path second, and answers 1 when the mount was
    // taken, 0 when it was refused. The vtable is filled in here because the fixture creates its
    // doubles with a zero one. Both texts end with this call, so the mount can't depend on them
    // afterwards.
    u32 mount(DiskDouble& provider, const std::string& real, const std::string& at) {
        provider.vtable = disk_double_vtable();
        SharedPtr p{gaddr(&provider), 0};
        Text root(real), path(at);
        return lo32(f_0035ebdc(service(), gaddr(&p), root.addr(), path.addr(), sp()));
    }
    // Opens for reading; answers whether an object came back.
    bool open(const std::string& path, u32 slot = 2) {
        Text p(path);
        // Neither word starts as zero, so a service that failed to write its result would look
        // like a successful open and break the tests that expect false.
        SharedPtr result{0xDEAD, 0xDEAD};
        call_ind(ref<u32>(fs().vtable + 4 * slot), gaddr(&result), service(), p.addr(), 0, sp());
        const bool opened = result.obj != 0;
        // Needed after a failed open as well: a null object from an unmounted path still comes
        // with a control block that has to be given back.
        shared_release(result, sp());
        return opened;
    }
    std::vector<std::string> list(const std::string& path) {
        listed().clear();
        Text p(path);
        CallbackHolder h = collector();
        vcall(service(), 5, p.addr(), gaddr(&h), 0, sp());
        return listed();
    }
    u32 describe_path(const std::string& path, FsInfo& info) {
        Text p(path);
        return lo32(vcall(service(), 6, p.addr(), gaddr(&info), 0, sp()));
    }
    std::string real(const std::string& rel) { return dir.path() + "/" + rel; }

    cvtest::TempDir dir;
    // Raw zeroed bytes, not a FileSystem member, so that C++ constructs and destroys nothing.
    // SetUp and TearDown do both through the service's own functions.
    alignas(8) u8 storage[sizeof(FileSystem)] = {};
    DiskDouble first{0, 1}, second{0, 2};
};

using Strings = std::vector<std::string>;

TEST_F(FileSystemTest, OpeningAMountedPathAsksTheProviderForTheRealPath) {
    ASSERT_EQ(mount(first, real("data"), "/data"), 1u);
    const struct {
        std::string path, asked;
        bool opened;
    } cases[] = {
        {"/data/a.txt", "data/a.txt", true},
        {"/data/sub/../sub/./b.bin", "data/sub/b.bin", true},  // normalised first
        {"data/sub/b.bin", "data/sub/b.bin", true},            // relative paths start at the root
        {"//data///sub//b.bin", "data/sub/b.bin", true},       // doubled separators collapse
        {"/data/missing.txt", "data/missing.txt", false},      // the provider's answer is passed on
        {"/data", "data", false},                              // the mount path gives the real root
        {"/data/..\\..\\x", "data/..\\..\\x", false},          // a backslash is an ordinary character
    };
    for (const auto& c : cases) {
        requests().clear();
        EXPECT_EQ(open(c.path), c.opened) << c.path;
        // Comparing the whole log also proves that the provider was asked exactly once. For
        // "/data/sub/../sub/./b.bin" the path first becomes "/data/sub/b.bin", then the "/data" in
        // front is replaced by the real root.
        EXPECT_EQ(requests(), Strings{"1 read " + real(c.asked)}) << c.path;
    }
}

TEST_F(FileSystemTest, PathsNoMountGovernsGiveANullObjectWithItsOwnBlock) {
    ASSERT_EQ(mount(first, real("data"), "/data"), 1u);
    // A mount matches whole components and exact case, so "/datax" and "/DATA" lie outside
    // "/data". Paths are normalised before the mount is looked up: "/data/../extra/only.txt"
    // becomes "/extra/only.txt" and finds no mount, although that file exists next to data on the
    // host.
    for (const char* path : {"/nowhere/a.txt", "/DATA/a.txt", "/data\\a.txt", "/", "/data/../extra/only.txt",
                             "/data/../../../etc/passwd", "/Data/sub/b.bin", "/dat/a.txt", "/datax/a.txt"}) {
        Text p(path);
        SharedPtr result{0xDEAD, 0xDEAD};
        f_0035f6f4(gaddr(&result), service(), p.addr(), 0, sp());
        EXPECT_EQ(result.obj, 0u) << path;
        ASSERT_NE(result.ctrl, 0u) << path;
        EXPECT_EQ(ref<SharedControlBlock>(result.ctrl).use_count, 1u);
        EXPECT_EQ(ref<SharedControlBlock>(result.ctrl).weak_count, 1u);
        shared_release(result, sp());
    }
    // The streamed front() is evaluated only when the check fails, and then the list has at least
    // one entry.
    EXPECT_TRUE(requests().empty()) << requests().front();
    FsInfo info{};
    EXPECT_EQ(describe_path("/nowhere/a.txt", info), 0u);
    EXPECT_TRUE(list("/nowhere").empty());
}

TEST_F(FileSystemTest, DotDotInsideAMountStaysUnderItsRealRoot) {
    ASSERT_EQ(mount(first, real("data/sub"), "/data/sub"), 1u);
    EXPECT_FALSE(open("/data/sub/../a.txt"));  // /data/a.txt: outside the mount
    EXPECT_FALSE(open("/data/sub/../../data/a.txt"));
    EXPECT_TRUE(open("/data/sub/../sub/b.bin"));
    // One entry for three opens: the first two paths both normalise to "/data/a.txt", which this
    // mount does not govern, so the provider never hears of them.
    EXPECT_EQ(requests(), Strings{"1 read " + real("data/sub/b.bin")});
}

TEST_F(FileSystemTest, VariantsAreTriedBeforeThePlainName) {
    ASSERT_EQ(mount(first, real("data"), "/data"), 1u);
    Text hd(u"hd");
    f_0035cf5c(service(), hd.addr(), 0, 0, sp());
    EXPECT_TRUE(open("/data/x.png"));
    // There is no x_hd.png in the tree, so the variant's request fails and the plain name is asked
    // for next. y_hd.png does exist, so there the search ends after one request.
    EXPECT_EQ(requests(), (Strings{"1 read " + real("data/x_hd.png"), "1 read " + real("data/x.png")}));
    requests().clear();
    EXPECT_TRUE(open("/data/y.png"));
    EXPECT_EQ(requests(), Strings{"1 read " + real("data/y_hd.png")}) << "the first variant that opens wins";
}

TEST_F(FileSystemTest, WritingUsesTheSlotOfItsMode) {
    ASSERT_EQ(mount(first, real("data"), "/data"), 1u);
    EXPECT_TRUE(open("/data/new.sav", 3));
    EXPECT_TRUE(open("/data/sub/new.sav", 4));
    EXPECT_FALSE(open("/elsewhere/new.sav", 3));
    EXPECT_EQ(requests(),
              (Strings{"1 write0 " + real("data/new.sav"), "1 write1 " + real("data/sub/new.sav")}));
}

// Every call of the service gives back what it takes (the normalised and real paths, each
// variant's name): opening for reading by a variant, by the plain name after a variant, neither,
// or outside every mount; opening for writing in either mode; listing and describing under a
// mount and in a virtual directory. A game that opens a file each frame holds no more for it.
TEST_F(FileSystemTest, EveryCallGivesBackWhatItTakes) {
    ASSERT_EQ(mount(first, real("data"), "/mnt/data"), 1u);
    Text hd(u"hd");
    f_0035cf5c(service(), hd.addr(), 0, 0, sp());
    const auto calls = [&] {
        EXPECT_TRUE(open("/mnt/data/y.png"));
        EXPECT_TRUE(open("/mnt/data/x.png"));
        EXPECT_FALSE(open("/mnt/data/none.png"));
        EXPECT_FALSE(open("/elsewhere/x.png"));
        EXPECT_TRUE(open("/mnt/data/new.sav", 3));
        EXPECT_TRUE(open("/mnt/data/new.sav", 4));
        EXPECT_EQ(list("/mnt/data/sub"), Strings{"b.bin"});
        EXPECT_EQ(list("/mnt"), Strings{"data"});
        FsInfo info{};
        EXPECT_EQ(describe_path("/mnt/data/a.txt", info), 1u);
        EXPECT_EQ(describe_path("/mnt", info), 1u);
        EXPECT_EQ(describe_path("/mnt/data/none", info), 0u);
    };
    // One round runs ahead of the first measure, so that anything allocated once on first use is
    // not taken for a leak. After that, a single block lost per round would leave the count three
    // higher.
    calls();
    Heap& heap = ref<Heap>(g_global_heap);
    const heap::Usage before = heap::usage(heap, sp());
    for (int i = 0; i < 3; i++) calls();
    const heap::Usage after = heap::usage(heap, sp());
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.bytes, before.bytes);
}

TEST_F(FileSystemTest, VirtualDirectoriesListTheirMountPointsAndDescribeAsDirectories) {
    ASSERT_EQ(mount(first, real("data"), "/mnt/b"), 1u);
    ASSERT_EQ(mount(second, real("extra"), "/mnt/a"), 1u);
    EXPECT_EQ(list("/mnt"), (Strings{"b", "a"})) << "in the order the nodes were made";
    EXPECT_EQ(list("/"), Strings{"mnt"});
    EXPECT_EQ(list("/mnt/b/sub"), Strings{"b.bin"});
    FsInfo info{};
    EXPECT_EQ(describe_path("/mnt", info), 1u);
    EXPECT_EQ(info.is_directory, 1);
    // Cleared so that the directory flag from the call before can't pass for this call's answer.
    info = {};
    EXPECT_EQ(describe_path("/mnt/b/sub/b.bin", info), 1u);
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.is_directory, 0);
    EXPECT_EQ(describe_path("/mnt/b/none", info), 0u);
    EXPECT_TRUE(open("/mnt/a/only.txt"));
    EXPECT_FALSE(open("/mnt/c/only.txt"));
}

TEST_F(FileSystemTest, ASecondMountOnTheSameDirectoryMergesAndTheLaterWins) {
    ASSERT_EQ(mount(first, real("data"), "/data"), 1u);
    ASSERT_EQ(mount(second, real("extra"), "/data"), 1u);
    // Sorted because this test is about the merged set, not its order. both.txt and sub exist in
    // both trees and must each appear once.
    Strings names = list("/data");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Strings{"a.txt", "both.txt", "only.txt", "sub", "x.png", "y.png", "y_hd.png"}));
    const struct {
        const char* path;
        std::string served;
    } cases[] = {{"/data/both.txt", "2 read " + real("extra/both.txt")},
                 {"/data/a.txt", "1 read " + real("data/a.txt")},
                 {"/data/only.txt", "2 read " + real("extra/only.txt")},
                 {"/data/sub/b.bin", "1 read " + real("data/sub/b.bin")},
                 {"/data/sub/c.txt", "2 read " + real("extra/sub/c.txt")}};
    for (const auto& c : cases) {
        // Also drops whatever the second mount asked the providers while merging. In the cases,
        // sub is served file by file: b.bin comes from provider 1 and c.txt from provider 2.
        requests().clear();
        EXPECT_TRUE(open(c.path)) << c.path;
        EXPECT_EQ(requests(), Strings{c.served}) << c.path;
    }
}

TEST_F(FileSystemTest, AMountBelowAMountedDirectoryKeepsTheOuterMountServing) {
    ASSERT_EQ(mount(first, real("data"), "/data"), 1u);
    ASSERT_EQ(mount(second, real("extra"), "/data/sub/deeper"), 1u);
    requests().clear();
    EXPECT_TRUE(open("/data/a.txt"));
    EXPECT_TRUE(open("/data/sub/b.bin"));
    // The deepest mount governs: "/data/sub/deeper" is taken off the path and "sub/c.txt" is
    // looked up under extra. The directories that lead down to that mount point must not hide the
    // real data/sub, which the open before this one checks.
    EXPECT_TRUE(open("/data/sub/deeper/sub/c.txt"));
    EXPECT_EQ(requests(), (Strings{"1 read " + real("data/a.txt"), "1 read " + real("data/sub/b.bin"),
                                   "2 read " + real("extra/sub/c.txt")}));
}

TEST_F(FileSystemTest, OverlongPathsFailCleanly) {
    ASSERT_EQ(mount(first, real("data"), "/data"), 1u);
    // The prefix adds 6 units, so this path is over the limit by 6 before any real root is put in
    // front of it.
    const std::string huge = "/data/" + std::string(FS_MAX_PATH_UNITS, 'a');
    EXPECT_FALSE(open(huge));
    EXPECT_FALSE(open(huge, 3));
    FsInfo info{};
    EXPECT_EQ(describe_path(huge, info), 0u);
    EXPECT_TRUE(list(huge).empty());
    EXPECT_EQ(mount(second, real("extra"), huge), 0u);
    EXPECT_TRUE(requests().empty());
    // The bound itself: a mount point of 4096 units is taken, one of 4097 is not.
    std::string edge = "/data";
    while (edge.size() + 2 <= FS_MAX_PATH_UNITS) edge += "/d";
    // The loop goes from 5 units in steps of 2 and stops at 4095, where another step would reach
    // 4097. The resize adds one 'e' to land exactly on the limit.
    edge.resize(FS_MAX_PATH_UNITS, 'e');
    EXPECT_EQ(mount(second, real("extra"), edge + "e"), 0u);
    EXPECT_EQ(mount(second, real("extra"), edge), 1u);
    // A deep but legal path is fine.
    std::string deep = "/data";
    // 5 + 500 * 2 = 1005 units in 501 components, which tests depth well inside the length limit.
    for (int i = 0; i < 500; i++) deep += "/d";
    EXPECT_EQ(mount(second, real("extra"), deep), 1u);
    EXPECT_TRUE(open(deep + "/only.txt"));
}

TEST_F(FileSystemTest, ListedNamesThatWouldClimbAreNotMerged) {
    ASSERT_EQ(mount(first, real("data"), "/data"), 1u);
    ASSERT_EQ(mount(second, real("extra"), "/data"), 1u);
    // "/data" is the only mount point, so the root's first child is its node. The children range
    // holds 4-byte node addresses, hence the step of 4 and the second lookup for each child.
    const FsNode& data = ref<FsNode>(ref<u32>(fs().root.children_begin));
    for (u32 c = data.children_begin; c != data.children_end; c += 4) {
        const std::string name = narrow(wide(ref<FsNode>(ref<u32>(c)).name));
        EXPECT_TRUE(name != "." && name != ".." && !name.empty() && name.find('/') == std::string::npos);
    }
    Text dots(u".."), dot(u"."), slashed(u"a/../../x"), good(u"fine");
    for (Text* t : {&dots, &dot, &slashed})
        EXPECT_EQ(lo32(f_0035d03c(gaddr(&fs().root), t->addr(), 0, 0, sp())), 0u) << path_of(t->addr());
    // The same call on the same parent accepts an ordinary name, so the zeros above come from the
    // names themselves.
    EXPECT_NE(lo32(f_0035d03c(gaddr(&fs().root), good.addr(), 0, 0, sp())), 0u);
}

TEST(FileSystemTeardown, DestroyingTheServiceFreesEveryNodeMountAndReference) {
    prepare();
    cvtest::TempDir dir;
    ::mkdir(dir.file("a").c_str(), 0755);
    ::mkdir(dir.file("b").c_str(), 0755);
    write_file(dir.file("a/one"), "1");
    write_file(dir.file("b/two"), "2");
    ktest::CountingAllocator counting;
    // The default allocator is process-wide and later tests use it, so it must be put back. The
    // checks in between are EXPECT, not ASSERT, so that a failed one still reaches the restore.
    const u32 saved = g_default_allocator;
    g_default_allocator = gaddr(&counting);
    const int before = counting.live;
    {
        alignas(8) u8 storage[sizeof(FileSystem)] = {};
        const u32 service = gaddr(storage);
        f_0035dd38(service, 0, 0, 0, sp());
        DiskDouble provider{disk_double_vtable(), 1};
        SharedControlBlock block{0, 1, 1, 16, 0, 0};  // never reaches zero here
        SharedPtr p{gaddr(&provider), gaddr(&block)};
        {
            // The texts sit in a scope of their own and are gone before the checks, so what is
            // still live at that point was taken by the service. Three mounts on top of the test's
            // own reference make the use count 4.
            Text ra(dir.file("a")), rb(dir.file("b")), at(u"/x"), deep(u"/x/y/z");
            f_0035ebdc(service, gaddr(&p), ra.addr(), at.addr(), sp());
            f_0035ebdc(service, gaddr(&p), rb.addr(), at.addr(), sp());
            f_0035ebdc(service, gaddr(&p), rb.addr(), deep.addr(), sp());
            Text hd(u"hd");
            f_0035cf5c(service, hd.addr(), 0, 0, sp());
        }
        EXPECT_EQ(block.use_count, 4u) << "each mount keeps its own reference";
        EXPECT_GT(counting.live, before);
        f_0035ce74(service, 0, 0, 0, sp());
        EXPECT_EQ(block.use_count, 1u);
        EXPECT_EQ(block.weak_count, 1u);
    }
    EXPECT_EQ(counting.live, before) << "nodes, mounts and strings all returned";
    g_default_allocator = saved;
}

TEST(FileSystemSingleton, OneServiceHeldByItsStaticHolder) {
    prepare();
    const u32 a = lo32(f_0035df54(0, 0, 0, 0, sp()));
    const u32 b = lo32(f_0035df54(0, 0, 0, 0, sp()));
    ASSERT_NE(a, 0u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ref<u32>(a), gaddr(vt_FileSystem));
    const FsHolder& holder = ref<FsHolder>(file_system_holder_addr());
    EXPECT_EQ(holder.service, a);
    EXPECT_NE(holder.base.next, 0u) << "linked into the static-object list";
}

// The service as the instance makes it (from the default allocator, over the game's heap), with
// mounts, nodes and a variant: the holder's deletion tears all of it down, lets the provider go
// and gives the service's own block back, so the heap holds what it held before.
TEST(FileSystemSingleton, TheHolderDeletesItsServiceThroughTheDeletingDestructor) {
    prepare();
    cvtest::TempDir dir;
    ::mkdir(dir.file("a").c_str(), 0755);
    write_file(dir.file("a/one"), "1");
    Heap& heap = ref<Heap>(g_global_heap);
    const auto make = [] {
        const u32 service = gallocator_aligned(g_default_allocator, sizeof(FileSystem), 0, 0, 4, 0, sp());
        // A failed allocation skips construction and comes back as 0, which ASSERT_NE catches
        // below.
        if (service) f_0035dd38(service, 0, 0, 0, sp());
        return service;
    };
    {
        // The first construction makes the process-wide objects it reads (the display's clock).
        FsHolder first{{0, 0, 0}, make()};
        f_0035ca04(gaddr(&first), 0, 0, 0, sp());
    }
    const heap::Usage before = heap::usage(heap, sp());
    const u32 service = make();
    ASSERT_NE(service, 0u);
    DiskDouble provider{disk_double_vtable(), 1};
    SharedControlBlock block{0, 1, 1, 16, 0, 0};  // never reaches zero here
    SharedPtr p{gaddr(&provider), gaddr(&block)};
    {
        Text root(dir.file("a")), at(u"/x/y"), hd(u"hd");
        f_0035ebdc(service, gaddr(&p), root.addr(), at.addr(), sp());
        f_0035cf5c(service, hd.addr(), 0, 0, sp());
    }
    EXPECT_EQ(block.use_count, 2u) << "the mount holds the provider";
    // The service itself accounts for one block, so the count must pass before + 1 to show that
    // nodes, mounts or texts were allocated from this heap too.
    EXPECT_GT(heap::usage(heap, sp()).blocks, before.blocks + 1) << "the service and what it made";

    FsHolder holder{{0, 0, 0}, service};
    f_0035ca04(gaddr(&holder), 0, 0, 0, sp());
    EXPECT_EQ(holder.service, 0u);
    EXPECT_EQ(block.use_count, 1u) << "the mount let the provider go";
    const heap::Usage after = heap::usage(heap, sp());
    EXPECT_EQ(after.blocks, before.blocks) << "nodes, mounts, texts and the service itself returned";
    EXPECT_EQ(after.bytes, before.bytes);
    f_0035ca04(gaddr(&holder), 0, 0, 0, sp());  // a second time finds nothing to delete
    EXPECT_EQ(holder.service, 0u);
    EXPECT_EQ(heap::usage(heap, sp()).blocks, before.blocks);
}

TEST(FileSystemConstruction, AHighScaleDisplayAddsOneVariant) {
    prepare();
    const u32 clock = lo32(f_00373780(0, 0, 0, 0, sp()));
    // The word at clock + 12 holds the scale as float bits. The clock object is shared by the
    // whole process, so the old value is saved and written back after the loop.
    const u32 saved = ref<u32>(clock + 12);
    for (float scale : {2.0f, 1.0f, 0.5f}) {
        ref<u32>(clock + 12) = fbits(scale);
        alignas(8) u8 storage[sizeof(FileSystem)] = {};
        f_0035dd38(gaddr(storage), 0, 0, 0, sp());
        const FileSystem& fs = ref<FileSystem>(gaddr(storage));
        // The variants form a ring through the head inside the service: the head pointing to
        // itself means empty, and an entry whose next is the head is the last one. A scale of
        // exactly 1.0 adds nothing, as the comparison is strict.
        const bool has_variant = fs.variants.next != gaddr(&fs.variants);
        EXPECT_EQ(has_variant, scale > 1.0f) << scale;
        if (has_variant) EXPECT_EQ(ref<FsVariant>(fs.variants.next).next, gaddr(&fs.variants)) << "only one";
        f_0035ce74(gaddr(storage), 0, 0, 0, sp());
    }
    ref<u32>(clock + 12) = saved;
}

// ---- path operations ----

std::u16string op1(uint64_t (*fn)(u32, u32, u32, u32, u32), const std::u16string& in) {
    Text t(in);
    // Starts as zeros and is filled in by the operation, so the caller must release it. The text
    // is copied out first, and the unit at end must be a zero terminator that the length does not
    // count.
    WString out{};
    fn(gaddr(&out), t.addr(), 0, 0, sp());
    std::u16string s = wide(out);
    EXPECT_EQ(ref<u16>(out.end), 0u);
    f_00048dc4(gaddr(&out), 0, 0, 0, sp());
    return s;
}

TEST(PathOps, NormaliseParentAndFileName) {
    const struct {
        std::u16string in, normal, parent, name;
    } cases[] = {
        {u"/a/./b/../c", u"/a/c", u"/a/./b/..", u"c"},
        {u"a/b", u"/a/b", u"a", u"b"},
        {u"/a/b/", u"/a/b", u"/a", u""},
        {u"/a", u"/a", u"/", u"a"},
        {u"/", u"/", u"/", u""},
        {u"name", u"/name", u"/", u""},
        {u"/../../x", u"/x", u"/../..", u"x"},
        {u"//a//b", u"/a/b", u"//a/", u"b"},
        {u"", u"/", u"/", u""},
    };
    // Parent and file name work on the text as given, without normalising: "/a/./b/../c" has the
    // parent "/a/./b/..", and "//a//b" is cut at its last separator to leave "//a/". Text with no
    // separator, such as "name", gives the parent "/" and an empty file name. Normalising drops a
    // ".." that would climb above the root.
    for (const auto& c : cases) {
        const std::string label = narrow(c.in);
        EXPECT_EQ(op1(f_00353854, c.in), c.normal) << label;
        EXPECT_EQ(op1(f_003536e8, c.in), c.parent) << label;
        EXPECT_EQ(op1(f_003531e8, c.in), c.name) << label;
    }
}

TEST(PathOps, VariantNameGoesBeforeTheExtension) {
    const struct {
        std::u16string in, out;
    } cases[] = {{u"/d/x.png", u"/d/x_hd.png"}, {u"/d/x", u"/d/x_hd"}, {u"/d/x.tar.gz", u"/d/x.tar_hd.gz"}};
    // The variant goes in front of the last dot, so "x.tar.gz" becomes "x.tar_hd.gz". Without a
    // dot it goes at the end.
    for (const auto& c : cases) {
        Text path(c.in), variant(u"hd");
        WString out{};
        f_00353300(gaddr(&out), path.addr(), variant.addr(), 0, sp());
        EXPECT_EQ(wide(out), c.out) << narrow(c.in);
        f_00048dc4(gaddr(&out), 0, 0, 0, sp());
    }
}

TEST(PathOps, LastOccurrenceSearch) {
    Text one(u"/"), empty(u""), path(u"a/b/c");
    // 0xFFFFFFFF has two meanings here: as the start it means search from the end, as the answer
    // it means not found. In "a/b/c" the separators are at 1 and 3, so starting at 2 finds 1,
    // while a start of 100, past the end, finds 3.
    EXPECT_EQ(lo32(f_00353008(one.addr(), u'/', 0xFFFFFFFFu, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00353008(empty.addr(), u'/', 0xFFFFFFFFu, 0, sp())), 0xFFFFFFFFu);
    EXPECT_EQ(lo32(f_00353008(path.addr(), u'/', 2, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_00353008(path.addr(), u'/', 100, 0, sp())), 3u);
    EXPECT_EQ(lo32(f_00353008(path.addr(), u'x', 100, 0, sp())), 0xFFFFFFFFu);
}

}  // namespace

namespace {

TEST(FileSystemMountTable, EveryDirectoryPairIsMountedBelowTheBaseDirectory) {
    prepare();
    static const char16_t base[] = u"/base";
    static const char16_t first_real[] = u"assets", first_at[] = u"/table/one";
    static const char16_t second_real[] = u"saves/", second_at[] = u"table/two/../2";
    u32 pairs[4] = {gaddr(first_real), gaddr(first_at), gaddr(second_real), gaddr(second_at)};
    ktest::FakeObject texts;
    // The first two words delimit the table, begin and end, with two words to a pair: the real
    // directory, then the mount path. Four words therefore make two mounts.
    texts.words[0] = gaddr(pairs);
    texts.words[1] = gaddr(pairs + 4);
    texts.answers[7] = gaddr(base);
    const u32 saved = lo32(f_00348200(0, 0, 0, 0, sp()));
    f_003481ec(texts.addr(), 0, 0, 0, sp());
    const u32 service = lo32(f_0035df54(0, 0, 0, 0, sp()));
    const FileSystem& fs = ref<FileSystem>(service);
    // The service is the process-wide one and may already hold mounts, so the list's tail is kept
    // and the check starts from the entry after it. The list is a ring, so this also works when it
    // is empty and prev is the head.
    const u32 last_before = fs.mounts.prev;
    f_00350c94(0, 0, 0, 0, sp());
    // The earlier text object goes back before any check runs, because the fake one lives on this
    // test's stack.
    f_003481ec(saved, 0, 0, 0, sp());

    std::vector<std::pair<std::string, std::string>> mounted;
    for (u32 m = ref<FsMount>(last_before).next; m != gaddr(&fs.mounts); m = ref<FsMount>(m).next) {
        const FsMount& rec = ref<FsMount>(m);
        mounted.emplace_back(narrow(wide(rec.real_root)), narrow(wide(rec.mount_path)));
        SharedPtr disk{};
        f_003730dc(gaddr(&disk), 0, 0, 0, sp());
        EXPECT_EQ(rec.provider.obj, disk.obj) << "the disk provider";
        EXPECT_NE(rec.provider.ctrl, disk.ctrl) << "each mount has its own reference";
        shared_release(disk, sp());
    }
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // The mount path is normalised, so "table/two/../2" turns into "/table/2". The real root is
    // only joined to the base and keeps its trailing separator.
    EXPECT_EQ(mounted, (Pairs{{"/base/assets", "/table/one"}, {"/base/saves/", "/table/2"}}));
}

}  // namespace
