// The fixture world's operations (no tests of its own).
#include "entity_fixture.h"

#include "game/gamedata/profile_support.h"
#include "game/shell/app_types.h"

namespace enttest {

namespace {
// The deleting destructor of a listed entity: the fixture frees it.
uint64_t kept_by_the_fixture(u32 e, u32, u32, u32, u32) { return ret(e); }
}  // namespace

TestWorld::TestWorld() {
    ktest::ensure_loaded();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
    std::memset(&world_, 0, sizeof world_);
    // The circular list's head points at itself, as the world's constructor leaves it.
    world_.flag8000Entities[0] = world_.flag8000Entities[1] = gaddr(world_.flag8000Entities);
    // So are the navigation graph's node and link lists: an empty graph.
    f_001a1234(gaddr(world_.navGraph), 0, 0, 0, sp());
    // The game hands the physics library its own allocation functions (at its first look-up of
    // the application object) before any physics object exists, and the library frees every block
    // through the functions current then: so here too, before the world is made, or a test that
    // looks the application up would have the world's blocks freed through the wrong heap.
    if (!g_physics_hooks_installed) {
        g_physics_hooks_installed = 1;
        f_0003ccd0(0, 0, 0, 0, sp());
    }
    f_000c4038(gaddr(&state_), 0, 0, 0, sp());
    world_.physicsWorld = state_.world;
    GuestVector g{{0, -10, 0, 0}};
    world_set_gravity(state_.world, gaddr(&g));
}

TestWorld::~TestWorld() {
    cu::slot_vector_free(world_.allEntities, sp());
    remove_floor();
    for (u32 e : entities_) {
        if (const u32 b = ref<Entity>(e).body.ptr.obj)
            if (ptr<btCollisionObject>(b)->getBroadphaseHandle()) world_remove_object(state_.world, b);
        f_00180750(e, 0, 0, 0, sp());
        std::free(ptr<void>(e));
    }
    for (u32 s : shapes_) shape_destruct(s);
    f_000c4264(gaddr(&state_), 0, 0, 0, sp());
}

u32 TestWorld::entity(u32 type, u32 flags) {
    void* block = std::calloc(1, 1536);  // room for the largest class a test stands it in for (the player)
    const u32 e = gaddr(block);
    f_0017d198(e, addr(), type, 0, sp());
    ref<Entity>(e).flags |= flags;
    entities_.push_back(e);
    return e;
}

u32 TestWorld::built(u32 flags) {
    const u32 e = entity(7, flags);
    f_0017f5f8(e, 0, 0, 0, sp());
    return e;
}

void TestWorld::list(u32 e) {
    tables_.emplace_back(std::make_unique<u32[]>(EntitySlot::Count));
    u32* t = tables_.back().get();
    std::memcpy(t, ptr<u32>(ref<Entity>(e).vtable), 4 * EntitySlot::Count);
    t[EntitySlot::DeletingDestructor] = ktest::stub_of("entity_test_kept", kept_by_the_fixture);
    ref<Entity>(e).vtable = gaddr(t);
    SharedPtr share = cu::shared_plain(e, sp());
    cu::slot_vector_push(world_.allEntities, share, sp());
    shared_release(share, sp());
}

void TestWorld::sweep() { f_00224aac(addr(), 0, 0, 0, sp()); }

TestSaveSlot::TestSaveSlot() {
    f_00339194(gaddr(&doc_), 0, 0, 0, sp());
    DocVector& k = doc_.keys;
    const u32 used = k.end - k.begin, bytes = used + 256 * sizeof(WString);
    const u32 fresh = lo32(f_0027e8e8(bytes, 0, 0, 0, sp()));
    if (used) std::memcpy(ptr<void>(fresh), ptr<void>(k.begin), used);
    f_0027e660(k.begin, 0, 0, 0, sp());
    k.begin = fresh, k.end = fresh + used, k.cap = fresh + bytes;
    slot_.document.ptr.obj = gaddr(&doc_);
    slot_.slotValuesNode = ps::root_of(gaddr(&doc_), sp());
    slot_.entityRecordsNode = ps::new_node(gaddr(&doc_), sp());
    ps::write_node_ref(slot_.slotValuesNode, u"entities", slot_.entityRecordsNode, sp());
}

TestSaveSlot::~TestSaveSlot() { f_0033757c(gaddr(&doc_), 0, 0, 0, sp()); }

DocCursor TestSaveSlot::record(const char16_t* key, bool create) {
    cu::LocalText k(key, sp());
    DocCursor c{};
    f_001b1068(gaddr(&c), addr(), k.addr(), create ? 1 : 0, sp());
    return c;
}

}  // namespace enttest
