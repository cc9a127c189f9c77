// The engine's parameter interface: the audio commands that game-side code posts (parameter
// values, port connections, graph release), the readers of a plug-in type's default values, the
// in-place construction of a plug-in node, the registry lookup, and the normalisation of a
// parameter default into the engine's tagged 8-byte value form.
#include "game/audio/engine/engine.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

// PluginParamDesc: 40 bytes, type code at byte 1, default value at bytes 8-15.
constexpr u32 kParamDescSize = 40;
constexpr u32 kParamDescType = 1;
constexpr u32 kParamDescDefault = 8;

// Tag word of a tagged ParamValue: the base ORed with the type code.
constexpr u32 kValueTagBase = 0x7FF7FFF0;

// The float both header words +36 and +40 of a new node start from.
constexpr float kNodeInitialLevel = 1.0f;

// Command handlers.
constexpr u32 kIntegerParameterHandler = 0x002ca14c;
constexpr u32 kFloatParameterHandler = 0x002ca1ac;
constexpr u32 kGraphReleaseHandler = 0x002d1620;
constexpr u32 kPortDisconnectHandler = 0x002c59ac;
constexpr u32 kPortConnectHandler = 0x002ce388;

// Copies `count` default values starting at parameter descriptor `first` of `type`.
void copy_defaults(u32 type, u32 first, u32 count, u32 dest) {
    const u32 descs = load32(type + kTypeParamRecords);
    for (u32 i = 0; i < count; i++)
        std::memcpy(ptr<void>(dest + 8 * i),
                    ptr<void>(descs + kParamDescSize * (first + i) + kParamDescDefault), 8);
}

u32 first_block(u32 type) { return ref<u8>(type + kTypeFirstBlock); }
u32 second_block(u32 type) { return ref<u8>(type + kTypeSecondBlock); }

// The engine a node posts on.
u32 node_engine(u32 node) { return load32(node + kInstEngine); }
// The engine of a port: port -> its node -> the node's graph -> the graph's engine.
u32 port_engine(u32 port) { return load32(port_graph(port) + kGraphEngine); }

// Appends one record of `words` to the engine's command buffer; a full buffer refuses it.
void post(u32 engine, std::initializer_list<u32> words) {
    const u32 record = command_reserve(engine, 4 * u32(words.size()));
    if (record == 0) return;
    u32 at = record;
    for (u32 w : words) {
        store32(at, w);
        at += 4;
    }
}

void post_parameter(u32 handler, u32 node, u32 index, u32 value) {
    post(node_engine(node), {img(handler), node, index, value});
}

s32 saturate_signed(double x) {
    if (x != x) return 0;
    if (x >= 2147483648.0) return 0x7FFFFFFF;
    if (x <= -2147483648.0) return s32(0x80000000u);
    return s32(x);
}

u32 saturate_unsigned(double x) {
    if (x != x || x <= 0.0) return 0;
    if (x >= 4294967296.0) return 0xFFFFFFFFu;
    return u32(x);
}

}  // namespace

// Copies the creation-argument defaults of type r1 to array r2.
GUEST_FN(f_002adff0) {
    copy_defaults(r1, 0, first_block(r1), r2);
    return ret(r0);
}

// Copies the defaults of the argument group of control operation r2 of type r1 to array r3.
GUEST_FN(f_002ae024) {
    const u32 type = r1, op = r2;
    const u32 groups = load32(type + kTypeParamGroups);
    if (!groups) return ret(r0);  // a type without argument groups has no defaults to copy
    u32 first = first_block(type) + second_block(type);
    for (u32 k = 0; k < op; k++) first += load32(groups + 8 * k);
    copy_defaults(type, first, load32(groups + 8 * op), r3);
    return ret(r0);
}

// Copies the run-time parameter defaults of type r0 to array r1.
GUEST_FN(f_002ae090) {
    copy_defaults(r0, first_block(r0), second_block(r0), r1);
    return ret(r0);
}

// Constructs a node of type r2 in place at r0 inside graph r1 from description r3; the stack word
// is the previous node's channel count. 0 when the type's construction fails.
GUEST_FN(f_002ae0d0) {
    const u32 node = r0, graph = r1, type = r2, desc = r3;
    ref<float>(node + 36) = kNodeInitialLevel;
    ref<float>(node + 40) = kNodeInitialLevel;
    store32(node + kInstGraph, graph);
    ref<u8>(node + kInstSkip) = 0;
    store32(node + kInstTime, 0);
    store32(node + kInstType, type);
    store32(node + kInstEngine, g_audio_track_bridge.engine);
    ref<u8>(node + kInstInputChannels) = u8(stack_arg(sp, 0));
    ref<u8>(node + kInstChannels) = ref<u8>(desc + 8);
    ref<u8>(node + kInstRegistrationCount) = 0;
    store32(node + 4, 0);
    store32(node + 8, 0);
    if (lo32(call_ind(load32(type + kTypeConstruct), node, load32(desc), type, desc, sp)) != 0)
        return ret(node);
    vcall(node, 0, 0, 0, 0, sp);
    vcall(node, 3, 0, 0, 0, sp);
    return ret(0);
}

// Posts an integer value r2 for parameter r1 of node r0.
GUEST_FN(f_002ae170) {
    post_parameter(kIntegerParameterHandler, r0, r1, r2);
    return ret(r0);
}

// Posts a float value (bits r2) for parameter r1 of node r0.
GUEST_FN(f_002ae1a8) {
    post_parameter(kFloatParameterHandler, r0, r1, r2);
    return ret(r0);
}

// Calls the control operation r1 of node r0 with argument array r2.
GUEST_FN(f_002ae1e4) { return vcall(r0, 1, r1, r2, 0, sp); }

// The empty operation.
GUEST_FN(f_002ae1f8) { return ret(r0, r1); }

// Port r1 of node r0, or 0 past the type's port count.
GUEST_FN(f_002ae1fc) {
    if (r1 >= instance_port_count(r0)) return ret(0);
    return ret(instance_port(r0, r1));
}

// The registered plug-in type of id r1 in registry r0, or 0.
GUEST_FN(f_002ae21c) {
    for (u32 link = load32(r0); link != 0; link = load32(link)) {
        const u32 type = link - kTypeLink;
        if (load32(type + kTypeId) == r1) return ret(type);
    }
    return ret(0);
}

// Rewrites the default of parameter descriptor r1 into the tagged form of its type code.
GUEST_FN(f_002ae264) {
    const u32 value = r1 + kParamDescDefault;
    const u32 code = ref<u8>(r1 + kParamDescType);
    const double d = ref<double>(value);
    u32 payload = load32(value);
    switch (code) {
        case 0:
        case 6:
            payload = u32(saturate_signed(d));
            break;
        case 1:
            payload = fbits(float(d));
            break;
        case 2:
            return ret(r0);
        case 3:
        case 4:
            payload = 0;
            break;
        case 5:
            payload = saturate_unsigned(d);
            break;
        case 7:
            payload = (d != 0.0 || d != d) ? 1 : 0;
            break;
        default:
            break;
    }
    store32(value, payload);
    store32(value + 4, kValueTagBase | (code == 0 ? 6 : code));
    return ret(r0);
}

// Posts a disconnect of port r0.
GUEST_FN(f_002ae974) {
    post(port_engine(r0), {img(kPortDisconnectHandler), r0});
    return ret(r0);
}

// Connects ports r0 and r1 (output first in the command); ports of the same direction are left
// alone; r1 = 0 disconnects r0.
GUEST_FN(f_002ae9b8) {
    const u32 a = r0, b = r1;
    const u32 engine = port_engine(a);
    if (b == 0) {
        post(engine, {img(kPortDisconnectHandler), a});
        return ret(a);
    }
    const u32 da = load32(a + kPortKind), db = load32(b + kPortKind);
    if (da != 0 && db != 1)
        post(engine, {img(kPortConnectHandler), b, a});
    else if (da == 0 && db != 0)
        post(engine, {img(kPortConnectHandler), a, b});
    return ret(a);
}

// Stores job scheduler r1 for engine r0's deferred work.
GUEST_FN(f_002aed34) {
    store32(r0 + 72, r1);
    return ret(r0);
}

// Frees block r1 through Allocator r2.
GUEST_FN(f_002aed3c) {
    gallocator_free(r2, r1, 0, sp);
    return ret(0);
}

// Sets and reads the engine's master input node.
GUEST_FN(f_002aed58) {
    store32(r0 + kEngMasterBus, r1);
    return ret(r0);
}
GUEST_FN(f_002aed60) { return ret(load32(r0 + kEngMasterBus)); }

// Posts the release of graph r0.
GUEST_FN(f_002aed94) {
    post(load32(r0 + kGraphEngine), {img(kGraphReleaseHandler), r0});
    return ret(r0);
}
