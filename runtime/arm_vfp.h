// The guest's single-precision floating-point registers s0 to s31, per thread: translated
// functions hand floating-point values over in them where the library's code did.
#pragma once

#include <cstdint>
#include <cstring>

extern thread_local uint32_t cv_arm_vfp[32];

inline float vfp_s(unsigned n) {
    float f;
    std::memcpy(&f, &cv_arm_vfp[n], 4);
    return f;
}
inline void set_vfp_s(unsigned n, float f) { std::memcpy(&cv_arm_vfp[n], &f, 4); }
