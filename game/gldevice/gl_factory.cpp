// The display module's GL interface factory: makes the one GL object of a requested kind when the
// display's API level allows it.
#include "game/gldevice/gl_caching.h"
#include "game/gldevice/gl_device.h"
#include "game/gldevice/gl_tracker.h"
#include "game/shell/display_types.h"

namespace {

u32 object_size(u32 kind) {
    switch (kind) {
        case GL_KIND_NULL:
            return sizeof(GlDeviceParts);
        case GL_KIND_BACKEND:
            return sizeof(GlFunctionTableBackend);
        case GL_KIND_TRACKER:
            return sizeof(GlStateTracker);
        default:
            return sizeof(GlCachingDevice);
    }
}

bool level_allows(s32 level, u32 kind) {
    return kind == GL_KIND_NULL ? level == 1 : level == 4 || level == 5;
}

}  // namespace

// CreateGlInterface (display, kind) -> 1 when an object was made, else 0. A failed allocation is
// a failure too: nothing is recorded, so a later request may try again.
GUEST_FN(f_003c0134) {
    auto& d = ref<DisplayModule>(r0);
    const u32 kind = r1;
    if (d.gl) return ret(0);
    if (kind < GL_KIND_NULL || kind > GL_KIND_CACHING) return ret(0);
    if (!level_allows(d.api_level, kind)) return ret(0);
    const u32 allocator = d.allocator;
    const u32 object =
        lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, object_size(kind), 0, 0, StackArgs(sp, {4, 0}).sp));
    if (!object) return ret(0);
    switch (kind) {
        case GL_KIND_NULL:
            f_003caccc(object, 0, 0, 0, sp);
            break;
        case GL_KIND_BACKEND:
            f_003cc37c(object, 0, 0, 0, sp);
            break;
        case GL_KIND_TRACKER:
            f_003d9518(object, 0, 0, 0, sp);
            break;
        default:
            f_003dcad0(object, allocator, 0, 0, sp);
            break;
    }
    auto& after = ref<DisplayModule>(r0);
    after.gl = object;
    after.gl_kind = s32(kind);
    return ret(1);
}
GUEST_FN(f_003c012c) { return f_003c0134(r0 - DISPLAY_IFACE_OFFSET, r1, r2, r3, sp); }
