// Fuzz harness of the glyph path: one TrueType glyph record placed into DejaVu Sans in the room
// of its largest glyph, then rendered through the render entry in 1-bit and grey, hinted (the
// glyph's instructions run) and plain, at two sizes. The input's first byte chooses the render
// mode and flags; the rest is the record ('glyf' layout: simple outlines or composite components
// that refer to the font's other glyphs). Seeds: records of DejaVu's own glyphs.
#include <cstring>

#include "../game/fonts/glyph_render_util.h"
#include "../game/fonts/tt_glyph.h"
#include "fuzz_target.h"

using namespace ftest;

namespace {

struct Host {
    Bytes bytes = load_file(dejavu("DejaVuSans.ttf"));
    SfntTables tables{bytes};
    u32 room = 0, largest = 0;
    Host() {
        const u32 glyphs = be16(&bytes[table_offset(bytes, 0, "maxp") + 4]);
        for (u32 g = 0; g < glyphs; g++)
            if (tables.glyph_length(g) > room) room = tables.glyph_length(g), largest = g;
    }
};
Host& host() {
    static Host h;
    return h;
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    const Host& h = host();
    std::vector<std::vector<uint8_t>> seeds;
    for (u32 g : {36u, 68u, 102u, 125u, 154u, 391u, 765u}) {  // simple glyphs and composites
        const u32 at = h.tables.glyf + h.tables.glyph_offset(g);
        std::vector<uint8_t> s{u8(seeds.size())};
        s.insert(s.end(), h.bytes.begin() + at, h.bytes.begin() + at + h.tables.glyph_length(g));
        seeds.push_back(s);
    }
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    ensure_environment();
    if (size < 1) return;
    const Host& h = host();
    Bytes font = h.bytes;
    const u32 at = h.tables.glyf + h.tables.glyph_offset(h.largest);
    const size_t n = std::min<size_t>(size - 1, h.room);
    std::memcpy(&font[at], data + 1, n);
    std::memset(&font[at + n], 0, h.room - n);
    Face face;
    if (face.open(font) != 0) return;
    face.inst().greyLevels8 = 1;
    const u8 choice = data[0];
    for (s32 ppem : {9, 20}) {
        s32 e = 0;
        static const s32 identity[4] = {0x10000, 0, 0, 0x10000};
        StackArgs a(sp(), {gaddr(identity), 1, gaddr(&e)});
        f_003e1c78(face.instance, 1, u32(ppem), u32(ppem), a.sp);
        if (e) {
            face.memory = face.font = face.instance = 0;
            return;
        }
        for (u32 k = 0; k < 2; k++) {
            const u32 flags =
                ((choice >> k) & 1 ? 139u : 11u) | ((choice & 0x30) ? u32(choice & 0x30) << 8 : 0u);
            StackArgs r(sp(), {(choice >> (2 + k)) & 1 ? 3u : 0u, flags, gaddr(&e)});
            f_003e157c(face.instance, h.largest, 0, 0, r.sp);
            if (e) {
                face.memory = face.font = face.instance = 0;
                return;
            }
            f_003df308(face.instance, 1, gaddr(&e), 0, sp());
        }
    }
}
