// Screen transforms of the renderer: the identity matrix helper that the scene engine's
// transforms start from.
#include "guest.h"
#include "protos.h"

// identity (float[16])
GUEST_FN(f_00352b8c) {
    float* m = ptr<float>(r0);
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return ret(r0);
}
