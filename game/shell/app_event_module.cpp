// The application event module: the framework module the kernel module derives from. It lets
// objects register for the lifecycle hub's notifications and for the raw application events 10
// and 14, each through a notifier that re-sends the event as a framework event (0x10a, 0x10e)
// and calls its own listeners.
#include "game/core/kernel_types.h"
#include "game/core/limits_record.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 EVENT_APP_10 = 10, EVENT_RECREATE = 14;
constexpr u32 NOTIFIER_SIZE = 44;
constexpr s32 STATE_STOPPED = 3;
constexpr char kNotifierName10[] = "app event notifier 10";
constexpr char kNotifierName14[] = "app event notifier 14";

// The module: the framework module's eight words, then its own three.
struct AppEventModule {
    u32 vtable;
    u32 iface;
    u32 allocator;
    u32 descriptor;
    u32 context;
    u32 registry;
    u32 bus;
    s32 refcount;
    u32 lifecycle;
    u32 notifier10;
    u32 notifier14;
};
static_assert(sizeof(AppEventModule) == sizeof(FrameworkModule));

struct AppEventNotifier {
    u32 vtable;
    u32 allocator;
    u32 context;
    u32 sender;
    ListenerList listeners;
};
static_assert(sizeof(AppEventNotifier) == NOTIFIER_SIZE);

s32 g_limits[3][6];

AppEventModule& module_at(u32 a) { return ref<AppEventModule>(a); }
AppEventNotifier& notifier_at(u32 a) { return ref<AppEventNotifier>(a); }
u32 list_of(u32 notifier) { return gaddr(&notifier_at(notifier).listeners); }
u32 bus_of(u32 context, u32 sp) { return lo32(vcall(context, 9, 0, 0, 0, sp)); }

// Creates, constructs and initialises one notifier through the module's allocator.
u32 make_notifier(u32 module, fn_t construct, const char* name, u32 sp) {
    auto& m = module_at(module);
    u32 n =
        lo32(vcall(m.allocator, ALLOC_SLOT_ALIGNED, NOTIFIER_SIZE, gaddr(name), 1, StackArgs(sp, {4, 0}).sp));
    if (!n) return 0;
    construct(n, 0, 0, 0, sp);
    vcall(n, 3, module + 4, m.context, m.allocator, sp);
    return n;
}

void drop_notifier(u32 module, u32& notifier, u32 a, u32 b, u32 sp) {
    if (!notifier) return;
    const u32 n = notifier;
    vcall(n, 4, a, b, 0, sp);
    vcall(n, 0, 0, 0, 0, sp);
    vcall(module_at(module).allocator, ALLOC_SLOT_FREE, n, 0, 0, sp);
    notifier = 0;
}

u64 notifier_init(u32 r0, u32 sender, u32 context, u32 allocator, u32 id, u32 sp) {
    auto& n = notifier_at(r0);
    n.sender = sender;
    n.context = context;
    n.allocator = allocator;
    n.listeners.allocator = allocator;
    vcall(bus_of(context, sp), BUS_SLOT_SUBSCRIBE, r0, id, 0, StackArgs(sp, {0}).sp);
    return ret(r0);
}

u64 notifier_deinit(u32 r0, u32 id, u32 sp) {
    auto& n = notifier_at(r0);
    if (n.context) vcall(bus_of(n.context, sp), BUS_SLOT_UNSUBSCRIBE, r0, id, u32(BUS_ANY_PRIORITY), sp);
    n.sender = n.allocator = n.context = 0;
    return ret(r0);
}

// Re-sends the event as a framework event, then tells the listeners (entry 2 with the sender).
void announce(u32 r0, u32 framework_id, u32 sp) {
    auto& n = notifier_at(r0);
    vcall(bus_of(n.context, sp), BUS_SLOT_SEND, framework_id, 0, 0, sp);
    listener_list_notify(list_of(r0), 2, notifier_at(r0).sender, 0, sp);
    listener_list_compact(list_of(r0));
}

u64 add_to(u32 notifier, u32 listener, u32 sp) {
    if (notifier) listener_list_add(list_of(notifier), listener, sp);
    return ret(notifier);
}
u64 remove_from(u32 notifier, u32 listener) {
    if (notifier && listener) listener_list_remove(list_of(notifier), listener);
    return ret(notifier);
}

}  // namespace

// Module tables: the module itself and its public interface (word 1).
GUEST_TABLE(vt_AppEventModule, f_003bdd24, f_003bdfd8, f_003be024, f_003bdf04, f_003c0024, f_003c0120,
            f_003c010c, f_003c00bc, f_003c00c4, f_003c00cc, f_003c00d4, f_003c0034, f_003c0058, f_003bde88,
            f_003bde78, f_003c007c, f_003c00a0, f_003bde60, f_003bde48, f_003bde38, f_003bde28);
GUEST_TABLE(vt_AppEventModuleIface, f_003c002c, f_003c0050, f_003c0074, f_003c0098, f_003bdfec, f_003bdfd0,
            f_003bde80, f_003bde70, f_003bde58, f_003bde40, f_003bde30, f_003bde20);
// Notifiers: 0 destructor, 1 deleting destructor, 2 event handler, 3 init, 4 deinit.
GUEST_TABLE(vt_AppEventNotifier10, f_003be724, f_003be69c, f_003be380, f_003be154, f_003be1ac);
GUEST_TABLE(vt_AppEventNotifier14, f_003bed9c, f_003bed14, f_003be9d0, f_003be7a4, f_003be7fc);
GUEST_TABLE(vt_AppEventList10, f_003be418, f_003be638);
GUEST_TABLE(vt_AppEventList14, f_003bea90, f_003becb0);

// ---- module ----

// Constructor (module): the framework module base, the module's tables, its fields null.
GUEST_FN(f_003bde90) {
    auto& m = module_at(r0);
    m.vtable = gaddr(vt_AppEventModule);
    m.iface = gaddr(vt_AppEventModuleIface);
    m.allocator = m.descriptor = m.context = m.registry = m.bus = 0;
    imp___atomic_swap(0, gaddr(&m.refcount), 0, 0, sp);
    m.lifecycle = m.notifier10 = m.notifier14 = 0;
    return ret(r0);
}

// Init (module, context, module descriptor, allocator).
GUEST_FN(f_003be024) {
    f_003bffc4(r0, r1, r2, r3, sp);
    auto& m = module_at(r0);
    m.notifier14 = make_notifier(r0, f_003be8d4, kNotifierName14, sp);
    module_at(r0).notifier10 = make_notifier(r0, f_003be284, kNotifierName10, sp);
    module_at(r0).lifecycle = lo32(vcall(r1, 7, 0, 0, 0, sp));
    return ret(r0);
}

// Deinit (module, a, b).
GUEST_FN(f_003bdf04) {
    drop_notifier(r0, module_at(r0).notifier14, r1, r2, sp);
    drop_notifier(r0, module_at(r0).notifier10, r1, r2, sp);
    auto& m = module_at(r0);
    m.bus = 0;
    m.lifecycle = m.notifier10 = m.notifier14 = 0;
    m.allocator = m.descriptor = m.context = m.registry = 0;
    return ret(r0);
}

// Destructor (module): nothing to do.
GUEST_FN(f_003bdd24) { return ret(r0); }

// Frees the object; the second form resets the tables first.
GUEST_FN(f_003bdfd8) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003bdfd0) { return f_003bdfd8(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_003bdff4) {
    module_at(r0).vtable = gaddr(vt_AppEventModule);
    module_at(r0).iface = gaddr(vt_AppEventModuleIface);
    return f_003bdfd8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_003bdfec) { return f_003bdff4(r0 - 4, 0, 0, 0, sp); }

// Lifecycle listeners: the hub's listener list (nothing before init or after deinit).
GUEST_FN(f_003bde88) {
    const u32 hub = module_at(r0).lifecycle;
    return hub ? f_002880d0(hub, r1, 0, 0, sp) : ret(0);
}
GUEST_FN(f_003bde80) { return f_003bde88(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003bde78) {
    const u32 hub = module_at(r0).lifecycle;
    return hub ? f_00287908(hub, r1, 0, 0, sp) : ret(0);
}
GUEST_FN(f_003bde70) { return f_003bde78(r0 - 4, r1, r2, r3, sp); }

// Event-10 and event-14 listeners, when the notifier exists.
GUEST_FN(f_003bde60) { return add_to(module_at(r0).notifier10, r1, sp); }
GUEST_FN(f_003bde58) { return f_003bde60(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003bde48) { return remove_from(module_at(r0).notifier10, r1); }
GUEST_FN(f_003bde40) { return f_003bde48(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003bde38) { return add_to(module_at(r0).notifier14, r1, sp); }
GUEST_FN(f_003bde30) { return f_003bde38(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003bde28) { return remove_from(module_at(r0).notifier14, r1); }
GUEST_FN(f_003bde20) { return f_003bde28(r0 - 4, r1, r2, r3, sp); }

// ---- the framework module base ----

// Base init (module, context, module descriptor, allocator): the event bus.
GUEST_FN(f_003bffc4) {
    auto& m = module_at(r0);
    m.allocator = r3;
    m.descriptor = r2;
    m.context = r1;
    m.registry = lo32(vcall(r1, 8, r2, 0, 0, sp));
    m.bus = lo32(vcall(r1, 9, 0, 0, 0, sp));
    return ret(m.bus);
}

// Base deinit (module).
GUEST_FN(f_003c0008) {
    auto& m = module_at(r0);
    m.bus = 0;
    m.allocator = m.descriptor = m.context = m.registry = 0;
    return ret(r0);
}

// Reference count: release answers the new value, add answers the previous one.
GUEST_FN(f_003c010c) { return ret(lo32(imp___atomic_dec(gaddr(&module_at(r0).refcount), 0, 0, 0, sp)) - 1); }
GUEST_FN(f_003c0120) { return ret(lo32(imp___atomic_inc(gaddr(&module_at(r0).refcount), 0, 0, 0, sp))); }

// Forwarders to entries 0 to 3 of the module descriptor, and their interface thunks.
GUEST_FN(f_003c0034) { return vcall(module_at(r0).descriptor, 0, r1, r2, 0, sp); }
GUEST_FN(f_003c0058) { return vcall(module_at(r0).descriptor, 1, r1, r2, 0, sp); }
GUEST_FN(f_003c007c) { return vcall(module_at(r0).descriptor, 2, r1, r2, 0, sp); }
GUEST_FN(f_003c00a0) { return vcall(module_at(r0).descriptor, 3, r1, r2, 0, sp); }
GUEST_FN(f_003c002c) { return f_003c0034(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c0050) { return f_003c0058(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c0074) { return f_003c007c(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c0098) { return f_003c00a0(r0 - 4, r1, r2, r3, sp); }

// Small queries and casts.
GUEST_FN(f_003c00bc) { return ret(module_at(r0).allocator); }
GUEST_FN(f_003c00c4) { return ret(module_at(r0).descriptor); }
GUEST_FN(f_003c00cc) { return ret(1); }
GUEST_FN(f_003c00d4) { return ret(1); }
GUEST_FN(f_003c0024) { return ret(r0 + 4); }

// ---- notifiers ----

// Constructors (notifier): fields null, an empty list with the default allocator.
GUEST_FN(f_003be284) {
    auto& n = notifier_at(r0);
    n.vtable = gaddr(vt_AppEventNotifier10);
    n.allocator = n.context = n.sender = 0;
    n.listeners = {gaddr(vt_AppEventList10), 0, 0, 0, lo32(f_0027e560(0, 0, 0, 0, sp)), 0, 0};
    return ret(r0);
}
GUEST_FN(f_003be8d4) {
    auto& n = notifier_at(r0);
    n.vtable = gaddr(vt_AppEventNotifier14);
    n.allocator = n.context = n.sender = 0;
    n.listeners = {gaddr(vt_AppEventList14), 0, 0, 0, lo32(f_0027e560(0, 0, 0, 0, sp)), 0, 0};
    return ret(r0);
}

// Init (notifier, sender, context, allocator) and deinit.
GUEST_FN(f_003be154) { return notifier_init(r0, r1, r2, r3, EVENT_APP_10, sp); }
GUEST_FN(f_003be7a4) { return notifier_init(r0, r1, r2, r3, EVENT_RECREATE, sp); }
GUEST_FN(f_003be1ac) { return notifier_deinit(r0, EVENT_APP_10, sp); }
GUEST_FN(f_003be7fc) { return notifier_deinit(r0, EVENT_RECREATE, sp); }

// Event handlers (notifier, event id, event): 1.
GUEST_FN(f_003be380) {
    announce(r0, 0x10a, sp);
    return ret(1);
}
GUEST_FN(f_003be9d0) {
    const u32 lifecycle = lo32(vcall(notifier_at(r0).context, 7, 0, 0, 0, sp));
    if (s32(lo32(vcall(lifecycle, 0, 0, 0, 0, sp))) != STATE_STOPPED) announce(r0, 0x10e, sp);
    return ret(1);
}

// Add (insertion with growth) and deferred removal.
GUEST_FN(f_003be5b0) { return add_to(r0, r1, sp); }
GUEST_FN(f_003bec28) { return add_to(r0, r1, sp); }
GUEST_FN(f_003be474) {
    listener_list_add(r0, ref<u32>(r2), sp);
    return ret(r0);
}
GUEST_FN(f_003beaec) { return f_003be474(r0, r1, r2, r3, sp); }
GUEST_FN(f_003be1f8) { return remove_from(r0, r1); }
GUEST_FN(f_003be848) { return remove_from(r0, r1); }

// Compaction and list destructors (list).
GUEST_FN(f_003be2e8) {
    listener_list_compact(r0);
    return ret(r0);
}
GUEST_FN(f_003be938) { return f_003be2e8(r0, r1, r2, r3, sp); }
GUEST_FN(f_003be418) {
    listener_list_destroy(r0, sp);
    return ret(r0);
}
GUEST_FN(f_003bea90) { return f_003be418(r0, r1, r2, r3, sp); }
GUEST_FN(f_003be638) {
    f_003be418(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003becb0) { return f_003be638(r0, r1, r2, r3, sp); }

// Notifier destructors (notifier): the list destroyed; the deleting forms free the notifier.
GUEST_FN(f_003be724) {
    listener_list_destroy(list_of(r0), sp);
    return ret(r0);
}
GUEST_FN(f_003bed9c) { return f_003be724(r0, r1, r2, r3, sp); }
GUEST_FN(f_003be69c) {
    f_003be724(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003bed14) { return f_003be69c(r0, r1, r2, r3, sp); }

// Static initialisers of the three sources.
GUEST_FN(f_003be254) {
    write_default_limits(g_limits[0]);
    return ret(0);
}
GUEST_FN(f_003be8a4) {
    write_default_limits(g_limits[1]);
    return ret(0);
}
GUEST_FN(f_003bee1c) {
    write_default_limits(g_limits[2]);
    return ret(0);
}
GUEST_INIT(f_003be254);
GUEST_INIT(f_003be8a4);
GUEST_INIT(f_003bee1c);
