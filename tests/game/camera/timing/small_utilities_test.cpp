// Small utilities: approach values (reaching, overshoot, no step), the last and first occurrence
// of units in UTF-16 text, the UTF-16 text operations, the sprite-frame switches and the owners
// of one object, and the push-backs of a pointer vector and a shared-slot vector.
#include <cmath>

#include "../camera_test_util.h"

using namespace camtest;

namespace {

class Small : public ::testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

struct Approach {
    u32 vtable;
    float current, target, rate;
};

TEST_F(Small, ApproachValuesSnapToTheirTarget) {
    Approach a{};
    f_00058070(gaddr(&a), 0, 0, 0, sp());
    EXPECT_NE(a.vtable, 0u);
    EXPECT_EQ(a.current, a.target);
    EXPECT_EQ(lo32(f_000580a8(gaddr(&a), 100, 0, 0, sp())), 1u);  // already there
    struct Case {
        float current, target, rate;
        s32 elapsed;
        float after;
        u32 reached;
    };
    const Case cases[] = {
        {0, 10, 1, 4, 4, 0},
        {0, 10, 1, 10, 10, 1},
        {0, 10, 1, 50, 10, 1},
        {10, 0, 1, 4, 6, 0},
        {10, 0, 1, 10, 0, 1},
        {10, 0, 2, 9, 0, 1},
        {0, 10, 1, 0, 0, 0},
        {0, 10, std::nanf(""), 1, 10, 1},
        {std::nanf(""), 3, 1, 1, std::nanf(""), 1},
    };
    for (const Case& c : cases) {
        a.current = c.current;
        a.target = c.target;
        a.rate = c.rate;
        EXPECT_EQ(lo32(f_000580a8(gaddr(&a), u32(c.elapsed), 0, 0, sp())), c.reached)
            << c.current << "->" << c.target;
        if (std::isnan(c.after))
            EXPECT_TRUE(std::isnan(a.current));
        else
            EXPECT_EQ(a.current, c.after) << c.current << "->" << c.target;
    }
}

TEST_F(Small, OccurrencesInUtf16Text) {
    const std::u16string hay = u"abab";
    auto last = [&](const std::u16string& h, const std::u16string& n) {
        const u32 hb = gaddr(h.data()), nb = gaddr(n.data());
        const u32 at = lo32(f_00058314(hb, hb + 2 * u32(h.size()), nb, nb + 2 * u32(n.size()), sp()));
        return s32(at - hb) / 2;
    };
    EXPECT_EQ(last(hay, u"ab"), 2);
    EXPECT_EQ(last(hay, u"b"), 3);
    EXPECT_EQ(last(hay, u"ba"), 1);
    EXPECT_EQ(last(hay, u"abab"), 0);
    EXPECT_EQ(last(hay, u"ababa"), 4);  // longer than the text: the end
    EXPECT_EQ(last(hay, u"x"), 4);
    EXPECT_EQ(last(hay, u""), 0);
    EXPECT_EQ(last(u"", u"a"), 0);
    EXPECT_EQ(last(u"aaa", u"aa"), 1);
    Text s(u"abcabc");
    auto first = [&](const std::u16string& n) {
        return s32(lo32(f_0005913c(s.addr(), gaddr(n.data()), u32(n.size()), 0, sp())));
    };
    EXPECT_EQ(first(u"abcabc"), 0);
    EXPECT_EQ(first(u"abcabca"), -1);
    EXPECT_EQ(first(u"ca"), 2);
    EXPECT_EQ(first(u"x"), -1);
    EXPECT_EQ(first(u""), 0);
}

TEST_F(Small, TextOperations) {
    Text s(u"old text");
    const char16_t text[] = u"new\0tail";
    f_000caec4(s.addr(), gaddr(text), 0, 0, sp());
    EXPECT_EQ(units(s.s), u"new");
    EXPECT_EQ(lo32(f_000d6214(gaddr(text), 0, 0, 0, sp())), 3u);
    EXPECT_EQ(lo32(f_000d6214(gaddr(u""), 0, 0, 0, sp())), 0u);
    f_000caec4(s.addr(), gaddr(u""), 0, 0, sp());
    EXPECT_EQ(units(s.s), u"");
    EXPECT_EQ(ref<u16>(s.s.end), 0);
    f_0004bb28(s.addr(), 'x', 0, 0, sp());
    EXPECT_EQ(units(s.s), u"x");
    EXPECT_EQ(ref<u16>(s.s.end), 0);
    // A string on the shared empty buffer grows at its first unit and again when that is full.
    Text fresh;
    for (char16_t c : std::u16string(u"prop_template_12")) f_0004bb28(fresh.addr(), c, 0, 0, sp());
    EXPECT_EQ(units(fresh.s), u"prop_template_12");
    EXPECT_EQ(ref<u16>(fresh.s.end), 0);
    EXPECT_EQ(g_wstring_empty[0], 0) << "the shared empty buffer stays empty";
}

TEST_F(Small, SpriteFrameSwitchesAndOwners) {
    struct {
        u32 appearance, mesh;
        u32 layout[7];
        u8 running, pad[3];
        s32 time, frame;
    } rec{7, 8, {}, 0, {}, 55, 3};
    f_000652e0(gaddr(&rec), 0, 0, 0, sp());
    EXPECT_EQ(rec.running, 1);
    EXPECT_EQ(rec.frame, 3);  // resumed where it stopped
    f_000652ec(gaddr(&rec), 0, 0, 0, sp());
    EXPECT_EQ(rec.running, 0);
    EXPECT_EQ(lo32(f_000652c8(gaddr(&rec), 0, 0, 0, sp())), gaddr(&rec));
    EXPECT_EQ(rec.frame, 0);
    EXPECT_EQ(rec.time, 0);
    EXPECT_EQ(rec.running, 1);
    f_000652b8(gaddr(&rec), 0, 0, 0, sp());
    EXPECT_EQ(rec.appearance | rec.mesh, 0u);

    // owners: the deleting destructor of a held object, the release of a held scene object
    ktest::FakeObject owned("owned");
    u32 slot = owned.addr();
    ktest::clear_calls();
    f_000583f0(gaddr(&slot), 0, 0, 0, sp());
    EXPECT_EQ(ktest::calls_of(owned.addr(), 1).size(), 1u);
    EXPECT_EQ(slot, 0u);
    const u32 n = node();
    scene::add_ref(n, sp());
    const u32 record = lo32(f_0005910c(8, 0, 0, 0, sp()));
    ref<u32>(record) = n;
    u32 holder = record;
    f_00058710(gaddr(&holder), 0, 0, 0, sp());
    EXPECT_EQ(holder, 0u);
    EXPECT_EQ(scenetest::refs(n), 1);
    f_00058220(n, 0, 0, 0, sp());
    EXPECT_EQ(scenetest::refs(n), 2);
    f_00058220(0, 0, 0, 0, sp());  // null: nothing
    drop(n);
    drop(n);
}

// The pointer push-back: the first element gets room for four, a full vector doubles, and the
// elements already there move with it in order.
TEST_F(Small, PointerPushGrowsFromFourByDoubling) {
    ObjectVector v{};
    v.alloc = 0x5A5A5A5A;
    std::vector<u32> pushed;
    const struct { u32 count, capacity; } steps[] = {{1, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}};
    for (const auto& step : steps) {
        while (pushed.size() < step.count) {
            const u32 e = 0x1000 + 4 * u32(pushed.size());
            EXPECT_EQ(lo32(f_00046264(gaddr(&v), e, 0, 0, sp())), gaddr(&v));
            pushed.push_back(e);
        }
        EXPECT_EQ((v.end - v.begin) / 4, step.count);
        EXPECT_EQ((v.cap_end - v.begin) / 4, step.capacity) << step.count << " elements";
    }
    for (u32 i = 0; i < pushed.size(); i++) EXPECT_EQ(ref<u32>(v.begin + 4 * i), pushed[i]);
    EXPECT_EQ(v.alloc, 0x5A5A5A5Au) << "the allocator word is not touched";
    cu::global_delete(v.begin, sp());

    // The shared-slot push: room for one first, then doubling, every handle kept in order.
    ObjectVector slots{};
    const struct { u32 count, capacity; } slot_steps[] = {{1, 1}, {2, 2}, {3, 4}, {5, 8}, {9, 16}};
    u32 n = 0;
    for (const auto& step : slot_steps) {
        for (; n < step.count; n++)
            EXPECT_TRUE(cu::slot_vector_push(slots, SharedPtr{0x2000 + 8 * n, 0}, sp()));
        EXPECT_EQ(cu::slot_vector_size(slots), step.count);
        EXPECT_EQ((slots.cap_end - slots.begin) / sizeof(SharedSlot), step.capacity)
            << step.count << " slots";
    }
    for (u32 i = 0; i < n; i++)
        EXPECT_EQ(ref<SharedSlot>(slots.begin + i * sizeof(SharedSlot)).ptr.obj, 0x2000 + 8 * i);
    cu::global_delete(slots.begin, sp());
}

}  // namespace
