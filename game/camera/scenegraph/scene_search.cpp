// The scene-graph search: one depth-first pre-order walk steered by a predicate object, with the
// named-object predicates and the finders below a root or a scene holder's node built on it.
#include "game/camera/animation_layout.h"
#include "game/camera/scenegraph/search_predicates.h"
#include "guest_data.h"

// Entry order matters: the test that search calls, then the complete destructor, then the deleting
// one.
GUEST_TABLE(vt_FindNamedNode, f_00059730, f_0005823c, f_00058420);
GUEST_TABLE(vt_FindNamedSkinnedMesh, f_000596d8, f_00058240, f_00058434);
GUEST_TABLE(vt_FindNamedGroup, f_00059ddc, f_00058244, f_00058448);
GUEST_TABLE(vt_FindNamedSubmesh, f_0005a1d4, f_00058248, f_0005845c);
GUEST_TABLE(vt_FindNamedAppearance, f_0005a280, f_0005824c, f_00058470);
// This test reads a NamedPairFinder, which has one field more than NamedFinder, so the table must
// not be handed to find_named.
GUEST_TABLE(vt_FindSubmeshWithAppearance, f_0005a44c, f_00058250, f_00058484);

namespace {

// Graphs deeper than this (a crafted model file) are not walked further: the loader threads that
// search fresh models have small stacks.
constexpr u32 MAX_DEPTH = 256;

// A result of 0 lets the walk go on and SEARCH_STOP ends it everywhere. Any other nonzero code
// from a test skips only what lies below that node, since the caller compares with SEARCH_STOP
// alone and moves on to the next sibling.
s32 search(u32 predicate, u32 node, u32 flag, u32 depth, u32 sp) {
    // The test runs before the null check, so a predicate must accept a null node, be it an empty
    // root, child or skeleton.
    const s32 r = s32(lo32(vcall(predicate, PREDICATE_SLOT_TEST, node, flag, 0, sp)));
    if (r != 0) return r;
    // The root has depth 0, so a node at depth 256 is still tested but nothing below it is.
    if (!node || depth >= MAX_DEPTH) return 0;
    if (scenegraph::is_class(node, CLASS_GROUP, sp)) {
        // The count is taken once, so children appended during the walk are not visited.
        const u32 n = scenegraph::child_count(node);
        for (u32 i = 0; i < n; i++) {
            if (i >= scenegraph::child_count(node)) break;  // a test that removed children
            if (search(predicate, scenegraph::child_at(node, i), flag, depth + 1, sp) == SEARCH_STOP)
                return SEARCH_STOP;
        }
    }
    // The skeleton hangs on its own field and not in a child list, so without the flag the walk
    // does not follow this link.
    if (flag && scenegraph::is_class(node, CLASS_SKINNED_MESH, sp)) {
        const u32 skeleton = ref<SkinnedMesh>(node).skeleton;
        return search(predicate, skeleton, flag, depth + 1, sp) == SEARCH_STOP ? SEARCH_STOP : 0;
    }
    return 0;
}

u32 name_of(u32 object) { return object + offsetof(Object3D, name); }

// The null check must come first, because name_of only adds an offset and would turn null into a
// small bogus address.
bool named(u32 object, u32 name, u32 sp) { return object && cu::wstr_equal(name_of(object), name, sp); }

NamedFinder& finder(u32 a) { return ref<NamedFinder>(a); }

// Stopping at once makes the first match in pre-order win. The object stored may be a submesh or
// an appearance instead of the node under test.
u64 record(u32 predicate, u32 object) {
    finder(predicate).result = object;
    return ret(u32(SEARCH_STOP));
}

u32 holder_node(u32 holder) { return ref<SceneHolder>(holder).node; }

// Looks at direct children only. A null group gives 0, so a failed group search can be passed
// straight in.
u32 first_mesh_child(u32 group, u32 sp) {
    if (!group) return 0;
    for (u32 i = 0; i < scenegraph::child_count(group); i++) {
        const u32 c = scenegraph::child_at(group, i);
        if (c && scenegraph::is_class(c, CLASS_MESH, sp)) return c;
    }
    return 0;
}

// Filters after the search has ended. If the first node of the name has another class the answer
// is 0, even when a later node of that name would fit; the predicates that test the class during
// the walk would go on to it.
u32 of_class(u32 node, s32 id, u32 sp) { return node && scenegraph::is_class(node, id, sp) ? node : 0; }

}  // namespace

namespace scenegraph {

bool is_class(u32 node, s32 id, u32 sp) { return scene::is_a(node, id, sp); }
// The bounds are byte addresses of 4-byte references: 0x1000 to 0x100C means three children.
u32 child_count(u32 group) {
    const Group& g = ref<Group>(group);
    return (g.children_end - g.children_begin) / 4;
}
// No range check here; i must be below child_count.
u32 child_at(u32 group, u32 i) { return ref<u32>(ref<Group>(group).children_begin + 4 * i); }
u32 submesh_count(u32 mesh, u32 sp) { return lo32(f_00365b50(mesh, 0, 0, 0, sp)); }
u32 submesh_at(u32 mesh, u32 i) { return ref<u32>(ref<Mesh>(mesh).submeshes.begin + 4 * i); }
u32 appearance_at(u32 mesh, u32 i, u32 sp) {
    return submesh_at(mesh, i) ? lo32(f_00365b30(mesh, i, 0, 0, sp)) : 0;
}

// The result starts at 0 and stays so when nothing matches. The vtable must belong to a predicate
// that uses the NamedFinder layout.
u32 find_named(u32 vtable, u32 name, u32 root, u32 flag, u32 sp) {
    NamedFinder p{vtable, name, 0};
    run_search(gaddr(&p), root, flag, sp);
    return p.result;
}

}  // namespace scenegraph

// search (predicate, root, flag) -> 0, 1, or the root's own prune code
GUEST_FN(f_00058138) { return ret(u32(search(r0, r1, r2, 0, sp))); }

// ---- named-object tests (predicate, node, flag) ----

GUEST_FN(f_00059730) { return named(r1, finder(r0).name, sp) ? record(r0, r1) : ret(0); }
GUEST_FN(f_000596d8) {
    return named(r1, finder(r0).name, sp) && scenegraph::is_class(r1, CLASS_SKINNED_MESH, sp) ? record(r0, r1)
                                                                                              : ret(0);
}
GUEST_FN(f_00059ddc) {
    return named(r1, finder(r0).name, sp) && scenegraph::is_class(r1, CLASS_GROUP, sp) ? record(r0, r1)
                                                                                       : ret(0);
}
// a submesh of that name
GUEST_FN(f_0005a1d4) {
    if (!r1 || !scenegraph::is_class(r1, CLASS_MESH, sp)) return ret(0);
    const u32 n = scenegraph::submesh_count(r1, sp);
    for (u32 i = 0; i < n; i++)
        if (named(scenegraph::submesh_at(r1, i), finder(r0).name, sp))
            return record(r0, scenegraph::submesh_at(r1, i));
    return ret(0);
}
// a submesh appearance of that name
GUEST_FN(f_0005a280) {
    if (!r1 || !scenegraph::is_class(r1, CLASS_MESH, sp)) return ret(0);
    const u32 n = scenegraph::submesh_count(r1, sp);
    for (u32 i = 0; i < n; i++) {
        const u32 a = scenegraph::appearance_at(r1, i, sp);
        if (named(a, finder(r0).name, sp)) return record(r0, a);
    }
    return ret(0);
}
// a submesh of the first name whose appearance bears the second
GUEST_FN(f_0005a44c) {
    // Both names must match at the same index, so a submesh with the right name but another
    // appearance is passed over and a later one can still match.
    NamedPairFinder& p = ref<NamedPairFinder>(r0);
    if (!r1 || !scenegraph::is_class(r1, CLASS_MESH, sp)) return ret(0);
    const u32 n = scenegraph::submesh_count(r1, sp);
    for (u32 i = 0; i < n; i++) {
        const u32 s = scenegraph::submesh_at(r1, i);
        if (!named(s, p.name, sp)) continue;
        if (!named(scenegraph::appearance_at(r1, i, sp), p.second_name, sp)) continue;
        // Stored directly, as record writes through the NamedFinder layout, where the result sits
        // in a different place.
        p.result = s;
        return ret(u32(SEARCH_STOP));
    }
    return ret(0);
}

// ---- finders below a root (name, root, flag) ----

GUEST_FN(f_00058e54) { return ret(scenegraph::find_named(gaddr(vt_FindNamedNode), r0, r1, r2, sp)); }
GUEST_FN(f_00058ddc) { return ret(scenegraph::find_named(gaddr(vt_FindNamedAppearance), r0, r1, r2, sp)); }
// the blend node and other plain lookups by name
GUEST_FN(f_00058e18) { return ret(scenegraph::find_named(gaddr(vt_FindNamedNode), r0, r1, r2, sp)); }
// the first mesh child of the named group
GUEST_FN(f_00059618) {
    // Only the first group of that name is tried; if it has no direct mesh child the answer is 0.
    return ret(first_mesh_child(scenegraph::find_named(gaddr(vt_FindNamedGroup), r0, r1, r2, sp), sp));
}

// ---- finders below a scene holder's node (holder, ...) ----

GUEST_FN(f_0005984c) {
    return ret(scenegraph::find_named(gaddr(vt_FindNamedNode), r1, holder_node(r0), r2, sp));
}
GUEST_FN(f_00059758) {
    // The flag is fixed at 1, so skeletons are searched too.
    return ret(scenegraph::find_named(gaddr(vt_FindNamedNode), r1, holder_node(r0), 1, sp));
}
GUEST_FN(f_00059bf4) {
    return ret(of_class(scenegraph::find_named(gaddr(vt_FindNamedNode), r1, holder_node(r0), r2, sp),
                        CLASS_SKINNED_MESH, sp));
}
GUEST_FN(f_00059cf8) {
    return ret(of_class(scenegraph::find_named(gaddr(vt_FindNamedNode), r1, holder_node(r0), r2, sp),
                        CLASS_GROUP, sp));
}
GUEST_FN(f_0005a534) {
    return ret(of_class(scenegraph::find_named(gaddr(vt_FindNamedNode), r1, holder_node(r0), r2, sp),
                        CLASS_MESH, sp));
}
GUEST_FN(f_00059e34) {
    // Flag 0 keeps the walk out of skeletons.
    return ret(scenegraph::find_named(gaddr(vt_FindNamedSubmesh), r1, holder_node(r0), 0, sp));
}
GUEST_FN(f_00059cb0) {
    // Built by hand because find_named makes only the record with a single name.
    NamedPairFinder p{gaddr(vt_FindSubmeshWithAppearance), r1, r2, 0};
    run_search(gaddr(&p), holder_node(r0), 0, sp);
    return ret(p.result);
}
GUEST_FN(f_000596c8) {
    return ret(
        first_mesh_child(scenegraph::find_named(gaddr(vt_FindNamedGroup), r1, holder_node(r0), r2, sp), sp));
}
