// The application lifecycle hub (application events of the bus turned into lifecycle
// transitions, announced to the hub's listeners and on the bus) and the platform start-up.
#include <cstdio>
#include <map>
#include <string>

#include "game/core/kernel_types.h"
#include "game/shell/types.h"
#include "game/system/config/property_store.h"
#include "game/system/containers/ordered_map.h"
#include "guest_data.h"
#include "guest_paths.h"
#include "protos.h"

namespace {

LifecycleHub& hub_at(u32 a) { return ref<LifecycleHub>(a); }

// Handler slots of the hub's own vtable, by application event.
constexpr u32 HUB_SLOT_CREATED = 11;

// Calls listener slot `slot` (a virtual member pointer) on every listener, after announcing the
// notification on the bus.
void notify(u32 hub, u32 id, u32 slot, u32 sp) { f_00287b9c(hub, id, 4 * slot, 1, sp); }

s32& state(u32 hub) { return hub_at(hub).state; }

// Member pointer call in the ARM EABI layout {function, adjustment}.
void call_member(u32 object, u32 function, u32 adjustment, u32 sp) {
    const u32 self = object + (adjustment >> 1);
    if (adjustment & 1) {
        call_ind(ref<u32>(ref<u32>(self) + function), self, 0, 0, 0, sp);
    } else if (function) {
        call_ind(function, self, 0, 0, 0, sp);
    }
}

std::string text_of(const AllocByteString& s) {
    return s.begin && s.end > s.begin ? std::string(ptr<char>(s.begin), s.end - s.begin) : std::string();
}

// The platform's properties, key to value.
std::map<std::string, std::string> properties_of(u32 store) {
    std::map<std::string, std::string> out;
    const u32 map = store + offsetof(PropertyStore, map);
    for (u32 n = omap::begin(map); n != omap::anchor(map); n = omap::next(n))
        out[text_of(ref<PropertyNode>(n).key)] = text_of(ref<PropertyNode>(n).value);
    return out;
}

// One line for a key/value file read into the platform's properties: the file and what it
// changed, so that a device set there is never a silent one.
void report_properties_read(const char* file, const std::map<std::string, std::string>& before,
                            const std::map<std::string, std::string>& after) {
    std::string changed;
    for (const auto& [key, value] : after) {
        const auto was = before.find(key);
        if (was != before.end() && was->second == value) continue;
        changed += (changed.empty() ? "" : ", ") + key + "=" + value +
                   (was == before.end() ? std::string() : " (was " + was->second + ")");
    }
    std::fprintf(stderr, "[PLATFORM] properties read from %s: %s\n", host_path_of(file).c_str(),
                 changed.empty() ? "nothing changed" : changed.c_str());
}

}  // namespace

// The hub: 0 its state, 1 destructor, 2 deleting destructor, 3 attach, 4 detach, 6 to 11
// lifecycle handlers.
GUEST_TABLE(vt_LifecycleHub, f_002876c8, f_002881c4, f_00288244, f_002876d0, f_0028781c, f_0028a710,
            f_00288354, f_00287f38, f_00287edc, f_002882c4, f_00287d48, f_00287df8);
// The listener interface subscribed on the bus: 2 handles an event; add and release do nothing.
GUEST_TABLE(vt_LifecycleHubListener, f_002881bc, f_0028823c, f_00287964, f_0028a710, f_0028a710);

// Attach (hub, platform, allocator): subscribes the application events, sends the created event.
GUEST_FN(f_002876d0) {
    auto& h = hub_at(r0);
    h.allocator = r2;
    h.platform = r1;
    h.bus = lo32(vcall(r1, 9, 0, 0, 0, sp));
    h.listeners.allocator = r2;
    h.listeners.tag = 0;
    const u32 iface = gaddr(&h.iface);
    for (u32 i = 0; i < 6; i++)
        vcall(h.bus, BUS_SLOT_SUBSCRIBE, iface, (i << 17) + 6, 0, StackArgs(sp, {0}).sp);
    vcall(h.bus, BUS_SLOT_SEND, LIFECYCLE_APP_CREATED, 0, 0, sp);
    return ret(r0);
}

// Detach (hub): unsubscribes the six application events.
GUEST_FN(f_0028781c) {
    auto& h = hub_at(r0);
    for (u32 i = 0; i < 6; i++)
        vcall(h.bus, BUS_SLOT_UNSUBSCRIBE, gaddr(&h.iface), (i << 17) + 6, u32(BUS_ANY_PRIORITY), sp);
    return ret(r0);
}

// Handle event (hub, event id): a lifecycle handler by state and id; 1.
GUEST_FN(f_0028796c) {
    const s32 s = state(r0);
    if (s == 0) {
        if (r1 == LIFECYCLE_APP_CREATED) vcall(r0, HUB_SLOT_CREATED, r1, 0, 0, sp);
        return ret(1);
    }
    if (s == 1 || s == 2) return ret(1);
    u32 slot = 0;
    switch (r1) {
        case 6:
            slot = 6;
            break;
        case 0x20006:
            slot = 7;
            break;
        case 0x40006:
            slot = 8;
            break;
        case 0x60006:
            slot = 9;
            break;
        case 0x80006:
            slot = 10;
            break;
    }
    if (slot) vcall(r0, slot, r1, 0, 0, sp);
    return ret(1);
}

// The listener interface's handler (interface, event id, event).
GUEST_FN(f_00287964) { return f_0028796c(r0 - 4, r1, r2, r3, sp); }

// Construct (hub).
GUEST_FN(f_00287a94) {
    auto& h = hub_at(r0);
    h.vtable = gaddr(vt_LifecycleHub);
    h.iface = gaddr(vt_LifecycleHubListener);
    h.allocator = h.platform = h.bus = 0;
    h.listeners = {gaddr(vt_ListenerListHub), 0, 0, 0, lo32(f_0027e560(0, 0, 0, 0, sp)), 0, 0};
    h.state = 0;
    return ret(r0);
}

// Notify (hub, event id, member pointer {function, adjustment}): bus send, then the member on
// every listener (walked by index; the list may change under the walk), then compaction.
GUEST_FN(f_00287b9c) {
    auto& h = hub_at(r0);
    vcall(h.bus, BUS_SLOT_SEND, r1, 0, 0, sp);
    for (u32 i = 0;; i++) {
        const ListenerList& l = hub_at(r0).listeners;
        if (i >= (l.end - l.begin) / 4) break;
        u32 listener = ref<u32>(l.begin + 4 * i);
        if (listener) call_member(listener, r2, r3, sp);
    }
    f_00287b04(gaddr(&hub_at(r0).listeners), 0, 0, 0, sp);
    return ret(r0);
}

// Pause: unless paused (4): state 4, paused.
GUEST_FN(f_00287cf4) {
    if (state(r0) != 4) {
        state(r0) = 4;
        notify(r0, LIFECYCLE_EVENT_PAUSED, 5, sp);
    }
    return ret(r0);
}

// Resume: unless resumed (5): state 5, resumed.
GUEST_FN(f_00287d48) {
    if (state(r0) != 5) {
        state(r0) = 5;
        notify(r0, LIFECYCLE_EVENT_RESUMED, 4, sp);
    }
    return ret(r0);
}

// Create: created (6), then started and resumed.
GUEST_FN(f_00287df8) {
    if (state(r0) != 6) {
        state(r0) = 6;
        notify(r0, LIFECYCLE_EVENT_CREATED, 2, sp);
        if (state(r0) == 4) {
            state(r0) = 5;
            notify(r0, LIFECYCLE_EVENT_RESUMED, 4, sp);
            return ret(r0);
        }
    }
    state(r0) = 4;
    notify(r0, LIFECYCLE_EVENT_STARTED, 3, sp);
    if (state(r0) != 5) {
        state(r0) = 5;
        notify(r0, LIFECYCLE_EVENT_RESUMED, 4, sp);
    }
    return ret(r0);
}

// Pause unless stopped or paused.
GUEST_FN(f_00287edc) {
    if (state(r0) != 3 && state(r0) != 4) {
        state(r0) = 4;
        notify(r0, LIFECYCLE_EVENT_PAUSED, 5, sp);
    }
    return ret(r0);
}

// Start: unless started or resumed: state 4, started.
GUEST_FN(f_00287f38) {
    if (state(r0) != 4 && state(r0) != 5) {
        state(r0) = 4;
        notify(r0, LIFECYCLE_EVENT_STARTED, 3, sp);
    }
    return ret(r0);
}

// Stop: from resumed through paused, then stopped (3).
GUEST_FN(f_002882c4) {
    if (state(r0) == 5) {
        state(r0) = 4;
        notify(r0, LIFECYCLE_EVENT_PAUSED, 5, sp);
    }
    if (state(r0) == 4) {
        state(r0) = 3;
        notify(r0, LIFECYCLE_EVENT_STOPPED, 6, sp);
    }
    return ret(r0);
}

// End: through paused and stopped to ending (2), then ended (1). A listener that starts the
// ending itself (state 2) ends the transition at once.
GUEST_FN(f_00288354) {
    if (state(r0) == 2) return ret(r0);
    if (state(r0) == 5) {
        f_00287cf4(r0, 0, 0, 0, sp);
        if (state(r0) == 2) {
            state(r0) = 1;
            return ret(r0);
        }
    }
    if (state(r0) == 4) {
        state(r0) = 3;
        notify(r0, LIFECYCLE_EVENT_STOPPED, 6, sp);
        if (state(r0) == 2) {
            state(r0) = 1;
            return ret(r0);
        }
    }
    state(r0) = 2;
    notify(r0, LIFECYCLE_EVENT_ENDING, 7, sp);
    state(r0) = 1;
    return ret(r0);
}

// Destroy (hub): the listener list; the deleting form frees the hub. The thunks come from the
// listener interface.
GUEST_FN(f_002881c4) {
    auto& h = hub_at(r0);
    h.vtable = gaddr(vt_LifecycleHub);
    h.iface = gaddr(vt_LifecycleHubListener);
    f_00287d9c(gaddr(&h.listeners), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_002881bc) { return f_002881c4(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00288244) {
    f_002881c4(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0028823c) { return f_00288244(r0 - 4, 0, 0, 0, sp); }

// Load key/value file (platform, 8-bit file name): 1 when the file could be read.
GUEST_FN(f_002803e4) {
    auto& p = ref<PlatformObject>(r0);
    WordArray name{};
    f_001a76d0(gaddr(&name), r1, 0, 0, sp);
    StreamSource source;
    f_0028b3a4(gaddr(&source), name.begin, 1, p.allocator, sp);
    const bool ready = lo32(f_0028a5f4(gaddr(&source), 0, 0, 0, sp)) != 0;
    if (ready) {
        u8 loader[160];
        f_00284df8(gaddr(loader), p.allocator, 0, 0, sp);
        const u32 store = r0 + offsetof(PlatformObject, property_vtable);
        const std::map<std::string, std::string> before = properties_of(store);
        u32 model = lo32(f_00283cb4(store, gaddr(kPropertyModelKey), 0, 0, sp));
        u32 device = lo32(f_00283cb4(store, gaddr(kPropertyDeviceKey), 0, 0, sp));
        f_00286918(gaddr(loader), source.stream, store, model, StackArgs(sp, {device}).sp);
        f_0028a644(gaddr(&source), 0, store, 0, sp);
        f_00284f00(gaddr(loader), 0, 0, 0, sp);
        report_properties_read(ptr<char>(r1), before, properties_of(store));
    }
    f_0028a4f8(gaddr(&source), 0, 0, 0, sp);
    if (name.begin && name.cap - name.begin > 1) f_0027e644(name.begin, 0, 0, 0, sp);
    return ret(ready ? 1 : 0);
}

// Platform start-up (platform): clock base, containers, configuration, the lifecycle hub, the Java
// callback object and the kernel module type, and last the module manager.
GUEST_FN(f_00280520) {
    auto& p = ref<PlatformObject>(r0);
    f_0028ca24(gaddr(&p.clock), 2, 0, 0, sp);
    if (p.clock.start == 0) {
        struct {
            s32 sec;
            s32 usec;
        } tv{};
        imp_gettimeofday(gaddr(&tv), 0, 0, 0, sp);
        p.clock.start = s64(tv.sec) * 1000000 + tv.usec;
    }

    f_00281d54(p.allocator, 0, 0, 0, sp);
    f_002833f4(r0 + offsetof(PlatformObject, property_vtable), p.allocator, 0, 0, sp);
    f_0027fd7c(r0, 0, 0, 0, sp);
    vcall(r0, 21, 0, 0, 0, sp);

    if (!lo32(f_002803e4(r0, gaddr(kConfigFileFirst), 0, 0, sp)))
        f_002803e4(r0, gaddr(kConfigFileSecond), 0, 0, sp);

    const u32 allocator = p.allocator;
    u32 hub =
        lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, sizeof(LifecycleHub), 0, 0, StackArgs(sp, {4, 0}).sp));
    f_00287a94(hub, 0, 0, 0, sp);
    p.hub = hub;
    vcall(hub, 3, r0, allocator, 0, sp);

    u32 callback = lo32(f_002849e0(allocator, 0, 0, 0, sp));
    p.callback = callback;
    vcall(callback, 3, r0, allocator, 0, sp);
    f_0036fd38(0, 0, 0, 0, sp);

    u32 manager = lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, 88, 0, 0, StackArgs(sp, {4, 0}).sp));
    f_00280a34(manager, 0, 0, 0, sp);
    p.registry = manager;
    vcall(manager, 9, allocator, r0, 0, sp);
    return ret(r0);
}
