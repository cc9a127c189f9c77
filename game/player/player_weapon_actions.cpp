// The player's weapon actions: the stops of the raised weapon and of the reload, the slot
// change, the reload and the two special actions.
#include "game/player/player_support.h"
#include "protos.h"

using pl::P;

// Raised-weapon stop (player, after change, x). Without a weapon in the current slot there is
// nothing to stop.
GUEST_FN(f_00196110) {
    const u32 self = r0, after_change = r1, x = r2;
    const Player& p = P(self);
    const u32 weapon = pl::current_weapon(p);
    if (!after_change) {
        if (p.state != 4 || !weapon) return ret(self);
        if (lo32(vcall(weapon, WeaponSlot::ForwardedAction, 0, x, 0, sp)) & 0xFF)
            f_001925f4(self, 0, 0, 0, sp);
        return ret(self);
    }
    if (p.previousState != 4 || !weapon) return ret(self);
    const bool interrupted = p.state == 7 || p.state == 9 || p.state == 10;
    vcall(weapon, interrupted ? WeaponSlot::InterruptAction : WeaponSlot::ForwardedAction, after_change, x, 0,
          sp);
    return ret(self);
}
