// Typed access to single values of a data document: reading a stored value as an integer, a float
// or a bool, writing a number of any native type into a value of any numeric type (with the
// conversions of the game's run-time routines), the any-to-any conversion, key, reference,
// structure and name-table values, and the small handles that count, enumerate and test the
// members of a node or of a structure type and append a member to a structure type.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/docs/doc_cursors.h"
#include "game/docs/types.h"
#include "game/system/text/wstring.h"
#include "protos.h"

namespace {

constexpr u32 T_S8 = 1, T_U8 = 2, T_S16 = 3, T_U16 = 4, T_S32 = 5, T_U32 = 6, T_S64 = 7, T_U64 = 8;
constexpr u32 T_BOOL = 9, T_F32 = 10, T_F64 = 11, T_U16B = 12, T_KEY = 13, T_ENUM_A = 18, T_ENUM_B = 19;
constexpr u32 T_NAME = 20;

struct DocTypeInfo {
    u32 type;
    u32 extra;
};

struct DocMemberRef {
    u32 document;
    s32 type;
    s32 number;
    u32 word;
};

DataDocument& doc(u32 d) { return ref<DataDocument>(d); }
s32 total(const DocPool& p) { return p.count + p.growth_count; }

// ---- conversions as the run-time routines do them ----

s32 sat_s32(double v) {
    if (v != v) return 0;
    if (v >= 2147483648.0) return 0x7FFFFFFF;
    if (v <= -2147483648.0) return s32(0x80000000u);
    return s32(v);
}
u32 sat_u32(double v) {
    if (!(v > 0)) return 0;  // NaN, zero and negative values
    if (v >= 4294967296.0) return 0xFFFFFFFFu;
    return u32(v);
}
s64 sat_s64(double v) {
    if (v != v) return 0;
    if (v >= 9223372036854775808.0) return 0x7FFFFFFFFFFFFFFFll;
    if (v <= -9223372036854775808.0) return s64(0x8000000000000000ull);
    return s64(v);
}
u64 sat_u64(double v) {
    if (!(v > 0)) return 0;
    if (v >= 18446744073709551616.0) return ~0ull;
    return u64(v);
}

template <class T>
void put(u32 slot, T v) {
    std::memcpy(ptr<void>(slot), &v, sizeof v);
}
template <class T>
T get(u32 slot) {
    T v;
    std::memcpy(&v, ptr<void>(slot), sizeof v);
    return v;
}

// An integer of any width into a numeric slot: low bits, sign or zero extension, nearest float.
template <class S>
bool write_integer(u32 type, u32 slot, S v) {
    switch (type) {
        case T_S8:
        case T_U8:
        case T_BOOL:
            put(slot, u8(v));
            return true;
        case T_S16:
        case T_U16:
        case T_U16B:
            put(slot, u16(v));
            return true;
        case T_S32:
        case T_U32:
        case T_ENUM_A:
        case T_ENUM_B:
            put(slot, u32(v));
            return true;
        case T_S64:
            put(slot, s64(v));
            return true;
        case T_U64:
            put(slot, u64(s64(v)));
            return true;
        case T_F32:
            put(slot, float(v));
            return true;
        case T_F64:
            put(slot, double(v));
            return true;
        default:
            return false;
    }
}
template <>
bool write_integer<u64>(u32 type, u32 slot, u64 v) {
    if (type == T_S64 || type == T_U64) {
        put(slot, v);
        return true;
    }
    if (type == T_F32) {
        put(slot, float(v));
        return true;
    }
    if (type == T_F64) {
        put(slot, double(v));
        return true;
    }
    return write_integer<u32>(type, slot, u32(v));
}

// A float or double into a numeric slot: integers through the saturating conversions.
bool write_real(u32 type, u32 slot, double v, bool single) {
    switch (type) {
        case T_S8:
        case T_S16:
        case T_S32:
        case T_ENUM_A:
        case T_ENUM_B:
            return write_integer<s32>(type, slot, sat_s32(v));
        case T_U8:
        case T_BOOL:
        case T_U16:
        case T_U16B:
        case T_U32:
            return write_integer<u32>(type, slot, sat_u32(v));
        case T_S64:
            put(slot, sat_s64(v));
            return true;
        case T_U64:
            put(slot, sat_u64(v));
            return true;
        case T_F32:
            put(slot, single ? float(v) : float(v));
            return true;
        case T_F64:
            put(slot, v);
            return true;
        default:
            return false;
    }
}

bool is_numeric(u32 type) { return (type >= T_S8 && type <= T_U16B) || type == T_ENUM_A || type == T_ENUM_B; }

// A stored numeric value widened without loss for the readers.
struct Number {
    enum { SIGNED, UNSIGNED, REAL } kind;
    s64 i;
    u64 u;
    double r;
    bool single;
};
bool read_number(u32 type, u32 slot, Number& n) {
    switch (type) {
        case T_S8:
            n = {Number::SIGNED, get<s8>(slot), 0, 0, false};
            return true;
        case T_U8:
        case T_BOOL:
            n = {Number::UNSIGNED, 0, get<u8>(slot), 0, false};
            return true;
        case T_S16:
            n = {Number::SIGNED, get<s16>(slot), 0, 0, false};
            return true;
        case T_U16:
        case T_U16B:
            n = {Number::UNSIGNED, 0, get<u16>(slot), 0, false};
            return true;
        case T_S32:
        case T_ENUM_A:
        case T_ENUM_B:
            n = {Number::SIGNED, get<s32>(slot), 0, 0, false};
            return true;
        case T_U32:
            n = {Number::UNSIGNED, 0, get<u32>(slot), 0, false};
            return true;
        case T_S64:
            n = {Number::SIGNED, get<s64>(slot), 0, 0, false};
            return true;
        case T_U64:
            n = {Number::UNSIGNED, 0, get<u64>(slot), 0, false};
            return true;
        case T_F32:
            n = {Number::REAL, 0, 0, get<float>(slot), true};
            return true;
        case T_F64:
            n = {Number::REAL, 0, 0, get<double>(slot), false};
            return true;
        default:
            return false;
    }
}

const DocTypeInfo* info_at(u32 a) { return a ? &ref<DocTypeInfo>(a) : nullptr; }

// The converter of one source kind: r0 destination type, r1 {destination slot, source address}.
template <class S>
u64 convert_integer(u32 type, u32 pair) {
    if (!pair || !load32(pair) || !load32(pair + 4)) return ret(0);
    return ret(write_integer<S>(type, load32(pair), get<S>(load32(pair + 4))) ? 1 : 0);
}
template <class S>
u64 convert_real(u32 type, u32 pair) {
    if (!pair || !load32(pair) || !load32(pair + 4)) return ret(0);
    return ret(write_real(type, load32(pair), double(get<S>(load32(pair + 4))), sizeof(S) == 4) ? 1 : 0);
}

// Entry point form: r1 destination slot, r2 destination type info, r3 source address.
u64 entry(u64 (*converter)(u32, u32, u32, u32, u32), u32 slot, u32 info, u32 source, u32 sp) {
    if (!slot || !info || !source) return ret(0);
    const u32 pair[2] = {slot, source};
    return converter(ref<DocTypeInfo>(info).type, gaddr(pair), 0, 0, sp);
}

bool node_ok(u32 d, s32 node, u32 sp) {
    if (!d || node < 0 || node >= total(doc(d).nodes)) return false;
    const u32 word = load32(lo32(f_00336518(d, u32(node), 0, 0, sp)));
    return (word & 7) <= NODE_ARRAY &&
           u64(word >> 3) + 8 <= u64(u32(doc(d).heap.count)) + u32(doc(d).heap.growth_count);
}
u32 node_kind(u32 d, s32 node, u32 sp) { return load32(lo32(f_00336518(d, u32(node), 0, 0, sp))) & 7; }

u32 struct_record(u32 d, s32 t, u32 sp) {
    if (!d || t < 0 || t >= total(doc(d).types)) return 0;
    return lo32(f_00336484(d, u32(t), 0, 0, sp));
}

void empty_string(u32 result, u32 sp) {
    auto& s = ref<WString>(result);
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    f_0003dbb0(result, 0, 0, 0, sp);
}

}  // namespace

// ==== structure types and members ====

// Structure handle (result, document, index); valid; copy; member count; name text.
GUEST_FN(f_00343624) {
    ref<DocHandle>(r0) = {r1, s32(r2)};
    return ret(r0);
}
GUEST_FN(f_0034362c) { return ret(ref<DocHandle>(r0).index != -1 ? 1 : 0); }
GUEST_FN(f_0034363c) {
    ref<DocHandle>(r0) = ref<DocHandle>(r1);
    return ret(r0);
}
GUEST_FN(f_00343650) {
    const auto& h = ref<DocHandle>(r0);
    const u32 rec = struct_record(h.document, h.index, sp);
    return ret(rec ? ref<DocStructType>(rec).member_count : 0);
}
GUEST_FN(f_00343680) {
    const auto& h = ref<DocHandle>(r1);
    const u32 rec = struct_record(h.document, h.index, sp);
    if (!rec) {
        empty_string(r0, sp);
        return ret(r0);
    }
    return f_0033a628(r0, h.document, ref<DocStructType>(rec).name, 0, sp);
}

u32 doc_type_name_key(u32 cursor, u32 sp) {
    const auto& c = ref<DocCursor>(cursor);
    const u32 rec = struct_record(c.document, c.type, sp);
    if (!rec) return 0;
    const DocVector& keys = doc(c.document).keys;
    const u32 name = ref<DocStructType>(rec).name;
    return name < (keys.end - keys.begin) / sizeof(WString) ? keys.begin + name * sizeof(WString) : 0;
}

// Append a member to a structure type (result member reference, structure handle, key text, type
// info): the key interned, the member laid out after the last one.
GUEST_FN(f_003436b0) {
    const DocHandle h = ref<DocHandle>(r1);
    ref<DocMemberRef>(r0) = {h.document, -1, -1, 0};
    if (!struct_record(h.document, h.index, sp) || !r3) return ret(r0);
    const u32 key = lo32(f_00338420(h.document, r2, 0, 0, sp));
    const u32 n = ref<DocStructType>(struct_record(h.document, h.index, sp)).member_count;
    const u32 pair[2] = {ref<u32>(r3) & 0xFFFF, ref<u32>(r3 + 4) & 0xFFFF};
    const u32 rec = lo32(f_00339cac(h.document, struct_record(h.document, h.index, sp), gaddr(pair), 0, sp));
    if (!rec || key > 0xFFFF) return ret(r0);
    ref<DocMember>(rec).key = u16(key);
    ref<DocMemberRef>(r0) = {h.document, h.index, s32(n), 0};
    return ret(r0);
}

// Member reference of a structure type's member n (result, structure handle, n).
GUEST_FN(f_00343664) {
    const auto& h = ref<DocHandle>(r1);
    ref<DocMemberRef>(r0) = {h.document, h.index, s32(r2), 0};
    return ret(r0);
}

// Number of members under a cursor: the live entries of a map node, the members of a structure.
GUEST_FN(f_0033bef0) {
    const auto& c = ref<DocCursor>(r0);
    if (!node_ok(c.document, c.node, sp)) return ret(0);
    if (c.type != -1) {
        const u32 rec = struct_record(c.document, c.type, sp);
        if (!rec) return ret(0);
        // Only the member records that lie in the pool count: a damaged count claims more.
        const auto& t = ref<DocStructType>(rec);
        const DocPool& members = ref<DataDocument>(c.document).members;
        const s32 pool = members.count + members.growth_count;
        return ret(s32(t.first_member) >= pool ? 0
                                               : std::min<u32>(t.member_count, u32(pool - t.first_member)));
    }
    if (node_kind(c.document, c.node, sp) != NODE_MAP) return ret(0);
    return f_00336e64(c.document, lo32(f_00336518(c.document, u32(c.node), 0, 0, sp)), 0, 0, sp);
}

// Member n under a cursor (result member reference, cursor, n); the empty reference when none.
GUEST_FN(f_0033bf5c) {
    const DocCursor c = ref<DocCursor>(r1);
    auto& m = ref<DocMemberRef>(r0);
    m = {c.document, -1, -1, 0};
    const s32 n = s32(r2);
    if (n < 0 || n >= s32(lo32(f_0033bef0(r1, 0, 0, 0, sp)))) return ret(r0);
    if (c.type != -1) {
        m = {c.document, c.type, n, 0};
        return ret(r0);
    }
    const u32 word = lo32(f_00336518(c.document, u32(c.node), 0, 0, sp));
    u32 header = 0;
    if (lo32(f_003379dc(c.document, word, u32(n), gaddr(&header), sp))) m = {c.document, -1, n, word};
    return ret(r0);
}

// 1 when a structure type has a member with the key (structure handle, key text).
GUEST_FN(f_00343954) {
    const auto& h = ref<DocHandle>(r0);
    const u32 rec = struct_record(h.document, h.index, sp);
    if (!rec) return ret(0);
    const s32 key = s32(lo32(f_003371f0(h.document, r1, 0, 0, sp)));
    if (key < 0) return ret(0);
    return ret(lo32(f_00336eb8(h.document, rec, u32(key), 0, sp)) ? 1 : 0);
}

// 1 when the node or structure under a cursor has a member with the key (cursor, key text).
GUEST_FN(f_0033be6c) {
    const DocCursor c = ref<DocCursor>(r0);
    if (!node_ok(c.document, c.node, sp)) return ret(0);
    if (c.type != -1) {
        const DocHandle h{c.document, c.type};
        return f_00343954(gaddr(&h), r1, 0, 0, sp);
    }
    const s32 key = s32(lo32(f_003371f0(c.document, r1, 0, 0, sp)));
    if (key < 0 || node_kind(c.document, c.node, sp) != NODE_MAP) return ret(0);
    const u32 word = lo32(f_00336518(c.document, u32(c.node), 0, 0, sp));
    return ret(lo32(f_00337ad0(c.document, word, u32(key), 0, sp)) ? 1 : 0);
}

// ==== numeric readers (r3 slot; stack: type info, result) ====

GUEST_FN(f_003439f4) {
    const DocTypeInfo* t = info_at(stack_arg(sp, 0));
    const u32 out = stack_arg(sp, 1);
    Number n;
    if (!r3 || !t || !out || !read_number(t->type, r3, n)) return ret(0);
    const s32 v = n.kind == Number::SIGNED     ? s32(n.i)
                  : n.kind == Number::UNSIGNED ? s32(u32(n.u))
                                               : sat_s32(n.r);
    put(out, v);
    return ret(1);
}

GUEST_FN(f_00343adc) {
    const DocTypeInfo* t = info_at(stack_arg(sp, 0));
    const u32 out = stack_arg(sp, 1);
    Number n;
    if (!r3 || !t || !out || !read_number(t->type, r3, n)) return ret(0);
    float v;
    if (n.kind == Number::SIGNED)
        v = float(n.i);
    else if (n.kind == Number::UNSIGNED)
        v = float(n.u);
    else
        v = n.single ? get<float>(r3) : float(n.r);
    put(out, v);
    return ret(1);
}

GUEST_FN(f_00343c24) {
    const DocTypeInfo* t = info_at(stack_arg(sp, 0));
    const u32 out = stack_arg(sp, 1);
    Number n;
    if (!r3 || !t || !out || !read_number(t->type, r3, n)) return ret(0);
    const bool v = n.kind == Number::SIGNED ? n.i != 0 : n.kind == Number::UNSIGNED ? n.u != 0 : n.r != 0.0;
    put(out, u8(v ? 1 : 0));
    return ret(1);
}

// ==== numeric writers ====

// Converters (destination type, {destination slot, source address}).
GUEST_FN(f_00343d60) { return convert_integer<s8>(r0, r1); }
GUEST_FN(f_00343e70) { return convert_integer<u8>(r0, r1); }
GUEST_FN(f_00343f80) { return convert_integer<s16>(r0, r1); }
GUEST_FN(f_00344090) { return convert_integer<u16>(r0, r1); }
GUEST_FN(f_0034419c) { return convert_integer<s32>(r0, r1); }
GUEST_FN(f_003442d0) { return convert_integer<u32>(r0, r1); }
GUEST_FN(f_00344400) { return convert_integer<s64>(r0, r1); }
GUEST_FN(f_00344500) { return convert_integer<u64>(r0, r1); }
GUEST_FN(f_00344600) { return convert_real<float>(r0, r1); }
GUEST_FN(f_003447b8) { return convert_real<double>(r0, r1); }

// Entry points (destination slot, destination type info, source address).
GUEST_FN(f_003442a4) { return entry(f_0034419c, r1, r2, r3, sp); }
GUEST_FN(f_003443d4) { return entry(f_003442d0, r1, r2, r3, sp); }
GUEST_FN(f_0034478c) { return entry(f_00344600, r1, r2, r3, sp); }
// A bool is stored with the signed 8-bit rules.
GUEST_FN(f_00344ae8) { return entry(f_00343d60, r1, r2, r3, sp); }

// Any-to-any (destination slot, destination type info, source slot, source type info): the source
// type picks the converter; a source that is not a number writes nothing.
GUEST_FN(f_00344944) {
    if (!r0 || !r1 || !r2 || !r3) return ret(0);
    const u32 from = ref<DocTypeInfo>(r3).type;
    if (!is_numeric(from)) return ret(0);
    const u32 pair[2] = {r0, r2};
    const u32 to = ref<DocTypeInfo>(r1).type;
    switch (from) {
        case T_S8:
            return f_00343d60(to, gaddr(pair), 0, 0, sp);
        case T_U8:
        case T_BOOL:
            return f_00343e70(to, gaddr(pair), 0, 0, sp);
        case T_S16:
            return f_00343f80(to, gaddr(pair), 0, 0, sp);
        case T_U16:
        case T_U16B:
            return f_00344090(to, gaddr(pair), 0, 0, sp);
        case T_U32:
            return f_003442d0(to, gaddr(pair), 0, 0, sp);
        case T_S64:
            return f_00344400(to, gaddr(pair), 0, 0, sp);
        case T_U64:
            return f_00344500(to, gaddr(pair), 0, 0, sp);
        case T_F32:
            return f_00344600(to, gaddr(pair), 0, 0, sp);
        case T_F64:
            return f_003447b8(to, gaddr(pair), 0, 0, sp);
        default:
            return f_0034419c(to, gaddr(pair), 0, 0, sp);  // 5, 18, 19
    }
}

// ==== keys, references, structures and names ====

// Key value (document, slot, type info, key text): the key interned and its index written.
GUEST_FN(f_00344c18) {
    if (!r0 || !r1 || !r2 || !r3 || ref<DocTypeInfo>(r2).type != T_KEY) return ret(0);
    const u32 key = lo32(f_00338420(r0, r3, 0, 0, sp));
    if (key > 0xFFFF) return ret(0);
    put(r1, u16(key));
    return ret(1);
}

// Reference value from an array reference (-, slot, type info, reference).
GUEST_FN(f_003439d4) {
    if (!r1 || !r2 || !r3) return ret(0);
    const u32 type = ref<DocTypeInfo>(r2).type;
    if (type != DOC_NODE_REF && type != DOC_ARRAY_REF) return ret(0);
    put(r1, u32(ref<DocValueRef>(r3).node));
    return ret(1);
}

// Value from a cursor (document, slot, type info, cursor): a node reference takes the node; an
// inline structure of the cursor's structure type takes a copy of its bytes.
GUEST_FN(f_00344bc4) {
    if (!r0 || !r1 || !r2 || !r3) return ret(0);
    const auto& t = ref<DocTypeInfo>(r2);
    const DocCursor c = ref<DocCursor>(r3);
    if (t.type == DOC_NODE_REF) {
        put(r1, u32(c.node));
        return ret(1);
    }
    if (t.type != DOC_STRUCT || s32(t.extra) != c.type || !node_ok(c.document, c.node, sp)) return ret(0);
    // The structure must lie inside the cursor's node part of the heap.
    const DocPool& h = doc(c.document).heap;
    const u32 word = lo32(f_00336518(c.document, u32(c.node), 0, 0, sp));
    const u32 rec = struct_record(c.document, c.type, sp);
    const u64 end = u64(load32(word) >> 3) + lo32(f_00336594(c.document, word, 0, 0, sp)) + c.offset +
                    lo32(f_003377c4(c.document, rec, 0, 0, sp));
    const u32 off = load32(word) >> 3;
    if (!rec || end > (off < u32(h.count) ? u32(h.count) : u32(h.count) + u32(h.growth_count))) return ret(0);
    f_00338194(r1, c.document, r3, 0, sp);
    return ret(1);
}

// Array reference held by a value (document, node, -, slot; stack: type info, result reference).
GUEST_FN(f_00344c48) {
    const DocTypeInfo* t = info_at(stack_arg(sp, 0));
    const u32 out = stack_arg(sp, 1);
    if (!r3 || !t || !out || (t->type != DOC_NODE_REF && t->type != DOC_ARRAY_REF)) return ret(0);
    f_00337660(out, r0, get<u32>(r3), 0, sp);
    return ret(1);
}

// Cursor of what a value holds (document, node holding the slot, -, slot; stack: type info, result
// cursor): the referenced node, or the inline structure at the slot.
GUEST_FN(f_00344ccc) {
    const DocTypeInfo* t = info_at(stack_arg(sp, 0));
    const u32 out = stack_arg(sp, 1);
    if (!r3 || !t || !out) return ret(0);
    if (t->type == DOC_NODE_REF) {
        f_003374bc(out, r0, get<u32>(r3), 0, sp);
        return ret(1);
    }
    if (t->type != DOC_STRUCT) return ret(0);
    const u32 offset = lo32(f_0033743c(r0, r1, r3, 0, sp));
    ref<DocCursor>(out) = {r0, s32(r1), s32(t->extra), offset};
    return ret(1);
}

// Name-table word of a name value (document, -, -, slot; stack: type info, result word).
GUEST_FN(f_00344d64) {
    const DocTypeInfo* t = info_at(stack_arg(sp, 0));
    const u32 out = stack_arg(sp, 1);
    if (!r0 || !r3 || !t || !out || t->type != T_NAME) return ret(0);
    put(out, lo32(f_0033a5f4(r0, get<u16>(r3), 0, 0, sp)));
    return ret(1);
}
