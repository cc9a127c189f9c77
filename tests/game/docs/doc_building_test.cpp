// Documents built in memory: a document of every value type, structure node, inline structure and
// array saved, loaded and compared with a file written independently; where new heap blocks, map
// entries, structure nodes and arrays land; arrays resized both ways; structure types whose member
// run moves to the end; and additions refused at the limits of the record fields.
#include <cstring>
#include <string>
#include <vector>

#include "doc_test_util.h"

namespace {

using namespace doctest;
namespace dw = docwriter;

// Gives each test a fresh empty document with a cursor on its root node, and turns node indexes
// into heap offsets and data addresses so that tests can check where records land.
class DocBuilding : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        f_00357a58(0, 0, 0, 0, sp());
        d.empty();
        root = d.root();
    }
    // Creates the type first and then appends the members in the order given. That order sets the
    // layout, so callers that write an instance by offset depend on it. The result written to r4
    // is not used.
    DocHandle new_type(const std::u16string& name,
                       const std::vector<std::pair<std::u16string, TypePair>>& m) {
        DocHandle h{};
        f_00338dd8(gaddr(&h), d.addr(), a.key(name), 0, sp());
        for (const auto& [k, p] : m) {
            u32 r4[4];
            f_003436b0(gaddr(r4), gaddr(&h), a.key(k), gaddr(&p), sp());
        }
        return h;
    }
    // A node record holds the heap offset shifted left by three with the node kind in the low
    // bits, so the shift drops the kind.
    u32 heap_offset(s32 node) { return ref<u32>(lo32(f_00336518(d.addr(), u32(node), 0, 0, sp()))) >> 3; }
    // Looks up the node record first and then the data it refers to. The answer is a plain
    // address, so fetch it again after an addition that may move the node or the heap.
    u32 data(s32 node) {
        return lo32(f_0033656c(d.addr(), lo32(f_00336518(d.addr(), u32(node), 0, 0, sp())), 0, 0, sp()));
    }

    Document d;
    DocCursor root{};
    Access a;
};

// Copies the bytes of v, so the slot needs no particular alignment. T decides how many bytes are
// written and must match the type code the slot was made with; callers name it explicitly because
// a literal such as -8 would otherwise be written as an int.
template <class T>
void put(u32 slot, T v) {
    std::memcpy(ptr<void>(slot), &v, sizeof v);
}

// The same document built through the library and written by the independent writer: the files
// load to the same values, and the library's own file loads back and writes itself again.
TEST_F(DocBuilding, ADocumentOfEveryValueTypeSurvivesSaveAndLoad) {
    // The codes 5, 11 and 13 are s32, f64 and key. x lies at 0, d at 8 because a double is aligned
    // to 8, and tag at 16.
    const DocHandle pt = new_type(u"Pt", {{u"x", {5, 0}}, {u"d", {11, 0}}, {u"tag", {13, 0}}});
    DocCursor child{};
    f_00339088(gaddr(&child), d.addr(), 0, 0, sp());
    a.set_s32(child, u"inner", 42);
    // Member d of both elements is left unset, while the independent writer stores 0 for it below.
    DocValueRef list{};
    f_003396b4(gaddr(&list), d.addr(), gaddr(&pt), 2, sp());
    for (u32 i = 0; i < 2; i++) {
        DocCursor e{};
        f_0033d378(gaddr(&e), gaddr(&list), gaddr(&i), 0, sp());
        a.set_s32(e, u"x", s32(10 + i));
        a.set_key(e, u"tag", i ? u"second" : u"first");
    }
    // An array member records its element type as one descriptor value; this one stands for inline
    // structures (16) of type Pt.
    const u32 descriptor = lo32(f_00338b64(d.addr(), 16, u32(pt.index), 0, sp()));
    // The multi-byte integers are chosen too large for the next narrower width, for example 61600
    // for 8 bits and -6400000000 for 32, so a value cut short on the way would differ in the bytes
    // compared later.
    put<s8>(a.slot(root, u"s8", 1), -8);
    put<u8>(a.slot(root, u"u8", 2), 208);
    put<s16>(a.slot(root, u"s16", 3), -1600);
    put<u16>(a.slot(root, u"u16", 4), 61600);
    put<s32>(a.slot(root, u"s32", 5), -320000);
    put<u32>(a.slot(root, u"u32", 6), 3200000000u);
    put<s64>(a.slot(root, u"s64", 7), -6400000000ll);
    put<u64>(a.slot(root, u"u64", 8), 0xFEDCBA9876543210ull);
    put<u8>(a.slot(root, u"bool", 9), 1);
    put<float>(a.slot(root, u"f32", 10), 1.25f);
    put<double>(a.slot(root, u"f64", 11), -2.5e100);
    put<u16>(a.slot(root, u"u16b", 12), 1212);
    a.set_key(root, u"key", u"\u00e9t\u00e9 \u6587");
    // For type 14 the last argument is the length of the byte run, here 5, and no terminator is
    // stored.
    std::memcpy(ptr<void>(a.slot(root, u"bytes", 14, 5)), "abcde", 5);
    a.set_node(root, u"node", child.node);
    const u32 inl = a.slot(root, u"pt", 16, u32(pt.index));
    put<s32>(inl, 7);
    put<double>(inl + 8, 0.5);
    // A key is stored as a 16-bit index into the document's own key table, not as text, so the
    // index has to come from this document.
    put<u16>(inl + 16, u16(lo32(f_00338420(d.addr(), a.key(u"first"), 0, 0, sp()))));
    store32(a.slot(root, u"list", 17, descriptor), u32(list.node));
    put<s32>(a.slot(root, u"e18", 18), -18);
    put<s32>(a.slot(root, u"e19", 19), 19);
    u32 name = 0;
    f_00357ee8(gaddr(&name), gaddr("nm"), 0, 0, sp());
    // Names work the same way: the interned value is turned into a 16-bit index into this
    // document's name table.
    put<u16>(a.slot(root, u"name", 20), u16(lo32(f_00337348(d.addr(), gaddr(&name), 0, 0, sp()))));

    // The same tree through the independent writer.
    dw::Writer w;
    const u16 wpt = w.struct_type("Pt", {{"x", dw::S32}, {"d", dw::F64}, {"tag", dw::KEY}});
    const s32 wchild = w.map_node({{"inner", dw::Writer::s32(42)}});
    const s32 wlist =
        w.array_node(dw::STRUCT, wpt,
                     {w.inline_struct(wpt, {dw::Writer::s32(10), dw::Writer::f64(0), w.key_ref("first")}),
                      w.inline_struct(wpt, {dw::Writer::s32(11), dw::Writer::f64(0), w.key_ref("second")})});
    const u16 wdesc = w.descriptor(dw::STRUCT, wpt);
    w.set_root({{"s8", dw::Writer::s8(-8)},
                {"u8", dw::Writer::u8(208)},
                {"s16", dw::Writer::s16(-1600)},
                {"u16", dw::Writer::u16(61600)},
                {"s32", dw::Writer::s32(-320000)},
                {"u32", dw::Writer::u32(3200000000u)},
                {"s64", dw::Writer::s64(-6400000000ll)},
                {"u64", dw::Writer::u64(0xFEDCBA9876543210ull)},
                {"bool", dw::Writer::boolean(true)},
                {"f32", dw::Writer::f32(1.25f)},
                {"f64", dw::Writer::f64(-2.5e100)},
                {"u16b", dw::Writer::u16b(1212)},
                {"key", w.key_ref("\xc3\xa9t\xc3\xa9 \xe6\x96\x87")},
                {"bytes", dw::Writer::bytes({'a', 'b', 'c', 'd', 'e'})},
                {"node", dw::Writer::node(wchild)},
                {"pt", w.inline_struct(wpt, {dw::Writer::s32(7), dw::Writer::f64(0.5), w.key_ref("first")})},
                {"list", dw::Writer::array(wlist, wdesc)},
                {"e18", dw::Writer::enum_a(-18)},
                {"e19", dw::Writer::enum_b(19)},
                {"name", w.name_ref("nm")}});

    // The two files are not compared byte for byte with each other. Both are loaded and their
    // values compared, so they may order their records differently.
    const Bytes built = save(d.addr());
    Document mine, theirs;
    mine.from(built);
    theirs.from(w.file());
    ASSERT_EQ(mine.d.loaded, 1);
    ASSERT_EQ(theirs.d.loaded, 1);
    EXPECT_EQ(save(mine.addr()), built) << "a loaded document writes the same file again";

    // Each member is paired with the number of bytes to compare. Keys, names, nodes, arrays and
    // the inline structure are left out because they hold indexes that belong to one document;
    // they are resolved and checked separately below.
    const std::vector<std::pair<const char16_t*, u32>> scalars = {
        {u"s8", 1},  {u"u8", 1},   {u"s16", 2},   {u"u16", 2},  {u"s32", 4},
        {u"u32", 4}, {u"s64", 8},  {u"u64", 8},   {u"bool", 1}, {u"f32", 4},
        {u"f64", 8}, {u"u16b", 2}, {u"bytes", 5}, {u"e18", 4},  {u"e19", 4}};
    for (Document* x : {&mine, &theirs}) {
        DocCursor r = x->root();
        SCOPED_TRACE(x == &mine ? "built in memory" : "written independently");
        for (const auto& [k, n] : scalars) {
            const u32 got = a.find(r, k), want = a.find(root, k);
            ASSERT_NE(got, 0u) << std::string(k, k + 3);
            EXPECT_EQ(std::memcmp(ptr<void>(got), ptr<void>(want), n), 0);
            EXPECT_EQ(a.type(r, k).type, a.type(root, k).type);
        }
        EXPECT_EQ(a.get_key(r, u"key"), u"\u00e9t\u00e9 \u6587");
        DocCursor c = a.cursor(r, u"node");
        EXPECT_EQ(a.get_s32(c, u"inner"), 42);
        DocCursor p = a.cursor(r, u"pt");
        EXPECT_EQ(a.get_s32(p, u"x"), 7);
        EXPECT_EQ(a.get_key(p, u"tag"), u"first");
        DocValueRef l = a.array(r, u"list");
        ASSERT_EQ(lo32(f_00335950(gaddr(&l), 0, 0, 0, sp())), 2u);
        for (u32 i = 0; i < 2; i++) {
            DocCursor e{};
            f_0033d378(gaddr(&e), gaddr(&l), gaddr(&i), 0, sp());
            EXPECT_EQ(a.get_s32(e, u"x"), s32(10 + i));
            EXPECT_EQ(a.get_key(e, u"tag"), i ? u"second" : u"first");
        }
        // The index may differ between the documents, so it is resolved to the interned value,
        // which must equal the one obtained before saving.
        const u32 idx = ref<u16>(a.find(r, u"name"));
        EXPECT_EQ(lo32(f_0033a5f4(x->addr(), idx, 0, 0, sp())), name) << "names come back interned";
    }
}

TEST_F(DocBuilding, HeapBlocksEntriesAndNodesLandWhereTheLayoutSays) {
    // The root of an empty document is the 4-byte map node at heap offset 0.
    EXPECT_EQ(heap_offset(0), 0u);
    DocCursor second{};
    f_00339088(gaddr(&second), d.addr(), 0, 0, sp());
    EXPECT_EQ(heap_offset(second.node), 4u) << "a second map node follows at offset 4";

    // A double appended to the root (at offset 0, not extendable in place): header at 4, value at 16,
    // the node moves to a new 24-byte block.
    Document fresh;
    fresh.empty();
    DocCursor r = fresh.root();
    const u32 v = a.slot(r, u"d", 11);
    // The record is read after the slot was made, because making it moved the node.
    const u32 word = ref<u32>(lo32(f_00336518(fresh.addr(), 0, 0, 0, sp())));
    EXPECT_EQ(word >> 3, 4u);
    const u32 node =
        lo32(f_0033656c(fresh.addr(), lo32(f_00336518(fresh.addr(), 0, 0, 0, sp())), 0, 0, sp()));
    EXPECT_EQ(v, node + 16);
    // The 8-byte member header at 4 ends at 12, which rounds up to 16 for a double; 8 more bytes
    // give the length of 24. The old 4-byte block stays in the heap, so it has grown by 4 + 24 =
    // 28.
    EXPECT_EQ(ref<DocMember>(node + 4).offset, 16u);
    EXPECT_EQ(ref<u16>(node + 2), 24u);
    EXPECT_EQ(fresh.d.heap.growth_count, 28);

    // The newest node grows in place; an older one moves and leaves its bytes behind.
    const u32 at = heap_offset(second.node);
    a.set_s32(second, u"x", 1);
    const u32 moved_once = heap_offset(second.node);  // still where it was made
    a.set_s32(second, u"y", 2);
    EXPECT_EQ(heap_offset(second.node), moved_once);
    EXPECT_EQ(moved_once, at) << "the newest node grows in place";
    // Adding to the root puts its new block behind the second node, which is then no longer last
    // in the heap and cannot grow in place for "w".
    a.set_s32(root, u"z", 3);
    const u32 root_at = heap_offset(0);
    a.set_s32(second, u"w", 4);
    EXPECT_NE(heap_offset(second.node), moved_once) << "an older node moves to the end";
    EXPECT_EQ(heap_offset(0), root_at);
    // The cursor still works after the move because it holds a node index; only the record's heap
    // offset changed.
    EXPECT_EQ(a.get_s32(second, u"x"), 1);
    EXPECT_EQ(a.get_s32(second, u"w"), 4);

    // A structure whose instance needs 8-byte alignment.
    const DocHandle wide_t = new_type(u"W", {{u"v", {7, 0}}});
    DocCursor s{};
    f_00338920(gaddr(&s), d.addr(), gaddr(&wide_t), 0, sp());
    // The instance follows a 2-byte type index, so it is the node's offset plus 2 that must be a
    // multiple of 8, not the offset itself.
    EXPECT_EQ((heap_offset(s.node) + 2) % 8, 0u);
    EXPECT_EQ(ref<u16>(data(s.node)), u32(wide_t.index));
}

TEST_F(DocBuilding, ArraysResizeBothWays) {
    const TypePair elem{15, 0};
    DocValueRef arr{};
    f_00339554(gaddr(&arr), d.addr(), gaddr(&elem), 3, sp());
    // Elements of type 15 are node references, and new ones start as -1, meaning no node.
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(ref<s32>(lo32(f_003359e4(gaddr(&arr), i, 0, 0, sp()))), -1);
    for (u32 i = 0; i < 3; i++) store32(lo32(f_003359e4(gaddr(&arr), i, 0, 0, sp())), 100 + i);
    f_003358f0(gaddr(&arr), 1, 0, 0, sp());
    EXPECT_EQ(lo32(f_00335950(gaddr(&arr), 0, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_003359e4(gaddr(&arr), 1, 0, 0, sp())), 0u) << "past the new count";
    // Skips the 8-byte array header and one 4-byte element to reach element 1 directly, since the
    // lookup now answers 0 for it. The address is used before the array grows again, which may
    // move the data.
    const u32 kept = data(arr.node) + 8 + 4;
    EXPECT_EQ(ref<u32>(kept), 101u) << "a smaller count keeps the bytes";
    f_003358f0(gaddr(&arr), 4, 0, 0, sp());
    EXPECT_EQ(ref<u32>(lo32(f_003359e4(gaddr(&arr), 0, 0, 0, sp()))), 100u);
    // Elements 1 and 2 must be reset although their old values 101 and 102 were still in the heap;
    // growing may not bring them back.
    for (u32 i = 1; i < 4; i++) EXPECT_EQ(ref<s32>(lo32(f_003359e4(gaddr(&arr), i, 0, 0, sp()))), -1) << i;
}

TEST_F(DocBuilding, AddingAMemberMovesARunThatIsNotLast) {
    const DocHandle first = new_type(u"A", {{u"a1", {5, 0}}});
    const DocHandle second = new_type(u"B", {{u"b1", {5, 0}}});
    // B was added after A, so A's single record is not at the end of the pool. A type's members
    // must be consecutive, so a2 cannot simply be appended: a1 is copied to index before and a2
    // goes to before + 1.
    const u32 before = u32(d.d.members.growth_count);
    u32 r4[4];
    const TypePair p{2, 0};
    f_003436b0(gaddr(r4), gaddr(&first), a.key(u"a2"), gaddr(&p), sp());
    EXPECT_EQ(u32(d.d.members.growth_count), before + 2) << "the run of A is copied to the end";
    const auto& ta = ref<DocStructType>(lo32(f_00336484(d.addr(), u32(first.index), 0, 0, sp())));
    EXPECT_EQ(ta.first_member, before);
    EXPECT_EQ(ta.member_count, 2);
    f_003436b0(gaddr(r4), gaddr(&first), a.key(u"a3"), gaddr(&p), sp());
    EXPECT_EQ(u32(d.d.members.growth_count), before + 3) << "the last run grows in place";
    const auto& tb = ref<DocStructType>(lo32(f_00336484(d.addr(), u32(second.index), 0, 0, sp())));
    EXPECT_EQ(tb.member_count, 1);
    // B's run must still begin with b1, which shows that moving A's run left its neighbour alone.
    EXPECT_EQ(ref<DocMember>(lo32(f_003365f8(d.addr(), tb.first_member, 0, 0, sp()))).key,
              lo32(f_003371f0(d.addr(), a.key(u"b1"), 0, 0, sp())));
}

TEST_F(DocBuilding, AdditionsPastTheRecordLimitsAreRefused) {
    // A map node's used length is 16 bits: a value that would pass it is refused, and the node
    // stays readable.
    EXPECT_NE(a.slot(root, u"big", 14, 40000), 0u);
    // The first value brings the node to a little over 40000 bytes; a second would pass 80000,
    // beyond the 65535 that 16 bits can hold. The slot comes back as 0, and callers must check for
    // that before writing.
    EXPECT_EQ(a.slot(root, u"more", 14, 40000), 0u);
    a.set_s32(root, u"small", 5);
    EXPECT_EQ(a.get_s32(root, u"small"), 5);
    // Type 0 means the member does not exist, so the refused addition left no header behind.
    EXPECT_EQ(a.type(root, u"more").type, 0u);
    // A new array whose size cannot be addressed gets no node.
    const TypePair elem{8, 0};
    DocValueRef arr{};
    const s32 nodes = d.d.nodes.growth_count;
    // 0x10000000 elements of 8 bytes make 0x80000000 bytes, one more than a signed 32-bit size can
    // hold. The size has to be refused before a node record is added, or the node count would
    // change.
    f_00339554(gaddr(&arr), d.addr(), gaddr(&elem), 0x10000000u, sp());
    EXPECT_EQ(arr.node, -1);
    EXPECT_EQ(d.d.nodes.growth_count, nodes);
    const Bytes file = save(d.addr());
    Document back;
    back.from(file);
    EXPECT_EQ(back.d.loaded, 1);
}

}  // namespace
