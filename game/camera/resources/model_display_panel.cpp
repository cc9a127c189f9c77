// The model display panel: a model viewer scene, a render texture whose content is drawn by a
// stored callback, and a quad placed in the scene; a menu screen embeds one to show a model in a
// panel.
#include "game/camera/resources/render_texture.h"
#include "game/camera/utility_support.h"
#include "guest_data.h"

namespace {

struct CallbackRenderTexture {
    RenderTexture base;  // the target's third word is the reserved word
    CallbackHolder callback;
};
static_assert(offsetof(CallbackRenderTexture, callback) == 24 && sizeof(CallbackRenderTexture) == 40);

constexpr u32 VIEWER_SCENE_SIZE = 84, VIEWER_HOLDER_NODE = 16 + 8;
constexpr u32 CALLBACK_DESTROY_OP = 2;

struct ModelViewerPanel {
    u32 vtable;
    u8 flag;
    u8 pad[3];
    u8 scene[VIEWER_SCENE_SIZE];  // ModelViewerScene
    CallbackRenderTexture texture;
    u32 quad;  // counted Mesh
};
static_assert(offsetof(ModelViewerPanel, texture) == 92 && sizeof(ModelViewerPanel) == 136);

ModelViewerPanel& panel(u32 a) { return ref<ModelViewerPanel>(a); }
CallbackRenderTexture& crt(u32 a) { return ref<CallbackRenderTexture>(a); }

}  // namespace

extern u32 vt_ModelViewerPanel[];
extern u32 vt_CallbackRenderTexture[];
GUEST_TABLE(vt_ModelViewerPanel, f_000649b0, f_00064840);
GUEST_TABLE(vt_CallbackRenderTexture, f_000648d8, f_00064940, f_0006467c, f_0005f798);

// construct (panel)
GUEST_FN(f_0006475c) {
    ModelViewerPanel& p = panel(r0);
    p.vtable = gaddr(vt_ModelViewerPanel);
    p.flag = 0;
    const u32 scene_at = r0 + offsetof(ModelViewerPanel, scene);
    f_00063958(scene_at, 0, 0, 0, sp);
    const u32 t = r0 + offsetof(ModelViewerPanel, texture);
    for (u32 i = 0; i < sizeof(CallbackRenderTexture); i += 4) ref<u32>(t + i) = 0;
    f_00055db4(t, 0, 0, 0, sp);
    p.quad = 0;
    crt(t).base.vtable = gaddr(vt_CallbackRenderTexture);
    crt(t).callback.manager = 0;
    f_0006381c(scene_at, 0, 0, 0, sp);
    u32 quad = 0;
    f_0005d354(gaddr(&quad), 0, 0, 0, sp);
    scene::counted_store(p.quad, quad, sp);
    scene::release(quad, sp);
    const u32 node = ref<u32>(scene_at + VIEWER_HOLDER_NODE);
    if (node && p.quad) f_0036280c(node, p.quad, 0, 0, sp);
    return ret(r0);
}

// destroy and destroy-and-free (panel)
GUEST_FN(f_000649b0) {
    ModelViewerPanel& p = panel(r0);
    p.vtable = gaddr(vt_ModelViewerPanel);
    scene::release(p.quad, sp);
    p.quad = 0;
    f_000648d8(r0 + offsetof(ModelViewerPanel, texture), 0, 0, 0, sp);
    f_000638f0(r0 + offsetof(ModelViewerPanel, scene), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00064840) {
    f_000649b0(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}

// content (render texture, a, b): the stored callback, when there is one
GUEST_FN(f_0006467c) {
    CallbackHolder& h = crt(r0).callback;
    if (!h.manager) return ret(r0);
    const u32 table = h.manager & ~1u;
    call_ind(ref<u32>(table + 4), gaddr(h.storage), r1, r2, 0, sp);
    return ret(r0);
}

// destroy and destroy-and-free (render texture with a callback)
GUEST_FN(f_000648d8) {
    CallbackRenderTexture& t = crt(r0);
    t.base.vtable = gaddr(vt_CallbackRenderTexture);
    CallbackHolder& h = t.callback;
    if (h.manager && !(h.manager & 1)) {
        if (const u32 manager = ref<u32>(h.manager))
            call_ind(manager, gaddr(h.storage), gaddr(h.storage), CALLBACK_DESTROY_OP, 0, sp);
    }
    h.manager = 0;
    return f_00055cfc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00064940) {
    f_000648d8(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}
