// The Java object table: every Java object the game holds is a host record reached through a
// 32-bit handle 0x10000 + 8 x index. Classes by name, strings, arrays and monitors live here.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "jni.h"

enum : uint8_t {
    K_NONE = 0,
    K_CLASS = 1,
    K_STRING = 2,
    K_OBJECT = 3,
    K_ARRAY = 4,  // primitive array
    K_OBJARR = 5,
    K_ASSETMGR = 6,
    K_STREAM = 7,  // input stream
    K_AFD = 8,     // asset file descriptor
};

struct JObj {
    uint8_t kind;
    uint8_t esz;               // element size of a primitive array; 0 otherwise
    char* s;                   // owned text: class name, string contents (UTF-8) or stream path
    void* p;                   // payload: array elements, open host stream, descriptor path
    uint32_t n;                // element count of an array; file length of a descriptor
    uint32_t extra;            // reads made on an input stream
    pthread_mutex_t* monitor;  // created on the first MonitorEnter
};

constexpr uint32_t JOBJ_BASE = 0x10000;
constexpr uint32_t JOBJ_CHUNK = 1024;
constexpr uint32_t JOBJ_CHUNKS = 4096;
constexpr uint32_t JOBJ_MAX = JOBJ_CHUNK * JOBJ_CHUNKS;

// Guards the table, the class cache, monitor creation, the report list of jni_default and
// every input-stream operation (recursive).
extern pthread_mutex_t g_objlock;

// Adds a record (text copied when given) and returns its handle; a full table ends the run.
uint32_t new_obj(uint8_t kind, const char* text, void* payload, uint32_t n);
// The record of a valid handle, or null (0 and every other invalid value).
JObj* obj_at(uint32_t handle);
// Number of records made so far.
uint32_t obj_count();
// Class name of an object ("?" for an invalid handle).
const char* cls_of(uint32_t handle);
// The one class handle for a name (cached for the first 1024 names).
uint32_t class_handle(const char* name);
// A new primitive array of `length` zero-filled elements of `esz` bytes (room for one element
// when empty); a negative length or a failed allocation raises the pending exception and gives 0.
uint32_t new_prim_array(uint32_t length, uint8_t esz);
// A new string object holding a copy of the UTF-8 text.
inline uint32_t new_string(const char* utf8) { return new_obj(K_STRING, utf8, nullptr, 0); }
// The UTF-8 text of a string (any valid record's text), or null.
const char* string_text(uint32_t handle);

// Element size from a JNI function name: Boolean/Byte 1, Char/Short 2, Long/Double 8, else 4.
uint8_t esz_of(const char* name);

// UTF-8 (as the JNI's modified UTF-8 is read here) to UTF-16 units; with a null destination
// only counts. Returns the number of units.
uint32_t utf8_to_utf16(const char* s, uint16_t* out);
// UTF-16 units to UTF-8 into `out` (room for 3 x count + 1 bytes); a 0 unit ends the text.
// Returns the byte length written before the terminating NUL.
uint32_t utf16_to_utf8(const uint16_t* units, uint32_t count, char* out);

// 32-bit FNV-1a hash (trace lines of copied bytes).
uint32_t fnv1a(const uint8_t* p, uint32_t n);
// Host thread id as the trace lines print it.
unsigned long host_tid();
// Trace switches: set when the variable exists, read when used.

JNI_HANDLER(jni_FindClass);
JNI_HANDLER(jni_GetObjectClass);
JNI_HANDLER(jni_NewObject);
JNI_HANDLER(jni_NewString);
JNI_HANDLER(jni_GetStringLength);
JNI_HANDLER(jni_GetStringChars);
JNI_HANDLER(jni_ReleaseStringChars);
JNI_HANDLER(jni_NewStringUTF);
JNI_HANDLER(jni_GetStringUTFLength);
JNI_HANDLER(jni_GetStringUTFChars);
JNI_HANDLER(jni_GetArrayLength);
JNI_HANDLER(jni_NewObjectArray);
JNI_HANDLER(jni_GetObjectArrayElement);
JNI_HANDLER(jni_SetObjectArrayElement);
JNI_HANDLER(jni_NewArray);
JNI_HANDLER(jni_ArrayElements);
JNI_HANDLER(jni_ArrayRegionGet);
JNI_HANDLER(jni_ArrayRegionSet);
JNI_HANDLER(jni_GetPrimitiveArrayCritical);
JNI_HANDLER(jni_ReleasePrimitiveArrayCritical);
JNI_HANDLER(jni_monitor);
