// Helpers shared by the ES entry points: reading stack arguments, turning guest words into
// desktop parameter types, and packing desktop results into the import's r0.
#pragma once

#include <type_traits>

#include "gl/gl_shim.h"
#include "guest.h"
#include "host.h"

// ES argument number k (k >= 4) of an import: the word at sp + 4 (k - 4).
inline uint32_t es_arg(uint32_t sp, uint32_t k) { return stack_arg(sp, k - 4); }

// One guest word as a desktop parameter: floats from their bit patterns, GLboolean and
// GLubyte from the low 8 bits, pointers unchanged (the process is 32-bit).
template <class P>
inline P from_word(uint32_t w) {
    if constexpr (std::is_pointer_v<P>) {
        return reinterpret_cast<P>(static_cast<uintptr_t>(w));
    } else if constexpr (std::is_same_v<P, float>) {
        return asf(w);
    } else {
        static_assert(std::is_integral_v<P>, "doubles are converted by hand");
        return static_cast<P>(w);  // unsigned char keeps the low byte
    }
}

// A desktop result as the import's result: GLboolean zero-extended from its 8 bits, enums and
// pointers whole.
template <class R>
inline uint64_t to_result(R v) {
    if constexpr (std::is_pointer_v<R>) {
        return gaddr(v);
    } else {
        return static_cast<uint32_t>(v);
    }
}

// Calls a desktop function with guest words converted to its parameter types; a null pointer
// does nothing and answers 0.
template <class R, class... P, class... W>
inline uint64_t forward(R (*fn)(P...), W... words) {
    static_assert(sizeof...(P) == sizeof...(W), "one guest word per desktop parameter");
    if (!fn) return 0;
    if constexpr (std::is_void_v<R>) {
        fn(from_word<P>(words)...);
        return 0;
    } else {
        return to_result(fn(from_word<P>(words)...));
    }
}

// Module resets used by gl_reset_for_tests.
void gl_log_reset();
void hd_reset();
void render_diag_reset();
