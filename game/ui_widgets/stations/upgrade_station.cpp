// The upgrade station entity: construction and destruction, the range and use tests, drawing
// with the opening and closing fade, the routing of input to its named events, its screen
// controller or the current page, the kind operations and the refreshes of the current page.
#include <cmath>

#include "game/docs/types.h"
#include "game/entities/entity_support.h"
#include "game/ui_widgets/stations/station_blocks.h"
#include "game/ui_widgets/stations/upgrade_station_data.h"
#include "game/ui_widgets/stations/upgrade_station_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest_data.h"
#include "protos.h"

namespace ws = widgetshared;
namespace us = upgrade_station;

// The station's tables: the hotspot base's operations except its own destructors, input handler,
// use test, activation, update, draw and tap reaction.
GUEST_TABLE(vt_UpgradeStation, f_000839b0, f_00083a84, f_00083868, f_00125a4c, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0, f_00137b98, f_00137b98,
            f_00137b98, f_000836f4, f_00090a30, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_0009083c, f_00137bcc, f_00126bf4, f_00083748, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_0017b808, f_00178008,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc, f_00126200, f_00127b94, f_00125dc4, f_00090b8c,
            f_00178008);
GUEST_TABLE(vt_UpgradeStationMotionState, f_000839a8, f_00083a7c, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_UpgradeStationPointEvents, f_00137bcc);
GUEST_TABLE(vt_UpgradeStationIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

static_assert(sizeof(vt_UpgradeStation) / 4 == HOTSPOT_PRIMARY_SLOTS);

namespace {

// The opening and closing fade: its length in milliseconds, its full and its lowest value.
constexpr float kFadeLength = 500.0f;
constexpr float kFadeFull = 1.0f;
constexpr float kFadeLowest = 0.0f;
// Tuning: how close and how squarely the player must stand, and the radius kept free of hostiles.
constexpr u32 kTuningReach = 3580;
constexpr u32 kTuningSideReach = 3584;
constexpr u32 kTuningHostileRadius = 3588;
constexpr u32 kCollisionGroup = 16, kCollisionMask = 0xFEE0;
constexpr u32 kStationEntityFlag = 0x80;

UpgradeStation& S(u32 s) { return ref<UpgradeStation>(s); }

void store_vtables(u32 s) {
    ent::install_tables(s, vt_UpgradeStation, vt_UpgradeStationMotionState, vt_UpgradeStationPointEvents,
                        vt_UpgradeStationIntervalEvents);
}

GuestVector position(u32 e, u32 sp) {
    return ref<GuestVector>(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, sp)));
}

float dot3(const GuestVector& a, const GuestVector& b) {
    return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
}

using stations::release_list;

// Calls `use` with the current page's widget of that name (a counted copy, released after).
template <typename F>
void with_widget(u32 s, const char16_t* name, F use, u32 sp) {
    const u32 page = S(s).currentPage;
    if (!page) return;
    cu::LocalText key(name, sp);
    SharedPtr w{};
    f_001ed730(gaddr(&w), page, key.addr(), 0, sp);
    if (w.obj) use(w.obj);
    f_000917e8(gaddr(&w), 0, 0, 0, sp);
}

uint64_t literal(u32 out, const char16_t* text, u32 sp) {
    cu::wstr_literal(ref<WString>(out), text, sp);
    return ret(out);
}

}  // namespace

// Constructor (station, world, type id, 0) -> station.
GUEST_FN(f_0008eac8) {
    const u32 self = r0;
    f_00126384(self, r1, r2, r3, sp);
    UpgradeStation& s = S(self);
    s.kind = 0;
    store_vtables(self);
    s.pending = {};
    s.state = 0;
    s.timer = 0;
    s.committed = 0;
    f_001d3f74(self + offsetof(UpgradeStation, screen), 0, 0, 0, sp);
    s.currentPage = 0;
    f_001ed810(self + offsetof(UpgradeStation, pageA), 0, 0, 0, sp);
    f_001ed810(self + offsetof(UpgradeStation, pageB), 0, 0, 0, sp);
    s.pageTransition = {ws::make_empty(gaddr(vt_StationEmptyBlockA), sp), 0};
    s.confirmTransition = {ws::make_empty(gaddr(vt_StationEmptyBlockB), sp), 0};
    s.fadeGroup = {ws::make_empty(gaddr(vt_StationEmptyBlockC), sp), 0};
    s.base.base.collisionMask = kCollisionMask;
    s.base.base.collisionGroup = kCollisionGroup;
    f_00178014(self, kStationEntityFlag, 1, 0, sp);
    f_0008e560(self, 0, 0, 0, sp);
    for (u32& t : s.trees) t = 0;
    return ret(self);
}

// Destructor (station) -> station: what is still pending is freed, its effects stay.
GUEST_FN(f_000839b0) {
    const u32 self = r0;
    UpgradeStation& s = S(self);
    store_vtables(self);
    release_list(self + offsetof(UpgradeStation, fadeGroup), sp);
    ws::release(self + offsetof(UpgradeStation, confirmTransition), 1, sp);
    ws::release(self + offsetof(UpgradeStation, pageTransition), 1, sp);
    f_001ed978(self + offsetof(UpgradeStation, pageB), 0, 0, 0, sp);
    f_001ed978(self + offsetof(UpgradeStation, pageA), 0, 0, 0, sp);
    f_001d3a58(self + offsetof(UpgradeStation, screen), 0, 0, 0, sp);
    for (u32 at = s.pending.begin; at < s.pending.end; at += sizeof(WString)) f_00048dc4(at, 0, 0, 0, sp);
    if (s.pending.begin) f_0027e644(s.pending.begin, 0, 0, 0, sp);
    s.pending = {};
    return f_001270c4(self, 0, 0, 0, sp);
}
GUEST_FN(f_000839a8) { return f_000839b0(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00083a84) { return ent::destroy_and_free(f_000839b0, r0, sp); }
GUEST_FN(f_00083a7c) { return f_00083a84(r0 - 4, 0, 0, 0, sp); }

// Range test (station): the player faces the station, close enough and squarely in front of it.
// Every comparison fails on a NaN.
GUEST_FN(f_00083590) {
    const u32 self = r0;
    const u32 player = lo32(f_00177ff8(self, 0, 0, 0, sp));
    if (!player) return ret(0);
    const GuestVector p = position(player, sp), s = position(self, sp);
    GuestVector d{{p.v[0] - s.v[0], p.v[1] - s.v[1], p.v[2] - s.v[2], 0}};
    GuestVector a{}, b{}, c{}, along{};
    f_0017e868(gaddr(&a), self, 0, 0, sp);
    f_0017e868(gaddr(&b), player, 0, 0, sp);
    if (!(dot3(a, b) < 0.0f)) return ret(0);
    if (!(std::sqrt(dot3(d, d)) < ent::tuning(kTuningReach, sp))) return ret(0);
    f_0017ec74(gaddr(&c), self, 0, 0, sp);
    f_00230958(gaddr(&along), gaddr(&d), gaddr(&c), 0, sp);
    return ret(std::sqrt(dot3(along, along)) < ent::tuning(kTuningSideReach, sp) ? 1 : 0);
}

// Use test (station): open or opening, the player in range, no hostile near.
GUEST_FN(f_000836f4) {
    const u32 self = r0;
    const s32 st = S(self).state;
    if (st != StationState::Opening && st != StationState::Open) return ret(0);
    if (!(lo32(f_00083590(self, 0, 0, 0, sp)) & 0xFF)) return ret(0);
    const float radius = ent::tuning(kTuningHostileRadius, sp);
    const u32 world = S(self).base.base.world;
    return ret(lo32(f_0021e720(world, self, fbits(radius), 0, sp)) & 0xFF ? 0 : 1);
}

// Draw (station): the fade of the opening and closing, the current page, the controller's screen.
GUEST_FN(f_00083748) {
    const u32 self = r0;
    UpgradeStation& s = S(self);
    if (s.state == StationState::Opening || s.state == StationState::Entering) return ret(self);
    const u32 r = lo32(f_00356124(0, 0, 0, 0, sp));
    f_00354d28(r, 0, 0, 0, sp);
    f_00355924(r, 0, 0, 0, sp);
    if (s.state == StationState::Leaving || s.state == StationState::PagesBuilt) {
        const float part = float(s.timer) / kFadeLength;
        float t = s.state == StationState::Leaving ? kFadeFull - part : part;
        if (t < 0.0f)
            t = kFadeLowest;
        else if (t > kFadeFull)
            t = kFadeFull;
        if (const u32 group = s.fadeGroup.ptr.obj) f_0031b770(group, fbits(t), 0, 0, sp);
    }
    // Screens draw through their own draw operation (their tables hold only the destructors).
    if (s.currentPage) f_001edcb0(s.currentPage, r, 0, 0, sp);
    const u32 controller = self + offsetof(UpgradeStation, screen);
    if (s.screen.kind != 0 || (lo32(f_001d3b48(controller, 0, 0, 0, sp)) & 0xFF))
        f_001edcb0(controller, r, 0, 0, sp);
    f_00354e68(r, 0, 0, 0, sp);
    f_00353c04(r, 0, 0, 0, sp);
    return ret(self);
}

// Input (station, event) -> consumed: named events first, then the dialog or the current page.
GUEST_FN(f_00083868) {
    const u32 self = r0, event = r1;
    UpgradeStation& s = S(self);
    f_00125a78(self, event, 0, 0, sp);
    if (s.state != StationState::PageA && s.state != StationState::PageB) return ret(0);
    const s32 code = ref<UiInputEvent>(event).kind;
    if (code == UiEventKind::Named && (lo32(f_000904b0(self, event, 1009, 1009, sp)) & 0xFF)) return ret(1);
    const u32 receiver = s.screen.kind != 0 ? self + offsetof(UpgradeStation, screen) : s.currentPage;
    if (!receiver) return ret(0);
    return ret(lo32(f_001ed17c(receiver, event, 0, 0, sp)) & 0xFF);
}

// Whether a station kind can be used (station, kind): a weapon slot with a ready weapon, or the
// player.
GUEST_FN(f_0008307c) {
    const u32 k = r1;
    if (k == u32(STATION_KIND_PLAYER)) return ret(1);
    if (k > 4) return ret(0);
    const u32 player = lo32(f_00177ff8(r0, 0, 0, 0, sp));
    return ret(player && (lo32(f_00187354(player, k, 0, 0, sp)) & 0xFF) ? 1 : 0);
}

// Save cursor of the station's kind (out DocCursor, station).
GUEST_FN(f_00083104) {
    const u32 world = S(r1).base.base.world;
    const u32 holder = world ? ref<GameWorld>(world).saveSlot.ptr.obj : 0;
    if (!holder) {
        ref<DocCursor>(r0) = {0, -1, -1, 0};
        return ret(r0);
    }
    return f_001adba4(r0, holder, u32(S(r1).kind), 0, sp);
}

// Name of a station kind (out WString, kind).
GUEST_FN(f_00090c98) { return literal(r0, us::kKindNames[r1 < 6 ? r1 : 6], sp); }

// Label key of a stat kind (out WString, stat kind).
GUEST_FN(f_00083dd4) { return literal(r0, us::kStatLabelKeys[r1 < STAT_KINDS ? r1 : STAT_KINDS], sp); }

// Refreshes of the current page: the stat panel, the points label, the kind-dependent widgets.
GUEST_FN(f_00084090) {
    const u32 self = r0;
    with_widget(
        self, us::kStatPanel, [&](u32 w) { f_000967fc(w, u32(S(self).kind), 0, 0, sp); }, sp);
    return ret(self);
}
GUEST_FN(f_0008418c) {
    const u32 self = r0;
    with_widget(
        self, us::kPointsLabel, [&](u32 w) { f_000975bc(w, lo32(f_00083d6c(self, 0, 0, 0, sp)), 0, 0, sp); },
        sp);
    return ret(self);
}
GUEST_FN(f_000842c0) {
    const u32 self = r0;
    with_widget(
        self, us::kKindIcon, [&](u32 w) { f_00092808(w, u32(S(self).kind), 0, 0, sp); }, sp);
    with_widget(
        self, us::kStatPanel, [&](u32 w) { f_000967fc(w, u32(S(self).kind), 0, 0, sp); }, sp);
    return ret(self);
}

// Kind (station, kind): stored, then the kind-dependent widgets follow.
GUEST_FN(f_000844a4) {
    S(r0).kind = s32(r1);
    return f_000842c0(r0, 0, 0, 0, sp);
}

// Opening the upgrade page (station): page B becomes current, is refreshed, shows the marker of
// the station's kind, and the tree of the kind marks what the save records.
GUEST_FN(f_000844ac) {
    const u32 self = r0;
    UpgradeStation& s = S(self);
    s.currentPage = self + offsetof(UpgradeStation, pageB);
    f_0008418c(self, 0, 0, 0, sp);
    f_000842c0(self, 0, 0, 0, sp);
    SharedPtr root{};
    ws::copy(root, s.pageB.root.ptr);
    if (root.obj)
        for (s32 k = 0; k < STATION_KINDS; k++) {
            cu::LocalText name(us::kKindMarkers[k], sp);
            f_0031b71c(root.obj, name.addr(), k == s.kind ? 1 : 0, 0, sp);
        }
    release_list(gaddr(&root), sp);
    if (s.kind >= 0 && s.kind < STATION_KINDS)
        if (const u32 tree = s.trees[s.kind]) f_00094e6c(tree, 0, 0, 0, sp);
    return ret(self);
}
