// Guest layouts of the chunk file reader: the nodes of a chunk tree and the reader context that
// a parse runs over.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/system/text/wstring.h"

// The kind of a chunk, decided by its id.
constexpr s32 CHUNK_GROUP = 0;
constexpr s32 CHUNK_LIST = 1;
constexpr s32 CHUNK_COLLECTION = 2;
constexpr s32 CHUNK_PROPERTIES = 3;
constexpr s32 CHUNK_FILLER = 4;
constexpr s32 CHUNK_DATA = 5;

// Header lengths: id and size, or id, type and size for a property group.
constexpr u32 CHUNK_HEADER = 8;
constexpr u32 CHUNK_PROPERTIES_HEADER = 12;

// Children of a group: shared references in file order, storage through a ContainerAllocator.
struct ChunkChildren {
    u32 begin;  // SharedPtr elements
    u32 end;
    u32 cap;
    u32 alloc[2];
};
static_assert(sizeof(ChunkChildren) == 20);

struct ChunkNode {
    WString name;  // the id (a property group: its type) as text
    u32 data;      // payload of a data chunk, else 0; the word before it holds the length
    u32 size;      // the size field read from the file
    u32 parent;    // enclosing group (not counted); 0 at the top
    s32 kind;
    ChunkChildren children;
};
static_assert(offsetof(ChunkNode, data) == 20 && offsetof(ChunkNode, parent) == 28);
static_assert(offsetof(ChunkNode, kind) == 32 && offsetof(ChunkNode, children) == 36);
static_assert(sizeof(ChunkNode) == 56);

// The context a parse reads through: slots 2 to 5 of its table forward size, read, tell and
// seek to the stream. `room` is how many bytes the chunk being parsed may occupy (header
// included; CHUNK_ROOM_UNKNOWN when the stream cannot tell), `depth` how deep in groups it lies.
struct ChunkReaderContext {
    u32 vtable;
    u32 stream;
    u32 room;
    u32 depth;
};
static_assert(sizeof(ChunkReaderContext) == 16);

constexpr u32 CHUNK_ROOM_UNKNOWN = 0xFFFFFFFFu;
