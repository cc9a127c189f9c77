// The render object the game application's factory entry makes. The framework application asks
// it for the current view record (the display-sized screen transform the process-wide holder
// keeps, re-read on every request so that a view refresh is seen at once) and for the drawing
// object: the GL ES renderer of the display's device, made on first request and kept by the render
// object. Resume needs nothing of it: the GL state is re-applied by the renderer's own frame begin.
#include "game/shell/render_object.h"

#include "game/render/render3d_types.h"
#include "game/shell/app_types.h"
#include "host.h"
#include "protos.h"

static_assert(offsetof(SceneRenderer, draw_budget) == DRAW_FRAME_SETTING_OFFSET,
              "the framework writes its frame setting into the renderer's draw budget");

extern u32 g_display_setup;  // set by the display setup once it has a device

namespace {

struct RenderObject {
    u32 vtable;
    SharedPtr view;  // the last current view record handed out
    u32 drawing;     // counted GL ES renderer, or 0 before the first request
};

RenderObject& obj(u32 a) { return ref<RenderObject>(a); }

uint64_t destroy(u32 self, u32, u32, u32, u32 sp) {
    auto& r = obj(self);
    app_shared_release(r.view, sp);
    if (r.drawing) f_0003da64(r.drawing, 0, 0, 0, sp);
    r.drawing = 0;
    return ret(self);
}
uint64_t destroy_and_free(u32 self, u32, u32, u32, u32 sp) {
    destroy(self, 0, 0, 0, sp);
    f_0027e660(self, 0, 0, 0, sp);
    return ret(self);
}
uint64_t nothing(u32 self, u32, u32, u32, u32) { return ret(self); }

uint64_t current_view(u32 self, u32, u32, u32, u32 sp) {
    auto& r = obj(self);
    SharedPtr fresh{0, 0};
    f_003504ec(gaddr(&fresh), 0, 0, 0, sp);
    app_shared_release(obj(self).view, sp);
    r.view = fresh;
    return ret(self + offsetof(RenderObject, view));
}

// The renderer is made for the device of the display set-up; before a device exists there is no
// drawing object yet (the answer is 0 and the next request tries again).
uint64_t drawing_object(u32 self, u32, u32, u32, u32 sp) {
    auto& r = obj(self);
    if (!r.drawing && g_display_setup) {
        // The renderer factory takes the display setup and draws with the device it holds.
        const u32 context[2] = {0, g_display_setup};
        u32 made = 0;
        f_00372cb0(gaddr(&made), gaddr(context), 0, 0, sp);
        obj(self).drawing = made;
    }
    return ret(obj(self).drawing);
}

// Table: 0 destructor, 1 deleting destructor, 2-5 nothing, 6 current view record, 7 drawing
// object, 8 resume.
u32 g_table[9];

u32 table() {
    keep_stub(g_table[0], "render_object_destroy", destroy);
    keep_stub(g_table[1], "render_object_delete", destroy_and_free);
    for (u32 s = 2; s < 6; s++) keep_stub(g_table[s], "render_object_nothing", nothing);
    keep_stub(g_table[RENDER_VIEW_RECORD], "render_object_view", current_view);
    keep_stub(g_table[RENDER_DRAWING], "render_object_drawing", drawing_object);
    keep_stub(g_table[RENDER_RESUME], "render_object_resume", nothing);
    return gaddr(g_table);
}

// Factory (result SharedPtr, application): a new render object owned by its control block.
uint64_t factory(u32 out, u32, u32, u32, u32 sp) {
    auto& result = ref<SharedPtr>(out);
    const u32 r = lo32(f_0027e8e8(sizeof(RenderObject), 0, 0, 0, sp));
    if (!r) {
        result = {0, 0};
        return ret(out);
    }
    obj(r) = {table(), {0, 0}, 0};
    app_shared_empty(obj(r).view, sp);
    app_shared_own(result, r, gaddr(vt_AppStateControl), sp);
    return ret(out);
}

u32 g_factory = 0;

}  // namespace

u32 render_object_factory_address() {
    keep_stub(g_factory, "render_object_factory", factory);
    return g_factory;
}
