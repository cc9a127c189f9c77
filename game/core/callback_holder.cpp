// Callback holders (a manager word and three words of storage): assigning a copy. A holder whose
// manager word has bit 0 set is plain storage and copied as it is; otherwise the manager clones
// and destroys the callable.
#include <utility>

#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

namespace {
constexpr u32 MANAGER_CLONE = 0, MANAGER_DESTROY = 2;

void manage(u32 manager, u32 source, u32 destination, u32 operation, u32 sp) {
    call_ind(ref<u32>(manager), source, destination, operation, 0, sp);
}
}  // namespace

// Assign (destination, source): the destination holds a copy of the source; its previous content
// is destroyed after the swap.
GUEST_FN(f_00064a40) {
    const CallbackHolder& src = ref<CallbackHolder>(r1);
    alignas(8) CallbackHolder copy{};
    if (src.manager & 1) {
        copy = src;
    } else if (src.manager) {
        manage(src.manager, r1 + 4, gaddr(&copy) + 4, MANAGER_CLONE, sp);
        copy.manager = src.manager;
    }
    std::swap(copy, ref<CallbackHolder>(r0));
    if (copy.manager && !(copy.manager & 1))
        manage(copy.manager, gaddr(&copy) + 4, gaddr(&copy) + 4, MANAGER_DESTROY, sp);
    return ret(r0);
}
