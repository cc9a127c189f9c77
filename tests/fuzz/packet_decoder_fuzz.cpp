// Fuzz target of the packet stream decoder: the input's first byte chooses the packet framing,
// the channel count and the start offset; the rest is one segment of packet data with its coded
// byte count, decoded call by call until it is used up. The data sits in a buffer of its exact
// size so that any read past it is caught. Seeds are granule packets repacked from encoded files
// when the MP3 encoder is present, and hand-made packets otherwise.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../game/audio/mp3_test_util.h"
#include "host.h"
#include "protos.h"

namespace {

// A framing-1 packet stream: plain headers over zero granules of MPEG-1 mono and stereo.
std::vector<uint8_t> seed(uint8_t control, uint8_t granule_header, u32 channels) {
    std::vector<uint8_t> s = {control};
    for (u32 k = 0; k < 6; k++) {
        const u32 len = 2 + 1 + (channels == 2 ? 16 : 8);
        s.push_back(uint8_t(((channels == 2) << 6) | (len >> 8)));
        s.push_back(uint8_t(len));
        s.push_back(granule_header);
        s.insert(s.end(), len - 3, uint8_t(k * 37));
    }
    return s;
}

}  // namespace

constexpr size_t kSeedBytes = 1500;

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    std::vector<std::vector<uint8_t>> seeds = {seed(0x11, 0xF4, 2), seed(0x01, 0xFC, 1), seed(0x92, 0xA0, 2)};
    // Framing 0 with a PCM patch after an empty granule.
    std::vector<uint8_t> patch = {0x08, 0xEE, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0,    0,    0,    0, 0, 0, 0, 4, 0, 0, 0, 2};
    patch.insert(patch.end(), 8, 0x40);
    seeds.push_back(patch);
    // Framing-1 granule packets of real encodings, one and two channels.
    const struct {
        const char* options;
        u32 rate, channels;
    } kinds[] = {
        {"-m j -b 160 --nores", 44100, 2}, {"-m m -b 32 --nores", 22050, 1}, {"-m j -b 24 --nores", 8000, 2}};
    for (const auto& k : kinds) {
        u32 granules = 0;
        const auto packets =
            mp3test::repack(mp3test::encode("fuzz_seed", k.rate, k.channels, k.options), &granules);
        if (packets.empty()) continue;
        std::vector<uint8_t> s = {uint8_t(0x02 | ((k.channels - 1) << 2))};
        // The first packets only (whole ones): later packets take the same paths, and short
        // inputs keep the mutations where the decoder reads them.
        size_t keep = 0;
        while (keep + 2 <= packets.size() && keep < kSeedBytes) {
            const size_t len =
                std::max<size_t>(2, ((size_t(packets[keep]) << 8) | packets[keep + 1]) & 0xFFF);
            if (keep + len > packets.size()) break;
            keep += len;
        }
        s.insert(s.end(), packets.begin(), packets.begin() + std::ptrdiff_t(keep));
        seeds.push_back(std::move(s));
    }
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const u32 sp = g_sp0;
    const uint8_t control = data[0];
    std::vector<uint8_t> owned(data + 1, data + size);
    if (owned.empty()) return;
    const u32 framing = control & 3 ? (control & 3) - 1 : 0;
    const u32 channels = 1 + ((control >> 2) & 3);
    const u32 streams = (channels + 1) / 2;

    std::vector<uint8_t> inst_raw(96 + 32, 0);
    const u32 inst = gaddr(inst_raw.data());
    std::vector<uint8_t> decoders(268 * streams + 16, 0);
    const u32 array = (gaddr(decoders.data()) + 15) & ~15u;
    std::vector<uint8_t> history(streams * (2 * 4608) + 16, 0);
    const u32 hist = (gaddr(history.data()) + 15) & ~15u;
    for (u32 k = 0; k < streams; k++) {
        ref<u8>(array + 268 * k + 248) = u8(k == channels / 2 ? 1 : 2);
        store32(array + 268 * k + 260, hist + 2 * 4608 * k);
    }
    // A seek table of zero distances.
    std::vector<uint8_t> table(64, 0);
    store32(inst + 40, 96);
    ref<u8>(inst + 50) = u8(channels);
    ref<u8>(inst + 54) = 1;
    store32(inst + 64, array);
    ref<u8>(inst + 90) = u8(framing);
    ref<u8>(inst + 91) = u8(channels);
    ref<u8>(inst + 92) = u8(streams);
    const u32 seg = inst + 96;
    store32(seg + 8, gaddr(owned.data()));
    store32(seg + 12, gaddr(table.data()));
    store32(seg + 16, (control >> 4) & 7 ? ((control >> 4) & 7) * 100 : 0);
    store32(seg + 20, 576 * 40);
    store32(seg + 24, u32(owned.size()));

    std::vector<float> planes(576 * 4);
    struct {
        u32 word0, data, words8;
        u16 word12, stride;
    } block = {0, gaddr(planes.data()), 0, 0, 576};
    for (u32 call = 0; call < 16; call++) {
        f_002e422c(inst, gaddr(&block), 0, 0, sp);
        if (s32(load32(inst + 84)) == 0 || load32(inst + 60) >= gaddr(owned.data()) + owned.size()) break;
    }
}
