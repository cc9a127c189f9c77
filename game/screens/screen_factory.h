// The holder of the screen factory that makes the widgets of a screen's named elements.
#pragma once

#include "game/core/sync_types.h"

// A plain-data holder whose storage word 0 is the screen factory (result, layout, element): the
// screen calls its invoker with (result, storage, layout, element).
CallbackHolder screen_factory_holder();
