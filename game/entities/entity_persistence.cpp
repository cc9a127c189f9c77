// An entity's persistent record in the world's save document: the stable key (the placement's
// name, or the entity's own name, generated from the world's counter when empty), the record,
// the gone mark, the saved transform and owner link; and two read-only services on the
// placement: the property test and the registration of named links with the world.
#include <cmath>

#include "game/entities/entity_support.h"
#include "game/world/physics/body_adapter.h"
#include "protos.h"

using ent::E;
using ent::same_text;

namespace {

// Members of the record.
constexpr char16_t kTransformKey[] = u"transform";
constexpr char16_t kOwnerKey[] = u"owner";
// The generated name of an entity without one.
constexpr char16_t kNameFormat[] = u"entity_%d";
constexpr u32 kPlacementName = 12;
constexpr u32 kPlacementProperties = 208;
constexpr u32 kPlacementLinks = 272;
constexpr u32 kEntrySize = 12;
constexpr u32 kBoolType = 1;
constexpr u32 kKeyType = 13;

struct DocCursor {
    u32 document;
    s32 node;
    s32 element;
    u32 aux;
};

struct MemberType {
    u32 type;
    u32 extra;
};

bool exists(const DocCursor& c) { return c.document != 0 && c.node != -1; }

bool finite(const GuestTransform& t) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            if (!std::isfinite(t.rows[r][c])) return false;
    for (int i = 0; i < 3; i++)
        if (!std::isfinite(t.origin[i])) return false;
    return true;
}

u32 save_store(u32 e) {
    const u32 world = e ? E(e).world : 0;
    return world ? ref<GameWorld>(world).saveSlot.ptr.obj : 0;
}

DocCursor record_of(u32 e, bool create, u32 sp) {
    DocCursor c{};
    f_0017fbdc(gaddr(&c), e, create ? 1 : 0, 0, sp);
    return c;
}

// The entries of a placement vector (begin, end) of 12-byte entries whose first word is a record.
template <typename F>
void each_entry(u32 placement, u32 offset, F f) {
    const ObjectVector& v = ref<ObjectVector>(placement + offset);
    if (v.begin == 0 || v.end <= v.begin) return;
    for (u32 a = v.begin; a + kEntrySize <= v.end; a += kEntrySize) {
        const u32 rec = load32(a);
        if (rec && !f(rec)) return;
    }
}

}  // namespace

// Persistent key (entity, generate flag) -> the key WString.
GUEST_FN(f_0017fa34) {
    Entity& e = E(r0);
    if (const u32 p = e.placement.ptr.obj) return ret(p + kPlacementName);
    if (r1 && wstring_length(e.name) == 0) {
        const u32 n = lo32(f_0021b384(e.world, 0, 0, 0, sp));
        f_0009e314(r0 + offsetof(Entity, name), gaddr(kNameFormat), n, 0, sp);
    }
    return ret(r0 + offsetof(Entity, name));
}

// Record handle (out cursor, entity, create flag). An entity outside a world with a save slot has
// no record: the cursor answers none.
GUEST_FN(f_0017fbdc) {
    const u32 key = lo32(f_0017fa34(r1, 1, 0, 0, sp));
    const u32 store = save_store(r1);
    if (!store) {
        ref<DocCursor>(r0) = {0, -1, -1, 0};
        return ret(r0);
    }
    f_001b1068(r0, store, key, r2, sp);
    return ret(r0);
}

// Delete the record (entity); nothing to delete without a save slot.
GUEST_FN(f_0017fa9c) {
    const u32 key = lo32(f_0017fa34(r0, 1, 0, 0, sp));
    if (const u32 store = save_store(r0)) f_001b0fd0(store, key, 0, 0, sp);
    return ret(r0);
}

// Mark gone (entity): a placed entity's record says gone; an unplaced one loses its record.
GUEST_FN(f_0017fb08) {
    const u32 self = r0;
    if (!E(self).placement.ptr.obj) {
        if (wstring_length(E(self).name) != 0) f_0017fa9c(self, 0, 0, 0, sp);
        return ret(self);
    }
    DocCursor record = record_of(self, true, sp);
    if (!exists(record)) return ret(self);
    cu::LocalText key(ENTITY_GONE_KEY, sp);
    MemberType type{kBoolType, 0};
    const u32 storage = lo32(f_0033bc80(gaddr(&record), key.addr(), gaddr(&type), 0, sp));
    const u8 gone = 1;  // the writer takes the value's address
    if (storage) f_00344ae8(record.document, storage, gaddr(&type), gaddr(&gone), sp);
    return ret(self);
}

// Save the transform (entity): only while a change is pending on a persistent entity.
GUEST_FN(f_0017fc70) {
    const u32 self = r0;
    const u32 want = EF_SAVE_PENDING | EF_PERSISTENT;
    if ((E(self).flags & want) != want || !E(self).body.ptr.obj) return ret(self);
    DocCursor record = record_of(self, true, sp);
    if (!exists(record)) return ret(self);
    GuestTransform pose{};
    body_transform(E(self).body.ptr.obj, gaddr(&pose));
    cu::LocalText key(kTransformKey, sp);
    f_001adca4(gaddr(&record), key.addr(), gaddr(&pose), 0, sp);
    return ret(self);
}

// Restore the transform (entity): the base Load.
GUEST_FN(f_0017fcf8) {
    const u32 self = r0;
    if (!(E(self).flags & EF_PERSISTENT)) return ret(self);
    DocCursor record = record_of(self, false, sp);
    if (!exists(record)) return ret(self);
    cu::LocalText key(kTransformKey, sp);
    if (!(lo32(f_0033be6c(gaddr(&record), key.addr(), 0, 0, sp)) & 0xFF)) return ret(self);
    GuestTransform pose = ent::identity();
    f_001afdf4(gaddr(&pose), gaddr(&record), key.addr(), 0, sp);
    const u32 body = E(self).body.ptr.obj;
    if (!body || (E(self).flags & EF_NO_BODY)) return ret(self);
    // A damaged save may hold values that are not numbers: the body keeps its pose rather than
    // take one the physics world cannot use.
    if (!finite(pose)) return ret(self);
    body_set_transform(body, gaddr(&pose));
    f_0017802c(self, 0, 0, 0, sp);
    return ret(self);
}

// Save the owner link (entity): the owner's persistent key as an interned key member.
GUEST_FN(f_0017fe2c) {
    const u32 self = r0;
    const u32 owner = E(self).owner.ptr.obj;
    if (!owner) return ret(self);
    DocCursor record = record_of(self, true, sp);
    if (!exists(record)) return ret(self);
    const u32 owner_key = lo32(f_0017fa34(owner, 1, 0, 0, sp));
    cu::LocalText key(kOwnerKey, sp);
    MemberType type{kKeyType, 0};
    const u32 storage = lo32(f_0033bc80(gaddr(&record), key.addr(), gaddr(&type), 0, sp));
    if (storage) f_00344c18(record.document, storage, gaddr(&type), owner_key, sp);
    return ret(self);
}

// Restore the owner link (entity): the listed entity of the saved key becomes the owner.
GUEST_FN(f_00180448) {
    const u32 self = r0;
    DocCursor record = record_of(self, false, sp);
    if (!exists(record)) return ret(self);
    cu::LocalText key(kOwnerKey, sp);
    if (!(lo32(f_0033be6c(gaddr(&record), key.addr(), 0, 0, sp)) & 0xFF)) return ret(self);
    cu::LocalText none(u"", sp);
    WString saved{};
    f_0009b5f4(gaddr(&saved), gaddr(&record), key.addr(), none.addr(), sp);
    SharedPtr found{0, 0};
    f_0021e900(gaddr(&found), E(self).world, gaddr(&saved), 0, sp);
    Entity& e = E(self);
    if (found.obj != e.owner.ptr.obj) {
        SharedPtr old = e.owner.ptr;
        shared_copy(e.owner.ptr, found);
        shared_release(old, sp);
    }
    shared_release(found, sp);
    cu::wstr_free(saved, sp);
    return ret(self);
}

// Property test (entity, key, value) -> 1 when the placement lists the pair.
GUEST_FN(f_0017c7a8) {
    const u32 placement = E(r0).placement.ptr.obj;
    if (!placement) return ret(0);
    bool found = false;
    each_entry(placement, kPlacementProperties, [&](u32 rec) {
        found = same_text(rec, r1) && same_text(rec + 20, r2);
        return !found;
    });
    return ret(found ? 1 : 0);
}

// Link test (entity) -> 1 when the placement lists at least one link.
GUEST_FN(f_00178328) {
    const u32 placement = E(r0).placement.ptr.obj;
    if (!placement) return ret(0);
    const ObjectVector& links = ref<ObjectVector>(placement + kPlacementLinks);
    return ret(links.end >= links.begin + kEntrySize ? 1 : 0);
}

// Property-key test (entity, key) -> 1 when the placement has a property of that key.
GUEST_FN(f_0017b764) {
    const u32 placement = E(r0).placement.ptr.obj;
    if (!placement) return ret(0);
    bool found = false;
    each_entry(placement, kPlacementProperties, [&](u32 rec) {
        found = same_text(rec, r1);
        return !found;
    });
    return ret(found ? 1 : 0);
}

// Link registration (entity, key, shared entity reference in and out): every link of the key
// goes to the world's named-link list with the reference, filled with this entity when empty.
GUEST_FN(f_0017d5f0) {
    const u32 self = r0, key = r1, reference = r2;
    const u32 placement = E(self).placement.ptr.obj;
    if (!placement) return ret(self);
    each_entry(placement, kPlacementLinks, [&](u32 rec) {
        if (!same_text(rec, key)) return true;
        SharedPtr& r = ref<SharedPtr>(reference);
        if (!r.obj) {
            SharedPtr mine{0, 0};
            f_00224750(gaddr(&mine), E(self).world, self, 0, sp);
            SharedPtr old = r;
            r = mine;
            shared_release(old, sp);
        }
        f_00228e44(E(self).world, reference, rec + 20, load32(rec + 40), sp);
        return true;
    });
    return ret(self);
}
