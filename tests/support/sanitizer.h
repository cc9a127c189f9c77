// Build and machine conditions for the few tests that cannot run everywhere for reasons outside
// this project; a test skips itself by name with them and says why.
#pragma once

#include "emulation.h"

namespace cvtest {

// Built with AddressSanitizer and UndefinedBehaviorSanitizer (scripts/sanitize.sh).
#if defined(CV_SANITIZE)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

// Running under user-mode emulation (qemu-i386 through binfmt_misc, on kernels that cannot start
// 32-bit programs).
inline bool under_emulation() { return ::under_emulation(); }

// AddressSanitizer's own signal handling and thread bookkeeping misbehave under qemu-user (seen
// with programs that contain none of this project's code), so tests that depend on them cannot
// run in the sanitizer build there.
inline bool sanitizer_under_emulation() { return kSanitizerBuild && under_emulation(); }

}  // namespace cvtest
