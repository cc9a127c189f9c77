// Build and machine conditions for the few tests that cannot run everywhere for reasons outside
// this project; a test skips itself by name with them and says why.
#pragma once

#include <cpuid.h>

#include <cstring>

namespace cvtest {

// Built with AddressSanitizer and UndefinedBehaviorSanitizer (scripts/sanitize.sh).
#if defined(CV_SANITIZE)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

// Running under user-mode emulation (qemu-i386 through binfmt_misc, on kernels that cannot start
// 32-bit programs): qemu's translating CPU names itself in the processor brand string.
inline bool under_emulation() {
    unsigned regs[12] = {};
    if (__get_cpuid_max(0x80000000, nullptr) < 0x80000004) return false;
    for (unsigned i = 0; i < 3; i++)
        __cpuid(0x80000002 + i, regs[4 * i], regs[4 * i + 1], regs[4 * i + 2], regs[4 * i + 3]);
    char brand[49] = {};
    std::memcpy(brand, regs, 48);
    return std::strstr(brand, "QEMU TCG") != nullptr;
}

// AddressSanitizer's own signal handling and thread bookkeeping misbehave under qemu-user (seen
// with programs that contain none of this project's code), so tests that depend on them cannot
// run in the sanitizer build there.
inline bool sanitizer_under_emulation() { return kSanitizerBuild && under_emulation(); }

}  // namespace cvtest
