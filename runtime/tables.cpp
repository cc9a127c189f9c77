// Imports the host does not provide but must not report success for: the socket family (there is
// no network), process creation, thread-attribute queries and the pure-virtual trap. Each is still
// logged once as unimplemented and traced; every other import without an implementation answers
// 0 through the generated entry.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "guest_errno.h"
#include "host.h"

namespace {
// bionic's getaddrinfo error code for "name not known"
constexpr int32_t GUEST_EAI_NONAME = 8;

uint64_t fail(const char* name, int32_t err) {
    unimplemented_import(name);
    g_errno = err;
    return ret(uint32_t(-1));
}
}  // namespace

IMPORT_FN(socket) { return fail("socket", EAFNOSUPPORT); }
IMPORT_FN(accept) { return fail("accept", EBADF); }
IMPORT_FN(bind) { return fail("bind", EBADF); }
IMPORT_FN(connect) { return fail("connect", EBADF); }
IMPORT_FN(getpeername) { return fail("getpeername", EBADF); }
IMPORT_FN(getsockname) { return fail("getsockname", EBADF); }
IMPORT_FN(getsockopt) { return fail("getsockopt", EBADF); }
IMPORT_FN(listen) { return fail("listen", EBADF); }
IMPORT_FN(recv) { return fail("recv", EBADF); }
IMPORT_FN(recvfrom) { return fail("recvfrom", EBADF); }
IMPORT_FN(send) { return fail("send", EBADF); }
IMPORT_FN(sendto) { return fail("sendto", EBADF); }
IMPORT_FN(setsockopt) { return fail("setsockopt", EBADF); }
IMPORT_FN(shutdown) { return fail("shutdown", EBADF); }

IMPORT_FN(getaddrinfo) {
    unimplemented_import("getaddrinfo");
    return ret(uint32_t(GUEST_EAI_NONAME));
}

IMPORT_FN(fork) { return fail("fork", ENOSYS); }
IMPORT_FN(execv) { return fail("execv", ENOSYS); }
IMPORT_FN(waitpid) { return fail("waitpid", ECHILD); }
IMPORT_FN(system) {
    if (r0 == 0) {  // "is a command processor available?": no
        unimplemented_import("system");
        return 0;
    }
    return fail("system", ENOSYS);
}

// Thread-attribute queries answer an error number, as the pthread functions do.
IMPORT_FN(pthread_attr_getstack) {
    unimplemented_import("pthread_attr_getstack");
    return ret(ENOSYS);
}
IMPORT_FN(pthread_getattr_np) {
    unimplemented_import("pthread_getattr_np");
    return ret(ENOSYS);
}
IMPORT_FN(pthread_getschedparam) {
    unimplemented_import("pthread_getschedparam");
    return ret(ENOSYS);
}

IMPORT_FN(__cxa_pure_virtual) {
    unimplemented_import("__cxa_pure_virtual");
    std::fflush(stdout);
    std::fputs("!! pure virtual function called\n", stderr);
    std::fflush(stderr);
    std::exit(3);
}
