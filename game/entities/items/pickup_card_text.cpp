// The pickup item's card text: placeholder 0 of a template filled with the item's amount, by the
// same rule as the inventory's texts.
#include "guest.h"
#include "protos.h"

// Placeholder fill (text, pointer to the value): {0} or {0:format} replaced by the value, decimal or
// hexadecimal by its format; a text without placeholder 0 is left as it is.
GUEST_FN(f_0012d798) { return f_0009bbb4(r0, r1, 0, 0, sp); }
