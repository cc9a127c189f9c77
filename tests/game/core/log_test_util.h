// Test helpers for the logging, diagnostics, stream and formatting units: the guest environment,
// an Allocator double on host memory, a sink that records what it is given, and small
// conversions between host strings and guest texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/core/log_types.h"
#include "host.h"
#include "protos.h"
#include "test_support.h"

namespace logtest {

inline u32 SP() { return g_sp0; }

// The stand-in library is loaded once (whoever loads it first), with the global heap and the
// default allocator set up as the library's initialiser does.
inline void ensure_environment() {
    if (!g_base) cvtest::load_standin();
    static bool heap_ready = false;
    if (!heap_ready) {
        f_0027e72c(0, 0, 0, 0, g_sp0);
        heap_ready = true;
    }
    f_0029628c(0, 0, 0, 0, g_sp0);
    f_0034850c(0, 0, 0, 0, g_sp0);
}

// An Allocator on host memory: counts allocations and frees and can be told to fail.
class TestAllocator {
public:
    TestAllocator() {
        static u32 vt[5];
        // Stubs live in the current image's stub region: made again after every load.
        u32 idx = (vt[2] - g_stub_region) / 4;
        if (vt[2] == 0 || idx >= 4096 || g_stub_fns[idx] != &allocate) {
            vt[0] = make_stub("test_alloc_dtor", &dtor);
            vt[1] = make_stub("test_alloc_dtor", &dtor);
            vt[2] = make_stub("test_alloc_allocate", &allocate);
            vt[3] = make_stub("test_alloc_aligned", &aligned);
            vt[4] = make_stub("test_alloc_free", &release);
        }
        object_.vtable = gaddr(vt);
        object_.self = this;
    }
    ~TestAllocator() {
        for (auto& b : live_) std::free(reinterpret_cast<void*>(uintptr_t(b.first)));
    }
    TestAllocator(const TestAllocator&) = delete;
    TestAllocator& operator=(const TestAllocator&) = delete;

    u32 addr() const { return gaddr(&object_); }
    u32 live() const { return u32(live_.size()); }
    u32 allocations = 0, frees = 0;
    u32 fail_after = ~0u;           // allocations that succeed before every further one fails
    std::vector<u32> aligned_args;  // alignment, offset of each aligned allocation
    std::vector<std::string> names;

private:
    struct Object {
        u32 vtable;
        TestAllocator* self;
    } object_;
    std::map<u32, u32> live_;

    static TestAllocator& of(u32 obj) { return *ref<Object>(obj).self; }
    u32 take(u32 size, u32 name) {
        if (allocations >= fail_after) return 0;
        allocations++;
        names.push_back(name ? ptr<char>(name) : "");
        void* p = std::calloc(1, size ? size : 1);
        live_[gaddr(p)] = size;
        return gaddr(p);
    }
    static uint64_t dtor(u32 r0, u32, u32, u32, u32) { return r0; }
    static uint64_t allocate(u32 r0, u32 r1, u32 r2, u32, u32) { return of(r0).take(r1, r2); }
    static uint64_t aligned(u32 r0, u32 r1, u32 r2, u32, u32 sp) {
        of(r0).aligned_args.push_back(stack_arg(sp, 0));
        of(r0).aligned_args.push_back(stack_arg(sp, 1));
        return of(r0).take(r1, r2);
    }
    static uint64_t release(u32 r0, u32 r1, u32, u32, u32) {
        if (!r1) return 0;
        TestAllocator& a = of(r0);
        auto it = a.live_.find(r1);
        EXPECT_NE(it, a.live_.end()) << "free of a block this allocator did not hand out";
        if (it == a.live_.end()) return 0;
        a.live_.erase(it);
        a.frees++;
        std::free(ptr<void>(r1));
        return 0;
    }
};

// Guest UTF-16 text of a host string (kept alive by the caller's std::u16string).
inline u32 wtext(const std::u16string& s) { return gaddr(s.c_str()); }

inline std::u16string wstring_text(u32 ws) {
    const WString& w = ref<WString>(ws);
    return std::u16string(ptr<char16_t>(w.begin), wstring_length(w));
}
inline std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 128 ? char(c) : '?';
    return out;
}

// A WString made from a host string through the game's own operations (default allocator).
struct GuestWString {
    WString w{};
    explicit GuestWString(const std::u16string& s = u"") {
        f_00348210(gaddr(&w.alloc), 0, 0, 0, SP());
        f_0003dbb0(gaddr(&w), wtext(s), wtext(s) + 2 * u32(s.size()), 0, SP());
    }
    ~GuestWString() { f_00048dc4(gaddr(&w), 0, 0, 0, SP()); }
    GuestWString(const GuestWString&) = delete;
    GuestWString& operator=(const GuestWString&) = delete;
    u32 addr() { return gaddr(&w); }
    std::u16string text() { return wstring_text(addr()); }
};

// An object whose vtable slots are host functions bound through the stub region. Slots not
// given answer 0.
class StubObject {
public:
    StubObject(const char* name, std::initializer_list<std::pair<u32, fn_t>> slots, u32 count = 20) {
        table_.assign(count, make_stub(name, &zero));
        for (auto& s : slots) table_[s.first] = make_stub(name, s.second);
        words_[0] = gaddr(table_.data());
    }
    u32 addr() { return gaddr(words_); }
    u32& word(u32 i) { return words_[i]; }

private:
    static uint64_t zero(u32, u32, u32, u32, u32) { return 0; }
    std::vector<u32> table_;
    u32 words_[640] = {};  // room for the count words of the larger framework objects
};

}  // namespace logtest
