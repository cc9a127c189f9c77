// A level's parsed data: the level data set with its four lists of shared records, the three
// record kinds the parser makes itself (waypoints, waypoint links, tree entries), and the level
// node description with its optional blocks (the placement record that entities spawned from it
// keep). Lists are {begin, end, capacity end, allocator word}; their entries are 12-byte shared
// slots whose first word is the record.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

struct LevelDataSet {
    u32 vtable;
    ObjectVector descriptions;  // +4 LevelNodeDescription
    ObjectVector waypoints;     // +20 LevelWaypoint
    ObjectVector links;         // +36 LevelWaypointLink
    ObjectVector treeEntries;   // +52 LevelTreeEntry
};
static_assert(offsetof(LevelDataSet, waypoints) == 20 && offsetof(LevelDataSet, treeEntries) == 52);
static_assert(sizeof(LevelDataSet) == 68);

struct LevelWaypoint {
    WString kind;
    float position[4];  // the placement's origin (its fourth float too)
    float up[4];        // the placement's basis applied to (0, 1, 0), then 0
    WString nodeName;   // file-name part of the element's node name
};
static_assert(offsetof(LevelWaypoint, position) == 20 && offsetof(LevelWaypoint, up) == 36);
static_assert(offsetof(LevelWaypoint, nodeName) == 52 && sizeof(LevelWaypoint) == 72);

struct LevelWaypointLink {
    WString firstNode;
    WString secondNode;
};
static_assert(sizeof(LevelWaypointLink) == 40);

struct LevelTreeEntry {
    WString name;
    WString secondText;
    WString parentName;
    WString textKey;
    u8 flag;
};
static_assert(offsetof(LevelTreeEntry, flag) == 80 && sizeof(LevelTreeEntry) == 84);

// ---- the node description and its blocks ----

struct NodeBlockA {
    WString text[4];
    s32 number;
};
static_assert(sizeof(NodeBlockA) == 84);

struct NodeBlockB {
    WString text1, text2;
    float value[4];
    s32 int1, int2;
    WString text3;  // +64
    s32 int3;       // +84
};
static_assert(offsetof(NodeBlockB, text3) == 64 && offsetof(NodeBlockB, int3) == 84 &&
              sizeof(NodeBlockB) == 88);

struct NodeBlockC {
    s32 number[4];
    WString text;
};
static_assert(sizeof(NodeBlockC) == 36);

struct NodeBlockD {
    WString text1, text2;
    s32 int1, int2;  // +40, +44
};
static_assert(sizeof(NodeBlockD) == 48);

// Blocks E, I and L: one text each (distinct types of one shape).
struct NodeBlockText {
    WString text;
};
static_assert(sizeof(NodeBlockText) == 20);

struct NodeBlockF {
    WString text1, text2;
    s32 int1, int2;  // +40, +44
    WString text3, text4, text5, text6;
};
static_assert(offsetof(NodeBlockF, text3) == 48 && sizeof(NodeBlockF) == 128);

struct NodeBlockG {
    WString text1, text2;
    u8 flag;        // +40
    WString text3;  // +44
};
static_assert(offsetof(NodeBlockG, flag) == 40 && offsetof(NodeBlockG, text3) == 44 &&
              sizeof(NodeBlockG) == 64);

struct NodeBlockH {
    WString text1, text2;
    s32 int1, int2;
    u8 flag;  // +48
    WString text3, text4;
};
static_assert(offsetof(NodeBlockH, flag) == 48 && offsetof(NodeBlockH, text3) == 52 &&
              sizeof(NodeBlockH) == 92);

struct NodeBlockK {
    WString text[3];
};
static_assert(sizeof(NodeBlockK) == 60);

struct NodeBlockM {
    s32 number;
    float value;
};
static_assert(sizeof(NodeBlockM) == 8);

struct NodeBlockN {
    float first[4];
    float second[4];
};
static_assert(sizeof(NodeBlockN) == 32);

struct NodePairEntry {
    WString text1, text2;
};
static_assert(sizeof(NodePairEntry) == 40);

struct NodeTripleEntry {
    WString text1, text2;
    s32 number;
};
static_assert(sizeof(NodeTripleEntry) == 44);

struct LevelNodeDescription {
    u32 vtable;              // destructor, deleting destructor
    u8 templateFlag;         // +4 the scene set-up places a copy of the source node
    u8 spawnFlag;            // +5 the game world spawns an entity of the kind
    u32 placedNode;          // +8 written by the scene set-up
    WString nodeName;        // +12
    WString sourceName;      // +32
    float transform[16];     // +52 rotation rows then the position (placement layout)
    WString kind;            // +116 entity type name
    SharedSlot blockA;       // +136
    SharedSlot blockB;       // +148
    SharedSlot blockC;       // +160
    SharedSlot blockD;       // +172
    SharedSlot blockE;       // +184
    SharedSlot blockF;       // +196
    ObjectVector pairs;      // +208 NodePairEntry
    SharedSlot blockG;       // +224
    SharedSlot blockH;       // +236
    SharedSlot firstLabel;   // +248 NodeBlockI
    SharedSlot secondLabel;  // +260 NodeBlockI
    ObjectVector triples;    // +272 NodeTripleEntry
    SharedSlot blockK;       // +288
    SharedSlot blockL;       // +300
    SharedSlot blockM;       // +312
    float scalar;            // +324
    SharedSlot blockN;       // +328
};
static_assert(offsetof(LevelNodeDescription, placedNode) == 8 &&
              offsetof(LevelNodeDescription, sourceName) == 32);
static_assert(offsetof(LevelNodeDescription, transform) == 52 && offsetof(LevelNodeDescription, kind) == 116);
static_assert(offsetof(LevelNodeDescription, blockA) == 136 && offsetof(LevelNodeDescription, blockB) == 148);
static_assert(offsetof(LevelNodeDescription, blockD) == 172 && offsetof(LevelNodeDescription, blockE) == 184);
static_assert(offsetof(LevelNodeDescription, blockF) == 196 && offsetof(LevelNodeDescription, pairs) == 208);
static_assert(offsetof(LevelNodeDescription, blockG) == 224 &&
              offsetof(LevelNodeDescription, firstLabel) == 248);
static_assert(offsetof(LevelNodeDescription, secondLabel) == 260 &&
              offsetof(LevelNodeDescription, triples) == 272);
static_assert(offsetof(LevelNodeDescription, blockL) == 300 && offsetof(LevelNodeDescription, scalar) == 324);
static_assert(offsetof(LevelNodeDescription, blockN) == 328 && sizeof(LevelNodeDescription) == 340);

// Whether the set's last level start read its level data document with elements (a set that
// started no level counts as read). A world saves no progress from a level whose document did not
// load or held no elements: the level plays empty, and its empty state must not take the place of
// the slot's progress.
bool level_data_loaded(u32 set);

// Host-resident tables of the unit (the description's own, and the control blocks of records
// the parser and builder make).
extern u32 vt_LevelDataSet[2];
extern u32 vt_LevelNodeDescription[2];
extern u32 vt_NodeDescriptionControl[3];
