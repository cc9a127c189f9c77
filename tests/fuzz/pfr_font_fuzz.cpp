// Fuzz harness of the PFR back-end: one font through the loader (header, logical and physical
// font records, extra items, character records), then every glyph (at most 64) through the
// glyph program interpreter with the scaler's stem hinter and without, read once as standard and
// once as compact programs, the hinter's fitting step on what was recorded, and the teardown.
// Every step either works or ends through the error exit. Seeds: fonts from the test writer with
// simple, compound, hinted and compact programs.
#include <csetjmp>
#include <cstring>

#include "../game/fonts/font_test_util.h"
#include "../game/fonts/pfr_builder.h"
#include "fuzz_target.h"
#include "game/fontformats/pfr_types.h"
#include "game/fonts/stem_hinter.h"
#include "threads.h"

using namespace ftest;
using namespace pfrb;

namespace {

Bytes seed_font(char digit, const std::vector<Bytes>& programs) {
    Pfr p;
    p.digit = digit;
    set_programs(p, programs);
    return p.build();
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    const Bytes square = {0x00, 0x45, 0, 0, 0, 0, 0x15, 0, 10, 0, 0, 0x15, 0, 10, 0, 10, 0x00};
    const Bytes tables = {0x03, 2,    1,    0x05, 0,  100, 50, 0,    200, 0x40, 0, 0,  0x21,
                          0x35, 0x85, 0x5E, 0,    10, 0,   20, 0xF6, 0,   30,   0, 40, 0x00};
    const Bytes compound = {0x82, 0x05, 0, 0, 0, 0, 17, 0, 0, 0x15, 0x20, 0x00, 0, 100, 0, 50, 17, 0, 0};
    const Bytes hinted = {0x09, 2,    0x01, 0, 100, 40,   2,    6, 1, 1, 0, 10,   0, 30, 0, 6, 2,
                          1,    0x82, 20,   5, 1,   0x13, 0x45, 0, 0, 0, 0, 0x15, 0, 50, 0, 0, 0x00};
    const Bytes compact = {0x51, 0x12, 0x64, 0x32, 0xC8, 0x6A, 0x00, 0x00, 0x11, 0x42, 0xF6,
                           0x70, 0x00, 0x00, 0x00, 0x00, 0x9A, 0xD3, 0xE1, 0x2F, 0x31, 0x23};
    const Bytes compact_compound = {0x82, 0x00, 22, 3 + 4 * 36, 0x20, 0x00, 0x05, 0x0B, 0x00, 0x00};
    return {seed_font('0', {square, tables, compound, hinted}), seed_font('0', {compact, compact_compound}),
            seed_font('0', {compact, square, tables})};
}

void fuzz_one(const uint8_t* data, size_t size) {
    ensure_environment();
    Bytes bytes(data, data + size);
    s32 e = 0;
    const u32 h = lo32(f_003f11a0(gaddr(&e), 96, 0, 0, sp()));
    if (!h) return;
    u32 font = 0, hinter = 0;
    if (!clean_run(h, [&] {
            const u32 s = lo32(f_003eb47c(h, gaddr(bytes.data()), u32(bytes.size()), 0, sp()));
            font = lo32(f_00402720(h, s, 0, 0, sp()));
            hinter = lo32(f_003f358c(h, 1000, 0, 0, sp()));
            f_003f3530(hinter, 16, 16, 0, sp());
        }))
        return;
    const s32 count = ref<PfrFont>(font).pfrCharCount;
    const u8 digit = ref<PfrFont>(font).formatDigit;
    for (s32 g = 0; g < count + 1 && g < 64; g++) {
        // Odd glyphs with the hinter; every glyph once in the font's own encoding and once in the
        // other one.
        for (u8 form : {digit, u8(digit ? 0 : 1)}) {
            ref<PfrFont>(font).formatDigit = form;
            s16 w = 0, ht = 0;
            if (!clean_run(h, [&] {
                    f_003f2450(hinter, 0, 0, 0, sp());
                    StackArgs a(sp(), {g & 1 ? hinter : 0u});
                    f_003fc5ec(lo32(f_00402350(font, u32(g), gaddr(&w), gaddr(&ht), a.sp)), 0, 0, 0, sp());
                    if (g & 1) {
                        const s32 none = 0;
                        StackArgs f(sp(), {0, gaddr(&none), 0, 0, gaddr(&none), gaddr(&none), 0, 0});
                        f_003f39f0(hinter, 0, 0, 0, f.sp);
                    }
                }))
                return;
        }
        ref<PfrFont>(font).formatDigit = digit;
    }
    if (!clean_run(h, [&] {
            f_003f231c(hinter, 0, 0, 0, sp());
            f_003fe710(font, 0, 0, 0, sp());
        }))
        return;
    f_003f1468(h, 0, 0, 0, sp());
}
