// Small application-shell entries the core runtime's log shims call.
#include "guest.h"

// Any two words: 0 in the first result word, the second argument in the second.
GUEST_FN(f_0027e974) { return ret(0, r1); }
