// The join of two UTF-16 path parts.
#include <gtest/gtest.h>

#include <string>

#include "../../core/kernel_test_util.h"
#include "game/core/heap.h"
#include "game/system/text/wstring.h"

namespace {

// Runs a table of part pairs through the join at f_00353500 and compares the text it builds with
// the expected path. Text owns each UTF-16 input from construction to destruction, and wide()
// copies a WString into a std::u16string for comparing. Allocator setup in Text must come before
// any string is built.
u32 sp() { return ktest::gsp(); }

struct Text {
    WString s{};
    explicit Text(const std::u16string& t) {
        ktest::ensure_loaded();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&s), gaddr(t.data()), gaddr(t.data() + t.size()), 0, sp());
    }
    ~Text() { f_00048dc4(gaddr(&s), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&s); }
};

std::u16string wide(const WString& s) {
    // The bounds are byte addresses, so the difference is halved: "a/b" spans 6 bytes and gives 3
    // units.
    return std::u16string(ptr<char16_t>(s.begin), (s.end - s.begin) / 2);
}

TEST(PathJoin, JoinPutsExactlyOneSeparatorBetweenTheParts) {
    // "a/" and "/b" lose one of their two separators, while two empty parts still give "/".
    const struct {
        std::u16string first, second, joined;
    } cases[] = {{u"a/", u"/b", u"a/b"}, {u"a", u"b", u"a/b"},  {u"", u"b", u"/b"},
                 {u"a", u"", u"a/"},     {u"a/", u"b", u"a/b"}, {u"a", u"/b", u"a/b"},
                 {u"/", u"/", u"/"},     {u"", u"", u"/"},      {u"x/y", u"z/", u"x/y/z/"}};
    for (const auto& c : cases) {
        Text first(c.first), second(c.second);
        WString out{};
        f_00353500(gaddr(&out), first.addr(), second.addr(), 0, sp());
        EXPECT_EQ(wide(out), c.joined) << std::string(c.first.begin(), c.first.end()) << " + "
                                       << std::string(c.second.begin(), c.second.end());
        EXPECT_EQ(ref<u16>(out.end), 0u) << "terminated";
        EXPECT_EQ(out.alloc[0], first.s.alloc[0]) << "the first part's allocator words";
        EXPECT_EQ(wide(first.s), c.first) << "the parts are left as they were";
        // The join fills a zeroed WString that the caller owns, so it is released here for each
        // row.
        f_00048dc4(gaddr(&out), 0, 0, 0, sp());
    }
}

}  // namespace
