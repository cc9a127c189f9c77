// Copying between documents: a whole document copied into another whose key, name and structure
// tables differ, with shared nodes copied once, keys re-interned by text, names found in the target's
// table, arrays of every element kind and members replaced by the source's type; the copy cache
// across repeated copies and across a source destroyed and rebuilt at the same address; and
// sources whose references or structures lead back to themselves.
#include <cstring>
#include <string>
#include <vector>

#include "doc_test_util.h"

namespace {

using namespace doctest;
namespace dw = docwriter;
using W = dw::Writer;

u32 intern(const char* name) {
    u32 p = 0;
    f_00357ee8(gaddr(&p), gaddr(name), 0, 0, sp());
    return p;
}

class DocCopy : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        f_00357a58(0, 0, 0, 0, sp());
    }
    // Source: two members and an array element that reference one node, arrays of keys, names,
    // inline structures and nodes, an inline structure, a key, a name and a number.
    Bytes source_file() {
        W w;
        const u16 pt = w.struct_type("Pt", {{"x", dw::S32}, {"tag", dw::KEY}});
        const s32 shared = w.map_node({{"v", W::s32(1)}, {"tag", w.key_ref("shared")}});
        const s32 other = w.map_node({{"v", W::s32(2)}});
        const s32 keys = w.array_node(dw::KEY, 0, {w.key_ref("x"), w.key_ref("y"), w.key_ref("z")});
        const s32 names = w.array_node(dw::NAME, 0, {w.name_ref("alpha"), w.name_ref("beta")});
        const s32 pts = w.array_node(dw::STRUCT, pt,
                                     {w.inline_struct(pt, {W::s32(3), w.key_ref("p0")}),
                                      w.inline_struct(pt, {W::s32(4), w.key_ref("p1")})});
        const s32 nodes = w.array_node(dw::NODE, 0, {W::node(shared), W::node(other), W::node(-1)});
        w.set_root({{"a", W::node(shared)},
                    {"b", W::node(shared)},
                    {"none", W::node(-1)},
                    {"keys", W::array(keys)},
                    {"names", W::array(names)},
                    {"pts", W::array(pts, w.descriptor(dw::STRUCT, pt))},
                    {"nodes", W::node(nodes)},
                    {"pt", w.inline_struct(pt, {W::s32(9), w.key_ref("inline")})},
                    {"k", w.key_ref("hello")},
                    {"nm", w.name_ref("alpha")},
                    {"n", W::s32(5)}});
        return w.file();
    }
    u32 key_index(Document& x, const std::u16string& k) {
        return lo32(f_003371f0(x.addr(), a.key(k), 0, 0, sp()));
    }
    u32 types_named(Document& x, const std::u16string& name) {
        const s32 k = s32(key_index(x, name));
        u32 n = 0;
        for (s32 i = 0; i < x.d.types.count + x.d.types.growth_count; i++)
            if (k >= 0 && ref<DocStructType>(lo32(f_00336484(x.addr(), u32(i), 0, 0, sp()))).name == u32(k))
                n++;
        return n;
    }
    std::vector<std::u16string> key_texts(Document& x, DocValueRef& v) {
        std::vector<std::u16string> out;
        for (u32 i = 0; i < lo32(f_00335950(gaddr(&v), 0, 0, 0, sp())); i++) {
            WString s{};
            f_0033a628(gaddr(&s), x.addr(), ref<u16>(lo32(f_003359e4(gaddr(&v), i, 0, 0, sp()))), 0, sp());
            out.push_back(wide(s));
            f_00048dc4(gaddr(&s), 0, 0, 0, sp());
        }
        return out;
    }

    Access a;
};

TEST_F(DocCopy, AWholeDocumentCopiesWithItsSharingKeysNamesAndStructures) {
    Document src, dst;
    src.from(source_file());
    ASSERT_EQ(src.d.loaded, 1);
    dst.empty();
    DocCursor troot = dst.root(), sroot = src.root();
    // The target already has other keys, the name "alpha", a structure type "Pt" and a member "n"
    // of another type.
    a.set_s32(troot, u"zzz", 0);
    u32 alpha = intern("alpha");
    const u32 alpha_index = lo32(f_00337348(dst.addr(), gaddr(&alpha), 0, 0, sp()));
    DocHandle pt{};
    f_00338dd8(gaddr(&pt), dst.addr(), a.key(u"Pt"), 0, sp());
    for (const char16_t* k : {u"x", u"tag"}) {
        const TypePair p{k[0] == u'x' ? 5u : 13u, 0};
        u32 r4[4];
        f_003436b0(gaddr(r4), gaddr(&pt), a.key(k), gaddr(&p), sp());
    }
    a.set_s32(troot, u"n", 0, 10);

    f_0033d19c(gaddr(&troot), gaddr(&sroot), 0, 0, sp());

    DocCursor ta = a.cursor(troot, u"a"), tb = a.cursor(troot, u"b");
    ASSERT_GE(ta.node, 0);
    EXPECT_EQ(ta.node, tb.node) << "a node referenced twice is copied once";
    EXPECT_EQ(a.get_s32(ta, u"v"), 1);
    EXPECT_EQ(a.get_key(ta, u"tag"), u"shared");
    EXPECT_EQ(a.cursor(troot, u"none").node, -1);
    EXPECT_EQ(ref<s32>(a.find(troot, u"none")), -1) << "a reference to no node stays one";
    EXPECT_EQ(a.get_key(troot, u"k"), u"hello");
    EXPECT_NE(key_index(dst, u"hello"), key_index(src, u"hello")) << "keys are matched by text";
    EXPECT_EQ(a.type(troot, u"n").type, 5u) << "a member of another type is replaced";
    EXPECT_EQ(a.get_s32(troot, u"n"), 5);
    EXPECT_EQ(ref<u16>(a.find(troot, u"nm")), alpha_index) << "a name the target has keeps its index";
    EXPECT_EQ(types_named(dst, u"Pt"), 1u) << "the target's structure type of that name is used";

    DocValueRef keys = a.array(troot, u"keys");
    EXPECT_EQ(key_texts(dst, keys), (std::vector<std::u16string>{u"x", u"y", u"z"}));
    DocValueRef names = a.array(troot, u"names");
    ASSERT_EQ(lo32(f_00335950(gaddr(&names), 0, 0, 0, sp())), 2u);
    DocValueRef snames = a.array(sroot, u"names");
    for (u32 i = 0; i < 2; i++)
        EXPECT_EQ(ref<u16>(lo32(f_003359e4(gaddr(&names), i, 0, 0, sp()))),
                  ref<u16>(lo32(f_003359e4(gaddr(&snames), i, 0, 0, sp()))))
            << "name elements keep their raw indexes";
    DocValueRef pts = a.array(troot, u"pts");
    ASSERT_EQ(lo32(f_00335950(gaddr(&pts), 0, 0, 0, sp())), 2u);
    EXPECT_EQ(s32(pts.extra), pt.index);
    for (u32 i = 0; i < 2; i++) {
        DocCursor e{};
        f_0033d378(gaddr(&e), gaddr(&pts), gaddr(&i), 0, sp());
        EXPECT_EQ(a.get_s32(e, u"x"), s32(3 + i));
        EXPECT_EQ(a.get_key(e, u"tag"), i ? u"p1" : u"p0");
    }
    DocCursor inl = a.cursor(troot, u"pt");
    EXPECT_EQ(a.get_s32(inl, u"x"), 9);
    EXPECT_EQ(a.get_key(inl, u"tag"), u"inline");
    DocValueRef nodes = a.array(troot, u"nodes");
    ASSERT_EQ(lo32(f_00335950(gaddr(&nodes), 0, 0, 0, sp())), 3u);
    EXPECT_EQ(ref<s32>(lo32(f_003359e4(gaddr(&nodes), 0, 0, 0, sp()))), ta.node)
        << "shared through the cache";
    const s32 other = ref<s32>(lo32(f_003359e4(gaddr(&nodes), 1, 0, 0, sp())));
    DocCursor oc{};
    f_003374bc(gaddr(&oc), dst.addr(), u32(other), 0, sp());
    EXPECT_EQ(a.get_s32(oc, u"v"), 2);
    EXPECT_EQ(ref<s32>(lo32(f_003359e4(gaddr(&nodes), 2, 0, 0, sp()))), -1);

    // Copying the same node again answers the first copy.
    DocCursor sa = a.cursor(sroot, u"a"), again{};
    f_003393f0(gaddr(&again), dst.addr(), gaddr(&sa), 0, sp());
    EXPECT_EQ(again.node, ta.node);

    // The copy saves and loads like any document.
    Document back;
    back.from(save(dst.addr()));
    ASSERT_EQ(back.d.loaded, 1);
    DocCursor br = back.root(), bn = a.cursor(br, u"a");
    EXPECT_EQ(a.get_key(bn, u"tag"), u"shared");
}

TEST_F(DocCopy, ACacheEntryOfADestroyedSourceIsNotAnsweredForANewOne) {
    W first;
    first.set_root({{"child", W::node(first.map_node({{"v", W::s32(1)}}))}});
    W second;
    second.set_root({{"child", W::node(second.map_node({{"v", W::s32(2)}}))}});
    Document src, dst;
    dst.empty();
    src.from(first.file());
    DocCursor sroot = src.root(), child = a.cursor(sroot, u"child"), one{};
    f_003393f0(gaddr(&one), dst.addr(), gaddr(&child), 0, sp());
    ASSERT_GE(one.node, 0);
    src.destroy();
    src.from(second.file());  // the same storage, so the same address
    sroot = src.root();
    child = a.cursor(sroot, u"child");
    DocCursor two{};
    f_003393f0(gaddr(&two), dst.addr(), gaddr(&child), 0, sp());
    ASSERT_GE(two.node, 0);
    EXPECT_NE(two.node, one.node);
    EXPECT_EQ(a.get_s32(two, u"v"), 2);
    EXPECT_EQ(a.get_s32(one, u"v"), 1);
}

TEST_F(DocCopy, ReferencesAndStructuresThatLeadBackEndTheCopyCleanly) {
    // Node 1 -> node 2 -> node 1.
    W w;
    const s32 n1 = w.map_node({{"next", W::node(2)}, {"v", W::s32(1)}});
    w.map_node({{"next", W::node(n1)}, {"v", W::s32(2)}});
    w.set_root({{"start", W::node(n1)}});
    Document src, dst;
    src.from(w.file());
    dst.empty();
    DocCursor t = dst.root(), s = src.root();
    f_0033d19c(gaddr(&t), gaddr(&s), 0, 0, sp());
    DocCursor c1 = a.cursor(t, u"start");
    DocCursor c2 = a.cursor(c1, u"next");
    EXPECT_EQ(a.get_s32(c1, u"v"), 1);
    EXPECT_EQ(a.get_s32(c2, u"v"), 2);
    EXPECT_EQ(ref<s32>(a.find(c2, u"next")), -1) << "the reference back into a copy under way";

    // A structure type whose member is an inline structure of itself.
    W x;
    const u16 st = x.struct_type("S", {{"v", dw::S32}});
    x.set_root({{"n", W::s32(1)}, {"s", x.inline_struct(st, {W::s32(4)})}});
    std::vector<dw::Chunk> chunks = x.chunks();
    Bytes& members = chunks[1].payload;
    members[2] = dw::STRUCT;  // member 0: type 16 of structure type 0
    members[6] = 0;
    Document loop, target;
    loop.from(W::assemble(chunks));
    target.empty();
    DocCursor lt = target.root(), ls = loop.root();
    f_0033d19c(gaddr(&lt), gaddr(&ls), 0, 0, sp());  // ends
    EXPECT_EQ(a.get_s32(lt, u"n"), 1);
}

// Member records of a damaged structure type: a fresh instance is written only inside its own
// bytes, the member count is taken only as far as the member pool goes, and a copy of such a type
// whose offsets no longer fit 16 bits neither writes past the target's blocks nor stalls.
TEST_F(DocCopy, DamagedStructureMembersCopyWithoutWritingPastTheirBlocks) {
    W w;
    const u16 pt = w.struct_type("P", {{"b", dw::BYTES, 4}, {"x", dw::S32}});
    const s32 sn = w.struct_node(pt, {W::bytes({1, 2, 3, 4}), W::s32(7)});
    w.set_root({{"s", W::node(sn)}, {"n", W::s32(1)}});
    const std::vector<dw::Chunk> good = w.chunks();

    {
        // "b" moved past the instance: its size is that of "x", the last member, at offset 0.
        std::vector<dw::Chunk> chunks = good;
        Bytes& m = chunks[1].payload;
        m[4] = 8;   // b: offset 8
        m[12] = 0;  // x: offset 0
        Document d;
        d.from(W::assemble(chunks));
        ASSERT_EQ(d.d.loaded, 1);
        u8 block[16];
        std::memset(block, 0xAB, sizeof block);
        f_003378dc(d.addr(), lo32(f_00336484(d.addr(), pt, 0, 0, sp())), gaddr(block), 0, sp());
        EXPECT_EQ(block[0], 0) << "x is initialised";
        for (u32 i = 4; i < sizeof block; i++) EXPECT_EQ(block[i], 0xAB) << "byte " << i;
    }
    {
        // "b" claims 65535 bytes: the copy lays "x" out past 16-bit offsets, and its count claims
        // every record of the pool and more.
        std::vector<dw::Chunk> chunks = good;
        Bytes& m = chunks[1].payload;
        m[6] = m[7] = 0xFF;
        Document d, target, again;
        d.from(W::assemble(chunks));
        ASSERT_EQ(d.d.loaded, 1);
        ref<DocStructType>(lo32(f_00336484(d.addr(), pt, 0, 0, sp()))).member_count = 0xFFFF;
        DocCursor s = d.root(), sn_cursor = a.cursor(s, u"s");
        EXPECT_EQ(lo32(f_0033bef0(gaddr(&sn_cursor), 0, 0, 0, sp())), 2u) << "the records in the pool";
        target.empty();
        DocCursor troot = target.root();
        f_0033d19c(gaddr(&troot), gaddr(&s), 0, 0, sp());
        EXPECT_EQ(a.get_s32(troot, u"n"), 1);
        EXPECT_GE(a.cursor(troot, u"s").node, 0);
        again.from(save(target.addr()));
        EXPECT_EQ(again.d.loaded, 1) << "the copy is a sound document";
    }
}

}  // namespace
