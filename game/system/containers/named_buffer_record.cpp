// The named buffer record: a heap copy of a C-string name paired with one heap buffer that is
// released and refilled at run time.
#include "guest.h"
#include "protos.h"

namespace {
struct NamedBufferRecord {
    u32 unused[2];
    u32 name;  // strdup copy, freed with free
    u32 words[6];
    u32 buffer;  // global operator new block, or 0
};
static_assert(sizeof(NamedBufferRecord) == 40);

NamedBufferRecord& R(u32 r) { return ref<NamedBufferRecord>(r); }
}  // namespace

// Constructor (record, name).
GUEST_FN(f_0037c4e4) {
    auto& r = R(r0);
    r.name = lo32(imp_strdup(r1, 0, 0, 0, sp));
    for (u32& w : r.words) w = 0;
    r.buffer = 0;
    return ret(r0);
}

// Destructor (record): the name and the buffer.
GUEST_FN(f_0037c4c4) {
    auto& r = R(r0);
    imp_free(r.name, 0, 0, 0, sp);
    if (r.buffer) f_0027e644(r.buffer, 0, 0, 0, sp);
    return ret(r0);
}

// Release the buffer (record): freed once, then cleared.
GUEST_FN(f_0037c4a0) {
    auto& r = R(r0);
    if (r.buffer) f_0027e644(r.buffer, 0, 0, 0, sp);
    r.buffer = 0;
    return ret(r0);
}

GUEST_FN(f_0037c49c) { return ret(r0); }
