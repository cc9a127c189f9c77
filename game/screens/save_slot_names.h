// The names a save slot's panel looks for in its layout, the text keys it shows and its sounds:
// shared with the writer of the stand-in menu's slots page.
#pragma once

namespace saveslotnames {

// The panel's two groups, one per look (selected, not selected), each holding the same named
// elements: the empty-slot mark, the first level's title, and the title, difficulty, play time and
// level texts; the first group also the frame of the level picture.
inline constexpr char16_t kGroupOn[] = u"slot_group_on";
inline constexpr char16_t kGroupOff[] = u"slot_group_off";
inline constexpr char16_t kEmpty[] = u"slot_empty";
inline constexpr char16_t kSpecial[] = u"slot_special";
inline constexpr char16_t kTitle[] = u"slot_title";
inline constexpr char16_t kKind[] = u"slot_kind";
inline constexpr char16_t kTime[] = u"slot_time";
inline constexpr char16_t kLevel[] = u"slot_level";
inline constexpr char16_t kFrame[] = u"slot_picture";
inline constexpr char16_t kPressSound[] = u"slot_press";
inline constexpr char16_t kReleaseSound[] = u"slot_release";
inline constexpr char16_t kToggleSound[] = u"slot_toggle";

// The level text of a slot whose game is finished.
inline constexpr char16_t kFinishedKey[] = u"MENU_SLOT_FINISHED";

// The difficulty texts by the slot's stored mode 0 to 2.
inline constexpr const char16_t* kKindKeys[3] = {u"MENU_MODE_0", u"MENU_MODE_1", u"MENU_MODE_2"};

}  // namespace saveslotnames
