// Save documents: the member-type choices for bools, floats and node references (kept or
// replaced by the existing member's type, elements always kept), the typed writes of every kind
// over members of every type, shared ownership and the clone that keeps only what the root
// reaches.
#include "../docs/doc_test_util.h"
#include "game/gamedata/profile_keys.h"
#include "profile_test_util.h"
#include "tools/doc_writer.h"

using namespace pftest;

namespace {

using doctest::Access;
using doctest::Document;
using doctest::TypePair;

// The fixture prepares the shared environment and holds no document; the tests build their own, so
// members written by one cannot affect the type choices seen by another.
class ProfileDocuments : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

// The member types a document can hold, with a value of each.
struct Existing {
    u32 type;  // 0: no member
    const char* label;
};
constexpr Existing kExisting[] = {{0, "missing"}, {5, "s32"},   {9, "bool"},  {10, "f32"},
                                  {13, "key"},    {15, "node"}, {18, "enum"}, {14, "bytes"}};

// Gives the root a member m of the existing type, or none for 0, and asks the chooser which type a
// write to m should use. The value argument carries a cursor address for the node chooser and
// stays 0 for the bool and float ones.
TypePair choose(fn_t chooser, Document& d, Access& a, u32 existing, u32 value = 0) {
    DocCursor root = d.root();
    // Type 14 is made with an extra of 4, so a chooser that carried the old extra over would fail
    // the checks for 0.
    if (existing == 14)
        a.slot(root, u"m", 14, 4);
    else if (existing)
        a.slot(root, u"m", existing);
    // 99 is not an expected type or extra, so a chooser that writes nothing is caught.
    TypePair out{99, 99};
    chooser(gaddr(&out), gaddr(&root), a.key(u"m"), value, sp());
    return out;
}

TEST_F(ProfileDocuments, MemberTypeChoicesKeepScalarsAndReplaceTheRest) {
    struct Row {
        fn_t chooser;
        const char* kind;
        // The type chosen when the member is missing or cannot be kept.
        u32 fallback;
    } kinds[] = {{f_001115c8, "bool", 9}, {f_0018a274, "float", 10}};
    for (const Row& k : kinds)
        for (const Existing& e : kExisting) {
            Document d;
            d.empty();
            Access a;
            const TypePair t = choose(k.chooser, d, a, e.type);
            // Types 1 to 12, 18 and 19 are kept as they are. A bool written over s32 stays 5,
            // while over a key (13), bytes (14) or node (15) it falls back to 9.
            const bool scalar = e.type >= 1 && e.type <= 12 ? true : e.type == 18 || e.type == 19;
            EXPECT_EQ(t.type, scalar ? e.type : k.fallback) << k.kind << " over " << e.label;
            EXPECT_EQ(t.extra, 0u) << k.kind << " over " << e.label;
        }
}

TEST_F(ProfileDocuments, NodeReferencesKeepOnlyAReferenceMemberWithoutExtra) {
    for (const Existing& e : kExisting) {
        Document d;
        d.empty();
        Access a;
        DocCursor value{0, 1, -1, 0};
        const TypePair t = choose(f_0018a1a0, d, a, e.type, gaddr(&value));
        // Unlike the bool and float choosers, this one keeps no scalar: s32, enum and a missing
        // member all become 15.
        EXPECT_EQ(t.type, 15u) << e.label;
        EXPECT_EQ(t.extra, 0u) << e.label;
    }
    // A reference member with an element descriptor is not a plain node reference.
    Document d;
    d.empty();
    Access a;
    DocCursor root = d.root();
    // The member already has type 15, but its extra of 3 must come back as 0, so the type alone
    // does not decide whether a member is kept.
    a.slot(root, u"m", 15, 3);
    TypePair t{99, 99};
    DocCursor value{0, 1, -1, 0};
    f_0018a1a0(gaddr(&t), gaddr(&root), a.key(u"m"), gaddr(&value), sp());
    EXPECT_EQ(t.type, 15u);
    EXPECT_EQ(t.extra, 0u);
}

// An element of an array of structures keeps its member's type, whatever the value's kind.
TEST_F(ProfileDocuments, AnElementCursorKeepsItsMembersTypeForEveryKind) {
    // Builds an array holding one Row structure, where m is a key and n an s16. The layout belongs
    // to the structure type, so one element's member cannot change type on its own.
    docwriter::Writer w;
    const u16 type = w.struct_type("Row", {{"m", docwriter::KEY}, {"n", docwriter::S16}});
    const int32_t array = w.array_node(docwriter::STRUCT, type,
                                       {w.inline_struct(type, {w.key_ref("a"), docwriter::Writer::s16(4)})});
    w.set_root({{"rows", docwriter::Writer::array(array)}});
    Document d;
    d.from(w.file());
    ASSERT_EQ(d.d.loaded, 1);
    Access a;
    DocCursor root = d.root();
    DocValueRef rows = a.array(root, u"rows");
    u32 index = 0;
    DocCursor element{};
    // Moves from the array to a cursor on its element 0, which the choosers then take in place of
    // a plain node.
    f_0033d378(gaddr(&element), gaddr(&rows), gaddr(&index), 0, sp());
    ASSERT_NE(element.type, -1);
    for (fn_t chooser : {f_001115c8, f_0018a274, f_0018a1a0}) {
        TypePair t{99, 99};
        // Reads the member's declared type as the reference. All three choosers must return it,
        // 13, although elsewhere they would replace a key with 9, 10 or 15.
        f_0033bdb8(gaddr(&t), gaddr(&element), a.key(u"m"), 0, sp());
        TypePair chosen{99, 99};
        DocCursor value{0, 1, -1, 0};
        chooser(gaddr(&chosen), gaddr(&element), a.key(u"m"), gaddr(&value), sp());
        EXPECT_EQ(chosen.type, t.type);
        EXPECT_EQ(chosen.type, 13u);
    }
}

// Every typed write over every member type: the value reads back, and the member keeps its type
// exactly when that type can hold the value.
TEST_F(ProfileDocuments, TypedWritesKeepAMemberThatCanHoldTheValueAndReplaceTheRest) {
    run_checked([] {
        for (const Existing& e : kExisting) {
            for (int kind = 0; kind < 4; kind++) {
                // A new document for each pair keeps the type left by one write from becoming the
                // existing type of the next.
                Document d;
                d.empty();
                Access a;
                DocCursor root = d.root();
                if (e.type == 14)
                    a.slot(root, u"m", 14, 4);
                else if (e.type)
                    a.slot(root, u"m", e.type);
                // Type 19 is left out here because kExisting has no such row.
                const bool scalar = (e.type >= 1 && e.type <= 12) || e.type == 18;
                u32 expected = 0;
                switch (kind) {
                    case 0:
                        ps::write_int(root, u"m", -7, sp());
                        expected = scalar ? e.type : 5;
                        // A bool member cannot give -7 back, only that the value was not zero, so
                        // it is read as a bool.
                        if (e.type == 9)
                            EXPECT_TRUE(ps::read_bool(root, u"m", false, sp())) << e.label;
                        else
                            EXPECT_EQ(ps::read_int(root, u"m", 99, sp()), -7) << e.label;
                        break;
                    case 1:
                        ps::write_bool(root, u"m", 1, sp());
                        expected = scalar ? e.type : 9;
                        EXPECT_TRUE(ps::read_bool(root, u"m", false, sp())) << e.label;
                        break;
                    case 2:
                        ps::write_float(root, u"m", 2.5f, sp());
                        expected = scalar ? e.type : 10;
                        if (e.type == 9)  // a bool member keeps the value as non-zero
                            EXPECT_TRUE(ps::read_bool(root, u"m", false, sp())) << e.label;
                        else
                            EXPECT_EQ(ps::read_float(root, u"m", 0.0f, sp()),
                                      e.type == 5 || e.type == 18 ? 2.0f : 2.5f)
                                << e.label;
                        break;
                    case 3: {
                        Text t(u"text");
                        EXPECT_TRUE(ps::write_text(root, u"m", t.s, sp())) << e.label;
                        // Text has no scalar form to keep, so the member ends up as a key (13)
                        // whatever it was before.
                        expected = 13;
                        OutText back;
                        ps::read_text(back.s, root, u"m", sp());
                        EXPECT_EQ(back.str(), u"text") << e.label;
                        break;
                    }
                }
                EXPECT_EQ(a.type(root, u"m").type, expected) << "kind " << kind << " over " << e.label;
            }
        }
    });
}

TEST_F(ProfileDocuments, ASecondOwnerKeepsADocumentAliveAndTheLastReleaseEndsIt) {
    // Ownership starts with one strong and one weak count in the control block, which also records
    // the object's address.
    SharedPtr first = ps::own_document(ps::new_empty_document(sp()), sp());
    ASSERT_NE(first.obj, 0u);
    const auto& block = ref<OwningBlock>(first.ctrl);
    EXPECT_EQ(block.use_count, 1);
    EXPECT_EQ(block.weak_count, 1);
    EXPECT_EQ(block.size, 20);
    EXPECT_EQ(block.flag, 0x80);
    EXPECT_EQ(block.object, first.obj);
    SharedPtr second{};
    // Sharing raises both counts, and each release lowers both, so they move together from 1 to 2
    // and back.
    ps::share(second, first);
    EXPECT_EQ(block.use_count, 2);
    EXPECT_EQ(block.weak_count, 2);
    f_001adbd0(gaddr(&first), 0, 0, 0, sp());
    EXPECT_EQ(block.use_count, 1);
    EXPECT_EQ(block.weak_count, 1);
    EXPECT_EQ(ref<u8>(second.obj), 1) << "still a live document";
    DocCursor root = ps::root_of(second.obj, sp());
    EXPECT_EQ(root.node, 0);
    // Nothing reads block after this, since the last release ends the document and the reference
    // may no longer be valid.
    f_001adbd0(gaddr(&second), 0, 0, 0, sp());
}

TEST_F(ProfileDocuments, ACloneHoldsWhatTheRootReachesAndLeavesTheSourceAsItWas) {
    run_checked([] {
        Document source;
        source.empty();
        Access a;
        DocCursor root = source.root();
        a.set_s32(root, u"kept", 41);
        DocCursor child{};
        f_00339088(gaddr(&child), source.addr(), 0, 0, sp());
        a.set_s32(child, u"inner", 5);
        // This reference is what makes the child reachable from the root, and so part of the
        // clone.
        a.set_node(root, u"child", child.node);
        DocCursor orphan{};
        f_00339088(gaddr(&orphan), source.addr(), 0, 0, sp());  // no member refers to it
        a.set_s32(orphan, u"lost", 1);
        // The node total is the sum of both counters, because nodes added after the document was
        // set up may be counted in growth_count.
        const u32 source_nodes = u32(source.d.nodes.count + source.d.nodes.growth_count);

        // A zero control block means from borrows the source: the local Document still owns it,
        // and from is not released at the end.
        SharedPtr from{source.addr(), 0};
        SharedPtr clone{};
        f_001adfd0(gaddr(&clone), gaddr(&from), 0, 0, sp());
        ASSERT_NE(clone.obj, 0u);
        const auto& c = ref<DataDocument>(clone.obj);
        // The source has the root, the child and the orphan; the clone holds the first two.
        EXPECT_EQ(u32(c.nodes.count + c.nodes.growth_count), source_nodes - 1) << "the orphan is left out";
        DocCursor copy_root = ps::root_of(clone.obj, sp());
        EXPECT_EQ(a.get_s32(copy_root, u"kept"), 41);
        DocCursor copy_child = a.cursor(copy_root, u"child");
        EXPECT_EQ(a.get_s32(copy_child, u"inner"), 5);
        // Checked after the clone is made, to show that leaving the orphan out does not remove it
        // from the source.
        EXPECT_EQ(u32(source.d.nodes.count + source.d.nodes.growth_count), source_nodes);
        EXPECT_EQ(a.get_s32(root, u"kept"), 41);
        f_001adbd0(gaddr(&clone), 0, 0, 0, sp());
    });
}

TEST_F(ProfileDocuments, TheSaveStoreChannelIsMadeOnce) {
    // Comparing two calls holds even if something earlier in the process already made the channel.
    const u32 first = lo32(f_001b0e88(0, 0, 0, 0, sp()));
    EXPECT_NE(first, 0u);
    EXPECT_EQ(lo32(f_001b0e88(0, 0, 0, 0, sp())), first);
}

}  // namespace
