// The printf engines: the 8-bit and UTF-16 engines of the system layer and the file layer's own
// UTF-16 engine, each run over a table of formats (checked against the host's snprintf and
// swprintf where the output is meant to match), their bounded entries and sinks, the digit
// generators, and %n, which only the program's own formats may use.
#include <cwchar>
#include <string>
#include <vector>

#include "../files_test_util.h"
#include "game/system/format/format_conversion.h"

using ftest::gsp;

namespace {

// An ARM-style argument list: 32-bit words, 64-bit values at 8-aligned positions.
struct Args {
    // The 8-alignment makes each even index an 8-aligned address, which ll() relies on when it
    // rounds n. Nothing compares n with 64, so a test has to stay within 64 words.
    alignas(8) u32 w[64] = {};
    u32 n = 0;
    Args& i(u32 v) {
        w[n++] = v;
        return *this;
    }
    // Rounds n up to an even index, then stores the low word before the high one. After one i(), n
    // goes from 1 to 2 and word 1 stays zero as padding; at n = 2 nothing is skipped.
    Args& ll(u64 v) {
        n = (n + 1) & ~1u;
        w[n++] = lo32(v);
        w[n++] = hi32(v);
        return *this;
    }
    Args& d(double x) { return ll(dbits(x)); }
    // Stores only the 32-bit address, so the text or buffer behind q has to live until the engine
    // has run.
    Args& p(const void* q) { return i(gaddr(q)); }
    // Points into this object. A temporary Args is fine as an engine argument, because it lives to
    // the end of the full expression that makes the call.
    u32 addr() const { return gaddr(w); }
};

// A sink that collects every piece (data, count, context = the collecting string).
std::u16string* g_collect = nullptr;
// Finds its string through g_collect, which run_wide sets before each engine call. n counts UTF-16
// units, not bytes, and goes back as the number of units taken.
uint64_t collect_units(u32 data, u32 n, u32, u32, u32) {
    g_collect->append(ptr<char16_t>(data), n);
    return ret(n);
}
u32 collecting_sink() { return ktest::stub_of("test_collect_units", collect_units); }

// Runs a UTF-16 engine (f_00291350 or f_0026f658) through the collecting sink.
std::u16string run_wide(fn_t engine, const char16_t* format, const Args& a, s32* result = nullptr) {
    std::u16string out;
    // The global now points at a local string, so the sink may run only during the engine call
    // below; the next run_wide points it at a new one.
    g_collect = &out;
    // The second argument is 0 because the sink reads the global and has no use for a context.
    const s32 r = s32(lo32(engine(collecting_sink(), 0, gaddr(format), a.addr(), gsp())));
    EXPECT_EQ(r, s32(out.size())) << "the result counts every unit passed to the sink";
    if (result) *result = r;
    return out;
}

// The 8-bit engine through its bounded entry.
std::string run_bytes(const char* format, const Args& a, u32 cap = 2048) {
    // The buffer starts full of 'Z', so it holds no zero until the engine writes its terminator.
    std::vector<char> buf(cap, 'Z');
    const s32 r = s32(lo32(f_002912d8(gaddr(buf.data()), cap, gaddr(format), a.addr(), gsp())));
    std::string out(buf.data());
    // The bounded entry answers the full length even when it cuts the text, so this check holds
    // only for output that fits in cap. Tests of cut output call f_002912d8 directly.
    EXPECT_EQ(r, s32(out.size())) << format;
    return out;
}

// Widens each byte to one unit without decoding: C3 A9 would become two units, not one. Going
// through unsigned char keeps bytes from 0x80 up from being sign-extended.
std::u16string u16(const std::string& s) {
    std::u16string out;
    for (unsigned char c : s) out += char16_t(c);
    return out;
}
std::u16string from_wide(const wchar_t* s) {
    std::u16string out;
    for (; *s; s++) out += char16_t(*s);
    return out;
}
// A UTF-16 copy of an ASCII format, kept alive for the whole test.
const char16_t* wide_literal(const char* s) {
    // The vector holds pointers, so growing it moves no string and the addresses handed out
    // earlier stay valid. The copies are never freed.
    static std::vector<std::u16string*> kept;
    kept.push_back(new std::u16string(u16(s)));
    return kept.back()->c_str();
}

// ---- cases whose output the host's printf family gives too ----

struct IntCase {
    const char* format;
    s32 value;
};
// Chosen for rules that interact: "%08.3d" of 5 gives "     005", since a precision switches zero
// padding off; "%.0d" of 0 prints no digit; "%hhd" of 300 keeps the low byte, 44; "%hd" of 70000
// gives 4464. The smallest int is written as a difference because 2147483648 does not fit an int
// literal.
const IntCase kIntCases[] = {
    {"%d", 0},       {"%d", -2147483647 - 1},
    {"%5d", -42},    {"%05d", -42},
    {"%-5d|", -42},  {"%+d", 5},
    {"% d", 5},      {"%+ d", 5},
    {"%08.3d", 5},   {"%.0d|", 0},
    {"%.0d", -3},    {"%x", -1},
    {"%X", 255},     {"%#x", 255},
    {"%#o", 8},      {"%#o", 0},
    {"%o", 511},     {"%u", -1},
    {"%10.4x|", 77}, {"%-#8X|", 3054},
    {"%hhd", 300},   {"%hd", 70000},
    {"%hu", 70000},  {"%c", 'A'},
    {"[%3c]", 'z'},  {"%-3c|", 'q'},
    {"%.3d", -7},    {"%+.3d", 7},
    {"%#.3o", 8},
};

struct DoubleCase {
    const char* format;
    double value;
};
// No value lies on a rounding tie, and the %g values are ones for which the 8-bit and UTF-16
// engines print the same text. The inputs where an engine goes its own way, such as 0.5 under
// "%.0f" or 123.4567891 under "%g", are in the tests of the engines' own rules.
const DoubleCase kDoubleCases[] = {
    {"%f", 1.5},           {"%.0f", 1.7},         {"%.0f", 1.2},   {"%.2f", -2.25}, {"%10.2f", 3.14159},
    {"%-10.2f|", 3.14159}, {"%010.2f", -3.14159}, {"%+f", 1.0},    {"% f", 1.0},    {"%#.0f", 3.0},
    {"%e", 12.5},          {"%e", 0.0},           {"%e", 1e-5},    {"%.1e", 9.96},  {"%E", 1234.5678},
    {"%.3e", -0.000123},   {"%f", 1234.5678},     {"%.1f", 0.07},  {"%.1f", -0.01}, {"%g", 0.0},
    {"%g", 100000.0},      {"%g", 1e-5},          {"%g", 0.0001},  {"%G", 1e20},    {"%12.4e|", 6.02e23},
    {"%f", 1e15},          {"%.3f", 1e-7},        {"%+.1e", -5.0}, {"%.0e", 7.0},
};

TEST(PrintfEngines, IntegersMatchTheHostPrintf) {
    ktest::ensure_loaded();
    for (const IntCase& c : kIntCases) {
        char host[256];
        std::snprintf(host, sizeof host, c.format, c.value);
        // The argument goes in as a full 32-bit word, so it is the engine that has to narrow it
        // for %hd and %hhd.
        EXPECT_EQ(run_bytes(c.format, Args().i(u32(c.value))), host) << c.format;

        wchar_t whost[256];
        // The formats are ASCII, so building the wide string from a char range gives one wchar_t
        // per character.
        std::wstring wformat(c.format, c.format + std::strlen(c.format));
        std::swprintf(whost, 256, wformat.c_str(), c.value);
        const char16_t* f = wide_literal(c.format);
        EXPECT_EQ(run_wide(f_00291350, f, Args().i(u32(c.value))), from_wide(whost)) << c.format;
        EXPECT_EQ(run_wide(f_0026f658, f, Args().i(u32(c.value))), from_wide(whost)) << c.format;
    }
}

TEST(PrintfEngines, FloatingMatchesTheHostPrintf) {
    ktest::ensure_loaded();
    for (const DoubleCase& c : kDoubleCases) {
        char host[256];
        std::snprintf(host, sizeof host, c.format, c.value);
        EXPECT_EQ(run_bytes(c.format, Args().d(c.value)), host) << c.format << " " << c.value;
        wchar_t whost[256];
        std::wstring wformat(c.format, c.format + std::strlen(c.format));
        std::swprintf(whost, 256, wformat.c_str(), c.value);
        // Only the system layer's UTF-16 engine is compared here; the file layer's engine has its
        // own floating-point rows in FileLayerEngineDifferences.
        EXPECT_EQ(run_wide(f_00291350, wide_literal(c.format), Args().d(c.value)), from_wide(whost))
            << c.format << " " << c.value;
    }
}

TEST(PrintfEngines, SixtyFourBitValuesComeFromEightAlignedWords) {
    ktest::ensure_loaded();
    // One word first, so the 64-bit value skips the odd word.
    Args a;
    // The words are 7, padding, 9ABCDEF0, 12345678, 9. An engine that did not skip word 1 would
    // build the 64-bit value from words 1 and 2 and then print 0x12345678 where the 9 belongs.
    a.i(7).ll(0x123456789ABCDEF0ull).i(9);
    char host[128];
    std::snprintf(host, sizeof host, "%d %lld %d", 7, 0x123456789ABCDEF0ll, 9);
    EXPECT_EQ(run_bytes("%d %lld %d", a), host);
    EXPECT_EQ(run_bytes("%d %I64d %d", a), host);
    EXPECT_EQ(run_wide(f_00291350, u"%d %lld %d", a), u16(host));
    // This engine takes %qd as a 64-bit conversion, whereas f_0026f658 prints the same text back
    // unchanged.
    EXPECT_EQ(run_wide(f_00291350, u"%d %qd %d", a), u16(host));
    EXPECT_EQ(run_bytes("%llx", Args().ll(~0ull)), "ffffffffffffffff");
    EXPECT_EQ(run_wide(f_00291350, u"%lld", Args().ll(u64(-5))), u"-5");
}

// ---- the engines' own rules ----

TEST(PrintfEngines, OwnRulesOfTheSystemEngines) {
    ktest::ensure_loaded();
    static const char16_t wide_text[] = u"abc\u00e9";
    static const char narrow_text[] = "xy\xC3\xA9";
    // C3 announces a two-byte sequence, but '(' is no continuation byte, so decoding has to fail
    // after the 'a'.
    static const char bad_utf8[] = "a\xC3(";
    struct Row {
        const char* format;
        Args args;
        std::string narrow;   // 8-bit engine
        // Left empty where the row passes narrow text to %s: the UTF-16 engine would read those
        // bytes as UTF-16 units, so the loop below skips it for such rows.
        std::u16string wide;  // UTF-16 engine
    } rows[] = {
        {"%b|%#b", Args().i(5).i(5), "101|0b101", u"101|0b101"},
        {"%#x", Args().i(0), "0x0", u"0x0"},
        {"%05s|", Args().p(narrow_text), " xy\xC3\xA9|", u""},  // '0' fills strings with blanks
        {"%.3s", Args().p(narrow_text), "xy\xC3", u""},
        {"%s", Args().i(0), "(null)", u"(null)"},
        {"%2000d|%k|%.2000f", Args().i(1).d(1.0), "%2000d|%k|%.2000f", u"%2000d|%k|%.2000f"},
        {"%I7d", Args().i(1), "%I7d", u"%I7d"},
        {"%p", Args().i(0xBEEF), "beef", u"beef"},
        {"%*d|%-*d|", Args().i(4).i(1).i(-3).i(2), "   1|2  |", u"   1|2  |"},
        {"%.*s", Args().i(2).p(narrow_text), "xy", u""},
        {"abc%", Args(), "abc%", u"abc%"},  // a lone '%' at the end ends the text
        {"abc%5", Args(), "abc%5", u"abc%5"},
        {"%5.", Args(), "%5.", u"%5."},
        {"%5%|", Args(), "    %|", u"    %|"},
        {"%.2f", Args().d(-0.001), "0.00", u"0.00"},  // no sign on a value that rounds to zeros
        {"%.1f|%.0f", Args().d(0.7).d(0.5), "0.7|1", u"0.7|1"},
        // A width and a precision of at most 1024: at the most, and one past it.
        {"%1024d|", Args().i(1), std::string(1023, ' ') + "1|", std::u16string(1023, u' ') + u"1|"},
        {"%1025d|", Args().i(1), "%1025d|", u"%1025d|"},
        {"%.1024f|", Args().d(1.0), "1." + std::string(1024, '0') + "|",
         u"1." + std::u16string(1024, u'0') + u"|"},
        {"%.1025f|", Args().d(1.0), "%.1025f|", u"%.1025f|"},
    };
    for (Row& r : rows) {
        EXPECT_EQ(run_bytes(r.format, r.args), r.narrow) << r.format;
        if (!r.wide.empty())
            EXPECT_EQ(run_wide(f_00291350, wide_literal(r.format), r.args), r.wide) << r.format;
    }
    // Strings and characters: %s is narrow in the 8-bit engine and wide in the UTF-16 one.
    EXPECT_EQ(run_bytes("%ls", Args().p(wide_text)), "abc\xC3\xA9");
    // The precision stops %ls after two characters, before the é is reached.
    EXPECT_EQ(run_bytes("%S|%.2ls", Args().p(wide_text).p(wide_text)), "abc\xC3\xA9|ab");
    // %S and %hs decode UTF-8 here, so the bytes C3 A9 come out as the single unit 00E9.
    EXPECT_EQ(run_wide(f_00291350, u"%s|%S|%hs", Args().p(wide_text).p(narrow_text).p(narrow_text)),
              u"abc\u00e9|xy\u00e9|xy\u00e9");
    // %c and %C keep only the low byte, so 0x20AC becomes 00AC; %lc keeps the whole unit.
    EXPECT_EQ(run_wide(f_00291350, u"%c|%C|%lc|%hc", Args().i(0x20AC).i(0x20AC).i(0x20AC).i(0x41)),
              u"\u00ac|\u00ac|\u20ac|A");
    EXPECT_EQ(run_wide(f_00291350, u"%.2s|%5s|", Args().p(wide_text).p(u"ab")), u"ab|   ab|");
    // Malformed UTF-8 behind %S prints the conversion itself.
    EXPECT_EQ(run_wide(f_00291350, u"<%S>", Args().p(bad_utf8)), u"<%S>");
    // The UTF-16 engine's general form shows P significant digits.
    EXPECT_EQ(run_bytes("%g", Args().d(123.4567891)), "123.456789");
    // The same value gives nine digits in the 8-bit engine, six of them after the point, and six
    // digits in all here.
    EXPECT_EQ(run_wide(f_00291350, u"%g", Args().d(123.4567891)), u"123.457");
    // The two patterns differ only in the top bit, which the 8-bit engine shows as a minus sign.
    // Building them from bits fixes that sign, which a computed NaN would leave to the host.
    const double nan = asd(0x7FF8000000000000ull), negative_nan = asd(0xFFF8000000000000ull);
    EXPECT_EQ(run_bytes("%E|%e|%f|%F", Args().d(1.0 / 0.0).d(-1.0 / 0.0).d(nan).d(negative_nan)),
              "INF|-inf|nan|-NAN");
    EXPECT_EQ(run_wide(f_00291350, u"%5f|%e", Args().d(1.0 / 0.0).d(-1.0 / 0.0)), u"  inf|-inf");
    // 16 generated digits, then zeros.
    EXPECT_EQ(run_bytes("%.20f", Args().d(0.1)).substr(0, 2), "0.");
    // "0." and 16 digits take up 18 characters, so index 18 is the first of the four filled-in
    // zeros.
    EXPECT_EQ(run_bytes("%.20f", Args().d(0.1)).substr(18), "0000");
}

TEST(PrintfEngines, FileLayerEngineDifferences) {
    ktest::ensure_loaded();
    // One é in UTF-8. The rows expect two units from it, C3 and A9, because this engine's %S and
    // %hs widen bytes without decoding them.
    static const char bytes[] = "\xC3\xA9";
    struct Row {
        const char16_t* format;
        Args args;
        std::u16string out;
    } rows[] = {
        {u"%qd", Args().i(5), u"%qd"},
        {u"%S|%hs", Args().p(bytes).p(bytes), u"\u00c3\u00a9|\u00c3\u00a9"},
        {u"%S", Args().i(0), u"(null)"},
        {u"%.1f", Args().d(9.96), u"10.0"},
        {u"%.2f", Args().d(99.999), u"100.00"},
        {u"%.1e", Args().d(999.9), u"1.0e+03"},
        {u"%.1e", Args().d(9.99), u"1.0e+01"},
        {u"%.1f", Args().d(-0.01), u"0.0"},
        {u"%.0f", Args().d(-0.04), u"-0"},
        {u"%.1f", Args().d(0.96), u"1.0"},
        {u"%g", Args().d(123.4567891), u"123.457"},
        {u"%lld|%s", Args().ll(u64(-12)).p(u"w"), u"-12|w"},
    };
    for (Row& r : rows) EXPECT_EQ(run_wide(f_0026f658, r.format, r.args), r.out);
    // No limit of 16 fraction digits: all 20 come from the repeated multiplication, where the
    // system engines fill in zeros after 16.
    const std::u16string third = run_wide(f_0026f658, u"%.20f", Args().d(1.0 / 3));
    // "0." and 20 digits make 22. The assertion stops the test here on a shorter result, for which
    // substr(18) could throw.
    ASSERT_EQ(third.size(), 22u);
    EXPECT_NE(third.substr(18), u"0000");
    EXPECT_EQ(run_wide(f_00291350, u"%.20f", Args().d(1.0 / 3)).substr(18), u"0000");
}

TEST(PrintfEngines, CountsAreStoredOnlyForTheProgramsOwnFormats) {
    ktest::ensure_loaded();
    // The pattern shows how many bytes %n stored, and the second word is there for the 64-bit
    // form. The 8-alignment suits that 64-bit store.
    alignas(8) u32 store[2] = {0xAAAAAAAA, 0xAAAAAAAA};
    auto reset = [&] { store[0] = store[1] = 0xAAAAAAAA; };
    run_bytes("abc%n", Args().p(store));
    EXPECT_EQ(store[0], 3u);
    reset();
    // Storing 3 in the lowest byte turns AAAAAAAA into AAAAAA03; any wider store would clear more
    // of the pattern.
    run_bytes("abc%hhn", Args().p(store));
    EXPECT_EQ(store[0], 0xAAAAAA03u) << "one byte";
    reset();
    // The format is passed as a literal and not through wide_literal, whose copies are made at run
    // time and would count as data, so nothing would be stored.
    run_wide(f_00291350, u"abc%hhn", Args().p(store));
    EXPECT_EQ(store[0], 0xAAAA0003u) << "two bytes";
    reset();
    run_wide(f_0026f658, u"abc%hhn", Args().p(store));
    EXPECT_EQ(store[0], 0xAAAA0003u);
    reset();
    run_wide(f_00291350, u"abc%lln", Args().p(store));
    EXPECT_EQ(store[0], 3u);
    // The high word has to be cleared as well, which shows that %lln stores all 64 bits.
    EXPECT_EQ(store[1], 0u);

    // The same formats built at run time (data) write nothing, and the arguments after %n stay
    // in step.
    reset();
    // Joining two strings at run time puts the format outside the program's literals. The text is
    // ordinary; only the place where it is stored differs from the formats above.
    std::string data_format = std::string("abc%n") + "%d";
    // If %n were skipped without taking its argument, %d would print the address of store instead
    // of 42.
    EXPECT_EQ(run_bytes(data_format.c_str(), Args().p(store).i(42)), "abc42");
    EXPECT_EQ(store[0], 0xAAAAAAAAu);
    std::u16string wide_data = std::u16string(u"abc%n") + u"%d";
    EXPECT_EQ(run_wide(f_00291350, wide_data.c_str(), Args().p(store).i(42)), u"abc42");
    EXPECT_EQ(run_wide(f_0026f658, wide_data.c_str(), Args().p(store).i(42)), u"abc42");
    EXPECT_EQ(store[0], 0xAAAAAAAAu);
}

TEST(PrintfEngines, BoundedEntriesNeverWritePastTheirSize) {
    ktest::ensure_loaded();
    static const char euro_text[] = "ab\xE2\x82\xAC";
    char buf[8];
    std::memset(buf, 'Z', sizeof buf);
    // Size 4 leaves room for three bytes and the terminator. After "ab" only one byte of the
    // three-byte euro sign would fit, so the terminator goes to index 2 and index 3 keeps its 'Z'.
    // The answer is still the full 5.
    EXPECT_EQ(lo32(f_002912d8(gaddr(buf), 4, gaddr("%s"), Args().p(euro_text).addr(), gsp())), 5u);
    EXPECT_STREQ(buf, "ab") << "cut before the whole euro sign";
    EXPECT_EQ(buf[3], 'Z');
    // A null buffer with size 0 only measures, so a caller can learn the length before allocating.
    EXPECT_EQ(lo32(f_002912d8(0, 0, gaddr("%s"), Args().p(euro_text).addr(), gsp())), 5u);
    EXPECT_EQ(lo32(f_002912d8(gaddr(buf), 0, gaddr("xyz"), Args().addr(), gsp())), 3u);
    // Writing "xyz" in full would put the terminator at index 3, which is why that byte is
    // checked.
    EXPECT_EQ(buf[3], 'Z') << "size 0 writes nothing";

    char16_t wbuf[8];
    std::fill(wbuf, wbuf + 8, u'Z');
    // The size counts units, not bytes: three letters and a terminator fill indices 0 to 3, and
    // index 4 has to stay as it was.
    EXPECT_EQ(lo32(f_00291c00(gaddr(wbuf), 4, gaddr(u"abcdef"), Args().addr(), gsp())), 6u);
    EXPECT_EQ(std::u16string(wbuf), u"abc");
    EXPECT_EQ(wbuf[4], u'Z');
    EXPECT_EQ(lo32(f_002316e0(0, 0, gaddr(u"%d"), Args().i(12345).addr(), gsp())), 5u);
    EXPECT_EQ(lo32(f_002316e0(gaddr(wbuf), 8, gaddr(u"%d"), Args().i(12345).addr(), gsp())), 5u);
    EXPECT_EQ(std::u16string(wbuf), u"12345");
    std::fill(wbuf, wbuf + 8, u'Z');
    EXPECT_EQ(lo32(f_00291c00(gaddr(wbuf), 0, gaddr(u"abc"), Args().addr(), gsp())), 3u);
    EXPECT_EQ(wbuf[0], u'Z');
}

TEST(PrintfEngines, FieldBuildersWriteBackwardsFromTheFieldEnd) {
    ktest::ensure_loaded();
    FormatConversion s{1, 1, 0, {}, 6, 3, 0, 'd', '.'};
    char16_t field[16];
    // One past the last unit. The terminator goes to field[15] and the digits are placed in front
    // of it, so "-042" takes indices 11 to 14 and the builder answers the address of index 11.
    const u32 end = gaddr(field + 16);
    for (fn_t build : {f_0028c1e0, f_0026de44}) {
        // The precision of 3 pads 42 to "042" before the sign is put in front.
        const u32 first = lo32(build(gaddr(&s), u32(-42), end, 0, gsp()));
        EXPECT_EQ(std::u16string(ptr<char16_t>(first)), u"-042");
        EXPECT_EQ(field[15], 0);
    }
    s.conversion = 'x';
    for (fn_t build : {f_0028c510, f_0026e174}) {
        // The 64-bit value is split into its low word 89ABCDEF and high word 1, with an unused
        // word before them so that the pair starts at an even argument position. The field end
        // then goes on the stack. Nine digits exceed the precision of 3, which is only a minimum.
        const u32 first = lo32(build(gaddr(&s), 0, 0x89ABCDEF, 0x1, StackArgs(gsp(), {end}).sp));
        EXPECT_EQ(std::u16string(ptr<char16_t>(first)), u"189abcdef");
    }
    // The floating builders decline precisions above 1032.
    s.conversion = 'f';
    s.precision = 1033;
    // The field has just 16 units, so the builder has to answer 0 before it writes any digit.
    EXPECT_EQ(lo32(f_0028e18c(gaddr(&s), 0, 0, 0, StackArgs(gsp(), {end}).sp)), 0u);
}

TEST(PrintfEngines, DigitGenerators) {
    ktest::ensure_loaded();
    struct Row {
        fn_t generator;
        double value;
        // Fraction digits for f_0028d860 and f_0026ef98, significant digits for f_0028de68 and
        // f_0026f5c8: 1.5 with 3 gives "1500", while 0.00123 with 3 gives "123".
        s32 n;
        const char16_t* digits;
        // Where the point stands, counted from the first digit: "123" with -2 is 0.00123. Rounding
        // can move it, as when 9.96 to two digits becomes "10" with 2, and not 1.
        s32 decpt;
        u32 sign;
    } rows[] = {
        {f_0028d860, 1.5, 3, u"1500", 1, 0},     {f_0028d860, 0.07, 1, u"1", 0, 0},
        {f_0028de68, 0.00123, 3, u"123", -2, 0}, {f_0028de68, 9.96, 2, u"10", 2, 0},
        {f_0026ef98, 0.25, 2, u"025", 1, 0},     {f_0026ef98, 99.999, 2, u"10000", 3, 0},
        {f_0026ef98, -0.01, 1, u"00", 1, 0},     {f_0026ef98, -0.04, 0, u"0", 1, 1},
        {f_0026f5c8, 999.9, 2, u"10", 4, 0},     {f_0026f5c8, -12.5, 3, u"125", 2, 1},
    };
    for (const Row& r : rows) {
        char16_t out[400];
        // The position and the sign start at 99, a value no row expects, so an output that the
        // generator leaves alone fails the comparison.
        s32 decpt = 99;
        u32 sign = 99;
        const u64 b = dbits(r.value);
        r.generator(lo32(b), hi32(b), u32(r.n), gaddr(&decpt),
                    StackArgs(gsp(), {gaddr(&sign), gaddr(out)}).sp);
        EXPECT_EQ(std::u16string(out), r.digits) << r.value << " " << r.n;
        EXPECT_EQ(decpt, r.decpt) << r.value;
        EXPECT_EQ(sign, r.sign) << r.value;
    }
    // The file layer's generators accept null outputs for the position and the sign.
    char digits[64];
    const u64 b = dbits(2.5);
    // These two write 8-bit digits. One fraction digit here and two significant digits in the next
    // call both turn 2.5 into "25".
    f_0026ead0(lo32(b), hi32(b), 1, 0, StackArgs(gsp(), {0, gaddr(digits)}).sp);
    EXPECT_STREQ(digits, "25");
    f_0026f028(lo32(b), hi32(b), 2, 0, StackArgs(gsp(), {0, gaddr(digits)}).sp);
    EXPECT_STREQ(digits, "25");
}

}  // namespace
