// The kernel unit's text operations: three directory paths computed once and cached as UTF-16
// text, the system locale in a normalised form, case-mapped copies of a WString, and WString
// copies of the texts the text provider gives for a key.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/text/string_types.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

namespace {

// The locale used when the device module reports none.
constexpr char kDefaultLocale[] = "en";

void free_bytes(WordArray& b, u32 sp) {
    if (b.begin && b.cap - b.begin > 1) f_0027e644(b.begin, 0, 0, 0, sp);
}
void free_plain(PlainWString& s, u32 sp) {
    if (s.begin && s.cap - s.begin > 3) f_0027e644(s.begin, 0, 0, 0, sp);
}

// Cached path: built from the source 8-bit string when still empty; its characters.
u32 cached_path(PathString& path, fn_t make_source, u32 sp) {
    if (path.begin != path.end) return path.begin;
    InlineByteString96 source;
    make_source(gaddr(&source), 0, 0, 0, sp);
    // The source's characters as a plain 8-bit string (the source may hold embedded zeros).
    WordArray bytes;
    bytes.begin = lo32(f_0027e7c4(source.end - source.begin + 1, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    std::memcpy(ptr<void>(bytes.begin), ptr<void>(source.begin), source.end - source.begin);
    bytes.end = bytes.begin + (source.end - source.begin);
    bytes.cap = bytes.end + 1;
    ref<u8>(bytes.end) = 0;
    PlainWString wide;
    f_0028b1e8(gaddr(&wide), gaddr(&bytes), 0, 0, sp);
    f_002747f8(gaddr(&path), wide.begin, wide.end, 0, sp);
    free_plain(wide, sp);
    free_bytes(bytes, sp);
    f_00284a30(gaddr(&source), 0, 0, 0, sp);
    return path.begin;
}

// One of the C library's 16-bit case tables, indexed from -1.
u32 case_table(const char* name) { return ref<u32>(data_object(name)); }
u32 map_case(u32 table, u32 c) { return ref<u16>(table + 2 * (c + 1)); }

// The Latin-1 letter of a unit from 192 to 254 in the other case, or the unit as it is: such a
// UTF-16 unit is a whole letter, and the C library's byte tables (the C locale's) map A-Z and a-z
// only, so an upper-cased "Spielstände" kept its "ä". The signs × and ÷ have no case; ß and ÿ
// have no upper case within the range.
u32 latin1_case(u32 c, bool upper) {
    if (upper) return c >= 0xE0 && c <= 0xFE && c != 0xF7 ? c - 32 : c;
    return c >= 0xC0 && c <= 0xDE && c != 0xD7 ? c + 32 : c;
}

// A copy of the source WString (same allocator words), every unit up to 255 mapped.
u64 case_mapped_copy(u32 dest, u32 source, bool upper, u32 sp) {
    auto& d = ref<WStringWords>(dest);
    const auto& s = ref<WStringWords>(source);
    d.alloc[0] = s.alloc[0];
    d.alloc[1] = s.alloc[1];
    f_0003dbb0(dest, s.begin, s.end, 0, sp);
    const u32 table = case_table(upper ? "_toupper_tab_" : "_tolower_tab_");
    for (u32 a = d.begin; a != d.end; a += 2)
        if (ref<u16>(a) <= 255) ref<u16>(a) = u16(latin1_case(map_case(table, ref<u16>(a)), upper));
    return ret(dest);
}

// A WString copy of the text the provider's operation gives for the key.
u64 provider_text(u32 dest, u32 slot, u32 key, u32 sp) {
    const u32 provider = lo32(f_00348200(0, 0, 0, 0, sp));
    const u32 text = lo32(vcall(provider, slot, key, 0, 0, sp));
    auto& d = ref<WStringWords>(dest);
    f_00348210(gaddr(&d.alloc), 0, 0, 0, sp);
    u32 end = text;
    while (text && ref<u16>(end)) end += 2;
    f_0003dbb0(dest, text, end, 0, sp);
    return ret(dest);
}

}  // namespace

// Path A: from the system layer's fixed path string.
GUEST_FN(f_003719ac) { return ret(cached_path(g_kernel.paths[0], f_00284d38, sp)); }
// Path B: from the cached Java path.
GUEST_FN(f_003723a4) { return ret(cached_path(g_kernel.paths[1], f_00284ae8, sp)); }
// Path C: from the Java path.
GUEST_FN(f_00372268) { return ret(cached_path(g_kernel.paths[2], f_00284a7c, sp)); }

// Locale text (WString to fill): lower case, the first underscore turned into a hyphen.
GUEST_FN(f_00373548) {
    const u32 device = lo32(f_00370c9c(0, 0, 0, 0, sp));
    const u32 text = device ? lo32(vcall(device, 15, 0, 0, 0, sp)) : 0;
    WordArray bytes;
    f_001a76d0(gaddr(&bytes), text ? text : gaddr(g_empty_bytes), 0, 0, sp);
    if (bytes.begin == bytes.end) {
        free_bytes(bytes, sp);
        f_001a76d0(gaddr(&bytes), gaddr(kDefaultLocale), 0, 0, sp);
    } else {
        const u32 table = case_table("_tolower_tab_");
        for (u32 a = bytes.begin; a != bytes.end; a++) ref<u8>(a) = u8(map_case(table, ref<u8>(a)));
    }
    for (u32 a = bytes.begin; a != bytes.end; a++)
        if (ref<u8>(a) == '_') {
            ref<u8>(a) = '-';
            break;
        }
    f_0034da5c(r0, bytes.begin, 0, 0, sp);
    free_bytes(bytes, sp);
    return ret(r0);
}

// Case-mapped copies (WString to fill, ignored, source WString): lower case, upper case.
GUEST_FN(f_00373190) { return case_mapped_copy(r0, r2, false, sp); }
GUEST_FN(f_0037321c) { return case_mapped_copy(r0, r2, true, sp); }

// Text by key (WString to fill, ignored, key): the provider's operation 8, or operation 7.
GUEST_FN(f_003732f8) { return provider_text(r0, 8, r2, sp); }
GUEST_FN(f_003738d4) { return provider_text(r0, 7, r2, sp); }

namespace {
// A record of three empty inline 16-bit strings after its vtable.
struct StaticTextRecord {
    u32 vtable;
    InlineWString16 texts[3];
};
static_assert(sizeof(StaticTextRecord) == 40 * 4);
StaticTextRecord g_static_text_record;
}  // namespace

GUEST_TABLE(vt_StaticTextRecord, f_00288408, f_00288408);

// Static text record's initialiser.
GUEST_FN(f_00373490) {
    auto& r = g_static_text_record;
    r.vtable = gaddr(vt_StaticTextRecord);
    for (InlineWString16& s : r.texts) {
        s.begin = s.end = s.storage_ptr = gaddr(s.storage);
        s.cap = s.begin + sizeof s.storage;
        s.word = 0;
        s.storage[0] = 0;
    }
    imp___aeabi_atexit(gaddr(&r), vt_StaticTextRecord[0], 0, 0, sp);
    return ret(0);
}
GUEST_INIT(f_00373490);
