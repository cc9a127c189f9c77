// The formatted input engine: sscanf over a table of inputs and formats (compared with the host
// C library where the two agree), the conversion parser, the integer and floating-point
// scanners, and the reader protocol with readers of our own.
#include "game/system/format/scan_engine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../platform_test_util.h"

using ptest::sp;

namespace {

// One destination of a test case, named by a letter: b u8, h u16, i s32, x u32 in hex, q s64,
// f float, d double, s a byte buffer, w a UTF-16 buffer. Every destination starts filled with a
// pattern, so what was not written shows as "_" (numbers) or is cut off (buffers).
constexpr u8 kFill = 0xA5;
// Text is read back up to the first fill unit, so no expected string may contain '#'.
constexpr u8 kTextFill = '#';
// Room for 32 bytes or 16 UTF-16 units. The engine is not told this size, so the inputs have to be
// short enough to fit with their terminator.
constexpr u32 kBufBytes = 32;

struct Dest {
    char type;
    // Aligned so that the engine can store an s64 or a double straight into the buffer.
    alignas(8) u8 bytes[kBufBytes];
    explicit Dest(char t) : type(t) {
        std::memset(bytes, t == 's' || t == 'w' ? kTextFill : kFill, kBufBytes);
    }
    // Letters without a case of their own (i, x, f) take four bytes. untouched() looks at just
    // this many bytes.
    u32 size() const {
        switch (type) {
            case 'b':
                return 1;
            case 'h':
                return 2;
            case 'q':
            case 'd':
                return 8;
            case 's':
            case 'w':
                return kBufBytes;
            default:
                return 4;
        }
    }
    // A stored value made up of fill bytes alone looks the same as no store, so no row may expect
    // 165 from a 'b'. Text buffers use the other fill and are not asked.
    bool untouched() const {
        for (u32 i = 0; i < size(); i++)
            if (bytes[i] != kFill) return false;
        return true;
    }
    template <class T>
    T as() const {
        T v;
        // Copying the bytes out avoids reading the array through a pointer of another type.
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    std::string render() const {
        char out[64];
        if (type != 's' && type != 'w' && untouched()) return "_";
        switch (type) {
            case 'b':
                return std::to_string(as<u8>());
            case 'h':
                return std::to_string(as<u16>());
            case 'i':
                return std::to_string(as<s32>());
            case 'x':
                std::snprintf(out, sizeof out, "%x", as<u32>());
                return out;
            case 'q':
                return std::to_string(as<s64>());
            case 'f':
                // Nine significant digits tell any two floats apart, and 17 do the same for
                // doubles. That is why 1.2 read as a float is expected as 1.20000005.
                return real(as<float>(), "%.9g");
            case 'd':
                return real(as<double>(), "%.17g");
            case 's':
                return text(1);
            case 'w':
                return text(2);
        }
        return "?";
    }
    static std::string real(double v, const char* fmt) {
        // Drops the sign of a NaN, whose printed form varies between C libraries; "NaN -nan" is
        // therefore expected as "nan nan".
        if (std::isnan(v)) return "nan";
        char out[64];
        std::snprintf(out, sizeof out, fmt, v);
        return out;
    }
    // The units up to the fill pattern: "\0" for a zero, "\uXXXX" beyond ASCII.
    std::string text(u32 unit) const {
        std::string out;
        for (u32 i = 0; i + unit <= kBufBytes; i += unit) {
            // UTF-16 units are put together with the low byte first.
            const u32 c = unit == 1 ? bytes[i] : u32(bytes[i] | bytes[i + 1] << 8);
            // Two fill bytes make the unit 0x2323, which is '#' times 0x101. Stopping here shows
            // whether a terminator was stored: "ab" alone has none, "ab\0" has one.
            if (c == (unit == 1 ? kTextFill : kTextFill * 0x101u)) break;
            char esc[16];
            if (c == 0)
                out += "\\0";
            else if (c < 0x80)
                out += char(c);
            else if (std::snprintf(esc, sizeof esc, "\\u%04x", c) > 0)
                out += esc;
        }
        return out;
    }
};

struct Result {
    s32 count;
    std::string values;
};

std::string render(const std::vector<Dest>& d) {
    std::string out;
    // A blank goes in front of each value unless the result is still empty. An unwritten text
    // renders as nothing but still gets its blank, so "7 " in the table means a 7 followed by an
    // untouched buffer.
    for (const Dest& x : d) out += (out.empty() ? "" : " ") + x.render();
    return out;
}

// The game's sscanf with one destination per type letter (r2, r3, then stack words).
Result game_scan(const char* input, const char* format, const char* types) {
    std::vector<Dest> d;
    for (const char* t = types; *t; t++) d.emplace_back(*t);
    // Addresses are taken only once every Dest is in place, because a growing vector moves its
    // elements.
    std::vector<u32> a;
    for (Dest& x : d) a.push_back(gaddr(x.bytes));
    while (a.size() < 8) a.push_back(0);
    // The first two destinations go in registers and the next six on the stack, with zeros for
    // those a case does not use.
    StackArgs out(sp(), {a[2], a[3], a[4], a[5], a[6], a[7]});
    const s32 n = s32(lo32(f_0029309c(gaddr(input), gaddr(format), a[0], a[1], out.sp)));
    return {n, render(d)};
}

// The host's sscanf on the same destinations.
Result host_scan(const char* input, const char* format, const char* types) {
    std::vector<Dest> d;
    for (const char* t = types; *t; t++) d.emplace_back(*t);
    void* p[6] = {};
    // All six pointers are passed every time, which is harmless because sscanf ignores arguments
    // its format does not use. A row marked for the host may therefore have at most six
    // destinations.
    for (size_t i = 0; i < d.size() && i < 6; i++) p[i] = d[i].bytes;
    const s32 n = std::sscanf(input, format, p[0], p[1], p[2], p[3], p[4], p[5]);
    return {n, render(d)};
}

struct Case {
    const char* input;
    const char* format;
    const char* types;
    // Conversions stored, as sscanf counts them: suppressed ones and %n add nothing. This engine
    // answers 0 on an empty input, where the C library answers EOF.
    s32 count;
    // The text render() gives for all destinations together, "_" standing for a number that was
    // not written.
    const char* values;
    bool host;  // the host C library answers the same
};

// Integers too large for their destination wrap and do not saturate: 300 into a byte is 300 - 256
// = 44, 12345678901 into an s32 is -539222987, and 2^64 + 1 into a u64 is 1. A conversion that the
// engine does not accept ends the scan but keeps the earlier results, as in "%d %y %d", which
// answers 1.
const Case kCases[] = {
    // integers: sizes, bases, signs, widths, wrapping
    {"12 34", "%d %d", "ii", 2, "12 34", true},
    {"  42", "%d", "i", 1, "42", true},
    {"+7 -5", "%d%d", "ii", 2, "7 -5", true},
    {"-5", "%u", "x", 1, "fffffffb", true},
    {"0x1F 1f", "%x %X", "ii", 2, "31 31", true},
    {"017 0x10 -0x10 9", "%i %i %i %i", "iiii", 4, "15 16 -16 9", true},
    {"08", "%i%d", "ii", 2, "0 8", true},
    {"777 101", "%o %b", "ii", 2, "511 5", false},
    {"12345", "%3d%d", "ii", 2, "123 45", true},
    {"300 -1", "%hhd %hhu", "bb", 2, "44 255", true},
    {"70000", "%hd", "h", 1, "4464", true},
    {"-9000000000", "%lld", "q", 1, "-9000000000", true},
    {"12345678901", "%d", "i", 1, "-539222987", false},
    {"18446744073709551617", "%llu", "q", 1, "1", false},
    {"300 70000 5 -1 7", "%I8d %I16d %I32d %I64d %ld", "bhiqi", 5, "44 4464 5 -1 7", false},
    {"1 2 3", "%jd %zd %td", "iii", 3, "1 2 3", false},
    {"0x1f", "%p", "x", 1, "1f", false},
    {"- 7", "%d", "i", 0, "_", true},
    {"0x ", "%i", "i", 0, "_", false},
    {"0xg", "%x", "i", 0, "_", false},
    {"abc", "%d", "i", 0, "_", true},
    // floating point
    {"1.5e3", "%f", "f", 1, "1500", true},
    {"-.5 0.3", "%lf %lf", "dd", 2, "-0.5 0.29999999999999999", true},
    {"3.14159 2.5E-3", "%lf %le", "dd", 2, "3.1415899999999999 0.0025000000000000001", true},
    {".", "%f", "f", 0, "_", true},
    {"1e", "%f", "f", 0, "_", false},
    {"1e+x", "%f", "f", 0, "_", false},
    {"inf INFINITY -Inf", "%lf %lf %lf", "ddd", 3, "inf inf -inf", true},
    {"infinty", "%lf", "d", 0, "_", false},
    {"infx", "%lf%s", "ds", 2, "inf x\\0", true},
    {"nan(abc) nan(x_1)z", "%lf %lf%s", "dds", 3, "nan nan z\\0", false},
    {"NaN -nan", "%lf %lf", "dd", 2, "nan nan", true},
    {"nan(abc", "%lf", "d", 0, "_", false},
    {"1e400 -1e400 1e-400", "%lf %lf %lf", "ddd", 3, "inf -inf 0", true},
    {"0.001e310", "%lf", "d", 1, "9.9999999999999999e+306", true},
    {"1.2345", "%3f%d", "fi", 2, "1.20000005 345", true},
    {"1e+5", "%4lf", "d", 1, "100000", true},
    {"0", "%lf", "d", 1, "0", true},
    // characters, strings and sets
    {"ab cdef", "%5c", "s", 1, "ab cd", true},
    {"x", "%c", "s", 1, "x", true},
    {"ab", "%3c", "s", 1, "ab", true},
    {"  hello world", "%s%s", "ss", 2, "hello\\0 world\\0", true},
    {"abcdef", "%3s%s", "ss", 2, "abc\\0 def\\0", true},
    {"abcd", "%[a-c]%s", "ss", 2, "abc\\0 d\\0", true},
    {"x,y", "%[^,],%s", "ss", 2, "x\\0 y\\0", true},
    {"]x]y", "%[]x]", "s", 1, "]x]\\0", true},
    {"-a-b", "%[a-]", "s", 1, "-a-\\0", true},
    {"za", "%[z-a]", "s", 1, "z\\0", false},
    {"xyz", "%[0-9]", "s", 0, "", true},
    {"xyz", "%*[0-9]%s", "s", 1, "xyz\\0", false},
    {"7  ", "%d%*s%n", "ii", 1, "7 3", false},
    {"ab", "%hs", "s", 1, "ab\\0", false},
    // suppression, %n, %%, literals
    {"12 34", "%*d %d", "i", 1, "34", true},
    {"abcd5", "%4c%n%d", "sii", 2, "abcd 4 5", true},
    {"  x", " x%n", "i", 0, "3", true},
    {"12", "%d%hhn", "ib", 1, "12 2", true},
    {"5%6", "%d%%%d", "ii", 2, "5 6", true},
    {"5 % 6", "%d %% %d", "ii", 2, "5 6", true},
    {"abc", "abd", "", 0, "", true},
    {"ab7", "ab%d", "i", 1, "7", true},
    {"ac7", "ab%d", "i", 0, "_", true},
    // the end of the input
    {"", "%d", "i", 0, "_", false},
    {"", "abc", "", 0, "", false},
    {"7", "%d %d", "ii", 1, "7 _", true},
    {"7 ", "%d%s", "is", 1, "7 ", true},
    // formats the engine does not accept stop the scan
    {"5", "%", "i", 0, "_", false},
    {"5", "%5", "i", 0, "_", false},
    {"5", "%I", "i", 0, "_", false},
    {"5", "%I9d", "i", 0, "_", false},
    {"5", "%[abc", "s", 0, "", false},
    {"5", "%*5d", "i", 0, "_", false},
    {"5", "%5*d", "i", 0, "_", false},
    {"5", "%hhf", "f", 0, "_", false},
    {"5", "%Ld", "i", 0, "_", false},
    {"5", "%h[0-9]", "s", 0, "", false},
    {"5", "%qd", "i", 0, "_", false},
    {"ab", "%C", "s", 0, "", false},
    {"ab", "%S", "s", 0, "", false},
    {"5 6", "%d %y %d", "ii", 1, "5 _", false},
    {"abc", "%0s", "s", 0, "", false},
    {"abc", "%0c", "s", 0, "", false},
    {"12", "%0d", "i", 0, "_", false},
    {"12", "%99999999999d", "i", 1, "12", false},
};

class ScanEngine : public testing::Test {
protected:
    void SetUp() override { ptest::ensure_environment(); }
};

TEST_F(ScanEngine, SscanfTable) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("input \"") + c.input + "\" format \"" + c.format + '"');
        const Result got = game_scan(c.input, c.format, c.types);
        EXPECT_EQ(got.count, c.count);
        EXPECT_EQ(got.values, c.values);
        // The fixed expectations are checked for every row. The host runs only where its behaviour
        // is known to agree; some of the other formats are not standard C, so its answer would
        // prove nothing.
        if (c.host) {
            const Result host = host_scan(c.input, c.format, c.types);
            EXPECT_EQ(got.count, host.count) << "the host C library";
            EXPECT_EQ(got.values, host.values) << "the host C library";
        }
    }
}

TEST_F(ScanEngine, WideStringsDecodeUtf8) {
    const struct {
        const char* input;
        const char* format;
        s32 count;
        const char* values;
    } cases[] = {
        {"h\xC3\xA9llo w", "%ls", 1, "h\\u00e9llo\\0"},
        {"\xE2\x82\xAC,x", "%l[^,]", 1, "\\u20ac\\0"},
        {"ab", "%lc", 1, "a"},
        {"\xC3\xA9", "%2lc", 1, "\\u00c3\\u00a9"},  // %lc widens bytes; it does not decode
        {"ab\xE2\x82", "%ls", -1, "ab"},            // the input ends inside a sequence
        {"a\x80z", "%ls", -1, "a"},                 // no lead byte
        {"a\xC3z", "%ls", -1, "a"},                 // a lead byte without its continuation
        {"a\xC0\x80", "%ls", -1, "a"},              // an overlong zero
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // A fresh buffer for each case, so the rendered text shows exactly which units were stored
        // before a failure.
        Dest d('w');
        // Malformed UTF-8 answers -1 and not a count. The units decoded before it stay in the
        // buffer without a terminator, which is why those rows expect "ab" or "a" and no "\0".
        EXPECT_EQ(s32(lo32(f_0029309c(gaddr(c.input), gaddr(c.format), gaddr(d.bytes), 0, sp()))), c.count);
        EXPECT_EQ(d.render(), c.values);
    }
}

TEST_F(ScanEngine, TheCountOfCharactersTakesEveryConversionIntoAccount) {
    // Each conversion's characters, blanks skipped by it included, reach %n.
    Dest a('i'), b('d'), s('s'), n('i');
    const char* input = "  -12   3.5e1  word  tail";
    // The first two destinations travel in registers, so only the third and fourth are on the
    // stack.
    StackArgs out(sp(), {gaddr(s.bytes), gaddr(n.bytes)});
    EXPECT_EQ(s32(lo32(f_0029309c(gaddr(input), gaddr("%d%lf%s%n"), gaddr(a.bytes), gaddr(b.bytes), out.sp))),
              3);
    // "  -12" is 5 characters, "   3.5e1" is 8 and "  word" is 6, which makes 19. The call answers
    // 3 because %n stores a value without counting as a conversion.
    EXPECT_EQ(render({a, b, s, n}), "-12 35 word\\0 19");
}

TEST_F(ScanEngine, ALongMantissaKeepsItsFirstTwentyFourDigits) {
    const std::string thirty = "123456789012345678901234567890";
    // The six digits dropped from the mantissa still stand before the point, so they have to raise
    // the exponent by 6; without that the value would be a million times too small.
    const double cut = std::strtod("123456789012345678901234e6", nullptr);
    double v = 0;
    EXPECT_EQ(lo32(f_0029309c(gaddr(thirty.c_str()), gaddr("%lf"), gaddr(&v), 0, sp())), 1u);
    EXPECT_EQ(v, cut);
    const std::string fraction = "0." + thirty;
    EXPECT_EQ(lo32(f_0029309c(gaddr(fraction.c_str()), gaddr("%lf"), gaddr(&v), 0, sp())), 1u);
    // Behind the point the dropped digits change no power of ten, and the leading "0." uses up
    // none of the 24.
    EXPECT_EQ(v, std::strtod("0.123456789012345678901234", nullptr));

    // Mantissas far longer than any double: no fault, and the range rules hold.
    const std::string big = std::string(400, '9'), tiny = "0." + std::string(400, '0') + "1";
    EXPECT_EQ(lo32(f_0029309c(gaddr(big.c_str()), gaddr("%lf"), gaddr(&v), 0, sp())), 1u);
    EXPECT_TRUE(std::isinf(v));
    EXPECT_EQ(lo32(f_0029309c(gaddr(tiny.c_str()), gaddr("%lf"), gaddr(&v), 0, sp())), 1u);
    EXPECT_EQ(v, 0.0);
    // An exponent of 50 digits fits no integer type, so the scanner has to limit it while reading;
    // a wrapped exponent could give a finite value or zero.
    const std::string huge_exp = "1e" + std::string(50, '9');
    EXPECT_EQ(lo32(f_0029309c(gaddr(huge_exp.c_str()), gaddr("%lf"), gaddr(&v), 0, sp())), 1u);
    EXPECT_TRUE(std::isinf(v));
}

TEST_F(ScanEngine, DecimalTextsReadAsTheNearestDouble) {
    // "9007199254740993" is 2^53 + 1, exactly halfway between two doubles.
    // "1.7976931348623157e308" is the largest double, and "4.9e-324" is the one entry below
    // DBL_MIN.
    for (const char* t : {"0.1", "0.3", "2.675", "1.7976931348623157e308", "4.9e-324", "123456.789e-3",
                          "9007199254740993", "0.000001", "12345678901.5", "3e-7", "1e23"}) {
        double v = 0;
        ASSERT_EQ(lo32(f_0029309c(gaddr(t), gaddr("%lf"), gaddr(&v), 0, sp())), 1u) << t;
        const double want = std::strtod(t, nullptr);
        // The host is the reference only for normal doubles. 4.9e-324 is a subnormal for strtod,
        // but this scanner answers 0 for it.
        if (want >= DBL_MIN)
            EXPECT_EQ(v, want) << t;
        else
            EXPECT_EQ(v, 0.0) << t << ": below the smallest exponent the scanner keeps";
    }
}

// ---- a reader of our own over a text, with an error flag and a call log ----
struct TestReader {
    explicit TestReader(const char* t) : text(t) {}
    std::string text;
    size_t pos = 0;
    bool failed = false;
    // Set by a read at the end of the text. Such a read does not move pos, so giving it back must
    // not move pos either.
    bool ended = false;
    // Only opening and closing are logged; reads and give-backs show in pos.
    std::vector<std::string> log;
};

uint64_t test_reader(uint32_t op, uint32_t value, uint32_t ctx, uint32_t, uint32_t) {
    TestReader& r = *ptr<TestReader>(ctx);
    switch (op) {
        case SCAN_BEGIN:
            r.log.push_back("begin " + std::to_string(value));
            // The value passed on opening is logged too, so a test can check it along with the
            // order of the calls.
            return 0;
        case SCAN_END:
            r.log.push_back("end");
            return 0;
        case SCAN_READ:
            // The end is answered as -1 and remembered in `ended`, and pos stays at the text's
            // size.
            if (r.pos >= r.text.size()) {
                r.ended = true;
                return ret(u32(-1));
            }
            // The cast to u8 keeps a byte such as 0xFF at 255; sign-extended, it would look like
            // the end of the input.
            return ret(u8(r.text[r.pos++]));
        case SCAN_UNREAD:
            // After "12" has been read to its end, a give-back only clears the flag and pos stays
            // 2. Stepping back here would make the '2' come up a second time.
            if (r.ended)
                r.ended = false;
            else
                r.pos--;
            return 0;
        case SCAN_AT_END:
            // True once no character is left, even if no read has met the end yet.
            return ret(r.ended || r.pos >= r.text.size() ? 1 : 0);
        case SCAN_FAILED:
            // The flag only answers this question; reads still deliver characters, so the engine
            // has to ask in order to notice an error.
            return ret(r.failed ? 1 : 0);
    }
    return 0;
}

u32 reader_fn() { return ktest::stub_of("test_scan_reader", test_reader); }

s32 engine(TestReader& r, const char* format, std::vector<u32> dests) {
    // Four words are always written, so a format may use at most four destinations; the ones not
    // given are 0.
    dests.resize(4, 0);
    // The argument list is laid out by hand 64 bytes below the current stack position, rounded
    // down to a multiple of 8.
    const u32 va = (sp() - 64) & ~7u;
    for (u32 i = 0; i < 4; i++) ref<u32>(va + 4 * i) = dests[i];
    // f_002923f4 takes a pointer to the list, not the arguments themselves. Its own stack starts
    // at va - 8, below the list, so its frames cannot overwrite the destinations.
    return s32(lo32(f_002923f4(reader_fn(), gaddr(&r), gaddr(format), va, va - 8)));
}

TEST_F(ScanEngine, TheReaderIsOpenedAndClosedAndAnErrorBeforeAnyConversionAnswersMinusOne) {
    TestReader r{"12 x"};
    s32 a = 0, b = 0;
    // The second %d meets the x and fails, so the answer is the one conversion already stored.
    EXPECT_EQ(engine(r, "%d %d", {gaddr(&a), gaddr(&b)}), 1);
    EXPECT_EQ(a, 12);
    // Closing has to happen after a failed conversion too, and exactly once.
    EXPECT_EQ(r.log, (std::vector<std::string>{"begin 1", "end"}));
    // The reader went past "12 " and the x, which is four characters, and took one step back.
    EXPECT_EQ(r.pos, 3u) << "the x is given back";

    TestReader failing{"12"};
    failing.failed = true;
    // The text holds a good number, so the -1 can come only from the reader's error flag.
    EXPECT_EQ(engine(failing, "%d", {gaddr(&a)}), -1);
    TestReader empty{""};
    EXPECT_EQ(engine(empty, "%d", {gaddr(&a)}), 0) << "the end of the input is no error";
}

TEST_F(ScanEngine, NothingIsGivenBackThatWasNotRead) {
    // A reader answers a give-back by stepping back; a give-back without a read would move it
    // before the input.
    for (const char* format : {"%0s", "%0c", "%0d", "%0f", "%2s", "%2[a-z]", "%1d", "%*2s"}) {
        TestReader r{"abcd"};
        char buf[8] = {};
        s32 n = 0;
        // A suppressed conversion takes no destination, so the first word is 0 for "%*2s".
        const bool suppressed = format[1] == '*';
        engine(r, format, {suppressed ? 0 : gaddr(buf), gaddr(&n)});
        // pos is unsigned, so one step back too many from 0 would wrap to a huge number and fail
        // this check.
        EXPECT_LE(r.pos, 4u) << format;
    }
    TestReader r{"abcd"};
    char buf[8];
    // The same reader serves both calls: a width of 0 must leave it at the start, where the %2s
    // below begins.
    engine(r, "%0s", {gaddr(buf)});
    EXPECT_EQ(r.pos, 0u);
    engine(r, "%2s", {gaddr(buf)});
    EXPECT_EQ(r.pos, 2u) << "the width ran out: nothing to give back";
    EXPECT_STREQ(buf, "ab");
}

// ---- the conversion parser ----
TEST_F(ScanEngine, SpecificationParser) {
    const struct {
        const char* spec;
        s32 width;
        s32 modifier;
        // 0 marks a conversion that the parser does not accept, such as "%hhc", "%zf" or a set
        // without its closing bracket.
        char conversion;
        u8 suppressed;
        // Counts the '%' as well. For a rejected conversion it shows where the parser stopped:
        // "%Iz" gives 1, just past the '%', while "%zf" is passed over whole and gives 3.
        size_t length;  // of the conversion
    } cases[] = {
        {"%d", SCAN_NO_WIDTH, SCAN_MOD_NONE, 'd', 0, 2},
        {"%12lld", 12, SCAN_MOD_LL, 'd', 0, 6},
        {"%*hhx", SCAN_NO_WIDTH, SCAN_MOD_HH, 'x', 1, 5},
        {"%I64u", SCAN_NO_WIDTH, SCAN_MOD_I64, 'u', 0, 5},
        {"%I128d", SCAN_NO_WIDTH, SCAN_MOD_I128, 'd', 0, 6},
        {"%lf", SCAN_NO_WIDTH, SCAN_MOD_DOUBLE, 'f', 0, 3},
        {"%Lg", SCAN_NO_WIDTH, SCAN_MOD_LONG_DOUBLE, 'g', 0, 3},
        {"%ls", SCAN_NO_WIDTH, SCAN_MOD_WIDE, 's', 0, 3},
        {"%hc", SCAN_NO_WIDTH, SCAN_MOD_HH, 'c', 0, 3},
        {"%S", SCAN_NO_WIDTH, SCAN_MOD_WIDE, 'S', 0, 2},
        {"%p", SCAN_NO_WIDTH, SCAN_MOD_I32, 'x', 0, 2},
        {"%jn", SCAN_NO_WIDTH, SCAN_MOD_J, 'n', 0, 3},
        {"%%", SCAN_NO_WIDTH, SCAN_MOD_NONE, '%', 0, 2},
        {"%3[abc]", 3, SCAN_MOD_HH, '[', 0, 7},
        {"%hhc", SCAN_NO_WIDTH, SCAN_MOD_HH, 0, 0, 4},
        {"%lld", SCAN_NO_WIDTH, SCAN_MOD_LL, 'd', 0, 4},
        {"%Lx", SCAN_NO_WIDTH, SCAN_MOD_LONG_DOUBLE, 0, 0, 3},
        {"%zf", SCAN_NO_WIDTH, SCAN_MOD_Z, 0, 0, 3},
        {"%Iz", SCAN_NO_WIDTH, SCAN_MOD_NONE, 0, 0, 1},
        {"%[ab", SCAN_NO_WIDTH, SCAN_MOD_HH, 0, 0, 4},
        {"%12", 12, SCAN_MOD_NONE, 0, 0, 3},
        {"%", SCAN_NO_WIDTH, SCAN_MOD_NONE, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        ScanSpec s;
        // Filling the struct first means that each field compared below has to be written by the
        // parser; a field it left alone would show the pattern.
        std::memset(&s, 0x5A, sizeof s);
        // The struct to fill is the fifth argument, so its address goes on the stack.
        StackArgs out(sp(), {gaddr(&s)});
        const u32 after = lo32(f_00291ce8(gaddr(c.spec), 0x11, 0x22, 0x33, out.sp));
        EXPECT_EQ(after - gaddr(c.spec), c.length);
        EXPECT_EQ(s.width, c.width);
        // Holds only because no row spells out a width equal to SCAN_NO_WIDTH.
        EXPECT_EQ(s.width_given, c.width != SCAN_NO_WIDTH ? 1 : 0);
        EXPECT_EQ(s.modifier, c.modifier);
        EXPECT_EQ(s.conversion, c.conversion);
        EXPECT_EQ(s.suppressed, c.suppressed);
        EXPECT_EQ(s.decimal_point, '.');
    }
}

std::string members(const char* spec) {
    ScanSpec s;
    StackArgs out(sp(), {gaddr(&s)});
    f_00291ce8(gaddr(spec), 0, 0, 0, out.sp);
    std::string m;
    // Starts at 1, so the zero character is never listed and a full set has 255 members. Members
    // come out in rising order, which is why "%[a-]" reads "-a".
    for (u32 c = 1; c < 256; c++)
        if (scan_set_has(s, c)) m += char(c);
    return m;
}

TEST_F(ScanEngine, ScanSets) {
    EXPECT_EQ(members("%[a-e]"), "abcde");
    EXPECT_EQ(members("%[]a]"), "]a");
    // 255 characters less the two excluded. The ']' straight after '^' belongs to the set and does
    // not close it.
    EXPECT_EQ(members("%[^]a]").size(), 253u);
    EXPECT_EQ(members("%[-a]"), "-a");
    EXPECT_EQ(members("%[a-]"), "-a");
    EXPECT_EQ(members("%[e-a]"), "e") << "a reversed range is its first character";
    EXPECT_EQ(members("%[0-2x-z]"), "012xyz");
    EXPECT_EQ(members("%[\x01-\x7f]").size(), 127u);
    // As signed bytes F0 is -16, so the range runs from -16 to 5. That is 22 values, and 21
    // without the zero that members() leaves out.
    EXPECT_EQ(members("%[\xf0-\x05]").size(), 21u) << "ranges run over signed bytes";
    EXPECT_EQ(members("%[^\x01-\x7f]").size(), 128u) << "every character but the set";
    const std::string s = members("%s");
    // %s works through a set too: the 255 characters less the six blanks checked below.
    EXPECT_EQ(s.size(), 249u);
    EXPECT_EQ(s.find_first_of(" \t\n\v\f\r"), std::string::npos);
}

// ---- the scanners on their own ----
struct IntOut {
    // The magnitude without its sign, so "-42" gives 42 with negative set to 1.
    u64 value;
    s32 count;
    u8 negative, overflow;
};

IntOut scan_int(TestReader& r, u64 max, s32 radix, s32 width) {
    // The outputs start at values that no row expects, so an output left unwritten cannot pass for
    // a 0 or a 1.
    s32 count = -7;
    u8 negative = 9, overflow = 9;
    // The limit takes two register words after the reader and its context; the other five
    // arguments go on the stack.
    StackArgs out(sp(), {u32(radix), u32(width), gaddr(&count), gaddr(&negative), gaddr(&overflow)});
    const u64 v = f_0028b5ec(reader_fn(), gaddr(&r), lo32(max), hi32(max), out.sp);
    return {v, count, negative, overflow};
}

TEST_F(ScanEngine, IntegerScanner) {
    const struct {
        const char* input;
        u64 max;
        s32 radix, width;
        u64 value;
        // Characters used, with blanks and sign: "  -42" gives 5. A count of 0 means no number,
        // even if characters were read, as with "0x" in radix 16, where the reader has moved by 2.
        s32 count;
        // Overflow is reported beside the value, which is not clamped: 256 against a limit of 255
        // is still 256, and 2^64 wraps to 0. A radix outside its range or a width of 0 reads
        // nothing.
        u8 negative, overflow;
        size_t pos;  // where the reader stands afterwards
    } cases[] = {
        {"  -42x", 0xFFFFFFFF, 10, 100, 42, 5, 1, 0, 5},
        {"  42", 0xFFFFFFFF, 10, 2, 42, 4, 0, 0, 4},  // blanks do not use up the width
        {"255 256", 0xFF, 10, 3, 255, 3, 0, 0, 3},
        {"256", 0xFF, 10, 3, 256, 3, 0, 1, 3},
        {"zZ", ~0ull, 36, 9, 35 * 36 + 35, 2, 0, 0, 2},
        {"0x", ~0ull, 16, 9, 0, 0, 0, 0, 2},
        {"0x", ~0ull, 0, 1, 0, 1, 0, 0, 1},
        {"+", ~0ull, 10, 9, 0, 0, 0, 0, 1},
        {"12", ~0ull, 1, 9, 0, 0, 0, 0, 0},
        {"12", ~0ull, 37, 9, 0, 0, 0, 0, 0},
        {"12", ~0ull, 10, 0, 0, 0, 0, 0, 0},
        {"18446744073709551616", ~0ull, 10, 99, 0, 20, 0, 1, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        TestReader r{c.input};
        const IntOut o = scan_int(r, c.max, c.radix, c.width);
        EXPECT_EQ(o.value, c.value);
        EXPECT_EQ(o.count, c.count);
        EXPECT_EQ(o.negative, c.negative);
        EXPECT_EQ(o.overflow, c.overflow);
        EXPECT_EQ(r.pos, c.pos);
    }
}

TEST_F(ScanEngine, FloatingPointScanner) {
    const struct {
        const char* input;
        s32 width;
        // The decimal separator is an argument of this scanner, so "2,5" reads as 2.5 when a comma
        // is passed.
        s32 point;
        double value;
        // Blanks and signs are counted, so " + -  2.5" is 9 characters. Leading blanks do not use
        // up the width: "  12345" with width 3 reads 123 and counts 5. A count of 0 means that no
        // number was read.
        s32 count;
        // Set when the exponent leaves the range the scanner keeps, whether the value ends up
        // infinite, zero or still finite. A plain "-inf" does not set it.
        u8 range;
    } cases[] = {
        {" + -  2.5x", 100, '.', -2.5, 9, 0},
        {"2,5", 100, ',', 2.5, 3, 0},
        {"  12345", 3, '.', 123, 5, 0},
        {"-inf", 100, '.', -HUGE_VAL, 4, 0},
        {"nan("
         "0123456789012345678901234567890123"
         ")",
         100, '.', 0, 0, 0},
        {"1e999", 100, '.', HUGE_VAL, 5, 1},
        {"1e-999", 100, '.', 0, 6, 1},
        {"4e-320", 100, '.', 0, 6, 1},
        {"2e-308", 100, '.', 0, 6, 1},  // below the smallest decimal exponent: underflow
        {"3e-307", 100, '.', 3e-307, 6, 0},
        {"0.001e310", 100, '.', 1e307, 9, 1},  // a large exponent is reported, the value still read
        {"2e308", 100, '.', HUGE_VAL, 5, 1},
        {"-0", 100, '.', -0.0, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        TestReader r{c.input};
        s32 count = -7;
        u8 range = 9;
        StackArgs out(sp(), {gaddr(&count), gaddr(&range)});
        // The double comes back as its 64 bits and is turned into a value here.
        const double v = asd(f_0028f068(reader_fn(), gaddr(&r), u32(c.width), u32(c.point), out.sp));
        EXPECT_EQ(count, c.count);
        // After a failure only the count is compared, so the rows with count 0 say nothing about
        // the value or the range flag.
        if (c.count) {
            EXPECT_EQ(v, c.value);
            // -0.0 equals 0.0 in the comparison above, so only the sign bit shows that "-0" kept
            // its minus.
            EXPECT_EQ(std::signbit(v), std::signbit(c.value));
            EXPECT_EQ(range, c.range);
        }
    }
}

}  // namespace
