// The join of two UTF-16 path parts with exactly one '/' between them.
#include "game/system/text/wstring.h"
#include "protos.h"

namespace {
constexpr u16 SEPARATOR = u'/';

u32 length(const WString& s) { return (s.end - s.begin) / 2; }
bool ends_with_separator(const WString& s) { return length(s) && ref<u16>(s.end - 2) == SEPARATOR; }
bool starts_with_separator(const WString& s) { return length(s) && ref<u16>(s.begin) == SEPARATOR; }
}  // namespace

// Join (result, first, second): a copy of the first part (its allocator words too), then the
// second part with exactly one '/' between them.
GUEST_FN(f_00353500) {
    const WString& first = ref<WString>(r1);
    const WString& second = ref<WString>(r2);
    WString& out = ref<WString>(r0);
    out.alloc[0] = first.alloc[0];
    out.alloc[1] = first.alloc[1];
    f_0003dbb0(r0, first.begin, first.end, 0, sp);
    const bool e = ends_with_separator(first), s = starts_with_separator(second);
    if (!e && !s) {
        const u16 separator[1] = {SEPARATOR};
        f_00046f84(r0, gaddr(separator), gaddr(separator + 1), 0, sp);
    } else if (e && s) {
        ref<WString>(r0).end -= 2;  // the first part's trailing '/' gives way to the second's
        ref<u16>(ref<WString>(r0).end) = 0;
    }
    f_00046f84(r0, second.begin, second.end, 0, sp);
    return ret(r0);
}
