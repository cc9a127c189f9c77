// The scope token that operations construct on entry and destroy on exit (it carries nothing but
// its class), and the initialiser of a six-word static record of the world.
#include "game/world/scope_token.h"

#include "game/core/limits_record.h"
#include "guest.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_ScopeToken, f_001a3588, f_001a358c);

s32 g_extent_record[6];

// Construct (token word, name): the name is not read.
GUEST_FN(f_001a3570) {
    ref<u32>(r0) = gaddr(vt_ScopeToken);
    return ret(r0);
}

// Destroy: nothing to release.
GUEST_FN(f_001a3588) { return ret(r0); }

// Deleting destructor.
GUEST_FN(f_001a358c) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Initialiser of the static record.
GUEST_FN(f_0021b664) {
    write_default_limits(g_extent_record);
    return ret(r0);
}
GUEST_INIT(f_0021b664);
