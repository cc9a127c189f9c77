// Helpers of the described-font tests: faces of both described kinds constructed over a counting
// allocator, description bytes as game Streams, and a stand-in page (the atlas page's reference
// count and pixel words) for page-described faces.
#pragma once

#include <string>

#include "game/text/described_fonts.h"
#include "text_test_util.h"
#include "tools/described_font_writer.h"

namespace dtest {

using namespace ttest;

inline Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Runs `read(stream)` over the bytes; the Stream is released afterwards.
template <class F>
u32 with_stream(const std::string& text, F read) {
    const Bytes b = bytes_of(text);
    const u32 s = memory_stream(b);
    const u32 result = read(s);
    vcall(s, 3, 0, 0, 0, sp());
    return result;
}

struct TextFace {
    ktest::CountingAllocator allocator;
    alignas(8) u8 storage[sizeof(DescribedFace)];
    bool alive = true;
    TextFace() {
        ftest::ensure_environment();
        f_00397548(addr(), allocator.addr(), 0, 0, sp());
    }
    ~TextFace() { destroy(); }
    void destroy() {
        if (alive) f_00392f4c(addr(), 0, 0, 0, sp());
        alive = false;
    }
    u32 addr() { return gaddr(storage); }
    DescribedFace& f() { return ref<DescribedFace>(addr()); }
    u32 read(const std::string& text) {
        return with_stream(text, [&](u32 s) { return lo32(vcall(addr(), 25, s, 0, 0, sp())); });
    }
};

struct PageFaceBox {
    ktest::CountingAllocator allocator;
    alignas(8) u8 storage[sizeof(PageFace)];
    bool alive = true;
    PageFaceBox() {
        ftest::ensure_environment();
        f_003976fc(addr(), allocator.addr(), 0, 0, sp());
    }
    ~PageFaceBox() { destroy(); }
    void destroy() {
        if (alive) f_0039830c(addr(), 0, 0, 0, sp());
        alive = false;
    }
    u32 addr() { return gaddr(storage); }
    PageFace& f() { return ref<PageFace>(addr()); }
    // Loads a description (and page image Streams, as given).
    u32 load(const std::string& text) {
        return with_stream(text, [&](u32 s) {
            u32 streams[1] = {s};
            return lo32(vcall(addr(), 25, gaddr(streams), 1, 0, sp()));
        });
    }
};

// A page object as the face sees one: reference count at 280 (retain slot 2, release slot 3), size
// at 96, scale at 88, format at 92 and the pixel words at 56.
struct StandInPage {
    alignas(8) u8 bytes[DESCRIBED_PAGE_SIZE] = {};
    std::vector<u32> pixels;
    static u64 retain(u32 p, u32, u32, u32, u32) { return ret(u32(++ref<s32>(p + page_at::REFCOUNT))); }
    static u64 release(u32 p, u32, u32, u32, u32) { return ret(u32(--ref<s32>(p + page_at::REFCOUNT))); }
    static u32 vtable() {
        static u32 table[4];
        table[0] = table[1] = ktest::stub_of("test_page_nothing", release);
        table[2] = ktest::stub_of("test_page_retain", retain);
        table[3] = ktest::stub_of("test_page_release", release);
        return gaddr(table);
    }
    explicit StandInPage(u32 size, bool with_pixels) {
        ref<u32>(addr()) = vtable();
        ref<u32>(addr() + page_at::SIZE) = size;
        ref<float>(addr() + page_at::SCALE) = fontvocab::PAGE_SCALE_UNIT / float(size);
        ref<u32>(addr() + page_at::FORMAT) = 32;
        if (with_pixels) {
            pixels.resize(size_t(size) * size);
            for (size_t i = 0; i < pixels.size(); i++) pixels[i] = u32(i);
            ref<u32>(addr() + page_at::PIXELS_BEGIN) = gaddr(pixels.data());
            ref<u32>(addr() + page_at::PIXELS_END) = gaddr(pixels.data() + pixels.size());
            ref<u32>(addr() + page_at::PIXELS_CAP) = gaddr(pixels.data() + pixels.size());
        }
    }
    u32 addr() { return gaddr(bytes); }
    s32 refs() { return ref<s32>(addr() + page_at::REFCOUNT); }
};

}  // namespace dtest
