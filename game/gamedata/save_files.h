// Reading and writing the player's save files (profile, progress, save slots) so that nothing
// saved is lost: a file that is there but fails its checks is reported and kept aside under a
// name no save uses, and its backup (the previous good file the document writer keeps) is read
// in its place; a failed write is reported with its path.
#pragma once

#include "guest.h"

namespace savefiles {

// A new DataDocument (default allocator) read from the save file at `path` (a WString), or from
// its backup when the file is damaged or missing; its first byte tells whether either loaded.
u32 load(u32 path, u32 sp);
// Writes the document to the save file at `path`; false, and one line with the path, when the
// file could not be written.
bool write(u32 document, u32 path, u32 sp);

}  // namespace savefiles
