// Growth storage of a document's record pools, shared by the loader and the building operations.
#pragma once

#include "game/docs/types.h"

// Sets a pool's growth part to `bytes` bytes (new storage starts zeroed); false when storage ran out.
bool doc_resize_growth(DocPool& p, u32 bytes, u32 sp);
// Appends n records of `size` bytes filled with 0xCD; the index of the first, -1 when they do not fit.
s32 doc_append_records(DocPool& p, u32 size, u32 n, u32 sp);

// Node-table words hold heap offsets below 2^29.
constexpr u32 DOC_HEAP_LIMIT = 1u << 29;

// Documents are told apart by a serial number given at construction, so that a document placed
// where a destroyed one lived is never taken for it. 0 for storage that is no constructed document.
void doc_register(u32 document);
void doc_unregister(u32 document);
u32 doc_serial(u32 document);
