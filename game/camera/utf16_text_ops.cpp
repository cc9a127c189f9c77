// Small operations on NUL-terminated UTF-16 text and WString that game code of several
// subsystems calls directly: assign a text, the length of a text, append one unit.
#include "game/system/text/wstring.h"
#include "protos.h"

namespace {
u32 text_units(u32 text) {
    u32 n = 0;
    while (ref<u16>(text + 2 * n)) n++;
    return n;
}
}  // namespace

// assign (string, text): the units before the terminator, in place
GUEST_FN(f_000caec4) {
    f_000470b0(r0, r1, r1 + 2 * text_units(r1), 0, sp);
    return ret(r0);
}

// length (text) -> units before the terminator
GUEST_FN(f_000d6214) { return ret(text_units(r0)); }

// append (string, unit): one unit appended and the text re-terminated; a full buffer grows by the
// WString's own step through its ContainerAllocator (a WString carries no allocator reference,
// so the file layer's inline-string append cannot serve it)
GUEST_FN(f_0004bb28) {
    const u16 unit[1] = {u16(r1)};
    f_00046f84(r0, gaddr(unit), gaddr(unit + 1), 0, sp);
    return ret(r0);
}
