// Helpers of the glyph painter and effect tests: an allocator that can refuse, the shared canvases
// put on it, a face whose scaler instance holds a hand-made glyph bitmap (for exact pixels without
// the scaler), and the straightforward pixel rules the expected images are computed with.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "game/fonts/scaler_types.h"
#include "game/text/glyph_painter.h"
#include "text_test_util.h"

namespace ptest {

using namespace textengine;
using ttest::sp;

// An Allocator over the host heap that counts blocks and bytes and refuses blocks above a size.
struct TestAllocator {
    u32 vtable = 0;
    int live = 0, allocations = 0, frees = 0;
    u32 last_size = 0;
    u32 refuse_above = ~0u;

    static uint64_t allocate(u32 self, u32 size, u32, u32, u32) {
        auto* a = ptr<TestAllocator>(self);
        a->last_size = size;
        if (size > a->refuse_above) return ret(0);
        a->live++;
        a->allocations++;
        return ret(gaddr(std::calloc(1, size ? size : 1)));
    }
    static uint64_t release(u32 self, u32 block, u32, u32, u32) {
        if (!block) return ret(0);
        auto* a = ptr<TestAllocator>(self);
        a->live--;
        a->frees++;
        std::free(ptr<void>(block));
        return ret(0);
    }
    static uint64_t nothing(u32 self, u32, u32, u32, u32) { return ret(self); }

    TestAllocator() {
        ftest::ensure_environment();
        static u32 table[5];
        table[0] = table[1] = ktest::stub_of("painter_alloc_nothing", nothing);
        table[2] = ktest::stub_of("painter_alloc_allocate", allocate);
        table[3] = table[0];
        table[4] = ktest::stub_of("painter_alloc_release", release);
        vtable = gaddr(table);
    }
    u32 addr() { return gaddr(this); }
};

// The allocator the tests give the shared canvases (it outlives every test of the process).
inline TestAllocator& canvas_allocator() {
    static TestAllocator* a = new TestAllocator;
    return *a;
}

inline WorkCanvas& coverage() { return canvas_at(COVERAGE_CANVAS); }
inline WorkCanvas& colour() { return canvas_at(COLOUR_CANVAS); }
inline WorkCanvas& sums() { return canvas_at(SUM_CANVAS); }

// The canvases released and handed to the test allocator, as a face switching allocators does.
inline void canvases_on_test_allocator() {
    f_0039a9e0(0, 0, 0, 0, sp());
    canvas_allocator().refuse_above = ~0u;
    for (u32 off : {COVERAGE_CANVAS, COLOUR_CANVAS, SUM_CANVAS})
        canvas_at(off).allocator = canvas_allocator().addr();
}

inline u8& cov_at(s32 x, s32 y) { return ref<u8>(coverage().pixels + u32(y * coverage().stride + x)); }
inline u32& col_at(s32 x, s32 y) { return ref<u32>(colour().pixels + u32(y * colour().stride + 4 * x)); }

// A glyph bitmap as the scaler hands it out: grey bytes or 1-bit rows (most significant bit first).
struct Bitmap {
    s32 width = 0, rows = 0, pitch = 0;
    std::vector<u8> bytes;
    s32 left = 0, top = 0;  // whole pixels
    bool grey = true;
    u8 value(s32 x, s32 y) const {
        if (grey) return bytes[size_t(y * pitch + x)];
        return bytes[size_t(y * pitch + x / 8)] & (0x80 >> (x % 8)) ? 255 : 0;
    }
};
inline Bitmap grey_bitmap(s32 w, s32 h, std::vector<u8> v, s32 left, s32 top) {
    Bitmap b;
    b.width = w, b.rows = h, b.pitch = w, b.bytes = std::move(v), b.left = left, b.top = top;
    return b;
}

// A face without a font whose scaler instance already holds a bitmap; its painter runs programs
// but cannot render (the fake instance is used only while its glyph counts as rendered).
struct FakeFace {
    alignas(8) u8 face[sizeof(ScalerFace)] = {};
    std::vector<u8> instance = std::vector<u8>(sizeof(ScalerInstance) + 8, 0);
    alignas(8) u8 painter[PAINTER_SIZE] = {};
    Bitmap bitmap;

    u32 face_addr() { return gaddr(face); }
    u32 painter_addr() { return gaddr(painter); }
    GlyphPainter& p() { return ref<GlyphPainter>(painter_addr()); }
    ScalerFace& f() { return ref<ScalerFace>(face_addr()); }
    ScalerInstance& inst() { return ref<ScalerInstance>(gaddr(instance.data())); }

    FakeFace() {
        f_003996d4(painter_addr(), canvas_allocator().addr(), 0, 0, sp());
        p().face = face_addr();
        p().glyph = 36;
    }
    ~FakeFace() { ref_dec_block(); }
    static void ref_dec_block() { __atomic_fetch_sub(&g_live_painter_blocks, 1, __ATOMIC_SEQ_CST); }

    // The instance holds `b` in the painter's current grey or 1-bit mode; canvases set up for it.
    void hold(const Bitmap& b, bool set_up = true) {
        bitmap = b;
        f().instance = gaddr(instance.data());
        inst().width = u32(b.width);
        inst().rows = u32(b.rows);
        inst().rowBytes = u32(b.pitch);
        inst().bitmap = gaddr(bitmap.bytes.data());
        inst().left = b.left * 64;
        inst().top = b.top * 64;
        p().grey = b.grey ? 1 : 0;
        p().renderMode = b.grey ? 2 : 1;
        if (set_up) f_0039b6b0(painter_addr(), 0, 0, 0, sp());
    }
};

// ---- the pixel rules, written out plainly ----
inline u32 over255(u32 x) { return x / 255; }
inline u8 screen_ref(u32 d, u32 v) { return u8(255 - over255((255 - d) * (255 - v))); }
inline u32 blend_ref(u32 src, u32 dst) {
    const u32 a = src >> 24;
    u32 out = (a + over255((dst >> 24) * (255 - a))) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const u32 s = (src >> shift) & 255, d = (dst >> shift) & 255;
        out |= (over255(s * a) + over255(d * (255 - a))) << shift;
    }
    return out;
}

// Plain images for expected results.
struct Grey {
    s32 w = 0, h = 0;
    std::vector<u8> v;
    Grey(s32 w_, s32 h_) : w(w_), h(h_), v(size_t(w_ * h_), 0) {}
    u8& at(s32 x, s32 y) { return v[size_t(y * w + x)]; }
};
struct Argb {
    s32 w = 0, h = 0;
    std::vector<u32> v;
    Argb(s32 w_, s32 h_) : w(w_), h(h_), v(size_t(w_ * h_), 0) {}
    u32& at(s32 x, s32 y) { return v[size_t(y * w + x)]; }
};

// Colourising coverage into ARGB, as the colour rule reads.
inline void colourise_ref(Grey& cov, Argb& out, u32 c) {
    const u32 a = c >> 24;
    for (s32 y = 0; y < cov.h; y++)
        for (s32 x = 0; x < cov.w; x++) {
            const u32 m = cov.at(x, y);
            if (!m) continue;
            u32& d = out.at(x, y);
            const u32 t = a == 255 ? m : over255(a * m);
            if (a == 255 && m == 255) {
                d = c;
            } else if (t) {
                const u32 src = t << 24 | (c & 0xFFFFFF);
                d = d ? blend_ref(src, d) : src;
            }
        }
}

}  // namespace ptest
