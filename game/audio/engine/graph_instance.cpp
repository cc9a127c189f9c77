// Graph instances: one block holding the header, the per-node table and the state of every
// plug-in instance of a chain; creation from a node description, destruction, and the release of
// every graph instance of an engine.
#include "game/audio/engine/engine.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

const char kGraphTag[] = "AudioGraph";

// Node description entry.
constexpr u32 kEntrySize = 12;
constexpr u32 kEntryParams = 0;
constexpr u32 kEntryType = 4;
constexpr u32 kEntryChannels = 8;

u32 round_up(u32 v, u32 a) { return (v + a - 1) & ~(a - 1); }
u32 table_offset(u32 count) { return (4 * count + 111) & ~7u; }

u32 state_size(u32 entry, u32 count, u32 sp) {
    const u32 type = load32(entry + kEntryType);
    return lo32(call_ind(load32(type + kTypeStateSize), entry, count, type, 0, sp));
}

void destroy(u32 g, bool half_built, u32 sp) { f_002d1458(g, half_built ? 1 : 0, 0, 0, sp); }

}  // namespace

// Creates a graph instance of r1 nodes from description r2 on engine r0 and posts its
// activation; 0 on failure.
GUEST_FN(f_002d1638) {
    const u32 e = r0, count = r1, desc = r2;
    // A description naming no node type (one that was never registered) cannot be built.
    for (u32 i = 0; i < count; i++)
        if (!load32(desc + kEntrySize * i + kEntryType)) return ret(0);
    u32 size = table_offset(count) + 8 * count;
    for (u32 i = 0; i < count; i++) size = round_up(size, 16) + state_size(desc + kEntrySize * i, count, sp);
    const u32 g = gallocator_aligned(load32(e + kEngAllocator), size, gaddr(kGraphTag), 0, 16, 0, sp);
    if (g == 0) return ret(0);
    std::memset(ptr<void>(g), 0, 108);
    store32(g + kGraphSize, size);
    store32(g + kGraphCostSlot, 0);
    std::memset(ptr<void>(g + kGraphNodes), 0, 4 * count);
    for (u32 k = 0; k < 3; k++) ref<float>(g + kGraphCost + 4 * k) = kCostReset;
    store32(g + kGraphEngine, e);
    store32(g + kGraphFunction, img(0x002a721c));
    store32(g + kGraphNodeTable, g + table_offset(count));
    store16(g + kGraphLevel, kLevelUnvisited);
    ref<float>(g + kGraphField52) = 0.0f;
    ref<float>(g + kGraphTail) = 0.0f;
    ref<float>(g + kGraphPlayed) = 0.0f;
    ref<float>(g + kGraphEnd) = 0.0f;
    store32(g + kGraphCreated, load32(e + kEngUpdateCounter));
    ref<float>(g + kGraphPriority) = kGraphDefaultPriority;
    ref<u8>(g + kGraphNodeCount) = u8(count);
    ref<u8>(g + kGraphMainNode) = 255;
    ref<u8>(g + kGraphRequest) = 2;

    const u32 table = g + table_offset(count);
    u32 offset = table_offset(count) + 8 * count;
    for (u32 i = 0; i < count; i++) {
        const u32 entry = desc + kEntrySize * i;
        const u32 type = load32(entry + kEntryType);
        offset = round_up(offset, 16);
        if (ref<u8>(type + kTypeKind) <= 3) ref<u8>(g + kGraphMainNode) = u8(i);
        const u32 node_size = state_size(entry, count, sp);
        store16(table + 8 * i + 4, u16(node_size));
        const u32 input_channels = i == 0 ? 0 : ref<u8>(entry - kEntrySize + kEntryChannels);
        StackArgs st(sp, {input_channels});
        const u32 inst = lo32(f_002ae0d0(g + offset, g, type, entry, st.sp));
        store32(g + kGraphNodes + 4 * i, inst);
        if (inst == 0) {
            destroy(g, true, sp);
            return ret(0);
        }
        store32(table + 8 * i, load32(type + kTypeFunctions));
        offset += node_size;
    }
    const u32 command = command_reserve(e, 8);
    if (command == 0) {
        destroy(g, true, sp);
        return ret(0);
    }
    store32(command, img(0x002b6b24));
    store32(command + 4, g);
    return ret(g);
}

// Creates a graph instance (r1 is not read): engine r0, r2 nodes, description r3.
GUEST_FN(f_002d18e4) { return f_002d1638(r0, r2, r3, 0, sp); }

// Destroys graph instance r0 (r1 = 1 for a half-built one).
GUEST_FN(f_002d1458) {
    const u32 g = r0;
    const u32 e = load32(g + kGraphEngine);
    for (u32 k = 0; k < ref<u8>(g + kGraphNodeCount); k++) {
        const u32 inst = graph_node(g, k);
        if (inst == 0) continue;
        vcall(inst, 0, 0, 0, 0, sp);
        f_002c59c0(inst, 0, 0, 0, sp);
        vcall(inst, 3, 0, 0, 0, sp);
    }
    if (r1 == 0) {
        const u8 state = ref<u8>(g + kGraphState);
        if (state == kFinishing) graph_list_unlink(e, kEngFinishing, g);
        if (state == kStopRequested) graph_list_unlink(e, kEngPendingStop, g);
        if (!active_remove(e, g)) {
            if (state == kFinished) graph_list_unlink(e, kEngFinished, g);
            if (state == kStopped) graph_list_unlink(e, kEngStopped, g);
            if (state == kStartRequested) graph_list_unlink(e, kEngPendingStart, g);
        }
    }
    gallocator_free(load32(e + kEngAllocator), g, 0, sp);
    return ret(0);
}

// Command {handler, graph instance}: destroys it.
GUEST_FN(f_002d1620) {
    f_002d1458(load32(r0 + 4), 0, 0, 0, sp);
    return ret(8);
}

// Command {handler, engine}: destroys every graph instance of the engine.
GUEST_FN(f_002d18f0) {
    const u32 e = load32(r0 + 4);
    while (load16(e + kEngActiveCount) != 0) f_002d1458(load32(load32(e + kEngActive)), 0, 0, 0, sp);
    for (u32 head : {kEngFinished, kEngStopped, kEngPendingStart})
        while (const u32 g = graph_of_link(load32(e + head))) f_002d1458(g, 0, 0, 0, sp);
    return ret(8);
}
