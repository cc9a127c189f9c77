// The 4x4 matrix product of the game world's geometry helpers, shared with the scene engine's
// transforms and the 2D renderer.
#include <cstring>

#include "guest.h"
#include "protos.h"

// (m float[16], n float[16]): m := n x m in row order (element (i, j) at 4i + j): row i of the
// product is row i of n transformed by the old m, formed in a temporary and copied back.
GUEST_FN(f_00230f80) {
    alignas(16) float out[16];
    for (u32 row = 0; row < 4; row++) f_000569a4(gaddr(out + 4 * row), r0, r1 + 16 * row, 0, sp);
    std::memcpy(ptr<float>(r0), out, sizeof out);
    return ret(r0);
}
