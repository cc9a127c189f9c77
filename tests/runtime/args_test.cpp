// The argument reader and gformat through the formatting imports: arguments laid out the way an
// ARM caller lays them out (registers, then the guest main stack or a va_list), results checked
// against the host's own printf and against the engine's own rules.
#include "args.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host.h"
#include "protos.h"
#include "test_support.h"

namespace {

constexpr uint32_t JUNK = 0xEEEEEEEEu;  // fills every word the call should not read

// One variadic argument as the caller passes it: one word, or two (64-bit, double).
struct GArg {
    bool wide;
    uint64_t v;
};
GArg garg(int v) { return {false, uint32_t(v)}; }
GArg garg(unsigned v) { return {false, v}; }
GArg garg(long v) { return {false, uint32_t(v)}; }
GArg garg(unsigned long v) { return {false, uint32_t(v)}; }
GArg garg(long long v) { return {true, uint64_t(v)}; }
GArg garg(unsigned long long v) { return {true, v}; }
GArg garg(double v) { return {true, dbits(v)}; }
GArg garg(const char* v) { return {false, gaddr(v)}; }

// The arguments placed by the ARM procedure call standard: register words from `next_reg` on,
// 64-bit values in an even/odd pair; once one goes to the stack, all later ones do. Stack words
// start at `sp`; a 64-bit value takes the next 8-aligned address.
struct Call {
    uint32_t regs[4] = {JUNK, JUNK, JUNK, JUNK};
    uint32_t sp;

    Call(int next_reg, uint32_t stack, const std::vector<GArg>& args) : sp(stack) {
        for (uint32_t a = stack; a < stack + 512; a += 4) store32(a, JUNK);
        int r = next_reg;
        uint32_t at = stack;
        for (const GArg& g : args) {
            if (!g.wide) {
                if (r < 4) {
                    regs[r++] = uint32_t(g.v);
                } else {
                    store32(at, uint32_t(g.v));
                    at += 4;
                }
                continue;
            }
            if (r & 1) r++;
            if (r + 1 < 4) {
                regs[r] = lo32(g.v);
                regs[r + 1] = hi32(g.v);
                r += 2;
                continue;
            }
            r = 4;
            if (at & 7) at += 4;
            store32(at, lo32(g.v));
            store32(at + 4, hi32(g.v));
            at += 8;
        }
    }
};

struct Case {
    std::string fmt;
    std::vector<GArg> args;
    uint32_t cap;
    std::string want;
    int want_n;
};

// Called through a pointer: the formats are the test's data, not checked at compile time.
int (*const volatile host_snprintf)(char*, size_t, const char*, ...) = std::snprintf;

// A case whose expected text is what the host's printf makes of the same arguments.
template <class... A>
Case host_case(uint32_t cap, const char* fmt, A... args) {
    std::vector<char> buf(cap + 1, '\0');
    int n = host_snprintf(buf.data(), cap, fmt, args...);
    return {fmt, {garg(args)...}, cap, std::string(buf.data()), n};
}

template <class... A>
Case own_case(const char* want, int want_n, const char* fmt, A... args) {
    return {fmt, {garg(args)...}, 4096, want, want_n};
}

class GuestFormat : public ::testing::Test {
protected:
    static void SetUpTestSuite() { cvtest::load_standin(); }

    // Guest stack words well inside the guest main stack; `misalign` 4 makes sp only 4-aligned.
    static uint32_t stack(uint32_t misalign) { return ((g_sp0 - 0x4000) & ~7u) + misalign; }

    // The guest buffer: `cap` bytes of room followed by guard bytes that must stay untouched.
    struct Out {
        std::vector<char> mem = std::vector<char>(8192, '#');
        uint32_t addr() { return gaddr(mem.data()); }
        std::string text() { return std::string(mem.data()); }
        bool guard_intact(size_t from) {
            for (size_t i = from; i < mem.size(); i++)
                if (mem[i] != '#') return false;
            return true;
        }
    };

    static void check(const Case& c, const char* via, int n, Out& out, size_t written) {
        SCOPED_TRACE(std::string(via) + " of \"" + c.fmt + "\"");
        EXPECT_EQ(n, c.want_n);
        if (c.cap) {
            EXPECT_EQ(out.text(), c.want);
        }
        EXPECT_TRUE(out.guard_intact(written)) << "wrote past the room it was given";
    }

    static void run_all(const Case& c) {
        for (uint32_t misalign : {0u, 4u}) {
            SCOPED_TRACE(misalign ? "sp 4 mod 8" : "sp 8-aligned");
            {
                Out out;
                Call call(3, stack(misalign), c.args);
                int n = int(imp_snprintf(out.addr(), c.cap, gaddr(c.fmt.c_str()), call.regs[3], call.sp));
                check(c, "snprintf", n, out, c.cap);
            }
            {
                Out out;
                Call call(4, stack(misalign), c.args);
                int n = int(imp_vsnprintf(out.addr(), c.cap, gaddr(c.fmt.c_str()), call.sp, JUNK));
                check(c, "vsnprintf", n, out, c.cap);
            }
            if (c.cap > uint32_t(c.want_n)) {  // the unbounded forms only where the text fits
                Out out;
                Call call(2, stack(misalign), c.args);
                int n =
                    int(imp_sprintf(out.addr(), gaddr(c.fmt.c_str()), call.regs[2], call.regs[3], call.sp));
                check(c, "sprintf", n, out, c.want_n + 1);
                Out vout;
                Call vcall(4, stack(misalign), c.args);
                n = int(imp_vsprintf(vout.addr(), gaddr(c.fmt.c_str()), vcall.sp, JUNK, JUNK));
                check(c, "vsprintf", n, vout, c.want_n + 1);
            }
        }
    }
};

TEST_F(GuestFormat, MatchesHostPrintf) {
    const char* abc = "abcdef";
    const std::vector<Case> cases = {
        host_case(64, "plain text, no conversion"),
        host_case(64, ""),
        host_case(64, "%d|%i|%d|%d", 0, 42, -1, INT_MIN),
        host_case(64, "%u|%x|%X|%o", 4294967295u, 0xdeadbeefu, 0xabcu, 8u),
        host_case(64, "%5d|%-5d|%05d|%+d|% d|%.3d", 42, 42, 42, 42, 42, 7),
        host_case(64, "%#x|%#o|%#X|%-#8x|", 255u, 8u, 0u, 26u),
        host_case(64, "%*d|%-*d|%*s|", 6, 42, 6, 42, -5, "ab"),
        host_case(64, "%.*s|%.*s|%*.*f", 3, abc, -1, abc, 10, 3, 3.14159),
        host_case(64, "%lld|%llu|%llx|%lli", -1234567890123ll, ULLONG_MAX, 0x123456789abcdefull, LLONG_MIN),
        host_case(64, "%jd|%ju", (long long)-5, 1ull << 40),
        host_case(64, "%lu|%ld|%zu|%td", 4294967295ul, -7l, 7u, -3),
        host_case(64, "%d %lld %d", 1, 2ll << 40, 3),
        host_case(64, "%lld %lld %lld", 1ll, -2ll, 3ll << 33),
        host_case(64, "%d %d %lld", 1, 2, 99ll),
        host_case(64, "%f|%e|%g|%G|%a|%A", 1.5, 12345.678, 0.0001, 1e20, 1.0, -0.5),
        host_case(64, "%.10f|%E|%F|%-12.4e|%+08.2f", M_PI, 2.5e-300, 3.25, 6.02e23, -1.5),
        host_case(64, "%f %f", NAN, -INFINITY),
        host_case(64, "%d %f %d %f %lld", 1, 2.5, 3, 4.5, 5ll),
        host_case(64, "%c%c%c|%5c|%-3c|", 'a', 'b', 'c', 'x', 'y'),
        host_case(64, "%s|%10s|%-10s|%.2s|", "hello", "ab", "cd", "xyz"),
        host_case(64, "%%|100%%"),
        host_case(64, "%s=%d (%s) %08.3f %x", "key", -17, "v", 2.0, 48879u),
        // truncation, size 0, and room for the terminator only
        host_case(4, "abcdef"),
        host_case(0, "abcdef"),
        host_case(1, "abcdef"),
        host_case(5, "ab%sgh", "cdef"),
        host_case(3, "%d", 12345),
        host_case(7, "%5d%5d", 1, 2),
        host_case(9, "%lld|%f", -12345678901ll, 1.5),
        // the room's edge: one short of the text and its terminator, just enough, one more; a
        // conversion's text and a single character at the same edge
        host_case(6, "abcdef"),
        host_case(7, "abcdef"),
        host_case(8, "abcdef"),
        host_case(3, "a%s", "bc"),
        host_case(4, "a%s", "bc"),
        host_case(3, "ab%c", 'c'),
        host_case(4, "ab%c", 'c'),
    };
    for (const Case& c : cases) run_all(c);
}

TEST_F(GuestFormat, EngineRules) {
    std::string x1000(1000, 'x');
    const char* long_s = x1000.c_str();
    std::string flags60 = "%" + std::string(60, '0') + "d|%d";
    // The longest conversion rebuilt (47 characters with its "lld") and one flag more.
    std::string flags43 = "%" + std::string(43, '0') + "d|%d", flags44 = "%" + std::string(44, '0') + "d|%d";
    const std::vector<Case> cases = {
        // length letters only decide between 32 and 64 bits
        own_case("70000|300|4294967295", 20, "%hd|%hhd|%lu", 70000, 300, 4294967295u),
        own_case("-5|1099511627776", 16, "%jd|%lld", -5ll, 1ll << 40),
        own_case("12345|7|1.500000", 16, "%hx|%zd|%Lf", 0x12345, 7, 1.5),
        // null strings and pointers
        own_case("(null)|(nu|  (null)", 19, "%s|%.3s|%8s", (const char*)nullptr, (const char*)nullptr,
                 (const char*)nullptr),
        own_case("(nil)|0x1f|0x1f|(nil)", 21, "%p|%p|%-10p|%08p", 0u, 31u, 31u, 0u),
        // unknown conversions, lone and decorated percent signs, %n
        own_case("%q5", 3, "%q%d", 5),
        own_case("%|%|", 4, "%5%|%-08.3%|%"),
        own_case("abc", 3, "abc%"),
        own_case("abc", 3, "abc%-5.2"),
        own_case("ab7", 3, "a%nb%d", "do not touch", 7),
        // one conversion contributes at most 511 characters
        own_case(std::string(511, 'x').c_str(), 511, "%s", long_s),
        own_case((std::string(511, 'x') + std::string(511, 'x')).c_str(), 1022, "%s%s", long_s, long_s),
        own_case(std::string(511, ' ').c_str(), 511, "%600d", 1),
        own_case((std::string(511, ' ')).c_str(), 511, "%1000s", "z"),
        own_case(std::string(510, 'x').c_str(), 510, "%s", x1000.c_str() + 490),
        own_case(std::string(511, 'x').c_str(), 511, "%s", x1000.c_str() + 489),
        own_case(std::string(511, 'x').c_str(), 511, "%s", x1000.c_str() + 488),
        own_case((std::string(510, ' ') + "1").c_str(), 511, "%511d", 1),
        own_case(std::string(511, ' ').c_str(), 511, "%512d", 1),
        // a conversion too long to rebuild prints nothing but still takes its argument
        own_case("|2", 2, flags60.c_str(), 1, 2),
        own_case("1|2", 3, flags43.c_str(), 1, 2),
        own_case("|2", 2, flags44.c_str(), 1, 2),
    };
    for (const Case& c : cases) run_all(c);
}

// The placements the ARM convention gives, written out by hand.
TEST_F(GuestFormat, SixtyFourBitPlacement) {
    Out out;
    uint32_t sp = stack(0);
    uint64_t v = 0x0000012345678901ull;  // 1250999896321

    // sprintf: a lone 64-bit value takes r2:r3
    EXPECT_EQ(imp_sprintf(out.addr(), gaddr("%lld"), lo32(v), hi32(v), sp), 13u);
    EXPECT_EQ(out.text(), "1250999896321");

    // an int in r2, r3 skipped, the 64-bit value in the first 8-aligned slot at or above sp
    for (uint32_t s : {sp, sp + 4}) {
        uint32_t slot = (s + 7) & ~7u;
        store32(s, JUNK);
        store32(slot, lo32(v));
        store32(slot + 4, hi32(v));
        store32(slot + 8, 77);
        imp_sprintf(out.addr(), gaddr("%d %lld %d"), 5, JUNK, s);
        EXPECT_EQ(out.text(), "5 1250999896321 77") << "sp % 8 = " << s % 8;
    }

    // snprintf: a double skips r3 (odd) and comes from the stack
    store32(sp, lo32(dbits(2.5)));
    store32(sp + 4, hi32(dbits(2.5)));
    imp_snprintf(out.addr(), 64, gaddr("%.1f"), JUNK, sp);
    EXPECT_EQ(out.text(), "2.5");

    // vsnprintf over a va_list that is not 8-aligned: the double is at the next 8-aligned address
    uint32_t va = sp + 4;
    store32(va, JUNK);
    store32(va + 4, lo32(dbits(-0.25)));
    store32(va + 8, hi32(dbits(-0.25)));
    imp_vsnprintf(out.addr(), 64, gaddr("%.2f"), va, JUNK);
    EXPECT_EQ(out.text(), "-0.25");
    // and an int first, then a padding word, then the double
    store32(sp, 9);
    store32(sp + 4, JUNK);
    store32(sp + 8, lo32(dbits(0.5)));
    store32(sp + 12, hi32(dbits(0.5)));
    imp_vsnprintf(out.addr(), 64, gaddr("%d %.1f"), sp, JUNK);
    EXPECT_EQ(out.text(), "9 0.5");
}

TEST(ArgReader, RegistersThenStack) {
    alignas(8) uint32_t stack[6] = {10, 11, 12, 13, 14, 15};
    const uint32_t regs[4] = {0, 1, 2, 3};

    AR a{regs, 4, 1, stack};
    EXPECT_EQ(ar64(&a), pair64(2, 3));  // odd index raised to the pair r2:r3
    EXPECT_EQ(ar32(&a), 10u);

    AR b{regs, 4, 3, stack};
    EXPECT_EQ(ar64(&b), pair64(10, 11));  // no pair left: from the stack
    EXPECT_EQ(ar32(&b), 12u);             // and r3 is never used again
    EXPECT_EQ(b.ri, 4);

    AR c{regs, 4, 2, stack + 1};  // stack pointer 4 mod 8
    EXPECT_EQ(ar32(&c), 2u);
    EXPECT_EQ(ar32(&c), 3u);
    EXPECT_EQ(ar64(&c), pair64(12, 13));
    EXPECT_EQ(ar32(&c), 14u);

    AR va{nullptr, 0, 0, stack};
    EXPECT_EQ(ar32(&va), 10u);
    EXPECT_EQ(ar64(&va), pair64(12, 13));
}

TEST_F(GuestFormat, FprintfWritesAtMost4095Bytes) {
    cvtest::TempDir dir;
    // Texts one short of the limit, at it, one past it, and well past it.
    for (size_t length : {4094u, 4095u, 4096u, 5000u}) {
        SCOPED_TRACE(length);
        std::string path = dir.file("out.txt");
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::string text(length, 'q');
        uint32_t sp = stack(0);
        EXPECT_EQ(imp_fprintf(gaddr(f), gaddr(text.c_str()), 0, 0, sp), uint32_t(length));
        store32(sp, 9);
        EXPECT_EQ(imp_fprintf(gaddr(f), gaddr("|%d %s %d|"), 7, gaddr("ab"), sp), 8u);
        std::fclose(f);
        EXPECT_EQ(cvtest::read_text(path), std::string(std::min<size_t>(length, 4095), 'q') + "|7 ab 9|");
    }
}

TEST_F(GuestFormat, FprintfReportsAFailedWrite) {
    cvtest::TempDir dir;
    std::string path = dir.file("ro.txt");
    cvtest::write_bytes(path, {'x'});
    FILE* f = std::fopen(path.c_str(), "r");  // not open for writing
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(int32_t(imp_fprintf(gaddr(f), gaddr("hello %d"), 5, 0, stack(0))), -1);
    std::fclose(f);
    EXPECT_EQ(cvtest::read_text(path), "x");
}

}  // namespace
