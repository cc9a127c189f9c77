// The ragdoll fixture's definitions, and a check that its hand-made bodies are what the rig's
// own operations expect.
#include "rig_fixture.h"

#include <LinearMath/btAlignedAllocator.h>

namespace rigtest {

// Sets up a world in which ragdoll code runs against real Bullet bodies while its owner's virtual
// calls land in stubs. The stubs take their answers from one static OwnerState and log there what
// they were asked, so live worlds would share it. A test makes the world, then nodes, then a rig,
// then bodies and parts, since later steps store addresses from earlier ones. The closing test
// follows each body's tag back to the owner.
OwnerState& owner_state() {
    static OwnerState s;
    return s;
}

namespace {

u64 class_type(u32, u32, u32, u32, u32) { return ret(u32(owner_state().class_type)); }
u64 alive(u32, u32, u32, u32, u32) { return ret(owner_state().alive); }
u64 absorb(u32, u32, u32, u32, u32) {
    owner_state().absorb_asked++;
    return ret(owner_state().absorbs);
}
u64 accept(u32, u32 body, u32, u32, u32) {
    owner_state().asked_bodies.push_back(body);
    return ret(owner_state().accepts);
}
// The copy is taken before the extra flags are merged, so part_hits keeps the record as it arrived
// while the caller sees the change: flags 1 with part_hit_flags 4 is logged as 1 and goes back as
// 5.
u64 take_part_hit(u32, u32 record, u32, u32, u32) {
    owner_state().part_hits.push_back(ref<HitRecord>(record));
    ref<HitRecord>(record).flags |= owner_state().part_hit_flags;
    return ret(0);
}
u64 nothing(u32, u32, u32, u32, u32) { return ret(0); }

}  // namespace

RigWorld::RigWorld() {
    camtest::ensure_environment();
    // The state outlives each world, so it is put back to its defaults here; a test sets its
    // answers after making the world, or they are lost.
    owner_state() = OwnerState{};
    ragdoll::reset_length_table();
    f_0022f7b8(0, 0, 0, 0, sp());  // the tuning record, made once before any test counts blocks
    f_000c4038(gaddr(&state_), 0, 0, 0, sp());
    world_.physicsWorld = state_.world;
    owner_ = gaddr(std::calloc(1, 1024));
    // Fills the whole table before the named slots are set, so an operation without a stub of its
    // own returns 0 instead of going through a null entry.
    for (u32& s : table_) s = ktest::stub_of("rig_owner_nothing", nothing);
    table_[RigOwnerSlot::ClassTypeId] = ktest::stub_of("rig_owner_class", class_type);
    table_[RigOwnerSlot::IsAlive] = ktest::stub_of("rig_owner_alive", alive);
    table_[RigOwnerSlot::AbsorbHit] = ktest::stub_of("rig_owner_absorb", absorb);
    table_[RigOwnerSlot::AcceptBodyHit] = ktest::stub_of("rig_owner_accept", accept);
    table_[RigOwnerSlot::TakePartHit] = ktest::stub_of("rig_owner_part_hit", take_part_hit);
    Entity& e = entity();
    e.vtable = gaddr(table_);
    e.world = gaddr(&world_);
    e.typeId = 25;
    root_ = camtest::group(u"model_root");
    holder_.node = root_;
    e.model.ptr.obj = gaddr(&holder_);
}

RigWorld::~RigWorld() {
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) camtest::drop(*it);
    camtest::drop(root_);
    std::free(ptr<void>(owner_));
    f_000c4264(gaddr(&state_), 0, 0, 0, sp());
}

// The position goes into the stored transform as given, without the parent's: a node at (0, 1, 0)
// below a parent at (0, 1, 0) stores (0, 1, 0), not (0, 2, 0).
u32 RigWorld::node(const std::u16string& name, float x, float y, float z, u32 parent) {
    const u32 n = camtest::group(name);
    camtest::add(parent ? parent : root_, n);
    f_0036bc00(n, fbits(x), fbits(y), fbits(z), sp());
    store_transform(n, btTransform(btQuaternion::getIdentity(), btVector3(x, y, z)));
    nodes_.push_back(n);
    return n;
}

void RigWorld::store_transform(u32 node, const btTransform& t) {
    // The node's stored transform lies at +232 in the physics library's layout.
    transform_out(node + 232, t);
}

u32 RigWorld::rig(u32 bodies, u32 joints, u32 parts) {
    const u32 r = gaddr(std::calloc(1, sizeof(RagdollRig)));
    f_00114944(r, owner_, joints, bodies, sp());
    if (parts) {
        RagdollRig& rig = ref<RagdollRig>(r);
        // The block leads with its part count and rig.parts points just past it: 2 parts take 196
        // bytes, with the parts at offsets 4 and 100.
        const u32 block = gallocator_allocate(cu::default_allocator(sp()), 4 + 96 * parts, 0, 0, sp());
        ref<u32>(block) = parts;
        rig.parts = block + 4;
        rig.partCount = parts;
        for (u32 i = 0; i < parts; i++) f_0011293c(rig.parts + 96 * i, 0, 0, 0, sp());
    }
    return r;
}

u32 RigWorld::body(u32 r, u32 slot, u32 node_a, u32 node_b, float radius, float length) {
    SharedPtr shape{};
    if (node_b) {
        // The end points are local ones, not the nodes' positions, so `length` alone sets the
        // capsule's length; the sphere branch ignores it.
        GuestVector a{{0, 0, 0, 0}}, b{{0, length, 0, 0}};
        f_00113164(gaddr(&shape), r, gaddr(&a), gaddr(&b), StackArgs(sp(), {fbits(0.0f), fbits(radius)}).sp);
    } else {
        f_001a6a10(gaddr(&shape), fbits(radius), 0, 0, sp());
    }
    const u32 rec = cu::alloc_object(sizeof(RagdollBody), sp());
    RagdollBody& b = ref<RagdollBody>(rec);
    std::memset(&b, 0, sizeof b);
    b.shape.ptr = shape;
    b.nodeA = node_a;
    b.nodeB = node_b;
    b.rig = r;
    void* memory = btAlignedAlloc(PHYSICS_BODY_SIZE, PHYSICS_BODY_ALIGN);
    GuestVector inertia{};
    b.rigidBody = body_construct(gaddr(memory), 0.0f, 0, 0, gaddr(&inertia), sp());
    body_set_shape(b.rigidBody, ref<ShapeHandle>(shape.obj).shape.ptr.obj);
    f_0011e3a8(rec, 0, 0, 0, sp());
    const u32 tag = cu::alloc_object(sizeof(BodyOwnerRecord), sp());
    ref<BodyOwnerRecord>(tag) = {BODY_TAG_RAGDOLL, rec, 0};
    body_set_owner_record(b.rigidBody, tag);
    body_set_collision_flags(b.rigidBody,
                             body_collision_flags(b.rigidBody) | btCollisionObject::CF_KINEMATIC_OBJECT);
    b.collisionGroup = RAGDOLL_BODY_GROUP;
    b.collisionMask = RAGDOLL_BODY_MASK;
    // Shape and flags are set before this call because Bullet takes the bounds from the shape and
    // treats kinematic bodies differently on adding.
    world_add_body(state_.world, b.rigidBody, b.collisionGroup, b.collisionMask);
    ref<u32>(ref<RagdollRig>(r).bodies + 4 * slot) = rec;
    return rec;
}

// Neither the index nor the number of bodies is checked, so `i` must be below the part count given
// to rig() and the list must fit the part's array. The health is kept in the field called weight.
void RigWorld::part(u32 r, u32 i, std::vector<u32> bodies, float health) {
    RagdollPart& p = ref<RagdollPart>(ref<RagdollRig>(r).parts + 96 * i);
    p.bodyCount = s32(bodies.size());
    for (size_t k = 0; k < bodies.size(); k++) p.bodies[k] = bodies[k];
    p.weight = health;
}

std::pair<s32, s32> RigWorld::filter(u32 rigid) const {
    auto* o = ptr<btCollisionObject>(rigid);
    const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
    if (!proxy) return {-1, -1};
    return {proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask};
}

TEST(RigFixture, HandMadeBodiesAreFoundThroughTheirTags) {
    RigWorld w;
    const u32 a = w.node(u"a", 0, 0, 0), b = w.node(u"b", 0, 1, 0);
    const u32 r = w.rig(2);
    const u32 cap = w.body(r, 0, a, b, 0.1f, 0.75f), ball = w.body(r, 1, a, 0, 0.2f);
    EXPECT_FLOAT_EQ(ref<RagdollBody>(cap).length, 0.75f);
    EXPECT_EQ(ref<RagdollBody>(ball).length, ragdoll::OTHER_SHAPE_LENGTH);
    for (u32 body : {cap, ball}) {
        const u32 tag = body_owner_record(ref<RagdollBody>(body).rigidBody);
        EXPECT_EQ(ref<BodyOwnerRecord>(tag).pointer, body);
        EXPECT_EQ(lo32(f_001a35a0(tag, 0, 0, 0, sp())), w.owner());
        EXPECT_EQ(w.filter(ref<RagdollBody>(body).rigidBody), std::make_pair(256, 48183));
    }
    // The rig's teardown takes both bodies out of the world; the record itself, which rig() got
    // from calloc, is left to the free below.
    f_00113bc4(r, 0, 0, 0, sp());
    EXPECT_EQ(w.bt().getNumCollisionObjects(), 0);
    std::free(ptr<void>(r));
}

}  // namespace rigtest
