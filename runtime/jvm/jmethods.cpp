// Method and field identifiers, signature letters, the dispatch of a Java call, and host calls
// of the library's natives with Java-typed arguments.
#include "jmethods.h"

#include <cstdio>
#include <cstring>

#include "../host.h"
#include "jobjects.h"

int g_log_java = 1;

namespace {

void copy_cut(char* dst, size_t cap, const char* src) { std::snprintf(dst, cap, "%s", src ? src : ""); }

// Appends `part` to the native name, escaping as the JNI does for the characters we meet.
void mangle(char* out, size_t& len, const char* part, bool slash_to_underscore) {
    for (const char* p = part; *p && len < 252; p++) {
        if (*p == '_') {
            out[len++] = '_';
            out[len++] = '1';
        } else {
            out[len++] = (slash_to_underscore && *p == '/') ? '_' : *p;
        }
    }
}

// Argument words of a native call: 4 in registers and 40 in the 160 bytes below the caller's sp.
constexpr uint32_t MAX_NATIVE_WORDS = 44;

}  // namespace

JNI_HANDLER(jni_id) {
    const char* fn = sname();
    tr(fn);
    Mid* m = new Mid{};
    copy_cut(m->cls, sizeof m->cls, cls_of(r1));
    copy_cut(m->name, sizeof m->name, ptr<const char>(r2));
    copy_cut(m->sig, sizeof m->sig, ptr<const char>(r3));
    m->is_static = std::strstr(fn, "Static") != nullptr;
    const char* bare = std::strncmp(fn, "JNI:", 4) == 0 ? fn + 4 : fn;
    if (g_log_java && std::strstr(bare, "MethodID"))
        std::printf("   [jni] %s %s.%s %s\n", bare, m->cls, m->name, m->sig);
    return gaddr(m);
}

int sig_letters(const char* sig, char* letters, int max, char* ret_letter) {
    const char* p = sig;
    if (*p == '(') p++;
    int n = 0;
    while (*p && *p != ')') {
        char letter = *p;
        if (*p == '[' || *p == 'L') {
            while (*p == '[') p++;
            if (*p == 'L') {
                while (*p && *p != ';') p++;
            }
            if (*p) p++;
            letter = 'L';
        } else {
            p++;
        }
        if (n < max) letters[n++] = letter;
    }
    letters[n] = 0;
    if (ret_letter) *ret_letter = *p == ')' ? p[1] : 0;
    return n;
}

void jni_native_name(const char* cls, const char* method, char out[256]) {
    size_t len = 0;
    std::memcpy(out, "Java_", 5);
    len = 5;
    mangle(out, len, cls, true);
    out[len++] = '_';
    mangle(out, len, method, false);
    out[len] = 0;
}

uint64_t java_invoke(const Mid* m, uint32_t self, const char* letters, int nargs, const JArg* args,
                     uint32_t sp, int* handled) {
    if (handled) *handled = 1;
    // Java methods the library implements itself are served by the library.
    char native[256];
    jni_native_name(m->cls, m->name, native);
    if (uint32_t addr = find_export(native)) return call_java_native(addr, self, letters, nargs, args, sp);

    JCall c{m, self, obj_at(self), letters, nargs, args, sp};
    uint64_t result = 0;
    if (emulated_call(c, &result)) return result;
    if (handled) *handled = 0;
    if (g_log_java) std::printf("   [java] UNIMPLEMENTED %s.%s %s\n", m->cls, m->name, m->sig);
    return 0;
}

uint64_t call_java_native(uint32_t native, uint32_t self, const char* letters, int nargs, const JArg* args,
                          uint32_t sp) {
    uint32_t w[MAX_NATIVE_WORDS] = {gaddr(g_env_obj), self};
    uint32_t n = 2;
    for (int i = 0; i < nargs; i++) {
        bool wide = letters[i] == 'J' || letters[i] == 'D';
        uint32_t need = wide ? (n & 1) + 2 : 1;
        if (n + need > MAX_NATIVE_WORDS) break;
        if (wide) {
            if (n & 1) w[n++] = 0;  // a 64-bit value takes an even/odd pair
            w[n++] = lo32(args[i].j);
            w[n++] = hi32(args[i].j);
        } else {
            w[n++] = args[i].i;
        }
    }
    uint32_t csp = (sp - 160) & ~7u;
    for (uint32_t k = 4; k < n; k++) ref<uint32_t>(csp + 4 * (k - 4)) = w[k];
    return call_ind(native, w[0], w[1], w[2], w[3], csp);
}
