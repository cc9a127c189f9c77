// Comparison of a UTF-16 string with a zero-terminated UTF-16 text.
#include "game/system/text/wstring.h"
#include "protos.h"

// Equality (string, terminated text): 1 when the lengths match and so do all the units.
GUEST_FN(f_000474b4) {
    const WString& w = ref<WString>(r0);
    u32 n = 0;
    while (ref<u16>(r1 + 2 * n)) n++;
    if (n != wstring_length(w)) return ret(0);
    for (u32 i = 0; i < n; i++)
        if (ref<u16>(w.begin + 2 * i) != ref<u16>(r1 + 2 * i)) return ret(0);
    return ret(1);
}
