// Text to glyph mapping for the three face kinds: UTF-16 and 8-bit text to 16-bit glyph indices
// (default-ignorable characters become 0xFFFE, missing ones the substitute glyph, 0xFFFF or
// nothing), the has-glyph query by character or script, the character-map and kerning-pair map
// finds of the described kinds, and the kerning of a page-described face.
#include "game/text/text_internal.h"

using namespace textengine;

namespace {

constexpr u32 DESCRIBED_CHARMAP = 332, PAGE_CHARMAP = 360, PAGE_KERNING = 292;

// Lower-bound descent over a map whose root lies at map+12 and sentinel at map+4; `less` orders a
// node's key before the searched key.
template <class Less, class Equal>
u32 map_lower_find(u32 map, Less less, Equal equal) {
    const u32 sentinel = map + 4;
    u32 best = sentinel;
    for (u32 n = ref<u32>(map + 12); n;) {
        if (!less(n)) {
            best = n;
            n = ref<u32>(n + 4);  // smaller keys
        } else {
            n = ref<u32>(n);  // greater keys
        }
    }
    return best != sentinel && equal(best) ? best : sentinel;
}

u32 charmap_find(u32 map, u16 code) {
    return map_lower_find(
        map, [&](u32 n) { return ref<u16>(n + 16) < code; }, [&](u32 n) { return ref<u16>(n + 16) == code; });
}

// One code's lookup: true with the glyph when found.
struct Lookup {
    virtual bool find(u32 code, u16& glyph) const = 0;
};

struct MapLookup : Lookup {
    u32 map;
    explicit MapLookup(u32 m) : map(m) {}
    bool find(u32 code, u16& glyph) const override {
        const u32 n = charmap_find(map, u16(code));
        if (n == map + 4) return false;
        glyph = ref<u16>(n + 18);
        return true;
    }
};

struct ScalerLookup : Lookup {
    u32 face;
    u32 sp;
    ScalerLookup(u32 f, u32 sp_) : face(f), sp(sp_) {}
    bool find(u32 code, u16& glyph) const override {
        const ScalerFace& f = ref<ScalerFace>(face);
        if (!f.instance) return false;
        const u32 err = face + offsetof(ScalerFace, error);
        const u32 g = lo32(f_003df0c0(f.instance, code, err, 0, sp)) & 0xFFFF;
        if (scaler_failed(face)) return false;
        if (g) {
            glyph = u16(g);
            return true;
        }
        const u32 has = lo32(f_003defc4(f.instance, code, 0, err, sp));
        if (scaler_failed(face)) return false;
        if (has) {
            glyph = 0;
            return true;
        }
        return false;
    }
};

// The mapping rule shared by every kind and form.
u32 map_text(u32 face, const Lookup& lookup, u32 text, u32 count, u32 unit, u32 out, u32 sp) {
    if (count == 0 || text + count * unit <= text) return 0;
    const bool substitute = ref<u8>(sp) != 0;
    const u32 stride = ref<u32>(sp + 4);
    const bool keep = ref<u8>(sp + 8) != 0;
    const u16 substitute_glyph = ref<FontFace>(face).substitute;
    u32 emitted = 0;
    for (u32 i = 0; i < count; i++) {
        const u32 code = unit == 2 ? ref<u16>(text + 2 * i) : ref<u8>(text + i);
        u16 glyph = 0;
        if (!lookup.find(code, glyph)) {
            if (default_ignorable(code))
                glyph = GLYPH_IGNORABLE;
            else if (substitute)
                glyph = substitute_glyph;
            else if (keep)
                glyph = GLYPH_MISSING;
            else
                continue;
        }
        if (out) {
            ref<u16>(out) = glyph;
            out += stride;
        }
        emitted++;
    }
    return emitted;
}

// Has glyph by code and script index, with the per-character test of the kind.
u32 has_glyph(u32 face, u32 code, s32 script, const Lookup& lookup) {
    code &= 0xFFFF;
    if (code <= 0x7F) return 1;
    u16 g;
    if (script == -1) return code == 0xFFFF ? 1 : lookup.find(code, g) ? 1 : 0;
    if (script == 0 || script == 21 || script == 30) return lookup.find(code, g) ? 1 : 0;
    if (script >= 1 && script <= 63) {
        const FontFace& f = ref<FontFace>(face);
        const u32 word = script < 32 ? f.scriptLow : f.scriptHigh;
        return (word >> (script & 31)) & 1;
    }
    return 0;
}

}  // namespace

// Described face (kind 4): UTF-16 and 8-bit.
GUEST_FN(f_00395e18) { return ret(map_text(r0, MapLookup(r0 + DESCRIBED_CHARMAP), r1, r2, 2, r3, sp)); }
GUEST_FN(f_00395ab0) { return ret(map_text(r0, MapLookup(r0 + DESCRIBED_CHARMAP), r1, r2, 1, r3, sp)); }
// Page face (kind 1).
GUEST_FN(f_0039682c) { return ret(map_text(r0, MapLookup(r0 + PAGE_CHARMAP), r1, r2, 2, r3, sp)); }
GUEST_FN(f_003964c4) { return ret(map_text(r0, MapLookup(r0 + PAGE_CHARMAP), r1, r2, 1, r3, sp)); }
// Scaler face (kind 2).
GUEST_FN(f_00397240) { return ret(map_text(r0, ScalerLookup(r0, sp), r1, r2, 2, r3, sp)); }
GUEST_FN(f_00396ed8) { return ret(map_text(r0, ScalerLookup(r0, sp), r1, r2, 1, r3, sp)); }

// One character of a scaler face: face, code pointer, glyph result pointer or 0; answers 1.
GUEST_FN(f_00391da8) {
    const u32 code = ref<u16>(r1);
    u16 glyph = 0;
    const bool found = ScalerLookup(r0, sp).find(code, glyph);
    if (r2)
        ref<u16>(r2) = found                     ? glyph
                       : default_ignorable(code) ? GLYPH_IGNORABLE
                                                 : ref<FontFace>(r0).substitute;
    return ret(1);
}

// Has glyph (slot 17): kinds 4, 1 and 2.
GUEST_FN(f_0039aae0) { return ret(has_glyph(r0, r1, s32(r2), MapLookup(r0 + DESCRIBED_CHARMAP))); }
GUEST_FN(f_0039abf0) { return ret(has_glyph(r0, r1, s32(r2), MapLookup(r0 + PAGE_CHARMAP))); }
GUEST_FN(f_0038fa18) { return ret(has_glyph(r0, r1, s32(r2), ScalerLookup(r0, sp))); }

// Character-map find: result word, map, key pointer.
GUEST_FN(f_0038ed90) {
    ref<u32>(r0) = charmap_find(r1, ref<u16>(r2));
    return ret(r0);
}

// Kerning-pair map find: result word, map, key {first, second}.
GUEST_FN(f_0038edf4) {
    const u16 first = ref<u16>(r2), second = ref<u16>(r2 + 2);
    ref<u32>(r0) = map_lower_find(
        r1,
        [&](u32 n) {
            const u16 a = ref<u16>(n + 16), b = ref<u16>(n + 18);
            return a < first || (a == first && b < second);
        },
        [&](u32 n) { return ref<u16>(n + 16) == first && ref<u16>(n + 18) == second; });
    return ret(r0);
}

// Kerning of a page-described face: face, first, second, {x, y} out; stack byte: swap.
GUEST_FN(f_0038ee94) {
    u16 key[2] = {u16(r1), u16(r2)};
    if (ref<u8>(sp) & 1) std::swap(key[0], key[1]);
    u32 node = 0;
    const u32 map = r0 + PAGE_KERNING;
    f_0038edf4(gaddr(&node), map, gaddr(key), 0, sp);
    if (node == map + 4) {
        ref<float>(r3) = ref<float>(r3 + 4) = textlit::NO_KERNING;
        return ret(0);
    }
    ref<u32>(r3) = ref<u32>(node + 20);
    ref<u32>(r3 + 4) = ref<u32>(node + 24);
    return ret(1);
}
