// The HTTP client library's allocations: the allocation pair of the moment (the process-wide
// allocator selection), zeroed blocks from the game's heap through that pair, and their release.
#include <cstring>

#include "game/net/lib/lib_types.h"
#include "protos.h"

namespace net {

AllocPair current_alloc_pair(u32 sp) {
    AllocPair p{};
    f_003aa3bc(gaddr(&p.routine), gaddr(&p.user), 0, 0, sp);
    return p;
}

u32 alloc_zeroed(const AllocPair& pair, u32 size, u32 sp) {
    const u32 block = lo32(f_002068a4(size, 0, pair.routine, pair.user, sp));
    if (block) std::memset(ptr<void>(block), 0, size);
    return block;
}

void free_block(const AllocPair& pair, u32 block, u32 sp) {
    if (block) f_00205890(block, pair.routine, pair.user, 0, sp);
}

}  // namespace net
