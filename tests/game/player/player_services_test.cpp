// The player's small services: slot queries, the mover queries, the flag setter and the health
// the application shell sets.
#include "player_fixture.h"

using namespace pltest;

namespace {

TEST(PlayerServices, SlotQueriesAnswerOnlyForObtainedWeaponsInRange) {
    enttest::TestWorld w;
    TestPlayer t(w);
    // Both blocks are zeroed apart from the completed byte of the first. There is no function
    // table in them, so a query that called through the weapon's table would find a null entry
    // there.
    u8 ready[640] = {}, unready[640] = {};
    ready[WEAPON_COMPLETED] = 1;
    Player& p = t.p();
    p.slots[1] = gaddr(ready);
    p.slots[2] = gaddr(unready);
    // Slot 1 is obtained, slot 2 holds a weapon that is not, 0 and 4 are empty. Index 5 is one
    // past the last slot, and 0xFFFFFFFF is -1 when read as signed, so a signed upper-bound check
    // alone would let it through.
    const struct { u32 index, answer; } rows[] = {{0, 0}, {1, 1}, {2, 0}, {4, 0}, {5, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(lo32(f_00187354(t.addr(), row.index, 0, 0, sp())), row.answer) << row.index;
    EXPECT_EQ(lo32(f_0018733c(t.addr(), 0, 0, 0, sp())), 0u);
    p.currentSlot = 1;
    EXPECT_EQ(lo32(f_0018733c(t.addr(), 0, 0, 0, sp())), gaddr(ready));
    p.currentSlot = 3;  // an empty slot
    EXPECT_EQ(lo32(f_0018733c(t.addr(), 0, 0, 0, sp())), 0u);
    // The blocks go out of scope before the player does, so the slots must drop their addresses
    // first.
    p.slots[1] = p.slots[2] = 0;
}

TEST(PlayerServices, MoverQueriesAndFlags) {
    enttest::TestWorld w;
    TestPlayer t(w);
    Player& p = t.p();
    const struct {
        s32 mode;
        u32 may_act;
    } modes[] = {{0, 1}, {1, 1}, {2, 0}, {3, 0}};
    for (const auto& m : modes) {
        p.moverMode = m.mode;
        EXPECT_EQ(lo32(f_00187528(t.addr(), 0, 0, 0, sp())), m.may_act) << m.mode;
    }
    EXPECT_EQ(lo32(f_001870cc(t.addr(), 0, 0, 0, sp())), 0u);
    p.moverFlag = 1;
    EXPECT_EQ(lo32(f_001870cc(t.addr(), 0, 0, 0, sp())), 1u);
    // The mover flag is still 1 here, so the 0 below comes from the state alone.
    p.state = 3;
    EXPECT_EQ(lo32(f_001870cc(t.addr(), 0, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00187540(t.addr(), 0, 0, 0, sp())), 0u);  // no mover yet
    // The setter adds bits: 0x2001 and then 0x10 leave 0x2011, where a plain assignment would
    // leave 0x10.
    f_00187574(t.addr(), 0x2001, 0, 0, sp());
    f_00187574(t.addr(), 0x10, 0, 0, sp());
    EXPECT_EQ(p.playerFlags, 0x2011u);
    EXPECT_EQ(asf(lo32(f_0018740c(t.addr(), 0, 0, 0, sp()))), 0.0f);
    p.health = 3;
    f_00187550(t.addr(), 0, 0, 0, sp());
    EXPECT_EQ(p.health, 100.0f);
}

// The playback speed reaches the animation player of the model and, when there is one, the
// player's own animation player.
TEST(PlayerServices, PlaybackSpeedReachesTheModelsAndTheOwnAnimationPlayer) {
    constexpr u32 kAnimationPlayerBytes = 196, kSpeedAt = 40;  // the animation player's speed float
    enttest::TestWorld w;
    TestPlayer t(w);
    Player& p = t.p();
    alignas(8) u8 holder[sizeof(ModelHolder)] = {}, model_player[kAnimationPlayerBytes] = {},
                  own[kAnimationPlayerBytes] = {};
    ref<ModelHolder>(gaddr(holder)).player.ptr.obj = gaddr(model_player);
    const SharedPtr saved_model = p.entity.model.ptr, saved_own = p.animationPlayer.ptr;
    p.entity.model.ptr = SharedPtr{gaddr(holder), 0};
    for (const float speed : {0.5f, 1.5f}) {
        // The 0.5 round runs without an own player and must cope with the null pointer. The 1.5
        // round supplies one, which is why its block holds 1.5 at the end.
        p.animationPlayer.ptr = SharedPtr{speed > 1.0f ? gaddr(own) : 0, 0};
        f_001872e0(t.addr(), fbits(speed), 0, 0, sp());
        EXPECT_EQ(ref<float>(gaddr(model_player) + kSpeedAt), speed);
    }
    EXPECT_EQ(ref<float>(gaddr(own) + kSpeedAt), 1.5f);
    // The holder and both animation players are locals of the test, so the player gets its saved
    // pointers back before they disappear.
    p.entity.model.ptr = saved_model;
    p.animationPlayer.ptr = saved_own;
}

TEST(PlayerServices, ClassTestAnswersForThePlayerAndTheEntityRoot) {
    enttest::TestWorld w;
    TestPlayer t(w);
    // Two ids are accepted, 882001 and 882000. The neighbouring 882002 and 0 are refused, so the
    // answer is neither a range check nor true for an unset id.
    const struct { u32 id, answer; } rows[] = {{882001, 1}, {882000, 1}, {882002, 0}, {0, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(lo32(vcall(t.addr(), EntitySlot::IsA, row.id, 0, 0, sp())), row.answer) << row.id;
}

}  // namespace
