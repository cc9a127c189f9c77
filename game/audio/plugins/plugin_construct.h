// Building blocks shared by the construct functions of the plug-in types: the runtime
// parameter block and its defaults, creation parameters or the type's defaults, tail
// accounting, engine callback registration, ports, and allocations from the engine.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "game/audio/engine/engine.h"
#include "guest.h"
#include "guest_data.h"
#include "protos.h"

namespace audio {

// Node description entry (12 bytes).
constexpr u32 kEntryParams = 0;
constexpr u32 kEntryType = 4;
constexpr u32 kEntryChannels = 8;

// Parameter records of a type descriptor: 40 bytes, the default value at +8.
constexpr u32 kParamRecordSize = 40;
constexpr u32 kParamRecordDefault = 8;
constexpr u32 kParamRecordValueType = 1;

// Registration record (28 bytes, inside the instance).
constexpr u32 kRegNode = 0;
constexpr u32 kRegCallback = 4;
constexpr u32 kRegUser = 8;
constexpr u32 kRegFunction = 12;
constexpr u32 kRegTime = 16;
constexpr u32 kRegWord20 = 20;
constexpr u32 kRegListIndex = 24;
constexpr u32 kRegListed = 25;

// Callback lists of the engine.
constexpr u32 kListA = 0;
constexpr u32 kListB = 1;
inline u32 callback_list(u32 engine, u32 index) { return engine + kEngCallbackLists + 32 * index; }

// Sample history block of the FIR types: header {offset 8, 256 bytes, 64 samples, channels}.
constexpr u32 kHistoryHeader = 8;
constexpr u32 kHistoryBytesPerChannel = 256;
constexpr u32 kHistorySamples = 64;

// Offset from the instance of the first 8-aligned address at or after instance + k.
inline u32 round8(u32 inst, u32 k) { return ((inst + k + 7) & ~7u) - inst; }

inline float engine_rate(u32 inst) { return ref<float>(load32(inst + kInstEngine) + kEngRate); }
inline u32 channels_of(u32 inst) { return ref<u8>(inst + kInstChannels); }

// Step 2 of construction: +20 = the block at inst + offset; the descriptor's runtime parameter
// defaults are copied into it.
void init_runtime_params(u32 inst, u32 offset, u32 type);
// First word of runtime parameter k.
inline u32 runtime_word(u32 inst, u32 k) { return load32(load32(inst + kInstParams) + 8 * k); }

// The creation parameters of a node, or the defaults of the type's own static descriptor copied
// into a local array when the node gives none.
class CreationParams {
public:
    CreationParams(u32 params, u32 own_type, u32 sp);
    u32 word(u32 k) const { return load32(base_ + 8 * k); }
    float value(u32 k) const { return asf(word(k)); }

private:
    static constexpr u32 kMaxValues = 16;
    alignas(8) u32 local_[2 * kMaxValues] = {};
    u32 base_;
};

// Step 5: moves the graph's tail by t - (instance +40) and keeps t as the share.
void account_tail(u32 inst, float t);

// A registration record as the class initialisers leave it: not registered.
void init_registration(u32 record, u32 function_word);
// Step 6: registers the record on callback list `index` with the instance as user data.
// False when no node could be obtained.
bool register_callback(u32 inst, u32 record, u32 index, u32 callback, u32 function_word, u32 sp);
// Keeps the record's address at +32 + 4 x (+51) and counts it.
void record_registration(u32 inst, u32 record);

// Step 7: the ports of the descriptor's port table from port 0 at inst + offset.
void init_ports(u32 inst, u32 offset, u32 type, u32 disconnect);

// An allocation from the instance's engine (flags 0, alignment offset 0); 0 on failure.
u32 instance_alloc(u32 inst, u32 size, u32 align, const char* tag, u32 sp);

// Places a FIR sample history block at round8(+at) and keeps its offset in the u16 at +field.
void place_history(u32 inst, u32 at, u32 field);

// A type's own static descriptor, as far as the defaults of its creation parameters: the
// descriptor fields up to +55 (+20 the parameter records, +49 their count; prepared), then up to
// four 40-byte parameter records whose default words hold the values given.
struct TypeDefaults {
    u32 words[12] = {};
    u8 kind = 8, creation = 0, runtime = 0, groups = 0;
    u8 ports = 0, byte53 = 0, byte54 = 0, prepared = 1;
    u32 records[10 * 4] = {};
    TypeDefaults(std::initializer_list<u32> values) {
        words[kTypeParamRecords / 4] = gaddr(records);
        for (u32 v : values) records[10 * creation++ + kParamRecordDefault / 4] = v;
    }
    u32 addr() const { return gaddr(this); }
};

// A plug-in type record built on the host, as the engine reads it: the descriptor words and the
// eight bytes after them, N parameter records, the port table and the function table; then the
// state size a host size function answers (the engine reads nothing past the function table).
template <u32 N>
struct HostTypeRecord {
    u32 words[12] = {};
    u8 kind = 8, creation = 0, runtime = 0, groups = 0;
    u8 ports = 0, byte53 = 0, byte54 = 0, prepared = 0;
    alignas(8) u8 records[N][kParamRecordSize] = {};
    u32 port_table[2] = {};
    u32 functions[3] = {};
    u32 state_bytes = 0;
    // Names the type and points the descriptor's words at this record's own tables (call it on
    // the record where it lives).
    void link(u32 id) {
        words[kTypeId / 4] = id;
        words[kTypeParamRecords / 4] = gaddr(records);
        words[kTypePortTable / 4] = gaddr(port_table);
        words[kTypeFunctions / 4] = gaddr(functions);
    }
};
static_assert(offsetof(HostTypeRecord<1>, kind) == kTypeKind &&
              offsetof(HostTypeRecord<1>, ports) == kTypePortCount &&
              offsetof(HostTypeRecord<1>, prepared) == kTypePrepared);

// The MultiEntryPlayer's defaults, shared by its size and construct functions.
extern const TypeDefaults kMultiEntryPlayerDefaults;
// The ScheduledEntryPlayer's defaults, shared by its size and construct functions.
extern const TypeDefaults kScheduledEntryPlayerDefaults;

// Float to integer conversions of the library: toward zero, NaN giving 0, saturating.
u32 to_unsigned(float x);
s32 to_signed(float x);

// Code address of a translated function, to store as a handler, callback or function word.
inline u32 code_address(fn_t fn) { return img(guest_addr_of(fn)); }
// The library's operation that does nothing: the function word of quiet registrations.
inline u32 no_operation() { return code_address(f_002a721c); }

}  // namespace audio
