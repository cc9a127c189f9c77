// Operations on the plain three-word UTF-16 string of the system layer's path code, the reader
// that loads a whole file into a memory stream, the character source of the formatted-input
// engine, two byte-range utilities and the small operations reached through vtables.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/render/file_streams.h"
#include "game/system/files/platform_file.h"
#include "game/system/files/whole_files.h"
#include "game/system/text/string_types.h"
#include "guest_data.h"
#include "outside_files.h"
#include "protos.h"

namespace {

u32 length_of(const PlainWString& s) { return (s.end - s.begin) / 2; }
u32 capacity_of(const PlainWString& s) { return (s.cap - s.begin) / 2 - 1; }

void make_empty(PlainWString& s) {
    s.begin = s.end = gaddr(g_wstring_empty);
    s.cap = s.begin + 2;
}

// Storage of `units` + 1 units from operator new with flags.
u32 new_units(u32 units, u32 sp) {
    return lo32(f_0027e7c4(2 * (units + 1), 0, 0, 0, StackArgs(sp, {0, 0}).sp));
}

// A buffer of one unit or less is the shared empty buffer and is never freed.
void free_storage(PlainWString& s, u32 sp) {
    if (s.begin && s.cap - s.begin > 2) f_0027e644(s.begin, 0, 0, 0, sp);
}

// Makes an unconstructed string hold a copy of [begin, begin + units).
void construct_units(PlainWString& s, u32 begin, u32 units, u32 sp) {
    if (units == 0) {
        make_empty(s);
        return;
    }
    s.begin = new_units(units, sp);
    std::memcpy(ptr<void>(s.begin), ptr<void>(begin), 2 * units);
    s.end = s.begin + 2 * units;
    ref<u16>(s.end) = 0;
    s.cap = s.end + 2;
}

// The path rules of the system layer: every backslash becomes a slash, then doubled slashes
// collapse into one.
const char16_t kPatternA[] = u"\\";
const char16_t kReplacementA[] = u"/";
const char16_t kPatternB[] = u"//";
const char16_t kReplacementB[] = u"/";

// Replaces every occurrence of the pattern, searching again from the start after each one.
void replace_all(PlainWString& s, const char16_t* pattern, u32 pattern_units, const char16_t* replacement,
                 u32 replacement_units, u32 sp) {
    for (;;) {
        s32 i = s32(lo32(f_0028a890(gaddr(&s), gaddr(pattern), pattern_units, 0, sp)));
        if (i < 0) return;
        PlainWString before, with, after, result;
        construct_units(before, s.begin, u32(i), sp);
        construct_units(after, s.begin + 2 * (u32(i) + pattern_units), length_of(s) - u32(i) - pattern_units,
                        sp);
        PlainWString repl;
        construct_units(repl, gaddr(replacement), replacement_units, sp);
        f_0028a9e8(gaddr(&with), gaddr(&before), gaddr(&repl), 0, sp);
        f_0028a9e8(gaddr(&result), gaddr(&with), gaddr(&after), 0, sp);
        for (PlainWString* t : {&before, &with, &after, &repl, &s}) free_storage(*t, sp);
        s = result;
    }
}

}  // namespace

// Find (string, text, length in units): index of the first occurrence, or -1.
GUEST_FN(f_0028a890) {
    const auto& s = ref<PlainWString>(r0);
    const u32 n = length_of(s), m = r2;
    if (m > n) return ret(u32(-1));
    for (u32 i = 0; i + m <= n; i++)
        if (std::memcmp(ptr<void>(s.begin + 2 * i), ptr<void>(r1), 2 * m) == 0) return ret(i);
    return ret(u32(-1));
}

// Assign a range (string, begin, end): the string holds the whole units of [begin, end).
GUEST_FN(f_0028a940) {
    construct_units(ref<PlainWString>(r0), r1, (r2 - r1) / 2, sp);
    return ret(r0);
}

// Concatenate (result, first, second).
GUEST_FN(f_0028a9e8) {
    auto& out = ref<PlainWString>(r0);
    const auto& a = ref<PlainWString>(r1);
    const auto& b = ref<PlainWString>(r2);
    const u32 na = length_of(a), nb = length_of(b);
    if (na + nb == 0) {
        make_empty(out);
        return ret(r0);
    }
    out.begin = new_units(na + nb, sp);
    std::memcpy(ptr<void>(out.begin), ptr<void>(a.begin), 2 * na);
    std::memcpy(ptr<void>(out.begin + 2 * na), ptr<void>(b.begin), 2 * nb);
    out.end = out.begin + 2 * (na + nb);
    ref<u16>(out.end) = 0;
    out.cap = out.end + 2;
    return ret(r0);
}

// Replace the two fixed patterns (result, ignored, source).
GUEST_FN(f_0028aab4) {
    auto& out = ref<PlainWString>(r0);
    const auto& src = ref<PlainWString>(r2);
    construct_units(out, src.begin, length_of(src), sp);
    replace_all(out, kPatternA, 1, kReplacementA, 1, sp);
    replace_all(out, kPatternB, 2, kReplacementB, 1, sp);
    return ret(r0);
}

// Set capacity (string, units or -1 for the current length).
GUEST_FN(f_0028b0ac) {
    auto& s = ref<PlainWString>(r0);
    u32 units = r1 == 0xFFFFFFFFu ? length_of(s) : r1;
    if (units < length_of(s)) {
        s.end = s.begin + 2 * units;
        ref<u16>(s.end) = 0;
    }
    if (s.cap - s.begin == 2 * (units + 1)) return ret(r0);
    const u32 length = length_of(s);
    if (units == 0) {
        free_storage(s, sp);
        make_empty(s);
        return ret(r0);
    }
    u32 fresh = new_units(units, sp);
    std::memcpy(ptr<void>(fresh), ptr<void>(s.begin), 2 * length);
    ref<u16>(fresh + 2 * length) = 0;
    free_storage(s, sp);
    s.begin = fresh;
    s.end = fresh + 2 * length;
    s.cap = fresh + 2 * (units + 1);
    return ret(r0);
}

// Reserve (string, units).
GUEST_FN(f_0028b1c0) {
    auto& s = ref<PlainWString>(r0);
    const u32 want = r1 > length_of(s) ? r1 : length_of(s);
    if (capacity_of(s) < want) f_0028b0ac(r0, want, 0, 0, sp);
    return ret(r0);
}

// Read a whole file (stream source, file name): a new memory stream with the file's contents,
// or 0 when the file cannot be opened. A file larger than a memory stream takes is named and
// left unread: the stream stays empty. So that its bytes are not moved for every piece, the
// stream takes the file's length before the pieces are written, and grows geometrically beyond
// it (a file whose length is not known, or that grew); afterwards it grows again exactly to the
// end of each write.
GUEST_FN(f_0028a718) {
    const auto& source = ref<StreamSource>(r0);
    constexpr u32 kPiece = 10000;
    constexpr float kGrowthWhileReading = 2.0f, kGrowthAfterReading = 1.0f;
    u32 buffer = lo32(f_00276cb4(24, source.allocator, 0, 0, sp));
    if (buffer) f_00275680(buffer, 1024, 0, 0, sp);
    u32 stream = lo32(f_0027e7c4(48, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    f_0026d35c(stream, buffer, 0, 0, sp);
    f_0026d23c(stream, 1, fbits(1.0f), 0, sp);
    alignas(8) u8 file[168];
    f_0027b204(gaddr(file), r1, 0, 0, sp);
    if (lo32(f_00272ddc(gaddr(file), 1, 6, 1, sp))) {
        const s64 length = platform_file_length(gaddr(file), sp);
        if (length > wholefile::MEMORY_STREAM_LIMIT) {
            cv_report_damaged_file(platform_file_name(gaddr(file)).c_str(), wholefile::TOO_LARGE);
        } else {
            if (length > 0) f_00274510(stream, u32(length), 0, 0, sp);
            f_0026d23c(stream, 4, fbits(kGrowthWhileReading), 0, sp);
            u8 piece[kPiece];
            for (;;) {
                const u32 n = lo32(f_002716f8(gaddr(file), gaddr(piece), kPiece, 0, sp));
                if (s32(n) > 0) vcall(stream, 15, gaddr(piece), n, 0, sp);
                if (s32(n) < s32(kPiece)) break;
            }
            f_0026d23c(stream, 4, fbits(kGrowthAfterReading), 0, sp);
        }
        vcall(stream, 11, 0, 0, 0, sp);
    } else {
        vcall(stream, 1, 0, 0, 0, sp);
        stream = 0;
    }
    f_0027744c(gaddr(file), 0, 0, 0, sp);
    return ret(stream);
}

// Find byte (bytes, value, count): the first byte equal to the value as signed 8-bit, or 0.
GUEST_FN(f_0028b4e4) {
    for (u32 i = 0; i < r2; i++)
        if (ref<s8>(r0 + i) == s8(r1)) return ret(r0 + i);
    return ret(0);
}

// Compare bytes (first, second, count) as signed 8-bit: 0, 1 or -1.
GUEST_FN(f_0028b528) {
    for (u32 i = 0; i < r2; i++) {
        const s8 a = ref<s8>(r0 + i), b = ref<s8>(r1 + i);
        if (a != b) return ret(a > b ? 1 : u32(-1));
    }
    return ret(0);
}

// String character source (operation, ignored, source {position, end flag}).
GUEST_FN(f_0028b584) {
    u32& pos = ref<u32>(r2);
    u8& at_end = ref<u8>(r2 + 4);
    switch (r0) {
        case 2: {
            const u8 c = ref<u8>(pos);
            if (c == 0) {
                at_end = 1;
                return ret(u32(-1));
            }
            pos++;
            return ret(c);
        }
        case 3:
            if (at_end)
                at_end = 0;
            else
                pos--;
            return ret(0);
        case 4:
            return ret(at_end);
        default:
            return ret(0);
    }
}

namespace {
struct StaticCount {
    s32 count;
    u32 word;
};
StaticCount g_static_count;

// An object of the pointer-array operations: element count, array address, access count.
struct PointerArray {
    u32 vtable;
    u32 count;
    u32 array;
    s32 access;
};

u32 g_static_value_word;
u32 g_static_value_pointer = gaddr(&g_static_value_word);
}  // namespace

// Static count release: at 0 the word after the count is cleared.
GUEST_FN(f_0028b4c0) {
    if (--g_static_count.count == 0) g_static_count.word = 0;
    return ret(u32(g_static_count.count));
}

// Pointer-array access.
GUEST_FN(f_00387fa4) {
    auto& a = ref<PointerArray>(r0);
    a.access++;
    return ret(a.array);
}
GUEST_FN(f_00387fbc) {
    ref<PointerArray>(r0).access--;
    return ret(r0);
}
GUEST_FN(f_00388034) {
    auto& a = ref<PointerArray>(r0);
    ref<u32>(a.array + 4 * a.count) = r1;
    a.count++;
    return ret(r0);
}
GUEST_FN(f_0038805c) {
    ref<u32>(ref<PointerArray>(r0).array + 4 * r1) = r2;
    return ret(r0);
}
// Append a range of words (object, index, source array, word count).
GUEST_FN(f_00387fcc) {
    auto& a = ref<PointerArray>(r0);
    std::memmove(ptr<void>(a.array + 4 * r1), ptr<void>(r2), 4 * r3);
    if (r1 + r3 > a.count) a.count = r1 + r3;
    return ret(r0);
}

// Word accessors: the fifth, tenth, eleventh, fourteenth, first and thirteenth word.
GUEST_FN(f_003882e8) { return ret(ref<u32>(r0 + 4 * 4)); }
GUEST_FN(f_003882f0) { return ret(ref<u32>(r0 + 4 * 9)); }
GUEST_FN(f_003882f8) { return ret(ref<u32>(r0 + 4 * 10)); }
GUEST_FN(f_00388300) { return ret(ref<u32>(r0 + 4 * 13)); }
GUEST_FN(f_00388348) { return ret(ref<u32>(r0)); }
GUEST_FN(f_002876c8) { return ret(ref<u32>(r0 + 4 * 12)); }

// Constants.
GUEST_FN(f_00388308) { return ret(96); }
GUEST_FN(f_00388310) { return ret(64); }
GUEST_FN(f_0028890c) { return ret(1); }
GUEST_FN(f_00387f88) { return ret(0); }

// Static value: the word a static pointer points to.
GUEST_FN(f_00387f90) { return ret(ref<u32>(g_static_value_pointer)); }

// Identity (64-bit argument unchanged).
GUEST_FN(f_00286ab8) { return ret(r0, r1); }
GUEST_FN(f_00288408) { return ret(r0, r1); }

// Node payload (list node): after its two links.
GUEST_FN(f_002888b8) { return ret(r0 + 8); }

// Shared pointer copy (destination, source): the source's object and control words (its second
// and third words), both counts of the block raised.
GUEST_FN(f_00388318) {
    const u32 obj = ref<u32>(r1 + 4), ctrl = ref<u32>(r1 + 8);
    ref<u32>(r0 + 4) = obj;
    ref<u32>(r0 + 8) = ctrl;
    if (ctrl) {
        ref<s32>(ctrl + 4)++;
        ref<s32>(ctrl + 8)++;
    }
    return ret(r0);
}

// The control block of an empty shared pointer: nothing to dispose.
GUEST_TABLE(vt_EmptyControlBlock, f_00288408, f_00288408, f_0028a710, f_0028a710);

// Empty shared pointer (destination pair): object 0 and a new control block.
GUEST_FN(f_00388350) {
    u32 block = lo32(f_0027e8e8(16, 0, 0, 0, sp));
    if (block) {
        ref<u32>(block) = gaddr(vt_EmptyControlBlock);
        ref<u32>(block + 4) = 1;
        ref<u32>(block + 8) = 1;
        ref<u16>(block + 12) = 16;
        ref<u8>(block + 14) = 0;
    }
    ref<u32>(r0) = 0;
    ref<u32>(r0 + 4) = block;
    return ret(r0);
}
