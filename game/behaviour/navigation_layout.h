// Layouts of the navigation records: the list entries every navigation list is made of, the
// level's navigation graph (node list and link list), its nodes and links, the link kinds and
// the navigation mask bits, and the path follower that walks an entity along a path.
//
// The graph is also read as the world's "navigation graph" with node "kind", "id" and "normal".
#pragma once

#include <cstddef>

#include "game/entities/entity_layout.h"
#include "game/system/text/wstring.h"
#include "guest.h"

// An entry of a circular doubly linked list with an embedded sentinel (global heap).
struct ListEntry {
    u32 next;
    u32 prev;
    u32 item;
};
static_assert(sizeof(ListEntry) == 12);

struct NavGraph {
    ListEntry nodes;  // items: NavNode, in the order added
    ListEntry links;  // items: NavLink, in the order added
};
static_assert(sizeof(NavGraph) == 24);

struct NavNode {
    s32 type;  // NAV_NODE_*
    WString name;
    ListEntry links;  // items: every NavLink with this node as an end
    u32 spare;
    Vec4 position;
    Vec4 up;
    // Fields of the most recent path search that reached the node.
    u32 parent;
    float g;
    float h;
    float f;
};
static_assert(offsetof(NavNode, name) == 4 && offsetof(NavNode, links) == 24 &&
              offsetof(NavNode, position) == 40 && offsetof(NavNode, up) == 56 &&
              offsetof(NavNode, parent) == 72 && offsetof(NavNode, f) == 84);
static_assert(sizeof(NavNode) == 88);

struct NavLink {
    u32 endA;
    u32 endB;
    u8 enabled;
    u8 pad[3];
    s32 kind;  // NAV_KIND_*
    float cost;
};
static_assert(offsetof(NavLink, enabled) == 8 && offsetof(NavLink, kind) == 12 &&
              offsetof(NavLink, cost) == 16);
static_assert(sizeof(NavLink) == 20);

constexpr s32 NAV_NODE_FLOOR = 0;
constexpr s32 NAV_NODE_1 = 1;
constexpr s32 NAV_NODE_WALL = 2;
constexpr s32 NAV_NODE_CORNER = 3;

// Link kinds (bits of the navigation mask), and the mask bit that admits disabled links.
constexpr s32 NAV_KIND_2 = 2, NAV_KIND_4 = 4, NAV_KIND_8 = 8, NAV_KIND_16 = 16;
constexpr u32 NAV_MASK_DISABLED_LINKS = 0x20;

// The tuning words of the cost factors of link kinds 4 and 16.
constexpr u32 TUNING_NAV_COST_KIND4 = 632;
constexpr u32 TUNING_NAV_COST_KIND16 = 633;

struct PathFollower {
    u32 owner;       // Entity
    u32 goalNode;    // NavNode of the last successful request to a node
    u32 goalEntity;  // Entity of the last successful request to an entity
    ListEntry waypoints;
    u8 pathValid;
    u8 pad[3];
    Vec4 steerPoint;
    u32 temporaryWaypoint;  // owned NavNode, in no graph list
};
static_assert(offsetof(PathFollower, waypoints) == 12 && offsetof(PathFollower, pathValid) == 24 &&
              offsetof(PathFollower, steerPoint) == 28 && offsetof(PathFollower, temporaryWaypoint) == 44);
static_assert(sizeof(PathFollower) == 48);
