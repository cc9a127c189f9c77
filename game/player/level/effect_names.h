// The names of the effect definition files and their layout (a record package whose first root
// lists its effects under a key; the first of them, of the record type below, is the effect
// built). Plain constants, shared by the effect cache and the stand-in pack's writer of effect
// files, so that host tools can include them without the guest toolkit.
#pragma once

namespace fxcache {

// The key of the root's list of effects and the record type the first entry must have.
inline constexpr char16_t EFFECT_LIST_KEY[] = u"effects";
inline constexpr char16_t EFFECT_TYPE_NAME[] = u"Effect";

// The folder of the effect files, under the data root the start-up mounts (a name outside the
// mounted roots is looked for in the save folder), and the effects the start-up preloads and the
// effect entities of types 76 to 79 borrow.
inline constexpr char16_t EFFECT_FOLDER[] = u"data/effects";
inline constexpr char16_t EFFECT_IMPACT[] = u"data/effects/impact";
inline constexpr char16_t EFFECT_BLOOD[] = u"data/effects/blood";
inline constexpr char16_t EFFECT_EXPLOSION[] = u"data/effects/explosion";
inline constexpr char16_t EFFECT_MUZZLE[] = u"data/effects/muzzle";

}  // namespace fxcache
