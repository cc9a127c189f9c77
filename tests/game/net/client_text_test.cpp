// The HTTP client's own text routines: the bounded formatter against the host's snprintf where
// the two agree and against the client's own rules where they do not ('$' pointers, IPv4
// addresses, rounding, strict and truncating forms), the calendar conversion against timegm,
// the date forms of HTTP, and the bounded string routines.
#include "game/net/text/client_text.h"

#include <ctime>
#include <random>

#include "net_test_util.h"

namespace {

using nettest::gsp;

std::string fmt(const char* format, std::initializer_list<u32> args, u32 cap = 128) {
    std::vector<char> buf(cap + 1, '#');
    const s32 n = net::format_truncate(gaddr(buf.data()), cap, format, args, gsp());
    EXPECT_EQ(size_t(n), std::strlen(buf.data())) << format;
    return buf.data();
}

// One 64-bit or double argument (it goes to the stack, 8-aligned).
std::string fmt64(const char* format, u64 v) {
    char buf[128] = {};
    StackArgs st(gsp(), {u32(v), u32(v >> 32)});
    f_003b8404(gaddr(buf), sizeof buf, gaddr(format), 0, st.sp);
    return buf;
}

class ClientText : public ::testing::Test {
protected:
    void SetUp() override { nettest::bring_up(); }
};

TEST_F(ClientText, FormatterAgreesWithSnprintfOnCommonConversions) {
    struct Case {
        const char* format;
        u32 arg;
    } cases[] = {{"%d", 42},     {"%d", u32(-42)},    {"%5d", u32(-42)}, {"%05d", u32(-42)}, {"%-5d|", 42},
                 {"%+d", 7},     {"%u", 4000000000u}, {"%x", 0xBEEF},    {"%X", 0xBEEF},     {"%o", 8},
                 {"%08x", 0x1F}, {"%c", 'Q'},         {"%%%d%%", 3},     {"%3c|", 'z'},      {"%-4c|", 'z'},
                 {"%ld", 99},    {"%hd", 5},          {"%zu", 17}};
    for (const Case& c : cases) {
        char want[64];
        std::snprintf(want, sizeof want, c.format, int(c.arg));
        EXPECT_EQ(fmt(c.format, {c.arg}), want) << c.format;
    }
    const char* text = "hello";
    for (const char* f : {"%s", "%10s|", "%-10s|", "[%s]"}) {
        char want[64];
        std::snprintf(want, sizeof want, f, text);
        EXPECT_EQ(fmt(f, {gaddr(text)}), want) << f;
    }
    char want[64];
    std::snprintf(want, sizeof want, "%lld", -1234567890123LL);
    EXPECT_EQ(fmt64("%lld", u64(-1234567890123LL)), want);
    EXPECT_EQ(fmt64("%llx", 0x123456789ABCull), "123456789abc");
}

TEST_F(ClientText, FormatterOwnConversions) {
    EXPECT_EQ(fmt("%p", {0x1234}), "$00001234");
    EXPECT_EQ(fmt("%p", {0}), "(nil)");
    EXPECT_EQ(fmt("%s", {0}), "(null)");
    EXPECT_EQ(fmt("%a", {0x7F000001}), "127.0.0.1");
    EXPECT_EQ(fmt("%a", {0xFFFFFFFF}), "255.255.255.255");
    EXPECT_EQ(fmt("%C", {0x41420A43}), "AB*C");  // a control byte shows as '*'
    EXPECT_EQ(fmt("%*d|", {4, 7}), "   7|");
    EXPECT_EQ(fmt("%q", {1}), "");     // 'q' is a length: no conversion follows
    EXPECT_EQ(fmt("%y%d", {5}), "5");  // unknown conversions write nothing and take no argument
    s32 pos = -1;
    EXPECT_EQ(fmt("abc%n!", {gaddr(&pos)}), "abc!");
    EXPECT_EQ(pos, 3);
    // Fixed-point: the last digit is rounded up when the next would be 5 or more.
    struct {
        const char* format;
        double v;
        std::string want;
    } fixed[] = {{"%.2f", 0.125, "0.13"},
                 {"%f", 1.5, "1.500000"},
                 {"%.0f", 2.5, "3"},
                 {"%.1f", -0.96, "-1.0"},
                 {"%+.3e", 3.14159, "+3.142"},
                 {"%8.2f", 9.999, "   10.00"},
                 {"%f", 1e30, "(range)"},
                 // At most 40 digits after the point: one under, at and past the most, and far past.
                 {"%.39f", 0.5, "0.5" + std::string(38, '0')},
                 {"%.40f", 0.5, "0.5" + std::string(39, '0')},
                 {"%.41f", 0.5, "0.5" + std::string(39, '0')},
                 {"%.90f", 0.5, "0.5" + std::string(39, '0')}};
    for (const auto& c : fixed) EXPECT_EQ(fmt64(c.format, dbits(c.v)), c.want) << c.format;
}

// Both forms answer what they wrote; the strict one empties a text that does not fit (with its
// terminator), the truncating one cuts it and answers its whole length; at capacity 0 neither
// writes anything, and no form writes outside its capacity.
TEST_F(ClientText, FormatsKeepToTheirCapacity) {
    const struct {
        bool strict;
        u32 capacity;
        s32 answer;
        const char* text;  // null: the buffer is untouched
    } rows[] = {
        {true, 0, 0, nullptr},  {true, 4, 0, ""},     {true, 5, 4, "four"},  {true, 6, 4, "four"},
        {false, 0, 4, nullptr}, {false, 4, 4, "fou"}, {false, 5, 4, "four"}, {false, 6, 4, "four"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << (row.strict ? "strict" : "truncating") << ", capacity " << row.capacity);
        char area[16];
        std::memset(area, '#', sizeof area);
        char* buf = area + 1;
        const auto format = row.strict ? net::format_strict : net::format_truncate;
        EXPECT_EQ(format(gaddr(buf), row.capacity, "%s", {gaddr("four")}, gsp()), row.answer);
        if (row.text) {
            EXPECT_STREQ(buf, row.text);
        } else {
            EXPECT_EQ(buf[0], '#');
        }
        EXPECT_EQ(area[0], '#') << "nothing before the buffer";
        for (size_t i = row.capacity; i + 1 < sizeof area; i++)
            EXPECT_EQ(buf[i], '#') << "past the capacity at " << i;
    }
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(net::format_truncate(gaddr(buf), 5, "%s", {gaddr("sixsix")}, gsp()), 6);
    EXPECT_STREQ(buf, "sixs");
}

TEST_F(ClientText, CalendarConversionAgreesWithTimegm) {
    net::Calendar c{};
    f_003b8448(gaddr(&c), 0, 0, 0, gsp());
    EXPECT_EQ(std::vector<s32>({c.years, c.month, c.day, c.hours, c.minutes, c.seconds, c.yearDay}),
              std::vector<s32>({70, 0, 1, 0, 0, 0, 0}));
    f_003b8448(gaddr(&c), 951782400u, 0, 0, gsp());  // the first second of 29 February 2000
    EXPECT_EQ(std::vector<s32>({c.years, c.month, c.day, c.yearDay}), std::vector<s32>({100, 1, 29, 59}));

    std::mt19937 rng(7);
    for (int i = 0; i < 300; i++) {
        const u32 t = rng() & 0x7FFFFFFF;  // the host's time_t is 32 bits here
        f_003b8448(gaddr(&c), t, 0, 0, gsp());
        const time_t tt = time_t(t);
        tm want{};
        gmtime_r(&tt, &want);
        ASSERT_EQ(std::vector<s32>({c.years, c.month, c.day, c.hours, c.minutes, c.seconds, c.yearDay}),
                  std::vector<s32>({want.tm_year, want.tm_mon, want.tm_mday, want.tm_hour, want.tm_min,
                                    want.tm_sec, want.tm_yday}))
            << t;
        EXPECT_EQ(lo32(f_003b8630(gaddr(&c), 0, 0, 0, gsp())), t);
    }
    // Seconds are unsigned: past 2038 up to the last second of the range.
    f_003b8448(gaddr(&c), 0xFFFFFFFFu, 0, 0, gsp());
    EXPECT_EQ(std::vector<s32>({c.years, c.month, c.day, c.hours, c.minutes, c.seconds}),
              std::vector<s32>({206, 1, 7, 6, 28, 15}));
    EXPECT_EQ(lo32(f_003b8630(gaddr(&c), 0, 0, 0, gsp())), 0xFFFFFFFFu);
    net::Calendar bad{0, 0, 25, 1, 0, 100, 0, 0, 0, {}};  // 25 o'clock
    EXPECT_EQ(lo32(f_003b8630(gaddr(&bad), 0, 0, 0, gsp())), 0u);
    net::Calendar early{0, 0, 0, 1, 0, 60, 0, 0, 0, {}};  // before 1970: no value
    EXPECT_EQ(lo32(f_003b8630(gaddr(&early), 0, 0, 0, gsp())), 0u);
}

TEST_F(ClientText, DateHeadersInEveryForm) {
    const u32 instant = 784111777u;  // Sun, 06 Nov 1994 08:49:37 GMT
    struct {
        const char* text;
        u32 want;
    } cases[] = {{"Sun, 06 Nov 1994 08:49:37 GMT", instant},
                 {"  Sun Nov  6 08:49:37 1994", instant},
                 {"Sun, 06 Nov 94 08:49:37 GMT", instant},
                 {"Mon, 01 Jan 01 00:00:00 GMT", 978307200u},  // two-digit years below 50 are 20xx
                 {"Sunday, 06-Nov-94 08:49:37 GMT", 0},        // the year is passed over: no date
                 {"Sun, 06 Nov 1994", 0},                      // no time
                 {"garbage", 0},
                 {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(lo32(f_003b86f4(gaddr(c.text), 0, 0, 0, gsp())), c.want) << c.text;
}

TEST_F(ClientText, BoundedStringRoutines) {
    const u32 sp = gsp();
    const char* hay = "Transfer-Encoding: chunked";
    EXPECT_EQ(lo32(f_003b6b70(gaddr(hay), gaddr("CHUNKED"), 0, 0, sp)), gaddr(hay + 19));
    EXPECT_EQ(lo32(f_003b6b70(gaddr(hay), gaddr(""), 0, 0, sp)), 0u);
    EXPECT_EQ(lo32(f_003b6b70(gaddr(hay), gaddr("gzip"), 0, 0, sp)), 0u);
    EXPECT_EQ(s32(lo32(f_003b6c58(gaddr("Close"), gaddr("cLOSE"), 0, 0, sp))), 0);
    EXPECT_LT(s32(lo32(f_003b6c58(gaddr("abc"), gaddr("abd"), 0, 0, sp))), 0);
    EXPECT_EQ(s32(lo32(f_003b6cbc(gaddr("HTTPS://x"), gaddr("https"), 5, 0, sp))), 0);

    char buf[8];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(lo32(f_003b6d38(gaddr(buf), 4, gaddr("abcdef"), 10, sp)), 3u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(lo32(f_003b6d38(gaddr(buf), 8, gaddr("abcdef"), 2, sp)), 2u);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(lo32(f_003b6d38(gaddr(buf), 8, gaddr("abcdef"), 0, sp)), 0u);
    EXPECT_STREQ(buf, "");
    std::strcpy(buf, "ab");
    EXPECT_EQ(lo32(f_003b6db4(gaddr(buf), gaddr("cdefgh"), 6, 0, sp)), 5u);
    EXPECT_STREQ(buf, "abcde");
    std::memset(buf, 'x', sizeof buf);  // no terminator within the capacity
    EXPECT_EQ(lo32(f_003b6db4(gaddr(buf), gaddr("z"), 4, 0, sp)), 3u);
    EXPECT_EQ(buf[3], 0);
    f_003b6e70(gaddr(buf), gaddr("abcdefgh"), 4, 0, sp);
    EXPECT_STREQ(buf, "abc");
}

}  // namespace
