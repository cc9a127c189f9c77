// Insertion into a vector of strings (room left, the string taken from the vector itself, a full
// vector), the text of a document array's element and the integer value of a member.
#include "../gamedata/gamedata_test_util.h"

namespace {

using namespace gdtest;
namespace dw = docwriter;
using W = dw::Writer;

// The three addresses lie in the order the insertion expects, as the object itself is passed to
// it. The strings run from begin to end and the storage reaches to cap, so begin <= end <= cap
// must hold.
struct StringVector {
    u32 begin = 0, end = 0, cap = 0;
    // Storage for `room` strings holding the texts.
    StringVector(const std::vector<std::string>& texts, u32 room) {
        // room must be at least the number of texts, since nothing below checks it. With room 0
        // all three addresses are equal, and the vector is empty and full at once.
        begin = end = lo32(f_0027e7c4(room * sizeof(WString), 0, 0, 0, sp()));
        cap = begin + room * sizeof(WString);
        for (const std::string& t : texts) {
            const std::u16string w = utf16(t);
            // end moves on only after the string is built, so it marks the finished strings.
            auto& s = ref<WString>(end);
            f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
            f_0003dbb0(end, gaddr(w.data()), gaddr(w.data() + w.size()), 0, sp());
            end += sizeof(WString);
        }
    }
    // Works from the current fields, so after a growth it frees the new storage; the old one is
    // the insertion's own business.
    ~StringVector() {
        for (u32 at = begin; at < end; at += sizeof(WString)) f_00048dc4(at, 0, 0, 0, sp());
        f_0027e644(begin, 0, 0, 0, sp());
    }
    u32 at(u32 i) const { return begin + i * sizeof(WString); }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (u32 a = begin; a < end; a += sizeof(WString)) out.push_back(narrow(ref<WString>(a)));
        return out;
    }
};
using List = std::vector<std::string>;

class StringVectors : public testing::Test {
protected:
    void SetUp() override { environment(); }
};

TEST_F(StringVectors, InsertWithRoomLeft) {
    StringVector v({"a", "b", "c"}, 8);
    Text x("x");
    // The position is the address of the element the new string goes in front of, so passing end
    // appends.
    f_00084bcc(gaddr(&v), v.at(1), x.addr(), 0, sp());
    EXPECT_EQ(v.texts(), (List{"a", "x", "b", "c"}));
    f_00084bcc(gaddr(&v), v.end, x.addr(), 0, sp());
    f_00084bcc(gaddr(&v), v.begin, x.addr(), 0, sp());
    EXPECT_EQ(v.texts(), (List{"x", "a", "x", "b", "c", "x"}));
    // An element of the vector itself, inserted before its own place: the text it had.
    f_00084bcc(gaddr(&v), v.at(1), v.at(4), 0, sp());
    // Place 4 held "c". Making room at place 1 moves everything behind it up by one, after which
    // place 4 holds "b", so the text has to be taken before the move.
    EXPECT_EQ(v.texts(), (List{"x", "c", "a", "x", "b", "c", "x"}));
    // Here the position and the source are the same element, which ends up doubled.
    f_00084bcc(gaddr(&v), v.at(0), v.at(0), 0, sp());
    EXPECT_EQ(v.texts(), (List{"x", "x", "c", "a", "x", "b", "c", "x"}));
}

TEST_F(StringVectors, AnEmptyVectorWithRoom) {
    StringVector v({}, 2);
    Text x("only");
    f_00084bcc(gaddr(&v), v.end, x.addr(), 0, sp());
    EXPECT_EQ(v.texts(), List{"only"});
}

// A full vector moves to storage for twice its count (one element when empty), keeping the order.
TEST_F(StringVectors, AFullVectorDoublesItsStorage) {
    StringVector v({}, 0);
    const struct {
        const char* text;
        u32 at;  // position from the front, or the end
        u32 capacity;
    } steps[] = {{"a", ~0u, 1}, {"b", ~0u, 2}, {"c", 0, 4}, {"d", 1, 4}, {"e", ~0u, 8}, {"f", 2, 8}};
    List expected;
    for (const auto& s : steps) {
        Text t(s.text);
        // Worked out anew for every step, because a growth moves the strings and makes older
        // addresses stale.
        const u32 pos = s.at == ~0u ? v.end : v.at(s.at);
        f_00084bcc(gaddr(&v), pos, t.addr(), 0, sp());
        // The same insertion on a standard vector gives the order to compare with.
        expected.insert(s.at == ~0u ? expected.end() : expected.begin() + s.at, s.text);
        EXPECT_EQ(v.texts(), expected);
        // Room grows only when a string finds none: "a" makes it 1, "b" 2, "c" 4 and "e" 8, while
        // "d" and "f" still fit.
        EXPECT_EQ((v.cap - v.begin) / sizeof(WString), s.capacity) << s.text;
    }
    // An element of the full vector itself, inserted before its place: the text it had.
    StringVector full({"p", "q"}, 2);
    // The source lies in the storage that this insertion replaces, so its text has to be copied
    // before the old storage goes.
    f_00084bcc(gaddr(&full), full.at(0), full.at(1), 0, sp());
    EXPECT_EQ(full.texts(), (List{"q", "p", "q"}));
}

class ArrayTexts : public testing::Test {
protected:
    void SetUp() override {
        environment();
        W w;
        w.set_root({{"keys", W::array(w.array_node(
                                 dw::KEY, 0, {w.key_ref("one"), w.key_ref("two"), w.key_ref("three")}))},
                    {"ints", W::array(w.array_node(dw::S32, 0, {W::s32(1)}))}});
        doc.from(w.file());
        root = doc.root();
    }
    // The text comes back as a copy. The optional out gets the fields of the result, which itself
    // ends with this call, so its addresses may be compared but not read through.
    std::string text(DocValueRef a, u32 index, const std::string& fallback, WString* out = nullptr) {
        Text d(fallback);
        Result r;
        f_00094614(r.addr(), gaddr(&a), gaddr(&index), d.addr(), sp());
        if (out) *out = r.s;
        return r.str();
    }
    DocValueRef array(const char16_t* key) {
        doctest::Access a;
        return a.array(root, key);
    }
    doctest::Document doc;
    DocCursor root{};
};

TEST_F(ArrayTexts, ElementsOfKeyArraysReadAsText) {
    const DocValueRef keys = array(u"keys");
    EXPECT_EQ(text(keys, 0, "d"), "one");
    EXPECT_EQ(text(keys, 1, "d"), "two");
    EXPECT_EQ(text(keys, 3, "d"), "d") << "past the end";
    // The index is unsigned, so -1 arrives as 4294967295 and is simply past the end.
    EXPECT_EQ(text(keys, u32(-1), "d"), "d");
    EXPECT_EQ(text(array(u"ints"), 0, "d"), "d") << "not a key";
    // The two references here lack the node and then the document; both give the fallback.
    EXPECT_EQ(text(DocValueRef{doc.addr(), -1, 13, 0, 2}, 0, "d"), "d");
    EXPECT_EQ(text(DocValueRef{0, 0, 13, 0, 2}, 0, "d"), "d");
    WString empty{};
    // The fallback is empty as well, so there is no text to store and the result needs no buffer
    // of its own.
    EXPECT_EQ(text(keys, 9, "", &empty), "");
    EXPECT_EQ(empty.begin, wstring_empty_addr()) << "an empty result shares the empty buffer";
}

TEST(MemberIntegers, ConvertOrAnswerZero) {
    environment();
    W w;
    w.set_root({{"whole", W::s32(-42)},
                {"small", W::s8(-7)},
                {"fraction", W::f32(-3.7f)},
                {"huge", W::f32(1e10f)},
                {"tiny", W::f32(-1e10f)},
                {"word", w.key_ref("nine")}});
    doctest::Document doc;
    doc.from(w.file());
    const DocCursor root = doc.root();
    auto read = [&](const DocCursor& c, const std::string& key) {
        Text k(key);
        return s32(lo32(f_000da02c(gaddr(&c), k.addr(), 0, 0, sp())));
    };
    const struct {
        const char* key;
        s32 expected;
    } cases[] = {{"whole", -42},       {"small", -7},       {"fraction", -3},  // toward zero
                 {"huge", 2147483647}, {"tiny", INT32_MIN}, {"word", 0},      {"absent", 0}};
    // Floats beyond the range stop at its nearest limit instead of wrapping: 1e10 gives
    // 2147483647. A text and an absent member both give 0, so the caller cannot tell them from a
    // stored zero.
    for (const auto& c : cases) EXPECT_EQ(read(root, c.key), c.expected) << c.key;
    EXPECT_EQ(read(DocCursor{doc.addr(), -1, root.type, root.offset}, "whole"), 0) << "no node";
    EXPECT_EQ(read(DocCursor{0, root.node, root.type, root.offset}, "whole"), 0) << "no document";
}

}  // namespace
