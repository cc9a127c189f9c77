// One step of the level's objective chain: its definition, its progress state (written to the
// save document whenever it changes and read back on a restore) and the world entity it points
// the player's locator at, resolved from the definition's target name on first use.
#include "game/camera/utility_support.h"
#include "game/docs/types.h"
#include "game/entities/entity_support.h"
#include "game/gamedata/level_helpers.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

GUEST_TABLE(vt_Objective, f_0010e904, f_0010e9e4);
// Control blocks made here: the empty one (its dispose does nothing) and the owning one; both
// are freed by the same deleting destructor.
GUEST_TABLE(vt_ObjectiveEmptyBlock, f_00125ac0, f_0010e9d0, f_0010e778);
GUEST_TABLE(vt_ObjectiveOwningBlock, f_00125ac0, f_0010e9d0, f_0010e77c);

namespace {

struct Objective {
    u32 vtable;
    u32 world;
    u32 record;
    s32 state;
    SharedSlot target;  // the pair at +16/+20; the world allocates the 28 bytes
};
static_assert(offsetof(Objective, state) == 12 && offsetof(Objective, target) == 16 &&
              sizeof(Objective) == 28);

constexpr s32 kCurrent = 0, kPending = 1, kCompleted = 2;
constexpr u32 kRecordTargetName = 20;
constexpr u32 kRecordTextKey = 60;
constexpr u32 kGroupType = 87;
constexpr u32 kIntType = 5;
constexpr u8 kOwningFlags = 0x14 | cu::BLOCK_DISPOSES;
constexpr char16_t kStateKey[] = u"state";
constexpr char16_t kNoTarget[] = u"none";

Objective& O(u32 o) { return ref<Objective>(o); }

// The objective's save node, or an invalid cursor when the world keeps no save slot.
DocCursor save_node(u32 o, bool create, u32 sp) {
    DocCursor c{0, -1, -1, 0};
    const u32 store = O(o).world ? ref<GameWorld>(O(o).world).saveSlot.ptr.obj : 0;
    if (store) f_001b1178(gaddr(&c), store, O(o).record, create ? 1 : 0, sp);
    return c;
}

u32 new_block(u32 table, u8 size, u8 flags, u32 sp) {
    const u32 b = cu::global_new(size, sp);
    if (b) ref<cu::OwningBlock>(b) = {table, 1, 1, size, flags, 0, 0};
    return b;
}

}  // namespace

// Constructor (objective, world, definition record) -> objective: pending, no target yet.
GUEST_FN(f_0010e92c) {
    Objective& o = O(r0);
    o.vtable = gaddr(vt_Objective);
    o.world = r1;
    o.record = r2;
    o.state = kPending;
    o.target.ptr = {0, new_block(gaddr(vt_ObjectiveEmptyBlock), cu::BLOCK_SIZE_EMPTY, 0, sp)};
    return ret(r0);
}

// Destructor and deleting destructor.
GUEST_FN(f_0010e904) {
    O(r0).vtable = gaddr(vt_Objective);
    shared_release(O(r0).target.ptr, sp);
    return ret(r0);
}
GUEST_FN(f_0010e9e4) {
    f_0010e904(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Locator target (objective) -> the entity the objective points at, or 0; an entity group
// answers its member nearest to the player.
GUEST_FN(f_0010e7ac) {
    const u32 self = r0;
    Objective& o = O(self);
    if (!o.target.ptr.obj) {
        const WString& name = ref<WString>(o.record + kRecordTargetName);
        cu::LocalText none(kNoTarget, sp);
        if (ent::same_text(gaddr(&name), none.addr())) return ret(0);
        SharedPtr found{};
        f_0021e82c(gaddr(&found), o.world, gaddr(&name), 0, sp);
        SharedPtr old = o.target.ptr;
        o.target.ptr = found;
        shared_release(old, sp);
        if (!o.target.ptr.obj) return ret(0);
    }
    const u32 t = o.target.ptr.obj;
    if (E(t).typeId == kGroupType) return f_001c5088(t, 0, 0, 0, sp);
    return ret(t);
}

// Set state (objective, state): stored at once in the save node; completion drops the target.
GUEST_FN(f_0010eacc) {
    const u32 self = r0;
    const s32 state = s32(r1);
    Objective& o = O(self);
    o.state = state;
    DocCursor node = save_node(self, true, sp);
    if (gd::valid(node)) {
        cu::LocalText key(kStateKey, sp);
        u32 type[2] = {kIntType, 0};
        f_0009b4cc(gaddr(type), gaddr(&node), key.addr(), u32(state), sp);
        const u32 storage = lo32(f_0033bc80(gaddr(&node), key.addr(), gaddr(type), 0, sp));
        if (storage) f_003442a4(node.document, storage, gaddr(type), gaddr(&state), sp);
    }
    if (state == kCompleted && o.target.ptr.obj) {
        SharedPtr old = o.target.ptr;
        o.target.ptr = {0,
                        new_block(gaddr(vt_ObjectiveOwningBlock), cu::BLOCK_SIZE_OWNING, kOwningFlags, sp)};
        shared_release(old, sp);
    }
    return ret(self);
}

// Mark completed; make current.
GUEST_FN(f_0010ecd8) { return f_0010eacc(r0, u32(kCompleted), 0, 0, sp); }
GUEST_FN(f_0010ece0) { return f_0010eacc(r0, u32(kCurrent), 0, 0, sp); }

// Restore (objective, from save): the saved state when it is one of the three, else pending.
GUEST_FN(f_0010ece8) {
    const u32 self = r0;
    if (!r1) return f_0010eacc(self, u32(kPending), 0, 0, sp);
    const DocCursor node = save_node(self, false, sp);
    if (!gd::valid(node)) {
        O(self).state = kPending;
        return ret(self);
    }
    const s32 v = gd::read_int(node, kStateKey, 0, sp);
    O(self).state = v >= kCurrent && v <= kCompleted ? v : kPending;
    return ret(self);
}

// Text look-up (objective): fetches the objective's text; nothing is kept.
GUEST_FN(f_0010ea14) {
    WString key{};
    cu::wstr_copy(key, O(r0).record + kRecordTextKey, sp);
    WString text{};
    f_00359ebc(gaddr(&text), lo32(f_0035a2ec(0, 0, 0, 0, sp)), gaddr(&key), 0, sp);
    cu::wstr_free(text, sp);
    cu::wstr_free(key, sp);
    return ret(r0);
}

// Control blocks: the empty one disposes of nothing; the owning one deletes its object.
GUEST_FN(f_0010e778) { return ret(r0); }
// The hotspot module's operations of the same two kinds do the same.
GUEST_FN(f_0010e77c) { return f_00125ac8(r0, 0, 0, 0, sp); }
GUEST_FN(f_0010e9d0) { return f_001261ec(r0, 0, 0, 0, sp); }
