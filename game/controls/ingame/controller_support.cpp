// Small operations of the in-game controller: the mode predicates, the HUD visibility test, the
// HUD fades and the counter panel sequence, the banner fade, the fire action, the banner queue's
// clearing, the parameter readers and the empty operations of its listener interfaces.
#include "game/camera/utility_support.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/entities/entity_layout.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/play_state_layout.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

// The marker pulse's two end values, and the banner fade level above which the banner counts as
// shown.
constexpr float kMarkerPulseLow = 0.0f, kMarkerPulseHigh = 1.0f;
constexpr float kBannerShownLevel = 0.5f;

namespace {

constexpr u32 TUNING_HUD_FADE = 824 * 4;
constexpr s32 BANNER_HOLD_MS = 3000;
constexpr s32 OVERLAY_FADE_MS = 500, OVERLAY_FADE_CURVE = 17;
constexpr s32 ACTION_FIRE = 14, ACTION_ALTERNATE = 13;
// The touch controls' slot of the entity touch forwarder, and a handler's enabled byte.
constexpr u32 TOUCH_FORWARDER_SLOT = 188, TOUCH_HANDLER_ENABLED = 4;

InGameController& C(u32 a) { return ref<InGameController>(a); }
template <class T>
u32 addr_of(const T& f) {
    return gaddr(&f);
}
bool truth(u64 r) { return (lo32(r) & 0xFF) != 0; }
u32 player_of(const InGameController& k) { return k.world ? ref<GameWorld>(k.world).target.ptr.obj : 0; }
s32 hud_fade_time(u32 sp) { return ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + TUNING_HUD_FADE); }
void start(const TimeCounter& t, s32 duration, s32 curve, u32 sp) {
    f_00054a18(addr_of(t), u32(duration), u32(curve), 0, sp);
}

// Offers the player an action event.
void offer_action(u32 player, s32 action, u32 sp) {
    ActionEventRecord e{gaddr(vt_ActionEventRecord), EVENT_ACTION, action, 0};
    vcall(player, EntitySlot::HandleEvent, gaddr(&e), 0, 0, sp);
}

}  // namespace

// The action record lives on its sender's stack: nothing to release or free.
GUEST_TABLE(vt_ActionEventRecord, f_00068264, f_00068268);

// ---- mode predicates ----

// Menu-like modes (controller).
GUEST_FN(f_000681b8) { return ret(controller_menu_like(C(r0).mode) ? 1 : 0); }

// The HUD fades in (controller): no capture and a menu-like mode or the weapon panel.
GUEST_FN(f_00068214) {
    const InGameController& k = C(r0);
    if (k.captureMode != Capture::None) return ret(0);
    return ret(controller_menu_like(k.mode) || k.mode == ControllerMode::WeaponSelect ? 1 : 0);
}

// The weapon panel is usable (controller).
GUEST_FN(f_00068a10) {
    const InGameController& k = C(r0);
    if (k.captureMode != Capture::None || k.mode != ControllerMode::WeaponSelect) return ret(0);
    const u32 player = player_of(k);
    return ret(player && truth(f_00186df4(player, 0, 0, 0, sp)) ? 1 : 0);
}

// HUD visibility test (controller).
GUEST_FN(f_0006a110) {
    const InGameController& k = C(r0);
    switch (k.mode) {
        case 4:
        case 5:
        case 6:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
            return ret(0);
        default:
            break;
    }
    if (k.captureMode != Capture::None) return ret(0);
    const u32 player = player_of(k);
    if (!player || !truth(f_00189034(player, 0, 0, 0, sp))) return ret(0);
    if (k.playState) {
        const ObjectVector& overlays = ref<ObjectVector>(k.playState + PlayStateField::Overlays);
        if (overlays.begin != overlays.end) return ret(0);
    }
    return ret(1);
}

// ---- HUD fades and counters ----

GUEST_FN(f_00069b30) {
    start(C(r0).overlayFade, OVERLAY_FADE_MS, OVERLAY_FADE_CURVE, sp);
    return ret(r0);
}

GUEST_FN(f_00069b98) {
    InGameController& k = C(r0);
    const s32 t = hud_fade_time(sp);
    k.hudFlagA = 0;
    start(k.hudFade2, t, 0, sp);
    start(k.hudFade, t, 1, sp);
    return ret(r0);
}

GUEST_FN(f_00069bdc) {
    InGameController& k = C(r0);
    const s32 t = hud_fade_time(sp);
    k.hudFlagA = 1;
    start(k.hudFade2, t, 9, sp);
    start(k.hudFade, t, 12, sp);
    return ret(r0);
}

// Banner fade (controller, dt) -> the fade level; a shown banner fades out after its hold time.
GUEST_FN(f_00069f08) {
    InGameController& k = C(r0);
    const u32 fade = addr_of(k.bannerFade);
    f_00064d1c(fade, r1, 0, 0, sp);
    const float v = asf(lo32(f_00064bd4(fade, 0, 0, 0, sp)));
    if (v > kBannerShownLevel) {
        k.bannerTime += s32(r1);
        if (k.bannerTime > BANNER_HOLD_MS) f_00064b64(fade, fbits(0.0f), 0, 0, sp);
    }
    return retf(v);
}

// Marker pulse target (controller, flag). The flag also goes to the touch controls' entity touch
// forwarder: while it is set, the forwarder asks the world's objects both of their touchable
// queries instead of the one.
GUEST_FN(f_00069f7c) {
    const bool on = (r1 & 0xFF) != 0;
    f_00064b64(addr_of(C(r0).markerPulse), fbits(on ? kMarkerPulseHigh : kMarkerPulseLow), 0, 0, sp);
    const u32 forwarder = ref<SharedPtr>(r0 + offsetof(InGameController, touchLook) + TOUCH_FORWARDER_SLOT).obj;
    if (forwarder) ref<u8>(forwarder + TOUCH_HANDLER_ENABLED) = on ? 1 : 0;
    return ret(r0);
}

// Counter panel sequence (controller, dt): each fade that ends moves the panel on one state.
GUEST_FN(f_00069a60) {
    InGameController& k = C(r0);
    if (!(k.counterPanelFade.flags & TIMER_RUNNING)) return ret(r0);
    k.counterValue += s32(r1);
    f_00054a68(addr_of(k.counterPanelFade), r1, 0, 0, sp);
    if (k.counterPanelFade.flags & TIMER_RUNNING) return ret(r0);
    switch (k.counterPanelState) {
        case 0:
            k.counterPanelState = 1;
            start(k.counterPanelFade, 1000, 17, sp);
            break;
        case 1:
            k.counterPanelState = 2;
            start(k.counterPanelFade, 1000, 10, sp);
            break;
        case 2:
            k.counterPanelState = 3;
            start(k.counterPanelFade, 250, 3, sp);
            break;
        default:
            k.counterPanelState = 4;
            break;
    }
    return ret(r0);
}

// ---- actions ----

// Fire action (controller).
GUEST_FN(f_000687b0) {
    const InGameController& k = C(r0);
    const u32 p = player_of(k);
    if (!p) return ret(r0);
    if (truth(f_0018744c(p, 0, 0, 0, sp))) {
        if (!truth(f_0018b104(p, 1, 0, 0, sp))) f_0018b104(p, 0, 0, 0, sp);
    } else if (k.hudFlagC) {
        offer_action(p, ACTION_FIRE, sp);
    } else if (k.hudFlagB) {
        offer_action(p, ACTION_ALTERNATE, sp);
    } else if (truth(f_00186f98(p, 0, 0, 0, sp))) {
        offer_action(p, ACTION_FIRE, sp);
        C(r0).hudFlagD = 1;
    }
    return ret(r0);
}

// Clears the weapon-buttons flag (controller).
GUEST_FN(f_00068258) {
    C(r0).weaponButtonsFlag = 0;
    return ret(r0);
}

// ---- banner queue ----

// Empties the banner queue (controller); the storage is kept.
GUEST_FN(f_0006ad3c) {
    ObjectVector& q = C(r0).bannerQueue;
    for (u32 e = q.begin; e != q.end; e += sizeof(BannerEntry)) cu::wstr_free(ref<BannerEntry>(e).text, sp);
    q.end = q.begin;
    return ret(r0);
}

// ---- subtitle state ----

void controller_drop_subtitle_layout(u32 c, u32 sp) {
    InGameController& k = C(c);
    const u32 layout = k.subtitleLayout;
    if (!layout) return;
    k.subtitleLayout = 0;
    HeapVector& lines = ref<HeapVector>(layout);
    for (u32 l = lines.begin; l < lines.end; l += sizeof(TextLine))
        r2d::vec_free(ref<TextLine>(l).glyphs, sp);
    r2d::vec_free(lines, sp);
    gallocator_free(cu::default_allocator(sp), layout, sizeof(HeapVector), sp);
}

// Ends the shown subtitle (controller): no record, no cached layout.
GUEST_FN(f_0006990c) {
    C(r0).subtitleRecord = 0;
    controller_drop_subtitle_layout(r0, sp);
    return ret(r0);
}

// Ages the queued banner texts (controller, dt); nothing ages while the play state has a current
// target. Expired texts leave from the front, the others keep their order.
GUEST_FN(f_0006b378) {
    InGameController& k = C(r0);
    ObjectVector& q = k.bannerQueue;
    const bool paused = k.playState && (lo32(f_000c3930(k.playState, 0, 0, 0, sp)) & 0xFF);
    if (!paused)
        for (u32 e = q.begin; e < q.end; e += sizeof(BannerEntry))
            ref<BannerEntry>(e).remaining = s32(u32(ref<BannerEntry>(e).remaining) - r1);
    while (q.begin < q.end && ref<BannerEntry>(q.begin).remaining <= 0) {
        cu::wstr_free(ref<BannerEntry>(q.begin).text, sp);
        for (u32 e = q.begin; e + sizeof(BannerEntry) < q.end; e += sizeof(BannerEntry))
            ref<BannerEntry>(e) = ref<BannerEntry>(e + sizeof(BannerEntry));
        q.end -= sizeof(BannerEntry);
    }
    return ret(r0);
}

// ---- small operations ----

// A block of the given size from operator new.
GUEST_FN(f_0006a654) { return ret(cu::global_new(r0, sp)); }

// Empty operations of the listener interfaces.
GUEST_FN(f_00068264) { return ret(r0, r1); }
GUEST_FN(f_00068268) { return ret(r0, r1); }
GUEST_FN(f_000685a8) { return ret(r0, r1); }
GUEST_FN(f_000685ac) { return ret(r0, r1); }
GUEST_FN(f_000685b0) { return ret(r0, r1); }
GUEST_FN(f_000685b4) { return ret(r0, r1); }
GUEST_FN(f_000685b8) { return ret(r0, r1); }
GUEST_FN(f_000685bc) { return ret(r0, r1); }
GUEST_FN(f_000685c0) { return ret(r0, r1); }
GUEST_FN(f_000685c4) { return ret(r0, r1); }
GUEST_FN(f_000685c8) { return ret(r0, r1); }
GUEST_FN(f_0006874c) { return ret(r0, r1); }

// The ResetLimits answer of a third overlay class: a static six-word record.
u32 g_reset_limits[6];
GUEST_FN(f_00068780) {
    const u32 limits[6] = {0, 0, 2147483647u, 2147483647u, 0, 0};
    for (int i = 0; i < 6; i++) g_reset_limits[i] = limits[i];
    return ret(gaddr(g_reset_limits));
}

// ---- world markers, resources and settings ----

namespace {
constexpr u32 BLEND_ADDITIVE = 65;
constexpr u32 ENTITY_DRAW_MARKER = 36;
struct TouchNode {
    u32 next, prev, entity;
};
}  // namespace

// World markers (controller, renderer): every touch target draws its marker, added to the scene.
GUEST_FN(f_0006a1c0) {
    const InGameController& k = C(r0);
    if (!k.world) return ret(r0);
    const u32 blend = lo32(f_00353c28(r1, 0, 0, 0, sp));
    f_00353c14(r1, BLEND_ADDITIVE, 0, 0, sp);
    const u32 head = k.world + offsetof(GameWorld, flag8000Entities);
    for (u32 n = ref<TouchNode>(head).next; n != head; n = ref<TouchNode>(n).next)
        vcall(ref<TouchNode>(n).entity, ENTITY_DRAW_MARKER, r1, 0, 0, sp);
    f_00353c14(r1, blend, 0, 0, sp);
    return ret(r0);
}

// The screen-size parameters (controller, scale flag): the play view's width (f_0006a264) and
// height (f_0006a228) that the play state takes from the display's surface, as a float; with the
// flag set, in layout units through the screen scale, truncated to an integer (saturating, NaN
// 0). Without a play state the size is 0.
namespace {
constexpr u32 PLAY_VIEW_WIDTH = 4, PLAY_VIEW_HEIGHT = 8;  // the play state's AppState size
u64 screen_parameter(u32 controller, u32 scale, u32 field, u32 sp) {
    const u32 play = C(controller).playState;
    const float value = play ? float(ref<s32>(play + field)) : 0.0f;
    if (!scale) return ret(fbits(value));
    return ret(u32(arm_f2iz(asf(lo32(f_0021b350(fbits(value), 0, 0, 0, sp))))));
}
}  // namespace
GUEST_FN(f_0006a264) { return screen_parameter(r0, r1, PLAY_VIEW_WIDTH, sp); }
GUEST_FN(f_0006a228) { return screen_parameter(r0, r1, PLAY_VIEW_HEIGHT, sp); }

// Named HUD texture (out SharedPtr, controller, name WString): from the HUD asset file's texture
// definitions; an empty reference when the name is unknown or nothing is loaded.
GUEST_FN(f_0006a2a0) { return f_0035a77c(r0, C(r1).hudAssets.ptr.obj, r2, 0, sp); }

// The control value (controller, value): the touch controls first, then the player.
GUEST_FN(f_00069fd4) {
    const InGameController& k = C(r0);
    f_0007d358(r0 + offsetof(InGameController, touchLook), r1, 0, 0, sp);
    if (const u32 p = player_of(k)) f_001872b8(p, r1, 0, 0, sp);
    return ret(r0);
}

// Stores the aiming flag in the profile (controller, flag).
GUEST_FN(f_0006a008) { return f_001bc2c0(lo32(f_001bb50c(0, 0, 0, 0, sp)), r1 & 0xFF, 0, 0, sp); }

// Stores the look flag in the profile and applies it to the touch controls (controller, flag).
GUEST_FN(f_0006a030) {
    f_001bc3f0(lo32(f_001bb50c(0, 0, 0, 0, sp)), r1 & 0xFF, 0, 0, sp);
    return f_000816a0(r0 + offsetof(InGameController, touchLook), r1 & 0xFF, 0, 0, sp);
}

// The second look setting (controller, value): the touch controls first, then the player.
GUEST_FN(f_0006a2b8) {
    const InGameController& k = C(r0);
    f_0007d640(r0 + offsetof(InGameController, touchLook), r1, 0, 0, sp);
    if (const u32 p = player_of(k)) f_0018729c(p, r1, 0, 0, sp);
    return ret(r0);
}

// Reads the aiming flag of the profile (controller).
GUEST_FN(f_0006a020) { return f_001b8ad0(lo32(f_001bb50c(0, 0, 0, 0, sp)), 0, 0, 0, sp); }

// Reads the look flag of the profile (controller).
GUEST_FN(f_0006a058) { return f_001b8d0c(lo32(f_001bb50c(0, 0, 0, 0, sp)), 0, 0, 0, sp); }

// Stores the look balance in the profile and applies it to the touch controls (controller, value),
// as attaching to a world does with the stored value.
GUEST_FN(f_0006a068) {
    f_001bc190(lo32(f_001bb50c(0, 0, 0, 0, sp)), r1 & 0xFF, 0, 0, sp);
    return f_0007d5ec(r0 + offsetof(InGameController, touchLook), u32(s32(s8(r1 & 0xFF))), 0, 0, sp);
}

// ---- anchored touch buttons ----

namespace {

// Keeps the button's scene point (four floats) and shows or hides the button on the touch
// controls; the controls step places a shown button over its point every frame.
u64 anchor_button(u32 c, Anchor& anchor, fn_t show, u32 point, u32 shown, u32 sp) {
    for (int i = 0; i < 4; i++) anchor.v[i] = ref<float>(point + 4 * u32(i));
    return show(c + offsetof(InGameController, touchLook), shown & 0xFF, 0, 0, sp);
}

}  // namespace

// Anchored buttons (controller, four-float scene point, shown).
GUEST_FN(f_0006a090) { return anchor_button(r0, C(r0).buttonAnchor0, f_0007e0d8, r1, r2, sp); }
GUEST_FN(f_0006a0bc) { return anchor_button(r0, C(r0).buttonAnchor1, f_0007e12c, r1, r2, sp); }
GUEST_FN(f_0006a0e8) { return anchor_button(r0, C(r0).buttonAnchor2, f_0007e180, r1, r2, sp); }

// ---- weapon slots ----

CallbackHolder controller_bound_call(u32 c, u32 function, u32 sp) {
    CallbackHolder h{0, {0, 0, 0}};
    const u32 record = lo32(f_0027e8e8(BOUND_CALL1_SIZE, 0, 0, 0, sp));
    if (!record) return h;  // no record, no call: the holder stays empty
    // The one-argument form: {function, adjustment, object, argument}.
    ref<u32>(record) = function;
    ref<u32>(record + 4) = 0;
    ref<u32>(record + 8) = c;
    ref<u32>(record + 12) = 0;
    h.manager = gaddr(vt_CallbackBoundCall1);
    h.storage[0] = record;
    return h;
}

// Selects a weapon slot (controller, slot 0-3): the slot's button blinks and clears the
// weapon-buttons flag when its blink ends; the other buttons stop and switch off; the player
// changes to the slot.
GUEST_FN(f_0006a2ec) {
    const u32 c = r0;
    InGameController& k = C(c);
    k.weaponButtonsFlag = 1;
    const ObjectVector& v = k.weaponButtons;
    u32 slot = 0;
    for (u32 e = v.begin; e < v.end && slot < 4; e += sizeof(WeaponButtonEntry), slot++) {
        const u32 button = ref<WeaponButtonEntry>(e).widget.ptr.obj;
        if (!button) continue;
        if (slot == r1) {
            CallbackHolder done = controller_bound_call(c, img(guest_addr_of(f_00068258)), sp);
            f_000debc4(button, gaddr(&done), 0, 0, sp);
            callback_destroy(done, sp);
        } else {
            f_000de800(button, 0, 0, 0, sp);
            f_000d6b08(button, 0, 0, 0, sp);
        }
    }
    if (const u32 p = player_of(k)) f_001962a0(p, r1, 0, 0, sp);
    return ret(c);
}
