// Java strings: records holding UTF-8 text, and their UTF-16 views.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../host.h"
#include "jobjects.h"

// Converts between the UTF-8 text kept in string records and the UTF-16 units that Java strings
// expose. The guest either borrows the stored UTF-8 directly or receives a UTF-16 copy that it
// must release. utf8_to_utf16 runs once with a null destination to count and again to fill, so
// both passes must decode alike for the buffer to fit.
uint32_t utf8_to_utf16(const char* text, uint16_t* out) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    uint32_t n = 0;
    auto put = [&](uint32_t u) {
        if (out) out[n] = uint16_t(u);
        n++;
    };
    while (uint32_t b = *s) {
        // A NUL inside a sequence shortens it: the bytes before it decode as a shorter form.
        uint32_t c = b >= 0xC0 ? s[1] : 0;
        // Each byte is read only if the one before it was not NUL, so decoding cannot run past the
        // terminator.
        uint32_t e = (b >= 0xE0 && c) ? s[2] : 0;
        uint32_t f = (b >= 0xF0 && c && e) ? s[3] : 0;
        if (b < 0xC0 || !c) {
            put(b);
            s += 1;
        } else if (b < 0xE0 || !e) {
            put(((b & 0x1F) << 6) | (c & 0x3F));
            s += 2;
        } else if (b < 0xF0 || !f) {
            put(((b & 0x0F) << 12) | ((c & 0x3F) << 6) | (e & 0x3F));
            s += 3;
        } else {
            uint32_t v = ((b & 0x07) << 18) | ((c & 0x3F) << 12) | ((e & 0x3F) << 6) | (f & 0x3F);
            // The pair formula needs v of at least 0x10000. For F0 9F 98 80, v is 0x1F600 and the
            // units are D83D DE00.
            if (v <= 0xFFFF) {
                put(v);
            } else {
                put(0xD800 + ((v - 0x10000) >> 10));
                put(0xDC00 + ((v - 0x10000) & 0x3FF));
            }
            s += 4;
        }
    }
    return n;
}

// Three bytes per unit suffice, since a surrogate pair uses four bytes for two units. An unpaired
// surrogate takes the three-byte form.
uint32_t utf16_to_utf8(const uint16_t* units, uint32_t count, char* out) {
    uint8_t* o = reinterpret_cast<uint8_t*>(out);
    uint32_t k = 0;
    for (uint32_t i = 0; i < count && units[i]; i++) {
        uint32_t u = units[i];
        if (u < 0x80) {
            o[k++] = uint8_t(u);
        } else if (u < 0x800) {
            o[k++] = uint8_t(0xC0 | (u >> 6));
            o[k++] = uint8_t(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
                   units[i + 1] <= 0xDFFF) {
            uint32_t v = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            o[k++] = uint8_t(0xF0 | (v >> 18));
            o[k++] = uint8_t(0x80 | ((v >> 12) & 0x3F));
            o[k++] = uint8_t(0x80 | ((v >> 6) & 0x3F));
            o[k++] = uint8_t(0x80 | (v & 0x3F));
            i++;
        } else {
            o[k++] = uint8_t(0xE0 | (u >> 12));
            o[k++] = uint8_t(0x80 | ((u >> 6) & 0x3F));
            o[k++] = uint8_t(0x80 | (u & 0x3F));
        }
    }
    o[k] = 0;
    return k;
}

JNI_HANDLER(jni_NewStringUTF) {
    tr(sname());
    return r1 ? new_string(ptr<const char>(r1)) : 0;
}

JNI_HANDLER(jni_NewString) {
    tr(sname());
    uint32_t count = r1 ? r2 : 0;
    // Computed in 64 bits, as 3 x count can exceed 32. A null r1 gives count 0 and an empty
    // string.
    uint64_t bytes = 3ull * count + 1;
    char* tmp = bytes < SIZE_MAX ? static_cast<char*>(std::malloc(size_t(bytes))) : nullptr;
    if (!tmp) {
        g_exception = 1;
        return 0;
    }
    utf16_to_utf8(ptr<const uint16_t>(r1), count, tmp);
    uint32_t h = new_string(tmp);
    std::free(tmp);
    return h;
}

JNI_HANDLER(jni_GetStringUTFChars) {
    tr(sname());
    // Reports "not a copy": the guest gets the record's own text, so releasing it is a no-op.
    if (r2) ref<uint8_t>(r2) = 0;
    return gaddr(string_text(r1));
}

JNI_HANDLER(jni_GetStringUTFLength) {
    tr(sname());
    const char* s = string_text(r1);
    return s ? std::strlen(s) : 0;
}

JNI_HANDLER(jni_GetStringLength) {
    tr(sname());
    const char* s = string_text(r1);
    // Counts UTF-16 units, not bytes: a four-byte character such as F0 9F 98 80 counts 2 here and
    // 4 in GetStringUTFLength.
    return s ? utf8_to_utf16(s, nullptr) : 0;
}

JNI_HANDLER(jni_GetStringChars) {
    tr(sname());
    const char* s = string_text(r1);
    if (!s) return 0;
    uint32_t n = utf8_to_utf16(s, nullptr);
    uint16_t* units = static_cast<uint16_t*>(std::malloc(size_t(n + 1) * 2));
    if (!units) return 0;
    utf8_to_utf16(s, units);
    units[n] = 0;
    // Reports a copy, which the guest hands back through ReleaseStringChars.
    if (r2) ref<uint8_t>(r2) = 1;
    return gaddr(units);
}

JNI_HANDLER(jni_ReleaseStringChars) {
    tr(sname());
    // r2 is the buffer from GetStringChars; r1, the string, is not needed.
    std::free(ptr<void>(r2));
    return 0;
}
