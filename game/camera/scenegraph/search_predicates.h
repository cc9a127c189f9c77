// The predicate objects of the scene-graph search: their common layout, the tables of every
// predicate class (test, destructor, deleting destructor) and the search itself as host code
// calls it. A predicate lives on its caller's stack for one search and owns nothing it records.
#pragma once

#include "game/camera/utility_support.h"
#include "guest.h"

// Test results.
constexpr s32 SEARCH_DESCEND = 0;
constexpr s32 SEARCH_STOP = 1;
constexpr s32 SEARCH_PRUNE = 2;

constexpr u32 PREDICATE_SLOT_TEST = 0;

// Predicate tables, one per class.
extern u32 vt_FindNamedNode[3];
extern u32 vt_FindNamedSkinnedMesh[3];
extern u32 vt_FindNamedGroup[3];
extern u32 vt_FindNamedSubmesh[3];
extern u32 vt_FindNamedAppearance[3];
extern u32 vt_FindSubmeshWithAppearance[3];
extern u32 vt_VisitAnimationFlag[3];
extern u32 vt_VisitLoopTracks[3];
extern u32 vt_VisitMeshCheck[3];
extern u32 vt_VisitMeshColour[3];
extern u32 vt_VisitMeshAlpha[3];
extern u32 vt_VisitNodeAlpha[3];
extern u32 vt_VisitAdditiveColour[3];
extern u32 vt_VisitSubmeshVisibility[3];
extern u32 vt_VisitAppearanceColour[3];
extern u32 vt_VisitVertexColour[3];
extern u32 vt_VisitDrawTextures[3];
extern u32 vt_CollectOpaqueAppearances[3];
extern u32 vt_CollectAppearances[3];
extern u32 vt_MeasureMeshBox[3];
extern u32 vt_BakeSkinnedPositions[3];
extern u32 vt_VisitTint[3];
extern u32 vt_CollectNameSuffix[3];
extern u32 vt_CollectNamePrefix[3];
extern u32 vt_CollectEveryNode[3];
extern u32 vt_CollectMeshesByAppearance[3];
extern u32 vt_CopyAppearances[3];

// The named-object predicates: the name and the recorded object.
struct NamedFinder {
    u32 vtable;
    u32 name;  // WString, not owned
    u32 result;
};
struct NamedPairFinder {
    u32 vtable;
    u32 name;
    u32 second_name;
    u32 result;
};

// A predicate with one word or one byte after its table.
struct WordVisitor {
    u32 vtable;
    u32 value;
};
struct ByteVisitor {
    u32 vtable;
    u8 value;
    u8 pad[3];
};

// Runs the search of `predicate` from `root` (the search's own entry point).
inline s32 run_search(u32 predicate, u32 root, u32 flag, u32 sp) {
    return s32(lo32(f_00058138(predicate, root, flag, 0, sp)));
}

namespace scenegraph {

// The object a named finder of `vtable` records for `name` below `root`, or null.
u32 find_named(u32 vtable, u32 name, u32 root, u32 flag, u32 sp);
// Whether the node answers the class test for the M3G type number (a World is a Group, a
// SkinnedMesh is a Mesh).
bool is_class(u32 node, s32 id, u32 sp);
// The counted child references of a group (entries may be null).
u32 child_count(u32 group);
u32 child_at(u32 group, u32 i);
// Submeshes of a mesh (entries may be null).
u32 submesh_count(u32 mesh, u32 sp);
u32 submesh_at(u32 mesh, u32 i);
// Appearance of submesh i (may be null).
u32 appearance_at(u32 mesh, u32 i, u32 sp);

}  // namespace scenegraph
