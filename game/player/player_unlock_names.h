// The unlockable entries the player's code asks the profile's unlock table for by name: taking an
// item of the unlocking kind, completing every weapon, and the model's top level. Shared with the
// stand-in pack's unlock definitions.
#pragma once

namespace playerunlocks {

inline constexpr char16_t kOnItem[] = u"unlock_item";
inline constexpr char16_t kAllWeapons[] = u"unlock_all_weapons";
inline constexpr char16_t kTopModel[] = u"unlock_model_top";

}  // namespace playerunlocks
