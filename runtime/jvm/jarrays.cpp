// Java arrays (primitive and object arrays, element access, regions, critical access) and
// object monitors.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../host.h"
#include "../settings.h"
#include "jobjects.h"

namespace {

// A primitive array of the element size the called JNI function names, with its elements.
JObj* typed_array(uint32_t h, const char* name) {
    JObj* o = obj_at(h);
    // The element size comes from the function's name, so a short[] handle passed to a byte-array
    // call gives null, as do an unknown handle and an object array. Callers turn that null into
    // the pending exception.
    return (o && o->kind == K_ARRAY && o->esz == esz_of(name) && o->p) ? o : nullptr;
}

void put_bytes(const uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) std::fprintf(stderr, "%02x ", p[i]);
    std::fputc('\n', stderr);
}

// A new array record with zero-filled room for `count` elements of `esz` bytes; a negative
// length or an allocation failure raises the pending exception and gives 0.
uint32_t new_array(uint8_t kind, const char* text, uint32_t length, uint32_t count, uint8_t esz) {
    // A negative length skips the allocation and so shares the failure path below. `count` is
    // apart from `length` so that callers can ask for room even when the array is empty: calloc
    // may answer a zero-size request with null, which would read as a failure.
    void* p = int32_t(length) >= 0 ? std::calloc(count, esz) : nullptr;
    if (!p) {
        g_exception = 1;
        return 0;
    }
    uint32_t h = new_obj(kind, text, p, length);
    // Only primitive arrays carry an element size; object arrays keep 0, their slots being 4-byte
    // handles.
    obj_at(h)->esz = kind == K_ARRAY ? esz : 0;
    return h;
}

// The object array of a handle whose index is in range; otherwise the pending exception.
JObj* objarr_slot(uint32_t h, uint32_t index) {
    JObj* o = obj_at(h);
    // The index is unsigned, so a negative one from the game becomes a huge value and fails the
    // same test.
    if (o && o->kind == K_OBJARR && o->p && index < o->n) return o;
    g_exception = 1;
    return nullptr;
}

// Counted per thread, so one busy thread cannot use up the monitor lines of the others.
thread_local uint32_t monitor_reports;

}  // namespace

uint32_t new_prim_array(uint32_t length, uint8_t esz) {
    // An empty array still gets one element of room: length 0 with size 2 allocates 2 bytes, while
    // the length passed on stays 0.
    return new_array(K_ARRAY, nullptr, length, length ? length : 1, esz);
}

JNI_HANDLER(jni_NewArray) {
    const char* name = sname();
    tr(name);
    return new_prim_array(r1, esz_of(name));
}

JNI_HANDLER(jni_NewObjectArray) {
    tr(sname());
    // The spare slot keeps the request above zero for an empty array. For length -1 the sum wraps
    // to 0, but new_array tests the length before it allocates.
    return new_array(K_OBJARR, "[Ljava/lang/Object;", r1, r1 + 1, 4);
}

JNI_HANDLER(jni_GetArrayLength) {
    tr(sname());
    JObj* o = obj_at(r1);
    // An unknown handle reads as length 0 and raises no exception.
    return o ? o->n : 0;
}

JNI_HANDLER(jni_GetObjectArrayElement) {
    tr(sname());
    JObj* o = objarr_slot(r1, r2);
    return o ? static_cast<uint32_t*>(o->p)[r2] : 0;
}

JNI_HANDLER(jni_SetObjectArrayElement) {
    tr(sname());
    if (JObj* o = objarr_slot(r1, r2)) static_cast<uint32_t*>(o->p)[r2] = r3;
    return 0;
}

// The elements themselves: changes are made in place, so the release calls do nothing.
JNI_HANDLER(jni_ArrayElements) {
    const char* name = sname();
    tr(name);
    JObj* o = typed_array(r1, name);
    bool trace = setting_on("CV_ASSET_TRACE");
    if (!o) {
        g_exception = 1;
        if (trace) std::fprintf(stderr, "[JNI_ARRAY_ELEMENTS_BAD] method=%s handle=%08x\n", name, r1);
        return 0;
    }
    // The optional isCopy flag: 0 tells the game that it holds the elements themselves.
    if (r2) ref<uint8_t>(r2) = 0;
    const uint8_t* b = static_cast<const uint8_t*>(o->p);
    // The length test comes before the byte tests and also covers the 12 bytes printed below.
    if (trace && o->esz == 1 && o->n >= 12 && b[0] == 0xAB && b[1] == 0x49 && b[2] == 0x4D) {
        std::fprintf(stderr,
                     "[JNI_M3G_ARRAY_ELEMENTS] tid=%lu name=%s handle=%08x data=%p size=%u head=", host_tid(),
                     name, r1, o->p, o->n);
        put_bytes(b, 12);
    }
    return gaddr(o->p);
}

JNI_HANDLER(jni_GetPrimitiveArrayCritical) {
    tr(sname());
    JObj* o = obj_at(r1);
    // The critical calls name no element type, so a primitive array of any size passes here,
    // unlike in typed_array.
    if (!o || o->kind != K_ARRAY || !o->p) {
        g_exception = 1;
        std::fprintf(stderr, "[JNI_CRITICAL_ARRAY_BAD] handle=%08x\n", r1);
        return 0;
    }
    if (r2) ref<uint8_t>(r2) = 0;
    return gaddr(o->p);
}

JNI_HANDLER(jni_ReleasePrimitiveArrayCritical) {
    tr(sname());
    JObj* o = obj_at(r1);
    // The address must be the one the Get call returned. Nothing is copied back or freed, since
    // the game worked on the array's own memory.
    if (!o || o->kind != K_ARRAY || gaddr(o->p) != r2) {
        g_exception = 1;
        std::fprintf(stderr, "[JNI_CRITICAL_ARRAY_RELEASE_BAD] handle=%08x bytes=%08x\n", r1, r2);
    }
    return 0;
}

JNI_HANDLER(jni_ArrayRegionGet) {
    const char* name = sname();
    tr(name);
    // The four registers are taken by the environment, array, start and length, so the buffer is
    // the first stack word.
    uint32_t start = r2, len = r3, buf = stack_arg(sp, 0);
    JObj* o = typed_array(r1, name);
    // Testing `start` first keeps `n - start` from wrapping, and subtracting avoids a `start +
    // len` that could overflow. With 10 elements, start 8 and length 3, 2 < 3 refuses the call. A
    // null buffer passes only with length 0.
    if (!o || start > o->n || o->n - start < len || (!buf && len)) {
        g_exception = 1;
        if (setting_on("CV_ASSET_TRACE"))
            std::fprintf(stderr,
                         "[JNI_ARRAY_REGION_BAD] method=%s handle=%08x offset=%u len=%u buffer=%08x\n", name,
                         r1, start, len, buf);
        return 0;
    }
    const uint8_t* src = static_cast<const uint8_t*>(o->p) + size_t(start) * o->esz;
    uint32_t bytes = len * o->esz;
    if (bytes) std::memcpy(ptr<void>(buf), src, bytes);
    if (o->esz == 1 && len >= 512 && setting_on("CV_IO_AUDIT")) {
        std::fprintf(stderr, "[JNI_IO_COPY] tid=%lu array=%08x offset=%u length=%u dest=%08x hash=%08x\n",
                     host_tid(), r1, start, len, buf, fnv1a(src, bytes));
    } else if (o->esz == 1 && len == 12 && setting_on("CV_ASSET_TRACE")) {
        std::fprintf(stderr, "[JNI_12_BYTE_READ] tid=%lu dest=%08x array=%08x off=%u bytes=", host_tid(), buf,
                     r1, start);
        put_bytes(src, 12);
    }
    return 0;
}

JNI_HANDLER(jni_ArrayRegionSet) {
    const char* name = sname();
    tr(name);
    uint32_t start = r2, len = r3, buf = stack_arg(sp, 0);
    JObj* o = typed_array(r1, name);
    if (!o || start > o->n || o->n - start < len || (!buf && len)) {
        g_exception = 1;
        if (setting_on("CV_ASSET_TRACE")) {
            // `o` is also null when the element type is wrong, so the plain look-up can still
            // report the length of an existing object.
            JObj* any = obj_at(r1);
            std::fprintf(stderr,
                         "[JNI_ARRAY_REGION_SET_BAD] method=%s handle=%08x offset=%u len=%u arraylen=%u "
                         "buffer=%08x\n",
                         name, r1, start, len, any ? any->n : 0, buf);
        }
        return 0;
    }
    uint8_t* dst = static_cast<uint8_t*>(o->p) + size_t(start) * o->esz;
    if (len) std::memcpy(dst, ptr<void>(buf), size_t(len) * o->esz);
    if (o->esz == 1 && len == 12 && setting_on("CV_ASSET_TRACE")) {
        std::fprintf(stderr, "[JNI_12_BYTE_SET] tid=%lu array=%08x off=%u bytes=", host_tid(), r1, start);
        put_bytes(dst, 12);
    }
    return 0;
}

// MonitorEnter and MonitorExit: a recursive host mutex per object, made on first entry. The
// wait for a monitor never holds the object table's lock.
JNI_HANDLER(jni_monitor) {
    const char* name = sname();
    tr(name);
    bool enter = std::strstr(name, "MonitorEnter") != nullptr;
    JObj* o = obj_at(r1);
    if (!o) {
        g_exception = 1;
        return uint32_t(-1);
    }
    // The table lock covers the test and the creation, so two threads entering at once cannot each
    // make a mutex for the object.
    pthread_mutex_lock(&g_objlock);
    if (enter && !o->monitor) {
        auto* m = static_cast<pthread_mutex_t*>(std::malloc(sizeof(pthread_mutex_t)));
        pthread_mutexattr_t a;
        pthread_mutexattr_init(&a);
        // Java lets a thread enter a monitor it already holds; a plain mutex would block it on
        // itself.
        pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
        if (!m || pthread_mutex_init(m, &a) != 0) {
            pthread_mutexattr_destroy(&a);
            std::free(m);
            pthread_mutex_unlock(&g_objlock);
            g_exception = 1;
            return uint32_t(-1);
        }
        pthread_mutexattr_destroy(&a);
        o->monitor = m;
    }
    pthread_mutex_t* m = o->monitor;
    pthread_mutex_unlock(&g_objlock);

    // An exit must take the table lock to fetch the mutex, so waiting here with that lock held
    // would keep the owner from ever leaving. An exit on an object never entered finds no mutex
    // and fails with 1.
    int rc = m ? (enter ? pthread_mutex_lock(m) : pthread_mutex_unlock(m)) : 1;
    if (setting_on("CV_IO_AUDIT") && monitor_reports < 128) {
        monitor_reports++;
        std::fprintf(stderr, "[JNI_MONITOR] tid=%lu method=%s object=%08x result=%d\n", host_tid(), name, r1,
                     rc);
    }
    if (rc != 0) {
        g_exception = 1;
        return uint32_t(-1);
    }
    return 0;
}
