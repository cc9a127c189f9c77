// Directory operations on a real temporary tree and on an asset tree served by the emulated
// asset manager: listing with flags, patterns and limits, directory tests, creating nested
// directories (and undoing a failed creation), removing directories and trees without following
// links out of them, the recursive search, and the name matcher and path pieces beneath them.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "../files_test_util.h"
#include "game/shell/jni_entry.h"
#include "game/system/files/directory_types.h"
#include "jvm/assets.h"
#include "jvm/jmethods.h"
#include "jvm/jni.h"

using namespace ftest;

namespace {

// A host-side copy of one list node, so results can be sorted and compared without touching the
// list itself. Ordering is by name alone, because a directory is read in no promised order; size
// holds the node's low size word.
struct Entry {
    u32 type;
    std::string name;
    u32 size;
    u32 mtime;
    bool operator<(const Entry& o) const { return name < o.name; }
};

// Takes the addresses of UTF-16 units, end exclusive, and keeps the low byte of each one. That is
// enough for the ASCII names used here; other characters would be mangled.
std::string narrow(u32 begin, u32 end) {
    std::string out;
    for (u32 p = begin; p < end; p += 2) out += char(ref<u16>(p));
    return out;
}

// The count includes ".", ".." and the descriptor that opendir itself holds while counting. That
// surplus is the same on each call, so the number is meaningful only when compared with another
// count taken the same way.
int open_descriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) n++;
        closedir(d);
    }
    return n;
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone. The removal
// tests need this to ask about the name itself and not about what it leads to.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Holds a temporary tree, an empty result list and the allocator behind the list's nodes. The
// helpers take paths as host strings, turn them into wide arguments and return the low word of the
// result, so the tests read as plain calls.
class DirectoriesTest : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        // An empty list is circular: both links of the head point at the head. entries() ends its
        // walk when it comes back to this address, so the links must be set before the first
        // listing.
        list.first = list.last = gaddr(&list);
        list.alloc = {allocator.addr(), 0};
        root = dir.path();
    }
    void TearDown() override {
        // Nodes left by the test body are still counted as live, so they have to be freed before
        // the allocator's count is compared with zero.
        clear();
        EXPECT_EQ(allocator.live, 0);  // every node came back through the list's allocator
    }

    // Makes one level, so a test must make parents before children. The assertion returns from
    // this helper alone; a failure is recorded but the calling test goes on.
    void mk(const std::string& rel) { ASSERT_EQ(::mkdir((root + "/" + rel).c_str(), 0755), 0) << rel; }
    void put(const std::string& rel, u32 size = 3) {
        cvtest::write_bytes(root + "/" + rel, std::vector<u8>(size, 'x'));
    }
    // The string must outlive the call that gets its address, and one call may need several
    // strings. A deque keeps references to its elements valid on push_back, where a vector could
    // move a short string together with the characters stored inside it.
    std::u16string& w(const std::string& s) {
        texts.push_back(wide(s));
        return texts.back();
    }
    u32 wa(const std::string& s) { return gaddr(w(s).c_str()); }

    u32 listing(const std::string& path, u32 flags, u32 max = 100, const char* pattern = nullptr) {
        // The flags and the maximum travel on the stack, after the four register arguments. The
        // StackArgs temporary lives until the end of the full expression, so both words stay in
        // place during the call. A missing pattern is passed as address 0.
        return lo32(f_0027c3c0(0, wa(path), gaddr(&list), pattern ? wa(pattern) : 0,
                               StackArgs(gsp(), {flags, max}).sp));
    }
    std::vector<Entry> entries() {
        std::vector<Entry> out;
        // A node's first word is the address of the next node, and the head's address marks the
        // end.
        for (u32 n = list.first; n != gaddr(&list); n = ref<u32>(n)) {
            const auto& e = ref<DirEntryNode>(n);
            // The word at offset 4 of the following node must lead back to this one. For the last
            // node the following one is the head, so the list's own back link is checked too.
            EXPECT_EQ(ref<u32>(e.next + 4), n);  // the links agree both ways
            out.push_back({e.type, narrow(e.name.begin, e.name.end), e.size_lo, e.mtime});
        }
        return out;
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& e : entries()) out.push_back(e.name);
        return out;
    }
    std::vector<std::string> sorted_names() {
        auto v = names();
        std::sort(v.begin(), v.end());
        return v;
    }
    void clear() {
        // Frees the nodes through the list's allocator. The links are then set back by hand, so
        // the same list can take another listing and a second clear, as in TearDown after a test
        // that has already cleared, finds an empty list.
        f_00271e64(gaddr(&list), 0, 0, 0, gsp());
        list.first = list.last = gaddr(&list);
    }

    u32 is_dir(const std::string& path) { return lo32(f_0027cb90(wa(path), 0, 0, 0, gsp())); }
    u32 create(const std::string& path) { return lo32(f_0027cd30(wa(path), 0, 0, 0, gsp())); }
    u32 remove(const std::string& path, bool recursive) {
        return lo32(f_0027ca24(wa(path), recursive ? 1 : 0, 0, 0, gsp()));
    }
    // With own set, the files lying directly in the base are reported too; with full set, names
    // start with the base path instead of being relative to it. Four arguments go on the stack, in
    // the order flags, own, full, maximum.
    u32 search(const std::string& base, u32 flags, bool own, bool full, u32 max = 100,
               const char* pattern = nullptr) {
        // Four zeroed words that last for this one call, so nothing is carried over from one
        // search to the next.
        u32 state[4] = {};
        return lo32(f_0027e000(gaddr(state), wa(base), gaddr(&list), pattern ? wa(pattern) : 0,
                               StackArgs(gsp(), {flags, own ? 1u : 0u, full ? 1u : 0u, max}).sp));
    }

    cvtest::TempDir dir;
    std::string root;
    TestAllocator allocator;
    DirEntryList list{};
    std::deque<std::u16string> texts;  // stable addresses: arguments are made in any order
};

// ---- listing ----

TEST_F(DirectoriesTest, ListingTakesDirectoriesAndFilesByFlagAndPattern) {
    mk("sub");
    put("a.txt", 5);
    put("b.bin", 7);
    // Flag 1 admits directories, flag 2 admits files, and 3 admits both. The expected names are in
    // sorted order, and a directory's name ends in '/'.
    struct Case {
        u32 flags;
        const char* pattern;
        std::vector<std::string> expected;
    } cases[] = {
        {3, nullptr, {"a.txt", "b.bin", "sub/"}},
        {1, nullptr, {"sub/"}},
        {2, nullptr, {"a.txt", "b.bin"}},
        {3, "*.txt", {"a.txt"}},
        {3, "s*", {"sub/"}},  // the pattern sees the name before its '/'
        {2, "*.none", {}},
    };
    for (const auto& c : cases) {
        const u32 n = listing(root, c.flags, 100, c.pattern);
        const auto got = sorted_names();
        EXPECT_EQ(got, c.expected) << "flags " << c.flags;
        // The returned number must agree with the nodes really linked into the list; either one
        // could be wrong alone.
        EXPECT_EQ(n, got.size());
        clear();
    }
}

TEST_F(DirectoriesTest, ListedEntriesCarryTypeSizeAndTimes) {
    mk("sub");
    put("f.dat", 1234);
    struct stat st;
    // The system's own answer is the reference for the modification time, since the moment at
    // which put() ran is not known exactly.
    ASSERT_EQ(::stat((root + "/f.dat").c_str(), &st), 0);
    ASSERT_EQ(listing(root + "/", 3), 2u);  // a trailing '/' lists the same directory
    auto e = entries();
    // After sorting, "f.dat" comes before "sub/", which fixes the indices used below whatever
    // order the directory was read in.
    std::sort(e.begin(), e.end());
    EXPECT_EQ(e[0].name, "f.dat");
    EXPECT_EQ(e[0].type, ENTRY_FILE);
    EXPECT_EQ(e[0].size, 1234u);
    EXPECT_EQ(e[0].mtime, u32(st.st_mtime));
    EXPECT_EQ(e[1].name, "sub/");
    EXPECT_EQ(e[1].type, ENTRY_DIRECTORY);
}

TEST_F(DirectoriesTest, OwnEntriesOnlyByFlagParentFirstCurrentLast) {
    put("a");
    put("b");
    // 15 is the 3 for directories and files plus the bits 4 and 8, which bring in the directory's
    // own entries. Two files and two own entries make four.
    EXPECT_EQ(listing(root, 15), 4u);
    const auto n = names();
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(n.front(), "../");
    EXPECT_EQ(n.back(), "./");
    clear();
    // The own entries count against the maximum: the current directory's entry comes first.
    EXPECT_EQ(listing(root, 15, 3), 3u);
    // With room for three, "./" takes one place and the two files take the others. The parent's
    // entry is the one that is dropped, so the front of the list is a file.
    EXPECT_EQ(names().back(), "./");
    EXPECT_NE(names().front(), "../");
}

TEST_F(DirectoriesTest, MaximumStopsEarlyAndLeavesNoDirectoryOpen) {
    for (const char* f : {"a", "b", "c", "d"}) put(f);
    // Stopping after the first of four files leaves the directory half read. The count taken here
    // shows whether the early exit closes it, as a walk to the end would have to.
    const int before = open_descriptors();
    EXPECT_EQ(listing(root, 3, 1), 1u);
    EXPECT_EQ(names().size(), 1u);
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(DirectoriesTest, MissingOrEmptyDirectoryListsNothing) {
    mk("empty");
    // Even with the flags that ask for the own entries, a directory holding nothing else gives 0:
    // "./" and "../" do not appear by themselves.
    EXPECT_EQ(listing(root + "/empty", 15), 0u);
    EXPECT_EQ(listing(root + "/none", 3), 0u);
    EXPECT_EQ(listing("", 3), 0u);
    EXPECT_TRUE(names().empty());
}

// ---- the search record beneath the listing ----

TEST_F(DirectoriesTest, SearchRecordWalksEveryEntryAndCloses) {
    put("a", 4);
    mk("d");
    const int before = open_descriptors();
    u32 r = lo32(f_0027aa48(wa(root), 0, 0, 0, gsp()));  // no record given: one is allocated
    ASSERT_NE(r, 0u);
    // A reference into the record, not a copy. Each find next overwrites the same record, so the
    // fields read through rec in the loop belong to the current entry.
    const auto& rec = ref<DirSearch>(r);
    EXPECT_EQ(rec.allocated, 1);
    EXPECT_EQ(narrow(gaddr(rec.pattern), gaddr(rec.pattern) + 2), "*");
    // The record keeps the directory with a '/' added, although the path was given without one;
    // hence the one extra unit in the compared length.
    EXPECT_EQ(narrow(gaddr(rec.dir), gaddr(rec.dir) + 2 * (root.size() + 1)), root + "/");
    std::set<std::string> seen;
    // Find next is always given the record r. Its result serves just as the loop condition, with 0
    // meaning that no entry is left.
    for (u32 at = r; at; at = lo32(f_0027c160(r, 0, 0, 0, gsp()))) {
        // Building the string from the pointer scans up to the terminator, which gives the name's
        // length in units.
        const u32 n = std::u16string(reinterpret_cast<const char16_t*>(rec.name)).size();
        const std::string name = narrow(gaddr(rec.name), gaddr(rec.name) + 2 * n);
        seen.insert(name);
        EXPECT_EQ(rec.is_dir, name.back() == '/') << name;
        if (name == "a") EXPECT_EQ(rec.size_lo, 4u);
    }
    // Find first passes over the directory's own entries; find next does not.
    EXPECT_TRUE(seen.count("a") && seen.count("d/"));
    // Whether "./" and "../" were seen depends on the order in which the system returns entries,
    // so each is counted if present. What remains must be exactly "a" and "d/": with both own
    // entries seen, 4 == 1 + 1 + 2.
    EXPECT_EQ(seen.size(), seen.count("./") + seen.count("../") + 2);
    // Closes the search. The descriptor count must then be back at the value taken before the
    // record was made.
    f_00279c58(r, 0, 0, 0, gsp());
    EXPECT_EQ(open_descriptors(), before);
    mk("empty");
    // A failed find first returns no record that could be closed afterwards, so it must close the
    // directory itself. The count after these two calls checks that.
    EXPECT_EQ(lo32(f_0027aa48(wa(root + "/empty"), 0, 0, 0, gsp())), 0u);  // only its own entries
    EXPECT_EQ(lo32(f_0027aa48(wa(""), 0, 0, 0, gsp())), 0u);
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(DirectoriesTest, FileSizeByPath) {
    put("five", 5);
    mk("d");
    EXPECT_EQ(lo32(f_0027a674(wa(root + "/five"), 0, 0, 0, gsp())), 5u);
    // Failure is all bits set, which keeps a missing file apart from an empty one, whose size is
    // 0.
    EXPECT_EQ(lo32(f_0027a674(wa(root + "/none"), 0, 0, 0, gsp())), u32(-1));
    EXPECT_EQ(lo32(f_0027a674(wa("/" + std::string(1100, 'a')), 0, 0, 0, gsp())), u32(-1));
}

// ---- directory test ----

TEST_F(DirectoriesTest, DirectoryTestAnswersOnlyForDirectories) {
    mk("d");
    put("f");
    const std::string too_long = "/" + std::string(1100, 'a');
    const struct {
        std::string path;
        u32 expected;
    } cases[] = {{root + "/d", 1},    {root + "/d/", 1}, {root + "/f", 0},
                 {root + "/none", 0}, {"", 0},           {too_long, 0}};
    for (const auto& c : cases) EXPECT_EQ(is_dir(c.path), c.expected) << c.path;
    // A null address is answered like an empty path, with 0, and is not read.
    EXPECT_EQ(lo32(f_0027cb90(0, 0, 0, 0, gsp())), 0u);
}

// ---- creating ----

TEST_F(DirectoriesTest, CreatesEveryMissingLevel) {
    mk("a");
    // Both b and c are missing below the existing a, so a single mkdir of the full path would
    // fail; the levels have to be made one after the other.
    EXPECT_EQ(create(root + "/a/b/c"), 1u);
    EXPECT_EQ(is_dir(root + "/a/b/c"), 1u);
    EXPECT_EQ(create(root + "/a/b/c/"), 1u);  // already there
    EXPECT_EQ(create(root + "/x/y/z/"), 1u);
    EXPECT_EQ(is_dir(root + "/x/y/z"), 1u);
    EXPECT_EQ(create(""), 0u);
}

TEST_F(DirectoriesTest, FailedCreationRemovesWhatItMade) {
    mk("a");
    // mkdir of a name longer than the file system allows fails after a/b was made.
    EXPECT_EQ(create(root + "/a/b/" + std::string(300, 'n') + "/c"), 0u);
    // Undoing covers the directories made by this call. The directory a was there before, so it
    // must survive.
    EXPECT_FALSE(exists(root + "/a/b"));
    EXPECT_TRUE(exists(root + "/a"));
    // A file in the way: the file stays, nothing new stays.
    put("a/file");
    // Walking this path makes a/new, steps back to a through "..", and then meets a regular file
    // where a directory is needed. The undo has to find a/new again even though the path has since
    // left it.
    EXPECT_EQ(create(root + "/a/new/../file/x"), 0u);
    EXPECT_TRUE(exists(root + "/a/file"));
    EXPECT_FALSE(exists(root + "/a/new"));
    // A component beyond the buffer fails before touching it.
    EXPECT_EQ(create(root + "/a/q/" + std::string(1100, 'n')), 0u);
    EXPECT_FALSE(exists(root + "/a/q"));
}

// ---- removing ----

TEST_F(DirectoriesTest, RemovesEmptyDirectoriesAndTreesOnlyWhenRecursive) {
    mk("empty");
    mk("full");
    mk("full/sub");
    put("full/sub/f");
    put("full/g");
    EXPECT_EQ(remove(root + "/empty/", false), 1u);
    EXPECT_FALSE(exists(root + "/empty"));
    // Without the recursive flag a directory that has contents is refused as a whole; the check on
    // the nested file shows that nothing inside was deleted first.
    EXPECT_EQ(remove(root + "/full", false), 0u);
    EXPECT_TRUE(exists(root + "/full/sub/f"));
    EXPECT_EQ(remove(root + "/full", true), 1u);
    EXPECT_FALSE(exists(root + "/full"));
    EXPECT_EQ(remove(root + "/none", true), 0u);
    EXPECT_EQ(remove("", true), 0u);
    EXPECT_EQ(lo32(f_0027ca24(0, 1, 0, 0, gsp())), 0u);
}

TEST_F(DirectoriesTest, TreeRemovalUnlinksLinksWithoutFollowingThem) {
    mk("outside");
    put("outside/keep");
    mk("tree");
    mk("tree/sub");
    put("tree/sub/f");
    // One link leads to a directory and the other to a file, both outside the tree. Entering the
    // first as if it were a subdirectory would delete outside/keep.
    ASSERT_EQ(::symlink((root + "/outside").c_str(), (root + "/tree/sub/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/outside/keep").c_str(), (root + "/tree/filelink").c_str()), 0);
    EXPECT_EQ(remove(root + "/tree", true), 1u);
    // A directory can be removed only when empty, so the tree being gone means that both links
    // were themselves unlinked.
    EXPECT_FALSE(exists(root + "/tree"));
    EXPECT_TRUE(exists(root + "/outside/keep"));
    EXPECT_TRUE(exists(root + "/outside"));
}

TEST_F(DirectoriesTest, TreeWithPathsBeyondTheBufferStaysAndFails) {
    std::string rel = "deep";
    mk(rel);
    // Four names of 200 letters below "deep" make a relative path of 4 + 4 * 201 = 808 units. Each
    // name is within the file system's limit; it is the sum that grows too long.
    for (int i = 0; i < 4; i++) {
        rel += "/" + std::string(200, char('a' + i));
        mk(rel);
    }
    put(rel + "/" + std::string(200, 'z'));  // its path needs more than 1,023 units
    put("deep/short");
    EXPECT_EQ(remove(root + "/deep", true), 0u);
    // The file that cannot be reached keeps its whole chain of parents in place, which is why the
    // call has to report failure.
    EXPECT_TRUE(exists(root + "/" + rel + "/" + std::string(200, 'z')));
    EXPECT_FALSE(exists(root + "/deep/short"));  // what fits is still removed
    // A path longer than the buffer is refused, never cut to a shorter one.
    EXPECT_EQ(remove(root + "/deep/" + std::string(1100, 'q'), true), 0u);
    EXPECT_TRUE(exists(root + "/deep"));
}

// A tree's paths are served up to the buffer's last unit before its terminator: an entry whose
// path is 1,023 units long is removed, one of 1,024 stays; so for the tree's own path.
TEST_F(DirectoriesTest, TreeRemovalServesPathsUpToTheBuffersLastUnit) {
    // Directories below `top` down to one whose path is `units` long; answers that one's.
    const auto directory_of_length = [&](const std::string& top, size_t units) {
        // Takes off the root and the '/' that joins it to the relative path, leaving the length
        // that the relative path must reach.
        const size_t length = units - root.size() - 1;
        std::string rel = top;
        mk(rel);
        // Adds 201 units at a time until at most 256 remain. The last name, after its '/', is then
        // at most 255 letters, the usual limit for one name. With 400 units left, one round leaves
        // 199, and the final name has 198.
        while (length - rel.size() > 256) {
            rel += "/" + std::string(200, 'd');
            mk(rel);
        }
        rel += "/" + std::string(length - rel.size() - 1, 'e');
        mk(rel);
        return rel;
    };
    const struct {
        size_t units;
        bool entry;  // the path of a file below the tree, else the tree's own
        u32 removed;
    } cases[] = {{1023, true, 1}, {1024, true, 0}, {1023, false, 1}, {1024, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.units << (c.entry ? " units: a file below" : " units: the tree"));
        // Gives each case a tree of its own, such as "t1023f" and "t1024t", because the cases that
        // fail leave theirs behind.
        const std::string top = "t" + std::to_string(c.units) + (c.entry ? "f" : "t");
        std::string tree = top, rel;
        if (c.entry) {
            // The file adds a '/' and 20 letters, 21 units in all, so for 1,023 its directory is
            // made 1,002 units long. The tree's own path stays short here, and the file alone
            // reaches the limit.
            rel = directory_of_length(top, c.units - 21) + "/" + std::string(20, 'f');
            put(rel);
        } else {
            tree = rel = directory_of_length(top, c.units);
        }
        // Confirms the length arithmetic before the removal is judged; one unit off would test the
        // wrong side of the limit.
        ASSERT_EQ((root + "/" + rel).size(), c.units);
        EXPECT_EQ(remove(root + "/" + tree, true), c.removed);
        EXPECT_EQ(exists(root + "/" + rel), c.removed == 0);
    }
}

// ---- recursive search ----

class DirectoriesSearchTest : public DirectoriesTest {
protected:
    void SetUp() override {
        // The inherited setup comes first because it sets root, on which base, mk and put depend.
        DirectoriesTest::SetUp();
        base = root + "/base";
        mk("base");
        mk("base/sub");
        mk("base/sub/deeper");
        put("base/top.ttf");
        put("base/sub/file.ttf");
        put("base/sub/other.txt");
        put("base/sub/deeper/x.ttf");
    }
    std::string base;
};

TEST_F(DirectoriesSearchTest, FindsFilesBelowTheBase) {
    struct Case {
        u32 flags;
        bool own, full;
        const char* pattern;
        std::vector<std::string> expected;
    } cases[] = {
        {2, false, false, "*.ttf", {"sub/deeper/x.ttf", "sub/file.ttf"}},
        {2, true, false, "*.ttf", {"sub/deeper/x.ttf", "sub/file.ttf", "top.ttf"}},
        {3,
         false,
         false,
         nullptr,
         {"sub/", "sub/deeper/", "sub/deeper/x.ttf", "sub/file.ttf", "sub/other.txt"}},
        {1, false, false, "SUB*", {"sub/"}},  // directories match without regard to case
    };
    for (const auto& c : cases) {
        // Without own, top.ttf is missing but "sub/" is still reported: own concerns the files in
        // the base, not its subdirectories. A pattern is held against an entry's last name, so
        // "SUB*" takes "sub/" and passes over "sub/deeper/".
        const u32 n = search(base, c.flags, c.own, c.full, 100, c.pattern);
        EXPECT_EQ(sorted_names(), c.expected) << "flags " << c.flags << " own " << c.own;
        EXPECT_EQ(n, c.expected.size());
        clear();
    }
    // The base is given with its '/' already there; the full names checked below must not contain
    // a doubled one.
    EXPECT_EQ(search(base + "/", 2, true, true, 100, "*.ttf"), 3u);
    const auto full = sorted_names();
    EXPECT_EQ(full.front(), base + "/sub/deeper/x.ttf");
    EXPECT_EQ(full.back(), base + "/top.ttf");
}

TEST_F(DirectoriesSearchTest, MaximumBoundsTheResults) {
    EXPECT_EQ(search(base, 3, true, false, 2), 2u);
    EXPECT_EQ(names().size(), 2u);
    clear();
    // A maximum of 0 means no results; it does not stand for "no limit".
    EXPECT_EQ(search(base, 3, true, false, 0), 0u);
    EXPECT_TRUE(names().empty());
}

TEST_F(DirectoriesSearchTest, LinksAreNotEntered) {
    // The link leads back to the base, so entering it would go round in a circle and report the
    // same files again under sub/loop. Exactly two results show that it was not entered.
    ASSERT_EQ(::symlink(base.c_str(), (base + "/sub/loop").c_str()), 0);
    EXPECT_EQ(search(base, 2, false, false, 100, "*.ttf"), 2u);
    EXPECT_EQ(sorted_names(), (std::vector<std::string>{"sub/deeper/x.ttf", "sub/file.ttf"}));
}

// ---- asset directories ----

class AssetDirectoriesTest : public DirectoriesTest {
protected:
    void SetUp() override {
        DirectoriesTest::SetUp();
        // The log switch and the asset root are globals shared with other tests, so they are saved
        // here and put back in TearDown.
        saved_log = g_log_java;
        g_log_java = 0;
        saved_root = g_assets_root;
        assets = root + "/assets";
        mk("assets");
        mk("assets/data");
        mk("assets/data/maps");
        put("assets/data/readme.txt");
        put("assets/data/maps/m1.bin");
        put("assets/data/maps/m2.txt");
        // The global keeps a pointer into the string assets, which must therefore not change or
        // die while it is set. TearDown restores the old pointer while the fixture still exists.
        g_assets_root = assets.c_str();
        // Created once and then shared: a later test finds the manager already there and uses it
        // again.
        if (!g_assetmgr) g_assetmgr = new_obj(K_ASSETMGR, "android/content/res/AssetManager", nullptr, 0);
        f_0027ec78(gaddr(g_vm_obj), 0, 0, 0, gsp());
        f_002727b8(gaddr(g_env_obj), g_assetmgr, 0, 0, gsp());
    }
    void TearDown() override {
        g_assets_root = saved_root;
        g_log_java = saved_log;
        DirectoriesTest::TearDown();
    }
    std::string a(const std::string& rel) { return std::string(ASSET_PREFIX) + rel; }
    std::string assets;
    const char* saved_root = nullptr;
    int saved_log = 0;
};

TEST_F(AssetDirectoriesTest, ListsByTheAssetManager) {
    EXPECT_EQ(listing(a("data"), 3), 2u);
    auto e = entries();
    std::sort(e.begin(), e.end());
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].name, "maps/");
    EXPECT_EQ(e[0].type, ENTRY_DIRECTORY);
    EXPECT_EQ(e[1].name, "readme.txt");
    EXPECT_EQ(e[1].type, ENTRY_FILE);
    clear();
    EXPECT_EQ(listing(a("data/"), 2, 100, "*.txt"), 1u);
    EXPECT_EQ(names(), std::vector<std::string>{"readme.txt"});
    clear();
    EXPECT_EQ(listing(a("none"), 3), 0u);
}

TEST_F(AssetDirectoriesTest, ANameWithoutADotIsAFileUnlessTheManagerListsItsContents) {
    put("assets/data/LICENSE");
    EXPECT_EQ(listing(a("data"), 3), 3u);
    auto e = entries();
    std::sort(e.begin(), e.end());
    ASSERT_EQ(e.size(), 3u);
    // Capital letters sort before small ones, so LICENSE comes first. Neither LICENSE nor maps has
    // a dot; maps is a directory because the manager lists files in it.
    EXPECT_EQ(e[0].name, "LICENSE");
    EXPECT_EQ(e[0].type, ENTRY_FILE);
    EXPECT_EQ(e[1].name, "maps/");
    EXPECT_EQ(e[1].type, ENTRY_DIRECTORY);
}

TEST_F(AssetDirectoriesTest, DirectoryTestAsksTheParentListing) {
    const struct {
        std::string path;
        u32 expected;
    } cases[] = {
        {a("data"), 1}, {a("data/"), 1}, {a("data/maps"), 1}, {a("data/readme.txt"), 0}, {a("data/none"), 0}};
    for (const auto& c : cases) EXPECT_EQ(is_dir(c.path), c.expected) << c.path;
}

TEST_F(AssetDirectoriesTest, AssetSizeByPath) {
    EXPECT_EQ(lo32(f_0027a674(wa(a("data/readme.txt")), 0, 0, 0, gsp())), 3u);
    EXPECT_EQ(lo32(f_0027a674(wa(a("data/none.txt")), 0, 0, 0, gsp())), u32(-1));
}

TEST_F(AssetDirectoriesTest, SearchWalksAssetDirectories) {
    EXPECT_EQ(search(a("data"), 2, true, false, 100, "*.txt"), 2u);
    EXPECT_EQ(sorted_names(), (std::vector<std::string>{"maps/m2.txt", "readme.txt"}));
}

// ---- the pieces beneath: name matching, path components, string edits ----

TEST(NameMatch, Cases) {
    ktest::ensure_loaded();
    // Flag 1 keeps '*' from crossing a '/', and adding 8 lets the rest of the name after a '/' go
    // unmatched, so "a*" against "a/b" gives 1, 0 and 1 for flags 0, 1 and 9. With 4 a leading dot
    // must be written out, 0x20 ignores case, and 0x40 makes a backslash an ordinary character.
    // With 0x10 a name may be a leading directory of the pattern. An unclosed bracket matches
    // nothing.
    const struct {
        const char* pattern;
        const char* name;
        u32 flags;
        u32 expected;
    } cases[] = {
        {"*.m3g", "a.m3g", 0, 1}, {"*.m3g", ".m3g", 0, 1}, {"*.m3g", ".m3g", 4, 0}, {"a*", "a/b", 0, 1},
        {"a*", "a/b", 1, 0},      {"a*", "a/b", 9, 1},     {"[!a-c]x", "dx", 0, 1}, {"[!a-c]x", "bx", 0, 0},
        {"[a-]", "-", 0, 1},      {"A*", "abc", 0x20, 1},  {"A*", "abc", 0, 0},     {"a\\b", "a\\b", 0x40, 1},
        {"a/b*", "a", 0x10, 1},   {"/data", "/", 0x10, 1}, {"a/b", "ab", 0x10, 0},  {"[abc", "a", 0, 0},
        {"[]", "a", 0, 0},        {"\\*", "*", 0, 1},      {"\\*", "a", 0, 0},      {"?", "", 0, 0},
        {"*", "", 0, 1},
    };
    for (const auto& c : cases) {
        const std::u16string p = wide(c.pattern), n = wide(c.name);
        EXPECT_EQ(lo32(f_0026d748(gaddr(p.c_str()), gaddr(n.c_str()), c.flags, 0, gsp())), c.expected)
            << c.pattern << " / " << c.name << " / " << c.flags;
    }
}

TEST(PathComponents, Cases) {
    ktest::ensure_loaded();
    // Turns the returned address into an index in units: the distance from the start, halved. A
    // result equal to the string's length therefore means that the end was returned.
    auto index = [](u32 (*fn)(u32, u32), const std::string& s) {
        const std::u16string t = wide(s);
        return (fn(gaddr(t.c_str()), gaddr(t.c_str()) + 2 * t.size()) - gaddr(t.c_str())) / 2;
    };
    auto last = [](u32 b, u32 e) { return lo32(f_0026dc24(b, e, 0, 0, gsp())); };
    auto ext = [](u32 b, u32 e) { return lo32(f_002724a0(b, e, 0, 0, gsp())); };
    // This function takes the start alone and finds the end by the terminator. It returns the end
    // of the second component, counting the empty one before a leading '/': for "/sdcard/a/b" that
    // is index 7. With fewer components it returns the string's end.
    auto two = [](u32 b, u32) { return lo32(f_00271ed4(b, 0, 0, 0, gsp())); };
    EXPECT_EQ(index(last, "a/b/"), 2u);
    EXPECT_EQ(index(last, "/"), 0u);
    EXPECT_EQ(index(last, "//host"), 0u);
    EXPECT_EQ(index(ext, "dir.d/file"), 10u);
    EXPECT_EQ(index(ext, "x.tar.gz"), 5u);
    EXPECT_EQ(index(ext, "maps"), 4u);
    EXPECT_EQ(index(two, "/sdcard/a/b"), 7u);
    EXPECT_EQ(index(two, "a/b/c/"), 3u);
    EXPECT_EQ(index(two, "a/"), 2u);
}

TEST(HeapStringEdit, InsertSeparatorAndErasePrefix) {
    ktest::ensure_loaded();
    // An empty string owns no buffer: its pointers span the shared empty text, with room for the
    // terminator and nothing more.
    PlainWString s{gaddr(g_wstring_empty), gaddr(g_wstring_empty), gaddr(g_wstring_empty) + 2};
    const std::u16string name = u"file", dir = u"base/sub";
    f_00274918(gaddr(&s), gaddr(name.c_str()), gaddr(name.c_str()) + 8, 0, gsp());
    // Lengths are in bytes here, so 16 stands for the eight units of "base/sub". Each call may
    // move the buffer, which is why s.begin is read afresh for every one.
    f_002711a8(gaddr(&s), s.begin, gaddr(dir.c_str()), gaddr(dir.c_str()) + 16, gsp());
    f_002749a0(gaddr(&s), s.begin + 16, 0, 0, gsp());
    EXPECT_EQ(narrow(s.begin, s.end), "base/sub/file");
    EXPECT_EQ(ref<u16>(s.end), 0);
    EXPECT_EQ((s.cap - s.begin) / 2, 25u) << "capacity 12 full: twice 12, and the terminator";
    // A part of the string inserted into itself.
    f_002711a8(gaddr(&s), s.begin, s.begin + 18, s.end, gsp());
    EXPECT_EQ(narrow(s.begin, s.end), "filebase/sub/file");
    f_002719d0(gaddr(&s), 4, 0, 0, gsp());
    EXPECT_EQ(narrow(s.begin, s.end), "base/sub/file");
    // A count beyond the 13 units present empties the string instead of running past its end.
    f_002719d0(gaddr(&s), 100, 0, 0, gsp());
    EXPECT_EQ(s.end, s.begin);
    EXPECT_EQ(ref<u16>(s.end), 0);
    f_0027e644(s.begin, 0, 0, 0, gsp());
    // An append past a capacity above 8 doubles it.
    PlainWString a{gaddr(g_wstring_empty), gaddr(g_wstring_empty), gaddr(g_wstring_empty) + 2};
    const std::u16string ten = u"abcdefghij", one = u"k";
    f_00274918(gaddr(&a), gaddr(ten.c_str()), gaddr(ten.c_str()) + 20, 0, gsp());
    // Taken before the next append changes it: the first append reserved just ten units and the
    // terminator.
    const u32 before = (a.cap - a.begin) / 2;
    f_002747f8(gaddr(&a), gaddr(one.c_str()), gaddr(one.c_str()) + 2, 0, gsp());
    EXPECT_EQ(narrow(a.begin, a.end), "abcdefghijk");
    EXPECT_EQ(before, 11u);
    EXPECT_EQ((a.cap - a.begin) / 2, 21u) << "capacity 10 full: twice 10, and the terminator";
    f_0027e644(a.begin, 0, 0, 0, gsp());
}

}  // namespace
