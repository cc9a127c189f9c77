// The play screen's touch layout: the screen regions, the touch and tilt handlers that turn
// touches and device tilt into the player's commands, and the two handler chains that hold them
// in their order of precedence; rebuilt at every start of play, switched by the in-game controller.
#include "game/camera/utility_support.h"
#include "game/controls/touch/touch_layout.h"
#include "game/controls/touch/touch_support.h"
#include "game/core/sync_types.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_TouchControlScheme, f_0007de74, f_0007df14, f_0007d66c, f_0007ce24, f_0007ce9c);
GUEST_TABLE(vt_GameTouchControls, f_000816bc, f_00081c14, f_00081660, f_0007ce24, f_00081d64);

// Control blocks of the objects the set-up makes: each disposes of its object.
GUEST_TABLE(vt_RectRegionBlock, f_0007d3d0, f_0007d3d0, f_0007d3dc);
GUEST_TABLE(vt_CircleRegionBlock, f_0007d3d0, f_0007d3d0, f_0007d40c);
GUEST_TABLE(vt_CombinedRegionBlock, f_0007d3d0, f_0007d3d0, f_0007d43c);
GUEST_TABLE(vt_SchemeChainBlock, f_0007d3d0, f_0007d3d0, f_0007d46c);
GUEST_TABLE(vt_DragTrackerBlock, f_0007d3d4, f_0007d3d4, f_0007d49c);
GUEST_TABLE(vt_SwipeRecogniserBlock, f_0007d3d4, f_0007d3d4, f_0007d4cc);
GUEST_TABLE(vt_EventFilterBlock, f_0007d3d4, f_0007d3d4, f_0007d4fc);
GUEST_TABLE(vt_EntityTouchForwarderBlock, f_0007d3d8, f_0007d3d8, f_0007d52c);
GUEST_TABLE(vt_TiltAngleTriggerBlock, f_0007d3d8, f_0007d3d8, f_0007d55c);
GUEST_TABLE(vt_TiltDirectionTriggerBlock, f_0007d3d8, f_0007d3d8, f_0007d58c);
GUEST_TABLE(vt_VirtualStickBlock, f_0007d3d8, f_0007d3d8, f_0007d5bc);
GUEST_TABLE(vt_TiltLookStickBlock, f_0007d3d8, f_0007d3d8, f_00079ac4);

namespace {

// Member slots (12 bytes each) of the scheme.
enum : u32 {
    S_LEFT = 32,
    S_RIGHT = 44,
    S_SWIPE1_REGION = TOUCH_CONTROLS_FIRST_BUTTON,
    S_SWIPE2_REGION = 68,
    S_BUTTON11 = 80,
    S_BUTTON10 = 92,
    S_BUTTON7 = 104,
    S_SWIPE1_TRACKER = 116,
    S_SWIPE2_TRACKER = 128,
    S_LOOK_STICK = 140,
    S_TILT_LOOK = 152,
    S_MAIN_CHAIN = 164,
    S_SECOND_CHAIN = 176,
    S_FORWARDER = 188,
    S_FLICK = 200,
    S_MOVE_STICK = 212,  // GameTouchControls
    S_TURN_STICK = 224,
};
constexpr u32 SCHEME_FIRST_SLOT = S_LEFT, SCHEME_LAST_SLOT = S_FLICK;

// Tuning record offsets.
enum : u32 {
    T_BUTTON10_RADIUS = 136,
    T_BUTTON7_RADIUS = 144,
    T_BUTTON11_RADIUS = 248,
    T_STICK_NEUTRAL = 376,
    T_STICK_NEUTRAL_ALT = 380,
    T_STICK_UP = 384,
    T_STICK_TOP = 388,
    T_STICK_BOTTOM = 392,
    T_TILT_LOOK_X = 416,
    T_TILT_LOOK_Y = 420,
    T_FLICK_PERIOD = 424,
    T_FLICK_ANGLE = 428,
    T_FLICK_RATE = 432,
    T_TILT_COMPONENT = 436,
    T_TILT_MAGNITUDE = 440,
    T_SPLIT = 448,
    T_FIRE_RADIUS = 456,
    T_FIRE_X = 460,
    T_FIRE_Y = 464,
    T_SWIPE1_THRESHOLD = 3252,
    T_SWIPE1_MIN = 3256,
    T_SWIPE1_MAX = 3260,
    T_SWIPE_RECT = 3264,
    T_SWIPE2_THRESHOLD = 3324,
    T_SWIPE2_MIN = 3328,
    T_SWIPE2_MAX = 3332,
};

// Layout constants.
constexpr float kFireMargin = 0.0f;   // K1: taken off the display size before halving
constexpr float kSwipeUp = -1.0f;     // K2
constexpr float kSwipeAcross = 0.0f;  // K3
constexpr float kSwipeDown = 1.0f;    // K4
constexpr float kTiltAxis = 1.0f;     // K5
constexpr float kTiltOff = 0.0f;      // K6
constexpr s32 kTiltJerkPeriod = 500;

// Player commands.
enum : s32 {
    CMD_SWIPE1 = 13,
    CMD_SWIPE2 = 14,
    CMD_BUTTON11 = 11,
    CMD_BUTTON10 = 10,
    CMD_BUTTON7 = 7,
    CMD_FIRE_TAP = 6,
    CMD_FIRE_DOUBLE = 8,
    CMD_TILT_JERK = 12,
};
constexpr s32 STICK_MOVE = 1, STICK_TURN = 3, STICK_TILT_LOOK = 4, STICK_LOOK = 5;
constexpr u32 WORLD_TARGET = 212;
constexpr u32 PLAYER_ALT_STICK = 493;
constexpr u32 APP_DISPLAY = 12;
constexpr u32 DISPLAY_SCREEN = 6;

SharedPtr& slot(u32 scheme, u32 offset) { return ref<SharedPtr>(scheme + offset); }
u32 obj(u32 scheme, u32 offset) { return ref<u32>(scheme + offset); }

u32 tuning(u32 sp) { return lo32(f_0022f7b8(0, 0, 0, 0, sp)); }
s32 tint(u32 offset, u32 sp) { return ref<s32>(tuning(sp) + offset); }
float tfloat(u32 offset, u32 sp) { return ref<float>(tuning(sp) + offset); }
s32 scaled(s32 v, u32 sp) { return arm_f2iz(asf(lo32(f_0021b320(fbits(float(v)), 0, 0, 0, sp)))); }

// Screen width (word 0) or height (word 1) of the display's current screen record.
s32 screen_word(u32 word, u32 sp) {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    SharedPtr display{};
    shared_copy(display, ref<SharedPtr>(app + APP_DISPLAY));
    const u32 record = ref<u32>(lo32(vcall(display.obj, DISPLAY_SCREEN, 0, 0, 0, sp)));
    const s32 v = ref<s32>(record + 64 + 4 * word);
    shared_release(display, sp);
    return v;
}

// A new object of `size` bytes made by `construct`, owned by a new disposing pointer.
SharedPtr make(u32 size, fn_t construct, u32 block_vtable, u32 sp) {
    const u32 o = cu::alloc_object(size, sp);
    if (construct) construct(o, 0, 0, 0, sp);
    return cu::shared_owning(o, block_vtable, sp);
}

SharedPtr make_rect(s32 x, s32 y, s32 w, s32 h, u32 sp) {
    const u32 o = cu::alloc_object(sizeof(RectRegion), sp);
    ref<RectRegion>(o) = {{gaddr(vt_RectRegion), REGION_RECT, 1, {0, 0, 0}}, x, y, w, h};
    return cu::shared_owning(o, gaddr(vt_RectRegionBlock), sp);
}
SharedPtr make_circle(s32 cx, s32 cy, s32 r, u32 sp) {
    const u32 o = cu::alloc_object(sizeof(CircleRegion), sp);
    ref<CircleRegion>(o) = {{gaddr(vt_CircleRegion), REGION_CIRCLE, 1, {0, 0, 0}}, cx, cy, r};
    return cu::shared_owning(o, gaddr(vt_CircleRegionBlock), sp);
}

// The slot takes over the new pointer; what it held is released.
void store(u32 scheme, u32 offset, const SharedPtr& p, u32 sp) {
    SharedPtr old = slot(scheme, offset);
    slot(scheme, offset) = p;
    shared_release(old, sp);
}
// A handler's region becomes a copy of `p`.
void set_region(u32 handler, const SharedPtr& p, u32 sp) {
    SharedPtr& r = ref<TouchHandler>(handler).region.ptr;
    SharedPtr old = r;
    shared_copy(r, p);
    shared_release(old, sp);
}
void append(u32 chain, SharedPtr p, u32 sp) { f_0007ab3c(chain, gaddr(&p), 0, 0, sp); }

SharedPtr make_filter(const SharedPtr& region, u32 player, s32 kind, s32 value, u32 sp) {
    SharedPtr f = make(36, f_0007c528, gaddr(vt_EventFilterBlock), sp);
    set_region(f.obj, region, sp);
    ref<TouchHandler>(f.obj).receiver = player;
    ref<s32>(f.obj + 28) = kind;
    ref<s32>(f.obj + 32) = value;
    return f;
}

SharedPtr make_swipe(const SharedPtr& region, u32 player, s32 value, float dirY, u32 t_threshold, u32 t_min,
                     u32 t_max, u32 sp) {
    SharedPtr p = make(sizeof(SwipeRecogniser), f_0007a5ec, gaddr(vt_SwipeRecogniserBlock), sp);
    SwipeRecogniser& w = ref<SwipeRecogniser>(p.obj);
    set_region(p.obj, region, sp);
    w.base.receiver = player;
    w.value = value;
    w.dirX = kSwipeAcross;
    w.dirY = dirY;
    w.dirZ = kSwipeAcross;
    w.unused48 = kSwipeAcross;
    w.threshold = tfloat(t_threshold, sp);
    w.minLength = tint(t_min, sp);
    w.maxLength = tint(t_max, sp);
    return p;
}

// The tracker of a swipe area: feeds its recogniser, makes the sticks (secondary chain) let go.
SharedPtr make_swipe_tracker(const SharedPtr& region, u32 recogniser, u32 second_chain, u32 sp) {
    SharedPtr p = make(sizeof(DragTracker), f_00079c60, gaddr(vt_DragTrackerBlock), sp);
    DragTracker& d = ref<DragTracker>(p.obj);
    set_region(p.obj, region, sp);
    d.base.receiver = recogniser;
    d.base.receiver2 = second_chain;
    d.passThrough = 0;
    d.cancel = 1;
    d.adopt = 1;
    return p;
}

SharedPtr make_jerk(u32 player, float x, float y, float z, u32 sp) {
    SharedPtr p = make(sizeof(TiltDirectionTrigger), f_0007964c, gaddr(vt_TiltDirectionTriggerBlock), sp);
    TiltDirectionTrigger& t = ref<TiltDirectionTrigger>(p.obj);
    t.timer.receiver = player;
    t.timer.value = CMD_TILT_JERK;
    t.timer.period = kTiltJerkPeriod;
    t.dirX = x;
    t.dirY = y;
    t.dirZ = z;
    t.componentThreshold = tfloat(T_TILT_COMPONENT, sp);
    t.magnitudeThreshold = tfloat(T_TILT_MAGNITUDE, sp);
    return p;
}

SharedPtr make_stick(u32 player, s32 id, const SharedPtr& region, u32 sp) {
    SharedPtr p = make(sizeof(VirtualStick), f_0007cb44, gaddr(vt_VirtualStickBlock), sp);
    set_region(p.obj, region, sp);
    ref<VirtualStick>(p.obj).base.receiver = player;
    ref<VirtualStick>(p.obj).stick = id;
    return p;
}

// Region switches: the enabled byte of the region in a slot (nothing when the slot is empty).
uint64_t region_enabled(u32 scheme, u32 offset) {
    const u32 r = obj(scheme, offset);
    return ret(r ? u32(s32(ref<s8>(r + 8))) : 0);
}
void set_region_enabled(u32 scheme, u32 offset, u32 value) {
    if (const u32 r = obj(scheme, offset)) ref<u8>(r + 8) = u8(value);
}

void release_slots(u32 scheme, u32 sp) {
    for (u32 o = SCHEME_LAST_SLOT;; o -= sizeof(SharedSlot)) {
        shared_release(slot(scheme, o), sp);
        if (o == SCHEME_FIRST_SLOT) break;
    }
}

}  // namespace

// ---- construction and destruction ----

// The constructors make every member slot an empty pointer; a slot's third word is never read or
// written by these classes.
GUEST_FN(f_00080f48) {
    f_0007cfe0(r0, 0, 0, 0, sp);
    ref<u32>(r0) = gaddr(vt_TouchControlScheme);
    for (u32 o = SCHEME_FIRST_SLOT; o <= SCHEME_LAST_SLOT; o += sizeof(SharedSlot))
        cu::shared_empty(slot(r0, o), sp);
    return ret(r0);
}

GUEST_FN(f_00081c54) {
    f_00080f48(r0, 0, 0, 0, sp);
    ref<u32>(r0) = gaddr(vt_GameTouchControls);
    for (u32 o : {u32(S_MOVE_STICK), u32(S_TURN_STICK)}) cu::shared_empty(slot(r0, o), sp);
    return ret(r0);
}

GUEST_FN(f_0007de74) {
    ref<u32>(r0) = gaddr(vt_TouchControlScheme);
    release_slots(r0, sp);
    return f_0007cf90(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0007df30) {
    ref<u32>(r0) = gaddr(vt_TouchControlScheme);
    release_slots(r0, sp);
    return f_0007cfb8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0007df14) {
    f_0007de74(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

GUEST_FN(f_000816bc) {
    ref<u32>(r0) = gaddr(vt_GameTouchControls);
    shared_release(slot(r0, S_TURN_STICK), sp);
    shared_release(slot(r0, S_MOVE_STICK), sp);
    return f_0007df30(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00081c14) {
    f_000816bc(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- set-up ----

// Set-up (scheme, world): regions, chains and the handlers in their order of precedence.
GUEST_FN(f_0007e300) {
    const u32 self = r0, world = r1;
    f_0007ce9c(self, world, 0, 0, sp);
    const s32 W = screen_word(0, sp);
    const s32 H = screen_word(1, sp);
    const s32 split = arm_f2iz(float(W) * tfloat(T_SPLIT, sp));
    store(self, S_LEFT, make_rect(0, 0, split, H, sp), sp);
    store(self, S_RIGHT, make_rect(split, 0, W - split, H, sp), sp);

    // The fire circle and the right half without it, held here only.
    const u32 d = lo32(f_00370f5c(0, 0, 0, 0, sp));
    const float layout = asf(lo32(f_0021b350(fbits(float(d)), 0, 0, 0, sp)));
    const s32 n = arm_f2iz(layout - kFireMargin);
    const s32 cx = scaled(n / 2 + tint(T_FIRE_X, sp), sp);
    const s32 cy = scaled(tint(T_FIRE_Y, sp), sp);
    SharedPtr fire = make_circle(cx, cy, scaled(tint(T_FIRE_RADIUS, sp), sp), sp);
    SharedPtr right_minus_fire{cu::alloc_object(sizeof(CombinedRegion), sp), 0};
    f_000826ec(right_minus_fire.obj, 2, gaddr(&slot(self, S_RIGHT)), gaddr(&fire), sp);
    right_minus_fire = cu::shared_owning(right_minus_fire.obj, gaddr(vt_CombinedRegionBlock), sp);

    const u32 t = tuning(sp);
    for (u32 o : {u32(S_SWIPE1_REGION), u32(S_SWIPE2_REGION)}) {
        store(self, o,
              make_rect(ref<s32>(t + T_SWIPE_RECT), ref<s32>(t + T_SWIPE_RECT + 4),
                        ref<s32>(t + T_SWIPE_RECT + 8), ref<s32>(t + T_SWIPE_RECT + 12), sp),
              sp);
        set_region_enabled(self, o, 0);
    }
    const u32 buttons[3][2] = {
        {S_BUTTON11, T_BUTTON11_RADIUS}, {S_BUTTON10, T_BUTTON10_RADIUS}, {S_BUTTON7, T_BUTTON7_RADIUS}};
    for (const auto& b : buttons) {
        store(self, b[0], make_circle(0, 0, scaled(tint(b[1], sp), sp), sp), sp);
        set_region_enabled(self, b[0], 0);
    }

    store(self, S_MAIN_CHAIN, make(sizeof(HandlerChain), f_0007a688, gaddr(vt_SchemeChainBlock), sp), sp);
    ref<HandlerChain>(obj(self, S_MAIN_CHAIN)).dispatching = 1;
    append(ref<ChainOwner>(self).chain.obj, slot(self, S_MAIN_CHAIN), sp);
    store(self, S_SECOND_CHAIN, make(sizeof(HandlerChain), f_0007a688, gaddr(vt_SchemeChainBlock), sp), sp);
    ref<HandlerChain>(obj(self, S_SECOND_CHAIN)).dispatching = 1;

    const u32 main = obj(self, S_MAIN_CHAIN), second = obj(self, S_SECOND_CHAIN);
    const u32 player = ref<u32>(world + WORLD_TARGET);
    auto add = [&](SharedPtr p) {
        append(main, p, sp);
        shared_release(p, sp);
    };
    auto keep = [&](u32 offset, SharedPtr p) {
        store(self, offset, p, sp);
        append(main, p, sp);
    };

    // 1: every drag anywhere makes the sticks let go, never consumed.
    {
        SharedPtr p = make(sizeof(DragTracker), f_00079c60, gaddr(vt_DragTrackerBlock), sp);
        DragTracker& dt = ref<DragTracker>(p.obj);
        dt.base.receiver = player;
        dt.base.receiver2 = self;
        dt.cancel = 0;
        dt.passThrough = 1;
        add(p);
    }
    // 2-5: the two swipe areas, each a recogniser fed by its tracker.
    {
        SharedPtr w1 = make_swipe(slot(self, S_SWIPE1_REGION), player, CMD_SWIPE1, kSwipeUp,
                                  T_SWIPE1_THRESHOLD, T_SWIPE1_MIN, T_SWIPE1_MAX, sp);
        add(w1);
        keep(S_SWIPE1_TRACKER, make_swipe_tracker(slot(self, S_SWIPE1_REGION), w1.obj, second, sp));
        SharedPtr w2 = make_swipe(slot(self, S_SWIPE2_REGION), player, CMD_SWIPE2, kSwipeDown,
                                  T_SWIPE2_THRESHOLD, T_SWIPE2_MIN, T_SWIPE2_MAX, sp);
        add(w2);
        keep(S_SWIPE2_TRACKER, make_swipe_tracker(slot(self, S_SWIPE2_REGION), w2.obj, second, sp));
    }
    // 6-8: the three buttons.
    add(make_filter(slot(self, S_BUTTON11), player, TOUCH_TAP, CMD_BUTTON11, sp));
    add(make_filter(slot(self, S_BUTTON10), player, TOUCH_TAP, CMD_BUTTON10, sp));
    add(make_filter(slot(self, S_BUTTON7), player, TOUCH_TAP, CMD_BUTTON7, sp));
    // 9: the world's entities.
    {
        SharedPtr p = make(44, f_00082160, gaddr(vt_EntityTouchForwarderBlock), sp);
        vcall(p.obj, 4, world, 0, 0, sp);
        keep(S_FORWARDER, p);
    }
    // 10: the sideways flick.
    {
        SharedPtr p = make(sizeof(TiltAngleTrigger), f_0007977c, gaddr(vt_TiltAngleTriggerBlock), sp);
        TiltAngleTrigger& a = ref<TiltAngleTrigger>(p.obj);
        a.timer.receiver = player;
        a.timer.value = CMD_BUTTON7;
        a.timer.period = tint(T_FLICK_PERIOD, sp);
        a.angleThreshold = tfloat(T_FLICK_ANGLE, sp);
        a.rateThreshold = tfloat(T_FLICK_RATE, sp);
        keep(S_FLICK, p);
    }
    // 11-12: fire by tapping the right half, or double-tapping the fire circle.
    add(make_filter(right_minus_fire, player, TOUCH_TAP, CMD_FIRE_TAP, sp));
    add(make_filter(fire, player, TOUCH_DOUBLE_TAP, CMD_FIRE_DOUBLE, sp));
    // 13-14: jerks along two axes.
    add(make_jerk(player, kTiltOff, kTiltOff, kTiltAxis, sp));
    add(make_jerk(player, kTiltOff, kTiltAxis, kTiltOff, sp));
    // 15: touch look on the right half.
    {
        SharedPtr p = make_stick(player, STICK_LOOK, slot(self, S_RIGHT), sp);
        ref<VirtualStick>(p.obj).passThrough = 1;
        ref<VirtualStick>(p.obj).deltaMode = 1;
        keep(S_LOOK_STICK, p);
    }
    // 16: tilt look, calibrated now, off until chosen.
    {
        SharedPtr p = make(sizeof(TiltLookStick), f_000797ec, gaddr(vt_TiltLookStickBlock), sp);
        TiltLookStick& k = ref<TiltLookStick>(p.obj);
        k.receiver = player;
        k.stick = STICK_TILT_LOOK;
        k.follow = 1;
        k.scaleX = tfloat(T_TILT_LOOK_X, sp);
        k.scaleY = tfloat(T_TILT_LOOK_Y, sp);
        f_0007987c(p.obj, 0, 0, 0, sp);
        k.enabled = 0;
        keep(S_TILT_LOOK, p);
    }
    shared_release(right_minus_fire, sp);
    shared_release(fire, sp);
    return ret(0);
}

// Set-up of the play screen's layout (controls, world): the scheme, then the two movement sticks.
GUEST_FN(f_000816f4) {
    const u32 self = r0, world = r1;
    f_0007e300(self, world, 0, 0, sp);
    const u32 player = ref<u32>(world + WORLD_TARGET);
    const u32 main = obj(self, S_MAIN_CHAIN), second = obj(self, S_SECOND_CHAIN);
    {
        SharedPtr p = make_stick(player, STICK_MOVE, slot(self, S_LEFT), sp);
        VirtualStick& k = ref<VirtualStick>(p.obj);
        k.neutral = tint(T_STICK_NEUTRAL, sp);
        k.upThreshold = tint(T_STICK_UP, sp);
        k.unitMode = 1;
        k.topLine = tint(T_STICK_TOP, sp);
        k.bottomLine = screen_word(1, sp) - tint(T_STICK_BOTTOM, sp);
        store(self, S_MOVE_STICK, p, sp);
        append(main, p, sp);
        append(second, p, sp);
    }
    {
        SharedPtr p = make_stick(player, STICK_TURN, slot(self, S_RIGHT), sp);
        ref<VirtualStick>(p.obj).deltaMode = 1;
        store(self, S_TURN_STICK, p, sp);
        append(main, p, sp);
        append(second, p, sp);
    }
    return ret(0);
}

// Set world (controls, world): the chain owner's.
GUEST_FN(f_00081d64) { return f_0007ce9c(r0, r1, 0, 0, sp); }

// Handle (controls, event): the scheme's handling; an unconsumed tick refreshes the move stick.
GUEST_FN(f_00081660) {
    const u64 r = f_0007d66c(r0, r1, 0, 0, sp);
    if (!(lo32(r) & 0xFF) && touch::event_kind(r1) == TOUCH_TICK) f_00081608(r0, 0, 0, 0, sp);
    return ret(lo32(r) & 0xFF);
}

// The move stick's neutral zone from the tuning choice the player's byte +493 makes.
GUEST_FN(f_00081608) {
    const u32 world = ref<ChainOwner>(r0).world;
    const u32 target = world ? ref<u32>(world + WORLD_TARGET) : 0;
    const u32 stick = obj(r0, S_MOVE_STICK);
    if (!target || !stick) return ret(0);
    ref<VirtualStick>(stick).neutral =
        tint(ref<u8>(target + PLAYER_ALT_STICK) ? T_STICK_NEUTRAL_ALT : T_STICK_NEUTRAL, sp);
    return ret(0);
}

// Invert-y option of the look handlers (controls, byte).
GUEST_FN(f_000816a0) {
    f_0007d2f0(r0, r1, 0, 0, sp);
    if (const u32 stick = obj(r0, S_TURN_STICK)) ref<VirtualStick>(stick).invert = u8(r1);
    return ret(0);
}

// Look mode (scheme, mode): 0 touch look, 1 tilt look; both reset and tilt recalibrated.
GUEST_FN(f_0007d5ec) {
    const u32 stick = obj(r0, S_LOOK_STICK), tilt = obj(r0, S_TILT_LOOK);
    if (stick) ref<TouchHandler>(stick).enabled = r1 < 2 ? u8(1 - r1) : 0;
    if (tilt) ref<TiltLookStick>(tilt).enabled = u8(r1);
    if (stick) vcall(stick, HANDLER_RESET, 0, 0, 0, sp);
    if (tilt) {
        vcall(tilt, HANDLER_RESET, 0, 0, 0, sp);
        f_0007987c(tilt, 0, 0, 0, sp);
    }
    return ret(0);
}

// Look reset (scheme): the touch-look stick let go, tilt look recalibrated.
GUEST_FN(f_0007d640) {
    if (const u32 stick = obj(r0, S_LOOK_STICK)) vcall(stick, HANDLER_RESET, 0, 0, 0, sp);
    if (const u32 tilt = obj(r0, S_TILT_LOOK)) f_0007987c(tilt, 0, 0, 0, sp);
    return ret(0);
}

// ---- region switches ----

GUEST_FN(f_0007dfd0) { return region_enabled(r0, S_BUTTON11); }
GUEST_FN(f_0007e080) { return region_enabled(r0, S_BUTTON10); }
GUEST_FN(f_0007e028) { return region_enabled(r0, S_BUTTON7); }
GUEST_FN(f_0007e0d8) {
    set_region_enabled(r0, S_BUTTON11, r1);
    return ret(0);
}
GUEST_FN(f_0007e12c) {
    set_region_enabled(r0, S_BUTTON10, r1);
    return ret(0);
}
GUEST_FN(f_0007e180) {
    set_region_enabled(r0, S_BUTTON7, r1);
    return ret(0);
}

// Second swipe area on or off (scheme, byte); the first swipe's tracker then lets touches pass
// exactly while the second area is on.
GUEST_FN(f_0007e1d4) {
    if (!obj(r0, S_SWIPE2_REGION)) return ret(0);
    set_region_enabled(r0, S_SWIPE2_REGION, r1);
    if (const u32 tracker = obj(r0, S_SWIPE1_TRACKER)) ref<DragTracker>(tracker).passThrough = u8(r1) != 0;
    return ret(0);
}

// First swipe area on or off (scheme, byte); its tracker's pass-through follows the second area.
GUEST_FN(f_0007e23c) {
    if (!obj(r0, S_SWIPE1_REGION)) return ret(0);
    set_region_enabled(r0, S_SWIPE1_REGION, r1);
    const u32 second = obj(r0, S_SWIPE2_REGION), tracker = obj(r0, S_SWIPE1_TRACKER);
    if (second && tracker) ref<DragTracker>(tracker).passThrough = ref<u8>(second + 8) != 0;
    return ret(0);
}
