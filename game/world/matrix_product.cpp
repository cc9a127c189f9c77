// The 4x4 matrix product of the game world's geometry helpers, shared with the scene engine's
// transforms and the 2D renderer.
#include "guest.h"
#include "protos.h"

// (A float[16], B float[16]): A := A x B for column-major matrices; column i of the product is A
// times column i of B, formed in a temporary and copied back.
GUEST_FN(f_00230f80) {
    float* a = ptr<float>(r0);
    const float* b = ptr<float>(r1);
    float out[16];
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
            out[4 * c + r] = a[r] * b[4 * c] + a[4 + r] * b[4 * c + 1] + a[8 + r] * b[4 * c + 2] +
                             a[12 + r] * b[4 * c + 3];
    for (int i = 0; i < 16; i++) a[i] = out[i];
    return ret(r0);
}
