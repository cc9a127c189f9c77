// The 2D renderer of the UI benchmarks over a GL ES renderer whose GL entry points record
// nothing (the GL call log with logging off).
#pragma once

#include "game/core/heap.h"
#include "game/gldevice/gl_device.h"
#include "game/render/render3d_types.h"
#include "game/render/renderer2d_types.h"
#include "protos.h"

namespace render {
void construct_renderer(u32 self, u32 unit_count, u32 device, u32 sp);
}

namespace benchui {

struct Renderer2DTarget {
    GlFunctionTableBackend backend{};
    GlStateCache cache{};
    u32 gles = 0, r2d = 0, gles_word = 0;
    explicit Renderer2DTarget(u32 sp) {
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);
        f_003cc37c(gaddr(&backend), 0, 0, 0, sp);
        f_003756e0(gaddr(&cache), gaddr(&backend) + 8, 0, 0, sp);
        g_texture_release_list.device = gaddr(&cache);
        gles = scene::allocate_object(sizeof(GlesRenderer), sp);
        render::construct_renderer(gles, 2, gaddr(&cache), sp);
        scene::add_ref(gles, sp);
        gles_word = gles;
        r2d = scene::allocate_object(sizeof(Renderer2D), sp);
        f_003559c8(r2d, 0, 0, 0, sp);
    }
    void begin(u32 sp) { f_00356370(r2d, gaddr(&gles_word), 0, 0, sp); }
    void end(u32 sp) { f_00354ec8(r2d, 0, 0, 0, sp); }
};

}  // namespace benchui
