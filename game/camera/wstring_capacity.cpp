// Set capacity of the UTF-16 string, the one WString operation kept with the camera utilities.
// Buffers come from the string's ContainerAllocator; a failed allocation leaves the string as it
// was.
#include <cstring>

#include "game/system/text/wstring.h"
#include "protos.h"

// Set capacity (string, n; -1 means the current length). A shorter n cuts the text; a capacity
// other than the current one moves the text into exactly n + 1 units, or, for n = 0, onto the
// shared empty buffer. The old buffer is released when it was the string's own.
GUEST_FN(f_0004b9ec) {
    WString& w = ref<WString>(r0);
    const u32 length = wstring_length(w);
    const u32 n = r1 == 0xFFFFFFFFu ? length : r1;
    if (n < length) {
        w.end = w.begin + 2 * n;
        ref<u16>(w.end) = 0;
    }
    if (n == wstring_capacity(w)) return ret(r0);
    const u32 alloc = r0 + offsetof(WString, alloc);
    const u32 kept = wstring_length(w);
    if (n == 0) {
        if (wstring_owns(w)) f_00348290(alloc, w.begin, (w.cap_end - w.begin) & ~1u, 0, sp);
        w.begin = w.end = wstring_empty_addr();
        w.cap_end = w.begin + 2;
        return ret(r0);
    }
    const u32 bytes = 2 * (n + 1);
    const u32 buffer = lo32(f_00348298(alloc, bytes, 0, 0, sp));
    if (!buffer) return ret(r0);
    if (kept) std::memcpy(ptr<void>(buffer), ptr<void>(w.begin), 2 * kept);
    ref<u16>(buffer + 2 * kept) = 0;
    if (wstring_owns(w)) f_00348290(alloc, w.begin, (w.cap_end - w.begin) & ~1u, 0, sp);
    w.begin = buffer;
    w.end = buffer + 2 * kept;
    w.cap_end = buffer + bytes;
    return ret(r0);
}
