// Small scene utilities: a null-safe add-reference for scene objects, the first and last
// occurrence of a unit sequence in UTF-16 text, a class-specific allocation, and the release
// and destruction of small owners of one object.
#include "game/camera/utility_support.h"
#include "guest_data.h"

namespace {

// A class that holds one counted scene object after its table.
struct ObjectHolder {
    u32 vtable;
    u32 object;
};

bool same_units(u32 a, u32 b, u32 n) {
    for (u32 i = 0; i < n; i++)
        if (ref<u16>(a + 2 * i) != ref<u16>(b + 2 * i)) return false;
    return true;
}

}  // namespace

extern u32 vt_ObjectHolder[];
extern u32 vt_ObjectHolderB[];
GUEST_TABLE(vt_ObjectHolder, f_00058814, f_0005f920);
GUEST_TABLE(vt_ObjectHolderB, f_00058814, f_000595dc);

// add reference (scene object or null)
GUEST_FN(f_00058220) {
    scene::add_ref(r0, sp);
    return ret(r0);
}

// last occurrence (haystack begin, end, needle begin, end) -> its start, or the haystack end;
// an empty haystack or needle gives the haystack begin.
GUEST_FN(f_00058314) {
    const u32 hb = r0, he = r1, nb = r2, ne = r3;
    if (he <= hb || ne <= nb) return ret(hb);
    const u32 n = (ne - nb) / 2, h = (he - hb) / 2;
    if (h < n) return ret(he);
    const u16 first = ref<u16>(nb);
    for (u32 start = h - n + 1; start-- > 0;) {
        while (ref<u16>(hb + 2 * start) != first) {
            if (start == 0) return ret(he);
            start--;
        }
        if (same_units(hb + 2 * start + 2, nb + 2, n - 1)) return ret(hb + 2 * start);
        if (start == 0) break;
    }
    return ret(he);
}

// first index (string, needle units, n) -> index of the first occurrence, 0 for n = 0, -1 when
// absent or longer than the string
GUEST_FN(f_0005913c) {
    const WString& s = ref<WString>(r0);
    const u32 n = r2;
    if (n == 0) return ret(0);
    if (n > wstring_length(s)) return ret(u32(-1));
    const u32 at = lo32(f_00042e54(s.begin, s.end, r1, r1 + 2 * n, sp));
    return ret(at == s.end ? u32(-1) : (at - s.begin) / 2);
}

// class-specific allocation (size) -> a block of the global heap
GUEST_FN(f_0005910c) { return ret(cu::global_new(r0, sp)); }

// (owner slot): the owned polymorphic object goes through its deleting destructor
GUEST_FN(f_000583f0) {
    const u32 owned = ref<u32>(r0);
    if (owned) vcall(owned, 1, 0, 0, 0, sp);
    ref<u32>(r0) = 0;
    return ret(r0);
}

// (owner slot): the owned record's scene object is released, the record freed
GUEST_FN(f_00058710) {
    const u32 record = ref<u32>(r0);
    if (record) {
        scene::release(ref<u32>(record), sp);
        cu::global_delete(record, sp);
    }
    ref<u32>(r0) = 0;
    return ret(r0);
}

// destructor of a holder of one scene object
GUEST_FN(f_00058814) {
    ObjectHolder& h = ref<ObjectHolder>(r0);
    h.vtable = gaddr(vt_ObjectHolder);
    if (h.object) scene::release(h.object, sp);
    return ret(r0);
}

// deleting destructor of the second holder class
GUEST_FN(f_000595dc) {
    ObjectHolder& h = ref<ObjectHolder>(r0);
    h.vtable = gaddr(vt_ObjectHolderB);
    if (h.object) scene::release(h.object, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}
