// Font format detection: what kind of font a stream holds, from its first bytes and, for sfnt
// headers, the tables its directory lists. The stream is left at position 0 and nothing allocated
// here is kept.
#include <csetjmp>
#include <cstring>

#include "game/fonts/scaler_types.h"
#include "threads.h"

namespace {

constexpr s16 FORMAT_TYPE1 = 1, FORMAT_TRUETYPE = 2, FORMAT_PFR = 3, FORMAT_OPENTYPE_CFF = 7, FORMAT_CFF = 22,
              FORMAT_UNKNOWN = -1;
constexpr u32 CFF_TAGS[] = {sfnt_tag('C', 'F', 'F', ' '), sfnt_tag('C', 'F', 'F', '2')};
constexpr u32 TRUETYPE_TAGS[] = {sfnt_tag('g', 'l', 'y', 'f'), sfnt_tag('l', 'o', 'c', 'a'),
                                 sfnt_tag('E', 'B', 'L', 'C'), sfnt_tag('b', 'l', 'o', 'c')};

bool sfnt_header(const u8* h) {
    return std::memcmp(h, "OTTO", 4) == 0 || std::memcmp(h, "\0\1\0\0", 4) == 0 ||
           std::memcmp(h, "\0\2\0\0", 4) == 0;
}

void read_start(u32 s, u8* h, s32 n, u32 sp) {
    scaler::seek(s, 0, sp);
    scaler::read_bytes(s, gaddr(h), n, sp);
}

// Whether the directory at the start of the stream lists any of the tags.
template <size_t N>
bool directory_has(u32 s, const u32 (&tags)[N], u32 sp) {
    const u32 memory = ref<ScalerStream>(s).memory;
    scaler::seek(s, 0, sp);
    const u32 font = scaler::tracked_alloc(memory, sizeof(ScalerFont), sp);
    std::memset(ptr<void>(font), 0, sizeof(ScalerFont));
    ref<ScalerFont>(font).memory = memory;
    ref<ScalerFont>(font).directory = lo32(f_003ed374(memory, s, 0, 0, sp));
    bool found = false;
    for (const u32 tag : tags) found = found || scaler::find_table(font, tag, sp) != 0;
    f_003ecf14(ref<ScalerFont>(font).directory, 0, 0, 0, sp);
    scaler::tracked_free(memory, font, sp);
    scaler::seek(s, 0, sp);
    return found;
}

}  // namespace

// Detect (internal): stream -> format code.
GUEST_FN(f_003dea94) {
    const u32 s = r0;
    u8 h[150];
    read_start(s, h, 10, sp);
    if (sfnt_header(h) && directory_has(s, CFF_TAGS, sp)) return ret(u32(s32(FORMAT_OPENTYPE_CFF)));
    read_start(s, h, 10, sp);
    if (sfnt_header(h)) {
        if (directory_has(s, TRUETYPE_TAGS, sp)) return ret(u32(s32(FORMAT_TRUETYPE)));
    } else if (std::memcmp(h, "true", 4) == 0 || std::memcmp(h, "ttcf", 4) == 0) {
        scaler::seek(s, 0, sp);
        return ret(u32(s32(FORMAT_TRUETYPE)));
    }
    read_start(s, h, 10, sp);
    if (std::memcmp(h, "PFR", 3) == 0) {
        scaler::seek(s, 0, sp);
        return ret(u32(s32(FORMAT_PFR)));
    }
    read_start(s, h, 150, sp);
    if (h[0] == 1 && h[2] <= 145) {
        const u32 j = h[2], l = h[j + 4];
        if (l != 0 && j + l <= 145 && h[j + l + 4] == 0) {
            scaler::seek(s, 0, sp);
            return ret(u32(s32(FORMAT_CFF)));
        }
    }
    read_start(s, h, 16, sp);
    scaler::seek(s, 0, sp);
    for (int k = 0; k < 14; k++) {
        if (h[k] == '%') return ret(u32(s32(h[k + 1] == '!' ? FORMAT_TYPE1 : FORMAT_UNKNOWN)));
    }
    return ret(u32(s32(FORMAT_UNKNOWN)));
}

// Detect (public): stream, error variable -> format code (the raised code after an error).
GUEST_FN(f_003def60) {
    const u32 stream = r0, error = r1;
    const u32 memory = ref<ScalerStream>(stream).memory;
    if (error) ref<s32>(error) = 0;
    scaler::set_active(memory);
    if (const int code = setjmp(guest_jmp_arm(scaler::jump_buffer(memory)))) {
        scaler::caught(memory, error, code, sp);
        return ret(u32(s32(s16(code))));
    }
    const s16 format = s16(f_003dea94(stream, 0, 0, 0, sp));
    scaler::disarm(memory);
    return ret(u32(s32(format)));
}
