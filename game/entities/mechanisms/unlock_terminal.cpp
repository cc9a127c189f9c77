// The unlock terminal (type 22): a hotspot that opens its own dialog when tapped. With at least
// one item of the counted kind 14 the dialog offers to spend one; confirming spends it, fires the
// terminal's links, turns its markers off, shows the spent look and saves the spent state, so
// that a reloaded level shows the terminal spent and inert.
#include "game/entities/entity_support.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/player/player_layout.h"
#include "game/ui_controllers/screen_layout.h"
#include "guest_data.h"
#include "protos.h"

using ent::E;

// Slot 2 takes the dialog's events, 24 builds, 25 loads the spent state, 33 updates the dialog,
// 37 draws it, 93 is the tap reaction.
GUEST_TABLE(vt_UnlockTerminal, f_001316c0, f_00131754, f_00131fa8, f_00131640, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137bd0, f_00137b98, f_00137b98,
            f_00137b98, f_00048c18, f_0013198c, f_001319e8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_00131698, f_00137bcc, f_00126bf4, f_00125b28, f_0013167c,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_00137bcc, f_00137b98,
            f_00137bcc, f_0017f9a8, f_00137bcc, f_00137bcc, f_00126200, f_00127b94, f_00125dc4, f_00131b94,
            f_00178008);
GUEST_TABLE(vt_UnlockTerminalMotionState, f_001316b8, f_0013174c, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_UnlockTerminalPointEvents, f_00137bcc);
GUEST_TABLE(vt_UnlockTerminalIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

static_assert(sizeof(vt_UnlockTerminal) / 4 == HOTSPOT_PRIMARY_SLOTS);

namespace {

constexpr u32 kClassId = 882019;
constexpr u32 kDialog = 484;
constexpr u32 kTuningRange = 3372;
// The in-game controller's draw context.
constexpr u32 kControllerDrawContext = 456;
// The counted kind the terminal spends: the inventory's count of it.
constexpr u32 kInventoryCount = 20;
// A named UI event: kind, and its name.
constexpr s32 kNamedEventKind = 1009;
constexpr u32 kEventKind = 4;
constexpr u32 kEventName = 8;
constexpr s32 kOfferKind = 2;
// Literals shared with the stand-in assets.
constexpr char16_t kSpentKey[] = u"spent";
constexpr char16_t kSpentNode[] = u"terminal_spent";
constexpr char16_t kIdleNode[] = u"terminal_idle";
constexpr char16_t kOpenSound[] = u"terminal_open";
constexpr char16_t kSpendSound[] = u"terminal_spend";
constexpr char16_t kOfferText[] = u"terminal_offer";
constexpr char16_t kRefusalText[] = u"terminal_none";
constexpr char16_t kConfirmEvent[] = u"terminal_confirm";
constexpr char16_t kCloseEvent[] = u"terminal_close";
constexpr char16_t kCancelEvent[] = u"terminal_cancel";
constexpr char16_t kOutputLink[] = u"on_unlock";

static_assert(sizeof(ScreenController) == 164 && kDialog + sizeof(ScreenController) == 648);

u32 dialog(u32 self) { return self + kDialog; }
ScreenController& D(u32 self) { return ref<ScreenController>(dialog(self)); }

void store_vtables(u32 e) {
    ent::install_tables(e, vt_UnlockTerminal, vt_UnlockTerminalMotionState, vt_UnlockTerminalPointEvents,
                        vt_UnlockTerminalIntervalEvents);
}

void sound(u32 self, const char16_t* name, u32 caption, u32 sp) {
    cu::LocalText t(name, sp);
    f_0017e1e8(self, t.addr(), caption, 1, sp);
}

// The count of kind 14 that the player's inventory keeps, or 0 without player or inventory.
u32 count_cell(u32 self) {
    const u32 world = E(self).world;
    const u32 player = world ? ref<GameWorld>(world).target.ptr.obj : 0;
    const u32 inventory = player ? ref<Player>(player).inventory.ptr.obj : 0;
    return inventory ? inventory + kInventoryCount : 0;
}
s32 owned(u32 self) {
    const u32 cell = count_cell(self);
    return cell ? ref<s32>(cell) : 0;
}

u32 find_node(u32 root, const char16_t* name, u32 sp) {
    if (!root) return 0;
    cu::LocalText t(name, sp);
    return lo32(f_00058e54(t.addr(), root, 0, 0, sp));
}

void close_dialog(u32 self, u32 sp) {
    if (const u32 controller = lo32(f_0017c790(0, 0, 0, 0, sp))) f_0007426c(controller, self, 0, 0, sp);
    f_001d3d50(dialog(self), 0, 0, 0, sp);
}

bool named(u32 name, const char16_t* text, u32 sp) {
    return lo32(f_000474b4(name, gaddr(text), 0, 0, sp)) & 0xFF;
}

}  // namespace

// Constructor (object, world, type id, 0) -> object.
GUEST_FN(f_00131708) {
    f_00126384(r0, r1, r2, r3, sp);
    store_vtables(r0);
    f_001d3f74(dialog(r0), 0, 0, 0, sp);
    return ret(r0);
}

// Destructors with their adjusting entries.
GUEST_FN(f_001316c0) {
    store_vtables(r0);
    f_001d3a58(dialog(r0), 0, 0, 0, sp);
    return f_001270c4(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001316b8) { return f_001316c0(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00131754) { return ent::destroy_and_free(f_001316c0, r0, sp); }
GUEST_FN(f_0013174c) { return f_00131754(r0 - 4, 0, 0, 0, sp); }

// Class test (object, class id).
GUEST_FN(f_00131640) {
    return ret(r1 == kClassId || r1 == HOTSPOT_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0);
}

// Draws the dialog (terminal, a, b, c) with the 2D renderer.
GUEST_FN(f_0013167c) {
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp));
    return f_001edcb0(dialog(r0), renderer, r2, r3, sp);
}

// Per-frame update (terminal, elapsed ms): the hotspot's, then the dialog's.
GUEST_FN(f_00131698) {
    f_001261e8(r0, r1, r2, r3, sp);
    f_001d3e28(dialog(r0), r1, 0, 0, sp);
    return ret(r0);
}

// Show look (terminal, spent): the spent or the idle node drawn.
GUEST_FN(f_001317a4) {
    const u32 self = r0;
    const bool spent = (r1 & 0xFF) != 0;
    const u32 placement = E(self).placement.ptr.obj;
    const u32 root = placement ? ref<u32>(placement + PLACEMENT_MODEL) : 0;
    if (const u32 n = find_node(root, kSpentNode, sp)) f_003674c0(n, spent ? 1 : 0, 0, 0, sp);
    if (const u32 n = find_node(root, kIdleNode, sp)) f_003674c0(n, spent ? 0 : 1, 0, 0, sp);
    return ret(self);
}

// Build (terminal, placement object).
GUEST_FN(f_0013198c) {
    const u32 self = r0;
    f_00126348(self, r1, r2, r3, sp);
    f_00178014(self, EF_UPDATE_NEAR_ONLY, 1, 0, sp);
    ref<HotspotEntity>(self).range = ent::tuning(kTuningRange, sp);
    const u32 placement = E(self).placement.ptr.obj;
    f_001269fc(self, 0, 0, 0, sp);
    f_001278a4(self, placement ? ref<u32>(placement + PLACEMENT_MODEL) : 0, 0, 0, sp);
    f_001317a4(self, 0, 0, 0, sp);
    return ret(self);
}

// Load (terminal): a spent terminal stays spent.
GUEST_FN(f_001319e8) {
    const u32 self = r0;
    if (!ent::saved_flag(self, kSpentKey, false, sp)) return ret(self);
    ref<HotspotEntity>(self).markersEnabled = 0;
    f_001317a4(self, 1, 0, 0, sp);
    return ret(self);
}

// Tap reaction (terminal): the dialog opens on the offer or the refusal page.
GUEST_FN(f_00131b94) {
    const u32 self = r0;
    sound(self, kOpenSound, 1, sp);
    const u32 controller = lo32(f_0017c790(0, 0, 0, 0, sp));
    if (controller) {
        const float w = asf(lo32(f_0006a264(controller, 0, 0, 0, sp)));
        const float h = asf(lo32(f_0006a228(controller, 0, 0, 0, sp)));
        f_001ed328(dialog(self), u32(arm_f2iz(w)), u32(arm_f2iz(h)), 1, sp);
        SharedPtr& mine = D(self).screen.slotA.ptr;
        const SharedPtr& theirs = ref<SharedPtr>(controller + kControllerDrawContext);
        if (mine.obj != theirs.obj || mine.ctrl != theirs.ctrl) {
            SharedPtr old = mine;
            shared_copy(mine, theirs);
            shared_release(old, sp);
        }
    }
    D(self).owner = self;
    if (controller) f_000741c0(controller, 0, 0, 0, sp);
    const bool offer = owned(self) > 0;
    cu::LocalText key(offer ? kOfferText : kRefusalText, sp);
    WString text{};
    f_00359ebc(gaddr(&text), lo32(f_0035a2ec(0, 0, 0, 0, sp)), key.addr(), 0, sp);
    if (offer)
        f_001d4f8c(dialog(self), gaddr(&text), 0, 0, sp);
    else
        f_001d507c(dialog(self), gaddr(&text), 0, 0, sp);
    cu::wstr_free(text, sp);
    return ret(self);
}

// Event (terminal, event) -> handled: the dialog's confirm spends one item; its close names close
// it; other events go to the open dialog.
GUEST_FN(f_00131fa8) {
    const u32 self = r0, event = r1;
    if (lo32(f_00125a78(self, event, r2, r3, sp)) & 0xFF) return ret(1);
    if (ref<s32>(event + kEventKind) == kNamedEventKind) {
        const u32 name = event + kEventName;
        if (D(self).kind == kOfferKind && named(name, kConfirmEvent, sp)) {
            close_dialog(self, sp);
            // The count may have changed since the offer was made: nothing is spent without an
            // item to spend.
            const u32 cell = count_cell(self);
            if (!cell || ref<s32>(cell) <= 0) return ret(1);
            sound(self, kSpendSound, 0, sp);
            ref<s32>(cell) -= 1;
            cu::LocalText link(kOutputLink, sp);
            SharedPtr none{};
            ent::shared_empty(none, sp);
            f_0017d5f0(self, link.addr(), gaddr(&none), 0, sp);
            shared_release(none, sp);
            f_0017863c(self, 0, 0, 0, sp);
            ref<HotspotEntity>(self).markersEnabled = 0;
            ent::save_flag(self, kSpentKey, true, sp);
            f_001317a4(self, 1, 0, 0, sp);
            return ret(1);
        }
        if (named(name, kCloseEvent, sp) || named(name, kCancelEvent, sp)) {
            close_dialog(self, sp);
            return ret(1);
        }
    }
    if (D(self).kind == 0) return ret(0);
    return ret(lo32(f_001ed17c(dialog(self), event, 0, 0, sp)) & 0xFF);
}
