// The bounded formatters' forwarding entries: (buffer, capacity, format, argument list) -> the
// length of the whole text; one for UTF-16 units, one for bytes.
#include "guest.h"
#include "protos.h"

GUEST_FN(f_002316e4) { return f_002912d8(r0, r1, r2, r3, sp); }
GUEST_FN(f_002316e0) { return f_00291c00(r0, r1, r2, r3, sp); }
