// The member type a float gets when the player's save record or the profile stores it under a
// key: the member's own type when it can hold a number, else a float.
#include "game/docs/types.h"
#include "protos.h"

namespace {

struct TypePair {
    u32 type;
    u32 extra;
};

constexpr u32 DOC_FLOAT = 10;

bool scalar_type(u32 t) { return (t >= 1 && t <= 12) || t == 18 || t == 19; }

}  // namespace

// Float member type (result pair, cursor, key): an element of an inline structure keeps its
// member's type; a scalar member keeps its type; a missing member or any other type gives a
// float.
GUEST_FN(f_0018a274) {
    auto& out = ref<TypePair>(r0);
    TypePair t{0, 0};
    f_0033bdb8(gaddr(&t), r1, r2, 0, sp);
    if (ref<DocCursor>(r1).type != -1 || scalar_type(t.type))
        out = t;
    else
        out = {DOC_FLOAT, 0};
    return ret(r0);
}
