// The base hit response, slow motion and the item drop on the fixture world. The entity's own
// answers come from test operations that record what they were asked; the ragdoll rig, the
// world's zone test and the pickup item are not available here: paths that reach them run in a
// child that stops there.
#include <string>
#include <vector>

#include "../scene/scene_test_util.h"
#include "../shell/child_stop.h"
#include "entity_fixture.h"

using namespace enttest;

namespace {

struct Asked {
    u32 slot, a, b;
};
std::vector<Asked>& asked() {
    static std::vector<Asked> v;
    return v;
}
// What the test operations answer.
u32 g_direct = 0, g_allowed = 1, g_hittable = 1, g_excluded = 0;

template <u32 Slot>
uint64_t record(u32, u32 a, u32 b, u32, u32) {
    asked().push_back({Slot, a, b});
    switch (Slot) {
        case EntitySlot::DirectHit:
            return ret(g_direct);
        case EntitySlot::SlowMotionAllowed:
            return ret(g_allowed);
        case EntitySlot::BoneHittable:
            return ret(g_hittable);
        case EntitySlot::BoneExcluded:
            return ret(g_excluded);
        default:
            return ret(0);
    }
}

std::vector<u32> slots_of(u32 slot) {
    std::vector<u32> v;
    for (const auto& a : asked())
        if (a.slot == slot) v.push_back(a.a);
    return v;
}
std::vector<u32> order() {
    std::vector<u32> v;
    for (const auto& a : asked()) v.push_back(a.slot);
    return v;
}

u32 prepared(TestWorld& w) {
    const u32 e = w.built();
    w.test_slots(e);
    u32* t = ptr<u32>(ref<Entity>(e).vtable);
    t[EntitySlot::SpecialHit] = ktest::stub_of("hits_special", record<EntitySlot::SpecialHit>);
    t[EntitySlot::HitFallback] = ktest::stub_of("hits_fallback", record<EntitySlot::HitFallback>);
    t[EntitySlot::DirectHit] = ktest::stub_of("hits_direct", record<EntitySlot::DirectHit>);
    t[EntitySlot::BoneHittable] = ktest::stub_of("hits_hittable", record<EntitySlot::BoneHittable>);
    t[EntitySlot::BoneExcluded] = ktest::stub_of("hits_excluded", record<EntitySlot::BoneExcluded>);
    t[EntitySlot::SlowMotionAllowed] = ktest::stub_of("hits_allowed", record<EntitySlot::SlowMotionAllowed>);
    t[EntitySlot::SlowMotionChanged] = ktest::stub_of("hits_changed", record<EntitySlot::SlowMotionChanged>);
    t[EntitySlot::SetGravity] = ktest::stub_of("hits_gravity", record<EntitySlot::SetGravity>);
    asked().clear();
    g_direct = 0, g_allowed = 1, g_hittable = 1, g_excluded = 0;
    return e;
}

struct Hit {
    alignas(8) u8 b[112] = {};
    Hit(s32 kind, float radius, u32 flags = 0, u32 body = 0) {
        std::memcpy(b + 84, &kind, 4);
        std::memcpy(b + 88, &radius, 4);
        std::memcpy(b + 104, &flags, 4);
        std::memcpy(b + 8, &body, 4);
        const u32 value = 77;
        std::memcpy(b + 92, &value, 4);
    }
    u32 addr() { return gaddr(b); }
};

// A rig of `bones` bones (the count at +32); its bone records are the rig's own business.
struct Rig {
    u8 b[64] = {};
    explicit Rig(u32 bones) { std::memcpy(b + 32, &bones, 4); }
    u32 addr() { return gaddr(b); }
};

TEST(EntityHits, WithoutAreaOrRigTheHitIsDirect) {
    const struct {
        const char* what;
        s32 kind;
        float radius;
        u32 body;
        bool rig;
        u32 direct;
        std::vector<u32> slots;
    } rows[] = {
        {"special", 5, 3.0f, 0, true, 0, {EntitySlot::SpecialHit, EntitySlot::HitFallback}},
        {"radius 0, refused", 4, 0.0f, 0, true, 0, {EntitySlot::DirectHit, EntitySlot::HitFallback}},
        {"radius 0, taken", 4, 0.0f, 0, true, 1, {EntitySlot::DirectHit}},
        {"no rig", 4, 5.0f, 0, false, 0, {EntitySlot::DirectHit, EntitySlot::HitFallback}},
        {"a body but no rig", 1, 0.0f, 0x1234, false, 1, {EntitySlot::DirectHit}},
    };
    for (const auto& row : rows) {
        TestWorld w;
        const u32 e = prepared(w);
        Rig rig(0);
        if (row.rig) ref<Entity>(e).ragdoll = rig.addr();
        g_direct = row.direct;
        Hit h(row.kind, row.radius, 0, row.body);
        f_0017b988(e, h.addr(), 9, 0, sp());
        EXPECT_EQ(order(), row.slots) << row.what;
        if (row.kind == 5) {
            EXPECT_EQ(asked()[0].a, 77u);  // the special value, then the record with the argument
            EXPECT_EQ(asked()[1].a, h.addr());
            EXPECT_EQ(asked()[1].b, 9u);
        }
        ref<Entity>(e).ragdoll = 0;
    }
}

// Bones the entity excludes (when the hit asks) or finds unhittable are passed over before the
// rig is asked for their records; the area mark is set only for the walk.
TEST(EntityHits, AreaHitAsksEachBoneFirst) {
    TestWorld w;
    const u32 e = prepared(w);
    Rig rig(3);
    ref<Entity>(e).ragdoll = rig.addr();
    g_excluded = 1;
    Hit asks(4, 5.0f, 0x2);
    f_0017b988(e, asks.addr(), 0, 0, sp());
    EXPECT_EQ(slots_of(EntitySlot::BoneExcluded), (std::vector<u32>{0, 1, 2}));
    EXPECT_TRUE(slots_of(EntitySlot::BoneHittable).empty());
    EXPECT_TRUE(slots_of(EntitySlot::DirectHit).empty());
    EXPECT_EQ(ref<Entity>(e).flags & EF_AREA_HIT, 0u);
    asked().clear();
    g_hittable = 0;
    Hit plain(4, 5.0f);
    f_0017b988(e, plain.addr(), 0, 0, sp());
    EXPECT_TRUE(slots_of(EntitySlot::BoneExcluded).empty());
    EXPECT_EQ(slots_of(EntitySlot::BoneHittable), (std::vector<u32>{0, 1, 2}));
    ref<Entity>(e).ragdoll = 0;
    // A hittable bone: its record comes from the rig (here one without bodies, which takes
    // nothing), and the walk ends with the area mark off.
    const auto r = cvtest::run_in_child([] {
        TestWorld& w2 = *new TestWorld;
        const u32 e2 = prepared(w2);
        static Rig rig2(1);
        alignas(8) static u8 parts[4 + 96] = {};
        const u32 first = gaddr(parts) + 4;
        std::memcpy(rig2.b + 28, &first, 4);
        ref<Entity>(e2).ragdoll = rig2.addr();
        static Hit h(4, 5.0f);
        f_0017b988(e2, h.addr(), 0, 0, sp());
        std::exit(
            slots_of(EntitySlot::BoneHittable).size() == 1 && !(ref<Entity>(e2).flags & EF_AREA_HIT) ? 0 : 1);
    });
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(EntityHits, SlowMotionOnlyWhenAllowedAndScaledOnce) {
    TestWorld w;
    const u32 e = prepared(w);
    g_allowed = 0;
    EXPECT_EQ(lo32(f_0017b87c(e, 500, 2, 0, sp())), 0u);
    EXPECT_EQ(ref<Entity>(e).flags & EF_SLOW_MOTION, 0u);
    EXPECT_EQ(ref<Entity>(e).slowMotionTime, 0);
    // Already slow: the time is refreshed, nothing is rescaled or announced.
    g_allowed = 1;
    ref<Entity>(e).flags |= EF_SLOW_MOTION;
    asked().clear();
    EXPECT_EQ(lo32(f_0017b87c(e, 800, 2, 0, sp())), 1u);
    EXPECT_EQ(ref<Entity>(e).slowMotionTime, 800);
    EXPECT_EQ(order(), (std::vector<u32>{EntitySlot::SlowMotionAllowed}));
    // Leaving when not slow does nothing.
    ref<Entity>(e).flags &= ~EF_SLOW_MOTION;
    asked().clear();
    f_0017ea9c(e, 0, 0, 0, sp());
    EXPECT_TRUE(asked().empty());
    // Entering consults the world's zone test after its own bookkeeping and runs to its end.
    for (bool entering : {true}) {
        const auto r = cvtest::run_in_child([entering] {
            TestWorld& w2 = *new TestWorld;
            const u32 e2 = prepared(w2);
            if (entering) {
                f_0017b87c(e2, 500, 0, 0, sp());
            } else {
                ref<Entity>(e2).flags |= EF_SLOW_MOTION;
                ref<Entity>(e2).slowMotionTime = 40;
                f_0017ea9c(e2, 0, 0, 0, sp());
            }
            const Entity& x = ref<Entity>(e2);
            fprintf(stderr, "after: %u %d\n", x.flags & EF_SLOW_MOTION, x.slowMotionTime);
        });
        EXPECT_EQ(r.status, 0) << entering << r.err;
        const std::string after =
            entering ? "after: " + std::to_string(EF_SLOW_MOTION) + " 500" : "after: 0 0";
        EXPECT_NE(r.err.find(after), std::string::npos) << r.err;
    }
}

TEST(EntityHits, ItemDropSpawnsOnlyForAKind) {
    TestWorld w;
    const u32 e = prepared(w);
    f_0017c508(e, 0xFFFFFFFFu, 1, 0, sp());  // no kind: nothing spawned, nothing asked
    EXPECT_TRUE(asked().empty());
    for (u32 capped : {0u, 1u}) {
        static TestWorld* w2 = nullptr;
        const auto r = childstop::run(
            [capped] {
                w2 = new TestWorld;
                const u32 e2 = prepared(*w2);
                (capped ? f_0017c788 : f_0017c780)(e2, 3, 0, 0, sp());
            },
            [] { std::printf("listed=%u\n", cu::slot_vector_size(w2->game().allEntities)); });
        // The world spawns the item: the pickup item is made and enters the world's entity list;
        // the capped drop goes on to set the pickup moving through its own body.
        SCOPED_TRACE(capped);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "listed=1\n") << "the item is in the list";
    }
}

// The item appears at the node named for the emit point below the entity's own model, not at the
// entity's position.
TEST(EntityHits, ItemDropLeavesFromTheModelsEmitNode) {
    static TestWorld* w2 = nullptr;
    static u32 e2 = 0;
    const auto r = childstop::run(
        [] {
            w2 = new TestWorld;
            e2 = prepared(*w2);
            const u32 emit = scenetest::new_node();
            scenetest::set_name(emit, u"emit_point");
            f_0036bc00(emit, fbits(2.0f), fbits(3.0f), fbits(4.0f), sp());
            const u32 scene = scenetest::new_group();
            f_0036280c(scene, ref<ModelHolder>(ref<Entity>(e2).model.ptr.obj).node, 0, 0, sp());
            w2->game().sceneWorld = scene;
            f_0036280c(ref<ModelHolder>(ref<Entity>(e2).model.ptr.obj).node, emit, 0, 0, sp());
            f_0017c780(e2, 3, 0, 0, sp());
        },
        [] {
            const ObjectVector& all = w2->game().allEntities;
            for (u32 a = all.begin; a < all.end; a += sizeof(SharedSlot)) {
                const u32 item = ref<SharedSlot>(a).ptr.obj;
                if (item == e2 || !item) continue;
                const auto& o = ref<Entity>(item).graphicsTransform;
                std::printf("item at %g %g %g\n", bt(o).getOrigin().x(), bt(o).getOrigin().y(),
                            bt(o).getOrigin().z());
            }
        });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "item at 2 3 4\n") << r.err;
}

}  // namespace
