// Document cursors over a document built in memory: the root cursor of loaded and failed
// documents, cursors of nodes, array references with their counts and element addresses, and
// members found by key in map nodes, structure nodes and inline structures, with deleted entries
// and out-of-range references.
#include "game/docs/doc_cursors.h"

#include <cstring>
#include <string>
#include <vector>

#include "doc_builder.h"

namespace {

using namespace docs_test;

// Gives each test its own small document. The builder d owns the records, heap and key table, and
// doc is the document object that finish sets up over that storage. The tests lean on this
// sharing: they compare element addresses with d.b.node_data and look up node words in d.b.nodes.
class DocCursors : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        type = d.b.entry_type();
        // A structure node with two key members: id reads as "sid" and text as "stext". Its index
        // goes into the root's "inner" member below, so it has to exist before the root is set.
        inner = d.b.struct_node(type, d.b.entries({{u"sid", u"stext"}}));
        // Root: {name: key, inner: node ref, list: array ref, pair: inline entry struct}.
        array = d.b.array_node(u16(T_STRUCT), type, 2, d.b.entries({{u"a", u"A"}, {u"b", u"B"}}));
        // Unlike the inner node, this structure is stored within the root's own entry. A cursor on
        // it therefore stays on node 0 and differs from the root cursor by its structure type.
        DocBuilder::Value pair{d.b.key(u"pair"), u16(T_STRUCT), type, d.b.entries({{u"pid", u"ptext"}})};
        d.set_root({d.b.key_value(u"name", u"root"),
                    {d.b.key(u"inner"), u16(T_NODE), 0, DocBuilder::u32v(u32(inner))},
                    {d.b.key(u"list"), u16(T_ARRAY), 0, DocBuilder::u32v(u32(array))},
                    pair});
        // This puts a key in the table that no member uses. Lookups can then be tested for two
        // separate misses: a key the document knows but the node lacks, and a key the document
        // does not know.
        d.b.key(u"unused");
        // Has to come last: doc refers to the builder's storage from here on, so a later addition
        // to d.b could move what doc points at. The tests ask d.b.key afterwards only for keys
        // that are already there.
        d.b.finish(doc);
    }
    u32 document() { return gaddr(&doc); }
    DocCursor root() {
        DocCursor c{};
        f_003367e0(gaddr(&c), document(), 0, 0, sp());
        return c;
    }
    DocCursor member_cursor(const DocCursor& c, const std::u16string& k) {
        DocCursor out{};
        f_0033d24c(gaddr(&out), gaddr(&c), key(k), 0, sp());
        return out;
    }
    DocValueRef member_array(const DocCursor& c, const std::u16string& k) {
        DocValueRef out{};
        f_0033d1bc(gaddr(&out), gaddr(&c), key(k), 0, sp());
        return out;
    }
    // Returns the type and the extra word of a member. The pair starts as 9, 9, so an answer of 0,
    // 0 proves that the lookup wrote both words and did not just leave them alone.
    std::pair<u32, u32> type_of(const DocCursor& c, const std::u16string& k) {
        u32 p[2] = {9, 9};
        f_0033bdb8(gaddr(p), gaddr(&c), key(k), 0, sp());
        return {p[0], p[1]};
    }
    std::u16string text(const DocCursor& c, const std::u16string& k) {
        const u32 at = lo32(f_0033bd4c(gaddr(&c), key(k), 0, 0, sp()));
        return at ? d.b.keys.at(ref<u16>(at)) : u"<none>";
    }

    // Declared before doc so that it outlives it, since doc points into this builder's storage.
    Doc d;
    DataDocument doc{};
    Strings key;
    u16 type = 0;
    s32 inner = 0, array = 0;
};

TEST_F(DocCursors, RootCursorAndMembersOfAMapNode) {
    const DocCursor r = root();
    EXPECT_EQ(r.document, document());
    EXPECT_EQ(r.node, 0);
    // Type -1 marks a map node, whose members carry their own keys and types. A cursor on a
    // structure holds the index of its structure type instead, as the checks on "inner" and "pair"
    // show.
    EXPECT_EQ(r.type, -1);
    EXPECT_EQ(type_of(r, u"name"), std::make_pair(T_KEY, 0u));
    EXPECT_EQ(text(r, u"name"), u"root");
    EXPECT_EQ(type_of(r, u"unused"), std::make_pair(0u, 0u)) << "a key no member has";
    EXPECT_EQ(type_of(r, u"never a key"), std::make_pair(0u, 0u)) << "a key the document lacks";
    EXPECT_EQ(text(r, u"unused"), u"<none>");

    // Node reference and inline structure.
    const DocCursor in = member_cursor(r, u"inner");
    EXPECT_EQ(in.node, inner);
    EXPECT_EQ(in.type, type);
    EXPECT_EQ(text(in, u"id"), u"sid");
    EXPECT_EQ(text(in, u"text"), u"stext");
    const DocCursor p = member_cursor(r, u"pair");
    // The inline structure has no node of its own, so the cursor still names the root, node 0.
    // Only the type tells it apart from the root cursor.
    EXPECT_EQ(p.node, 0);
    EXPECT_EQ(p.type, type);
    EXPECT_EQ(text(p, u"id"), u"pid");
    EXPECT_EQ(text(p, u"text"), u"ptext");
    EXPECT_EQ(member_cursor(r, u"name").node, -1) << "a key member designates no node";
    EXPECT_EQ(member_array(r, u"inner").node, -1) << "a structure node is no array";
}

TEST_F(DocCursors, ArrayReferencesCountAndAddressElements) {
    const DocValueRef list = member_array(root(), u"list");
    EXPECT_EQ(list.node, array);
    EXPECT_EQ(list.type, T_STRUCT);
    EXPECT_EQ(list.extra, type);
    // One element is two 16-bit key indices, id at offset 0 and text at offset 2, hence 4 bytes.
    EXPECT_EQ(list.stride, 4u);
    EXPECT_EQ(lo32(f_00335950(gaddr(&list), 0, 0, 0, sp())), 2u);
    const u32 data = gaddr(d.b.node_data(array));
    // The elements start 8 bytes into the node's data, and element 1 lies one stride of 4 further
    // on, so its address is data + 12.
    EXPECT_EQ(lo32(f_003359e4(gaddr(&list), 1, 0, 0, sp())), data + 8 + 4);
    EXPECT_EQ(lo32(f_003359e4(gaddr(&list), 2, 0, 0, sp())), 0u) << "index equal to the count";
    // An index of -1 arrives as 0xFFFFFFFF and must be refused like one that is too large;
    // otherwise it would address memory before the elements.
    EXPECT_EQ(lo32(f_003359e4(gaddr(&list), u32(-1), 0, 0, sp())), 0u);

    // The element cursor takes the index by address, unlike the address lookup above, which takes
    // it by value.
    u32 index = 1;
    DocCursor e{};
    f_0033d378(gaddr(&e), gaddr(&list), gaddr(&index), 0, sp());
    EXPECT_EQ(e.node, array);
    // The offset counts from the first element, not from the start of the node's data: 1 * 4 = 4,
    // without the 8 bytes that come before the elements.
    EXPECT_EQ(e.offset, 4u);
    EXPECT_EQ(text(e, u"id"), u"b");
    index = 2;
    f_0033d378(gaddr(&e), gaddr(&list), gaddr(&index), 0, sp());
    EXPECT_EQ(e.node, -1);

    // A map node gives a reference without node.
    DocValueRef none{};
    f_00337660(gaddr(&none), document(), 0, 0, sp());
    EXPECT_EQ(none.node, -1);
    EXPECT_EQ(lo32(f_00335950(gaddr(&none), 0, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_003359e4(gaddr(&none), 0, 0, 0, sp())), 0u);
}

TEST_F(DocCursors, NodeCursorsAndFailedDocuments) {
    DocCursor c{};
    f_003374bc(gaddr(&c), document(), u32(inner), 0, sp());
    EXPECT_EQ(c.node, inner);
    EXPECT_EQ(c.type, type);
    f_003374bc(gaddr(&c), document(), 0, 0, sp());
    EXPECT_EQ(c.type, -1);
    // One index is negative and the other lies far past the few nodes built here. The cursor still
    // names its document in both cases, but node and type are -1, so callers have to test node and
    // not document.
    for (u32 bad : {u32(-1), 99u}) {
        f_003374bc(gaddr(&c), document(), bad, 0, sp());
        EXPECT_EQ(c.document, document());
        EXPECT_EQ(c.node, -1) << bad;
        EXPECT_EQ(c.type, -1) << bad;
    }

    // Only the flag changes; the tables behind it stay intact. The root cursor must therefore
    // refuse because of the flag alone, and the member lookups below must pass its node of -1 on
    // as "nothing found" instead of using it as an index.
    doc.loaded = 0;
    const DocCursor r = root();
    EXPECT_EQ(r.node, -1);
    EXPECT_EQ(member_cursor(r, u"inner").node, -1);
    EXPECT_EQ(member_array(r, u"list").node, -1);
    EXPECT_EQ(type_of(r, u"name"), std::make_pair(0u, 0u));
}

TEST_F(DocCursors, DeletedEntriesAreSkippedAndHeadersReported) {
    const u32 word = gaddr(&d.b.nodes[0]);
    u32 header = 0;
    // Answers the address of the member's value and stores the address of its entry header through
    // the fourth argument. The header is what the test needs in order to delete the entry in
    // place.
    const u32 value = lo32(f_00337ad0(document(), word, d.b.key(u"inner"), gaddr(&header), sp()));
    ASSERT_NE(value, 0u);
    EXPECT_EQ(ref<DocMember>(header).type, T_NODE);
    EXPECT_EQ(ref<s32>(value), inner);
    // Only the key is overwritten. The entry's type and value stay where they are, so a walk over
    // the entries can still step past it and reach "list".
    ref<DocMember>(header).key = 0xFFFF;  // deleted
    EXPECT_EQ(lo32(f_00337ad0(document(), word, d.b.key(u"inner"), 0, sp())), 0u);
    EXPECT_EQ(member_cursor(root(), u"inner").node, -1);
    EXPECT_EQ(text(root(), u"name"), u"root") << "entries before it still found";
    EXPECT_EQ(member_array(root(), u"list").node, array) << "and entries after it";

    // Structure member with its record.
    u32 record = 0;
    // The fifth and sixth arguments, the key and the address that receives the member record,
    // travel in the stack area. The record's offset of 2 follows from id taking the first two
    // bytes of the structure.
    const u32 at = lo32(f_003376bc(document(), gaddr(&d.b.nodes[size_t(inner)]), type, 0,
                                   StackArgs(sp(), {d.b.key(u"text"), gaddr(&record)}).sp));
    ASSERT_NE(at, 0u);
    EXPECT_EQ(ref<DocMember>(record).offset, 2u);
    EXPECT_EQ(d.b.keys.at(ref<u16>(at)), u"stext");
}

}  // namespace

namespace {

using namespace docs_test;

// Narrows character by character for failure messages, which is enough because the keys in the
// table below are plain ASCII.
std::string label(const char16_t* k) { return std::string(k, k + std::char_traits<char16_t>::length(k)); }

// The one-lookup member read and the in-place text reads answer what the separate type and slot
// reads and the copying text reads answer, and decline (0) wherever the copy would be the fixed
// text of a key the table lacks.
TEST(DocInPlaceReads, AgreeWithTheSeparateAndCopyingReads) {
    ptest::ensure_environment();
    Doc d;
    const u16 entry = d.b.entry_type();
    d.b.types.push_back({0x7FFF, 0, 0});  // a type named by no key of the table
    const u16 unnamed = u16(d.b.types.size() - 1);
    const s32 list = d.b.array_node(u16(T_STRUCT), entry, 1, d.b.entries({{u"a", u"A"}}));
    // Covers a readable key, a number, a key member whose index 0x7FFF is not in the table, and an
    // array. "lost" is the telling case: it has a valid type and slot but no text that could be
    // handed out in place.
    d.set_root({d.b.key_value(u"name", u"root"),
                {d.b.key(u"count"), u16(T_S32), 0, DocBuilder::u32v(7)},
                {d.b.key(u"lost"), u16(T_KEY), 0, DocBuilder::u16v(0x7FFF)},
                {d.b.key(u"list"), u16(T_ARRAY), 0, DocBuilder::u32v(u32(list))}});
    DataDocument doc{};
    d.b.finish(doc);
    Strings key;
    DocCursor root{};
    f_003367e0(gaddr(&root), gaddr(&doc), 0, 0, sp());

    const struct {
        const char16_t* key;
        u32 type;
        const char16_t* in_place;  // nullptr: no text in place
    } cases[] = {{u"name", T_KEY, u"root"},
                 {u"count", T_S32, nullptr},
                 {u"lost", T_KEY, nullptr},
                 {u"list", T_ARRAY, nullptr},
                 {u"absent", 0, nullptr}};
    for (const auto& c : cases) {
        // Both pairs start as 9, 9, so a lookup that writes nothing for "absent" cannot pass as
        // the expected 0, 0.
        u32 separate[2] = {9, 9}, pair[2] = {9, 9};
        f_0033bdb8(gaddr(separate), gaddr(&root), key(c.key), 0, sp());
        const u32 slot = lo32(f_0033bd4c(gaddr(&root), key(c.key), 0, 0, sp()));
        // One call must deliver what the two calls above deliver: the slot as its result, and the
        // type with its extra word through pair.
        EXPECT_EQ(doc_member_slot(gaddr(&root), key(c.key), pair, sp()), slot) << label(c.key);
        EXPECT_EQ(pair[0], c.type) << label(c.key);
        EXPECT_EQ(pair[0], separate[0]) << label(c.key);
        EXPECT_EQ(pair[1], separate[1]) << label(c.key);
        const u32 text = doc_member_key_in_place(gaddr(&root), key(c.key), sp());
        if (c.in_place)
            EXPECT_EQ(text ? wide(ref<WString>(text)) : u"<none>", c.in_place);
        else
            EXPECT_EQ(text, 0u) << label(c.key);
    }

    DocValueRef elements{};
    f_0033d1bc(gaddr(&elements), gaddr(&root), key(u"list"), 0, sp());
    DocCursor element{};
    const u32 first = 0;
    f_0033d378(gaddr(&element), gaddr(&elements), gaddr(&first), 0, sp());
    const u32 name = doc_type_name_key(gaddr(&element), sp());
    ASSERT_NE(name, 0u);
    DocHandle h{};
    f_0033be50(gaddr(&h), gaddr(&element), 0, 0, sp());
    WString copy{};
    f_00343680(gaddr(&copy), gaddr(&h), 0, 0, sp());
    // Compares the characters, not the addresses: the in-place read answers an existing string,
    // while f_00343680 fills a separate one that is released below.
    EXPECT_EQ(wide(ref<WString>(name)), wide(copy));
    EXPECT_EQ(wide(copy), u"Entry");
    f_00048dc4(gaddr(&copy), 0, 0, 0, sp());

    // Keeps the valid element position and swaps only the type, so the 0 that follows can come
    // only from the type name 0x7FFF, which is not in the key table.
    DocCursor other = element;
    other.type = unnamed;
    EXPECT_EQ(doc_type_name_key(gaddr(&other), sp()), 0u) << "a name the key table lacks";
    EXPECT_EQ(doc_type_name_key(gaddr(&root), sp()), 0u) << "a map node has no structure type";
}

}  // namespace
