// UTF-16 path operations on WStrings with '/' as the only separator: the component iterator, the
// file-name part, the parent directory, variant names and normalisation. Every new path is a new
// WString whose allocator words are copied from the source.
#include "game/system/files/path_ops.h"

#include "protos.h"

namespace {
constexpr u16 SEPARATOR = u'/';
constexpr u16 DOT = u'.';
constexpr u32 NOT_FOUND = 0xFFFFFFFFu;

u16 unit(const WString& s, u32 i) { return ref<u16>(s.begin + 2 * i); }

// A new string with `from`'s allocator words holding [b, e).
void make_range(u32 result, const WString& from, u32 b, u32 e, u32 sp) {
    WString& out = ref<WString>(result);
    out.alloc[0] = from.alloc[0];
    out.alloc[1] = from.alloc[1];
    f_0003dbb0(result, b, e, 0, sp);
}
void make_text(u32 result, const WString& from, const char16_t* text, u32 sp) {
    make_range(result, from, gaddr(text), gaddr(text + path_text_units(text)), sp);
}
void append_text(u32 s, const char16_t* text, u32 sp) {
    f_00046f84(s, gaddr(text), gaddr(text + path_text_units(text)), 0, sp);
}
void free_string(WString& s, u32 sp) { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }

bool equals_text(const WString& s, const char16_t* text) {
    const u32 n = path_text_units(text);
    return wstring_length(s) == n && std::memcmp(ptr<void>(s.begin), text, 2 * n) == 0;
}
}  // namespace

u32 path_text_units(const char16_t* text) {
    u32 n = 0;
    while (text[n]) n++;
    return n;
}

// Last occurrence (path, character, start index): at or before the start index, -1 when none.
GUEST_FN(f_00353008) {
    const WString& s = ref<WString>(r0);
    const u32 len = wstring_length(s);
    if (len == 0) return ret(NOT_FOUND);
    for (u32 i = r2 < len ? r2 : len - 1;; i--) {
        if (unit(s, i) == u16(r1)) return ret(i);
        if (i == 0) return ret(NOT_FOUND);
    }
}

// Iterator constructor (storage, path): a copy of the path; a leading '/' is skipped.
GUEST_FN(f_00353090) {
    auto& it = ref<PathIterator>(r0);
    const WString& path = ref<WString>(r1);
    make_range(r0, path, path.begin, path.end, sp);
    it.index = wstring_length(it.path) && unit(it.path, 0) == SEPARATOR ? 1 : 0;
    return ret(r0);
}

// More components (iterator).
GUEST_FN(f_00353070) {
    const auto& it = ref<PathIterator>(r0);
    return ret(it.index < wstring_length(it.path) ? 1 : 0);
}

// Next component (result, iterator): runs from the index to the next '/' or the end.
GUEST_FN(f_00353158) {
    auto& it = ref<PathIterator>(r1);
    const u32 len = wstring_length(it.path);
    const u32 start = it.index < len ? it.index : len;
    const u32 found = lo32(f_001a9d40(gaddr(&it.path), SEPARATOR, start, 0, sp));
    const u32 stop = found < len ? found : len;
    make_range(r0, it.path, it.path.begin + 2 * start, it.path.begin + 2 * stop, sp);
    it.index = stop + 1;
    return ret(r0);
}

// Without extension (result, path): the units before the last '.'.
GUEST_FN(f_003530f4) {
    const WString& path = ref<WString>(r1);
    const u32 dot = lo32(f_00353008(r1, DOT, NOT_FOUND, 0, sp));
    make_range(r0, path, path.begin, dot == NOT_FOUND ? path.end : path.begin + 2 * dot, sp);
    return ret(r0);
}

// File name (result, path): the units after the last '/'.
GUEST_FN(f_003531e8) {
    const WString& path = ref<WString>(r1);
    const u32 slash = lo32(f_00353008(r1, SEPARATOR, NOT_FOUND, 0, sp));
    if (slash == NOT_FOUND)
        make_text(r0, path, PATH_DEFAULT_FILE_NAME, sp);
    else
        make_range(r0, path, path.begin + 2 * (slash + 1), path.end, sp);
    return ret(r0);
}

// Parent directory (result, path): a trailing '/' is skipped; a top-level path gives the root.
GUEST_FN(f_003536e8) {
    const WString& path = ref<WString>(r1);
    const u32 len = wstring_length(path);
    u32 slash;
    if (len == 0 || unit(path, len - 1) != SEPARATOR) {
        slash = lo32(f_00353008(r1, SEPARATOR, NOT_FOUND, 0, sp));
    } else if (len == 1) {
        make_range(r0, path, path.begin, path.end, sp);
        return ret(r0);
    } else {
        slash = lo32(f_00353008(r1, SEPARATOR, len - 2, 0, sp));
    }
    if (slash != NOT_FOUND && slash > 0)
        make_range(r0, path, path.begin, path.begin + 2 * slash, sp);
    else
        make_text(r0, path, PATH_ROOT, sp);
    return ret(r0);
}

// Variant name (result, path, variant): base, separator, variant, extension.
GUEST_FN(f_00353300) {
    const WString& path = ref<WString>(r1);
    const WString& variant = ref<WString>(r2);
    const u32 dot = lo32(f_00353008(r1, DOT, NOT_FOUND, 0, sp));
    const u32 split = dot == NOT_FOUND ? path.end : path.begin + 2 * dot;
    make_range(r0, path, path.begin, split, sp);
    append_text(r0, PATH_VARIANT_SEPARATOR, sp);
    f_00046f84(r0, variant.begin, variant.end, 0, sp);
    f_00046f84(r0, split, path.end, 0, sp);
    return ret(r0);
}

// Normalise (result, path): from the root, ".." climbs (never above the root), "." is dropped,
// every other component (an empty one too) is joined.
GUEST_FN(f_00353854) {
    const WString& path = ref<WString>(r1);
    make_text(r0, path, PATH_ROOT, sp);
    PathIterator it{};
    f_00353090(gaddr(&it), r1, 0, 0, sp);
    while (lo32(f_00353070(gaddr(&it), 0, 0, 0, sp))) {
        WString part{};
        f_00353158(gaddr(&part), gaddr(&it), 0, 0, sp);
        if (!equals_text(part, PATH_CURRENT_DIR)) {
            WString next{};
            if (equals_text(part, PATH_PARENT_DIR))
                f_003536e8(gaddr(&next), r0, 0, 0, sp);
            else
                f_00353500(gaddr(&next), r0, gaddr(&part), 0, sp);
            free_string(ref<WString>(r0), sp);
            ref<WString>(r0) = next;
        }
        free_string(part, sp);
    }
    free_string(it.path, sp);
    return ret(r0);
}
