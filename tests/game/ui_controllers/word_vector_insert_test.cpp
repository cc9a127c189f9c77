// Insertion into a vector of 32-bit values: the tail moves back when there is room; a full
// vector moves to a block of twice its bytes with the value in its place; a value taken from the
// vector itself is inserted as it was.
#include <vector>

#include "game/scene/scene_types.h"
#include "screen_test_util.h"

using namespace screentest;

namespace {

std::vector<u32> values(const WordVector& v) { return {ptr<u32>(v.begin), ptr<u32>(v.end)}; }

// A vector over global-new storage of `capacity` values holding `held`.
WordVector make(const std::vector<u32>& held, u32 capacity) {
    WordVector v{};
    if (!capacity) return v;
    v.begin = lo32(f_0027e7c4(4 * capacity, 0, 0, 0, sp()));
    for (size_t i = 0; i < held.size(); i++) ref<u32>(v.begin + 4 * u32(i)) = held[i];
    v.end = v.begin + 4 * u32(held.size());
    v.cap = v.begin + 4 * capacity;
    return v;
}

TEST(WordVectorInsert, InsertsInPlaceOrMovesToTwiceTheBytes) {
    environment();
    const struct {
        std::vector<u32> held;
        u32 capacity, at, value;
        std::vector<u32> want;
        u32 want_capacity;
        bool moves;
    } rows[] = {
        {{}, 0, 0, 7, {7}, 1, true},                   // empty: room for one value
        {{1, 2, 3}, 3, 0, 9, {9, 1, 2, 3}, 6, true},   // full, at the front
        {{1, 2, 3}, 3, 2, 9, {1, 2, 9, 3}, 6, true},   // full, in the middle
        {{1, 2, 3}, 3, 3, 9, {1, 2, 3, 9}, 6, true},   // full, at the end
        {{1, 2, 3}, 5, 1, 9, {1, 9, 2, 3}, 5, false},  // room: the tail moves back
        {{1, 2}, 2, 2, 9, {1, 2, 9}, 4, true},
        {{}, 2, 0, 5, {5}, 2, false},
    };
    for (const auto& row : rows) {
        WordVector v = make(row.held, row.capacity);
        const u32 old = v.begin;
        const u32 value = row.value;
        const u32 at = lo32(f_001d5b58(gaddr(&v), v.begin + 4 * row.at, gaddr(&value), 0, sp()));
        SCOPED_TRACE(testing::PrintToString(row.held) + " at " + std::to_string(row.at));
        EXPECT_EQ(values(v), row.want);
        EXPECT_EQ((v.cap - v.begin) / 4, row.want_capacity);
        EXPECT_EQ(v.begin != old, row.moves);
        EXPECT_EQ(at, v.begin + 4 * row.at) << "answers the inserted value's place";
        f_0027e660(v.begin, 0, 0, 0, sp());
    }
}

// std::vector's insert of one of its own elements inserts the value it had before the move.
TEST(WordVectorInsert, AValueFromTheVectorItselfIsInsertedAsItWas) {
    environment();
    for (u32 capacity : {3u, 4u}) {
        WordVector v = make({4, 5, 6}, capacity);
        f_001d5b58(gaddr(&v), v.begin, v.begin + 8, 0, sp());
        EXPECT_EQ(values(v), (std::vector<u32>{6, 4, 5, 6})) << capacity;
        f_0027e660(v.begin, 0, 0, 0, sp());
    }
}

}  // namespace
