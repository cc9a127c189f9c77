// Document cursors over a document built in memory: the root cursor of loaded and failed
// documents, cursors of nodes, array references with their counts and element addresses, and
// members found by key in map nodes, structure nodes and inline structures, with deleted entries
// and out-of-range references.
#include <cstring>
#include <string>
#include <vector>

#include "doc_builder.h"

namespace {

using namespace docs_test;

class DocCursors : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        type = d.b.entry_type();
        inner = d.b.struct_node(type, d.b.entries({{u"sid", u"stext"}}));
        // Root: {name: key, inner: node ref, list: array ref, pair: inline entry struct}.
        array = d.b.array_node(u16(T_STRUCT), type, 2, d.b.entries({{u"a", u"A"}, {u"b", u"B"}}));
        DocBuilder::Value pair{d.b.key(u"pair"), u16(T_STRUCT), type, d.b.entries({{u"pid", u"ptext"}})};
        d.set_root({d.b.key_value(u"name", u"root"),
                    {d.b.key(u"inner"), u16(T_NODE), 0, DocBuilder::u32v(u32(inner))},
                    {d.b.key(u"list"), u16(T_ARRAY), 0, DocBuilder::u32v(u32(array))},
                    pair});
        d.b.key(u"unused");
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
    std::pair<u32, u32> type_of(const DocCursor& c, const std::u16string& k) {
        u32 p[2] = {9, 9};
        f_0033bdb8(gaddr(p), gaddr(&c), key(k), 0, sp());
        return {p[0], p[1]};
    }
    std::u16string text(const DocCursor& c, const std::u16string& k) {
        const u32 at = lo32(f_0033bd4c(gaddr(&c), key(k), 0, 0, sp()));
        return at ? d.b.keys.at(ref<u16>(at)) : u"<none>";
    }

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
    EXPECT_EQ(list.stride, 4u);
    EXPECT_EQ(lo32(f_00335950(gaddr(&list), 0, 0, 0, sp())), 2u);
    const u32 data = gaddr(d.b.node_data(array));
    EXPECT_EQ(lo32(f_003359e4(gaddr(&list), 1, 0, 0, sp())), data + 8 + 4);
    EXPECT_EQ(lo32(f_003359e4(gaddr(&list), 2, 0, 0, sp())), 0u) << "index equal to the count";
    EXPECT_EQ(lo32(f_003359e4(gaddr(&list), u32(-1), 0, 0, sp())), 0u);

    u32 index = 1;
    DocCursor e{};
    f_0033d378(gaddr(&e), gaddr(&list), gaddr(&index), 0, sp());
    EXPECT_EQ(e.node, array);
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
    for (u32 bad : {u32(-1), 99u}) {
        f_003374bc(gaddr(&c), document(), bad, 0, sp());
        EXPECT_EQ(c.document, document());
        EXPECT_EQ(c.node, -1) << bad;
        EXPECT_EQ(c.type, -1) << bad;
    }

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
    const u32 value = lo32(f_00337ad0(document(), word, d.b.key(u"inner"), gaddr(&header), sp()));
    ASSERT_NE(value, 0u);
    EXPECT_EQ(ref<DocMember>(header).type, T_NODE);
    EXPECT_EQ(ref<s32>(value), inner);
    ref<DocMember>(header).key = 0xFFFF;  // deleted
    EXPECT_EQ(lo32(f_00337ad0(document(), word, d.b.key(u"inner"), 0, sp())), 0u);
    EXPECT_EQ(member_cursor(root(), u"inner").node, -1);
    EXPECT_EQ(text(root(), u"name"), u"root") << "entries before it still found";
    EXPECT_EQ(member_array(root(), u"list").node, array) << "and entries after it";

    // Structure member with its record.
    u32 record = 0;
    const u32 at = lo32(f_003376bc(document(), gaddr(&d.b.nodes[size_t(inner)]), type, 0,
                                   StackArgs(sp(), {d.b.key(u"text"), gaddr(&record)}).sp));
    ASSERT_NE(at, 0u);
    EXPECT_EQ(ref<DocMember>(record).offset, 2u);
    EXPECT_EQ(d.b.keys.at(ref<u16>(at)), u"stext");
}

}  // namespace
