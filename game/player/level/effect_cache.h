// The process-wide cache of preloaded effect instances: effect definition files are built into a
// fixed number of scene instances at start-up, lent to effect entities by name and given back
// when those end. The files' names and layout are in effect_names.h.
#pragma once

#include "game/player/level/effect_names.h"
#include "guest.h"

namespace fxcache {

// Gives a borrowed instance back: clears the in-use flag of the first slot of the entry named
// `name` (a WString) that holds `instance`. False when the cache has no such entry or slot (the
// cache was cleared while the instance was out); the borrower's own reference is not touched.
bool give_back(u32 name, u32 instance);

}  // namespace fxcache
