// The pickup item (type 67): one collectable item value lying in the level as a small sphere
// body. The player takes it by tapping its card: the inventory takes what it can; an emptied
// item plays its sound, tells its links, grows its card away, fades and removes itself. Its kind,
// amount and state live in its persistent record, so a dropped item survives a reload and a
// taken one does not come back.
#include <cmath>
#include <cstring>

#include "game/camera/utility_support.h"
#include "game/camera/view/camera_layout.h"
#include "game/docs/types.h"
#include "game/entities/entity_support.h"
#include "game/entities/items/pickup_item_layout.h"
#include "game/gamedata/level_helpers.h"
#include "game/scene/scene_types.h"
#include "game/world/physics/body_adapter.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// The hotspot's table with the item's operations: slot 35 is the per-frame marker work, 58 the
// bounds, 44 plays a clip on the model, 90 the marker area, 93 the tap reaction; 45 and 51 (the per-frame
// hook and the freeze after resting) do nothing for an item.
GUEST_TABLE(vt_PickupItem, f_0012d47c, f_0012d710, f_00125a78, f_0012d224, f_00137b98, f_0012d260, f_00137b98,
            f_00137b98, f_0012d268, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0, f_00137b98, f_00137b98, f_00137b98,
            f_00048c18, f_00130018, f_0012fbc0, f_00137b98, f_0012d42c, f_0012ede8, f_00137b98, f_00137b98,
            f_00137bcc, f_0012d5cc, f_001261e8, f_00137bcc, f_0012ee14, f_00125b28, f_00137b98, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178010, f_00137b98,
            f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00178010, f_00137b98, f_00137b98, f_00137b98,
            f_0017ee9c, f_0017bf90, f_00137b98, f_0012d29c, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98,
            f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_0012d260, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bcc,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98, f_00137bcc,
            f_0017f9a8, f_00137bcc, f_00137bcc, f_0012d324, f_00127b94, f_00125dc4, f_0013027c, f_00178008);
GUEST_TABLE(vt_PickupItemMotionState, f_0012d474, f_0012d708, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_PickupItemPointEvents, f_00137bcc);
GUEST_TABLE(vt_PickupItemIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

static_assert(sizeof(vt_PickupItem) / 4 == HOTSPOT_PRIMARY_SLOTS);
static_assert(PickupSlot::Save == 27 && PickupSlot::Wake == 28 && PickupSlot::Freeze == 51);

namespace {

// Tuning fields.
constexpr u32 kTuningGravity = 1044;
constexpr u32 kTuningRadius = 3436;
constexpr u32 kTuningMass = 3440;
constexpr u32 kTuningRange = 3444;
constexpr u32 kTuningFadeTime = 3448;
constexpr u32 kTuningCardFactor = 3452;
constexpr u32 kTuningCardScreenLimit = 3456;
constexpr u32 kTuningShowDistance = 3460;
constexpr u32 kTuningLiftLimit = 3464;
constexpr u32 kTuningReferenceHeight = 3468;
constexpr u32 kTuningApproach = 3472;
constexpr u32 kTuningCardWindow = 3476;
constexpr u32 kTuningItemCap = 4228;
// Placement words: dormant start, the item kind's name.
constexpr u32 kPlacementDormant = 248;
constexpr u32 kPlacementKind = 300;
// The world's mask bit the hidden flag mirrors; the level mode in which drops are capped.
constexpr u32 kHiddenMaskBit = 0x400;
constexpr s32 kCappedMode = 3;
constexpr u32 kModeSlot = 4;
// The kind with its own taken sound.
constexpr s32 kCrystalKind = 14;
// Collision filter of an item body.
constexpr s32 kGroup = 32, kMask = 0x817;
// Node and model layout: the model root's child list, a node's rendering byte.
constexpr u32 kChildList = 316;
// Constants of the body and the card.
constexpr float kZero = 0.0f;
constexpr float kOne = 1.0f;
constexpr float kSweptScale = 0.5f;
constexpr float kPopUp = 2.0f;
constexpr float kDamping = 0.3f;
constexpr float kFriction = 0.8f;
constexpr float kTakenInput = 2.0f;
constexpr float kCardThreshold = 0.05f;
constexpr float kScrollX = 0.0001f, kScrollY = 0.0002f;
constexpr float kFlashScale = 1.0f, kFlashOffset = 0.0f, kFlashRange = 255.0f;
constexpr s32 kFlashDuration = 500;
constexpr s32 kFlashCurve = 17;
constexpr u32 kWhite = 0xFFFFFFFFu;
// The overlay's filtering, scale and blending.
constexpr u32 kLevelFilter = 208, kImageFilter = 209, kBlendAdd = 224;
constexpr float kOverlayScaleY = 2.0f;
// The card quad's second texture-coordinate set.
constexpr u32 kQuadVertices = 4;
const float kOverlayCoords[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
// Literals.
constexpr char16_t kKindKey[] = u"kind";
constexpr char16_t kAmountKey[] = u"amount";
constexpr char16_t kStateKey[] = u"state";
constexpr char16_t kTakenSound[] = u"pickup_item";
constexpr char16_t kCrystalSound[] = u"pickup_crystal";
constexpr char16_t kRefusedSound[] = u"pickup_refused";
constexpr char16_t kOwnerOutput[] = u"on_item_taken";
constexpr char16_t kOwnOutput[] = u"on_taken";
constexpr char16_t kModelName[] = u"pickup";
constexpr char16_t kIdleClip[] = u"idle";
constexpr char16_t kOverlayName[] = u"pickup_card_overlay";
// A loaded amount is kept within this.
constexpr s32 kMaxAmount = 9999;
// The mask word of the constructor's flags: updated after the physics step, in the tap list.
constexpr u32 kConstructorFlags = EF_POST_UPDATE | EF_LIST_D;

PickupItem& P(u32 e) { return ref<PickupItem>(e); }

void store_vtables(Entity& e) {
    ent::install_tables(gaddr(&e), vt_PickupItem, vt_PickupItemMotionState, vt_PickupItemPointEvents,
                        vt_PickupItemIntervalEvents);
}

u32 entity_body(u32 e) { return E(e).body.ptr.obj; }
s32 tuning_int(u32 offset, u32 sp) { return ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + offset); }

void set_vector(u32 body, void (*set)(u32, u32), float a, float b, float c, float d) {
    const GuestVector v{{a, b, c, d}};
    set(body, gaddr(&v));
}

void set_mass(u32 body, float mass, u32 sp) {
    const GuestVector inertia{{kZero, kZero, kZero, kZero}};
    f_0026ab74(body, fbits(mass), gaddr(&inertia), 0, sp);
}

void play(u32 self, const char16_t* name, u32 sp) {
    cu::LocalText n(name, sp);
    f_0017e1e8(self, n.addr(), 0, 1, sp);
}
const char16_t* taken_sound(s32 kind) { return kind == kCrystalKind ? kCrystalSound : kTakenSound; }

bool card_shown(u32 self) {
    const u32 mesh = P(self).cardMesh;
    return mesh && ref<Node>(mesh).rendering_enabled;
}

DocCursor record_of(u32 self, bool create, u32 sp) {
    DocCursor c{0, -1, -1, 0};
    const u32 world = E(self).world;
    if (!world || !ref<GameWorld>(world).saveSlot.ptr.obj) return c;
    f_0017fbdc(gaddr(&c), self, create ? 1 : 0, 0, sp);
    return c;
}

void store_int(DocCursor& record, const char16_t* key, u32 value, bool is_signed, u32 sp) {
    cu::LocalText k(key, sp);
    u32 type[2] = {};
    if (is_signed)
        f_0009b4cc(gaddr(type), gaddr(&record), k.addr(), value, sp);
    else
        f_0009b35c(gaddr(type), gaddr(&record), k.addr(), value, sp);
    const u32 storage = lo32(f_0033bc80(gaddr(&record), k.addr(), gaddr(type), 0, sp));
    if (!storage) return;
    if (is_signed)
        f_003442a4(record.document, storage, gaddr(type), gaddr(&value), sp);
    else
        f_003443d4(record.document, storage, gaddr(type), gaddr(&value), sp);
}

void store_kind(DocCursor& record, s32 kind, u32 sp) {
    cu::LocalText k(kKindKey, sp);
    WString name{};
    f_000a0868(gaddr(&name), u32(kind), 0, 0, sp);
    u32 type[2] = {};
    f_0009b418(gaddr(type), gaddr(&record), k.addr(), gaddr(&name), sp);
    if (const u32 storage = lo32(f_0033bc80(gaddr(&record), k.addr(), gaddr(type), 0, sp)))
        f_00344c18(record.document, storage, gaddr(type), gaddr(&name), sp);
    cu::wstr_free(name, sp);
}

void ticker_input(u32 self, float v, u32 sp) {
    f_00064b64(self + offsetof(PickupItem, cardScale), fbits(v), 0, 0, sp);
}
float ticker_scale(u32 self, s32 dt, u32 sp) {
    const u32 t = self + offsetof(PickupItem, cardScale);
    f_00064d1c(t, u32(dt), 0, 0, sp);
    return asf(lo32(f_00064bd4(t, 0, 0, 0, sp))) * ent::tuning(kTuningCardFactor, sp);
}

// The counted node the model root holds first, or 0.
u32 first_model_child(u32 self) {
    const u32 holder = E(self).model.ptr.obj;
    const u32 root = holder ? ref<ModelHolder>(holder).node : 0;
    if (!root) return 0;
    const ObjectVector& children = ref<ObjectVector>(root + kChildList);
    return children.end != children.begin ? ref<u32>(children.begin) : 0;
}

// The camera record of the item's world, or 0.
u32 camera_of(u32 self) {
    const u32 world = E(self).world;
    return world ? ref<GameWorld>(world).gameCamera.ptr.obj : 0;
}

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The look-at transform along a direction with the camera's up vector. The look-at turns a
// node's -z side along the direction, as a camera looks; `front` turns its +z side there instead
// (the side a quad's picture reads from, unmirrored).
void face(u32 node, const float* direction, u32 camera, u32 sp, bool front = false) {
    const float k = front ? -1.0f : 1.0f;
    const GuestVector origin{{kZero, kZero, kZero, kZero}};
    const GuestVector target{{k * direction[0], k * direction[1], k * direction[2], kZero}};
    Transform look{};
    f_0036b780(gaddr(&look), 0, 0, 0, sp);
    f_0003e018(gaddr(&look), gaddr(&origin), gaddr(&target),
               camera + offsetof(GameCamera, view) + offsetof(CameraView, up), sp);
    f_0036c4e4(node, gaddr(&look), 0, 0, sp);
    f_0036f3c0(gaddr(&look), 0, 0, 0, sp);
}

// Hides the card, clears its panel texture, and gives the binding back.
void release_card(u32 self, u32 sp) {
    PickupItem& p = P(self);
    if (p.cardMesh) {
        f_003674c0(p.cardMesh, 0, 0, 0, sp);
        if (const u32 app = lo32(f_00365b30(p.cardMesh, 0, 0, 0, sp))) f_00360c90(app, 0, 0, 0, sp);
    }
    f_001cea44(p.binding.ptr.obj, 0, 0, 0, sp);
    f_0012d4f8(self + offsetof(PickupItem, binding), 0, 0, 0, sp);
}

// Places the card above the item for the player's view; answers the capped scale.
float place_card(u32 self, float s, u32 sp) {
    PickupItem& p = P(self);
    const u32 world = E(self).world;
    const u32 player = world ? lo32(f_00177ff8(self, 0, 0, 0, sp)) : 0;
    const u32 camera = camera_of(self);
    if (!player || !camera) return s;
    const GuestVector pp = ent::position(player, sp);
    float v[3] = {kZero, kOne, kZero};
    if (const u32 b = entity_body(player)) {
        GuestTransform t{};
        body_transform(b, gaddr(&t));
        for (int r = 0; r < 3; r++) v[r] = t.rows[r][0] * kZero + t.rows[r][1] + t.rows[r][2] * kZero;
    }
    float o[4] = {kZero, kZero, kZero, kZero};
    const float h = ent::tuning(kTuningReferenceHeight, sp);
    const float a[3] = {pp.v[0] + v[0] * h, pp.v[1] + v[1] * h, pp.v[2] + v[2] * h};
    const GuestVector q = ent::position(self, sp);
    const float d[3] = {q.v[0] - a[0], q.v[1] - a[1], q.v[2] - a[2]};
    const float along = dot3(d, v);
    const float limit = ent::tuning(kTuningLiftLimit, sp);
    if (along < kZero) {
        float y = -along;
        if (limit < y) y = limit;
        o[0] = v[0] * y, o[1] = v[1] * y, o[2] = v[2] * y;
    }
    const float* c = ptr<float>(camera + offsetof(GameCamera, view));
    float w[3] = {c[0] - (q.v[0] + o[0]), c[1] - (q.v[1] + o[1]), c[2] - (q.v[2] + o[2])};
    // An item at the reference point itself has no distance to scale the approach by.
    const float dl = std::sqrt(dot3(d, d));
    const float f = dl > kZero ? kOne / dl : kZero;
    const float r = std::fabs(f * along);
    const float wl = std::sqrt(dot3(w, w));
    if (r <= limit && limit > kZero && wl > kZero) {
        const float step = (kOne - r / limit) * ent::tuning(kTuningApproach, sp);
        for (int i = 0; i < 3; i++) o[i] += w[i] * (kOne / wl) * step;
        for (int i = 0; i < 3; i++) w[i] = c[i] - (q.v[i] + o[i]);
    }
    std::memcpy(p.cardOffset, o, sizeof o);
    f_0036bc00(p.cardMesh, fbits(o[0]), fbits(o[1]), fbits(o[2]), sp);
    // The card's picture is on its quad's front: turned there, it reads towards the camera rather
    // than mirrored from behind.
    face(p.cardMesh, w, camera, sp, true);
    const float* up = ptr<float>(camera + offsetof(GameCamera, view) + offsetof(CameraView, up));
    const GuestVector e{{q.v[0] + o[0], q.v[1] + o[1], q.v[2] + o[2], kOne}};
    const GuestVector e2{{e.v[0] + up[0] * s, e.v[1] + up[1] * s, e.v[2] + up[2] * s, kOne}};
    GuestVector s1{}, s2{};
    f_0003d770(gaddr(&s1), camera, gaddr(&e), 0, sp);
    f_0003d770(gaddr(&s2), camera, gaddr(&e2), 0, sp);
    const float height = std::fabs(s1.v[1] - s2.v[1]);
    const float cap = ent::tuning(kTuningCardScreenLimit, sp);
    if (cap <= height && height > kZero) s = s * cap / height;
    return s;
}

// The card's work of one frame (item not dormant).
void card_frame(u32 self, s32 dt, u32 sp) {
    PickupItem& p = P(self);
    if (p.overlay) {
        const float t = float(s32(E(self).timeA));
        f_0036bc00(p.overlay, fbits(t * kScrollX), fbits(t * kScrollY), fbits(kZero), sp);
    }
    float s = kZero;
    bool shrinking = true;
    if (p.state != PickupState::Taken) {
        const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
        const bool near =
            player &&
            lo32(f_0017df54(self, player, fbits(ent::tuning(kTuningShowDistance, sp)), 0, sp)) & 0xFF;
        if (near) {
            shrinking = false;
            if (p.binding.ptr.obj) ticker_input(self, kOne, sp);
            s = ticker_scale(self, dt, sp);
            if (!p.binding.ptr.obj) {
                SharedPtr got{};
                const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
                const u32 play = app ? ref<SharedPtr>(lo32(f_002054ac(app, 0, 0, 0, sp))).obj : 0;
                if (play) {
                    f_000b2f3c(gaddr(&got), play, 0, 0, sp);
                    ent::shared_replace(p.binding.ptr, got, sp);
                }
                if (p.binding.ptr.obj) f_001cea2c(p.binding.ptr.obj, self, 0, 0, sp);
            }
            const u32 b = p.binding.ptr.obj;
            if (b && ref<InfoCardBinding>(b).state == INFO_CARD_RENDERED && p.cardMesh) {
                const u32 app = lo32(f_00365b30(p.cardMesh, 0, 0, 0, sp));
                if (app && !lo32(f_00360810(app, 0, 0, 0, sp))) {
                    f_003674c0(p.cardMesh, 1, 0, 0, sp);
                    f_00360c90(app, 0, lo32(f_00055780(b, 0, 0, 0, sp)), 0, sp);
                }
            }
        } else {
            ticker_input(self, kZero, sp);
        }
    }
    if (shrinking) {
        s = ticker_scale(self, dt, sp);
        if (s < kCardThreshold && p.binding.ptr.obj) release_card(self, sp);
    }
    HotspotEntity& h = p.base;
    if (card_shown(self)) {
        s = place_card(self, s, sp);
        f_0036bb94(p.cardMesh, fbits(s), fbits(s), fbits(s), sp);
        h.markerSize = s;
        h.markersEnabled = (p.state != PickupState::Taken && s >= kCardThreshold) ? 1 : 0;
    } else {
        h.markersEnabled = 0;
    }
    if ((E(self).flags & EF_VISIBLE) && p.modelChild) {
        if (const u32 camera = camera_of(self)) {
            const float* c = ptr<float>(camera + offsetof(GameCamera, view));
            const GuestVector q = ent::position(self, sp);
            const float dir[3] = {c[0] - q.v[0], c[1] - q.v[1], c[2] - q.v[2]};
            face(p.modelChild, dir, camera, sp);
        }
    }
    u32 colour = kWhite;
    if (p.flash.flags & TIMER_RUNNING) {
        f_00054a68(self + offsetof(PickupItem, flash), u32(dt), 0, 0, sp);
        const float e = asf(lo32(f_00055744(self + offsetof(PickupItem, flash), 0, 0, 0, sp)));
        const u32 c = u32(arm_f2iz((e * kFlashScale + kFlashOffset) * kFlashRange));
        colour = 0xFFFF0000u | (c & 0xFFFF) | (c << 8);
    }
    if (p.cardMesh) f_00365b6c(p.cardMesh, colour, 0, 0, sp);
}

// Builds the card quad, its overlay and its place under the model root.
void build_card(u32 self, u32 sp) {
    PickupItem& p = P(self);
    u32 mesh = 0;
    f_0005d354(gaddr(&mesh), 0, 0, 0, sp);
    scene::counted_store(p.cardMesh, mesh, sp);
    scene::release(mesh, sp);
    if (!p.cardMesh) return;
    if (const u32 va = scene::allocate_object(96, sp)) {
        f_0036e0d0(va, kQuadVertices, 2, 4, sp);
        scene::add_ref(va, sp);
        f_0036d470(va, 0, kQuadVertices, gaddr(kOverlayCoords), sp);
        if (const u32 vb = lo32(f_00365b64(p.cardMesh, 0, 0, 0, sp)))
            f_0036ebd8(vb, 1, va, fbits(kOne), StackArgs(sp, {0}).sp);
        scene::release(va, sp);
    }
    cu::LocalText name(kOverlayName, sp);
    u32 texture = 0;
    f_00061d58(gaddr(&texture), lo32(f_00179208(0, 0, 0, 0, sp)), name.addr(), 0, sp);
    scene::counted_store(p.overlay, texture, sp);
    scene::release(texture, sp);
    if (p.overlay) {
        f_0036b0fc(p.overlay, kLevelFilter, kImageFilter, 0, sp);
        f_0036bb94(p.overlay, fbits(kOne), fbits(kOverlayScaleY), fbits(kOne), sp);
        f_0036b0e8(p.overlay, kBlendAdd, 0, 0, sp);
        if (const u32 app = lo32(f_00365b30(p.cardMesh, 0, 0, 0, sp))) f_00360c90(app, 1, p.overlay, 0, sp);
    }
    const u32 holder = E(self).model.ptr.obj;
    if (const u32 root = holder ? ref<ModelHolder>(holder).node : 0) f_0036280c(root, p.cardMesh, 0, 0, sp);
    f_003674c0(p.cardMesh, 0, 0, 0, sp);
}

}  // namespace

// ---- construction ----

// Constructor (object, world, type id, 0) -> object: resting, no kind, no card.
GUEST_FN(f_0012d5f8) {
    const u32 self = r0;
    f_00126384(r0, r1, r2, r3, sp);
    store_vtables(E(self));
    PickupItem& p = P(self);
    p.state = PickupState::Resting;
    p.stateTime = 0;
    f_0009d1d0(self + offsetof(PickupItem, value), 0, 0, 0, sp);
    p.modelChild = p.cardMesh = p.overlay = 0;
    f_000650f8(self + offsetof(PickupItem, cardScale), 0, fbits(float(tuning_int(kTuningCardWindow, sp))),
               fbits(kZero), sp);
    f_00054a00(self + offsetof(PickupItem, flash), 0, 0, 0, sp);
    ent::shared_empty(p.binding.ptr, sp);
    f_00178014(self, kConstructorFlags, 1, 0, sp);
    return ret(self);
}

// Destructor (object) -> object, its deleting form, and their adjusting entries.
GUEST_FN(f_0012d47c) {
    const u32 self = r0;
    store_vtables(E(self));
    PickupItem& p = P(self);
    shared_release(p.binding.ptr, sp);
    f_00064e14(self + offsetof(PickupItem, cardScale), 0, 0, 0, sp);
    for (u32* n : {&p.overlay, &p.cardMesh, &p.modelChild}) {
        scene::release(*n, sp);
        *n = 0;
    }
    p.value.vtable = gaddr(vt_ItemStack);
    return f_001270c4(self, 0, 0, 0, sp);
}
GUEST_FN(f_0012d474) { return f_0012d47c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0012d710) { return ent::destroy_and_free(f_0012d47c, r0, sp); }
GUEST_FN(f_0012d708) { return f_0012d710(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id).
GUEST_FN(f_0012d224) {
    return ret(r1 == PICKUP_ITEM_CLASS_ID || r1 == HOTSPOT_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0);
}
GUEST_FN(f_0012d260) { return ret(1); }
GUEST_FN(f_0012d268) { return ret(r0); }

// Module start-up: the empty rectangle record {0, 0, largest, largest, 0, 0}.
u32 g_pickup_empty_rect[6];
GUEST_FN(f_0012d26c) {
    const u32 values[6] = {0, 0, 2147483647u, 2147483647u, 0, 0};
    std::memcpy(g_pickup_empty_rect, values, sizeof values);
    return ret(0);
}
GUEST_INIT(f_0012d26c);

// Drop the binding (address of the shared member): a held binding is replaced by an empty one.
GUEST_FN(f_0012d4f8) {
    SharedPtr& b = ref<SharedPtr>(r0);
    if (!b.obj) return ret(r0);
    SharedPtr none{};
    ent::shared_empty(none, sp);
    ent::shared_replace(b, none, sp);
    return ret(r0);
}

// Marker area (result shared pointer, item): a 40 x 40 box, as the door's.
GUEST_FN(f_0012d324) { return f_001211e0(r0, r1, r2, r3, sp); }

// Remove (item): the entity's removal, then the card's binding given back.
GUEST_FN(f_0012d5cc) {
    const u32 self = r0;
    f_0017dfdc(self, r1, r2, r3, sp);
    PickupItem& p = P(self);
    if (p.binding.ptr.obj) {
        f_001cea44(p.binding.ptr.obj, 0, 0, 0, sp);
        f_0012d4f8(self + offsetof(PickupItem, binding), 0, 0, 0, sp);
    }
    return ret(self);
}

// Save (item): the transform, then the owner link when the owner's placement has links.
GUEST_FN(f_0012d42c) {
    const u32 self = r0;
    f_0017fc70(self, 0, 0, 0, sp);
    const u32 owner = E(self).owner.ptr.obj;
    if (owner && (lo32(f_00178328(owner, 0, 0, 0, sp)) & 0xFF)) f_0017fe2c(self, 0, 0, 0, sp);
    return ret(self);
}

// Wake (item): a dormant item rests.
GUEST_FN(f_0012ede8) {
    const u32 self = r0;
    f_00178358(self, r1, r2, r3, sp);
    if (P(self).state == PickupState::Dormant) f_0012e5b0(self, PickupState::Resting, 0, 0, sp);
    return ret(self);
}

// Bounds (box record, item): the entity's, widened to the card while it is shown.
GUEST_FN(f_0012d29c) {
    const u32 box = r0, self = r1;
    f_001791a8(box, self, 0, 0, sp);
    if (!card_shown(self)) return ret(box);
    const GuestVector q = ent::position(self, sp);
    const float* o = P(self).cardOffset;
    const GuestVector at{{q.v[0] + o[0], q.v[1] + o[1], q.v[2] + o[2], kZero}};
    f_00042138(box, gaddr(&at), 0, 0, sp);
    return ret(box);
}

// ---- state and kind ----

// Set state (item, state): a taken item loses its record and tells its links; any other state is
// saved with the kind and amount and sets the body up for it.
GUEST_FN(f_0012e5b0) {
    const u32 self = r0;
    const s32 s = s32(r1);
    PickupItem& p = P(self);
    p.stateTime = 0;
    p.state = s;
    if (s == PickupState::Taken) {
        play(self, taken_sound(p.value.type), sp);
        f_0017fa9c(self, 0, 0, 0, sp);
        if (const u32 owner = E(self).owner.ptr.obj) {
            cu::LocalText name(kOwnerOutput, sp);
            SharedPtr sender{};
            shared_copy(sender, E(self).owner.ptr);
            f_0017d5f0(owner, name.addr(), gaddr(&sender), 0, sp);
            shared_release(sender, sp);
        } else {
            cu::LocalText name(kOwnOutput, sp);
            SharedPtr none{};
            ent::shared_empty(none, sp);
            f_0017d5f0(self, name.addr(), gaddr(&none), 0, sp);
            shared_release(none, sp);
        }
        ticker_input(self, kTakenInput, sp);
        return ret(self);
    }
    if (!E(self).placement.ptr.obj) f_0018444c(self, 0, 0, 0, sp);
    DocCursor record = record_of(self, true, sp);
    if (gd::valid(record)) {
        store_kind(record, p.value.type, sp);
        store_int(record, kAmountKey, u32(p.value.count), false, sp);
        store_int(record, kStateKey, u32(s), true, sp);
    }
    f_00178014(self, EF_SAVE_PENDING, 1, 0, sp);
    const u32 body = entity_body(self);
    if (s == PickupState::Dormant) {
        f_00178014(self, EF_AWAKE | EF_HIDDEN, 1, 0, sp);
    } else if (s == PickupState::Resting) {
        f_00178014(self, EF_HIDDEN, 0, 0, sp);
        if (const u32 holder = E(self).model.ptr.obj) f_00059c74(holder, fbits(kOne), 0, 0, sp);
        if (body) {
            set_mass(body, kZero, sp);
            set_vector(body, body_set_linear_factor, kZero, kZero, kZero, kZero);
            const GuestVector g{{kZero, kZero, kZero, kZero}};
            f_0026afa8(body, gaddr(&g), 0, 0, sp);
        }
        const GuestVector still{{kZero, kZero, kZero, kZero}};
        vcall(self, PickupSlot::Freeze, gaddr(&still), 0, 0, sp);
    } else if (s == PickupState::Physical && body) {
        set_mass(body, ent::tuning(kTuningMass, sp), sp);
        set_vector(body, body_set_linear_factor, kOne, kOne, kOne, kZero);
        if (!(lo32(f_00178d68(self, 0, 0, 0, sp)) & 0xFF)) {
            const GuestVector g{{kZero, ent::tuning(kTuningGravity, sp), kZero, kZero}};
            f_0026afa8(body, gaddr(&g), 0, 0, sp);
        }
        f_0017b4c0(self, 0, 0, 0, sp);
        const float radius = ent::tuning(kTuningRadius, sp);
        f_001780cc(self, fbits(radius * kSweptScale), fbits(radius), 0, sp);
    }
    return ret(self);
}

// Set kind (item, kind): the kind's value, the body upright and popped up, a new card as the
// marker, and the record brought up to date.
GUEST_FN(f_0012f7d8) {
    const u32 self = r0;
    PickupItem& p = P(self);
    ItemStack v{};
    f_0009ecfc(gaddr(&v), r1, 0, 0, sp);
    p.value.type = v.type;
    p.value.count = v.count;
    p.value.capacity = v.capacity;
    if (const u32 body = entity_body(self)) {
        GuestTransform t{};
        body_transform(body, gaddr(&t));
        std::memcpy(t.rows, ptr<void>(lo32(f_000b9750(0, 0, 0, 0, sp))), sizeof t.rows);
        body_set_transform(body, gaddr(&t));
        const GuestVector impulse{{kZero, kPopUp, kZero, kZero}};
        const GuestVector offset{{kZero, kZero, kZero, kZero}};
        f_00082a5c(body, gaddr(&impulse), gaddr(&offset), 0, sp);
    }
    build_card(self, sp);
    if (p.cardMesh) {
        u32 nodes[1] = {p.cardMesh};
        ObjectVector list{gaddr(nodes), gaddr(nodes) + 4, gaddr(nodes) + 4, 0};
        f_00127730(self, gaddr(&list), 0, 0, sp);
    }
    return f_0012e5b0(self, u32(p.state), 0, 0, sp);
}

// Capped drop (item): in the capped level mode the newest surplus items go, then this one falls.
GUEST_FN(f_0012f6b4) {
    const u32 self = r0;
    const u32 world = E(self).world;
    const u32 mode_object = world ? ref<GameWorld>(world).levelMode.ptr.obj : 0;
    if (mode_object && s32(lo32(vcall(mode_object, kModeSlot, 0, 0, 0, sp))) == kCappedMode) {
        const s32 cap = tuning_int(kTuningItemCap, sp);
        while (s32(lo32(f_0021e0fc(world, PICKUP_ITEM_TYPE, 0, 0, sp))) > cap) {
            const ObjectVector& list = ref<GameWorld>(world).allEntities;
            u32 newest = 0;
            for (u32 at = list.begin; at < list.end; at += sizeof(SharedSlot)) {
                const u32 e = ref<u32>(at);
                if (!e || E(e).typeId != PICKUP_ITEM_TYPE || (E(e).flags & EF_REMOVED)) continue;
                if (!newest || s32(E(e).timeA) > s32(E(newest).timeA)) newest = e;
            }
            if (!newest) break;
            vcall(newest, EntitySlot::Remove, 0, 0, 0, sp);
            // A remove that leaves the item counted would never end the loop.
            if (!(E(newest).flags & EF_REMOVED)) break;
        }
    }
    return f_0012e5b0(self, PickupState::Physical, 0, 0, sp);
}

// ---- build and load ----

// Build (item, placement object): the hotspot's, the item's filter, model, sphere body and
// marker range; a placed item takes its kind and may start dormant.
GUEST_FN(f_00130018) {
    const u32 self = r0;
    f_00126348(self, r1, r2, r3, sp);
    PickupItem& p = P(self);
    E(self).collisionGroup = kGroup;
    E(self).collisionMask = kMask;
    if (const u32 holder = E(self).model.ptr.obj) {
        cu::LocalText model(kModelName, sp);
        f_0005f200(holder, model.addr(), 0, 0, sp);
    }
    vcall(self, EntitySlot::PlayClip, gaddr(kIdleClip), 0, 0, sp);
    const u32 child = first_model_child(self);
    scene::counted_store(p.modelChild, child, sp);
    const float radius = ent::tuning(kTuningRadius, sp);
    SharedPtr shape{};
    f_001a6a10(gaddr(&shape), fbits(radius), 0, 0, sp);
    f_00178598(self, gaddr(&shape), 0, 0, sp);
    if (const u32 body = entity_body(self)) {
        set_mass(body, ent::tuning(kTuningMass, sp), sp);
        f_0026aab4(body, fbits(kDamping), fbits(kDamping), 0, sp);
        set_vector(body, body_set_linear_velocity, kZero, kZero, kZero, kZero);
        set_vector(body, body_set_angular_factor, kZero, kZero, kZero, kZero);
        body_set_friction(body, kFriction);
    }
    p.base.markersEnabled = 0;
    p.base.range = ent::tuning(kTuningRange, sp);
    f_001269fc(self, 0, 0, 0, sp);
    if (const u32 placement = E(self).placement.ptr.obj) {
        const u32 kind_name = ref<u32>(placement + kPlacementKind);
        s32 kind = -1;
        if (kind_name) kind = s32(lo32(f_000a0798(kind_name, 0, 0, 0, sp)));
        f_0012f7d8(self, u32(kind), 0, 0, sp);
        if (ref<u32>(placement + kPlacementDormant)) f_0012e5b0(self, PickupState::Dormant, 0, 0, sp);
    }
    f_0011339c(gaddr(&shape), 0, 0, 0, sp);
    return ret(self);
}

// Load (item): an item without a record is gone; otherwise its kind, amount and owner come
// back, and a loose one falls again. A saved kind that no item has is dropped and the amount is
// kept to the item range.
GUEST_FN(f_0012fbc0) {
    const u32 self = r0;
    f_0017fcf8(self, 0, 0, 0, sp);
    DocCursor record = record_of(self, false, sp);
    if (!gd::valid(record)) {
        vcall(self, EntitySlot::Remove, 0, 0, 0, sp);
        return ret(self);
    }
    cu::LocalText key(kKindKey, sp);
    WString none{}, name{};
    cu::wstr_empty(none, sp);
    f_0009b5f4(gaddr(&name), gaddr(&record), key.addr(), gaddr(&none), sp);
    s32 kind = -1;
    const bool known = item_type_of(name, kind, sp);
    cu::wstr_free(name, sp);
    cu::wstr_free(none, sp);
    if (!known) {
        vcall(self, EntitySlot::Remove, 0, 0, 0, sp);
        return ret(self);
    }
    s32 amount = gd::read_int(record, kAmountKey, 0, sp);
    if (amount < 0) amount = 0;
    if (amount > kMaxAmount) amount = kMaxAmount;
    const s32 state = gd::read_int(record, kStateKey, 0, sp);
    f_0012f7d8(self, u32(kind), 0, 0, sp);
    P(self).value.count = amount;
    if (state == PickupState::Physical) f_0012f6b4(self, 0, 0, 0, sp);
    f_00180448(self, 0, 0, 0, sp);
    return ret(self);
}

// ---- per frame and tap ----

// Marker work of a frame (item, dt): nothing while dormant; the hidden flag follows the world,
// the card follows the player, a loose item rests when its body sleeps, a taken one fades out
// and goes.
GUEST_FN(f_0012ee14) {
    const u32 self = r0;
    const s32 dt = s32(r1);
    PickupItem& p = P(self);
    p.stateTime += dt;
    if (p.state == PickupState::Dormant) return ret(self);
    if (E(self).flags & EF_VISIBLE) vcall(self, EntitySlot::StationOperation, u32(dt), u32(p.state), 0, sp);
    if (const u32 world = E(self).world) {
        const bool masked = lo32(f_0021b4bc(world, kHiddenMaskBit, 0, 0, sp)) & 0xFF;
        if (bool(E(self).flags & EF_HIDDEN) != masked) {
            f_00178014(self, EF_HIDDEN, masked ? 1 : 0, 0, sp);
            E(self).flags |= EF_AWAKE;
        }
    }
    card_frame(self, dt, sp);
    if (p.state == PickupState::Physical) {
        const u32 body = entity_body(self);
        if (body && body_activation_state(body) != 1) f_0012e5b0(self, PickupState::Resting, 0, 0, sp);
    } else if (p.state == PickupState::Taken) {
        const s32 fade = tuning_int(kTuningFadeTime, sp);
        const float left = fade > 0 ? kOne - float(p.stateTime) / float(fade) : kZero;
        if (const u32 holder = E(self).model.ptr.obj) f_00059c74(holder, fbits(left), 0, 0, sp);
        if (p.stateTime > fade) {
            f_0017fb08(self, 0, 0, 0, sp);
            vcall(self, EntitySlot::Remove, 0, 0, 0, sp);
        }
    }
    return f_00126bf4(self, u32(dt), 0, 0, sp);
}

// Tap reaction (item): the player takes what the inventory holds room for; an emptied item is
// taken, a partly taken one shows its new amount, a refused one flashes its card.
GUEST_FN(f_0013027c) {
    const u32 self = r0;
    PickupItem& p = P(self);
    if (p.state == PickupState::Taken || !card_shown(self)) return ret(self);
    const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
    if (!player) return ret(self);
    // A weapon, the mover or the ability is taken whole by the player and not counted into the
    // inventory: its amount stays as it was, but the item is gone as an emptied one is.
    const bool whole = lo32(f_0009ddc8(self + offsetof(PickupItem, value), 0, 0, 0, sp)) & 0xFF;
    const bool took = lo32(f_00193524(player, self + offsetof(PickupItem, value), 1, 0, sp)) & 0xFF;
    if (took) {
        if (p.value.count == 0 || whole) {
            f_0012e5b0(self, PickupState::Taken, 0, 0, sp);
            return ret(self);
        }
        play(self, taken_sound(p.value.type), sp);
        if (p.binding.ptr.obj) f_001cea2c(p.binding.ptr.obj, self, 0, 0, sp);
        return ret(self);
    }
    play(self, kRefusedSound, sp);
    f_00054a18(self + offsetof(PickupItem, flash), u32(kFlashDuration), u32(kFlashCurve), 0, sp);
    return ret(self);
}

// ---- the card's panel ----

namespace {

constexpr char16_t kAmmoLayout[] = u"pickup_card_ammo";
constexpr char16_t kMoneyLayout[] = u"pickup_card_money";
constexpr char16_t kGearLayout[] = u"pickup_card_gear";
constexpr const char16_t* kAmmoIcons[4] = {u"icon_pistol_ammo", u"icon_shells", u"icon_rounds",
                                           u"icon_grenades"};
constexpr const char16_t* kMoneyIcons[2] = {u"icon_coins", u"frame_coins"};
constexpr const char16_t* kCrystalIcons[2] = {u"icon_crystal", u"frame_crystal"};
// Kinds 0, 2, 1, 3, 6, 5, 4 and 15 in this order.
constexpr s32 kGearKinds[8] = {0, 2, 1, 3, 6, 5, 4, 15};
constexpr const char16_t* kGearIcons[8] = {u"icon_pistol", u"icon_rifle",   u"icon_shotgun", u"icon_launcher",
                                           u"icon_medkit", u"icon_scanner", u"icon_torch",   u"icon_relic"};
constexpr char16_t kAmountElement[] = u"amount";
constexpr char16_t kAmountTemplate[] = u"x{0}";
constexpr char16_t kValueElement[] = u"value";
constexpr char16_t kValueText[] = u"+";
constexpr char16_t kNameElement[] = u"name";
constexpr char16_t kDescriptionElement[] = u"description";
constexpr char16_t kDescriptionKey[] = u"pickup_card_hint";
constexpr char16_t kVariantTag[] = u"en";
// The frame element and its two (name, value) settings: the plain one and the variant's.
constexpr char16_t kFrameElement[] = u"frame";
constexpr float kFramePlain = 1.0f, kFrameVariant = 0.9f;
// The panel's design width and the draw offset.
constexpr float kPanelUnits = 256.0f;
constexpr float kDrawOffset = 0.0f;
constexpr u32 kPassMask = 255;
constexpr float kOpaque = 1.0f;

bool is_ammo(s32 kind) { return kind >= 7 && kind <= 10; }

// The amount template filled in and set on a text element.
void set_amount(u32 layout, s32 amount, u32 sp) {
    WString text{};
    cu::wstr_literal(text, kAmountTemplate, sp);
    f_0012d798(gaddr(&text), gaddr(&amount), 0, 0, sp);
    f_0031a66c(layout, gaddr(kAmountElement), gaddr(&text), 0, sp);
    cu::wstr_free(text, sp);
}

// A text of the text table set on a text element.
void set_looked_up(u32 layout, const char16_t* element, u32 key, u32 sp) {
    WString text{};
    f_00359ebc(gaddr(&text), lo32(f_0035a2ec(0, 0, 0, 0, sp)), key, 0, sp);
    f_0031a66c(layout, gaddr(element), gaddr(&text), 0, sp);
    cu::wstr_free(text, sp);
}

}  // namespace

// Panel drawing (item, 2D renderer, width, height): the layout of the item's kind with its
// icons, name, description and amount, drawn at the panel's size.
GUEST_FN(f_0012d880) {
    const u32 self = r0, renderer = r1;
    const s32 w = s32(r2), h = s32(r3);
    const PickupItem& p = P(self);
    const s32 kind = p.value.type;
    const u32 manager = lo32(f_00321dd8(0, 0, 0, 0, sp));
    if (!manager) return ret(self);
    const char16_t* key = is_ammo(kind)                ? kAmmoLayout
                          : (kind >= 11 && kind <= 14) ? kMoneyLayout
                                                       : kGearLayout;
    SharedPtr layout{0, 0};
    {
        cu::LocalText k(key, sp);
        f_0031df7c(gaddr(&layout), manager, k.addr(), 0, sp);
    }
    const u32 l = layout.obj;
    if (!l) {
        shared_release(layout, sp);
        return ret(self);
    }
    if (is_ammo(kind)) {
        for (s32 i = 0; i < 4; i++) f_0031b564(l, gaddr(kAmmoIcons[i]), kind == 7 + i ? 1 : 0, 0, sp);
        set_amount(l, p.value.count, sp);
    } else if (kind >= 11 && kind <= 14) {
        const bool money = kind != kCrystalKind;
        for (const char16_t* n : kMoneyIcons) f_0031b564(l, gaddr(n), money ? 1 : 0, 0, sp);
        for (const char16_t* n : kCrystalIcons) f_0031b564(l, gaddr(n), money ? 0 : 1, 0, sp);
        cu::LocalText value(kValueText, sp);
        f_0031a66c(l, gaddr(kValueElement), value.addr(), 0, sp);
        if (money) set_amount(l, p.value.count, sp);
    } else {
        for (int i = 0; i < 8; i++) f_0031b564(l, gaddr(kGearIcons[i]), kind == kGearKinds[i] ? 1 : 0, 0, sp);
    }
    WString name_key{};
    f_0009e354(gaddr(&name_key), u32(kind), 0, 0, sp);
    set_looked_up(l, kNameElement, gaddr(&name_key), sp);
    cu::wstr_free(name_key, sp);
    {
        cu::LocalText description(kDescriptionKey, sp);
        set_looked_up(l, kDescriptionElement, description.addr(), sp);
    }
    bool variant = false;
    if (is_ammo(kind)) {
        WString tag{};
        f_001bb330(gaddr(&tag), lo32(f_001bb50c(0, 0, 0, 0, sp)), 0, 0, sp);
        const u32 n = gd::length(kVariantTag);
        variant =
            wstring_length(tag) == n && lo32(imp_memcmp(tag.begin, gaddr(kVariantTag), 2 * n, 0, sp)) == 0;
        cu::wstr_free(tag, sp);
    }
    f_0031b5b8(l, gaddr(kFrameElement), fbits(variant ? kFrameVariant : kFramePlain), 0, sp);
    f_00354d28(renderer, 0, 0, 0, sp);
    f_00354530(renderer, fbits(float(w / 2)), fbits(float(h / 2)), fbits(kZero), sp);
    const float scale = float(w) / kPanelUnits;
    f_003545a0(renderer, fbits(scale), fbits(scale), fbits(kOne), sp);
    f_0031b770(l, fbits(kOpaque), 0, 0, sp);
    SharedPtr context{0, 0};
    if (const u32 controller = lo32(f_0017c790(self, 0, 0, 0, sp)))
        shared_copy(context, ref<SharedPtr>(controller + 456));
    else
        ent::shared_empty(context, sp);
    f_003198d8(l, renderer, gaddr(&context), fbits(kDrawOffset),
               StackArgs(sp, {fbits(kDrawOffset), fbits(kPanelUnits), fbits(kPanelUnits), kPassMask}).sp);
    f_00353c04(renderer, 0, 0, 0, sp);
    shared_release(context, sp);
    shared_release(layout, sp);
    return ret(self);
}
