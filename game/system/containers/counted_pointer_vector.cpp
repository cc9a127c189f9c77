// The vector of pointers to intrusively counted objects, each element owning one reference, and
// the shared routine that answers 0 which many callers use as a constant predicate.
#include <cstring>

#include "guest.h"
#include "protos.h"

namespace {

struct CountedPtrVector {
    u32 begin;  // 0 while nothing was ever allocated
    u32 end;
    u32 cap;
};
static_assert(sizeof(CountedPtrVector) == 12);

constexpr u32 SLOT_ADD_REFERENCE = 3;

void add_reference(u32 object, u32 sp) {
    if (object) vcall(object, SLOT_ADD_REFERENCE, 0, 0, 0, sp);
}
void release(u32 object, u32 sp) { f_0003da64(object, 0, 0, 0, sp); }

// Stores a pointer over an element that holds one: the new one gains a reference before the old
// one loses its own; the same pointer changes nothing.
void assign(u32 slot, u32 value, u32 sp) {
    const u32 old = ref<u32>(slot);
    if (old == value) return;
    add_reference(value, sp);
    ref<u32>(slot) = value;
    release(old, sp);
}

}  // namespace

// Insert (vector, position, address of the pointer to insert): the element before the position,
// with its own reference. Growth: 1 element from empty, then twice the count.
GUEST_FN(f_00052528) {
    auto& v = ref<CountedPtrVector>(r0);
    const u32 pos = r1;
    // Read before anything moves: a value inside the vector itself keeps what it named.
    const u32 value = ref<u32>(r2);
    if (v.end != v.cap) {
        if (pos == v.end) {
            add_reference(value, sp);
            ref<u32>(v.end) = value;
        } else {
            const u32 last = ref<u32>(v.end - 4);
            add_reference(last, sp);
            ref<u32>(v.end) = last;
            for (u32 slot = v.end - 4; slot > pos; slot -= 4) assign(slot, ref<u32>(slot - 4), sp);
            assign(pos, value, sp);
        }
        v.end += 4;
        return ret(0);
    }
    const u32 n = (v.end - v.begin) / 4;
    const u32 capacity = n == 0 ? 1 : 2 * n;
    const u32 fresh = lo32(f_0027e8e8(capacity * 4, 0, 0, 0, sp));
    u32 out = fresh;
    auto put = [&](u32 p) {
        add_reference(p, sp);
        ref<u32>(out) = p;
        out += 4;
    };
    for (u32 at = v.begin; at != pos; at += 4) put(ref<u32>(at));
    put(value);
    for (u32 at = pos; at != v.end; at += 4) put(ref<u32>(at));
    for (u32 at = v.begin; at != v.end; at += 4) release(ref<u32>(at), sp);
    if (v.begin) f_0027e644(v.begin, 0, 0, 0, sp);
    v.begin = fresh;
    v.end = out;
    v.cap = fresh + capacity * 4;
    return ret(0);
}

// The shared zero routine: 0 in r0, r1 as it came.
GUEST_FN(f_00048c18) { return ret(0, r1); }
