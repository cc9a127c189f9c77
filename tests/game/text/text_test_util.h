// Helpers of the text engine tests: the guest environment (the font scaler's raw memory on the host
// heap), the stand-in fonts, game Streams over host bytes, registries and faces made the way the
// engine makes them, a settings provider double, FreeType as the reference, and the honest check
// whether the scaler's glyph render path is part of this build.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <string>
#include <vector>

#include "../fonts/font_test_util.h"
#include "game/text/types.h"

namespace ttest {

using namespace textengine;
using ftest::Bytes;

inline u32 sp() { return ktest::gsp(); }

inline std::string standin_font(const char* name) { return std::string(CV_STANDIN_FONTS) + "/" + name; }
inline const Bytes& ttf_bytes() {
    static Bytes b = ftest::load_file(standin_font("standin_sans.ttf"));
    return b;
}
inline const Bytes& ttc_bytes() {
    static Bytes b = ftest::load_file(standin_font("standin_sans.ttc"));
    return b;
}

// A game memory Stream over host bytes that outlive it (the caller keeps one reference).
inline u32 memory_stream(const Bytes& b) {
    const u32 s = lo32(f_0027e8e8(52, 0, 0, 0, sp()));
    f_00279bd0(s, gaddr(b.data()), u32(b.size()), 1, StackArgs(sp(), {0, 0, 0}).sp);
    vcall(s, 2, 0, 0, 0, sp());
    return s;
}

inline std::u16string u(const char16_t* s) { return s; }
inline std::u16string name_of(const u16* units) {
    std::u16string s;
    while (*units) s.push_back(char16_t(*units++));
    return s;
}

// A registry on the host heap, constructed with a counting allocator.
struct Registry {
    ktest::CountingAllocator allocator;
    alignas(8) u8 storage[sizeof(FontRegistry)];
    u32 addr() { return gaddr(storage); }
    FontRegistry& r() { return ref<FontRegistry>(addr()); }
    Registry() {
        ftest::ensure_environment();
        f_00398b78(addr(), allocator.addr(), 0, 0, sp());
    }
    ~Registry() { f_0039dda4(addr(), 0, 0, 0, sp()); }
    u32 load(const Bytes& b) {
        const u32 s = memory_stream(b);
        const u32 n = lo32(f_003a6714(addr(), s, KIND_SCALER, 0, sp()));
        vcall(s, 3, 0, 0, 0, sp());
        return n;
    }
    std::vector<FaceDescription> list() {
        const u32 n = lo32(f_003926ac(addr(), 0, 0, 0, sp()));
        std::vector<FaceDescription> d(n);
        f_003926ac(addr(), gaddr(d.data()), n, 0, sp());
        return d;
    }
};

// A style naming one family at a size.
inline TextStyle style_for(const char16_t* family, float size) {
    TextStyle s;
    f_00398a34(gaddr(&s), 0, 0, 0, sp());
    for (u32 i = 0; family[i] && i < 31; i++) s.names[0][i] = u16(family[i]);
    s.size = size;
    s.rendering = 1;
    return s;
}

// The best face of a registry for a style (one reference for the caller).
inline u32 find_face(Registry& g, const TextStyle& s, u32 code = 0xFFFF, s32 script = -1, u32 reuse = 0) {
    return lo32(f_00399c40(g.addr(), gaddr(&s), 0, 0, StackArgs(sp(), {code, u32(script), reuse}).sp));
}

// FreeType over the same bytes at the same pixel size (unhinted values for exact comparisons).
struct FtFace {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    // Hinted with the full TrueType interpreter (v35), the way the scaler hints.
    FtFace(const Bytes& b, int index, int ppem) {
        FT_Init_FreeType(&lib);
        FT_UInt version = TT_INTERPRETER_VERSION_35;
        FT_Property_Set(lib, "truetype", "interpreter-version", &version);
        FT_New_Memory_Face(lib, b.data(), FT_Long(b.size()), index, &face);
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem));
    }
    ~FtFace() {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
};

}  // namespace ttest
