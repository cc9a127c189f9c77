// The stream reader adapter: a two-word object holding a Stream and forwarding the stream
// operations to it, the one-byte read, and the unit's trivial entries.
#include "game/core/log_types.h"
#include "guest_data.h"
#include "protos.h"

// A reader has the Stream operations: 2 pass-through, 3 read, 4 tell, 5 seek.
GUEST_TABLE(vt_StreamReader, f_00324864, f_00324948, f_00324868, f_00324884, f_003248a0, f_003248bc);

namespace {
u32 stream_of(u32 adapter) { return ref<StreamReader>(adapter).stream; }
}  // namespace

GUEST_FN(f_00324868) { return vcall(stream_of(r0), 2, r1, r2, 0, sp); }
GUEST_FN(f_00324884) { return vcall(stream_of(r0), 3, r1, r2, 0, sp); }
GUEST_FN(f_003248a0) { return vcall(stream_of(r0), 4, r1, r2, 0, sp); }
GUEST_FN(f_003248bc) { return vcall(stream_of(r0), 5, r1, r2, 0, sp); }

// Read one byte (stream or reader, destination): 1 only when exactly one byte was read.
GUEST_FN(f_003248e4) { return ret(lo32(vcall(r0, 3, r1, 1, 0, sp)) == 1 ? 1 : 0); }

GUEST_FN(f_003248dc) { return ret(ref<u32>(r0)); }
GUEST_FN(f_00324908) { return ret(ref<u32>(r0)); }

// Release member: the object in the fifth word is released and the word cleared.
GUEST_FN(f_00324918) {
    u32 held = ref<u32>(r0 + 16);
    if (held) vcall(held, 1, 0, 0, 0, sp);
    ref<u32>(r0 + 16) = 0;
    return ret(r0);
}

// Deleting destructors through the global delete.
GUEST_FN(f_00324948) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0032495c) { return f_00324948(r0, 0, 0, 0, sp); }
GUEST_FN(f_00324970) { return f_00324948(r0, 0, 0, 0, sp); }
GUEST_FN(f_00324984) { return f_00324948(r0, 0, 0, 0, sp); }

GUEST_FN(f_00324864) { return ret(r0, r1); }
GUEST_FN(f_003248d8) { return ret(r0, r1); }
GUEST_FN(f_00324910) { return ret(r0, r1); }
GUEST_FN(f_00324914) { return ret(r0, r1); }
