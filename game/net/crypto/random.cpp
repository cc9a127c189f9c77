// Random bytes of the SSL layer (client random, pre-master secret) from the host's generator.
// The RC4 context argument is kept for the callers' sake and left untouched.
#include "game/net/crypto/crypto_types.h"
#include "net_host.h"
#include "protos.h"

// SslRandomBytes (buffer or null, length, RC4 context): with a null buffer nothing is asked.
GUEST_FN(f_003af0b4) {
    if (r0 && r1) cv_random_bytes(ptr<void>(r0), r1);
    return 0;
}
