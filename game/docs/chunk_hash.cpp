// Chunk hashing and tags: the 32-bit FNV-1 hash that guards the payloads of the documents' and
// the record packages' chunks, the comparison of four-byte chunk tags, a tag as text for
// messages, and the start-up table of eight constant words.
#include <cstring>

#include "game/docs/types.h"
#include "game/system/text/wstring.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 TAG_BYTES = 4;

// The four words the constant table is made from, and the four adjustments.
constexpr u32 kTableWords[4] = {0x9E3779B9u, 0x7F4A7C15u, 0x85EBCA6Bu, 0xC2B2AE35u};
constexpr u32 kAddFirst = 0x00000100u, kAddSecond = 0x00010000u, kSubThird = 0x01000000u,
              kSubFourth = 0x00000001u;

}  // namespace

// Filled once at start-up by f_0037fd94.
u32 g_chunk_constants[8];

// Tag buffer constructor: nothing to do.
GUEST_FN(f_0037fd10) { return ret(r0, r1); }

// Start (state): the hash's initial value.
GUEST_FN(f_0037fd14) {
    ref<u32>(r0) = DOC_HASH_BASIS;
    return ret(r0, r1);
}

// Update (state, data, signed length): FNV-1, multiply then XOR, one byte at a time.
GUEST_FN(f_0037fd24) {
    const s32 n = s32(r2);
    for (s32 i = 0; i < n; i++) ref<u32>(r0) = (ref<u32>(r0) * DOC_HASH_PRIME) ^ ref<u8>(r1 + u32(i));
    return ret(r0, r1);
}

// Tags differ (a, b): 1 when the four bytes differ.
GUEST_FN(f_0037fd64) { return ret(lo32(f_0028b528(r0, r1, TAG_BYTES, 0, sp)) != 0 ? 1 : 0); }

// Tags equal (a, b): 1 when the four bytes are equal.
GUEST_FN(f_0037fd7c) { return ret(lo32(f_0028b528(r0, r1, TAG_BYTES, 0, sp)) == 0 ? 1 : 0); }

// Static initialiser: the eight words of the constant table.
GUEST_FN(f_0037fd94) {
    const u32 a = kTableWords[0], b = kTableWords[1], c = kTableWords[2], d = kTableWords[3];
    const u32 table[8] = {a, a + kAddFirst, b, b + kAddSecond, c, c - kSubThird, d, a - kSubFourth};
    std::memcpy(g_chunk_constants, table, sizeof(table));
    return ret(r0, r1);
}
GUEST_INIT(f_0037fd94);

// Tag text (WString to fill, NUL-terminated 8-bit text): the first four characters at most.
GUEST_FN(f_0037fe14) {
    const u32 length = u32(std::strlen(ptr<char>(r1)));
    const u32 whole = length ? lo32(f_0027e7c4(length + 1, 0, 0, 0, StackArgs(sp, {0, 0}).sp)) : 0;
    const u32 source = whole ? whole : r1;
    if (whole) std::memcpy(ptr<void>(whole), ptr<void>(r1), length + 1);
    const u32 take = length < TAG_BYTES ? length : TAG_BYTES;
    u8 tag[TAG_BYTES + 1] = {};
    std::memcpy(tag, ptr<void>(source), take);
    f_00348210(r0 + offsetof(WString, alloc), 0, 0, 0, sp);
    f_0034da5c(r0, gaddr(tag), 0, 0, sp);
    if (whole) f_0027e660(whole, 0, 0, 0, sp);
    return ret(r0);
}
