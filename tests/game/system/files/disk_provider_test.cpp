// The disk provider on a real temporary tree, mounted into the file-system service: describing,
// listing, opening for reading and writing (saves replace their file only once written whole),
// creating
// directories, refusing paths that climb or lead through links; and the in-place path
// normalisation it uses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../core/kernel_test_util.h"
#include "../../shell/child_stop.h"
#include "game/core/heap.h"
#include "game/render/file_streams.h"
#include "game/system/files/file_system.h"
#include "game/system/files/platform_file.h"
#include "jvm/assets.h"
#include "jvm/jmethods.h"
#include "jvm/jni.h"
#include "jvm/jobjects.h"

namespace {

using Strings = std::vector<std::string>;

u32 sp() { return ktest::gsp(); }

// Makes one unit from each byte, so the text must be ASCII; a multi-byte character would come out
// as several units.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string narrow(const WString& s) {
    const std::u16string w(ptr<char16_t>(s.begin), wstring_length(s));
    return std::string(w.begin(), w.end());
}

// May be called any number of times, since the default allocator is set up only if there is none
// yet. It has to run before the first string is built.
void prepare() {
    ktest::ensure_loaded();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
}

// A wide string for the length of a scope, usable as a call argument through its address. The
// constructor prepares the environment itself, so a Text may be the first thing a test makes.
struct Text {
    WString s{};
    explicit Text(const std::string& t) {
        prepare();
        const std::u16string w = widen(t);
        // The allocator member is set up before the text is assigned, since the assignment works
        // on the string that holds it. The local w is gone once the constructor ends, so the
        // string keeps its own copy of the text.
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&s), gaddr(w.data()), gaddr(w.data() + w.size()), 0, sp());
    }
    ~Text() { f_00048dc4(gaddr(&s), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&s); }
};

// A callback holder that collects the names it is handed.
Strings& collected() {
    // Static because collect is reached through a bare stub and has no fixture to store into.
    // Names pile up across calls, so whoever starts a listing clears it first.
    static Strings v;
    return v;
}
// The second argument is the address of the name's string. The name is copied at once, so nothing
// depends on how long the caller keeps it.
u64 collect(u32, u32 name, u32, u32, u32) {
    collected().push_back(narrow(ref<WString>(name)));
    return 0;
}
// The holder's three other words are zero and own nothing, so there is nothing to copy or destroy.
u64 manage(u32, u32, u32, u32, u32) { return 0; }
CallbackHolder collector() {
    // Static, because the holder stores only the table's address and is returned by value; a local
    // table would be gone by the time the callback is invoked.
    static u32 table[2];
    table[0] = ktest::stub_of("disk_collect_manage", manage);
    table[1] = ktest::stub_of("disk_collect_invoke", collect);
    return CallbackHolder{gaddr(table), {0, 0, 0}};
}

void write_file(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
    ::close(fd);
}
// stat follows links, so this asks about the target: a link to a missing file counts as absent.
bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}
bool is_dir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The service with the disk provider mounted at /data over the tree
//   data/ a.txt ("hello"), .hidden, ..x, sub/b.bin, out -> ../outside, note -> ../outside/secret.txt
//   outside/ secret.txt
class DiskProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        prepare();
        // Parents stand before children in the list, as mkdir makes a single level.
        for (const char* d : {"data", "data/sub", "outside"}) ::mkdir(dir.file(d).c_str(), 0755);
        write_file(dir.file("data/a.txt"), "hello");
        write_file(dir.file("data/.hidden"), "h");
        write_file(dir.file("data/..x"), "x");
        write_file(dir.file("data/sub/b.bin"), "12345678");
        write_file(dir.file("outside/secret.txt"), "secret");
        // A relative target is resolved from the link's own directory, so "../outside" seen from
        // data/ is the sibling directory.
        ASSERT_EQ(::symlink("../outside", dir.file("data/out").c_str()), 0);
        ASSERT_EQ(::symlink("../outside/secret.txt", dir.file("data/note").c_str()), 0);
        // Builds the service in the raw storage; the provider comes next, and the mount then joins
        // the two under "/data".
        f_0035dd38(service(), 0, 0, 0, sp());
        f_003730dc(gaddr(&provider), 0, 0, 0, sp());
        Text root(dir.file("data")), at("/data");
        ASSERT_EQ(lo32(f_0035ebdc(service(), gaddr(&provider), root.addr(), at.addr(), sp())), 1u);
    }
    void TearDown() override {
        // The service is destroyed while the fixture still holds its reference to the provider;
        // releasing that reference comes last.
        f_0035ce74(service(), 0, 0, 0, sp());
        shared_release(provider, sp());
    }

    u32 service() { return gaddr(storage); }
    // An object's first word is the address of its function table, whose entries are four bytes
    // each.
    u32 slot(u32 object, u32 n) { return ref<u32>(ref<u32>(object) + 4 * n); }

    // Opens through the service's slot (2 read, 3 and 4 write): the result.
    SharedPtr open(const std::string& path, u32 n = 2) {
        Text p(path);
        // Both words start as a recognisable filler, so a call that writes no result is not taken
        // for the empty one: fails() requires a null object.
        SharedPtr result{0xDEAD, 0xDEAD};
        // The result's address is the first argument and the object comes second, so the slot is
        // looked up from the service and called directly.
        call_ind(slot(service(), n), gaddr(&result), service(), p.addr(), 0, sp());
        return result;
    }
    // True when the open failed with the empty result: a null object and its own plain block.
    bool fails(const SharedPtr& r) {
        if (r.obj != 0 || r.ctrl == 0) return false;
        const auto& b = ref<SharedControlBlock>(r.ctrl);
        return b.use_count == 1 && b.weak_count == 1 && b.size == 16 && !(b.flag & 0x80);
    }
    // Everything a read stream holds (up to 256 bytes).
    std::string read_all(const SharedPtr& s) {
        char buf[256];
        // The count is read as signed, so that a negative result becomes an empty string and not a
        // huge length.
        const s32 n = s32(lo32(vcall(s.obj, 3, gaddr(buf), sizeof buf, 0, sp())));
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    }
    void write_text(const SharedPtr& s, const std::string& text) {
        // On a stream opened for writing, slot 2 writes and returns the number of bytes taken. On
        // a read stream the same slot gives the length.
        EXPECT_EQ(lo32(vcall(s.obj, 2, gaddr(text.data()), u32(text.size()), 0, sp())), text.size());
    }
    bool open_fails(const std::string& path, u32 n = 2) {
        SharedPtr r = open(path, n);
        const bool failed = fails(r);
        // Even the empty result carries a control block, so it is released whether or not the open
        // failed.
        shared_release(r, sp());
        return failed;
    }
    Strings list(const std::string& path) {
        collected().clear();
        Text p(path);
        CallbackHolder h = collector();
        vcall(service(), PROVIDER_SLOT_LIST, p.addr(), gaddr(&h), 0, sp());
        // Copied out of the shared list before sorting, so a later listing does not disturb the
        // names returned here.
        Strings names = collected();
        std::sort(names.begin(), names.end());
        return names;
    }
    u32 describe(const std::string& path, FsInfo& info) {
        Text p(path);
        return lo32(vcall(service(), PROVIDER_SLOT_DESCRIBE, p.addr(), gaddr(&info), 0, sp()));
    }
    std::string real(const std::string& rel) { return dir.file(rel); }

    cvtest::TempDir dir;
    SharedPtr provider{};
    // Plain bytes, because the service is constructed and destroyed by calls in SetUp and TearDown
    // and not by C++ itself.
    alignas(8) u8 storage[sizeof(FileSystem)] = {};
};

TEST_F(DiskProviderTest, DescribeGivesSizeAndKindOfExistingPaths) {
    const struct {
        const char* path;
        u32 found;
        u32 size;
        u8 directory;
    } cases[] = {
        {"/data/a.txt", 1, 5, 0},
        {"/data/sub/b.bin", 1, 8, 0},
        {"/data/sub", 1, 0, 1},
        {"/data/sub/", 1, 0, 1},
        {"/data/missing.txt", 0, 0, 0},
        {"/data/sub/none/deeper", 0, 0, 0},
        {"/data/../outside/secret.txt", 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Both fields start with values that no case expects, so a field the call forgot to fill
        // shows up as a mismatch.
        FsInfo info{0xABCD, 7};
        EXPECT_EQ(describe(c.path, info), c.found) << c.path;
        if (!c.found) continue;
        EXPECT_EQ(info.is_directory, c.directory) << c.path;
        // A directory's size is not compared; the 0 in those rows is a placeholder.
        if (!c.directory) EXPECT_EQ(info.size, c.size) << c.path;
    }
}

TEST_F(DiskProviderTest, ListingReportsPlainNamesOfEveryEntryButTheDirectorysOwn) {
    // "..x" shows that the own entries are left out by their exact names and not by a leading dot.
    // The links note and out appear as names although they lead outside, and no name carries a
    // '/'.
    EXPECT_EQ(list("/data"), (Strings{"..x", ".hidden", "a.txt", "note", "out", "sub"}));
    EXPECT_EQ(list("/data/sub"), Strings{"b.bin"});
    EXPECT_EQ(list("/data/sub/"), Strings{"b.bin"});
    EXPECT_TRUE(list("/data/a.txt").empty()) << "a file lists nothing";
    EXPECT_TRUE(list("/data/missing").empty());
}

TEST_F(DiskProviderTest, ALinkToADirectoryOutsideIsNeverListed) {
    EXPECT_TRUE(list("/data/out").empty());
    EXPECT_TRUE(list("/data/out/").empty());
    EXPECT_TRUE(list("/data/../outside").empty()) << "the service stays under its root";
    // Straight to the provider as well.
    for (const std::string& path : {real("data/out"), real("data/sub/../../outside")}) {
        collected().clear();
        Text p(path);
        CallbackHolder h = collector();
        // Takes real paths, not paths under the mount, so the provider's own refusal is tested
        // without the service resolving the dots beforehand.
        f_0037be70(provider.obj, p.addr(), gaddr(&h), 0, sp());
        EXPECT_TRUE(collected().empty()) << path;
    }
}

TEST_F(DiskProviderTest, ASecondDiskMountOnTheSameDirectoryMergesThroughDescribeAndList) {
    for (const char* d : {"extra", "extra/sub"}) ::mkdir(dir.file(d).c_str(), 0755);
    write_file(dir.file("extra/only.txt"), "only");
    write_file(dir.file("extra/sub/c.txt"), "c");
    Text root(dir.file("extra")), at("/data");
    // The same provider object is mounted a second time with another root, so both mounts share
    // one place in the service.
    ASSERT_EQ(lo32(f_0035ebdc(service(), gaddr(&provider), root.addr(), at.addr(), sp())), 1u);
    EXPECT_EQ(list("/data"), (Strings{"..x", ".hidden", "a.txt", "note", "only.txt", "out", "sub"}));
    EXPECT_EQ(list("/data/sub"), (Strings{"b.bin", "c.txt"}));
    FsInfo info{};
    EXPECT_EQ(describe("/data/only.txt", info), 1u);
    EXPECT_EQ(info.size, 4u);
    // b.bin exists only below the first root, so the service has to look past the newer mount to
    // find it.
    EXPECT_EQ(describe("/data/sub/b.bin", info), 1u);
    EXPECT_EQ(info.size, 8u);
    EXPECT_TRUE(open_fails("/data/sub")) << "a merged directory still does not open";
}

// A folder mounted again at the same place through a link (as a language's text folder is when
// the language changes, each a link to the pack's folder): the provider lists neither link, and
// the place is then served by the later mount rather than by none.
TEST_F(DiskProviderTest, AMountAgainThroughALinkServesTheLaterFolder) {
    for (const char* d : {"pack", "pack/text_a", "pack/text_b", "files"}) ::mkdir(dir.file(d).c_str(), 0755);
    write_file(dir.file("pack/text_a/strings.doc"), "first");
    write_file(dir.file("pack/text_b/strings.doc"), "second");
    for (const char* d : {"text_a", "text_b"})
        ASSERT_EQ(
            ::symlink((std::string("../pack/") + d).c_str(), dir.file(std::string("files/") + d).c_str()), 0);
    for (const auto& [folder, text] :
         {std::pair<const char*, const char*>{"text_a", "first"}, {"text_b", "second"}}) {
        Text root(dir.file(std::string("files/") + folder)), at("/text");
        // In the second round both folders are mounted at "/text", each holding a strings.doc.
        // Reading "second" shows that the later mount is asked first.
        ASSERT_EQ(lo32(f_0035ebdc(service(), gaddr(&provider), root.addr(), at.addr(), sp())), 1u);
        SharedPtr s = open("/text/strings.doc");
        ASSERT_FALSE(fails(s)) << folder;
        EXPECT_EQ(read_all(s), text) << folder;
        shared_release(s, sp());
    }
}

TEST_F(DiskProviderTest, ReadingMissingFilesAndDirectoriesFailsWithTheEmptyResult) {
    // The list covers a missing name, directories with and without a final '/', a file used as a
    // parent, a place where nothing is mounted, and a climb out of the root.
    for (const char* path : {"/data/missing.txt", "/data/sub", "/data/sub/", "/data", "/data/sub/b.bin/x",
                             "/nowhere/a.txt", "/data/../outside/secret.txt"})
        EXPECT_TRUE(open_fails(path)) << path;
}

TEST_F(DiskProviderTest, ReadingAnExistingFileGivesAStreamOverIt) {
    const struct {
        const char* path;
        std::string text;
    } table[] = {{"/data/a.txt", "hello"}, {"/data/sub//./b.bin", "12345678"}};
    for (const auto& row : table) {
        SharedPtr s = open(row.path);
        ASSERT_FALSE(fails(s)) << row.path;
        // Asks for the length before reading; the full text read next shows that asking did not
        // move the position.
        EXPECT_EQ(lo32(vcall(s.obj, 2, 0, 0, 0, sp())), row.text.size()) << row.path;
        EXPECT_EQ(read_all(s), row.text) << row.path;
        shared_release(s, sp());
    }
}

TEST_F(DiskProviderTest, WritingCreatesMissingParentDirectoriesAndTheFile) {
    // Slots 3 and 4 are both ways to open for writing and must behave alike; each gets a directory
    // of its own, new3 and new4.
    for (u32 n : {3u, 4u}) {
        const std::string rel = "data/new" + std::to_string(n) + "/deeper/save.dat";
        SharedPtr s = open("/" + rel, n);
        ASSERT_FALSE(fails(s)) << n;
        EXPECT_TRUE(is_dir(real("data/new" + std::to_string(n) + "/deeper")));
        write_text(s, "saved");
        // The content is checked only after the release, because a save is finished when its
        // stream is done.
        shared_release(s, sp());
        EXPECT_EQ(cvtest::read_text(real(rel)), "saved") << n;
    }
}

TEST_F(DiskProviderTest, WritingReplacesAnExistingFileOnlyWhenTheStreamIsDone) {
    SharedPtr s = open("/data/a.txt", 3);
    ASSERT_FALSE(fails(s));
    write_text(s, "new");
    EXPECT_EQ(cvtest::read_text(real("data/a.txt")), "hello") << "the old file stays until the save is done";
    shared_release(s, sp());
    EXPECT_EQ(cvtest::read_text(real("data/a.txt")), "new");
    EXPECT_FALSE(exists(real("data/a.txt") + SAVE_SUFFIX));
}

// A save whose write fails halfway (its descriptor closed under it) leaves the previous file whole
// and no temporary file behind.
TEST_F(DiskProviderTest, AFailedSaveKeepsThePreviousFile) {
    SharedPtr s = open("/data/a.txt", 3);
    ASSERT_FALSE(fails(s));
    write_text(s, "part");
    // Reaches through the stream to its platform file, so that the descriptor can be closed
    // beneath it and the next write fails.
    const u32 file = ref<FileWriteStream>(s.obj).file;
    ::close(ref<PlatformFile>(file).fd);
    const char rest[] = "rest";
    EXPECT_EQ(lo32(vcall(s.obj, 2, gaddr(rest), 4, 0, sp())), 0u) << "the failed write is reported";
    // The number just closed could be given to another file. With -1 in its place, releasing the
    // stream cannot close a descriptor that now belongs to something else.
    ref<PlatformFile>(file).fd = -1;
    shared_release(s, sp());
    EXPECT_EQ(cvtest::read_text(real("data/a.txt")), "hello");
    EXPECT_FALSE(exists(real("data/a.txt") + SAVE_SUFFIX));
}

TEST_F(DiskProviderTest, WritingFailsCleanlyWhereNoFileCanBeMade) {
    EXPECT_TRUE(open_fails("/data/a.txt/inside.sav", 3)) << "a file as parent directory";
    EXPECT_TRUE(open_fails("/data/sub", 3)) << "a directory";
    EXPECT_TRUE(open_fails("/data/../outside/new.sav", 3));
    EXPECT_FALSE(exists(real("outside/new.sav")));
    // The failed attempt to use a.txt as a directory must not have replaced or emptied it.
    EXPECT_EQ(cvtest::read_text(real("data/a.txt")), "hello");
}

TEST_F(DiskProviderTest, AppendModeOpensOnlyAnExistingFileAndKeepsItsContent) {
    // Calls the provider directly because the mode text has to be chosen here; the path is a real
    // one for the same reason.
    auto write = [&](const std::string& path, const char* mode) {
        Text p(path);
        SharedPtr result{0xDEAD, 0xDEAD};
        f_0037bbd8(gaddr(&result), provider.obj, p.addr(), gaddr(mode), sp());
        return result;
    };
    SharedPtr missing = write(real("data/none.sav"), "ab");
    EXPECT_TRUE(fails(missing));
    shared_release(missing, sp());
    EXPECT_FALSE(exists(real("data/none.sav")));

    SharedPtr appended = write(real("data/a.txt"), "ab");
    ASSERT_FALSE(fails(appended));
    // Sets the position before the write; "hello!" at the end shows that the new text went after
    // the old five bytes.
    vcall(appended.obj, 5, 0, 2, 0, sp());
    write_text(appended, "!");
    shared_release(appended, sp());
    EXPECT_EQ(cvtest::read_text(real("data/a.txt")), "hello!");

    SharedPtr other = write(real("data/b.sav"), "a");
    ASSERT_FALSE(fails(other)) << "\"a\" alone creates";
    shared_release(other, sp());
    EXPECT_TRUE(exists(real("data/b.sav")));
}

TEST_F(DiskProviderTest, PathsThatClimbAreRefusedByTheProviderItself) {
    // Two steps up from data/sub reach the directory that holds outside, so this path names a file
    // that exists. The refusals below therefore come from the climb and not from a missing file.
    const std::string climbing = real("data/sub/../../outside/secret.txt");
    Text p(climbing);
    FsInfo info{};
    EXPECT_EQ(lo32(f_0037bae4(provider.obj, p.addr(), gaddr(&info), 0, sp())), 0u);
    SharedPtr result{0xDEAD, 0xDEAD};
    f_0037c0f8(gaddr(&result), provider.obj, p.addr(), 0, sp());
    EXPECT_TRUE(fails(result));
    shared_release(result, sp());

    Text made(real("data/sub/../../outside/made/deeper"));
    EXPECT_EQ(lo32(f_0037bb48(provider.obj, made.addr(), 0, 0, sp())), 0u);
    Text target(real("data/sub/../../outside/made/x.sav"));
    // Filled again, so that the result of the earlier call cannot pass for this one's.
    result = {0xDEAD, 0xDEAD};
    f_0037bbd8(gaddr(&result), provider.obj, target.addr(), 0, sp());
    EXPECT_TRUE(fails(result));
    shared_release(result, sp());
    EXPECT_FALSE(exists(real("outside/made")));
}

TEST_F(DiskProviderTest, DirectoriesAreCreatedWithTheirParents) {
    Text nested(real("data/one/two/three"));
    EXPECT_EQ(lo32(f_0037bb48(provider.obj, nested.addr(), 0, 0, sp())), 1u);
    EXPECT_TRUE(is_dir(real("data/one/two/three")));
    EXPECT_EQ(lo32(f_0037bb48(provider.obj, nested.addr(), 0, 0, sp())), 1u) << "already there";
    Text under_file(real("data/a.txt/sub"));
    EXPECT_EQ(lo32(f_0037bb48(provider.obj, under_file.addr(), 0, 0, sp())), 0u);
}

// The provider mounted over the asset manager's tree: apk:assets/data at /assets, holding
// readme.txt and maps/m1.bin.
TEST_F(DiskProviderTest, AssetDirectoriesAreServedThroughTheAssetManager) {
    for (const char* d : {"assets", "assets/data", "assets/data/maps"}) ::mkdir(dir.file(d).c_str(), 0755);
    write_file(dir.file("assets/data/readme.txt"), "read");
    write_file(dir.file("assets/data/maps/m1.bin"), "m1");
    const std::string assets = dir.file("assets");
    // Restores the globals in its destructor, so an assertion that leaves the test early is
    // covered too. It is declared after the string assets and so destroyed before it, which means
    // the global root never points into a dead string.
    struct Restore {
        int log = g_log_java;
        const char* root = g_assets_root;
        ~Restore() {
            g_assets_root = root;
            g_log_java = log;
        }
    } restore;
    g_log_java = 0;
    g_assets_root = assets.c_str();
    if (!g_assetmgr) g_assetmgr = new_obj(K_ASSETMGR, "android/content/res/AssetManager", nullptr, 0);
    f_0027ec78(gaddr(g_vm_obj), 0, 0, 0, sp());
    f_002727b8(gaddr(g_env_obj), g_assetmgr, 0, 0, sp());

    Text root("apk:assets/data"), at("/assets");
    ASSERT_EQ(lo32(f_0035ebdc(service(), gaddr(&provider), root.addr(), at.addr(), sp())), 1u);
    // Names come back plain, "maps" without a '/', just as from a disk directory.
    EXPECT_EQ(list("/assets"), (Strings{"maps", "readme.txt"}));
    EXPECT_EQ(list("/assets/maps"), Strings{"m1.bin"});
    FsInfo info{};
    EXPECT_EQ(describe("/assets/readme.txt", info), 1u);
    EXPECT_EQ(info.size, 4u);
    EXPECT_EQ(info.is_directory, 0);
    EXPECT_EQ(describe("/assets/maps", info), 1u);
    EXPECT_EQ(info.is_directory, 1);
    EXPECT_EQ(describe("/assets/none.txt", info), 0u);
    EXPECT_TRUE(open_fails("/assets/none.txt"));
    EXPECT_TRUE(open_fails("/assets/maps"));
    EXPECT_TRUE(open_fails("/assets/new.sav", 3)) << "assets are read only";
    SharedPtr m1 = open("/assets/maps/m1.bin");
    ASSERT_FALSE(fails(m1));
    EXPECT_EQ(read_all(m1), "m1");
    shared_release(m1, sp());
}

TEST(DiskProviderDirectoryTest, DriveRootsAreDirectoriesWithoutAskingTheSystem) {
    prepare();
    cvtest::TempDir dir;
    const struct {
        std::string path;
        u32 directory;
    } cases[] = {
        {"C:/", 1},      {"C:\\", 1},           {"C:", 0} /* too short */,
        {"ab:", 1},      {"/x/y:", 1},          {"C:/x", 0},
        {dir.path(), 1}, {dir.path() + "/", 1}, {dir.file("none"), 0},
        {"", 0},
    };
    // The drive forms answer 1 although nothing here creates them. "C:/x" is no drive root and
    // does not exist, so it gives 0, while the temporary directory is recognised with and without
    // its final '/'.
    for (const auto& c : cases) {
        Text p(c.path);
        EXPECT_EQ(lo32(f_0037ba7c(p.addr(), 0, 0, 0, sp())), c.directory) << c.path;
    }
}

// ---- normalisation in place ----

std::string normalised(const std::string& path, u32 choice) {
    Text t(path);
    // The call returns the address of the string it was given, which shows that the text was
    // edited in place.
    EXPECT_EQ(lo32(f_00270bd4(t.addr(), choice, 0, 0, sp())), t.addr());
    // The text usually gets shorter, so a new terminator must be written at the moved end.
    EXPECT_EQ(ref<u16>(t.s.end), 0) << "terminated";
    return narrow(t.s);
}

TEST(PathNormaliseTest, DotsAndSeparatorsAreResolvedInPlace) {
    // In "a//b/./c/../d" the doubled '/' shrinks to one, "./" disappears and "../" takes back c/,
    // leaving "a/b/d". In "a/../../b" the first ".." uses up a/ and the second has nothing left to
    // remove, so it is kept; in an absolute path it is dropped instead.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"a//b/./c/../d", "a/b/d"},
        {"../x", "../x"},
        {"a/../../b", "../b"},
        {"/a/../b", "/b"},
        {"/../a", "/a"},  // an absolute path never becomes relative
        {"/a/../../b", "/b"},
        {"/../../", "/"},
        {"\\a/../b", "/b"},
        {"//host/../x", "/x"},  // forward slashes mark no network root
        {"", ""},
        {"a/b/..", "a/b/.."},  // a final component without '/' is copied
        {"./a", "a"},
        {"./", ""},
        {"a/./", "a/"},
        {"../../x", "../../x"},
        {"\\\\host/../x", "//host/../x"},  // the network root stops the two dots
        {"\\a\\b", "/a\\b"},               // only the leading run of backslashes changes
        {"/root/data///sub/../f.txt", "/root/data/f.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalised(c.in, 1), c.out) << c.in;
    // With choice 0 the leading backslashes stay as they are; with choice 1 they become forward
    // slashes.
    EXPECT_EQ(normalised("\\\\host/x", 0), "\\\\host/x");
    Text t("a/./b");
    f_00270ed4(t.addr(), 0, 0, 0, sp());
    EXPECT_EQ(narrow(t.s), "a/b");
}

}  // namespace
