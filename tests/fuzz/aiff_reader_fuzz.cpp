// Fuzz target of the AIFF reader: the header parse over the input, then both read steps fed the
// way a stream feeds them (the header block, then blocks of file bytes of varying sizes). The
// input sits in a buffer of its exact size so that any read past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../game/audio/aiff_test_util.h"
#include "host.h"
#include "protos.h"

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    using namespace aifftest;
    Bytes odd;
    put_id(odd, "NAME");
    put32(odd, 3);
    odd.insert(odd.end(), {'a', 'b', 'c'});
    std::vector<std::vector<uint8_t>> seeds = {aiff_header(2, 40, 16, 44100),
                                               aiff_header(1, 30, 8, 8000, odd),
                                               aiff_header(3, 20, 24, 96000, {}, 6)};
    for (auto& s : seeds) s.resize(s.size() + 128, 0x5A);
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    const u32 sp = g_sp0;
    std::vector<uint8_t> owned(data, data + size);
    const u32 bytes = gaddr(owned.data());
    const u32 n = u32(size);

    float rate = 0;
    u32 frames = 0, channels = 0, bits = 0;
    const s32 header = s32(lo32(f_002b4f08(bytes, n, gaddr(&rate), gaddr(&frames),
                                           StackArgs(sp, {gaddr(&channels), gaddr(&bits)}).sp)));

    // Delivering step: the header block, then the rest in blocks of 1 to 64 bytes.
    u8 reader[8] = {};
    struct {
        u32 w[4];
    } format{};
    u32 out_ptr = 0, out_bytes = 0, out_frames = 0;
    u8 first = 0;
    const u32 header_len = header > 0 ? u32(header) : n;
    const u32 step_sp =
        StackArgs(sp, {gaddr(&out_bytes), gaddr(&out_frames), gaddr(&first), gaddr(&format)}).sp;
    f_002b5174(gaddr(reader), bytes, header_len, gaddr(&out_ptr), step_sp);
    u32 at = header_len;
    for (u32 k = 0; at < n && k < 1000; k++) {
        const u32 chunk = 1u + (owned[at] & 63u);
        const u32 len = chunk < n - at ? chunk : n - at;
        f_002b5174(gaddr(reader), bytes + at, len, gaddr(&out_ptr), step_sp);
        if (out_ptr && (out_ptr < bytes + at || out_ptr + out_bytes > bytes + at + len)) __builtin_trap();
        at += len;
    }

    // Consuming step: offered everything that is left, wanting a varying amount.
    u8 reader2[8] = {};
    u32 consumed = 0;
    const u32 consume_sp = StackArgs(sp, {gaddr(&consumed)}).sp;
    at = 0;
    for (u32 k = 0; at <= n && k < 1000; k++) {
        consumed = 0;
        const u32 want = 1 + (k * 37) % 97;
        const u32 r = lo32(f_002b5334(gaddr(reader2), bytes + at, n - at, want, consume_sp));
        if (consumed > n - at) __builtin_trap();
        if (r == 0 || r == 2) break;
        at += consumed;
    }
}
