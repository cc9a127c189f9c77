// Guest layouts of the property store, its map nodes and the configuration loader that fills
// property stores.
#pragma once

#include <cstddef>

#include "game/system/containers/ordered_map.h"
#include "game/system/text/string_types.h"
#include "guest.h"

// Lower-cased 8-bit keys to 8-bit values.
struct PropertyStore {
    u32 vtable;
    OrderedMapWords map;   // 56-byte PropertyNodes
    u32 string_allocator;  // for the temporary keys of lookups
};
static_assert(offsetof(PropertyStore, map) == 4 && offsetof(PropertyStore, string_allocator) == 36);
static_assert(sizeof(PropertyStore) == 40);

struct PropertyNode {
    u32 links[4];
    AllocByteString key;
    AllocByteString value;
};
static_assert(offsetof(PropertyNode, key) == 16 && offsetof(PropertyNode, value) == 36);
static_assert(sizeof(PropertyNode) == 56);

// A set of names: nodes holding only the key.
struct NameNode {
    u32 links[4];
    AllocByteString key;
};
static_assert(sizeof(NameNode) == 36);

struct ConfigLoader {
    u32 vtable;
    u32 allocator;
    OrderedMapWords names;  // section names of the configuration
    PropertyStore all;      // sections for every device
    PropertyStore models;   // sections for listed device models
    PropertyStore devices;  // sections for listed device names
};
static_assert(offsetof(ConfigLoader, names) == 8 && offsetof(ConfigLoader, all) == 40);
static_assert(offsetof(ConfigLoader, models) == 80 && offsetof(ConfigLoader, devices) == 120);
static_assert(sizeof(ConfigLoader) == 160);

extern u32 vt_PropertyStore[];
extern u32 vt_ConfigLoader[];
