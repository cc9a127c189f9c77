// Fuzz harness of the text-described font reader: one description file read into a face over a
// game memory Stream, then every glyph of the first 512 codes mapped, measured and rendered (its
// coverage rows read whole), the glyph images cleared and the face destroyed. Seeds come from the description
// writer.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "game/core/heap.h"
#include "game/text/described_fonts.h"
#include "host.h"
#include "protos.h"
#include "tools/described_font_writer.h"

namespace {

u32 stack_pointer() {
    alignas(16) static uint8_t stack[256 << 10];
    return (gaddr(stack) + sizeof stack - 256) & ~15u;
}

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    fontwriter::TextFont f;
    f.style = "bold italic";
    for (unsigned i = 0; i < f.metrics.size(); i++) f.metrics[i] = i * 1.25;
    f.itemsPerLine = 3;
    f.glyphs = {{1, 8, 10, 1, 9, 9.5f}, {2, 7, 12, 0.5f, 12, 8}, {3, 9, 1, 0, 1, 10}, {4, 1e9f, -2, 0, 0, 1}};
    f.chars = {{'A', 1}, {'b', 2}, {'_', 3}, {0x416, 4}, {0x401, 4}};
    f.shapes = {{1, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, {1, 2, 3}},
                {2, {}, {4}},
                {3, {fontwriter::line(1, 0, 8, 1), fontwriter::curve(9, 5, 4, 9, 1, 0)}, {}},
                {4, {{0, 0, 0, 0, 0, 0}}, {}}};
    fontwriter::TextFont small;
    small.glyphs = {{7, 1, 1, 0, 1, 1}};
    small.chars = {{'x', 7}};
    small.extra = {"shape7: 1 1,", fontwriter::binary_line("chars: 1 120 7,\n121 7")};
    return {bytes(f.build()), bytes(small.build())};
}

void fuzz_one(const uint8_t* data, size_t size) {
    const u32 sp = stack_pointer();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);  // the start-up heap and default allocator
    alignas(8) static uint8_t storage[sizeof(textengine::DescribedFace)];
    const u32 face = gaddr(storage);
    f_00397548(face, 0, 0, 0, sp);
    if (size & 1) f_0038ddb4(face, 301, 1, 0, sp);
    const u32 stream = lo32(f_0027e8e8(52, 0, 0, 0, sp));
    f_00279bd0(stream, gaddr(data), u32(size), 1, StackArgs(sp, {0, 0, 0}).sp);
    vcall(stream, 2, 0, 0, 0, sp);
    f_003a2ebc(face, stream, 0, 0, sp);
    vcall(stream, 3, 0, 0, 0, sp);

    u16 codes[512], glyphs[512];
    for (u32 i = 0; i < 512; i++) codes[i] = u16(i < 256 ? i : 0x400 + i - 256);
    const u32 n = lo32(vcall(face, 15, gaddr(codes), 512, gaddr(glyphs), StackArgs(sp, {1, 2, 1}).sp));
    for (u32 i = 0; i < n && i < 512; i++) {
        textengine::GlyphMetrics m{};
        vcall(face, 14, glyphs[i], gaddr(&m), 0, sp);
        u32 bitmap = 0;
        if (lo32(vcall(face, 22, gaddr(&bitmap), glyphs[i], 0, sp))) {
            // Every coverage byte the drawing code would copy.
            const auto& b = ref<textengine::GlyphBitmap>(bitmap);
            volatile u32 sum = 0;
            if (b.pixels && b.format == 8)
                for (u32 p = 0; p < b.stride * b.rows; p++) sum = sum + ref<u8>(b.pixels + p);
            vcall(face, 23, 0, 0, 0, sp);
        }
        vcall(face, 17, codes[i], u32(-1), 0, sp);
    }
    f_003915d4(face, 0, 0, 0, sp);
    f_00392f4c(face, 0, 0, 0, sp);
}
