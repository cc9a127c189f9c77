// The game's console output routed to the Android log at the information level: a printf-style
// logger, fputs diverting standard output, a one-value logger and an empty two-word entry.
#include "host.h"
#include "protos.h"

namespace {
constexpr u32 LOG_INFO = 4;
constexpr u32 SF_RECORD = 84;  // size of one record of the imported __sF array

constexpr char k_tag_printf[] = "GameLog";
constexpr char k_tag_puts[] = "GameLog";
constexpr char k_tag_value[] = "GameLog";
constexpr char k_format_puts[] = "%s";
constexpr char k_format_value[] = "%s";
}  // namespace

// Log formatted (format, variable arguments).
GUEST_FN(f_00035e18) {
    // The three register words after the format go just below the stack pointer, so the list runs
    // on into the caller's stack words.
    u32 va = sp - 12;
    ref<u32>(va) = r1;
    ref<u32>(va + 4) = r2;
    ref<u32>(va + 8) = r3;
    return imp___android_log_vprint(LOG_INFO, gaddr(k_tag_printf), r0, va, (va - 8) & ~7u);
}

// Put text (text, stream): the game's standard output goes to the log, other streams to fputs.
GUEST_FN(f_00035e64) {
    if (r1 == data_object("__sF") + SF_RECORD)
        return imp___android_log_print(LOG_INFO, gaddr(k_tag_puts), gaddr(k_format_puts), r0, sp);
    return imp_fputs(r0, r1, 0, 0, sp);
}

// Log one value: the value is the single argument of the format.
GUEST_FN(f_00035ee4) {
    return imp___android_log_print(LOG_INFO, gaddr(k_tag_value), gaddr(k_format_value), r0, sp);
}

// Empty entry (two words): answers 0.
GUEST_FN(f_00035de8) {
    StackArgs out(sp, {r1, r0});
    f_0027e974(0, 0, 0, 0, out.sp);
    return 0;
}
