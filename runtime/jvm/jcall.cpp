// The sixty Call...Method and CallStatic...Method functions: arguments decoded by the method's
// signature from the variadic registers and stack, a va_list or a jvalue array.
#include <cstdio>
#include <cstring>

#include "../args.h"
#include "../host.h"
#include "jmethods.h"

namespace {

bool ends_with(const char* s, char c) {
    size_t n = std::strlen(s);
    return n && s[n - 1] == c;
}

// One argument from a reader: floats arrive promoted to double.
JArg read_arg(AR* a, char letter) {
    JArg v;
    v.j = 0;
    if (letter == 'J' || letter == 'D')
        v.j = ar64(a);
    else if (letter == 'F')
        v.f = float(asd(ar64(a)));
    else
        v.i = ar32(a);
    return v;
}

// One argument from a jvalue array: 8 bytes for J and D, the first 4 for every other letter.
JArg jvalue_arg(uint32_t slot, char letter) {
    JArg v;
    v.j = 0;
    if (letter == 'J' || letter == 'D')
        v.j = pair64(load32(slot), load32(slot + 4));
    else
        v.i = load32(slot);
    return v;
}

}  // namespace

JNI_HANDLER(jni_call) {
    const char* fn = sname();
    tr(fn);
    const Mid* m = ptr<const Mid>(r2);
    char letters[MAX_JARGS + 1];
    char ret_letter = 0;
    int nargs = sig_letters(m->sig, letters, MAX_JARGS, &ret_letter);

    JArg args[MAX_JARGS];
    if (ends_with(fn, 'V') && std::strstr(fn, "MethodV")) {
        AR a{nullptr, 0, 0, ptr<const uint32_t>(r3)};
        for (int i = 0; i < nargs; i++) args[i] = read_arg(&a, letters[i]);
    } else if (ends_with(fn, 'A') && std::strstr(fn, "MethodA")) {
        for (int i = 0; i < nargs; i++) args[i] = jvalue_arg(r3 + 8 * i, letters[i]);
    } else {
        const uint32_t regs[4] = {r0, r1, r2, r3};
        AR a{regs, 4, 3, ptr<const uint32_t>(sp)};
        for (int i = 0; i < nargs; i++) args[i] = read_arg(&a, letters[i]);
    }

    if (g_log_java) std::printf("   [java] call %s.%s %s (self=%#x)\n", m->cls, m->name, m->sig, r1);
    int handled = 0;
    uint64_t result = java_invoke(m, r1, letters, nargs, args, sp, &handled);
    if (g_log_java) std::printf("   [java]   -> %#llx\n", (unsigned long long)result);
    return ret_letter == 'V' ? 0 : result;
}
