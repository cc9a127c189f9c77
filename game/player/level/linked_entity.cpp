// The linked entity (type 71): the stretched model the player reaches out with. It grows from an
// anchor of the player's model toward the entity handed to it, brings that entity in front of
// the player, carries it along, and drops it or throws it along the view; a looping sound plays
// at it while it works. What it holds is not counted: it is used only while the world still
// holds it.
#include <cmath>

#include "game/audio/sound/sound_manager.h"
#include "game/camera/view/camera_layout.h"
#include "game/camera/view/viewport.h"
#include "game/entities/entity_support.h"
#include "game/entities/props/prop_layout.h"
#include "game/player/level/level_entity_layout.h"
#include "game/player/player_asset_names.h"
#include "game/player/weapons/weapon_support.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// Slot 24 resets, 33 steps, 49 answers the anchor position; 62 and 63 hear of contacts.
GUEST_TABLE(vt_LinkedEntity, f_0019fb78, f_001a00d0, f_00137b98, f_0019fa68, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001a0208, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_001a0ba0, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008,
            f_00137b98, f_00137b98, f_0017ee80, f_0019fa94, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00178004, f_00178004, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc);
// These entries serve a second interface 4 bytes into the entity; the two destructor entries among
// them subtract 4 from the pointer before they call the ones in the main table.
GUEST_TABLE(vt_LinkedEntityMotionState, f_0019fb70, f_001a00c8, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_LinkedEntityPointEvents, f_00137bcc);
GUEST_TABLE(vt_LinkedEntityIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
// Slots are called by index, so one entry too many or too few would shift the ones behind it onto
// wrong operations.
static_assert(sizeof(vt_LinkedEntity) / 4 == EntitySlot::Count);

namespace {

constexpr const auto& kModel = playerassets::kLinkBeamModel;
constexpr char16_t kClip[] = u"stretch";
constexpr u32 kClipFlags = 8;
constexpr char16_t kAnchorNode[] = u"hand_anchor";
constexpr char16_t kHumSound[] = u"link_hum";
constexpr char16_t kReachSound[] = u"link_reach";
constexpr char16_t kThrowSound[] = u"link_throw";
// Where the hidden model waits.
constexpr float kParked[4] = {0.0f, -1000.0f, 0.0f, 1.0f};
constexpr float kHalf = 0.5f, kZero = 0.0f, kOne = 1.0f, kPointW = 1.0f;
constexpr float kTimeScale = 0.001f, kBeamWidth = 1.0f;
constexpr float kAimShare = 0.5f, kAimDistance = 30.0f;
constexpr float kFriction = 0.5f, kLinearDamping = 0.25f, kAngularDamping = 0.5f;
// Each pair is a collision group and the mask that goes with it. Both masks contain 1, 2 and 4 but
// not 8, so a held or released item meets level collision of types 2 to 4 and not of type 5. They
// differ in 0x1000 and 0x40: the loose mask has both bits, the held mask neither, so held items do
// not select their own group.
constexpr u32 kHeldGroup = 0x1000, kHeldMask = 0xED97, kLooseGroup = 0x800, kLooseMask = 0xFDD7;
constexpr u32 kSocketTypeA = 72, kSocketTypeB = 73, kSocketInserted = 564;
constexpr u32 kPropClassId = 882024;
// The prop's operations called after its mass set-up when it is taken; the hold query; the body
// operations of the throw (a wake-up without arguments, then the push) and of the carry. An
// entity whose class has none of its own in one of the last four (it holds the entity base's):
// it may be held, its body is woken and pushed directly, and the carry needs nothing more.
constexpr u32 kTakenSlotA = 62, kTakenSlotB = 63;
constexpr u32 kHoldSlot = EntitySlot::PlayerMayUse;
constexpr u32 kWakeSlot = 39, kPushSlot = 40, kCarrySlot = 41;
// Tuning words.
constexpr u32 kTuningGravity = 261, kTuningReachSpeed = 928, kTuningSpeedA = 929, kTuningSpeedB = 930;
constexpr u32 kTuningVolumeLow = 931, kTuningVolumeHigh = 932, kTuningHoldDistance = 933;
constexpr u32 kTuningThrowStrength = 934, kTuningReportDelay = 942;

LinkedEntity& L(u32 e) { return ref<LinkedEntity>(e); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_LinkedEntity, vt_LinkedEntityMotionState, vt_LinkedEntityPointEvents,
                        vt_LinkedEntityIntervalEvents);
}

float tf(u32 word, u32 sp) { return wpn::tuning_float(word, sp); }

// The held entity while the world still holds it; a removed one is let go.
u32 held_of(u32 self) {
    const u32 h = ent::live(L(self).held);
    if (!h) L(self).held = 0;
    return h;
}

// Gives 0 both without a model holder and with a holder that has no node yet; the callers test for
// it.
u32 model_node(u32 e) {
    const u32 holder = E(e).model.ptr.obj;
    return holder ? ref<ModelHolder>(holder).node : 0;
}

void show(u32 self, bool on, u32 sp) {
    if (const u32 node = model_node(self)) f_003674c0(node, on ? 1 : 0, 0, 0, sp);
}

void park(u32 self, u32 sp) {
    const u32 node = model_node(self);
    if (!node) return;
    const u32 orientation = lo32(f_000b9750(0, 0, 0, 0, sp));
    f_00231320(node, gaddr(kParked), orientation, 0, sp);
}

// True for an entity of the two socket types whose inserted byte is set. Drop, throw and carry all
// leave such an entity untouched. The type is tested first because the byte at this offset has
// that meaning only in those two types.
bool release_locked(u32 h) {
    const u32 type = E(h).typeId;
    return (type == kSocketTypeA || type == kSocketTypeB) && ref<u8>(h + kSocketInserted);
}

bool has_own(u32 e, u32 slot) { return ent::overrides(e, slot); }

// Only the low byte of the answer counts. A class that keeps the entity base's operation is taken
// as holdable without being asked.
bool holds(u32 h, u32 sp) {
    return !has_own(h, kHoldSlot) || (lo32(vcall(h, kHoldSlot, 0, 0, 0, sp)) & 0xFF);
}

void wake(u32 h, u32 sp) {
    if (has_own(h, kWakeSlot))
        vcall(h, kWakeSlot, 0, 0, 0, sp);
    else if (const u32 body = E(h).body.ptr.obj)
        body_activate(body, true);
}

// The impulse is the guest address of four floats. On the direct path the point of application is
// zero, the body's centre, so the push adds no spin.
void push(u32 h, u32 impulse, u32 sp) {
    if (has_own(h, kPushSlot)) {
        vcall(h, kPushSlot, impulse, 0, 0, sp);
    } else if (const u32 body = E(h).body.ptr.obj) {
        alignas(16) float at[4] = {};
        body_apply_impulse(body, impulse, gaddr(at));
    }
}

bool is_a(u32 e, u32 id, u32 sp) { return lo32(vcall(e, EntitySlot::IsA, id, 0, 0, sp)) & 0xFF; }

// Here k fills x, z and w, and y is the vertical part: (0, 0) switches gravity off, and (0, tuning
// gravity) restores a purely vertical pull.
void set_gravity(u32 h, float k, float y, u32 sp) {
    alignas(16) float g[4] = {k, y, k, k};
    vcall(h, EntitySlot::SetGravity, gaddr(g), 0, 0, sp);
}

void still(u32 h, u32 sp) {
    alignas(16) float v[4] = {kZero, kZero, kZero, kZero};
    vcall(h, EntitySlot::SetLinearVelocity, gaddr(v), 0, 0, sp);
}

void play_at(u32 self, const char16_t* name, u32 sp) {
    cu::LocalText s(name, sp);
    f_0017e1e8(self, s.addr(), 0, 1, sp);
}

GuestVector sub(const float* a, const float* b) { return {{a[0] - b[0], a[1] - b[1], a[2] - b[2], 0}}; }
float len(const GuestVector& v) { return std::sqrt(v.v[0] * v.v[0] + v.v[1] * v.v[1] + v.v[2] * v.v[2]); }
GuestVector cross(const GuestVector& a, const GuestVector& b) {
    return {{a.v[1] * b.v[2] - a.v[2] * b.v[1], a.v[2] * b.v[0] - a.v[0] * b.v[2],
             a.v[0] * b.v[1] - a.v[1] * b.v[0], 0}};
}
GuestVector unit(const GuestVector& a) {
    const float l = len(a);
    // A vector without length, or with a NaN length, comes back unchanged instead of being
    // divided. A throw at an aim point equal to the item's position therefore gets a zero impulse.
    if (!(l > 0.0f)) return a;
    return {{a.v[0] / l, a.v[1] / l, a.v[2] / l, 0}};
}

// Volume weight w in [0, 1] (NaN gives 0).
float weight(u32 self, u32 sp) {
    const float low = tf(kTuningVolumeLow, sp), high = tf(kTuningVolumeHigh, sp);
    // A linear share between the two tuning volumes: with low 1 and high 5, an item of volume 2
    // gives (2 - 1) / (5 - 1) = 0.25. Volumes below low end at 0 and those above high at 1.
    const float w = (L(self).heldVolume - low) / (high - low);
    if (!(w >= kZero)) return kZero;
    return w > kOne ? kOne : w;
}

}  // namespace

// Class test (linked, class id).
GUEST_FN(f_0019fa68) { return ret(r1 == LINKED_ENTITY_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }
// Position (linked): the anchor's.
GUEST_FN(f_0019fa94) { return ret(r0 + offsetof(LinkedEntity, anchorPosition)); }

// Constructor (linked, world, 71, 0).
GUEST_FN(f_0019fff4) {
    const u32 self = r0;
    // The base constructor runs first and this class's tables go in after it, so that they are the
    // ones that remain. Reach, mode time and the held sizes are not set here: SetMode and TakeItem
    // fill them before the update uses them.
    f_0017d198(self, r1, r2, r3, sp);
    store_vtables(self);
    LinkedEntity& l = L(self);
    l.held = 0;
    l.anchorNode = 0;
    ent::shared_empty(L(self).sound.ptr, sp);
    L(self).mode = LINK_IDLE;
    L(self).mode2Flag = 0;
    f_00178014(self, EF_NO_BODY, 1, 0, sp);
    return ret(self);
}

// Destructor (linked).
GUEST_FN(f_0019fb78) {
    const u32 self = r0;
    // The tables are set back to this class's own before the teardown. The sound slot is emptied
    // before the base destructor runs, as the base knows nothing of this field.
    store_vtables(self);
    f_00065754(self + offsetof(LinkedEntity, sound), 0, 0, 0, sp);
    f_00180648(self, 0, 0, 0, sp);
    return ret(self);
}
GUEST_FN(f_001a00d0) { return ent::destroy_and_free(f_0019fb78, r0, sp); }
GUEST_FN(f_0019fb70) { return f_0019fb78(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001a00c8) { return f_001a00d0(r0 - 4, 0, 0, 0, sp); }

// Reset (linked): the model with its clip, hidden and parked; the looping sound made.
GUEST_FN(f_001a0208) {
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, sp);
    if (const u32 holder = E(self).model.ptr.obj) {
        cu::LocalText model(kModel, sp);
        f_0005f200(holder, model.addr(), 0, 0, sp);
    }
    vcall(self, EntitySlot::PlayClip, gaddr(kClip), kClipFlags, 0, sp);
    show(self, false, sp);
    park(self, sp);
    // Without memory for the handle the reset ends here with the model already set up; the frame
    // update tests the sound for 0 and works silently.
    const u32 handle = ent::alloc_object(sound::kSoundHandleBytes, sp);
    if (!handle) return ret(self);
    cu::LocalText name(kHumSound, sp);
    f_001c6dbc(handle, name.addr(), 0, 0, sp);
    SharedPtr owned = ent::shared_owning(handle, sound::sound_handle_block_table(), sp);
    // The slot's old sound is let go before the new pointer is written over it, since the plain
    // assignment below releases nothing. This matters when an entity is reset more than once.
    f_00065754(self + offsetof(LinkedEntity, sound), 0, 0, 0, sp);
    L(self).sound.ptr = owned;
    return ret(self);
}

// SetAnchor (linked, player): the anchor node of the player's model, when there is a model.
GUEST_FN(f_001a0120) {
    const u32 self = r0, player = r1;
    // Without a player or a model the earlier anchor node stays as it was. The frame update reads
    // the anchor position from this node, so it has to be set before the first reach.
    const u32 holder = player ? E(player).model.ptr.obj : 0;
    if (!holder) return ret(self);
    cu::LocalText name(kAnchorNode, sp);
    L(self).anchorNode = lo32(f_0005984c(holder, name.addr(), 0, 0, sp));
    return ret(self);
}

// TakeItem (linked, item): the item's size from its model box; a prop gets its mass set up.
GUEST_FN(f_0019fbc0) {
    const u32 self = r0, item = r1;
    // The pointer is stored without a count, and every later use goes through held_of. Setting
    // idle mode clears it, so the item must be handed over again for each reach, before the next
    // frame update.
    L(self).held = item;
    if (!item) return ret(self);
    const u32 node = model_node(item);
    alignas(16) float a[4] = {}, b[4] = {};
    if (node) f_00058b94(gaddr(a), gaddr(b), node, 0, sp);
    // Corner minus box centre is half the diagonal, so the radius reaches the corners. Corners (1,
    // 1, 1) and (-1, -1, -1) give (1, 1, 1), a radius of about 1.73 and a volume of 2 * 2 * 2 = 8.
    // An item without a model node gets 0 for both.
    GuestVector r{
        {a[0] - (a[0] + b[0]) * kHalf, a[1] - (a[1] + b[1]) * kHalf, a[2] - (a[2] + b[2]) * kHalf, 0}};
    L(self).heldRadius = len(r);
    L(self).heldVolume = (a[0] - b[0]) * (a[1] - b[1]) * (a[2] - b[2]);
    if (is_a(item, kPropClassId, sp)) {
        f_0013585c(item, 0, 0, 0, sp);
        vcall(item, kTakenSlotA, 0, 0, 0, sp);
        vcall(item, kTakenSlotB, 0, 0, 0, sp);
    }
    return ret(self);
}

// SetMode (linked, mode).
GUEST_FN(f_0019fcc4) {
    const u32 self = r0;
    const s32 m = s32(r1);
    // The mode is stored before the held entity is looked at, so it changes even when that entity
    // has gone; the next frame update then notices the loss and tells the player.
    L(self).mode = m;
    const u32 h = held_of(self);
    if (m == LINK_BRINGING || m == LINK_HOLDING) {
        if (h) {
            // Gravity and speed are taken away so that the item stays where the carry puts it.
            // This runs on entering bringing and again on entering holding; drop and throw undo
            // the gravity and the filter.
            set_gravity(h, kZero, kZero, sp);
            still(h, sp);
            f_00178450(h, kHeldGroup, kHeldMask, 0, sp);
        }
        if (m == LINK_BRINGING) {
            // Starts the clock of the delayed report to the player, which the frame update sends
            // once and then clears the flag.
            L(self).modeTime = 0;
            L(self).mode2Flag = 1;
        }
        return ret(self);
    }
    if (m == LINK_REACHING) {
        play_at(self, kReachSound, sp);
        // The beam starts with length 0 at the anchor and grows in the frame update. A report
        // still pending from an earlier item is cancelled below.
        L(self).reach = kZero;
        show(self, true, sp);
        L(self).mode2Flag = 0;
        return ret(self);
    }
    // Idle, and any value other than the three working modes, ends up here. The entity's sound is
    // ended only if it is still the reach sound, so one started since under another name, such as
    // the throw's, is left alone.
    cu::LocalText own(kReachSound, sp);
    if (cu::wstr_equal(self + offsetof(Entity, soundName), own.addr(), sp)) f_0017e100(self, 0, 0, 0, sp);
    // The item is forgotten here without getting its gravity or filter back, so a drop or throw
    // must come before the change to idle.
    L(self).held = 0;
    show(self, false, sp);
    park(self, sp);
    return ret(self);
}

// EnterReach (linked).
GUEST_FN(f_0019ffec) { return f_0019fcc4(r0, LINK_REACHING, 0, 0, sp); }

// DropHeld (linked): the held entity falls again with the loose filter.
GUEST_FN(f_0019fa9c) {
    const u32 self = r0;
    const u32 h = held_of(self);
    if (!h || release_locked(h)) return ret(self);
    f_0017b4c0(h, 0, 0, 0, sp);
    still(h, sp);
    // The item gets its gravity back only outside a special area; inside one it keeps the zero
    // gravity it was carried with.
    if (!(lo32(f_00178d68(h, 0, 0, 0, sp)) & 0xFF)) set_gravity(h, kZero, tf(kTuningGravity, sp), sp);
    f_00178450(h, kLooseGroup, kLooseMask, 0, sp);
    return ret(self);
}

// AimPoint (out, linked): the point a fixed distance along the view ray through the screen's
// aim point.
GUEST_FN(f_001a0544) {
    const u32 out = r0, self = r1;
    const u32 world = E(self).world;
    const u32 camera = world ? ref<GameWorld>(world).gameCamera.ptr.obj : 0;
    GuestVector& o = ref<GuestVector>(out);
    if (!camera) {
        o = {{kZero, kZero, kZero, kPointW}};
        return ret(out);
    }
    // The aim point is the middle of the viewport: 1920 by 1080 gives (960, 540).
    alignas(16) float screen[2] = {viewport_width(sp) * kAimShare, viewport_height(sp) * kAimShare};
    alignas(16) GuestVector q{};
    f_0003e150(gaddr(&q), camera, gaddr(screen), 0, sp);
    const float* eye = &ref<GameCamera>(camera).view.eye.x;
    // The point found for the screen position serves only for its direction from the eye. Its own
    // distance drops out in unit, and the result lies 30 units from the eye whatever stands in
    // between.
    const GuestVector d = unit(sub(q.v, eye));
    o = {{eye[0] + d.v[0] * kAimDistance, eye[1] + d.v[1] * kAimDistance, eye[2] + d.v[2] * kAimDistance,
          kPointW}};
    return ret(out);
}

// ThrowHeld (linked): the held entity flies toward the aim point.
GUEST_FN(f_001a06d4) {
    const u32 self = r0;
    const u32 h = held_of(self);
    if (!h || release_locked(h)) return ret(self);
    play_at(self, kThrowSound, sp);
    // The flag lies in the prop's own layout, so it is written only after the class test.
    if (is_a(h, kPropClassId, sp)) ref<u8>(h + prop::kFlying) = 1;
    alignas(16) GuestVector aim{};
    f_001a0544(gaddr(&aim), self, 0, 0, sp);
    const GuestVector p = ent::position(h, sp);
    const GuestVector d = unit(sub(aim.v, p.v));
    float mass = kOne;
    if (const u32 body = E(h).body.ptr.obj) {
        const float inverse = body_inverse_mass(body);
        // A body with inverse mass 0 cannot be moved; it gets mass 0 here and so a zero impulse,
        // which also avoids the division. An entity without a body counts as mass 1.
        mass = inverse > kZero ? kOne / inverse : kZero;
        body_set_friction(body, kFriction);
        body_set_damping(body, kLinearDamping, kAngularDamping);
    }
    // Scaling by the mass gives heavy and light items the same change of speed: strength 12 and
    // mass 5 make an impulse of 60, and 60 / 5 is 12 again.
    const float k = tf(kTuningThrowStrength, sp) * mass;
    alignas(16) float impulse[4] = {d.v[0] * k, d.v[1] * k, d.v[2] * k, kZero};
    f_0017b4c0(h, 0, 0, 0, sp);
    // The wake comes before the push so that the impulse meets an active body; a sleeping one
    // would not be moved by the simulation.
    wake(h, sp);
    push(h, gaddr(impulse), sp);
    if (!(lo32(f_00178d68(h, 0, 0, 0, sp)) & 0xFF)) set_gravity(h, kZero, tf(kTuningGravity, sp), sp);
    f_00178450(h, kLooseGroup, kLooseMask, 0, sp);
    return ret(self);
}

// Drop (linked).
GUEST_FN(f_0019ffa8) {
    const u32 self = r0;
    const s32 m = L(self).mode;
    // While the beam is still reaching, the item has not lost its gravity or filter, so there is
    // nothing to restore. The drop needs the held pointer, which the change to idle below clears.
    if (m == LINK_BRINGING || m == LINK_HOLDING) f_0019fa9c(self, 0, 0, 0, sp);
    return f_0019fcc4(self, LINK_IDLE, 0, 0, sp);
}

// ReleaseByMode (linked): bringing drops, holding throws.
GUEST_FN(f_001a09dc) {
    const u32 self = r0;
    const s32 m = L(self).mode;
    if (m == LINK_BRINGING)
        f_0019fa9c(self, 0, 0, 0, sp);
    else if (m == LINK_HOLDING)
        f_001a06d4(self, 0, 0, 0, sp);
    // As in Drop, this comes last because it clears the held pointer that the drop or throw works
    // on.
    return f_0019fcc4(self, LINK_IDLE, 0, 0, sp);
}

// Place (linked, point): the model from the anchor to the point, along the player's up side; a
// point at the anchor leaves the model as it is.
GUEST_FN(f_001a0a2c) {
    const u32 self = r0;
    const float* p = ptr<float>(r1);
    LinkedEntity& l = L(self);
    // The point is stored before the early return, so the carry goes on from it even when there is
    // no model to draw.
    for (int i = 0; i < 4; i++) l.targetPoint[i] = p[i];
    const GuestVector v = sub(p, l.anchorPosition);
    const float dist = len(v);
    const u32 node = model_node(self);
    if (!node || !(dist > kZero)) return ret(self);
    const GuestVector d{{v.v[0] * (kOne / dist), v.v[1] * (kOne / dist), v.v[2] * (kOne / dist), 0}};
    alignas(16) GuestVector u{};
    const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
    if (player) f_0017ea40(gaddr(&u), player, 0, 0, sp);
    // Side is up cross direction, and the second axis is direction cross side, so the three are at
    // right angles even when the beam is not level with the player. Up (0, 1, 0) and direction (0,
    // 0, 1) give side (1, 0, 0) and second axis (0, 1, 0). The axes become the columns of the
    // matrix, with the direction third.
    const GuestVector s = unit(cross(u, d)), t = unit(cross(d, s));
    alignas(16) GuestTransform m{};
    for (int r = 0; r < 3; r++) {
        m.rows[r][0] = s.v[r];
        m.rows[r][1] = t.v[r];
        m.rows[r][2] = d.v[r];
    }
    for (int i = 0; i < 3; i++) m.origin[i] = L(self).anchorPosition[i];
    m.origin[3] = kPointW;
    f_00231374(node, gaddr(&m), 0, 0, sp);
    // The distance goes to the third axis, the one laid along the beam, while the other two keep
    // the fixed width.
    f_0036bb94(node, fbits(kBeamWidth), fbits(kBeamWidth), fbits(dist), sp);
    return ret(self);
}

// Frame update (linked, elapsed ms).
GUEST_FN(f_001a0ba0) {
    const u32 self = r0;
    const s32 elapsed = s32(r1);
    f_0017a8d0(self, r1, 0, 0, sp);
    // The anchor is refreshed before anything else, since the sound, the reach and the hold point
    // below are all measured from it. Without a node the last position stays.
    if (const u32 anchor = L(self).anchorNode) {
        alignas(16) GuestVector a{};
        f_00231528(gaddr(&a), anchor, 0, 0, sp);
        for (int i = 0; i < 4; i++) L(self).anchorPosition[i] = a.v[i];
    }
    const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
    // This stands before the idle return, so a report under way keeps counting after a change to
    // holding or idle. It goes out once, in the first frame in which the summed time exceeds the
    // delay.
    if (L(self).mode2Flag) {
        L(self).modeTime += elapsed;
        if (L(self).modeTime > s32(wpn::tuning_word(kTuningReportDelay, sp))) {
            if (player) f_0018754c(player, 0, 0, 0, sp);
            L(self).mode2Flag = 0;
        }
    }
    const u32 sound = L(self).sound.ptr.obj;
    // Idle does nothing more than end the looping sound if it is still running. In the other modes
    // the sound is started whenever it is found not running, and then moved along.
    if (L(self).mode == LINK_IDLE) {
        if (sound && (lo32(f_001c6c68(sound, 0, 0, 0, sp)) & 0xFF)) f_001c6c4c(sound, 0, 0, 0, sp);
        return ret(self);
    }
    if (sound) {
        if (!(lo32(f_001c6c68(sound, 0, 0, 0, sp)) & 0xFF)) f_001c6c74(sound, 0, 0, 0, sp);
        const GuestVector here = ent::position(self, sp);
        f_001c6d48(sound, gaddr(&here), 0, 0, sp);
    }
    const u32 h = held_of(self);
    // The item has left the world or refuses to be held. Only the player is told; this function
    // does not change the mode itself.
    if (!h || !holds(h, sp)) {
        if (player) f_0018f1c4(player, 0, 0, 0, sp);
        return ret(self);
    }
    const float dt = float(elapsed) * kTimeScale;
    if (const u32 holder = E(self).model.ptr.obj)
        if (const u32 animation = ref<ModelHolder>(holder).player.ptr.obj)
            f_00053d3c(animation, u32(elapsed), 0, 0, sp);
    const float* anchor = L(self).anchorPosition;
    if (L(self).mode == LINK_REACHING) {
        const GuestVector hp = ent::position(h, sp);
        const GuestVector v = sub(hp.v, anchor);
        const float dist = len(v);
        const GuestVector d =
            dist > kZero ? GuestVector{{v.v[0] / dist, v.v[1] / dist, v.v[2] / dist, 0}} : v;
        // Speed is per second and the elapsed time in milliseconds: a tuning speed of 20 over 50
        // ms adds 1 unit. The distance is measured anew in each frame, so the beam follows an item
        // that moves.
        L(self).reach += tf(kTuningReachSpeed, sp) * dt;
        if (!(L(self).reach < dist)) {
            // The length is cut back to the exact distance, so the beam drawn below ends at the
            // item. Place stores that end as the target point, and the carry starts from there in
            // the next frame.
            L(self).reach = dist;
            f_0019fcc4(self, LINK_BRINGING, 0, 0, sp);
        }
        const float r = L(self).reach;
        alignas(16) float at[4] = {anchor[0] + d.v[0] * r, anchor[1] + d.v[1] * r, anchor[2] + d.v[2] * r,
                                   kPointW};
        f_001a0a2c(self, gaddr(at), 0, 0, sp);
        return ret(self);
    }
    alignas(16) GuestVector forward{};
    if (player) f_0017e868(gaddr(&forward), player, 0, 0, sp);
    // The item's radius is added to the hold distance so that a large item is held farther out and
    // its near side keeps about the same distance.
    const float reachOut = tf(kTuningHoldDistance, sp) + L(self).heldRadius;
    alignas(16) float D[4] = {anchor[0] + forward.v[0] * reachOut, anchor[1] + forward.v[1] * reachOut,
                              anchor[2] + forward.v[2] * reachOut, kPointW};
    const GuestVector delta = sub(D, L(self).targetPoint);
    const float w = weight(self, sp);
    const float speedA = tf(kTuningSpeedA, sp), speedB = tf(kTuningSpeedB, sp);
    // Weight 0, a small item, moves at speed B, and weight 1, a large one, at speed A. With A = 4,
    // B = 12 and weight 0.25 the speed is 0.75 * 8 + 4 = 10.
    const float speed = (kOne - w) * (speedB - speedA) + speedA;
    const float gap = len(delta);
    // When this frame's step is longer than the remaining gap, the target lands exactly on the
    // hold point and bringing turns into holding. Otherwise it covers a share of the gap: speed 10
    // over 0.05 s is a step of 0.5, a quarter of a gap of 2. Holding uses the same path, so a held
    // item lags behind quick turns.
    if (speed * dt > gap) {
        f_001a0a2c(self, gaddr(D), 0, 0, sp);
        if (L(self).mode == LINK_BRINGING) f_0019fcc4(self, LINK_HOLDING, 0, 0, sp);
    } else {
        const float k = speed * dt / gap;
        const float* t = L(self).targetPoint;
        alignas(16) float next[4] = {t[0] + delta.v[0] * k, t[1] + delta.v[1] * k, t[2] + delta.v[2] * k,
                                     kPointW};
        f_001a0a2c(self, gaddr(next), 0, 0, sp);
    }
    // The item is looked up again after the calls above. It is woken first and then led toward the
    // target point that Place has just stored, so this has to follow the placing.
    const u32 still_held = held_of(self);
    if (still_held && !release_locked(still_held)) {
        f_0017b4c0(still_held, 0, 0, 0, sp);
        wake(still_held, sp);
        if (has_own(still_held, kCarrySlot)) vcall(still_held, kCarrySlot, 0, 0, 0, sp);
        f_0017b51c(still_held, u32(elapsed), fbits(w), self + offsetof(LinkedEntity, targetPoint), sp);
    }
    return ret(self);
}
