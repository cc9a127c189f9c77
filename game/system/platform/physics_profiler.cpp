// The physics library's profiler clean-up (frees the profiler's node trees at shutdown). The
// physics library this program links is built without its profiler, so there are no node trees
// to free and the clean-up has nothing to do.
#include "guest.h"
#include "protos.h"

GUEST_FN(f_0026c048) { return ret(r0); }
