// Typed values of a document: the conversions of every number kind into every numeric value type,
// reading stored values as integer, float and bool, refusal of the types that are not numbers,
// the any-to-any conversion, key, reference, structure and name values, and the counting,
// enumeration and presence tests over map nodes and structure types.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "doc_test_util.h"

namespace {

using namespace doctest;

using Converter = u64 (*)(u32, u32, u32, u32, u32);
// Picks the converter by the C++ type of the source, so a source value can't be paired with a
// converter that reads another width or sign. The general template has no body: a source type
// without a specialization fails the build instead of falling back to some default.
template <class S>
Converter converter_for();
template <>
Converter converter_for<s8>() {
    return f_00343d60;
}
template <>
Converter converter_for<u8>() {
    return f_00343e70;
}
template <>
Converter converter_for<s16>() {
    return f_00343f80;
}
template <>
Converter converter_for<u16>() {
    return f_00344090;
}
template <>
Converter converter_for<s32>() {
    return f_0034419c;
}
template <>
Converter converter_for<u32>() {
    return f_003442d0;
}
template <>
Converter converter_for<s64>() {
    return f_00344400;
}
template <>
Converter converter_for<u64>() {
    return f_00344500;
}
template <>
Converter converter_for<float>() {
    return f_00344600;
}
template <>
Converter converter_for<double>() {
    return f_003447b8;
}

// Bytes a value takes in its slot, indexed by document type number: 5 (s32) gives 4, 11 (double)
// gives 8, 20 (a name) gives 2. The zeros at 0, 14 and 16 stand for types with no fixed width
// here; 16 is the inline structure, whose size depends on its structure type. An index must stay
// below 21.
constexpr u32 kWidth[21] = {0, 1, 1, 2, 2, 4, 4, 8, 8, 1, 4, 8, 2, 2, 0, 4, 0, 4, 4, 4, 2};

// Stores a source value into a slot of the destination type; the slot's bytes as a number.
template <class S>
u64 store(u32 dest, S v) {
    u8 slot[8];
    // The fill is neither zero nor all ones, so a converter that writes fewer bytes than the
    // type's width leaves 0xEE bytes in the result and the row's comparison fails.
    std::memset(slot, 0xEE, sizeof slot);
    // The converters take the destination type as a plain argument and the two addresses as a
    // block in memory: destination slot first, source second.
    const u32 pair[2] = {gaddr(slot), gaddr(&v)};
    EXPECT_EQ(lo32(converter_for<S>()(dest, gaddr(pair), 0, 0, sp())), 1u);
    u64 out = 0;
    // The slot's low bytes land in a zeroed 64-bit number, so a negative result comes back
    // zero-extended: -3 stored as s32 reads 0xFFFFFFFD. That is why the tables expect u32(-3) and
    // not -3, which would widen to 64 one bits.
    std::memcpy(&out, slot, kWidth[dest]);
    return out;
}
// Floats are compared as bit patterns, which tells -0.0 from 0.0 and catches a result that is off
// by one rounding step.
u64 fbits(float f) {
    u32 b;
    std::memcpy(&b, &f, 4);
    return b;
}
u64 dbits(double d) {
    u64 b;
    std::memcpy(&b, &d, 8);
    return b;
}

class DocValues : public testing::Test {
protected:
    // The environment has to be up before the first sp() or library call of a test, and a derived
    // fixture must run this before its own set-up.
    void SetUp() override { ptest::ensure_environment(); }
};

TEST_F(DocValues, NumbersConvertIntoEveryNumericType) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The conversions run while this table is built, so a refused one is reported from inside
    // store, without the row's text. Small integer targets take the low bytes: 300 is 0x12C and
    // leaves 0x2C, or 44. A float going to s8 saturates as a 32-bit integer first, so 1e10 becomes
    // 0x7FFFFFFF and then 0xFF. Bool behaves as a byte and is not reduced to 0 or 1: 2.0 stores 2,
    // and 256.0 stores 0.
    struct Row {
        const char* what;
        u64 got;
        u64 expected;
    } rows[] = {
        {"s32 300 -> s8 keeps the low byte", store<s32>(1, 300), 44},
        {"s32 -1 -> u32", store<s32>(6, -1), 0xFFFFFFFFu},
        {"float 3.7 -> s32 truncates", store<float>(5, 3.7f), 3},
        {"float -3.7 -> s32 truncates toward zero", store<float>(5, -3.7f), u32(-3)},
        {"float NaN -> s32", store<float>(5, nan), 0},
        {"float 3e9 -> s32 saturates", store<float>(5, 3e9f), 0x7FFFFFFF},
        {"float -3e9 -> s32 saturates", store<float>(5, -3e9f), 0x80000000u},
        {"float -5 -> u16", store<float>(4, -5.0f), 0},
        {"float 70000 -> u16 keeps the low 16 bits", store<float>(4, 70000.0f), 4464},
        {"float 200 -> s8", store<float>(1, 200.0f), 0xC8},
        {"float 1e10 -> s8", store<float>(1, 1e10f), 0xFF},
        {"float 0.5 -> bool", store<float>(9, 0.5f), 0},
        {"float 1.5 -> bool", store<float>(9, 1.5f), 1},
        {"float 2 -> bool", store<float>(9, 2.0f), 2},
        {"float 256 -> bool", store<float>(9, 256.0f), 0},
        {"double 5e9 -> u32 saturates", store<double>(6, 5e9), 0xFFFFFFFFu},
        {"double -1.5 -> u64", store<double>(8, -1.5), 0},
        {"float 1e20 -> s64 saturates", store<float>(7, 1e20f), 0x7FFFFFFFFFFFFFFFull},
        {"double -2^40 -> s64", store<double>(7, -1099511627776.0), u64(-1099511627776ll)},
        {"s8 -2 -> s16 sign-extends", store<s8>(3, -2), 0xFFFE},
        {"s8 -2 -> u64 sign-extends", store<s8>(8, -2), 0xFFFFFFFFFFFFFFFEull},
        {"u8 200 -> s32 zero-extends", store<u8>(5, 200), 200},
        {"u16 65535 -> s64 zero-extends", store<u16>(7, 65535), 65535},
        {"s16 -300 -> u8 low byte", store<s16>(2, -300), 0xD4},
        {"u32 0xFFFFFFFF -> s64 zero-extends", store<u32>(7, 0xFFFFFFFFu), 0xFFFFFFFFull},
        {"s32 -7 -> enum sign", store<s32>(18, -7), u32(-7)},
        {"u64 2^32+5 -> s32 low word", store<u64>(5, 0x100000005ull), 5},
        {"s64 -1 -> u8 low byte", store<s64>(2, -1), 0xFF},
        {"s32 2^24+1 -> float nearest", store<s32>(10, 16777217), fbits(16777216.0f)},
        {"u32 max -> float nearest", store<u32>(10, 0xFFFFFFFFu), fbits(4294967296.0f)},
        {"s64 2^53+1 -> double nearest", store<s64>(11, (1ll << 53) + 1), dbits(9007199254740992.0)},
        {"s32 -1 -> double exact", store<s32>(11, -1), dbits(-1.0)},
        {"double 0.1 -> float nearest", store<double>(10, 0.1), fbits(0.1f)},
        {"float 0.1 -> double exact", store<float>(11, 0.1f), dbits(double(0.1f))},
        {"u8 7 -> second 16-bit kind", store<u8>(12, 7), 7},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.expected) << r.what;
}

TEST_F(DocValues, StoredValuesReadAsIntegerFloatAndBool) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row is one stored bit pattern with its three readings, which may disagree. An s64 of
    // 2^32 has a zero low word, so it reads as integer 0, yet as bool it is true because the whole
    // value is tested. NaN is integer 0 but true; -0.0 is false although its sign bit is set.
    struct Row {
        const char* what;
        u32 type;
        u64 bits;
        s32 as_int;
        float as_float;
        bool as_bool;
    } rows[] = {
        {"s8 -1", 1, 0xFF, -1, -1.0f, true},
        {"u8 255", 2, 0xFF, 255, 255.0f, true},
        {"bool 2", 9, 2, 2, 2.0f, true},
        {"s16 -2", 3, 0xFFFE, -2, -2.0f, true},
        {"second 16-bit kind 65535", 12, 0xFFFF, 65535, 65535.0f, true},
        {"u32 max reads as -1", 6, 0xFFFFFFFFu, -1, 4294967296.0f, true},
        {"enum -3", 19, u32(-3), -3, -3.0f, true},
        {"s64 2^32 reads its low word", 7, 0x100000000ull, 0, 4294967296.0f, true},
        {"u64 max", 8, ~0ull, -1, 18446744073709551616.0f, true},
        {"float NaN", 10, fbits(nan), 0, nan, true},
        {"float -0", 10, fbits(-0.0f), 0, -0.0f, false},
        {"float 3e9 saturates", 10, fbits(3e9f), 0x7FFFFFFF, 3e9f, true},
        {"double -3.7", 11, dbits(-3.7), -3, -3.7f, true},
        {"double 0", 11, 0, 0, 0.0f, false},
    };
    for (const Row& r : rows) {
        u8 slot[8] = {};
        // All eight bytes are copied whatever the type; with the low byte first, a narrow type
        // finds its value at the start of the slot.
        std::memcpy(slot, &r.bits, 8);
        const TypePair info{r.type, 0};
        // No row expects 77, so a reader that reports success without writing its output is
        // caught.
        s32 i = 77;
        float f = 77;
        // A byte and not a bool, so that the exact stored value is checked: the row with bool 2
        // must read back as 1, not as 2.
        u8 b = 77;
        // The slot address is the fourth argument, while the type pair and the output address
        // travel on the stack. The call must therefore get the stack pointer of the StackArgs
        // object and not plain sp().
        StackArgs si(sp(), {gaddr(&info), gaddr(&i)});
        EXPECT_EQ(lo32(f_003439f4(0, 0, 0, gaddr(slot), si.sp)), 1u) << r.what;
        StackArgs sf(sp(), {gaddr(&info), gaddr(&f)});
        EXPECT_EQ(lo32(f_00343adc(0, 0, 0, gaddr(slot), sf.sp)), 1u) << r.what;
        StackArgs sb(sp(), {gaddr(&info), gaddr(&b)});
        EXPECT_EQ(lo32(f_00343c24(0, 0, 0, gaddr(slot), sb.sp)), 1u) << r.what;
        EXPECT_EQ(i, r.as_int) << r.what;
        // NaN has many bit patterns, so only its being NaN is asked for. Other rows compare bits,
        // which holds the -0.0 row to a negative zero.
        if (std::isnan(r.as_float))
            EXPECT_TRUE(std::isnan(f)) << r.what;
        else
            EXPECT_EQ(fbits(f), fbits(r.as_float)) << r.what;
        EXPECT_EQ(b, r.as_bool ? 1 : 0) << r.what;
    }
}

TEST_F(DocValues, TypesThatAreNotNumbersAreRefusedAndNothingIsWritten) {
    // These are the type numbers outside the numeric ones (1 to 12, 18 and 19). They include 0 and
    // 21, the number just past the last entry of the width table.
    for (u32 type : {0u, 13u, 14u, 15u, 16u, 17u, 20u, 21u}) {
        u8 slot[8];
        // The pattern is checked after all the calls of a pass, so a single byte written by a
        // refused store shows up, even when that store returned 0.
        std::memset(slot, 0x5A, 8);
        const TypePair info{type, 4};
        s32 i = 77;
        float f = 77;
        u8 b = 77;
        StackArgs si(sp(), {gaddr(&info), gaddr(&i)});
        StackArgs sf(sp(), {gaddr(&info), gaddr(&f)});
        StackArgs sb(sp(), {gaddr(&info), gaddr(&b)});
        EXPECT_EQ(lo32(f_003439f4(0, 0, 0, gaddr(slot), si.sp)), 0u) << type;
        EXPECT_EQ(lo32(f_00343adc(0, 0, 0, gaddr(slot), sf.sp)), 0u) << type;
        EXPECT_EQ(lo32(f_00343c24(0, 0, 0, gaddr(slot), sb.sp)), 0u) << type;
        EXPECT_EQ(i, 77);
        EXPECT_EQ(f, 77.0f);
        EXPECT_EQ(b, 77);
        const s32 v = 1;
        const double d = 1;
        EXPECT_EQ(lo32(f_003442a4(0, gaddr(slot), gaddr(&info), gaddr(&v), sp())), 0u) << type;
        EXPECT_EQ(lo32(f_0034478c(0, gaddr(slot), gaddr(&info), gaddr(&v), sp())), 0u) << type;
        const u32 pair[2] = {gaddr(slot), gaddr(&d)};
        EXPECT_EQ(lo32(f_003447b8(type, gaddr(pair), 0, 0, sp())), 0u) << type;
        const TypePair s32_info{5, 0};
        // The any-to-any conversion is tried in both directions: first the refused type is the
        // destination, then the source. The other side is a plain s32 each time, so the refusal
        // can only come from the type under test.
        EXPECT_EQ(lo32(f_00344944(gaddr(slot), gaddr(&info), gaddr(&v), gaddr(&s32_info), sp())), 0u) << type;
        EXPECT_EQ(lo32(f_00344944(gaddr(&i), gaddr(&s32_info), gaddr(slot), gaddr(&info), sp())), 0u) << type;
        for (u8 c : slot) EXPECT_EQ(c, 0x5A) << type;
    }
    // Null slots and sources.
    const TypePair info{5, 0};
    s32 v = 1;
    // Type 5 is accepted elsewhere, so here the null address alone causes the refusal: first a
    // null destination, then a null source with a real slot.
    EXPECT_EQ(lo32(f_003442a4(0, 0, gaddr(&info), gaddr(&v), sp())), 0u);
    EXPECT_EQ(lo32(f_003442a4(0, gaddr(&v), gaddr(&info), 0, sp())), 0u);
}

TEST_F(DocValues, AnyToAnyPicksTheWriterOfTheSourceType) {
    // The source type decides how the bits are read before anything is converted. The same
    // 0xFFFFFFFF becomes 4294967295 from type 6 and -1 from type 5 when widened to s64, and 300.9
    // is cut to 300 before its low byte, 44, is kept.
    struct Row {
        u32 from;
        u64 bits;
        u32 to;
        u64 expected;
    } rows[] = {
        {6, 0xFFFFFFFFu, 7, 0xFFFFFFFFull},  // unsigned source zero-extends
        {5, 0xFFFFFFFFu, 7, ~0ull},          // signed source sign-extends
        {18, u32(-2), 8, ~1ull},             // enumerations read as signed
        {9, 1, 11, dbits(1.0)},              // bool as unsigned byte
        {12, 0x8000, 5, 0x8000},             // second 16-bit kind unsigned
        {10, fbits(-1.5f), 2, 0},            // float into unsigned byte
        {11, dbits(300.9), 1, 44},           // double into signed byte: 300, low byte
        {8, 0x8000000000000000ull, 10, fbits(9223372036854775808.0f)},
    };
    for (const Row& r : rows) {
        u8 src[8] = {}, dst[8] = {};
        std::memcpy(src, &r.bits, 8);
        const TypePair from{r.from, 0}, to{r.to, 0};
        // The argument order is destination, destination type, source, source type. Swapping the
        // pairs would still compile, since all of them are plain addresses.
        EXPECT_EQ(lo32(f_00344944(gaddr(dst), gaddr(&to), gaddr(src), gaddr(&from), sp())), 1u);
        u64 got = 0;
        std::memcpy(&got, dst, kWidth[r.to]);
        EXPECT_EQ(got, r.expected) << r.from << " -> " << r.to;
    }
    // The bool entry point stores with the signed byte rules.
    s16 slot = 0;
    const TypePair s16_info{3, 0};
    // 0xFF tells the two byte rules apart: read as signed it widens to -1, read as unsigned it
    // would give 255. The any-to-any conversion above reads a stored bool as unsigned, so the two
    // paths differ for values above 127.
    const u8 truth = 0xFF;
    EXPECT_EQ(lo32(f_00344ae8(0, gaddr(&slot), gaddr(&s16_info), gaddr(&truth), sp())), 1u);
    EXPECT_EQ(slot, -1);
    u32 word = 0;
    const TypePair u32_info{6, 0};
    const u32 big = 0xFFFFFFFEu;
    EXPECT_EQ(lo32(f_003443d4(0, gaddr(&word), gaddr(&u32_info), gaddr(&big), sp())), 1u);
    EXPECT_EQ(word, 0xFFFFFFFEu);
    // The signed and the float entry points write their source converted to the slot's type.
    double real = 0;
    // An 8-byte slot shows that the value is converted and not copied: the four source bytes of -7
    // alone would not form the double -7.0.
    const TypePair double_info{11, 0};
    const s32 minus = -7;
    EXPECT_EQ(lo32(f_003442a4(0, gaddr(&real), gaddr(&double_info), gaddr(&minus), sp())), 1u);
    EXPECT_EQ(real, -7.0);
    const float half = -1.5f;
    EXPECT_EQ(lo32(f_0034478c(0, gaddr(&real), gaddr(&double_info), gaddr(&half), sp())), 1u);
    EXPECT_EQ(real, -1.5);
}

// ---- members, keys, references and structure types in a document ----

class DocMembers : public DocValues {
protected:
    // The order matters: the environment first, then the document, then the cursor, which is taken
    // from the built document. empty() also makes room for 512 more keys, and the tests here must
    // stay within that because the key table can't grow.
    void SetUp() override {
        DocValues::SetUp();
        d.empty();
        root = d.root();
    }
    u32 count(DocCursor& c) { return lo32(f_0033bef0(gaddr(&c), 0, 0, 0, sp())); }
    // Lists the keys in enumeration order by asking for the member reference at each index, then
    // for that reference's key. Each key arrives as a library string that owns its text, so it is
    // copied out and released within the same pass.
    std::vector<std::u16string> member_keys(DocCursor& c) {
        std::vector<std::u16string> out;
        for (u32 i = 0; i < count(c); i++) {
            u32 m[4];
            f_0033bf5c(gaddr(m), gaddr(&c), i, 0, sp());
            WString s{};
            f_0033bbb8(gaddr(&s), gaddr(m), 0, 0, sp());
            out.push_back(wide(s));
            f_00048dc4(gaddr(&s), 0, 0, 0, sp());
        }
        return out;
    }
    bool has(DocCursor& c, const std::u16string& k) {
        return lo32(f_0033be6c(gaddr(&c), a.key(k), 0, 0, sp())) != 0;
    }

    Document d;
    DocCursor root{};
    Access a;
};

TEST_F(DocMembers, EnumerationSkipsReplacedMembersAndPresenceNeedsAMember) {
    a.set_s32(root, u"a", 1);
    a.set_s32(root, u"b", 2);
    a.set_s32(root, u"c", 3);
    // Asking again with an unchanged type must be a plain lookup. The address is compared at once,
    // before another insertion.
    const u32 first = a.slot(root, u"b", 5);
    EXPECT_EQ(a.slot(root, u"b", 5), first) << "same key and type: same storage";
    // Type 10 is float, so the integer 7 is stored as 7.0 and converted back when read. The new
    // member goes to the end, which turns the order a, b, c into a, c, b while the count stays 3.
    a.set_s32(root, u"b", 7, 10);  // another type replaces the member
    EXPECT_EQ(count(root), 3u);
    EXPECT_EQ(member_keys(root), (std::vector<std::u16string>{u"a", u"c", u"b"}));
    EXPECT_EQ(a.get_s32(root, u"b"), 7);
    EXPECT_EQ(a.type(root, u"b").type, 10u);
    u32 m[4];
    // With three members the valid indices are 0 to 2, so 3 is the first one past the end. The
    // third word of the reference is the member's place, and -1 there marks an empty reference.
    f_0033bf5c(gaddr(m), gaddr(&root), 3, 0, sp());
    EXPECT_EQ(s32(m[2]), -1) << "past the last member: the empty reference";

    // A second map node in the same document shares its key table. Storing only_here there makes
    // the key known to the document without making it a member of the root, so a presence test
    // that only looked up the key would wrongly succeed.
    DocCursor child{};
    f_00339088(gaddr(&child), d.addr(), 0, 0, sp());
    a.set_s32(child, u"only_here", 1);
    a.set_node(root, u"child", child.node);
    EXPECT_TRUE(has(root, u"a"));
    EXPECT_FALSE(has(root, u"only_here")) << "a key of the document that is no member of this node";
    EXPECT_FALSE(has(root, u"never interned"));
    // Removal reports 1 when it took a member out and 0 when there was none, so a repeated removal
    // is harmless. The remaining members keep their order.
    EXPECT_EQ(lo32(f_0033c460(gaddr(&root), a.key(u"a"), 0, 0, sp())), 1u);
    EXPECT_FALSE(has(root, u"a"));
    EXPECT_EQ(lo32(f_0033c460(gaddr(&root), a.key(u"a"), 0, 0, sp())), 0u);
    EXPECT_EQ(member_keys(root), (std::vector<std::u16string>{u"c", u"b", u"child"}));

    // A cursor with node -1 points at nothing; counting and presence tests must answer 0 for it
    // and not index the node table with -1.
    DocCursor none{d.addr(), -1, -1, 0};
    EXPECT_EQ(count(none), 0u);
    EXPECT_FALSE(has(none, u"c"));
}

TEST_F(DocMembers, StructureTypesTakeMembersLaidOutInOrder) {
    DocHandle point{};
    f_00338dd8(gaddr(&point), d.addr(), a.key(u"Point"), 0, sp());
    ASSERT_GE(point.index, 0);
    // A 4-byte, an 8-byte and a 1-byte member, in an order that forces padding between the first
    // two.
    const std::pair<const char16_t*, TypePair> members[] = {{u"x", {5, 0}}, {u"y", {11, 0}}, {u"n", {1, 0}}};
    for (u32 i = 0; i < 3; i++) {
        u32 ref4[4];
        f_003436b0(gaddr(ref4), gaddr(&point), a.key(members[i].first), gaddr(&members[i].second), sp());
        // The second word of a member reference is the index of the structure type and the third
        // is the member's position, which follows the order of adding.
        EXPECT_EQ(s32(ref4[1]), point.index);
        EXPECT_EQ(ref4[2], i);
    }
    EXPECT_EQ(lo32(f_00343650(gaddr(&point), 0, 0, 0, sp())), 3u);
    const auto& t = ref<DocStructType>(lo32(f_00336484(d.addr(), u32(point.index), 0, 0, sp())));
    std::vector<u32> offsets;
    for (u32 i = 0; i < 3; i++)
        offsets.push_back(ref<DocMember>(lo32(f_00336e90(d.addr(), gaddr(&t), i, 0, sp()))).offset);
    // x takes bytes 0 to 3, y needs 8-byte alignment and moves from 4 up to 8, and n follows
    // directly at 16.
    EXPECT_EQ(offsets, (std::vector<u32>{0, 8, 16}));
    WString name{};
    f_00343680(gaddr(&name), gaddr(&point), 0, 0, sp());
    EXPECT_EQ(wide(name), u"Point");
    f_00048dc4(gaddr(&name), 0, 0, 0, sp());
    EXPECT_EQ(lo32(f_00343954(gaddr(&point), a.key(u"y"), 0, 0, sp())), 1u);
    // Point is a key of the document, since it names the type, but it is not one of the type's
    // members.
    EXPECT_EQ(lo32(f_00343954(gaddr(&point), a.key(u"Point"), 0, 0, sp())), 0u);

    // A structure node of the type: members by key, enumeration by member order.
    DocCursor node{};
    f_00338920(gaddr(&node), d.addr(), gaddr(&point), 0, sp());
    ASSERT_GE(node.node, 0);
    a.set_s32(node, u"x", -9);
    EXPECT_EQ(a.get_s32(node, u"x"), -9);
    // The layout is fixed by the type, so an unknown key gives a null slot. Code that writes
    // through get-or-insert has to expect this; the number writers refuse a null slot with 0.
    EXPECT_EQ(a.slot(node, u"missing", 5), 0u) << "a structure never gains members by get-or-insert";
    EXPECT_EQ(count(node), 3u);
    EXPECT_EQ(member_keys(node), (std::vector<std::u16string>{u"x", u"y", u"n"}));
    EXPECT_TRUE(has(node, u"n"));
    u32 past[4];
    f_0033bf5c(gaddr(past), gaddr(&node), 3, 0, sp());
    EXPECT_EQ(s32(past[1]), -1) << "past the last member: the empty reference";
    EXPECT_EQ(s32(past[2]), -1);

    // No structure type.
    const DocHandle none{d.addr(), -1};
    EXPECT_EQ(lo32(f_0034362c(gaddr(&none), 0, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00343650(gaddr(&none), 0, 0, 0, sp())), 0u);
    u32 empty[4];
    f_003436b0(gaddr(empty), gaddr(&none), a.key(u"x"), gaddr(&members[0].second), sp());
    EXPECT_EQ(s32(empty[1]), -1);
    EXPECT_EQ(s32(empty[2]), -1);
    // The string was released after its first use, so it can be filled again here, and this second
    // filling needs a release of its own.
    f_00343680(gaddr(&name), gaddr(&none), 0, 0, sp());
    EXPECT_EQ(wide(name), u"");
    f_00048dc4(gaddr(&name), 0, 0, 0, sp());
    // Nor a handle past the document's types: neither builds a structure node.
    const s32 types = d.d.types.count + d.d.types.growth_count;
    ASSERT_EQ(point.index, types - 1);
    for (const DocHandle& bad : {none, DocHandle{d.addr(), types}}) {
        DocCursor c{};
        f_00338920(gaddr(&c), d.addr(), gaddr(&bad), 0, sp());
        EXPECT_EQ(c.node, -1) << bad.index;
    }
}

TEST_F(DocMembers, KeyReferenceStructureAndNameValues) {
    a.set_key(root, u"k", u"hello");
    EXPECT_EQ(a.get_key(root, u"k"), u"hello");
    const TypePair wrong{5, 0};
    // The slot and its type pair agree on s32; the key writer still refuses, because it accepts a
    // key type and does not convert.
    EXPECT_EQ(lo32(f_00344c18(d.addr(), a.slot(root, u"n", 5), gaddr(&wrong), a.key(u"x"), sp())), 0u);

    // Node references, array references and their cursors.
    const TypePair elem{5, 0};
    DocValueRef arr{};
    // Builds an array node of three s32 elements. The member stored below holds a reference to
    // that node, so reading it back must give the same node index and the length 3.
    f_00339554(gaddr(&arr), d.addr(), gaddr(&elem), 3, sp());
    ASSERT_GE(arr.node, 0);
    const TypePair aref{17, 0};
    EXPECT_EQ(lo32(f_003439d4(0, a.slot(root, u"list", 17), gaddr(&aref), gaddr(&arr), sp())), 1u);
    const u32 slot = a.find(root, u"list");
    DocValueRef back{};
    StackArgs st(sp(), {gaddr(&aref), gaddr(&back)});
    EXPECT_EQ(lo32(f_00344c48(d.addr(), 0, 0, slot, st.sp)), 1u);
    EXPECT_EQ(back.node, arr.node);
    EXPECT_EQ(lo32(f_00335950(gaddr(&back), 0, 0, 0, sp())), 3u);

    DocCursor child{};
    f_00339088(gaddr(&child), d.addr(), 0, 0, sp());
    const TypePair nref{15, 0};
    EXPECT_EQ(lo32(f_00344bc4(d.addr(), a.slot(root, u"child", 15), gaddr(&nref), gaddr(&child), sp())), 1u);
    DocCursor followed{};
    StackArgs sc(sp(), {gaddr(&nref), gaddr(&followed)});
    EXPECT_EQ(lo32(f_00344ccc(d.addr(), 0, 0, a.find(root, u"child"), sc.sp)), 1u);
    EXPECT_EQ(followed.node, child.node);
    // A map node has no structure type, hence -1; a cursor into a structure carries the type's
    // index here.
    EXPECT_EQ(followed.type, -1);
    DocValueRef not_array{};
    StackArgs sn(sp(), {gaddr(&nref), gaddr(&not_array)});
    // The call returns 1 although the value is no array, so success alone proves nothing: a caller
    // must also check that the node is not -1.
    EXPECT_EQ(lo32(f_00344c48(d.addr(), 0, 0, a.find(root, u"child"), sn.sp)), 1u);
    EXPECT_EQ(not_array.node, -1) << "a map node is no array";

    // An inline structure is written from a cursor of the same structure type only.
    DocHandle pair{};
    f_00338dd8(gaddr(&pair), d.addr(), a.key(u"Pair"), 0, sp());
    for (const char16_t* k : {u"p", u"q"}) {
        u32 r4[4];
        f_003436b0(gaddr(r4), gaddr(&pair), a.key(k), gaddr(&elem), sp());
    }
    DocCursor source{};
    f_00338920(gaddr(&source), d.addr(), gaddr(&pair), 0, sp());
    a.set_s32(source, u"p", 11);
    a.set_s32(source, u"q", 22);
    // For type 16 the second word of the pair is the index of the structure type, so two inline
    // structures match only when both words agree.
    const TypePair inl{16, u32(pair.index)};
    EXPECT_EQ(lo32(f_00344bc4(d.addr(), a.slot(root, u"pair", 16, u32(pair.index)), gaddr(&inl),
                              gaddr(&source), sp())),
              1u);
    DocCursor inner = a.cursor(root, u"pair");
    // An inline structure has no node of its own. Its cursor keeps the node of the containing map
    // and adds the structure type and an offset to where the member's bytes lie.
    EXPECT_EQ(inner.node, root.node);
    EXPECT_EQ(inner.type, pair.index);
    EXPECT_EQ(a.get_s32(inner, u"q"), 22);
    // The neighbouring index differs from the type of the source cursor, so the write is refused
    // before Pair's bytes could be stored under another layout.
    const TypePair other{16, u32(pair.index) + 1};
    EXPECT_EQ(lo32(f_00344bc4(d.addr(), a.find(root, u"pair"), gaddr(&other), gaddr(&source), sp())), 0u);
    DocCursor via{};
    StackArgs sv(sp(), {gaddr(&inl), gaddr(&via)});
    // The containing node is passed as the second argument because the resulting cursor is built
    // on it. The node reference read earlier passes 0 there, since its slot names the node itself.
    EXPECT_EQ(lo32(f_00344ccc(d.addr(), u32(root.node), 0, a.find(root, u"pair"), sv.sp)), 1u);
    EXPECT_EQ(via.offset, inner.offset);

    // Name values read their word from the name table.
    u32 interned = 0;
    f_00357a58(0, 0, 0, 0, sp());
    f_00357ee8(gaddr(&interned), gaddr("gamma"), 0, 0, sp());
    // The document keeps its own table of names: this call turns the interned word into a 16-bit
    // index, and the slot stores that index. Reading needs the document's address to turn the
    // index back into the word.
    const u32 index = lo32(f_00337348(d.addr(), gaddr(&interned), 0, 0, sp()));
    ref<u16>(a.slot(root, u"name", 20)) = u16(index);
    const TypePair name_info{20, 0};
    u32 word = 0;
    StackArgs sw(sp(), {gaddr(&name_info), gaddr(&word)});
    EXPECT_EQ(lo32(f_00344d64(d.addr(), 0, 0, a.find(root, u"name"), sw.sp)), 1u);
    EXPECT_EQ(word, interned);
}

}  // namespace
