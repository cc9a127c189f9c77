// The scanf engine through the sscanf and vsscanf imports: a table of inputs and formats whose
// fields land in guest destinations passed the way an ARM caller passes them (registers, then the
// stack, or a va_list), each row compared with the host C library's sscanf on the same
// destinations where the two are meant to agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "args.h"
#include "host.h"
#include "protos.h"
#include "test_support.h"

namespace {

// One destination of a row, named by a letter: b u8, h u16, i s32, x u32 in hex, q s64, f float,
// d double, s a byte buffer, w a buffer of 32-bit wide characters. Every destination starts filled
// with a pattern, so what was not written shows as "_" (numbers) or is cut off (buffers).
constexpr uint8_t kFill = 0xA5;
constexpr uint8_t kTextFill = '#';
constexpr uint32_t kBufBytes = 48;

struct Dest {
    char type;
    alignas(8) uint8_t bytes[kBufBytes];
    explicit Dest(char t) : type(t) {
        std::memset(bytes, t == 's' || t == 'w' ? kTextFill : kFill, kBufBytes);
    }
    uint32_t size() const {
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
    bool untouched() const {
        for (uint32_t i = 0; i < size(); i++)
            if (bytes[i] != kFill) return false;
        // Nothing may be written past the destination's own bytes either.
        for (uint32_t i = size(); i < kBufBytes; i++)
            if (bytes[i] != kFill) return false;
        return true;
    }
    template <class T>
    T as() const {
        T v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    std::string render() const {
        char out[64];
        if (type != 's' && type != 'w') {
            for (uint32_t i = size(); i < kBufBytes; i++)
                if (bytes[i] != kFill) return "overrun";
            if (untouched()) return "_";
        }
        switch (type) {
            case 'b':
                return std::to_string(as<uint8_t>());
            case 'h':
                return std::to_string(as<uint16_t>());
            case 'i':
                return std::to_string(as<int32_t>());
            case 'x':
                std::snprintf(out, sizeof out, "%x", as<uint32_t>());
                return out;
            case 'q':
                return std::to_string(as<int64_t>());
            case 'f':
                return real(as<float>(), "%.9g");
            case 'd':
                return real(as<double>(), "%.17g");
            case 's':
                return text(1);
            case 'w':
                return text(4);
        }
        return "?";
    }
    static std::string real(double v, const char* fmt) {
        if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
        char out[64];
        std::snprintf(out, sizeof out, fmt, v);
        return out;
    }
    // The units up to the fill pattern, a zero unit written "\0".
    std::string text(uint32_t unit) const {
        std::string out;
        for (uint32_t i = 0; i + unit <= kBufBytes; i += unit) {
            uint32_t c = 0;
            std::memcpy(&c, bytes + i, unit);
            if (unit == 1 ? c == kTextFill : c == kTextFill * 0x01010101u) break;
            if (c == 0)
                out += "\\0";
            else if (c < 0x80)
                out += char(c);
            else
                out += "?";
        }
        return out;
    }
};

struct Result {
    int count;
    std::string values;
    bool operator==(const Result& o) const { return count == o.count && values == o.values; }
};
std::ostream& operator<<(std::ostream& os, const Result& r) {
    return os << r.count << " [" << r.values << "]";
}

Result result(int n, const std::vector<Dest>& d) {
    std::string out;
    for (const Dest& x : d) out += (out.empty() ? "" : " ") + x.render();
    return {n, out};
}

std::vector<Dest> dests(const char* types) {
    std::vector<Dest> d;
    for (const char* t = types; *t; t++) d.emplace_back(*t);
    return d;
}

constexpr uint32_t JUNK = 0xEEEEEEEEu;  // the words after the last destination

// The import sscanf: destinations in r2, r3 and then on the caller's stack.
Result guest_sscanf(const char* input, const char* format, const char* types) {
    std::vector<Dest> d = dests(types);
    std::vector<uint32_t> words;
    for (Dest& x : d) words.push_back(gaddr(x.bytes));
    while (words.size() < 12) words.push_back(JUNK);
    const int n = int(lo32(imp_sscanf(gaddr(input), gaddr(format), words[0], words[1], gaddr(&words[2]))));
    return result(n, d);
}

// The import vsscanf: destinations in the va_list, which points at the caller's stack words.
Result guest_vsscanf(const char* input, const char* format, const char* types) {
    std::vector<Dest> d = dests(types);
    std::vector<uint32_t> words;
    for (Dest& x : d) words.push_back(gaddr(x.bytes));
    while (words.size() < 12) words.push_back(JUNK);
    const int n = int(lo32(imp_vsscanf(gaddr(input), gaddr(format), gaddr(words.data()), JUNK, JUNK)));
    return result(n, d);
}

// Called through a pointer: the formats are the test's data, not checked at compile time.
int (*const volatile host_sscanf)(const char*, const char*, ...) = std::sscanf;

// The host's sscanf on the same kind of destinations.
Result host_scan(const char* input, const char* format, const char* types) {
    std::vector<Dest> d = dests(types);
    void* p[10] = {};
    for (size_t i = 0; i < d.size() && i < 10; i++) p[i] = d[i].bytes;
    const int n = host_sscanf(input, format, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]);
    return result(n, d);
}

struct Case {
    const char* input;
    const char* format;
    const char* types;
    int count;
    const char* values;
    bool host = true;  // false: the host C library answers otherwise here (the row says why)
};

const Case kCases[] = {
    // integers: bases, signs, sizes, widths, values out of range
    {"12 34", "%d %d", "ii", 2, "12 34"},
    {"  42", "%d", "i", 1, "42"},
    {"+7 -5", "%d%d", "ii", 2, "7 -5"},
    {"-5", "%u", "x", 1, "fffffffb"},
    {"0x1F 1f FF", "%x %X %x", "iii", 3, "31 31 255"},
    {"017 0x10 -0x10 9 0", "%i %i %i %i %i", "iiiii", 5, "15 16 -16 9 0"},
    {"08", "%i%d", "ii", 2, "0 8"},
    {"777 -1", "%o %o", "xx", 2, "1ff ffffffff"},
    {"12345", "%3d%d", "ii", 2, "123 45"},
    {"-12345", "%3d%d", "ii", 2, "-12 345"},
    {"300 -1 70000", "%hhd %hhu %hd", "bbh", 3, "44 255 4464"},
    {"-9000000000 18446744073709551615", "%lld %llu", "qq", 2, "-9000000000 -1"},
    {"-9000000000 7", "%qd %jd", "qq", 2, "-9000000000 7"},
    {"9000000000", "%Ld", "q", 1, "9000000000"},
    {"4294967295 -7 5 6", "%lu %ld %zu %td", "xiii", 4, "ffffffff -7 5 6"},
    // a value past the type's range is clamped as strtol and strtoul clamp it (long is 32-bit)
    {"12345678901 -12345678901", "%d %d", "ii", 2, "2147483647 -2147483648"},
    {"99999999999 -99999999999", "%u %lu", "xx", 2, "ffffffff ffffffff"},
    {"99999999999 -99999999999", "%i %i", "ii", 2, "2147483647 -2147483648"},
    {"FFFFFFFFF 7777777777777 0x1FFFFFFFF", "%x %o %p", "xxx", 3, "ffffffff ffffffff ffffffff"},
    {"99999999999999999999", "%lld", "q", 1, "9223372036854775807"},
    {"0x1f", "%p", "x", 1, "1f"},
    {"0x", "%x%n", "ii", 1, "0 2"},  // the prefix alone reads as 0
    {"0xg", "%x%s", "is", 2, "0 g\\0"},
    {"0x5", "%d%s", "is", 2, "0 x5\\0"},
    {"0x10", "%2i%s", "is", 2, "0 10\\0"},
    {"- 7", "%d", "i", 0, "_"},
    {"+", "%d", "i", 0, "_"},
    {"-", "%d%n", "ii", 0, "_ _"},
    {"abc", "%d", "i", 0, "_"},
    {"1.5", "%d%n", "ii", 1, "1 1"},
    {"12", "%1d%1d%n", "iii", 2, "1 2 2"},
    {"-5", "%1d", "i", 0, "_"},  // the width runs out after the sign
    // floating point
    {"1.5e3", "%f", "f", 1, "1500"},
    {"-.5 0.3", "%lf %lf", "dd", 2, "-0.5 0.29999999999999999"},
    {"3.14159 2.5E-3 1e5", "%lf %le %lg", "ddd", 3, "3.1415899999999999 0.0025000000000000001 100000"},
    {"1. .5", "%f %f", "ff", 2, "1 0.5"},
    {".", "%f", "f", 0, "_"},
    {"-.", "%lf", "d", 0, "_"},  // taken, but no number: nothing is stored
    {"-", "%f", "f", 0, "_"},
    {"+-1", "%f", "f", 0, "_"},
    {"1e", "%f%n", "fi", 1, "1 2"},  // the letter that began no exponent is taken, as in the C library
    {"1e+x", "%f%n%s", "fis", 2, "1 3 x\\0"},
    {"1.2.3", "%f%s", "fs", 2, "1.20000005 .3\\0"},
    {"inf INFINITY -Inf", "%lf %lf %lf", "ddd", 3, "inf inf -inf"},
    {"infx", "%lf%s", "ds", 2, "inf x\\0"},
    {"infinty", "%lf", "d", 0, "_"},
    {"nan -NaN nan(abc)", "%lf %lf %lf%s", "ddds", 4, "nan -nan nan (abc)\\0"},
    {"na", "%f", "f", 0, "_"},
    {"0x1p3 0x.8 0X1P-1", "%lf %lf %la", "ddd", 3, "8 0.5 0.5"},
    {"0x1p", "%lf%n", "di", 1, "1 4"},
    {"0xg", "%f", "f", 0, "_"},
    {"1e400 -1e400 1e-400", "%lf %lf %lf", "ddd", 3, "inf -inf 0"},
    {"1e39", "%f", "f", 1, "inf"},
    {"1.2345", "%3f%d", "fi", 2, "1.20000005 345"},
    {"1.5", "%2f%n", "fi", 1, "1 2"},
    {"-1.5", "%1f", "f", 0, "_"},
    {"-1.5", "%3f%n", "fi", 1, "-1 3"},
    {"0e5 0x", "%f%n %s", "fis", 2, "0 3 0x\\0"},
    {"1e+5", "%4lf", "d", 1, "100000"},
    {"16777217", "%f", "f", 1, "16777216"},  // rounded once, to float
    {"2.5", "%Lf", "d", 1, "2.5", false},    // the guest's long double is a double; the host's is not
    // characters, strings and sets
    {"ab cdef", "%5c", "s", 1, "ab cd"},
    {"x", "%c", "s", 1, "x"},
    {" x", "%c%c", "ss", 2, "  x"},
    {"ab", "%3c%n", "si", 1, "ab 2"},  // fewer characters at the end are kept and counted
    {"  hello world", "%s%s", "ss", 2, "hello\\0 world\\0"},
    {"abcdef", "%3s%s", "ss", 2, "abc\\0 def\\0"},
    {"abcd", "%[a-c]%s", "ss", 2, "abc\\0 d\\0"},
    {"x,y", "%[^,],%s", "ss", 2, "x\\0 y\\0"},
    {"]x]y", "%[]x]", "s", 1, "]x]\\0"},
    {"^a]", "%[]^a]", "s", 1, "^a]\\0"},
    {"-a-b", "%[a-]", "s", 1, "-a-\\0"},
    {"za-", "%[z-a]%n", "si", 1, "za-\\0 3"},  // a range backwards is its two ends and the '-'
    {"aaab", "%2[a]%s", "ss", 2, "aa\\0 ab\\0"},
    {"xyz", "%[0-9]", "s", 0, ""},
    {"xyz", "%*[0-9]%s", "s", 0, ""},
    {"  ab", "%[ a]", "s", 1, "  a\\0"},
    {"ab cd", "%lc%ls", "ww", 2, "a b\\0"},
    {"ab1", "%l[a-z]%d", "wi", 2, "ab\\0 1"},
    // suppression, %n, %%, literals and blanks
    {"12 34", "%*d %d", "i", 1, "34"},
    {"abc 5", "%*s %d", "i", 1, "5"},
    {"abcd5", "%4c%n%d", "sii", 2, "abcd 4 5"},
    {"  x", " x%n", "i", 0, "3"},
    {"12", "%d%hhn", "ib", 1, "12 2"},
    {"12345", "%3d%lln", "iq", 1, "123 3"},
    {"5", "%*n%d", "i", 1, "5"},
    {"5%6", "%d%%%d", "ii", 2, "5 6"},
    {"5 % 6", "%d %% %d", "ii", 2, "5 6"},
    {"5  %6", "%d%%%d", "ii", 2, "5 6"},
    {"5x6", "%d%%%d", "ii", 1, "5 _"},
    {"abc", "abd", "", 0, ""},
    {"ab7", "ab%d", "i", 1, "7"},
    {"ac7", "ab%d", "i", 0, "_"},
    {"a\t\n 7", "a %d", "i", 1, "7"},
    {"a7", "a %d", "i", 1, "7"},
    {"7", "%d\t", "i", 1, "7"},
    {"5 ", "%d %n", "ii", 1, "5 2"},
    {"key = 42", "key=%d", "i", 0, "_"},
    {"key = 42", "key = %d", "i", 1, "42"},
    // the end of the input: EOF before the first conversion, else the count so far
    {"", "%d", "i", -1, "_"},
    {"   ", "%d", "i", -1, "_"},
    {"", "%s", "s", -1, ""},
    {"", "%c", "s", -1, ""},
    {"", "%[a]", "s", -1, ""},
    {"", "%f", "f", -1, "_"},
    {"", "abc", "", -1, ""},
    {"", "", "", 0, ""},
    {"", "%n", "i", 0, "0"},
    {"   ", " %n%d", "ii", -1, "3 _"},
    {"7", "%d %d", "ii", 1, "7 _"},
    {"7 ", "%d%s", "is", 1, "7 "},
    {"7", "%d%%", "i", 1, "7"},
    // a suppressed conversion has completed: the end of the input after it answers 0, not EOF
    // (the host C library counts only assignments here)
    {"5", "%*d%d", "i", 0, "_", false},
    {"abc", "%*s%d", "i", 0, "_", false},
    // formats without a conversion the scan knows stop it
    {"5", "%", "i", 0, "_"},
    {"5", "%5", "i", 0, "_"},
    {"5", "%[abc", "s", 0, ""},
    {"5", "%5*d", "i", 0, "_"},
    {"5 6", "%d %y %d", "ii", 1, "5 _"},
    {"12", "%0d", "i", 1, "12"},  // a width of 0 is none
    {"12", "%99999999999d", "i", 1, "12"},
};

class GuestScan : public ::testing::Test {
protected:
    static void SetUpTestSuite() { cvtest::load_standin(); }
};

TEST_F(GuestScan, SscanfAndVsscanfTable) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("input \"") + c.input + "\" format \"" + c.format + '"');
        const Result want{c.count, c.values};
        EXPECT_EQ(guest_sscanf(c.input, c.format, c.types), want) << "sscanf";
        EXPECT_EQ(guest_vsscanf(c.input, c.format, c.types), want) << "vsscanf";
        if (c.host) EXPECT_EQ(host_scan(c.input, c.format, c.types), want) << "the host C library";
    }
}

// The destinations beyond the registers: a long list, every third a double, comes from the
// caller's stack words in order (64-bit destinations are still one address word each).
TEST_F(GuestScan, DestinationsPastTheRegistersComeFromTheStackInOrder) {
    const Result want{9, "1 2.5 3 4 5.5 6 7 8.5 9"};
    const char* in = "1 2.5 3 4 5.5 6 7 8.5 9";
    const char* fmt = "%d %lf %lld %d %lf %lld %d %lf %lld";
    EXPECT_EQ(guest_sscanf(in, fmt, "idqidqidq"), want);
    EXPECT_EQ(guest_vsscanf(in, fmt, "idqidqidq"), want);
    EXPECT_EQ(host_scan(in, fmt, "idqidqidq"), want);
}

// Each call is traced under its own name.
TEST_F(GuestScan, CallsAreTraced) {
    cvtest::TempDir dir;
    const std::string path = dir.file("trace");
    cvtest::RunResult r = cvtest::run_in_child([&] {
        trace_open(path.c_str());
        int v = 0;
        uint32_t words[1] = {gaddr(&v)};
        imp_sscanf(gaddr("1"), gaddr("%d"), gaddr(&v), 0, 0);
        imp_vsscanf(gaddr("2"), gaddr("%d"), gaddr(words), 0, 0);
        std::fclose(trace_f);
        std::exit(v == 2 ? 0 : 1);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(cvtest::read_text(path), "sscanf\nvsscanf\n");
}

}  // namespace
