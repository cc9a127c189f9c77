// Guest layouts of the online request record (the process-wide status of list and item requests
// and the list of store entries they deliver) and of the list model the store pages show those
// entries through.
#pragma once

#include <cstddef>

#include "game/system/text/wstring.h"
#include "guest.h"

// States of the request record.
constexpr s32 REQUEST_IDLE = 0;
constexpr s32 REQUEST_FAILED = 1;
constexpr s32 REQUEST_COMPLETED = 2;
constexpr s32 REQUEST_BUSY = 3;  // and above

// Error code of a request that found no online service to take it.
constexpr s32 REQUEST_ERROR_NO_SERVICE = -1;

// One store entry of a delivered list. The list pages read the name and the item id; the other
// texts and words are the service's.
struct StoreEntry {
    WString name;
    s32 itemId;
    WString text24;
    u32 words44[3];
    WString text56;
    u32 word76;
    WString text80;
    WString text100;
    u32 words120[2];
};
static_assert(offsetof(StoreEntry, itemId) == 20 && offsetof(StoreEntry, text56) == 56);
static_assert(offsetof(StoreEntry, text80) == 80 && offsetof(StoreEntry, text100) == 100);
static_assert(sizeof(StoreEntry) == 128);

// A vector of StoreEntry: {begin, end, capacity end, allocator word}.
struct StoreEntryVector {
    u32 begin;
    u32 end;
    u32 cap;
    u32 alloc;
};
static_assert(sizeof(StoreEntryVector) == 16);

struct RequestRecord {
    u32 header;
    s32 state;
    s32 errorCode;
    u8 listChanged;  // set when a delivered list replaced the entries
    u8 pad[3];
    StoreEntryVector entries;
    u32 lock;       // held while the entries are read or changed
    u32 delivered;  // non-zero when a completed request delivered an item
};
static_assert(offsetof(RequestRecord, entries) == 16 && offsetof(RequestRecord, lock) == 32);
static_assert(sizeof(RequestRecord) == 40);

// The list model: its table and the entries it shows.
struct StoreRequestSource {
    u32 vtable;
    StoreEntryVector entries;
};
static_assert(sizeof(StoreRequestSource) == 20);

// Slots of the list model's table.
constexpr u32 STORE_SOURCE_SLOT_COUNT = 2;       // () -> number of entries
constexpr u32 STORE_SOURCE_SLOT_ENTRY_TEXT = 6;  // (index) -> the entry's name, or 0
constexpr u32 STORE_SOURCE_SLOT_RESULT_TEXT =
    7;  // (out WString in r0, source in r1, index): the name a success message shows
// Slots 8 to 12 (description, second and third text, kind, detail name) answer empty texts.
constexpr u32 STORE_SOURCE_SLOTS = 13;

// The list model's table (host operations, made for the loaded library).
u32 store_request_source_table();

// Entry vectors: destroys every entry (its five texts) and leaves the vector empty with its
// storage kept; replaces `dst`'s entries by copies of `src`'s.
void store_entries_clear(u32 vector, u32 sp);
void store_entries_assign(u32 dst, u32 src, u32 sp);
