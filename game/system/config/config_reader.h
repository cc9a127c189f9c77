// Guest layouts of the configuration text reader: the reader, its section index nodes, the
// key-value pairs of a section, the reader's slots and the text encodings it reads.
#pragma once

#include <cstddef>

#include "game/system/containers/ordered_map.h"
#include "game/system/files/platform_file.h"
#include "game/system/text/string_types.h"
#include "guest.h"

// The reader: its path, its own file, the current stream and the section index's two maps.
struct ConfigTextReader {
    u32 vtable;
    u16 path[1024];
    PlatformFile file;
    u32 stream;    // current IoStream
    u32 encoding;  // TextEncodingId
    u8 writable;
    u8 keep_open;
    u8 locked;  // the section index is valid
    u8 pad;
    u32 retry_ms;
    OrderedMapWords index;  // lowered name -> stream offset of the header line
    OrderedMapWords names;  // lowered name -> name as written
};
static_assert(offsetof(ConfigTextReader, file) == 2052 && offsetof(ConfigTextReader, stream) == 2220);
static_assert(offsetof(ConfigTextReader, encoding) == 2224 && offsetof(ConfigTextReader, writable) == 2228);
static_assert(offsetof(ConfigTextReader, keep_open) == 2229 && offsetof(ConfigTextReader, locked) == 2230);
static_assert(offsetof(ConfigTextReader, retry_ms) == 2232 && offsetof(ConfigTextReader, index) == 2236);
static_assert(offsetof(ConfigTextReader, names) == 2268 && sizeof(ConfigTextReader) == 2300);

struct SectionIndexNode {
    u32 links[4];
    InlineWString key;
    u32 offset;
};
static_assert(offsetof(SectionIndexNode, offset) == 552 && sizeof(SectionIndexNode) == 556);

struct SectionNameNode {
    u32 links[4];
    InlineWString key;
    InlineWString name;
};
static_assert(offsetof(SectionNameNode, name) == 552 && sizeof(SectionNameNode) == 1088);

// {key, value} element of a section's pair list.
struct ConfigPair {
    InlineWString key;
    InlineWString value;
};
static_assert(sizeof(ConfigPair) == 1072);

// Vector of ConfigPairs.
struct PairVector {
    u32 begin;
    u32 end;
    u32 cap;
    AllocatorRef alloc;
};
static_assert(sizeof(PairVector) == 20);

// Reader slots.
constexpr u32 READER_SLOT_DETECT = 8;
constexpr u32 READER_SLOT_ENSURE_OPEN = 9;
constexpr u32 READER_SLOT_RESET = 10;
constexpr u32 READER_SLOT_GET = 11;
constexpr u32 READER_SLOT_GET_UTF8 = 12;
constexpr u32 READER_SLOT_SET = 15;
constexpr u32 READER_SLOT_SET_UTF8 = 16;
constexpr u32 READER_SLOT_PAIRS = 22;
constexpr u32 READER_SLOT_BUILD_INDEX = 25;
constexpr u32 READER_SLOT_LINE8 = 26;
constexpr u32 READER_SLOT_LINE16 = 27;
constexpr u32 READER_SLOT_LINE = 28;
constexpr u32 READER_SLOT_WRITE_TEXT = 29;
constexpr u32 READER_SLOT_GET_BUFFER = 30;

constexpr u32 ENCODING_UTF8 = 8;
constexpr u32 ENCODING_UTF16LE = 1200;
constexpr u32 ENCODING_UTF16BE = 1201;

extern u32 vt_ConfigTextReader[];
