// Text templates: the placeholder finder for localised UTF-16 templates ({N} or {N:spec}) and
// the process-wide text provider pointer.
#include "game/core/log_types.h"
#include "protos.h"

namespace {
u32 g_text_provider;

u32 unit_at(const WString& w, u32 i) { return ref<u16>(w.begin + 2 * i); }
}  // namespace

// Find placeholder (result Placeholder, template, argument number N).
GUEST_FN(f_00348a4c) {
    Placeholder& r = ref<Placeholder>(r0);
    const u32 spec = r0 + offsetof(Placeholder, format);
    const WString& text = ref<WString>(r1);
    const u32 argument = '0' + r2;
    r.position = -1;
    r.length = 0;
    f_00348210(spec + offsetof(WString, alloc), 0, 0, 0, sp);
    f_0003dbb0(spec, 0, 0, 0, sp);
    for (u32 from = 0;;) {
        s32 open = s32(lo32(f_001a9d40(r1, '{', from, 0, sp)));
        if (open < 0) break;
        s32 close = s32(lo32(f_001a9d40(r1, '}', u32(open) + 1, 0, sp)));
        if (close < 0) break;
        r.position = open;
        r.length = close - open + 1;
        from = u32(open) + 1;
        if (r.length == 2 || unit_at(text, u32(open) + 1) != argument) continue;
        u32 after = unit_at(text, u32(open) + 2);
        if (after == '}') return ret(r0);
        if (after == ':') {
            f_000470b0(spec, text.begin + 2 * (u32(open) + 3), text.begin + 2 * u32(close), 0, sp);
            return ret(r0);
        }
    }
    r.position = -1;
    return ret(r0);
}

// The text provider pointer: set and get.
GUEST_FN(f_003481ec) {
    g_text_provider = r0;
    return ret(r0);
}
GUEST_FN(f_00348200) { return ret(g_text_provider); }
