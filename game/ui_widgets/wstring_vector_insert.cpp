// Insertion into a vector of UTF-16 strings whose storage comes from the global heap ({begin, end,
// capacity end} of 20-byte strings, no allocator member): the station screens' lists and the
// document library's key tables grow through it.
#include <cstring>

#include "game/system/text/wstring.h"
#include "game/ui_widgets/widget_shared.h"
#include "protos.h"

namespace {

struct StringVector {
    u32 begin, end, cap;
};

// A copy of `src` constructed at `at`: the source's allocator words, then its text.
void construct_copy(u32 at, const WString& src, u32 sp) {
    auto& s = ref<WString>(at);
    s.alloc[0] = src.alloc[0];
    s.alloc[1] = src.alloc[1];
    f_0003dbb0(at, src.begin, src.end, 0, sp);
}

void assign(u32 at, const WString& src, u32 sp) { f_000470b0(at, src.begin, src.end, 0, sp); }

}  // namespace

// Storage of the string vectors (byte count): global operator new with flags 0.
GUEST_FN(f_0008391c) { return ret(lo32(f_0027e7c4(r0, 0, 0, 0, sp))); }

// Insert a copy (vector, position, string). A full vector moves to new storage of twice its
// element count (one element when empty); otherwise the elements from the position move back one
// place by assignment and the string is assigned to the position.
GUEST_FN(f_00084bcc) {
    auto& v = ref<StringVector>(r0);
    const u32 pos = r1;
    const u32 n = (v.end - v.begin) / sizeof(WString);
    if (v.end == v.cap) {
        const u32 grown = n ? 2 * n : 1;
        const u32 fresh = lo32(f_0008391c(grown * sizeof(WString), 0, 0, 0, sp));
        if (!fresh) widgetshared::out_of_memory("string vector storage");
        // The new string is made first (it may be one of the vector's own); the others move to
        // the new storage as they are, since a string holds no pointer into itself: a growth
        // copies no text and makes no string anew.
        const u32 before = pos - v.begin, after = v.end - pos;
        construct_copy(fresh + before, ref<WString>(r2), sp);
        if (before) std::memcpy(ptr<void>(fresh), ptr<void>(v.begin), before);
        if (after) std::memcpy(ptr<void>(fresh + before + sizeof(WString)), ptr<void>(pos), after);
        f_0027e644(v.begin, 0, 0, 0, sp);
        v.begin = fresh;
        v.end = fresh + before + sizeof(WString) + after;
        v.cap = fresh + grown * sizeof(WString);
        return ret(r0);
    }
    // The string may lie in the vector at or after the position: after the move it sits one place
    // further back.
    u32 src = r2;
    if (src >= pos && src < v.end) src += sizeof(WString);
    if (pos == v.end) {
        construct_copy(v.end, ref<WString>(r2), sp);
    } else {
        construct_copy(v.end, ref<WString>(v.end - sizeof(WString)), sp);
        for (u32 at = v.end - sizeof(WString); at > pos; at -= sizeof(WString))
            assign(at, ref<WString>(at - sizeof(WString)), sp);
        assign(pos, ref<WString>(src), sp);
    }
    v.end += sizeof(WString);
    return ret(r0);
}
