// Index buffers and triangle strips: draw ranges, 16-bit truncation, strips to triangle lists
// (implicit and explicit, degenerate and short strips, lengths past the index array), and clean
// release of everything made.
#include <vector>

#include "game/scene/counted_arrays.h"
#include "scene_test_util.h"

using namespace scenetest;

namespace {

class IndexDataTest : public ::testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

// A CountedIntArray on the host stack.
struct Ints {
    CountedArray a;
    explicit Ints(const std::vector<u32>& values) {
        f_0010d0b0(gaddr(&a), u32(values.size()), 0, 0, sp());
        for (size_t i = 0; i < values.size(); i++)
            ref<u32>(scene::counted_data(gaddr(&a)) + 4 * u32(i)) = values[i];
    }
    ~Ints() { f_0005bc9c(gaddr(&a), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&a); }
};

std::vector<u32> indices_of(u32 buffer) {
    const IndexBuffer& b = ref<IndexBuffer>(buffer);
    std::vector<u32> out(size_t(std::max(b.indices.count, 0)));
    f_003643d0(buffer, gaddr(out.data()), u32(out.size()), 0, sp());
    return out;
}

DrawRange only_range(u32 buffer) {
    const IndexBuffer& b = ref<IndexBuffer>(buffer);
    EXPECT_EQ(b.ranges_end - b.ranges_begin, 8u);
    return ref<DrawRange>(b.ranges_begin);
}

TEST_F(IndexDataTest, DrawRangesOfExplicitAndImplicitIndices) {
    CountingDefault counting;
    {
        Ints values({5, 3, 70009});  // 70009 keeps its low 16 bits: 4473
        const u32 b = scene::allocate_object(sizeof(IndexBuffer), sp());
        f_00364b5c(b, PRIMITIVE_TRIANGLES, 1, values.addr(), sp());
        scene::add_ref(b, sp());
        EXPECT_EQ(indices_of(b), (std::vector<u32>{5, 3, 4473}));
        EXPECT_EQ(only_range(b).first, 3);
        EXPECT_EQ(only_range(b).count, 4471);

        f_00364404(b, 10, 0, 0, sp());
        f_0036440c(b, 4, 0, 0, sp());
        EXPECT_EQ(only_range(b).first, 3);  // unchanged until recomputed
        f_003645f4(b, 0, 0, 0, sp());
        EXPECT_EQ(only_range(b).first, 10);
        EXPECT_EQ(only_range(b).count, 12);
        drop(b);

        // An explicit buffer without indices draws nothing.
        const u32 empty = held(f_003648bc(0, 0, 0, 0, sp()));
        f_003645f4(empty, 0, 0, 0, sp());
        EXPECT_EQ(only_range(empty).first, 0);
        EXPECT_EQ(only_range(empty).count, 0);
        drop(empty);
    }
    EXPECT_EQ(counting.live(), 0);
}

// A range inserted into the ranges keeps the others in order after it, with room to spare and
// when the storage grows.
TEST_F(IndexDataTest, InsertedRangesKeepTheOthersInOrder) {
    u32 v[3] = {0, 0, 0};  // begin, end, capacity end
    auto insert = [&](u32 index, DrawRange r) { f_00364420(gaddr(v), v[0] + 8 * index, gaddr(&r), 0, sp()); };
    auto ranges = [&] {
        std::vector<std::pair<s32, s32>> out;
        for (u32 at = v[0]; at < v[1]; at += 8)
            out.push_back({ref<DrawRange>(at).first, ref<DrawRange>(at).count});
        return out;
    };
    insert(0, {1, 10});  // grows to one
    insert(1, {3, 30});  // grows to two
    insert(1, {2, 20});  // grows to four
    EXPECT_EQ(ranges(), (std::vector<std::pair<s32, s32>>{{1, 10}, {2, 20}, {3, 30}}));
    ASSERT_GT(v[2], v[1]) << "room for one more";
    insert(0, {0, 5});  // within the room
    EXPECT_EQ(ranges(), (std::vector<std::pair<s32, s32>>{{0, 5}, {1, 10}, {2, 20}, {3, 30}}));
    scene::global_delete(v[0], sp());
}

TEST_F(IndexDataTest, StripsBecomeTriangleLists) {
    struct StripCase {
        const char* what;
        s32 first;
        std::vector<u32> indices;
        std::vector<u32> lengths;
        std::vector<u32> triangles;
    };
    const StripCase cases[] = {
        {"implicit run", 10, {}, {4}, {10, 11, 12, 11, 13, 12}},
        {"two implicit strips", 0, {}, {3, 3}, {0, 1, 2, 3, 4, 5}},
        {"degenerate windows skipped", -1, {0, 1, 1, 2, 3}, {5}, {1, 2, 3}},
        {"explicit strips", -1, {7, 8, 9, 4, 5, 6, 2}, {3, 4}, {7, 8, 9, 4, 5, 6, 5, 2, 6}},
        {"short strips add nothing", -1, {1, 2, 3, 4}, {2, 1, 0}, {}},
        {"lengths past the indices", -1, {0, 1, 2, 3}, {9}, {0, 1, 2, 1, 3, 2}},
        // Implicit indices stop at the last vertex a 16-bit index names: many long strips of a
        // small file would otherwise make billions of triangles.
        {"implicit run past 16 bits",
         0xFFFB,
         {},
         {60000, 60000},
         {0xFFFB, 0xFFFC, 0xFFFD, 0xFFFC, 0xFFFE, 0xFFFD, 0xFFFD, 0xFFFE, 0xFFFF}},
    };
    CountingDefault counting;
    for (const StripCase& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 s = held(f_0036ca98(0, 0, 0, 0, sp()));
        EXPECT_TRUE(scene::is_a(s, CLASS_INDEX_BUFFER, sp()));
        EXPECT_EQ(ref<IndexBuffer>(s).primitive_type, PRIMITIVE_TRIANGLES);
        {
            Ints lengths(c.lengths);
            f_00364900(s, lengths.addr(), 0, 0, sp());
            if (c.first >= 0) {
                f_00364404(s, u32(c.first), 0, 0, sp());
            } else {
                Ints indices(c.indices);
                f_00364a70(s, indices.addr(), 0, 0, sp());
            }
        }
        const u32 list = held(vcall(s, SLOT_TO_TRIANGLE_LIST, 0, 0, 0, sp()));
        EXPECT_EQ(refs(list), 1);
        EXPECT_EQ(scene::class_id(list, sp()), CLASS_INDEX_BUFFER);
        EXPECT_EQ(indices_of(list), c.triangles);
        EXPECT_EQ(ref<IndexBuffer>(list).primitive_count, s32(c.triangles.size() / 3));
        drop(list);
        drop(s);
    }
    EXPECT_EQ(counting.live(), 0);
}

}  // namespace
