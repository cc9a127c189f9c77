// The process-wide event reporter through which the game reports numbered events (purchases,
// visits of the request tab, item events, menu settings). Reports stay on this machine: every
// report is accepted and dropped; only the on/off switch is kept, so that the menu's toggle
// shows what was chosen.
#include "guest.h"
#include "host.h"
#include "protos.h"

namespace {

constexpr u32 kSlots = 18;
constexpr u32 kSwitch = 7, kIsOn = 8;

// Reporting is on until switched off.
u8 g_reporting_on = 1;

uint64_t accepted(u32 self, u32, u32, u32, u32) { return ret(self); }
uint64_t switch_reporting(u32 self, u32 on, u32, u32, u32) {
    g_reporting_on = (on & 0xFF) ? 1 : 0;
    return ret(self);
}
uint64_t reporting_on(u32, u32, u32, u32, u32) { return ret(g_reporting_on); }

u32 reporter_table() {
    static u32 table[kSlots];
    for (u32 i = 0; i < kSlots; i++) keep_stub(table[i], "event_reporter_accept", accepted);
    keep_stub(table[kSwitch], "event_reporter_switch", switch_reporting);
    keep_stub(table[kIsOn], "event_reporter_is_on", reporting_on);
    return gaddr(table);
}

}  // namespace

// The reporter (any arguments) -> its address; made on first use.
GUEST_FN(f_000a0d5c) {
    static u32 reporter = 0;
    const u32 table = reporter_table();  // its operations follow a library loaded anew
    if (!reporter) reporter = table;
    return ret(gaddr(&reporter));
}
