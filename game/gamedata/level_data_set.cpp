// The level data set: construction, the entry accessors of its four lists, the small virtual
// operations that sit beside it (empty operations, deleting destructors of classes without
// members, the owner reset of a control block), and the file-name part of a node path.
#include "game/gamedata/level_data_layout.h"
#include "game/gamedata/level_helpers.h"
#include "protos.h"

namespace {

constexpr u16 SLASH = u'/';

// Entry i of a list, or 0 when the list holds no such entry.
u32 entry_at(const ObjectVector& v, u32 i) {
    return i < gd::slot_count(v) ? v.begin + i * sizeof(SharedSlot) : 0;
}
u32 record_at(const ObjectVector& v, u32 i) {
    const u32 e = entry_at(v, i);
    return e ? ref<SharedSlot>(e).ptr.obj : 0;
}

LevelDataSet& set_at(u32 a) { return ref<LevelDataSet>(a); }

}  // namespace

// Constructor: the table and four empty lists (their allocator words are left as they are).
GUEST_FN(f_00103300) {
    auto& s = set_at(r0);
    s.vtable = gaddr(vt_LevelDataSet);
    for (ObjectVector* v : {&s.descriptions, &s.waypoints, &s.links, &s.treeEntries})
        v->begin = v->end = v->cap_end = 0;
    return ret(r0);
}

// Accessors (set, index): the entry of a description; the records of the other lists. An index
// past the end gives 0.
GUEST_FN(f_00103348) { return ret(entry_at(set_at(r0).descriptions, r1)); }
GUEST_FN(f_00103358) { return ret(record_at(set_at(r0).waypoints, r1)); }
GUEST_FN(f_0010336c) { return ret(record_at(set_at(r0).links, r1)); }
GUEST_FN(f_00103380) { return ret(record_at(set_at(r0).treeEntries, r1)); }

// Empty operations.
GUEST_FN(f_00103394) { return ret(r0); }
GUEST_FN(f_00103398) { return ret(r0); }
GUEST_FN(f_0010339c) { return ret(r0); }
GUEST_FN(f_001033a0) { return ret(r0); }

// Deleting destructors of classes without members to destroy.
GUEST_FN(f_001033d4) {
    gd::free_block(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001033e8) {
    gd::free_block(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001033fc) {
    gd::free_block(r0, sp);
    return ret(r0);
}
GUEST_FN(f_00103410) {
    gd::free_block(r0, sp);
    return ret(r0);
}

// Owner reset (a control block holding its object at +16): the object's deleting destructor,
// then the word cleared.
GUEST_FN(f_001033a4) {
    if (const u32 owned = ref<u32>(r0 + 16)) vcall(owned, 1, 0, 0, 0, sp);
    ref<u32>(r0 + 16) = 0;
    return ret(r0);
}

// File-name part of a path (result string, path): the units after the last "/" when that slash
// is not the first unit; otherwise the whole path.
GUEST_FN(f_00103a64) {
    const auto& path = ref<WString>(r1);
    u32 start = path.begin;
    for (u32 at = path.end; at > path.begin; at -= 2)
        if (ref<u16>(at - 2) == SLASH) {
            if (at - 2 > path.begin) start = at;
            break;
        }
    gd::make_range(ref<WString>(r0), start, path.end, path, sp);
    return ret(r0);
}
