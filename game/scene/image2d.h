// Image2D services for the file reader: pixel imports that first check the source against the
// image's size, so that a short or malformed record is refused instead of read past its end.
#pragma once

#include "game/scene/scene_types.h"

namespace scene {

// Bytes the pixel import of the image reads from its source (0 when it imports nothing).
u32 image_source_length(u32 image);

// Imports `length` source bytes; false (nothing written) when they are fewer than the import reads.
bool image_import_checked(u32 image, u32 source, u32 length, bool adopt, u32 sp);

// Expands `length` palette index bytes; false (nothing written) when they do not cover the image or
// an index lies outside the palette.
bool image_expand_palette_checked(u32 image, u32 palette, u32 indexes, u32 length, u32 sp);

}  // namespace scene
