// The small shared operations of entities: the flag setter, the current target and its
// tracking (a removed target is dropped), the state value, the tint, the nesting counter, the
// slow-motion countdown, the per-tick advance, the time window and the world's target.
#include <string>
#include <tuple>
#include <vector>

#include "entity_fixture.h"

using namespace enttest;

namespace {

// The stubs are plain functions that can hold no test state, so they log into these globals. The
// log is shared by every entity of a test and does not record which one was called.
std::vector<std::tuple<u32, u32, u32>> g_calls;  // {slot, r1, r2}
GuestVector g_moved{};

// One instance per slot: the call itself does not carry its slot number, so the template argument
// supplies it.
template <u32 SLOT>
uint64_t record(u32, u32 a, u32 b, u32, u32) {
    g_calls.push_back({SLOT, a, b});
    // Here r1 is an address, so the vector is copied during the call; the storage behind it need
    // not outlive the call.
    if (SLOT == EntitySlot::TargetMoved) g_moved = ref<GuestVector>(a);
    return ret(0);
}

u32 recording(TestWorld& w, u32 flags = 0) {
    const u32 e = w.built(flags);
    w.test_slots(e);
    u32* t = ptr<u32>(ref<Entity>(e).vtable);
    t[EntitySlot::StateChanged] = ktest::stub_of("state_test_84", record<EntitySlot::StateChanged>);
    t[EntitySlot::NestingChanged] = ktest::stub_of("state_test_86", record<EntitySlot::NestingChanged>);
    t[EntitySlot::SlowMotionEnded] = ktest::stub_of("state_test_79", record<EntitySlot::SlowMotionEnded>);
    t[EntitySlot::SlowMotionContinues] =
        ktest::stub_of("state_test_80", record<EntitySlot::SlowMotionContinues>);
    t[EntitySlot::TargetMoved] = ktest::stub_of("state_test_60", record<EntitySlot::TargetMoved>);
    // Empties the shared log, so a second recording() in a test also discards what the first
    // entity logged.
    g_calls.clear();
    return e;
}

// Writes the pose straight into the physics body and tells no entity, so a tracker can notice the
// move only by comparing positions in its own tick.
void move_to(u32 e, float x, float y, float z) {
    GuestTransform t = at(x, y, z);
    body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t));
}

TEST(EntityState, FlagSetterAnswersTheNewWord) {
    TestWorld w;
    const u32 e = w.entity();
    const u64 on = f_00178014(e, EF_NO_UPDATE | EF_ACTOR, 1, 0, sp());
    // The 0x100000 bit was not asked for: the fresh entity already carries it. The second call
    // clears it through EF_PROBE_DUE, which leaves EF_ACTOR alone.
    EXPECT_EQ(hi32(on), 0x100000u | EF_NO_UPDATE | EF_ACTOR);
    const u64 off = f_00178014(e, EF_NO_UPDATE | EF_PROBE_DUE, 0, 0, sp());
    EXPECT_EQ(hi32(off), u32(EF_ACTOR));
    EXPECT_EQ(ref<Entity>(e).flags, u32(EF_ACTOR));
}

TEST(EntityState, TargetIsCachedTrackedAndDroppedOnceRemoved) {
    TestWorld w;
    const u32 e = recording(w), target = recording(w);
    move_to(target, 1, 2, 3);
    f_00178054(e, target, 0, 0, sp());
    // Setting the target caches its position at once, so the tick that follows finds no difference
    // and stays silent.
    EXPECT_EQ(ref<Entity>(e).targetPosition.z, 3.0f);
    f_0017a828(e, 16, 0, 0, sp());  // not moved
    EXPECT_TRUE(g_calls.empty());
    move_to(target, 1, 2.5f, 3);
    f_0017a828(e, 16, 0, 0, sp());
    ASSERT_EQ(g_calls.size(), 1u);
    // The slot receives the displacement, not the new position: 2.5 - 2 = 0.5 in y.
    EXPECT_EQ(g_moved.v[1], 0.5f);
    EXPECT_EQ(ref<Entity>(e).targetPosition.y, 2.5f);
    f_00178054(e, 0, 0, 0, sp());  // cleared; the cached position stays
    EXPECT_EQ(ref<Entity>(e).target, 0u);
    EXPECT_EQ(ref<Entity>(e).targetPosition.y, 2.5f);
    f_00178054(e, target, 0, 0, sp());
    ref<Entity>(target).flags |= EF_REMOVED;
    // The removed target is moved too, so a tick that still compared positions would log a call.
    move_to(target, 9, 9, 9);
    g_calls.clear();
    f_0017a828(e, 16, 0, 0, sp());
    EXPECT_EQ(ref<Entity>(e).target, 0u);
    EXPECT_TRUE(g_calls.empty());
}

TEST(EntityState, WorldTargetIsNoneOnceRemoved) {
    TestWorld w;
    const u32 e = w.entity(), player = w.entity(1);
    EXPECT_EQ(lo32(f_00177ff8(e, 0, 0, 0, sp())), 0u);
    w.game().target.ptr.obj = player;
    EXPECT_EQ(lo32(f_00177ff8(e, 0, 0, 0, sp())), player);
    ref<Entity>(player).flags |= EF_REMOVED;
    EXPECT_EQ(lo32(f_00177ff8(e, 0, 0, 0, sp())), 0u);
    w.game().target.ptr.obj = 0;
}

TEST(EntityState, StateValueTintAndNesting) {
    TestWorld w;
    const u32 e = recording(w);
    f_0017824c(e, 4, 0, 0, sp());
    // Repeating the value 4 is silent; the next call repeats it with r2 = 1 and is reported all
    // the same.
    f_0017824c(e, 4, 0, 0, sp());
    f_0017824c(e, 4, 1, 0, sp());
    EXPECT_EQ(g_calls, (std::vector<std::tuple<u32, u32, u32>>{{84, 4, 0}, {84, 4, 1}}));
    g_calls.clear();
    // The count runs 1, 2, 1, 0, -1. Only the steps that reach 1, 0 and -1 are reported, with the
    // new count in r2; the count is not held at zero.
    for (u32 step : {1u, 1u, 0u, 0u, 0u}) f_001782cc(e, step, 0, 0, sp());
    EXPECT_EQ(g_calls, (std::vector<std::tuple<u32, u32, u32>>{{86, 1, 1}, {86, 0, 0}, {86, 0, u32(-1)}}));
    f_00178274(e, 11, 0xFF112233u, 0, sp());
    f_001782b0(e, 12, 0, 0, sp());  // not the holder
    EXPECT_EQ(ref<Entity>(e).tintColour, 0xFF112233u);
    // A new owner replaces the holder without a release in between. Only the current holder's
    // release restores white and clears the owner.
    f_00178274(e, 12, 0xFF445566u, 0, sp());  // taken over
    EXPECT_EQ(ref<Entity>(e).tintOwner, 12u);
    f_001782b0(e, 12, 0, 0, sp());
    EXPECT_EQ(ref<Entity>(e).tintColour, 0xFFFFFFFFu);
    EXPECT_EQ(ref<Entity>(e).tintOwner, 0u);
}

// 50 ms left and a tick of 50 continue and leave 0; the next tick ends (slot 79) and leaves 0.
TEST(EntityState, SlowMotionCountdownAndTheTick) {
    TestWorld w;
    const u32 e = recording(w, EF_SLOW_MOTION);
    ref<Entity>(e).slowMotionTime = 50;
    // 50 - 50 = 0 still counts as continuing; the next tick would reach -16, so it ends and the
    // stored time is 0. Both clocks advance by the full ticks, 50 + 16 = 66.
    f_0017a8d0(e, 50, 0, 0, sp());
    f_0017a8d0(e, 16, 0, 0, sp());
    EXPECT_EQ(g_calls, (std::vector<std::tuple<u32, u32, u32>>{{80, 50, 0}, {79, 16, 0}}));
    EXPECT_EQ(ref<Entity>(e).slowMotionTime, 0);
    EXPECT_EQ(ref<Entity>(e).timeA, 66);
    EXPECT_EQ(ref<Entity>(e).timeB, 66);
    // With the flag off the countdown is skipped, so a remaining time of 0 does not report an end
    // again.
    ref<Entity>(e).flags &= ~EF_SLOW_MOTION;
    g_calls.clear();
    ref<Entity>(e).timeA = 0x7FFFFFFF;
    f_0017a8d0(e, 1, 0, 0, sp());
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(ref<Entity>(e).timeA, s32(0x80000000u));  // wraps
}

TEST(EntityState, TimeWindowIncludesItsStartOnly) {
    ktest::ensure_loaded();
    const struct {
        s32 t, length, start;
        u32 inside;
    } rows[] = {{10, 5, 10, 1}, {14, 5, 10, 1}, {15, 5, 10, 0}, {9, 5, 10, 0}, {10, 0, 10, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(lo32(f_001781dc(u32(row.t), u32(row.length), u32(row.start), 0, sp())), row.inside)
            << row.t;
}

TEST(EntityState, DefaultOperations) {
    ktest::ensure_loaded();
    EXPECT_EQ(lo32(f_001780fc(0, 0, 0, 0, sp())), 2u);
    // This answer is the bit pattern of a float, unlike the integer 2 above.
    EXPECT_EQ(asf(lo32(f_00178104(0, 0, 0, 0, sp()))), 2.0f);
    u32 holder[5] = {0, 0, 0, 0, 0};
    ktest::FakeObject held("held");
    // The held pointer is the fifth word, 16 bytes into the holder.
    holder[4] = held.addr();
    ktest::clear_calls();
    f_00178364(gaddr(holder), 7, 8, 0, sp());
    EXPECT_EQ(holder[4], 0u);
    // The held object gets one call on its slot 2, with the caller's 7 passed through, and the
    // holder's pointer is cleared.
    ASSERT_EQ(ktest::calls_of(held.addr(), 2).size(), 1u);
    EXPECT_EQ(ktest::calls_of(held.addr(), 2)[0].a, 7u);
}

}  // namespace
