// Chunk hashing and tags: the FNV-1 hash against published values and the package writer's own
// hash, split updates, lengths of zero or less, tag comparison and tags as text.
#include "record_test_util.h"

using namespace rectest;

namespace {

class ChunkHash : public testing::Test {
protected:
    void SetUp() override { ptest::ensure_environment(); }
    // The first call replaces the zeroed state with the FNV starting value and the second folds in
    // the bytes, so hash("") answers that starting value unchanged.
    static u32 hash(const std::string& s) {
        u32 state = 0;
        f_0037fd14(gaddr(&state), 0, 0, 0, sp());
        f_0037fd24(gaddr(&state), gaddr(s.data()), u32(s.size()), 0, sp());
        return state;
    }
};

TEST_F(ChunkHash, MatchesPublishedValuesAndTheWriter) {
    const struct {
        const char* text;
        // FNV-1 multiplies before it xors: for "a", 0x811C9DC5 times 0x01000193 is 0x050C5D1F in
        // 32 bits, and xor 0x61 gives 0x050C5D7E. The opposite order would fail this row.
        u32 expected;
    } table[] = {{"", 0x811C9DC5u}, {"a", 0x050C5D7Eu}, {"foobar", 0x31F0B262u}};
    for (const auto& row : table) {
        EXPECT_EQ(hash(row.text), row.expected) << row.text;
        const std::string t(row.text);
        EXPECT_EQ(hash(row.text), recpack::fnv1(recpack::Bytes(t.begin(), t.end()))) << row.text;
    }
}

TEST_F(ChunkHash, SplitUpdatesEqualOneAndShortLengthsChangeNothing) {
    const char abc[] = "abc";
    u32 state = 0;
    f_0037fd14(gaddr(&state), 0, 0, 0, sp());
    for (u32 i = 0; i < 3; i++) f_0037fd24(gaddr(&state), gaddr(abc + i), 1, 0, sp());
    EXPECT_EQ(state, hash("abc"));
    // A length of -1 is passed as 0xFFFFFFFF, so it must be taken as signed; otherwise the update
    // would run far past the four bytes of abc.
    for (s32 n : {0, -1, -100}) {
        const u32 before = state;
        f_0037fd24(gaddr(&state), gaddr(abc), u32(n), 0, sp());
        EXPECT_EQ(state, before) << n;
    }
}

TEST_F(ChunkHash, TagsCompareAsFourRawBytes) {
    const struct {
        const char *a, *b;
        // The row with a zero byte needs a comparison that goes on past a terminator; the last row
        // needs one that stops after four bytes.
        bool equal;
    } table[] = {{"ABCD", "ABCD", true},
                 {"ABCD", "ABCE", false},
                 {"abcd", "ABCD", false},
                 {"AB\0D", "AB\0E", false},
                 {"ABCDx", "ABCDy", true}};
    for (const auto& row : table) {
        EXPECT_EQ(lo32(f_0037fd7c(gaddr(row.a), gaddr(row.b), 0, 0, sp())), row.equal ? 1u : 0u) << row.a;
        // This function answers the opposite sense: 1 when the tags differ.
        EXPECT_EQ(lo32(f_0037fd64(gaddr(row.a), gaddr(row.b), 0, 0, sp())), row.equal ? 0u : 1u) << row.a;
    }
}

TEST_F(ChunkHash, TagTextKeepsAtMostFourCharacters) {
    const struct {
        const char* in;
        std::u16string out;
    } table[] = {{"HEADERS", u"HEAD"}, {"AB", u"AB"}, {"", u""}};
    for (const auto& row : table) {
        WString s{};
        f_0037fe14(gaddr(&s), gaddr(row.in), 0, 0, sp());
        EXPECT_EQ(wide(s), row.out) << row.in;
        // Released only after wide(s) has read the characters.
        f_00048dc4(gaddr(&s), 0, 0, 0, sp());
    }
}

}  // namespace
