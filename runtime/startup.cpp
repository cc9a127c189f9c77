// The game thread's start-up: loads the library, runs its initialisers and JNI_OnLoad.
#include <cstdio>

#include "host.h"
#include "jvm/jni.h"

int run(Args* args) {
    load_library(args->so);

    uint32_t called = 0;
    for (uint32_t i = 0; i < n_init; i++, called++) call_ind(init_fns[i], 0, 0, 0, 0, g_sp0);
    std::printf("%u/%u initializers completed\n", called, n_init);

    uint64_t r = call_ind(onload_addr, gaddr(g_vm_obj), 0, 0, 0, g_sp0);
    std::printf("JNI_OnLoad returned %#x\n", lo32(r));
    return 0;
}
