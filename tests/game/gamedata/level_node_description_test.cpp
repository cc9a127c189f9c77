// Level node descriptions: construction, clearing and destruction with blocks that outlive the
// description, the entry lists' growth, and the small member reads and text operations.
#include "game/gamedata/level_node_blocks.h"
#include "gamedata_test_util.h"

namespace {

using namespace gdtest;
namespace dw = docwriter;
using W = dw::Writer;

class NodeDescriptions : public testing::Test {
protected:
    void SetUp() override { environment(); }
    // Allocates a description and then constructs it in place. A test that calls this must end the
    // description itself with f_000fdba8.
    u32 make() {
        const u32 d = lo32(f_000fadec(sizeof(LevelNodeDescription), 0, 0, 0, sp()));
        f_000faf48(d, 0, 0, 0, sp());
        return d;
    }
    static LevelNodeDescription& at(u32 d) { return ref<LevelNodeDescription>(d); }
    // The 14 shared slots, listed by hand: a slot added to the description is checked by
    // AFreshDescriptionIsEmpty only once it is added here too.
    std::vector<SharedSlot*> slots(LevelNodeDescription& d) {
        return {&d.blockA, &d.blockB, &d.blockC, &d.blockD, &d.blockE,     &d.blockF,      &d.blockG,
                &d.blockH, &d.blockK, &d.blockL, &d.blockM, &d.firstLabel, &d.secondLabel, &d.blockN};
    }
};

TEST_F(NodeDescriptions, AFreshDescriptionIsEmpty) {
    const u32 a = make();
    LevelNodeDescription& d = at(a);
    EXPECT_EQ(d.vtable, gaddr(vt_LevelNodeDescription));
    EXPECT_EQ(d.templateFlag + d.spawnFlag, 0);
    EXPECT_EQ(d.placedNode, 0u);
    // Empty strings have no storage of their own; they all point to one shared empty text, so the
    // address itself can be compared.
    for (const WString* s : {&d.nodeName, &d.sourceName, &d.kind}) EXPECT_EQ(s->begin, wstring_empty_addr());
    // Only elements 0, 5 and 10 are 1. The last element is 0, not the 1 of a usual 4 x 4 identity,
    // and the bytewise comparison holds it to that.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(d.transform, identity, sizeof identity), 0);
    for (SharedSlot* s : slots(d)) {
        EXPECT_EQ(s->ptr.obj, 0u);
        // Because an empty slot already owns a control block, code that fills a slot directly has
        // to release the old pointer first, or that block is lost.
        EXPECT_NE(s->ptr.ctrl, 0u) << "an empty pointer still carries its block";
    }
    EXPECT_EQ(d.pairs.begin, d.pairs.end);
    EXPECT_EQ(d.triples.begin, d.triples.end);
    EXPECT_EQ(d.scalar, 0.0f);
    f_000fdba8(a, 0, 0, 0, sp());
}

TEST_F(NodeDescriptions, BlocksHeldElsewhereOutliveTheDescription) {
    const u32 a = make();
    LevelNodeDescription& d = at(a);
    SharedPtr block;
    // The new block starts with one reference, and shared_copy below adds the second.
    make_node_block(block, NodeBlock::A, sp());
    ASSERT_NE(block.obj, 0u);
    Text name("actor");
    f_000fc6cc(gaddr(&ref<NodeBlockA>(block.obj).text[2]), name.addr(), 0, 0, sp());
    SharedPtr kept;
    shared_copy(kept, block);
    shared_release(d.blockA.ptr, sp());
    d.blockA.ptr = block;  // the description holds one reference, the entity the other
    f_000fdba8(a, 0, 0, 0, sp());
    // The use count is the word at offset 4 of the control block. It went from 2 to 1, so the
    // description gave back its own reference and no more.
    EXPECT_EQ(ref<s32>(kept.ctrl + 4), 1) << "one owner left";
    EXPECT_EQ(narrow(ref<NodeBlockA>(kept.obj).text[2]), "actor");
    // Gives back the last reference, which ends the block.
    f_000fc058(gaddr(&kept), 0, 0, 0, sp());
}

TEST_F(NodeDescriptions, ClearReleasesSomeBlocksAndTheTripleEntries) {
    const u32 a = make();
    LevelNodeDescription& d = at(a);
    // Holds blocks that clearing releases as well as C and M, which it leaves alone, so that both
    // outcomes can be checked on one description.
    std::vector<std::pair<SharedSlot*, NodeBlock>> all = {
        {&d.blockA, NodeBlock::A}, {&d.blockB, NodeBlock::B},     {&d.blockC, NodeBlock::C},
        {&d.blockF, NodeBlock::F}, {&d.firstLabel, NodeBlock::I}, {&d.secondLabel, NodeBlock::I},
        {&d.blockN, NodeBlock::N}, {&d.blockM, NodeBlock::M}};
    for (auto& [slot, kind] : all) {
        SharedPtr p;
        make_node_block(p, kind, sp());
        shared_release(slot->ptr, sp());
        // The slot takes over the reference that make_node_block created, so p is not released
        // afterwards.
        slot->ptr = p;
    }
    SharedPtr triple;
    make_node_block(triple, NodeBlock::Triple, sp());
    // Inserting at the end position appends. The list takes a reference of its own, which is why
    // the local one is released next.
    f_000fd5bc(gaddr(&d.triples), d.triples.end, gaddr(&triple), 0, sp());
    shared_release(triple, sp());
    Text n("name");
    f_000fc6cc(gaddr(&d.nodeName), n.addr(), 0, 0, sp());
    // Needs only to differ from 0, so that the reset can be seen.
    d.placedNode = 0x1234;

    f_000fd0ac(a, 0, 0, 0, sp());
    EXPECT_EQ(d.placedNode, 0u);
    EXPECT_EQ(d.nodeName.begin, wstring_empty_addr());
    for (SharedSlot* cleared : {&d.blockA, &d.blockB, &d.blockF, &d.firstLabel, &d.secondLabel, &d.blockN})
        EXPECT_EQ(cleared->ptr.obj, 0u);
    EXPECT_NE(d.blockC.ptr.obj, 0u) << "block C is not cleared";
    EXPECT_NE(d.blockM.ptr.obj, 0u) << "block M is not cleared";
    EXPECT_EQ(d.triples.begin, d.triples.end);
    EXPECT_NE(d.triples.cap_end, d.triples.begin) << "the list keeps its storage";
    // The blocks that clearing left in place go with the description here.
    f_000fdba8(a, 0, 0, 0, sp());
}

TEST_F(NodeDescriptions, EntryListsDoubleAndInsertInPlace) {
    const u32 a = make();
    LevelNodeDescription& d = at(a);
    std::vector<u32> made;
    std::vector<u32> capacities;
    for (int i = 0; i < 5; i++) {
        SharedPtr p;
        make_node_block(p, NodeBlock::Pair, sp());
        // Keeps the addresses as identities for the order check; they stay valid because the list
        // holds the records.
        made.push_back(p.obj);
        f_000fcf2c(gaddr(&d.pairs), gaddr(&p), 0, 0, sp());
        EXPECT_EQ(ref<s32>(p.ctrl + 4), 2) << "the list took its own reference";
        shared_release(p, sp());
        capacities.push_back((d.pairs.cap_end - d.pairs.begin) / 12);
    }
    // Capacity after each append: the second, third and fifth entries find the list full and
    // double it, from 1 to 2, 2 to 4 and 4 to 8, while the fourth still fits.
    EXPECT_EQ(capacities, (std::vector<u32>{1, 2, 4, 4, 8}));
    // An insertion at the front with room left moves the others back.
    SharedPtr front;
    make_node_block(front, NodeBlock::Pair, sp());
    // Five entries sit in room for eight, so this insertion shifts them within the existing
    // storage instead of allocating a larger one.
    f_000fcbd8(gaddr(&d.pairs), d.pairs.begin, gaddr(&front), 0, sp());
    std::vector<u32> order;
    for (u32 e = d.pairs.begin; e < d.pairs.end; e += 12) order.push_back(ref<u32>(e));
    std::vector<u32> expected = {front.obj};
    expected.insert(expected.end(), made.begin(), made.end());
    EXPECT_EQ(order, expected);
    shared_release(front, sp());
    f_000fdba8(a, 0, 0, 0, sp());
}

TEST_F(NodeDescriptions, SubstringSearch) {
    Text s("pickup_ammo");
    // The result is the index of the first match, or -1. An empty part matches at 0, a part one
    // unit longer than the text cannot match, and case matters.
    struct Case {
        const char16_t* part;
        s32 at;
    } cases[] = {{u"", 0},      {u"pick", 0},        {u"ammo", 7},
                 {u"_", 6},     {u"pickup_ammo", 0}, {u"pickup_ammo_", -1},
                 {u"Ammo", -1}, {u"x", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(s32(lo32(f_000faf20(s.addr(), gaddr(c.part), 0, 0, sp()))), c.at) << ld::narrow(c.part);
    // Starts whose first units match but whose later ones do not are passed over.
    Text near("aab_abd_abc");
    // For "abc" the starts at 1 and 4 match two units and then fail on "_" and "d"; the search
    // must go on from there to reach 8.
    const Case nearCases[] = {{u"ab", 1},          {u"abc", 8},  {u"abd", 4},
                              {u"aab_abd_abc", 0}, {u"abe", -1}, {u"bc", 9}};
    for (const Case& c : nearCases)
        EXPECT_EQ(s32(lo32(f_000faf20(near.addr(), gaddr(c.part), 0, 0, sp()))), c.at) << ld::narrow(c.part);
    Text empty("");
    EXPECT_EQ(s32(lo32(f_000faf20(empty.addr(), gaddr(u""), 0, 0, sp()))), 0);
    EXPECT_EQ(s32(lo32(f_000faf20(empty.addr(), gaddr(u"a"), 0, 0, sp()))), -1);
    // Units that differ only in their high byte are different units.
    Text high(u"\u0170x");
    // The low byte of U+0170 is 0x70, the code of "p", so a search that compared only low bytes
    // would find "px" at 0.
    EXPECT_EQ(s32(lo32(f_000faf20(high.addr(), gaddr(u"px"), 0, 0, sp()))), -1);
}

TEST_F(NodeDescriptions, MemberReadsGiveZeroForMissingOrUnconvertibleMembers) {
    W w;
    w.set_root({{"real", W::f32(1.5f)}, {"int", W::s32(-3)}, {"text", w.key_ref("t")}});
    doctest::Document doc;
    doc.from(w.file());
    DocCursor root = doc.root();
    // The float comes back as raw bits in the low half of the result, so it is reinterpreted and
    // not converted.
    auto real = [&](DocCursor& c, const char* key) {
        Text k(key);
        return asf(lo32(f_000fad60(gaddr(&c), k.addr(), 0, 0, sp())));
    };
    EXPECT_EQ(real(root, "real"), 1.5f);
    // A stored integer is converted, whereas a text has no number to give and reads 0, the same as
    // an absent member; a caller cannot tell these apart from a stored 0.
    EXPECT_EQ(real(root, "int"), -3.0f);
    EXPECT_EQ(real(root, "text"), 0.0f);
    EXPECT_EQ(real(root, "absent"), 0.0f);
    // A cursor that stands on no value must be readable as well, and gives 0.
    DocCursor none{doc.addr(), -1, -1, 0};
    EXPECT_EQ(real(none, "real"), 0.0f);
    Text k("text");
    Result text;
    f_000fb698(text.addr(), gaddr(&root), k.addr(), 0, sp());
    EXPECT_EQ(text.str(), "t");
    Text self("same");
    // Source and destination are the same string, so an assignment that dropped the old text
    // before copying would lose it.
    f_000fc6cc(self.addr(), self.addr(), 0, 0, sp());
    EXPECT_EQ(self.str(), "same");
}

}  // namespace
