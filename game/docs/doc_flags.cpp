// Flag-name lists: a document names the bits of its flag words in a named array (element i names
// bit i); the game keeps its own {name, value} list. A remap table built from the two translates a
// document's flag words into the game's bit order, dropping flags the game does not know.
#include <cstring>

#include "game/docs/types.h"
#include "game/system/text/wstring.h"
#include "protos.h"

namespace {

constexpr char kNameAllocatorName[] = "DocFlagName";
constexpr u32 T_KEY = 13;

// Name list entry: {name, value}.
struct FlagName {
    WString name;
    s32 value;
};
static_assert(sizeof(FlagName) == 24);

// Remap table: word vector and identity flag.
struct FlagRemap {
    DocVector entries;
    u8 identity;
    u8 pad[3];
};
static_assert(sizeof(FlagRemap) == 20);

u32 count_of(const DocVector& v, u32 size) { return (v.end - v.begin) / size; }

bool same_text(const WString& a, const WString& b) {
    return wstring_length(a) == wstring_length(b) &&
           std::memcmp(ptr<void>(a.begin), ptr<void>(b.begin), 2 * wstring_length(a)) == 0;
}

void copy_name(WString& dst, const WString& src, u32 sp) {
    dst = {};
    f_00348210(gaddr(&dst.alloc), gaddr(kNameAllocatorName), 0, 0, sp);
    f_0003dbb0(gaddr(&dst), src.begin, src.end, 0, sp);
}

// Grows a vector of `size`-byte elements so that it holds `need` of them; false when storage ran out.
bool reserve(DocVector& v, u32 size, u64 need, u64 grown, u32 sp) {
    if (u64(v.cap - v.begin) >= need * size) return true;
    const u64 bytes = (grown > need ? grown : need) * size;
    if (bytes > 0x7FFFFFFFu) return false;
    const u32 fresh = lo32(f_0027e8e8(u32(bytes), 0, 0, 0, sp));
    if (!fresh) return false;
    // An empty vector may have no storage yet.
    if (v.end != v.begin) std::memcpy(ptr<void>(fresh), ptr<void>(v.begin), v.end - v.begin);
    f_0027e660(v.begin, 0, 0, 0, sp);
    v.end = fresh + (v.end - v.begin);
    v.begin = fresh;
    v.cap = fresh + u32(bytes);
    return true;
}

}  // namespace

// Append a flag by its single-bit mask (list, name, mask): the mask's bit number (0 for 0 and 1).
GUEST_FN(f_0033ba54) {
    u32 bit = 0;
    while (bit < 31 && (r2 >> (bit + 1)) != 0) bit++;
    return f_0033b948(r0, r1, bit, 0, sp);
}

// Append {copy of the name, value} (list, name, value).
GUEST_FN(f_0033b948) {
    FlagName e{};
    copy_name(e.name, ref<WString>(r1), sp);
    e.value = s32(r2);
    f_0033b690(r0, ref<DocVector>(r0).end, gaddr(&e), 0, sp);
    f_00048dc4(gaddr(&e.name), 0, 0, 0, sp);
    return ret(r0);
}

// Insert a copy of an entry at a position (list, position, entry); the list doubles when full.
GUEST_FN(f_0033b690) {
    auto& v = ref<DocVector>(r0);
    const u32 at = r1 - v.begin;
    FlagName copy{};
    copy_name(copy.name, ref<FlagName>(r2).name, sp);  // before anything moves
    copy.value = ref<FlagName>(r2).value;
    const u32 n = count_of(v, sizeof(FlagName));
    if (!reserve(v, sizeof(FlagName), u64(n) + 1, n ? 2 * u64(n) : 1, sp)) {
        f_00048dc4(gaddr(&copy.name), 0, 0, 0, sp);
        return ret(0);
    }
    std::memmove(ptr<void>(v.begin + at + sizeof(FlagName)), ptr<void>(v.begin + at), v.end - v.begin - at);
    ref<FlagName>(v.begin + at) = copy;  // the list takes the copy's buffer
    v.end += sizeof(FlagName);
    return ret(0);
}

// Value of a name (list, name): the first entry's, -1 when none.
GUEST_FN(f_0033b628) {
    const auto& v = ref<DocVector>(r0);
    for (u32 e = v.begin; e < v.end; e += sizeof(FlagName))
        if (same_text(ref<FlagName>(e).name, ref<WString>(r1))) return ret(u32(ref<FlagName>(e).value));
    return ret(u32(-1));
}

// Reference of a named array's node (result reference, named-array handle): node -1 when the
// handle names none or the node is not an array.
GUEST_FN(f_0033b5f8) {
    const auto& h = ref<DocHandle>(r1);
    const auto& arrays = ref<DataDocument>(h.document).arrays;
    if (h.index < 0 || h.index >= arrays.count + arrays.growth_count)
        return f_00337660(r0, h.document, u32(-1), 0, sp);
    const u32 rec = lo32(f_003364ec(h.document, u32(h.index), 0, 0, sp));
    return f_00337660(r0, h.document, ref<DocNamedArray>(rec).node, 0, sp);
}

// Build a remap table (table, name list, named-array handle).
GUEST_FN(f_00336220) {
    auto& t = ref<FlagRemap>(r0);
    t.identity = 1;
    t.entries.begin = t.entries.end = t.entries.cap = 0;
    DocValueRef list{};
    f_0033b5f8(gaddr(&list), r2, 0, 0, sp);
    const u32 n = lo32(f_00335950(gaddr(&list), 0, 0, 0, sp));
    const s32 unknown = -1;
    f_003361d4(r0, n, gaddr(&unknown), 0, sp);
    if (count_of(t.entries, 4) < n) {  // storage ran out: nothing maps
        t.identity = 0;
        return ret(r0);
    }
    for (u32 i = 0; i < n; i++) {
        WString text{};
        const u32 at = lo32(f_003359e4(gaddr(&list), i, 0, 0, sp));
        if (at && list.type == T_KEY) {
            f_0033a628(gaddr(&text), list.document, load16(at), 0, sp);
        } else {
            f_00348210(gaddr(&text.alloc), 0, 0, 0, sp);
            f_0003dbb0(gaddr(&text), 0, 0, 0, sp);
        }
        const s32 value = s32(lo32(f_0033b628(r1, gaddr(&text), 0, 0, sp)));
        f_00048dc4(gaddr(&text), 0, 0, 0, sp);
        store32(t.entries.begin + 4 * i, u32(value));
        if (value != s32(i)) t.identity = 0;
    }
    if (n != count_of(ref<DocVector>(r1), sizeof(FlagName))) t.identity = 0;
    return ret(r0);
}

// Translate a flag word (table, flag word) into the game's bit order.
GUEST_FN(f_00335fa0) {
    const auto& t = ref<FlagRemap>(r0);
    const u32 n = count_of(t.entries, 4);
    u32 out = 0;
    for (u32 i = 0; i < 32; i++) {
        if (!(r1 >> i & 1) || i >= n) continue;
        const s32 to = s8(load32(t.entries.begin + 4 * i) & 0xFF);
        if (to >= 0 && to <= 31) out |= 1u << to;
    }
    return ret(out);
}

// Resize a word vector (vector, count, pointer to the filling word).
GUEST_FN(f_003361d4) {
    auto& v = ref<DocVector>(r0);
    const u32 n = count_of(v, 4);
    if (r1 <= n) {
        v.end = v.begin + 4 * r1;
        return ret(0);
    }
    return f_00336004(r0, v.end, r1 - n, r2, sp);
}

// Insert count copies of a word at a position (vector, position, count, pointer to the word).
GUEST_FN(f_00336004) {
    auto& v = ref<DocVector>(r0);
    const u32 word = ref<u32>(r3);  // read before anything moves
    const u32 at = r1 - v.begin, n = count_of(v, 4);
    const u64 need = u64(n) + r2;
    const u64 grown = n ? 2 * u64(n) : 1;
    if (r2 == 0 || !reserve(v, 4, need, grown > need ? grown : need, sp)) return ret(0);
    std::memmove(ptr<void>(v.begin + at + 4 * r2), ptr<void>(v.begin + at), v.end - v.begin - at);
    for (u32 i = 0; i < r2; i++) store32(v.begin + at + 4 * i, word);
    v.end += 4 * r2;
    return ret(0);
}
