// The socket imports on the host's own sockets. The guest's IPv4 socket address, poll entry,
// socket levels and options, message flags and error numbers have the host's values, so most
// calls pass straight through; `struct addrinfo` (bionic keeps the canonical name before the
// address, glibc after it), the getaddrinfo flags and its EAI codes are converted.
//
// Under the test setting (cv_net_loopback_only) every destination outside 127.0.0.0/8 fails as
// unreachable, binds go to the loopback interface, only "localhost" and dotted loopback texts
// resolve, and the UPnP discovery group is mapped to the loopback peer CV_NET_SSDP names.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "guest_errno.h"
#include "host.h"
#include "net_host.h"
#include "settings.h"

namespace {

constexpr int MAX_TRACKED_FD = 65536;
std::atomic<uint8_t> g_socket_fds[MAX_TRACKED_FD];

// The UPnP discovery group and port.
constexpr uint32_t SSDP_GROUP = 0xEFFFFFFAu;  // 239.255.255.250
constexpr uint16_t SSDP_PORT = 1900;

// bionic's getaddrinfo codes and flags.
constexpr int32_t G_EAI_ADDRFAMILY = 1, G_EAI_AGAIN = 2, G_EAI_BADFLAGS = 3, G_EAI_FAIL = 4, G_EAI_FAMILY = 5,
                  G_EAI_MEMORY = 6, G_EAI_NODATA = 7, G_EAI_NONAME = 8, G_EAI_SERVICE = 9,
                  G_EAI_SOCKTYPE = 10, G_EAI_SYSTEM = 11, G_EAI_OVERFLOW = 14;
constexpr int32_t G_AI_PASSIVE = 0x1, G_AI_CANONNAME = 0x2, G_AI_NUMERICHOST = 0x4, G_AI_NUMERICSERV = 0x8,
                  G_AI_ALL = 0x100, G_AI_ADDRCONFIG = 0x400, G_AI_V4MAPPED = 0x800;

// bionic's `struct addrinfo`.
struct GuestAddrinfo {
    int32_t flags;
    int32_t family;
    int32_t socktype;
    int32_t protocol;
    uint32_t addrlen;
    uint32_t canonname;
    uint32_t addr;
    uint32_t next;
};
static_assert(sizeof(GuestAddrinfo) == 32);

uint64_t fail(int err) {
    g_errno = err;
    return ret(uint32_t(-1));
}
uint64_t result(ssize_t r) {
    if (r < 0) return fail(errno);
    return ret(uint32_t(r));
}

void track(int fd) {
    if (fd >= 0 && fd < MAX_TRACKED_FD) g_socket_fds[fd].store(1);
}

bool is_loopback(uint32_t host_order) { return (host_order >> 24) == 127; }

// The loopback peer of the discovery group under the test setting, from CV_NET_SSDP.
bool ssdp_peer(sockaddr_in& out) {
    const char* v = setting_text("CV_NET_SSDP", nullptr);
    if (!v) return false;
    char host[64];
    const char* colon = std::strchr(v, ':');
    if (!colon || size_t(colon - v) >= sizeof host) return false;
    std::memcpy(host, v, size_t(colon - v));
    host[colon - v] = 0;
    char* end = nullptr;
    const long port = std::strtol(colon + 1, &end, 10);
    if (*end || port <= 0 || port > 65535) return false;
    in_addr a{};
    if (inet_pton(AF_INET, host, &a) != 1 || !is_loopback(ntohl(a.s_addr))) return false;
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(uint16_t(port));
    out.sin_addr = a;
    return true;
}

// The destination a connect or sendto reaches: the guest's address unchanged, or under the test
// setting the mapped discovery peer, or nothing (the call then fails with EHOSTUNREACH).
bool destination(uint32_t guest_addr, uint32_t len, sockaddr_storage& out, socklen_t& out_len) {
    if (!guest_addr || len > sizeof out) return false;
    std::memset(&out, 0, sizeof out);
    std::memcpy(&out, ptr<void>(guest_addr), len);
    out_len = len;
    if (!cv_net_loopback_only()) return true;
    if (out.ss_family != AF_INET || len < sizeof(sockaddr_in)) return false;
    auto& in = reinterpret_cast<sockaddr_in&>(out);
    const uint32_t a = ntohl(in.sin_addr.s_addr);
    if (is_loopback(a)) return true;
    if (a == SSDP_GROUP && ntohs(in.sin_port) == SSDP_PORT && ssdp_peer(in)) return true;
    return false;
}

int32_t guest_eai(int host) {
    switch (host) {
        case 0:
            return 0;
        case EAI_BADFLAGS:
            return G_EAI_BADFLAGS;
        case EAI_NONAME:
            return G_EAI_NONAME;
        case EAI_AGAIN:
            return G_EAI_AGAIN;
        case EAI_FAIL:
            return G_EAI_FAIL;
        case EAI_FAMILY:
            return G_EAI_FAMILY;
        case EAI_SOCKTYPE:
            return G_EAI_SOCKTYPE;
        case EAI_SERVICE:
            return G_EAI_SERVICE;
        case EAI_MEMORY:
            return G_EAI_MEMORY;
        case EAI_SYSTEM:
            return G_EAI_SYSTEM;
        case EAI_OVERFLOW:
            return G_EAI_OVERFLOW;
        case EAI_NODATA:
            return G_EAI_NODATA;
        case EAI_ADDRFAMILY:
            return G_EAI_ADDRFAMILY;
        default:
            return G_EAI_FAIL;
    }
}

int host_ai_flags(int32_t g) {
    int h = 0;
    if (g & G_AI_PASSIVE) h |= AI_PASSIVE;
    if (g & G_AI_CANONNAME) h |= AI_CANONNAME;
    if (g & G_AI_NUMERICHOST) h |= AI_NUMERICHOST;
    if (g & G_AI_NUMERICSERV) h |= AI_NUMERICSERV;
    if (g & G_AI_ALL) h |= AI_ALL;
    if (g & G_AI_ADDRCONFIG) h |= AI_ADDRCONFIG;
    if (g & G_AI_V4MAPPED) h |= AI_V4MAPPED;
    return h;
}

// One guest result entry in one block: the record, its address, its canonical name.
GuestAddrinfo* make_entry(int32_t flags, int32_t family, int32_t socktype, int32_t protocol, const void* addr,
                          uint32_t addrlen, const char* canonname) {
    const size_t name_len = canonname ? std::strlen(canonname) + 1 : 0;
    auto* e = static_cast<GuestAddrinfo*>(std::calloc(1, sizeof(GuestAddrinfo) + addrlen + name_len));
    if (!e) return nullptr;
    auto* bytes = reinterpret_cast<uint8_t*>(e + 1);
    e->flags = flags;
    e->family = family;
    e->socktype = socktype;
    e->protocol = protocol;
    e->addrlen = addrlen;
    std::memcpy(bytes, addr, addrlen);
    e->addr = gaddr(bytes);
    if (canonname) {
        std::memcpy(bytes + addrlen, canonname, name_len);
        e->canonname = gaddr(bytes + addrlen);
    }
    return e;
}

void free_entries(uint32_t list) {
    while (list) {
        auto* e = ptr<GuestAddrinfo>(list);
        list = e->next;
        std::free(e);
    }
}

// Resolution under the test setting: "localhost" and dotted loopback texts only.
int32_t resolve_loopback(const char* node, const char* service, const GuestAddrinfo* hints, uint32_t& out) {
    uint16_t port = 0;
    if (service) {
        char* end = nullptr;
        const long p = std::strtol(service, &end, 10);
        if (*end || p < 0 || p > 65535) return G_EAI_SERVICE;
        port = uint16_t(p);
    }
    if (hints && hints->family != AF_UNSPEC && hints->family != AF_INET) return G_EAI_FAMILY;
    in_addr a{};
    if (!node)
        a.s_addr = htonl((hints && (hints->flags & G_AI_PASSIVE)) ? INADDR_ANY : INADDR_LOOPBACK);
    else if (std::strcmp(node, "localhost") == 0)
        a.s_addr = htonl(INADDR_LOOPBACK);
    else if (inet_pton(AF_INET, node, &a) != 1 || !is_loopback(ntohl(a.s_addr)))
        return G_EAI_NONAME;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr = a;
    GuestAddrinfo* e = make_entry(0, AF_INET, hints ? hints->socktype : 0, hints ? hints->protocol : 0, &sa,
                                  sizeof sa, nullptr);
    if (!e) return G_EAI_MEMORY;
    out = gaddr(e);
    return 0;
}

int32_t resolve_host(const char* node, const char* service, const GuestAddrinfo* hints, uint32_t& out) {
    addrinfo h{};
    if (hints) {
        h.ai_flags = host_ai_flags(hints->flags);
        h.ai_family = hints->family;
        h.ai_socktype = hints->socktype;
        h.ai_protocol = hints->protocol;
    }
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(node, service, hints ? &h : nullptr, &list);
    if (rc != 0) {
        if (rc == EAI_SYSTEM) g_errno = errno;
        return guest_eai(rc);
    }
    uint32_t head = 0, *tail = &head;
    for (addrinfo* a = list; a; a = a->ai_next) {
        GuestAddrinfo* e = make_entry(hints ? hints->flags : 0, a->ai_family, a->ai_socktype, a->ai_protocol,
                                      a->ai_addr, a->ai_addrlen, a->ai_canonname);
        if (!e) {
            ::freeaddrinfo(list);
            free_entries(head);
            return G_EAI_MEMORY;
        }
        *tail = gaddr(e);
        tail = &e->next;
    }
    ::freeaddrinfo(list);
    if (!head) return G_EAI_NONAME;
    out = head;
    return 0;
}

}  // namespace

bool cv_net_loopback_only() { return setting_on("CV_NET_LOOPBACK"); }

bool cv_net_is_socket(int fd) { return fd >= 0 && fd < MAX_TRACKED_FD && g_socket_fds[fd].load(); }

void cv_net_forget_socket(int fd) {
    if (fd >= 0 && fd < MAX_TRACKED_FD) g_socket_fds[fd].store(0);
}

void cv_random_bytes(void* buffer, uint32_t n) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (n) {
        const ssize_t got = ::getrandom(p, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::fputs("!! the host's random generator failed\n", stderr);
            std::exit(3);
        }
        p += got;
        n -= uint32_t(got);
    }
}

// socket(family, type, protocol)
IMPORT_FN(socket) {
    tr("socket");
    if (cv_net_loopback_only() && r0 != AF_INET) return fail(EAFNOSUPPORT);
    const int fd = ::socket(int(r0), int(r1) | SOCK_CLOEXEC, int(r2));
    if (fd < 0) return fail(errno);
    track(fd);
    return ret(uint32_t(fd));
}

// connect(fd, address, length)
IMPORT_FN(connect) {
    tr("connect");
    sockaddr_storage to;
    socklen_t len = 0;
    if (!destination(r1, r2, to, len)) return fail(r1 ? EHOSTUNREACH : EFAULT);
    return result(::connect(int(r0), reinterpret_cast<sockaddr*>(&to), len));
}

// bind(fd, address, length): under the test setting only the loopback interface.
IMPORT_FN(bind) {
    tr("bind");
    sockaddr_storage at{};
    if (!r1 || r2 > sizeof at) return fail(EINVAL);
    std::memcpy(&at, ptr<void>(r1), r2);
    if (cv_net_loopback_only()) {
        auto& in = reinterpret_cast<sockaddr_in&>(at);
        if (at.ss_family != AF_INET || r2 < sizeof in) return fail(EAFNOSUPPORT);
        if (in.sin_addr.s_addr == htonl(INADDR_ANY)) in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (!is_loopback(ntohl(in.sin_addr.s_addr))) return fail(EADDRNOTAVAIL);
    }
    return result(::bind(int(r0), reinterpret_cast<sockaddr*>(&at), socklen_t(r2)));
}

IMPORT_FN(getpeername) {
    tr("getpeername");
    return result(::getpeername(int(r0), ptr<sockaddr>(r1), ptr<socklen_t>(r2)));
}
IMPORT_FN(getsockname) {
    tr("getsockname");
    return result(::getsockname(int(r0), ptr<sockaddr>(r1), ptr<socklen_t>(r2)));
}
IMPORT_FN(setsockopt) {
    tr("setsockopt");
    return result(::setsockopt(int(r0), int(r1), int(r2), ptr<void>(r3), socklen_t(stack_arg(sp, 0))));
}
IMPORT_FN(shutdown) {
    tr("shutdown");
    return result(::shutdown(int(r0), int(r1)));
}

// recv(fd, buffer, length, flags)
IMPORT_FN(recv) {
    tr("recv");
    return result(::recv(int(r0), ptr<void>(r1), r2, int(r3)));
}
// recvfrom(fd, buffer, length, flags; stack: address out, length in/out)
IMPORT_FN(recvfrom) {
    tr("recvfrom");
    return result(::recvfrom(int(r0), ptr<void>(r1), r2, int(r3), ptr<sockaddr>(stack_arg(sp, 0)),
                             ptr<socklen_t>(stack_arg(sp, 1))));
}
// send(fd, data, length, flags): a closed peer is an error, never a signal.
IMPORT_FN(send) {
    tr("send");
    return result(::send(int(r0), ptr<void>(r1), r2, int(r3) | MSG_NOSIGNAL));
}
// sendto(fd, data, length, flags; stack: address, address length)
IMPORT_FN(sendto) {
    tr("sendto");
    const uint32_t addr = stack_arg(sp, 0);
    if (!addr) return result(::send(int(r0), ptr<void>(r1), r2, int(r3) | MSG_NOSIGNAL));
    sockaddr_storage to;
    socklen_t len = 0;
    if (!destination(addr, stack_arg(sp, 1), to, len)) return fail(EHOSTUNREACH);
    return result(
        ::sendto(int(r0), ptr<void>(r1), r2, int(r3) | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), len));
}

// getaddrinfo(node, service, hints, result out): bionic's codes.
IMPORT_FN(getaddrinfo) {
    tr("getaddrinfo");
    if (!r3 || (!r0 && !r1)) return ret(uint32_t(G_EAI_NONAME));
    ref<uint32_t>(r3) = 0;
    const char* node = r0 ? ptr<const char>(r0) : nullptr;
    const char* service = r1 ? ptr<const char>(r1) : nullptr;
    const GuestAddrinfo* hints = r2 ? ptr<const GuestAddrinfo>(r2) : nullptr;
    uint32_t list = 0;
    const int32_t rc = cv_net_loopback_only() ? resolve_loopback(node, service, hints, list)
                                              : resolve_host(node, service, hints, list);
    if (rc == 0) ref<uint32_t>(r3) = list;
    return ret(uint32_t(rc));
}

IMPORT_FN(freeaddrinfo) {
    tr("freeaddrinfo");
    free_entries(r0);
    return 0;
}

// poll(entries, count, time-out ms): the guest's sockets are polled for real; every other
// descriptor never has an event (and with no socket among them the call returns at once).
IMPORT_FN(poll) {
    tr("poll");
    const uint32_t n = r1;
    if (!r0 || n == 0 || n > 4096) return 0;
    auto* entries = ptr<pollfd>(r0);
    bool any = false;
    pollfd* host = static_cast<pollfd*>(std::calloc(n, sizeof(pollfd)));
    if (!host) return fail(ENOMEM);
    for (uint32_t i = 0; i < n; i++) {
        entries[i].revents = 0;
        host[i] = entries[i];
        if (!cv_net_is_socket(entries[i].fd)) host[i].fd = -1;
        any |= host[i].fd >= 0;
    }
    int rc = 0;
    if (any) {
        rc = ::poll(host, n, int(r2));
        if (rc < 0) {
            const int err = errno;
            std::free(host);
            return fail(err);
        }
        for (uint32_t i = 0; i < n; i++) entries[i].revents = host[i].revents;
    }
    std::free(host);
    return ret(uint32_t(rc));
}
