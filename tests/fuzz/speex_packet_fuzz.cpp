// Fuzz target of the Speex decoder plug-in's packet path: the input's first byte chooses the
// channel count and whether the packet continues a sound; the rest is one packet of length
// bytes and frame data with its declared byte count, decoded call by call until its samples
// are delivered. The packet sits in a buffer of its exact size so that any read past it is
// caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host.h"
#include "protos.h"

namespace {

// A host Allocator for the plug-in's state allocation.
uint64_t aligned(u32, u32 size, u32, u32, u32 sp) {
    void* p = nullptr;
    const u32 align = stack_arg(sp, 0) < 8 ? 8 : stack_arg(sp, 0);
    if (posix_memalign(&p, align, size ? size : 1) != 0) return ret(0);
    return ret(gaddr(p));
}
uint64_t release(u32, u32 block, u32, u32, u32) {
    std::free(ptr<void>(block));
    return ret(0);
}

u32 allocator() {
    static u32 table[5];
    static u32 object[1];
    if (!object[0]) {
        table[0] = table[1] = table[2] = table[3] = make_stub("fuzz_speex_aligned", aligned);
        table[4] = make_stub("fuzz_speex_release", release);
        object[0] = gaddr(table);
    }
    return gaddr(object);
}

std::vector<uint8_t> seed(uint8_t control, u32 frames, u32 channels, uint8_t fill) {
    std::vector<uint8_t> s = {control};
    for (u32 f = 0; f < frames; f++)
        for (u32 c = 0; c < channels; c++) {
            const u32 n = 20 + 7 * ((f + c) % 9);
            s.push_back(uint8_t(n));
            for (u32 k = 0; k < n; k++) s.push_back(uint8_t(fill + 31 * k + f));
        }
    return s;
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    return {seed(0x00, 6, 1, 0x35), seed(0x01, 4, 2, 0x9C), seed(0x02, 3, 1, 0x00), seed(0x81, 5, 2, 0xF0)};
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const u32 sp = g_sp0;
    const uint8_t control = data[0];
    const u32 channels = 1 + (control & 1);
    std::vector<uint8_t> packet(data + 1, data + size);

    u32 engine[8] = {};
    engine[7] = allocator();
    std::vector<uint8_t> raw(512, 0);
    const u32 inst = (gaddr(raw.data()) + 15) & ~15u;
    u32 align = 0;
    const u32 head = lo32(f_002eeb0c(channels, gaddr(&align), 0, 0, sp));
    store32(inst + 4, gaddr(engine));
    store32(inst + 40, (head + 7) & ~7u);
    ref<u8>(inst + 50) = u8(channels);
    if (lo32(f_002f0f0c(inst, 0, 0, 0, sp)) != 1) return;
    ref<u8>(inst + 54) = 2;
    const u32 q = inst + load32(inst + 40);
    store32(q + 8, gaddr(packet.data()));
    const u32 samples = 640 * (1 + ((control >> 1) & 7)) - 509;
    store32(q + 20, samples);
    store32(q + 24, u32(packet.size()));
    ref<u8>(q + 28) = (control & 0x80) ? 1 : 0;

    std::vector<float> planes(2 * 640);
    struct {
        u32 word0, data, words8;
        u16 word12, stride;
    } block = {0, gaddr(planes.data()), 0, 0, 640};
    for (int call = 0; call < 16; call++)
        if (lo32(f_002f2764(inst, gaddr(&block), 0, 0, sp)) == 0) break;
    f_002eeb20(inst, 0, 0, 0, sp);
}
