// Display helpers: the number written into a name, the matrix layout conversion and the look
// step's rest and lock paths.
#include <string>

#include "player_fixture.h"

using namespace pltest;

namespace {

std::u16string text_of(const WString& s) {
    return std::u16string(ptr<char16_t>(s.begin), ptr<char16_t>(s.begin) + cu::wstr_units(s));
}

TEST(PlayerDisplay, NumberIntoName) {
    enttest::TestWorld w;
    const struct {
        const char16_t* name;
        s32 number;
        const char16_t* expected;
    } rows[] = {
        {u"gauge_{0}", 2, u"gauge_2"}, {u"{0:x}_tex", 26, u"1a_tex"}, {u"a{0}b{1}", 7, u"a7b{1}"},
        {u"plain", 3, u"plain"},       {u"{1}", 3, u"{1}"},
    };
    for (const auto& row : rows) {
        WString name{};
        cu::wstr_literal(name, row.name, sp());
        f_0018f948(gaddr(&name), u32(row.number), 0, 0, sp());
        EXPECT_EQ(text_of(name), std::u16string(row.expected));
        cu::wstr_free(name, sp());
    }
}

TEST(PlayerDisplay, MatrixLayoutConversion) {
    enttest::TestWorld w;
    float source[16], out[16];
    for (int i = 0; i < 16; i++) source[i] = float(i + 1);
    f_00189f7c(gaddr(out), gaddr(source), 0, 0, sp());
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_EQ(out[4 * i + j], source[4 * j + i]) << i << j;
    EXPECT_EQ(out[12], 13.0f);
    EXPECT_EQ(out[13], 14.0f);
    EXPECT_EQ(out[14], 15.0f);
    for (int k : {3, 7, 11, 15}) EXPECT_EQ(out[k], out[3]) << k;
}

// A look operation that records the vector it is given.
Vec4 g_looked{};
int g_looks = 0;
uint64_t record_look(u32, u32 v, u32, u32, u32) {
    g_looked = ref<Vec4>(v);
    g_looks++;
    return ret(0);
}

TEST(PlayerDisplay, LookStepRestsAtRestAndFollowsTheVector) {
    enttest::TestWorld w;
    TestPlayer t(w);
    t.test_slots(w);
    ptr<u32>(t.p().entity.vtable)[PlayerOp::Look] = ktest::stub_of("player_display_look", record_look);
    Player& p = t.p();
    const GuestTransform id = enttest::identity();
    std::memcpy(&p.entity.graphicsTransform, &id, sizeof id);
    const u32 flags = p.entity.flags & ~EF_PROBE_DUE;
    p.entity.flags = flags;
    // At rest: the rest vector, the flag untouched.
    f_0018f1f0(t.addr(), 0, 0, 0, sp());
    EXPECT_EQ(g_looks, 1);
    EXPECT_EQ(g_looked.x, 0.0f);
    EXPECT_EQ(p.entity.flags, flags);
    // Forward: the vector at the forward speed, and the flag set.
    p.look = {0.5f, 0.0f, 1.0f, 0.0f};
    f_0018f1f0(t.addr(), 0, 0, 0, sp());
    const float speed = pl::tuning_float(TUNING_LOOK_SPEED_FORWARD, sp());
    EXPECT_NEAR(g_looked.x, 0.5f * speed, 1e-5);
    EXPECT_NEAR(g_looked.z, 1.0f * speed, 1e-5);
    EXPECT_NE(p.entity.flags & EF_PROBE_DUE, 0u);
    // Looking blocked: nothing is sent.
    p.controlLocks = 0x02;
    f_0018f1f0(t.addr(), 0, 0, 0, sp());
    EXPECT_EQ(g_looks, 2);
}

}  // namespace
