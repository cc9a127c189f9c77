// Small helpers of the profile store, the save slots and the unlock table: allocations, UTF-16
// texts, control blocks and shared pointers, and the typed reads and writes of document members
// under fixed keys (a read answers its default when the node, the member or the conversion is
// missing; a write keeps the member's type when it can hold the value, else replaces it).
#pragma once

#include <string>

#include "game/core/sync_types.h"
#include "game/docs/types.h"
#include "game/gamedata/profile_layout.h"
#include "game/system/text/wstring.h"
#include "guest.h"

namespace ps {

// ---- memory ----

u32 default_allocator(u32 sp);
// A block of the default allocator with alignment 4; 0 when it has none.
u32 alloc_object(u32 size, u32 sp);
void free_object(u32 block, u32 sp);
// The global operator new (flags 0) and delete.
u32 global_new(u32 size, u32 sp);
void global_delete(u32 block, u32 sp);

// ---- texts ----

// A new WString of a literal with a fresh ContainerAllocator.
void make_text(WString& s, const char16_t* literal, u32 sp);
// A copy of `src` (its allocator words too).
void copy_text(WString& dst, const WString& src, u32 sp);
void assign_text(WString& dst, const WString& src, u32 sp);
void free_text(WString& s, u32 sp);
u32 literal_units(const char16_t* literal);
bool same_text(const WString& a, const WString& b);
bool is_text(const WString& s, const char16_t* literal);
// A key formatted from a printf-style literal with one integer.
void format_text(WString& s, const char16_t* format, s32 value, u32 sp);
// UTF-8 of a text, for messages.
std::string narrow(const WString& s);

// A temporary WString of a literal, freed with the holder.
struct Key {
    WString s{};
    Key(const char16_t* literal, u32 sp);
    ~Key();
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    u32 addr() { return gaddr(&s); }
    u32 sp_;
};

// ---- control blocks and shared pointers ----

// The 16-byte block of a pointer that holds no object (use 1, weak 1).
u32 new_empty_block(u32 sp);
// A 20-byte block with the given table that owns `object` (use 1, weak 1, flag 0x80).
u32 new_owning_block(u32 vtable, u32 object, u32 sp);
// One more owner: use and weak counts + 1.
void share(SharedPtr& dst, const SharedPtr& src);
// Drops one owner: the last use disposes of the object through the block's slot 2 when the
// block disposes of it, else through `destroy` (when not null); the last weak reference runs the
// block's slot 0 (disposing blocks only) and frees the block.
void release(SharedPtr& p, void (*destroy)(u32 object, u32 sp), u32 sp);
// dst := src, releasing what dst held (the same pair changes nothing).
void assign_shared(SharedPtr& dst, const SharedPtr& src, void (*destroy)(u32 object, u32 sp), u32 sp);

// The tables of the blocks this family makes.
extern u32 vt_EmptyBlock[3];
extern u32 vt_DocumentBlock[3];
extern u32 vt_SlotBlock[3];
extern u32 vt_PlainOwningBlock[3];

// ---- documents ----

// A new DataDocument from the default allocator: empty, or read from a path (loaded or not).
u32 new_empty_document(u32 sp);
u32 new_document_from(u32 path, u32 sp);
void delete_document(u32 document, u32 sp);
// {document, a new DocumentControlBlock}.
SharedPtr own_document(u32 document, u32 sp);
DocCursor root_of(u32 document, u32 sp);
bool valid(const DocCursor& c);

// ---- members under a key (a literal or a WString) ----

bool has_member(const DocCursor& node, u32 key, u32 sp);
DocCursor child(const DocCursor& node, u32 key, u32 sp);
DocValueRef array_at(const DocCursor& node, u32 key, u32 sp);

// Reads: the default when the node, the member or its conversion is missing.
s32 read_int(const DocCursor& node, u32 key, s32 fallback, u32 sp);
bool read_bool(const DocCursor& node, u32 key, bool fallback, u32 sp);
float read_float(const DocCursor& node, u32 key, float fallback, u32 sp);
// The member's key text, or an empty text.
void read_text(WString& out, const DocCursor& node, u32 key, u32 sp);

// Writes with the member-type rules of their kind.
void write_int(const DocCursor& node, u32 key, s32 value, u32 sp);
void write_bool(const DocCursor& node, u32 key, u8 value, u32 sp);
void write_float(const DocCursor& node, u32 key, float value, u32 sp);
// True when the text was stored (the member can hold a key).
bool write_text(const DocCursor& node, u32 key, const WString& text, u32 sp);
void write_array_ref(const DocCursor& node, u32 key, const DocValueRef& value, u32 sp);
void write_node_ref(const DocCursor& node, u32 key, const DocCursor& value, u32 sp);

// The same with literal keys.
inline bool has_member(const DocCursor& node, const char16_t* key, u32 sp) {
    Key k(key, sp);
    return has_member(node, k.addr(), sp);
}
inline DocCursor child(const DocCursor& node, const char16_t* key, u32 sp) {
    Key k(key, sp);
    return child(node, k.addr(), sp);
}
inline DocValueRef array_at(const DocCursor& node, const char16_t* key, u32 sp) {
    Key k(key, sp);
    return array_at(node, k.addr(), sp);
}
inline s32 read_int(const DocCursor& node, const char16_t* key, s32 fallback, u32 sp) {
    Key k(key, sp);
    return read_int(node, k.addr(), fallback, sp);
}
inline bool read_bool(const DocCursor& node, const char16_t* key, bool fallback, u32 sp) {
    Key k(key, sp);
    return read_bool(node, k.addr(), fallback, sp);
}
inline float read_float(const DocCursor& node, const char16_t* key, float fallback, u32 sp) {
    Key k(key, sp);
    return read_float(node, k.addr(), fallback, sp);
}
inline void read_text(WString& out, const DocCursor& node, const char16_t* key, u32 sp) {
    Key k(key, sp);
    read_text(out, node, k.addr(), sp);
}
inline void write_int(const DocCursor& node, const char16_t* key, s32 value, u32 sp) {
    Key k(key, sp);
    write_int(node, k.addr(), value, sp);
}
inline void write_bool(const DocCursor& node, const char16_t* key, u8 value, u32 sp) {
    Key k(key, sp);
    write_bool(node, k.addr(), value, sp);
}
inline void write_float(const DocCursor& node, const char16_t* key, float value, u32 sp) {
    Key k(key, sp);
    write_float(node, k.addr(), value, sp);
}
inline bool write_text(const DocCursor& node, const char16_t* key, const WString& text, u32 sp) {
    Key k(key, sp);
    return write_text(node, k.addr(), text, sp);
}
inline void write_array_ref(const DocCursor& node, const char16_t* key, const DocValueRef& v, u32 sp) {
    Key k(key, sp);
    write_array_ref(node, k.addr(), v, sp);
}
inline void write_node_ref(const DocCursor& node, const char16_t* key, const DocCursor& v, u32 sp) {
    Key k(key, sp);
    write_node_ref(node, k.addr(), v, sp);
}

// The in-use mark of save slot `slot` in the store's profile := value (not saved).
void write_slot_mark(u32 store, s32 slot, u8 value, u32 sp);

// ---- arrays ----

u32 array_count(const DocValueRef& a, u32 sp);
// A new array of `count` elements of a type in the document.
DocValueRef new_array(u32 document, u32 type, u32 count, u32 sp);
// A new empty node of the document.
DocCursor new_node(u32 document, u32 sp);

}  // namespace ps

// The static profile store (built or not) and the announcer's holder, for tests.
u32 profile_store_addr();
u32 unlock_notifier_holder_addr();
