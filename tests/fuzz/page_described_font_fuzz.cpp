// Fuzz harness of the page-described font reader: one description loaded into a face that already
// holds two pages (one with its image, one without) and a page target, so the glyphs are published;
// then every glyph of the first 512 codes is rendered, its pixels read and its texture coordinates
// and kerning asked for, and the face is cleared and destroyed. Page lines of the input are kept
// out (their first byte is changed): making pages is the glyph atlas's work. Seeds come from the
// description writer.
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

using namespace textengine;

u32 stack_pointer() {
    alignas(16) static uint8_t stack[256 << 10];
    return (gaddr(stack) + sizeof stack - 256) & ~15u;
}

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

uint64_t answer_one(u32, u32, u32, u32, u32) { return 1; }
// The target's glyph entries: read every field, as an atlas stores them.
uint64_t take_entry(u32, u32, u32, u32 entry, u32) {
    volatile float sum = 0;
    for (u32 i = 1; i < 5; i++) sum = sum + ref<float>(entry + 4 * i);
    return 1;
}

struct Page {
    alignas(8) uint8_t bytes[DESCRIBED_PAGE_SIZE] = {};
    std::vector<u32> pixels;
};

u32 table(const std::vector<fn_t>& slots) {
    static u32 words[2][40];
    static int used = 0;
    u32* t = words[used++];
    for (size_t i = 0; i < slots.size(); i++) t[i] = make_stub("fuzz_page_slot", slots[i]);
    return gaddr(t);
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    fontwriter::PageFont f;
    f.itemsPerLine = 3;
    f.glyphs = {{'A', 0, 10, 40, 8, 12, 1, 11, 9},
                {'B', 1, 0, 12, 6, 12, -1, 12, 7},
                {'C', 0, 60, 60, 4, 4, 0, 4, 5},
                {'D', 0, 4095, 2048, 4, 4, 0, 4, 5}};
    f.kerning = {{'A', 'B', -1.5f, 0.25f}, {'B', 'A', 2, 0}};
    f.chars = {{'a', 'A'}, {'b', 'B'}, {'c', 'C'}, {'d', 'D'}, {0x416, 'A'}};
    fontwriter::PageFont small;
    small.glyphs = {{'x', 0, 1, 1, 1, 1, 0, 1, 1}};
    small.chars = {{'x', 'x'}};
    return {bytes(f.build()), bytes(small.build())};
}

void fuzz_one(const uint8_t* data, size_t size) {
    const u32 sp = stack_pointer();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);  // the start-up heap and default allocator
    static u32 page_vtable = table({answer_one, answer_one, answer_one, answer_one});
    static std::vector<fn_t> target_slots(16, answer_one);
    target_slots[7] = take_entry;
    static u32 target_vtable = table(target_slots);
    u32 target = target_vtable;

    std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        if (text.compare(at, 4, fontvocab::PAGE) == 0) text[at] = 'P';
        if (text.find('\n', at) == std::string::npos) break;
    }

    static Page pages[2];
    for (int i = 0; i < 2; i++) {
        Page& p = pages[i];
        const u32 a = gaddr(p.bytes);
        ref<u32>(a) = page_vtable;
        ref<u32>(a + page_at::SIZE) = 64;
        ref<float>(a + page_at::SCALE) = 1.0f / 64;
        if (i == 0) {
            p.pixels.assign(64 * 64, 0x01020304u);
            ref<u32>(a + page_at::PIXELS_BEGIN) = gaddr(p.pixels.data());
            ref<u32>(a + page_at::PIXELS_END) = gaddr(p.pixels.data() + p.pixels.size());
        }
    }

    alignas(8) static uint8_t storage[sizeof(PageFace)];
    const u32 face = gaddr(storage);
    f_003976fc(face, 0, 0, 0, sp);
    f_0038cd78(face, gaddr(&target), 0, 0, sp);
    f_003a12e0(face, 0, gaddr(pages[0].bytes), 0, sp);
    f_003a12e0(face, 1, gaddr(pages[1].bytes), 0, sp);
    const u32 stream = lo32(f_0027e8e8(52, 0, 0, 0, sp));
    f_00279bd0(stream, gaddr(text.data()), u32(text.size()), 1, StackArgs(sp, {0, 0, 0}).sp);
    vcall(stream, 2, 0, 0, 0, sp);
    u32 streams[1] = {stream};
    f_003a65fc(face, gaddr(streams), 1, 0, sp);
    vcall(stream, 3, 0, 0, 0, sp);

    u16 codes[512], glyphs[512];
    for (u32 i = 0; i < 512; i++) codes[i] = u16(i < 256 ? i : 0x400 + i - 256);
    const u32 n = lo32(vcall(face, 15, gaddr(codes), 512, gaddr(glyphs), StackArgs(sp, {1, 2, 1}).sp));
    for (u32 i = 0; i < n && i < 512; i++) {
        u32 bitmap = 0;
        if (lo32(vcall(face, 22, gaddr(&bitmap), glyphs[i], 0, sp))) {
            const GlyphBitmap& b = ref<GlyphBitmap>(bitmap);
            volatile u32 sum = 0;
            if (b.pixels)
                for (u32 r = 0; r < b.rows; r++)
                    for (u32 c = 0; c < b.width; c++) sum = sum + ref<u32>(b.pixels + r * b.stride + 4 * c);
        }
        float coords[5];
        f_00392410(face, glyphs[i], gaddr(coords), 0, sp);
        float kerning[2];
        vcall(face, 18, glyphs[i], glyphs[(i + 1) % n], gaddr(kerning), StackArgs(sp, {i & 1}).sp);
    }
    f_003914b0(face, 0, 0, 0, sp);
    f_0039830c(face, 0, 0, 0, sp);
}
