// Helpers shared by the play state's full-screen overlays.
#pragma once

#include "game/core/sync_types.h"
#include "guest.h"

namespace overlay {

struct Size {
    s32 w, h;
};
// The display from the application's display object (0 x 0 without one).
Size display(u32 sp);
// The size of an ImageFrame slot; a missing image measures 0 x 0.
Size image_size(const SharedSlot& image);

}  // namespace overlay
