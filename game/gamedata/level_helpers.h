// Helpers of the game-data units (level registry, level data, inventory): strings built from
// literals, member reads through document cursors with the read-with-default rule, shared
// pointers that own a record, and the growing lists of shared slots and cursors.
#pragma once

#include "game/core/sync_types.h"
#include "game/docs/types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

namespace gd {

// ---- memory ----

u32 default_allocator(u32 sp);
// A block of `size` bytes from the default allocator (aligned allocation, alignment 4); 0 when it
// runs out.
u32 allocate(u32 size, u32 sp);
// Frees a block of the global heap (default allocator blocks are global-heap blocks too).
void free_block(u32 block, u32 sp);

// ---- strings ----

// An empty string on the shared empty buffer with the default container allocator.
void empty_string(WString& s, u32 sp);
void make_string(WString& s, const char16_t* text, u32 sp);
// A new string holding [begin, end) with the allocator words of `alloc_from`.
void make_range(WString& s, u32 begin, u32 end, const WString& alloc_from, u32 sp);
void copy_string(WString& dst, const WString& src, u32 sp);
void free_string(WString& s, u32 sp);
// Assigns [begin, end) to an existing string in place.
void assign(WString& s, u32 begin, u32 end, u32 sp);
void assign(WString& s, const char16_t* text, u32 sp);
u32 length(const char16_t* text);
// Exact comparison: same length in units, same units.
bool equals(const WString& s, const char16_t* text);
bool equals(const WString& a, const WString& b);

// A key string over a literal for one read or write. It views the literal's own units (no
// buffer is made or freed), so it must only be read: document lookups copy what they keep.
class Key {
public:
    Key(const char16_t* text, u32 sp);
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    u32 addr() const { return gaddr(&s_); }

private:
    WString s_{};
};

// ---- document reads ----

// The value slot of the member of a key string under the cursor and its type pair; 0 when the
// cursor has no document or node, or the member or its slot is missing.
u32 member_slot(const DocCursor& c, u32 key, u32 pair[2], u32 sp);
// Numeric members read with the read-with-default rule, by key string or by literal.
s32 read_int(const DocCursor& c, u32 key, s32 fallback, u32 sp);
float read_float(const DocCursor& c, u32 key, float fallback, u32 sp);
bool read_bool(const DocCursor& c, u32 key, bool fallback, u32 sp);
s32 read_int(const DocCursor& c, const char16_t* key, s32 fallback, u32 sp);
float read_float(const DocCursor& c, const char16_t* key, float fallback, u32 sp);
bool read_bool(const DocCursor& c, const char16_t* key, bool fallback, u32 sp);
// A text member (a key id) as a new string; the empty string when it is missing.
void read_text(WString& out, const DocCursor& c, const char16_t* key, u32 sp);
// The node or inline structure a member holds (node -1 when there is none).
DocCursor child(const DocCursor& c, const char16_t* key, u32 sp);
// The array node a member refers to (node -1 when there is none).
DocValueRef child_array(const DocCursor& c, const char16_t* key, u32 sp);
u32 element_count(const DocValueRef& a, u32 sp);
DocCursor element(const DocValueRef& a, u32 index, u32 sp);
inline bool valid(const DocCursor& c) { return c.document != 0 && c.node != -1; }

// A text of a document for reading only: the text in place in the document's key table where it
// can be (no copy is made; the text lives as long as the table), else the text the regular read
// makes, freed with the holder.
class DocText {
public:
    // The name of a component: the name of its structure type.
    DocText(const DocCursor& c, u32 sp);
    // A text member (a key id); the empty string when it is missing (as read_text gives it).
    DocText(const DocCursor& c, const char16_t* key, u32 sp);
    ~DocText();
    DocText(const DocText&) = delete;
    DocText& operator=(const DocText&) = delete;
    const WString& text() const { return in_place_ ? ref<WString>(in_place_) : copy_; }
    u32 addr() const { return gaddr(&text()); }

private:
    u32 in_place_ = 0;
    WString copy_{};
    u32 sp_;
};

// ---- shared pointers and lists ----

// p := {obj, a new 20-byte control block of the table that holds and disposes of obj}.
void own(SharedPtr& p, u32 obj, u32 control_table, u32 sp);
// p := an empty pointer carrying a block (the previous pair is not released).
void make_empty(SharedPtr& p, u32 sp);
// Replaces `slot` by `p` (taking over p's ownership) and releases what it held.
void replace(SharedPtr& slot, const SharedPtr& p, u32 sp);

// Appends a copy of p (one more owner) to a list of 12-byte shared slots on the global heap; a
// full list doubles (one entry when empty).
void append_slot(ObjectVector& v, const SharedPtr& p, u32 sp);
// Releases every entry and empties the list (its storage stays).
void release_slots(ObjectVector& v, u32 sp);
// Frees the storage of an emptied list.
void free_list(ObjectVector& v, u32 sp);
inline u32 slot_count(const ObjectVector& v) { return (v.end - v.begin) / sizeof(SharedSlot); }
inline u32 slot_object(const ObjectVector& v, u32 i) { return ref<SharedSlot>(v.begin + i * 12).ptr.obj; }
// Reserves room for exactly `n` entries of `size` bytes (no change when there is room already).
void reserve(ObjectVector& v, u32 n, u32 size, u32 sp);

// Dispose of the object a 20-byte control block holds (at +16): destroy(object) unless the word is
// null, the object's storage freed, the word cleared; answers the block.
u64 dispose_held(u32 block, void (*destroy)(u32 object, u32 sp), u32 sp);

// The control-block table of a record kind that no translated function disposes of: do-nothing
// destructor, deleting destructor, and the host dispose handler (made once per loaded library).
u32 control_table(u32 (&table)[3], const char* name, fn_t dispose);

}  // namespace gd
