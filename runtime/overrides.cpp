// Native replacements of the library's ARM run-time routines (integer division, soft-float
// conversions, arithmetic and comparisons, overflow-trapping arithmetic). Each keeps the
// register contract of the routine at its guest address; none touches guest memory.
#include <climits>

#include "guest.h"

namespace {
inline uint64_t flag(bool b) { return b ? 1 : 0; }
inline double d0(uint32_t r0, uint32_t r1) { return asd(r0, r1); }
inline double d1(uint32_t r2, uint32_t r3) { return asd(r2, r3); }
inline int64_t s64of(uint32_t lo, uint32_t hi) { return int64_t(pair64(lo, hi)); }
}  // namespace

// unsigned 32-bit division and remainder; division by zero gives 0
GUEST_FN(f_00035f28) { return ret(r1 ? r0 / r1 : 0); }
GUEST_FN(f_000360e0) { return ret(r1 ? r0 % r1 : 0); }
// signed 32-bit division, truncating toward zero: 0 for b = 0, INT_MIN / -1 wraps to INT_MIN
GUEST_FN(f_00035fec) {
    int32_t a = int32_t(r0), b = int32_t(r1);
    if (b == 0) return 0;
    if (b == -1) return ret(0u - r0);
    return ret(uint32_t(a / b));
}
// signed division with the remainder in r1 (sign of the dividend); both 0 for b = 0
GUEST_FN(f_000360c8) {
    int32_t a = int32_t(r0), b = int32_t(r1);
    if (b == 0) return 0;
    if (b == -1) return ret(0u - r0, 0);
    return ret(uint32_t(a / b), uint32_t(a % b));
}
// unsigned division with the remainder in r1; both 0 for b = 0
GUEST_FN(f_00035fd4) { return r1 ? ret(r0 / r1, r0 % r1) : 0; }
// signed 32-bit remainder (sign of the dividend); 0 for b = 0 and b = -1
GUEST_FN(f_00036190) {
    int32_t a = int32_t(r0), b = int32_t(r1);
    if (b == 0 || b == -1) return 0;
    return ret(uint32_t(a % b));
}

// integer and float to double
GUEST_FN(f_00036920) { return retd(double(r0)); }
GUEST_FN(f_00036944) { return retd(double(int32_t(r0))); }
GUEST_FN(f_0003696c) { return retd(double(asf(r0))); }
GUEST_FN(f_000369ac) { return retd(double(pair64(r0, r1))); }
GUEST_FN(f_000369c0) { return retd(double(s64of(r0, r1))); }

// double arithmetic and comparisons (false when either operand is a NaN)
GUEST_FN(f_00036a20) { return retd(d0(r0, r1) * d1(r2, r3)); }
GUEST_FN(f_00036c8c) { return retd(d0(r0, r1) / d1(r2, r3)); }
GUEST_FN(f_00036f58) { return flag(d0(r0, r1) == d1(r2, r3)); }
GUEST_FN(f_00036f6c) { return flag(d0(r0, r1) < d1(r2, r3)); }
GUEST_FN(f_00036f80) { return flag(d0(r0, r1) <= d1(r2, r3)); }
GUEST_FN(f_00036f94) { return flag(d0(r0, r1) >= d1(r2, r3)); }
GUEST_FN(f_00036fa8) { return flag(d0(r0, r1) > d1(r2, r3)); }

// integer to float; the unsigned form is computed as high half x 65536 plus low half
GUEST_FN(f_000372e8) { return retf(float(r0 >> 16) * 65536.0f + float(r0 & 0xFFFF)); }
GUEST_FN(f_000372f0) { return retf(float(int32_t(r0))); }

// float division and comparisons
GUEST_FN(f_00037534) { return retf(asf(r0) / asf(r1)); }
GUEST_FN(f_0003772c) { return flag(asf(r0) == asf(r1)); }
GUEST_FN(f_00037740) { return flag(asf(r0) < asf(r1)); }
GUEST_FN(f_00037754) { return flag(asf(r0) <= asf(r1)); }
GUEST_FN(f_00037768) { return flag(asf(r0) >= asf(r1)); }
GUEST_FN(f_0003777c) { return flag(asf(r0) > asf(r1)); }

// 64-bit division; division by zero gives 0, INT64_MIN / -1 gives INT64_MIN
GUEST_FN(f_000378ec) {
    int64_t a = s64of(r0, r1), b = s64of(r2, r3);
    if (b == 0) return 0;
    if (a == INT64_MIN && b == -1) return ret64(uint64_t(a));
    return ret64(uint64_t(a / b));
}
GUEST_FN(f_00037908) {
    uint64_t b = pair64(r2, r3);
    return b ? ret64(pair64(r0, r1) / b) : 0;
}

GUEST_FN(f_000379ac) { return 0; }

// overflow-trapping arithmetic
GUEST_FN(f_000379c8) {
    int32_t a = int32_t(r0);
    if (a == INT32_MIN) trap_unsupported(0, "__absvsi2 overflow");
    return ret(uint32_t(a < 0 ? -a : a));
}
GUEST_FN(f_00037b68) {
    int64_t p = int64_t(int32_t(r0)) * int64_t(int32_t(r1));
    if (p < INT32_MIN || p > INT32_MAX) trap_unsupported(0, "__mulvsi3 overflow");
    return ret(uint32_t(int32_t(p)));
}
GUEST_FN(f_00037cf8) {
    int32_t a = int32_t(r0);
    if (a == INT32_MIN) trap_unsupported(0, "__negvsi2 overflow");
    return ret(uint32_t(-a));
}

// the library's assertion report
GUEST_FN(f_00039a08) { trap_unsupported(0, "__eprintf (assertion failure)"); }
