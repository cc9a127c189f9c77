// Guest layouts of the XML reader and its document tree: the node classes, the attribute list,
// the input-source records, the reader object with its string arena and entity table, the prefix
// bindings, the event and error codes, and the limits that keep hostile input bounded.
#pragma once

#include <cstddef>

#include "game/core/kernel_types.h"
#include "game/system/containers/vectors.h"
#include "game/system/text/string_types.h"
#include "guest.h"

// ---- the document tree ----

constexpr s32 XML_DOCUMENT = 1, XML_ELEMENT = 2, XML_COMMENT = 4, XML_TEXT = 5, XML_PI = 6,
              XML_ENTITY_REF = 8, XML_DOCTYPE = 9;

struct XmlChildLink {
    u32 next;
    u32 prev;
    u32 child;
};
static_assert(sizeof(XmlChildLink) == 12);

struct XmlNode {
    u32 vtable;
    s32 kind;
    AllocByteString name;  // its allocator is the node's allocator
    u32 parent;
    u32 first;  // the child list's sentinel is {first, last}
    u32 last;
    AllocatorRef links;
};
static_assert(offsetof(XmlNode, name) == 8 && offsetof(XmlNode, parent) == 28);
static_assert(offsetof(XmlNode, first) == 32 && offsetof(XmlNode, links) == 40 && sizeof(XmlNode) == 48);

struct XmlElement {
    XmlNode node;
    u32 attributes;  // XmlAttributeList, or 0
};
static_assert(sizeof(XmlElement) == 52);

struct XmlText {
    XmlNode node;
    u8 flag48;
    u8 flag49;
    u8 unused[2];
};
static_assert(sizeof(XmlText) == 52);

struct XmlProcessingInstruction {
    XmlNode node;
    AllocByteString data;
};
static_assert(offsetof(XmlProcessingInstruction, data) == 48 && sizeof(XmlProcessingInstruction) == 68);

struct XmlDeclaration {
    XmlNode node;
    AllocByteString strings[3];
};
static_assert(sizeof(XmlDeclaration) == 108);

struct XmlAttributeList {
    u32 first;
    u32 last;
    AllocatorRef alloc;
};
static_assert(sizeof(XmlAttributeList) == 16);

struct XmlAttribute {
    u32 next;
    u32 prev;
    AllocByteString name;
    AllocByteString value;
};
static_assert(offsetof(XmlAttribute, name) == 8 && offsetof(XmlAttribute, value) == 28);
static_assert(sizeof(XmlAttribute) == 48);

// Node slots.
constexpr u32 XML_NODE_DESTROY = 0, XML_NODE_DELETE = 1, XML_NODE_CLONE = 2, XML_NODE_TEXT = 3,
              XML_NODE_NAME = 4, XML_NODE_VALUE = 5, XML_NODE_CLEAR = 6, XML_NODE_ACCEPT = 7;
// Visitor slots.
constexpr u32 XML_VISIT_ENTER_DOCUMENT = 2, XML_VISIT_EXIT_DOCUMENT = 3, XML_VISIT_ENTER_ELEMENT = 4,
              XML_VISIT_EXIT_ELEMENT = 5, XML_VISIT_TEXT = 6, XML_VISIT_COMMENT = 7, XML_VISIT_PI = 8,
              XML_VISIT_DECLARATION = 9, XML_VISIT_ENTITY_REF = 10, XML_VISIT_MARKUP = 11;

struct XmlTextCollector {
    u32 vtable;
    u32 output;  // AllocByteString
};

// Vtables of the node classes (8 slots each) and of the two visitor classes (12 slots).
extern u32 vt_XmlNode[];
extern u32 vt_XmlDocument[];
extern u32 vt_XmlElement[];
extern u32 vt_XmlText[];
extern u32 vt_XmlComment[];
extern u32 vt_XmlProcessingInstruction[];
extern u32 vt_XmlDeclaration[];
extern u32 vt_XmlEntityReference[];
extern u32 vt_XmlMarkupDeclaration[];
extern u32 vt_XmlVisitor[];
extern u32 vt_XmlTextCollector[];

// The shared empty value of nodes that have none.
extern AllocByteString g_xml_empty_string;

// ---- input sources ----

constexpr u32 XML_ENCODING_DETECT = 0, XML_ENCODING_UTF8 = 1, XML_ENCODING_UTF16LE = 2,
              XML_ENCODING_UTF16BE = 3;
constexpr u32 XML_MAX_SOURCES = 16;

struct XmlInputSource {
    u32 stream;
    u32 encoding;
    u32 decoder;      // function address
    u32 decoder_adj;  // this-adjustment word of the member-function pointer
    u32 start;
    u32 end;
    u32 cap_end;
    u32 cursor;
    u8 owns_buffer;
    u8 unused[3];
    u32 next;
    u32 marker;
    s32 last_char;
    s32 char_line;
    s32 char_column;
    s32 line;
    s32 column;
    s32 offset;
};
static_assert(offsetof(XmlInputSource, owns_buffer) == 32 && offsetof(XmlInputSource, next) == 36);
static_assert(offsetof(XmlInputSource, last_char) == 44 && offsetof(XmlInputSource, offset) == 64);
static_assert(sizeof(XmlInputSource) == 68);

// ---- the reader ----

struct XmlStringArena {
    u32 allocator;
    u32 chunk;  // newest chunk: {previous chunk, data start, end of the allocation}, then the data
    u32 cap_end;
    u32 token;
    u32 cursor;
    u32 mark;  // {previous mark, saved token start, saved cursor}
    u32 chunk_size;
};
static_assert(sizeof(XmlStringArena) == 28);

struct XmlArenaChunk {
    u32 prev;
    u32 data;
    u32 end;
};
struct XmlArenaMark {
    u32 prev;
    u32 token;
    u32 cursor;
};

struct XmlEntityEntry {
    u32 name;
    u32 text;
    u32 next;
};
static_assert(sizeof(XmlEntityEntry) == 12);

struct XmlEntityTable {
    u32 buckets;
    u32 bucket_count;
    u32 count;
    HashPolicy policy;
    AllocatorRef alloc;
};
static_assert(sizeof(XmlEntityTable) == 32);

struct XmlReader {
    u32 allocator;
    u32 options;
    u32 error;
    s32 depth;
    u32 source_depth;
    u32 top;
    u32 position_source;
    u32 registry;
    u32 bindings;
    u32 default_binding;
    u32 tag_binding;
    u32 predefined[10];  // name and text of the five predefined entities
    u32 arena_bytes;     // bytes the arena's chunks hold now (bounded by XML_MAX_ARENA_BYTES)
    XmlEntityTable entities;
    u32 handler;
    u32 handler_word;
    s32 lookahead;
    u32 context;
    u32 event;
    u8 empty_element;
    u8 cdata;
    u8 declaration_flag;
    u8 unused143;
    u32 event_name;
    u32 event_text;
    u32 event_length;
    u32 pending_entity;
    XmlStringArena arena;
    WordVector tokens;
    u32 doctype_name;
    u32 system_literal;
    u32 public_literal;
    s32 line;
    s32 column;
    s32 offset;
};
static_assert(offsetof(XmlReader, depth) == 12 && offsetof(XmlReader, top) == 20);
static_assert(offsetof(XmlReader, registry) == 28 && offsetof(XmlReader, tag_binding) == 40);
static_assert(offsetof(XmlReader, predefined) == 44 && offsetof(XmlReader, arena_bytes) == 84);
static_assert(offsetof(XmlReader, entities) == 88 && offsetof(XmlReader, entities.policy) == 100);
static_assert(offsetof(XmlReader, entities.alloc) == 112 && offsetof(XmlReader, handler) == 120);
static_assert(offsetof(XmlReader, lookahead) == 128 && offsetof(XmlReader, event) == 136);
static_assert(offsetof(XmlReader, empty_element) == 140 && offsetof(XmlReader, event_name) == 144);
static_assert(offsetof(XmlReader, pending_entity) == 156 && offsetof(XmlReader, arena) == 160);
static_assert(offsetof(XmlReader, tokens) == 188 && offsetof(XmlReader, doctype_name) == 208);
static_assert(offsetof(XmlReader, line) == 220 && offsetof(XmlReader, offset) == 228);
static_assert(sizeof(XmlReader) == 232);

struct XmlPrefixBinding {
    u32 prefix;
    u32 uri;
    u32 registered;
    s32 depth;
    u32 next;
};
static_assert(sizeof(XmlPrefixBinding) == 20);

struct XmlPrefixRegistration {
    u8 owned;
    u8 unused[3];
    u32 uri;
    u32 prefix;
    u32 next;
};
static_assert(sizeof(XmlPrefixRegistration) == 16);

// Options.
constexpr u32 XML_REPORT_COMMENTS = 1, XML_REPORT_PIS = 2, XML_REPORT_DOCTYPE = 4, XML_REPORT_DECLARATION = 8,
              XML_REPORT_MARKUP = 16, XML_REPORT_ENTITY_REFS = 64;

// Events.
constexpr u32 XML_EV_NONE = 0, XML_EV_START = 2, XML_EV_END = 3, XML_EV_COMMENT = 4, XML_EV_TEXT = 5,
              XML_EV_PI = 6, XML_EV_DECLARATION = 7, XML_EV_ENTITY_REF = 8, XML_EV_DOCTYPE = 9;

// Lexer contexts.
constexpr u32 XML_CX_BETWEEN = 0, XML_CX_TEXT = 1, XML_CX_MARKUP = 2, XML_CX_CDATA = 3, XML_CX_PENDING = 4;

// Error words: the first one recorded stays until reset.
enum XmlError : u32 {
    XML_ERR_DECODER = 0x2A7C0001,           // a decoder answered below -4
    XML_ERR_DECODER_STATE = 0x2A7C0002,     // a decoder answered -2
    XML_ERR_SOURCE_MEMORY = 0x2A7C0003,     // an input source could not be allocated
    XML_ERR_TRUNCATED_CHAR = 0x2A7C0004,    // the input ends inside a character
    XML_ERR_INVALID_CHAR = 0x2A7C0005,      // an invalid byte sequence
    XML_ERR_ENCODING = 0x2A7C0006,          // unsupported encoding
    XML_ERR_TOO_MANY_SOURCES = 0x2A7C0007,  // more than 16 nested sources
    XML_ERR_CHARREF_SYNTAX = 0x2A7C0008,    // a character reference with a stray character
    XML_ERR_CHARREF_RANGE = 0x2A7C0009,     // no digits, too many, a value out of range, or 0
    XML_ERR_ENTITY_NAME = 0x2A7C000A,       // '&' not followed by a name
    XML_ERR_ENTITY_SEMICOLON = 0x2A7C000B,  // an entity name not followed by ';'
    XML_ERR_ENTITY_UNKNOWN = 0x2A7C000C,    // an entity nobody resolves
    XML_ERR_COMMENT_HYPHENS = 0x2A7C000D,   // "--" inside a comment
    XML_ERR_COMMENT_EOF = 0x2A7C000E,       // the input ends inside a comment
    XML_ERR_CDATA_EOF = 0x2A7C000F,         // the input ends inside a CDATA section
    XML_ERR_CDATA_OPEN = 0x2A7C0010,        // "<![" not followed by "CDATA["
    XML_ERR_TAG = 0x2A7C0011,               // a malformed tag
    XML_ERR_TAG_EOF = 0x2A7C0012,           // the input ends inside a tag
    XML_ERR_TAG_CHAR = 0x2A7C0013,          // an unexpected character inside a tag
    XML_ERR_PI = 0x2A7C0014,                // a malformed processing instruction
    XML_ERR_PI_EOF = 0x2A7C0015,            // the input ends inside a processing instruction
    XML_ERR_PSEUDO_ATTRIBUTE = 0x2A7C0016,  // an unreadable pseudo-attribute of the XML declaration
    XML_ERR_DECL = 0x2A7C0017,              // a malformed markup declaration
    XML_ERR_DECL_EOF = 0x2A7C0018,          // the input ends (or a NUL comes) inside a declaration
    XML_ERR_TOO_DEEP = 0x2A7C0019,          // elements (or declarations) nested beyond the limit
    XML_ERR_TOO_LARGE = 0x2A7C001A,         // a token, the arena or the token vector beyond its limit
    XML_ERR_MEMORY = 0x2A7C001B,            // an arena chunk, binding or vector could not be allocated
    XML_ERR_UNCLOSED = 0x2A7C001C,          // the input ends with elements still open
};

// Limits on what one body can make the reader do; each is far beyond any real response.
constexpr s32 XML_MAX_DEPTH = 1024;             // open elements
constexpr u32 XML_MAX_TOKEN_BYTES = 16u << 20;  // one name, value or text
constexpr u32 XML_MAX_ARENA_BYTES = 64u << 20;  // the arena's chunks during one event
constexpr u32 XML_MAX_TOKENS = 1u << 20;        // entries of the token vector (attributes x 2)
constexpr u32 XML_MAX_SUBSET_DEPTH = 8;         // declarations nested in document type subsets
// Entity expansion needs no limit of its own: replacement texts come only from the entity table,
// are appended as data (never parsed again) and count against the token limit.

// ---- operations shared by the reader's files ----

namespace xml {

inline XmlReader& reader(u32 r) { return ref<XmlReader>(r); }
void fail(u32 reader, u32 error);  // records the error unless one is recorded already
void advance(u32 reader, u32 sp);
// Arena: each answers false (with the error recorded) when the arena cannot grow.
bool room(u32 reader, u32 bytes, u32 sp);
bool put_byte(u32 reader, u32 byte, u32 sp);
bool put_char(u32 reader, u32 code_point, u32 sp);
bool put_bytes(u32 reader, u32 text, u32 n, u32 sp);
u32 finish(u32 reader, u32* length, u32 sp);  // 0 when the token could not be finished
void rewind(u32 reader, u32 sp);              // to just after the newest mark, or to the oldest chunk
void roll_back(u32 reader, u32 sp);
bool push_token(u32 reader, u32 token, u32 sp);
void clear_tokens(u32 reader);
u32 token_count(u32 reader);
u32 token_at(u32 reader, u32 i);
u32 read_name(u32 reader, u32 sp);
bool skip_blanks(u32 reader, u32 sp);
bool name_start(s32 c);
bool name_char(s32 c);
inline bool blank(s32 c) { return c == 9 || c == 10 || c == 13 || c == 32; }
u32 lookup_entity(u32 reader, u32 name, u32 sp);  // the replacement text, or 0
// Storage through the reader's allocator.
u32 allocate(u32 reader, u32 bytes, u32 sp);
void release(u32 reader, u32 block, u32 sp);
u32 copy_text(u32 reader, u32 text, u32 sp);  // a NUL-terminated copy, or 0
bool parse_declaration(u32 reader, u32 nesting, u32 sp);
void drop_bindings(u32 reader, u32 sp);
void free_binding(u32 reader, u32 binding, u32 sp);

// Strings of the tree: checked forms of the range assignment and append of the 8-bit string.
bool assign(AllocByteString& s, u32 text, u32 n, u32 sp);
bool append(AllocByteString& s, u32 text, u32 n, u32 sp);
void free_string(AllocByteString& s, u32 sp);

}  // namespace xml
