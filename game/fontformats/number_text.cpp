// Decimal numbers written as text, shared by the CFF and Type 1 back-ends (a decimal with an
// optional exponent as 16.16, a signed 16-bit integer, the integer that ends at a position), and
// the contour reversal that turns charstring winding into the rasteriser's.
//
// The scanners stop at the terminating zero byte: text without a number reads as 0.
#include <utility>

#include "game/fonts/scaler_types.h"

namespace {

constexpr int FRACTION_DIGITS = 9;  // fraction digits kept; 16.16 resolves far fewer

bool is_digit(u8 c) { return c >= '0' && c <= '9'; }

struct Digits {
    const u8* integer;
    int integerCount;
    const u8* fraction;
    int fractionCount;  // at most FRACTION_DIGITS
};

// Digit k of the number when the decimal point sits `point` digits after the first integer digit.
int digit_at(const Digits& d, int k) {
    if (k < 0) return 0;
    if (k < d.integerCount) return d.integer[k] - '0';
    k -= d.integerCount;
    return k < d.fractionCount ? d.fraction[k] - '0' : 0;
}

// Integer part (wrapping) and the 16.16 fraction with the decimal point moved by n places.
u32 to_fixed(const Digits& d, int n) {
    const int total = d.integerCount + d.fractionCount;
    const int point = d.integerCount + n;
    u32 whole = 0;
    const int first = point > total ? total : point;
    for (int k = 0; k < first; k++) whole = whole * 10 + u32(digit_at(d, k));
    for (int k = first; k < point; k++) whole *= 10;
    s32 f = 0, den = 1;
    for (int k = point; k < point + FRACTION_DIGITS; k++) {
        f = f * 10 + digit_at(d, k);
        den *= 10;
    }
    return whole * 65536u + u32(fixed::div16(f, den));
}

// Signed 16-bit decimal integer; *end receives the first character after it.
s16 scan_int(u32 text, u32* end) {
    u32 p = text;
    while (ref<u8>(p) != 0 && ref<u8>(p) != '-' && !is_digit(ref<u8>(p))) p++;
    const bool negative = ref<u8>(p) == '-';
    if (negative) {
        p++;
        if (!is_digit(ref<u8>(p))) {
            *end = p;
            return 0;
        }
    }
    u16 v = 0;
    while (is_digit(ref<u8>(p))) v = u16(v * 10 + (ref<u8>(p++) - '0'));
    *end = p;
    return negative ? s16(-v) : s16(v);
}

}  // namespace

// Decimal text to 16.16: text, extra decimal exponent.
GUEST_FN(f_00405afc) {
    u32 p = r0;
    while (ref<u8>(p) != 0 && ref<u8>(p) != '-' && ref<u8>(p) != '.' && !is_digit(ref<u8>(p))) p++;
    const bool negative = ref<u8>(p) == '-';
    if (negative) p++;
    Digits d{ptr<u8>(p), 0, nullptr, 0};
    while (is_digit(ref<u8>(p))) p++, d.integerCount++;
    d.fraction = ptr<u8>(p);
    if (ref<u8>(p) == '.') {
        p++;
        d.fraction = ptr<u8>(p);
        while (is_digit(ref<u8>(p))) {
            if (d.fractionCount < FRACTION_DIGITS) d.fractionCount++;
            p++;
        }
    }
    int n = s32(r1);
    if (ref<u8>(p) == 'E' || ref<u8>(p) == 'e') {
        u32 end = 0;
        n += scan_int(p + 1, &end);
    }
    const u32 v = to_fixed(d, n);
    return ret(negative ? 0u - v : v);
}

// Signed 16-bit decimal integer: text; r1 = the first character after its digits.
GUEST_FN(f_00404b1c) {
    u32 end = r0;
    const s16 v = scan_int(r0, &end);
    return ret(u32(s32(v)), end);
}

// The number ending at p + 1 (trailing blanks skipped): as signed 16-bit and as 16.16. Reading
// starts at the first of the digits just before that point (or at the point itself), so digits
// that come after a letter at the point are never read.
GUEST_FN(f_00404bbc) {
    u32 q = r0 + 1;
    while (ref<u8>(q) == ' ') q--;
    while (is_digit(ref<u8>(q - 1))) q--;
    u16 v = 0;
    while (is_digit(ref<u8>(q))) v = u16(v * 10 + (ref<u8>(q++) - '0'));
    return ret(u32(s32(s16(v))), u32(v) << 16);
}

// Reverse every contour of an element in place; each contour keeps its first point.
GUEST_FN(f_004049f0) {
    const GlyphElement& e = ref<GlyphElement>(r0);
    for (s32 c = 0; c < e.contourCount; c++) {
        const s32 first = ref<s16>(e.contourFirst + 2 * u32(c));
        const s32 last = ref<s16>(e.contourLast + 2 * u32(c));
        if (first < 0 || last >= e.pointCount || last <= first) continue;
        for (s32 k = 0; k < (last - first) / 2; k++) {
            const u32 a = u32(first + 1 + k), b = u32(last - k);
            std::swap(ref<s16>(e.unitX + 2 * a), ref<s16>(e.unitX + 2 * b));
            std::swap(ref<s16>(e.unitY + 2 * a), ref<s16>(e.unitY + 2 * b));
            std::swap(ref<u8>(e.pointFlags + a), ref<u8>(e.pointFlags + b));
        }
    }
    return ret(0);
}
