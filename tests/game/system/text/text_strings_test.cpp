// The string flavours: WString's insert, replace, searches, ordering and concatenation with their
// exact allocation sizes; the 8-bit heap strings; the file layer's inline strings; range
// utilities and path text routines; the C-string primitives; and formatting into strings.
#include <cstring>
#include <string>
#include <vector>

#include "../../shell/child_stop.h"
#include "../files_test_util.h"
#include "game/core/heap.h"
#include "game/system/text/string_types.h"
#include "game/system/text/wstring.h"

using ftest::gsp;

namespace {

// An Allocator that records every size it hands out and takes back, and can be told to fail.
struct RecordingAllocator {
    // This word has to stay the first member: the code under test is given the address of the
    // whole object and finds its method table through the word at offset 0. The vectors after it
    // are seen only by the host callbacks below.
    u32 vtable = 0;
    std::vector<u32> sizes;  // allocations
    std::vector<u32> freed;  // blocks handed back
    bool failing = false;

    static RecordingAllocator& of(u32 self) { return *ptr<RecordingAllocator>(self); }
    // The failing flag is tested before anything is recorded, so a refused request leaves `sizes`
    // as it was and the caller gets 0. `size` is the request in bytes, exactly as the string code
    // asked for it; the 16 spare bytes of the real block are not recorded. The block comes back
    // zeroed.
    static uint64_t allocate(u32 self, u32 size, u32, u32, u32) {
        auto& a = of(self);
        if (a.failing) return ret(0);
        a.sizes.push_back(size);
        return ret(gaddr(std::calloc(1, size + 16)));
    }
    // A null block is neither recorded nor freed, so `freed` counts real blocks only. The recorded
    // address is dead after this call and serves only for comparison with a pointer that a test
    // saved earlier.
    static uint64_t release(u32 self, u32 block, u32, u32, u32) {
        if (block) {
            of(self).freed.push_back(block);
            std::free(ptr<void>(block));
        }
        return ret(0);
    }
    static uint64_t nothing(u32 self, u32, u32, u32, u32) { return ret(self); }
    // All instances share one static table, which is harmless because each callback finds its own
    // recorder through `self`. Slots 2 and 3 both allocate, and the extra arguments of either are
    // ignored. The table has to be static since the object stores only its address.
    RecordingAllocator() {
        ktest::ensure_loaded();
        static u32 table[5];
        table[0] = table[1] = ktest::stub_of("rec_alloc_nothing", nothing);
        table[2] = table[3] = ktest::stub_of("rec_alloc_allocate", allocate);
        table[4] = ktest::stub_of("rec_alloc_release", release);
        vtable = gaddr(table);
    }
    // Strings keep this address as their allocator, so the recorder must not be moved or copied,
    // and must outlive each string that still holds a block from it.
    u32 addr() { return gaddr(this); }
};

// Makes the recording allocator the default one (behind every ContainerAllocator) for a scope.
struct DefaultAllocatorScope {
    // The order of these two members matters. `alloc` is built first and its constructor loads the
    // test environment, so `saved` reads the global only after loading. Swapped round, the value
    // put back at the end of the scope could be one from before the load.
    RecordingAllocator alloc;
    u32 saved;
    DefaultAllocatorScope() : saved(g_default_allocator) { g_default_allocator = alloc.addr(); }
    // Strings made inside the scope have to be released before this runs, while the default
    // allocator is still the recorder that gave them their blocks.
    ~DefaultAllocatorScope() { g_default_allocator = saved; }
};

// The length comes from the string's pointers and not from a search for the terminator, so zero
// units inside the text are kept. The zero-append checks further down depend on that.
std::u16string text_of(const WString& w) { return std::u16string(ptr<char16_t>(w.begin), wstring_length(w)); }

// The allocator words are filled in before the range constructor runs, because that constructor
// takes its buffer through them. The source is a begin and end pair, so the capacity is exactly
// the length: "abcdef" gives capacity 6. The caller owns the result and gives it back with
// f_00048dc4.
WString make(const std::u16string& s) {
    WString w{};
    f_00348210(gaddr(&w.alloc), 0, 0, 0, gsp());
    f_0003dbb0(gaddr(&w), gaddr(s.data()), gaddr(s.data() + s.size()), 0, gsp());
    return w;
}

// The address returned is that of the terminator, so a range built with it leaves the terminator
// out. The search stops at the first zero unit, which rules out texts with embedded zeros.
u32 units_end(const char16_t* s) { return gaddr(s + std::char_traits<char16_t>::length(s)); }

// ---- WString ----

TEST(WStringOps, InsertInPlaceAndIntoNewBuffers) {
    DefaultAllocatorScope scope;
    // `reserve_to` and `at` count units, `sizes` counts bytes. The growth rule behind the sizes is
    // the larger of the need and a step, where the step is 8 up to capacity 8 and twice the
    // capacity above it. "abc" plus 2 needs 5, the step gives 8, and 8 + 1 units make 18 bytes.
    struct Row {
        std::u16string start;
        u32 reserve_to;  // extra capacity (0: exactly the text)
        u32 at;
        std::u16string insert;
        std::u16string result;
        std::vector<u32> sizes;  // allocations after the start
    } rows[] = {
        {u"abcdef", 8, 2, u"XY", u"abXYcdef", {}},           // n <= units after the position
        {u"abcdef", 8, 5, u"XYZ", u"abcdeXYZf", {}},         // n > units after the position
        {u"abcdef", 8, 6, u"XY", u"abcdefXY", {}},           // at the end
        {u"abc", 0, 1, u"XY", u"aXYbc", {18}},               // growth step: 8 + 1 units
        {u"abcdefghij", 0, 10, u"X", u"abcdefghijX", {42}},  // capacity 10 full: 2 x 10 + 1 units
        {u"", 0, 0, u"", u"", {}},                           // nothing to insert
    };
    for (const Row& r : rows) {
        WString w = make(r.start);
        if (r.reserve_to) {
            // Room without reallocating through the set-capacity operation: a roomy copy.
            std::u16string room = r.start + std::u16string(r.reserve_to, u'.');
            // The exact-fit string goes back first, because the next line overwrites `w` and its
            // buffer would otherwise be lost.
            f_00048dc4(gaddr(&w), 0, 0, 0, gsp());
            w = make(room);
            // Erasing the dots shortens the text but keeps the buffer. With "abcdef" and 8 extra
            // units the string ends up with length 6 and capacity 14, so the inserts that follow
            // have room in place.
            f_00046a00(gaddr(&w), w.begin + 2 * r.start.size(), w.end, 0, gsp());
        }
        // Building the start text allocates too. Clearing here leaves only what the insert itself
        // asks for.
        scope.alloc.sizes.clear();
        // Positions are addresses, and a unit is two bytes, hence the factor 2. The insert can
        // replace the buffer, so `w.begin` has to be read again afterwards and no address from
        // before the call may be reused.
        f_00047dcc(gaddr(&w), w.begin + 2 * r.at, gaddr(r.insert.data()),
                   gaddr(r.insert.data() + r.insert.size()), gsp());
        EXPECT_EQ(text_of(w), r.result);
        EXPECT_EQ(ref<u16>(w.end), 0);
        EXPECT_EQ(scope.alloc.sizes, r.sizes) << std::string(r.result.begin(), r.result.end());
        f_00048dc4(gaddr(&w), 0, 0, 0, gsp());
    }
    // An append past a capacity above 8 doubles it: 2 x 10 + 1 units.
    {
        WString w = make(u"abcdefghij");
        scope.alloc.sizes.clear();
        f_00046f84(gaddr(&w), units_end(u"k") - 2, units_end(u"k"), 0, gsp());
        EXPECT_EQ(text_of(w), u"abcdefghijk");
        EXPECT_EQ(scope.alloc.sizes, std::vector<u32>{42});
        f_00048dc4(gaddr(&w), 0, 0, 0, gsp());
    }
    // A part of the string itself goes into a buffer of exactly length + n + 1 units, even with
    // room to spare.
    WString w = make(u"abcdef..........");
    // Byte offset 12 is unit 6, so this drops the ten dots and leaves "abcdef" with capacity 16.
    f_00046a00(gaddr(&w), w.begin + 12, w.end, 0, gsp());
    scope.alloc.sizes.clear();
    // The source is units 2 to 6, "cdef", and the insert position is unit 2. Opening a gap in
    // place would shift the very units being copied, so the text is put together in a fresh
    // buffer: 6 + 4 + 1 = 11 units, 22 bytes, although 10 units would have fitted in 16.
    f_00047dcc(gaddr(&w), w.begin + 4, w.begin + 4, w.begin + 12, gsp());
    EXPECT_EQ(text_of(w), u"abcdefcdef");
    EXPECT_EQ(scope.alloc.sizes, std::vector<u32>{22});
    f_00048dc4(gaddr(&w), 0, 0, 0, gsp());
}

TEST(WStringOps, ReplaceShorterLongerAndFromItself) {
    DefaultAllocatorScope scope;
    // `first` and `last` are unit indices of a half-open range. An empty source turns the
    // replacement into an erase, and the empty range {6, 6} turns it into an append at the end.
    struct Row {
        u32 first, last;
        std::u16string source;
        std::u16string result;
    } rows[] = {
        {1, 4, u"X", u"aXef"},
        {1, 2, u"XYZ", u"aXYZcdef"},
        {0, 6, u"", u""},
        {6, 6, u"gh", u"abcdefgh"},
    };
    for (const Row& r : rows) {
        WString w = make(u"abcdef");
        // The end of the source is the fifth argument and travels on the stack, so it is placed
        // there and the adjusted stack pointer is passed in place of the plain one. `args` has to
        // live until the call returns.
        StackArgs args(gsp(), {gaddr(r.source.data() + r.source.size())});
        f_0004834c(gaddr(&w), w.begin + 2 * r.first, w.begin + 2 * r.last, gaddr(r.source.data()), args.sp);
        EXPECT_EQ(text_of(w), r.result);
        EXPECT_EQ(ref<u16>(w.end), 0);
        f_00048dc4(gaddr(&w), 0, 0, 0, gsp());
    }
    // Overlapping and longer: a new buffer by the growth step.
    WString w = make(u"abcdef");
    scope.alloc.sizes.clear();
    // Unit 2, the "c", is replaced by the whole string: 6 - 1 + 6 = 11 units. The source would be
    // overwritten if the tail were moved in place. The temporary StackArgs lasts to the end of the
    // full expression, so it still covers the call.
    f_0004834c(gaddr(&w), w.begin + 4, w.begin + 6, w.begin, StackArgs(gsp(), {w.end}).sp);
    EXPECT_EQ(text_of(w), u"ababcdefdef");
    EXPECT_EQ(scope.alloc.sizes, std::vector<u32>{24});  // max(8, 11) + 1 units
    f_00048dc4(gaddr(&w), 0, 0, 0, gsp());
}

TEST(WStringOps, ConstructionCopiesAndConcatenationSizes) {
    DefaultAllocatorScope scope;
    u32 alloc_words[2];
    f_00348210(gaddr(alloc_words), 0, 0, 0, gsp());
    WString a{}, b{}, c{}, r{};
    f_000476f0(gaddr(&a), gaddr(u"hello"), gaddr(alloc_words), 0, gsp());
    EXPECT_EQ(text_of(a), u"hello");
    // Five characters and the terminator make 6 units, 12 bytes: a construction takes the exact
    // size and does not use the growth step.
    EXPECT_EQ(scope.alloc.sizes, std::vector<u32>{12});
    EXPECT_EQ(a.alloc[0], alloc_words[0]);
    f_0006077c(gaddr(&b), gaddr(&a), 0, 0, gsp());
    EXPECT_EQ(text_of(b), u"hello");
    EXPECT_NE(b.begin, a.begin);
    f_000476f0(gaddr(&c), gaddr(u""), gaddr(alloc_words), 0, gsp());
    EXPECT_EQ(c.begin, wstring_empty_addr()) << "an empty text allocates nothing";
    // The two bytes are the shared buffer's single terminator, so the capacity is 0 and a first
    // append has to allocate.
    EXPECT_EQ(c.cap_end - c.begin, 2u);

    scope.alloc.sizes.clear();
    f_0005ca3c(gaddr(&r), gaddr(&a), gaddr(u" world"), 0, gsp());
    EXPECT_EQ(text_of(r), u"hello world");
    EXPECT_EQ(wstring_capacity(r), 11u);
    // 5 + 6 + 1 = 12 units. A copy of the left side followed by an append would show up here as
    // two entries, so the check also pins that the total is measured before anything is copied.
    EXPECT_EQ(scope.alloc.sizes, std::vector<u32>{24}) << "one buffer of exactly total + 1 units";
    f_00048dc4(gaddr(&r), 0, 0, 0, gsp());
    f_0005cb1c(gaddr(&r), gaddr(&a), gaddr(&b), 0, gsp());
    EXPECT_EQ(text_of(r), u"hellohello");
    f_00048dc4(gaddr(&r), 0, 0, 0, gsp());
    f_0005cbd8(gaddr(&r), gaddr(u">> "), gaddr(&a), 0, gsp());
    EXPECT_EQ(text_of(r), u">> hello");
    f_00048dc4(gaddr(&r), 0, 0, 0, gsp());
    scope.alloc.sizes.clear();
    // `r` was released just before, so overwriting it loses nothing. The result then sits on the
    // shared empty buffer and owns no block, which is why the next call may overwrite it without a
    // release.
    f_0005cb1c(gaddr(&r), gaddr(&c), gaddr(&c), 0, gsp());
    EXPECT_EQ(r.begin, wstring_empty_addr());
    EXPECT_TRUE(scope.alloc.sizes.empty());

    // A failed allocation leaves an empty result rather than writing through null.
    scope.alloc.failing = true;
    f_0005cb1c(gaddr(&r), gaddr(&a), gaddr(&b), 0, gsp());
    EXPECT_EQ(r.begin, wstring_empty_addr());
    const u32 before = a.begin;
    // "hello" has capacity 5 and the insert needs 15, so it cannot avoid the failing allocator.
    // Pointer and text are both checked, since a half-done insert could keep the buffer and still
    // have shifted the text.
    f_00047dcc(gaddr(&a), a.begin, gaddr(u"0123456789"), units_end(u"0123456789"), gsp());
    EXPECT_EQ(a.begin, before);
    EXPECT_EQ(text_of(a), u"hello");
    scope.alloc.failing = false;
    // Only `a` and `b` own blocks at this point; `c` and `r` rest on the shared empty buffer.
    for (WString* s : {&a, &b}) f_00048dc4(gaddr(s), 0, 0, 0, gsp());
}

TEST(WStringOps, ComparisonEqualityAndSearches) {
    DefaultAllocatorScope scope;
    auto cmp = [](const char16_t* a, const char16_t* b) {
        return s32(lo32(f_0004c248(gaddr(a), units_end(a), gaddr(b), units_end(b), gsp())));
    };
    EXPECT_EQ(cmp(u"abc", u"abc"), 0);
    EXPECT_EQ(cmp(u"ab", u"abc"), -1);
    EXPECT_EQ(cmp(u"abc", u"ab"), 1);
    // Units compare as unsigned. Taken as signed 16-bit values, 0xFFFF would be -1 and would sort
    // below "A".
    EXPECT_EQ(cmp(u"\uffff", u"A"), 1);
    EXPECT_EQ(cmp(u"", u""), 0);

    WString a = make(u"abcabd"), b = make(u"abcabd"), c = make(u"abcab");
    EXPECT_EQ(lo32(f_000522cc(gaddr(&a), gaddr(&b), 0, 0, gsp())), 1u);
    EXPECT_EQ(lo32(f_000522cc(gaddr(&a), gaddr(&c), 0, 0, gsp())), 0u);

    // The patterns cover a restart after a partial match ("abd" fails at 0 and is found at 3), an
    // empty pattern, which matches at 0, one that runs off the end of the text ("bdx" starts to
    // match at 4), and one longer than the text.
    struct Find {
        const char16_t* pattern;
        s32 index;
    } finds[] = {{u"abd", 3}, {u"abc", 0}, {u"d", 5}, {u"", 0}, {u"abe", -1}, {u"bdx", -1}, {u"abcabdx", -1}};
    for (const Find& f : finds) {
        const u32 n = std::char_traits<char16_t>::length(f.pattern);
        EXPECT_EQ(s32(lo32(f_00043ce0(gaddr(&a), gaddr(f.pattern), n, 0, gsp()))), f.index);
        // This search answers with a pair of addresses, the match in the low word and the end of
        // the text in the high word. A miss gives the end in both. For "abd" the low word is begin
        // + 6, three units of two bytes.
        const u64 r = f_00042e54(a.begin, a.end, gaddr(f.pattern), gaddr(f.pattern) + 2 * n, gsp());
        EXPECT_EQ(hi32(r), a.end);
        EXPECT_EQ(lo32(r), f.index < 0 ? a.end : a.begin + 2 * u32(f.index));
    }
    for (WString* s : {&a, &b, &c}) f_00048dc4(gaddr(s), 0, 0, 0, gsp());
}

TEST(WStringOps, ReserveAndFormattingGrowThroughSetCapacity) {
    DefaultAllocatorScope scope;
    // Formatting into an empty string grows it through set capacity; the shared empty buffer is
    // never written.
    WString f = make(u"");
    f_0009e314(gaddr(&f), gaddr(u"%d-%s"), 42, gaddr(u"x"), gsp());
    EXPECT_EQ(text_of(f), u"42-x");
    EXPECT_EQ(ref<u16>(f.end), 0);
    // Every empty string points at this one terminator, so a single stray write would give text to
    // all of them.
    EXPECT_EQ(g_wstring_empty[0], 0);
    f_00048dc4(gaddr(&f), 0, 0, 0, gsp());

    // Reserving no more than the capacity changes nothing and calls nothing.
    WString w = make(u"abcdef");
    const u32 before = w.begin;
    scope.alloc.sizes.clear();
    // Capacity 6 covers both requests, and the second is the boundary: asking for exactly the
    // present capacity must not reallocate either.
    f_0004bb00(gaddr(&w), 3, 0, 0, gsp());
    f_0004bb00(gaddr(&w), 6, 0, 0, gsp());
    EXPECT_EQ(w.begin, before);
    EXPECT_TRUE(scope.alloc.sizes.empty());
    f_00048dc4(gaddr(&w), 0, 0, 0, gsp());
}

TEST(WStringOps, SetCapacityMovesCutsOrEmptiesTheText) {
    struct Case {
        const char* what;
        std::u16string text;
        u32 n;
        std::u16string after;
        u32 capacity;  // 0: on the shared empty buffer
        bool allocates;
    };
    // `n` is the capacity asked for in units, and the value of all ones asks for the length
    // itself. `capacity` is what must result, and it also yields the expected allocation: 10 gives
    // 2 * 11 = 22 bytes, 2 gives 6 bytes.
    const Case cases[] = {
        {"grow", u"abc", 10, u"abc", 10, true},
        {"shrink to the length (-1)", u"abcdef", 0xFFFFFFFFu, u"abcdef", 6, true},
        {"cut below the length", u"abcdef", 2, u"ab", 2, true},
        {"zero empties", u"abcdef", 0, u"", 0, false},
    };
    for (const Case& c : cases) {
        DefaultAllocatorScope scope;
        WString w = make(c.text);
        // A fresh "abcdef" already has capacity 6, and setting the same capacity keeps the buffer.
        // Without this growth to 12 the shrink would have nothing to do, and the expected
        // allocation and release would not happen.
        if (c.n == 0xFFFFFFFFu) f_0004b9ec(gaddr(&w), 12, 0, 0, gsp());  // room beyond the length first
        // The address is saved after the optional growth, so it names the buffer that the tested
        // call has to give back.
        const u32 old = w.begin;
        scope.alloc.sizes.clear();
        scope.alloc.freed.clear();
        f_0004b9ec(gaddr(&w), c.n, 0, 0, gsp());
        EXPECT_EQ(text_of(w), c.after) << c.what;
        EXPECT_EQ(ref<u16>(w.end), 0) << c.what;
        if (c.capacity) {
            EXPECT_EQ(wstring_capacity(w), c.capacity) << c.what;
        } else {
            EXPECT_EQ(w.begin, wstring_empty_addr()) << c.what;
        }
        EXPECT_EQ(scope.alloc.sizes,
                  c.allocates ? std::vector<u32>{2 * (c.capacity + 1)} : std::vector<u32>{})
            << c.what;
        EXPECT_EQ(scope.alloc.freed, std::vector<u32>{old}) << c.what << ": the old buffer goes back";
        f_00048dc4(gaddr(&w), 0, 0, 0, gsp());
    }

    // The same capacity keeps the buffer; a failed allocation leaves the string as it was.
    DefaultAllocatorScope scope;
    WString w = make(u"abc");
    const u32 old = w.begin;
    f_0004b9ec(gaddr(&w), wstring_capacity(w), 0, 0, gsp());
    EXPECT_EQ(w.begin, old);
    scope.alloc.failing = true;
    f_0004b9ec(gaddr(&w), 40, 0, 0, gsp());
    EXPECT_EQ(w.begin, old);
    EXPECT_EQ(text_of(w), u"abc");
    scope.alloc.failing = false;
    f_00048dc4(gaddr(&w), 0, 0, 0, gsp());
}

TEST(StringFormatting, WStringFormatsIntoItsRoom) {
    DefaultAllocatorScope scope;
    // Room for 12 characters.
    WString w = make(u"............");
    // Erasing the full range leaves an empty text on a buffer of 12 units, so the formatting below
    // can be checked for not allocating.
    f_00046a00(gaddr(&w), w.begin, w.end, 0, gsp());
    scope.alloc.sizes.clear();
    f_0009e314(gaddr(&w), gaddr(u"%d:%s"), 42, gaddr(u"abc"), gsp());
    EXPECT_EQ(text_of(w), u"42:abc");
    alignas(8) u32 args[2] = {7, 0};
    // This variant reads its arguments from a block in memory where the one above takes them
    // directly. Both append: "42:abc" is 6 units, "+00007" adds 6, and the total lands exactly on
    // the capacity.
    f_0009e0e8(gaddr(&w), gaddr(u"+%05d"), gaddr(args), 0, gsp());
    EXPECT_EQ(text_of(w), u"42:abc+00007");  // exactly the 12 characters: no growth
    EXPECT_EQ(ref<u16>(w.end), 0);
    EXPECT_TRUE(scope.alloc.sizes.empty());
    // Zero units appended within the capacity.
    f_00046a00(gaddr(&w), w.begin + 4, w.end, 0, gsp());
    // Here the number is how many zero units to add and not the new length: 2 + 3 = 5. The next
    // call goes from 5 to 13, past 12, and the step of twice the capacity gives 24.
    f_0009dfc8(gaddr(&w), 3, 0, 0, gsp());
    EXPECT_EQ(wstring_length(w), 5u);
    EXPECT_EQ(text_of(w), std::u16string(u"42\0\0\0", 5));
    // Past the capacity of 12: twice 12.
    f_0009dfc8(gaddr(&w), 8, 0, 0, gsp());
    EXPECT_EQ(wstring_length(w), 13u);
    EXPECT_EQ(wstring_capacity(w), 24u);
    f_00048dc4(gaddr(&w), 0, 0, 0, gsp());
}

TEST(StringFormatting, HeapInlineByteStringGrowsOnceWhenNeeded) {
    ktest::ensure_loaded();
    // The fields follow the layout that the called functions expect, so their order and the unused
    // word must stay. `begin` equal to `inline_ptr` marks text that still lives in `storage`.
    struct {
        u32 begin, end, cap, unused, inline_ptr;
        char storage[8];
    } s;
    s.inline_ptr = s.begin = s.end = gaddr(s.storage);
    // `cap` points past the last byte of the storage, terminator included, so 8 bytes hold 7
    // characters. "ab=5" fits; adding 17 more makes 21 and has to leave the inline buffer.
    s.cap = s.begin + sizeof s.storage;
    s.storage[0] = 0;
    f_00283264(gaddr(&s), gaddr("%s=%d"), gaddr("ab"), 5, gsp());
    EXPECT_STREQ(ptr<char>(s.begin), "ab=5");
    EXPECT_EQ(s.begin, s.inline_ptr);
    alignas(8) u32 args[2] = {gaddr("-long-enough-text"), 0};
    f_00283028(gaddr(&s), gaddr("%s"), gaddr(args), 0, gsp());
    EXPECT_STREQ(ptr<char>(s.begin), "ab=5-long-enough-text");
    EXPECT_EQ(s.end - s.begin, 21u);
    EXPECT_NE(s.begin, s.inline_ptr);
    EXPECT_EQ(s.cap - s.begin, 22u) << "max(growth step 8, 21) + 1 bytes";
    f_00282de8(gaddr(&s), 0, 0, 0, gsp());
    EXPECT_EQ(s.begin, gaddr(g_empty_bytes)) << "capacity 0 goes to the shared empty buffer";
    // Formatting into the shared empty buffer measures first and never writes into it.
    f_00283264(gaddr(&s), gaddr("%d"), 123, 0, gsp());
    EXPECT_STREQ(ptr<char>(s.begin), "123");
    EXPECT_EQ(g_empty_bytes[0], 0);
    f_00282de8(gaddr(&s), 0, 0, 0, gsp());
}

TEST(StringFormatting, InlineWStringKeepsAtMost255Units) {
    ktest::ensure_loaded();
    InlineWString s;
    // In this wide format `%S` takes an 8-bit string and `%s` a UTF-16 one. The string is not set
    // up beforehand, as this call builds it together with its text.
    f_0027b38c(gaddr(&s), gaddr(u"<%5d|%S>"), 42, gaddr("ok"), gsp());
    EXPECT_EQ(std::u16string(ptr<char16_t>(s.begin)), u"<   42|ok>");
    f_00274c48(gaddr(&s), 0, 0, 0, gsp());
    std::u16string long_text(300, u'x');
    f_0027b38c(gaddr(&s), gaddr(u"%s"), gaddr(long_text.c_str()), 0, gsp());
    EXPECT_EQ((s.end - s.begin) / 2, 255u);
    f_00274c48(gaddr(&s), 0, 0, 0, gsp());
    // Exactly 255 units is the boundary: the text must come through whole, where 300 units were
    // cut to 255.
    long_text.resize(255);
    f_0027b38c(gaddr(&s), gaddr(u"%s"), gaddr(long_text.c_str()), 0, gsp());
    EXPECT_EQ(std::u16string(ptr<char16_t>(s.begin)), long_text);
    f_00274c48(gaddr(&s), 0, 0, 0, gsp());
}

// ---- 8-bit heap strings ----

TEST(ByteStrings, SetCapacityAndZeroGrowth) {
    ktest::ensure_loaded();
    struct {
        u32 begin, end, cap;
    } s;
    f_001a76d0(gaddr(&s), gaddr("abc"), 0, 0, gsp());
    EXPECT_EQ(s.cap - s.begin, 4u);
    // The count is the number of zero bytes to append. Each size below follows from capacity and
    // need: the step is 8 while the capacity is at most 8 and twice the capacity after that, and a
    // larger need wins. So 3 goes to 8, 8 to 9, and 9 to 18, each with one more byte for the
    // terminator.
    f_001a8530(gaddr(&s), 2, 0, 0, gsp());
    EXPECT_EQ(s.end - s.begin, 5u);
    EXPECT_EQ(s.cap - s.begin, 9u) << "max(8, 5) + 1";
    f_001a8530(gaddr(&s), 3, 0, 0, gsp());
    EXPECT_EQ(s.end - s.begin, 8u);
    EXPECT_EQ(s.cap - s.begin, 9u) << "a capacity that fits is kept";
    f_001a8530(gaddr(&s), 1, 0, 0, gsp());
    EXPECT_EQ(s.cap - s.begin, 10u) << "capacity 8 full: the need, 9";
    f_001a8530(gaddr(&s), 1, 0, 0, gsp());
    EXPECT_EQ(s.cap - s.begin, 19u) << "capacity 9 full: twice 9, and the terminator";
    EXPECT_EQ(std::memcmp(ptr<char>(s.begin), "abc\0\0\0", 6), 0);
    f_001a842c(gaddr(&s), 2, 0, 0, gsp());
    EXPECT_EQ(s.end - s.begin, 2u);
    EXPECT_EQ(s.cap - s.begin, 3u);
    EXPECT_STREQ(ptr<char>(s.begin), "ab");
    // All ones asks for a capacity equal to the length. The length is already 2 and the capacity
    // 2, so nothing changes.
    f_001a842c(gaddr(&s), u32(-1), 0, 0, gsp());
    EXPECT_EQ(s.cap - s.begin, 3u);
    f_001a842c(gaddr(&s), 0, 0, 0, gsp());
    EXPECT_EQ(s.begin, gaddr(g_empty_bytes));
    EXPECT_EQ(s.cap - s.begin, 1u);
}

// ---- the file layer's inline strings ----

TEST(InlineStrings, InlineBufferFirstThenTheAllocator) {
    RecordingAllocator alloc;
    InlineWString s;
    f_0027541c(gaddr(&s), 0, 0, 0, gsp());
    // The recorder goes in after f_0027541c, which initialises the string header, and before any
    // text can outgrow the inline buffer, so that each block is both taken from and returned to
    // the recorder.
    s.alloc = {alloc.addr(), 0};
    std::u16string text(255, u'a');
    f_00274f78(gaddr(&s), gaddr(text.data()), gaddr(text.data() + text.size()), 0, gsp());
    EXPECT_EQ(s.begin, s.inline_ptr);
    EXPECT_TRUE(alloc.sizes.empty());
    // The 255 characters above fill the inline buffer to the last unit, so this single one forces
    // the move to the heap.
    f_00274d9c(gaddr(&s), u'b', 0, 0, gsp());
    EXPECT_NE(s.begin, s.inline_ptr);
    EXPECT_EQ(alloc.sizes, std::vector<u32>{2 * (510 + 1)}) << "twice the capacity 255, plus the terminator";
    EXPECT_EQ((s.end - s.begin) / 2, 256u);
    EXPECT_EQ(ref<u16>(s.end - 2), u'b');
    // The first call adds a "/" after the "b", 256 to 257 units. The second finds the separator
    // already there and adds nothing.
    f_00274e20(gaddr(&s), 0, 0, 0, gsp());
    f_00274e20(gaddr(&s), 0, 0, 0, gsp());
    EXPECT_EQ((s.end - s.begin) / 2, 257u) << "one '/' only";
    f_00275080(gaddr(&s), gaddr(u"xyz"), units_end(u"xyz"), 0, gsp());
    EXPECT_EQ(std::u16string(ptr<char16_t>(s.begin)), u"xyz");
    f_00275c20(gaddr(&s), 5, 0, 0, gsp());
    EXPECT_EQ(std::u16string(ptr<char16_t>(s.begin), 5), std::u16string(u"xyz\0\0", 5));
    // Capacity 0 gives the heap block back but does not return to the inline buffer, so the next
    // capacity request has to allocate: 4 + 1 units, 10 bytes.
    f_00274c90(gaddr(&s), 0, 0, 0, gsp());
    EXPECT_EQ(s.begin, wstring_empty_addr()) << "capacity 0: the shared empty buffer, not the inline one";
    EXPECT_EQ(alloc.freed.size(), 1u);
    f_00274c90(gaddr(&s), 4, 0, 0, gsp());
    EXPECT_EQ(alloc.sizes.back(), 10u);
    f_00274d74(gaddr(&s), 2, 0, 0, gsp());
    EXPECT_EQ(alloc.sizes.size(), 2u) << "reserving below the capacity changes nothing";
    // A failed allocation leaves the text as it was.
    f_00275080(gaddr(&s), gaddr(u"abcd"), units_end(u"abcd"), 0, gsp());
    // "abcd" fills the capacity of 4 exactly, so both the range append and the single-unit append
    // have to grow, and both fail.
    alloc.failing = true;
    f_00274f78(gaddr(&s), gaddr(u"efgh"), units_end(u"efgh"), 0, gsp());
    f_00274d9c(gaddr(&s), u'e', 0, 0, gsp());
    EXPECT_EQ(std::u16string(ptr<char16_t>(s.begin)), u"abcd");
    alloc.failing = false;
    f_00274c48(gaddr(&s), 0, 0, 0, gsp());
    EXPECT_EQ(alloc.freed.size(), 2u);
}

// The operations that exist as several instances: each instance does the whole operation.
TEST(InlineStrings, EveryInstanceOfAnOperationDoesTheSame) {
    RecordingAllocator alloc;
    const std::u16string long_text(300, u'a');
    // Each pass begins with a newly initialised inline string, but the recorder is shared by all
    // the loops. That is why they clear its lists at the end of a pass wherever they have used it.
    auto fresh = [&](InlineWString& s) {
        f_0027541c(gaddr(&s), 0, 0, 0, gsp());
        s.alloc = {alloc.addr(), 0};
    };
    auto text = [](const InlineWString& s) { return std::u16string(ptr<char16_t>(s.begin)); };
    for (auto release : {f_00274c48, f_00274e54, f_00274f30}) {
        InlineWString s;
        fresh(s);
        release(gaddr(&s), 0, 0, 0, gsp());
        EXPECT_TRUE(alloc.freed.empty()) << "the inline buffer is never handed back";
        // The same string is used again after the release, so releasing an inline string must
        // leave it usable. Its 300 units then exceed the 255 inline ones, which gives the second
        // release a heap block to return.
        f_00274f78(gaddr(&s), gaddr(long_text.data()), gaddr(long_text.data() + 300), 0, gsp());
        const u32 heap = s.begin;
        release(gaddr(&s), 0, 0, 0, gsp());
        EXPECT_EQ(alloc.freed, std::vector<u32>{heap});
        alloc.sizes.clear();
        alloc.freed.clear();
    }
    for (auto set_capacity : {f_00274c90, f_00275b14}) {
        InlineWString s;
        fresh(s);
        f_00275080(gaddr(&s), gaddr(u"abcdef"), units_end(u"abcdef"), 0, gsp());
        // The inline buffer has plenty of room for 4 units, yet setting a capacity moves the text
        // to a block of exactly 4 + 1 units, 10 bytes. The later call with 0 returns that block,
        // so the pass needs no release.
        set_capacity(gaddr(&s), 4, 0, 0, gsp());
        EXPECT_EQ(text(s), u"abcd") << "cut to the capacity";
        EXPECT_EQ(alloc.sizes, std::vector<u32>{10u});
        set_capacity(gaddr(&s), 0, 0, 0, gsp());
        EXPECT_EQ(s.begin, wstring_empty_addr());
        EXPECT_EQ(alloc.freed.size(), 1u);
        alloc.sizes.clear();
        alloc.freed.clear();
    }
    for (auto reserve : {f_00274d74, f_00275bf8}) {
        InlineWString s;
        fresh(s);
        f_00275080(gaddr(&s), gaddr(u"ab"), units_end(u"ab"), 0, gsp());
        reserve(gaddr(&s), 100, 0, 0, gsp());
        EXPECT_TRUE(alloc.sizes.empty()) << "the inline buffer holds 255";
        reserve(gaddr(&s), 300, 0, 0, gsp());
        // Reserving takes the amount asked for, 2 * (300 + 1) bytes. An append from the same state
        // would use the step of 510 units, as the next loop shows.
        EXPECT_EQ(alloc.sizes, std::vector<u32>{602u});
        EXPECT_EQ(text(s), u"ab");
        f_00274c48(gaddr(&s), 0, 0, 0, gsp());
        alloc.sizes.clear();
        alloc.freed.clear();
    }
    for (auto append : {f_00274f78, f_00275190}) {
        InlineWString s;
        fresh(s);
        append(gaddr(&s), gaddr(u"ab"), units_end(u"ab"), 0, gsp());
        append(gaddr(&s), gaddr(u"cd"), units_end(u"cd"), 0, gsp());
        EXPECT_EQ(text(s), u"abcd");
        // 4 + 300 = 304 units are needed, but twice the inline capacity is larger and decides the
        // size.
        append(gaddr(&s), gaddr(long_text.data()), gaddr(long_text.data() + 300), 0, gsp());
        EXPECT_EQ(text(s), u"abcd" + long_text);
        EXPECT_EQ(alloc.sizes, std::vector<u32>{2 * (510 + 1)}) << "twice the capacity 255";
        f_00274c48(gaddr(&s), 0, 0, 0, gsp());
        alloc.sizes.clear();
        alloc.freed.clear();
    }
    for (auto assign : {f_00275080, f_00275108, f_002752d4}) {
        InlineWString s;
        fresh(s);
        assign(gaddr(&s), gaddr(u"source"), units_end(u"source"), 0, gsp());
        EXPECT_EQ(text(s), u"source");
        assign(gaddr(&s), gaddr(u"xy"), units_end(u"xy"), 0, gsp());
        EXPECT_EQ(text(s), u"xy");
        EXPECT_EQ(s.end - s.begin, 4u);
        // Source and destination overlap here, the source one unit ahead. The assignment must
        // neither clear the text first nor overwrite units it has yet to copy.
        assign(gaddr(&s), s.begin + 2, s.end, 0, gsp());
        EXPECT_EQ(text(s), u"y") << "a range inside the string itself";
    }
}

TEST(InlineStrings, AssignmentsCopiesAndTheSmallFlavour) {
    RecordingAllocator alloc;
    InlineWString a, b;
    f_0027541c(gaddr(&a), 0, 0, 0, gsp());
    f_0027541c(gaddr(&b), 0, 0, 0, gsp());
    f_00275080(gaddr(&a), gaddr(u"source"), units_end(u"source"), 0, gsp());
    f_00275298(gaddr(&b), gaddr(&a), 0, 0, gsp());
    EXPECT_EQ(std::u16string(ptr<char16_t>(b.begin)), u"source");
    // Assigning a string to itself must leave it alone; emptying the target before copying would
    // lose the text.
    f_00275298(gaddr(&b), gaddr(&b), 0, 0, gsp());
    EXPECT_EQ(std::u16string(ptr<char16_t>(b.begin)), u"source");
    // The third argument is a limit in units, cut down to the source's length: 3 gives "sou", and
    // 99 gives all 6 units.
    f_0027535c(gaddr(&b), gaddr(&a), 3, 0, gsp());
    EXPECT_EQ(std::u16string(ptr<char16_t>(b.begin)), u"sou");
    f_0027535c(gaddr(&b), gaddr(&a), 99, 0, gsp());
    EXPECT_EQ(std::u16string(ptr<char16_t>(b.begin)), u"source");

    // The 216-byte flavour: 95 characters inline.
    struct {
        u32 words[6];
        u16 buffer[96];
    } small;
    f_000f8d3c(gaddr(&small), gaddr(u"dir"), 0, 0, gsp());
    // The small string is viewed through the larger type to reach the header fields by name. Only
    // the header may be used this way: the small buffer has 96 units, fewer than the larger type
    // holds.
    auto& s = ref<InlineWString>(gaddr(&small));
    EXPECT_EQ(s.cap - s.begin, 192u);
    EXPECT_EQ(s.begin, gaddr(small.buffer));
    EXPECT_EQ(s.alloc.allocator, lo32(f_00271914(0, 0, 0, 0, gsp())));
    // The allocator set by the constructor is checked first and then replaced, so that the growth
    // below is recorded. "dir" plus 92 units fills the 95 exactly, and one more takes the step of
    // twice 95, 190.
    s.alloc.allocator = alloc.addr();
    std::u16string more(92, u'z');
    f_000f8be8(gaddr(&small), gaddr(more.data()), gaddr(more.data() + more.size()), 0, gsp());
    EXPECT_TRUE(alloc.sizes.empty()) << "95 characters fit";
    f_000f8be8(gaddr(&small), gaddr(u"!"), units_end(u"!"), 0, gsp());
    EXPECT_EQ(alloc.sizes, std::vector<u32>{2 * (190 + 1)});
    f_00274c48(gaddr(&small), 0, 0, 0, gsp());
    // This sets the header up anew and replaces the allocator, so it must follow the release. In
    // the other order the heap block would no longer be reachable.
    f_00275624(gaddr(&small), 0, 0, 0, gsp());
    EXPECT_EQ(s.begin, s.end);
    EXPECT_EQ(s.alloc.allocator, lo32(f_0027e560(0, 0, 0, 0, gsp())));
}

TEST(InlineStrings, HeapInlineWideAndInlineBytes) {
    RecordingAllocator alloc;
    HeapInlineWString32 h;
    h.inline_ptr = h.begin = h.end = gaddr(h.storage);
    h.cap = h.begin + sizeof h.storage;
    h.storage[0] = 0;
    f_00275848(gaddr(&h), 10, 0, 0, gsp());
    EXPECT_EQ(h.begin, h.inline_ptr) << "fits the 31 inline characters";
    f_00275848(gaddr(&h), 40, 0, 0, gsp());
    // 40 + 1 units of two bytes: the capacity is taken as asked for, with no growth step.
    EXPECT_EQ(h.cap - h.begin, 82u);
    f_00275720(gaddr(&h), 0, 0, 0, gsp());
    EXPECT_EQ(h.begin, wstring_empty_addr());

    InlineByteString256 b;
    b.alloc = {alloc.addr(), 0};
    b.inline_ptr = b.begin = b.end = gaddr(b.storage);
    b.cap = b.begin + sizeof b.storage;
    b.storage[0] = 0;
    const std::string text(300, 'q');
    f_00276eac(gaddr(&b), gaddr(text.data()), gaddr(text.data() + text.size()), 0, gsp());
    // Bytes are not doubled as units are: the need of 300 is below twice 255, so the block has 510
    // + 1 bytes.
    EXPECT_EQ(alloc.sizes, std::vector<u32>{511}) << "twice 255 plus the terminator";
    EXPECT_EQ(b.end - b.begin, 300u);
    f_002771e0(gaddr(&b), 0, 0, 0, gsp());
    EXPECT_EQ(b.begin, gaddr(g_empty_bytes));
    EXPECT_EQ(alloc.freed.size(), 1u);
}

// ---- ranges, path text and C-string primitives ----

TEST(TextRanges, ComparisonSetsBoundedCopiesAndErase) {
    ktest::ensure_loaded();
    // Two results share the 64-bit return value: the sign of the comparison in the low word and a
    // count in the high word. In these cases the count equals the length of the first range, also
    // where the ranges differ earlier.
    auto cmp = [](const char16_t* a, const char16_t* b) {
        const u64 r = f_0026e670(gaddr(a), units_end(a), gaddr(b), units_end(b), gsp());
        return std::make_pair(s32(lo32(r)), hi32(r));
    };
    EXPECT_EQ(cmp(u"abc", u"ab"), std::make_pair(1, 3u));
    EXPECT_EQ(cmp(u"ab", u"abc"), std::make_pair(-1, 2u));
    EXPECT_EQ(cmp(u"", u""), std::make_pair(0, 0u));

    std::u16string text = u"  \tab c";
    u32 words[3] = {gaddr(text.data()), gaddr(text.data() + text.size()), 0};
    for (auto length : {f_0026e648, f_0026e65c}) EXPECT_EQ(lo32(length(gaddr(words), 0, 0, 0, gsp())), 7u);
    // The result is the index of the first unit that is not in the set: two spaces and a tab are
    // skipped, giving 3. If the set covers the whole text the answer is -1, and an empty set stops
    // at once at 0.
    EXPECT_EQ(s32(lo32(f_00271ba4(gaddr(words), gaddr(u" \t"), 2, 0, gsp()))), 3);
    EXPECT_EQ(s32(lo32(f_00271ba4(gaddr(words), gaddr(u" \tabc"), 5, 0, gsp()))), -1);
    EXPECT_EQ(s32(lo32(f_00271ba4(gaddr(words), gaddr(u""), 0, 0, gsp()))), 0);

    // Bounded append into a 1024-unit path buffer.
    std::vector<char16_t> path(1025, u'Z');
    std::fill(path.begin(), path.begin() + 1000, u'p');
    path[1000] = 0;
    std::u16string tail(30, u't');
    // The return value is the length the full result would have had, 1000 + 30, so a value of 1024
    // or more tells the caller that the text was cut. 23 units are copied, the terminator goes to
    // index 1023, and the extra unit at 1024 shows that nothing is written beyond.
    EXPECT_EQ(lo32(f_00271c2c(gaddr(path.data()), gaddr(tail.c_str()), 0, 0, gsp())), 1030u);
    EXPECT_EQ(path[1022], u't');
    EXPECT_EQ(path[1023], 0);
    EXPECT_EQ(path[1024], u'Z');

    // Erase ranges (every instance) and by position.
    std::u16string e;
    u32 s[3] = {};
    for (auto erase : {f_00270b84, f_00270f30, f_00270fb8, f_00271008, f_00271058}) {
        e = u"abcdef";
        // The three words are begin, end and the end of the capacity, seven units past begin with
        // the terminator. The erase moves units inside the storage of `e` without telling `e`, so
        // the text is read back through `c_str()` up to the terminator.
        s[0] = gaddr(e.data()), s[1] = gaddr(e.data() + 6), s[2] = s[1] + 2;
        // Units 1 to 3, "bc", go. The tail moves down, and the address returned is that of the
        // first unit after the gap, here the "d".
        EXPECT_EQ(lo32(erase(gaddr(s), s[0] + 2, s[0] + 6, 0, gsp())), s[0] + 2);
        EXPECT_EQ(std::u16string(e.c_str()), u"adef");
        EXPECT_EQ(s[1], s[0] + 8);
        EXPECT_EQ(s[2], s[0] + 14) << "the capacity stays";
        EXPECT_EQ(lo32(erase(gaddr(s), s[0] + 2, s[1], 0, gsp())), s[0] + 2) << "up to the end";
        EXPECT_EQ(std::u16string(e.c_str()), u"a");
        erase(gaddr(s), s[0] + 1, s[0] + 1, 0, gsp());
        EXPECT_EQ(std::u16string(e.c_str()), u"a");
        EXPECT_EQ(s[1], s[0] + 2);
    }
    e = u"abcdef";
    s[0] = gaddr(e.data()), s[1] = gaddr(e.data() + 6);
    // This form takes a position and a count in units, and a count past the end is cut to what is
    // left, here 4.
    f_00270f80(gaddr(s), 2, 100, 0, gsp());
    EXPECT_EQ(std::u16string(e.c_str()), u"ab");
    f_00270f80(gaddr(s), 0, 1, 0, gsp());
    EXPECT_EQ(std::u16string(e.c_str()), u"b");

    // The bounded sink takes what fits and never fails.
    char16_t buf[4];
    // The sink's words are the buffer, the units used and the capacity. Each call returns how many
    // units it took: 3, then 1 into the last place, then 0. No terminator is added, so the result
    // is compared with an explicit length.
    u32 sink[3] = {gaddr(buf), 0, 4};
    EXPECT_EQ(lo32(f_0026e770(gaddr(u"abc"), 3, gaddr(sink), 0, gsp())), 3u);
    EXPECT_EQ(lo32(f_0026e770(gaddr(u"xyz"), 3, gaddr(sink), 0, gsp())), 1u);
    EXPECT_EQ(lo32(f_0026e770(gaddr(u"xyz"), 3, gaddr(sink), 0, gsp())), 0u);
    EXPECT_EQ(std::u16string(buf, 4), u"abcx");
}

TEST(TextRanges, MapLookupByUtf16Key) {
    ktest::ensure_loaded();
    // A three-node tree: root "m", left "c", right "t" (right child at 0, left child at 4).
    struct Node {
        // The order is the layout the lookup reads, with the key's begin and end after four words
        // of links. A zero child ends the descent; parent and colour stay zero, since these
        // lookups give their results without them.
        u32 right, left, parent, colour;
        u32 key_begin, key_end;
    };
    static const char16_t km[] = u"m", kc[] = u"c", kt[] = u"t";
    Node c{0, 0, 0, 0, gaddr(kc), gaddr(kc + 1)}, t{0, 0, 0, 0, gaddr(kt), gaddr(kt + 1)};
    Node m{gaddr(&t), gaddr(&c), 0, 0, gaddr(km), gaddr(km + 1)};
    // Word 3 of the map is the root. A miss is reported as the address of the map plus 4, a place
    // inside the map itself, never as null.
    u32 map[8] = {0, 0, 0, gaddr(&m), 0, 0, 0, 0};
    for (auto lookup : {f_002710a8, f_00271128}) {
        auto find = [&](const char16_t* k) {
            u32 key[2] = {gaddr(k), units_end(k)};
            u32 result = 0;
            // The found node is written through the first argument, whose address is also the
            // return value.
            EXPECT_EQ(lo32(lookup(gaddr(&result), gaddr(map), gaddr(key), 0, gsp())), gaddr(&result));
            return result;
        };
        EXPECT_EQ(find(u"c"), gaddr(&c));
        EXPECT_EQ(find(u"m"), gaddr(&m));
        EXPECT_EQ(find(u"t"), gaddr(&t));
        // "d" is below "m", so the search goes left to "c", then right, where there is no child.
        EXPECT_EQ(find(u"d"), gaddr(map) + 4);
        EXPECT_EQ(find(u"z"), gaddr(map) + 4);
        EXPECT_EQ(find(u"mm"), gaddr(map) + 4) << "a longer key is another key";
    }
}

TEST(PathText, EqualityTrailingSeparatorAndByteNormalisation) {
    ktest::ensure_loaded();
    std::u16string a = u"a/b", b = u"a/b", c = u"a/c";
    u32 wa[2] = {gaddr(a.data()), gaddr(a.data() + 3)}, wb[2] = {gaddr(b.data()), gaddr(b.data() + 3)},
        wc[2] = {gaddr(c.data()), gaddr(c.data() + 3)};
    EXPECT_EQ(lo32(f_002741a8(gaddr(wa), gaddr(wb), 0, 0, gsp())), 1u);
    EXPECT_EQ(lo32(f_002741a8(gaddr(wa), gaddr(wc), 0, 0, gsp())), 0u);

    char16_t buf[8] = u"a/b";
    // The second argument is the room in units, terminator included. "a/b/" needs 5, so 4 is
    // refused and the text stays as it is. The result is 1 only when a separator was added: the
    // third call has room but finds one in place and returns 0.
    EXPECT_EQ(lo32(f_002765f4(gaddr(buf), 4, 0, 0, gsp())), 0u);
    EXPECT_EQ(lo32(f_002765f4(gaddr(buf), 5, 0, 0, gsp())), 1u);
    EXPECT_EQ(std::u16string(buf), u"a/b/");
    EXPECT_EQ(lo32(f_002765f4(gaddr(buf), 8, 0, 0, gsp())), 0u);
    char16_t empty[4] = u"";
    EXPECT_EQ(lo32(f_002765f4(gaddr(empty), 4, 0, 0, gsp())), 1u);
    EXPECT_EQ(std::u16string(empty), u"/");

    // Normalisation without climbing needs no component search.
    struct Row {
        const char* in;
        u32 separator;
        const char* out;
    } rows[] = {
        {"a//b/./c", 1, "a/b/c"}, {"a/.//b", 1, "a/b"}, {"\\\\host/x", 1, "//host/x"},
        {"\\dir", 0, "\\dir"},    {"", 1, ""},
    };
    for (const Row& r : rows) {
        std::string text = r.in;
        u32 words[3] = {gaddr(text.data()), gaddr(text.data() + text.size()), 0};
        // A nonzero second argument turns backslashes into "/", and 0 leaves them. Repeated
        // separators and "." components are dropped, but a leading pair is kept, as the host row
        // shows. The text shrinks in place and the end word is updated, so the length is taken
        // from the words and not from `text`.
        f_002741e4(gaddr(words), r.separator, 0, 0, gsp());
        EXPECT_STREQ(ptr<char>(words[0]), r.out) << r.in;
        EXPECT_EQ(words[1] - words[0], std::strlen(r.out));
    }
}

TEST(PathText, StreamReadAndPairedSlot) {
    ktest::FakeObject stream("stream");
    stream.hook = [](u32 slot, u32 a, u32 b, u32, u32) -> u64 {
        if (slot != 13) return 0;
        const u8 bytes[2] = {0x12, 0x34};
        std::memcpy(ptr<void>(a), bytes, b < 2 ? b : 2);
        return ret(b < 2 ? b : 2);
    };
    u16 v = 0;
    // The bytes 0x12, 0x34 load as 0x3412 on a little-endian host. A flag of 1 keeps that value,
    // and 0 gives the swapped one, 0x1234.
    EXPECT_EQ(lo32(f_00277560(stream.addr(), gaddr(&v), 1, 0, gsp())), 1u);
    EXPECT_EQ(v, 0x3412);
    EXPECT_EQ(lo32(f_00277560(stream.addr(), gaddr(&v), 0, 0, gsp())), 1u);
    EXPECT_EQ(v, 0x1234);
    ktest::FakeObject short_stream("short");
    short_stream.answers[13] = 1;
    // The stream delivers one byte of the two, and a partial read is reported as a failure.
    EXPECT_EQ(lo32(f_00277560(short_stream.addr(), gaddr(&v), 1, 0, gsp())), 0u);

    ktest::FakeObject target("target");
    ktest::clear_calls();
    f_00277524(target.addr(), 77, 0, 0, gsp());
    const auto calls = ktest::calls_of(target.addr(), 22);
    // One call has to reach slot 22 twice with the same value. Clearing the log before it keeps
    // the count exact.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].b, 77u);
    EXPECT_EQ(calls[1].b, 77u);
}

TEST(CStrings, CopyUtf8LengthAndSignedSearch) {
    ktest::ensure_loaded();
    char16_t dst[8];
    // The filler shows where writing stops: three characters and the terminator take indices 0 to
    // 3, so index 4 must still hold it.
    std::fill(dst, dst + 8, u'Z');
    EXPECT_EQ(lo32(f_0028cb54(gaddr(dst), gaddr(u"abc"), 0, 0, gsp())), gaddr(dst));
    EXPECT_EQ(std::u16string(dst), u"abc");
    EXPECT_EQ(dst[4], u'Z');

    static const char16_t mixed[] = u"a\u00e9\u20ac";
    const u64 r = f_0028cdbc(gaddr(mixed), 0, 0, 0, gsp());
    // The low word is the length the text would have in UTF-8, 1 + 2 + 3 bytes. The high word is
    // the address just past the terminator, 4 units from the start.
    EXPECT_EQ(lo32(r), 6u);
    EXPECT_EQ(hi32(r), gaddr(mixed + 4));

    static const char text[] = "ab\xE9z";
    EXPECT_EQ(lo32(f_0028ce00(gaddr(text), 'z', 0, 0, gsp())), gaddr(text + 3));
    // The byte 0xE9 is read as -23 and the search value is not narrowed to a byte, so 233 never
    // matches while -23 does. Searching for 0 finds the terminator.
    EXPECT_EQ(lo32(f_0028ce00(gaddr(text), 0xE9, 0, 0, gsp())), 0u) << "bytes are signed";
    EXPECT_EQ(lo32(f_0028ce00(gaddr(text), u32(-23), 0, 0, gsp())), gaddr(text + 2));
    EXPECT_EQ(lo32(f_0028ce00(gaddr(text), 0, 0, 0, gsp())), gaddr(text + 4));
}

TEST(SystemAllocator, SlotForwardersAndTheGlobalHeap) {
    ktest::FakeObject alloc("allocator");
    ktest::clear_calls();
    const u32 tag_record[2] = {0x1234, 0};
    // The forwarder passes on the first word of the tag record, 0x1234, and not the record's
    // address.
    f_0027e514(alloc.addr(), 64, gaddr(tag_record), 5, gsp());
    f_0027e52c(alloc.addr(), 32, gaddr(tag_record), 6, StackArgs(gsp(), {16, 4}).sp);
    const auto slot2 = ktest::calls_of(alloc.addr(), 2);
    ASSERT_EQ(slot2.size(), 1u);
    EXPECT_EQ(slot2[0].a, 64u);
    EXPECT_EQ(slot2[0].b, 0x1234u);
    EXPECT_EQ(slot2[0].c, 5u);
    const auto slot3 = ktest::calls_of(alloc.addr(), 3);
    ASSERT_EQ(slot3.size(), 1u);
    EXPECT_EQ(slot3[0].d, 16u) << "the alignment is passed on the stack";

    for (auto global_block : {f_0027e810, f_0027e8a0}) {
        const u32 block = lo32(global_block(100, 0, 0, 0, gsp()));
        ASSERT_NE(block, 0u);
        EXPECT_NE(g_global_heap, 0u);
        // Writing all 100 bytes checks that the block is usable memory of the size asked for,
        // before it is handed to f_0027e644.
        std::memset(ptr<void>(block), 0x5A, 100);
        f_0027e644(block, 0, 0, 0, gsp());
    }
}

}  // namespace
