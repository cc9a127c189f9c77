// The steps every plug-in construct function shares: parameter blocks, creation parameters,
// tail accounting, callback registration, ports and allocations.
#include "game/audio/plugins/plugin_construct.h"

#include "game/core/sync_types.h"
#include "protos.h"

namespace audio {

// The engine-side code reads a TypeDefaults by address as a type descriptor, so its creation count
// and parameter records must sit at the descriptor's own offsets.
static_assert(offsetof(TypeDefaults, creation) == kTypeFirstBlock && offsetof(TypeDefaults, records) == 56);

void init_runtime_params(u32 inst, u32 offset, u32 type) {
    const u32 block = inst + offset;
    store32(inst + kInstParams, block);
    // The runtime records follow the creation records in one table, so the creation count is the
    // index of the first runtime record. With first 2 and count 3, records 2 to 4 fill slots 0 to
    // 2.
    const u32 first = ref<u8>(type + kTypeFirstBlock), count = ref<u8>(type + kTypeSecondBlock);
    const u32 records = load32(type + kTypeParamRecords);
    for (u32 i = 0; i < count; i++) {
        const u32 value = records + kParamRecordSize * (first + i) + kParamRecordDefault;
        store32(block + 8 * i, load32(value));
        store32(block + 8 * i + 4, load32(value + 4));
    }
}

// A block given by the node is borrowed and must outlive this object. Otherwise base_ points into
// the object's own array, so it holds only while the object stays in place.
CreationParams::CreationParams(u32 params, u32 own_type, u32 sp) {
    if (params != 0) {
        base_ = params;
        return;
    }
    // The copy writes one value per creation parameter of the type; a type never has more than
    // the local array holds.
    f_002adff0(0, own_type, gaddr(local_), 0, sp);
    base_ = gaddr(local_);
}

void account_tail(u32 inst, float t) {
    const u32 graph = load32(inst + kInstGraph);
    if (graph) ref<float>(graph + kGraphTail) += t - ref<float>(inst + kInstTailShare);
    ref<float>(inst + kInstTailShare) = t;
}

void init_registration(u32 record, u32 function_word) {
    store32(record + kRegNode, 0);
    store32(record + kRegFunction, function_word);
    store32(record + kRegTime, 0);
    store32(record + kRegWord20, 0);
    // This index marks the record as on no list, so f_002dfd30 releases no node for it.
    ref<u8>(record + kRegListIndex) = kListIndexNone;
}

bool register_callback(u32 inst, u32 record, u32 index, u32 callback, u32 function_word, u32 sp) {
    const u32 engine = load32(inst + kInstEngine);
    StackArgs st(sp, {function_word, index, 1});
    return lo32(f_002cd430(engine + kEngCallbackLists, record, callback, inst, st.sp)) == 0;
}

void record_registration(u32 inst, u32 record) {
    auto& n = ref<u8>(inst + kInstRegistrationCount);
    // The count doubles as the next free slot: with 2 held, the address goes to +40.
    store32(inst + kInstRegistrations + 4 * n, record);
    n++;
}

void init_ports(u32 inst, u32 offset, u32 type, u32 disconnect) {
    const u32 port0 = inst + offset;
    store32(inst + kInstPorts, port0);
    const u32 table = load32(type + kTypePortTable);
    for (u32 p = 0; p < ref<u8>(type + kTypePortCount); p++) {
        const u32 port = port0 + kPortSize * p;
        const u32 kind = load32(table + 8 * p + 4);
        store32(port + kPortList, 0);
        store32(port + kPortInput, 0);
        store32(port + kPortBuffer, 0);
        store32(port + kPortCallback, disconnect);
        store32(port + kPortPrev, 0);
        // Outputs (kind 0) start with no channels; the others copy the instance's count, which
        // must be set beforehand.
        ref<u8>(port + kPortChannels) = kind == 0 ? 0 : ref<u8>(inst + kInstChannels);
        ref<u8>(port + kPortByte21) = 0;
        ref<u8>(port + kPortByte22) = 0;
        ref<u8>(port + kPortIsOutput) = kind == 0 ? 1 : 0;
        // The difference wraps as unsigned, so adding it to the port's address gives the instance.
        // A port at +88 stores 0xFFFFFFA8.
        store32(port + kPortInstanceOffset, (inst + kInstEngine) - (port + kInstEngine));
        store32(port + kPortKind, kind);
    }
}

u32 instance_alloc(u32 inst, u32 size, u32 align, const char* tag, u32 sp) {
    const u32 allocator = load32(load32(inst + kInstEngine) + kEngAllocator);
    return gallocator_aligned(allocator, size, gaddr(tag), 0, align, 0, sp);
}

void place_history(u32 inst, u32 at, u32 field) {
    // Alignment applies to the address, not the offset: an instance at 0x1000 with at = 100 gives
    // 104. Callers must leave room for up to 7 bytes of padding, and the offset must fit 16 bits.
    const u32 off = round8(inst, at);
    const u32 block = inst + off;
    const u32 channels = channels_of(inst);
    store16(inst + field, u16(off));
    store16(block, kHistoryHeader);
    store16(block + 2, kHistoryBytesPerChannel);
    store16(block + 4, kHistorySamples);
    ref<u8>(block + 6) = u8(channels);
    ref<u8>(block + 7) = 0;
    std::memset(ptr<void>(block + kHistoryHeader), 0, channels * kHistoryBytesPerChannel);
}

u32 to_unsigned(float x) {
    // The negated test also catches NaN, which fails every comparison.
    if (!(x > 0.0f)) return 0;
    if (x >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(x);
}

s32 to_signed(float x) { return arm_f2iz(x); }

}  // namespace audio
