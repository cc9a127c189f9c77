// The list model of the store pages: the entries of the last delivered list, counted, named by
// index and named for a success message. Its table's operations are ours (host operations); the
// slots it leaves open answer 0.
#include "game/net/request_record.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

namespace {

StoreRequestSource& source_at(u32 a) { return ref<StoreRequestSource>(a); }

u32 count_of(u32 source) {
    const auto& v = source_at(source).entries;
    return (v.end - v.begin) / sizeof(StoreEntry);
}
// The entry at a signed index, or 0.
u32 entry_at(u32 source, u32 index) {
    if (s32(index) < 0 || index >= count_of(source)) return 0;
    return source_at(source).entries.begin + index * sizeof(StoreEntry);
}

void release_storage(u32 source, u32 sp) {
    auto& v = source_at(source).entries;
    store_entries_clear(source + offsetof(StoreRequestSource, entries), sp);
    if (v.begin) f_0027e660(v.begin, 0, 0, 0, sp);
    v.begin = v.end = v.cap = 0;
}

// Destructor (source): destroys the entries and frees their storage.
uint64_t destroy(u32 source, u32, u32, u32, u32 sp) {
    release_storage(source, sp);
    return ret(source);
}
// Deleting destructor (source).
uint64_t destroy_delete(u32 source, u32, u32, u32, u32 sp) {
    release_storage(source, sp);
    f_0027e660(source, 0, 0, 0, sp);
    return ret(source);
}
// Count (source) -> number of entries.
uint64_t count(u32 source, u32, u32, u32, u32) { return ret(count_of(source)); }
// Entry text (source, index) -> the entry's name, or 0 without such an entry.
uint64_t entry_text(u32 source, u32 index, u32, u32, u32) {
    const u32 e = entry_at(source, index);
    return ret(e ? e + offsetof(StoreEntry, name) : 0);
}
// Result text (out WString, source, index): the entry's name; empty without such an entry.
uint64_t result_text(u32 out, u32 source, u32 index, u32, u32 sp) {
    f_00348210(out + offsetof(WString, alloc), 0, 0, 0, sp);
    const u32 e = entry_at(source, index);
    const WString* name = e ? &ref<StoreEntry>(e).name : nullptr;
    f_0003dbb0(out, name ? name->begin : 0, name ? name->end : 0, 0, sp);
    return ret(out);
}

// The item list's further texts (out WString, source, index): the list model has none of its own.
uint64_t no_text(u32 out, u32, u32, u32, u32 sp) {
    f_00348210(out + offsetof(WString, alloc), 0, 0, 0, sp);
    f_0003dbb0(out, 0, 0, 0, sp);
    return ret(out);
}

}  // namespace

u32 store_request_source_table() {
    static u32 table[STORE_SOURCE_SLOTS];
    keep_stub(table[0], "store_source_destroy", destroy);
    keep_stub(table[1], "store_source_delete", destroy_delete);
    keep_stub(table[STORE_SOURCE_SLOT_COUNT], "store_source_count", count);
    for (u32 slot : {3u, 4u, 5u}) table[slot] = guest_addr_of(f_0026d178);
    keep_stub(table[STORE_SOURCE_SLOT_ENTRY_TEXT], "store_source_entry_text", entry_text);
    keep_stub(table[STORE_SOURCE_SLOT_RESULT_TEXT], "store_source_result_text", result_text);
    for (u32 slot = STORE_SOURCE_SLOT_RESULT_TEXT + 1; slot < STORE_SOURCE_SLOTS; slot++)
        keep_stub(table[slot], "store_source_no_text", no_text);
    return gaddr(table);
}

// Constructor (source): the table and an empty entry vector.
GUEST_FN(f_00047508) {
    auto& s = source_at(r0);
    s.vtable = store_request_source_table();
    s.entries.begin = s.entries.end = s.entries.cap = 0;
    return ret(r0);
}

// Empties the entries (source); their storage stays for the next list.
GUEST_FN(f_00047628) {
    store_entries_clear(r0 + offsetof(StoreRequestSource, entries), sp);
    return ret(r0);
}

// Assigns a vector of entries (source, vector): the source's entries become copies of its entries.
GUEST_FN(f_00048344) {
    store_entries_assign(r0 + offsetof(StoreRequestSource, entries), r1, sp);
    return ret(r0);
}
