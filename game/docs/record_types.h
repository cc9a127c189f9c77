// Guest layouts of the record packages: the package with its classes, layouts and instances, the
// containers they are kept in (hash maps keyed by a UTF-16 name, vectors, an ordered map), the
// handles and array views of the readers, and the struct binder's field bindings.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/core/types.h"
#include "game/system/text/wstring.h"
#include "guest.h"

// {begin, end, capacity end, allocator word}.
struct RecVector {
    u32 begin;
    u32 end;
    u32 cap;
    u32 alloc;
};
static_assert(sizeof(RecVector) == 16);

// A hash map keyed by a WString; buckets + 1 words, the last one the end marker.
struct RecHashMap {
    u32 hasher;  // never read
    u32 buckets;
    u32 bucket_count;
    u32 element_count;
    float max_load;
    float growth;
    u32 next_resize;
    u32 alloc;  // never read
};
static_assert(sizeof(RecHashMap) == 32);
static_assert(offsetof(RecHashMap, max_load) == 16);

constexpr u32 REC_BUCKET_END = 0xFFFFFFFFu;

// Seven-word node: name to a RecordClass pointer, or name to a 32-bit index.
struct RecWordNode {
    WString key;
    u32 value;
    u32 next;
};
static_assert(sizeof(RecWordNode) == 28);

// {offset, kind, type, flags}.
struct RecordFieldInfo {
    u32 offset;
    u32 kind;
    u32 type;
    u32 flags;
};
static_assert(sizeof(RecordFieldInfo) == 16);

// Ten-word node: name to a RecordFieldInfo.
struct RecFieldNode {
    WString key;
    RecordFieldInfo value;
    u32 next;
};
static_assert(sizeof(RecFieldNode) == 40);

// {node, bucket address}: the end position is {contents of the end word, its address}.
struct RecFound {
    u32 node;
    u32 bucket;
};
struct RecInserted {
    u32 node;
    u32 bucket;
    u8 inserted;
    u8 pad[3];
};
static_assert(sizeof(RecInserted) == 12);

// Red-black tree header and node links: right, left, parent, colour.
struct RecTreeLinks {
    u32 right;
    u32 left;
    u32 parent;
    u8 colour;
    u8 pad[3];
};
static_assert(sizeof(RecTreeLinks) == 16);

// Ordered map from a 32-bit key to a 32-bit value (also the shape of the ordered sets).
struct RecTree {
    u32 compare;
    RecTreeLinks header;
    u32 count;
};
static_assert(sizeof(RecTree) == 24);

struct RecTreeNode {
    RecTreeLinks links;
    u32 key;
    u32 value;
};
static_assert(sizeof(RecTreeNode) == 24);

// {offset, kind, type} of a class field.
struct RecordClassField {
    u32 offset;
    u32 kind;
    u32 type;
};
static_assert(sizeof(RecordClassField) == 12);

struct RecordClass {
    WString name;
    u32 fixed_size;
    u32 field_count;   // as read
    u32 descriptor;    // NativeClassDescriptor, 0 when none
    RecHashMap index;  // field name to entry index
    RecVector fields;  // RecordClassField entries
};
static_assert(offsetof(RecordClass, descriptor) == 28 && offsetof(RecordClass, index) == 32);
static_assert(offsetof(RecordClass, fields) == 64 && sizeof(RecordClass) == 80);

struct RecordLayout {
    RecHashMap fields;  // name to RecordFieldInfo
    u32 fixed_size;
    u32 record_class;
    u32 class_index;
};
static_assert(sizeof(RecordLayout) == 44);

// The memory stream of Part-6 layout: vtable, base, size, position.
struct RecMemoryStream {
    u32 vtable;
    u32 base;
    u32 size;
    u32 position;
};

// {vtable, stream}: the loaders' stream adapter.
struct RecStreamAdapter {
    u32 vtable;
    u32 stream;
};

struct RecordInstance {
    u32 data_offset;
    u32 data_size;
    u32 class_index;
    u32 package;
    u32 record_class;
    u32 layout;
    RecMemoryStream stream;
    RecStreamAdapter adapter;
    RecTree set;
    u32 word18;
    u32 vec_begin;
    u32 vec_end;
    u32 vec_cap;
    u32 vec_alloc;
    s32 priority;
    SharedPtr native;
    u32 word26;
    u8 resolved;
    u8 pad[3];
};
static_assert(offsetof(RecordInstance, record_class) == 16 && offsetof(RecordInstance, stream) == 24);
static_assert(offsetof(RecordInstance, adapter) == 40 && offsetof(RecordInstance, set) == 48);
static_assert(offsetof(RecordInstance, priority) == 92 && offsetof(RecordInstance, native) == 96);
static_assert(offsetof(RecordInstance, resolved) == 108 && sizeof(RecordInstance) == 112);

struct RecordPackage {
    s32 state;
    SharedPtr classes_chunk;
    u32 word3;
    SharedPtr instances_chunk;
    u32 word6;
    u32 data;  // the word before it holds the block's byte length
    RecVector classes;
    RecVector instances;
    RecVector layouts;
    RecHashMap class_names;
    RecHashMap roots;
    RecTree pending;
    u32 word42;
    RecTree natives;
    u32 word49;
    RecVector strings;  // byte strings, each a RecVector of the text and a zero byte
    u8 resolving;
    u8 pad[3];
    SharedPtr self;  // weak self-reference
    u32 word57;
};
static_assert(offsetof(RecordPackage, data) == 28 && offsetof(RecordPackage, classes) == 32);
static_assert(offsetof(RecordPackage, instances) == 48 && offsetof(RecordPackage, layouts) == 64);
static_assert(offsetof(RecordPackage, class_names) == 80 && offsetof(RecordPackage, roots) == 112);
static_assert(offsetof(RecordPackage, pending) == 144 && offsetof(RecordPackage, natives) == 172);
static_assert(offsetof(RecordPackage, strings) == 200 && offsetof(RecordPackage, resolving) == 216);
static_assert(offsetof(RecordPackage, self) == 220 && sizeof(RecordPackage) == 232);

// A control block that holds its object: the package's own.
struct RecOwningBlock {
    SharedControlBlock block;
    u32 object;
};
static_assert(sizeof(RecOwningBlock) == 20);

struct RecordHandle {
    u32 package;
    u32 ctrl;
    u32 word2;
    u32 instance;
};
static_assert(sizeof(RecordHandle) == 16);

struct RecordArrayView {
    u32 field;  // RecordFieldInfo, 0 when not found
    u32 count;
    u32 element_size;
    u32 offset;  // relative to the end of the instance's fixed part
    u32 data;    // loaded elements, 0 when not loaded
};
static_assert(sizeof(RecordArrayView) == 20);

// One bound native field of a struct binder.
struct FieldBinding {
    u32 wanted_type;
    u32 count;
    u32 doc_type;
    u32 doc_extra;
    u32 native_offset;
    u32 doc_offset;
};
static_assert(sizeof(FieldBinding) == 24);

struct FieldDescriptor {
    WString name;
    u32 wanted_type;
    u32 count;
    u32 native_offset;
    u32 enum_list;
};
static_assert(sizeof(FieldDescriptor) == 36);

struct StructBinder {
    RecVector bindings;
    u32 document;
    u32 struct_type;
};
static_assert(sizeof(StructBinder) == 24);

// Field kinds.
constexpr u32 FIELD_VALUE = 1, FIELD_VALUES = 3, FIELD_REFS = 4, FIELD_RECORDS = 102;
// Layout field flags.
constexpr u32 FIELD_ABSENT = 1, FIELD_OWN = 8;

// The key hash of the record maps (FNV-1 over the low byte of each unit up to the first zero).
u32 record_key_hash(const WString& key);
// Whether two keys have the same length and units.
bool record_key_equal(const WString& a, const WString& b);
// The class's name: its descriptor's when it has one, else its own.
u32 record_class_name(u32 record_class, u32 sp);
// Makes a hash map empty on the shared one-bucket array with the default factors.
void record_map_init(RecHashMap& map);
// Makes an ordered container empty.
void record_tree_init(RecTree& tree);
// The default Allocator, its aligned allocation with alignment 4, and its free.
u32 record_allocate(u32 size, u32 sp);
void record_free(u32 block, u32 size, u32 sp);

// The package's control block class (disposes of the package).
extern u32 vt_RecPackageBlock[];

// Byte size of a record value of type 1 to 17 (0 for any other type).
constexpr u32 RECORD_VALUE_SIZES[18] = {0, 1, 1, 2, 2, 4, 4, 8, 8, 1, 8, 4, 2, 4, 4, 4, 4, 4};
inline u32 record_value_size(u32 type) { return type < 18 ? RECORD_VALUE_SIZES[type] : 0; }
