// Path text routines as case tables: component steps, the root part, the file name, the 8-bit
// last component, and the path of a node in a chain of named nodes, which never writes past its
// 1,024-unit buffer. (Normalisation has its table with the disk provider's tests.)
#include <string>
#include <vector>

#include "../files_test_util.h"
#include "game/system/files/file_monitor_types.h"

using namespace ftest;

namespace {

// Drives the path routines with tables of short texts and compares the addresses they return with
// expected offsets. Text keeps a UTF-16 copy alive and turns a returned address into a unit index;
// the 8-bit test subtracts the start address directly. Chain links watched entries through their
// parent fields, so the last two tests can build a path from its final node and check both the
// joined text and the buffer limit.
struct Text {
    std::u16string s;
    explicit Text(const std::string& t) : s(wide(t)) {}
    u32 b() const { return gaddr(s.c_str()); }
    u32 e() const { return b() + 2 * u32(s.size()); }
    u32 index(u32 p) const { return (p - b()) / 2; }
};

TEST(PathSteps, ComponentStepsRootAndFileName) {
    ktest::ensure_loaded();
    // A positive n steps forward from the start and a negative n steps back from the end: in
    // "a/b/c", 2 lands on index 4 and -2 on index 2. Steps past either side stop there, so -9
    // gives 0 and 9 gives 5. A leading double backslash with its host counts as one component,
    // which is why one step over "\\h/x/y" lands on 4.
    const struct {
        const char* path;
        s32 n;
        u32 expected;
    } steps[] = {
        {"a/b/c", 2, 4}, {"a/b/c", -1, 4}, {"a/b/c", -2, 2}, {"a/b/c", -9, 0}, {"a/b/c", 9, 5},
        {"a/b/c", 0, 0}, {"", 1, 0},       {"", -1, 0},      {"a/b/", 1, 2},   {"\\\\h/x/y", 1, 4},
    };
    for (const auto& c : steps) {
        Text t(c.path);
        EXPECT_EQ(t.index(lo32(f_00272250(t.b(), t.e(), u32(c.n), 0, gsp()))), c.expected)
            << c.path << " " << c.n;
        // With an end of 0 the routine finds the end from the terminator, so the answers must
        // match those for the explicit end.
        EXPECT_EQ(t.index(lo32(f_00272250(t.b(), 0, u32(c.n), 0, gsp()))), c.expected)
            << c.path << " " << c.n;
    }
    // The root is nonzero just for double-backslash paths and includes the separator after the
    // host: in "\\host/share/f" it ends at 7, and the file name starts at 13. With no separator
    // after the host, the root is the whole text and the file index is 0.
    const struct {
        const char* path;
        u32 root, file;
    } parts[] = {
        {"dir/", 0, 4},     {"dir/file.txt", 0, 4},      {"file", 0, 0},  {"/a/b", 0, 3},
        {"\\\\host", 6, 0}, {"\\\\host/share/f", 7, 13}, {"\\\\h", 3, 0}, {"", 0, 0},
    };
    for (const auto& c : parts) {
        Text t(c.path);
        EXPECT_EQ(t.index(lo32(f_0027232c(t.b(), t.e(), 0, 0, gsp()))), c.root) << c.path;
        const u64 file = f_002723d0(t.b(), 0, 0, 0, gsp());
        EXPECT_EQ(t.index(lo32(file)), c.file) << c.path;
        // The file name's address comes back in both halves of the 64-bit result.
        EXPECT_EQ(lo32(file), hi32(file)) << c.path;
    }
    // A NUL inside the first component: two units, never past the end.
    const std::u16string nul = std::u16string(u"a") + char16_t(0) + u"bc";
    const u32 nb = gaddr(nul.data());
    EXPECT_EQ(lo32(f_0027232c(nb, nb + 8, 0, 0, gsp())), nb + 4);
    // Starting on the NUL leaves one unit before the end, so the answer is the end itself and not
    // two units further.
    EXPECT_EQ(lo32(f_0027232c(nb + 2, nb + 4, 0, 0, gsp())), nb + 4);
}

TEST(PathSteps, LastComponentOfBytes) {
    ktest::ensure_loaded();
    // A trailing separator does not count as an empty last component: "a/b/" answers 2, the start
    // of "b/".
    const struct {
        const char* path;
        u32 expected;
    } cases[] = {{"a/b/", 2}, {"/", 0}, {"//host", 0}, {"a/bc", 2}, {"abc", 0}, {"", 0}};
    for (const auto& c : cases) {
        const std::string s = c.path;
        const u32 b = gaddr(s.c_str());
        EXPECT_EQ(lo32(f_0026dd34(b, b + u32(s.size()), 0, 0, gsp())) - b, c.expected) << c.path;
        EXPECT_EQ(lo32(f_0026dd34(b, 0, 0, 0, gsp())) - b, c.expected) << c.path;
    }
}

// A chain of watched entries with the given names; the last one is a directory when asked.
struct Chain {
    std::vector<WatchedEntry> nodes;
    std::vector<std::u16string> names;
    Chain(const std::vector<std::string>& list, bool last_is_dir) : nodes(list.size()) {
        // All names are stored before any address is taken, because a growing vector can move its
        // strings and short texts live inside the string objects. The nodes vector gets its full
        // size up front for the same reason: parent links and last() hold node addresses.
        for (const auto& n : list) names.push_back(wide(n));
        for (size_t i = 0; i < list.size(); i++) {
            nodes[i] = {};
            nodes[i].name_begin = gaddr(names[i].c_str());
            nodes[i].is_dir = i + 1 < list.size() || last_is_dir;
            // The first node has parent 0, which ends the walk up the chain.
            nodes[i].parent = i ? gaddr(&nodes[i - 1]) : 0;
        }
    }
    u32 last() { return gaddr(&nodes.back()); }
};

TEST(ChainPath, NamesJoinedBySingleSeparators) {
    ktest::ensure_loaded();
    // A directory at the end of the chain adds a final separator and a file does not. A name that
    // already ends in one, such as "/tmp/w/", gets no second, and an empty first name still yields
    // the leading "/".
    const struct {
        std::vector<std::string> names;
        bool dir;
        const char* path;
    } cases[] = {
        {{"a", "b", "c"}, true, "a/b/c/"},
        {{"a", "b", "c"}, false, "a/b/c"},
        {{"/tmp/w/", "x", "f.txt"}, false, "/tmp/w/x/f.txt"},
        {{"", "f"}, false, "/f"},
        {{"only"}, false, "only"},
    };
    for (const auto& c : cases) {
        Chain chain(c.names, c.dir);
        // The filler is nonzero, so the comparison below ends at the right place only if the
        // routine writes its own terminator.
        std::vector<u16> buffer(1024, 0x7777);
        EXPECT_EQ(lo32(f_00271cd4(chain.last(), gaddr(buffer.data()), 0, 0, gsp())), 1u);
        EXPECT_EQ(std::u16string(ptr<char16_t>(gaddr(buffer.data()))), wide(c.path));
    }
}

TEST(ChainPath, APathTooLongIsCutInsideTheBuffer) {
    ktest::ensure_loaded();
    const std::string long_name(600, 'n');
    // The full path would need 600 + 1 + 600 + 1 + 4 + 1 = 1207 units, more than the buffer takes.
    Chain chain({long_name, long_name, "tail"}, true);
    std::vector<u16> buffer(1024 + 64, 0x7777);
    EXPECT_EQ(lo32(f_00271cd4(chain.last(), gaddr(buffer.data()), 0, 0, gsp())), 0u);
    const std::u16string got(ptr<char16_t>(gaddr(buffer.data())));
    // 1023 units and the terminator fill the 1,024 units exactly; the 64 filler units behind them
    // must stay untouched.
    EXPECT_EQ(got.size(), 1023u);
    EXPECT_EQ(got.substr(0, 601), wide(long_name + "/"));
    for (size_t i = 1024; i < buffer.size(); i++) ASSERT_EQ(buffer[i], 0x7777) << i;
}

}  // namespace
