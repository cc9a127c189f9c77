// Fuzz target of the streamed sound container's packet splitters: the input is walked packet by
// packet as a reader does, with both splitters, until one asks for more data or ends the
// stream. A packet must lie inside the bytes available and move the walk on; anything else is a
// finding (the reader would read past its data or never finish). The data sits in a buffer of
// its exact size so that any read past it is caught.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_target.h"
#include "host.h"
#include "protos.h"

namespace {

std::vector<uint8_t> packet(char tag, u32 length, uint8_t fill) {
    std::vector<uint8_t> p = {uint8_t(tag), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
    p.resize(length < 4 ? 4 : length, fill);
    return p;
}

void walk(const std::vector<uint8_t>& data, u32 fn) {
    u32 pos = 0;
    for (u32 steps = 0; steps <= data.size(); steps++) {
        const u32 available = u32(data.size()) - pos;
        u32 length = 0xFFFFFFFFu;
        const u32 at = available ? gaddr(data.data() + pos) : gaddr(data.data());
        const u32 r =
            lo32(call_ind(img(fn), at, available, 0, 0, StackArgs(g_sp0, {0, 0, gaddr(&length)}).sp));
        if (r == 0) return;
        if (r == 2) return;
        if (r != 1 || length == 0 || length > available) std::abort();
        pos += length;
    }
    std::abort();  // more packets than bytes: the walk made no progress
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    std::vector<uint8_t> stream;
    for (auto p :
         {packet('H', 24, 1), packet('D', 100, 2), packet('U', 9, 3), packet('D', 40, 4), packet('E', 4, 0)})
        stream.insert(stream.end(), p.begin(), p.end());
    seeds.push_back(stream);
    seeds.push_back(packet('D', 300, 7));
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> owned(data, data + size);
    walk(owned, 0x002c63b8);
    walk(owned, 0x002c644c);
}
