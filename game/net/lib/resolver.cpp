// Host-name resolution on detached threads, one per name: the request record (status, address,
// its two operations), the thread body and the release that hands the record's freeing to its
// thread while a lookup still runs.
#include <cstring>

#include "game/net/lib/lib_types.h"
#include "game/net/transport/transport_types.h"
#include "guest_data.h"
#include "protos.h"
#include "threads.h"

namespace {

using namespace net;

// The request's two operations and the thread's start routine.
GUEST_TABLE(vt_resolver_operations, f_003b5228, f_003b5404, f_003b5324);

constexpr u32 RELEASE_POLL_US = 1000;

// bionic's addrinfo, as the lookup fills it.
struct GuestAddrinfo {
    s32 flags, family, socktype, protocol;
    u32 addrlen, canonname, addr, next;
};
constexpr s32 IPPROTO_TCP_GUEST = 6;

AllocPair resolver_pair(u32 sp) {
    if (g_net_layer) return ref<NetLayer>(g_net_layer).alloc;
    return current_alloc_pair(sp);
}

}  // namespace

// Start resolution (host text, time limit in ms): a request, or null for a negative limit. A
// dotted address is resolved at once; a name longer than the request can hold is refused rather
// than cut, so that no other host is looked up than the one asked for.
GUEST_FN(f_003b5230) {
    if (s32(r1) < 0) return 0;
    const AllocPair pair = resolver_pair(sp);
    const u32 req = alloc_zeroed(pair, sizeof(ResolverRequest), sp);
    if (!req) return 0;
    ResolverRequest& q = ref<ResolverRequest>(req);
    q.alloc = pair;
    q.statusOperation = vt_resolver_operations[0];
    q.releaseOperation = vt_resolver_operations[1];
    if (const u32 a = lo32(f_003bc83c(r0, 0, 0, 0, sp))) {
        q.address.store(a);
        q.status.store(RESOLVE_DONE);
        return ret(req);
    }
    const u32 len = r0 ? lo32(imp_strlen(r0, 0, 0, 0, sp)) : 0;
    if (len == 0 || len >= RESOLVER_HOST_SIZE) {
        q.status.store(RESOLVE_FAILED);
        return ret(req);
    }
    std::memcpy(q.host, ptr<void>(r0), len);
    q.host[len] = 0;
    q.inUse.store(1);
    GuestThreadAttr attr{};
    imp_pthread_attr_init(gaddr(&attr), 0, 0, 0, sp);
    imp_pthread_attr_setdetachstate(gaddr(&attr), 1, 0, 0, sp);
    u32 thread = 0;
    if (lo32(imp_pthread_create(gaddr(&thread), gaddr(&attr), vt_resolver_operations[2], req, sp)) != 0) {
        q.inUse.store(0);
        q.address.store(0);
        q.status.store(RESOLVE_FAILED);
        return ret(req);
    }
    q.thread = thread ? thread : 1;
    return ret(req);
}

// Resolver thread body (request): looks the name up, then frees the request once released.
GUEST_FN(f_003b5324) {
    ResolverRequest& q = ref<ResolverRequest>(r0);
    GuestAddrinfo hints{0, AF_INET_GUEST, s32(SOCK_STREAM_GUEST), IPPROTO_TCP_GUEST, 0, 0, 0, 0};
    u32 list = 0;
    const u32 rc = lo32(imp_getaddrinfo(gaddr(q.host), 0, gaddr(&hints), gaddr(&list), sp));
    if (rc != 0 || !list || !ref<GuestAddrinfo>(list).addr) {
        q.status.store(RESOLVE_FAILED);
    } else {
        const u32 word = load32(ref<GuestAddrinfo>(list).addr + offsetof(SockAddrIn, address));
        q.address.store(lo32(f_003bc810(word, 0, 0, 0, sp)));
        q.status.store(RESOLVE_DONE);
    }
    if (list) imp_freeaddrinfo(list, 0, 0, 0, sp);
    while (q.inUse.load() > 0) imp_usleep(RELEASE_POLL_US, 0, 0, 0, sp);
    const AllocPair pair = q.alloc;
    free_block(pair, r0, sp);
    return 0;
}

// Request status (request).
GUEST_FN(f_003b5228) { return ret(u32(ref<ResolverRequest>(r0).status.load())); }

// Release request (request): its thread frees it, or it is freed at once when none was made.
GUEST_FN(f_003b5404) {
    ResolverRequest& q = ref<ResolverRequest>(r0);
    if (q.thread) {
        q.inUse.store(0);
        return 0;
    }
    const AllocPair pair = q.alloc;
    free_block(pair, r0, sp);
    return 0;
}
