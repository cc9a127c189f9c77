// Fuzz harness of the TrueType bytecode interpreter: a font program, a control value program and a
// glyph program run one after the other on a hinting state over separately allocated blocks, as
// the scaler runs them. Every run either ends or reports the interpreter's error; nothing is read
// or written outside the state's arrays. Input: ppem byte, font program length (2 bytes), control
// value program length (2 bytes), then the three programs. Seeds: DejaVu Sans's own programs.
#include <cstring>

#include "../game/fonts/tt_glyph.h"
#include "../game/fonts/tt_vm.h"
#include "fuzz_target.h"

using namespace ftest;

namespace {
void add_u16(Bytes& b, size_t v) {
    b.push_back(u8(v >> 8));
    b.push_back(u8(v));
}
}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    const Bytes font = load_file(dejavu("DejaVuSans.ttf"));
    if (font.empty()) return seeds;
    auto table = [&](const char* tag) {
        const u32 at = table_offset(font, 0, tag);
        for (u32 k = 0; k < be16(&font[4]); k++) {
            const u32 e = 12 + 16 * k;
            if (std::memcmp(&font[e], tag, 4) == 0)
                return Bytes(font.begin() + at, font.begin() + at + be32(&font[e + 12]));
        }
        return Bytes();
    };
    const Bytes fpgm = table("fpgm"), prep = table("prep");
    const SfntTables tables(font);
    for (u32 g : {68u, 36u, 19u}) {
        SimpleGlyph glyph;
        if (!glyph.read(tables, g)) continue;
        Bytes s{u8(8 + 4 * seeds.size())};
        add_u16(s, fpgm.size());
        add_u16(s, prep.size());
        s.insert(s.end(), fpgm.begin(), fpgm.end());
        s.insert(s.end(), prep.begin(), prep.end());
        s.insert(s.end(), glyph.code.begin(), glyph.code.end());
        seeds.push_back(s);
    }
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (size < 5) return;
    TtVm vm(2048, 256, 1024, 64, 128);
    vm.set_ppem(8 + data[0] % 64);
    for (u32 k = 0; k < vm.CVTS; k++) vm.cvt[k] = s32(k * 13 % 200);
    // Four contours of 64 points spread over the em (most glyph programs of the seeds fit).
    std::vector<std::pair<s32, s32>> points;
    for (s32 k = 0; k < 64; k++) points.push_back({(k * 97) % 700, (k * 151) % 900 - 100});
    vm.glyph(points, {9, 30, 31, 63});
    size_t a = size_t(data[1]) << 8 | data[2], b = size_t(data[3]) << 8 | data[4];
    size_t at = 5;
    a = std::min(a, size - at);
    vm.run_fpgm(Bytes(data + at, data + at + a));
    at += a;
    b = std::min(b, size - at);
    vm.run_prep(Bytes(data + at, data + at + b));
    at += b;
    vm.run(Bytes(data + at, data + size));
}
