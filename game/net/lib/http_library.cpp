// The HTTP client library's process-wide life: start-up and shutdown, the per-frame tick that
// runs the registered timer callbacks at most once every 5 ms, the library query, the timer
// table and the library's own timer callback, which polls the transport and starts the UPnP
// client's scripts once the network is up.
#include <cstdlib>
#include <cstring>

#include "game/net/lib/lib_types.h"
#include "game/net/net_codes.h"
#include "game/net/upnp/upnp_types.h"
#include "guest_data.h"
#include "net_host.h"
#include "protos.h"
#include "runtime/settings.h"

namespace net {
u32 g_http_lib_state = 0;
TimerTable g_timer_table{};
}  // namespace net

namespace {

using namespace net;

// The library callback as a timer entry.
GUEST_TABLE(vt_http_library_callbacks, f_003a9f0c);

constexpr char kDefaultConfiguration[] = "timeout=30";
// Selects single-threaded mode when it occurs in the configuration text.
constexpr char kSingleThreadKeyword[] = "singlethread";
constexpr u32 MODE_SINGLE_THREADED = u32(-1);
constexpr u32 MODE_THREADED = 10;

HttpLibState& lib() { return ref<HttpLibState>(g_http_lib_state); }

u32 transport_control(u32 code, u32 value, u32 sp) {
    return lo32(f_003b556c(0, code, value, 0, StackArgs(sp, {0}).sp));
}
u32 network_status(u32 sp) { return lo32(f_003b62b8(0, TQ_PEER_ADDRESS, 0, 0, StackArgs(sp, {0}).sp)); }
u32 upnp_command(u32 client, u32 code, u32 value, u32 sp) {
    return lo32(f_003b2df0(client, code, value, 0, StackArgs(sp, {0}).sp));
}

// The opt-in UPnP mapping (CV_NET_UPNP=port): the library waits for the network and then maps
// the port through the UPnP client.
void opt_in_upnp(HttpLibState& s, u32 sp) {
    const char* v = setting_text("CV_NET_UPNP", nullptr);
    if (!v || !s.upnp) return;
    char* end = nullptr;
    const long port = std::strtol(v, &end, 10);
    if (*end || port < 0 || port > 65535) return;
    s.mapPort = u32(port);
    s.phase = NETWORK_PHASE_WAITING;
    transport_control(TC_NETWORK_UP, 0, sp);
}

}  // namespace

// Start-up (configuration text or null): 0; -1 already started; -2 no memory.
GUEST_FN(f_003aa1f0) {
    const AllocPair pair = current_alloc_pair(sp);
    const u32 config = r0 ? r0 : gaddr(kDefaultConfiguration);
    if (g_http_lib_state) return ret(u32(-1));
    const u32 state = alloc_zeroed(pair, sizeof(HttpLibState), sp);
    if (!state) return ret(u32(-2));
    HttpLibState& s = ref<HttpLibState>(state);
    s.alloc = pair;
    const bool single = lo32(imp_strstr(config, gaddr(kSingleThreadKeyword), 0, 0, sp)) != 0;
    f_003b5c30(single ? MODE_SINGLE_THREADED : MODE_THREADED, 0, 0, 0, sp);
    ref<HttpLibState>(state).upnp = lo32(f_003b2acc(0, 0, 0, 0, sp));
    f_003aa414(vt_http_library_callbacks[0], state, 0, 0, sp);
    g_http_lib_state = state;
    opt_in_upnp(ref<HttpLibState>(state), sp);
    return 0;
}

// Shutdown: 0; -1 not started.
GUEST_FN(f_003aa2f0) {
    if (!g_http_lib_state) return ret(u32(-1));
    const u32 state = g_http_lib_state;
    if (const u32 upnp = lib().upnp) {
        f_003b2a5c(upnp, 0, 0, 0, sp);
        ref<HttpLibState>(state).upnp = 0;
    }
    f_003aa494(vt_http_library_callbacks[0], state, 0, 0, sp);
    f_003aa4fc(0, 0, 0, 0, sp);
    if (ref<HttpLibState>(state).phase != NETWORK_PHASE_IDLE) {
        transport_control(TC_NETWORK_DOWN, 0, sp);
        ref<HttpLibState>(state).networkStatus = 0;
        ref<HttpLibState>(state).phase = NETWORK_PHASE_IDLE;
    }
    f_003b5d90(0, 0, 0, 0, sp);
    const AllocPair pair = ref<HttpLibState>(state).alloc;
    free_block(pair, state, sp);
    g_http_lib_state = 0;
    return 0;
}

// Tick: runs every registered callback with (argument, now) when 5 ms or more have passed.
GUEST_FN(f_003aa534) {
    if (lo32(f_003aa054(LIBQ_STARTED, 0, 0, 0, sp)) == 0) return 0;
    const u32 now = lo32(f_003b5030(0, 0, 0, 0, sp));
    TimerTable& t = g_timer_table;
    if (!t.firstTickDone) {
        t.lastRun = now - TICK_INTERVAL_MS;
        t.firstTickDone = 1;
    }
    if (s32(now - t.lastRun) < TICK_INTERVAL_MS) return 0;
    t.lastRun = now;
    for (u32 i = 0; i < TIMER_ENTRIES; i++) {
        const TimerEntry e = t.entries[i];
        if (e.callback) call_ind(e.callback, e.argument, now, 0, 0, sp);
    }
    return 0;
}

// Library query (code, ignored, buffer or null, buffer length).
GUEST_FN(f_003aa054) {
    const u32 buffer = r2, length = r3;
    if (buffer) std::memset(ptr<void>(buffer), 0, length);
    if (r0 == LIBQ_STARTED) return ret(g_http_lib_state ? 1 : 0);
    if (r0 == LIBQ_VERSION) return ret(LIBRARY_VERSION);
    if (!g_http_lib_state) return ret(u32(-1));
    HttpLibState& s = lib();
    switch (r0) {
        case LIBQ_CAPABILITY_A:
            return ret(1);
        case LIBQ_NETWORK_STATUS:
            return ret(s.networkStatus);
        case LIBQ_CAPABILITY_B:
            return ret(4);
        case LIBQ_NETWORK_READY:
            return ret(s.networkStatus == NETWORK_STATUS_UP ? 1 : 0);
        case LIBQ_CACHED_WORD:
            if (s.cachedWord == 0) s.cachedWord = -1;
            return ret(u32(s.cachedWord));
        case LIBQ_CAPABILITY_C:
            return ret(4);
        case LIBQ_MAPPING:
            if (s.upnp && (ref<UpnpClient>(s.upnp).flags & UPNP_FLAG_MAPPING_ADDED))
                return f_003b2798(s.upnp, UPNP_MAPPING_QUERY, buffer, length, sp);
            break;
        default:
            break;
    }
    return f_003b62b8(0, r0, 0, buffer, StackArgs(sp, {length}).sp);
}

// Add timer (callback, argument): 0; -1 already registered; -2 table full.
GUEST_FN(f_003aa414) {
    for (TimerEntry& e : g_timer_table.entries) {
        if (e.callback == r0 && e.argument == r1) return ret(u32(-1));
        if (!e.callback) {
            e = {r0, r1};
            return 0;
        }
    }
    return ret(u32(-2));
}

// Remove timer (callback, argument): 0 removed; -1 not found.
GUEST_FN(f_003aa494) {
    for (TimerEntry& e : g_timer_table.entries)
        if (e.callback == r0 && e.argument == r1) {
            e = {0, 0};
            return 0;
        }
    return ret(u32(-1));
}

// Clear timers.
GUEST_FN(f_003aa4fc) {
    for (TimerEntry& e : g_timer_table.entries) e = {0, 0};
    return 0;
}

// Library callback (state, clock value): polls the transport; starts the UPnP scripts once the
// network is up.
GUEST_FN(f_003a9f0c) {
    transport_control(TC_POLL, 0, sp);
    HttpLibState& s = ref<HttpLibState>(r0);
    if (s.phase == NETWORK_PHASE_WAITING) {
        s.networkStatus = network_status(sp);
        if (s.networkStatus == NETWORK_STATUS_UP) {
            if (const u32 upnp = s.upnp) {
                if (s.mapPort == 0) {
                    upnp_command(upnp, UC_RUN_SCRIPT, UPNP_SCRIPT_DISCOVER, sp);
                } else {
                    upnp_command(upnp, UC_SET_BOTH_PORTS, ref<HttpLibState>(r0).mapPort, sp);
                    upnp_command(upnp, UC_RUN_SCRIPT, UPNP_SCRIPT_MAP, sp);
                }
            }
            ref<HttpLibState>(r0).phase = NETWORK_PHASE_UP;
        }
    }
    HttpLibState& t = ref<HttpLibState>(r0);
    if (t.phase == NETWORK_PHASE_UP && (t.networkStatus >> 24) == NETWORK_UP_TOP_BYTE) return 0;
    t.networkStatus = network_status(sp);
    if (t.phase != NETWORK_PHASE_UP && (t.networkStatus >> 24) == NETWORK_UP_TOP_BYTE)
        t.phase = NETWORK_PHASE_UP;
    return 0;
}
