// Helpers of the Java-side tests: the stand-in loaded once (so the JNI tables are live), calls
// through the JNIEnv table by function name as translated code makes them, and method records.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "jvm/jmethods.h"
#include "jvm/jni.h"
#include "jvm/jobjects.h"
#include "test_support.h"

namespace jvmtest {

// Loads the stand-in (quietly) unless it is loaded already.
inline void ensure_loaded() {
    static bool loaded = false;
    if (loaded) return;
    testing::internal::CaptureStdout();
    cvtest::load_standin();
    testing::internal::GetCapturedStdout();
    loaded = true;
}

inline uint32_t jni_index(const char* name) {
    for (uint32_t i = 0; i < JNI_N; i++)
        if (std::strcmp(JNI_NAMES[i], name) == 0) return i;
    ADD_FAILURE() << "no JNI function " << name;
    return 0;
}

// A call through the JNIEnv table, JNIEnv in r0.
inline uint64_t jni(const char* name, uint32_t r1 = 0, uint32_t r2 = 0, uint32_t r3 = 0, uint32_t sp = 0) {
    return call_ind(jni_slot(jni_index(name)), gaddr(g_env_obj), r1, r2, r3, sp ? sp : g_sp0);
}

inline int32_t jint(uint64_t v) { return int32_t(lo32(v)); }

inline std::string text_of(uint32_t handle) {
    const char* s = string_text(handle);
    return s ? s : "(null)";
}

// A method record as GetMethodID makes it.
inline Mid make_mid(const char* cls, const char* name, const char* sig) {
    Mid m{};
    std::snprintf(m.cls, sizeof m.cls, "%s", cls);
    std::snprintf(m.name, sizeof m.name, "%s", name);
    std::snprintf(m.sig, sizeof m.sig, "%s", sig);
    return m;
}

// java_invoke with arguments decoded from the signature's letters.
inline uint64_t invoke(const char* cls, const char* name, const char* sig, uint32_t self = 0,
                       std::initializer_list<JArg> args = {}, int* handled = nullptr) {
    Mid m = make_mid(cls, name, sig);
    char letters[MAX_JARGS + 1];
    int n = sig_letters(sig, letters, MAX_JARGS, nullptr);
    JArg a[MAX_JARGS] = {};
    int i = 0;
    for (const JArg& v : args) a[i++] = v;
    int h = 0;
    uint64_t r = java_invoke(&m, self, letters, n, a, g_sp0, &h);
    if (handled) *handled = h;
    return r;
}

inline JArg ji(uint32_t v) {
    JArg a;
    a.j = 0;
    a.i = v;
    return a;
}
inline JArg jj(uint64_t v) {
    JArg a;
    a.j = v;
    return a;
}

// Quiets the Java call trace for one scope.
struct QuietJava {
    int saved = g_log_java;
    QuietJava() { g_log_java = 0; }
    ~QuietJava() { g_log_java = saved; }
};

// Sets an environment variable for one scope.
struct ScopedEnv {
    std::string name;
    std::string old;
    bool had;
    ScopedEnv(const char* n, const char* value) : name(n) {
        const char* o = std::getenv(n);
        had = o != nullptr;
        if (had) old = o;
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~ScopedEnv() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// Guest-stack words for a call's fifth and later arguments.
inline uint32_t stack_words(std::initializer_list<uint32_t> words) { return StackArgs(g_sp0, words).sp; }

}  // namespace jvmtest
