// Signed 32-bit integer value of a member under a document cursor: 0 when the cursor has no
// document or node, the member or its value slot is missing, or the value does not convert.
#include "game/docs/types.h"
#include "protos.h"

// (cursor, key string).
GUEST_FN(f_000da02c) {
    const auto& c = ref<DocCursor>(r0);
    if (!c.document || c.node == -1) return ret(0);
    u32 pair[2] = {0, 0};
    f_0033bdb8(gaddr(pair), r0, r1, 0, sp);
    if (!pair[0]) return ret(0);
    const u32 slot = lo32(f_0033bd4c(r0, r1, 0, 0, sp));
    if (!slot) return ret(0);
    s32 value = 0;
    StackArgs st(sp, {gaddr(pair), gaddr(&value)});
    if (!(lo32(f_003439f4(c.document, u32(c.node), c.offset, slot, st.sp)) & 0xFF)) return ret(0);
    return ret(u32(value));
}
