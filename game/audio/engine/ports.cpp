// Ports and connections between graph instances, connection buffers with their embedded lock,
// and the processing order: cycle search with feedback marks and the levels that order the
// active array.
#include <cstdio>

#include "game/audio/engine/engine.h"
#include "game/audio/plugins/plugin_construct.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "guest_data.h"
#include "protos.h"

using namespace audio;

namespace audio {
u32 g_named_bus_head = 0;
}

namespace {

const char kConnectionTag[] = "AudioConnection";
constexpr u32 kBusLink = 88;
constexpr u32 kBusName = 96;
constexpr u32 kBusInput = 52;

bool accepts(u32 port) { return load32(port + kPortKind) != 0; }
u32 port_engine(u32 port) { return load32(port_instance(port) + kInstEngine); }

void unlink_output(u32 out) {
    const u32 in = load32(out + kPortInput);
    const u32 prev = load32(out + kPortPrev), next = load32(out + kPortList);
    if (prev)
        store32(prev + kPortList, next);
    else if (load32(in + kPortList) == out)
        store32(in + kPortList, next);
    if (next) store32(next + kPortPrev, prev);
    store32(out + kPortList, 0);
    store32(out + kPortPrev, 0);
}

// Disconnects a connected output port.
bool disconnect_output(u32 out, u32 sp) {
    const u32 in = load32(out + kPortInput);
    if (in == 0) return false;
    const u32 callback = load32(out + kPortCallback);
    if (callback) call_ind(callback, port_instance(out), out, in, 0, sp);
    unlink_output(out);
    store16(port_engine(out) + kEngOrderChanged, 1);
    store32(out + kPortInput, 0);
    store32(out + kPortBuffer, 0);
    ref<u8>(out + kPortChannels) = 0;
    ref<u8>(out + kPortByte22) = 0;
    return true;
}

bool disconnect(u32 port, u32 sp) {
    if (!accepts(port)) return disconnect_output(port, sp);
    bool any = false;
    while (const u32 out = load32(port + kPortList)) {
        if (accepts(out)) disconnect(out, sp);
        if (!disconnect_output(out, sp)) unlink_output(out);  // a listed port always leaves the list
        any = true;
    }
    return any;
}

bool running_or_stopping(u32 g) {
    const u8 s = ref<u8>(g + kGraphState);
    return s == kRunning || s == kFinishing || s == kStopRequested;
}

void order_unlink(u32 e, u32 g) {
    const u32 prev = load32(g + kGraphOrderPrev), next = load32(g + kGraphOrderNext);
    if (prev)
        store32(prev + kGraphOrderNext, next);
    else if (load32(e + kEngOrderHead) == g)
        store32(e + kEngOrderHead, next);
    if (next) store32(next + kGraphOrderPrev, prev);
    store32(g + kGraphOrderPrev, 0);
    store32(g + kGraphOrderNext, 0);
}

void order_push_head(u32 e, u32 g) {
    order_unlink(e, g);
    const u32 head = load32(e + kEngOrderHead);
    store32(g + kGraphOrderNext, head);
    if (head) store32(head + kGraphOrderPrev, g);
    store32(e + kEngOrderHead, g);
}

// Calls f(output port) for every connected output feeding an input port of graph g.
template <class F>
void for_each_upstream(u32 g, F f) {
    for (u32 k = 0; k < ref<u8>(g + kGraphNodeCount); k++) {
        const u32 inst = graph_node(g, k);
        if (inst == 0) continue;
        for (u32 p = 0; p < instance_port_count(inst); p++) {
            const u32 port = instance_port(inst, p);
            if (!accepts(port)) continue;
            for (u32 out = load32(port + kPortList); out != 0; out = load32(out + kPortList)) f(out);
        }
    }
}

}  // namespace

namespace audio {

void port_connect(u32 out, u32 in, u32 sp) {
    if (load32(out + kPortInput) == in) return;
    if (load32(out + kPortInput) != 0) disconnect_output(out, sp);
    if (load32(in + kPortBuffer) == 0) {
        const u32 engine = load32(port_graph(out) + kGraphEngine);
        if (lo32(f_002c1d18(in + kPortBuffer, engine, 0, 0, sp)) == 0) return;
    }
    store32(out + kPortInput, in);
    store32(out + kPortBuffer, load32(in + kPortBuffer));
    ref<u8>(out + kPortChannels) = ref<u8>(in + kPortChannels);
    const u32 first = load32(in + kPortList);
    store32(out + kPortList, first);
    store32(out + kPortPrev, 0);
    if (first) store32(first + kPortPrev, out);
    store32(in + kPortList, out);
    store16(load32(port_graph(out) + kGraphEngine) + kEngOrderChanged, 1);
}

}  // namespace audio

// Creates the connection buffer of the port whose +16 is at r0 (channel count at r0 + 4), from
// engine r1's allocator. 1, or 0 when it cannot be allocated.
GUEST_FN(f_002c1d18) {
    const u32 channels = ref<u8>(r0 + 4);
    const u32 lock = connection_lock_offset(channels);
    const u32 buffer =
        gallocator_aligned(load32(r1 + kEngAllocator), lock + 16, gaddr(kConnectionTag), 0, 32, 0, sp);
    if (buffer == 0) return ret(0);
    std::memset(ptr<void>(buffer), 0, lock + 16);
    atomic_swap(0, buffer + lock);
    f_002941a8(buffer + lock, 0, 0, 0, sp);
    store32(r0, buffer);
    return ret(1);
}

// Command {handler, output port, input port}: connects.
GUEST_FN(f_002ce388) {
    port_connect(load32(r0 + 4), load32(r0 + 8), sp);
    return ret(12);
}

// Command {handler, plug-in instance, record size, name}: connects the instance's first port to
// the named bus of that name.
GUEST_FN(f_002ce440) {
    const u32 inst = load32(r0 + 4), size = load32(r0 + 8);
    const char* name = ptr<char>(r0 + 12);
    const u32 port = instance_port(inst, 0);
    if (load32(port + kPortInput) != 0) disconnect_output(port, sp);
    for (u32 link = g_named_bus_head; link != 0; link = load32(link)) {
        const u32 bus = link - kBusLink;
        if (std::strncmp(ptr<char>(bus + kBusName), name, 64) != 0) continue;
        port_connect(port, bus + kBusInput, sp);
        break;
    }
    return ret(size);
}

// The named bus class: out of the named-bus list before it is destroyed.
GUEST_TABLE(vt_named_bus, f_002c62fc, f_002a721c, f_002a721c, f_002a721c, f_002a721c);

// Named bus construction: instance r0, r1 the address of a name pointer (or 0). Its input port
// and connection buffer are made here; the audio side enters it into the named-bus list
// through a command. 0 when the buffer cannot be made or the command does not fit.
GUEST_FN(f_002caa40) {
    const u32 bus = r0;
    if (bus == 0) return ret(0);
    store32(bus + kInstVtable, gaddr(vt_named_bus));
    for (u32 at : {52u, 56u, 60u, 68u}) store32(bus + at, 0);
    store32(bus + 80, 1);
    for (u32 at = 72; at <= 75; at++) ref<u8>(bus + at) = 0;
    store32(bus + kInstPorts, bus + kBusInput);
    const u32 port = bus + kBusInput;
    store32(port + kPortCallback, 0);
    ref<u8>(port + kPortChannels) = ref<u8>(bus + kInstChannels);
    store32(port + kPortInstanceOffset, bus - port);
    store32(port + kPortFeedback, 0);
    ref<u8>(bus + 160) = 0;
    const u32 name = r1 ? load32(r1) : 0;
    char* dst = ptr<char>(bus + kBusName);
    if (name) {
        std::strncpy(dst, ptr<char>(name), 63);
        dst[63] = 0;
    } else {
        dst[0] = 0;
    }
    const u32 engine = load32(bus + kInstEngine);
    if (lo32(f_002c1d18(port + kPortBuffer, engine, 0, 0, sp)) == 0) return ret(0);
    const u32 command = command_reserve(engine, 8);
    if (command == 0) return ret(0);
    store32(command, code_address(f_002b1bac));
    store32(command + 4, bus);
    return ret(1);
}

// Disconnects port r0 (an input port: everything connected into it). 1 when something was
// disconnected.
GUEST_FN(f_002c52cc) { return ret(disconnect(r0, sp) ? 1 : 0); }

// Command {handler, port}: disconnects it.
GUEST_FN(f_002c59ac) {
    f_002c52cc(load32(r0 + 4), 0, 0, 0, sp);
    return ret(8);
}

// Disconnects every port of plug-in instance r0 and frees the connection buffers it owns.
GUEST_FN(f_002c59c0) {
    const u32 inst = r0;
    if (load32(inst + kInstPorts) == 0) return ret(0);
    for (u32 k = 0; k < instance_port_count(inst); k++) {
        const u32 port = instance_port(inst, k);
        disconnect(port, sp);
        const u32 buffer = load32(port + kPortBuffer);
        if (buffer == 0) continue;
        f_00294254(buffer + connection_lock_offset(ref<u8>(port + kPortChannels)), 0, 0, 0, sp);
        gallocator_free(load32(load32(inst + kInstEngine) + kEngAllocator), buffer, 0, sp);
        store32(port + kPortBuffer, 0);
    }
    return ret(0);
}

// Ordering reset: engine r0, active array r1 of r2 entries. Finds the start graphs (whose
// outputs feed no running graph) and the root graph.
GUEST_FN(f_002ce9dc) {
    const u32 e = r0, array = r1, count = r2;
    for (u32 k = 0; k < count; k++) {
        const u32 g = load32(array + 8 * k);
        store32(g + kGraphOrderPrev, 0);
        store32(g + kGraphOrderNext, 0);
        store32(g + kGraphStartNext, 0);
    }
    store32(e + kEngOrderFirst, 0);
    store32(e + kEngOrderHead, 0);
    store32(e + kEngStartChain, 0);
    store16(e + kEngDeepestLevel, 0);
    if (load32(e + kEngPluginRegistry) == 0) f_002ce930(e, 0, 0, 0, sp);
    u32 root = 0, last_start = 0;
    for (u32 k = 0; k < count; k++) {
        const u32 g = load32(array + 8 * k);
        store16(g + kGraphLevel, kLevelUnvisited);
        bool start = true;
        for (u32 n = 0; n < ref<u8>(g + kGraphNodeCount); n++) {
            const u32 inst = graph_node(g, n);
            if (inst == 0) continue;
            if (load32(load32(inst + kInstType) + kTypeId) == kRootTypeId) {
                root = g;
                ref<u8>(g + kGraphRoot) = 1;
            }
            for (u32 p = 0; p < instance_port_count(inst); p++) {
                const u32 port = instance_port(inst, p);
                ref<u8>(port + kPortFeedback) = 0;
                const u32 in = load32(port + kPortInput);
                if (accepts(port) || in == 0) continue;
                const u8 s = ref<u8>(port_graph(in) + kGraphState);
                if (s != kFinished && s != kStopped && s != kStartRequested) start = false;
            }
        }
        if (!start) continue;
        if (last_start)
            store32(last_start + kGraphStartNext, g);
        else
            store32(e + kEngStartChain, g);
        last_start = g;
    }
    if (last_start == 0) store32(e + kEngStartChain, root);
    return ret(0);
}

// Cycle search from graph r1 of engine r0: marks the connections that close a cycle as feedback.
GUEST_FN(f_002ceea0) {
    const u32 e = r0, g = r1;
    store16(g + kGraphLevel, kLevelVisiting);
    for_each_upstream(g, [&](u32 out) {
        const u32 up = port_graph(out);
        if (!running_or_stopping(up)) return;
        if (ref<u8>(out + kPortFeedback) != 0) {
            if (ref<u8>(e + kEngOptionFeedbackLog) != 0)
                std::fprintf(stderr, "[AUDIO] feedback connection ignored: graph=%08x\n", g);
        } else if (load16(up + kGraphLevel) == kLevelVisiting) {
            ref<u8>(out + kPortFeedback) = 1;
        } else if (load16(up + kGraphLevel) == kLevelUnvisited) {
            f_002ceea0(e, up, 0, 0, sp);
        }
    });
    store16(g + kGraphLevel, 0);
    return ret(0);
}

// Levels of the processing order: distance upstream from the start graphs; sources take the
// deepest level.
GUEST_FN(f_002cebb8) {
    const u32 e = r0;
    for (u32 g = load32(e + kEngStartChain); g != 0; g = load32(g + kGraphStartNext)) {
        store16(g + kGraphLevel, 0);
        order_push_head(e, g);
        if (load32(e + kEngOrderFirst) == 0) store32(e + kEngOrderFirst, g);
        if (load32(g + kGraphStartNext) == g) break;
    }
    for (u32 g = load32(e + kEngOrderFirst); g != 0;) {
        bool upstream = false;
        const u16 level = load16(g + kGraphLevel);
        for_each_upstream(g, [&](u32 out) {
            const u32 up = port_graph(out);
            if (ref<u8>(out + kPortFeedback) != 0 || !running_or_stopping(up)) return;
            upstream = true;
            store16(up + kGraphLevel, u16(level + 1));
            order_push_head(e, up);
        });
        if (!upstream) {
            if (level > load16(e + kEngDeepestLevel)) store16(e + kEngDeepestLevel, level);
            store16(g + kGraphLevel, kLevelSource);
        }
        g = load32(g + kGraphOrderPrev);
    }
    for (u32 g = load32(e + kEngOrderHead); g != 0;) {
        const u32 next = load32(g + kGraphOrderNext);
        if (load16(g + kGraphLevel) == kLevelSource) {
            store16(g + kGraphLevel, load16(e + kEngDeepestLevel));
            order_push_head(e, g);
        }
        g = next;
    }
    return ret(0);
}
