// Imports the host does not provide but must not report success for: the server side of sockets
// (accept, listen, getsockopt), process creation, thread-attribute queries and the pure-virtual
// trap. Each is still
// logged once as unimplemented and traced; every other import without an implementation answers
// 0 through the generated entry.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "guest_errno.h"
#include "host.h"

namespace {
uint64_t fail(const char* name, int32_t err) {
    unimplemented_import(name);
    g_errno = err;
    return ret(uint32_t(-1));
}
}  // namespace

IMPORT_FN(accept) { return fail("accept", EBADF); }
IMPORT_FN(getsockopt) { return fail("getsockopt", EBADF); }
IMPORT_FN(listen) { return fail("listen", EBADF); }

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
