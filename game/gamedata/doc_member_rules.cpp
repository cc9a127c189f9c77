// The rules every reader and writer of document members follows: a text member read with the
// caller's default, and the value type a member gets when a signed or unsigned integer, a key
// text or a node reference is written into it (a numeric member keeps its numeric type, since the
// typed store converts into it).
#include "game/docs/types.h"
#include "game/gamedata/level_helpers.h"
#include "game/system/text/wstring.h"
#include "protos.h"

namespace {

constexpr u32 CODE_S32 = 5, CODE_U32 = 6, CODE_KEY = 13;

struct TypePair {
    u32 code;
    u32 extra;
};

TypePair member_type(u32 cursor, u32 key, u32 sp) {
    TypePair p{};
    f_0033bdb8(gaddr(&p), cursor, key, 0, sp);
    return p;
}

// The natural code N of a store, unless the member's current pair (C, X) is to be kept.
TypePair store_type(u32 cursor, u32 key, u32 natural, bool numeric_store, u32 sp) {
    const TypePair held = member_type(cursor, key, sp);
    if (ref<DocCursor>(cursor).type != -1) return held;  // an element keeps its declared member
    if (held.code == 0) return {natural, 0};
    if (held.code == natural) return held;
    if (numeric_store && (lo32(f_0009a948(gaddr(&held), 0, 0, 0, sp)) & 0xFF)) return held;
    return {natural, 0};
}

u64 put(u32 result, TypePair p) {
    ref<TypePair>(result) = p;
    return ret(result);
}

}  // namespace

// Read text member (result string, cursor, key, default): the key text of a member of code 13,
// else a copy of the default. The text is read straight into the result (an empty string of the
// default allocator until then), which is the copy a temporary would have given.
GUEST_FN(f_0009b5f4) {
    const auto& c = ref<DocCursor>(r1);
    auto& out = ref<WString>(r0);
    gd::empty_string(out, sp);
    u32 pair[2];
    if (const u32 slot = gd::member_slot(c, r2, pair, sp)) {
        StackArgs st(sp, {gaddr(pair), r0});
        if (lo32(f_00344d98(c.document, u32(c.node), c.offset, slot, st.sp)) & 0xFF) return ret(r0);
    }
    gd::copy_string(out, ref<WString>(r3), sp);
    return ret(r0);
}

// Type for a signed 32-bit store (result pair, cursor, key, value).
GUEST_FN(f_0009b4cc) { return put(r0, store_type(r1, r2, CODE_S32, true, sp)); }

// Type for an unsigned 32-bit store.
GUEST_FN(f_0009b35c) { return put(r0, store_type(r1, r2, CODE_U32, true, sp)); }

// Type for a key store (result pair, cursor, key, text).
GUEST_FN(f_0009b418) { return put(r0, store_type(r1, r2, CODE_KEY, false, sp)); }

// Type for a node-reference store (result pair, cursor, key, reference): a member of code 15
// becomes (15, 0); an inline structure whose structure type is the reference's value type keeps
// its pair.
GUEST_FN(f_0009b288) {
    const TypePair held = member_type(r1, r2, sp);
    if (ref<DocCursor>(r1).type != -1) return put(r0, held);
    if (held.code == DOC_STRUCT && held.extra == ref<DocValueRef>(r3).type) return put(r0, held);
    return put(r0, {DOC_NODE_REF, 0});
}
