// The registry of named level definitions: the registry object, its level records (196 bytes:
// nine texts and the count entries), their count entries and the level groups. Lists hold 12-byte
// shared slots; a record's position in the records list is its level index.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

struct NamedRegistry {
    u32 vtable;            // +0 destructor, deleting destructor
    ObjectVector records;  // +4 SharedSlot of LevelRecord, in document order
    ObjectVector groups;   // +20 SharedSlot of the registry groups
};
static_assert(offsetof(NamedRegistry, records) == 4 && offsetof(NamedRegistry, groups) == 20);
static_assert(sizeof(NamedRegistry) == 36);

struct LevelRecord {
    WString name;               // +0 the lookup key
    WString secondText;         // +20 unread
    WString titleKey;           // +40 text-table key of the display title
    WString dataDocument;       // +60
    WString sceneFile;          // +80
    WString modeKind;           // +100
    WString followingLevel;     // +120
    WString musicTrack;         // +140
    WString pictureName;        // +160
    ObjectVector countEntries;  // +180 LevelCountEntry
};
static_assert(offsetof(LevelRecord, secondText) == 20 && offsetof(LevelRecord, titleKey) == 40 &&
              offsetof(LevelRecord, dataDocument) == 60 && offsetof(LevelRecord, sceneFile) == 80 &&
              offsetof(LevelRecord, modeKind) == 100 && offsetof(LevelRecord, followingLevel) == 120 &&
              offsetof(LevelRecord, musicTrack) == 140 && offsetof(LevelRecord, pictureName) == 160 &&
              offsetof(LevelRecord, countEntries) == 180);
static_assert(sizeof(LevelRecord) == 196);

// One counted entry of a level: two names, a count and the flag bits the loader knows (bit 0 and
// bit 1); two entries are the same entry when both names are equal.
struct LevelCountEntry {
    WString firstName;
    WString secondName;
    s32 count;
    u32 flags;
};
static_assert(sizeof(LevelCountEntry) == 48);

// A named group of levels: plain pointers to records of the records list (valid until the next
// reload).
struct RegistryGroup {
    WString name;
    ObjectVector levels;
};
static_assert(sizeof(RegistryGroup) == 36);

constexpr u32 REGISTRY_RECORDS = offsetof(NamedRegistry, records);
