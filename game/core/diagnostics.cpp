// Diagnostic reports, the process-wide registry of diagnostic listeners, and the default
// listener, the trace log, which prints a report's text to the game's standard output and/or
// hands it to the trace callback; all hanging off one block of process-wide state.
#include "game/core/log_types.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

// Report: 3 type, 4 mode mask, 5 severity, 6 label, 7 location, 8 set reported, 9 set result.
GUEST_TABLE(vt_DiagnosticReport, f_00295620, f_00295b08, f_00295624, f_002955f0, f_002955f8, f_00295600,
            f_00295608, f_00295610, f_00295618, f_00295a98);
// Registry: counting, destructors, query, 5 create report, 6 register, 7 report, 8 unregister,
// 9 set owner. What the report operation does with a report is not this unit's business.
GUEST_TABLE(vt_DiagnosticsRegistry, f_00295df4, f_00295d08, f_00296d04, f_00297e24, f_00296bd4, f_00298720,
            f_0029a5b8, f_00295a34, f_0029a3ec, f_00295b30);
GUEST_TABLE(vt_DiagnosticsRegistry2, f_00296cfc, f_00297e1c);
// Trace log: counting, 2 set owner (nothing to do), 3 destructor, 4 query, 5 write, 6 printf,
// 8 deleting destructor.
GUEST_TABLE(vt_TraceLog, f_00295e08, f_00295d58, f_00295628, f_00295cd4, f_00296ddc, f_00295eb8, f_00296020,
            f_00295a34, f_00298014);
GUEST_TABLE(vt_TraceLog2, f_00295ccc, f_0029800c);
// Base of the framework's listeners: destructor, deleting destructor, set owner.
GUEST_TABLE(vt_DiagnosticsListener, f_002984f0, f_0029993c, f_00295628);
// The default trace callback, and the exit-time releases of the two holders.
GUEST_TABLE(tbl_diagnostics_functions, f_00295a34, f_00295ab0, f_00295adc);

GUEST_INIT(f_0029628c);

DiagnosticsGlobals g_diagnostics = {0, 0, {0, 0, 0}, {0x7FFFFFFF, 0x7FFFFFFF}, {0, 0, 0, 0}, 0, 0, 0, 0, 0};

namespace {
DiagnosticsGlobals& G = g_diagnostics;

constexpr char k_default_labels[4][8] = {"Assert", "Error", "Trace", "Fatal"};
constexpr char k_trace_text_format[] = "%s";
constexpr char k_trace_line_end[] = "\n";
constexpr char k_location_format[] = "%s(%d): %s\n";
constexpr char k_callback_label[] = "Trace";
constexpr char k_registry_tag[] = "DiagnosticsRegistry";
constexpr char k_trace_tag[] = "TraceLog";
constexpr u32 SF_RECORD = 84;
constexpr u32 FIRST_LISTENER_RESERVE = 4096;

u32 g_addr() { return gaddr(&G); }
u32 infinite() { return gaddr(G.infinite); }

void lock(u32 mutex, u32 sp) { f_0029453c(mutex, infinite(), 0, 0, sp); }
void unlock(u32 mutex, u32 sp) { f_0029425c(mutex, 0, 0, 0, sp); }

u32 framework_allocator(u32 sp) { return lo32(f_0027e560(0, 0, 0, 0, sp)); }

// The registry, created when there is none (null when that fails).
u32 registry_or_create(u32 sp) {
    if (!G.registry) f_00298434(g_addr() + offsetof(DiagnosticsGlobals, registry), 0, 0, 0, sp);
    return G.registry;
}

struct Defaults {
    u32 mask;
    s32 severity;  // used when the given severity is 0
    bool forced;   // the given severity is replaced
    u32 label;
};
Defaults defaults_for(u32 type) {
    switch (type) {
        case 0:
            return {3, 150, false, 0};
        case 1:
            return {3, 150, false, 1};
        case 2:
            return {1, 25, false, 2};
        case 3:
            return {3, 150, true, 3};
        default:
            return {1, 0, false, 2};
    }
}
}  // namespace

// ---- the unit's static block ----
GUEST_FN(f_0029628c) {
    G.callback = tbl_diagnostics_functions[0];
    G.callback_user = 0;
    for (u32& w : G.words) w = 0;
    G.infinite[0] = G.infinite[1] = 0x7FFFFFFF;
    for (u32& w : G.words2) w = 0;
    G.shut_down = 0;
    G.registry = G.registry_alloc = G.trace = G.trace_alloc = 0;
    imp___aeabi_atexit(g_addr() + offsetof(DiagnosticsGlobals, registry), tbl_diagnostics_functions[1], 0, 0,
                       sp);
    imp___aeabi_atexit(g_addr() + offsetof(DiagnosticsGlobals, trace), tbl_diagnostics_functions[2], 0, 0,
                       sp);
    return 0;
}

// ---- reports ----

// Construct report (memory, type, label or null, severity; stack: location record or null).
GUEST_FN(f_00298560) {
    DiagnosticReport& r = ref<DiagnosticReport>(r0);
    u32 location = stack_arg(sp, 0);
    r.vtable = gaddr(vt_DiagnosticReport);
    r.severity = s32(r3);
    r.label = r2;
    for (u32 i = 0; i < 3; i++) r.location[i] = location ? ref<u32>(location + 4 * i) : 0;
    r.result = 0;
    r.reported = 1;
    r.result_set = 1;
    r.undelivered = 0;
    r.type = r1;
    Defaults d = defaults_for(r1);
    r.mode_mask = d.mask;
    if (d.forced || (r.severity == 0 && r1 <= 3)) r.severity = d.severity;
    if (!r.label) r.label = gaddr(k_default_labels[d.label]);

    if (G.shut_down || !registry_or_create(sp)) {
        r.reported = 0;
        r.undelivered = 1;
        return ret(r0);
    }
    vcall(G.registry, 7, r0, 0, 0, sp);
    return ret(r0);
}

GUEST_FN(f_002955f0) { return ret(ref<DiagnosticReport>(r0).type); }
GUEST_FN(f_002955f8) { return ret(ref<DiagnosticReport>(r0).mode_mask); }
GUEST_FN(f_00295600) { return ret(u32(ref<DiagnosticReport>(r0).severity)); }
GUEST_FN(f_00295608) { return ret(ref<DiagnosticReport>(r0).label); }
GUEST_FN(f_00295610) { return ret(r0 + offsetof(DiagnosticReport, location)); }
GUEST_FN(f_00295618) {
    ref<DiagnosticReport>(r0).reported = u8(r1);
    return ret(r0);
}
GUEST_FN(f_00295a98) {
    DiagnosticReport& r = ref<DiagnosticReport>(r0);
    r.undelivered = 0;
    r.result = r1;
    r.result_set = 1;
    return ret(r0);
}

// Create report through the registry (registry, type, label, severity; stack: location record).
GUEST_FN(f_00298720) {
    DiagnosticsRegistry& reg = ref<DiagnosticsRegistry>(r0);
    const u32 mutex = gaddr(reg.mutex);
    lock(mutex, sp);
    StackArgs aligned(sp, {4, 0});
    u32 mem = lo32(vcall(framework_allocator(sp), 3, sizeof(DiagnosticReport), 0, 0, aligned.sp));
    if (mem) {
        StackArgs out(sp, {stack_arg(sp, 0)});
        f_00298560(mem, r1, r2, r3, out.sp);
    }
    unlock(mutex, sp);
    return ret(mem);
}

// Create report, process-wide (ignored, type, label): the registry's creation with no severity
// and no location record.
GUEST_FN(f_002984a0) {
    if (G.shut_down || !G.registry) return 0;
    StackArgs out(sp, {0});
    return vcall(G.registry, 5, r1, r2, 0, out.sp);
}

// ---- registry ----

// Create registry (allocator or null).
GUEST_FN(f_00298374) {
    u32 self = lo32(f_002988cc(sizeof(DiagnosticsRegistry), r0, gaddr(k_registry_tag), 0, sp));
    if (!self) return 0;
    DiagnosticsRegistry& reg = ref<DiagnosticsRegistry>(self);
    reg.vtable = gaddr(vt_DiagnosticsRegistry);
    reg.vtable2 = gaddr(vt_DiagnosticsRegistry2);
    reg.owner = 0;
    reg.listeners = {0, 0, 0, framework_allocator(sp), 0};
    f_0029552c(gaddr(reg.mutex), 0, 1, 0, sp);
    reg.count = 0;
    return ret(self);
}

// Get registry (address of the registry member): creates one and stores it counted.
GUEST_FN(f_00298434) {
    u32 alloc = ref<u32>(r0 + 4);
    if (!alloc) alloc = framework_allocator(sp);
    u32 reg = lo32(f_00298374(alloc, 0, 0, 0, sp));
    u32 old = ref<u32>(r0);
    if (reg != old) {
        if (reg) vcall(reg, 0, 0, 0, 0, sp);
        ref<u32>(r0) = reg;
        if (old) vcall(old, 1, 0, 0, 0, sp);
    }
    return ret(reg);
}

// Registry destructor: the mutex, then the listener array's storage.
GUEST_FN(f_00296d04) {
    DiagnosticsRegistry& reg = ref<DiagnosticsRegistry>(r0);
    reg.vtable = gaddr(vt_DiagnosticsRegistry);
    reg.vtable2 = gaddr(vt_DiagnosticsRegistry2);
    f_00294418(gaddr(reg.mutex), 0, 0, 0, sp);
    PointerArray& a = reg.listeners;
    if (a.begin) vcall(a.alloc, 4, a.begin, a.cap_end - a.begin, 0, sp);
    a.begin = a.end = a.cap_end = 0;
    return ret(r0);
}
GUEST_FN(f_00296cfc) { return f_00296d04(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00297e24) {
    f_00296d04(r0, 0, 0, 0, sp);
    f_00297d70(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00297e1c) { return f_00297e24(r0 - 4, 0, 0, 0, sp); }

// Register listener (registry, listener): the first registration reserves 4096 entries.
GUEST_FN(f_0029a5b8) {
    DiagnosticsRegistry& reg = ref<DiagnosticsRegistry>(r0);
    lock(gaddr(reg.mutex), sp);
    vcall(r1, 2, reg.owner, 0, 0, sp);
    PointerArray& a = reg.listeners;
    if (a.begin == a.end && (a.cap_end - a.begin) / 4 < FIRST_LISTENER_RESERVE) {
        u32 fresh = lo32(f_002965e0(gaddr(&a.alloc), FIRST_LISTENER_RESERVE * 4, 0, 0, sp));
        if (fresh) {
            if (a.begin) vcall(a.alloc, 4, a.begin, a.cap_end - a.begin, 0, sp);
            a.begin = a.end = fresh;
            a.cap_end = fresh + FIRST_LISTENER_RESERVE * 4;
        }
    }
    f_0029a490(gaddr(&a), a.end, r1, 0, sp);
    unlock(gaddr(reg.mutex), sp);
    return 0;
}

// Unregister listener (registry, listener): removes its first entry.
GUEST_FN(f_0029a3ec) {
    DiagnosticsRegistry& reg = ref<DiagnosticsRegistry>(r0);
    lock(gaddr(reg.mutex), sp);
    vcall(r1, 2, 0, 0, 0, sp);
    PointerArray& a = reg.listeners;
    for (u32 p = a.begin; p < a.end; p += 4) {
        if (ref<u32>(p) != r1) continue;
        for (u32 q = p; q + 4 < a.end; q += 4) ref<u32>(q) = ref<u32>(q + 4);
        a.end -= 4;
        break;
    }
    unlock(gaddr(reg.mutex), sp);
    return 0;
}

// Set owner (registry, owner): every listener is told, in order.
GUEST_FN(f_00295b30) {
    DiagnosticsRegistry& reg = ref<DiagnosticsRegistry>(r0);
    lock(gaddr(reg.mutex), sp);
    reg.owner = r1;
    for (u32 p = reg.listeners.begin; p < reg.listeners.end; p += 4) vcall(ref<u32>(p), 2, r1, 0, 0, sp);
    unlock(gaddr(reg.mutex), sp);
    return ret(r0);
}

// ---- listeners ----

// Listener destructor: unregisters it unless the framework is shut down.
GUEST_FN(f_002984f0) {
    ref<u32>(r0) = gaddr(vt_DiagnosticsListener);
    if (!G.shut_down && registry_or_create(sp)) vcall(G.registry, 8, r0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0029993c) {
    f_002984f0(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- trace log ----

// Trace write (trace log, report, text): standard output and/or the trace callback by the
// report's mode mask; a write re-entered on the same thread does nothing.
GUEST_FN(f_00295eb8) {
    TraceLog& t = ref<TraceLog>(r0);
    if (!r2) {
        t.busy = 0;
        return 0;
    }
    const u32 mutex = gaddr(t.mutex);
    lock(mutex, sp);
    if (t.busy) {
        unlock(mutex, sp);
        t.busy = 0;
        return 0;
    }
    t.busy = 1;
    u32 mask = lo32(vcall(r1, 4, 0, 0, 0, sp));
    if (mask & 1) {
        f_00291258(gaddr(k_trace_text_format), r2, 0, 0, sp);
        u32 len = lo32(f_0028df94(r2, 0, 0, 0, sp));
        if (len && ref<char>(r2 + len - 1) != '\n') f_00291258(gaddr(k_trace_line_end), 0, 0, 0, sp);
        if (s32(lo32(vcall(r1, 5, 0, 0, 0, sp))) > 99) {
            u32 loc = lo32(vcall(r1, 7, 0, 0, 0, sp));
            f_00291258(gaddr(k_location_format), ref<u32>(loc), ref<u32>(loc + 4), ref<u32>(loc + 8), sp);
        }
        imp_fflush(data_object("__sF") + SF_RECORD, 0, 0, 0, sp);
    }
    u32 result = 0;
    if (mask & 2) result = lo32(call_ind(G.callback, gaddr(k_callback_label), r2, G.callback_user, 0, sp));
    unlock(mutex, sp);
    t.busy = 0;
    return ret(result);
}

// Trace printf (trace log, report, format, argument list): a text of 2048 bytes or more is dropped.
GUEST_FN(f_00296020) {
    TraceLog& t = ref<TraceLog>(r0);
    if (!r2) return 0;
    const u32 mutex = gaddr(t.mutex);
    lock(mutex, sp);
    u32 result = 0;
    if (!t.busy) {
        u32 n = lo32(f_002912d8(gaddr(t.text), TRACE_TEXT_SIZE, r2, r3, sp));
        if (n < TRACE_TEXT_SIZE) result = lo32(vcall(r0, 5, r1, gaddr(t.text), 0, sp));
    }
    unlock(mutex, sp);
    return ret(result);
}

// Create trace log (allocator or null).
GUEST_FN(f_00298edc) {
    u32 self = lo32(f_002988cc(sizeof(TraceLog), r0, gaddr(k_trace_tag), 0, sp));
    if (!self) return 0;
    TraceLog& t = ref<TraceLog>(self);
    t.vtable = gaddr(vt_TraceLog);
    t.vtable2 = gaddr(vt_TraceLog2);
    t.busy = 0;
    t.count = 0;
    f_0029552c(gaddr(t.mutex), 0, 1, 0, sp);
    return ret(self);
}

GUEST_FN(f_00295cd4) {
    TraceLog& t = ref<TraceLog>(r0);
    t.vtable = gaddr(vt_TraceLog);
    t.vtable2 = gaddr(vt_TraceLog2);
    f_00294418(gaddr(t.mutex), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00295ccc) { return f_00295cd4(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00298014) {
    f_00295cd4(r0, 0, 0, 0, sp);
    f_00297d70(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0029800c) { return f_00298014(r0 - 4, 0, 0, 0, sp); }

// Get trace log: created and registered on first use; null after shutdown.
GUEST_FN(f_00298f8c) {
    if (G.shut_down) return 0;
    if (G.trace) return ret(G.trace);
    registry_or_create(sp);
    u32 created = lo32(f_00298edc(G.trace_alloc, 0, 0, 0, sp));
    f_0029812c(g_addr(), created, 0, 0, sp);
    if (G.registry && G.trace) vcall(G.registry, 6, G.trace, 0, 0, sp);
    return ret(G.trace);
}

// Get trace interface: the trace log's answer to the log manager's interface id.
GUEST_FN(f_00299084) {
    u32 t = lo32(f_00298f8c(0, 0, 0, 0, sp));
    if (!t) return 0;
    return vcall(t, 4, IID_LOG_MANAGER, 0, 0, sp);
}

// Set trace log (object or null).
GUEST_FN(f_002987a8) {
    f_0029812c(g_addr(), r0, 0, 0, sp);
    if (!G.shut_down && r0 && registry_or_create(sp)) vcall(G.registry, 6, r0, 0, 0, sp);
    return 0;
}

// Shut down: the registry and the trace log are released; nothing is created any more.
GUEST_FN(f_00298884) {
    G.shut_down = 1;
    if (G.registry) {
        u32 reg = G.registry;
        G.registry = 0;
        vcall(reg, 1, 0, 0, 0, sp);
    }
    f_002987a8(0, 0, 0, 0, sp);
    return 0;
}
