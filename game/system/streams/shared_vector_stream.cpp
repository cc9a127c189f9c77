// SharedVectorStream: a readable and writable game-side stream over a byte vector that every copy
// of the stream shares. The copies form a ring; the last one to go frees the vector.
#include <cstring>

#include "game/system/containers/byte_vector.h"
#include "game/system/streams/stream_types.h"
#include "guest_data.h"
#include "protos.h"

// Stream side: 0 destructor, 1 deleting destructor, 2 size, 3 read, 4 tell, 5 seek; then the
// class's own write, flush and the empty operation the flush ends in.
GUEST_TABLE(vt_SharedVectorStream, f_0035276c, f_003528dc, f_003526f4, f_00352888, f_0035270c, f_00352714,
            f_00352800, f_00352758, f_00352708);
// StreamWriter side, after the offset back to the whole stream: 0 destructor, 1 deleting
// destructor, 2 write, 3 flush, 4 tell, 5 seek, then the same tail.
GUEST_TABLE(vt_SharedVectorStreamWriterTable, u32(-s32(offsetof(SharedVectorStream, vtable2))), f_003527f0,
            f_00352968, f_00352978, f_00352758, f_00352998, f_00352988, f_00352978, f_00352758, f_00352708);

namespace {

SharedVectorStream& V(u32 s) { return ref<SharedVectorStream>(s); }
u32 ring(u32 s) { return s + offsetof(SharedVectorStream, next); }
u32 stream_of_ring(u32 node) { return node - offsetof(SharedVectorStream, next); }

u32 size_of(const SharedVectorStream& s) {
    return s.vector ? ref<ByteVector>(s.vector).end - ref<ByteVector>(s.vector).begin : 0;
}

// The whole stream from its StreamWriter side: the table holds the offset back.
u32 from_writer(u32 w) { return w + ref<u32>(ref<u32>(w) - 4); }

void set_tables(SharedVectorStream& s) {
    s.vtable = gaddr(vt_SharedVectorStream);
    s.vtable2 = gaddr(vt_SharedVectorStreamWriterTable) + 4;
}

}  // namespace

// Copy constructor (new stream, source): shares the source's vector and joins its ring just
// before the source; a source without a vector gives a lone empty stream.
GUEST_FN(f_0035269c) {
    auto& s = V(r0);
    set_tables(s);
    s.position = 0;
    s.vector = V(r1).vector;
    s.next = s.prev = ring(r0);
    if (s.vector) {
        auto& src = V(r1);
        s.next = ring(r1);
        s.prev = src.prev;
        V(stream_of_ring(src.prev)).next = ring(r0);
        src.prev = ring(r0);
    }
    return ret(r0);
}

GUEST_FN(f_003526f4) { return ret(size_of(V(r0))); }
GUEST_FN(f_0035270c) { return ret(V(r0).position); }

// Seek (stream, offset, whence): 0 sets, 1 adds, 2 from the size; past the end is allowed (a
// write fills the gap), a negative target is refused and moves nothing.
GUEST_FN(f_00352714) {
    auto& s = V(r0);
    u32 target = s.position;
    if (r2 == 0) target = r1;
    if (r2 == 1) target = s.position + r1;
    if (r2 == 2) target = size_of(s) + r1;
    if (s32(target) >= 0) s.position = target;
    return ret(r0);
}

// Read (stream, destination, count): the bytes copied, 0 at or past the end.
GUEST_FN(f_00352888) {
    auto& s = V(r0);
    const s32 left = s32(size_of(s)) - s32(s.position);
    if (left <= 0 || s32(r2) <= 0) return ret(0);
    const u32 n = s32(r2) < left ? r2 : u32(left);
    std::memcpy(ptr<void>(r1), ptr<void>(ref<ByteVector>(s.vector).begin + s.position), n);
    s.position += n;
    return ret(n);
}

// Write (stream, source, count): the count written, 0 when nothing could be. A gap between the
// end and the position is filled with zero bytes.
GUEST_FN(f_00352800) {
    auto& s = V(r0);
    const u32 n = r2;
    if (n == 0) return ret(0);
    const u32 end = s.position + n;
    if (s32(end) < 0 || end < s.position) return ret(0);
    if (!s.vector) {
        // A stream that never had bytes gets its own vector.
        s.vector = lo32(f_0027e8e8(sizeof(ByteVector), 0, 0, 0, sp));
        if (!s.vector) return ret(0);
        ref<ByteVector>(s.vector) = {0, 0, 0};
    }
    auto& v = ref<ByteVector>(s.vector);
    if (end > v.end - v.begin) {
        const u8 zero = 0;
        f_00325b04(s.vector, v.end, end - (v.end - v.begin), gaddr(&zero), sp);
        if (v.end - v.begin < end) return ret(0);
    }
    std::memcpy(ptr<void>(v.begin + s.position), ptr<void>(r1), n);
    s.position = end;
    return ret(n);
}

// Destructor: a stream that shares its ring only leaves it; the last one frees the vector.
GUEST_FN(f_0035276c) {
    auto& s = V(r0);
    set_tables(s);
    if (s.next != ring(r0)) {
        V(stream_of_ring(s.prev)).next = s.next;
        V(stream_of_ring(s.next)).prev = s.prev;
        s.next = s.prev = ring(r0);
    } else if (s.vector) {
        const u32 storage = ref<ByteVector>(s.vector).begin;
        if (storage) f_0027e644(storage, 0, 0, 0, sp);
        f_0027e644(s.vector, 0, 0, 0, sp);
    }
    s.vector = 0;
    return ret(r0);
}

GUEST_FN(f_003528dc) {
    f_0035276c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// The flush: the stream's own slot 8 with the arguments unchanged.
GUEST_FN(f_00352758) { return vcall(r0, 8, r1, r2, r3, sp); }
GUEST_FN(f_00352708) { return ret(r0); }

// Entries through the StreamWriter table.
GUEST_FN(f_003527f0) { return f_0035276c(from_writer(r0), r1, r2, r3, sp); }
GUEST_FN(f_00352968) { return f_003528dc(from_writer(r0), r1, r2, r3, sp); }
GUEST_FN(f_00352978) { return f_00352800(from_writer(r0), r1, r2, r3, sp); }
GUEST_FN(f_00352988) { return f_00352714(from_writer(r0), r1, r2, r3, sp); }
GUEST_FN(f_00352998) { return f_0035270c(from_writer(r0), r1, r2, r3, sp); }
