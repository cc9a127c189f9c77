// The bound accessors: the debug switches at their places (signed bytes, low byte stored), the
// value words and the global switch; member-function pointers with odd and even adjustment; the
// in-place and heap functor kinds (clone, move, destroy, reset); the literal calls; the value
// binding's functor copies and its variable.
#include <cstring>

#include "game/camera/debug/debug_settings.h"
#include "game/ui_controllers/screen_parts.h"
#include "screen_test_util.h"

using namespace screentest;

namespace {

using Fn = uint64_t (*)(u32, u32, u32, u32, u32);

TEST(DebugAccessors, SwitchesSitAtTheirPlacesAsSignedBytes) {
    environment();
    struct Case {
        int number;
        Fn get, set;
        u32 offset;
    };
    const Case cases[] = {
        {1, f_0020d0d0, f_0020d0c8, DEBUG_PROFILER_SHOWN},
        {2, f_0020d0e0, f_0020d0d8, DEBUG_PROFILER_DETAIL},
        {3, f_0020d0e8, f_0020d0f0, 14},
        {26, f_0020d330, f_0020d328, 37},
        {27, f_0020d3a0, f_0020d398, 44},
        {30, f_0020d3d0, f_0020d3c8, 47},
        {31, f_0020d388, f_0020d390, 52},
        {42, f_0020d488, f_0020d480, 63},
        {43, f_0020d3f0, f_0020d3f8, 72},
        {44, f_0020d400, f_0020d408, 73},
        {45, f_0020d100, f_0020d0f8, 75},
        {46, f_0020d110, f_0020d108, 144},
        {60, f_0020d1f0, f_0020d1e8, 158},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        alignas(8) u8 record[sizeof(DebugSettings)] = {};
        c.set(gaddr(record), 0x101, 0, 0, sp());
        EXPECT_EQ(record[c.offset], 1);
        int set_bytes = 0;
        for (u8 b : record) set_bytes += b != 0;
        EXPECT_EQ(set_bytes, 1);  // nothing else written
        record[c.offset] = 0x80;
        EXPECT_EQ(s32(lo32(c.get(gaddr(record), 0, 0, 0, sp()))), -128);
    }
    alignas(8) u8 record[sizeof(DebugSettings)] = {};
    f_0020d3e0(gaddr(record), 0xFFFFFFFEu, 0, 0, sp());
    EXPECT_EQ(lo32(f_0020d3e8(gaddr(record), 0, 0, 0, sp())), 0xFFFFFFFEu);
    EXPECT_EQ(ref<u32>(gaddr(record) + 68), 0xFFFFFFFEu);
    ref<u32>(gaddr(record) + 64) = 77;
    EXPECT_EQ(lo32(f_0020d3d8(gaddr(record), 0, 0, 0, sp())), 77u);
    f_0020d490(0x1FF, 0, 0, 0, sp());
    EXPECT_EQ(s32(lo32(f_0020d4a4(0, 0, 0, 0, sp()))), -1);
}

// A target that records its object and arguments and answers 0x1234_5680.
struct Seen {
    u32 object, a, b;
    std::u16string text;
};
Seen g_seen;
uint64_t target(u32 object, u32 a, u32 b, u32, u32) {
    g_seen = {object, a, b, {}};
    return ret(0x12345680u, 7);
}
uint64_t text_target(u32 object, u32 text, u32 b, u32, u32) {
    g_seen = {object, text, b, uitest::str(ref<WString>(text))};
    return ret(0x1ff);
}

TEST(MemberFunctors, AdjustmentMovesTheObjectAndOddSelectsTheTableSlot) {
    environment();
    const u32 code = ktest::stub_of("test_functor_target", target);
    u32 table[4] = {0, 0, 0, code};
    u32 object[4] = {0, 0, gaddr(table), 0};  // the table of the object at +8
    struct Case {
        u32 function, adjustment, object;
    };
    // A negative adjustment moves the object back: the bound object lies 8 bytes past the one called.
    const Case cases[] = {{code, 0, gaddr(object)},
                          {code, 8, gaddr(object) + 4},
                          {12, 17, gaddr(object) + 8},
                          {code, u32(-16), gaddr(object)}};
    for (const Case& c : cases) {
        u32 storage[3];
        const u32 bound = s32(c.adjustment) < 0 ? gaddr(object) + 8 : gaddr(object);
        f_0020d550(gaddr(storage), c.function, c.adjustment, bound, sp());
        const u64 r = f_0020d718(gaddr(storage), 0, 0, 0, sp());
        EXPECT_EQ(g_seen.object, c.object);
        EXPECT_EQ(r, ret(0x12345680u, 7));                                      // both result words
        EXPECT_EQ(s32(lo32(f_0020d8a0(gaddr(storage), 0, 0, 0, sp()))), -128);  // signed byte
        f_0020db44(gaddr(storage), gaddr(&c.adjustment), 0, 0, sp());
        EXPECT_EQ(g_seen.a, c.adjustment);  // the value, not its address
    }
}

TEST(MemberFunctors, HeapFunctorsCloneMoveAndDestroyTheirBlock) {
    environment();
    const u32 code = ktest::stub_of("test_functor_text", text_target);
    static const char16_t literal[] = u"profile_key";
    CallbackHolder h{};
    f_0020dc4c(gaddr(&h), code, 0, 0x5000, StackArgs(sp(), {gaddr(literal), 1, 2, 3, 4}).sp);
    ASSERT_NE(h.manager, 0u);
    EXPECT_EQ(h.manager & 1, 0u);
    const u32 block = h.storage[0];
    // The literal call: the text, then the address of the four words.
    f_0020e020(gaddr(h.storage), 0, 0, 0, sp());
    EXPECT_EQ(g_seen.object, 0x5000u);
    EXPECT_EQ(g_seen.text, u"profile_key");
    EXPECT_EQ(ref<u32>(g_seen.b), 1u);
    EXPECT_EQ(ref<u32>(g_seen.b + 12), 4u);
    // Clone makes a second block; move takes the source's block and leaves it null.
    u32 copy[3] = {}, moved[3] = {};
    f_0020de9c(gaddr(h.storage), gaddr(copy), 0, 0, sp());
    EXPECT_NE(copy[0], 0u);
    EXPECT_NE(copy[0], block);
    EXPECT_EQ(std::memcmp(ptr<void>(copy[0]), ptr<void>(block), 32), 0);
    f_0020de9c(gaddr(copy), gaddr(moved), 1, 0, sp());
    EXPECT_EQ(copy[0], 0u);
    f_0020de9c(gaddr(copy), gaddr(copy), 2, 0, sp());  // nothing left to free
    f_0020de9c(gaddr(moved), gaddr(moved), 2, 0, sp());
    EXPECT_EQ(moved[0], 0u);
    f_0020de9c(gaddr(h.storage), 0, 0, 0, sp());  // a null destination does nothing
    f_0020d4b8(gaddr(&h), 0, 0, 0, sp());         // frees the first block
    EXPECT_EQ(h.manager, 0u);
    EXPECT_EQ(h.storage[0], 0u);
    // A plain holder's reset only clears the manager word.
    CallbackHolder plain{0x9001, {5, 6, 7}};
    f_0020d504(gaddr(&plain), 0, 0, 0, sp());
    EXPECT_EQ(plain.manager, 0u);
    EXPECT_EQ(plain.storage[0], 5u);
}

// The three literal calls of a heap-kept functor: each calls its target on its object with the
// literal as a text, then nothing, the caller's argument, or the address of the four words kept
// after it; the first answers the target's low byte as a signed one, the others 0.
TEST(MemberFunctors, LiteralCallsPassTheTextWithTheirArguments) {
    environment();
    const u32 code = ktest::stub_of("test_functor_text", text_target);
    static const char16_t literal[] = u"flag_key";
    CallbackHolder h{};
    f_0020dc4c(gaddr(&h), code, 0, 0x5000, StackArgs(sp(), {gaddr(literal), 1, 2, 3, 4}).sp);
    const u32 words = h.storage[0] + 16;
    const struct {
        const char* what;
        Fn call;
        u32 argument, passed, answer;
    } rows[] = {
        {"the text alone", f_0020df1c, 77, 0, 0xFFFFFFFFu},
        {"with an argument", f_0020dfa0, 77, 77, 0},
        {"with the four words", f_0020e020, 77, words, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        g_seen = {};
        EXPECT_EQ(lo32(row.call(gaddr(h.storage), row.argument, 0, 0, sp())), row.answer);
        EXPECT_EQ(g_seen.object, 0x5000u);
        EXPECT_EQ(g_seen.text, u"flag_key");
        EXPECT_EQ(g_seen.b, row.passed);
    }
    f_0020d4b8(gaddr(&h), 0, 0, 0, sp());
}

// Detach tells the object held in the fifth word (its slot 6, with the caller's two arguments)
// and lets go of it: the word is cleared and the object is not freed here (its owner, told
// through slot 6, decides). An empty word tells no one.
TEST(MemberFunctors, DetachTellsTheHeldObjectAndLetsGoOfIt) {
    environment();
    ktest::clear_calls();
    ktest::FakeObject held{"held"};
    u32 words[6] = {0, 0, 0, 0, held.addr(), 0};
    f_0020db78(gaddr(words), 7, 9, 0, sp());
    const auto told = ktest::calls_of(held.addr());
    ASSERT_EQ(told.size(), 1u) << "one call, and no other slot (no destructor)";
    EXPECT_EQ(told[0].slot, 6u);
    EXPECT_EQ(told[0].a, 7u);
    EXPECT_EQ(told[0].b, 9u);
    EXPECT_EQ(words[4], 0u);
    f_0020db78(gaddr(words), 7, 9, 0, sp());
    EXPECT_EQ(ktest::calls_of(held.addr()).size(), 1u) << "nothing held: no one told";
}

TEST(MemberFunctors, ValueBindingCopiesItsFunctorsAndPrefersItsVariable) {
    environment();
    const u32 code = ktest::stub_of("test_functor_target", target);
    u32 in_place[2] = {0, 0};
    // A three-word in-place kind: manage copies, invoke calls target(value).
    in_place[0] = img(guest_addr_of(f_0020d6dc));
    in_place[1] = img(guest_addr_of(f_0020d838));
    CallbackHolder getter{gaddr(in_place), {code, 0, 0x6000}}, setter{gaddr(in_place), {code, 0, 0x7000}};
    alignas(8) u32 b[19];
    std::memset(b, 0xAB, sizeof b);
    f_0020d5dc(gaddr(b), gaddr(&getter), gaddr(&setter), 0, sp());
    EXPECT_EQ(b[1], 0u);                                           // no variable
    EXPECT_EQ(b[3], gaddr(in_place));                              // the getter's manager
    EXPECT_EQ(b[6], 0x6000u);                                      // its object, cloned
    EXPECT_EQ(b[10], 0x7000u);                                     // the setter's object
    EXPECT_EQ(b[11] | b[12] | b[13] | b[15] | b[16] | b[17], 0u);  // both tables empty
    u32 value = 42;
    g_seen = {};
    f_0020dbb0(gaddr(b), gaddr(&value), 0, 0, sp());
    EXPECT_EQ(g_seen.object, 0x7000u);
    EXPECT_EQ(g_seen.a, gaddr(&value));
    // With a variable the setter is never called.
    u32 variable = 0;
    b[1] = gaddr(&variable);
    g_seen = {};
    value = 9;
    f_0020dbb0(gaddr(b), gaddr(&value), 0, 0, sp());
    EXPECT_EQ(variable, 9u);
    EXPECT_EQ(g_seen.object, 0u);
}

}  // namespace
