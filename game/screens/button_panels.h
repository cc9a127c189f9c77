// The button panels' tables and the element names they look up below their bound element (shared
// with the writers of the stand-in layouts).
#pragma once

#include "game/core/kernel_types.h"

namespace screens::WidgetNames {
extern const char16_t* const kButtonPanel2Names[2];
extern const char16_t* const kButtonPanel4Names[4];
extern const char16_t* const kButtonPanel8Names[6];
extern const char16_t* const kButtonPanel11Names[8];
extern const char16_t* const kTwoGroupToggleNames[6];  // group A, group B, A's two items, B's two
extern const char16_t* const kTweenTextPanelNames[3];  // two looks and the text
extern const char16_t* const kTweenPanel4Names[4];
extern const char16_t* const kTweenPanel6Names[6];
extern const char16_t* const kTweenPanel9Names[9];
extern const char16_t* const kOwnedButtonNames[2];
extern const char16_t* const kChoiceButtonANames[2];
extern const char16_t* const kChoiceButtonBNames[2];
extern const char16_t* const kPairButtonANames[2];
extern const char16_t* const kPairButtonBNames[2];
}  // namespace screens::WidgetNames

namespace screens {
extern u32 vt_ButtonPanel4[];
extern u32 vt_ButtonPanel8[];
extern u32 vt_TwoGroupToggle[];

// The scale that a ButtonPanel11 gives its bound element on both axes.
constexpr float kButtonPanel11Scale = 1.0f;
}  // namespace screens
