// The GL state dump's text engine: a template expander whose directives ("@", an optional count,
// a two-letter type) format GL values, the array and element printers behind them, and the table
// of GL enum names. Every write is bounded: a directive's text is cut at its 256-byte scratch
// buffer and the line at the caller's size.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/gldevice/gl_device.h"
#include "game/gldevice/gl_enum_names.h"
#include "guest_data.h"

namespace {

constexpr u32 ENUM_TABLE_SIZE = 0x8FFF;
constexpr u32 SCRATCH = 256;
// Room an element printer may use; the array printers hand it a buffer of this size.
constexpr u32 ELEMENT_MAX = 128;
constexpr float FIXED_SCALE = 1.0f / 65536.0f;

u32 g_enum_names[ENUM_TABLE_SIZE];
u32 g_enum_names_built;

void build_enum_names() {
    if (!g_enum_names_built) {
        f_003c7160(0, 0, 0, 0, 0);
        g_enum_names_built = 1;
    }
}

// Bounded printf into a guest buffer of `room` bytes; answers the characters written.
template <class... A>
u32 put(u32 buffer, u32 room, const char* format, A... args) {
    if (!room) return 0;
    const int n = std::snprintf(ptr<char>(buffer), room, format, args...);
    if (n < 0) return 0;
    return u32(n) < room ? u32(n) : room - 1;
}

// Appends text to an output of `room` bytes at `*len`, keeping it zero-terminated.
void append(u32 out, u32 room, u32& len, const char* text, u32 n) {
    if (!out || len + 1 >= room) {
        len += n;
        return;
    }
    const u32 fit = len + n < room ? n : room - 1 - len;
    std::memcpy(ptr<char>(out + len), text, fit);
    ptr<char>(out)[len + fit] = 0;
    len += n;
}

u32 enum_text(u32 buffer, u32 room, u32 value) {
    build_enum_names();
    if (value < ENUM_TABLE_SIZE && g_enum_names[value])
        return put(buffer, room, "%s", ptr<const char>(g_enum_names[value]));
    return put(buffer, room, "0x%04X", value);
}

u32 clear_mask_text(u32 buffer, u32 room, u32 mask) {
    static const struct {
        u32 bit;
        const char* name;
    } bits[3] = {
        {0x100, "GL_DEPTH_BUFFER_BIT"}, {0x400, "GL_STENCIL_BUFFER_BIT"}, {0x4000, "GL_COLOR_BUFFER_BIT"}};
    char text[160];
    u32 len = 0;
    bool named = false;
    for (const auto& b : bits) {
        if (!(mask & b.bit)) continue;
        len += u32(std::snprintf(text + len, sizeof text - len, "%s%s", named ? "|" : "", b.name));
        named = true;
    }
    const u32 rest = mask & ~0x4500u;
    if (rest || !named) {
        if (named) text[len++] = '|';
        for (int i = 31; i >= 0; i--) text[len++] = (rest >> i) & 1 ? '1' : '0';
        text[len++] = 'b';
    }
    text[len] = 0;
    return put(buffer, room, "%s", text);
}

// An enum value from a float argument: NaN or not above 0 gives 0, 2^32 or more 0xFFFFFFFF.
bool float_enum(float f, u32& value) {
    if (!(f > 0)) {
        value = 0;
        return true;
    }
    if (f >= 4294967296.0f) {
        value = 0xFFFFFFFF;
        return false;  // printed as a number, no lookup
    }
    value = u32(f);
    return true;
}

struct ListTexts {
    const char *open, *sep, *close, *pointer;
};
constexpr ListTexts kByteList = {"{", ", ", "}", "{%p}"};
constexpr ListTexts kList1 = {"{", ", ", "}", "{%p}"};
constexpr ListTexts kList2 = {"[", ", ", "]", "[%p]"};
constexpr ListTexts kList3 = {"(", ", ", ")", "(%p)"};
constexpr ListTexts kOwnLoop = {"<", " ", ">", "<%p>"};

// An array: the pointer only for count -1, else opening, elements, closing, all within `room`.
template <class Element>
u32 list(u32 buffer, u32 room, const ListTexts& t, u32 pointer, s32 count, Element element) {
    if (!room) return 0;
    ptr<char>(buffer)[0] = 0;
    if (count == -1) return put(buffer, room, t.pointer, ptr<void>(pointer));
    u32 len = 0;
    append(buffer, room, len, t.open, u32(std::strlen(t.open)));
    char item[ELEMENT_MAX];
    for (s32 i = 0; i < count && len + 1 < room; i++) {
        if (i) append(buffer, room, len, t.sep, u32(std::strlen(t.sep)));
        const u32 n = element(gaddr(item), u32(i));
        append(buffer, room, len, item, n);
    }
    append(buffer, room, len, t.close, u32(std::strlen(t.close)));
    return len < room ? len : room - 1;
}

// A 32-bit or byte list through an element printer of the printer table.
u32 printed_list(u32 buffer, u32 room, const ListTexts& t, u32 pointer, s32 count, u32 printer, u32 width) {
    return list(buffer, room, t, pointer, count, [&](u32 item, u32 i) {
        const u32 v = width == 1 ? ptr<u8>(pointer)[i] : ptr<u32>(pointer)[i];
        return lo32(call_ind(printer, item, v, 0, 0, 0));
    });
}

}  // namespace

// Element printers (buffer, value) -> characters written; each writes at most ELEMENT_MAX bytes.
GUEST_FN(f_003cafa0) {
    return ret(put(r0, ELEMENT_MAX, "%g (0x%08X)", double(float(s32(r1)) * FIXED_SCALE), r1));
}
GUEST_FN(f_003cafe4) { return ret(put(r0, ELEMENT_MAX, "%g", double(asf(r1)))); }
GUEST_FN(f_003cb000) { return ret(put(r0, ELEMENT_MAX, "%.4f", double(asf(r1)))); }
GUEST_FN(f_003cb01c) { return ret(put(r0, ELEMENT_MAX, "%d", s32(r1))); }
GUEST_FN(f_003cb030) { return ret(put(r0, ELEMENT_MAX, "%u", r1)); }
GUEST_FN(f_003cb044) { return ret(put(r0, ELEMENT_MAX, "0x%X", r1)); }
GUEST_FN(f_003cb058) { return ret(put(r0, ELEMENT_MAX, "0x%08X", r1)); }
GUEST_FN(f_003cb06c) { return ret(clear_mask_text(r0, ELEMENT_MAX, r1)); }
GUEST_FN(f_003cb194) { return ret(put(r0, ELEMENT_MAX, "%s", r1 ? "GL_TRUE" : "GL_FALSE")); }
GUEST_FN(f_003cb200) { return ret(enum_text(r0, ELEMENT_MAX, r1)); }

// Array printers (buffer, pointer, count, element printer) -> characters written, within the
// expander's 256-byte scratch.
GUEST_FN(f_003cad00) { return ret(printed_list(r0, SCRATCH, kByteList, r1, s32(r2), r3, 1)); }
GUEST_FN(f_003cada8) { return ret(printed_list(r0, SCRATCH, kList1, r1, s32(r2), r3, 4)); }
GUEST_FN(f_003cae50) { return ret(printed_list(r0, SCRATCH, kList2, r1, s32(r2), r3, 4)); }
GUEST_FN(f_003caef8) { return ret(printed_list(r0, SCRATCH, kList3, r1, s32(r2), r3, 4)); }

// Fill the enum name table: every entry cleared, then the GL ES 1.1 names.
GUEST_FN(f_003c7160) {
    std::memset(g_enum_names, 0, sizeof g_enum_names);
    for (const GlEnumName& e : kGlEnumNames) g_enum_names[e.value] = gaddr(e.name);
    return ret(r0);
}

// The element printer of each array type.
GUEST_TABLE(vt_GlDumpElementPrinters, f_003cb06c, f_003cb194, f_003cafe4, f_003cb000, f_003cb200, f_003cafe4,
            f_003cafa0, f_003cb01c, f_003cb030, f_003cb044);
enum Printer : u32 { P_MASK, P_BOOL, P_FLOAT, P_FLOAT4, P_ENUM, P_FLOAT_G, P_FIXED, P_INT, P_UINT, P_HEX };

namespace {

// Formats one directive into `scratch` (SCRATCH bytes); answers the characters written, or -1
// when the code is not a known directive of that form. `args` walks the argument list.
s32 directive(const char code[2], bool array, s32 count, u32& args, u32 scratch) {
    auto is = [&](const char* c) { return code[0] == c[0] && code[1] == c[1]; };
    auto word = [&]() {
        const u32 v = ref<u32>(args);
        args += 4;
        return v;
    };
    auto dbl = [&]() {
        args = (args + 7) & ~7u;
        const double d = asd(ref<u32>(args), ref<u32>(args + 4));
        args += 8;
        return d;
    };
    auto printer = [](Printer p) { return vt_GlDumpElementPrinters[p]; };
    if (array) {
        if (is("sz")) return -1;
        // Pointer-only arrays and every known array type take one pointer argument.
        const bool known = is("bi") || is("bo") || is("by") || is("cf") || is("ef") || is("en") || is("fl") ||
                           is("fx") || is("in") || is("li") || is("pt") || is("sh") || is("si") || is("ub") ||
                           is("ui") || is("us");
        if (!known) return -1;
        const u32 p = word();
        if (is("bi")) return s32(printed_list(scratch, SCRATCH, kList1, p, count, printer(P_MASK), 4));
        if (is("bo")) return s32(printed_list(scratch, SCRATCH, kByteList, p, count, printer(P_BOOL), 1));
        if (is("ub")) return s32(printed_list(scratch, SCRATCH, kByteList, p, count, printer(P_UINT), 1));
        if (is("cf")) return s32(printed_list(scratch, SCRATCH, kList2, p, count, printer(P_FLOAT4), 4));
        if (is("fl")) return s32(printed_list(scratch, SCRATCH, kList2, p, count, printer(P_FLOAT), 4));
        if (is("ef")) return s32(printed_list(scratch, SCRATCH, kList2, p, count, printer(P_FLOAT_G), 4));
        if (is("en")) return s32(printed_list(scratch, SCRATCH, kList1, p, count, printer(P_ENUM), 4));
        if (is("ui")) return s32(printed_list(scratch, SCRATCH, kList1, p, count, printer(P_UINT), 4));
        if (is("fx")) return s32(printed_list(scratch, SCRATCH, kList3, p, count, printer(P_FIXED), 4));
        if (is("in") || is("li") || is("si"))
            return s32(printed_list(scratch, SCRATCH, kList3, p, count, printer(P_INT), 4));
        // The own loops: signed bytes, signed and unsigned shorts, pointers.
        return s32(list(scratch, SCRATCH, kOwnLoop, p, count, [&](u32 item, u32 i) {
            if (is("by")) return put(item, ELEMENT_MAX, "%d", s32(ptr<s8>(p)[i]));
            if (is("sh")) return put(item, ELEMENT_MAX, "%d", s32(ptr<s16>(p)[i]));
            if (is("us")) return put(item, ELEMENT_MAX, "%u", u32(ptr<u16>(p)[i]));
            return put(item, ELEMENT_MAX, "0x%08X", ptr<u32>(p)[i]);
        }));
    }
    if (is("bi")) return s32(clear_mask_text(scratch, SCRATCH, word()));
    if (is("bo")) return s32(put(scratch, SCRATCH, "%s", (word() & 0xFF) ? "GL_TRUE" : "GL_FALSE"));
    if (is("by")) return s32(put(scratch, SCRATCH, "%d", s32(s8(word()))));
    if (is("cf")) return s32(put(scratch, SCRATCH, "%.4f", double(float(dbl()))));
    if (is("fl")) return s32(put(scratch, SCRATCH, "%g", double(float(dbl()))));
    if (is("ef")) {
        u32 value = 0;
        if (!float_enum(float(dbl()), value)) return s32(put(scratch, SCRATCH, "0x%04X", value));
        return s32(enum_text(scratch, SCRATCH, value));
    }
    if (is("en")) return s32(enum_text(scratch, SCRATCH, word()));
    if (is("fx")) {
        const u32 w = word();
        return s32(put(scratch, SCRATCH, "%g (0x%08X)", double(float(s32(w)) * FIXED_SCALE), w));
    }
    if (is("in") || is("li")) return s32(put(scratch, SCRATCH, "%d", s32(word())));
    if (is("pt")) return s32(put(scratch, SCRATCH, "0x%08X", word()));
    if (is("sh")) return s32(put(scratch, SCRATCH, "%d", s32(s16(word()))));
    if (is("si")) return s32(put(scratch, SCRATCH, "%i", s32(word())));
    if (is("sz")) return s32(put(scratch, SCRATCH, "%u", word()));
    if (is("ub")) return s32(put(scratch, SCRATCH, "%u", word() & 0xFF));
    if (is("ui")) return s32(put(scratch, SCRATCH, "%u", word()));
    if (is("us")) return s32(put(scratch, SCRATCH, "%u", word() & 0xFFFF));
    return -1;
}

}  // namespace

// Expand (output or null, size, template, argument list) -> length of the whole expansion. The
// output receives at most size - 1 characters and a terminator.
GUEST_FN(f_003cb2a4) {
    const u32 out = r0, room = r0 ? r1 : 0;
    const char* t = ptr<const char>(r2);
    u32 args = r3;
    u32 len = 0;
    if (out && room) ptr<char>(out)[0] = 0;
    char scratch[SCRATCH];
    while (*t) {
        const char* at = std::strchr(t, '@');
        if (!at) {
            append(out, room, len, t, u32(std::strlen(t)));
            break;
        }
        append(out, room, len, t, u32(at - t));
        const char* p = at + 1;
        bool array = false;
        s32 count = 0;
        if (*p == '*') {
            array = true;
            count = -1;
            p++;
        } else if (*p >= '0' && *p <= '9') {
            array = true;
            while (*p >= '0' && *p <= '9') {
                count = count * 10 + (*p - '0');
                if (count > 0xFFFF) count = 0xFFFF;  // no list that long fits a line anyway
                p++;
            }
        }
        if (!p[0] || !p[1]) break;
        const char code[2] = {p[0], p[1]};
        const s32 n = directive(code, array, count, args, gaddr(scratch));
        if (n < 0)
            append(out, room, len, at, u32(p + 2 - at));
        else
            append(out, room, len, scratch, u32(n));
        t = p + 2;
    }
    if (out && room) ptr<char>(out)[len < room ? len : room - 1] = 0;
    return ret(len);
}

// Line (buffer, size, template, arguments...) -> length: the arguments from r3 on, as a list.
GUEST_FN(f_003cbfb4) {
    // r3 sits just below the stack arguments, as a variadic callee spills it, so pairs keep their
    // 8-byte alignment.
    alignas(8) u32 words[2 + 48];
    words[1] = r3;
    std::memcpy(&words[2], ptr<void>(sp), 48 * 4);
    return f_003cb2a4(r0, r1, r2, gaddr(&words[1]), sp);
}
