// Notifications of the audio file layer and the stream prefetcher: every step reports to the
// global AudioIoObserver (its slot 0, with the context word as fifth argument). Records are
// built on the poster's stack and live only during the call.
#include <cstring>

#include "game/audio/streams/audio_files.h"
#include "protos.h"

using namespace audiofs;
using namespace audiostream;

namespace {
// Descriptor texts of the stream notification categories 18 to 27.
constexpr char kCategoryNames[10][16] = {"level", "underrun", "file",    "closing", "urgent",
                                         "state", "transfer", "request", "block",   "spare"};

u32 descriptor(u32 category) { return gaddr(kCategoryNames[(category - 18) % 10]); }

void observe(u32 code, u32 third, u32 fourth, u32 sp) {
    const u32 observer = lo32(f_00304db0(0, 0, 0, 0, sp));
    const u32 word = lo32(f_00304dc0(0, 0, 0, 0, sp));
    vcall(observer, 0, code, third, fourth, StackArgs(sp, {word}).sp);
}

// Copies a name cut to 31 characters into a 32-byte field.
void name32(u32 dst, u32 name) {
    std::memset(ptr<void>(dst), 0, 32);
    if (name) copy_text(ptr<char>(dst), ptr<char>(name), 32);
}

const Prefetcher& P(u32 pf) { return ref<Prefetcher>(pf); }
u32 current_handle(u32 pf) { return P(pf).current ? ref<Request>(P(pf).current).handle : 0; }

// Stream record: the header {type, 0, prefetcher} and up to 20 words after it.
struct StreamRecord {
    u32 type, zero, prefetcher;
    u32 w[20];
    StreamRecord(u32 t, u32 pf) : type(t), zero(0), prefetcher(pf), w{} {}
    u32 addr() { return gaddr(this); }
};
}  // namespace

namespace audiofs {
void post_io(u32 code, u32 text, u32 record, u32 sp) { observe(code, text, record, sp); }
void post_stream(u32 category, u32 record, u32 sp) { observe(category, descriptor(category), record, sp); }
}  // namespace audiofs

// ---- I/O notifications ----

// Plain I/O notification (code, text, second argument).
GUEST_FN(f_0030536c) {
    post_io(r0, r1, r2, sp);
    return ret(0);
}

// Open step result (text, file, name, backend handle): code 1.
GUEST_FN(f_003053c0) {
    u32 rec[3] = {r1, r2, r3};
    post_io(1, r0, gaddr(rec), sp);
    return ret(0);
}

// Close start (file): code 2 with the address of a word holding the file.
GUEST_FN(f_00305418) {
    u32 word = r0;
    post_io(2, root_prefix(r0), gaddr(&word), sp);
    return ret(0);
}

// Close step (file): code 3.
GUEST_FN(f_0030547c) {
    post_io(3, root_prefix(r0), r0, sp);
    return ret(0);
}

// Read start (operation): code 4 {file, padding, position, length, buffer}.
GUEST_FN(f_003054e0) {
    const auto& op = ref<IoOperation>(r0);
    u32 rec[7] = {op.file,  0, lo32(op.position), hi32(op.position), lo32(op.remaining), hi32(op.remaining),
                  op.buffer};
    post_io(4, root_prefix(op.file), gaddr(rec), sp);
    return ret(0);
}

// End of a read (operation): code 5 {bytes still to read, file, transfer start}.
GUEST_FN(f_00305544) {
    const auto& op = ref<IoOperation>(r0);
    u32 rec[4] = {lo32(op.remaining), hi32(op.remaining), op.file, op.buffer - lo32(op.transferred)};
    post_io(5, root_prefix(op.file), gaddr(rec), sp);
    return ret(0);
}

// Read-step notifications (code, operation, 64-bit value in r2:r3; stack: 64-bit physical
// offset): 9 and 10 {file, padding, bytes still to read, physical offset, transfer start,
// priority}; 13 and 14 {file, padding, root position, transfer start}.
GUEST_FN(f_003055b0) {
    const auto& op = ref<IoOperation>(r1);
    const u32 start = op.buffer - lo32(op.transferred);
    if (r0 == 9 || r0 == 10) {
        u32 rec[8] = {op.file,          0,     lo32(op.remaining), hi32(op.remaining), stack_arg(sp, 0),
                      stack_arg(sp, 1), start, u32(op.priority)};
        post_io(r0, root_prefix(op.file), gaddr(rec), sp);
    } else {
        u32 rec[5] = {op.file, 0, r2, r3, start};
        post_io(r0, root_prefix(op.file), gaddr(rec), sp);
    }
    return ret(0);
}

// ---- stream notifications ----

// Urgent flag change (prefetcher, new flag): type 7, category 22.
GUEST_FN(f_003056c8) {
    StreamRecord r(7, r0);
    r.w[0] = u32(P(r0).low_water);
    r.w[1] = r1 & 0xFF;
    post_stream(22, r.addr(), sp);
    return ret(0);
}

// Underrun warning (prefetcher, level as float bits): type 6, category 19.
GUEST_FN(f_003057c8) {
    StreamRecord r(6, r0);
    r.w[0] = P(r0).file;
    r.w[1] = r1;
    post_stream(19, r.addr(), sp);
    return ret(0);
}

// File opened (prefetcher): type 4, category 20.
GUEST_FN(f_00305288) {
    StreamRecord r(4, r0);
    r.w[0] = P(r0).file;
    r.w[1] = 0;
    r.w[2] = lo32(P(r0).file_position);
    r.w[3] = hi32(P(r0).file_position);
    r.w[4] = current_handle(r0);
    name32(gaddr(&r.w[5]), gaddr(P(r0).name));
    post_stream(20, r.addr(), sp);
    return ret(0);
}

// File closing (prefetcher): type 5, category 21.
GUEST_FN(f_00305748) {
    StreamRecord r(5, r0);
    r.w[0] = P(r0).file;
    r.w[1] = current_handle(r0);
    post_stream(21, r.addr(), sp);
    return ret(0);
}

// Buffer level (prefetcher): type 1, category 18.
GUEST_FN(f_00305af4) {
    StreamRecord r(1, r0);
    r.w[0] = u32(P(r0).buffered);
    r.w[1] = P(r0).file;
    r.w[2] = u32(P(r0).state);
    r.w[3] = current_handle(r0);
    r.w[4] = P(r0).urgent;
    post_stream(18, r.addr(), sp);
    return ret(0);
}

// Request notices (prefetcher, type, handle or code word, file; stack: name, end code):
// types 3, 8, 9, 10 and 11, category 23.
GUEST_FN(f_00305d14) {
    StreamRecord r(r1, r0);
    r.w[0] = r2;
    r.w[1] = r1 == 11 ? stack_arg(sp, 1) : 0;
    r.w[2] = r3;
    name32(gaddr(&r.w[3]), stack_arg(sp, 0));
    post_stream(23, r.addr(), sp);
    return ret(0);
}

namespace {
// The 80-byte records of category 26.
struct PlayerRecord {
    u32 type, zero, prefetcher;
    u8 b12[8];
    char name[32];  // +20
    u8 b52[8];
    u32 block;   // +60
    u32 data;    // +64
    u32 size;    // +68
    u32 handle;  // +72
    u32 w76;
};
static_assert(offsetof(PlayerRecord, name) == 20 && offsetof(PlayerRecord, handle) == 72);
static_assert(sizeof(PlayerRecord) == 80);

void post_player(u32 type, u32 pf, u32 name, u32 block, u32 handle, u32 sp) {
    PlayerRecord r{};
    r.type = type;
    r.prefetcher = pf;
    if (name) name32(gaddr(r.name), name);
    if (block) {
        const auto& b = ref<Block>(block);
        r.block = block;
        r.data = b.data;
        r.size = u32(b.size);
        handle = b.handle;
    }
    r.handle = handle;
    post_stream(26, gaddr(&r), sp);
}
}  // namespace

// Request queued (prefetcher, name, handle): type 13.
GUEST_FN(f_00305b94) {
    post_player(13, r0, r1, 0, r2, sp);
    return ret(0);
}
// Close requested (prefetcher, handle): type 15.
GUEST_FN(f_00305624) {
    post_player(15, r0, 0, 0, r1, sp);
    return ret(0);
}
// Block taken (prefetcher, block): type 16.
GUEST_FN(f_00305998) {
    post_player(16, r0, 0, r1, 0, sp);
    return ret(0);
}
// Block released (prefetcher, block): type 17.
GUEST_FN(f_00305848) {
    post_player(17, r0, 0, r1, 0, sp);
    return ret(0);
}

// Manager steps (prefetcher, type 18 to 21): category 24 with the buffer pointers.
GUEST_FN(f_00305c54) {
    const auto& p = P(r0);
    StreamRecord r(r1, r0);
    r.w[0] = p.window_base;
    r.w[1] = u32(p.state);
    r.w[2] = p.oldest_needed;
    r.w[3] = p.parse_pos;
    r.w[4] = p.data_end;
    r.w[5] = p.file;
    r.w[7] = lo32(p.file_position);
    r.w[8] = hi32(p.file_position);
    post_stream(24, r.addr(), sp);
    return ret(0);
}

// Read issued (prefetcher): type 22, category 25.
GUEST_FN(f_00305904) {
    const auto& p = P(r0);
    StreamRecord r(22, r0);
    r.w[0] = p.file;
    r.w[1] = p.data_end;
    r.w[3] = lo32(p.file_position);
    r.w[4] = hi32(p.file_position);
    post_stream(25, r.addr(), sp);
    return ret(0);
}

// Block cut (prefetcher, block, final flag): type 23, category 27.
GUEST_FN(f_00305a54) {
    const auto& b = ref<Block>(r1);
    StreamRecord r(23, r0);
    r.w[0] = r1;
    r.w[1] = b.data;
    r.w[2] = u32(b.size);
    r.w[3] = b.handle;
    r.w[4] = r2 ? 1 : 0;
    post_stream(27, r.addr(), sp);
    return ret(0);
}
