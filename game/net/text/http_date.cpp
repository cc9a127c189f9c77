// The HTTP client's calendar conversion and date-header parser: seconds since 1970 to a
// calendar record and back (by bisection), and the date forms of HTTP (RFC 1123 and asctime;
// the obsolete RFC 850 form loses its year after the month name and reads as no date), every
// date taken as UTC.
#include <cstring>

#include "game/net/text/client_text.h"
#include "protos.h"

namespace {

using net::Calendar;

constexpr s32 kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
constexpr const char* kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The months of the RFC 850 form.
constexpr const char* kMonthsShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool leap(u32 year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The index of the three-letter name that `p` starts with, or -1.
int lookup3(const char* p, const char* const* names, int count) {
    for (int i = 0; i < count; i++)
        if (p[0] && p[1] && p[2] && std::strncmp(p, names[i], 3) == 0) return i;
    return -1;
}

s32 number(const char*& p, int max_digits = 10) {
    s32 v = 0;
    for (int i = 0; i < max_digits && digit(*p); i++) v = v * 10 + (*p++ - '0');
    return v;
}

void calendar_of(Calendar& c, u32 seconds, u32 sp) { f_003b8448(gaddr(&c), seconds, 0, 0, sp); }

// -1, 0 or 1 as the calendar of `mid` comes before, equals or follows the wanted one.
int compare(const Calendar& mid, const Calendar& want) {
    const s32 a[6] = {mid.years, mid.month, mid.day, mid.hours, mid.minutes, mid.seconds};
    const s32 b[6] = {want.years, want.month, want.day, want.hours, want.minutes, want.seconds};
    for (int i = 0; i < 6; i++)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

}  // namespace

// SecondsToCalendar (record, seconds since 1970): the weekday is not set.
GUEST_FN(f_003b8448) {
    Calendar& c = ref<Calendar>(r0);
    u32 days = r1 / 86400;
    const u32 rest = r1 % 86400;
    c.hours = s32(rest / 3600);
    c.minutes = s32(rest % 3600 / 60);
    c.seconds = s32(rest % 60);
    u32 year = 1970;
    while (days >= (leap(year) ? 366u : 365u)) {
        days -= leap(year) ? 366 : 365;
        year++;
    }
    c.yearDay = s32(days);
    c.years = s32(year - 1900);
    const s32* lengths = kMonthDays[leap(year) ? 1 : 0];
    s32 month = 0;
    s32 d = s32(days);
    while (month < 11 && d >= lengths[month]) d -= lengths[month++];
    c.month = month;
    c.day = d + 1;
    c.daylight = 0;
    return ret(r0);
}

// CalendarToSeconds (record): the seconds value with that calendar, or 0 when there is none.
GUEST_FN(f_003b8630) {
    const Calendar want = ref<Calendar>(r0);
    u32 low = 0, high = 0xFFFFFFFFu;
    for (;;) {
        const u32 mid = low / 2 + high / 2 + ((low & 1) && (high & 1) ? 1 : 0);
        Calendar c{};
        calendar_of(c, mid, sp);
        const int order = compare(c, want);
        if (order == 0) return ret(mid);
        if (low == high) return 0;
        if (order < 0) {
            if (mid == 0xFFFFFFFFu) return 0;
            low = mid + 1;
        } else {
            if (mid == 0) return 0;
            high = mid - 1;
        }
        if (low > high) return 0;
    }
}

// ParseHttpDate (text): seconds since 1970 of a date header, 0 without a complete date.
GUEST_FN(f_003b86f4) {
    if (!r0) return 0;
    Calendar c;
    std::memset(&c, 0xFF, sizeof c);
    const char* p = ptr<const char>(r0);
    while (*p && s8(*p) <= ' ') p++;

    if (const int wd = lookup3(p, kWeekdays, 7); wd >= 0) {
        c.weekday = wd;
        while (*p && *p != ' ' && *p != ',') p++;
        while (*p == ',' || *p == ' ') p++;
    }
    if (*p && !digit(*p)) {
        const int m = lookup3(p, kMonths, 12);
        if (m >= 0) {
            c.month = m;
            while (*p && !digit(*p)) p++;
            c.day = number(p);
        }
    } else if (digit(*p)) {
        const char* start = p;
        bool letter = false;
        for (int i = 1; i <= 3 && start[i - 1]; i++)
            if (u8(start[i]) > 0x40) letter = true;
        if (letter) {
            c.day = number(p);
            while (*p && u8(*p) <= 0x3F) p++;
            c.month = lookup3(p, kMonthsShort, 12);
            while (*p && *p != ' ') p++;
        } else {
            const s32 first = number(p);
            if (*p && digit(p[1])) {
                p++;
                c.month = first - 1;
                c.day = number(p);
            } else {
                p = start;
            }
        }
    }
    while (*p) {
        if (!digit(*p)) {
            p++;
            continue;
        }
        const char* start = p;
        if (start[1] == ':' || (start[1] && start[2] == ':')) {
            c.hours = number(p, 2);
            if (*p == ':') p++;
            c.minutes = number(p, 2);
            if (*p == ':') p++;
            c.seconds = number(p, 2);
            continue;
        }
        s32 year = number(p);
        if (year < 50)
            year += 2000;
        else if (year < 1000)
            year += 1900;
        c.years = year > 1900 ? year - 1900 : year;
    }
    return f_003b8630(gaddr(&c), 0, 0, 0, sp);
}
