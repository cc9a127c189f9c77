// Fuzz harness of the Type 1 back-end: one font program through the parser (decryption, glyph
// entries, Subrs, dictionary values, the vertical-metric glyph loads), then every glyph's
// charstring (at most 64 glyphs) with the scaler's stem hinter (and its fitting step) and without, codes,
// names, the same bytes read as AFM kerning text, and the release. Every step either works or ends through
// the error exit; after an error the handler is gone. Seeds: hand-built programs in binary and hexadecimal
// form (subroutines, flex, hint replacement, seac, an explicit encoding) and groff's euro font.
#include <csetjmp>
#include <cstring>

#include "../game/fonts/font_test_util.h"
#include "../game/fonts/type1_builder.h"
#include "fuzz_target.h"
#include "game/fontformats/type1_types.h"
#include "threads.h"

using namespace ftest;

namespace {

Bytes other(int number, std::initializer_list<s32> args) {
    Bytes b;
    for (s32 a : args) b = t1b::cs({b, t1b::num(a)});
    return t1b::cs({b, t1b::num(s32(args.size())), t1b::num(number), {12, 16}});
}

Bytes hand_built(bool hex) {
    using t1b::cs;
    using t1b::num;
    t1b::Font f;
    f.hex = hex;
    f.clear =
        "/FontName /CvFuzz def\n/Encoding 256 array\ndup 65 /A put\ndup 66 /Aacute put\nreadonly def\n"
        "/FullName (Cv Fuzz) def\n/FontMatrix [0.001 0 0 0.001 0 0] def\n/BlueValues [-10 0 500 510] def\n";
    f.subrs = {Bytes{11}, Bytes{11}, Bytes{11}, cs({num(3), num(1), num(3), {12, 16, 12, 17, 10, 11}})};
    f.glyphs.push_back({".notdef", cs({num(0), num(250), {13, 14}})});
    Bytes flex = cs({num(20), num(600), {13}, num(0), num(100), {21}, other(1, {})});
    for (int k = 0; k < 7; k++) flex = cs({flex, num(30), num(k & 1), {21}, other(2, {})});
    flex = cs({flex, other(0, {50, 210, 100}), {12, 17, 12, 17, 12, 33}, num(0), num(50), num(10), {1, 14}});
    f.glyphs.push_back({"A", flex});
    f.glyphs.push_back(
        {"Aacute", cs({num(0), num(600), {13}, num(0), num(10), num(20), num(65), num(66), {12, 6}})});
    f.glyphs.push_back({"B", cs({num(0),
                                 num(600),
                                 {13},
                                 num(3),
                                 {10},
                                 num(10),
                                 num(20),
                                 num(30),
                                 num(40),
                                 num(50),
                                 num(60),
                                 {8, 9},
                                 num(7),
                                 num(0),
                                 {12, 12, 14}})});
    return f.build();
}

// The scaler's stem hinter at 12 pixels per em.
u32 hint_record(u32 h) {
    const u32 r = lo32(f_003f358c(h, 1000, 0, 0, sp()));
    f_003f3530(r, 12, 12, 0, sp());
    return r;
}

// The hinter's fitting step on what a glyph recorded.
void fit(u32 hints) {
    const s32 none = 0;
    StackArgs a(sp(), {0, gaddr(&none), 0, 0, gaddr(&none), gaddr(&none), 0, 0});
    f_003f39f0(hints, 0, 0, 0, a.sp);
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    std::vector<std::vector<uint8_t>> seeds{hand_built(false), hand_built(true)};
    Bytes euro = load_file("/usr/share/groff/current/font/devps/freeeuro.pfa");
    if (!euro.empty()) seeds.push_back(euro);
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    ensure_environment();
    Bytes bytes(data, data + size);
    s32 e = 0;
    const u32 h = lo32(f_003f11a0(gaddr(&e), 96, 0, 0, sp()));
    if (!h) return;
    u32 font = 0, hints = 0;
    if (!clean_run(h, [&] {
            const u32 s = lo32(f_003eb47c(h, gaddr(bytes.data()), u32(bytes.size()), 0, sp()));
            font = lo32(f_0040eab8(h, s, u32(bytes.size()), 0, sp()));
            hints = hint_record(h);
        }))
        return;
    if (font) {
        const s32 count = ref<Type1Font>(font).glyphCount;
        for (s32 g = 0; g < count && g < 64; g++) {
            s16 w = 0, ht = 0;
            if (!clean_run(h, [&] {
                    f_003f2450(hints, 0, 0, 0, sp());
                    StackArgs a(sp(), {g & 1 ? hints : 0u, 12});
                    f_003fc5ec(lo32(f_0040cc64(font, u32(g), gaddr(&w), gaddr(&ht), a.sp)), 0, 0, 0, sp());
                    if (g & 1) fit(hints);
                }))
                return;
        }
        for (u32 c = 0; c < 0x120; c += 5) f_00404c58(font, c, 0, 0, sp());
        if (!clean_run(h, [&] {
                for (u32 id : {3u, 4u}) scaler::tracked_free(h, lo32(f_0040cf00(font, 0, id, 0, sp())), sp());
                f_0040ada0(font, h, gaddr(data), u32(size), sp());
                f_00409610(font, 0, 0, 0, sp());
                f_003f231c(hints, 0, 0, 0, sp());
            }))
            return;
    }
    f_003f1468(h, 0, 0, 0, sp());
}
