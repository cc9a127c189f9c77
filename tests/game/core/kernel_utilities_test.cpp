// The kernel unit's utilities: byte-string interning, the random generator, the plain UTF-16
// string and byte operations, the kernel's text operations and shared handles.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include "counted_handles.h"
#include "game/core/heap.h"
#include "game/shell/jni_entry.h"
#include "game/system/text/string_types.h"
#include "jvm/jni.h"
#include "kernel_test_util.h"
#include "refusing_heap.h"

using ktest::FakeObject;

namespace {

// Shared ground for the tests below: kernel functions take up to four word arguments and a stack
// pointer, so host objects are passed by gaddr and results are read back through ref and ptr. The
// interning table belongs to the process and not to the fixture, so a test may find names that
// earlier ones left. Tests that count names therefore compare with a starting value, clear the
// table first, or run only as the first in their process.
class KernelUtilities : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        // Skipped once an allocator exists, so later tests in the same process go on using the one
        // that earlier blocks came from.
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        // Calls are looked up by object address, so without this a new fake at a reused address
        // could inherit the calls of an older one.
        ktest::clear_calls();
    }
    static u32 sp() { return ktest::gsp(); }
    static u32 intern(const char* t) { return lo32(f_00357de4(gaddr(t), 0, 0, 0, sp())); }
    // The interning table's words (bucket array, bucket count, element count, ...).
    static u32 table_word(u32 k) { return ref<u32>(lo32(f_00357a58(0, 0, 0, 0, sp())) + 4 * k); }
};

// ---- interning ----

// The table as the process first makes it: made once, never made anew.
TEST_F(KernelUtilities, EqualTextsInternToOnePointerWithTheirLength) {
    // The expectations of one bucket and one element hold only before anything else in the process
    // has interned a name; otherwise the test returns without checking anything.
    if (!cvtest::first_in_process()) return;
    const u32 table = lo32(f_00357a58(0, 0, 0, 0, sp()));
    EXPECT_EQ(table_word(2), 1u) << "a new table has the one static bucket";
    // Read before the first insertion, because growth replaces the bucket array and its old
    // address could no longer be found through the table.
    const u32 static_bucket = table_word(1);
    // Two arrays are sure to have different addresses, which two equal literals are not, so one
    // shared result must come from comparing the characters.
    char a[] = "position", b[] = "position";
    const u32 p = intern(a);
    EXPECT_EQ(intern(b), p);
    EXPECT_NE(p, gaddr(a)) << "a copy is interned";
    EXPECT_STREQ(ptr<char>(p), "position");
    EXPECT_EQ(ref<u32>(p - 4), 9u) << "length + 1 before the text";
    EXPECT_EQ(table_word(3), 1u);
    EXPECT_GT(table_word(2), 1u) << "the first insertion grows the table";
    EXPECT_EQ(ref<u32>(static_bucket), 0u);
    EXPECT_EQ(ref<u32>(static_bucket + 4), 0xFFFFFFFFu) << "the static bucket is kept as it was";
    (void)table;
}

TEST_F(KernelUtilities, TextsDifferingOnlyAfterTheirEndAreOneName) {
    f_00357a58(0, 0, 0, 0, sp());
    // Both arrays read as "ab" up to their first zero; the 'c' and 'd' behind it must take no part
    // in the hash or the comparison. A trailing space does count, as the next check shows.
    const char a[] = {'a', 'b', 0, 'c', 0}, b[] = {'a', 'b', 0, 'd', 0};
    EXPECT_EQ(intern(a), intern(b));
    EXPECT_NE(intern("ab"), intern("ab "));
    const u32 empty = intern("");
    EXPECT_EQ(intern(""), empty);
    u32 found[2];
    // The lookup takes the address of a word that holds the text's address, not the text's address
    // itself.
    const u32 text = empty;
    f_00357878(gaddr(found), lo32(f_00357a58(0, 0, 0, 0, sp())), gaddr(&text), 0, sp());
    // The second word found is the address of a bucket. With no characters to mix in, the hash
    // stays at its starting value, and the remainder picks a 4-byte entry: in a table of 8 buckets
    // it would be 5, so byte 20 of the array.
    EXPECT_EQ(found[1], table_word(1) + 4 * (0x811C9DC5u % table_word(2)))
        << "the empty text hashes to the basis";
}

TEST_F(KernelUtilities, ClearForgetsEveryNameButKeepsTheBuckets) {
    f_00357a58(0, 0, 0, 0, sp());
    const u32 p = intern("scene");
    // Enough names to be sure that the table has left its single starting bucket, so keeping the
    // bucket count can be told apart from going back to the initial table.
    for (int i = 0; i < 50; i++) intern(("node" + std::to_string(i)).c_str());
    const u32 buckets = table_word(2);
    f_00357958(0, 0, 0, 0, sp());
    EXPECT_EQ(table_word(3), 0u);
    EXPECT_EQ(table_word(2), buckets);
    // Starts at zero, so a non-zero value proves that the call stored an address. Interning after
    // the clear also shows that the emptied buckets still accept names.
    u32 dest = 0;
    f_00357ee8(gaddr(&dest), gaddr("scene"), 0, 0, sp());
    EXPECT_NE(dest, 0u);
    EXPECT_STREQ(ptr<char>(dest), "scene");
    (void)p;
}

TEST_F(KernelUtilities, ThreadsInterningTheSameTextsGetTheSamePointers) {
    f_00357a58(0, 0, 0, 0, sp());
    // Names from earlier tests may already be in the table, so the final count is checked against
    // this value and not against 300 alone.
    const u32 before = table_word(3);
    std::vector<std::string> texts;
    for (int i = 0; i < 300; i++) texts.push_back("shared/name/" + std::to_string(i));
    // The outer vector has its full size before the threads start and each thread appends only to
    // its own element, so the test's own data needs no lock.
    std::vector<std::vector<u32>> got(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            // Taken on the new thread, not captured from the test's thread, so that the calls do
            // not share one stack.
            const u32 tsp = ktest::gsp();
            for (int i = 0; i < 300; i++) {
                // Thread t walks the texts in steps of t + 1, so the threads meet the same names
                // in different orders. For t = 1, i = 151 gives 302 % 300 = 2, a text it already
                // interned at i = 1. Thread 0 alone visits all 300, which is why the final count
                // can be exact.
                const std::string& s = texts[(i * (t + 1)) % 300];
                got[t].push_back(lo32(f_00357de4(gaddr(s.c_str()), 0, 0, 0, tsp)));
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; t++)
        for (int i = 0; i < 300; i++) {
            // The same index formula as in the thread, so entry i is compared with the text it was
            // made from. Interning again adds no node and leaves the count below unaffected.
            const std::string& s = texts[(i * (t + 1)) % 300];
            EXPECT_EQ(got[t][i], intern(s.c_str())) << s;
        }
    EXPECT_EQ(table_word(3), before + 300) << "one node per distinct text";
}

// ---- random generator ----

TEST_F(KernelUtilities, RandomNextAddsWithCarriesAndIncrements) {
    // Word 5 is added to word 4, and each sum goes with its carry into the word before it, down to
    // word 0; then word 5 is incremented, with its carry rippling the same way. In the third row
    // 0xFFFFFFFF + 1 leaves 0 and a carry, 5 + 0 + 1 makes 6, and that 6 passes on to words 2, 1
    // and 0. The result is word 0 after the increment, as the last row shows with 0.
    struct {
        u32 before[6];
        u32 after[6];
        u32 result;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}, 0},
        {{0, 0, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 2}, 1},
        // s4 wraps in the addition and carries into s3
        {{0, 0, 0, 5, 0xFFFFFFFF, 1}, {6, 6, 6, 6, 0, 2}, 6},
        // the sums leave every word at 0xFFFFFFFF: the increment ripples through all six
        {{0, 0, 0, 0, 0, 0xFFFFFFFF}, {0, 0, 0, 0, 0, 0}, 0},
    };
    for (auto& c : cases) {
        u32 g[6];
        std::memcpy(g, c.before, sizeof g);
        EXPECT_EQ(lo32(f_00307600(gaddr(g), 0, 0, 0, sp())), c.result);
        for (int i = 0; i < 6; i++) EXPECT_EQ(g[i], c.after[i]) << "word " << i;
    }
}

TEST_F(KernelUtilities, SeededGeneratorsRepeatTheirSequence) {
    // Neither array is initialised, so the seeding call has to write every word the generator
    // reads; leftover stack contents would make the two sequences differ.
    u32 a[6], b[6];
    f_003076c4(gaddr(a), 0, 0, 0, sp());
    f_003076c4(gaddr(b), 0, 0, 0, sp());
    std::set<u32> seen;
    for (int i = 0; i < 100; i++) {
        const u32 x = lo32(f_003074f8(gaddr(a), 0, 0, 0, sp()));
        EXPECT_EQ(x, lo32(f_003074f8(gaddr(b), 0, 0, 0, sp())));
        seen.insert(x);
    }
    // Leaves room for a few chance repeats among the 100 values while still catching a generator
    // that is stuck or runs in a short cycle.
    EXPECT_GT(seen.size(), 90u);
}

// ---- plain UTF-16 strings and bytes ----

struct Plain {
    PlainWString s{};
    explicit Plain(const std::u16string& t) {
        f_0028a940(gaddr(&s), gaddr(t.data()), gaddr(t.data() + t.size()), 0, ktest::gsp());
    }
    // The fields are byte addresses of 16-bit units, so the difference is halved: u"abc" spans 6
    // bytes and gives 3. The length comes from end and not from a terminator.
    std::u16string text() const { return std::u16string(ptr<char16_t>(s.begin), (s.end - s.begin) / 2); }
};

TEST_F(KernelUtilities, FindAndAssignOnPlainStrings) {
    Plain hay(u"abcabc");
    // Positions count units from zero, so "cab" is found at 2 in "abcabc". "abd" matches two units
    // and then fails, and "abcabca" is longer than the text, so it must be refused rather than
    // compared past the end.
    const std::u16string needles[] = {u"", u"abcabc", u"cab", u"abd", u"abcabca"};
    const s32 expected[] = {0, 0, 2, -1, -1};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(
            s32(lo32(f_0028a890(gaddr(&hay.s), gaddr(needles[i].data()), u32(needles[i].size()), 0, sp()))),
            expected[i]);
    Plain empty(u"");
    EXPECT_EQ(empty.s.begin, gaddr(g_wstring_empty)) << "an empty range stays on the shared buffer";
    // Two bytes are one unit, just enough for the terminator of an empty string.
    EXPECT_EQ(empty.s.cap, empty.s.begin + 2);
}

TEST_F(KernelUtilities, CapacityOperationsOnPlainStrings) {
    Plain s(u"abc");
    f_0028b1c0(gaddr(&s.s), 20, 0, 0, sp());
    // The capacity includes the terminator: a request for 20 units gives room for 21.
    EXPECT_EQ((s.s.cap - s.s.begin) / 2, 21u);
    EXPECT_EQ(s.text(), u"abc");
    // A request above the length only drops spare room: three units and the terminator leave 4.
    // One below the length cuts the text, so 1 leaves "a", and 0 goes back to the shared empty
    // buffer.
    f_0028b0ac(gaddr(&s.s), 0xFFFFFFFF, 0, 0, sp());
    EXPECT_EQ((s.s.cap - s.s.begin) / 2, 4u) << "shrunk to length + 1";
    EXPECT_EQ(s.text(), u"abc");
    f_0028b0ac(gaddr(&s.s), 1, 0, 0, sp());
    EXPECT_EQ(s.text(), u"a");
    f_0028b0ac(gaddr(&s.s), 0, 0, 0, sp());
    EXPECT_EQ(s.s.begin, gaddr(g_wstring_empty));
}

TEST_F(KernelUtilities, ThePathRulesTurnBackslashesAndDoubledSlashesIntoOneSlash) {
    // Each escaped pair in the literal is one backslash, so the path has two backslashes after
    // data, two slashes after fonts and one backslash after ui. All three runs must come out as a
    // single slash.
    Plain src(u"data\\\\fonts//ui\\a.ttf"), out(u"");
    f_0028aab4(gaddr(&out.s), 0, gaddr(&src.s), 0, sp());
    EXPECT_EQ(out.text(), u"data/fonts/ui/a.ttf");
    Plain a(u"ab"), b(u"cd"), ab(u"");
    f_0028a9e8(gaddr(&ab.s), gaddr(&a.s), gaddr(&b.s), 0, sp());
    EXPECT_EQ(ab.text(), u"abcd");
}

TEST_F(KernelUtilities, ByteUtilitiesCompareSignedBytes) {
    const u8 a[] = {0x10, 0x80, 0x20}, b[] = {0x10, 0x7F, 0x20};
    // As signed bytes 0x80 is -128 and 0x7F is 127, so a sorts first. An unsigned comparison, as
    // memcmp makes, would give the opposite order.
    EXPECT_EQ(s32(lo32(f_0028b528(gaddr(a), gaddr(b), 3, 0, sp()))), -1) << "0x80 before 0x7F";
    EXPECT_EQ(s32(lo32(f_0028b528(gaddr(b), gaddr(a), 3, 0, sp()))), 1);
    EXPECT_EQ(lo32(f_0028b528(gaddr(a), gaddr(a), 3, 0, sp())), 0u);
    // Only the low byte of the value counts: 0xFFFFFF80 matches the 0x80 at index 1. The search
    // answers with an address, so 0 can mean that nothing was found.
    EXPECT_EQ(lo32(f_0028b4e4(gaddr(a), 0xFFFFFF80u, 3, 0, sp())), gaddr(a) + 1)
        << "the value as a signed byte";
    EXPECT_EQ(lo32(f_0028b4e4(gaddr(a), 0x30, 3, 0, sp())), 0u);
}

TEST_F(KernelUtilities, TheCharacterSourceStepsBackOverItsEnd) {
    const char text[] = "ab";
    struct {
        u32 pos;
        u8 end;
    } src{gaddr(text), 0};
    // The first argument picks the operation: 2 reads a character and moves on, 3 steps back and 4
    // tells whether the end has been read. A number outside these, tried with 9, answers 0.
    auto op = [&](u32 n) { return s32(lo32(f_0028b584(n, 0, gaddr(&src), 0, sp()))); };
    EXPECT_EQ(op(2), 'a');
    EXPECT_EQ(op(2), 'b');
    EXPECT_EQ(op(2), -1);
    EXPECT_EQ(op(4), 1);
    op(3);  // only the end flag is cleared
    EXPECT_EQ(op(4), 0);
    EXPECT_EQ(op(2), -1) << "the terminator again";
    // The last read set the end flag again. This step back clears it and leaves the position on
    // the terminator; the next one moves to 'b'. One step back alone would read -1 once more.
    op(3);
    op(3);
    EXPECT_EQ(op(2), 'b');
    EXPECT_EQ(op(9), 0);
}

// ---- kernel text operations ----

TEST_F(KernelUtilities, TheLocaleIsLowerCaseWithItsFirstUnderscoreAHyphen) {
    // Only the first underscore changes, so "pt_BR_x" keeps its second one, while the letters
    // after it are still lowered. An empty report falls back to "en".
    struct {
        const char* reported;
        std::u16string expected;
    } cases[] = {{"en_US", u"en-us"}, {"pt_BR_x", u"pt-br_x"}, {"", u"en"}};
    for (const auto& c : cases) {
        f_00371098(0, 0, 0, 0, sp());
        KernelModule module{};
        FakeObject registry("registry"), device("device");
        module.base.registry = registry.addr();
        g_kernel.module = gaddr(&module);
        // The locale is reached in steps: the module's registry answers slot 3 with the device,
        // whose slot 15 answers the address of the reported text.
        registry.answers[3] = device.addr();
        device.answers[15] = gaddr(c.reported);
        WStringWords w{};
        f_00373548(gaddr(&w), 0, 0, 0, sp());
        EXPECT_EQ(std::u16string(ptr<char16_t>(w.begin), (w.end - w.begin) / 2), c.expected) << c.reported;
        // The module is a local of this loop pass, so the global must not keep its address beyond
        // it.
        g_kernel.module = 0;
    }
}

// The copies map ASCII through the C library's tables and the Latin-1 letters beyond it as well
// (a German title upper-cased keeps no lower-case umlaut); units without a case in the range and
// every unit above 255 are copied as they are.
TEST_F(KernelUtilities, CaseMappedCopiesMapTheLatin1Letters) {
    struct Case {
        std::u16string source, lower, upper;
    };
    // The mapped Latin-1 pairs lie 0x20 apart, as 0xC9 and 0xE9 do. The signs 0xD7 and 0xF7 have
    // the same distance and sit inside the letter ranges, so they need an exception of their own.
    const Case cases[] = {
        {u"Ab\u00C9\u0100z", u"ab\u00E9\u0100z", u"AB\u00C9\u0100Z"},
        {u"Spielst\u00e4nde", u"spielst\u00e4nde", u"SPIELST\u00c4NDE"},
        {u"\u00c0\u00de\u00e0\u00fe", u"\u00e0\u00fe\u00e0\u00fe", u"\u00c0\u00de\u00c0\u00de"},
        // No case: the signs, sharp s and y with diaeresis (upper case above 255), digits.
        {u"\u00d7\u00f7\u00df\u00ff\u00bf7", u"\u00d7\u00f7\u00df\u00ff\u00bf7",
         u"\u00d7\u00f7\u00df\u00ff\u00bf7"},
        {u"\u0152\u0153\u0411\u0431", u"\u0152\u0153\u0411\u0431", u"\u0152\u0153\u0411\u0431"},
    };
    auto text = [](const WStringWords& w) {
        return std::u16string(ptr<char16_t>(w.begin), (w.end - w.begin) / 2);
    };
    for (const Case& c : cases) {
        WStringWords src{};
        // The allocator words are filled before the string gets its characters; the lower-cased
        // copy is later checked to carry the same first word.
        f_00348210(gaddr(&src.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&src), gaddr(c.source.data()), gaddr(c.source.data() + c.source.size()), 0, sp());
        WStringWords lower{}, upper{};
        f_00373190(gaddr(&lower), 0, gaddr(&src), 0, sp());
        f_0037321c(gaddr(&upper), 0, gaddr(&src), 0, sp());
        EXPECT_EQ(text(lower), c.lower);
        EXPECT_EQ(text(upper), c.upper);
        EXPECT_EQ(lower.alloc[0], src.alloc[0]) << "the source's allocator words";
        // Checked after both copies, since mapping in place would give the right results and still
        // spoil the source.
        EXPECT_EQ(text(src), c.source);
    }
}

// The paths are built at the process's first call, from the data folder it names.
TEST_F(KernelUtilities, PathsAreBuiltOnceFromTheirSource) {
    if (!cvtest::first_in_process()) return;
    f_00371098(0, 0, 0, 0, sp());
    const u32 a = lo32(f_003719ac(0, 0, 0, 0, sp()));
    EXPECT_EQ(std::u16string(ptr<char16_t>(a)), u"assets/");
    EXPECT_EQ(lo32(f_003719ac(0, 0, 0, 0, sp())), a) << "the cached characters";

    cvtest::TempDir data;
    // The variable must be set before the first request for a path under the data folder, since
    // the characters built then are kept and a later value would have no effect.
    setenv("CV_DATA", data.path().c_str(), 1);
    f_0027ec78(gaddr(g_vm_obj), 0, 0, 0, sp());
    testing::internal::CaptureStdout();
    const u32 b = lo32(f_003723a4(0, 0, 0, 0, sp()));
    const u32 b2 = lo32(f_003723a4(0, 0, 0, 0, sp()));
    const u32 c = lo32(f_00372268(0, 0, 0, 0, sp()));
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("CV_DATA");
    EXPECT_EQ(b, b2);
    std::u16string path_b(ptr<char16_t>(b)), path_c(ptr<char16_t>(c));
    // Stops the test here, because size() - 5 would wrap around for a shorter path and make substr
    // throw.
    ASSERT_GE(path_b.size(), 5u);
    EXPECT_EQ(path_b.substr(path_b.size() - 5), u"/var/");
    EXPECT_EQ(path_c.back(), u'/');
    EXPECT_EQ(path_b.substr(0, path_c.size()), path_c) << "both under the save directory";
}

// ---- shared handles ----

TEST_F(KernelUtilities, AWrapperHandleHoldsItsCountedObjectAndAssignmentCounts) {
    FakeObject counted("counted");
    const u32 p = counted.addr();
    SharedPtr h{};
    // The object is passed as the address of a word holding it, and the scale as the integer 3,
    // which the wrapper later answers as 3.0f.
    f_00372604(gaddr(&h), gaddr(&p), 3, 0, sp());
    ASSERT_NE(h.obj, 0u);
    ASSERT_NE(h.ctrl, 0u);
    EXPECT_EQ(ktest::calls_of(counted.addr(), 3).size(), 1u) << "a reference taken";
    EXPECT_EQ(ref<u32>(h.obj + 4), counted.addr());
    EXPECT_EQ(ref<u32>(h.obj + 8), 3u);
    EXPECT_EQ(ref<u32>(h.ctrl + 4), 1u);
    EXPECT_EQ(ref<u32>(h.ctrl + 8), 1u);
    // 0x14 is the block's size of 20 bytes, and the top bit marks the disposal. The object's
    // address at byte 16 fills the last word of those 20 bytes.
    EXPECT_EQ(ref<u16>(h.ctrl + 12), 0x8014) << "a 20-byte block that disposes of its object";
    EXPECT_EQ(ref<u32>(h.ctrl + 16), h.obj);
    // This slot 3 belongs to the wrapper and answers a float's bits, hence asf. It is not the slot
    // 3 of the counted object, which takes a reference.
    EXPECT_EQ(asf(lo32(vcall(h.obj, 3, 0, 0, 0, sp()))), 3.0f) << "the scale as a float";
    EXPECT_EQ(ref<u32>(lo32(vcall(h.obj, 2, 0, 0, 0, sp()))), counted.addr())
        << "the word holding the object";

    // The assignment writes the handle at words 4 and 5, so at byte 16. Zeros mean that there is
    // no earlier handle to release.
    u32 holder[6] = {};
    f_00373058(gaddr(holder), gaddr(&h), 0, 0, sp());
    EXPECT_EQ(holder[4], h.obj);
    EXPECT_EQ(ref<u32>(h.ctrl + 4), 2u);
    EXPECT_EQ(ref<u32>(h.ctrl + 8), 2u);
    f_00373058(gaddr(holder), gaddr(&h), 0, 0, sp());
    EXPECT_EQ(ref<u32>(h.ctrl + 4), 2u) << "the same object changes nothing";

    EXPECT_TRUE(ktest::calls_of(counted.addr(), 2).empty());
    shared_release(ref<SharedPtr>(gaddr(holder) + 16), sp());
    EXPECT_TRUE(ktest::calls_of(counted.addr(), 2).empty()) << "one holder left";
    shared_release(h, sp());
    EXPECT_EQ(ktest::calls_of(counted.addr(), 2).size(), 1u)
        << "the last release gives back the reference the wrapper took";
}

// A handle whose control block cannot be allocated holds its object and no block, and its
// release calls nothing: the wrapper's counted object keeps only the reference the wrapper took,
// and the static object's handle leaves its size word alone.
TEST_F(KernelUtilities, AHandleWithoutAControlBlockHoldsItsObjectAndReleasesNothing) {
    FakeObject counted("counted");
    const u32 p = counted.addr();
    // Started at 1 so that a zero control word proves the call wrote it.
    SharedPtr wrapper{1, 1}, fixed{1, 1};
    {
        // Refusal lasts only to the end of this block, so the checks and releases below run with
        // the normal heap again.
        cvtest::RefusingGlobalHeap refusing(sp());
        f_00372604(gaddr(&wrapper), gaddr(&p), 3, 0, sp());
        f_003730dc(gaddr(&fixed), 0, 0, 0, sp());
    }
    ASSERT_NE(wrapper.obj, 0u) << "the object itself comes from the default allocator";
    EXPECT_EQ(ref<u32>(wrapper.obj + 4), counted.addr());
    EXPECT_EQ(wrapper.ctrl, 0u);
    EXPECT_NE(fixed.obj, 0u);
    EXPECT_EQ(fixed.ctrl, 0u);
    shared_release(wrapper, sp());
    shared_release(fixed, sp());
    EXPECT_TRUE(ktest::calls_of(counted.addr(), 2).empty()) << "no block, no disposal";
}

// Every step that copies a counted handle into a second owner or releases one: the copy raises
// the counts, the first owner's release leaves the object alive, the second's disposes of it once.
TEST_F(KernelUtilities, EveryCopyOfACountedHandleCountsAndTwoReleasesDisposeOnce) {
    // Each row has a name, a step that makes the second owner from the words at o and the first
    // handle at h and returns where the copy lies, and a step that releases it through o or that
    // address. The rows ending in true are the ones released by a deleting destructor.
    ktest::expect_counted_rows({
        {"shared display target of a source holding one",
         [](u32 o, u32 h) {
             // A plain copy of the two words, which raises no count; that is left to the call
             // after it.
             ref<SharedPtr>(o + 16) = ref<SharedPtr>(h);  // the source holds the first owner's handle
             f_00373964(o, o, 0, 0, sp());                // and hands out a copy into words 0 and 1
             return o;
         },
         [](u32, u32 w) { shared_release(ref<SharedPtr>(w), sp()); }},
        {"shared assignment into words 4 and 5",
         [](u32 o, u32 h) {
             f_00373058(o, h, 0, 0, sp());
             return o + 16;
         },
         [](u32, u32 w) { shared_release(ref<SharedPtr>(w), sp()); }},
        {"slot binder set, destructor A",
         [](u32 o, u32 h) {
             // Word 1 is pointed at byte 32, beyond the binder's own handle at byte 8. That
             // handle, words 2 and 3, is the copy returned for checking.
             ref<u32>(o + 4) = o + 8 * 4;  // its target: words 8 on
             f_00372cf4(o, h, 0, 0, sp());
             return o + 8;
         },
         [](u32 o, u32) { f_00372d70(o, 0, 0, 0, sp()); }},
        {"slot binder set, destructor B",
         [](u32 o, u32 h) {
             ref<u32>(o + 4) = o + 8 * 4;
             f_00372cf4(o, h, 0, 0, sp());
             return o + 8;
         },
         [](u32 o, u32) { f_00372d98(o, 0, 0, 0, sp()); }},
        {"slot binder set, deleting destructor A",
         [](u32 o, u32 h) {
             ref<u32>(o + 4) = o + 8 * 4;
             f_00372cf4(o, h, 0, 0, sp());
             return o + 8;
         },
         [](u32 o, u32) { f_00372f84(o, 0, 0, 0, sp()); }, true},
        {"slot binder set, deleting destructor B",
         [](u32 o, u32 h) {
             ref<u32>(o + 4) = o + 8 * 4;
             f_00372cf4(o, h, 0, 0, sp());
             return o + 8;
         },
         [](u32 o, u32) { f_00372fb4(o, 0, 0, 0, sp()); }, true},
        {"message queue's copy",
         [](u32 o, u32 h) {
             shared_copy(ref<SharedPtr>(o), ref<SharedPtr>(h));
             return o;
         },
         [](u32, u32 w) { shared_release(ref<SharedPtr>(w), sp()); }},
    });
}

TEST_F(KernelUtilities, QuitCallsItsObjectAndEndsTheProcessNormally) {
    FakeObject app("app");
    // The statement runs in a child process, so its exit does not end the test run. Calls recorded
    // there would be lost to the parent, so the hook prints the slot and first argument to stderr,
    // where the pattern is matched.
    EXPECT_EXIT(
        {
            app.hook = [](u32 slot, u32 a, u32, u32, u32) -> u64 {
                std::fprintf(stderr, "slot %u %u\n", slot, a);
                return 0;
            };
            f_003730c4(app.addr(), 5, 6, 0, sp());
        },
        testing::ExitedWithCode(0), "slot 2 5");
}

}  // namespace
