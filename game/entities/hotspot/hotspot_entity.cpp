// The hotspot entity's life cycle and marker set-up: construction with an empty marker group and
// a visibility ticker, destruction, the build that files it as a tappable object, the touch
// handler it attaches, the markers made from the model's marker nodes (or one marker on the
// entity itself), the circle touch area of a marker and the sizing of an area. The module's
// small support operations (control block of the objects it makes, vector growth of the group's
// entries) live here too.
#include <cmath>
#include <cstring>

#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/scene/scene_types.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// Vtable group: the entity's operations where the hotspot has none of its own.
GUEST_TABLE(vt_HotspotEntity, f_0012703c, f_00127440, f_00125a78, f_00125a4c, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0, f_00137b98, f_00137b98,
            f_00137b98, f_00048c18, f_00126348, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_001261e8, f_00137bcc, f_00126bf4, f_00125b28, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc, f_00126200, f_00127b94, f_00125dc4, f_00178004,
            f_00178008);
GUEST_TABLE(vt_HotspotEntityMotionState, f_00127034, f_00127438, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_HotspotEntityPointEvents, f_00137bcc);
GUEST_TABLE(vt_HotspotEntityIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
// The disposing control block of the objects this module makes: destroy, delete, dispose.
GUEST_TABLE(vt_HotspotOwningBlock, f_00125ac0, f_001261ec, f_00125ac8);
// The two touch-area classes: destructors, contains, move, the centre, the size.
GUEST_TABLE(vt_CircleTouchArea, f_00125ac0, f_001261ec, f_0007d280, f_0007d2c4, f_0007d2d0, f_0007d2d8,
            f_0007d2e0, f_0007d2e8);
GUEST_TABLE(vt_TouchAreaGroup, f_0008296c, f_000829fc, f_00082880, f_000826d8, f_000826dc, f_000826e4);

static_assert(sizeof(vt_HotspotEntity) / 4 == HOTSPOT_PRIMARY_SLOTS);

namespace {

// The marker range of a new hotspot and the depth a marker update starts from.
constexpr float kInitialRange = 6.0f;
constexpr float kInitialDepth = 1.0e9f;
// The window of the visibility smoothing.
constexpr float kVisibilityWindow = 500.0f;
// A circle marker's size in screen units: the tuning size is a share of the reference screen's
// height (480 units), the screen the play layout is drawn for.
constexpr float kCircleScale = 480.0f;
// Where a new area waits until the first marker update places it.
constexpr s32 kOffScreen = -100;
// The name that marks a model's marker nodes.
constexpr char16_t kMarkerNodeName[] = u"hotspot";
// Tuning: the marker size, and the one used on the second platform kind.
constexpr u32 kTuningMarkerSize = 3232;
constexpr u32 kTuningMarkerSizeAlt = 3236;
constexpr u32 kEntryBytes = sizeof(SharedSlot);
// The platform kind whose marker size is the second one.
constexpr u32 kAltPlatform = 2;

HotspotEntity& H(u32 e) { return ref<HotspotEntity>(e); }
TouchAreaGroup& group_of(u32 e) { return ref<TouchAreaGroup>(H(e).group.ptr.obj); }

void store_vtables(Entity& e) {
    ent::install_tables(gaddr(&e), vt_HotspotEntity, vt_HotspotEntityMotionState, vt_HotspotEntityPointEvents,
                        vt_HotspotEntityIntervalEvents);
}

SharedPtr owned(u32 obj, u32 sp) { return cu::shared_owning(obj, gaddr(vt_HotspotOwningBlock), sp); }

// Releases every entry of the group's vector and empties it (storage kept).
void clear_group(u32 e, u32 sp) {
    if (!H(e).group.ptr.obj) return;
    TouchAreaGroup& g = group_of(e);
    for (u32 at = g.begin; at != g.end; at += kEntryBytes) cu::shared_release_at(at, sp);
    g.end = g.begin;
}

// Releases every anchor node and empties the vector (storage kept).
void clear_anchors(u32 e, u32 sp) {
    ObjectVector& v = H(e).anchors;
    for (u32 at = v.begin; at != v.end; at += 4) scene::release(ref<u32>(at), sp);
    v.end = v.begin;
}

// One new marker area: made through slot 90, inactive and off screen, appended to the group.
void add_marker_area(u32 e, u32 sp) {
    // Slot 90 takes its result record in r0 and the receiver in r1.
    SharedPtr area{};
    call_ind(ref<u32>(E(e).vtable + 4 * HotspotSlot::TouchArea), gaddr(&area), e, 0, 0, sp);
    if (area.obj) {
        ref<TouchArea>(area.obj).active = 0;
        vcall(area.obj, TouchAreaSlot::SetPosition, u32(kOffScreen), u32(kOffScreen), 0, sp);
    }
    if (H(e).group.ptr.obj) {
        TouchAreaGroup& g = group_of(e);
        SharedSlot entry{area, 0};
        f_001266a0(H(e).group.ptr.obj + offsetof(TouchAreaGroup, begin), g.end, gaddr(&entry), 0, sp);
    }
    shared_release(area, sp);
}

}  // namespace

// Constructor, base-object form (object, world, type id, 0) -> object.
GUEST_FN(f_00126384) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    HotspotEntity& h = H(self);
    store_vtables(h.base);
    h.range = kInitialRange;
    h.markerDepth = kInitialDepth;
    h.markersEnabled = 1;
    h.needsSight = h.facingTest = h.corridorTest = 0;
    ent::shared_empty(h.handler.ptr, sp);
    h.anchors = ObjectVector{};
    ent::shared_empty(h.group.ptr, sp);
    if (const u32 g = ent::alloc_object(sizeof(TouchAreaGroup), sp)) {
        ref<TouchAreaGroup>(g) = {{gaddr(vt_TouchAreaGroup), TOUCH_AREA_GROUP, 1, {}}, 0, 0, 0, 0};
        ent::shared_replace(h.group.ptr, owned(g, sp), sp);
    }
    h.markerSize = 0.0f;
    f_000650f8(self + offsetof(HotspotEntity, visibility), 0, fbits(kVisibilityWindow), fbits(0.0f), sp);
    f_00178014(self, EF_POST_UPDATE | EF_LIST_D, 1, 0, sp);
    return ret(self);
}

// Constructor, complete-object form (the factory's, type 8).
GUEST_FN(f_0012714c) { return f_00126384(r0, r1, r2, r3, sp); }

// Destructor, base-object form (object) -> object.
GUEST_FN(f_001270c4) {
    const u32 self = r0;
    HotspotEntity& h = H(self);
    store_vtables(h.base);
    f_00064e14(self + offsetof(HotspotEntity, visibility), 0, 0, 0, sp);
    f_00125e50(self + offsetof(HotspotEntity, group), 0, 0, 0, sp);
    clear_anchors(self, sp);
    if (h.anchors.begin) f_0027e644(h.anchors.begin, 0, 0, 0, sp);
    h.anchors = ObjectVector{};
    f_00125f24(self + offsetof(HotspotEntity, handler), 0, 0, 0, sp);
    return f_00180648(self, 0, 0, 0, sp);
}

// Destructor, complete-object form.
GUEST_FN(f_0012703c) { return f_001270c4(r0, 0, 0, 0, sp); }

// Deleting destructor.
GUEST_FN(f_00127440) { return ent::destroy_and_free(f_0012703c, r0, sp); }

// Adjusting entries of the motion-state table (receiver + 4).
GUEST_FN(f_00127034) { return f_0012703c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00127438) { return f_00127440(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id).
GUEST_FN(f_00125a4c) { return ret(r1 == HOTSPOT_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }

// Build (object, placement object): the entity's build, then the hotspot's collision filter and
// marker switches. The body keeps its filter until it is added to the world.
GUEST_FN(f_00126348) {
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, StackArgs(sp, {0, 0}).sp);
    HotspotEntity& h = H(self);
    h.base.collisionMask = 0xFEE0;
    h.base.collisionGroup = 16;
    h.markersEnabled = 1;
    h.needsSight = h.facingTest = h.corridorTest = 0;
    return ret(self);
}

// Per-frame update (object, dt): the entity's per-tick advance.
GUEST_FN(f_001261e8) { return f_0017a8d0(r0, r1, r2, r3, sp); }

// Attach the touch handler (object): a handler that answers touches of its kind in the marker
// group with the tap event to this entity.
GUEST_FN(f_001269fc) {
    const u32 self = r0;
    const u32 handler = ent::alloc_object(sizeof(EntityTouchHandler), sp);
    if (!handler) return ret(self);
    f_0007c528(handler, 0, 0, 0, sp);
    SharedPtr p = owned(handler, sp);
    EntityTouchHandler& t = ref<EntityTouchHandler>(handler);
    t.owner = self;
    t.code = HOTSPOT_TAP_CODE;
    shared_copy(t.area.ptr, H(self).group.ptr);
    t.kind = HOTSPOT_TOUCH_KIND;
    ent::shared_replace(H(self).handler.ptr, p, sp);
    return ret(self);
}

// Build the markers (object, model node): one per marker node below the node, else one on the
// entity itself.
GUEST_FN(f_001278a4) {
    const u32 self = r0;
    struct {
        u32 begin, end, cap;
    } nodes{};
    cu::LocalText name(kMarkerNodeName, sp);
    if (r1) f_00058968(gaddr(&nodes), r1, name.addr(), 0, sp);
    if (nodes.end != nodes.begin) {
        f_00127730(self, gaddr(&nodes), 0, 0, sp);
    } else {
        clear_anchors(self, sp);
        ObjectVector& v = H(self).anchors;
        u32 none = 0;
        f_00052528(self + offsetof(HotspotEntity, anchors), v.end, gaddr(&none), 0, sp);
        clear_group(self, sp);
        add_marker_area(self, sp);
    }
    for (u32 at = nodes.begin; at != nodes.end; at += 4) scene::release(ref<u32>(at), sp);
    if (nodes.begin) f_0027e644(nodes.begin, 0, 0, 0, sp);
    return ret(self);
}

// Set the markers (object, vector of nodes): the nodes become the anchors, each with a new area.
GUEST_FN(f_00127730) {
    const u32 self = r0;
    const u32 list = r1;
    f_001274d0(self + offsetof(HotspotEntity, anchors), list, 0, 0, sp);
    clear_group(self, sp);
    const ObjectVector& l = ref<ObjectVector>(list);
    for (u32 at = l.begin; at != l.end; at += 4) add_marker_area(self, sp);
    return ret(self);
}

// Slot 90 (result record, object): a circle area of the tuning marker size.
GUEST_FN(f_00126200) {
    const u32 out = r0;
    const u32 kind = lo32(f_002054bc(0, 0, 0, 0, sp));
    const float size = ent::tuning(kind == kAltPlatform ? kTuningMarkerSizeAlt : kTuningMarkerSize, sp);
    SharedPtr p{};
    if (const u32 a = ent::alloc_object(sizeof(CircleTouchArea), sp)) {
        ref<CircleTouchArea>(a) = {
            {gaddr(vt_CircleTouchArea), TOUCH_AREA_CIRCLE, 1, {}}, 0, 0, arm_f2iz(size * kCircleScale)};
        p = owned(a, sp);
    }
    ref<SharedPtr>(out) = p;
    return ret(out);
}

// Size one marker's area (object, address of the shared area, float size): circles take the
// size, boxes become size × size about their centre.
GUEST_FN(f_00125ff8) {
    SharedPtr held{};
    shared_copy(held, ref<SharedPtr>(r1));
    const s32 n = arm_f2iz(std::fabs(asf(r2)));
    if (const u32 a = held.obj) {
        const s32 kind = ref<TouchArea>(a).kind;
        if (kind == TOUCH_AREA_CIRCLE) {
            vcall(a, TouchAreaSlot::SetSize, u32(n), 0, 0, sp);
        } else if (kind == TOUCH_AREA_BOX) {
            const u32 x = lo32(vcall(a, TouchAreaSlot::X, 0, 0, 0, sp));
            const u32 y = lo32(vcall(a, TouchAreaSlot::Y, 0, 0, 0, sp));
            ref<BoxTouchArea>(a).height = n;
            ref<BoxTouchArea>(a).width = n;
            vcall(a, TouchAreaSlot::SetPosition, x, y, 0, sp);
        }
    }
    f_00126114(gaddr(&held), 0, 0, 0, sp);
    return ret(r0);
}

// ---- support operations ----

// Empty operations: their arguments come back unchanged.
GUEST_FN(f_00125ac0) { return ret(r0, r1); }
GUEST_FN(f_00125ac4) { return ret(r0, r1); }

// Dispose (control block): the held object goes through its deleting destructor.
GUEST_FN(f_00125ac8) {
    cu::OwningBlock& b = ref<cu::OwningBlock>(r0);
    if (b.object) vcall(b.object, 1, 0, 0, 0, sp);
    b.object = 0;
    return ret(r0);
}

// Deleting destructor of an object with nothing to destroy.
GUEST_FN(f_001261ec) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Shared-pointer releases (address of the pair).
GUEST_FN(f_00125e50) {
    shared_release(ref<SharedPtr>(r0), sp);
    return ret(r0);
}
GUEST_FN(f_00125f24) {
    shared_release(ref<SharedPtr>(r0), sp);
    return ret(r0);
}
GUEST_FN(f_00126114) {
    shared_release(ref<SharedPtr>(r0), sp);
    return ret(r0);
}

// Storage for n 12-byte entries (count) -> the block, 0 for none.
GUEST_FN(f_00126670) { return ret(r0 ? cu::global_new(r0 * kEntryBytes, sp) : 0); }

// Insert with growth (vector begin/end/capacity, position, entry): a counted copy of the entry
// goes in before the position; a full vector moves to storage of twice its size (one entry
// when empty). A vector that cannot grow is left as it was.
GUEST_FN(f_001266a0) {
    struct Vec {
        u32 begin, end, cap;
    };
    Vec& v = ref<Vec>(r0);
    const u32 pos = r1;
    SharedSlot value{};
    shared_copy(value.ptr, ref<SharedSlot>(r2).ptr);
    if (v.end != v.cap) {
        std::memmove(ptr<void>(pos + kEntryBytes), ptr<void>(pos), v.end - pos);
        ref<SharedSlot>(pos) = value;
        v.end += kEntryBytes;
        return ret(r0);
    }
    const u32 n = (v.end - v.begin) / kEntryBytes;
    const u32 capacity = n == 0 ? 1 : 2 * n;
    const u32 fresh = lo32(f_00126670(capacity, 0, 0, 0, sp));
    if (!fresh) {
        shared_release(value.ptr, sp);
        return ret(r0);
    }
    const u32 before = pos - v.begin, after = v.end - pos;
    if (before) std::memcpy(ptr<void>(fresh), ptr<void>(v.begin), before);
    ref<SharedSlot>(fresh + before) = value;
    if (after) std::memcpy(ptr<void>(fresh + before + kEntryBytes), ptr<void>(pos), after);
    if (v.begin) f_0027e644(v.begin, 0, 0, 0, sp);
    v.begin = fresh;
    v.end = fresh + before + kEntryBytes + after;
    v.cap = fresh + capacity * kEntryBytes;
    return ret(r0);
}

// Assignment of a vector of counted nodes (destination, source): the destination's nodes are
// released, the source's gain a reference each.
GUEST_FN(f_001274d0) {
    ObjectVector& dst = ref<ObjectVector>(r0);
    const ObjectVector& src = ref<ObjectVector>(r1);
    if (r0 == r1) return ret(r0);
    for (u32 at = src.begin; at != src.end; at += 4) scene::add_ref(ref<u32>(at), sp);
    for (u32 at = dst.begin; at != dst.end; at += 4) scene::release(ref<u32>(at), sp);
    const u32 bytes = src.end - src.begin;
    if (dst.cap_end - dst.begin < bytes) {
        if (dst.begin) f_0027e644(dst.begin, 0, 0, 0, sp);
        dst.begin = dst.end = dst.cap_end = 0;
        const u32 fresh = bytes ? cu::global_new(bytes, sp) : 0;
        if (!fresh && bytes) {
            for (u32 at = src.begin; at != src.end; at += 4) scene::release(ref<u32>(at), sp);
            return ret(r0);
        }
        dst.begin = fresh;
        dst.cap_end = fresh + bytes;
    }
    if (bytes) std::memcpy(ptr<void>(dst.begin), ptr<void>(src.begin), bytes);
    dst.end = dst.begin + bytes;
    return ret(r0);
}

// Module start-up: the empty rectangle record {0, 0, largest, largest, 0, 0}.
u32 g_hotspot_empty_rect[6];
GUEST_FN(f_00125af8) {
    const u32 values[6] = {0, 0, 2147483647u, 2147483647u, 0, 0};
    std::memcpy(g_hotspot_empty_rect, values, sizeof values);
    return ret(0);
}
GUEST_INIT(f_00125af8);
