// The control blocks of the entity members and the transform arithmetic the entity family shares.
#include "game/entities/entity_support.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cstring>

#include "game/world/physics/body_adapter.h"
#include "host.h"
#include "protos.h"

namespace {

// Leaves both the block and its storage alone; freeing the storage is the job of the table's
// second entry.
uint64_t block_destroy(u32 block, u32, u32, u32, u32) { return ret(block); }
uint64_t block_delete(u32 block, u32, u32, u32, u32 sp) {
    f_0027e660(block, 0, 0, 0, sp);
    return ret(block);
}
uint64_t empty_dispose(u32 block, u32, u32, u32, u32) { return ret(block); }

u32& held(u32 block) { return ref<cu::OwningBlock>(block).object; }

// Runs the object's destructor before its storage is released. Zeroing the held word afterwards
// makes a repeated dispose do nothing.
uint64_t holder_dispose(u32 block, u32, u32, u32, u32 sp) {
    if (const u32 h = held(block)) {
        f_0005e7dc(h, 0, 0, 0, sp);
        ent::free_object(h, sp);
    }
    held(block) = 0;
    return ret(block);
}

// The body goes with its motion-state forwarder; its owner record belongs to the entity.
uint64_t body_dispose(u32 block, u32, u32, u32, u32) {
    if (const u32 b = held(block)) {
        // The destructor needs the memory intact, so it comes first. The storage goes back through
        // Bullet's aligned allocator, not through free_object as in holder_dispose.
        body_destruct(b);
        btAlignedFree(ptr<void>(b));
    }
    held(block) = 0;
    return ret(block);
}

uint64_t object_dispose(u32 block, u32, u32, u32, u32 sp) {
    // Slot 1 is the deleting destructor, so the object frees itself and no separate free follows
    // here.
    if (const u32 o = held(block)) vcall(o, 1, 0, 0, 0, sp);
    held(block) = 0;
    return ret(block);
}

// The entry order is fixed: destroy, delete, dispose. Only the dispose entry differs between the
// four tables.
u32 table_of(u32 (&table)[3], const char* name, fn_t dispose) {
    keep_stub(table[0], "entity_block_destroy", block_destroy);
    keep_stub(table[1], "entity_block_delete", block_delete);
    keep_stub(table[2], name, dispose);
    return gaddr(table);
}

}  // namespace

namespace ent {

u32 empty_block_table() {
    // Static because control blocks store the table's address and use it long after this call
    // returns.
    static u32 table[3];
    return table_of(table, "entity_empty_dispose", empty_dispose);
}
u32 holder_block_table() {
    static u32 table[3];
    return table_of(table, "entity_holder_dispose", holder_dispose);
}
u32 body_block_table() {
    static u32 table[3];
    return table_of(table, "entity_body_dispose", body_dispose);
}
u32 object_block_table() {
    static u32 table[3];
    return table_of(table, "entity_object_dispose", object_dispose);
}

// Overwrites p without releasing what it held, so p must not own a reference on entry. Both counts
// of the new block start at 1.
void shared_empty(SharedPtr& p, u32 sp) {
    p.obj = 0;
    p.ctrl = cu::global_new(sizeof(SharedControlBlock), sp);
    if (p.ctrl) ref<SharedControlBlock>(p.ctrl) = {empty_block_table(), 1, 1, cu::BLOCK_SIZE_EMPTY, 0, 0};
}

SharedPtr shared_owning(u32 obj, u32 table, u32 sp) { return cu::shared_owning(obj, table, sp); }

// Takes over the caller's reference in value: no count is raised here. The old reference is
// released last, so anything its dispose runs already sees the new member.
void shared_replace(SharedPtr& member, const SharedPtr& value, u32 sp) {
    SharedPtr old = member;
    member = value;
    shared_release(old, sp);
}

// The slot answers with the address of a vector, which is copied out here.
GuestVector position(u32 e, u32 sp) {
    return ref<GuestVector>(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp)));
}

float tuning(u32 offset, u32 sp) { return ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + offset); }

bool same_text(u32 a, u32 b) {
    const WString &x = ref<WString>(a), &y = ref<WString>(b);
    const u32 bytes = x.end - x.begin;
    // Lengths are compared first, so memcmp never reads past the shorter text. Two empty texts are
    // equal without their pointers being read.
    return bytes == y.end - y.begin &&
           (bytes == 0 || std::memcmp(ptr<void>(x.begin), ptr<void>(y.begin), bytes) == 0);
}

// Kind 0 stores the entity directly at +4. Kind 1 goes from the object at +4 to the holder at +80,
// whose first word is the entity. Another kind, or a null along the way, gives 0.
u32 tag_owner(u32 tag) {
    constexpr s32 kTagEntity = 0, kTagRagdollPart = 1;
    constexpr u32 kRagdollPartOwner = 80;
    if (!tag) return 0;
    const s32 kind = ref<s32>(tag);
    const u32 object = load32(tag + 4);
    if (kind == kTagEntity) return object;
    if (kind == kTagRagdollPart && object) {
        const u32 holder = load32(object + kRagdollPartOwner);
        return holder ? load32(holder) : 0;
    }
    return 0;
}

GuestTransform identity() {
    GuestTransform t{};
    t.rows[0][0] = t.rows[1][1] = t.rows[2][2] = 1.0f;
    return t;
}

// Order matters: a is the left factor, and swapping the arguments generally gives a different
// transform.
GuestTransform product(const GuestTransform& a, const GuestTransform& b) {
    GuestTransform r{};
    transform_out(gaddr(&r), transform_in(gaddr(&a)) * transform_in(gaddr(&b)));
    return r;
}

GuestTransform inverse(const GuestTransform& t) {
    GuestTransform r{};
    transform_out(gaddr(&r), transform_in(gaddr(&t)).inverse());
    return r;
}

}  // namespace ent

// An empty shared reference (result pair): no object and a fresh 16-byte block; {0, 0} when the
// block could not be made.
GUEST_FN(f_0017aa50) {
    ent::shared_empty(ref<SharedPtr>(r0), sp);
    return ret(r0);
}

// An owning shared reference (result pair, object): a fresh 20-byte block that disposes of the
// object through its deleting destructor; {object, 0} when the block could not be made.
GUEST_FN(f_0017aad8) {
    ref<SharedPtr>(r0) = ent::shared_owning(r1, ent::object_block_table(), sp);
    return ret(r0);
}

namespace ent {

// The returned address is only a value; its storage has already been freed.
uint64_t destroy_and_free(fn_t destructor, u32 obj, u32 sp) {
    destructor(obj, 0, 0, 0, sp);
    f_0027e660(obj, 0, 0, 0, sp);
    return ret(obj);
}

}  // namespace ent
