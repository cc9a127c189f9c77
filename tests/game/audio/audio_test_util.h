// Helpers of the audio kernel and codec tests: the guest environment, a guest stack, stack
// arguments and float planes with a chosen alignment.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <vector>

#include "guest.h"
#include "host.h"
#include "protos.h"
#include "test_support.h"

namespace audiotest {

inline void ensure_environment() {
    static bool done = false;
    if (done) return;
    testing::internal::CaptureStdout();
    cvtest::load_standin();
    testing::internal::GetCapturedStdout();
    done = true;
}

inline u32 sp() { return g_sp0; }
// Stack pointer with the given words laid out as stack arguments.
inline u32 args(std::initializer_list<u32> words) { return StackArgs(g_sp0, words).sp; }

inline u32 fb(float f) { return fbits(f); }

// A float buffer whose first element sits `offset` bytes past a 128-byte boundary.
class Plane {
public:
    explicit Plane(size_t n, size_t offset = 0, float fill = 0.0f) : n_(n) {
        raw_ = static_cast<uint8_t*>(std::aligned_alloc(128, (n * 4 + offset + 127) / 128 * 128 + 128));
        p_ = reinterpret_cast<float*>(raw_ + offset);
        for (size_t i = 0; i < n; i++) p_[i] = fill;
    }
    ~Plane() { std::free(raw_); }
    Plane(const Plane&) = delete;
    Plane& operator=(const Plane&) = delete;
    float& operator[](size_t i) { return p_[i]; }
    float* data() { return p_; }
    u32 addr() const { return gaddr(p_); }
    size_t size() const { return n_; }

private:
    uint8_t* raw_;
    float* p_;
    size_t n_;
};

// Deterministic pseudo-random samples in [-1, 1).
inline std::vector<float> noise(size_t n, u32 seed) {
    std::vector<float> v(n);
    u32 s = seed * 2654435761u + 1;
    for (auto& x : v) {
        s = s * 1664525u + 1013904223u;
        x = float(s >> 8) / float(1u << 23) - 1.0f;
    }
    return v;
}

// A host function reachable through call_ind, made once per loaded image.
inline u32 stub_of(const char* name, fn_t fn) {
    static std::map<std::pair<fn_t, u32>, u32> made;
    const auto key = std::make_pair(fn, cvtest::load_count());
    auto it = made.find(key);
    return it != made.end() ? it->second : made[key] = make_stub(name, fn);
}

// An Allocator over the host heap that records what it was asked for and can be told to fail.
struct RecordingAllocator {
    struct Call {
        u32 size, align;
    };
    u32 vtable = 0;
    bool fail = false;
    std::vector<Call> allocations;
    std::vector<u32> frees;

    static uint64_t aligned(u32 self, u32 size, u32, u32, u32 sp) {
        auto* a = ptr<RecordingAllocator>(self);
        const u32 align = stack_arg(sp, 0);
        a->allocations.push_back({size, align});
        if (a->fail) return ret(0);
        void* p = nullptr;
        if (posix_memalign(&p, align < 8 ? 8 : align, size ? size : 1) != 0) return ret(0);
        std::memset(p, 0xA5, size);
        return ret(gaddr(p));
    }
    static uint64_t release(u32 self, u32 block, u32, u32, u32) {
        ptr<RecordingAllocator>(self)->frees.push_back(block);
        std::free(ptr<void>(block));
        return ret(0);
    }
    static uint64_t unused(u32 self, u32, u32, u32, u32) {
        ADD_FAILURE() << "unexpected allocator slot";
        return ret(0);
    }
    RecordingAllocator() {
        ensure_environment();
        static u32 table[5];
        table[0] = table[1] = table[2] = stub_of("test_audio_alloc_unused", unused);
        table[3] = stub_of("test_audio_alloc_aligned", aligned);
        table[4] = stub_of("test_audio_alloc_release", release);
        vtable = gaddr(table);
    }
    u32 addr() { return gaddr(this); }
};

}  // namespace audiotest
