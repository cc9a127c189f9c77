// Collecting searches: the name suffix and prefix rules, every node (a null root included), meshes
// by appearance name in both modes, and the release of what a reused vector held before.
#include "../camera_test_util.h"

using namespace camtest;

namespace {

// Begin, end and cap are addresses, with one four-byte node reference per entry. The struct owns a
// reference on each entry, so the searches must hand over entries that are already held.
struct Nodes {
    u32 begin = 0, end = 0, cap = 0;
    ~Nodes() {
        // Entries are released before the block that stores them is freed. After the null-root
        // search the one entry is 0, so drop is called with 0 too.
        for (u32 at = begin; at != end; at += 4) drop(ref<u32>(at));
        // A search that finds nothing can leave begin at 0, and then there is no block to free.
        if (begin) f_0027e660(begin, 0, 0, 0, sp());
    }
    std::vector<std::u16string> names() const {
        std::vector<std::u16string> out;
        for (u32 at = begin; at != end; at += 4) out.push_back(name_of(ref<u32>(at)));
        return out;
    }
    u32 addr() { return gaddr(this); }
};

class Collecting : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        root = group(u"root");
        // The insertion order is the order the expected lists use. "xab" only ends with "ab",
        // "abx" only starts with it, "ab" and "abab" do both, and the empty name and "b" do
        // neither.
        for (const char16_t* n : {u"xab", u"ab", u"abx", u"abab", u"", u"b"}) {
            const u32 c = node(n);
            add(root, c);
            // The root keeps the child alive from here, so TearDown has no leaf nodes to drop.
            drop(c);
        }
        plain = appearance(u"metal");
        suffixed = appearance(u"metal_dark");
        // The null first slot makes the search pass over an empty appearance to reach the match in
        // the second.
        const u32 m1 = mesh(u"m_exact", {0, plain});
        const u32 m2 = mesh(u"m_prefix", {suffixed});
        const u32 m3 = mesh(u"m_none", {0});
        for (u32 m : {m1, m2, m3}) {
            add(root, m);
            drop(m);
        }
    }
    void TearDown() override {
        drop(root);
        drop(plain);
        drop(suffixed);
    }
    u32 root, plain, suffixed;
};

TEST_F(Collecting, NameSuffixAndPrefixRules) {
    struct Case {
        const char* rule;
        std::u16string text;
        std::vector<std::u16string> want;
    };
    // Empty text matches every name, the root's and the empty one included, with the root listed
    // first.
    const Case suffix_cases[] = {
        {"ends with ab", u"ab", {u"xab", u"ab", u"abab"}},
        {"ends with nothing",
         u"",
         {u"root", u"xab", u"ab", u"abx", u"abab", u"", u"b", u"m_exact", u"m_prefix", u"m_none"}},
        {"longer than every name", u"abababab", {}},
    };
    for (const Case& c : suffix_cases) {
        Nodes out;
        Text t(c.text);
        f_000588e8(out.addr(), root, t.addr(), 0, sp());
        EXPECT_EQ(out.names(), c.want) << c.rule;
    }
    const Case prefix_cases[] = {
        {"starts with ab", u"ab", {u"ab", u"abx", u"abab"}},
        {"starts with m_", u"m_", {u"m_exact", u"m_prefix", u"m_none"}},
        {"starts with nothing",
         u"",
         {u"root", u"xab", u"ab", u"abx", u"abab", u"", u"b", u"m_exact", u"m_prefix", u"m_none"}},
    };
    for (const Case& c : prefix_cases) {
        Nodes out;
        Text t(c.text);
        f_00058968(out.addr(), root, t.addr(), 0, sp());
        EXPECT_EQ(out.names(), c.want) << c.rule;
    }
}

TEST_F(Collecting, MeshesByAppearanceAndEveryNode) {
    Text metal(u"metal");
    {
        Nodes out;
        // "metal_dark" starts with "metal" but is not equal to it, so m_prefix stays out here and
        // joins in the next search.
        f_00058ab0(out.addr(), root, metal.addr(), 0, sp());  // equal names
        EXPECT_EQ(out.names(), (std::vector<std::u16string>{u"m_exact"}));
    }
    {
        Nodes out;
        f_00058a3c(out.addr(), root, metal.addr(), 0, sp());  // starting with
        EXPECT_EQ(out.names(), (std::vector<std::u16string>{u"m_exact", u"m_prefix"}));
    }
    {
        Nodes out;
        // This search takes no name, so m_none counts although its only appearance is null.
        f_00058b24(out.addr(), root, 0, 0, sp());  // every mesh
        EXPECT_EQ(out.names(), (std::vector<std::u16string>{u"m_exact", u"m_prefix", u"m_none"}));
    }
    {
        Nodes out;
        f_000589d4(out.addr(), 0, 0, 0, sp());  // a null root: one null entry
        // This must stop the test on failure, because the next line reads through begin.
        ASSERT_EQ(out.end - out.begin, 4u);
        EXPECT_EQ(ref<u32>(out.begin), 0u);
    }
}

TEST_F(Collecting, AReusedVectorReleasesWhatItHeld) {
    Nodes out;
    f_000589d4(out.addr(), root, 0, 0, sp());
    const u32 first = ref<u32>(out.begin);
    EXPECT_EQ(first, root);
    // The count is taken while the vector still holds the root. "root" does not start with "ab",
    // so the second search adds no new reference that would hide the release.
    const s32 before = scenetest::refs(root);
    Text ab(u"ab");
    f_00058968(out.addr(), root, ab.addr(), 0, sp());
    EXPECT_EQ(scenetest::refs(root), before - 1);  // the old entry for the root is gone
    EXPECT_EQ(out.names(), (std::vector<std::u16string>{u"ab", u"abx", u"abab"}));
}

}  // namespace
