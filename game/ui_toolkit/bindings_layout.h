// Layouts of the named bindings: the registry of named properties and actions (entries in
// registration order, value sources, the weak target menu), the binding classes with their slot
// map, and the record tracker whose lock serialises every registration.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/core/types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

// ---- bindings ----

// Slots of every binding class's table. 0 to 3 are the interface the registry and the binding
// menu call; the rest are the classes' own.
namespace BindingSlot {
enum : u32 {
    TextWidth = 0,    // (binding, -, width tag) -> integer width
    ValueText = 1,    // (result WString, binding, text tag)
    MenuElement = 2,  // (result SharedPtr, binding, element tag)
    LoadValue = 3,    // (binding, section DocCursor, full name)
    StoreValue = 4,   // (binding, section DocCursor, member name)
    Destructor = 5,
    DeletingDestructor = 6,
    Count = 7,
};
}

// The offset of the owned object in a 20-byte control block.
constexpr u32 BLOCK_OBJECT_OFFSET = 16;
constexpr u32 BLOCK_EMPTY_SIZE = 16;
constexpr u32 BLOCK_OWNING_SIZE = 20;

struct PropertyBinding {
    u32 vtable;
    CallbackHolder getter;  // +4
    CallbackHolder setter;  // +20
};
static_assert(offsetof(PropertyBinding, setter) == 20 && sizeof(PropertyBinding) == 36);

struct RangedPropertyBinding {
    u32 vtable;
    CallbackHolder getter;  // +4
    CallbackHolder setter;  // +20
    float minimum;          // +36
    float maximum;          // +40
};
static_assert(offsetof(RangedPropertyBinding, minimum) == 36 && sizeof(RangedPropertyBinding) == 44);

struct ActionBinding {
    u32 vtable;
    CallbackHolder callback;  // +4
};
static_assert(sizeof(ActionBinding) == 20);

extern u32 vt_PropertyBinding[];
extern u32 vt_RangedPropertyBinding[];
extern u32 vt_ActionBinding[];
// Control blocks that own a binding (their dispose runs the binding's deleting destructor).
extern u32 vt_PropertyBindingBlock[];
extern u32 vt_RangedBindingBlock[];
extern u32 vt_ActionBindingBlock[];
// Control block that owns a node of the binding menu (dispose: the node's slot 1).
extern u32 vt_MenuNodeBlock[];

// ---- registry ----

struct BindingEntry {
    WString name;
    SharedSlot binding;  // +20
};
static_assert(offsetof(BindingEntry, binding) == 20 && sizeof(BindingEntry) == 32);

struct BindingValueSource {
    WString prefix;
    SharedSlot document;  // +20
};
static_assert(sizeof(BindingValueSource) == 32);

constexpr u32 REGISTRY_INLINE_ENTRIES = 64;

struct UiBindingRegistry {
    u32 begin;  // entries
    u32 end;
    u32 cap_end;
    u32 allocator;
    u32 inline_pool;  // address of `storage`; entry storage elsewhere is heap storage
    BindingEntry storage[REGISTRY_INLINE_ENTRIES];
    u32 sources_begin;  // +2068
    u32 sources_end;
    u32 sources_cap_end;
    u32 sources_allocator;
    SharedSlot target;  // +2084 weak: only the control block's weak count is held
};
static_assert(offsetof(UiBindingRegistry, storage) == 20 &&
              offsetof(UiBindingRegistry, sources_begin) == 2068);
static_assert(offsetof(UiBindingRegistry, target) == 2084 && sizeof(UiBindingRegistry) == 2096);

// The registry's global word (held by the core unit that answers it).
extern u32 g_unit_object;
inline u32 binding_registry() { return g_unit_object; }

// ---- record tracker ----

struct TrackerCategory {
    u32 next;
    u32 prev;
    u32 name;         // own copy of a C string
    s32 counters[4];  // +12
    u32 words[2];     // +28
    u32 block;        // +36 owned heap block
};
static_assert(offsetof(TrackerCategory, counters) == 12 && offsetof(TrackerCategory, block) == 36);
static_assert(sizeof(TrackerCategory) == 40);

struct TrackedRecord {
    u32 key;       // +0
    s32 amount;    // +4
    u32 label;     // +8 C string
    u32 path;      // +12 C string
    s32 location;  // +16
    u32 category;  // +20 a TrackerCategory of the tracker
    u32 kind;      // +24 C string
    s32 total;     // +28
    s32 count;     // +32
};
static_assert(sizeof(TrackedRecord) == 36);

// Record-map node: the key, the record, the next node.
struct TrackedRecordNode {
    u32 key;
    TrackedRecord record;
    u32 next;
};
static_assert(sizeof(TrackedRecordNode) == 44);

// The hash maps' words: buckets, bucket count, element count, load and growth factors, next
// resize, allocator.
struct TrackerMap {
    u32 buckets;
    u32 bucket_count;
    u32 count;
    float max_load;
    float growth;
    u32 next_resize;
    u32 allocator;
};
static_assert(sizeof(TrackerMap) == 28);

struct RecordTracker {
    TrackerCategory categories[4];  // +0, +40, +80, +120
    u32 word160;                    // 1
    u32 closed;                     // +164: the final report has run (registrations are refused)
    TrackerMap records;             // +168
    ListLink category_list;         // +196
    u32 unused204;
    TrackerMap second;  // +208 (12-byte nodes)
    u32 lock;           // +236 RecursiveLock holder
    u8 registered;      // +240
    u8 report_format;   // +241
};
static_assert(offsetof(RecordTracker, records) == 168 && offsetof(RecordTracker, category_list) == 196);
static_assert(offsetof(RecordTracker, second) == 208 && offsetof(RecordTracker, lock) == 236);
static_assert(offsetof(RecordTracker, report_format) == 241 && sizeof(RecordTracker) == 244);

// Report flags: one bit per record field.
namespace TrackerColumn {
enum : u32 {
    Count = 0x001,
    Category = 0x002,
    Kind = 0x004,
    Key = 0x008,
    Label = 0x010,
    Amount = 0x020,
    Path = 0x040,
    Location = 0x080,
    Total = 0x100,
    CountLast = 0x200,
};
}

// Holds the tracker's lock for a scope (the tracker is created on first use).
class TrackerLock {
public:
    explicit TrackerLock(u32 sp);
    ~TrackerLock();
    TrackerLock(const TrackerLock&) = delete;
    TrackerLock& operator=(const TrackerLock&) = delete;
    u32 tracker() const { return tracker_; }

private:
    u32 tracker_;
    u32 sp_;
};
