// Widget texts: the two-unit substring, numbers filled into template placeholders (specs, the
// first of repeated placeholders, missing ones, look-alikes such as {12}), templates from damaged
// documents, and the code-unit search.
#include <climits>
#include <random>

#include "widget_test_util.h"

using namespace wtest;
using uitest::free_text;
using uitest::str;
using uitest::text;

namespace {

class TextTemplates : public testing::Test {
protected:
    void SetUp() override { environment(); }
};

// The values are passed by address, and the third one goes on the stack because four arguments
// come before it. The call builds out itself, so it starts without a value here and is freed
// afterwards.
std::u16string fill(const std::u16string& t, s32 a, s32 b, s32 c) {
    WString tmpl = text(t);
    WString out;
    f_000dee48(gaddr(&out), gaddr(&tmpl), gaddr(&a), gaddr(&b), StackArgs(sp(), {gaddr(&c)}).sp);
    std::u16string s = str(out);
    free_text(out);
    free_text(tmpl);
    return s;
}

// Fills placeholder n in place: w is both the template and the result, and is freed once.
std::u16string fill_one(const std::u16string& t, u32 n, s32 v) {
    WString w = text(t);
    f_000dbcdc(gaddr(&w), n, gaddr(&v), 0, sp());
    std::u16string s = str(w);
    free_text(w);
    return s;
}

TEST_F(TextTemplates, TwoUnitSubstring) {
    WString src = text(u"ABCDE");
    // A start near the end gives what is left, so 4 yields just "E". A start at or past the end
    // gives an empty text rather than an error.
    for (auto [pos, want] :
         std::vector<std::pair<u32, std::u16string>>{{0, u"AB"}, {3, u"DE"}, {4, u"E"}, {5, u""}, {9, u""}}) {
        WString out;
        f_000dbc84(gaddr(&out), gaddr(&src), pos, 0, sp());
        EXPECT_EQ(str(out), want) << pos;
        free_text(out);
    }
    free_text(src);
}

TEST_F(TextTemplates, PlaceholdersTakeTheirSpec) {
    struct Case {
        std::u16string t;
        u32 n;
        s32 v;
        std::u16string want;
    };
    // The width counts digits and not the sign, so -7 with d3 becomes "-007". A placeholder that
    // is missing, not closed or of another number leaves the text as it was.
    const std::vector<Case> cases = {
        {u"{0:d4}", 0, 25, u"0025"},
        {u"x{0}y", 0, -7, u"x-7y"},
        {u"{0:d3}", 0, -7, u"-007"},
        {u"{0:x4}", 0, 16, u"0010"},
        {u"{0:}", 0, 12, u"12"},
        {u"{12} {1}", 1, 3, u"{12} 3"},  // {12} is not placeholder 1
        {u"no placeholder", 0, 1, u"no placeholder"},
        {u"{1}", 0, 1, u"{1}"},
        {u"{0", 0, 1, u"{0"},
        {u"{0:d2147483647}", 0, 5, u""},  // filled, but never wider than the formatter's cap
    };
    for (const Case& c : cases) {
        const std::u16string got = fill_one(c.t, c.n, c.v);
        // An empty want stands for the huge width, whose exact text is not spelled out. The result
        // must stay within 4096 units and still end in the digit 5.
        if (c.want.empty()) {
            EXPECT_LE(got.size(), 4096u);
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.back(), u'5');
        } else {
            EXPECT_EQ(got, c.want);
        }
    }
}

TEST_F(TextTemplates, ThreeValuesFillInOrderAndOnlyTheFirstOfEach) {
    // The second {1} stays as it is, since each value replaces only the first match.
    EXPECT_EQ(fill(u"{1} {0} {1}", 5, 6, 7), u"6 5 {1}");
    EXPECT_EQ(fill(u"{0} of {1}", 3, 10, 0), u"3 of 10");
    // The values run together as 2147483647, 0 and -2147483648, so both ends of the range come out
    // whole.
    EXPECT_EQ(fill(u"{2}{1}{0}", INT_MIN, 0, INT_MAX), u"21474836470-2147483648");
    EXPECT_EQ(fill(u"", 1, 2, 3), u"");
}

TEST_F(TextTemplates, DamagedTemplatesNeverBreakTheFill) {
    // Templates as a damaged text document may hold them: truncated, unbalanced, huge widths.
    std::mt19937 rng(1234);
    // Mostly braces, colons and digits, so that random picks often form placeholders or broken
    // pieces of them. The fixed seed gives the same templates on every run.
    const std::u16string alphabet = u"{}:0123x d-9";
    for (int i = 0; i < 2000; ++i) {
        std::u16string t;
        // Lengths run from 0 to 23, so the empty template occurs too.
        const int n = rng() % 24;
        for (int k = 0; k < n; ++k) t += alphabet[rng() % alphabet.size()];
        const std::u16string got = fill(t, s32(rng()), -1, 0);
        // Each of the three values may add one capped number at most, so the result can exceed the
        // template by three such lengths and no more.
        EXPECT_LT(got.size(), t.size() + 3 * 4097u) << i;
    }
}

TEST_F(TextTemplates, SearchForARun) {
    WString w = text(u"abcabd");
    WString empty = text(u"");
    WString two = text(u"ab");
    struct Case {
        WString* s;
        std::u16string needle;
        s32 want;
    };
    // An empty needle is found at 0 even in an empty text. "abd" first matches "ab" at 0 and has
    // to start over to be found at 3, and "abcabdx" runs past the end after six matching units,
    // which gives -1.
    for (const Case& c : std::vector<Case>{{&w, u"abd", 3},
                                           {&w, u"abc", 0},
                                           {&w, u"d", 5},
                                           {&w, u"x", -1},
                                           {&w, u"", 0},
                                           {&empty, u"", 0},
                                           {&two, u"abc", -1},
                                           {&w, u"abcabdx", -1}}) {
        std::u16string needle = c.needle;
        // The length is passed along with the address, so the needle is measured by count and not
        // by a terminator.
        EXPECT_EQ(s32(lo32(f_000dbd54(gaddr(c.s), gaddr(needle.data()), needle.size(), 0, sp()))), c.want)
            << std::string(needle.begin(), needle.end());
    }
    free_text(w);
    free_text(empty);
    free_text(two);
}

}  // namespace
