// The sound table's reader of the sound bank, for the table's start-up and for tests.
#pragma once

#include <string>

#include "game/audio/sound/sound_manager.h"

namespace sound {

// Reads the sound bank file at `path` into the entries of `table` (made by its start-up).
void read_sound_bank(u32 table, const std::string& path, u32 sp);

}  // namespace sound
