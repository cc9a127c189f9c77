// The kernel module (module type 1000000): the one place through which game code reaches the
// framework modules by type id. Each service is fetched once from the framework's service
// registry and cached in the kernel's state block; listeners registered with the cached services
// are recorded so that teardown can undo them.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/core/limits_record.h"
#include "game/system/text/string_types.h"
#include "guest_data.h"
#include "protos.h"

KernelState g_kernel;
u32 g_kernel_orientation;

namespace {

constexpr u32 KERNEL_TYPE_ID = 1000000;
// The registration's auto-create word: the module manager creates the module at its start.
constexpr u32 KERNEL_AUTO_CREATE = 1;
constexpr char kKernelModuleName[] = "Kernel";

// Registry operations.
constexpr u32 REGISTRY_GET = 3;
constexpr u32 REGISTRY_RELEASE = 5;

// Display module operations.
constexpr u32 DISPLAY_ADD_LISTENER = 8;
constexpr u32 DISPLAY_REMOVE_LISTENER = 9;
constexpr u32 DISPLAY_VALUE_A = 21;
constexpr u32 DISPLAY_VALUE_B = 22;
constexpr u32 DISPLAY_ORIENTATION = 27;
constexpr u32 DISPLAY_SET_ORIENTATION = 28;

// Framework module operations used on the kernel module.
constexpr u32 MODULE_ADD_LIFECYCLE = 13;
constexpr u32 MODULE_REMOVE_LIFECYCLE = 14;
constexpr u32 MODULE_ADD_UPDATE = 17;
constexpr u32 MODULE_REMOVE_UPDATE = 18;

KernelModule* kernel_module() { return g_kernel.module ? ptr<KernelModule>(g_kernel.module) : nullptr; }
u32 registry() { return kernel_module()->base.registry; }

u32 aligned_alloc4(u32 allocator, u32 size, u32 sp) {
    return lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, size, 0, 0, StackArgs(sp, {4, 0}).sp));
}

// ---- kernel listener lists (global new and delete) ----

bool list_has(const WordArray& l, u32 v) {
    for (u32 a = l.begin; a != l.end; a += 4)
        if (ref<u32>(a) == v) return true;
    return false;
}

// Appends unless present; answers whether it was appended.
bool list_add(WordArray& l, u32 v, u32 sp) {
    if (list_has(l, v)) return false;
    u32 value = v;
    f_00371d40(gaddr(&l), l.end, gaddr(&value), 0, sp);
    return true;
}

// Removes the listener; answers whether it was in the list.
bool list_remove(WordArray& l, u32 v, u32 sp) {
    for (u32 a = l.begin; a != l.end; a += 4) {
        if (ref<u32>(a) != v) continue;
        f_003707c4(a + 4, l.end, a, 0, sp);
        l.end -= 4;
        return true;
    }
    return false;
}

// Calls `slot` of the service with every listener of the list (the end re-read at every step),
// then empties the list.
void unregister_all(WordArray& l, u32 service, u32 slot, u32 sp) {
    for (u32 a = l.begin; a < l.end; a += 4) vcall(service, slot, ref<u32>(a), 0, 0, sp);
    l.end = l.begin;
}

void release_service(u32 registry_addr, u32& word, u32 sp) {
    if (!word) return;
    vcall(registry_addr, REGISTRY_RELEASE, word, 0, 0, sp);
    word = 0;
}

// Cached getter: the registration entry of the module's shell part, then the registry.
u32 cached(u32& word, u32 type_id, fn_t registration, u32 sp) {
    if (!kernel_module()) return 0;
    if (word) return word;
    // After the framework module's teardown the registry word is clear: nothing to ask.
    if (!registry()) return 0;
    registration(0, 0, 0, 0, sp);
    word = lo32(vcall(registry(), REGISTRY_GET, type_id, 0, 0, sp));
    return word;
}

u32 display_iface() { return g_kernel.module ? g_kernel.module + offsetof(KernelModule, display_iface) : 0; }

// Dimension getter: `first` read before the display is asked, the other word when the display is
// turned (orientation 2 or 8).
u32 dimension(u32 KernelState::*first, u32 KernelState::*other, u32 sp) {
    const u32 value = g_kernel.*first;
    if (!g_kernel.module) return value;
    const u32 display = lo32(f_00370d04(0, 0, 0, 0, sp));
    if (display && (g_kernel_orientation == 2 || g_kernel_orientation == 8)) return g_kernel.*other;
    return value;
}

}  // namespace

// The kernel module's tables: the module itself, its public interface (word 1), and its
// lifecycle-, display- and update-listener interfaces (words 11 to 13).
GUEST_TABLE(vt_KernelModule, f_00370720, f_0037157c, f_00370e68, f_003700c4, f_0036fe38, f_0036ff04,
            f_0036fef0, f_0036fed0, f_0036fed8, f_0036fee0, f_0036fee8, f_0036fe48, f_0036fe6c, f_003bde88,
            f_003bde78, f_0036fe90, f_0036feb4, f_003bde60, f_003bde48, f_003bde38, f_003bde28, f_0036fe2c,
            f_0036fe34);
GUEST_TABLE(vt_KernelModuleIface, f_0036fe40, f_0036fe64, f_0036fe88, f_0036feac, f_00370700, f_0037155c,
            f_003bde80, f_003bde70, f_003bde58, f_003bde40, f_003bde30, f_003bde20);
GUEST_TABLE(vt_KernelLifecycleIface, f_00370708, f_00371564, f_0028a710, f_0037152c, f_00371754, f_00371710,
            f_003716cc, f_00371688);
// The display's listener interface: the kernel follows size changes; orientation changes (entry 3)
// are no concern of it.
GUEST_TABLE(vt_KernelDisplayIface, f_00370710, f_0037156c, f_0036fd9c, f_0028a710);
GUEST_TABLE(vt_KernelUpdateIface, f_00370718, f_00371574, f_00371c50);

// ---- list support ----

// Range move (first, last, destination): memmove of the words; the end of the destination.
GUEST_FN(f_003707c4) {
    if (r1 != r0) std::memmove(ptr<void>(r2), ptr<void>(r0), r1 - r0);  // an empty range may be null
    return ret(r2 + (r1 - r0));
}
GUEST_FN(f_00370960) { return f_003707c4(r0, r1, r2, r3, sp); }
GUEST_FN(f_00370988) { return f_003707c4(r0, r1, r2, r3, sp); }
GUEST_FN(f_003709b0) { return f_003707c4(r0, r1, r2, r3, sp); }

// Allocation (byte count): global new.
GUEST_FN(f_00371328) { return f_0027e8e8(r0, 0, 0, 0, sp); }

// Insert with growth (list, position, address of the word): a full list grows to one element
// when empty, else to twice its count.
GUEST_FN(f_00371d40) {
    auto& l = ref<WordArray>(r0);
    const u32 value = ref<u32>(r2);
    const u32 index = (r1 - l.begin) / 4;
    const u32 count = (l.end - l.begin) / 4;
    if (l.end == l.cap) {
        const u32 capacity = count ? 2 * count : 1;
        u32 fresh = lo32(f_00371328(4 * capacity, 0, 0, 0, sp));
        f_00370960(l.begin, l.begin + 4 * index, fresh, 0, sp);
        ref<u32>(fresh + 4 * index) = value;
        f_00370988(l.begin + 4 * index, l.end, fresh + 4 * (index + 1), 0, sp);
        if (l.begin) f_0027e644(l.begin, 0, 0, 0, sp);
        l.begin = fresh;
        l.end = fresh + 4 * (count + 1);
        l.cap = fresh + 4 * capacity;
        return ret(fresh + 4 * index);
    }
    f_003709b0(l.begin + 4 * index, l.end, l.begin + 4 * (index + 1), 0, sp);
    ref<u32>(l.begin + 4 * index) = value;
    l.end += 4;
    return ret(l.begin + 4 * index);
}
GUEST_FN(f_00371fd4) { return f_00371d40(r0, r1, r2, r3, sp); }

// ---- getters ----

GUEST_FN(f_00370b4c) { return ret(cached(g_kernel.module600, 600, f_003c1bf4, sp)); }

// Type 100: also switches its activity on (operation 15 with 1 and the caller's argument).
GUEST_FN(f_00370bb4) {
    u32 m = cached(g_kernel.module100, 100, f_003bd094, sp);
    if (m) vcall(m, 15, 1, r1, 0, sp);
    return ret(m);
}

GUEST_FN(f_00370c34) { return ret(cached(g_kernel.module1000, 1000, f_003c33b4, sp)); }
GUEST_FN(f_00370c9c) { return ret(cached(g_kernel.module300, 300, f_003bf1f8, sp)); }
GUEST_FN(f_00370fac) { return ret(cached(g_kernel.module1700, 1700, f_003c5a34, sp)); }

// Display module (400): on the first successful fetch it registers the display listener, reads
// the orientation and both dimensions, and decides once whether the dimensions must wait for a
// display notification (system versions 3.0 and 3.1).
GUEST_FN(f_00370d04) {
    if (!kernel_module()) return ret(0);
    if (g_kernel.display) return ret(g_kernel.display);
    if (!registry()) return ret(0);
    f_003c1470(0, 0, 0, 0, sp);
    const u32 display = lo32(vcall(registry(), REGISTRY_GET, 400, 0, 0, sp));
    g_kernel.display = display;
    if (!display) return ret(0);
    vcall(display, DISPLAY_ADD_LISTENER, display_iface(), 0, 0, sp);
    g_kernel_orientation = lo32(vcall(display, DISPLAY_ORIENTATION, 0, 0, 0, sp));
    g_kernel.display_a = lo32(vcall(display, DISPLAY_VALUE_A, 0, 0, 0, sp));
    g_kernel.display_b = lo32(vcall(display, DISPLAY_VALUE_B, 0, 0, 0, sp));
    g_kernel.module300 = lo32(f_00370c9c(0, 0, 0, 0, sp));
    WordArray version{};
    u32 text = g_kernel.module300 ? lo32(vcall(g_kernel.module300, 12, 0, 0, 0, sp)) : 0;
    f_001a76d0(gaddr(&version), text ? text : gaddr(g_empty_bytes), 0, 0, sp);
    const char* v = ptr<char>(version.begin);
    const bool waits = v[0] == '3' && v[1] != 0 && (v[2] == '0' || v[2] == '1');
    g_kernel.size_settled = waits ? 0 : 1;
    if (version.begin && version.cap - version.begin > 1) f_0027e644(version.begin, 0, 0, 0, sp);
    return ret(g_kernel.display);
}

// Text engine, created on first use from the kernel allocator.
GUEST_FN(f_00371018) {
    if (g_kernel.text_engine || !g_kernel.allocator) return ret(g_kernel.text_engine);
    u32 storage = aligned_alloc4(g_kernel.allocator, TEXT_ENGINE_SIZE, sp);
    g_kernel.text_engine = storage ? lo32(f_0038c5e0(storage, 0, 0, 0, sp)) : 0;
    return ret(g_kernel.text_engine);
}

// Display value B, or A when the display is turned.
GUEST_FN(f_00370f0c) { return ret(dimension(&KernelState::display_b, &KernelState::display_a, sp)); }
// Display value A, or B when the display is turned.
GUEST_FN(f_00370f5c) { return ret(dimension(&KernelState::display_a, &KernelState::display_b, sp)); }

// ---- other operations ----

// Set orientation (value, argument): the display's set operation, the value kept as the
// orientation word.
GUEST_FN(f_00370ec4) {
    if (!kernel_module()) return ret(r0);
    const u32 display = lo32(f_00370d04(0, 0, 0, 0, sp));
    if (!display) return ret(r0);
    const u64 result = vcall(display, DISPLAY_SET_ORIENTATION, r0, r1, 0, sp);
    g_kernel_orientation = r0;
    return result;
}

// Context call (value in r2): operation 13 of the framework context with (0, value).
GUEST_FN(f_003707a4) {
    if (KernelModule* m = kernel_module()) vcall(m->base.context, 13, 0, r2, 0, sp);
    return ret(r0);
}

// Add / remove an update listener of the kernel module.
GUEST_FN(f_00371358) {
    KernelModule* m = kernel_module();
    if (m && list_add(g_kernel.update_listeners, r0, sp))
        vcall(g_kernel.module, MODULE_ADD_UPDATE, r0, m->base.param, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00371b9c) {
    if (kernel_module() && list_remove(g_kernel.update_listeners, r0, sp))
        vcall(g_kernel.module, MODULE_REMOVE_UPDATE, r0, 0, 0, sp);
    return ret(r0);
}

// Add / remove a listener of the type-100 module.
GUEST_FN(f_00371798) {
    g_kernel.module100 = lo32(f_00370bb4(0, 0, 0, 0, sp));
    u32 m = g_kernel.module100;
    if (m && list_add(g_kernel.module100_list.list, r0, sp)) vcall(m, 8, r0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00371ae8) {
    u32 m = g_kernel.module100;
    if (kernel_module() && m && list_remove(g_kernel.module100_list.list, r0, sp)) vcall(m, 9, r0, 0, 0, sp);
    return ret(r0);
}

namespace {
// The list of a kind-1000 service (its own or the second cached one), or null.
WordArray* list_1000(u32 service) {
    if (!service || !g_kernel.module) return nullptr;
    if (service == g_kernel.module1000) return &g_kernel.module1000_list.list;
    if (service == g_kernel.service52) return &g_kernel.service52_list.list;
    return nullptr;
}
WordArray* list_600(u32 service) {
    if (!service || !g_kernel.module) return nullptr;
    if (service == g_kernel.module600) return &g_kernel.module600_lists[2].list;
    if (service == g_kernel.service29) return &g_kernel.service29_lists[2].list;
    return nullptr;
}
}  // namespace

// Add / remove a listener of a kind-1000 service (listener, service).
GUEST_FN(f_00371e50) {
    if (WordArray* l = list_1000(r1))
        if (list_add(*l, r0, sp)) vcall(r1, 8, r0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003709d8) {
    if (WordArray* l = list_1000(r1))
        if (list_remove(*l, r0, sp)) vcall(r1, 9, r0, 0, 0, sp);
    return ret(r0);
}

// Add / remove a listener of a kind-600 service (listener, service).
GUEST_FN(f_003720e4) {
    if (WordArray* l = list_600(r1))
        if (list_add(*l, r0, sp)) vcall(r1, 10, r0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003707ec) {
    if (WordArray* l = list_600(r1))
        if (list_remove(*l, r0, sp)) vcall(r1, 11, r0, 0, 0, sp);
    return ret(r0);
}

// ---- the module ----

// Kernel factory (allocator): the module, or null when the allocation fails.
GUEST_FN(f_00371608) {
    u32 module = aligned_alloc4(r0, sizeof(KernelModule), sp);
    if (!module) return ret(0);
    f_003bde90(module, 0, 0, 0, sp);
    auto& m = ref<KernelModule>(module);
    m.base.vtable = gaddr(vt_KernelModule);
    m.base.vtable2 = gaddr(vt_KernelModuleIface);
    m.lifecycle_iface = gaddr(vt_KernelLifecycleIface);
    m.display_iface = gaddr(vt_KernelDisplayIface);
    m.update_iface = gaddr(vt_KernelUpdateIface);
    g_kernel.module = module;
    return ret(module);
}

// Kernel initialisation (module, context, parameter, allocator).
GUEST_FN(f_00370e68) {
    auto& m = ref<KernelModule>(r0);
    g_kernel.context = r1;
    g_kernel.allocator = r3;
    f_003be024(r0, r1, r2, r3, sp);
    vcall(r0, MODULE_ADD_LIFECYCLE, gaddr(&m.lifecycle_iface), r2, 0, sp);
    const u32 display = lo32(f_00370d04(0, 0, 0, 0, sp));
    if (display) vcall(display, DISPLAY_ADD_LISTENER, gaddr(&m.display_iface), r2, 0, sp);
    vcall(r0, MODULE_ADD_UPDATE, gaddr(&m.update_iface), r2, 0, sp);
    return ret(r0);
}

// Kernel teardown (module, a, b): every recorded listener unregistered, every cached service
// released, the text engine destroyed, then the framework module's own teardown.
GUEST_FN(f_003700c4) {
    auto& m = ref<KernelModule>(r0);
    const u32 reg = m.base.registry;
    KernelState& k = g_kernel;
    vcall(r0, MODULE_REMOVE_LIFECYCLE, gaddr(&m.lifecycle_iface), r2, 0, sp);
    for (u32 a = k.update_listeners.begin; a < k.update_listeners.end; a += 4)
        vcall(k.module, MODULE_REMOVE_UPDATE, ref<u32>(a), 0, 0, sp);
    k.update_listeners.end = k.update_listeners.begin;

    if (k.service11) {
        unregister_all(k.service11_list.list, k.service11, 9, sp);
        release_service(reg, k.service11, sp);
    }
    for (u32* service : {&k.module600, &k.service29}) {
        if (!*service) continue;
        KernelListSlot* lists = service == &k.module600 ? k.module600_lists : k.service29_lists;
        unregister_all(lists[0].list, *service, 14, sp);
        unregister_all(lists[1].list, *service, 9, sp);
        unregister_all(lists[2].list, *service, 11, sp);
        release_service(reg, *service, sp);
    }
    if (k.module100) {
        unregister_all(k.module100_list.list, k.module100, 9, sp);
        vcall(k.module100, 15, 0, 0, 0, sp);
        release_service(reg, k.module100, sp);
    }
    if (k.module1000) {
        unregister_all(k.module1000_list.list, k.module1000, 9, sp);
        release_service(reg, k.module1000, sp);
    }
    if (k.service52) {
        unregister_all(k.service52_list.list, k.service52, 9, sp);
        release_service(reg, k.service52, sp);
    }
    release_service(reg, k.module1700, sp);
    if (k.text_engine) {
        f_0038c1c8(k.text_engine, 0, 0, 0, sp);
        if (k.text_engine) {
            vcall(k.text_engine, 0, 0, 0, 0, sp);
            vcall(k.allocator, ALLOC_SLOT_FREE, k.text_engine, 0, 0, sp);
        }
        k.text_engine = 0;
    }
    if (k.display) {
        vcall(k.display, DISPLAY_REMOVE_LISTENER, display_iface(), 0, 0, sp);
        release_service(reg, k.display, sp);
    }
    release_service(reg, k.module300, sp);
    return f_003bdf04(r0, r1, r2, r3, sp);
}

// Display-change handler (listener, event word, value 1, value 2): the first notification with
// value 1 above value 2 settles the dimensions when they were waiting.
GUEST_FN(f_0036fda4) {
    if (r2 > r3 && g_kernel.size_settled == 0) {
        g_kernel.size_settled = 1;
        const u32 display = g_kernel.display;
        if (display) {
            g_kernel_orientation = lo32(vcall(display, DISPLAY_ORIENTATION, 1, 0, 0, sp));
            g_kernel.display_a = lo32(vcall(display, DISPLAY_VALUE_A, 0, 0, 0, sp));
            g_kernel.display_b = lo32(vcall(display, DISPLAY_VALUE_B, 0, 0, 0, sp));
        }
    }
    return ret(r0);
}
GUEST_FN(f_0036fd9c) { return f_0036fda4(r0 - offsetof(KernelModule, display_iface), r1, r2, r3, sp); }

// Destructor (module) and the interface entries.
GUEST_FN(f_00370720) {
    auto& m = ref<KernelModule>(r0);
    m.base.vtable = gaddr(vt_KernelModule);
    m.base.vtable2 = gaddr(vt_KernelModuleIface);
    m.lifecycle_iface = gaddr(vt_KernelLifecycleIface);
    m.display_iface = gaddr(vt_KernelDisplayIface);
    m.update_iface = gaddr(vt_KernelUpdateIface);
    g_kernel.context = g_kernel.allocator = g_kernel.module = 0;
    f_003bdd24(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00370700) { return f_00370720(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00370708) { return f_00370720(r0 - offsetof(KernelModule, lifecycle_iface), 0, 0, 0, sp); }
GUEST_FN(f_00370710) { return f_00370720(r0 - offsetof(KernelModule, display_iface), 0, 0, 0, sp); }
GUEST_FN(f_00370718) { return f_00370720(r0 - offsetof(KernelModule, update_iface), 0, 0, 0, sp); }

// Deleting destructor (module) and the interface entries.
GUEST_FN(f_0037157c) {
    f_00370720(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0037155c) { return f_0037157c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00371564) { return f_0037157c(r0 - offsetof(KernelModule, lifecycle_iface), 0, 0, 0, sp); }
GUEST_FN(f_0037156c) { return f_0037157c(r0 - offsetof(KernelModule, display_iface), 0, 0, 0, sp); }
GUEST_FN(f_00371574) { return f_0037157c(r0 - offsetof(KernelModule, update_iface), 0, 0, 0, sp); }

// Register the kernel module type: a factory-form registration record inserted under the
// kernel module's name (nothing when already registered). The record asks the module manager to
// create the module when it starts, which the platform start-up does right after this
// registration: that is what first asks for the kernel, and its initialisation then fetches the
// display module and registers the start-up gate.
GUEST_FN(f_0037000c) {
    ModuleRegistration record;
    f_00282000(gaddr(&record), guest_word_value(GuestWord(f_00371608)), KERNEL_TYPE_ID,
               gaddr(kKernelModuleName), StackArgs(sp, {0, KERNEL_AUTO_CREATE}).sp);
    f_00282614(gaddr(kKernelModuleName), gaddr(&record), KERNEL_TYPE_ID, 0, sp);
    f_00288408(gaddr(&record), 0, 0, 0, sp);
    return ret(0);
}
GUEST_FN(f_0036fd38) { return f_0037000c(0, 0, 0, 0, sp); }

// Reference counting (module): word 7, atomically.
GUEST_FN(f_0036fef0) {
    auto& m = ref<KernelModule>(r0);
    return ret(lo32(imp___atomic_dec(gaddr(&m.base.refcount), 0, 0, 0, sp)) - 1);
}
GUEST_FN(f_0036ff04) {
    auto& m = ref<KernelModule>(r0);
    return ret(lo32(imp___atomic_inc(gaddr(&m.base.refcount), 0, 0, 0, sp)) + 1);
}

// Interface casts.
GUEST_FN(f_0036fe2c) { return ret(r0 - offsetof(KernelModule, display_iface)); }
GUEST_FN(f_0036fe38) { return ret(r0 + 4); }
GUEST_FN(f_0036fe34) { return ret(r0); }

// Small queries.
GUEST_FN(f_0036fed0) { return ret(ref<FrameworkModule>(r0).allocator); }
GUEST_FN(f_0036fed8) { return ret(ref<FrameworkModule>(r0).param); }
GUEST_FN(f_0036fee0) { return ret(1); }
GUEST_FN(f_0036fee8) { return ret(1); }

// Parameter forwarders (module, two arguments): operation 0 to 3 of the initialisation parameter;
// the second-vtable entries come from the public interface (word 1).
GUEST_FN(f_0036fe48) { return vcall(ref<FrameworkModule>(r0).param, 0, r1, r2, 0, sp); }
GUEST_FN(f_0036fe6c) { return vcall(ref<FrameworkModule>(r0).param, 1, r1, r2, 0, sp); }
GUEST_FN(f_0036fe90) { return vcall(ref<FrameworkModule>(r0).param, 2, r1, r2, 0, sp); }
GUEST_FN(f_0036feb4) { return vcall(ref<FrameworkModule>(r0).param, 3, r1, r2, 0, sp); }
GUEST_FN(f_0036fe40) { return f_0036fe48(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_0036fe64) { return f_0036fe6c(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_0036fe88) { return f_0036fe90(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_0036feac) { return f_0036feb4(r0 - 4, r1, r2, r3, sp); }

// ---- static initialisers ----

namespace {

void empty_inline16(InlineWString16& s) {
    s.begin = s.end = s.storage_ptr = gaddr(s.storage);
    s.cap = s.begin + sizeof s.storage;
    s.word = 0;
    s.storage[0] = 0;
}

void empty_path(PathString& p) {
    p.begin = p.end = gaddr(g_wstring_empty);
    p.cap = p.begin + 2;
    p.word = 0;
}

// Each unit's own copy of the time-limit constants.
u32 g_time_limits_372[5][6];
}  // namespace

// Kernel static initialiser: the state block's initial values; an exit-time destructor for each
// list and path (the array destructor frees only owned storage).
GUEST_FN(f_00371098) {
    KernelState& k = g_kernel;
    std::memset(&k, 0, sizeof k);
    write_default_limits(k.time_limits);
    for (InlineWString16& s : k.texts) empty_inline16(s);
    for (PathString& p : k.paths) empty_path(p);
    const u32 destroy = guest_word_value(GuestWord(f_003714fc));
    WordArray* lists[] = {&k.update_listeners,        &k.service11_list.list,     &k.module600_lists[0].list,
                          &k.module600_lists[1].list, &k.module600_lists[2].list, &k.service29_lists[0].list,
                          &k.service29_lists[1].list, &k.service29_lists[2].list, &k.module100_list.list,
                          &k.module1000_list.list,    &k.service52_list.list};
    for (WordArray* l : lists) imp___aeabi_atexit(gaddr(l), destroy, 0, 0, sp);
    for (PathString& p : k.paths) imp___aeabi_atexit(gaddr(&p), destroy, 0, 0, sp);
    g_kernel_orientation = 0;
    return ret(0);
}
GUEST_INIT(f_00371098);

// Static initialisers of five further units of the kernel: their time-limit copies.
GUEST_FN(f_0037274c) {
    write_default_limits(g_time_limits_372[0]);
    return ret(0);
}
GUEST_FN(f_00373ba0) {
    write_default_limits(g_time_limits_372[1]);
    return ret(0);
}
GUEST_FN(f_00373e7c) {
    write_default_limits(g_time_limits_372[2]);
    return ret(0);
}
GUEST_FN(f_00372a84) {
    write_default_limits(g_time_limits_372[3]);
    return ret(0);
}
GUEST_FN(f_00373d00) {
    write_default_limits(g_time_limits_372[4]);
    return ret(0);
}
GUEST_INIT(f_0037274c);
GUEST_INIT(f_00372a84);
GUEST_INIT(f_00373d00);
GUEST_INIT(f_00373ba0);
GUEST_INIT(f_00373e7c);
