// The gameplay code's integer draw in a half-open range, on the shared random record, and the
// record's static initialiser, which seeds the generator from the processor clock at load.
#include "game/world/random_draws.h"

#include "guest_data.h"
#include "protos.h"

u32 g_random_record[7];

// Static initialiser: the unit's six-word record, then the generator seeded from the clock.
GUEST_FN(f_002309b4) {
    const u32 words[6] = {0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
    for (u32 k = 0; k < 6; k++) g_random_record[k] = words[k];
    f_0028fcac(random_state_address(), 0xFFFFFFFFu, 0, 0, sp);
    return ret(r0);
}
GUEST_INIT(f_002309b4);

// (a, b): an integer in [a, b) for b > a, a for b = a; b - a counts as unsigned.
GUEST_FN(f_00230b70) {
    const u32 n = r1 - r0;
    return ret(r0 + lo32(f_0028fc70(random_state_address(), n, 0, 0, sp)));
}
