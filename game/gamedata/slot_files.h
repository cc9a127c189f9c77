// What a save slot's own files say of it: whether its progress file holds a game a checkpoint
// stored (a slot in use, shown with its level and time and continued by play), the profile's
// in-use marks mended from them at every start, and a slot's files copied aside before a new game
// replaces the game they hold; when no copy can be made, the slot is kept as it is for the run.
#pragma once

#include "guest.h"

namespace slotfiles {

// Slot `index`'s progress file (or its backup, when the file is damaged) read by a slot of its
// own, so that the store's slot keeps its document: 1 when it holds a game a checkpoint stored,
// 0 when the file holds none, -1 when no whole progress file is there (or only a backup that holds
// none: it is one store behind).
s32 progress_in_use(u32 store, u32 index, u32 sp);
// The slot's document says whether a checkpoint stored its game (stored with its next progress).
void mark_checkpoint(u32 slot, bool stored, u32 sp);
// The slot's game is finished: completed, and at the campaign's end (no level to continue).
bool finished(u32 slot, u32 sp);
// A finished game played again holds its progress: until a checkpoint stores the new game
// (`mark_checkpoint` with true ends the hold) its progress is not written, so that the slot's
// progress file keeps the finished game and a level quit before the first checkpoint leaves the
// slot as it was.
void hold_progress(u32 slot, bool held, u32 sp);
bool progress_held(u32 slot, u32 sp);
// The profile's in-use mark of every slot whose progress file tells is set from it; when a mark
// changed, one line names the changes and the profile is stored. Answers whether one changed.
bool mend_marks(u32 store, u32 sp);
// The starts that store a new game over a slot, as their lines name them.
enum class Road { DirectStart, NewGame };
// Before a new game is stored over slot `index`: a slot whose files hold a game in use has both
// copied aside, named in one line. When a copy cannot be made the slot's files are held (not
// written for the rest of the run), one line names the slot and why, and the answer is false.
bool keep_before_new_game(u32 store, u32 index, Road road, u32 sp);

}  // namespace slotfiles
