// Java method calls: method and field identifiers, the decoding of call arguments, the dispatch
// of a call (a native of the library first, then the emulated classes) and host calls of the
// library's natives with Java-typed arguments.
#pragma once

#include <cstdint>

#include "jni.h"

// A method or field identifier; the game holds the record's host address.
struct Mid {
    char cls[96];
    char name[64];
    char sig[160];
    int32_t is_static;
};

// One decoded argument.
union JArg {
    uint32_t i;
    uint64_t j;
    float f;
    double d;
};
static_assert(sizeof(JArg) == 8);

constexpr int MAX_JARGS = 32;

// Java call trace ("   [java] ..." and "   [jni] ..." lines on standard output); on unless
// start-up turns it off.
extern int g_log_java;
// Handles of the activity and the asset manager, made at start-up.
extern uint32_t g_activity;
extern uint32_t g_assetmgr;

// Parameter type letters of a signature (Z B C S I J F D, L for class and array types), at most
// `max` of them, NUL-terminated; returns the count and stores the return letter.
int sig_letters(const char* sig, char* letters, int max, char* ret_letter);

// The JNI name of a Java method's native: "Java_" + class + "_" + method, "/" as "_" and "_" as
// "_1"; each part stops once the name has reached 252 characters.
void jni_native_name(const char* cls, const char* method, char out[256]);

// Carries out a Java call; `handled` becomes 0 for a method nothing serves.
uint64_t java_invoke(const Mid* m, uint32_t self, const char* letters, int nargs, const JArg* args,
                     uint32_t sp, int* handled);

// Calls a native of the library as an ARM caller would: JNIEnv, self or class, then the
// arguments by letter (64-bit values in an even/odd pair of words), r0-r3 then the stack below
// (sp - 160) aligned to 8.
uint64_t call_java_native(uint32_t native, uint32_t self, const char* letters, int nargs, const JArg* args,
                          uint32_t sp);

// One Java call as the emulated classes see it; `rec` is the self record when self is valid.
struct JObj;
struct JCall {
    const Mid* m;
    uint32_t self;
    JObj* rec;
    const char* letters;
    int nargs;
    const JArg* args;
    uint32_t sp;
};

// The emulated classes, tried in order; false when none serves the call.
bool emulated_call(const JCall& c, uint64_t* result);

JNI_HANDLER(jni_id);
JNI_HANDLER(jni_call);
