// The module manager: creates framework modules from the descriptors registered in the module
// registry, hands them out by descriptor or by type id with a use count kept by the module,
// releases and destroys them, shuts them all down at the end, and notifies its listeners.
#include "game/system/platform/module_manager.h"

#include "game/core/kernel_types.h"
#include "game/system/containers/ordered_map.h"
#include "game/system/containers/vectors.h"
#include "guest_data.h"
#include "protos.h"

// Primary table: 0 to 6 are the service registry that modules and the kernel use (the platform
// hands the manager out through its slot 8): 3 get by type id, 4 get by info, 5 release, 6 add a
// listener. Slot 2, the registry's "is a module of this type available" query: the manager has
// no operation that answers it without creating the module, so it answers 0 (the shared empty
// operation) and the modules that ask learn the display's size and orientation from its
// notifications instead. 7 to 14 are the platform's: 7 destroy (the teardown frees the object),
// 9 init, 10 shut everything down, 14 announce a module that is going (to the listeners' slot 3).
GUEST_TABLE(vt_ModuleManager, f_00281550, f_0028163c, f_0028a710, f_00280974, f_00281958, f_00280e10,
            f_0028145c, f_00281550, f_0028163c, f_00281b40, f_00280cdc, f_002812a0, f_002810c4, f_00280bd4,
            f_00280b68);
GUEST_TABLE(vt_ModuleManagerSecond, f_00281548, f_00281634);

namespace {

constexpr u32 ACTIVE_CAPACITY = 10;
// Offset of a registry node's ModuleInfo (the descriptor's info part).
constexpr u32 NODE_INFO = 36 + offsetof(ModuleRegistration, descriptor);
constexpr u32 NODE_DESCRIPTOR = 36;

// Release operations running (a destructor may release further modules).
s32 g_release_nesting;

ModuleManager& mgr(u32 m) { return ref<ModuleManager>(m); }

u32 size_of(const WordVector& v) { return (v.end - v.begin) / 4; }
u32 at(const WordVector& v, u32 i) { return ref<u32>(v.begin + 4 * i); }

void append(u32 vector, u32 value, u32 sp) {
    f_00280f9c(vector, ref<WordVector>(vector).end, gaddr(&value), 0, sp);
}

void remove_nulls(WordVector& v) {
    u32 out = v.begin;
    for (u32 in = v.begin; in != v.end; in += 4)
        if (ref<u32>(in)) {
            ref<u32>(out) = ref<u32>(in);
            out += 4;
        }
    v.end = out;
}

void free_storage(WordVector& v, u32 sp) {
    if (v.begin) vcall(v.alloc.allocator, ALLOC_SLOT_FREE, v.begin, v.cap - v.begin, 0, sp);
}

u32 registry_begin(u32 sp) { return lo32(f_00281dcc(0, 0, 0, 0, sp)); }
u32 registry_end(u32 sp) { return lo32(f_00281de0(0, 0, 0, 0, sp)); }

u32 interface_of(u32 module, u32 sp) { return lo32(vcall(module, MODULE_SLOT_INTERFACE, 0, 0, 0, sp)); }

// Walks the listeners by index (the list may change under the walk), then compacts.
void notify(u32 manager, u32 slot, u32 argument, u32 sp) {
    const u32 list = manager + offsetof(ModuleManager, listeners);
    for (u32 i = 0; i < size_of(mgr(manager).listeners.entries); i++) {
        const u32 l = at(mgr(manager).listeners.entries, i);
        if (l) vcall(l, slot, manager, argument, 0, sp);
    }
    f_00280ad0(list, 0, 0, 0, sp);
}

// The active list gets storage of exactly ten entries, keeping at most ten of its entries.
void set_active_capacity(ModuleManager& m, u32 sp) {
    WordVector& v = m.active;
    if (v.begin && (v.cap - v.begin) / 4 == ACTIVE_CAPACITY) return;
    u32 keep = size_of(v);
    if (keep > ACTIVE_CAPACITY) keep = ACTIVE_CAPACITY;
    const u32 fresh = lo32(f_00280a10(gaddr(&v.alloc), 4 * ACTIVE_CAPACITY, 0, 0, sp));
    for (u32 i = 0; i < keep; i++) ref<u32>(fresh + 4 * i) = at(v, i);
    free_storage(v, sp);
    v.begin = fresh;
    v.end = fresh + 4 * keep;
    v.cap = fresh + 4 * ACTIVE_CAPACITY;
}

}  // namespace

// Constructor (manager).
GUEST_FN(f_00280a34) {
    auto& m = mgr(r0);
    m.vtable = gaddr(vt_ModuleManager);
    m.vtable2 = gaddr(vt_ModuleManagerSecond);
    m.allocator = m.platform = m.platform_answer = 0;
    const u32 allocator = lo32(f_0027e560(0, 0, 0, 0, sp));
    m.listeners = {gaddr(vt_SysListenerList), {0, 0, 0, {allocator, 0}}, 0};
    m.active = {0, 0, 0, {allocator, 0}};
    m.autos = {0, 0, 0, {allocator, 0}};
    return ret(r0);
}

// Init (manager, allocator, platform): the allocator, the platform and its slot 2's answer; the
// lists move to the allocator; then the modules that ask for it are created.
GUEST_FN(f_00281b40) {
    auto& m = mgr(r0);
    m.allocator = r1;
    m.platform = r2;
    const u32 answer = lo32(vcall(r2, 2, r1, r2, 0, sp));
    auto& mm = mgr(r0);
    mm.platform_answer = answer;
    mm.listeners.entries.alloc = {r1, 0};
    mm.active.alloc = {r1, 0};
    set_active_capacity(mm, sp);
    mgr(r0).autos.alloc = {r1, 0};
    f_002810c4(r0, 0, 0, 0, sp);
    return ret(0);
}

// Create the auto-start modules (manager): in registry order, through the manager's acquire.
GUEST_FN(f_002810c4) {
    for (u32 n = registry_begin(sp); n != registry_end(sp); n = omap::next(n)) {
        if (ref<u32>(n + NODE_DESCRIPTOR + offsetof(ModuleRegistration, word)) != 1) continue;
        const u32 iface = lo32(vcall(r0, MANAGER_SLOT_ACQUIRE, n + NODE_INFO, 0, 0, sp));
        append(r0 + offsetof(ModuleManager, autos), iface, sp);
    }
    return ret(0);
}

// Acquire (manager, module info, creation argument): the module's interface, or 0.
GUEST_FN(f_00281958) {
    if (!r1) return ret(0);
    u32 n = registry_begin(sp);
    while (n != registry_end(sp) && n + NODE_INFO != r1) n = omap::next(n);
    if (n == registry_end(sp)) return ret(0);

    const u32 identity = lo32(vcall(r1, INFO_SLOT_IDENTITY, 0, 0, 0, sp));
    for (u32 i = 0; i < size_of(mgr(r0).active); i++) {
        const u32 module = at(mgr(r0).active, i);
        if (!module) continue;
        if (lo32(vcall(interface_of(module, sp), 0, 0, 0, 0, sp)) != identity) continue;
        vcall(module, MODULE_SLOT_ADD_USE, 0, 0, 0, sp);
        return ret(interface_of(module, sp));
    }

    const u32 name = lo32(vcall(r1, INFO_SLOT_NAME, 0, 0, 0, sp));
    const u32 desc = lo32(f_00282544(name, 0, 0, 0, sp));
    if (!desc) return ret(0);
    const auto& d = ref<ModuleRegistration>(desc);
    const auto& m = mgr(r0);
    u32 module;
    if (d.factory2) {
        const u32 argument = lo32(vcall(r1, INFO_SLOT_ARGUMENT, 0, 0, 0, sp));
        module = lo32(call_ind(d.factory2, m.allocator, m.platform, argument, 0, sp));
    } else {
        module = lo32(call_ind(d.factory, m.allocator, m.platform, 0, 0, sp));
    }
    if (!module) return ret(0);
    vcall(module, MODULE_SLOT_ADD_USE, 0, 0, 0, sp);
    append(r0 + offsetof(ModuleManager, active), module, sp);
    vcall(module, MODULE_SLOT_INIT, mgr(r0).platform, r1, mgr(r0).allocator, sp);
    return ret(interface_of(module, sp));
}

// Acquire by type id (manager, type id, variant): the first registry entry of that type and variant.
GUEST_FN(f_00280974) {
    for (u32 n = registry_begin(sp); n != registry_end(sp); n = omap::next(n)) {
        const auto& info = ref<ModuleDescriptor>(n + NODE_INFO);
        if (info.type_id == r1 && info.word == r2)
            return ret(lo32(vcall(r0, MANAGER_SLOT_ACQUIRE, n + NODE_INFO, r2, 0, sp)));
    }
    return ret(0);
}

// Release (manager, a module's interface): the last use shuts the module down and destroys it.
GUEST_FN(f_00280e10) {
    g_release_nesting++;
    if (r1) {
        for (u32 i = 0; i < size_of(mgr(r0).active); i++) {
            const u32 module = at(mgr(r0).active, i);
            if (!module || interface_of(module, sp) != r1) continue;
            if (s32(lo32(vcall(module, MODULE_SLOT_DROP_USE, 0, 0, 0, sp))) > 0) continue;
            vcall(module, MODULE_SLOT_SHUTDOWN, 0, 0, 0, sp);
            if (at(mgr(r0).active, i)) {
                vcall(module, MODULE_SLOT_DESTROY, 0, 0, 0, sp);
                vcall(mgr(r0).allocator, ALLOC_SLOT_FREE, module, 0, 0, sp);
            }
            ref<u32>(mgr(r0).active.begin + 4 * i) = 0;
            break;
        }
    }
    if (--g_release_nesting == 0) remove_nulls(mgr(r0).active);
    return ret(0);
}

// Shut down all (manager): from the back, every module is announced through slot 14, then
// released through slot 5.
GUEST_FN(f_00280cdc) {
    for (u32 i = size_of(mgr(r0).active); i-- > 0;) {
        if (i >= size_of(mgr(r0).active)) continue;
        const u32 module = at(mgr(r0).active, i);
        if (module) vcall(r0, MANAGER_SLOT_GOING, interface_of(module, sp), 0, 0, sp);
    }
    bool saw_null = false;
    for (u32 i = size_of(mgr(r0).active); i-- > 0;) {
        if (i >= size_of(mgr(r0).active)) continue;
        const u32 module = at(mgr(r0).active, i);
        if (!module) {
            saw_null = true;
            continue;
        }
        vcall(r0, MANAGER_SLOT_RELEASE, interface_of(module, sp), 0, 0, sp);
    }
    if (saw_null) remove_nulls(mgr(r0).active);
    return ret(0);
}

// Notify the listeners (manager, argument) through their slot 3, or their slot 2.
GUEST_FN(f_00280b68) {
    notify(r0, 3, r1, sp);
    return ret(0);
}
GUEST_FN(f_00280bd4) {
    notify(r0, 2, r1, sp);
    return ret(0);
}

// Add a listener (manager, listener) unless it is null or listed.
GUEST_FN(f_0028145c) {
    if (!r1) return ret(r0);
    const auto& l = mgr(r0).listeners.entries;
    for (u32 a = l.begin; a != l.end; a += 4)
        if (ref<u32>(a) == r1) return ret(r0);
    f_00281334(r0 + offsetof(ModuleManager, listeners) + offsetof(SysListenerList, entries), l.end,
               gaddr(&r1), 0, sp);
    return ret(r0);
}

// The registry's module infos (any, vector): the vector is emptied and refilled in key order.
GUEST_FN(f_002812a0) {
    auto& v = ref<WordVector>(r1);
    v.end = v.begin;
    for (u32 n = registry_begin(sp); n != registry_end(sp); n = omap::next(n)) append(r1, n + NODE_INFO, sp);
    return ret(0);
}

// Destructor body (manager), and its forms through the second base and with delete.
GUEST_FN(f_00281550) {
    auto& m = mgr(r0);
    m.vtable = gaddr(vt_ModuleManager);
    m.vtable2 = gaddr(vt_ModuleManagerSecond);
    free_storage(m.autos, sp);
    free_storage(m.active, sp);
    f_00280c40(r0 + offsetof(ModuleManager, listeners), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00281548) { return f_00281550(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_0028163c) {
    f_00281550(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00281634) { return f_0028163c(r0 - 4, 0, 0, 0, sp); }
