// The profile store and the save records: the static profile store (412 bytes) with its language
// table and unlock table, the save slot (308 bytes), the entries of the slot list and of the
// unlock table, the unlock conditions and the announcer, and the control blocks that own them.
#pragma once

#include <cstddef>

#include "game/core/kernel_types.h"
#include "game/core/sync_types.h"
#include "game/docs/types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

// ---- shared ownership ----

// The owning 20-byte control block: the common 16-byte head and the object it owns.
struct OwningBlock {
    u32 vtable;
    s32 use_count;
    s32 weak_count;  // counts every reference, strong ones too
    u8 size;         // 20
    u8 flag;         // 0x80: the block disposes of the object itself
    u16 pad;
    u32 object;
};
static_assert(offsetof(OwningBlock, size) == 12 && offsetof(OwningBlock, object) == 16);
static_assert(sizeof(OwningBlock) == 20);

constexpr u8 BLOCK_DISPOSES = 0x80;
constexpr u8 OWNING_BLOCK_SIZE = 20;
constexpr u8 EMPTY_BLOCK_SIZE = 16;
// Control-block slots: 0 destructor, 1 deleting destructor, 2 dispose of the object.
constexpr u32 BLOCK_SLOT_DESTROY = 0, BLOCK_SLOT_DELETE = 1, BLOCK_SLOT_DISPOSE = 2;

// ---- containers ----

// The chained hash map of the language table and of the unlock table's entries. The bucket
// array holds bucketCount node pointers and then the sentinel -1.
struct HashMap {
    u32 word0;
    u32 buckets;
    u32 bucketCount;
    u32 elementCount;
    float maxLoadFactor;  // with growthFactor and nextResize: the growth policy of the container
    float growthFactor;   // library's shared growth check
    u32 nextResize;
    u32 alloc;  // not used: nodes and bucket arrays come from global new
};
static_assert(offsetof(HashMap, maxLoadFactor) == 16 && sizeof(HashMap) == 32);

constexpr u32 HASH_SENTINEL = 0xFFFFFFFFu;

// {node, address of its bucket word}; the end iterator is {-1, &buckets[bucketCount]}.
struct HashIterator {
    u32 node;
    u32 bucket;
};

// {begin, end, capacity end, allocator word (not used)}.
struct PlainVector {
    u32 begin;
    u32 end;
    u32 cap;
    u32 alloc;
};
static_assert(sizeof(PlainVector) == 16);

// ---- the language table ----

struct LanguageEntry {
    WString label;  // shown in the options list
    WString tag;    // what the chosen tag answers
    WString key;    // equal to the map key; the profile stores it
};
static_assert(sizeof(LanguageEntry) == 60);

struct LanguageNode {
    WString key;
    LanguageEntry entry;
    u32 next;
};
static_assert(offsetof(LanguageNode, entry) == 20 && offsetof(LanguageNode, next) == 80);
static_assert(sizeof(LanguageNode) == 84);

// ---- the unlock table ----

// One level's flag bytes.
struct LevelFlags {
    u32 begin;
    u32 end;
    u32 cap;
    u32 word3;
};
static_assert(sizeof(LevelFlags) == 16);

struct UnlockTable {
    u32 levelsBegin;  // LevelFlags list (storage from global new)
    u32 levelsEnd;
    u32 levelsCap;
    u32 word12;
    HashMap entries;  // +16 name -> SharedPtr of UnlockEntry
    u32 listBegin;    // +48 SharedSlot of UnlockEntry, in definition order
    u32 listEnd;
    u32 listCap;
    u32 word60;
    u8 disabled;  // +64 switches every unlock off (the start mode of the first screens)
    u8 pad65[3];
    s32 count68;      // +68
    s32 count72;      // +72 with repeat tracking
    s32 count76;      // +76
    s32 count80;      // +80
    s32 total84;      // +84 running total
    s32 tableA[9];    // +88
    s32 tableB[9];    // +124
    s32 tableCD[14];  // +160: table C is words 0..8, table D words 7..13 (two shared words)
    s32 tableE[9];    // +216
    s32 tableF[7];    // +252
    s32 count280;     // +280
    s32 lastId284;    // +284 last id of the repeat-tracked count
    s32 lastId288;    // +288 last id of tables E and F
    s32 repeat292;    // +292
    s32 repeat296;    // +296
};
static_assert(offsetof(UnlockTable, entries) == 16 && offsetof(UnlockTable, listBegin) == 48);
static_assert(offsetof(UnlockTable, disabled) == 64 && offsetof(UnlockTable, count68) == 68);
static_assert(offsetof(UnlockTable, tableA) == 88 && offsetof(UnlockTable, tableB) == 124);
static_assert(offsetof(UnlockTable, tableCD) == 160 && offsetof(UnlockTable, tableE) == 216);
static_assert(offsetof(UnlockTable, tableF) == 252 && offsetof(UnlockTable, count280) == 280);
static_assert(offsetof(UnlockTable, repeat296) == 296 && sizeof(UnlockTable) == 300);

constexpr u32 TABLE_C_OFFSET = 160, TABLE_D_OFFSET = 188;

struct NameVector {
    u32 begin;
    u32 end;
    u32 cap;
};

struct UnlockEntry {
    u32 table;             // owning UnlockTable
    SharedSlot condition;  // +4 UnlockCondition, or empty
    WString name;          // +16
    u8 unlocked;           // +36
    u8 pad37[3];
    NameVector dependencies;  // +40 names, in definition order (storage from global new)
    u32 word52;
};
static_assert(offsetof(UnlockEntry, name) == 16 && offsetof(UnlockEntry, unlocked) == 36);
static_assert(offsetof(UnlockEntry, dependencies) == 40 && sizeof(UnlockEntry) == 56);

struct UnlockNode {
    WString key;
    SharedSlot value;  // +20 the entry (null for a name inserted by a lookup only)
    u32 next;          // +32
};
static_assert(offsetof(UnlockNode, value) == 20 && offsetof(UnlockNode, next) == 32);
static_assert(sizeof(UnlockNode) == 36);

// The 28-byte value handed to the entry map's insert: a name and its shared pointer, a plain pair
// (the map's node gives the pointer 12 bytes).
struct UnlockPair {
    WString key;
    SharedPtr value;
};
static_assert(sizeof(UnlockPair) == 28);

struct UnlockCondition {
    u32 vtable;  // of its kind: 0 counting-kind test, 1 test, 2 current value
    u32 table;
    u32 entry;
    s32 first;   // +12 threshold, or the level index of the level-flag kind
    s32 second;  // +16 index into a counter table, flag position (-1 any), or a bool byte
    u8 third;    // +20 the bool of the kind with two integers and a bool
    u8 pad[3];
};
static_assert(offsetof(UnlockCondition, first) == 12 && offsetof(UnlockCondition, third) == 20);
static_assert(sizeof(UnlockCondition) == 24);

constexpr u32 CONDITION_SLOT_IS_COUNTING = 0, CONDITION_SLOT_TEST = 1, CONDITION_SLOT_VALUE_OF = 2;

// ---- the announcer ----

struct UnlockNotifier {
    u32 vtable;
    s32 verticalOffset;  // base word: the panel's vertical offset when drawn
    u32 base8;
    u32 base12;
    u32 name;          // +16 the state's name
    u32 counted;       // +20 counted reference of the 2D state base
    SharedSlot asset;  // +24 the panel's model, loaded on the first draw
    SharedSlot root;   // +36 the panel's root element
    SharedSlot icon;   // +48 the icon placeholder element
    WString iconName;  // +60
    s32 mode;          // +80 0 idle, 1 sliding in, 2 holding, 3 sliding out
    float position;    // +84
    s32 timer;         // +88 ms left to hold
    BlockDeque queue;  // +92 UnlockEntry pointers, 64 to a 256-byte block
    u32 word132;
};
static_assert(offsetof(UnlockNotifier, asset) == 24 && offsetof(UnlockNotifier, iconName) == 60);
static_assert(offsetof(UnlockNotifier, mode) == 80 && offsetof(UnlockNotifier, queue) == 92);
static_assert(sizeof(UnlockNotifier) == 136);

constexpr u32 QUEUE_BLOCK_BYTES = 256, QUEUE_MAP_WORDS = 8, QUEUE_FIRST_BLOCK = 3;

// ---- the save slot ----

struct SaveSlot {
    u32 vtable;  // 0 destructor, 1 deleting destructor
    WString name;
    WString startFilePath;      // +24
    WString progressFilePath;   // +44
    WString spareFilePath;      // +64
    SharedSlot document;        // +84
    DocCursor playerNode;       // +96
    DocValueRef keyListA;       // +112
    DocValueRef keyListB;       // +132
    DocValueRef intListGroups;  // +152
    DocValueRef keyListGroups;  // +172
    DocCursor slotValuesNode;   // +192
    DocCursor saveGameNode;     // +208
    u8 gameFlagA;               // +224 first start of the game
    u8 gameFlagB;               // +225 second start
    u8 byte226;
    u8 pad227;
    DocCursor objectRecordsNode;  // +228
    DocValueRef timedRecords;     // +244
    DocCursor entityRecordsNode;  // +264
    SharedSlot spareDocument;     // +280
    DocCursor spareCursor;        // +292
};
static_assert(offsetof(SaveSlot, document) == 84 && offsetof(SaveSlot, playerNode) == 96);
static_assert(offsetof(SaveSlot, keyListA) == 112 && offsetof(SaveSlot, keyListGroups) == 172);
static_assert(offsetof(SaveSlot, slotValuesNode) == 192 && offsetof(SaveSlot, saveGameNode) == 208);
static_assert(offsetof(SaveSlot, gameFlagA) == 224 && offsetof(SaveSlot, gameFlagB) == 225);
static_assert(offsetof(SaveSlot, objectRecordsNode) == 228 && offsetof(SaveSlot, timedRecords) == 244);
static_assert(offsetof(SaveSlot, entityRecordsNode) == 264 && offsetof(SaveSlot, spareDocument) == 280);
static_assert(offsetof(SaveSlot, spareCursor) == 292 && sizeof(SaveSlot) == 308);

// Entry of the store's slot list: {SaveSlot, control block, unused}.
using SlotEntry = SharedSlot;

// ---- the store ----

struct ProfileStore {
    u32 vtable;
    WString filePath;            // +4 the profile document's file
    SharedSlot profileDocument;  // +24
    PlainVector slots;           // +36 SlotEntry (storage from global new)
    s32 steadyTime;              // +52 ms the watched volume has not changed
    float lastVolume;            // +56
    HashMap languages;           // +60 key -> LanguageEntry
    PlainVector languageOrder;   // +92 LanguageEntry pointers in the order of addition
    UnlockTable unlocks;         // +108
    s32 unlockCountdown;         // +408 ms until the next periodic unlock check
};
static_assert(offsetof(ProfileStore, filePath) == 4 && offsetof(ProfileStore, profileDocument) == 24);
static_assert(offsetof(ProfileStore, slots) == 36 && offsetof(ProfileStore, steadyTime) == 52);
static_assert(offsetof(ProfileStore, languages) == 60 && offsetof(ProfileStore, languageOrder) == 92);
static_assert(offsetof(ProfileStore, unlocks) == 108 && offsetof(ProfileStore, unlockCountdown) == 408);
static_assert(sizeof(ProfileStore) == 412);

constexpr u32 PROFILE_START_MODE = offsetof(ProfileStore, unlocks) + offsetof(UnlockTable, disabled);
constexpr u32 SAVE_SLOT_FIRST_START = offsetof(SaveSlot, gameFlagA);
constexpr u32 SAVE_SLOT_SECOND_START = offsetof(SaveSlot, gameFlagB);

// The save-game states of a slot.
constexpr s32 SAVE_EMPTY = 0, SAVE_STARTED = 1, SAVE_PROGRESS = 2;

// The one byte that is 1 while a save slot or the profile replaces its document or writes it.
extern u8 g_save_busy;
