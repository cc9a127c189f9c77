// The store station entity: construction with its two list sources, destruction, the use test
// (in front of the station, facing it, nobody hostile near), drawing with the zoom of the opening
// and closing screen, and activation.
#include <cmath>

#include "game/entities/entity_support.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/stations/store_station_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest_data.h"
#include "protos.h"

namespace ws = widgetshared;

// The station's tables: the hotspot base's operations except its own destructors, input handler,
// type test, use test, activation, update, draw, clip end and use.
GUEST_TABLE(vt_StoreStation, f_000a1388, f_000a1420, f_000a113c, f_000a0a48, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0, f_00137b98, f_00137b98,
            f_00137b98, f_000a0f34, f_000a1474, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_000a4af0, f_00137bcc, f_00126bf4, f_000a11e8, f_00137b98,
            f_000a4380, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc, f_00126200, f_00127b94, f_00125dc4, f_000a427c,
            f_00178008);
GUEST_TABLE(vt_StoreStationMotionState, f_000a1380, f_000a1418, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_StoreStationPointEvents, f_00137bcc);
GUEST_TABLE(vt_StoreStationIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
// The station's empty shared pointer's block.
GUEST_TABLE(vt_StoreStationEmptyBlock, f_000a53e8, f_000a553c, f_000a5484);

static_assert(sizeof(vt_StoreStation) / 4 == HOTSPOT_PRIMARY_SLOTS);

namespace {

// The zoom of the screen while it opens and closes: its length in milliseconds, full and lowest
// scale, and the centring of the scale on the screen.
constexpr float kZoomLength = 300.0f, kZoomFull = 1.0f, kZoomLowest = 0.0f;
constexpr float kCentreBefore = 0.5f, kCentreAfter = -0.5f;
// Tuning: reach on the ground, the cosine both must face each other by, the hostile radius.
constexpr u32 kTuningReach = 3592, kTuningFacing = 3596, kTuningHostileRadius = 3600;
constexpr u32 kCollisionGroup = 16, kCollisionMask = 0xFEE0;
constexpr u32 kStationEntityFlag = 0x80;
constexpr u32 kActivationClipTime = 40800;
constexpr u32 UI_PARAMETER_INPUT = 456;

StoreStation& S(u32 s) { return ref<StoreStation>(s); }

void store_vtables(u32 s) {
    ent::install_tables(s, vt_StoreStation, vt_StoreStationMotionState, vt_StoreStationPointEvents,
                        vt_StoreStationIntervalEvents);
}

GuestVector position(u32 e, u32 sp) {
    return ref<GuestVector>(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp)));
}

float dot3(const GuestVector& a, const GuestVector& b) {
    return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
}

// A list source in a 20-byte block of the default allocator (0 when none can be had).
u32 new_source(fn_t construct, u32 sp) {
    const u32 block = uielem::allocate(20, sp);
    if (block) construct(block, 0, 0, 0, sp);
    return block;
}

void free_source(u32 src, u32 sp) {
    if (!src) return;
    vcall(src, 0, 0, 0, 0, sp);
    gallocator_free(lo32(f_00350930(0, 0, 0, 0, sp)), src, 0, sp);
}

void share_input(SharedPtr& mine, const SharedPtr& input, u32 sp) {
    if (mine.obj == input.obj) return;
    SharedPtr old = mine;
    ws::copy(mine, input);
    ws::release(gaddr(&old), 1, sp);
}

}  // namespace

// Constructor (station, world, type id, 0) -> station.
GUEST_FN(f_000a1850) {
    const u32 self = r0;
    f_00126384(self, r1, r2, r3, sp);
    StoreStation& s = S(self);
    s.state = 0;
    store_vtables(self);
    s.timer = 0;
    s.selectedRow = 0;
    s.inventoryChanged = 0;
    f_001ed810(self + offsetof(StoreStation, page), 0, 0, 0, sp);
    s.panel = s.labelsA = s.labelsB = 0;
    f_001d3f74(self + offsetof(StoreStation, controller), 0, 0, 0, sp);
    s.screenObject.ptr = ws::make_empty(gaddr(vt_StoreStationEmptyBlock), sp);
    s.tab = -1;
    s.screenFlag = 0;
    s.requests = s.offers = 0;
    s.requests = new_source(f_00047508, sp);
    const u32 offers = new_source(f_000a09d0, sp);
    if (offers) {
        StoreSource& o = ref<StoreSource>(offers);
        o.begin = o.end = o.cap = 0;
        o.vtable = gaddr(vt_StoreOfferSource);
    }
    s.offers = offers;
    return ret(self);
}

// Destructor (station) -> station.
GUEST_FN(f_000a1388) {
    const u32 self = r0;
    StoreStation& s = S(self);
    store_vtables(self);
    free_source(s.requests, sp);
    s.requests = 0;
    free_source(s.offers, sp);
    s.offers = 0;
    ws::release(self + offsetof(StoreStation, screenObject), 1, sp);
    f_001d3a58(self + offsetof(StoreStation, controller), 0, 0, 0, sp);
    f_001ed978(self + offsetof(StoreStation, page), 0, 0, 0, sp);
    return f_001270c4(self, 0, 0, 0, sp);
}
GUEST_FN(f_000a1380) { return f_000a1388(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_000a1420) { return ent::destroy_and_free(f_000a1388, r0, sp); }
GUEST_FN(f_000a1418) { return f_000a1420(r0 - 4, 0, 0, 0, sp); }

// A vector divided by a length (out, vector, length as float bits).
GUEST_FN(f_000a0a04) {
    const GuestVector v = ref<GuestVector>(r1);
    const float l = asf(r2);
    ref<GuestVector>(r0) = GuestVector{{v.v[0] / l, v.v[1] / l, v.v[2] / l, v.v[3]}};
    return ret(r0);
}

// Use test (station): idle, the player near on the ground, the station and the player facing each
// other, and no hostile near. Every comparison fails on a NaN.
GUEST_FN(f_000a0f34) {
    const u32 self = r0;
    if (S(self).state != 0) return ret(0);
    const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
    if (!player) return ret(0);
    const GuestVector p = position(player, sp), s = position(self, sp);
    GuestVector up{}, flat{};
    f_0017ea40(gaddr(&up), self, 0, 0, sp);
    f_002306f8(gaddr(&flat), gaddr(&p), gaddr(&up), gaddr(&s), sp);
    const GuestVector d{{flat.v[0] - s.v[0], flat.v[1] - s.v[1], flat.v[2] - s.v[2], 0}};
    const float l = std::sqrt(dot3(d, d));
    if (!(l < ent::tuning(kTuningReach, sp))) return ret(0);
    GuestVector n{}, f{}, g{};
    f_000a0a04(gaddr(&n), gaddr(&d), fbits(l), 0, sp);
    f_0017e868(gaddr(&f), self, 0, 0, sp);
    const float facing = ent::tuning(kTuningFacing, sp);
    if (!(dot3(n, f) > facing)) return ret(0);
    f_0017e868(gaddr(&g), player, 0, 0, sp);
    if (!(-dot3(n, g) > facing)) return ret(0);
    const u32 world = S(self).base.base.world;
    const float radius = ent::tuning(kTuningHostileRadius, sp);
    return ret(lo32(f_0021e720(world, self, fbits(radius), 0, sp)) & 0xFF ? 0 : 1);
}

// Draw (station): while the screen shows, zoomed in on opening and out on closing.
GUEST_FN(f_000a11e8) {
    const u32 self = r0;
    StoreStation& s = S(self);
    if (s.state != 3 && s.state != 4 && s.state != 5 && s.state != 7) return ret(self);
    const u32 r = lo32(f_00356124(0, 0, 0, 0, sp));
    f_00354d28(r, 0, 0, 0, sp);
    if (s.state != 4) {
        float w = float(s.timer) / kZoomLength;
        if (s.state != 3) w = kZoomFull - w;
        if (w < 0.0f)
            w = kZoomLowest;
        else if (w > kZoomFull)
            w = kZoomFull;
        const u32 ui = lo32(f_0017c790(0, 0, 0, 0, sp));
        const float x = asf(lo32(f_0006a264(ui, 0, 0, 0, sp)));
        const float y = asf(lo32(f_0006a228(ui, 0, 0, 0, sp)));
        f_00354530(r, fbits(kCentreBefore * x), fbits(kCentreBefore * y), fbits(0.0f), sp);
        f_003545a0(r, fbits(w), fbits(w), fbits(1.0f), sp);
        f_00354530(r, fbits(kCentreAfter * x), fbits(kCentreAfter * y), fbits(0.0f), sp);
    }
    f_001edcb0(self + offsetof(StoreStation, page), r, 0, 0, sp);
    const u32 controller = self + offsetof(StoreStation, controller);
    if (s.controller.kind != 0 || (lo32(f_001d3b48(controller, 0, 0, 0, sp)) & 0xFF))
        f_001edcb0(controller, r, 0, 0, sp);
    f_00353c04(r, 0, 0, 0, sp);
    return ret(self);
}

// Activation (station, words for the base): the model at its activation time, the markers, the
// screen's size and input, the controller's owner. The state stays as it is.
GUEST_FN(f_000a1474) {
    const u32 self = r0;
    f_00126348(self, r1, r2, r3, sp);
    StoreStation& s = S(self);
    s.base.base.collisionGroup = kCollisionGroup;
    s.base.base.collisionMask = kCollisionMask;
    f_00178014(self, kStationEntityFlag, 1, 0, sp);
    const u32 component = ref<u32>(self + 44);
    const u32 node = component ? ref<u32>(component + 8) : 0;
    vcall(self, EntitySlot::ModelNodeSet, node, component, 0, sp);
    if (node) f_00368574(node, kActivationClipTime, 0, 0, sp);
    f_001269fc(self, 0, 0, 0, sp);
    f_001278a4(self, node, 0, 0, sp);
    if (const u32 ui = lo32(f_0017c790(0, 0, 0, 0, sp))) {
        const s32 w = arm_f2iz(asf(lo32(f_0006a264(ui, 0, 0, 0, sp))));
        const s32 h = arm_f2iz(asf(lo32(f_0006a228(ui, 0, 0, 0, sp))));
        f_001ed328(self + offsetof(StoreStation, page), u32(w), u32(h), 0, sp);
        f_001ed328(self + offsetof(StoreStation, controller), u32(w), u32(h), 0, sp);
        const SharedPtr& input = ref<SharedPtr>(ui + UI_PARAMETER_INPUT);
        share_input(s.page.slotA.ptr, input, sp);
        share_input(s.controller.screen.slotA.ptr, input, sp);
    }
    s.controller.owner = self;
    return ret(self);
}
