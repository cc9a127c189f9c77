// The descriptors of the built-in plug-in types that the engine registers at start-up, built on
// the host: the master bus (the root graph's input, where every voice's send ends), the output
// device and the six node types of a voice (voice_types.cpp). The records keep their addresses
// for the whole program; their code words follow the image and are filled again before each
// registration.
#include "game/audio/plugins/builtin_types.h"

#include <cstddef>
#include <cstring>

#include "game/audio/output/output_device.h"
#include "game/audio/players/decoder_players.h"
#include "game/audio/plugins/plugin_construct.h"
#include "game/audio/sound/sound_manager.h"
#include "host.h"

using namespace audio;

namespace {

// The master bus's record: one parameter record.
using TypeRecord = HostTypeRecord<1>;

constexpr u8 kIntegerValue = 0;
constexpr u32 kInputPort = 1;

// The master bus: the bus return with one input port right after the header, whose connection
// buffer is the bus the voices' sends add into.
constexpr u8 kMasterKind = 1;  // a main node: the graph asks it for frames
constexpr u32 kMasterPort = 52;
constexpr u32 kMasterStateBytes = kMasterPort + kPortSize;

GUEST_TABLE(vt_master_bus, f_002a721c, f_002a721c, f_002a721c, f_002a721c, f_002a721c);

// Construct callback of the master bus (instance r0 or 0, creation arguments r1, type r2): its
// input port, and the bus itself, so that the return has a bus to hand on from the first block,
// before any voice is connected. 0 when the bus cannot be allocated.
uint64_t construct_master_bus(u32 inst, u32, u32 type, u32, u32 sp) {
    if (inst == 0) return ret(1);
    store32(inst + kInstVtable, gaddr(vt_master_bus));
    store32(inst + kInstParams, inst + kMasterStateBytes);  // no run-time parameters
    init_ports(inst, kMasterPort, type, 0);
    const u32 port = inst + kMasterPort;
    const u32 made = lo32(f_002c1d18(port + kPortBuffer, load32(inst + kInstEngine), 0, 0, sp));
    return ret(made ? 1 : 0);
}

TypeRecord g_master_record = [] {
    TypeRecord r;
    r.words[kTypeId / 4] = sound::kMasterTypeId;
    r.words[kTypeParamRecords / 4] = gaddr(g_master_record.records);
    r.words[kTypePortTable / 4] = gaddr(g_master_record.port_table);
    r.words[kTypeFunctions / 4] = gaddr(g_master_record.functions);
    r.kind = kMasterKind;
    // One creation argument: the word the engine's starter hands the bus (an address of its own).
    r.creation = 1;
    r.records[0][kParamRecordValueType] = kIntegerValue;
    r.ports = 1;
    r.port_table[1] = kInputPort;
    return r;
}();

uint32_t g_master_construct_stub = 0;

void fill_code_words() {
    TypeRecord& m = g_master_record;
    m.words[kTypeStateSize / 4] = code_address(f_002b1860);  // header and its one port: 88 bytes
    keep_stub(g_master_construct_stub, "master_bus_construct", construct_master_bus);
    m.words[kTypeConstruct / 4] = g_master_construct_stub;
    m.functions[1] = code_address(f_002b01f0);  // asks for as many frames as it is asked for
    m.functions[2] = code_address(f_002e3944);  // the bus return
    output_device_type();
    refresh_voice_types();
}

// The list holds the records from the start of the program on.
[[maybe_unused]] const bool g_list_filled = [] {
    g_builtin_plugin_types[kBuiltInMaster] = gaddr(&g_master_record);
    g_builtin_plugin_types[kBuiltInOutput] = output_device_type_record();
    for (u32 k = 0; k < kBuiltInVoiceCount; k++)
        g_builtin_plugin_types[kBuiltInVoiceFirst + k] = voice_type_record(k);
    return true;
}();

}  // namespace

void audio::refresh_builtin_plugin_types() { fill_code_words(); }

u32 audio::builtin_plugin_type_record(u32 k) {
    if (k == kBuiltInMaster) return gaddr(&g_master_record);
    if (k == kBuiltInOutput) return output_device_type_record();
    if (k >= kBuiltInVoiceFirst && k < kBuiltInVoiceFirst + kBuiltInVoiceCount)
        return voice_type_record(k - kBuiltInVoiceFirst);
    return 0;
}
