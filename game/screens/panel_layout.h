// The two-button panel (156 bytes) and the panels built on it: the button pair and the choice
// panel, whose own fields start after the base's callback holder.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "guest.h"

struct TwoButtonPanel {
    u32 words[35];          // +0 screen widget base
    CallbackHolder action;  // +140 manager word 0 = empty
};
static_assert(offsetof(TwoButtonPanel, action) == 140 && sizeof(TwoButtonPanel) == 156);

constexpr u32 BUTTON_PAIR_PANEL_SIZE = 168;
constexpr u32 CHOICE_PANEL_SIZE = 204;
constexpr u32 CHOICE_PANEL_HOLDER = 188;
static_assert(CHOICE_PANEL_HOLDER >= sizeof(TwoButtonPanel) && CHOICE_PANEL_HOLDER + 16 == CHOICE_PANEL_SIZE);

// The names of the host's panels, in the order it builds them.
namespace screens::WidgetNames {
extern const char16_t* const kHostPairPanels[4];
extern const char16_t* const kHostChoicePanels[5];
extern const char16_t kOptionAutoAim[];  // bound when a layout has it; the host builds no such panel
}  // namespace screens::WidgetNames

namespace screens {
// The callable kind of the host's change callbacks: {handler, adjustment, host}, value passed on.
extern u32 vt_PanelHostChange[];
}  // namespace screens
