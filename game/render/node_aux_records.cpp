// Node auxiliary records: the optional record of a scene node holding a shared payload and an
// indexed array of word pairs (entries never set read (0, -1)), with the operations the node's own
// code calls to fill, size and copy it.
#include <cstring>

#include "game/render/renderer2d_types.h"
#include "game/scene/scene_types.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 PAIR = 8;
constexpr u32 UNSET[2] = {0, 0xFFFFFFFFu};

NodeRenderData& rec(u32 r) { return ref<NodeRenderData>(r); }
SharedPtr& payload(u32 r) { return ref<SharedPtr>(r); }
u32 pair_count(const WordVector& v) { return (v.end - v.begin) / PAIR; }

// Storage for at least n pairs (global new); false when it cannot be had.
bool reserve(WordVector& v, u32 n, u32 elem, u32 sp) {
    const u32 cap = (v.cap - v.begin) / elem;
    if (n <= cap) return true;
    if (n > 0x7FFFFFFFu / elem) return false;
    const u32 block = scene::global_new(n * elem, sp);
    if (!block) return false;
    const u32 used = v.end - v.begin;
    if (used) std::memcpy(ptr<void>(block), ptr<void>(v.begin), used);
    if (v.begin) scene::global_delete(v.begin, sp);
    v.begin = block;
    v.end = block + used;
    v.cap = block + n * elem;
    return true;
}

// Room for `more` further elements, growing by doubling (at least to what is asked, at least one).
bool grow(WordVector& v, u32 more, u32 elem, u32 sp) {
    const u32 size = (v.end - v.begin) / elem, cap = (v.cap - v.begin) / elem;
    if (size + more <= cap) return true;
    u32 want = size ? 2 * size : 1;
    if (want < size + more) want = size + more;
    return reserve(v, want, elem, sp);
}

}  // namespace

// construct (record)
GUEST_FN(f_00387140) {
    auto& r = rec(r0);
    std::memset(&r, 0, sizeof r);
    payload(r0) = r2d::make_empty(sp);
    return ret(r0);
}

// setPayload (record, shared reference)
GUEST_FN(f_003870dc) {
    const auto& from = ref<SharedPtr>(r1);
    if (payload(r0).obj != from.obj) r2d::assign_shared(payload(r0), from, sp);
    return ret(r0);
}

// Insert with growth into a vector of words (vector, position, address of the value).
GUEST_FN(f_003871d8) {
    auto& v = ref<WordVector>(r0);
    const u32 index = (r1 - v.begin) / 4;
    const u32 value = ref<u32>(r2);
    if (!grow(v, 1, 4, sp)) return ret(r0);
    const u32 at = v.begin + 4 * index;
    std::memmove(ptr<void>(at + 4), ptr<void>(at), v.end - at);
    ref<u32>(at) = value;
    v.end += 4;
    return ret(r0);
}

// Insert n copies of a pair (vector, position, n, address of the pair).
GUEST_FN(f_003873e4) {
    auto& v = ref<WordVector>(r0);
    const u32 index = (r1 - v.begin) / PAIR, n = r2;
    u32 value[2];
    std::memcpy(value, ptr<void>(r3), PAIR);
    if (n == 0 || !grow(v, n, PAIR, sp)) return ret(r0);
    const u32 at = v.begin + PAIR * index;
    std::memmove(ptr<void>(at + n * PAIR), ptr<void>(at), v.end - at);
    for (u32 i = 0; i < n; i++) std::memcpy(ptr<void>(at + i * PAIR), value, PAIR);
    v.end += n * PAIR;
    return ret(r0);
}

// Reserve (vector, n pairs).
GUEST_FN(f_00387308) {
    reserve(ref<WordVector>(r0), r1, PAIR, sp);
    return ret(r0);
}

// reservePairs (record, n)
GUEST_FN(f_003873dc) { return f_00387308(gaddr(&rec(r0).links), r1, 0, 0, sp); }

// resizePairs (vector, n): new entries (0, -1), or the end cut.
GUEST_FN(f_003876f4) {
    auto& v = ref<WordVector>(r0);
    const u32 size = pair_count(v);
    if (r1 < size)
        v.end = v.begin + r1 * PAIR;
    else if (r1 > size)
        f_003873e4(r0, v.end, r1 - size, gaddr(UNSET), sp);
    return ret(r0);
}

// setPair (record, index, address of the pair)
GUEST_FN(f_00387754) {
    auto& v = rec(r0).links;
    if (r1 >= pair_count(v)) {
        if (r1 == 0xFFFFFFFFu) return ret(r0);
        f_003876f4(gaddr(&v), r1 + 1, 0, 0, sp);
        if (r1 >= pair_count(v)) return ret(r0);
    }
    std::memcpy(ptr<void>(v.begin + r1 * PAIR), ptr<void>(r2), PAIR);
    return ret(r0);
}

// Vector assignment (target, source) of pairs.
GUEST_FN(f_003877a0) {
    if (r0 == r1) return ret(r0);
    auto& d = ref<WordVector>(r0);
    const auto& s = ref<WordVector>(r1);
    const u32 bytes = s.end - s.begin;
    d.end = d.begin;
    if (!reserve(d, bytes / PAIR, PAIR, sp)) return ret(r0);
    if (bytes) std::memcpy(ptr<void>(d.begin), ptr<void>(s.begin), bytes);
    d.end = d.begin + bytes;
    return ret(r0);
}

// copyInto (source, target, fixups): the pairs and the payload, then the address of every
// copied pair appended to the caller's word vector.
GUEST_FN(f_00387994) {
    auto& target = rec(r1);
    f_003877a0(gaddr(&target.links), gaddr(&rec(r0).links), 0, 0, sp);
    r2d::assign_shared(payload(r1), payload(r0), sp);
    for (u32 p = target.links.begin; p < target.links.end; p += PAIR) {
        auto& fix = ref<WordVector>(r2);
        u32 address = p;
        f_003871d8(r2, fix.end, gaddr(&address), 0, sp);
    }
    return ret(r0);
}
