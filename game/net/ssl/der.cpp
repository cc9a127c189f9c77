// DER reading for the certificate parser: element headers (bounded by the enclosing element),
// the algorithm table with its object identifiers, and the bounded field copies.
#include <cstring>

#include "game/net/ssl/ssl_types.h"
#include "protos.h"

namespace net {

// Name attributes 1 to 5 (country, state or province, locality, organisation, organisational
// unit), the common name, the subject alternative names, the RSA key and signature algorithms,
// and the basic constraints extension. An entry with id 0 ends the table.
const AlgorithmEntry kAlgorithms[] = {
    {ALG_ATTRIBUTE_1, 3, {0x55, 0x04, 0x06}},
    {2, 3, {0x55, 0x04, 0x08}},
    {3, 3, {0x55, 0x04, 0x07}},
    {4, 3, {0x55, 0x04, 0x0A}},
    {ALG_ATTRIBUTE_5, 3, {0x55, 0x04, 0x0B}},
    {ALG_COMMON_NAME, 3, {0x55, 0x04, 0x03}},
    {ALG_ALT_NAME, 3, {0x55, 0x1D, 0x11}},
    {ALG_RSA, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01}},
    {ALG_MD2_RSA, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x02}},
    {ALG_MD5_RSA, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x04}},
    {ALG_SHA1_RSA, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05}},
    {ALG_BASIC_CONSTRAINTS, 3, {0x55, 0x1D, 0x13}},
    {0, 0, {}},
};

}  // namespace net

// DerReadHeader (position, end, tag out, length out): the position of the content, or null
// (tag and length 0) when no whole element lies before the end.
GUEST_FN(f_003aeb44) {
    u32 pos = r0;
    const u32 end = r1;
    if (r2) ref<u32>(r2) = 0;
    if (r3) ref<u32>(r3) = 0;
    if (!pos || pos >= end || end - pos < 2) return 0;
    const u8 tag = ref<u8>(pos++);
    u32 len = ref<u8>(pos++);
    if (len > 127) {
        const u32 count = len & 127;
        if (count == 0 || count > 4 || end - pos < count) return 0;
        len = 0;
        for (u32 i = 0; i < count; i++) len = len << 8 | ref<u8>(pos++);
    }
    if (len > end - pos) return 0;
    if (r2) ref<u32>(r2) = tag;
    if (r3) ref<u32>(r3) = len;
    return ret(pos);
}

// AlgorithmLookup (OID bytes, length): the id of the entry with exactly these bytes, or 0.
GUEST_FN(f_003aefd8) {
    for (const net::AlgorithmEntry* e = net::kAlgorithms; e->id; e++)
        if (e->oidLength == r1 && std::memcmp(e->oid, ptr<void>(r0), r1) == 0) return ret(e->id);
    return 0;
}

// CopyField (source, length, field, field size): min(length, size - 1) bytes and a NUL.
GUEST_FN(f_003aebf8) {
    if (s32(r3) <= 0) return 0;
    const u32 n = r1 < r3 - 1 ? r1 : r3 - 1;
    std::memmove(ptr<void>(r2), ptr<void>(r0), n);
    ref<u8>(r2 + n) = 0;
    return 0;
}

// AppendField (source, length, field, field size): appended within the room left.
GUEST_FN(f_003aec30) {
    if (s32(r3) <= 0) return 0;
    const u32 have = u32(strnlen(ptr<const char>(r2), r3));
    if (have >= r3 - 1) return 0;
    const u32 room = r3 - have;
    const u32 n = r1 < room - 1 ? r1 : room - 1;
    std::memmove(ptr<void>(r2 + have), ptr<void>(r0), n);
    ref<u8>(r2 + have + n) = 0;
    return 0;
}
