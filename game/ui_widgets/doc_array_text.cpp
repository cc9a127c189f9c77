// Text of element n of a document array: the key text of an element of code 13, else a copy of
// the caller's default.
#include "game/docs/types.h"
#include "game/system/text/wstring.h"
#include "protos.h"

namespace {
constexpr u32 CODE_KEY = 13;
}

// (result string to construct, array reference, pointer to the index, default string).
GUEST_FN(f_00094614) {
    const auto& array = ref<DocValueRef>(r1);
    WString text{};
    f_00348210(gaddr(&text.alloc), 0, 0, 0, sp);
    text.begin = text.end = wstring_empty_addr();
    text.cap_end = text.begin + 2;
    bool read = false;
    if (array.document && array.node != -1) {
        u32 pair[2] = {0, 0};
        f_00335784(gaddr(pair), r1, 0, 0, sp);
        const u32 value = pair[0] ? lo32(f_003359e4(r1, ref<u32>(r2), 0, 0, sp)) : 0;
        if (value) {
            StackArgs st(sp, {gaddr(pair), gaddr(&text)});
            read = pair[0] == CODE_KEY &&
                   (lo32(f_00344d98(array.document, u32(array.node), 0, value, st.sp)) & 0xFF);
        }
    }
    const WString& from = read ? text : ref<WString>(r3);
    auto& out = ref<WString>(r0);
    out.alloc[0] = from.alloc[0];
    out.alloc[1] = from.alloc[1];
    f_0003dbb0(r0, from.begin, from.end, 0, sp);
    f_00048dc4(gaddr(&text), 0, 0, 0, sp);
    return ret(r0);
}
