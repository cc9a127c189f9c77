// The keys of the player's record in the save document, shared by the writer and the reader.
// Once written to a save, a key never changes.
#pragma once

namespace player_keys {

inline constexpr char16_t kTransform[] = u"playerTransform";
inline constexpr char16_t kWeapons[] = u"weapons";
inline constexpr char16_t kWeaponAmmo[] = u"ammo";
inline constexpr char16_t kWeaponReady[] = u"ready";
inline constexpr char16_t kWeaponAltMode[] = u"altMode";
inline constexpr char16_t kWeaponCurrent[] = u"current";
inline constexpr char16_t kModelLevel[] = u"modelLevel";
inline constexpr char16_t kHealthLevel[] = u"healthLevel";
inline constexpr char16_t kSecondLevel[] = u"secondLevel";
inline constexpr char16_t kMoverFlag[] = u"moverFlag";
inline constexpr char16_t kAbilityFlag[] = u"abilityFlag";
inline constexpr char16_t kHealth[] = u"health";
inline constexpr char16_t kInventory[] = u"inventory";
inline constexpr char16_t kFlags[] = u"flags";

}  // namespace player_keys

namespace player_keys {

// Under the save slot's values: set while the saved position is not to be restored.
inline constexpr char16_t kPositionKept[] = u"positionKept";

}  // namespace player_keys
