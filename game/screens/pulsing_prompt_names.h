// The text key of the pulsing prompt that the loading screen shows once the level is in (and
// that a waiting splash panel shows): shared with the writer of the stand-in text table.
#pragma once

namespace pulsingprompt {
inline constexpr char16_t kTextKey[] = u"tap_to_start";
}  // namespace pulsingprompt
