// The Java object table, class handles by name, and object creation through NewObject.
#include "jobjects.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../host.h"
#include "jmethods.h"

// Keeps Java objects as host records and hands out 32-bit handles for them. new_obj appends under
// this lock, while obj_at turns a handle back into its record without locking, relying on the
// atomic count. Class handles are ordinary records found again by name through a small cache. The
// lock has to be recursive because class_handle calls new_obj while holding it.
pthread_mutex_t g_objlock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

namespace {

// Chunks are allocated on demand and never moved, so a JObj pointer stays valid while the table
// grows.
JObj* g_chunk[JOBJ_CHUNKS];
// Records become visible through this count only once complete.
std::atomic<uint32_t> g_nobjs{0};

struct ClassEnt {
    char* name;
    uint32_t handle;
};
// Once the cache is full, a name outside it gets a fresh record, and so a different handle, on
// each lookup.
constexpr uint32_t MAX_CLASSES = 1024;
ClassEnt g_classes[MAX_CLASSES];
uint32_t g_nclasses;

}  // namespace

uint32_t new_obj(uint8_t kind, const char* text, void* payload, uint32_t n) {
    pthread_mutex_lock(&g_objlock);
    uint32_t i = g_nobjs.load(std::memory_order_relaxed);
    if (i >= JOBJ_MAX) {
        std::fputs("!! JNI object table full\n", stderr);
        std::fflush(stderr);
        std::exit(3);
    }
    JObj*& chunk = g_chunk[i / JOBJ_CHUNK];
    if (!chunk) {
        chunk = static_cast<JObj*>(std::calloc(JOBJ_CHUNK, sizeof(JObj)));
        if (!chunk) {
            std::fputs("!! JNI object table full\n", stderr);
            std::exit(3);
        }
    }
    JObj& o = chunk[i % JOBJ_CHUNK];
    o = JObj{};
    o.kind = kind;
    // The record owns its copy, so callers may free or reuse their text, as jni_NewString does.
    o.s = text ? strdup(text) : nullptr;
    o.p = payload;
    o.n = n;
    // The release store pairs with the acquire load in obj_at: a thread that sees the new count
    // also sees the chunk pointer and the filled record.
    g_nobjs.store(i + 1, std::memory_order_release);
    pthread_mutex_unlock(&g_objlock);
    return JOBJ_BASE + 8 * i;
}

JObj* obj_at(uint32_t h) {
    // Handle 0x12008 gives index 0x2008 / 8 = 1025, hence chunk 1, slot 1. Values below the base,
    // 0 included, or not a multiple of 8 are refused.
    if (h < JOBJ_BASE || (h & 7)) return nullptr;
    uint32_t i = (h - JOBJ_BASE) / 8;
    if (i >= g_nobjs.load(std::memory_order_acquire)) return nullptr;
    return &g_chunk[i / JOBJ_CHUNK][i % JOBJ_CHUNK];
}

uint32_t obj_count() { return g_nobjs.load(std::memory_order_acquire); }

const char* cls_of(uint32_t h) {
    JObj* o = obj_at(h);
    if (!o) return "?";
    // Strings and streams keep contents or a path in `s`, so their class names are fixed here; a
    // class record yields its own name.
    switch (o->kind) {
        case K_STRING:
            return "java/lang/String";
        case K_ASSETMGR:
            return "android/content/res/AssetManager";
        case K_STREAM:
            return "java/io/InputStream";
        case K_AFD:
            return "android/content/res/AssetFileDescriptor";
        default:
            return o->s ? o->s : "?";
    }
}

uint32_t class_handle(const char* name) {
    pthread_mutex_lock(&g_objlock);
    uint32_t h = 0;
    for (uint32_t i = 0; i < g_nclasses && !h; i++)
        if (std::strcmp(g_classes[i].name, name) == 0) h = g_classes[i].handle;
    if (!h) {
        h = new_obj(K_CLASS, name, nullptr, 0);
        if (g_nclasses < MAX_CLASSES) g_classes[g_nclasses++] = {strdup(name), h};
    }
    pthread_mutex_unlock(&g_objlock);
    return h;
}

const char* string_text(uint32_t h) {
    JObj* o = obj_at(h);
    return o ? o->s : nullptr;
}

uint8_t esz_of(const char* name) {
    auto has = [name](const char* part) { return std::strstr(name, part) != nullptr; };
    if (has("Boolean") || has("Byte")) return 1;
    if (has("Char") || has("Short")) return 2;
    if (has("Long") || has("Double")) return 8;
    return 4;
}

uint32_t fnv1a(const uint8_t* p, uint32_t n) {
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
    return h;
}

unsigned long host_tid() { return static_cast<unsigned long>(pthread_self()); }

JNI_HANDLER(jni_FindClass) {
    tr(sname());
    return class_handle(r1 ? ptr<const char>(r1) : "");
}

JNI_HANDLER(jni_GetObjectClass) {
    tr(sname());
    return class_handle(cls_of(r1));
}

// No constructor runs: the object is a record of its class name.
JNI_HANDLER(jni_NewObject) {
    tr(sname());
    const char* cls = cls_of(r1);
    uint32_t h = new_obj(K_OBJECT, cls, nullptr, 0);
    // The constructor id in r2 serves only this trace line.
    if (g_log_java) std::printf("   [java] new %s %s\n", cls, r2 ? ptr<Mid>(r2)->sig : "");
    return h;
}
