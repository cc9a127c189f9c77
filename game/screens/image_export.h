// The image export request: a copy of a shown texture's image that can be handed to the
// platform's image store, with the callback that runs after each export.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/system/text/wstring.h"

namespace screens {

struct ImageExportRequest {
    u32 image;    // counted Image2D, null until the copy is made
    s32 columns;  // image columns the export takes, -1 until set
    s32 rows;     // image rows the export takes, -1 until set
    WString name;
    CallbackHolder done;  // +32
};
static_assert(offsetof(ImageExportRequest, name) == 12 && offsetof(ImageExportRequest, done) == 32 &&
              sizeof(ImageExportRequest) == 48);

// The Java side of the export, shared with the Java emulation.
namespace ImageExportJava {
extern const char kClass[];
extern const char kMethod[];
extern const char kSignature[];
}  // namespace ImageExportJava

}  // namespace screens
