// The game's maths imports. Floats travel as bit patterns in one register, doubles in a register
// pair (low word first); results come back the same way. All compute with the host maths library.
#include <math.h>

#include <cstring>

#include "host.h"

namespace {
inline double d01(uint32_t r0, uint32_t r1) { return asd(r0, r1); }
inline double d23(uint32_t r2, uint32_t r3) { return asd(r2, r3); }

// x in r0
uint64_t float1(const char* name, uint32_t r0, float (*fn)(float)) {
    tr(name);
    return retf(fn(asf(r0)));
}
// x in r0:r1
uint64_t double1(const char* name, uint32_t r0, uint32_t r1, double (*fn)(double)) {
    tr(name);
    return retd(fn(d01(r0, r1)));
}
// two floats in r0 and r1
uint64_t float2(const char* name, uint32_t r0, uint32_t r1, float (*fn)(float, float)) {
    tr(name);
    return retf(fn(asf(r0), asf(r1)));
}
// two doubles in r0:r1 and r2:r3
uint64_t double2(const char* name, uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3,
                 double (*fn)(double, double)) {
    tr(name);
    return retd(fn(d01(r0, r1), d23(r2, r3)));
}
}  // namespace

IMPORT_FN(sinf) { return float1("sinf", r0, ::sinf); }
IMPORT_FN(cosf) { return float1("cosf", r0, ::cosf); }
IMPORT_FN(tanf) { return float1("tanf", r0, ::tanf); }
IMPORT_FN(asinf) { return float1("asinf", r0, ::asinf); }
IMPORT_FN(acosf) { return float1("acosf", r0, ::acosf); }
IMPORT_FN(expf) { return float1("expf", r0, ::expf); }
IMPORT_FN(logf) { return float1("logf", r0, ::logf); }
IMPORT_FN(log10f) { return float1("log10f", r0, ::log10f); }
IMPORT_FN(sqrtf) { return float1("sqrtf", r0, ::sqrtf); }
IMPORT_FN(floorf) { return float1("floorf", r0, ::floorf); }
IMPORT_FN(ceilf) { return float1("ceilf", r0, ::ceilf); }

// y in r0, x in r1
IMPORT_FN(atan2f) { return float2("atan2f", r0, r1, ::atan2f); }
// base in r0, exponent in r1
IMPORT_FN(powf) { return float2("powf", r0, r1, ::powf); }
IMPORT_FN(fmodf) { return float2("fmodf", r0, r1, ::fmodf); }

IMPORT_FN(sin) { return double1("sin", r0, r1, ::sin); }
IMPORT_FN(cos) { return double1("cos", r0, r1, ::cos); }
IMPORT_FN(tan) { return double1("tan", r0, r1, ::tan); }
IMPORT_FN(acos) { return double1("acos", r0, r1, ::acos); }
IMPORT_FN(atan) { return double1("atan", r0, r1, ::atan); }
IMPORT_FN(exp) { return double1("exp", r0, r1, ::exp); }
IMPORT_FN(log) { return double1("log", r0, r1, ::log); }
IMPORT_FN(log10) { return double1("log10", r0, r1, ::log10); }
IMPORT_FN(sqrt) { return double1("sqrt", r0, r1, ::sqrt); }
IMPORT_FN(floor) { return double1("floor", r0, r1, ::floor); }
IMPORT_FN(ceil) { return double1("ceil", r0, r1, ::ceil); }

// y in r0:r1, x in r2:r3
IMPORT_FN(atan2) { return double2("atan2", r0, r1, r2, r3, ::atan2); }
// base in r0:r1, exponent in r2:r3
IMPORT_FN(pow) { return double2("pow", r0, r1, r2, r3, ::pow); }

// x in r0:r1, a signed exponent in r2
IMPORT_FN(ldexp) {
    tr("ldexp");
    return retd(::ldexp(d01(r0, r1), int32_t(r2)));
}
// x in r0:r1; the integral part goes to the double at r2, the fractional part is the result.
IMPORT_FN(modf) {
    tr("modf");
    double whole = 0;
    const double frac = ::modf(d01(r0, r1), &whole);
    std::memcpy(ptr<void>(r2), &whole, sizeof whole);
    return retd(frac);
}
// 1 for positive infinity, -1 for negative infinity, 0 for everything else (NaN included)
IMPORT_FN(__isinf) {
    tr("__isinf");
    const double x = d01(r0, r1);
    if (!isinf(x)) return 0;
    return ret(x > 0 ? 1u : uint32_t(-1));
}
