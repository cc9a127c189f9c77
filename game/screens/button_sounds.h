// The sounds every pressable button plays unless its screen gives it others: on the press, on the
// release, and on the release that switches a toggle. Shared with the writer of the stand-in
// sound bank.
#pragma once

namespace screens::WidgetNames {
inline constexpr char16_t kPressSound[] = u"button_press";
inline constexpr char16_t kReleaseSound[] = u"button_release";
inline constexpr char16_t kToggleReleaseSound[] = u"button_toggle_off";
}  // namespace screens::WidgetNames
