// The game's printf engine (through sprintf and vsnprintf), its floating conversions, the text
// primitives, and the number and template formatting into WStrings.
#include <cmath>

#include "log_test_util.h"

using namespace logtest;

namespace {

// An ARM variadic argument list in host memory: 64-bit values on 8-aligned slots.
class ArgList {
public:
    ArgList& i(u32 v) {
        words_[n_++] = v;
        return *this;
    }
    // A 64-bit value starts on an even word. After i(7) the next free word is 1, so it is skipped
    // and the value fills words 2 and 3, low half first.
    ArgList& ll(u64 v) {
        if (n_ & 1) n_++;
        words_[n_++] = lo32(v);
        words_[n_++] = hi32(v);
        return *this;
    }
    ArgList& d(double v) { return ll(dbits(v)); }
    // Stores only the address, so the text has to outlive the formatting call.
    ArgList& s(const char* text) { return i(gaddr(text)); }
    u32 addr() { return gaddr(words_); }

private:
    // The 8-byte alignment makes an even index the same as an 8-aligned address, which the padding
    // in ll() relies on. There is room for 32 words, padding included.
    alignas(8) u32 words_[32] = {};
    u32 n_ = 0;
};

// Formats through the bounded function and returns the text up to its terminator. A size of 0
// passes a null buffer and gives an empty string; the length the engine reports then comes back
// only through result.
std::string vformat(const char* fmt, ArgList args, u32 size = 4096, s32* result = nullptr) {
    // The '#' filling makes bytes the engine did not write visible in the result.
    std::vector<char> buf(size ? size : 1, '#');
    s32 n = s32(lo32(f_002912d8(size ? gaddr(buf.data()) : 0, size, gaddr(fmt), args.addr(), SP())));
    if (result) *result = n;
    return size ? std::string(buf.data()) : std::string();
}

class GameFormatEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_environment(); }
};

struct Case {
    const char* fmt;
    ArgList args;
    const char* expected;
};

TEST_F(GameFormatEngine, IntegerAndTextConversions) {
    static const char abcdef[] = "abcdef";
    // Narrow conversions keep the low bits: 300 as %hhd is 300 - 256 = 44, 70000 as %hd is 70000 -
    // 65536 = 4464, and 0x14B as %c is 0x4B, 'K'. A precision switches off zero filling (%08.3d),
    // and a negative * width means left alignment. Specifications the engine does not accept, such
    // as a width of 2000 or %k, come out as they were written.
    const Case cases[] = {
        {"%5d", ArgList().i(u32(-42)), "  -42"},
        {"%05d", ArgList().i(u32(-42)), "-0042"},
        {"%-5d|", ArgList().i(u32(-42)), "-42  |"},
        {"%+d", ArgList().i(5), "+5"},
        {"% d", ArgList().i(5), " 5"},
        {"%+ d", ArgList().i(5), "+5"},
        {"%08.3d", ArgList().i(5), "     005"},
        {"%x", ArgList().i(u32(-1)), "ffffffff"},
        {"%X", ArgList().i(255), "FF"},
        {"%b", ArgList().i(5), "101"},
        {"%#x", ArgList().i(0), "0x0"},
        {"%#o", ArgList().i(8), "010"},
        {"%#o", ArgList().i(0), "0"},
        {"[%.0d]", ArgList().i(0), "[]"},
        {"%.0d", ArgList().i(u32(-3)), "-3"},
        {"%hhd", ArgList().i(300), "44"},
        {"%hd", ArgList().i(70000), "4464"},
        {"%d %lld", ArgList().i(7).ll(u64(-1234567890123ll)), "7 -1234567890123"},
        {"%d %I64d", ArgList().i(7).ll(9876543210ull), "7 9876543210"},
        {"%u", ArgList().i(u32(-1)), "4294967295"},
        {"%p", ArgList().i(0x1234abcd), "1234abcd"},
        {"%05s|", ArgList().s("ab"), "   ab|"},
        {"%.3s", ArgList().s(abcdef), "abc"},
        {"%s", ArgList().i(0), "(null)"},
        {"%c%c", ArgList().i('o').i(0x14B), "oK"},
        {"%5%", ArgList(), "    %"},
        {"%2000d|%k", ArgList().i(1), "%2000d|%k"},
        {"%.2000f", ArgList().d(1.0), "%.2000f"},
        {"%*d|%-*d|", ArgList().i(4).i(1).i(u32(-3)).i(2), "   1|2  |"},
        {"50%", ArgList(), "50%"},
    };
    for (const Case& c : cases) EXPECT_EQ(vformat(c.fmt, c.args), c.expected) << c.fmt;
}

TEST_F(GameFormatEngine, FloatingConversions) {
    const double inf = HUGE_VAL, nan = std::nan("");
    // Rounding may carry into a new digit: 9.96 with one decimal becomes 1.0e+01. A negative value
    // that rounds to zero is printed as 0.00 for -0.001 with two decimals, but as -0.0 for -0.01
    // with one. With %.20f the digits of 0.1 end early and the rest is filled with zeros. The last
    // row puts a double after one int, so a padding word has to be skipped.
    const Case cases[] = {
        {"%f", ArgList().d(1.5), "1.500000"},
        {"%.0f %.0f", ArgList().d(1.7).d(1.2), "2 1"},
        {"%.0f %.1f", ArgList().d(0.7).d(0.07), "1 0.1"},
        {"%.1e", ArgList().d(9.96), "1.0e+01"},
        {"%e", ArgList().d(12.5), "1.250000e+01"},
        {"%e", ArgList().d(0.0), "0.000000e+00"},
        {"%e", ArgList().d(1e-5), "1.000000e-05"},
        {"%g %g", ArgList().d(0.0).d(100000.0), "0 100000"},
        {"%g %g", ArgList().d(1e-5).d(0.0001), "1e-05 0.0001"},
        {"%g", ArgList().d(123.4567891), "123.456789"},
        {"%.2f|%.1f", ArgList().d(-0.001).d(-0.01), "0.00|-0.0"},
        {"%+f|% f|%#.0f", ArgList().d(1.0).d(1.0).d(3.0), "+1.000000| 1.000000|3."},
        {"%E %e %f", ArgList().d(inf).d(-inf).d(nan), "INF -inf nan"},
        {"%f", ArgList().d(-nan), "-nan"},
        {"%10.2f|", ArgList().d(3.14159), "      3.14|"},
        {"%-8.2f|%08.2f", ArgList().d(2.5).d(-2.5), "2.50    |-0002.50"},
        {"%.20f", ArgList().d(0.1), "0.10000000000000000000"},
        {"%d %f %d", ArgList().i(1).d(2.0).i(3), "1 2.000000 3"},
    };
    for (const Case& c : cases) EXPECT_EQ(vformat(c.fmt, c.args), c.expected) << c.fmt;
}

TEST_F(GameFormatEngine, CountStoresAndWideStrings) {
    u32 count32 = 0xFFFFFFFF;
    // The bytes after the first show that %hhn stores one byte only; the high word of count64
    // shows in turn that %lln stores all eight.
    u8 count8[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    alignas(8) u32 count64[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    // The counts are of output so far: 3 after "abc", then 4 for both stores after the bar. The %n
    // conversions themselves print nothing.
    EXPECT_EQ(vformat("abc%n|%hhn%lln", ArgList().i(gaddr(&count32)).i(gaddr(count8)).i(gaddr(count64))),
              "abc|");
    EXPECT_EQ(count32, 3u);
    EXPECT_EQ(count8[0], 4);
    EXPECT_EQ(count8[1], 0xEE);
    EXPECT_EQ(count64[0], 4u);
    EXPECT_EQ(count64[1], 0u);

    // U+00E9 becomes two bytes, C3 A9, so wide text is written as UTF-8; %ls and %S do the same.
    static const char16_t wide[] = {0x00E9, 'x', 0};
    std::string out = vformat("%ls|%S", ArgList().i(gaddr(wide)).i(gaddr(wide)));
    EXPECT_EQ(out, "\xC3\xA9x|\xC3\xA9x");
}

TEST_F(GameFormatEngine, BoundedOutputAndTermination) {
    s32 n = 0;
    vformat("abc%d", ArgList().i(1234), 0, &n);
    EXPECT_EQ(n, 7);  // null buffer: the length, nothing written

    std::vector<char> buf(8, '#');
    // The text is 2 + 3 = 5 bytes long and the buffer takes 3 and a terminator. One free byte
    // cannot hold part of the three-byte sign, so the output ends after "ab", while the result is
    // still the full length.
    n = s32(lo32(f_002912d8(gaddr(buf.data()), 4, gaddr("ab\xE2\x82\xAC"), 0, SP())));
    EXPECT_EQ(n, 5);
    EXPECT_EQ(std::string(buf.data()), "ab");  // the euro sign does not fit whole
    // The terminator went to index 2, directly after the text kept; the last byte of the allowed
    // size is left alone.
    EXPECT_EQ(buf[3], '#');

    buf.assign(8, '#');
    // A real buffer with size 0 gets nothing, not even a terminator.
    n = s32(lo32(f_002912d8(gaddr(buf.data()), 0, gaddr("abc"), 0, SP())));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(buf[0], '#');

    // The full text has 5 + 1 + 4 = 10 characters; a size of 6 keeps five of them and the
    // terminator.
    EXPECT_EQ(vformat("%s-%s", ArgList().s("12345").s("6789"), 6, &n), "12345");
    EXPECT_EQ(n, 10);

    char out[32];
    std::memset(out, '#', sizeof out);
    n = s32(lo32(f_00293200(gaddr(out), gaddr("%d:%s"), 42, gaddr("x"), SP())));
    EXPECT_EQ(n, 4);
    EXPECT_STREQ(out, "42:x");
}

// sprintf with a double in the first variadic slot takes it from r2:r3.
TEST_F(GameFormatEngine, SprintfTakesVariadicRegistersAndStack) {
    char out[64];
    u64 b = dbits(2.25);
    EXPECT_EQ(lo32(f_00293200(gaddr(out), gaddr("%.2f"), lo32(b), hi32(b), SP())), 4u);
    EXPECT_STREQ(out, "2.25");
    // The first two values go in registers and the other two on the stack, so the engine has to
    // read on from one to the other without a gap.
    StackArgs more(SP(), {3, gaddr("z")});
    f_00293200(gaddr(out), gaddr("%d %d %d %s"), 1, 2, more.sp);
    EXPECT_STREQ(out, "1 2 3 z");
}

TEST_F(GameFormatEngine, FixedAndSignificantDigitGenerators) {
    // n is a count of significant digits when significant is set and of decimals otherwise. The
    // value reads as 0.digits times ten to the power of point: "123" with point -2 is 0.00123, and
    // "1234" with point 2 is 12.34.
    struct Row {
        bool significant;
        double v;
        s32 n;
        const char* digits;
        s32 point;
        u32 sign;
    };
    // Rounding up can lengthen the number and move the point: 9.99 with one decimal is 10.0,
    // digits "100" and point 2. In the fixed form -0.0001 with two decimals loses its sign along
    // with its digits.
    const Row rows[] = {
        {false, 12.34, 2, "1234", 2, 0},  {false, 0.5, 1, "5", 0, 0},       {false, 0.05, 2, "05", 0, 0},
        {false, 9.99, 1, "100", 2, 0},    {false, -0.0001, 2, "00", 0, 0},  {false, 0.0, 3, "000", 0, 0},
        {true, 0.00123, 3, "123", -2, 0}, {true, 123456.0, 3, "123", 6, 0}, {true, 999.6, 3, "100", 4, 0},
        {true, -2.5, 2, "25", 1, 1},
    };
    for (const Row& r : rows) {
        char buf[400];
        // The 99s are results no row expects, so an output that was not written fails the
        // comparison.
        s32 point = 99;
        u32 sign = 99;
        StackArgs out(SP(), {gaddr(&sign), gaddr(buf)});
        u64 b = dbits(r.v);
        (r.significant ? f_0028d8f0 : f_0028d398)(lo32(b), hi32(b), u32(r.n), gaddr(&point), out.sp);
        EXPECT_STREQ(buf, r.digits) << r.v;
        EXPECT_EQ(point, r.point) << r.v;
        EXPECT_EQ(sign, r.sign) << r.v;
    }
}

// ---- text primitives ----

TEST_F(GameFormatEngine, Utf8AndUtf16Conversions) {
    u16 wide[8];
    // The arguments are destination, source, capacity in units and length in bytes. The result is
    // the number of UTF-16 units, here one for two bytes.
    EXPECT_EQ(s32(lo32(f_0028cc88(gaddr(wide), gaddr("\xC3\xA9"), 8, 2, SP()))), 1);
    EXPECT_EQ(wide[0], 0xE9);
    EXPECT_EQ(wide[1], 0);
    // A lead byte followed by something other than a continuation byte is refused with -1. The
    // literal is split because A is a hex digit and would otherwise be read as part of the escape.
    EXPECT_EQ(s32(lo32(f_0028cc88(gaddr(wide),
                                  gaddr("\xC3"
                                        "A"),
                                  8, 2, SP()))),
              -1);
    // The source ends within a two-byte sequence, which is refused as well.
    EXPECT_EQ(s32(lo32(f_0028cc88(gaddr(wide), gaddr("a\xC3"), 8, 2, SP()))), -1);
    EXPECT_EQ(s32(lo32(f_0028cc88(0, gaddr("abc"), 0, 3, SP()))), 3);
    // At most capacity - 1 units are written, then the terminator.
    EXPECT_EQ(s32(lo32(f_0028cc88(gaddr(wide), gaddr("abcdef"), 4, 6, SP()))), 6);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide)), u"abc");

    static const char16_t e_acute[] = {0xE9, 0};
    char bytes[4] = {'#', '#', '#', '#'};
    // The letter takes two bytes and the terminator a third, so with room for two only the
    // terminator is written. The result is the length needed all the same.
    u64 r = f_0028cb70(gaddr(bytes), gaddr(e_acute), 2, 1, SP());
    EXPECT_EQ(lo32(r), 2u);
    EXPECT_EQ(bytes[0], 0);
    r = f_0028cb70(gaddr(bytes), gaddr(e_acute), 3, 1, SP());
    EXPECT_EQ(lo32(r), 2u);
    EXPECT_STREQ(bytes, "\xC3\xA9");
    // Without a destination only the length is worked out. The count of 5 goes past the end of the
    // text, and the conversion stops at the terminator.
    EXPECT_EQ(lo32(f_0028cb70(0, gaddr(e_acute), 0, 5, SP())), 2u);
    // The last unit of each length and the first of the next.
    const struct {
        char16_t unit;
        const char* utf8;
    } edges[] = {{0x7F, "\x7F"},
                 {0x80, "\xC2\x80"},
                 {0x7FF, "\xDF\xBF"},
                 {0x800, "\xE0\xA0\x80"},
                 {0xFFFF, "\xEF\xBF\xBF"}};
    for (const auto& e : edges) {
        const char16_t text[2] = {e.unit, 0};
        char out[8] = {};
        EXPECT_EQ(lo32(f_0028cb70(gaddr(out), gaddr(text), sizeof out, 1, SP())), std::strlen(e.utf8))
            << std::hex << u32(e.unit);
        EXPECT_STREQ(out, e.utf8) << std::hex << u32(e.unit);
    }
}

TEST_F(GameFormatEngine, IntegerTextAndParsing) {
    struct Digits {
        s32 v;
        u32 radix;
        const char16_t* text;
    };
    // Only radix 10 treats the value as signed: -1 in radix 16 prints its 32 bits as ffffffff. 71
    // in radix 36 is 1 * 36 + 35, hence "1z".
    for (const Digits& d :
         {Digits{-5, 10, u"-5"}, Digits{-1, 16, u"ffffffff"}, Digits{5, 2, u"101"}, Digits{0, 10, u"0"},
          Digits{s32(0x80000000), 10, u"-2147483648"}, Digits{0xa09, 16, u"a09"}, Digits{71, 36, u"1z"}}) {
        char16_t buf[40];
        f_0028cfb4(u32(d.v), gaddr(buf), d.radix, 0, SP());
        EXPECT_EQ(std::u16string(buf), d.text) << d.v;
    }
    // end is the number of units consumed, counting leading space, sign and prefix; it is 0 when
    // nothing could be parsed.
    struct Parse {
        std::u16string text;
        u32 radix;
        s64 value;
        u32 end;
        bool range_error;
    };
    // Radix 0 takes the base from the prefix: 0x gives 16 and a leading 0 gives 8. 2^63 is one too
    // large and is held to the largest value with a range error, while -2^63 just fits. A radix of
    // 1 is refused and consumes nothing.
    const Parse parses[] = {
        {u" -12abc", 10, -12, 4, false},
        {u"0x1F", 0, 31, 4, false},
        {u"017", 0, 15, 3, false},
        {u"9223372036854775808", 10, 0x7FFFFFFFFFFFFFFFll, 19, true},
        {u"-9223372036854775808", 10, s64(0x8000000000000000ull), 20, false},
        {u"xyz", 10, 0, 0, false},
        {u"12", 1, 0, 0, false},
    };
    u32 errno_word = lo32(imp___errno(0, 0, 0, 0, SP()));
    for (const Parse& p : parses) {
        // Successful calls do not reset errno, so the range error of one row would otherwise be
        // seen in the next.
        ref<u32>(errno_word) = 0;
        u32 end = 0;
        s64 v = s64(f_0028d388(wtext(p.text), gaddr(&end), p.radix, 0, SP()));
        EXPECT_EQ(v, p.value) << narrow(p.text);
        // The end comes back as an address; halving the byte distance gives units. This relies on
        // wtext giving the same address for the same text.
        EXPECT_EQ((end - wtext(p.text)) / 2, p.end) << narrow(p.text);
        // 34 is ERANGE.
        EXPECT_EQ(ref<u32>(errno_word) == 34, p.range_error) << narrow(p.text);
    }
}

TEST_F(GameFormatEngine, CaseInsensitiveCompare) {
    EXPECT_EQ(lo32(f_0028ce58(gaddr("Console"), gaddr("cONSOLE"), 0, 0, SP())), 0u);
    EXPECT_LT(s32(lo32(f_0028ce58(gaddr("abc"), gaddr("ABD"), 0, 0, SP()))), 0);
    EXPECT_GT(s32(lo32(f_0028ce58(gaddr("abcd"), gaddr("ABC"), 0, 0, SP()))), 0);
    // Limited to n bytes: equal as far as n goes, or up to a shared terminator.
    EXPECT_EQ(lo32(f_0028ceac(gaddr("QXDV-7"), gaddr("qxdv"), 4, 0, SP())), 0u);
    EXPECT_EQ(lo32(f_0028ceac(gaddr("ab"), gaddr("AB"), 4, 0, SP())), 0u);
    // After the equal "ab" the terminator is compared with 'c', so the shorter text sorts first
    // even though the limit of 4 was not reached.
    EXPECT_LT(s32(lo32(f_0028ceac(gaddr("ab"), gaddr("abc"), 4, 0, SP()))), 0);
    EXPECT_NE(lo32(f_0028ceac(gaddr("qxdw"), gaddr("qxdv"), 4, 0, SP())), 0u);
    EXPECT_EQ(lo32(f_0028ceac(gaddr("x"), gaddr("y"), 0, 0, SP())), 0u);
}

TEST_F(GameFormatEngine, ByteCompare) {
    EXPECT_EQ(lo32(f_0028ce28(gaddr("true"), gaddr("true"), 0, 0, SP())), 0u);
    // The result is the difference of the first unequal bytes, not just its sign: 84 - 116 = -32.
    // In the next check the terminator counts as 0, giving 0 - 101.
    EXPECT_EQ(s32(lo32(f_0028ce28(gaddr("True"), gaddr("true"), 0, 0, SP()))), 'T' - 't') << "case counts";
    EXPECT_EQ(s32(lo32(f_0028ce28(gaddr("tru"), gaddr("true"), 0, 0, SP()))), -'e');
    EXPECT_EQ(s32(lo32(f_0028ce28(gaddr("\xC3"), gaddr("a"), 0, 0, SP()))), 0xC3 - 'a')
        << "bytes are unsigned";
}

// ---- number and template formatting ----

class NumberFormatting : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_environment(); }
    u32 nf() { return gaddr(&g_number_format); }

    // The text is copied out before f_00048dc4 gives back the guest string, whose storage must not
    // be read afterwards. The other two helpers follow the same order.
    std::u16string integer(s32 v, const std::u16string& spec) {
        GuestWString s(spec);
        WString out{};
        f_00349180(gaddr(&out), nf(), gaddr(&v), s.addr(), SP());
        std::u16string text = wstring_text(gaddr(&out));
        f_00048dc4(gaddr(&out), 0, 0, 0, SP());
        return text;
    }
    std::u16string decimal(float v, const std::u16string& spec) {
        GuestWString s(spec);
        WString out{};
        f_00348f9c(gaddr(&out), nf(), gaddr(&v), s.addr(), SP());
        std::u16string text = wstring_text(gaddr(&out));
        f_00048dc4(gaddr(&out), 0, 0, 0, SP());
        return text;
    }
    std::u16string duration(float v, const std::u16string& spec) {
        GuestWString s(spec);
        WString out{};
        f_00348944(gaddr(&out), nf(), gaddr(&v), s.addr(), SP());
        std::u16string text = wstring_text(gaddr(&out));
        f_00048dc4(gaddr(&out), 0, 0, 0, SP());
        return text;
    }
};

TEST_F(NumberFormatting, Integers) {
    struct Row {
        s32 v;
        std::u16string spec, expected;
    };
    // The width counts digits only: n8 fills 123456 to 00123456, and the separators and the minus
    // sign come on top. It is a minimum, so d1 does not shorten 42.
    const Row rows[] = {
        {1234567, u"n", u"1,234,567"},
        {-1234, u"n", u"-1,234"},
        {5, u"d3", u"005"},
        {-5, u"d3", u"-005"},
        {255, u"x", u"ff"},
        {123, u"", u"123"},
        {-123456, u"n8", u"-00,123,456"},
        {100, u"n", u"100"},
        {-1, u"x", u"ffffffff"},
        {42, u"d1", u"42"},
        // The width is held to 4096 digits: one under, at and one past it.
        {7, u"d4095", std::u16string(4094, u'0') + u"7"},
        {7, u"d4096", std::u16string(4095, u'0') + u"7"},
        {7, u"d4097", std::u16string(4095, u'0') + u"7"},
    };
    for (const Row& r : rows) EXPECT_EQ(integer(r.v, r.spec), r.expected) << r.v << " " << narrow(r.spec);
}

TEST_F(NumberFormatting, Decimals) {
    struct Row {
        float v;
        std::u16string spec, expected;
    };
    // Without a count there are two decimals. With none the point is still written, so 2.0 gives
    // "2.". Rounding carries across the point: 0.96 with one decimal is 1.0.
    const Row rows[] = {
        {12.345f, u"f1", u"12.3"},
        {-1234.5f, u"n2", u"-1,234.50"},
        {0.5f, u"", u"0.50"},
        {0.05f, u"f2", u"0.05"},
        {1234567.0f, u"n0", u"1,234,567."},
        {0.96f, u"f1", u"1.0"},
        {-0.25f, u"f", u"-0.25"},
        {3.0f, u"f3", u"3.000"},
        // The decimals are held to 0 to 280: a negative count is none; one under, at and one
        // past the most.
        {2.0f, u"f-1", u"2."},
        {2.0f, u"f-3", u"2."},
        {2.0f, u"f279", u"2." + std::u16string(279, u'0')},
        {2.0f, u"f280", u"2." + std::u16string(280, u'0')},
        {2.0f, u"f281", u"2." + std::u16string(280, u'0')},
    };
    for (const Row& r : rows) EXPECT_EQ(decimal(r.v, r.spec), r.expected) << r.v << " " << narrow(r.spec);
}

TEST_F(NumberFormatting, Durations) {
    struct Row {
        float v;
        std::u16string spec, expected;
    };
    // A leading 0 fills the first field to two digits, the letter names the largest unit that is
    // shown even when it is zero, and the last digit is the number of decimals. Larger units
    // appear when the value needs them: 59.999 with s2 rounds to 60.00 and is carried over to
    // 1:00.00. 45296 is 12 * 3600 + 34 * 60 + 56.
    const Row rows[] = {
        {3725.5f, u"0h2", u"01:02:05.50"},
        {65.0f, u"0", u"01:05"},
        {59.999f, u"s2", u"1:00.00"},
        {65.25f, u"", u"01:05.25"},
        {5.0f, u"s", u"5"},
        {5.0f, u"m", u"0:05"},
        {5.0f, u"h", u"0:00:05"},
        {3599.999f, u"s1", u"1:00:00.0"},
        {7.0f, u"3", u"7.000"},
        {45296.0f, u"0m", u"12:34:56"},
    };
    for (const Row& r : rows) EXPECT_EQ(duration(r.v, r.spec), r.expected) << r.v << " " << narrow(r.spec);
}

TEST_F(NumberFormatting, RemaindersSaturateAndIgnoreNaN) {
    // The functions take the address of a float and return its bits in the low word.
    auto call = [](fn_t f, float x) { return asf(lo32(f(gaddr(&x), 0, 0, 0, SP()))); };
    // 3725.5 less one hour is 125.5 seconds, and 125.5 / 60 is about 2.091667 minutes.
    EXPECT_NEAR(call(f_003482c8, 3725.5f), 2.091667f, 1e-5);  // minutes within the hour
    EXPECT_FLOAT_EQ(call(f_0034838c, 125.5f), 5.5f);
    EXPECT_FLOAT_EQ(call(f_0034844c, 7.25f), 0.25f);
    EXPECT_TRUE(std::isnan(call(f_0034844c, std::nanf(""))));
    // The number of whole minutes does not fit an int and stops at 0x7FFFFFFF. At this size a
    // float cannot show the subtraction, so the expected value is 1e30 itself.
    EXPECT_EQ(call(f_0034838c, 1e30f), 1e30f - float(0x7FFFFFFF) * 60.0f);
}

TEST_F(NumberFormatting, InsertCopiesGrowsByTheStringsRule) {
    GuestWString s(u"abc");
    EXPECT_EQ(wstring_capacity(s.w), 3u);
    // Positions are byte addresses of 16-bit units, so begin + 2 is the place before the second
    // character. They are read from s.w for each call, because growing moves the buffer.
    f_00348be4(s.addr(), s.w.begin + 2, 0, 'x', SP());
    EXPECT_EQ(s.text(), u"abc");
    f_00348be4(s.addr(), s.w.begin + 2, 2, '-', SP());  // beyond capacity 3: 8 units
    EXPECT_EQ(s.text(), u"a--bc");
    EXPECT_EQ(wstring_capacity(s.w), 8u);
    f_00348be4(s.addr(), s.w.end, 3, '!', SP());  // fits in place
    EXPECT_EQ(s.text(), u"a--bc!!!");
    EXPECT_EQ(wstring_capacity(s.w), 8u);
    // 8 + 10 = 18 is more than twice the capacity of 8, so the new capacity is exactly what is
    // needed. One unit more then fills it, and there doubling gives the larger value.
    f_00348be4(s.addr(), s.w.begin, 10, '0', SP());  // 18 units needed: 19 allocated
    EXPECT_EQ(s.text(), u"0000000000a--bc!!!");
    EXPECT_EQ(wstring_capacity(s.w), 18u);
    f_00348be4(s.addr(), s.w.end, 1, '?', SP());  // capacity 18 full: twice 18
    EXPECT_EQ(s.text(), u"0000000000a--bc!!!?");
    EXPECT_EQ(wstring_capacity(s.w), 36u);
}

class TextTemplates : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_environment(); }
    // Only position and length of the returned Placeholder may be used. Its format string has
    // already been given back here, which is why the text is handed out through spec.
    Placeholder find(const std::u16string& tmpl, u32 n, std::u16string* spec = nullptr) {
        GuestWString t(tmpl);
        Placeholder p{};
        f_00348a4c(gaddr(&p), t.addr(), n, 0, SP());
        if (spec) *spec = wstring_text(gaddr(&p.format));
        f_00048dc4(gaddr(&p.format), 0, 0, 0, SP());
        return p;
    }
};

TEST_F(TextTemplates, FindsPlaceholdersAndSpecifications) {
    struct Row {
        std::u16string tmpl;
        u32 n;
        s32 position, length;
        std::u16string spec;
    };
    // Positions count units from the start of the template and lengths include both braces: in the
    // first row {1} starts at 16 and is 3 long. Braces around something other than the number, as
    // in {} or {0x}, are passed over and the search goes on behind them.
    const Row rows[] = {
        {u"You have {0} of {1}", 1, 16, 3, u""},
        {u"You have {0} of {1}", 0, 9, 3, u""},
        {u"Score: {1:n}", 1, 7, 5, u"n"},
        {u"{} then {0:d3}", 0, 8, 6, u"d3"},
        {u"{0x} {0}", 0, 5, 3, u""},
        {u"{2:n4}", 2, 0, 6, u"n4"},
    };
    for (const Row& r : rows) {
        std::u16string spec;
        Placeholder p = find(r.tmpl, r.n, &spec);
        EXPECT_EQ(p.position, r.position) << narrow(r.tmpl);
        EXPECT_EQ(p.length, r.length) << narrow(r.tmpl);
        EXPECT_EQ(spec, r.spec) << narrow(r.tmpl);
    }
}

TEST_F(TextTemplates, MissingArgumentsAreNotFound) {
    // An index that does not occur, a brace that is not closed and an empty template all end in
    // the same answer, position -1.
    for (auto [tmpl, n] : {std::pair<std::u16string, u32>{u"You have {0} of {1}", 2},
                           {u"no braces", 0},
                           {u"open {0 only", 0},
                           {u"{1}", 0},
                           {u"", 0}}) {
        // The "?" shows that find() really set the specification to empty and did not leave it as
        // it was.
        std::u16string spec = u"?";
        EXPECT_EQ(find(tmpl, n, &spec).position, -1) << narrow(tmpl);
        EXPECT_EQ(spec, u"");
    }
}

TEST_F(TextTemplates, TextProviderPointer) {
    f_003481ec(0x1234, 0, 0, 0, SP());
    EXPECT_EQ(lo32(f_00348200(0, 0, 0, 0, SP())), 0x1234u);
    // Sets the shared pointer back to null, so that later tests do not find 0x1234, which is not a
    // real object.
    f_003481ec(0, 0, 0, 0, SP());
    EXPECT_EQ(lo32(f_00348200(0, 0, 0, 0, SP())), 0u);
}

}  // namespace
