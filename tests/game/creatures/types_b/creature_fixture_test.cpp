// The creature fixture's definitions, and a check that the hand-made rig answers the part
// queries the classes ask through their tables.
#include "creature_fixture.h"

#include <cstdlib>
#include <cstring>

#include "game/behaviour/behaviour_layout.h"
#include "game/behaviour/behaviour_support.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/gamedata/profile_support.h"
#include "game/world/physics/body_adapter.h"

// Gives a creature class's own code a minimal object to run on: zeroed memory, a private copy of
// the class's table and a hand-built rig. Stubs for the base operations report to one static
// Answers, which each new CreatureWorld resets. The rig has to exist before set_health or body is
// called, as both go through the entity's ragdoll pointer. Paths that end in a failure run in a
// child process, whose status and output expect_stops and setup_until_reset check.
extern uint32_t vt_EntityMotionState[];

namespace crtest {

Answers& answers() {
    static Answers a;
    return a;
}

namespace {

u64 alive(u32, u32 a, u32 b, u32, u32) {
    answers().alive_asked.push_back({a, b});
    return ret(answers().alive);
}
u64 position(u32, u32, u32, u32, u32) { return ret(gaddr(&answers().position)); }
u64 set_reach(u32, u32 v, u32, u32, u32) {
    answers().reach.push_back(v);
    return ret(0);
}
u64 set_sense(u32, u32 v, u32, u32, u32) {
    answers().sense.push_back(v);
    return ret(0);
}
u64 gate(u32, u32, u32, u32, u32) { return ret(answers().gate); }
u64 stop_motion(u32, u32, u32, u32, u32) {
    answers().motion_stops++;
    return ret(0);
}
u64 die(u32, u32, u32, u32, u32) {
    answers().died++;
    return ret(0);
}

}  // namespace

CreatureWorld::CreatureWorld(const u32* table, u32 slots, u32 type) {
    camtest::ensure_environment();
    answers() = Answers{};
    ragdoll::reset_length_table();
    f_0022f7b8(0, 0, 0, 0, sp());
    f_000c4038(gaddr(&state_), 0, 0, 0, sp());
    world_.physicsWorld = state_.world;
    // The world's circular entity list starts empty (its head points at itself).
    world_.flag8000Entities[0] = world_.flag8000Entities[1] = gaddr(world_.flag8000Entities);
    // A save slot without values: settings read from it are their defaults.
    save_slot_ = gaddr(std::calloc(1, 512));
    world_.saveSlot.ptr.obj = save_slot_;
    self_ = gaddr(std::calloc(1, 1024));
    // Copied so that replaced slots do not reach the class's own table, which is shared.
    table_.assign(table, table + slots);
    // The operations the class leaves to the creature base (the base's forms that do nothing or
    // answer 0) are the test's.
    const u32 does_nothing = g_base + guest_addr_of(f_0016c6d0);
    const u32 answers_zero = g_base + guest_addr_of(f_00137b98);
    // Replaces a slot only while it holds one of the two base forms, so a class with its own
    // SetReach keeps it and answers().reach stays empty.
    auto fill = [&](u32 slot, const char* name, fn_t fn) {
        if (table_[slot] == does_nothing || table_[slot] == answers_zero)
            table_[slot] = ktest::stub_of(name, fn);
    };
    // Whether the creature is alive is the test's to say (these objects have no rig to answer it).
    table_[EntitySlot::IsAlive] = ktest::stub_of("creature_test_alive", alive);
    fill(EntitySlot::GetPosition, "creature_test_position", position);
    fill(CreatureSlot::SetReach, "creature_test_reach", set_reach);
    fill(CreatureSlot::SetSense, "creature_test_sense", set_sense);
    fill(CreatureSlot::AttackGateA, "creature_test_gate", gate);
    fill(CreatureSlot::Die, "creature_test_die", die);
    // StopMotion's base form does nothing: the test's counts the calls.
    table_[BehaviourEntitySlot::StopMotion] = ktest::stub_of("creature_test_stop_motion", stop_motion);
    Entity& e = entity();
    // The entity points into the vector's storage: set_slot writes in place and takes effect at
    // the next call, but resizing table_ could leave this address dangling.
    e.vtable = gaddr(table_.data());
    e.motionStateVtable = gaddr(vt_EntityMotionState);
    e.world = gaddr(&world_);
    e.typeId = type;
    sphere_ = std::make_unique<btSphereShape>(0.1f);
}

CreatureWorld::~CreatureWorld() {
    Entity& e = entity();
    if (const u32 r = e.ragdoll) {
        RagdollRig& rig = ref<RagdollRig>(r);
        if (rig.parts) gallocator_free(cu::default_allocator(sp()), rig.parts - 4, 0, sp());
        if (rig.bodies) gallocator_free(cu::default_allocator(sp()), rig.bodies - 4, 0, sp());
        gallocator_free(cu::default_allocator(sp()), r, 0, sp());
    }
    for (u32 rec : records_) std::free(ptr<void>(rec));
    std::free(ptr<void>(self_));
    std::free(ptr<void>(save_slot_));
    f_000c4264(gaddr(&state_), 0, 0, 0, sp());
}

void CreatureWorld::set_slot(u32 slot, fn_t fn, const char* name) { table_[slot] = ktest::stub_of(name, fn); }

// Makes arrays with a leading count word, which the destructor steps back over to free them: 5
// parts and 8 bodies take blocks of 484 and 36 bytes. Body slots stay 0 until body() fills them,
// and each part's weight, which is its health, starts at 1.
void CreatureWorld::rig(u32 parts, u32 bodies) {
    // The rig record comes from the heap the entity's destructor gives it back to.
    const u32 r = cu::alloc_object(sizeof(RagdollRig), sp());
    std::memset(ptr<void>(r), 0, sizeof(RagdollRig));
    RagdollRig& rig = ref<RagdollRig>(r);
    rig.owner = self_;
    const u32 alloc = cu::default_allocator(sp());
    const u32 body_block = gallocator_allocate(alloc, 4 + 4 * bodies, 0, 0, sp());
    ref<u32>(body_block) = bodies;
    std::memset(ptr<void>(body_block + 4), 0, 4 * bodies);
    rig.bodies = body_block + 4;
    rig.bodyCount = bodies;
    const u32 part_block = gallocator_allocate(alloc, 4 + 96 * parts, 0, 0, sp());
    ref<u32>(part_block) = parts;
    rig.parts = part_block + 4;
    rig.partCount = parts;
    for (u32 i = 0; i < parts; i++) {
        std::memset(ptr<void>(rig.parts + 96 * i), 0, 96);
        ref<RagdollPart>(rig.parts + 96 * i).weight = 1.0f;
    }
    entity().ragdoll = r;
}

void CreatureWorld::give_machine() {
    const u32 m = cu::alloc_object(sizeof(StateMachine), sp());
    f_001609bc(m, self_, 0, 0, sp());
    creature().behaviour = m;
}

void CreatureWorld::set_health(u32 part, float health) {
    ragdoll::part_at(ref<RagdollRig>(entity().ragdoll), part).weight = health;
}

// The rigid body has mass 0 and is not added to the world, so stepping the world does not move it
// from `t`. `slot` is not checked and must be below the body count given to rig().
u32 CreatureWorld::body(u32 slot, const btTransform& t) {
    auto rigid = std::make_unique<btRigidBody>(0.0f, nullptr, sphere_.get());
    rigid->setWorldTransform(t);
    const u32 rec = gaddr(std::calloc(1, sizeof(RagdollBody)));
    ref<RagdollBody>(rec).rigidBody = gaddr(rigid.get());
    ref<RagdollBody>(rec).rig = entity().ragdoll;
    ref<u32>(ref<RagdollRig>(entity().ragdoll).bodies + 4 * slot) = rec;
    // Moving the pointer leaves the body where it is, so the address in the record holds as the
    // vector grows.
    rigids_.push_back(std::move(rigid));
    records_.push_back(rec);
    return rec;
}

// Mass 1 makes this body dynamic, unlike the rig's. A second call repoints the entity and keeps
// the earlier body until the world goes.
void CreatureWorld::give_body(const btTransform& t) {
    auto rigid = std::make_unique<btRigidBody>(1.0f, nullptr, sphere_.get());
    rigid->setWorldTransform(t);
    entity().body.ptr.obj = gaddr(rigid.get());
    rigids_.push_back(std::move(rigid));
}

// Both ends are included. Distinct values show which word a result came from: word 10, at byte 40,
// reads 10.0. The record is not part of the world, so the destructor does not undo this.
void number_tuning(u32 first, u32 last) {
    const u32 t = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    for (u32 w = first; w <= last; w++) ref<float>(t + 4 * w) = float(w);
}

// A null pointer gives an empty string; otherwise reading goes on to a zero unit, with no other
// limit.
std::u16string text_at(u32 p) {
    std::u16string s;
    if (!p) return s;
    for (u32 a = p; ref<u16>(a); a += 2) s.push_back(char16_t(ref<u16>(a)));
    return s;
}
std::u16string take_string(WString& out) {
    std::u16string s = camtest::units(out);
    cu::wstr_free(out, sp());
    return s;
}

}  // namespace crtest

using namespace crtest;

extern uint32_t vt_GuardedCreature[];

TEST(CreatureFixture, PartHealthDecidesTheClassesPartQuery) {
    CreatureWorld w(vt_GuardedCreature, CreatureSlot::Count, 25);
    w.rig(5);
    w.set_health(2, 0.0f);
    w.set_health(3, -1.0f);
    // Health 0 counts as lost just as -1 does; parts 0, 1 and 4 keep the 1.0 from rig().
    const bool expect[5] = {true, true, false, false, true};
    for (u32 i = 0; i < 5; i++)
        EXPECT_EQ(lo32(vcall(w.self(), CreatureEntitySlot::IsPartIntact, i, 0, 0, sp())) & 0xFF,
                  expect[i] ? 1u : 0u)
            << i;
}

namespace crtest {

namespace {
// Table stubs are plain functions that capture nothing, so the world and the answer reach
// class_type_report through these globals.
u32 g_class_type = 0;
CreatureWorld* g_setup_world = nullptr;
u64 class_type_report(u32, u32, u32, u32, u32) {
    const Entity& e = g_setup_world->entity();
    auto* body = ptr<btRigidBody>(e.body.ptr.obj);
    auto* capsule = static_cast<const btCapsuleShape*>(body->getCollisionShape());
    const btVector3 lin = body->getLinearFactor(), ang = body->getAngularFactor();
    // Bullet's half height leaves out the caps, so the total adds the radius twice: half height
    // 0.5 and radius 0.25 print 1.5.
    std::printf(
        "inv_mass=%g damping=%g,%g linear=%g,%g,%g angular=%g,%g,%g activation=%d capsule=%g,%g "
        "words=%g,%g,%g,%g\n",
        body->getInvMass(), body->getLinearDamping(), body->getAngularDamping(), lin.x(), lin.y(), lin.z(),
        ang.x(), ang.y(), ang.z(), body->getActivationState(), capsule->getRadius(),
        2 * capsule->getHalfHeight() + 2 * capsule->getRadius(), e.comOffset.m[12], e.comOffset.m[13],
        e.comOffset.m[14], e.comOffset.m[15]);
    // The child is expected to stop abnormally later in the set-up, which could lose buffered
    // output.
    std::fflush(stdout);
    return ret(g_class_type);
}
}  // namespace

// Each UTF-16 unit is narrowed to a char, so only ASCII names print unchanged.
void print_state_name(u32 state) {
    if (!state) return;
    WString n{};
    beh::state_name(state, n, sp());
    std::printf("%s\n",
                std::string(ptr<char16_t>(n.begin), ptr<char16_t>(n.begin) + wstring_length(n)).c_str());
    cu::wstr_free(n, sp());
    std::fflush(stdout);
}

u32 top_state(CreatureWorld& w) {
    const u32 m = w.creature().behaviour;
    return m ? lo32(f_001609f4(m, 0, 0, 0, sp())) : 0;
}

// Every case gets its own child and world, so one cannot affect the next. A null stops_at demands
// status 0 and, if `prints` is given, exactly that output; otherwise the status must be nonzero
// and the error text must contain the name. With `parts` 0 there is no rig.
void expect_stops(const u32* table, u32 type, u32 parts, const std::vector<StopCase>& cases) {
    for (const StopCase& c : cases) {
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            CreatureWorld w(table, CreatureSlot::Count, type);
            if (parts) w.rig(parts);
            c.run(w);
        });
        if (!c.stops_at) {
            EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
            if (c.prints) EXPECT_EQ(r.out, c.prints) << c.name;
            continue;
        }
        EXPECT_NE(r.status, 0) << c.name;
        EXPECT_NE(r.err.find(c.stops_at), std::string::npos) << c.name << ": " << r.err;
    }
}

std::string setup_until_reset(const u32* table, u32 type, u32 class_type) {
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        // Left on the heap and never destroyed, as the set-up is expected to end the child first.
        static CreatureWorld* w = new CreatureWorld(table, CreatureSlot::Count, type);
        g_setup_world = w;
        g_class_type = class_type;
        w->set_slot(RigOwnerSlot::ClassTypeId, class_type_report, "creature_test_class_report");
        vcall(w->self(), EntitySlot::Build, 0, 0, 0, sp());
    });
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("f_0016c940"), std::string::npos) << r.err;
    return r.out;
}

}  // namespace crtest
