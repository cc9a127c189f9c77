// The translated-code toolkit: what every translated function (f_XXXXXXXX) and every
// import implementation (imp_NAME) uses to work on guest registers and guest memory.
//
// The process is 32-bit: a guest address is the host address of the same byte, so guest
// pointers are plain uint32_t values that can be turned into typed references directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using u64 = uint64_t;
using s8 = int8_t;
using s16 = int16_t;
using s32 = int32_t;
using s64 = int64_t;

static_assert(sizeof(void*) == 4, "cvpc_native is a 32-bit program: build with -m32");

// The one calling shape of translated functions, imports and stub-bound handlers:
// r0..r3 and the guest stack pointer in, r0 (low half) and r1 (high half) out.
extern "C" typedef uint64_t (*fn_t)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);

// Defines a translated function; the build collects these into the function table.
#define GUEST_FN(name) \
    extern "C" uint64_t name(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t sp)
// Defines the host implementation of an import of the game library.
#define IMPORT_FN(name) \
    extern "C" uint64_t imp_##name(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t sp)

// Registers a body does not read need no mention: the build does not warn about unused parameters.

// ---- the guest image and indirect calls (state owned by the loader and dispatch) ----
extern uint32_t g_base;         // host address of guest address 0
extern uint32_t g_top;          // size of the guest image in bytes (multiple of 4096)
extern fn_t* g_dispatch;        // g_top / 4 entries, one per 4-byte code address
extern uint32_t g_stub_region;  // host address of the 16 KiB stub region
extern fn_t g_stub_fns[4096];
extern thread_local uint32_t g_stub_idx;

[[noreturn]] void call_ind_bad_target(uint32_t target);
[[noreturn]] void unlifted_called(uint32_t guest_addr, const char* name);
[[noreturn]] void trap_unsupported(uint32_t guest_addr, const char* what);
uint64_t unimplemented_import(const char* name);

// Every indirect call of translated code: a code address of the image (bit 0, the Thumb bit,
// and bit 1 ignored) or a slot of the stub region. Anything else ends the run.
inline uint64_t call_ind(uint32_t target, uint32_t r0 = 0, uint32_t r1 = 0, uint32_t r2 = 0, uint32_t r3 = 0,
                         uint32_t sp = 0) {
    fn_t fn = nullptr;
    uint32_t d = (target & ~1u) - g_base;
    if (d < g_top) {
        fn = g_dispatch[d >> 2];
    } else {
        uint32_t s = target - g_stub_region;
        if (s <= 16383) {
            g_stub_idx = s >> 2;
            fn = g_stub_fns[s >> 2];
        }
    }
    if (!fn) call_ind_bad_target(target);
    return fn(r0, r1, r2, r3, sp);
}

// ---- typed views of guest memory ----
template <class T>
inline T& ref(uint32_t addr) {
    return *reinterpret_cast<T*>(static_cast<uintptr_t>(addr));
}
template <class T>
inline T* ptr(uint32_t addr) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(addr));
}
inline uint32_t gaddr(const volatile void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}
// Host address of data the library holds at a fixed guest address.
inline uint32_t img(uint32_t guest_addr) { return g_base + guest_addr; }

// Unaligned-safe word access for byte buffers.
inline uint32_t load32(uint32_t addr) {
    uint32_t v;
    std::memcpy(&v, ptr<void>(addr), 4);
    return v;
}
inline void store32(uint32_t addr, uint32_t v) { std::memcpy(ptr<void>(addr), &v, 4); }
inline uint16_t load16(uint32_t addr) {
    uint16_t v;
    std::memcpy(&v, ptr<void>(addr), 2);
    return v;
}
inline void store16(uint32_t addr, uint16_t v) { std::memcpy(ptr<void>(addr), &v, 2); }

// ---- results and value conversions ----
inline uint64_t ret(uint32_t r0, uint32_t r1 = 0) { return (uint64_t(r1) << 32) | r0; }
inline uint64_t ret64(uint64_t v) { return v; }
inline uint32_t fbits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline float asf(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline uint64_t dbits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}
inline double asd(uint32_t lo, uint32_t hi) {
    uint64_t u = (uint64_t(hi) << 32) | lo;
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
inline double asd(uint64_t u) { return asd(uint32_t(u), uint32_t(u >> 32)); }
inline uint64_t retf(float f) { return fbits(f); }
inline uint64_t retd(double d) { return dbits(d); }
inline uint32_t lo32(uint64_t v) { return uint32_t(v); }
inline uint32_t hi32(uint64_t v) { return uint32_t(v >> 32); }
inline uint64_t pair64(uint32_t lo, uint32_t hi) { return (uint64_t(hi) << 32) | lo; }

// ---- guest stack ----
// The k-th stack argument (the 5th argument of the call is k = 0).
inline uint32_t stack_arg(uint32_t sp, uint32_t k) { return ref<uint32_t>(sp + 4 * k); }

// Lays out the stack words of an outgoing call with more than four argument words:
//   StackArgs out(sp, {a5, a6});  f_xxx(r0, r1, r2, r3, out.sp);
// The words go below the caller's sp, 8-aligned, as an ARM caller would push them.
struct StackArgs {
    uint32_t sp;
    StackArgs(uint32_t caller_sp, std::initializer_list<uint32_t> words) {
        sp = (caller_sp - 4 * uint32_t(words.size())) & ~7u;
        uint32_t a = sp;
        for (uint32_t w : words) {
            ref<uint32_t>(a) = w;
            a += 4;
        }
    }
};

// ---- virtual calls ----
// Calls slot `slot` of the vtable of the object at `obj` with the object as r0.
inline uint64_t vcall(uint32_t obj, uint32_t slot, uint32_t r1 = 0, uint32_t r2 = 0, uint32_t r3 = 0,
                      uint32_t sp = 0) {
    uint32_t vtable = ref<uint32_t>(obj);
    return call_ind(ref<uint32_t>(vtable + 4 * slot), obj, r1, r2, r3, sp);
}
