// Number text formatting into WStrings: integers (radix, zero padding, digit grouping), decimals
// and durations (h:mm:ss.ff), the process-wide number format settings, and the insertion of
// repeated units that padding and grouping use.
#include <cmath>

#include "game/core/log_types.h"
#include "guest_data.h"
#include "protos.h"

GUEST_INIT(f_0034850c);

NumberFormat g_number_format = {'.', ',', 3, ':', ':'};

namespace {
constexpr float SECONDS_PER_HOUR = 3600.0f;
constexpr float SIXTY = 60.0f;
constexpr float ONE = 1.0f;
constexpr double LEADING_ZERO_BELOW = 1.0;
// A decimal count beyond this would not fit the digit buffer.
constexpr s32 MAX_DECIMALS = 280;
// Widths come from template texts; larger ones are bounded so the sizes cannot overflow.
constexpr s32 MAX_WIDTH = 4096;
constexpr u32 DIGITS_SIZE = 352;

WString& W(u32 s) { return ref<WString>(s); }
u32 unit_at(u32 s, u32 i) { return ref<u16>(W(s).begin + 2 * i); }
u32 at_index(u32 s, u32 i) { return W(s).begin + 2 * i; }

// Truncation toward zero, saturating to the 32-bit range; 0 for a value that is not a number.
s32 trunc_sat(float x) {
    if (x != x) return 0;
    if (x >= 2147483648.0f) return 0x7FFFFFFF;
    if (x <= -2147483648.0f) return s32(0x80000000u);
    return s32(x);
}
float remainder_of(float x, float d) { return x - float(trunc_sat(x / d)) * d; }

void make_empty(u32 result, u32 sp) {
    f_00348210(result + offsetof(WString, alloc), 0, 0, 0, sp);
    f_0003dbb0(result, 0, 0, 0, sp);
}

void insert(u32 s, u32 index, u32 count, u32 unit, u32 sp) {
    f_00348be4(s, at_index(s, index), count, unit, sp);
}

// Group separators before every group of digits counted from the right of [first, first + n).
void group_digits(u32 s, u32 first, u32 n, const NumberFormat& nf, u32 sp) {
    if (nf.group_size == 0) return;
    for (s32 i = s32(first + n) - s32(nf.group_size); i > s32(first); i -= s32(nf.group_size))
        insert(s, u32(i), 1, nf.group_separator, sp);
}

// Kind letter and the number after it; `fallback` when the format is one unit long.
void parse_spec(u32 spec, u32 default_kind, s32 default_number, s32 fallback, u32& kind, s32& number,
                u32 sp) {
    u32 len = wstring_length(W(spec));
    kind = default_kind;
    number = default_number;
    if (len == 0) return;
    kind = unit_at(spec, 0) & 0xFF;
    number = len > 1 ? s32(lo32(f_0028d388(at_index(spec, 1), 0, 10, 0, sp))) : fallback;
}

void append_units(u32 s, const u16* units, u32 n, u32 sp) {
    f_00046f84(s, gaddr(units), gaddr(units + n), 0, sp);
}

void append_unit(u32 s, u16 unit, u32 sp) { append_units(s, &unit, 1, sp); }

void append_number(u32 s, s32 v, bool leading_zero, u32 sp) {
    if (leading_zero) append_unit(s, '0', sp);
    u16 digits[16];
    f_0028cfb4(u32(v), gaddr(digits), 10, 0, sp);
    u32 n = lo32(f_0028def8(gaddr(digits), 0, 0, 0, sp));
    append_units(s, digits, n, sp);
}

// Fixed-point digits of `value` with `decimals` digits after the point.
struct Digits {
    char text[DIGITS_SIZE];
    s32 point = 0;
    u32 sign = 0;
};
void fixed_digits(double value, s32 decimals, Digits& d, u32 sp) {
    StackArgs out(sp, {gaddr(&d.sign), gaddr(d.text)});
    u64 b = dbits(value);
    f_0028d398(lo32(b), hi32(b), u32(decimals), gaddr(&d.point), out.sp);
}
}  // namespace

// The unit's static initialiser: the number format settings.
GUEST_FN(f_0034850c) {
    g_number_format = {'.', ',', 3, ':', ':'};
    return 0;
}

// Insert copies (string, position, count, unit): count copies of the unit before the position.
GUEST_FN(f_00348be4) {
    if (r2 == 0) return 0;
    WString& w = W(r0);
    const u32 count = r2;
    const u16 unit = u16(r3);
    const u32 len = wstring_length(w);
    const u32 index = (r1 - w.begin) / 2;
    if (len + count > wstring_capacity(w)) {
        u32 cap = wstring_capacity(w);
        u32 growth = cap > 8 ? 2 * cap : 8;
        u32 units = (len + count > growth ? len + count : growth) + 1;
        u32 fresh = lo32(f_00348298(r0 + offsetof(WString, alloc), units * 2, 0, 0, sp));
        if (!fresh) return 0;  // the string stays as it was
        for (u32 i = 0; i < index; i++) ref<u16>(fresh + 2 * i) = ref<u16>(w.begin + 2 * i);
        for (u32 i = 0; i < count; i++) ref<u16>(fresh + 2 * (index + i)) = unit;
        for (u32 i = index; i < len; i++) ref<u16>(fresh + 2 * (i + count)) = ref<u16>(w.begin + 2 * i);
        ref<u16>(fresh + 2 * (len + count)) = 0;
        if (wstring_owns(w))
            f_00348290(r0 + offsetof(WString, alloc), w.begin, (w.cap_end - w.begin) & ~1u, 0, sp);
        w.begin = fresh;
        w.end = fresh + 2 * (len + count);
        w.cap_end = fresh + 2 * units;
        return 0;
    }
    for (u32 i = len + 1; i-- > index;) ref<u16>(w.begin + 2 * (i + count)) = ref<u16>(w.begin + 2 * i);
    for (u32 i = 0; i < count; i++) ref<u16>(w.begin + 2 * (index + i)) = unit;
    w.end += 2 * count;
    return 0;
}

// Format integer (result, NumberFormat, pointer to the value, format).
GUEST_FN(f_00349180) {
    const u32 result = r0;
    const NumberFormat& nf = ref<NumberFormat>(r1);
    u32 kind;
    s32 width;
    parse_spec(r3, 'd', 0, 0, kind, width, sp);
    if (width > MAX_WIDTH) width = MAX_WIDTH;
    u32 radix = kind == 'x' ? 16 : 10;
    u16 digits[36];
    f_0028cfb4(ref<u32>(r2), gaddr(digits), radix, 0, sp);
    u32 n = lo32(f_0028def8(gaddr(digits), 0, 0, 0, sp));
    f_00348210(result + offsetof(WString, alloc), 0, 0, 0, sp);
    f_0003dbb0(result, gaddr(digits), gaddr(digits + n), 0, sp);
    u32 sign = digits[0] == '-' ? 1 : 0;
    u32 ndigits = n - sign;
    if (width > 0 && ndigits < u32(width)) {
        insert(result, sign, u32(width) - ndigits, '0', sp);
        ndigits = u32(width);
    }
    if (kind == 'n') group_digits(result, sign, ndigits, nf, sp);
    return ret(result);
}

// Format decimal (result, NumberFormat, pointer to a float, format).
GUEST_FN(f_00348f9c) {
    const u32 result = r0;
    const NumberFormat& nf = ref<NumberFormat>(r1);
    const float value = asf(ref<u32>(r2));
    u32 kind;
    s32 decimals;
    parse_spec(r3, 'f', 2, 2, kind, decimals, sp);
    if (decimals < 0) decimals = 0;
    if (decimals > MAX_DECIMALS) decimals = MAX_DECIMALS;
    Digits d;
    fixed_digits(double(value), decimals, d, sp);
    u16 wide[DIGITS_SIZE];
    u32 n = 0;
    for (; d.text[n]; n++) wide[n] = u8(d.text[n]);
    f_00348210(result + offsetof(WString, alloc), 0, 0, 0, sp);
    f_0003dbb0(result, gaddr(wide), gaddr(wide + n), 0, sp);
    u32 int_digits = 0;
    if (d.point < 0) {
        insert(result, 0, u32(-d.point), '0', sp);
        insert(result, 0, 1, nf.decimal_point, sp);
    } else {
        insert(result, u32(d.point), 1, nf.decimal_point, sp);
        int_digits = u32(d.point);
    }
    // Only a text without integer digits gets the leading zero: a value that rounded up to 1
    // already has its integer digit.
    if (std::fabs(double(value)) < LEADING_ZERO_BELOW && d.point <= 0) {
        insert(result, 0, 1, '0', sp);
        int_digits = 1;
    }
    if (kind == 'n') group_digits(result, 0, int_digits, nf, sp);
    if (d.sign) insert(result, 0, 1, '-', sp);
    return ret(result);
}

// Remainders of a float: minutes within the hour, seconds within the minute, the fraction.
GUEST_FN(f_003482c8) { return retf(remainder_of(asf(ref<u32>(r0)) / SIXTY, SIXTY)); }
GUEST_FN(f_0034838c) { return retf(remainder_of(asf(ref<u32>(r0)), SIXTY)); }
GUEST_FN(f_0034844c) { return retf(remainder_of(asf(ref<u32>(r0)), ONE)); }

// Duration core (result, NumberFormat, value in seconds as float bits, DurationSpec).
GUEST_FN(f_00348540) {
    const u32 result = r0;
    const NumberFormat& nf = ref<NumberFormat>(r1);
    float x = asf(r2);
    const DurationSpec& spec = ref<DurationSpec>(r3);
    const bool pad = spec.padding != 0;

    s32 hours = trunc_sat(x / SECONDS_PER_HOUR);
    s32 minutes = trunc_sat(asf(lo32(f_003482c8(gaddr(&x), 0, 0, 0, sp))));
    s32 seconds = trunc_sat(asf(lo32(f_0034838c(gaddr(&x), 0, 0, 0, sp))));
    Digits frac;
    if (spec.decimals > 0) {
        float f = asf(lo32(f_0034844c(gaddr(&x), 0, 0, 0, sp)));
        fixed_digits(double(f), spec.decimals, frac, sp);
        if (frac.point > 0) {  // the fraction rounded up to a whole second
            if (seconds <= 58) {
                seconds++;
            } else {
                seconds = 0;
                minutes++;
            }
            if (minutes > 59) {
                minutes = 0;
                hours++;
            }
        }
    }

    make_empty(result, sp);
    bool hours_written = spec.largest_unit == 0 || hours != 0;
    if (hours_written) {
        append_number(result, hours, hours < 10 && pad, sp);
        append_unit(result, nf.hour_separator, sp);
    }
    bool minutes_written = hours != 0 || spec.largest_unit <= 1 || minutes != 0;
    if (minutes_written) {
        append_number(result, minutes, minutes < 10 && (pad || hours_written), sp);
        append_unit(result, nf.minute_separator, sp);
    }
    append_number(result, seconds, seconds < 10 && (minutes_written || pad), sp);
    if (spec.decimals > 0) {
        append_unit(result, nf.decimal_point, sp);
        for (s32 i = frac.point; i < 0; i++) append_unit(result, '0', sp);
        for (u32 i = frac.point > 0 ? u32(frac.point) : 0; frac.text[i]; i++)
            append_unit(result, u8(frac.text[i]), sp);
    }
    return ret(result);
}

// Format duration (result, NumberFormat, pointer to a float of seconds, format):
// [0][h|m|s][digit]; empty means padded seconds with 2 decimals.
GUEST_FN(f_00348944) {
    const u32 spec = r3;
    const u32 len = wstring_length(W(spec));
    DurationSpec d{1, 2, 2};
    if (len) {
        d.padding = 0;
        u32 i = 0;
        if (unit_at(spec, 0) == '0') {
            d.padding = 1;
            i = 1;
            if (len == 1) d.decimals = 0;
        }
        if (i < len) {
            u32 c = unit_at(spec, i);
            if (c == 'h' || c == 'm' || c == 's') {
                d.largest_unit = c == 'h' ? 0 : c == 'm' ? 1 : 2;
                u32 next = i + 1 < len ? unit_at(spec, i + 1) : 0;
                d.decimals = next >= '0' && next <= '9' ? s32(next - '0') : 0;
            } else if (c >= '0' && c <= '9') {
                d.decimals = s32(c - '0');
            }
        }
    }
    return f_00348540(r0, r1, ref<u32>(r2), gaddr(&d), sp);
}
