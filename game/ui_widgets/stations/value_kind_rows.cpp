// A test on document value kinds (the kinds a number read or stored can convert between), the
// inventory record's entry address, and three one-line table rows.
#include "guest.h"
#include "protos.h"

// Whether a value kind converts as a number (pointer to the kind; word passed through).
GUEST_FN(f_0009a948) {
    const s32 kind = ref<s32>(r0);
    return ret(kind <= 12 || kind == 18 || kind == 19 ? 1 : 0, r1);
}

// Address of entry i of the inventory record's 16-byte entries (record, i); the caller keeps i
// within them.
GUEST_FN(f_0009a984) { return ret(ref<u32>(r0 + 4) + 16 * r1, r1); }

// Nothing to do; always true; the deleting destructor of a class with nothing to destroy.
GUEST_FN(f_0009a980) { return ret(r0, r1); }
GUEST_FN(f_0009a990) { return ret(1, r1); }
GUEST_FN(f_0009a998) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
