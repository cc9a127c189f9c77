// The entity panel render target: a render texture that draws one entity's UI panel once into a
// 256 x 256 picture and reuses it until the entity attaches again; detached targets draw nothing.
#include <cstddef>

#include "game/camera/resources/render_texture.h"
#include "game/scene/scene_types.h"
#include "guest_data.h"
#include "protos.h"

namespace {

struct PanelRenderTarget {
    RenderTexture base;
    u32 owner;         // +24 the entity, not owned
    s32 captureState;  // +28
};
static_assert(offsetof(PanelRenderTarget, owner) == 24 && sizeof(PanelRenderTarget) == 32);

enum : s32 { NEW = 0, STALE = 1, DETACHED = 2, CURRENT = 3 };
constexpr s32 PANEL_PIXELS = 256;
constexpr u32 SCENE_SET_BACKGROUND = 13;

PanelRenderTarget& target(u32 a) { return ref<PanelRenderTarget>(a); }

}  // namespace

// Destructors; the content rendered while the target is bound is the scene set-up (a cleared
// picture and a camera mapped to its pixels), whose 2D pass draws the owner's panel with the 2D
// renderer; a trivial entry; the reset.
GUEST_TABLE(vt_PanelRenderTarget, f_001cebd8, f_001cec14, f_001cea6c, f_001cea58, f_001ed024, f_001ceb88);
static_assert(RENDER_TEXTURE_SLOT_RENDER == 2 && RENDER_TEXTURE_SLOT_DRAW_2D == 3);

// Constructor (target).
GUEST_FN(f_001ceba4) {
    f_00055db4(r0, 0, 0, 0, sp);
    auto& t = target(r0);
    t.base.vtable = gaddr(vt_PanelRenderTarget);
    t.owner = 0;
    t.captureState = NEW;
    return ret(r0);
}

// Destructor and deleting destructor (target).
GUEST_FN(f_001cebd8) {
    auto& t = target(r0);
    t.base.vtable = gaddr(vt_PanelRenderTarget);
    f_00055d6c(r0, 0, 0, 0, sp);
    t.owner = 0;
    t.captureState = NEW;
    return f_00055cfc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001cec14) {
    f_001cebd8(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ResetPanelTarget (target): the picture goes; the next step makes a new one.
GUEST_FN(f_001ceb88) {
    f_00055d6c(r0, 0, 0, 0, sp);
    target(r0).captureState = NEW;
    target(r0).owner = 0;
    return ret(0);
}

// AttachPanelOwner (target, entity): a used target must be drawn again.
GUEST_FN(f_001cea2c) {
    auto& t = target(r0);
    t.owner = r1;
    if (t.captureState != NEW) t.captureState = STALE;
    return ret(0);
}

// DetachPanelOwner (target).
GUEST_FN(f_001cea44) {
    target(r0).captureState = DETACHED;
    target(r0).owner = 0;
    return ret(0);
}

// StepPanelTarget (target, renderer, a, b): a new target gets its texture and is drawn at once;
// a stale one is drawn; detached and current ones are left alone.
GUEST_FN(f_001ceb14) {
    auto& t = target(r0);
    u32 a = r2, b = r3;
    if (t.captureState == NEW) {
        f_00055778(r0, u32(PANEL_PIXELS), u32(PANEL_PIXELS), 0, sp);
        f_00056314(r0, r1, 0, 1, sp);
        t.captureState = STALE;
        a = 0;
        b = 1;
    } else if (t.captureState != STALE) {
        return ret(0);
    }
    f_000560e8(r0, r1, a, b, sp);
    target(r0).captureState = CURRENT;
    return ret(0);
}

// DrawPanelContent (target, 2D renderer): the owner's panel at the target's size; nothing
// without an owner.
GUEST_FN(f_001cea58) {
    const auto& t = target(r0);
    if (t.owner) f_0012d880(t.owner, r1, u32(t.base.width), u32(t.base.height), sp);
    return ret(0);
}

// SetUpPanelScene (target, reference to the render object): a background that clears colour and
// depth, then the capture's camera and its 2D pass.
GUEST_FN(f_001cea6c) {
    const u32 scene = r1 ? ref<u32>(r1) : 0;
    if (!scene) return ret(0);
    const u32 bg = scene::allocate_object(sizeof(Background), sp);
    if (bg) {
        f_003617ac(bg, 0, 0, 0, sp);
        scene::add_ref(bg, sp);
        vcall(scene, SCENE_SET_BACKGROUND, bg, 0, 0, sp);
    }
    f_00055804(r0, r1, 0, 0, sp);
    if (bg) scene::release(bg, sp);
    return ret(0);
}
