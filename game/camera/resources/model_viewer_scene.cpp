// The model viewer scene: a small world with a parallel camera whose units are screen pixels and
// a scene holder into which a screen loads the model to show over the 2D interface.
#include "game/camera/animation_layout.h"
#include "game/camera/resources/render_interface.h"
#include "game/camera/resources/resource_types.h"
#include "guest_data.h"

namespace {

struct ModelViewerScene {
    u32 vtable;
    u32 world;       // counted World
    u32 camera;      // counted Camera, a child of the world
    u32 background;  // counted Background
    SceneHolder holder;
};
static_assert(offsetof(ModelViewerScene, holder) == 16 && sizeof(ModelViewerScene) == 84);

constexpr float NEAR_PLANE = -100.0f;
constexpr float FAR_PLANE = 100.0f;

ModelViewerScene& viewer(u32 a) { return ref<ModelViewerScene>(a); }

// A new engine object of `size` made by `construct`, stored in `field` with a reference.
bool make(u32& field, u32 size, u64 (*construct)(u32, u32, u32, u32, u32), u32 sp) {
    const u32 o = cu::alloc_object(size, sp);
    if (!o) return false;
    construct(o, 0, 0, 0, sp);
    scene::counted_store(field, o, sp);
    return true;
}

}  // namespace

extern u32 vt_ModelViewerScene[];
GUEST_TABLE(vt_ModelViewerScene, f_000638f0, f_00063b28);

// constructor (viewer)
GUEST_FN(f_00063958) {
    ModelViewerScene& v = viewer(r0);
    v.vtable = gaddr(vt_ModelViewerScene);
    v.world = v.camera = v.background = 0;
    f_000599d4(r0 + offsetof(ModelViewerScene, holder), 0, 0, 0, sp);
    make(v.world, sizeof(World), f_0036f29c, sp);
    if (make(v.background, sizeof(Background), f_003617ac, sp)) {
        f_00361794(v.background, 0, 0, 0, sp);
        f_0036179c(v.background, 0, 0, 0, sp);
        f_003617a4(v.background, 0, 0, 0, sp);
        if (v.world) f_0036f1f4(v.world, v.background, 0, 0, sp);
    }
    if (make(v.camera, sizeof(Camera), f_00361be4, sp) && v.world) {
        f_0036280c(v.world, v.camera, 0, 0, sp);
        f_0036f224(v.world, v.camera, 0, 0, sp);
    }
    if (v.world && v.holder.node) f_0036280c(v.world, v.holder.node, 0, 0, sp);
    return ret(r0);
}

// fit the camera to the display (viewer)
GUEST_FN(f_0006381c) {
    ModelViewerScene& v = viewer(r0);
    if (!v.camera) return ret(r0);
    s32 w = 0, h = 0;
    resources::display_size(w, h, sp);
    const float width = float(w), height = float(h);
    f_0036193c(v.camera, fbits(height), fbits(width / height), fbits(NEAR_PLANE),
               StackArgs(sp, {fbits(FAR_PLANE)}).sp);
    f_0036bc00(v.camera, fbits(0.0f), fbits(0.0f), fbits(0.0f), sp);
    return ret(r0);
}

// render (viewer, reference to a render object, value) -> the render object's answer
GUEST_FN(f_000637fc) { return vcall(ref<u32>(r1), render3d::RENDER_WORLD, viewer(r0).world, r2, 0, sp); }

// destructor and deleting destructor
GUEST_FN(f_000638f0) {
    ModelViewerScene& v = viewer(r0);
    if (v.world && v.holder.node) f_00362528(v.world, v.holder.node, 0, 0, sp);
    f_0005e7dc(r0 + offsetof(ModelViewerScene, holder), 0, 0, 0, sp);
    for (u32* field : {&v.background, &v.camera, &v.world}) {
        scene::release(*field, sp);
        *field = 0;
    }
    return ret(r0);
}
GUEST_FN(f_00063b28) {
    f_000638f0(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}
