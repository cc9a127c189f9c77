// Helpers of the GL tests: calling ES entry points with guest arguments, capturing the GL call
// log and the platform-call trace, and setting environment switches for one test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gl/gl_shim.h"
#include "host.h"
#include "protos.h"

namespace gltest {

// Calls an ES entry point with its arguments in guest order: the first four in r0..r3, the
// rest as stack words (host memory is guest memory, so a local array is a valid guest stack).
inline uint64_t es(fn_t f, std::initializer_list<uint32_t> args) {
    uint32_t r[4] = {0, 0, 0, 0};
    uint32_t stack[16] = {};
    uint32_t k = 0;
    for (uint32_t a : args) {
        if (k < 4) {
            r[k] = a;
        } else {
            stack[k - 4] = a;
        }
        k++;
    }
    return f(r[0], r[1], r[2], r[3], gaddr(stack));
}

inline uint32_t fbits_of(float f) { return fbits(f); }
inline uint32_t addr(const void* p) { return gaddr(p); }

// A memory stream whose text can be read back as lines.
class MemStream {
public:
    MemStream() : f_(open_memstream(&buf_, &len_)) {}
    ~MemStream() {
        std::fclose(f_);
        std::free(buf_);
    }
    MemStream(const MemStream&) = delete;
    MemStream& operator=(const MemStream&) = delete;
    FILE* file() const { return f_; }
    std::string text() {
        std::fflush(f_);
        return std::string(buf_, len_);
    }
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        std::istringstream in(text());
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

private:
    char* buf_ = nullptr;
    size_t len_ = 0;
    FILE* f_;
};

// Sets (or, with nullopt, unsets) an environment variable until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Every GL test starts from a clean subsystem: null table, no log, default state.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override { gl_reset_for_tests(); }
    void TearDown() override { gl_reset_for_tests(); }
};

// A GL test with the call log installed on a memory stream.
class GlLogTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        gl_install_log_backend(log_.file());
    }
    std::vector<std::string> lines() { return log_.lines(); }
    MemStream log_;
};

inline std::string pstr(const void* p) {
    char b[32];
    std::snprintf(b, sizeof b, "%p", p);
    return b;
}

}  // namespace gltest
