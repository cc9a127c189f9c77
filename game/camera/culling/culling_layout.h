// Guest layouts of the visibility system: the bounding box and the view frustum, the culler's
// records, portals and zones with their lists and vectors, and the zone culler itself.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/entities/entity_layout.h"
#include "game/system/text/wstring.h"

// Axis-aligned box with its centre and bounding radius.
struct BoundingBox {
    Vec4 centre;
    Vec4 min;
    Vec4 max;
    float radius;  // |max - centre|
};
static_assert(offsetof(BoundingBox, min) == 16 && offsetof(BoundingBox, max) == 32);
static_assert(sizeof(BoundingBox) == 52);

// A point p is in front of the plane when n . p + d >= 0.
struct Plane {
    float nx, ny, nz;
    float w;
    float d;
};
static_assert(sizeof(Plane) == 20);

constexpr int FRUSTUM_PLANES = 6;

struct ViewFrustum {
    Plane planes[FRUSTUM_PLANES];  // far, near, left, right, top, bottom
    u32 camera;                    // GameCamera
    u32 firstCorner[4];
    u32 secondCorner[4];
};
static_assert(offsetof(ViewFrustum, camera) == 120 && offsetof(ViewFrustum, firstCorner) == 124);
static_assert(sizeof(ViewFrustum) == 156);

constexpr int PLANE_FAR = 0, PLANE_NEAR = 1, PLANE_LEFT = 2, PLANE_RIGHT = 3, PLANE_TOP = 4, PLANE_BOTTOM = 5;

// Results of the box tests.
constexpr u32 BOX_INSIDE = 0;
constexpr u32 BOX_CROSSING = 1;
constexpr u32 BOX_OUTSIDE = 2;

// ---- containers ----

// Doubly linked list of pointers: {first node, last node, allocator word}; an empty list points
// both words at itself. Nodes are {next, previous, value} from the game heap.
struct PointerList {
    u32 first;
    u32 last;
    u32 alloc;
};
static_assert(sizeof(PointerList) == 12);

struct PointerListNode {
    u32 next;
    u32 prev;
    u32 value;
};
static_assert(sizeof(PointerListNode) == 12);

// ---- records, portals, zones ----

struct CullRecord {
    u32 zone;  // the CullZone that added it last, or 0
    WString name;
    BoundingBox box;  // in the coordinate frame of the node's parent
    u32 node;         // scene Node, or 0 for a record made from a box
    u8 visible;       // used only without a node
    u8 hidden;        // 1: kept out of the per-frame culling
    u8 unused82[2];
};
static_assert(offsetof(CullRecord, name) == 4 && offsetof(CullRecord, box) == 24);
static_assert(offsetof(CullRecord, node) == 76 && offsetof(CullRecord, visible) == 80 &&
              offsetof(CullRecord, hidden) == 81);
static_assert(sizeof(CullRecord) == 84);

struct CullPortal {
    u8 open;
    u8 pad[3];
    u32 record;
    u32 zoneA;
    u32 zoneB;
};
static_assert(sizeof(CullPortal) == 16);

struct CullZone {
    u32 record;
    PointerList members;
    PointerList extensions;
    ObjectVector portals;
    ObjectVector entities;
};
static_assert(offsetof(CullZone, members) == 4 && offsetof(CullZone, extensions) == 16);
static_assert(offsetof(CullZone, portals) == 28 && offsetof(CullZone, entities) == 44);
static_assert(sizeof(CullZone) == 60);

// ---- the culler ----

// A dynamic entity and the zone it was last found in.
struct DynamicEntity {
    u32 entity;
    u32 zone;
};
static_assert(sizeof(DynamicEntity) == 8);

// Node of the zone-control list: a counted copy of a level node description.
struct ControlListNode {
    u32 next;
    u32 prev;
    SharedSlot description;
};
static_assert(sizeof(ControlListNode) == 20);

struct ZoneCuller {
    u32 world;  // GameWorld
    ObjectVector portals;
    ObjectVector zones;
    u32 currentZone;
    u8 built;
    u8 pad[3];
    PointerList unzoned;
    PointerList records;
    PointerList controls;  // ControlListNode
    ObjectVector dynamicEntities;
    PointerList switchGroup;
    PointerList fadeGroup;
};
static_assert(offsetof(ZoneCuller, portals) == 4 && offsetof(ZoneCuller, zones) == 20);
static_assert(offsetof(ZoneCuller, currentZone) == 36 && offsetof(ZoneCuller, built) == 40);
static_assert(offsetof(ZoneCuller, unzoned) == 44 && offsetof(ZoneCuller, records) == 56);
static_assert(offsetof(ZoneCuller, controls) == 68 && offsetof(ZoneCuller, dynamicEntities) == 80);
static_assert(offsetof(ZoneCuller, switchGroup) == 96 && offsetof(ZoneCuller, fadeGroup) == 108);
static_assert(sizeof(ZoneCuller) == 120);

// Where the game world keeps its culler.
constexpr u32 WORLD_ZONE_CULLER = 368;
