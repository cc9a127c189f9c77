// Fuzz target of the convolution engine's impulse-response install: the input is the sample data
// of a response (header words first), installed into one slot and then the other (which grows a
// running engine), and the engine's storage released again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../game/audio/engine_test_util.h"

namespace {

void put_be(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24), b[at + 1] = uint8_t(v >> 16), b[at + 2] = uint8_t(v >> 8),
    b[at + 3] = uint8_t(v);
}

std::vector<uint8_t> response(uint32_t length, uint32_t l, uint32_t values) {
    std::vector<uint8_t> b(64 + 2 * (values + 8) * 4, 0);
    put_be(b, 12, length), put_be(b, 20, l), put_be(b, 24, 3), put_be(b, 28, values);
    return b;
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    return {response(1000, 256, 514), response(5000, 1024, 2050), response(300, 512, 100)};
}

void fuzz_one(const uint8_t* data, size_t size) {
    using namespace enginetest;
    static CountingAllocator alloc;
    static const u32 engine = make_engine(alloc);
    std::vector<uint8_t> bytes(data, data + size);
    bytes.resize(std::max<size_t>(size, 32), 0);
    alignas(16) static uint8_t inst[640];
    std::memset(inst, 0, sizeof inst);
    const u32 i = gaddr(inst);
    store32(i + kInstEngine, engine);
    ref<float>(i + 52) = 0.05f;
    ref<u8>(i + 89) = size > 32 ? bytes[32] & 1 : 0;
    store32(i + 424, 1), store32(i + 428, 1);
    alignas(16) uint32_t slot[8] = {};
    slot[4] = slot[5] = gaddr(bytes.data());
    slot[7] = 2;
    for (u32 s = 0; s < 2; s++) {
        uint32_t command[8] = {};
        command[1] = i, command[2] = 0, command[4] = s, command[6] = gaddr(slot);
        f_002d4f08(gaddr(command), 0, 0, 0, gsp());
    }
    f_002ca210(i + 300, 0, 0, 0, gsp());
}
