// The player's per-frame display step (the weapon markers as model nodes and HUD markers, the
// tool's marker, the meter group, the holders, the model copy and the display object) and the
// two HUD prompts (grab and hold) that the in-game controller asks it to draw.
#include <cmath>

#include "game/camera/utility_support.h"
#include "game/player/player_support.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "game/world/physics/body_adapter.h"
#include "protos.h"

using pl::P;

namespace {

constexpr float kPointW = 1.0f;
// Where the aim-point marker sits while hidden.
constexpr Vec4 kHiddenMarker{0.0f, 0.0f, 0.0f, kPointW};
// The tool's marker point in the marker node's own coordinates.
constexpr float kToolMarkerOffset[3] = {0.0f, 0.25f, 0.0f};
// The meter group's turn against the marker node: a quarter turn about the up axis.
constexpr float kMeterTurn = 1.5707964f;
// The profile's control scheme under which the aim point is shown.
constexpr s32 kAimPointScheme = 1;
// The grab prompt sits between the creature's two grab points.
constexpr float kGrabPointMix = 0.5f;
constexpr u32 kGrabPromptFlag = 1;
// The event of the player's current clip during which a kind-7 hold shows the grab prompt.
constexpr char16_t kGrabPromptEvent[] = u"grab_prompt";
// The hold prompt's layout, its two fading elements, its text element and its text key.
constexpr char16_t kHoldLayout[] = u"hud_hold_prompt";
constexpr char16_t kHoldFadeA[] = u"hold_ring";
constexpr char16_t kHoldFadeB[] = u"hold_icon";
constexpr char16_t kHoldTextElement[] = u"hold_text";
constexpr char16_t kHoldTextKey[] = u"HUD_HOLD_SHAKE";
constexpr float kHoldAlphaScale = 255.0f;
constexpr float kHoldOffset = -32.0f;
constexpr u32 kFullPasses = 0xFFFFFFFFu;

bool yes(uint64_t r) { return (lo32(r) & 0xFF) != 0; }
u32 controller(u32 self, u32 sp) { return lo32(f_0017c790(self, 0, 0, 0, sp)); }
u32 model_holder(const Player& p) { return p.entity.model.ptr.obj; }
u32 model_node(const Player& p) {
    const u32 h = model_holder(p);
    return h ? ref<ModelHolder>(h).node : 0;
}
u32 camera(const Player& p) { return ref<GameWorld>(p.entity.world).gameCamera.ptr.obj; }
// The level's scene world: the frame of the HUD markers' points, which the controls project
// through the game camera as world points.
u32 scene_world(const Player& p) {
    const u32 w = p.entity.world;
    return w ? ref<GameWorld>(w).sceneWorld : 0;
}
void show(u32 node, bool on, u32 sp) { f_003674c0(node, on ? 1 : 0, 0, 0, sp); }

// A node's position in the level's scene world (four floats).
Vec4 world_position(const Player& p, u32 node, u32 sp) {
    Vec4 out{0.0f, 0.0f, 0.0f, kPointW};
    f_00058f3c(gaddr(&out), node, scene_world(p), 0, sp);
    return out;
}
btTransform relative_transform(u32 node, u32 reference, u32 sp) {
    alignas(16) float m[16] = {};
    f_0005c330(gaddr(m), node, reference, 0, sp);
    return transform_in(gaddr(m));
}
Vec4 point(const btVector3& v) { return Vec4{v.x(), v.y(), v.z(), kPointW}; }

// HUD markers 1 to 3 of the in-game controller: (controller, position, shown).
void reload_marker(u32 k, const Vec4& at, bool shown, u32 sp) { f_0006a0bc(k, gaddr(&at), shown, 0, sp); }
void aim_marker(u32 k, const Vec4& at, bool shown, u32 sp) { f_0006a090(k, gaddr(&at), shown, 0, sp); }
void tool_marker(u32 k, const Vec4& at, bool shown, u32 sp) { f_0006a0e8(k, gaddr(&at), shown, 0, sp); }

bool aiming(const Player& p) { return p.state == 0 && p.aimMode; }

void step_reload_marker(u32 self, Player& p, u32 sp) {
    const u32 w = pl::current_weapon(p);
    const u32 node = p.reloadMarkerNode;
    if (!w || !node) return;
    const u32 k = controller(self, sp);
    if (!aiming(p)) {
        show(node, false, sp);
        reload_marker(k, kHiddenMarker, false, sp);
        return;
    }
    reload_marker(k, world_position(p, node, sp), true, sp);
    const u32 loaded = lo32(vcall(w, WeaponSlot::GetAmmo, 1, 0, 0, sp));
    const u32 capacity = lo32(vcall(w, WeaponSlot::GetAmmoCapacity, 1, 0, 0, sp));
    const u32 key = lo32(vcall(w, WeaponSlot::GetAmmoItemId, 0, 0, 0, sp));
    const u32 inventory = p.inventory.ptr.obj;
    const s32 stock = inventory ? s32(lo32(f_0009acc4(inventory, key, 0, 0, sp))) : 0;
    show(node, loaded < capacity && stock > 0, sp);
    u32 colour;
    if (loaded == 0)
        colour = u32(pl::tuning_int(TUNING_MARKER_COLOUR_EMPTY, sp));
    else if (yes(vcall(w, WeaponSlot::IsAltMode, 0, 0, 0, sp)))
        colour = u32(pl::tuning_int(TUNING_MARKER_COLOUR_ALT, sp));
    else
        colour = u32(pl::tuning_int(TUNING_MARKER_COLOUR_LOADED, sp));
    f_00365b6c(node, colour, 0, 0, sp);
}

void step_aim_marker(u32 self, Player& p, u32 sp) {
    const u32 node = p.aimMarkerNode;
    if (!node) return;
    const u32 k = controller(self, sp);
    const u32 w = pl::current_weapon(p);
    const u32 profile = lo32(f_001bb50c(0, 0, 0, 0, sp));
    const bool wanted =
        aiming(p) && w && profile && s32(lo32(f_001b7240(profile, 0, 0, 0, sp))) == kAimPointScheme;
    const u32 aim_node = w ? ref<Weapon>(w).animNode : 0;
    if (!wanted || !aim_node) {
        show(node, false, sp);
        aim_marker(k, kHiddenMarker, false, sp);
        return;
    }
    // The aim point in the level's scene world, through the aim node's world transform.
    const u32 world = scene_world(p);
    Vec4 record{0.0f, 0.0f, 0.0f, kPointW};
    vcall(w, WeaponSlot::GetAimVector, gaddr(&record), 0, 0, sp);
    const btVector3 at = relative_transform(aim_node, world, sp) * btVector3(record.x, record.y, record.z);
    // The node's translation is read in its parent's coordinates (the weapon's type node while a
    // weapon is held): the same point seen from there.
    const u32 parent = ref<Node>(node).parent;
    const btVector3 local = parent ? relative_transform(parent, world, sp).inverse() * at : at;
    f_0036bc00(node, fbits(local.x()), fbits(local.y()), fbits(local.z()), sp);
    aim_marker(k, point(at), true, sp);
    show(node, true, sp);
}

void step_tool_marker(u32 self, Player& p, u32 sp) {
    const u32 tool = p.tool;
    if (!tool) return;
    // The tool's display takes the marker node's transform relative to the model; the HUD marker
    // its point in the level's scene world.
    alignas(16) float m[16] = {};
    btVector3 at(0.0f, 0.0f, 0.0f);
    if (p.markerNode) {
        f_0005c330(gaddr(m), p.markerNode, model_node(p), 0, sp);
        const btVector3 offset(kToolMarkerOffset[0], kToolMarkerOffset[1], kToolMarkerOffset[2]);
        at = relative_transform(p.markerNode, scene_world(p), sp) * offset;
    }
    const bool shown = ref<Weapon>(tool).completedFlag && p.aimMode && (p.state == 0 || p.state == 3);
    f_001fb120(tool, gaddr(m), shown, 0, sp);
    tool_marker(controller(self, sp), point(at), shown, sp);
}

void step_meter_group(const Player& p, u32 sp) {
    const u32 group = p.meterGroup;
    if (!group || !ref<Node>(group).rendering_enabled || !p.markerNode) return;
    const btTransform rel = relative_transform(p.markerNode, model_node(p), sp);
    const btMatrix3x3 turn(btQuaternion(btVector3(0, 1, 0), kMeterTurn));
    const btMatrix3x3 r = rel.getBasis() * turn;
    // The scene's transform keeps row r, column c at 4c + r.
    Transform out{};
    f_0036b780(gaddr(&out), 0, 0, 0, sp);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) out.m[4 * j + i] = r[i][j];
    out.m[12] = rel.getOrigin().x(), out.m[13] = rel.getOrigin().y(), out.m[14] = rel.getOrigin().z();
    f_0036c4e4(group, gaddr(&out), 0, 0, sp);
    f_0036f3c0(gaddr(&out), 0, 0, 0, sp);
}

void copy_model_transform(const Player& p, u32 sp) {
    const u32 from = model_node(p), to = p.holderObject.node;
    if (!from || !to) return;
    Transform t{};
    f_0036b780(gaddr(&t), 0, 0, 0, sp);
    f_0036c44c(from, gaddr(&t), 0, 0, sp);
    f_0036c4e4(to, gaddr(&t), 0, 0, sp);
    f_0036f3c0(gaddr(&t), 0, 0, 0, sp);
}

// A point of the grabbing creature's model named by one of its operations.
Vec4 creature_point(u32 creature, u32 slot, u32 sp) {
    Vec4 out{0.0f, 0.0f, 0.0f, kPointW};
    const u32 holder = ref<Entity>(creature).model.ptr.obj;
    const u32 name = lo32(vcall(creature, slot, 0, 0, 0, sp));
    if (!holder || !name) return out;
    if (const u32 node = lo32(f_0005984c(holder, name, 1, 0, sp)))
        f_0005af7c(gaddr(&out), holder, node, 0, sp);
    return out;
}

struct ScreenPoint {
    float x, y, depth, w;
};
// The point on the screen; false when the world has no camera to project with.
bool project(const Player& p, const Vec4& at, ScreenPoint& s, u32 sp) {
    const u32 c = camera(p);
    if (!c) return false;
    f_0003d770(gaddr(&s), c, gaddr(&at), 0, sp);
    return true;
}

bool clip_has_grab_event(const Player& p, u32 sp) {
    const u32 holder = model_holder(p);
    const u32 anim = holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
    if (!anim) return false;
    cu::LocalText event(kGrabPromptEvent, sp);
    return yes(f_0005216c(anim, event.addr(), 0, 0, sp));
}

void grab_prompt(u32 self, const Player& p, u32 renderer, u32 sp) {
    if (p.grabKind == 5) {
        f_0007297c(controller(self, sp), renderer, 0, 0, sp);
        return;
    }
    if (p.grabKind == 7 && !clip_has_grab_event(p, sp)) return;
    if (p.grabKind != 1 && p.grabKind != 7) return;
    const u32 c = p.grabbingCreature.ptr.obj;
    if (!c) return;
    const Vec4 a = creature_point(c, HoldCreatureOp::GrabPointA, sp);
    const Vec4 b = creature_point(c, HoldCreatureOp::GrabPointB, sp);
    const Vec4 mid{(a.x + b.x) * kGrabPointMix, (a.y + b.y) * kGrabPointMix, (a.z + b.z) * kGrabPointMix,
                   kPointW};
    ScreenPoint s{};
    if (!project(p, mid, s, sp)) return;
    const u32 value = lo32(vcall(c, HoldCreatureOp::GrabPromptValue, 0, 0, 0, sp));
    f_0006f4e4(controller(self, sp), renderer, fbits(s.x), fbits(s.y),
               StackArgs(sp, {value, fbits(pl::tuning_float(TUNING_GRAB_PROMPT, sp)), kGrabPromptFlag}).sp);
}

u8 alpha_byte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return u8(v);
}

void hold_prompt(const Player& p, u32 renderer, u32 sp) {
    if (p.holdMode != 1 || p.holdIndex < 0 || p.holdIndex >= s32(PLAYER_HOLDERS)) return;
    if (!p.holders[p.holdIndex].ptr.obj) return;
    const u32 node = p.holderNodes[p.holdIndex];
    const u32 holder = model_holder(p);
    if (!node || !holder) return;
    Vec4 at{0.0f, 0.0f, 0.0f, kPointW};
    f_0005af7c(gaddr(&at), holder, node, 0, sp);
    ScreenPoint s{};
    if (!project(p, at, s, sp)) return;
    SharedSlot layout{};
    cu::LocalText key(kHoldLayout, sp);
    f_0031df7c(gaddr(&layout), lo32(f_00321dd8(0, 0, 0, 0, sp)), key.addr(), 0, sp);
    if (const u32 l = layout.ptr.obj) {
        TimeCounter clock = p.holdClock;
        const float curve = asf(lo32(f_00055744(gaddr(&clock), 0, 0, 0, sp)));
        const u8 alpha = alpha_byte(curve * kHoldAlphaScale);
        cu::LocalText fade_a(kHoldFadeA, sp), fade_b(kHoldFadeB, sp), element(kHoldTextElement, sp),
            text_key(kHoldTextKey, sp);
        f_0031aad0(l, ref<WString>(fade_a.addr()).begin, alpha, 0, sp);
        f_0031aad0(l, ref<WString>(fade_b.addr()).begin, alpha, 0, sp);
        WString text{};
        f_00359ebc(gaddr(&text), lo32(f_0035a2ec(0, 0, 0, 0, sp)), text_key.addr(), 0, sp);
        f_0031a66c(l, ref<WString>(element.addr()).begin, gaddr(&text), 0, sp);
        cu::wstr_free(text, sp);
        const float offset = asf(lo32(f_0021b350(fbits(kHoldOffset), 0, 0, 0, sp)));
        f_003198d8(l, renderer, 0, fbits(s.x + offset),
                   StackArgs(sp, {fbits(s.y + offset), 0, 0, kFullPasses}).sp);
    }
    shared_release(layout.ptr, sp);
}

}  // namespace

// Display step (player): once per frame, the markers and display objects follow the world.
GUEST_FN(f_0018e76c) {
    const u32 self = r0;
    Player& p = P(self);
    step_reload_marker(self, p, sp);
    step_aim_marker(self, p, sp);
    step_tool_marker(self, p, sp);
    step_meter_group(p, sp);
    f_00189d80(self, 0, 0, 0, sp);
    if (p.modelFlag) copy_model_transform(p, sp);
    if (p.displayObject) vcall(p.displayObject, DISPLAY_OBJECT_UPDATE, 0, 0, 0, sp);
    return ret(self);
}

// HUD prompts (player, renderer): the grab prompt by grab kind, then the hold prompt. The HUD asks
// with no player while its world has none.
GUEST_FN(f_0018f338) {
    if (!r0) return ret(0);
    const Player& p = P(r0);
    grab_prompt(r0, p, r1, sp);
    hold_prompt(p, r1, sp);
    return ret(r0);
}
