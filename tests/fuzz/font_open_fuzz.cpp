// Fuzz harness of font opening: one font file through the text engine's calling sequence of the
// font scaler (handlers, memory stream, format detection, font load, instance, sizing, character
// mapping, names, kerning, glyph rendering, teardown). Every step either works or reports an error code;
// after an error the handler it raised through is gone, and the run only closes what is still alive. The
// first byte chooses the face index of a collection (bit 0) and whether the font's bytecode runs (bit 1: its
// font program at load and its control value program at sizing); otherwise the headers are changed to
// announce glyph data format 2001. Only TrueType fonts are loaded: the other formats' back-ends are not part
// of this build yet. Seeds: the generated test fonts.
#include <cstring>
#include <set>
#include <string>

#include "../game/fonts/font_test_util.h"
#include "fuzz_target.h"

using namespace ftest;

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (const char* name : {"kern.ttf", "cmap_formats.ttf", "two_faces.ttc", "maxp05.ttf"}) {
        Bytes b = load_file(fixture(name));
        if (b.empty()) continue;
        b.insert(b.begin(), u8(seeds.size() & 3));
        seeds.push_back(b);
    }
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    ensure_environment();
    if (size < 1) return;
    const u32 face_index = data[0] & 1;
    const Bytes raw(data + 1, data + size);
    const Bytes bytes = (data[0] & 2) ? raw : without_bytecode(raw);
    Face face;
    if (face.open(bytes, face_index) != 0) return;
    s32 e = 0;
    const s32 transform[4] = {0x10000, 0, 0, 0x10000};
    StackArgs a(sp(), {gaddr(transform), 1, gaddr(&e)});
    f_003e1c78(face.instance, 1, 16, 16, a.sp);
    if (e) {
        face.memory = face.font = face.instance = 0;
        return;
    }
    for (u32 id : {4u, 1u}) {
        f_003df35c(face.instance, 0x409, id, gaddr(&e), sp());
        if (e) {
            face.memory = face.font = face.instance = 0;
            return;
        }
    }
    for (u32 c = 0; c < 0x300; c += 3) {
        const u32 g = lo32(f_003df0c0(face.instance, c, gaddr(&e), 0, sp()));
        if (e) {
            face.memory = face.font = face.instance = 0;
            return;
        }
        s16 v = 0, w = 0;
        StackArgs k(sp(), {gaddr(&w)});
        f_003eca38(face.font, g, c & 0xFF, gaddr(&v), k.sp);
    }
    // Glyphs through the render entry: the text engine's flags in 1-bit and grey, and the
    // sub-pixel layouts; a render that fails takes the handler with it.
    face.inst().greyLevels8 = 1;
    const u32 glyphs = face.f().glyphCount;
    for (u32 k = 0; k < 24 && glyphs; k++) {
        const u32 g = (k * 7919u + data[size / 2]) % (glyphs + 2);
        const u32 flags = 139 | ((k % 6 == 5) ? 0x1000u << (k % 4) : 0);
        StackArgs r(sp(), {(k & 1) ? 3u : 0u, flags, gaddr(&e)});
        f_003e157c(face.instance, g, 0, 0, r.sp);
        if (e) {
            face.memory = face.font = face.instance = 0;
            return;
        }
        f_003df308(face.instance, 1, gaddr(&e), 0, sp());
    }
}
