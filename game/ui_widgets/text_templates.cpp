// Texts of the widgets and screens: a two-unit substring, numbers filled into the placeholders
// {N} and {N:format} of localised templates, and the search for a run of code units.
#include "game/core/log_types.h"
#include "game/system/text/wstring.h"
#include "protos.h"

namespace {

// How the widget templates write numbers; the grouping only applies to the `n` format.
const NumberFormat kWidgetNumbers = {u'.', u',', 3, u':', u':'};

u32 length(const WString& w) { return (w.end - w.begin) / 2; }

// Constructs `out` from the code units [from, to) of `src`, with src's allocator words.
void construct_range(u32 out, const WString& src, u32 from, u32 to, u32 sp) {
    ref<WString>(out).alloc[0] = src.alloc[0];
    ref<WString>(out).alloc[1] = src.alloc[1];
    f_0003dbb0(out, src.begin + 2 * from, src.begin + 2 * to, 0, sp);
}

}  // namespace

// Two code units (result, source, position): fewer at the end; a position past the end gives
// the empty text.
GUEST_FN(f_000dbc84) {
    const WString& src = ref<WString>(r1);
    const u32 len = length(src);
    const u32 from = r2 < len ? r2 : len;
    const u32 to = len - from < 2 ? len : from + 2;
    construct_range(r0, src, from, to, sp);
    return ret(r0);
}

// Fills placeholder N (text, N, address of the value): the first {N} or {N:format} is replaced by
// the value written by its format; a text without it is left alone.
GUEST_FN(f_000dbcdc) {
    Placeholder p{};
    f_00348a4c(gaddr(&p), r0, r1, 0, sp);
    if (p.position >= 0) {
        WString number{};
        f_00349180(gaddr(&number), gaddr(&kWidgetNumbers), r2, gaddr(&p.format), sp);
        f_000d9a08(r0, u32(p.position), u32(p.length), gaddr(&number), sp);
        f_00048dc4(gaddr(&number), 0, 0, 0, sp);
    }
    f_00048dc4(gaddr(&p.format), 0, 0, 0, sp);
    return ret(r0);
}

// Three values (result, template, &a, &b; stack: &c): a copy of the template with {0}, {1} and {2}
// filled in that order, each fill seeing the text the previous one left.
GUEST_FN(f_000dee48) {
    const WString& t = ref<WString>(r1);
    construct_range(r0, t, 0, length(t), sp);
    f_000dbcdc(r0, 0, r2, 0, sp);
    f_000dbcdc(r0, 1, r3, 0, sp);
    f_000dbcdc(r0, 2, stack_arg(sp, 0), 0, sp);
    return ret(r0);
}

// Position of the first run of n code units (text, units, n), or -1; an empty run is found at 0.
GUEST_FN(f_000dbd54) {
    const WString& w = ref<WString>(r0);
    if (r2 > length(w)) return ret(u32(-1));
    if (r2 == 0) return ret(0);
    const u32 at = lo32(f_00042e54(w.begin, w.end, r1, r1 + 2 * r2, sp));
    return ret(at == w.end ? u32(-1) : (at - w.begin) / 2);
}
