// The screen layer's default UI font as host code reaches it.
#pragma once

#include "guest.h"

// The FontHandle object of the default UI font (created on first use; 0 when it could not be
// made).
u32 default_ui_font(u32 sp);
