// Fuzz harness of the CFF back-end: one font file (bare CFF or OpenType with CFF outlines) through
// the scaler's font load, which runs the CFF loader with its two glyph loads for the vertical
// metrics, then every glyph's charstring (at most 64 glyphs), character codes and the font name.
// Every step either works or ends through the error exit; after an error the handler it raised
// through is gone and only what is still alive is closed. Seeds: the generated CFF fixtures and a
// hand-built font whose charstrings use subroutines, hint masks, flex and the arithmetic operators.
#include <csetjmp>

#include "../game/fonts/cff_builder.h"
#include "../game/fonts/font_test_util.h"
#include "fuzz_target.h"
#include "threads.h"

using namespace ftest;

namespace {

Bytes hand_built() {
    using cffb::cat;
    using cffb::num;
    cffb::Font f;
    f.glyphs = {{14},
                cat({num(50),
                     num(10),
                     num(20),
                     {1},
                     num(30),
                     num(40),
                     {19, 0xC0},
                     num(10),
                     num(10),
                     {21},
                     num(-107),
                     {10},
                     num(-107),
                     {29},
                     num(3),
                     num(4),
                     {12, 26, 12, 10, 5},
                     {14}}),
                cat({num(0),   num(0),
                     {21},     num(20),
                     num(20),  num(20),
                     num(20),  num(20),
                     num(0),   num(20),
                     num(-20), num(20),
                     num(-20), num(20),
                     num(0),   num(50),
                     {12, 35}, num(5),
                     num(1),   {12, 20},
                     num(1),   {12, 21, 12, 23, 12, 27, 12, 28, 12, 18, 14}})};
    f.localSubrs = {cat({num(100), num(0), {5, 11}})};
    f.globalSubrs = {cat({num(0), num(100), {5, 11}})};
    f.privateOps = cat({num(250), {20}, num(500), {21}});
    f.charset = {0, 0, 34, 0, 35};
    f.encoding = {0x80, 2, 0x41, 0x42, 1, 0x43, 0, 34};
    return f.build();
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (const char* name : {"bare.cff", "cid.cff", "cid.otf"}) {
        Bytes b = load_file(fixture(name));
        if (!b.empty()) seeds.push_back(b);
    }
    seeds.push_back(hand_built());
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    ensure_environment();
    const Bytes bytes(data, data + size);
    Face face;
    if (face.open(bytes, 0, false, true) != 0) return;
    const u32 cff = face.f().cff;
    if (!cff) return;
    const s32 count = ref<s32>(cff + backend::CFF_GLYPH_COUNT);
    for (s32 g = 0; g < count && g < 64; g++) {
        s16 width = 0;
        u16 height = 0;
        if (!clean_run(face.memory, [&] {
                const u32 e = lo32(f_00408418(cff, u32(g), gaddr(&width), gaddr(&height), sp()));
                f_003fc5ec(e, 0, 0, 0, sp());
            })) {
            face.memory = face.font = face.instance = 0;
            return;
        }
    }
    for (u32 c = 0; c < 0x140; c += 7) f_0040d118(cff, c, 0, 0, sp());
    if (!clean_run(face.memory, [&] {
            const u32 name = lo32(f_0040972c(cff, 0, 4, 0, sp()));
            scaler::tracked_free(face.memory, name, sp());
            const u32 two = 2;
            f_00409758(cff, gaddr("space"), 1, 0, sp());
            f_00409758(cff, gaddr("x"), 391 + two, 0, sp());
        })) {
        face.memory = face.font = face.instance = 0;
    }
}
