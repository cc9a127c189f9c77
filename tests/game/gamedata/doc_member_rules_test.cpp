// The document member rules: text members read with a default, and the value type chosen for a
// store of a signed or unsigned integer, a key text or a node reference, by what the member
// already holds and by the kind of cursor.
#include "gamedata_test_util.h"

namespace {

using namespace gdtest;
namespace dw = docwriter;
using W = dw::Writer;

// The answer of a store type function: `code` is the chosen value type, and `extra` is the struct
// type's index where an inline struct is kept, as in {16, entry}, and 0 in the other expected
// pairs. Equality compares both fields.
struct Pair {
    u32 code, extra;
    bool operator==(const Pair&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Pair& p) {
    return o << "(" << p.code << ", " << p.extra << ")";
}

class MemberRules : public testing::Test {
protected:
    void SetUp() override {
        environment();
        W w;
        // These declared types are what the element tests expect back: "a" gives code 5 and "b"
        // gives code 13.
        entry = w.struct_type("Entry", {{"a", dw::S32}, {"b", dw::KEY}});
        const int32_t child = w.struct_node(entry, {W::s32(1), w.key_ref("x")});
        const int32_t array =
            w.array_node(dw::STRUCT, entry, {w.inline_struct(entry, {W::s32(7), w.key_ref("seven")})});
        w.set_root({{"text", w.key_ref("hello")},
                    {"int", W::s32(5)},
                    {"real", W::f32(2.5f)},
                    {"bytes", W::bytes({'h', 'i'})},
                    {"node", W::node(child)},
                    {"inline", w.inline_struct(entry, {W::s32(3), w.key_ref("y")})},
                    {"list", W::array(array)}});
        doc.from(w.file());
        // A fatal failure here leaves `root` and `child_node` at their defaults, and the framework
        // then skips the test body.
        ASSERT_EQ(doc.d.loaded, 1);
        root = doc.root();
        child_node = child;
    }
    // `value` is 0 or the address of a DocValueRef, which the node reference store needs. The pair
    // starts at {99, 99}, so a function that writes nothing cannot pass for one that answers {0,
    // 0}.
    Pair choose(fn_t f, DocCursor& c, const std::string& key, u32 value = 0) {
        Text k(key);
        Pair p{99, 99};
        f(gaddr(&p), gaddr(&c), k.addr(), value, sp());
        return p;
    }
    std::string read(DocCursor& c, const std::string& key, const std::string& fallback) {
        Text k(key), d(fallback);
        Result out;
        f_0009b5f4(out.addr(), gaddr(&c), k.addr(), d.addr(), sp());
        return out.str();
    }
    // A cursor on element 0 of "list", the array's one element, which holds a = 7 and b = "seven".
    // The index is passed by address, so it needs a variable.
    DocCursor element() {
        doctest::Access a;
        DocValueRef list = a.array(root, u"list");
        DocCursor c{};
        u32 zero = 0;
        f_0033d378(gaddr(&c), gaddr(&list), gaddr(&zero), 0, sp());
        return c;
    }
    doctest::Document doc;
    DocCursor root{};
    uint16_t entry = 0;
    int32_t child_node = 0;
};

TEST_F(MemberRules, TextMembersReadOnlyKeyTexts) {
    EXPECT_EQ(read(root, "text", "dflt"), "hello");
    // The first four members exist but hold no key text. They are not converted: "int" holds 5 and
    // still reads as "dflt", just as the absent member does.
    for (const char* other : {"int", "real", "bytes", "node", "absent"})
        EXPECT_EQ(read(root, other, "dflt"), "dflt") << other;
    DocCursor e = element();
    EXPECT_EQ(read(e, "b", "dflt"), "seven") << "an element's member";
    // Here the document is present but both indexes are -1; the cursor after it has no document at
    // all. Both must give the default.
    DocCursor none{doc.addr(), -1, -1, 0};
    EXPECT_EQ(read(none, "text", "dflt"), "dflt");
    DocCursor nodoc{0, 0, -1, 0};
    EXPECT_EQ(read(nodoc, "text", "dflt"), "dflt");
    // An empty default gives an empty result on the shared empty buffer.
    Text k("absent"), d("");
    Result out;
    f_0009b5f4(out.addr(), gaddr(&root), k.addr(), d.addr(), sp());
    // This compares addresses, so an empty text in a buffer of its own would fail.
    EXPECT_EQ(out.s.begin, wstring_empty_addr());
}

TEST_F(MemberRules, StoreTypeTable) {
    DocValueRef to_child{doc.addr(), child_node, entry, 0, 0};
    // Same node, but a type index one above the inline member's. The mismatch turns the answer
    // from {16, entry} into {15, 0}.
    DocValueRef to_other{doc.addr(), child_node, u32(entry) + 1, 0, 0};
    struct Case {
        fn_t f;
        const char* key;
        u32 value;
        Pair expected;
    } cases[] = {
        {f_0009b4cc, "absent", 0, {5, 0}},
        {f_0009b35c, "absent", 0, {6, 0}},
        {f_0009b418, "absent", 0, {13, 0}},
        {f_0009b288, "absent", gaddr(&to_child), {15, 0}},
        {f_0009b4cc, "int", 0, {5, 0}},
        {f_0009b418, "text", 0, {13, 0}},
        {f_0009b418, "int", 0, {13, 0}},
        {f_0009b418, "real", 0, {13, 0}},
        {f_0009b418, "node", 0, {13, 0}},
        {f_0009b288, "node", gaddr(&to_child), {15, 0}},
        {f_0009b288, "int", gaddr(&to_child), {15, 0}},
        {f_0009b288, "inline", gaddr(&to_child), {16, entry}},
        {f_0009b288, "inline", gaddr(&to_other), {15, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(choose(c.f, root, c.key, c.value), c.expected) << c.key;
}

// The declared type wins over the kind of store: the key text function answers 5 for "a". An
// undeclared name gives {0, 0}, whereas the same function on the root gives {13, 0}.
TEST_F(MemberRules, AnElementKeepsItsDeclaredMember) {
    DocCursor e = element();
    DocValueRef ref{doc.addr(), child_node, entry, 0, 0};
    for (fn_t f : {f_0009b4cc, f_0009b35c, f_0009b418}) {
        EXPECT_EQ(choose(f, e, "a"), (Pair{5, 0}));
        EXPECT_EQ(choose(f, e, "b"), (Pair{13, 0}));
        EXPECT_EQ(choose(f, e, "absent"), (Pair{0, 0}));
    }
    EXPECT_EQ(choose(f_0009b288, e, "b", gaddr(&ref)), (Pair{13, 0}));
}

// An integer store into a member of another type keeps the member's type when that type converts
// as a number (a real), and takes the integer type otherwise (bytes).
TEST_F(MemberRules, IntegerStoresIntoOtherTypesAskTheNumericTest) {
    const Pair real = choose(f_0009b4cc, root, "real");
    EXPECT_NE(real.code, 5u) << "the member's own type";
    EXPECT_NE(real.code, 0u);
    // For an absent member these two functions differ, 5 against 6, so equal answers here show
    // that the type comes from the member and not from the store.
    EXPECT_EQ(real, choose(f_0009b35c, root, "real"));
    EXPECT_EQ(choose(f_0009b4cc, root, "bytes"), (Pair{5, 0}));
}

}  // namespace
