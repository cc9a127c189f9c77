// The kernel's start-up gate (starts the rendering layer and the application once the Java side
// reports the content ready and the display size is settled), its lifecycle relays to the
// application's event handler, and update calls: shared objects that run a callable on every
// framework update while registered.
#include "game/core/kernel_types.h"
#include "game/system/jni/jni_calls.h"
#include "guest_data.h"
#include "protos.h"

namespace {

// The Java side's content check: a static boolean method.
constexpr char kContentClass[] = "com/qxmobile/Query";
constexpr char kContentMethod[] = "isContentReady";
constexpr char kContentSig[] = "()Z";

// The application's event handler, fetched anew for every use.
u32 event_handler(u32 sp) {
    const u32 app = lo32(f_00207e2c(0, 0, 0, 0, sp));
    return lo32(vcall(app, 2, 0, 0, 0, sp));
}

// A relay that waits for start-up: handler operation `slot` with the caller's arguments.
u64 relay_after_startup(u32 slot, u32 r0, u32 r1, u32 r2, u32 sp) {
    if (!g_kernel.startup_complete) return ret(r0, r1);
    return vcall(event_handler(sp), slot, r1, r2, 0, sp);
}

u32 lifecycle_to_module(u32 iface) { return iface - offsetof(KernelModule, lifecycle_iface); }

UpdateCall& call_at(u32 a) { return ref<UpdateCall>(a); }

}  // namespace

// Update call: 0 destructor, 1 deleting destructor, 2 register, 3 unregister, 4 call and wait;
// its update-listener interface (word 1) runs the callable.
GUEST_TABLE(vt_UpdateCall, f_00373ae0, f_00373b64, f_00373a98, f_00373a68, f_00373a04);
GUEST_TABLE(vt_UpdateCallListener, f_00373ad8, f_00373b5c, f_003739cc);
// The control block of an update call's shared handle: destroy, delete, dispose of the object.
GUEST_TABLE(vt_UpdateCallControl, f_00372948, f_00372934, f_0037294c);

// ---- start-up gate ----

// Start-up gate (kernel module, value): asks the Java side on every update until the content is
// ready and the display size settled, then starts rendering and the application once.
GUEST_FN(f_00371c58) {
    const u32 env = lo32(f_0027e930(0, 0, 0, 0, sp));
    const u32 cls = jni::call32(env, jni::FindClass, gaddr(kContentClass), 0, 0, sp);
    const u32 method =
        jni::call32(env, jni::GetStaticMethodID, cls, gaddr(kContentMethod), gaddr(kContentSig), sp);
    u32 no_args[1] = {0};
    const u32 ready = jni::call32(env, jni::CallStaticBooleanMethodV, cls, method, gaddr(no_args), sp) & 0xFF;
    if (!ready || !g_kernel.size_settled) return ret(0);
    f_00357fd8(0, 0, 0, 0, sp);
    vcall(event_handler(sp), 2, 0, 0, 0, sp);
    vcall(event_handler(sp), 5, 0, 0, 0, sp);
    vcall(r0, 18, r0 + offsetof(KernelModule, update_iface), 0, 0, sp);
    g_kernel.startup_complete = 1;
    return ret(0);
}
GUEST_FN(f_00371c50) { return f_00371c58(r0 - offsetof(KernelModule, update_iface), r1, r2, r3, sp); }

// ---- lifecycle relays ----

// Relay with refresh (kernel module, a, b, c): handler operation 3, then the rendering layer's
// static-object refresh.
GUEST_FN(f_00371534) {
    vcall(event_handler(sp), 3, r1, r2, r3, sp);
    return f_00358088(0, 0, 0, 0, sp);
}
GUEST_FN(f_0037152c) { return f_00371534(lifecycle_to_module(r0), r1, r2, r3, sp); }

GUEST_FN(f_00371690) { return relay_after_startup(9, r0, r1, r2, sp); }
GUEST_FN(f_003716d4) { return relay_after_startup(8, r0, r1, r2, sp); }
GUEST_FN(f_00371718) { return relay_after_startup(6, r0, r1, r2, sp); }
GUEST_FN(f_0037175c) { return relay_after_startup(5, r0, r1, r2, sp); }
GUEST_FN(f_00371688) { return f_00371690(lifecycle_to_module(r0), r1, r2, r3, sp); }
GUEST_FN(f_003716cc) { return f_003716d4(lifecycle_to_module(r0), r1, r2, r3, sp); }
GUEST_FN(f_00371710) { return f_00371718(lifecycle_to_module(r0), r1, r2, r3, sp); }
GUEST_FN(f_00371754) { return f_0037175c(lifecycle_to_module(r0), r1, r2, r3, sp); }

// ---- update calls ----

// Create (handle to fill, callable): allocated from the default allocator, constructed, wrapped.
GUEST_FN(f_0037297c) {
    const u32 allocator = lo32(f_0036fd50(0, 0, 0, 0, sp));
    u32 obj = lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, sizeof(UpdateCall), 0, 0, StackArgs(sp, {4, 0}).sp));
    if (obj) f_00373b14(obj, r1, 0, 0, sp);
    make_shared_handle(r0, obj, gaddr(vt_UpdateCallControl), sp);
    return ret(r0);
}

// Construct (object, callable).
GUEST_FN(f_00373b14) {
    auto& c = call_at(r0);
    c.vtable = gaddr(vt_UpdateCall);
    c.iface = gaddr(vt_UpdateCallListener);
    c.callable = r1;
    c.lock = 0;
    f_00373bf0(gaddr(&c.lock), 0, 0, 0, sp);
    c.registered = 0;
    c.done = 1;
    return ret(r0);
}

// Run (object, value): the callable's operation 2 with (value, 0); done is 0 meanwhile.
GUEST_FN(f_003739d4) {
    auto& c = call_at(r0);
    __atomic_store_n(&c.done, u8(0), __ATOMIC_SEQ_CST);
    vcall(c.callable, 2, r1, 0, 0, sp);
    __atomic_store_n(&call_at(r0).done, u8(1), __ATOMIC_SEQ_CST);
    return ret(r0);
}
GUEST_FN(f_003739cc) { return f_003739d4(r0 - 4, r1, r2, r3, sp); }

// Register (object): once, under the lock.
GUEST_FN(f_00373a98) {
    auto& c = call_at(r0);
    f_00373be0(gaddr(&c.lock), 0, 0, 0, sp);
    if (!c.registered) {
        f_00371358(gaddr(&c.iface), 0, 0, 0, sp);
        c.registered = 1;
    }
    f_00373bd0(gaddr(&c.lock), 0, 0, 0, sp);
    return ret(r0);
}

// Unregister (object), under the lock.
GUEST_FN(f_00373a68) {
    auto& c = call_at(r0);
    f_00373be0(gaddr(&c.lock), 0, 0, 0, sp);
    f_00371b9c(gaddr(&c.iface), 0, 0, 0, sp);
    c.registered = 0;
    f_00373bd0(gaddr(&c.lock), 0, 0, 0, sp);
    return ret(r0);
}

// Call and wait (object, a, b): its operation 3, then waits until a run in progress has ended.
// The wait yields between checks, and after a while sleeps 1 ms per check, instead of spinning.
GUEST_FN(f_00373a04) {
    u64 result = vcall(r0, 3, r1, r2, 0, sp);
    if (call_at(r0).done == 1) return result;
    for (u32 checks = 0;; checks++) {
        auto& c = call_at(r0);
        f_00373be0(gaddr(&c.lock), 0, 0, 0, sp);
        const u8 done = __atomic_load_n(&c.done, __ATOMIC_SEQ_CST);
        result = f_00373bd0(gaddr(&c.lock), 0, 0, 0, sp);
        if (done == 1) return result;
        if (checks < 64)
            imp_sched_yield(0, 0, 0, 0, sp);
        else
            imp_usleep(1000, 0, 0, 0, sp);
    }
}

// Destructor (object): resets the vtables, destroys the lock.
GUEST_FN(f_00373ae0) {
    auto& c = call_at(r0);
    c.vtable = gaddr(vt_UpdateCall);
    c.iface = gaddr(vt_UpdateCallListener);
    f_00373cb4(gaddr(&c.lock), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00373ad8) { return f_00373ae0(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00373b64) {
    f_00373ae0(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00373b5c) { return f_00373b64(r0 - 4, 0, 0, 0, sp); }
