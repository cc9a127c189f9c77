// Helpers of the audio kernel and codec tests: the guest environment, a guest stack, stack
// arguments and float planes with a chosen alignment.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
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

}  // namespace audiotest
