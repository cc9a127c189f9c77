// Guest layout of the OpenType layout data a scaler face keeps (the sfnt directory, 'head', the
// glyph definition table and the glyph substitution table with its lookups), read straight from
// the face's font file. Arrays live in the record's arena as counted arrays: a 32-bit element
// count, then the elements; records hold the address of the first element.
#pragma once

#include <cstddef>

#include "game/core/types.h"
#include "guest.h"

namespace textengine {

struct TableRecord {
    u32 tag, checksum, offset, length;
};

struct CoverageRecord {
    u16 format, count;
    u32 data;  // format 1: glyphs; format 2: ranges {start, end, start index}
};
static_assert(sizeof(CoverageRecord) == 8);

struct ClassDefRecord {
    u16 format, pad;
    u16 first;  // format 1: start glyph; format 2: range count
    u16 count;  // format 1: glyph count
    u32 data;   // format 1: class values; format 2: ranges {start, end, class}
};
static_assert(sizeof(ClassDefRecord) == 12);

struct AttachPointRecord {
    u16 count, pad;
    u32 points;
};

struct GdefRecord {
    u32 version;                    // 160
    u16 classDefOffset;             // 164
    u16 attachOffset;               // 166
    u16 ligCaretOffset;             // 168
    u16 markClassOffset;            // 170
    ClassDefRecord glyphClasses;    // 172
    u32 attachCoverageOffset;       // 184
    CoverageRecord attachCoverage;  // 188
    u32 attachCount;                // 196
    u32 attachPoints;               // 200: AttachPointRecords
    u32 ligCaret[4];                // 204
    ClassDefRecord markClasses;     // 220
};
static_assert(sizeof(GdefRecord) == 72 && offsetof(GdefRecord, markClasses) == 60);

struct ListRecord {
    u16 offset, count;
    u32 records;
};

struct GsubRecord {
    u32 version;        // 232
    u16 scriptOffset;   // 236
    u16 featureOffset;  // 238
    u16 lookupOffset;   // 240
    u16 pad;
    ListRecord scripts;   // 244
    ListRecord features;  // 252
    u16 lookupPad;        // 260
    u16 lookupCount;      // 262
    u32 lookups;          // 264: LookupRecords
};
static_assert(sizeof(GsubRecord) == 36);

struct LangSysRecord {
    u32 tag;
    u16 offset, pad;
    u16 lookupOrder, required;
    u32 featureCount;
    u32 features;
};
static_assert(sizeof(LangSysRecord) == 20);

struct ScriptRecord {
    u32 tag;
    u16 offset, defaultOffset;
    u16 lookupOrder, required;
    u32 featureCount;
    u32 features;
    u32 langSysCount;
    u32 langSys;
};
static_assert(sizeof(ScriptRecord) == 28);

struct FeatureRecord {
    u32 tag;
    u16 offset, params;
    u32 lookupCount;
    u32 lookups;
};
static_assert(sizeof(FeatureRecord) == 16);

struct LookupRecord {
    u16 offset, type, flag, subtableCount;
    u32 subtableOffsets;
    u32 subtables;  // SubtableRecords
};
static_assert(sizeof(LookupRecord) == 16);

struct SubtableRecord {
    u16 format, coverageOffset;
    CoverageRecord coverage;
    u8 body[44];  // 12: by lookup type and format
};
static_assert(sizeof(SubtableRecord) == 56);

// {offset, count, records} of sequences, ligature sets and class sets.
struct OffsetCountRecord {
    u16 offset, count;
    u32 records;
};
struct LigatureRecord {
    u16 offset, glyph, componentCount, pad;
    u32 components;
};
static_assert(sizeof(LigatureRecord) == 12);
struct ClassRuleRecord {
    u16 offset, glyphCount;
    u32 classes;
    u32 substCount;
    u32 substs;
};
static_assert(sizeof(ClassRuleRecord) == 16);
struct ChainRuleRecord {
    u16 offset, backtrackCount;
    u32 backtrack;
    u32 inputCount;
    u32 input;
    u32 lookaheadCount;
    u32 lookahead;
    u32 substCount;
    u32 substs;
};
static_assert(sizeof(ChainRuleRecord) == 32);

struct LayoutTables {
    u8 header[12];          // version at 0, table count at 4
    TableRecord tables[5];  // 12: head, (1), GDEF, (3), GSUB
    u32 word92;
    u8 head[64];      // 96
    GdefRecord gdef;  // 160
    GsubRecord gsub;  // 232
    u32 damaged;      // 268: a count or offset left the file, or memory ran out
    u32 fileSize;     // 272
    u32 arenaBytes;   // 276
    u32 reserved[5];  // 280
    u32 zero300;      // 300
    u8 loaded;        // 304
    u8 pad[3];
    u32 stream;        // 308
    ChunkArena arena;  // 312
    u32 allocator;     // 348
    u32 zero352;       // 352
};
static_assert(offsetof(LayoutTables, head) == 96 && offsetof(LayoutTables, gdef) == 160);
static_assert(offsetof(LayoutTables, gsub) == 232 && offsetof(LayoutTables, loaded) == 304);
static_assert(offsetof(LayoutTables, arena) == 312 && offsetof(LayoutTables, allocator) == 348);
static_assert(sizeof(LayoutTables) == 356);

namespace layout {
constexpr u32 HEAD = 0, GDEF = 2, GSUB = 4;
// The table tags kept in the five records, and the magic of 'head'.
inline constexpr u32 WANTED_TAGS[5] = {0x68656164u /*head*/, 0x47504F53u /*GPOS*/, 0x47444546u /*GDEF*/,
                                       0x6B65726Eu /*kern*/, 0x47535542u /*GSUB*/};
constexpr u32 HEAD_MAGIC = 0x5F0F3CF5u;
constexpr u32 ARENA_CHUNK = 512;
// The most arena memory one face's tables may take.
constexpr u32 ARENA_LIMIT = 16u << 20;
}  // namespace layout

}  // namespace textengine
