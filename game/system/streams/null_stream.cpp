// NullIoStream: an IoStream that is always open, holds nothing, takes every write and reads
// without touching the buffer.
#include "game/core/kernel_types.h"
#include "game/system/streams/io_stream.h"
#include "game/system/streams/stream_types.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_NullIoStream, f_0026d454, f_0026e748, f_0026d440, f_0026d458, f_0026d434, f_0026d48c,
            f_0026d494, f_0026d49c, f_0026d4a4, f_0026d4ac, f_0026d4b4, f_0026d4bc, f_0026d4c4, f_0026d4cc,
            f_0026d4d4, f_0026d4dc);

GUEST_FN(f_0026d434) { return ret(TYPE_ID_NULL_STREAM); }
GUEST_FN(f_0026d440) { return ret(u32(++ref<NullIoStream>(r0).count)); }
GUEST_FN(f_0026d454) { return ret(r0); }

GUEST_FN(f_0026d458) {
    auto& n = ref<NullIoStream>(r0);
    if (n.count > 1) return ret(u32(--n.count));
    vcall(r0, io_slot::DELETING_DESTRUCTOR, 0, 0, 0, sp);
    return ret(0);
}

GUEST_FN(f_0026d48c) { return ret(3); }
GUEST_FN(f_0026d494) { return ret(0); }
GUEST_FN(f_0026d49c) { return ret(1); }
GUEST_FN(f_0026d4a4) { return ret(0); }
GUEST_FN(f_0026d4ac) { return ret(1); }
GUEST_FN(f_0026d4b4) { return ret(0); }
GUEST_FN(f_0026d4bc) { return ret(1); }
GUEST_FN(f_0026d4c4) { return ret(0x0FFFFFFF); }
GUEST_FN(f_0026d4cc) { return ret(r2); }
GUEST_FN(f_0026d4d4) { return ret(1); }
GUEST_FN(f_0026d4dc) { return ret(1); }

// Deleting destructors of the stream layer's classes whose destructor does nothing: the null
// stream's, and the abstract IoStream base's.
GUEST_FN(f_0026e748) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0026e75c) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
