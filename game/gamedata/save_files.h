// Reading and writing the player's save files (profile, progress, save slots) so that nothing
// saved is lost: a file that is there but is not a whole save file (the document files' own rule,
// which the writer also asks before it keeps a file as the backup) is reported and kept aside
// under a name no save uses, and its backup (the previous whole file the document writer keeps)
// is read in its place; so is a file that cannot be read (a pipe, a directory or a link loop in
// its place is refused without waiting), with a line naming it; a failed write is reported with
// its path.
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
