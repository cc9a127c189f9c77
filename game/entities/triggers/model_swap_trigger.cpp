// The model swap trigger (type 98): behind an overlay that goes black and flickers, the player's
// model is hidden and the trigger's own model stands in its place and follows it, playing clips
// chosen from the player's movement, until a second flicker swaps back.
#include <cmath>

#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/triggers/trigger_support.h"
#include "game/player/player_layout.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "protos.h"

// Slot 35 follows the player while swapped in; slot 92 runs the sequence on the overlay fade; the
// state value (84, 85) has no states of its own.
GUEST_TABLE(vt_ModelSwap, f_001c12d0, f_001c16b0, f_00137b98, f_00177fe0, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_001c168c, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_0017dfdc, f_001c10f0, f_00137bcc, f_001c106c, f_00137b98, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_001c28a8, f_001c28a0, f_00137bcc,
            f_0017f9a8, f_001c2f68, f_001c2f68, f_001c28a8, f_001c28ac, f_001c16f4, f_001c1684, f_001c105c);
GUEST_TABLE(vt_ModelSwapMotionState, f_001c12c8, f_001c16a8, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_ModelSwapPointEvents, f_00137bcc);
GUEST_TABLE(vt_ModelSwapIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

static_assert(sizeof(vt_ModelSwap) / 4 == SequenceSlot::Count);

namespace {

constexpr u32 kClassFlags = EF_ACTOR | EF_BODY_NOT_ADDED;
constexpr u32 kLockBits = 0xFE;
constexpr u32 kMoveLock = 2;
constexpr s32 kFlickers = 6;
constexpr char16_t kSwapModel[] = u"swap_model";
constexpr char16_t kSwapInClip[] = u"swap_in";
constexpr char16_t kIdleClip[] = u"idle";        // not swapped in
constexpr char16_t kStandClip[] = u"stand";      // swapped in, the player standing
constexpr char16_t kAltClip[] = u"move_alt";     // moving in the player's alternate view
constexpr char16_t kForwardClip[] = u"forward";  // moving along the facing
constexpr char16_t kBackClip[] = u"back";        // any other movement
// Movement test: the velocity scaled to this length, and the weight of the first two columns.
constexpr float kUnit = 1.0f;
constexpr float kSideWeight = 0.25f;

ModelSwapTrigger& M(u32 e) { return ref<ModelSwapTrigger>(e); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_ModelSwap, vt_ModelSwapMotionState, vt_ModelSwapPointEvents,
                        vt_ModelSwapIntervalEvents);
}

void show_model(u32 e, bool on, u32 sp) {
    if (!e) return;
    const u32 holder = ref<Entity>(e).model.ptr.obj;
    const u32 node = holder ? ref<ModelHolder>(holder).node : 0;
    if (node) f_003674c0(node, on ? 1 : 0, 0, 0, sp);
}

void overlay(u32 self, s32 duration, s32 curve, u32 from, u32 to, u32 sp) {
    StackArgs a(sp, {to});
    f_001c29a0(self, u32(duration), u32(curve), from, a.sp);
}

void play(u32 self, const char16_t* clip, u32 sp) {
    vcall(self, EntitySlot::PlayClip, gaddr(clip), 0, 0, sp);
}

// The stand-in flag, the player's stand-in word and the two models' visibility.
void stand_in(u32 self, bool on, u32 sp) {
    M(self).swapped = on ? 1 : 0;
    const u32 player = trig::player(self, sp);
    if (player) ref<Player>(player).displayObject = on ? self : 0;
    show_model(player, !on, sp);
    show_model(self, on, sp);
}

// Moving along the facing: the unit velocity against a mix of the body's rotation columns.
bool moving_forward(u32 player) {
    const u32 body = ref<Entity>(player).body.ptr.obj;
    if (!body) return false;
    GuestVector v{};
    body_linear_velocity(body, gaddr(&v));
    GuestTransform t{};
    body_transform(body, gaddr(&t));
    const float len = std::sqrt(v.v[0] * v.v[0] + v.v[1] * v.v[1] + v.v[2] * v.v[2]);
    const float scale = kUnit / len;
    float d = 0;
    for (int i = 0; i < 3; i++) {
        const float p = kSideWeight * (t.rows[i][0] + t.rows[i][1]) + t.rows[i][2];
        d += v.v[i] * scale * p;
    }
    return d > 0;
}

}  // namespace

// Running (trigger).
GUEST_FN(f_001c105c) { return ret(M(r0).state != 0 ? 1 : 0); }

// Follow (trigger): the player's graphics transform becomes this entity's while swapped in.
GUEST_FN(f_001c106c) {
    const u32 self = r0;
    if (!M(self).swapped) return ret(self);
    const u32 player = trig::player(self, sp);
    if (player)
        vcall(self, EntitySlot::SetMotionTransform, player + offsetof(Entity, graphicsTransform), 0, 0, sp);
    return ret(self);
}

// SetAttached (trigger, on).
GUEST_FN(f_001c109c) {
    stand_in(r0, r1 != 0, sp);
    return ret(r0);
}

// Update (trigger, dt): fades and state value; the clip that fits the player's movement.
GUEST_FN(f_001c10f0) {
    const u32 self = r0, dt = r1;
    f_001c2b6c(self, dt, 0, 0, sp);
    M(self).stateTime += s32(dt);
    f_001c28e4(self, dt, 0, 0, sp);
    f_0017d0d4(self, dt ? 1 : 0, 0, 0, sp);
    if (!M(self).swapped) {
        play(self, kIdleClip, sp);
        return ret(self);
    }
    const u32 player = trig::player(self, sp);
    const bool moving = player && (lo32(f_001871ec(player, 0, 0, 0, sp)) & 0xFF);
    if (!moving)
        play(self, kStandClip, sp);
    else if (ref<Player>(player).alternateView)
        play(self, kAltClip, sp);
    else
        play(self, moving_forward(player) ? kForwardClip : kBackClip, sp);
    vcall(self, EntitySlot::StationOperation, dt, 0, 0, sp);
    return ret(self);
}

// Destructors.
GUEST_FN(f_001c12d0) {
    store_vtables(r0);
    return f_001c2bb8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001c12c8) { return f_001c12d0(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001c16b0) { return ent::destroy_and_free(f_001c12d0, r0, sp); }
GUEST_FN(f_001c16a8) { return f_001c16b0(r0 - 4, 0, 0, 0, sp); }

// Constructor (object, world, type id, word).
GUEST_FN(f_001c130c) {
    const u32 self = r0;
    f_001c2bf4(self, r1, r2, r3, sp);
    store_vtables(self);
    ModelSwapTrigger& m = M(self);
    m.state = m.stateTime = m.flicker = 0;
    m.swapped = 0;
    trig::flags(self, kClassFlags, true, sp);
    return ret(self);
}

// SetState (trigger, state): entry actions of states 1 to 10.
GUEST_FN(f_001c1374) {
    const u32 self = r0;
    const s32 s = s32(r1);
    ModelSwapTrigger& m = M(self);
    m.stateTime = 0;
    m.state = s;
    const u32 player = trig::player(self, sp);
    const u32 record = trig::record(self);
    switch (s) {
        case 1:
            f_001c2c58(self, 1, 0, 0, sp);
            f_001c2f00(self, 0, 0, 0, sp);
            trig::lock_controls(player, kLockBits, true, sp);
            overlay(self, 250, 0, COLOUR_CLEAR, COLOUR_BLACK, sp);
            break;
        case 2:
            if (const u32 holder = m.base.base.model.ptr.obj) {
                cu::LocalText path(kSwapModel, sp);
                f_0005f200(holder, path.addr(), 2, 0, sp);
            }
            play(self, kSwapInClip, sp);
            stand_in(self, true, sp);
            overlay(self, 1000, 0, COLOUR_BLACK, COLOUR_BLACK, sp);
            break;
        case 7:
            trig::lock_controls(player, kLockBits, true, sp);
            [[fallthrough]];
        case 3:
            m.flicker = 0;
            overlay(self, 450, 10, COLOUR_BLACK, COLOUR_CLEAR, sp);
            break;
        case 4:
            overlay(self, 250, 0, COLOUR_BLACK, COLOUR_CLEAR, sp);
            break;
        case 5:
            stand_in(self, true, sp);
            trig::lock_controls(player, kMoveLock, false, sp);
            overlay(self, record ? trig::rec(record).secondTime : 0, 0, COLOUR_CLEAR, COLOUR_CLEAR, sp);
            break;
        case 6:
            overlay(self, 250, 0, COLOUR_CLEAR, COLOUR_BLACK, sp);
            break;
        case 8:
            stand_in(self, false, sp);
            overlay(self, 1000, 0, COLOUR_BLACK, COLOUR_BLACK, sp);
            break;
        case 9:
            overlay(self, 250, 0, COLOUR_BLACK, COLOUR_CLEAR, sp);
            break;
        case 10:
            trig::lock_controls(player, kLockBits, false, sp);
            if (record) trig::player_action(player, record + offsetof(TriggerRecord, action), sp);
            f_001c2c58(self, 1, 0, 0, sp);
            f_0017fb08(self, 0, 0, 0, sp);
            f_001c2f3c(self, 0, 0, 0, sp);
            vcall(self, EntitySlot::Remove, 0, 0, 0, sp);
            break;
        default:
            break;
    }
    return ret(self);
}

// Start.
GUEST_FN(f_001c1684) { return f_001c1374(r0, 1, 0, 0, sp); }

// Build (trigger, placement object): idle; a sequence under way gives back the control locks,
// the player's model and the overlay.
GUEST_FN(f_001c168c) {
    const u32 self = r0;
    f_001c2b70(self, r1, r2, r3, sp);
    if (!trig::record(self)) trig::report_missing(self, "trigger");
    const s32 s = M(self).state;
    if (s >= 1 && s <= 9) {
        trig::lock_controls(trig::player(self, sp), kLockBits, false, sp);
        if (M(self).swapped) stand_in(self, false, sp);
        f_001c298c(self, 0, 0, 0, sp);
    }
    return f_001c1374(self, 0, 0, 0, sp);
}

// Overlay fade finished (trigger): the flicker of states 3 and 7, else the next state.
GUEST_FN(f_001c16f4) {
    const u32 self = r0;
    ModelSwapTrigger& m = M(self);
    if ((m.state == 3 || m.state == 7) && m.flicker < kFlickers) {
        const s32 n = ++m.flicker;
        stand_in(self, n % 2 == 0, sp);
        overlay(self, 450 - 50 * n, 10, COLOUR_BLACK, COLOUR_CLEAR, sp);
        return ret(self);
    }
    return f_001c1374(self, u32(m.state + 1), 0, 0, sp);
}
