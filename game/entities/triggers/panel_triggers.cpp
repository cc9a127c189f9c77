// The panel triggers: each owns a user-interface panel of the in-game controls and hands it to the
// play state's list of open panels when it fires. The controller panel (type 92) is a sequence
// trigger that opens its panel once when started; the plain panel trigger (types 100 and 101)
// makes its panel at build from two names of its type and opens it on a named event with its
// name, once or, when its record asks for it, every time.
#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/entities/triggers/trigger_support.h"
#include "guest_data.h"
#include "protos.h"

// Type 92: start (93) opens, 94 answers fired.
GUEST_TABLE(vt_ControllerPanel, f_001bf574, f_001bf7b4, f_00137b98, f_00177fe0, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001c2b70, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_001c2b6c, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_001c28a8, f_001c28a0,
            f_00137bcc, f_0017f9a8, f_001c2f68, f_001c2f68, f_001c28a8, f_001c28ac, f_001c28b0, f_001bf37c,
            f_001bf308);
GUEST_TABLE(vt_ControllerPanelMotionState, f_001bf56c, f_001bf7ac, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_ControllerPanelPointEvents, f_00137bcc);
GUEST_TABLE(vt_ControllerPanelIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);
// Types 100 and 101: the named event (88, 89) opens, slot 90 answers fired.
GUEST_TABLE(vt_PanelTrigger, f_001c1dcc, f_001c1fbc, f_00137b98, f_001c1c3c, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_001c200c, f_0017fcf8, f_00137b98, f_0017fc70, f_00137b98, f_00137b98,
            f_00137b98, f_00137bcc, f_0017dfdc, f_0017a8d0, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98,
            f_00137bcc, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_0017ee80, f_0017ee84, f_0017ee88, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_0017ee9c, f_0017bf90, f_00137b98, f_001791a8, f_00137b98, f_00137bcc, f_00137bcc,
            f_00137b98, f_00137b98, f_00137b98, f_00137bcc, f_00137bcc, f_00137b98, f_00137b98, f_00137b98,
            f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98, f_00137b98,
            f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137bcc, f_00137b98, f_001c1c78, f_001c28a0,
            f_00137bcc, f_0017f9a8, f_001c1e14, f_001c1e14, f_001c1c68);
GUEST_TABLE(vt_PanelTriggerMotionState, f_001c1dc4, f_001c1fb4, f_0017ee94, f_0017bf88);
GUEST_TABLE(vt_PanelTriggerPointEvents, f_00137bcc);
GUEST_TABLE(vt_PanelTriggerIntervalEvents, f_00137bcc, f_00137bcc, f_00137bcc);

static_assert(sizeof(vt_ControllerPanel) / 4 == SequenceSlot::Count);
static_assert(sizeof(vt_PanelTrigger) / 4 == PANEL_TRIGGER_SLOTS);

namespace {

constexpr u32 kClassFlags = EF_NO_UPDATE | EF_NO_BODY | EF_NO_MODEL;
constexpr u32 kControllerPanelSize = 152, kPanelSize = 52;
// The panel's shared pointer to the entity that opened it.
constexpr u32 kPanelOwner = 4;
constexpr char16_t kFirstName100[] = u"panel_a";
constexpr char16_t kSecondName100[] = u"panel_a_text";
constexpr char16_t kFirstName101[] = u"panel_b";
constexpr char16_t kSecondName101[] = u"panel_b_text";

ControllerPanelTrigger& CP(u32 e) { return ref<ControllerPanelTrigger>(e); }
PanelTrigger& PT(u32 e) { return ref<PanelTrigger>(e); }

void store_controller(u32 e) {
    ent::install_tables(e, vt_ControllerPanel, vt_ControllerPanelMotionState, vt_ControllerPanelPointEvents,
                        vt_ControllerPanelIntervalEvents);
}
void store_panel(u32 e) {
    ent::install_tables(e, vt_PanelTrigger, vt_PanelTriggerMotionState, vt_PanelTriggerPointEvents,
                        vt_PanelTriggerIntervalEvents);
}

// The panel in an owning pointer that deletes it through its slot 1 (the object 0 when it could
// not be allocated).
void own_panel(SharedSlot& member, u32 object, u32 sp) {
    const SharedPtr owned = ent::shared_owning(object, ent::object_block_table(), sp);
    ent::shared_replace(member.ptr, owned, sp);
}

// A counted copy of the panel goes to the play state's open panels (none without a play state).
void open(const SharedPtr& panel, u32 sp) {
    const u32 state = lo32(f_00179250(0, 0, 0, 0, sp));
    if (!state) return;
    SharedPtr copy{};
    shared_copy(copy, panel);
    f_000b2b44(state, gaddr(&copy), 0, 0, sp);
    shared_release(copy, sp);
}

}  // namespace

// ---- the controller panel (type 92) ----

// Fired (trigger).
GUEST_FN(f_001bf308) { return ret(CP(r0).fired); }

// Start (trigger): the panel learns the entity that opens it, then opens; the trigger is done.
GUEST_FN(f_001bf37c) {
    const u32 self = r0;
    ControllerPanelTrigger& t = CP(self);
    const u32 panel = t.panel.ptr.obj;
    if (panel && (lo32(f_00178328(self, 0, 0, 0, sp)) & 0xFF)) {
        SharedPtr mine{};
        f_00224750(gaddr(&mine), t.base.base.world, self, 0, sp);
        SharedPtr& owner = ref<SharedPtr>(panel + kPanelOwner);
        if (owner.obj != mine.obj) cu::shared_assign(owner, mine, sp);
        shared_release(mine, sp);
    }
    t.fired = 1;
    open(t.panel.ptr, sp);
    trig::finish(self, sp);
    return ret(self);
}

// Destructors: the panel, then the base.
GUEST_FN(f_001bf574) {
    store_controller(r0);
    shared_release(CP(r0).panel.ptr, sp);
    return f_001c2bb8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001bf56c) { return f_001bf574(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001bf7b4) { return ent::destroy_and_free(f_001bf574, r0, sp); }
GUEST_FN(f_001bf7ac) { return f_001bf7b4(r0 - 4, 0, 0, 0, sp); }

// Constructor (object, world, type id, word): not fired, with its panel.
GUEST_FN(f_001bf5bc) {
    const u32 self = r0;
    f_001c2bf4(self, r1, r2, r3, sp);
    store_controller(self);
    ControllerPanelTrigger& t = CP(self);
    t.fired = 0;
    t.panel = {};
    ent::shared_empty(t.panel.ptr, sp);
    trig::flags(self, kClassFlags, true, sp);
    u32 panel = ent::alloc_object(kControllerPanelSize, sp);
    if (panel) panel = lo32(f_00066720(panel, 0, 0, 0, sp));
    own_panel(t.panel, panel, sp);
    return ret(self);
}

// ---- the panel trigger (types 100 and 101) ----

// Class test (trigger, id).
GUEST_FN(f_001c1c3c) { return ret(r1 == PANEL_TRIGGER_CLASS_ID || r1 == ENTITY_CLASS_ID ? 1 : 0); }
// Fired (trigger).
GUEST_FN(f_001c1c68) { return ret(PT(r0).fired); }
// Empty operation.
GUEST_FN(f_001c1c78) { return ret(r0, r1); }

// Destructors.
GUEST_FN(f_001c1dcc) {
    store_panel(r0);
    shared_release(PT(r0).panel.ptr, sp);
    return f_00180648(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001c1dc4) { return f_001c1dcc(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_001c1fbc) { return ent::destroy_and_free(f_001c1dcc, r0, sp); }
GUEST_FN(f_001c1fb4) { return f_001c1fbc(r0 - 4, 0, 0, 0, sp); }

// Named event (trigger, sender, name): its own name opens the panel unless fired; without the
// repeat flag it fires once and is done.
GUEST_FN(f_001c1e14) {
    const u32 self = r0;
    const u32 record = trig::record(self);
    if (!trig::names(record, r2, sp)) return ret(self);
    if (lo32(vcall(self, PANEL_TRIGGER_SLOT_FIRED, 0, 0, 0, sp)) & 0xFF) return ret(self);
    open(PT(self).panel.ptr, sp);
    if (trig::rec(record).secondTime == 0) {
        PT(self).fired = 1;
        trig::finish(self, sp);
    }
    return ret(self);
}

// Constructor (object, world, type id, word).
GUEST_FN(f_001c1eec) {
    const u32 self = r0;
    f_0017d198(self, r1, r2, r3, sp);
    store_panel(self);
    PanelTrigger& t = PT(self);
    t.fired = 0;
    t.panel = {};
    ent::shared_empty(t.panel.ptr, sp);
    trig::flags(self, kClassFlags, true, sp);
    return ret(self);
}

// Build (trigger, placement object): a new panel from the two names of the type.
GUEST_FN(f_001c200c) {
    const u32 self = r0;
    f_0017f5f8(self, r1, r2, r3, sp);
    if (!trig::record(self)) trig::report_missing(self, "trigger");
    const u32 type = ref<Entity>(self).typeId;
    if (type != 100 && type != 101) return ret(self);
    cu::LocalText first(type == 100 ? kFirstName100 : kFirstName101, sp);
    cu::LocalText second(type == 100 ? kSecondName100 : kSecondName101, sp);
    u32 panel = ent::alloc_object(kPanelSize, sp);
    if (panel) panel = lo32(f_0006771c(panel, first.addr(), second.addr(), 0, sp));
    own_panel(PT(self).panel, panel, sp);
    return ret(self);
}
