// Counted-pointer vectors and their references, word-vector assignment and copying, named buffer
// records, the event bus's listener, pending and subscription arrays, the state monitor's
// enabling and polling, and the random-number generators.
#include <set>
#include <string>
#include <vector>

#include "../files_test_util.h"
#include "game/core/heap.h"
#include "game/system/containers/vectors.h"
#include "game/system/platform/allocation.h"

using namespace ftest;
using ktest::FakeObject;

namespace {

// A counted object whose slots count references; destroyed objects are remembered.
struct Counted {
    // The code under test reaches this object through raw words: the table address comes first,
    // then the count. The static functions add nothing to the size, so sizeof(Counted) is exactly
    // those two words.
    u32 vtable;
    s32 count;
    static std::vector<u32>& destroyed() {
        static std::vector<u32> v;
        return v;
    }
    // Only notes the address. It fills slots 0 and 1 alike, so a destroy through either of them
    // shows up in the list.
    static u64 destroy(u32 self, u32, u32, u32, u32) {
        destroyed().push_back(self);
        return ret(self);
    }
    // Answers 1 just for the drop that brings the count to 0: from 2 it leaves 1 and answers 0,
    // from 1 it leaves 0 and answers 1.
    static u64 release_test(u32 self, u32, u32, u32, u32) {
        return ret(--ref<Counted>(self).count == 0 ? 1 : 0);
    }
    static u64 add(u32 self, u32, u32, u32, u32) { return ret(u32(++ref<Counted>(self).count)); }
    // The table is static because every object keeps its address in the first word and outlives
    // this call.
    static u32 table() {
        static u32 t[4];
        t[0] = t[1] = ktest::stub_of("counted_destroy", destroy);
        t[2] = ktest::stub_of("counted_release_test", release_test);
        t[3] = ktest::stub_of("counted_add", add);
        return gaddr(t);
    }
};

// New counted objects from the default allocator (the release frees them there).
u32 new_counted(s32 count) {
    // Takes the allocator's address first, then calls its allocate slot with the size in bytes.
    // The caller picks the starting count, and with it how many releases the object survives.
    const u32 a = lo32(f_0036fd50(0, 0, 0, 0, gsp()));
    const u32 o = lo32(vcall(a, ALLOC_SLOT_ALLOCATE, sizeof(Counted), 0, 0, gsp()));
    ref<Counted>(o) = {Counted::table(), count};
    return o;
}

// Begin, end and capacity limit are stored as addresses, and three zeros make an empty vector.
// There is no destructor, so whoever fills one frees its storage.
struct PtrVector {
    u32 begin = 0, end = 0, cap = 0;
    std::vector<u32> items() const { return std::vector<u32>(ptr<u32>(begin), ptr<u32>(end)); }
};

TEST(CountedPtrVector, InsertKeepsOneReferencePerElement) {
    ktest::ensure_loaded();
    // The default allocator is a global that an earlier test may already have set up, so it is
    // created only when absent.
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, gsp());
    Counted::destroyed().clear();
    PtrVector v;
    // Each object starts with one reference held by the test. An insert therefore takes it to 2,
    // and letting go of the vector's share cannot destroy it early.
    const u32 a = new_counted(1), b = new_counted(1), c = new_counted(1);
    u32 caps[3];
    for (int i = 0; i < 3; i++) {
        const u32 value = i == 0 ? a : i == 1 ? b : c;
        // The position is v.end as it stands on each pass, since growth moves the storage and an
        // end kept from the pass before would point into the old block. The value goes in by
        // address.
        f_00052528(gaddr(&v), v.end, gaddr(&value), 0, gsp());
        caps[i] = v.cap - v.begin;
    }
    // Sizes are in bytes of four-byte elements, so capacity doubles from 1 to 2 to 4. The third
    // insert needs 12 bytes and gets 16, which leaves one free slot.
    EXPECT_EQ(caps[0], 4u);
    EXPECT_EQ(caps[1], 8u);
    EXPECT_EQ(caps[2], 16u);
    EXPECT_EQ(v.items(), (std::vector<u32>{a, b, c}));
    // An element inserted before itself: the pointer named before the insert, one more reference.
    f_00052528(gaddr(&v), v.begin, v.begin + 8, 0, gsp());
    EXPECT_EQ(v.items(), (std::vector<u32>{c, a, b, c}));
    // The counts follow from the contents: a and b have the test's reference plus one element
    // each, while c has the test's plus two elements, which makes 3.
    EXPECT_EQ(ref<Counted>(a).count, 2);
    EXPECT_EQ(ref<Counted>(b).count, 2);
    EXPECT_EQ(ref<Counted>(c).count, 3);
    EXPECT_TRUE(Counted::destroyed().empty());
    // With room: a null element touches no count.
    const u32 null = 0;
    f_00052528(gaddr(&v), v.begin + 4, gaddr(&null), 0, gsp());
    EXPECT_EQ(v.items(), (std::vector<u32>{c, 0, a, b, c}));
    EXPECT_EQ(ref<Counted>(a).count, 2);
    EXPECT_EQ(ref<Counted>(c).count, 3);
    // Gives back the vector's share: c appears twice and falls from 3 to 1, a and b fall from 2 to
    // 1. The null element goes through the same call and must be accepted.
    for (u32 p : v.items()) f_0003da64(p, 0, 0, 0, gsp());
    // Only the test's own references are left, so each of these releases is the last one, answers
    // 1 and adds one entry to the destroyed list.
    for (u32 p : {a, b, c}) EXPECT_EQ(lo32(f_0003da64(p, 0, 0, 0, gsp())), 1u);
    EXPECT_EQ(Counted::destroyed().size(), 3u);
    // The elements are already released; this frees just the array that held them.
    f_0027e644(v.begin, 0, 0, 0, gsp());
    // The first result word comes back as 0 whatever was passed in it, here 7, while the second
    // word passes through as 9.
    EXPECT_EQ(f_00048c18(7, 9, 0, 0, gsp()), ret(0, 9));
}

// Assignment reuses the target's block when the items fit and otherwise takes a new one of exactly
// the needed size; copying allocates exactly too. The allocator's live count at the end shows
// whether each replaced block was given back.
TEST(WordVector, AssignAndCopyAllocateExactly) {
    ktest::ensure_loaded();
    TestAllocator alloc;
    // Builds a vector by hand so that its capacity is known. With capacity 0 nothing is allocated
    // and all three addresses stay 0, which is the empty case used below.
    auto make = [&](std::vector<u32> items, u32 capacity) {
        WordVector v{0, 0, 0, {alloc.addr(), 0}};
        if (capacity) {
            v.begin = lo32(f_00280a10(gaddr(&v.alloc), 4 * capacity, 0, 0, gsp()));
            for (size_t i = 0; i < items.size(); i++) ref<u32>(v.begin + 4 * u32(i)) = items[i];
            v.end = v.begin + 4 * u32(items.size());
            v.cap = v.begin + 4 * capacity;
        }
        return v;
    };
    auto items = [](const WordVector& v) { return std::vector<u32>(ptr<u32>(v.begin), ptr<u32>(v.end)); };
    WordVector five = make({1, 2, 3, 4, 5}, 5), two = make({9, 8}, 2), empty = make({}, 0);
    // Kept to tell a new block from a reused one: five items need 20 bytes and this block has 8,
    // so the assignment has to move.
    const u32 old = two.begin;
    f_00281658(gaddr(&two), gaddr(&five), 0, 0, gsp());
    EXPECT_EQ(items(two), (std::vector<u32>{1, 2, 3, 4, 5}));
    EXPECT_EQ(two.cap - two.begin, 20u);
    EXPECT_NE(two.begin, old);
    const u32 kept = two.begin;
    // Assigning an empty vector only pulls end back to begin. The 20-byte block stays, and the
    // next assignment of three items, 12 bytes, fits into it without allocating.
    f_00281658(gaddr(&two), gaddr(&empty), 0, 0, gsp());
    EXPECT_EQ(two.begin, kept);
    EXPECT_EQ(two.end, kept);
    WordVector three = make({7, 7, 7}, 3);
    f_00281658(gaddr(&two), gaddr(&three), 0, 0, gsp());
    EXPECT_EQ(items(two), (std::vector<u32>{7, 7, 7}));
    EXPECT_EQ(two.begin, kept);
    // Source and target are the same object here, so the items must survive being assigned onto
    // themselves.
    f_00281658(gaddr(&two), gaddr(&two), 0, 0, gsp());
    EXPECT_EQ(items(two), (std::vector<u32>{7, 7, 7}));
    // Both copies start as raw words with no allocator set; the copy has to fill in every field,
    // including the allocator taken from its source.
    WordVector copy, copy_empty;
    f_002817ac(gaddr(&copy), gaddr(&five), 0, 0, gsp());
    EXPECT_EQ(items(copy), items(five));
    EXPECT_EQ(copy.cap, copy.end);
    EXPECT_EQ(copy.alloc.allocator, alloc.addr());
    f_002817ac(gaddr(&copy_empty), gaddr(&empty), 0, 0, gsp());
    EXPECT_EQ(copy_empty.begin, 0u);
    // The two empty vectors own no block and are left out. Five blocks were allocated and four are
    // freed here, so a live count of 0 also proves that the first assignment freed the old block
    // of two.
    for (WordVector* v : {&five, &two, &three, &copy})
        vcall(alloc.addr(), ALLOC_SLOT_FREE, v->begin, v->cap - v->begin, 0, gsp());
    EXPECT_EQ(alloc.live, 0);
}

TEST(NamedBufferRecord, BufferIsFreedOnce) {
    ktest::ensure_loaded();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, gsp());
    // Left uninitialised on purpose of the call below, which sets the record up. Word 2 then
    // points to the record's own copy of the name, and word 9 holds the buffer's address.
    u32 record[10];
    const char name[] = "shadow";
    f_0037c4e4(gaddr(record), gaddr(name), 0, 0, gsp());
    EXPECT_STREQ(ptr<char>(record[2]), "shadow");
    EXPECT_NE(record[2], gaddr(name));
    // The buffer is put in by hand. Freeing it must also zero the word, because the second call
    // relies on that zero to do nothing.
    record[9] = lo32(f_0027e8e8(64, 0, 0, 0, gsp()));
    f_0037c4a0(gaddr(record), 0, 0, 0, gsp());
    EXPECT_EQ(record[9], 0u);
    f_0037c4a0(gaddr(record), 0, 0, 0, gsp());  // nothing left to free
    EXPECT_EQ(lo32(f_0037c4c4(gaddr(record), 0, 0, 0, gsp())), gaddr(record));
}

// ---- the event bus's arrays ----

// A bus object whose slot 5 records the entries it is given.
struct BusWords {
    // The bus code reads this object by byte offset: the table at 0, then 80 bytes of words up to
    // offset 84, which covers the last address written at 72. The vectors behind them are the
    // test's storage, reached only through the addresses that place() writes.
    u32 vtable;
    u32 words[20] = {};
    std::vector<u32> listeners, subscriptions, pending;
    static std::vector<std::pair<u32, u32>>& delivered() {
        static std::vector<std::pair<u32, u32>> v;
        return v;
    }
    static u64 deliver(u32, u32 entry, u32 word, u32, u32) {
        delivered().push_back({entry, word});
        return 0;
    }
    BusWords() {
        // All six slots get the same stub, so the table is valid for a call through any of them;
        // the entry and the word passed along are what gets recorded.
        static u32 table[6];
        for (u32& slot : table) slot = ktest::stub_of("bus_deliver", deliver);
        vtable = gaddr(table);
    }
    u32 addr() { return gaddr(this); }
    // Writes each vector's begin and end address into the bus. Call it after the vectors are
    // filled: a later push_back could move the data and leave the bus with stale addresses.
    void place() {
        auto set = [&](u32 at, std::vector<u32>& v) {
            ref<u32>(addr() + at) = gaddr(v.data());
            ref<u32>(addr() + at + 4) = gaddr(v.data() + v.size());
        };
        set(24, listeners);
        set(48, subscriptions);
        set(68, pending);
        // This word counts the listeners blanked by removal.
        ref<s32>(addr() + 44) = 0;
    }
};

TEST(PlatformEventBus, RemovalFlushAndSubscriptionTest) {
    ktest::ensure_loaded();
    BusWords w;
    // The value 22 appears twice to show that one removal blanks only the first match. The zero
    // among the pending entries stands for a hole that delivery must skip.
    w.listeners = {11, 22, 33, 22};
    w.pending = {101, 0, 103};
    FakeObject sub_a("sub_a"), sub_b("sub_b"), desc_a("desc_a"), desc_b("desc_b");
    desc_a.answers = {{1, 7}, {4, 500}};
    desc_b.answers = {{1, 8}, {4, 600}};
    // A subscription answers slot 4 with its descriptor, and the descriptor answers slot 1 with
    // the id and slot 4 with the target.
    sub_a.answers = {{4, desc_a.addr()}};
    sub_b.answers = {{4, desc_b.addr()}};
    w.subscriptions = {0, sub_a.addr(), sub_b.addr()};
    w.place();
    const u32 bus = w.addr();
    // Removal writes 0 over the entry and does not shift the rest, so the positions of the other
    // listeners hold. The test sees it in w.listeners because the bus edits the vector's own data.
    f_0028083c(bus, 22, 0, 0, gsp());
    EXPECT_EQ(w.listeners, (std::vector<u32>{11, 0, 33, 22}));
    // Neither 99, which is not listed, nor 0, which would match the hole just made, may raise the
    // count of blanked entries.
    f_0028083c(bus, 99, 0, 0, gsp());
    f_0028083c(bus, 0, 0, 0, gsp());
    EXPECT_EQ(ref<s32>(bus + 44), 1);
    // Id and target must match within one subscription. The pair 7 and 600 takes its id from the
    // first and its target from the second, so it is refused. This runs before the flush, which
    // empties the subscriptions.
    const struct { u32 id, target, expected; } cases[] = {{7, 500, 1}, {8, 600, 1}, {7, 600, 0}, {9, 500, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(lo32(f_00280898(bus, c.id, c.target, 0, gsp())), c.expected) << c.id;
    BusWords::delivered().clear();
    // Delivers the word to each pending entry in order, then empties both the pending and the
    // subscription array by setting end back to begin. The test's own vectors keep their sizes;
    // only the addresses in the bus change.
    f_002807e8(bus, 0x55, 0, 0, gsp());
    EXPECT_EQ(BusWords::delivered(), (std::vector<std::pair<u32, u32>>{{101, 0x55}, {103, 0x55}}));
    EXPECT_EQ(ref<u32>(bus + 72), ref<u32>(bus + 68));
    EXPECT_EQ(ref<u32>(bus + 52), ref<u32>(bus + 48));
}

// ---- the state monitor ----

// Event ids with bit 8 clear are the device's, those with it set the framework's.
TEST(PlatformEventBus, EventIdClasses) {
    ktest::ensure_loaded();
    for (u32 id : {0x000u, 0x0FFu, 0x100u, 0x1FFu, 0x200u, 0x301u}) {
        // Bit 8 alone decides, whatever the higher bits are: 0x200 has it clear and belongs to the
        // device, 0x301 has it set and belongs to the framework.
        const bool framework = (id & 0x100) != 0;
        EXPECT_EQ(lo32(f_002806bc(id, 0, 0, 0, gsp())), framework ? 0u : 1u) << std::hex << id;
        EXPECT_EQ(lo32(f_002806cc(id, 0, 0, 0, gsp())), framework ? 1u : 0u) << std::hex << id;
    }
}

// Each poll asks the monitor's slot 5 for the state, compares it with last_state and posts through
// the bus's slot 8 only when the two differ.
TEST(StateMonitor, PollPostsOneEventPerChange) {
    ktest::ensure_loaded();
    ktest::clear_calls();
    ktest::CountingAllocator alloc;
    FakeObject monitor("monitor"), bus("bus");
    auto& base = ref<ServiceObjectBase>(monitor.addr());
    base.allocator = alloc.addr();
    base.bus = bus.addr();
    base.last_state = 0;
    u32 state = 0;
    // The hook holds state by reference, so changing the variable in the loop changes what the
    // next poll sees.
    monitor.hook = [&](u32 slot, u32, u32, u32, u32) -> u64 { return slot == 5 ? ret(state) : ret(0); };
    std::vector<std::pair<u32, u8>> posted;
    bus.hook = [&](u32 slot, u32 id, u32 event, u32, u32) -> u64 {
        if (slot == 8) posted.push_back({id, ref<u8>(event + 24)});
        return ret(0x77);
    };
    // Starting from 0, the second 1 repeats the last state and posts nothing; the other three
    // readings are changes. Going back to 0 counts as a change as well.
    for (u32 s : {1u, 1u, 0u, 2u}) {
        state = s;
        f_00282b40(monitor.addr(), 0, 0, 0, gsp());
    }
    EXPECT_EQ(posted, (std::vector<std::pair<u32, u8>>{{269, 1}, {269, 0}, {269, 2}}));
    EXPECT_EQ(base.last_state, 2);
    EXPECT_EQ(alloc.live, 3);  // the queued events belong to the bus now
    // Enabling, disabling and setting the active flag pass through the apply slot.
    ktest::clear_calls();
    // Enabling hands its argument on with a 1, disabling hands it on with a 0, and the active call
    // passes both of its arguments through, as the three recorded calls to slot 6 show.
    f_00282ac0(monitor.addr(), 5, 0, 0, gsp());
    EXPECT_EQ(base.enabled, 1);
    f_00282af8(monitor.addr(), 1, 9, 0, gsp());
    EXPECT_EQ(base.active, 1);
    EXPECT_EQ(lo32(f_00282898(monitor.addr(), 0, 0, 0, gsp())), 1u);
    f_00282adc(monitor.addr(), 5, 0, 0, gsp());
    EXPECT_EQ(lo32(f_00282898(monitor.addr(), 0, 0, 0, gsp())), 0u);
    const auto applied = ktest::calls_of(monitor.addr(), 6);
    ASSERT_EQ(applied.size(), 3u);
    EXPECT_EQ(applied[0].a, 5u);
    EXPECT_EQ(applied[0].b, 1u);
    EXPECT_EQ(applied[1].a, 1u);
    EXPECT_EQ(applied[1].b, 9u);
    EXPECT_EQ(applied[2].b, 0u);
}

// ---- random numbers ----

TEST(RandomNumbers, LinearStepsStayInRangeAndRepeatFromASeed) {
    ktest::ensure_loaded();
    u32 s = 0;
    // With seed 0 the resulting state is not fixed by the test but read back, so the replay below
    // can start from it. A nonzero seed such as 1234 is stored as it is.
    f_0028fcac(gaddr(&s), 0, 0, 0, gsp());
    const u32 seeded = s;
    std::vector<u32> first;
    for (int i = 0; i < 50; i++) {
        const u32 v = lo32(f_0028fc70(gaddr(&s), 10, 0, 0, gsp()));
        EXPECT_LT(v, 10u);
        first.push_back(v);
    }
    // Guards against a generator that is stuck or runs in a tiny cycle, which the range check
    // alone would let through.
    EXPECT_GT(std::set<u32>(first.begin(), first.end()).size(), 5u);
    s = seeded;
    for (int i = 0; i < 50; i++) EXPECT_EQ(lo32(f_0028fc70(gaddr(&s), 10, 0, 0, gsp())), first[i]);
    // A range of 0 or 1 leaves 0 as the only answer; the zero range must not end in a division by
    // zero.
    for (u32 n : {0u, 1u}) EXPECT_EQ(lo32(f_0028fc70(gaddr(&s), n, 0, 0, gsp())), 0u);
    f_0028fcac(gaddr(&s), 1234, 0, 0, gsp());
    EXPECT_EQ(s, 1234u);
    // The multiplicative step maps the state into the unit interval.
    u32 m = 99;
    for (int i = 0; i < 20; i++) {
        const double d = asd(f_0028fce0(gaddr(&m), 0, 0, 0, gsp()));
        EXPECT_GE(d, 0.0);
        EXPECT_LE(d, 1.0);
        // A purely multiplicative step can never leave 0, so a zero state would freeze the
        // sequence.
        EXPECT_NE(m, 0u);
    }
}

}  // namespace

// ---- the text sink ----

namespace {

// A sink built as the creation builds it, on a block from the counting allocator.
u32 make_sink(ktest::CountingAllocator& alloc) {
    // The block takes 6220 bytes, of which the last 2048, from offset 4172 on, are the inline text
    // buffer. The sink is given the same allocator so that its destructor can return the block.
    const u32 sink = lo32(f_002988cc(6220, alloc.addr(), 0, 0, gsp()));
    const char name[] = "text";
    f_00298d24(sink, gaddr(name), alloc.addr(), 0, gsp());
    return sink;
}

TEST(TextSink, FormatsOneLinePerItem) {
    ktest::ensure_loaded();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, gsp());
    struct Case {
        const char* category;
        const char* message;
        const char* line;
    };
    const Case cases[] = {
        {"Info", "hello", "hello"},         // the plain category: the message alone
        {"Warn", "hello", "[Warn] hello"},  // others: tagged with their category
        {"Warn", "[x] y", "[Warn][x] y"},   // a message that opens with '[': no blank
        {"Warn", "", "[Warn] "},
        {"Info2", "a", "[Info2] a"},  // only the exact category text is plain
    };
    // Every case gets its own allocator and sink, so no text carries over from the line before.
    for (const Case& c : cases) {
        ktest::CountingAllocator alloc;
        const u32 sink = make_sink(alloc);
        // The sink's own text on its inline buffer.
        ref<u32>(sink + 4152) = ref<u32>(sink + 4156) = ref<u32>(sink + 4168) = sink + 4172;
        // The limit lies 2048 bytes after the start of the inline buffer, and the zero byte below
        // makes the text an empty string.
        ref<u32>(sink + 4160) = sink + 6220;
        ref<u8>(sink + 4172) = 0;
        FakeObject item("item"), report("report");
        item.answers = {{4, gaddr(c.message)}};
        item.words[2] = report.addr();  // the item's word at 12
        report.answers = {{6, gaddr(c.category)}};
        const u32 text = lo32(f_002832a4(sink, item.addr(), 0, 0, gsp()));
        // The result is the sink's own buffer and not a copy, so it has to be read before the sink
        // is destroyed below.
        EXPECT_EQ(text, ref<u32>(sink + 4152)) << c.line;
        EXPECT_STREQ(ptr<char>(text), c.line);
        f_00282fb0(sink + 4, 0, 0, 0, gsp());
    }
}

TEST(TextSink, DestructorsReleaseTheTextAndTheBlock) {
    ktest::ensure_loaded();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, gsp());
    ktest::CountingAllocator alloc;
    const u32 sink = make_sink(alloc);
    // The destructor can tell the two kinds of text apart by this address: a text that starts
    // elsewhere is a separate block to free.
    ref<u32>(sink + 4168) = sink + 4172;
    ref<u32>(sink + 4152) = lo32(f_0027e8e8(64, 0, 0, 0, gsp()));  // a text that left its inline buffer
    ref<u32>(sink + 4156) = ref<u32>(sink + 4152);
    ref<u32>(sink + 4160) = ref<u32>(sink + 4152) + 64;
    // The address passed is 4 past the block's start, so the destructor must step back before
    // freeing. The live count covers the sink's block only, as the text did not come from this
    // allocator.
    f_00282fb0(sink + 4, 0, 0, 0, gsp());  // through the second base
    EXPECT_EQ(alloc.live, 0);
}

}  // namespace
