// Reading and writing the player's save files (profile, progress, save slots) so that nothing
// saved is lost: a file that is there but is not a whole save file (the document files' own rule,
// which the writer also asks before it keeps a file as the backup) is reported and kept aside
// under a name no save uses, and its backup (the previous whole file the document writer keeps)
// is read in its place; so is a file that cannot be read (a pipe, a directory or a link loop in
// its place is refused without waiting), with a line naming it. A file larger than any save file
// is damage too: it is not read, but renamed aside. A save that is about to replace such a file
// sets it aside first in the same way, and does not replace it when it cannot. A failed write is
// reported with its path. The temporary file of a store a run before could not finish is dealt
// with before a save file is first read or stored in a run: put in place when it is this
// program's own store of that file (by the record the store made of it, never by the files'
// times) and of the kind of save the file keeps, removed when it holds nothing else, else kept
// aside; so is what a start left of the copies it keeps aside of the file (finished when it is a
// whole copy of another game, removed when the file or its backup holds it); a link or a folder
// under the file's temporary or backup names is set aside without being followed; one line names
// each.
#pragma once

#include <string>

#include "guest.h"

namespace savefiles {

// Where a loaded save came from.
enum class Source { File, Backup, None };

// A new DataDocument (default allocator) read from the save file at `path` (a WString), or from
// its backup when the file is damaged or missing; its first byte tells whether either loaded,
// and `from` (when given) which one it was.
u32 load(u32 path, u32 sp, Source* from = nullptr);
// A copy set aside: its name (as host_name gives it), or no name and why none could be made.
struct Kept {
    std::string name, why;
};
// Copies the whole save file at `path` aside before a save replaces what it holds (to the first
// free name of its ".replaced" series, unless a copy with the same bytes is there; a damaged file
// by its backup's bytes); answers the copy, or no name and no reason when neither the file nor its
// backup is a whole save file.
Kept keep_replaced(u32 path, u32 sp);
// The save file at `path` is kept as it is for the rest of the run: its writes are refused (no
// copy of what it holds could be made), until it is released.
void hold(u32 path);
void release(u32 path);
// The name a line gives the save file at `path` (a WString): its path on the host, or the path
// itself when no mount serves it.
std::string host_name(u32 path, u32 sp);
// Writes the document to the save file at `path`; false, and a line with its host path and the
// system's reason (once per file and reason), when the file could not be written (the run's last
// line and status say so too); false without a word for a file the run holds, and for a damaged
// file in its place that could not be set aside (its line says why; the run's end names these
// too).
bool write(u32 document, u32 path, u32 sp);
// Names, once in the run, the save file at `path` and its backup when neither is there, with
// `what` that leaves (the slot that is marked in use without them); a file that is there but
// damaged or unreadable is named by the reader instead.
void report_missing(u32 path, const std::string& what, u32 sp);

}  // namespace savefiles
