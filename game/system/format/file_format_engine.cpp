// The file layer's own UTF-16 printf engine and its integer field builders. It follows the
// system layer's UTF-16 engine with three differences: q is no size modifier, a narrow string's
// bytes become units unchanged (no UTF-8 decoding), and the floating conversions use the file
// layer's digit generators.
#include "game/system/format/wide_format.h"
#include "protos.h"

// The engine (sink, sink context, UTF-16 format, argument list): the units of the whole text, or
// -1 when the sink failed.
GUEST_FN(f_0026f658) { return ret(u32(widefmt::run(r0, r1, r2, r3, widefmt::FILE_LAYER, sp))); }

// 32-bit integer field builder (conversion, value, field end).
GUEST_FN(f_0026de44) {
    const FormatConversion& s = ref<FormatConversion>(r0);
    const bool is_signed = s.conversion == 'd' || s.conversion == 'i';
    return ret(widefmt::build_integer(s, is_signed ? u64(s64(s32(r1))) : u64(r1), r2));
}

// 64-bit integer field builder (conversion, unused, value low, value high; stack: field end).
GUEST_FN(f_0026e174) {
    return ret(widefmt::build_integer(ref<FormatConversion>(r0), pair64(r2, r3), stack_arg(sp, 0)));
}
