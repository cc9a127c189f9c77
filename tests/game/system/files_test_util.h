// Helpers of the stream and file tests: an allocator double that counts its blocks and can be
// told to fail, UTF-16 texts in host memory, and calls of the IoStream slots.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../core/kernel_test_util.h"
#include "game/system/files/platform_file.h"
#include "game/system/streams/io_stream.h"
#include "game/system/streams/memory_stream.h"
#include "game/system/text/string_types.h"

namespace ftest {

using ktest::gsp;

// An Allocator over the host heap: counts live blocks and bytes, and answers 0 while `failing`.
struct TestAllocator {
    u32 vtable = 0;
    int live = 0;
    int allocations = 0;
    bool failing = false;

    static TestAllocator& of(u32 self) { return *ptr<TestAllocator>(self); }
    static uint64_t allocate(u32 self, u32 size, u32, u32, u32) {
        auto& a = of(self);
        if (a.failing) return ret(0);
        void* p = std::malloc(size ? size : 1);
        if (!p) return ret(0);
        a.live++;
        a.allocations++;
        return ret(gaddr(p));
    }
    static uint64_t aligned(u32 self, u32 size, u32 name, u32 flags, u32 sp) {
        return allocate(self, size, name, flags, sp);  // malloc's alignment serves 4 and 8
    }
    static uint64_t release(u32 self, u32 block, u32, u32, u32) {
        if (!block) return ret(0);
        of(self).live--;
        std::free(ptr<void>(block));
        return ret(0);
    }
    static uint64_t nothing(u32 self, u32, u32, u32, u32) { return ret(self); }

    TestAllocator() {
        ktest::ensure_loaded();
        static u32 table[5];
        static u32 built_for = 0;
        if (built_for != ktest::load_generation()) {
            table[0] = table[1] = ktest::stub_of("ftest_alloc_nothing", nothing);
            table[2] = ktest::stub_of("ftest_alloc_allocate", allocate);
            table[3] = ktest::stub_of("ftest_alloc_aligned", aligned);
            table[4] = ktest::stub_of("ftest_alloc_release", release);
            built_for = ktest::load_generation();
        }
        vtable = gaddr(table);
    }
    u32 addr() { return gaddr(this); }
};

// A NUL-terminated UTF-16 copy of an ASCII or UTF-8 text (BMP only).
inline std::u16string wide(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out += char16_t(c);
            i += 1;
        } else if (c < 0xE0) {
            out += char16_t((c & 0x1F) << 6 | (s[i + 1] & 0x3F));
            i += 2;
        } else {
            out += char16_t((c & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F));
            i += 3;
        }
    }
    return out;
}

// Calls slot `slot` of an IoStream and answers r0.
inline u32 io(u32 object, u32 slot, u32 a = 0, u32 b = 0, u32 c = 0) {
    return lo32(vcall(object, slot, a, b, c, gsp()));
}

}  // namespace ftest
