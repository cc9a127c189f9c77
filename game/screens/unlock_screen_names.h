// The names the unlockables screen, its list and its rows bind in their layouts, the text keys
// they show and the page that holds them; shared with the writer of the stand-in layouts.
#pragma once

namespace screens::WidgetNames {

// The page with the screen, and the element of it the screen is built on (the page's move finds
// the screen by it).
inline constexpr char16_t kUnlocksPage[] = u"menu_unlocks";
inline constexpr char16_t kUnlockablesScreen[] = u"unlock_list";
// Under the screen's element: the list's element with its template row, the detail group with
// its text, and the screen's own element.
inline constexpr char16_t kUnlockablesList[] = u"unlock_rows";
inline constexpr char16_t kUnlockablesListName[] = u"unlock_entries";
inline constexpr char16_t kUnlockablesDetailGroup[] = u"unlock_detail";
inline constexpr char16_t kUnlockablesDetailText[] = u"unlock_detail_text";
inline constexpr char16_t kUnlockablesElement[] = u"unlock_frame";
inline constexpr char16_t kUnlockablesScene[] = u"ui/unlock_pictures.m3g";
inline constexpr char16_t kUnlockablesTagA[] = u"cjk";
inline constexpr char16_t kUnlockablesTagB[] = u"hangul";
// A row: the template it is cloned from, its name, and its four groups with what they hold.
inline constexpr char16_t kUnlockTemplateRow[] = u"unlock_row_template";
inline constexpr char16_t kUnlockRowName[] = u"unlock_row";
inline constexpr char16_t kUnlockGroupA[] = u"row_base";
inline constexpr char16_t kUnlockGroupB[] = u"row_plain";
inline constexpr char16_t kUnlockGroupC[] = u"row_open";
inline constexpr char16_t kUnlockGroupD[] = u"row_closed";
inline constexpr char16_t kUnlockBTitle[] = u"plain_title";
inline constexpr char16_t kUnlockBLocked[] = u"plain_locked";
inline constexpr char16_t kUnlockBUnlocked[] = u"plain_unlocked";
inline constexpr char16_t kUnlockCTitle[] = u"open_title";
inline constexpr char16_t kUnlockC1[] = u"open_mark";
inline constexpr char16_t kUnlockC2[] = u"open_glow";
inline constexpr char16_t kUnlockDTitle[] = u"closed_title";
inline constexpr char16_t kUnlockD1[] = u"closed_lock";
inline constexpr char16_t kUnlockD2[] = u"closed_mark";
// The title of a row whose entry waits for another; the detail picture's name around the entry's.
inline constexpr char16_t kUnlockLockedKey[] = u"MENU_UNLOCK_LOCKED";
inline constexpr char16_t kUnlockPicturePrefix[] = u"unlock_";
inline constexpr char16_t kUnlockPictureSuffix[] = u".png";
inline constexpr char16_t kUnlockNoEntry[] = u"";

}  // namespace screens::WidgetNames
