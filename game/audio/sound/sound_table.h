// The sound table's reader of the sound bank, for the table's start-up and for tests, and the
// load of an entry's samples that a play makes before it takes the sound lock.
#pragma once

#include <string>

#include "game/audio/sound/sound_manager.h"

namespace sound {

// Reads the sound bank file at `path` into the entries of `table` (made by its start-up).
void read_sound_bank(u32 table, const std::string& path, u32 sp);

// Reads the samples of `entry` into memory unless they are there: looked at under the sound lock,
// the files read without it, and added under it only when no other load of the entry ended
// meanwhile (what was read is given back then).
void load_unless_loaded(u32 entry, u32 sp);

}  // namespace sound
