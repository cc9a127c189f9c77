// The player entity (type 1): its vtable group, construction with every member at its initial
// value, the class-wide diagnostic channel, and the holder queries and placement that the
// creature behaviour uses.
#include <cstddef>

#include "game/camera/debug/debug_settings.h"
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/player/player_support.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

using pl::P;

// Primary table: the entity's own operations where the player has none of its own, the
// player's destructors, class test, alive query (in slot 68 too, where the world's living counts
// and the play state's end of level ask it), the hostile question (no, in slot 13), playback
// rate, its reset handler (the build),
// its display step (the late update), slot-change notification, clip end (also the operation the
// entity's animation step calls once the clip has stopped playing), and its clip request and
// animation step that share the skeleton between its two animation players, the look operation
// (the body's linear velocity: the look step's walking motion), and the operations that do
// nothing yet; it reaches the slot the
// world asks whether the level ended. The point-event interface reports the clip events of the
// player's animation.
GUEST_TABLE(vt_Player, f_0018aa34, f_0018acf0, f_0019b0b0, f_00186d88, f_0018750c, f_00186dc8, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00198bb0, f_00188d3c, f_00137b98, f_00188d38, f_001872dc, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_0019b854, f_00137bcc, f_0018e76c, f_0018ba6c, f_00186dc4, f_0019875c,
            f_0018a830, f_00137b98, f_00137b98, f_0019875c, f_00189424, f_0018e4e8, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00187b48, f_00188958, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00197320, f_00137bcc, f_00137b98, f_00186dc8, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00188a28, f_00137b98, f_00137bcc,
            f_00188c28, f_00137bcc, f_00137bcc, f_001872e0, f_0017ee88, f_001872d0, f_001872c4, f_00137b98,
            f_00137b98);
GUEST_TABLE(vt_PlayerMotionState, f_0018aa2c, f_0018ace8, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_PlayerPointEvents, f_00199e44);
GUEST_TABLE(vt_PlayerIntervalEvents, f_001872c4, f_001872c4, f_001872c4);
// The physics action the player is stepped as: its update is the look step (the walking velocity
// from the look vector, once per physics sub-step); the debug drawing does nothing.
GUEST_TABLE(vt_PlayerInterface, f_0018aa24, f_0018ace0, f_0018f1e8, f_00186dc4);
GUEST_TABLE(vt_PlayerInterfaceBase, 0, 0);

namespace {

static_assert(sizeof(vt_Player_words) / sizeof(vt_Player_words[0]) == PlayerSlot::Count);

constexpr char16_t kChannelName[] = u"Player";
constexpr u32 kChannelSize = 204;
// The meter starts full; the grab record starts at rest.
constexpr float kMeterFull = 1.0f;
constexpr float kGrabRest = 0.0f;
constexpr float kFirstSmootherParameter = 100.0f;
constexpr u32 kInitialEntityFlags = EF_GRAPHICS_FROM_BODY | EF_POST_UPDATE | EF_ACTOR;

u32 g_channel = 0;

void empty(SharedSlot& s, u32 sp) { ent::shared_empty(s.ptr, sp); }

void ticker(FixedStepTicker& t, s32 kind, float parameter, u32 sp) {
    f_000650f8(gaddr(&t), u32(kind), fbits(parameter), fbits(0.0f), sp);
}

void clear(TimeCounter& c, u32 sp) { f_00054a00(gaddr(&c), 0, 0, 0, sp); }

bool occupied(const SharedSlot& s) { return s.ptr.obj != 0; }

bool alive(u32 player, u32 sp) { return (lo32(vcall(player, EntitySlot::IsAlive, 0, 0, 0, sp)) & 0xFF) != 0; }

// States in which no creature may hold or target the player.
bool unavailable_state(s32 state, bool hold_counts) {
    return state == 9 || state == 11 || (state >= 19 && state <= 24) || (hold_counts && state == 10);
}

// A creature placed at the world transform of a node of the player's model.
void place_at(const Player& p, u32 creature, u32 node, u32 sp) {
    if (!node) return;
    alignas(8) float m[16];
    f_0005c244(gaddr(m), p.entity.model.ptr.obj, node, 0, sp);
    f_0017edf8(creature, gaddr(m), 0, 0, sp);
}

}  // namespace

namespace pl {

void store_vtables(Player& p) {
    p.entity.vtable = gaddr(vt_Player);
    p.entity.motionStateVtable = gaddr(vt_PlayerMotionState);
    p.entity.pointEventVtable = gaddr(vt_PlayerPointEvents);
    p.entity.intervalEventVtable = gaddr(vt_PlayerIntervalEvents);
    p.interfaceVtable = gaddr(vt_PlayerInterface);
}

u32 log_channel() { return g_channel; }

float tuning_float(u32 offset, u32 sp) { return ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + offset); }
s32 tuning_int(u32 offset, u32 sp) { return ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + offset); }
u8 tuning_byte(u32 offset, u32 sp) { return ref<u8>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + offset); }

void construct_members(u32 self, u32 world, u32 sp) {
    f_0017d198(self, world, PLAYER_TYPE_ID, 0, sp);
    Player& p = P(self);
    store_vtables(p);

    p.attachNode = 0;
    ticker(p.firstSmoother, 1, kFirstSmootherParameter, sp);
    p.overlayEffect = 0;
    p.controlLocks = 0;
    p.viewPitch = 0;
    p.look = p.moveA = p.moveB = Vec4{};
    p.alternateView = p.aimMode = p.savedAimMode = 0;
    p.idleTimer = 0;
    p.idleFidget = 0;
    p.displayObject = 0;
    p.playerFlags = 0;
    p.state = p.timeInState = p.previousState = 0;
    p.cameFromState5 = 0;
    empty(p.animationPlayer, sp);
    p.branchParts = p.otherParts = ObjectVector{};
    p.currentClip = p.stateClip = 0;
    p.deathCause = 0;
    p.knockBackVariant = -1;
    p.health = 0;
    ticker(p.healthDisplay, 0, float(tuning_int(TUNING_HEALTH_DISPLAY_WINDOW, sp)), sp);
    clear(p.hitBlink, sp);
    p.gaugeTexture = 0;
    for (u32& t : p.gaugeTextures) t = 0;
    p.gaugeAppearance = p.secondAppearance = 0;
    p.overlayParts.begin = p.overlayParts.end = p.overlayParts.cap_end = 0;
    p.attachedAnimated = 0;
    for (u32& s : p.slots) s = 0;
    p.currentSlot = p.pendingSlot = PLAYER_NO_SLOT;
    p.weaponHidden = 0;
    p.weaponCountdown = 0;
    p.aimPhase = -1;
    p.reloadMarkerNode = p.aimMarkerNode = 0;
    p.spareWord = 0;
    p.tool = 0;
    ticker(p.toolDisplay, 0, float(tuning_int(TUNING_TOOL_DISPLAY_WINDOW, sp)), sp);
    p.overlayTexture = p.overlayAppearance = 0;
    p.markerNode = 0;
    p.meterPhase = p.timeInMeterPhase = 0;
    p.meterLevel = kMeterFull;
    p.meterEmpty = 0;
    p.meterGroup = 0;
    // The model set-up replaces the meter's quads and releases what they held: they start empty.
    for (u32& q : p.meterQuads) q = 0;
    empty(p.meterSound, sp);
    p.grabKind = -1;
    p.grabTime = 0;
    empty(p.grabbingCreature, sp);
    for (TimeCounter& c : p.grabCounters) clear(c, sp);
    for (float& g : p.grabRecord) g = kGrabRest;
    p.grabIndex = -1;
    p.grabWord = 0;
    p.holdMode = -1;
    for (SharedSlot& h : p.holders) empty(h, sp);
    for (u32& n : p.holderNodes) n = 0;
    p.holdNode = 0;
    p.holdTimer = 0;
    p.holdIndex = -1;
    clear(p.holdClock, sp);
    p.protectionCountdown = 0;
    p.movePhase = 0;
    for (u32& w : p.moveBlock) w = 0;
    p.sequenceName = WString{};
    cu::wstr_empty(p.sequenceName, sp);
    p.sequencePlayer = 0;
    p.cameraVariant = p.abilityFlag = 0;
    empty(p.inventory, sp);
    p.approachObject = p.approachEntity = 0;
    empty(p.effectMesh, sp);
    p.modelLevel = 0;
    p.healthUpgradeLevel = p.secondUpgradeLevel = 0;
    p.variantImage = 0;
    p.modelFlag = 0;
    f_000599d4(self + offsetof(Player, holderObject), 0, 0, 0, sp);
    p.moverMode = 2;
    empty(p.moverBindingA, sp);
    empty(p.moverBindingB, sp);
    p.moverFlag = 0;
    empty(p.mover, sp);
    p.collisionCountdown = 0;

    // One channel for the whole process: a second player reuses it, none frees it.
    if (!g_channel) {
        cu::LocalText name(kChannelName, sp);
        const u32 block = cu::alloc_object(kChannelSize, sp);
        if (block)
            g_channel = lo32(
                f_00324424(block, name.addr(), lo32(f_003237a8(0, 0, 0, 0, sp)), 0, StackArgs(sp, {0}).sp));
    }
    for (u32& s : p.slots) s = 0;
}

}  // namespace pl

// Constructor (player, world, type id, 0) -> player.
GUEST_FN(f_0018c768) {
    const u32 self = r0;
    pl::construct_members(self, r1, sp);
    const u32 follower = cu::alloc_object(PATH_FOLLOWER_SIZE, sp);
    if (follower) f_0011ecdc(follower, self, 0, 0, sp);
    P(self).entity.pathFollower = follower;
    f_00178014(self, kInitialEntityFlags, 1, 0, sp);
    return ret(self);
}

// Free-holder count (player) -> 0 to 8.
GUEST_FN(f_0018e3f0) {
    const Player& p = P(r0);
    if (!alive(r0, sp) || unavailable_state(p.state, false) || p.protectionCountdown > 0 || p.holdMode == 2)
        return ret(0);
    u32 free = PLAYER_HOLDERS;
    for (const SharedSlot& h : p.holders)
        if (occupied(h)) free--;
    return ret(free);
}

// Targetable test (player) -> bool.
GUEST_FN(f_0018e6c4) {
    const Player& p = P(r0);
    if (!alive(r0, sp) || unavailable_state(p.state, true) || p.protectionCountdown > 0) return ret(0);
    if (const u32 mode = ref<GameWorld>(p.entity.world).levelMode.ptr.obj)
        if (lo32(vcall(mode, LEVEL_MODE_QUERY, 0, 0, 0, sp)) == 2) return ret(0);
    const u32 options = lo32(f_00047260(0, 0, 0, 0, sp));
    return ret(ref<u8>(options + DEBUG_PLAYER_SWITCH));
}

// Holder placement (player): the holders' creatures at their model nodes.
GUEST_FN(f_00189d80) {
    Player& p = P(r0);
    if (p.holdMode == 2) {
        SharedSlot& first = p.holders[0];
        if (!occupied(first)) {
            shared_release(first.ptr, sp);
            ent::shared_empty(first.ptr, sp);
        } else if (!(ref<Entity>(first.ptr.obj).flags & EF_REMOVED)) {
            place_at(p, first.ptr.obj, p.holdNode, sp);
        }
        return ret(r0);
    }
    for (u32 i = 0; i < PLAYER_HOLDERS; i++)
        if (occupied(p.holders[i])) place_at(p, p.holders[i].ptr.obj, p.holderNodes[i], sp);
    return ret(r0);
}
