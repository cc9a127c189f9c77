// The 8-bit bounded formatter's forwarding entry: (buffer, capacity, format, argument list) ->
// the length of the whole text, as the system layer's vsnprintf answers it.
#include "guest.h"
#include "protos.h"

GUEST_FN(f_002316e4) { return f_002912d8(r0, r1, r2, r3, sp); }
