// The texts the choice overlay and the screen factory share with the writers of the stand-in
// layouts. A button of the overlay's layout tells the overlay of its click by a named event that
// carries the button's own name, so an option button and its event have one name, and the
// accept button is named after the close event.
#pragma once

namespace choice_names {
// The layout shown when the story is done, and the one shown before.
inline constexpr char16_t kLayoutStoryDone[] = u"choice_overlay_replay";
inline constexpr char16_t kLayout[] = u"choice_overlay";
inline constexpr char16_t kPromptKey[] = u"CHOICE_PROMPT";
inline constexpr char16_t kPromptBox[] = u"choice_box";
inline constexpr char16_t kPromptInner[] = u"choice_inner";
inline constexpr char16_t kPromptText[] = u"choice_prompt";
inline constexpr char16_t kOption0[] = u"choice_option_0";
inline constexpr char16_t kOption1[] = u"choice_option_1";
inline constexpr char16_t kOption2[] = u"choice_option_2";
inline constexpr char16_t kOption3[] = u"choice_option_3";
inline constexpr char16_t kPass[] = u"choice_pass";
inline constexpr char16_t kClose[] = u"choice_close";
inline constexpr char16_t kLockedA[] = u"choice_locked_a";
inline constexpr char16_t kLockedB[] = u"choice_locked_b";
}  // namespace choice_names
