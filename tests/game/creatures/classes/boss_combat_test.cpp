// The boss creature's fight: the hit notification, the weak points an explosion reaches, the aim
// point outside its phase, the sweep's hit list and the update's gate.
#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <memory>
#include <vector>

#include "creature_fixture.h"
#include "game/creatures/projectiles/projectile_layout.h"
#include "game/creatures/types/boss_layout.h"
#include "game/entities/entity_support.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/world/collision_shapes.h"
#include "game/world/physics/physics_records.h"
#include "game/world/physics/world_adapter.h"
#include "test_support.h"

extern uint32_t vt_BossCreature[];

namespace {

using namespace crtest;

// Builds the boss the tests in this file work on. The table is set after the constructor call so
// that the boss answers through the world's class table, and the rig gives it twelve parts of 10
// health each. The caller owns the result and hands it to destroy() while the CreatureWorld is
// still alive.
u32 boss(CreatureWorld& w) {
    const u32 c = cu::global_new(sizeof(BossCreature), sp());
    f_00162344(c, w.world_addr(), 24, 0, sp());
    ref<Entity>(c).vtable = w.class_table(vt_BossCreature);
    w.give_rig(c, std::vector<std::array<float, 3>>(12, {10.0f, 0, 0}));
    return c;
}
void destroy(u32 c) { vcall(c, EntitySlot::DeletingDestructor, 0, 0, 0, sp()); }

TEST(BossCombat, TheHitNotificationMarksTheHitAndAimsPlayerHitsAtTheChosenPart) {
    struct Case {
        s32 part, kind, aim_zone;
        u32 flags;  // added to 0x80
        s32 part_after;
    };
    // The added flags follow the part that was struck first, not the part the hit ends on: a
    // player hit on part 2 with aim zone 9 ends on part 9 but still gets 0x200, while hits that
    // begin on 8 or 9 get 0x300. Only the player kind is redirected, so the explosion on part 9
    // stays there although the aim zone is 8, and an aim zone of -1 leaves the player's part
    // alone.
    const Case cases[] = {
        {3, HIT_KIND_PLAIN, -1, 0x200, 3},    {8, HIT_KIND_PLAIN, -1, 0x300, 8},
        {9, HIT_KIND_EXPLOSION, 8, 0x300, 9}, {2, HIT_KIND_PLAYER, 9, 0x200, 9},
        {8, HIT_KIND_PLAYER, 9, 0x300, 9},    {2, HIT_KIND_PLAYER, -1, 0x200, 2},
    };
    CreatureWorld w;
    const u32 b = boss(w);
    for (const Case& c : cases) {
        HitRecord h = hit(c.part, 1.0f, 0x80, c.kind);
        // One boss serves the whole table, so the aim zone is written before each hit and no row
        // depends on the one before it.
        ref<BossCreature>(b).aimZone = c.aim_zone;
        vcall(b, CreatureSlot::HitNotify, gaddr(&h), 0, 0, sp());
        EXPECT_EQ(h.flags, 0x80u | c.flags) << c.part << " " << c.kind;
        EXPECT_EQ(h.part, c.part_after) << c.part << " " << c.kind;
    }
    destroy(b);
}

// Three weak points below the boss's model root, and the parts the boss's own part hit receives.
std::vector<s32>& part_hits() {
    // The list is shared by the stub and the test and lives for the whole process, so it has to be
    // cleared before each explosion that is checked.
    static std::vector<s32> v;
    return v;
}
// Stands in for the boss's own part-hit method and notes only the part number, so the test sees
// where a blast was sent without any health changing.
u64 take_part_hit(u32, u32 record, u32, u32, u32) {
    part_hits().push_back(ref<HitRecord>(record).part);
    return ret(0);
}

// The boss is given the address of the holder inside this object. The object must therefore stay
// where it is, and the boss's model pointer must be cleared before it goes out of scope, because
// the destructor drops the nodes but leaves that pointer as it is.
struct WeakPointModel {
    ModelHolder holder{};
    u32 root = camtest::group(u"root");
    std::vector<u32> nodes;
    WeakPointModel(u32 boss) {
        const struct {
            const char16_t* name;
            float x, z;
        } points[] = {{u"weak_point_8", 0, 10}, {u"weak_point_9", 10, 0}, {u"weak_point_10", -10, 0}};
        for (const auto& p : points) {
            nodes.push_back(camtest::group(p.name));
            // The coordinates travel as the raw bits of the floats, since the call takes integer
            // words.
            f_0036bc00(nodes.back(), fbits(p.x), fbits(0.0f), fbits(p.z), sp());
            camtest::add(root, nodes.back());
        }
        holder.node = root;
        ref<Entity>(boss).model.ptr.obj = gaddr(&holder);
    }
    ~WeakPointModel() {
        for (u32 n : nodes) camtest::drop(n);
        camtest::drop(root);
    }
};

TEST(BossCombat, AnExplosionReachesTheWeakPointOfThePhaseWithinItsRadius) {
    struct Case {
        const char* what;
        s32 phase;
        float x, z, radius;
        s32 part;  // the part hit again, -1 none
    };
    // Distances are measured from the blast to the named nodes. From (9.5, 0) point 9 at (10, 0)
    // is 0.5 away, inside the radius of 1. From (5, 5) both points 8 and 9 are about 7.07 away, so
    // radius 8 covers both and only 9 is hit, while radius 2 reaches neither. Phase 4 looks at
    // point 10 alone, so a blast right on point 9 does nothing there, and phase 2 redirects
    // nothing.
    const Case cases[] = {
        {"phase 3, at point 9", 3, 9.5f, 0, 1.0f, 9},
        {"phase 3, at point 8", 3, 0, 9.0f, 1.5f, 8},
        {"phase 3, covering both: 9 first", 3, 5, 5, 8.0f, 9},
        {"phase 3, out of reach", 3, 5, 5, 2.0f, -1},
        {"phase 4, at point 10", 4, -10, 0.5f, 1.0f, 10},
        {"phase 4, only point 9 near", 4, 10, 0, 1.0f, -1},
        {"phase 2", 2, 10, 0, 1.0f, -1},
    };
    CreatureWorld w;
    const u32 b = boss(w);
    // The slot is replaced in the table this boss points to, so the redirected hit lands in
    // take_part_hit. It must be in place before the first explosion is sent.
    ref<u32>(ref<Entity>(b).vtable + 4 * CreatureEntitySlot::TakePartHit) =
        ktest::stub_of("boss_test_part_hit", take_part_hit);
    {
        WeakPointModel m(b);
        for (const Case& c : cases) {
            part_hits().clear();
            ref<BossCreature>(b).phase = c.phase;
            // The blast itself names no part, so a part number that reaches the stub can only come
            // from the choice of a weak point.
            HitRecord h = hit(-1, 30.0f, 0xE6, HIT_KIND_EXPLOSION);
            h.point[0] = c.x;
            h.point[2] = c.z;
            h.radius = c.radius;
            f_001661f8(b, gaddr(&h), 0, 0, sp());
            if (c.part < 0) {
                EXPECT_TRUE(part_hits().empty()) << c.what;
            } else {
                // Comparing the whole list also proves that the hit was passed on exactly once.
                EXPECT_EQ(part_hits(), std::vector<s32>{c.part}) << c.what;
            }
        }
        // The holder is a local of this block, so the boss must let go of it here; otherwise the
        // explosion below and the destructor would work with a dead object.
        ref<Entity>(b).model.ptr.obj = 0;
    }
    // Without the model's points nothing is redirected.
    part_hits().clear();
    ref<BossCreature>(b).phase = 3;
    HitRecord h = hit(-1, 30.0f, 0xE6, HIT_KIND_EXPLOSION);
    // The radius is far larger than the distances used above, so reach cannot be the reason that
    // nothing is hit.
    h.radius = 1000.0f;
    f_001661f8(b, gaddr(&h), 0, 0, sp());
    EXPECT_TRUE(part_hits().empty());
    destroy(b);
}

TEST(BossCombat, OutsideTheWeakPointPhaseTheAimPointIsTheCreatureAndTheMaskStays) {
    CreatureWorld w;
    const u32 b = boss(w);
    // This points at the position the boss itself reports, and the comparisons below check its
    // four floats bit for bit.
    const float* own = ptr<float>(lo32(vcall(b, EntitySlot::GetPosition, 0, 0, 0, sp())));
    for (u32 mask : {0u, 16u}) {
        for (s32 phase : {1, 2, 3, 4}) {
            ref<GameWorld>(w.world_addr()).stateMask = mask;
            ref<BossCreature>(b).phase = phase;
            // The zone starts at 9 so that the -1 expected below has to be written by the call and
            // cannot be left over from the constructor.
            ref<BossCreature>(b).aimZone = 9;
            f_00165878(b, 0, 0, 0, sp());
            const BossCreature& k = ref<BossCreature>(b);
            EXPECT_EQ(k.aimZone, -1) << phase;  // phase 3 too: the model has no weak points
            EXPECT_EQ(std::memcmp(k.aimPoint, own, 16), 0) << phase;
            // Both starting masks must come through unchanged: 0 shows that no bit is set, 16 that
            // this bit is not cleared.
            EXPECT_EQ(ref<GameWorld>(w.world_addr()).stateMask, mask) << phase;
            float out[4] = {};
            f_0016196c(b, gaddr(out), 0, 0, sp());
            EXPECT_EQ(std::memcmp(out, own, 16), 0) << "the aim query answers the point";
        }
    }
    destroy(b);
}

TEST(BossCombat, TheSweepHitListGrowsByDoublingAndKeepsItsOrder) {
    // The three words are the begin, the end and the end of the capacity, as byte addresses. All
    // zero is a valid empty list with no storage yet.
    u32 list[3] = {0, 0, 0};
    std::vector<u32> capacities;
    for (u32 i = 0; i < 5; i++) {
        SweepHit e{};
        e.entity.unused = i;
        // The third entry goes in at the front; the others at the end.
        const u32 at = i == 2 ? list[0] : 0;
        // An insert position of 0 means the end of the list. The third insert passes the begin
        // address while the list is full at two entries, so it covers growing and shifting in one
        // call: 0, 1 becomes 2, 0, 1.
        ASSERT_NE(lo32(f_001624b0(gaddr(list), at, gaddr(&e), 0, sp())), 0u);
        capacities.push_back((list[2] - list[0]) / sizeof(SweepHit));
    }
    // Room is added only when the list is full: the inserts find capacities 0, 1, 2, 4 and 4, and
    // the fourth one fits without growing.
    EXPECT_EQ(capacities, (std::vector<u32>{1, 2, 4, 4, 8}));
    std::vector<u32> words;
    // The index stored in each entry identifies it, so the walk from begin to end shows both the
    // order and that growing lost nothing.
    for (u32 e = list[0]; e < list[1]; e += sizeof(SweepHit)) words.push_back(ref<SweepHit>(e).entity.unused);
    EXPECT_EQ(words, (std::vector<u32>{2, 0, 1, 3, 4}));
    // The list is a bare array with no destructor, so its storage is released by hand, through the
    // begin address.
    cu::global_delete(list[0], sp());
}

TEST(BossCombat, AnEntityOutsideTheWorldsListJoinsNoSweep) {
    CreatureWorld w;
    const u32 b = boss(w);
    EXPECT_EQ(lo32(f_001628d0(b, w.player(), 0, 0, sp())), 0u);
    // Begin and end being equal means the list is empty: the refused entity left no entry behind.
    EXPECT_EQ(ref<BossCreature>(b).sweepHits[1], ref<BossCreature>(b).sweepHits[0]);
    destroy(b);
}

// The constructor leaves the boss asleep, so the test sets no awake flag. The attack kind and the
// camera mode are given values the constructor does not leave as a pair, and both must survive the
// update.
TEST(BossCombat, TheUpdateWaitsUntilTheCreatureIsAwake) {
    CreatureWorld w;
    const u32 b = boss(w);
    ref<BossCreature>(b).attackKind = 3;
    ref<BossCreature>(b).cameraMode = 1;
    vcall(b, EntitySlot::Update, 16, 0, 0, sp());
    EXPECT_EQ(ref<BossCreature>(b).attackKind, 3) << "asleep: no window is read";
    EXPECT_EQ(ref<BossCreature>(b).cameraMode, 1) << "asleep: no camera follow-up";
    destroy(b);
}

// ---- the loader callback holder ----

// A managed callable of the test: its manager records the operations it was asked for and moves
// the storage's first word.
std::vector<u32>& manager_ops() {
    static std::vector<u32> v;
    return v;
}
// Move and Clone carry over only the first storage word, and Destroy is merely noted. The source
// is left untouched, so an emptied source holder is the work of the code under test.
u64 test_manager(u32 from, u32 to, u32 op, u32, u32) {
    manager_ops().push_back(op);
    if (op == CallbackOp::Move || op == CallbackOp::Clone) ref<u32>(to) = ref<u32>(from);
    return ret(0);
}
// The address of the table serves as the manager word of a managed holder. It has no
// CALLBACK_PLAIN mark, which is what tells it from a plain callable. The table is static because
// holders keep its address, and only its first entry, the manager, is filled.
u32 managed_table() {
    camtest::ensure_environment();
    static u32 table[2] = {};
    table[0] = ktest::stub_of("boss_test_manager", test_manager);
    return gaddr(table);
}
// Each argument lands in its own decimal digit, so a swapped or lost argument changes the result:
// 1, 2, 3 gives 1 + 20 + 300 = 321.
u64 loader(u32 a, u32 b, u32 c, u32, u32) { return ret(a + 10 * b + 100 * c); }

TEST(BossLoaderCallback, ThePlainManagerCopiesItsFiveBytesOnCloneAndMoveOnly) {
    for (u32 op : {u32(CallbackOp::Clone), u32(CallbackOp::Move), u32(CallbackOp::Destroy), 3u}) {
        u8 from[8] = {1, 2, 3, 4, 5, 6, 7, 8}, to[8] = {};
        f_00161c24(gaddr(from), gaddr(to), op, 0, sp());
        const bool copies = op == CallbackOp::Clone || op == CallbackOp::Move;
        // The whole eight bytes are compared, so a copy that ran past the fifth byte would show up
        // as a 6 where a 0 is expected.
        EXPECT_EQ(std::vector<u8>(to, to + 8),
                  copies ? (std::vector<u8>{1, 2, 3, 4, 5, 0, 0, 0}) : std::vector<u8>(8, 0))
            << op;
    }
    u8 from[8] = {1};
    f_00161c24(gaddr(from), 0, CallbackOp::Clone, 0, sp());  // no destination: nothing written
}

TEST(BossLoaderCallback, MoveAssignDestroysTheOldCallableAndEmptiesTheSource) {
    const u32 table = managed_table();  // the environment comes first
    manager_ops().clear();
    // A managed destination takes a plain source.
    CallbackHolder to{table, {7, 0, 0}};
    CallbackHolder from{ktest::stub_of("boss_test_loader", loader) | CALLBACK_PLAIN, {11, 12, 13}};
    // The manager word is kept aside because the assignment sets it to zero in the source.
    const u32 plain = from.manager;
    EXPECT_EQ(lo32(f_00161b68(gaddr(&to), gaddr(&from), 0, 0, sp())), gaddr(&to));
    // The single Destroy belongs to the old managed callable. The plain source is copied without
    // asking a manager, so no Move may appear.
    EXPECT_EQ(manager_ops(), std::vector<u32>{CallbackOp::Destroy});
    EXPECT_EQ(to.manager, plain);
    EXPECT_EQ((std::vector<u32>{to.storage[0], to.storage[1], to.storage[2]}),
              (std::vector<u32>{11, 12, 13}));
    EXPECT_EQ(from.manager, 0u);
    // A managed source moves through its manager.
    manager_ops().clear();
    CallbackHolder managed{table, {99, 0, 0}};
    f_00161b68(gaddr(&to), gaddr(&managed), 0, 0, sp());
    EXPECT_EQ(manager_ops(), std::vector<u32>{CallbackOp::Move}) << "the plain destination is not destroyed";
    EXPECT_EQ(to.manager, table);
    EXPECT_EQ(to.storage[0], 99u);
    EXPECT_EQ(managed.manager, 0u);
    // Assigning a holder to itself keeps it.
    f_00161b68(gaddr(&to), gaddr(&to), 0, 0, sp());
    // An assignment that emptied its source without looking for this case would leave a zero here.
    EXPECT_EQ(to.manager, table);
}

TEST(BossLoaderCallback, TheExchangeSwapsAPlainAndAManagedCallableAndTheCallRunsTheFunction) {
    const u32 table = managed_table();  // the environment comes first
    const u32 fn = ktest::stub_of("boss_test_loader", loader);
    // The function address is stored twice: with the mark as the manager word, and bare in the
    // first storage word, where the call at the end of the test finds it, since that call is given
    // only the storage.
    CallbackHolder a{fn | CALLBACK_PLAIN, {fn, 0, 0}};
    CallbackHolder b{table, {42, 0, 0}};
    manager_ops().clear();
    f_00163258(gaddr(&a), gaddr(&b), 0, 0, sp());
    EXPECT_EQ(a.manager, table);
    EXPECT_EQ(a.storage[0], 42u);
    EXPECT_EQ(b.manager, fn | CALLBACK_PLAIN);
    EXPECT_EQ(b.storage[0], fn);
    EXPECT_EQ(manager_ops(), std::vector<u32>{CallbackOp::Move})
        << "only the managed one moves by its manager";
    EXPECT_EQ(lo32(f_00161c4c(gaddr(b.storage), 1, 2, 3, sp())), 321u);
}

// ---- the melee sweep ----

// What the struck entity saw: the amount and flags of each hit; what it answers to the direct
// damage question.
struct Struck {
    std::vector<std::pair<float, u32>> hits;
    // The answer is read when the victim is asked, so a test can change it after the stub is
    // installed. The SweepScene constructor resets this record, so the change must come after the
    // scene is built.
    u32 direct = 1;
};
Struck& struck() {
    static Struck s;
    return s;
}
u64 victim_take_hit(u32, u32 record, u32, u32, u32) {
    struck().hits.push_back({ref<HitRecord>(record).amount, ref<HitRecord>(record).flags});
    return ret(0);
}
u64 victim_direct(u32, u32, u32, u32, u32) { return ret(struck().direct); }

// A boss whose rig bodies 10 and 11 are spheres, and a victim entity in the world's list with a
// static sphere body at (0, 0, 5) in the physics world, tagged as its own.
struct SweepScene {
    // The order of the members matters. The world comes before the boss made in it, and the shapes
    // come before the rigid bodies that point to them, so the bodies are destroyed first. Mass 0
    // makes the bodies static in Bullet, so they stay where the test puts them.
    CreatureWorld w;
    u32 world = w.physics();
    u32 b = boss(w);
    btSphereShape small{0.5f}, big{1.0f};
    std::unique_ptr<btRigidBody> limbs[2] = {std::make_unique<btRigidBody>(0.0f, nullptr, &small),
                                             std::make_unique<btRigidBody>(0.0f, nullptr, &small)};
    std::unique_ptr<btRigidBody> target = std::make_unique<btRigidBody>(0.0f, nullptr, &big);
    // Only two slots get a function below and the rest stay zero, so the sweep must not call
    // another method on the victim.
    std::vector<u32> table = std::vector<u32>(EntitySlot::Count, 0);
    u32 victim = gaddr(std::calloc(1, 512));
    BodyOwnerRecord tag{0, victim, 0};
    u32 bodies = 0, records[2] = {};
    SharedSlot slot{};
    ObjectVector saved{};

    SweepScene() {
        struck() = Struck{};
        table[EntitySlot::TakeHit] = ktest::stub_of("boss_test_victim_hit", victim_take_hit);
        table[ReceiverSlot::AcceptsDirectDamage] = ktest::stub_of("boss_test_victim_direct", victim_direct);
        ref<Entity>(victim).vtable = gaddr(table.data());
        target->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 5)));
        target->setUserPointer(&tag);
        world_add_body(world, gaddr(target.get()), 64, -1);
        ent::shared_empty(slot.ptr, sp());
        slot.ptr.obj = victim;
        ObjectVector& all = w.world().allEntities;
        saved = all;
        // The world's list is pointed at the one slot inside this scene. The old list is kept in
        // `saved` and has to be put back before the world is destroyed, because the world does not
        // own this storage.
        all.begin = gaddr(&slot);
        all.end = all.cap_end = all.begin + sizeof(SharedSlot);
        // Rig bodies 10 and 11.
        RagdollRig& rig = ref<RagdollRig>(ref<Entity>(b).ragdoll);
        // The block is 52 bytes: one word for the count, then twelve pointers of 4 bytes. The rig
        // is given the address behind the count, so the block must later be freed through
        // `bodies`, not through rig.bodies.
        bodies = gallocator_allocate(cu::default_allocator(sp()), 4 + 4 * 12, 0, 0, sp());
        ref<u32>(bodies) = 12;
        std::memset(ptr<void>(bodies + 4), 0, 48);
        rig.bodies = bodies + 4;
        rig.bodyCount = 12;
        for (int k = 0; k < 2; k++) {
            records[k] = gaddr(std::calloc(1, sizeof(RagdollBody)));
            ref<RagdollBody>(records[k]).rigidBody = gaddr(limbs[k].get());
            ref<u32>(rig.bodies + 4 * (10 + k)) = records[k];
        }
    }
    ~SweepScene() {
        // The rig must forget the borrowed bodies before the boss is destroyed, so that its
        // teardown does not reach the records freed here. The target also leaves the physics world
        // before its owner deletes it.
        RagdollRig& rig = ref<RagdollRig>(ref<Entity>(b).ragdoll);
        rig.bodies = 0;
        rig.bodyCount = 0;
        gallocator_free(cu::default_allocator(sp()), bodies, 0, sp());
        for (u32 r : records) std::free(ptr<void>(r));
        world_remove_body(world, gaddr(target.get()));
        w.world().allEntities = saved;
        destroy(b);
        std::free(ptr<void>(victim));
    }
    // Body k moves from `from` to `to` (x, z) in this step.
    void move(int k, float x0, float z0, float x1, float z1) {
        // The body holds the transform at the end of the step, while the start goes into the
        // boss's stored previous transform: A for body 0, B for body 1. The sweep runs between the
        // two.
        limbs[k]->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(x1, 0, z1)));
        GuestTransform before{};
        before.rows[0][0] = before.rows[1][1] = before.rows[2][2] = 1.0f;
        before.origin[0] = x0;
        before.origin[2] = z0;
        before.origin[3] = 1.0f;
        std::memcpy(k ? ref<BossCreature>(b).sweepPrevB : ref<BossCreature>(b).sweepPrevA, &before, 64);
    }
};

TEST(BossCombat, TheMeleeSweepHitsEveryEntityTouchedOncePerEntry) {
    camtest::ensure_environment();
    const u32 t = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    // Each tuning word holds its own index, so the damage a victim receives tells which word was
    // read.
    for (u32 word = 496; word <= 500; word++) ref<float>(t + 4 * word) = float(word);
    struct Case {
        const char* what;
        s32 kind;
        bool both;  // both bodies pass through the victim
        u32 direct;
        float amount;
        u32 flags;
        size_t hits;
    };
    // The window picks both the amount and the flags: 2 and 3 share word 497 but differ in 0x88
    // and 0x90. The victim's answer to the direct damage question overrides the amount only, so
    // window 2 then reads word 500 and keeps 0x88.
    const Case cases[] = {
        {"window 1, one body", 1, false, 1, 496, 0x84, 1},
        {"window 1, both bodies: two hits", 1, true, 1, 496, 0x84, 2},
        {"window 2", 2, false, 1, 497, 0x88, 1},
        {"window 3", 3, false, 1, 497, 0x90, 1},
        {"window 4", 4, false, 1, 498, 0x84, 1},
        {"window 5", 5, false, 1, 499, 0x84, 1},
        {"no direct damage: the other amount", 2, false, 0, 500, 0x88, 1},
        {"no window", 0, true, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SweepScene s;
        struck().direct = c.direct;
        ref<BossCreature>(s.b).attackKind = c.kind;
        // The sphere goes from x = -4 to x = 4 straight through the victim at (0, 0, 5). Both ends
        // are 4 away, while the radii add up to 1.5, so only a test of the path between them can
        // find the hit. Body 1 crosses likewise along z from 1 to 9, or stays about 25 away.
        s.move(0, -4, 5, 4, 5);
        if (c.both)
            s.move(1, 0, 1, 0, 9);
        else
            s.move(1, 20, 20, 20, 21);
        f_00162d34(s.b, 0, 0, 0, sp());
        ASSERT_EQ(struck().hits.size(), c.hits);
        for (const auto& [amount, flags] : struck().hits) {
            EXPECT_FLOAT_EQ(amount, c.amount);
            EXPECT_EQ(flags, c.flags);
        }
        const BossCreature& k = ref<BossCreature>(s.b);
        EXPECT_EQ(k.sweepHits[1], k.sweepHits[0]) << "the list never outlives the step";
        EXPECT_FLOAT_EQ(k.sweepPrevA[12], 4.0f) << "the current transform is kept for the next step";
        // Floats 12 to 14 of a stored transform are its origin, so this is z. It is checked for
        // kind 0 as well: the transforms are kept even when no window is open.
        EXPECT_FLOAT_EQ(k.sweepPrevB[14], c.both ? 9.0f : 21.0f);
    }
}

}  // namespace

namespace {

// The set-up on a boss without its model (the stand-in pack has none): the capsule body that
// physics neither moves nor turns, the creature filter, the initial phase applied and asleep.
TEST(BossSetUp, BuildsTheBodyFilterAndInitialPhaseWithoutItsModel) {
    const cvtest::RunResult r = cvtest::run_in_child([] {
        CreatureWorld w;
        w.physics();
        const u32 b = boss(w);
        // Both values differ from the expected result, so the printed phase 1 and awake 0 must
        // have been written by the build.
        ref<BossCreature>(b).awake = 1;
        ref<BossCreature>(b).phase = 3;
        vcall(b, EntitySlot::Build, 0, 0, 0, sp());
        const Entity& e = ref<Entity>(b);
        auto* body = ptr<btRigidBody>(e.body.ptr.obj);
        // If no body was built, the factors of 9 and the inverse mass of -1 make the comparison
        // fail with readable text instead of a crash in the child.
        const btVector3 lin = body ? body->getLinearFactor() : btVector3(9, 9, 9);
        const btVector3 ang = body ? body->getAngularFactor() : btVector3(9, 9, 9);
        std::printf("phase=%d awake=%d inv_mass=%g linear=%g,%g,%g angular=%g,%g,%g filter=%d,%d rig=%d\n",
                    ref<BossCreature>(b).phase, ref<BossCreature>(b).awake, body ? body->getInvMass() : -1.0f,
                    lin.x(), lin.y(), lin.z(), ang.x(), ang.y(), ang.z(), e.collisionGroup, e.collisionMask,
                    e.ragdoll != 0);
        std::fflush(stdout);
    });
    // An inverse mass of 0.1 is a mass of 10, so the body is dynamic, and it is the zero factors
    // that hold it still. The line is searched for, so other output of the child does no harm.
    EXPECT_NE(r.out.find("phase=1 awake=0 inv_mass=0.1 linear=0,0,0 angular=0,0,0 filter=128,6399 rig=1"),
              std::string::npos)
        << r.out << r.err;
}

}  // namespace
