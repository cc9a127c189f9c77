// The font alias list: process-wide {path, family name} pairs through which a font handle learns
// the family of the font file it has just loaded.
#include <vector>

#include "game/text/text_internal.h"

using namespace textengine;

namespace {

struct AliasPair {
    WString key;
    WString family;
};
static_assert(sizeof(AliasPair) == 40);

// The static object holding the list: begin at +24, end at +28, capacity end at +32.
struct AliasListObject {
    u32 words[6];
    u32 begin, end, cap;
};
AliasListObject g_alias_list;

u32 pair_count() { return (g_alias_list.end - g_alias_list.begin) / sizeof(AliasPair); }
AliasPair& pair_at(u32 i) { return ref<AliasPair>(g_alias_list.begin + sizeof(AliasPair) * i); }

bool same_text(const WString& s, u32 begin, u32 units) {
    return (s.end - s.begin) / 2 == units &&
           std::memcmp(ptr<void>(s.begin), ptr<void>(begin), 2 * units) == 0;
}

s32 find_key(u32 begin, u32 units) {
    for (u32 i = 0; i < pair_count(); i++)
        if (same_text(pair_at(i).key, begin, units)) return s32(i);
    return -1;
}

void make_string(WString& s, u32 begin, u32 end, u32 sp) {
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&s), begin, end, 0, sp);
}

void append_pair(u32 key_begin, u32 key_end, u32 family_begin, u32 family_end, u32 sp) {
    AliasPair pair;
    make_string(pair.key, key_begin, key_end, sp);
    make_string(pair.family, family_begin, family_end, sp);
    if (g_alias_list.end + sizeof(AliasPair) <= g_alias_list.cap) {
        std::memcpy(ptr<void>(g_alias_list.end), &pair, sizeof pair);
        g_alias_list.end += sizeof(AliasPair);
        return;
    }
    f_00388e78(g_alias_list.end, gaddr(&pair), 0, 0, sp);
    f_00048dc4(gaddr(&pair.key), 0, 0, 0, sp);
    f_00048dc4(gaddr(&pair.family), 0, 0, 0, sp);
}

void default_records(u32 block, u32 n) {
    ref<u32>(block) = n;
    for (u32 i = 0; i < n; i++) {
        FaceDescription& d = ref<FaceDescription>(block + 4 + 116 * i);
        std::memset(&d, 0, sizeof d);
        d.size = textlit::DEFAULT_SIZE;
        d.weight = textlit::DEFAULT_WEIGHT;
        d.fourth = textlit::UNIT;
        d.effect1 = d.effect2 = textlit::UNIT;
        d.textColour = 0xFFFFFFFFu;
        d.effectColour = 0xFF000000u;
        d.effectWord = -1;
    }
}

}  // namespace

// Appends {key, family} (both NUL-terminated UTF-16) when the family is not listed yet.
u32 font_alias_append(u32 key_text, u32 family_text, u32 sp) {
    const u32 units = u16len(family_text);
    for (u32 i = 0; i < pair_count(); i++)
        if (same_text(pair_at(i).family, family_text, units)) return 0;
    append_pair(key_text, key_text + 2 * u16len(key_text), family_text, family_text + 2 * units, sp);
    return 1;
}

// Lookup: handle (unused), path WString, registry, 1; the family-name WString or 0.
GUEST_FN(f_0038923c) {
    const WString& path = ref<WString>(r1);
    const u32 path_units = (path.end - path.begin) / 2;
    s32 at = find_key(path.begin, path_units);
    if (at >= 0) return ret(gaddr(&pair_at(u32(at)).family));
    const u32 n = pair_count();
    const u32 allocator = lo32(f_00350930(0, 0, 0, 0, sp));
    const u32 block = alloc(allocator, 116 * (n + 1) + 4, sp);
    if (!block) return ret(0);
    default_records(block, n + 1);
    const u32 records = block + 4;
    const u32 k = lo32(vcall(r2, 10, records, n + 1, 0, sp));
    // The second listing never asks for more records than the block holds.
    vcall(r2, 10, records, k < n + 1 ? k : n + 1, 0, sp);
    if (k == n + 1) {
        for (u32 i = 0; i < n + 1; i++) {
            const u32 name = records + 116 * i;
            const u32 units = u16len(name);
            bool known = false;
            for (u32 j = 0; j < pair_count() && !known; j++)
                known = same_text(pair_at(j).family, name, units);
            if (!known) append_pair(path.begin, path.end, name, name + 2 * units, sp);
            at = find_key(path.begin, path_units);
            if (at >= 0) {
                release_block(allocator, block, 0, sp);
                return ret(gaddr(&pair_at(u32(at)).family));
            }
        }
        release_block(allocator, block, 0, sp);
        return ret(0);
    }
    release_block(allocator, block, 0, sp);
    // Without a settings provider there is no default font to look for: the first pair stands.
    const u32 provider = lo32(f_00348200(0, 0, 0, 0, sp));
    if (!provider) return ret(pair_count() ? gaddr(&pair_at(0).family) : 0);
    const u32 dir = lo32(vcall(provider, 3, 0, 0, 0, sp)), spec = lo32(vcall(provider, 2, 0, 0, 0, sp));
    const u32 dir_units = u16len(dir), spec_units = u16len(spec);
    std::vector<u16> text(dir_units + spec_units);
    std::memcpy(text.data(), ptr<void>(dir), 2 * dir_units);
    std::memcpy(text.data() + dir_units, ptr<void>(spec), 2 * spec_units);
    at = find_key(gaddr(text.data()), dir_units + spec_units);
    if (at >= 0) return ret(gaddr(&pair_at(u32(at)).family));
    // With an empty list there is no first pair to answer.
    return ret(pair_count() ? gaddr(&pair_at(0).family) : 0);
}

// Insert when full: position, pair (copied). The storage doubles (40 bytes when empty).
GUEST_FN(f_00388e78) {
    const u32 n = pair_count();
    const u32 index = (r0 - g_alias_list.begin) / sizeof(AliasPair);
    const u32 old_bytes = g_alias_list.cap - g_alias_list.begin;
    const u32 bytes = old_bytes ? 2 * old_bytes : sizeof(AliasPair);
    const u32 storage = lo32(f_0027e7c4(bytes < (n + 1) * 40 ? (n + 1) * 40 : bytes, 0, 0, 0, sp));
    auto copy_into = [&](u32 dst, const AliasPair& src) {
        AliasPair& d = ref<AliasPair>(dst);
        make_string(d.key, src.key.begin, src.key.end, sp);
        make_string(d.family, src.family.begin, src.family.end, sp);
    };
    u32 j = 0;
    for (u32 i = 0; i < n; i++) {
        if (i == index) copy_into(storage + 40 * j++, ref<AliasPair>(r1));
        copy_into(storage + 40 * j++, pair_at(i));
    }
    if (index >= n) copy_into(storage + 40 * j++, ref<AliasPair>(r1));
    for (u32 i = 0; i < n; i++) {
        f_00048dc4(gaddr(&pair_at(i).key), 0, 0, 0, sp);
        f_00048dc4(gaddr(&pair_at(i).family), 0, 0, 0, sp);
    }
    if (g_alias_list.begin) f_0027e660(g_alias_list.begin, 0, 0, 0, sp);
    g_alias_list.begin = storage;
    g_alias_list.end = storage + 40 * (n + 1);
    g_alias_list.cap = storage + (bytes < (n + 1) * 40 ? (n + 1) * 40 : bytes);
    return ret(r0);
}

// Destroys the list (process exit): r0 = the list object.
GUEST_FN(f_003885e4) {
    for (u32 i = 0; i < pair_count(); i++) {
        f_00048dc4(gaddr(&pair_at(i).key), 0, 0, 0, sp);
        f_00048dc4(gaddr(&pair_at(i).family), 0, 0, 0, sp);
    }
    if (g_alias_list.begin) f_0027e660(g_alias_list.begin, 0, 0, 0, sp);
    g_alias_list.begin = g_alias_list.end = g_alias_list.cap = 0;
    return ret(r0);
}
