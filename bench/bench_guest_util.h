// Shared pieces of the benchmarks that run guest code: a guest stack per host thread, an
// allocator's aligned-allocate and free operations over the host heap, and environment settings
// put back as they were.
#pragma once

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host.h"

namespace benchguest {

// A guest stack for the calling thread. On the heap: a thread-local array would sit in every
// thread's static TLS, and threads started with small stacks (SDL's audio thread) could not start.
inline u32 bsp() {
    constexpr u32 kSize = 128 << 10;
    static thread_local uint8_t* stack = static_cast<uint8_t*>(std::aligned_alloc(16, kSize));
    return (gaddr(stack) + kSize - 256) & ~15u;
}

// Allocator operations: (object, size; stack: alignment) → zeroed block, and (object, block).
inline uint64_t alloc_aligned(u32, u32 size, u32, u32, u32 sp) {
    void* p = nullptr;
    const u32 align = stack_arg(sp, 0) < 8 ? 8 : stack_arg(sp, 0);
    if (posix_memalign(&p, align, size ? size : 1) != 0) return ret(0);
    std::memset(p, 0, size);
    return ret(gaddr(p));
}
inline uint64_t alloc_free(u32, u32 block, u32, u32, u32) {
    std::free(ptr<void>(block));
    return ret(0);
}

// Environment variables a benchmark sets for its own run, put back (or removed again) at the end
// of its scope, so that the benchmarks after it in the same run see the environment they found.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    void set(const char* name, const char* value) {
        keep(name);
        setenv(name, value, 1);
    }
    void unset(const char* name) {
        keep(name);
        unsetenv(name);
    }

private:
    void keep(const char* name) {
        const char* v = std::getenv(name);
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace benchguest
