// The process-wide cache of preloaded effect instances: effect definition files are built into a
// fixed number of scene instances at start-up, lent to effect entities by name and given back
// when those end. The texts below are the layout of an effect definition file (a record package
// whose first root lists its effects under a key; the first of them is the effect built), shared
// with the writers of stand-in effect files.
#pragma once

#include "guest.h"

namespace fxcache {

// The key of the root's list of effects and the record type the first entry must have.
constexpr char16_t EFFECT_LIST_KEY[] = u"effects";
constexpr char16_t EFFECT_TYPE_NAME[] = u"Effect";

// The effects the start-up preloads and the effect entities of types 76 to 79 borrow.
constexpr char16_t EFFECT_IMPACT[] = u"effects/impact";
constexpr char16_t EFFECT_BLOOD[] = u"effects/blood";
constexpr char16_t EFFECT_EXPLOSION[] = u"effects/explosion";
constexpr char16_t EFFECT_MUZZLE[] = u"effects/muzzle";

// Gives a borrowed instance back: clears the in-use flag of the first slot of the entry named
// `name` (a WString) that holds `instance`. False when the cache has no such entry or slot (the
// cache was cleared while the instance was out); the borrower's own reference is not touched.
bool give_back(u32 name, u32 instance);

}  // namespace fxcache
