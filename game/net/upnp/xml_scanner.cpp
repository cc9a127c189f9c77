// The minimal XML scanner of the UPnP client: works in place on a terminated text, never
// allocates and builds no tree. It finds an element by a dotted path ("%*" in a name matches any
// characters up to the path's next one), steps to the next sibling of a name, skips whole
// elements (quotes, comments, CDATA and processing instructions taken into account) and copies or
// converts an element's text. Element positions point at the element's opening bracket.
#include <cstring>

#include "guest.h"
#include "protos.h"

namespace {

constexpr u32 NUMBER_TEXT = 32;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool name_end(char c) { return !c || blank(c) || c == '/' || c == '>'; }

const char* skip_blanks(const char* p) {
    while (blank(*p)) p++;
    return p;
}

// After the end of a tag that starts at `p` (its '>'), quotes respected; null at the text's end.
const char* after_tag(const char* p, bool& self_closing) {
    char quote = 0;
    self_closing = false;
    for (p++; *p; p++) {
        if (quote) {
            if (*p == quote) quote = 0;
        } else if (*p == '"' || *p == '\'') {
            quote = *p;
        } else if (*p == '>') {
            self_closing = p[-1] == '/';
            return p + 1;
        }
    }
    return nullptr;
}

const char* after(const char* p, const char* end_mark) {
    const char* e = std::strstr(p, end_mark);
    return e ? e + std::strlen(end_mark) : nullptr;
}

// After a declaration or comment starting at `p`, counting nested brackets.
const char* after_declaration(const char* p) {
    if (std::strncmp(p, "<!--", 4) == 0) return after(p + 4, "-->");
    if (std::strncmp(p, "<![CDATA[", 9) == 0) return after(p + 9, "]]>");
    int depth = 0;
    for (; *p; p++) {
        if (*p == '<')
            depth++;
        else if (*p == '>' && --depth == 0)
            return p + 1;
    }
    return nullptr;
}

// After the whole element at `p`, or null when the text ends first.
const char* after_element(const char* p) {
    if (p[0] == '<' && p[1] == '?') return after(p + 2, "?>");
    if (p[0] == '<' && p[1] == '!') return after_declaration(p);
    bool self = false;
    p = after_tag(p, self);
    if (!p || self) return p;
    int depth = 1;
    while (*p) {
        if (*p != '<') {
            p++;
            continue;
        }
        if (p[1] == '!') {
            p = after_declaration(p);
        } else if (p[1] == '?') {
            p = after(p + 2, "?>");
        } else if (p[1] == '/') {
            p = after_tag(p, self);
            if (p && --depth == 0) return p;
        } else {
            p = after_tag(p, self);
            if (p && !self) depth++;
        }
        if (!p) return nullptr;
    }
    return nullptr;
}

// The name of the element at `p` (after '<').
const char* tag_name(const char* p, u32& length) {
    const char* n = p + 1;
    length = 0;
    while (!name_end(n[length])) length++;
    return n;
}

// A path segment against a name: "%*" takes name characters up to the segment's next one.
bool segment_matches(const char* seg, u32 seg_len, const char* name, u32 name_len) {
    u32 i = 0, j = 0;
    while (i < seg_len) {
        if (seg[i] == '%' && i + 1 < seg_len && seg[i + 1] == '*') {
            i += 2;
            if (i == seg_len) return true;
            while (j < name_len && name[j] != seg[i]) j++;
            continue;
        }
        if (j >= name_len || seg[i] != name[j]) return false;
        i++, j++;
    }
    return j == name_len;
}

const char* find(const char* p, const char* path) {
    if (!p) return nullptr;
    if (*path == '.') {
        path++;
        if (*p == '<') {
            bool self = false;
            p = after_tag(p, self);
            if (!p || self) return nullptr;
        }
    }
    for (;;) {
        const char* seg_end = std::strchr(path, '.');
        const u32 seg_len = seg_end ? u32(seg_end - path) : u32(std::strlen(path));
        for (;;) {
            p = std::strchr(p, '<');
            if (!p) return nullptr;
            if (p[1] == '?' || p[1] == '!') {
                p = after_element(p);
                if (!p) return nullptr;
                continue;
            }
            if (p[1] == '/') return nullptr;
            u32 name_len = 0;
            const char* name = tag_name(p, name_len);
            if (segment_matches(path, seg_len, name, name_len)) break;
            p = after_element(p);
            if (!p) return nullptr;
        }
        if (!seg_end) return p;
        bool self = false;
        const char* inside = after_tag(p, self);
        if (!inside || self) return nullptr;
        p = inside;
        path = seg_end + 1;
    }
}

u32 addr(const char* p) { return p ? gaddr(p) : 0; }

// The element's text into `buffer`: the default for a missing or self-closing element.
s32 copy_text(u32 element, char* buffer, s32 size, const char* fallback, u32 sp) {
    return s32(lo32(f_003b4778(element, gaddr(buffer), u32(size), fallback ? gaddr(fallback) : 0, sp)));
}

}  // namespace

// Find element (text position, path): the element's position, or null.
GUEST_FN(f_003b4b14) {
    if (!r0 || !r1) return 0;
    return ret(addr(find(ptr<const char>(r0), ptr<const char>(r1))));
}

// Next sibling of the same name (element position): its position, or null.
GUEST_FN(f_003b4a08) {
    if (!r0) return 0;
    const char* e = ptr<const char>(r0);
    u32 len = 0;
    const char* name = tag_name(e, len);
    for (const char* p = after_element(e); p;) {
        p = std::strchr(p, '<');
        if (!p || p[1] == '/') return 0;
        if (p[1] != '?' && p[1] != '!') {
            u32 n = 0;
            const char* other = tag_name(p, n);
            if (n == len && std::strncmp(other, name, len) == 0) return ret(gaddr(p));
        }
        p = after_element(p);
    }
    return 0;
}

// Skip element (position, completed-element out): after the element and following blanks, or
// null when the text ends first.
GUEST_FN(f_003b444c) {
    if (r1) ref<u32>(r1) = 0;
    if (!r0) return 0;
    const char* p = std::strchr(ptr<const char>(r0), '<');
    if (!p) return 0;
    p = after_element(p);
    if (!p) return 0;
    if (r1) ref<u32>(r1) = 1;
    return ret(gaddr(skip_blanks(p)));
}

// Skip element, short form (position).
GUEST_FN(f_003b442c) { return f_003b444c(r0, 0, 0, 0, sp); }

// Decode entity (position after '&', character out): the position after the entity; an unknown
// one gives '~' and the position does not move.
GUEST_FN(f_003b422c) {
    const char* p = ptr<const char>(r0);
    u8& out = ref<u8>(r1);
    if (*p == '#') {
        const char* q = p + 1;
        u32 v = 0;
        bool any = false;
        if (*q == 'x' || *q == 'X') {
            for (q++;; q++) {
                const char c = *q;
                const int d = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
                if (d < 0) break;
                v = (v * 16 + u32(d)) & 0xFF;
                any = true;
            }
        } else {
            for (; *q >= '0' && *q <= '9'; q++) {
                v = (v * 10 + u32(*q - '0')) & 0xFF;
                any = true;
            }
        }
        if (any) {
            out = u8(v);
            if (*q == ';') q++;
            return ret(gaddr(q));
        }
    }
    static const struct {
        const char* name;
        char c;
    } kNames[] = {{"amp", '&'}, {"apos", '\''}, {"gt", '>'}, {"lt", '<'}, {"quot", '"'}};
    for (const auto& n : kNames) {
        const size_t len = std::strlen(n.name);
        if (std::strncmp(p, n.name, len) == 0) {
            out = u8(n.c);
            p += len;
            if (*p == ';') p++;
            return ret(gaddr(p));
        }
    }
    out = '~';
    return ret(r0);
}

// Copy element text (element or null, buffer, size, default or null): characters copied; -1
// without a buffer or room, or for a missing element without a default.
GUEST_FN(f_003b4778) {
    const s32 size = s32(r2);
    if (!r1 || size <= 0) return ret(u32(-1));
    char* out = ptr<char>(r1);
    const char* e = r0 ? ptr<const char>(r0) : nullptr;
    bool self = false;
    const char* inside = e && *e == '<' ? after_tag(e, self) : nullptr;
    if (!inside || self) {
        if (!r3) return ret(u32(-1));
        const s32 n = s32(strnlen(ptr<const char>(r3), u32(size - 1)));
        std::memcpy(out, ptr<void>(r3), u32(n));
        out[n] = 0;
        return ret(u32(n));
    }
    const char* p = skip_blanks(inside);
    s32 n = 0;
    if (std::strncmp(p, "<![CDATA[", 9) == 0) {
        for (p += 9; *p && std::strncmp(p, "]]>", 3) != 0 && n < size - 1; p++) out[n++] = *p;
    } else {
        while (*p && *p != '<' && n < size - 1) {
            if (*p == '&') {
                u8 c = 0;
                const u32 next = lo32(f_003b422c(gaddr(p + 1), gaddr(&c), 0, 0, sp));
                out[n++] = char(c);
                p = ptr<const char>(next);
                continue;
            }
            out[n++] = *p++;
        }
    }
    while (n > 0 && blank(out[n - 1])) n--;
    out[n] = 0;
    return ret(u32(n));
}

// Element as dotted address (element, default): four numbers modulo 256, the first most
// significant; the default for a missing or self-closing element.
GUEST_FN(f_003b4d2c) {
    char text[NUMBER_TEXT];
    if (copy_text(r0, text, sizeof text, nullptr, sp) < 0) return ret(r1);
    const char* p = text;
    u32 v = 0;
    for (int part = 0; part < 4; part++) {
        u32 n = 0;
        while (*p >= '0' && *p <= '9') n = (n * 10 + u32(*p++ - '0')) & 0xFFFF;
        v = v << 8 | (n & 0xFF);
        if (part < 3 && *p == '.') p++;
    }
    return ret(v);
}

// Element as integer (element, default): an optional sign and decimal digits.
GUEST_FN(f_003b4e00) {
    char text[NUMBER_TEXT];
    if (copy_text(r0, text, sizeof text, nullptr, sp) < 0) return ret(r1);
    const char* p = skip_blanks(text);
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    s64 v = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        if (v < 0x80000000LL) v = v * 10 + (*p - '0');
    if (v > 0x7FFFFFFFLL) v = negative ? 0x80000000LL : 0x7FFFFFFFLL;
    return ret(u32(s32(negative ? -v : v)));
}
