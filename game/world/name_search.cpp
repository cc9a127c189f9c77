// Searches of a name for a fixed literal, as the world's scene set-up and spawning test node and
// appearance names.
#include "game/system/text/wstring.h"
#include "guest.h"
#include "protos.h"

// (string, literal units, literal length) -> the first position of the literal, or -1. An empty
// literal is found at 0.
GUEST_FN(f_0021cc2c) {
    const WString& s = ref<WString>(r0);
    const char16_t* text = ptr<char16_t>(s.begin);
    const char16_t* lit = ptr<char16_t>(r1);
    const u32 n = (s.end - s.begin) / 2, m = r2;
    if (m > n) return ret(u32(-1));
    for (u32 i = 0; i + m <= n; i++) {
        u32 k = 0;
        while (k < m && text[i + k] == lit[k]) k++;
        if (k == m) return ret(i);
    }
    return ret(u32(-1));
}

// (string, literal units, literal length) -> the last position of the literal, or -1. An empty
// literal is found at the string's end.
GUEST_FN(f_0021cb30) {
    const WString& s = ref<WString>(r0);
    const char16_t* text = ptr<char16_t>(s.begin);
    const char16_t* lit = ptr<char16_t>(r1);
    const u32 n = (s.end - s.begin) / 2, m = r2;
    if (m > n) return ret(u32(-1));
    for (u32 i = n - m + 1; i-- > 0;) {
        u32 k = 0;
        while (k < m && text[i + k] == lit[k]) k++;
        if (k == m) return ret(i);
    }
    return ret(u32(-1));
}
