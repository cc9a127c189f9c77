// The store station's visit: its states with their entry actions, the player's use, the ends of
// its clips, the per-frame update with the polling of the request record, and the routing of
// input events to the screen's notifications, its dialog or its page.
#include "game/camera/utility_support.h"
#include "game/core/log_types.h"
#include "game/entities/entity_support.h"
#include "game/net/request_record.h"
#include "game/screens/widget_classes.h"
#include "game/ui_widgets/stations/store_station_data.h"
#include "game/ui_widgets/stations/store_station_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

namespace ss = store_station;

// The screen's marker object: one table word, made once on first use.
GUEST_TABLE(vt_StoreScreenMarker, f_000a53e4);

namespace {

constexpr s32 kStates = 10;
constexpr s32 kDelay = 300;
constexpr u32 kStationCameraMode = 12;
constexpr s32 kNamedEvent = 1009;
constexpr s32 kRequestTab = 2;
constexpr u32 PANEL_TAB_BAR = 180, TAB_BAR_SHOWN = 124;
constexpr s32 kWaitingNotice = 3;

StoreStation& S(u32 s) { return ref<StoreStation>(s); }
u32 controller_of(u32 s) { return s + offsetof(StoreStation, controller); }
u32 player_of(u32 s, u32 sp) { return lo32(f_00177ff8(s, 0, 0, 0, sp)); }

void effect(u32 s, const ss::StateEffect& e, u32 sp) {
    cu::LocalText name(e.sound, sp);
    f_0017e1e8(s, name.addr(), 0, 1, sp);
    vcall(s, EntitySlot::PlayClip, gaddr(e.clip), 0, 0, sp);
}

void make_marker() {
    static u32 marker = gaddr(vt_StoreScreenMarker);
    (void)marker;
}

bool showing_requests(const StoreStation& s) {
    if (!s.panel) return false;
    const u32 bar = ref<u32>(s.panel + PANEL_TAB_BAR);
    return bar && ref<s32>(bar + TAB_BAR_SHOWN) == kRequestTab;
}

void show_message(u32 s, const WString& text, u32 sp) {
    f_001d507c(controller_of(s), gaddr(&text), 0, 0, sp);
    f_001d3a90(controller_of(s), s + offsetof(StoreStation, screenObject), 0, 0, sp);
}

// The delivery text: the template's placeholder {0} replaced by the entry's name.
WString delivered_text(const WString& name, u32 sp) {
    WString text = screens::localised(ss::kDeliveredKey, sp);
    Placeholder p{};
    f_00348a4c(gaddr(&p), gaddr(&text), 0, 0, sp);
    if (p.position >= 0) {
        const u32 len = (text.end - text.begin) / 2;
        const u32 at = u32(p.position) < len ? u32(p.position) : len;
        const u32 count = u32(p.length) < len - at ? u32(p.length) : len - at;
        f_0004834c(gaddr(&text), text.begin + 2 * at, text.begin + 2 * (at + count), name.begin,
                   StackArgs(sp, {name.end}).sp);
    }
    f_00048dc4(gaddr(&p.format), 0, 0, 0, sp);
    return text;
}

// The open screen's polling of the request record while the request tab shows.
void poll_requests(u32 self, u32 sp) {
    StoreStation& s = S(self);
    const u32 record = lo32(f_00048e00(0, 0, 0, 0, sp));
    if (!showing_requests(s) || (lo32(f_00048cac(record, 0, 0, 0, sp)) & 0xFF)) return;
    if (s.controller.kind == kWaitingNotice) f_001d3d50(controller_of(self), 0, 0, 0, sp);
    if (lo32(f_00048c7c(record, 0, 0, 0, sp)) & 0xFF) {
        WString text{};
        f_000491c4(gaddr(&text), lo32(f_00048c90(record, 0, 0, 0, sp)), 0, 0, sp);
        show_message(self, text, sp);
        screens::free_wstring(text, sp);
        f_00048f58(record, 0, 0, 0, sp);
        return;
    }
    if (!(lo32(f_00048c98(record, 0, 0, 0, sp)) & 0xFF)) return;
    if (lo32(f_00048cc0(record, 0, 0, 0, sp))) {
        WString name{};
        call_ind(ref<u32>(ref<u32>(s.requests) + 4 * STORE_SOURCE_SLOT_RESULT_TEXT), gaddr(&name), s.requests,
                 u32(s.selectedRow), 0, sp);
        WString text = delivered_text(name, sp);
        show_message(self, text, sp);
        screens::free_wstring(text, sp);
        screens::free_wstring(name, sp);
        s.inventoryChanged = 1;
        f_000a1648(self, 0, 0, 0, sp);
        if (const u32 player = player_of(self, sp)) f_00193c80(player, 0, 0, 0, sp);
    } else if (ref<RequestRecord>(record).listChanged) {
        f_000a1648(self, 0, 0, 0, sp);
        f_000a36f0(self, 2, 1, 0, sp);
        ref<RequestRecord>(record).listChanged = 0;
    }
    f_00048eec(record, 0, 0, 0, sp);
}

}  // namespace

// Sets the state (station, state): the time restarts and the state's entry action runs.
GUEST_FN(f_000a3c5c) {
    const u32 self = r0;
    const s32 st = s32(r1);
    StoreStation& s = S(self);
    s.timer = 0;
    s.state = st;
    if (st < 0 || st > kStates) return ret(self);
    const u32 player = player_of(self, sp);
    switch (st) {
        case 1: {
            effect(self, ss::kOpening, sp);
            if (player) f_00193274(player, self, 0, 0, sp);
            if (const u32 ingame = lo32(f_0017c790(0, 0, 0, 0, sp))) f_000763dc(ingame, self, 0, 0, sp);
            const u32 world = ref<Entity>(self).world;
            if (const u32 camera = world ? ref<GameWorld>(world).gameCamera.ptr.obj : 0)
                f_0003ffc8(camera, kStationCameraMode, 0, 0, sp);
            s.inventoryChanged = 0;
            break;
        }
        case 3:
            make_marker();
            f_000a2ae4(self, 0, 0, 0, sp);
            f_000a36f0(self, 0, 1, 0, sp);
            break;
        case 6:
            effect(self, ss::kClosing, sp);
            if (player) f_0019326c(player, 0, 0, 0, sp);
            if (const u32 ingame = lo32(f_0017c790(0, 0, 0, 0, sp))) f_0007426c(ingame, self, 0, 0, sp);
            if (s.inventoryChanged)
                if (const u32 game = lo32(f_00179250(0, 0, 0, 0, sp))) f_000b36d0(game, 0, 0, 0, sp);
            break;
        case 7:
            effect(self, ss::kSpecialStart, sp);
            if (player) f_00193264(player, 0, 0, 0, sp);
            break;
        case 9:
            effect(self, ss::kSpecialMiddle, sp);
            break;
        case 10:
            effect(self, ss::kSpecialEnd, sp);
            if (player) f_0019325c(player, 0, 0, 0, sp);
            break;
        default:
            break;
    }
    return ret(self);
}

// Use by the player (station) -> accepted: only while idle.
GUEST_FN(f_000a427c) {
    const u32 self = r0;
    if (S(self).state != 0) return ret(0);
    cu::LocalText name(ss::kSoundUse, sp);
    f_0017e1e8(self, name.addr(), 0, 1, sp);
    f_000a3c5c(self, 1, 0, 0, sp);
    return ret(1);
}

// A clip finished (station): the animated states move on.
GUEST_FN(f_000a4380) {
    const u32 self = r0;
    s32 next = -1;
    switch (S(self).state) {
        case 1:
            next = 2;
            break;
        case 6:
            next = 0;
            break;
        case 7:
        case 8:
            next = 9;
            break;
        case 9:
            next = 10;
            break;
        case 10:
            next = 2;
            break;
        default:
            break;
    }
    if (next >= 0) f_000a3c5c(self, u32(next), 0, 0, sp);
    return ret(self);
}

// Per-frame update (station, milliseconds).
GUEST_FN(f_000a4af0) {
    const u32 self = r0, dt = r1;
    StoreStation& s = S(self);
    f_001261e8(self, dt, 0, 0, sp);
    vcall(self, EntitySlot::StationOperation, dt, 0, 0, sp);
    s.timer += s32(dt);
    if (lo32(f_00048cac(lo32(f_00048e00(0, 0, 0, 0, sp)), 0, 0, 0, sp)) & 0xFF) make_marker();
    f_001d3e28(controller_of(self), dt, 0, 0, sp);
    switch (s.state) {
        case 2: {
            const u32 player = player_of(self, sp);
            if (player && (lo32(f_00187514(player, 0, 0, 0, sp)) & 0xFF))  // arrived at the station
                f_000a3c5c(self, 3, 0, 0, sp);
            break;
        }
        case 3:
            if (s.timer > kDelay) f_000a3c5c(self, 4, 0, 0, sp);
            break;
        case 5:
            if (s.timer > kDelay) f_000a3c5c(self, 6, 0, 0, sp);
            break;
        case 4:
            poll_requests(self, sp);
            break;
        default:
            break;
    }
    return ret(self);
}

// Event entry (station, event, code) -> consumed: only the open screen takes events.
GUEST_FN(f_000a113c) {
    const u32 self = r0, event = r1, code = r2;
    f_00125a78(self, event, code, 0, sp);
    const StoreStation& s = S(self);
    if (s.state != 4) return ret(0);
    if (s32(code) == kNamedEvent && (lo32(f_000a43e0(self, event, code, code, sp)) & 0xFF)) return ret(1);
    // Both receivers are screens (the dialog's controller is one too): their touch handling takes
    // the event, whatever the controller's own table holds in that place.
    const u32 receiver = s.controller.kind != 0 ? controller_of(self) : self + offsetof(StoreStation, page);
    return ret(lo32(f_001ed17c(receiver, event, code, 0, sp)) & 0xFF);
}
