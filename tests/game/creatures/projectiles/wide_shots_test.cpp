// The wide shots (types 59 and 60): type 59's four corner sweeps, type 60's one box, the model
// fades, and the inward push of their ragdoll hits (body 9 of types 34-36 excepted).
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/creatures/types_b_layout.h"
#include "game/world/collision_shapes.h"
#include "game/world/world_support.h"
#include "projectile_fixture.h"

using namespace projtest;

namespace {

void set_word(u32 word, float v) { ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * word) = v; }

// A shot whose sweeps see every body.
u32 sweeping_shot(ShotWorld& w) {
    const u32 s = w.shot();
    w.P(s).base.collisionGroup = 1024;
    w.P(s).base.collisionMask = -1;
    return s;
}

int on_hits() {
    int n = 0;
    for (const Asked& a : answers().asked) n += a.slot == ProjectileSlot::OnHit;
    return n;
}

// A creature owning a rig of ten body slots, whose located hits are kept.
struct RigOwner {
    u32 vtable;
    u8 rest[1020] = {};
    std::vector<u32> table = std::vector<u32>(CreatureSlot::Count, 0);
    RagdollRig rig{};
    RagdollBody bodies[10]{};
    static std::vector<HitRecord>& hits() {
        static std::vector<HitRecord> h;
        return h;
    }
    static u64 yes(u32, u32, u32, u32, u32) { return ret(1); }
    static u64 no(u32, u32, u32, u32, u32) { return ret(0); }
    static u64 part_hit(u32, u32 rec, u32, u32, u32) {
        hits().push_back(ref<HitRecord>(rec));
        return ret(0);
    }
    static u64 amount(u32, u32, u32, u32, u32) { return ret(5); }
    RigOwner(u32 type, ShotWorld& w) {
        for (u32& s : table) s = ktest::stub_of("rig_owner_no", no);
        table[EntitySlot::IsAlive] = ktest::stub_of("rig_owner_yes", yes);
        table[RigOwnerSlot::AcceptBodyHit] = ktest::stub_of("rig_owner_yes", yes);
        table[RigOwnerSlot::TakePartHit] = ktest::stub_of("rig_owner_part_hit", part_hit);
        table[RigOwnerSlot::DamageForHit] = ktest::stub_of("rig_owner_amount", amount);
        vtable = gaddr(table.data());
        ref<Entity>(gaddr(this)).typeId = type;
        ref<Entity>(gaddr(this)).world = gaddr(&w.game());
        f_00114944(gaddr(&rig), gaddr(this), 0, 10, sp());
        const u32 block = gallocator_allocate(cu::default_allocator(sp()), 4 + 96, 0, 0, sp());
        ref<u32>(block) = 1;
        rig.parts = block + 4;
        rig.partCount = 1;
        f_0011293c(rig.parts, 0, 0, 0, sp());
        RagdollPart& p = ragdoll::part_at(rig, 0);
        p.bodyCount = 2;
        for (u32 i : {2u, 9u}) {
            bodies[i].rig = gaddr(&rig);
            ref<u32>(rig.bodies + 4 * i) = gaddr(&bodies[i]);
        }
        p.bodies[0] = gaddr(&bodies[2]);
        p.bodies[1] = gaddr(&bodies[9]);
        hits().clear();
    }
};

}  // namespace

TEST(WideShots, TypeFiftyNineSweepsFourCornerBoxes) {
    struct Case {
        float x, y;
        int hits;
    };
    // Half width 1 (distance 0, growth 0, factor 1): boxes around the corners (+-1, +-1) of the
    // square about the flight line; the middle of the line is clear.
    const Case cases[] = {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {0, 0, 0}, {3, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 10 + c.y);
        ShotWorld w;
        answers().record_hits = true;
        set_word(693, 1.0f);
        set_word(694, 0.0f);
        const u32 s = sweeping_shot(w);
        w.box(0.1f, 0.1f, 0.1f, c.x, c.y, 5.0f, -1);
        GuestVector from{{0, 0, 0, 1}}, to{{0, 0, 10, 1}};
        f_00175838(s, gaddr(&from), gaddr(&to), 0, sp());
        EXPECT_EQ(on_hits(), c.hits);
    }
    // The square grows with the distance flown: at 1 flown and growth 1 the corners are at +-2.
    ShotWorld w;
    answers().record_hits = true;
    set_word(693, 1.0f);
    set_word(694, 1.0f);
    const u32 s = sweeping_shot(w);
    ref<Projectile>(s).distance = 1.0f;
    w.box(0.1f, 0.1f, 0.1f, 2.0f, 2.0f, 5.0f, -1);
    w.box(0.1f, 0.1f, 0.1f, 1.0f, 1.0f, 5.0f, -1);
    GuestVector from{{0, 0, 0, 1}}, to{{0, 0, 10, 1}};
    f_00175838(s, gaddr(&from), gaddr(&to), 0, sp());
    EXPECT_EQ(on_hits(), 1);
}

TEST(WideShots, TypeSixtySweepsOneBoxAsWideAsItsLevelMakesIt) {
    for (float half : {0.5f, 3.0f}) {
        ShotWorld w;
        answers().record_hits = true;
        set_word(709, half);
        const u32 s = sweeping_shot(w);  // no weapon: level 0, factor 1
        w.box(0.1f, 0.1f, 0.1f, 2.0f, 0.0f, 5.0f, -1);
        GuestVector from{{0, 0, 0, 1}}, to{{0, 0, 10, 1}};
        f_0017612c(s, gaddr(&from), gaddr(&to), 0, sp());
        EXPECT_EQ(on_hits(), half > 2.0f ? 1 : 0) << half;
    }
}

TEST(WideShots, RagdollHitsPushInwardExceptBodyNineOfTypes34To36) {
    struct Case {
        u32 type, body;
        float normal_y;  // of the located hit's direction, the hit normal being +y
    };
    const Case cases[] = {{34, 9, 1}, {36, 9, 1}, {34, 2, -1}, {25, 9, -1}, {33, 9, -1}};
    for (const Case& c : cases) {
        for (fn_t hit : {f_0017532c, f_00175cfc}) {
            SCOPED_TRACE(c.type * 100 + c.body);
            ShotWorld w;
            static RigOwner* owner;
            owner = new RigOwner(c.type, w);
            const u32 s = w.shot();
            ref<Entity>(s).owner.ptr.obj = gaddr(owner);
            GuestVector point{{0, 0, 0, 1}}, normal{{0, 1, 0, 0}};
            hit(s, gaddr(&owner->bodies[c.body]), gaddr(&point), gaddr(&normal), sp());
            ASSERT_EQ(RigOwner::hits().size(), 1u);
            EXPECT_EQ(RigOwner::hits()[0].direction[1], c.normal_y);
            ref<Entity>(s).owner.ptr.obj = 0;
        }
    }
    // A body without a rig is not hit.
    ShotWorld w;
    const u32 s = w.shot();
    RagdollBody loose{};
    GuestVector point{{0, 0, 0, 1}}, normal{{0, 1, 0, 0}};
    RigOwner::hits().clear();
    f_0017532c(s, gaddr(&loose), gaddr(&point), gaddr(&normal), sp());
    f_0017532c(s, 0, gaddr(&point), gaddr(&normal), sp());
    EXPECT_TRUE(RigOwner::hits().empty());
}

TEST(WideShots, TypeSixtysRemoveSlotRemovesTheShot) {
    // The class's table holds its animation start, the entity's one-time activation, in the
    // Remove slot: through it the shot is handed to the world's removal, which queues it for the
    // world's next sweep.
    const cvtest::RunResult r = cvtest::run_in_child([] {
        ShotWorld w;
        const u32 s = gaddr(std::calloc(1, 1024));
        f_00175e90(s, gaddr(&w.game()), 60, 0, sp());
        vcall(s, EntitySlot::Remove, 0, 0, 0, sp());
        const ObjectVector& queue = w.game().pendingRemovals;
        std::printf("removed=%d queued=%d\n", (ref<Entity>(s).flags & EF_REMOVED) != 0,
                    world::ptr_count(queue) == 1 && world::ptr_at(queue, 0) == s);
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "removed=1 queued=1\n");
}
