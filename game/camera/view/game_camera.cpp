// The game camera of a level: it owns the M3G camera node the scene is drawn through, holds one
// rig per camera mode, switches modes at once or with a timed blend from the old rig's view to the
// new one's, eases its field of view towards a target and keeps the node's perspective.
//
// A mode outside -1..15 selects no rig: switching to it changes nothing. No non-number reaches
// the camera's view: a blend without duration counts as finished (t = 1), a view that is not
// finite is not taken, and a view from which no look-at can be made leaves the node where it was.
#include <cmath>
#include <cstdio>

#include "game/camera/view/rig_node_names.h"
#include "game/camera/view/view_vectors.h"
#include "game/scene/scene_types.h"
#include "game/shell/app_types.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

namespace {

using namespace camview;

// Library constants of the camera: the zero-like, one-like and depth words of the first view,
// the first near and far distances (the far word is also the first easing rate), the first field
// of view (degrees), the easing factor from milliseconds, the two direction signs, the nominal
// step of a refresh (factor times milliseconds), and the blend's one and w words.
constexpr float kA = 0.0f;
constexpr float kB = 1.0f;
constexpr float kDepth = -1.0f;
constexpr float kNear = 0.1f;
constexpr float kFar = 100.0f;
constexpr float kFieldOfView = 60.0f;
constexpr float kEaseFactor = 0.001f;
constexpr float kUp = 1.0f;
constexpr float kDown = -1.0f;
constexpr float kRefreshFactor = 0.001f;
constexpr float kRefreshStep = 16.0f;
constexpr float kBlendOne = 1.0f;
constexpr float kBlendW = 0.0f;

constexpr u32 RIG_SIZE_FIXED = sizeof(FixedRig);
constexpr u32 RIG_SIZE_MOVE_TO = sizeof(MoveToRig);
constexpr u32 RIG_SIZE_PLAYER_NODE = sizeof(PlayerNodeRig);
constexpr u32 RIG_SIZE_WEAPON_AIM = sizeof(WeaponAimRig);
constexpr u32 RIG_SIZE_NODE_FOLLOW = sizeof(NodeFollowRig);

// The static object whose address the moves-with-player query receives.
u32 g_query_context;

GameCamera& cam(u32 camera) { return ref<GameCamera>(camera); }
u32 default_allocator(u32 sp) { return lo32(f_0036fd50(0, 0, 0, 0, sp)); }
u32 allocate(u32 size, u32 sp) { return gallocator_aligned(default_allocator(sp), size, 0, 0, 4, 0, sp); }

// dst becomes a counted copy of src unless it already holds src's object.
void assign(SharedSlot& dst, const SharedSlot& src, u32 sp) {
    if (dst.ptr.obj == src.ptr.obj) return;
    SharedPtr old = dst.ptr;
    app_shared_copy(dst.ptr, src.ptr);
    app_shared_release(old, sp);
}
void assign(SharedSlot& dst, const SharedPtr& src, u32 sp) {
    const SharedSlot s{src, 0};
    assign(dst, s, sp);
}

u32 rig_of(const SharedSlot& s) { return s.ptr.obj; }

// ---- the node and its projection ----

// The node takes the look-at of the camera's view; a view that gives no look-at (eye on the
// target, up along the view direction, not finite) leaves the node where it was.
void place_node(u32 camera, u32 sp) {
    auto& c = cam(camera);
    if (!c.node) return;
    const CameraView& v = c.view;
    if (!finite_view(v)) return;
    const float z[3] = {v.eye.x - v.target.x, v.eye.y - v.target.y, v.eye.z - v.target.z};
    const float x[3] = {v.up.y * z[2] - v.up.z * z[1], v.up.z * z[0] - v.up.x * z[2],
                        v.up.x * z[1] - v.up.y * z[0]};
    const float zz = z[0] * z[0] + z[1] * z[1] + z[2] * z[2];
    const float xx = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
    if (!(zz > 0.0f) || !(xx > 0.0f) || !std::isfinite(zz) || !std::isfinite(xx)) return;
    Transform t;
    f_0036b780(gaddr(&t), 0, 0, 0, sp);
    f_0003e018(gaddr(&t), gaddr(&c.view.eye), gaddr(&c.view.target), gaddr(&c.view.up), sp);
    f_0036c4e4(cam(camera).node, gaddr(&t), 0, 0, sp);
    f_0036f3c0(gaddr(&t), 0, 0, 0, sp);
}

void reissue_projection(u32 camera, u32 sp) {
    const auto& c = cam(camera);
    if (!c.node) return;
    f_00361964(c.node, fbits(c.fieldOfView), fbits(c.aspect), fbits(c.nearDistance),
               StackArgs(sp, {fbits(c.farDistance)}).sp);
}

// The camera takes a finite view; any other leaves the view it has.
void take_view(u32 camera, const CameraView& v) {
    if (finite_view(v)) cam(camera).view = v;
}

// ---- rigs ----

void rig_update(u32 rig, s32 dt, u32 sp) { vcall(rig, RIG_SLOT_UPDATE, u32(dt), 0, 0, sp); }

// The blend weight for the elapsed time, eased; a blend without duration has arrived.
float blend_weight(const GameCamera& c, u32 sp) {
    const float t = c.duration > 0 ? float(c.elapsed) / float(c.duration) : 1.0f;
    return asf(lo32(f_00054b14(fbits(t), 0, 0, 0, sp)));
}

// The blend ends: the next rig becomes current.
void end_blend(u32 camera, u32 sp) {
    assign(cam(camera).current, cam(camera).next, sp);
    f_0003dc40(camera + offsetof(GameCamera, next), 0, 0, 0, sp);
    f_0003dc40(camera + offsetof(GameCamera, previous), 0, 0, 0, sp);
}

// One step of the field of view towards its target: `step` before its sign.
void ease_field_of_view(u32 camera, float step, u32 sp) {
    auto& c = cam(camera);
    const float s = step * (c.targetFieldOfView > c.fieldOfView ? kUp : kDown);
    if (c.fieldOfView == c.targetFieldOfView) return;
    const float diff = c.targetFieldOfView - c.fieldOfView;
    float next;
    if ((s > 0 && diff > s) || (s < 0 && diff < s) || s == 0 || std::isnan(s))
        next = c.fieldOfView + s;
    else
        next = c.targetFieldOfView;
    c.fieldOfView = next;
    reissue_projection(camera, sp);
}

// The update with a time step (dt), or the refresh (dt = 0 and the refresh's own easing step).
void advance(u32 camera, s32 dt, bool refresh, u32 sp) {
    auto& c = cam(camera);
    bool blended = false;
    if (rig_of(c.previous)) {
        c.elapsed += dt;
        if (c.elapsed <= c.duration) {
            rig_update(rig_of(cam(camera).next), dt, sp);
            rig_update(rig_of(cam(camera).previous), dt, sp);
            const float t = blend_weight(cam(camera), sp);
            f_0003e408(camera, rig_of(cam(camera).next), rig_of(cam(camera).previous), fbits(t), sp);
            blended = true;
        } else {
            end_blend(camera, sp);
        }
    }
    if (!blended && rig_of(cam(camera).current)) {
        const u32 rig = rig_of(cam(camera).current);
        rig_update(rig, dt, sp);
        take_view(camera, ref<CameraRig>(rig).view);
        place_node(camera, sp);
    }
    const float step = refresh ? kRefreshFactor * kRefreshStep : kEaseFactor * float(dt);
    ease_field_of_view(camera, cam(camera).fieldOfViewRate * step, sp);
}

// The rig of a mode, as a counted copy (an empty one for an unknown mode).
SharedPtr select_rig(u32 camera, s32 mode, u32 sp) {
    SharedPtr out{};
    f_0003d858(gaddr(&out), camera, u32(mode), 0, sp);
    return out;
}

// A new rig in its owning slot.
void own_rig(SharedSlot& slot, u32 rig, u32 sp) {
    app_shared_own(slot.ptr, rig, gaddr(vt_AppEmptyControl), sp);
    slot.unused = 0;
}

u32 make_player_node_rig(u32 world, const char16_t* name, u32 sp) {
    const u32 rig = allocate(RIG_SIZE_PLAYER_NODE, sp);
    if (!rig) return 0;
    WString text{};
    f_00348210(gaddr(&text.alloc), 0, 0, 0, sp);
    const char16_t* end = name;
    while (*end) end++;
    f_0003dbb0(gaddr(&text), gaddr(name), gaddr(end), 0, sp);
    f_00041000(rig, world, gaddr(&text), 0, sp);
    f_00048dc4(gaddr(&text), 0, 0, 0, sp);
    return rig;
}

u32 make_rig(u32 size, fn_t construct, u32 a1, u32 a2, u32 sp) {
    const u32 rig = allocate(size, sp);
    if (rig) construct(rig, a1, a2, 0, sp);
    return rig;
}

}  // namespace

GUEST_TABLE(vt_GameCamera, f_0003dac4, f_0003db94);

// Constructor (camera, game world).
GUEST_FN(f_0003e544) {
    const u32 camera = r0, world = r1;
    auto& c = cam(camera);
    c.vtable = gaddr(vt_GameCamera);
    c.node = 0;
    c.view.eye = {kA, kB, kA, kA};
    c.view.target = {kA, kB, kDepth, kA};
    c.view.up = {kA, kB, kA, kA};
    c.mode = CAMERA_MODE_INITIAL;
    for (SharedSlot* s : {&c.current, &c.previous, &c.next}) {
        app_shared_empty(s->ptr, sp);
        s->unused = 0;
    }
    c.elapsed = 0;
    c.duration = 0;

    const struct {
        s32 slot;
        const char16_t* name;  // player-node rigs
    } play[] = {{4, rignames::kMode2},  {5, rignames::kMode3},  {6, rignames::kMode4},
                {7, rignames::kMode5},  {8, rignames::kMode6},  {9, rignames::kMode7},
                {10, rignames::kMode8}, {11, rignames::kMode9}, {14, rignames::kMode12}};
    // Table order: +104, +116, +128, +140, +152 .. +236, +248, +260, +272, +284, +296, +308.
    own_rig(cam(camera).rigs[0], make_rig(RIG_SIZE_FIXED, f_00040700, 0, 0, sp), sp);
    own_rig(cam(camera).rigs[1], make_rig(RIG_SIZE_FIXED, f_000406a8, 0, 0, sp), sp);
    own_rig(cam(camera).rigs[2], make_rig(RIG_SIZE_FIXED, f_000406a8, 0, 0, sp), sp);
    own_rig(cam(camera).rigs[3], make_rig(RIG_SIZE_MOVE_TO, f_00040864, 0, 0, sp), sp);
    for (int i = 0; i < 8; i++)
        own_rig(cam(camera).rigs[play[i].slot], make_player_node_rig(world, play[i].name, sp), sp);
    own_rig(cam(camera).rigs[12], make_rig(RIG_SIZE_FIXED, f_000406a8, 0, 0, sp), sp);
    own_rig(cam(camera).rigs[13], make_rig(RIG_SIZE_FIXED, f_000406a8, 0, 0, sp), sp);
    own_rig(cam(camera).rigs[14], make_player_node_rig(world, play[8].name, sp), sp);
    own_rig(cam(camera).rigs[15], make_rig(RIG_SIZE_WEAPON_AIM, f_000419fc, world, 0, sp), sp);
    own_rig(cam(camera).rigs[16], make_rig(RIG_SIZE_WEAPON_AIM, f_000419fc, world, 1, sp), sp);
    own_rig(cam(camera).rigs[17], make_rig(RIG_SIZE_NODE_FOLLOW, f_000404e4, 0, 0, sp), sp);

    auto& k = cam(camera);
    k.nearDistance = kNear;
    k.farDistance = kFar;
    k.fieldOfViewRate = kFar;
    const u32 width = lo32(f_0036fd64(0, 0, 0, 0, sp));
    const u32 height = lo32(f_0036fd78(0, 0, 0, 0, sp));
    // Before the display is known its height is 0: the aspect then stays finite.
    k.aspect = height ? float(width) / float(height) : kB;
    k.fieldOfView = kFieldOfView;
    k.targetFieldOfView = kFieldOfView;

    // Probe off for modes 4, 5, 8 and 12; pitch-follow off for modes 7 and 8.
    for (s32 mode : {4, 5, 8, 12})
        if (const u32 rig = rig_of(cam(camera).rigs[rig_slot_of_mode(mode)]))
            ref<PlayerNodeRig>(rig).probe = 0;
    for (s32 mode : {7, 8})
        if (const u32 rig = rig_of(cam(camera).rigs[rig_slot_of_mode(mode)]))
            ref<PlayerNodeRig>(rig).pitchFollow = 0;

    const u32 node = allocate(M3G_CAMERA_SIZE, sp);
    if (node) {
        f_00361be4(node, 0, 0, 0, sp);
        scene::counted_store(cam(camera).node, node, sp);
    }
    assign(cam(camera).current, cam(camera).rigs[rig_slot_of_mode(CAMERA_MODE_INITIAL)], sp);
    reissue_projection(camera, sp);
    place_node(camera, sp);
    return ret(camera);
}

// Destructor (camera): the rigs from the last slot down, the next, previous and current rig, then
// the node.
GUEST_FN(f_0003dac4) {
    auto& c = cam(r0);
    c.vtable = gaddr(vt_GameCamera);
    for (int i = CAMERA_RIG_SLOTS - 1; i >= 0; i--) app_shared_release(cam(r0).rigs[i].ptr, sp);
    app_shared_release(cam(r0).next.ptr, sp);
    app_shared_release(cam(r0).previous.ptr, sp);
    app_shared_release(cam(r0).current.ptr, sp);
    f_0003da64(cam(r0).node, 0, 0, 0, sp);
    return ret(r0);
}

GUEST_FN(f_0003db94) {
    f_0003dac4(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Select the rig of a mode (out shared pointer, camera, mode).
GUEST_FN(f_0003d858) {
    auto& out = ref<SharedPtr>(r0);
    const s32 slot = rig_slot_of_mode(s32(r2));
    if (slot < 0)
        app_shared_empty(out, sp);
    else
        app_shared_copy(out, cam(r1).rigs[slot].ptr);
    return ret(r0);
}

// Clear a rig pointer (address of one of the camera's shared pointers): a held rig is let go and
// the pointer made empty; an empty one is left alone.
GUEST_FN(f_0003dc40) {
    auto& p = ref<SharedPtr>(r0);
    if (!p.obj) return ret(r0);
    SharedPtr old = p;
    app_shared_own(p, 0, gaddr(vt_AppEmptyControl), sp);
    app_shared_release(old, sp);
    return ret(r0);
}

// Set mode with blend (camera, mode, duration ms).
GUEST_FN(f_0003ddb4) {
    const u32 camera = r0;
    const s32 mode = s32(r1), duration = s32(r2);
    SharedPtr selected = select_rig(camera, mode, sp);
    if (!selected.obj) {
        app_shared_release(selected, sp);
        return ret(camera);
    }
    if (const u32 current = rig_of(cam(camera).current)) {
        vcall(current, RIG_SLOT_EXIT, camera, u32(duration), 0, sp);
        assign(cam(camera).previous, cam(camera).current, sp);
    } else {
        auto& snapshot = cam(camera).rigs[RIG_SLOT_SNAPSHOT];
        const u32 snap = rig_of(snapshot);
        if (!snap) {
            app_shared_release(selected, sp);
            return ret(camera);
        }
        assign(cam(camera).previous, snapshot, sp);
        ref<CameraRig>(snap).view = cam(camera).view;
        u32 moves = lo32(vcall(snap, RIG_SLOT_MOVES_WITH, 0, gaddr(&g_query_context), 0, sp)) & 0xFF;
        if (!moves && rig_of(cam(camera).next))
            moves = lo32(vcall(rig_of(cam(camera).next), RIG_SLOT_MOVES_WITH, 0, gaddr(&g_query_context), 0,
                               sp)) &
                    0xFF;
        ref<FixedRig>(snap).movesWithPlayer = moves ? 1 : 0;
    }
    assign(cam(camera).next, selected, sp);
    app_shared_release(selected, sp);
    cam(camera).mode = mode;
    vcall(rig_of(cam(camera).next), RIG_SLOT_ENTER, camera, 0, 0, sp);
    f_0003dc40(camera + offsetof(GameCamera, current), 0, 0, 0, sp);
    cam(camera).duration = duration;
    cam(camera).elapsed = 0;
    return ret(camera);
}

// Set mode at once (camera, mode, word for the old rigs' exit).
GUEST_FN(f_0003ffc8) {
    const u32 camera = r0;
    const s32 mode = s32(r1);
    SharedPtr selected = select_rig(camera, mode, sp);
    if (!selected.obj) {
        app_shared_release(selected, sp);
        return ret(camera);
    }
    if (const u32 current = rig_of(cam(camera).current)) vcall(current, RIG_SLOT_EXIT, camera, r2, 0, sp);
    if (const u32 previous = rig_of(cam(camera).previous)) vcall(previous, RIG_SLOT_EXIT, camera, r2, 0, sp);
    cam(camera).mode = mode;
    assign(cam(camera).current, selected, sp);
    app_shared_release(selected, sp);
    vcall(rig_of(cam(camera).current), RIG_SLOT_ENTER, camera, 0, 0, sp);
    f_0003dc40(camera + offsetof(GameCamera, previous), 0, 0, 0, sp);
    f_0003dc40(camera + offsetof(GameCamera, next), 0, 0, 0, sp);
    f_0003fd58(camera, 0, 0, 0, sp);
    place_node(camera, sp);
    return ret(camera);
}

// Update (camera, frame time ms).
GUEST_FN(f_00040164) {
    advance(r0, s32(r1), false, sp);
    return ret(r0);
}

// Refresh (camera): the update without advancing time.
GUEST_FN(f_0003fd58) {
    advance(r0, 0, true, sp);
    return ret(r0);
}

// Apply blend (camera, next rig, previous rig, weight t).
GUEST_FN(f_0003e408) {
    const float t = asf(r3);
    const CameraView& n = ref<CameraRig>(r1).view;
    const CameraView& p = ref<CameraRig>(r2).view;
    auto mix = [&](const Vec4& a, const Vec4& b) {
        return Vec4{a.x * t + b.x * (kBlendOne - t), a.y * t + b.y * (kBlendOne - t),
                    a.z * t + b.z * (kBlendOne - t), kBlendW};
    };
    const CameraView v{mix(n.eye, p.eye), mix(n.target, p.target), mix(n.up, p.up)};
    take_view(r0, v);
    place_node(r0, sp);
    return ret(r0);
}

// Apply rig (camera, rig).
GUEST_FN(f_0003e378) {
    take_view(r0, ref<CameraRig>(r1).view);
    place_node(r0, sp);
    return ret(r0);
}

// Aspect (camera, aspect): while the aiming trace (CV_AIM_DIAG) is on every change is reported.
GUEST_FN(f_0003dd14) {
    const float aspect = asf(r1);
    if (aim_trace_on())
        std::fprintf(stderr, "[AIM_CAMERA_ASPECT] this=%08x aspect=%.8f\n", r0, double(aspect));
    cam(r0).aspect = aspect;
    reissue_projection(r0, sp);
    return ret(r0);
}

// Field of view now (camera, field of view): no easing follows.
GUEST_FN(f_0003dd48) {
    cam(r0).targetFieldOfView = asf(r1);
    cam(r0).fieldOfView = asf(r1);
    reissue_projection(r0, sp);
    return ret(r0);
}

// Near and far (camera, near, far).
GUEST_FN(f_0003dd7c) {
    cam(r0).nearDistance = asf(r1);
    cam(r0).farDistance = asf(r2);
    reissue_projection(r0, sp);
    return ret(r0);
}

// Zoom (camera, target field of view, rate).
GUEST_FN(f_0003cd30) {
    cam(r0).targetFieldOfView = asf(r1);
    cam(r0).fieldOfViewRate = asf(r2);
    return ret(r0);
}

// Copy the camera's view into the mode-1 rig.
GUEST_FN(f_0003cd3c) {
    if (const u32 rig = rig_of(cam(r0).rigs[rig_slot_of_mode(1)])) ref<CameraRig>(rig).view = cam(r0).view;
    return ret(r0);
}

GUEST_FN(f_0003cd88) { return ret(rig_of(cam(r0).previous) && rig_of(cam(r0).next) ? 1 : 0); }

// Probe switch of modes 2, 3 and 6 (camera, byte).
GUEST_FN(f_0003cdac) {
    for (s32 mode : {2, 3, 6})
        if (const u32 rig = rig_of(cam(r0).rigs[rig_slot_of_mode(mode)]))
            ref<PlayerNodeRig>(rig).probe = u8(r1);
    return ret(r0);
}

// Shift with the player (camera, displacement, word): the snapshot rig moves along when it says
// it moves with the player.
GUEST_FN(f_0003cdc8) {
    const u32 snap = rig_of(cam(r0).rigs[RIG_SLOT_SNAPSHOT]);
    if (!snap) return ret(0);
    u64 result = vcall(snap, RIG_SLOT_MOVES_WITH, r1, r2, 0, sp);
    if (lo32(result) & 0xFF) result = vcall(snap, RIG_SLOT_SHIFT, r1, r2, 0, sp);
    return result;
}

GUEST_FN(f_00040118) {
    const u64 result = f_0003cdc8(r0, r1, r2, 0, sp);
    f_0003fd58(r0, 0, 0, 0, sp);
    return result;
}
