// What makes file bytes a whole document file: the rule shared by the save-file reader and by
// the writer's choice of backup.
#pragma once

#include <cstddef>
#include <vector>

#include "guest.h"

// The version word every document file is written with.
constexpr u32 DOC_FILE_VERSION = 2;

// Whether file bytes hold a whole document as the writer makes it: the magic, the version the
// writer writes, then chunks that each end within the file, all seven of them, and a document
// that loads from them (every chunk hash holds, the node table is there). The document loader
// itself accepts more (any version, a file cut after any chunk from the node table on); a save
// file is always written whole, so a file this refuses is damaged.
bool doc_is_whole_file(const std::vector<u8>& bytes, u32 sp);
