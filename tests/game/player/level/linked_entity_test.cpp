// The linked entity: hand-over (a null item too), its modes and what they do to the held body
// (held filter and no gravity; dropped with the loose filter and the world's gravity, kept
// unless inside a special area; a socketed item left alone), the reach that never overshoots and
// switches to bringing in the same frame, and a held entity the world removed being let go.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../../entities/entity_fixture.h"
#include "game/player/level/level_entity_layout.h"

using namespace enttest;

namespace {

LinkedEntity& L(u32 e) { return ref<LinkedEntity>(e); }

// The gravity each held entity was given last.
std::vector<std::pair<u32, GuestVector>> g_gravity;
u64 record_gravity(u32 e, u32 g, u32, u32, u32) {
    g_gravity.push_back({e, ref<GuestVector>(g)});
    return ret(e);
}

float tuning_float(u32 word) { return ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * word); }

class LinkedTest : public testing::Test {
protected:
    void SetUp() override {
        g_gravity.clear();
        link_ = gaddr(std::calloc(1, sizeof(LinkedEntity)));
        f_0019fff4(link_, w.addr(), 71, 0, sp());
    }
    void TearDown() override {
        L(link_).held = 0;
        f_0019fb78(link_, 0, 0, 0, sp());
        std::free(ptr<void>(link_));
    }
    // An entity with a box body at a position, recording its gravity.
    u32 item(float x, float y, float z, u32 type = 7) {
        const u32 e = w.built();
        ref<Entity>(e).typeId = type;
        w.test_slots(e);
        ptr<u32>(ref<Entity>(e).vtable)[EntitySlot::SetGravity] =
            ktest::stub_of("link_test_gravity", record_gravity);
        w.solid(e, 0.5f, 2.0f);
        GuestTransform t = at(x, y, z);
        body_set_transform(ref<Entity>(e).body.ptr.obj, gaddr(&t));
        return e;
    }
    const GuestVector* gravity_of(u32 e) {
        for (auto it = g_gravity.rbegin(); it != g_gravity.rend(); ++it)
            if (it->first == e) return &it->second;
        return nullptr;
    }
    TestWorld w;
    u32 link_ = 0;
};

TEST_F(LinkedTest, ConstructionIsIdleAndANullItemIsHeldAsNothing) {
    EXPECT_EQ(L(link_).mode, LINK_IDLE);
    EXPECT_EQ(L(link_).mode2Flag, 0);
    EXPECT_EQ(L(link_).anchorNode, 0u);
    EXPECT_EQ(lo32(vcall(link_, EntitySlot::IsA, LINKED_ENTITY_CLASS_ID, 0, 0, sp())) & 0xFF, 1u);
    EXPECT_EQ(lo32(vcall(link_, EntitySlot::GetPosition, 0, 0, 0, sp())),
              link_ + offsetof(LinkedEntity, anchorPosition));
    L(link_).held = 123;
    f_0019fbc0(link_, 0, 0, 0, sp());
    EXPECT_EQ(L(link_).held, 0u);
    // Without a player model there is no anchor to find.
    f_001a0120(link_, 0, 0, 0, sp());
    EXPECT_EQ(L(link_).anchorNode, 0u);
}

TEST_F(LinkedTest, BringingHoldsTheBodyAndDroppingLetsItFall) {
    const u32 e = item(0, 1, 2);
    f_0019fbc0(link_, e, 0, 0, sp());
    ASSERT_EQ(L(link_).held, e);
    f_0019fcc4(link_, LINK_BRINGING, 0, 0, sp());
    EXPECT_EQ(L(link_).mode2Flag, 1);
    EXPECT_EQ(L(link_).modeTime, 0);
    EXPECT_EQ(ref<Entity>(e).collisionGroup, 0x1000u);
    EXPECT_EQ(ref<Entity>(e).collisionMask, 0xED97u);
    ASSERT_NE(gravity_of(e), nullptr);
    EXPECT_EQ(gravity_of(e)->v[1], 0.0f);

    f_0019ffa8(link_, 0, 0, 0, sp());
    EXPECT_EQ(L(link_).mode, LINK_IDLE);
    EXPECT_EQ(L(link_).held, 0u);
    EXPECT_EQ(ref<Entity>(e).collisionGroup, 0x800u);
    EXPECT_EQ(ref<Entity>(e).collisionMask, 0xFDD7u);
    EXPECT_EQ(gravity_of(e)->v[1], tuning_float(261));
}

TEST_F(LinkedTest, ASocketedItemIsLeftAlone) {
    const u32 e = item(0, 1, 2, 72);
    ref<u8>(e + 564) = 1;  // inserted in its socket
    f_0019fbc0(link_, e, 0, 0, sp());
    f_0019fcc4(link_, LINK_HOLDING, 0, 0, sp());
    const u32 group = ref<Entity>(e).collisionGroup;
    const size_t told = g_gravity.size();
    for (fn_t release : {f_0019ffa8, f_001a09dc}) {
        f_0019fbc0(link_, e, 0, 0, sp());
        L(link_).mode = LINK_HOLDING;
        release(link_, 0, 0, 0, sp());
        EXPECT_EQ(L(link_).mode, LINK_IDLE);
        EXPECT_EQ(ref<Entity>(e).collisionGroup, group);
        EXPECT_EQ(g_gravity.size(), told);
    }
}

TEST_F(LinkedTest, TheReachNeverPassesTheHeldEntityAndThenBrings) {
    const u32 e = item(0, 0, 3);
    f_0019fbc0(link_, e, 0, 0, sp());
    f_0019ffec(link_, 0, 0, 0, sp());
    EXPECT_EQ(L(link_).mode, LINK_REACHING);
    EXPECT_EQ(L(link_).reach, 0.0f);
    const float speed = tuning_float(928);
    ASSERT_GT(speed, 0.0f);
    // A short frame: the reach grows by speed × seconds.
    const u32 ms = u32(1000.0f * 1.0f / speed);  // about one unit
    f_001a0ba0(link_, ms, 0, 0, sp());
    EXPECT_EQ(L(link_).mode, LINK_REACHING);
    EXPECT_NEAR(L(link_).reach, speed * float(ms) * 0.001f, 1e-4f);
    EXPECT_NEAR(L(link_).targetPoint[2], L(link_).reach, 1e-4f);
    // A long one: the reach stops at the entity and the mode moves on in the same frame.
    f_001a0ba0(link_, 60000, 0, 0, sp());
    EXPECT_EQ(L(link_).reach, 3.0f);
    EXPECT_EQ(L(link_).mode, LINK_BRINGING);
    EXPECT_EQ(L(link_).targetPoint[2], 3.0f);
}

TEST_F(LinkedTest, AHeldEntityTheWorldRemovedIsLetGo) {
    const u32 e = item(0, 0, 3);
    f_0019fbc0(link_, e, 0, 0, sp());
    f_0019fcc4(link_, LINK_HOLDING, 0, 0, sp());
    ref<Entity>(e).flags |= EF_REMOVED;
    const u32 group = ref<Entity>(e).collisionGroup;
    f_001a0ba0(link_, 16, 0, 0, sp());
    EXPECT_EQ(L(link_).held, 0u);
    f_001a09dc(link_, 0, 0, 0, sp());
    EXPECT_EQ(ref<Entity>(e).collisionGroup, group) << "nothing is done to a removed entity";
    EXPECT_EQ(L(link_).mode, LINK_IDLE);
}

TEST_F(LinkedTest, ThrowingPushesTheHeldBodyTowardTheAimPoint) {
    // Without a game camera the aim point is the origin.
    const u32 e = item(0, 0, 3);
    f_0019fbc0(link_, e, 0, 0, sp());
    f_0019fcc4(link_, LINK_HOLDING, 0, 0, sp());
    f_001a09dc(link_, 0, 0, 0, sp());
    GuestVector v{};
    body_linear_velocity(ref<Entity>(e).body.ptr.obj, gaddr(&v));
    EXPECT_NEAR(v.v[2], -tuning_float(934), 1e-3f) << "impulse = strength × mass along the aim";
    EXPECT_NEAR(v.v[0], 0.0f, 1e-5f);
    EXPECT_EQ(ref<Entity>(e).collisionGroup, 0x800u);
    EXPECT_EQ(gravity_of(e)->v[1], tuning_float(261));
    EXPECT_EQ(L(link_).mode, LINK_IDLE);
}

// Letting go of a held entity, dropped while it is brought or thrown while it is held, wakes it:
// an entity that had gone to sleep in the hold is awake with an active body, its ground probe is
// due, and a persistent one has its new place saved.
TEST_F(LinkedTest, LettingGoWakesTheEntityAndSavesWhereAPersistentOneGoes) {
    const struct {
        const char* what;
        s32 mode;
        fn_t release;
    } rows[] = {{"dropped", LINK_BRINGING, f_0019ffa8}, {"thrown", LINK_HOLDING, f_001a09dc}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const u32 e = item(0, 0, 3);
        f_0019fbc0(link_, e, 0, 0, sp());
        f_0019fcc4(link_, row.mode, 0, 0, sp());
        Entity& x = ref<Entity>(e);
        x.flags = (x.flags & ~(EF_AWAKE | EF_PROBE_DUE | EF_SAVE_PENDING | EF_NO_PROBE)) | EF_PERSISTENT;
        body_force_activation_state(x.body.ptr.obj, ISLAND_SLEEPING);
        row.release(link_, 0, 0, 0, sp());
        EXPECT_EQ(L(link_).mode, LINK_IDLE);
        EXPECT_EQ(x.flags & (EF_AWAKE | EF_PROBE_DUE | EF_SAVE_PENDING),
                  EF_AWAKE | EF_PROBE_DUE | EF_SAVE_PENDING);
        EXPECT_EQ(body_activation_state(x.body.ptr.obj), ACTIVE_TAG);
    }
}

TEST_F(LinkedTest, ResetHidesItsModelAndMakesItsSound) {
    f_001a0208(link_, 0, 0, 0, sp());
    EXPECT_NE(L(link_).sound.ptr.obj, 0u);
    EXPECT_EQ(L(link_).mode, LINK_IDLE);
}

}  // namespace
