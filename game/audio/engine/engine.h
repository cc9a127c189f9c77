// Layouts of the audio engine's own objects: the AudioEngine, graph instances, the plug-in
// instance header, ports, callback lists and render contexts, as byte offsets, with the
// constants the engine's code shares and a few small access helpers.
#pragma once

#include <cstddef>

#include "game/audio/audio_types.h"
#include "game/audio/output/audio_track_bridge.h"
#include "guest.h"

namespace audio {

// ---- AudioEngine (one block of 31,232 bytes, alignment 128) ----
constexpr u32 kEngineSize = 0x7A00;
constexpr u32 kEngTime = 0;           // double: engine time in seconds
constexpr u32 kEngFinished = 8;       // state 2 list head
constexpr u32 kEngFinishing = 12;     // state 1
constexpr u32 kEngStopped = 16;       // state 4
constexpr u32 kEngPendingStop = 20;   // state 3
constexpr u32 kEngPendingStart = 24;  // state 5
constexpr u32 kEngAllocator = 28;
constexpr u32 kEngMasterBus = 44;
constexpr u32 kEngPluginRegistry = 48;
constexpr u32 kEngDecoderRegistry = 52;
constexpr u32 kEngDevice = 64;
constexpr u32 kEngLockCallback = 108;
constexpr u32 kEngUnlockCallback = 112;
constexpr u32 kEngUpdateLockPtr = 116;
constexpr u32 kEngLockPtr = 120;
constexpr u32 kEngActive = 132;  // array of {graph instance, block size}
constexpr u32 kEngOrderFirst = 136;
constexpr u32 kEngOrderHead = 140;
constexpr u32 kEngStartChain = 144;
constexpr u32 kEngCallbackLists = 148;  // two 32-byte EngineCallbackLists
constexpr u32 kEngCallbackDuration = 212;
constexpr u32 kEngCallbackCurrent = 216;
constexpr u32 kEngRemovalList = 220;
constexpr u32 kEngRemovalNode = 224;
constexpr u32 kEngServices = 232;
constexpr u32 kEngCommandCapacity = 236;
constexpr u32 kEngCommandHighWater = 244;
constexpr u32 kEngBlockDuration = 248;
constexpr u32 kEngRate = 252;
constexpr u32 kEngTimingScale = 256;
constexpr u32 kEngLoadLimit = 260;
constexpr u32 kEngCommandTime = 268;
constexpr u32 kEngCallbackTime = 272;
constexpr u32 kEngLoadTime = 276;
constexpr u32 kEngStartStopTime = 280;
constexpr u32 kEngChannelCapacity = 288;
constexpr u32 kEngUpdateCounter = 292;
constexpr u32 kEngMostActive = 308;
constexpr u32 kEngInitialActive = 312;
constexpr u32 kEngActiveCount = 316;     // u16
constexpr u32 kEngOrderChanged = 318;    // u16
constexpr u32 kEngActiveCapacity = 320;  // u16
constexpr u32 kEngDeepestLevel = 322;    // u16
constexpr u32 kEngTimingMask = 324;
constexpr u32 kEngOptionFeedbackLog = 343;
constexpr u32 kEngLock = 352;
constexpr u32 kEngUpdateLock = 368;

// ---- graph instance ----
constexpr u32 kGraphCost = 0;  // floats +0, +4, +8
constexpr u32 kGraphCostSlot = 12;
constexpr u32 kGraphEngine = 16;
constexpr u32 kGraphFunction = 20;
constexpr u32 kGraphNodeTable = 24;
constexpr u32 kGraphLink = 28;  // {next, previous} of the engine's state lists
constexpr u32 kGraphOrderPrev = 36;
constexpr u32 kGraphOrderNext = 40;
constexpr u32 kGraphStartNext = 44;
constexpr u32 kGraphLevel = 48;  // u16
constexpr u32 kGraphField52 = 52;
constexpr u32 kGraphTail = 56;
constexpr u32 kGraphPlayed = 60;
constexpr u32 kGraphEnd = 64;
constexpr u32 kGraphCreated = 68;
constexpr u32 kGraphPriority = 72;
constexpr u32 kGraphRawTime = 76;
constexpr u32 kGraphSize = 80;
constexpr u32 kGraphStage = 84;
constexpr u32 kGraphNodeCount = 88;  // u8
constexpr u32 kGraphPositionMark = 89;
constexpr u32 kGraphMainNode = 90;
constexpr u32 kGraphState = 91;
constexpr u32 kGraphRequest = 92;
constexpr u32 kGraphFlag93 = 93;
constexpr u32 kGraphFlag94 = 94;
constexpr u32 kGraphFlag95 = 95;
constexpr u32 kGraphOutputFlag = 96;
constexpr u32 kGraphRoot = 97;
constexpr u32 kGraphEndReason = 100;
constexpr u32 kGraphNodes = 104;

enum GraphState : u8 {
    kRunning = 0,
    kFinishing = 1,
    kFinished = 2,
    kStopRequested = 3,
    kStopped = 4,
    kStartRequested = 5
};
enum EndReason : u32 { kEndActivationFailed = 1, kEndDropped = 2, kEndPlayedOut = 3, kEndStopped = 4 };

// Level marks of the processing order.
constexpr u16 kLevelUnvisited = 0xFFFF;
constexpr u16 kLevelVisiting = 0xFFFE;
constexpr u16 kLevelSource = 0xFFFD;

// ---- plug-in instance header ----
constexpr u32 kInstVtable = 0;
constexpr u32 kInstEngine = 12;
constexpr u32 kInstGraph = 16;
constexpr u32 kInstParams = 20;  // runtime parameter block
constexpr u32 kInstPorts = 24;
constexpr u32 kInstType = 28;
constexpr u32 kInstRegistrations = 32;  // + 4 j
constexpr u32 kInstTailShare = 40;
constexpr u32 kInstTime = 44;
constexpr u32 kInstSkip = 48;
constexpr u32 kInstInputChannels = 49;
constexpr u32 kInstChannels = 50;
constexpr u32 kInstRegistrationCount = 51;

// ---- plug-in type descriptor ----
constexpr u32 kTypeStateSize = 4;
constexpr u32 kTypeConstruct = 8;
constexpr u32 kTypeFunctions = 12;
constexpr u32 kTypeParamRecords = 20;
constexpr u32 kTypeParamGroups = 24;
constexpr u32 kTypePortTable = 28;
constexpr u32 kTypeLink = 40;
constexpr u32 kTypeId = 44;
constexpr u32 kTypeKind = 48;
constexpr u32 kTypeFirstBlock = 49;
constexpr u32 kTypeSecondBlock = 50;
constexpr u32 kTypeGroupCount = 51;
constexpr u32 kTypePortCount = 52;
constexpr u32 kTypePrepared = 55;

// ---- port (36 bytes) ----
constexpr u32 kPortSize = 36;
constexpr u32 kPortList = 0;  // input: first output; output: next output of the same input
constexpr u32 kPortPrev = 4;
constexpr u32 kPortInput = 8;
constexpr u32 kPortCallback = 12;
constexpr u32 kPortBuffer = 16;
constexpr u32 kPortChannels = 20;
constexpr u32 kPortByte21 = 21;
constexpr u32 kPortByte22 = 22;
constexpr u32 kPortIsOutput = 23;
constexpr u32 kPortInstanceOffset = 24;
constexpr u32 kPortKind = 28;
constexpr u32 kPortFeedback = 32;

// ---- callback lists ----
constexpr u32 kListIndexNone = 3;

// ---- render context ----
constexpr u32 kCtxScratch = 64;
constexpr u32 kCtxTime = 30848;
constexpr u32 kCtxEngine = 30856;
constexpr u32 kCtxInput = 30860;
constexpr u32 kCtxOutput = 30864;
constexpr u32 kCtxAssembly = 30868;
constexpr u32 kCtxJob = 30872;
constexpr u32 kCtxJobTime = 30876;
constexpr u32 kCtxFrames = 30880;
constexpr u32 kCtxRate = 30884;
constexpr u32 kCtxRateFactor = 30888;
constexpr u32 kCtxChannels = 30892;

// Channel-buffer record (20 bytes).
struct ChannelRecord {
    u32 engine;
    u32 data;
    u32 word8;
    u16 position;
    u16 stride;
    u8 capacity;
    u8 pad[3];
};
static_assert(sizeof(ChannelRecord) == 20 && offsetof(ChannelRecord, stride) == 14);

// Address of channel k of a channel-buffer record.
inline u32 channel_of(u32 record, u32 k) {
    const auto& r = ref<ChannelRecord>(record);
    return r.data + 4 * k * r.stride;
}

// Swaps the render context's input and output records.
inline void swap_records(u32 ctx) {
    const u32 a = load32(ctx + kCtxInput);
    store32(ctx + kCtxInput, load32(ctx + kCtxOutput));
    store32(ctx + kCtxOutput, a);
}

// ---- engine literals (values of the library image) ----
constexpr double kInitialEngineTime = 0.0;
constexpr float kBlockDurationNumerator = 256.0f;  // frames per block: duration = this / rate
constexpr float kLatencyFirst = 0.02f;             // engine +92
constexpr float kLatencySecond = 0.04f;            // engine +96
constexpr float kTimingScale = 1.0f;               // engine +256 until the device sets it
constexpr float kLoadLimit = 2.0f;                 // engine +260: at or above kLoadActive, no drops
constexpr float kCostReset = 0.0f;                 // cost words of a new or ended graph instance
constexpr float kLoadK1 = 1.0f / 3.0f;             // average of three busy samples
constexpr float kLoadActive = 1.0f;                // K2: drops only while the limit is below it
constexpr float kLoadK3 = 1.0e-6f;                 // K3: seconds per microsecond
constexpr float kPriorityCeiling = 3.0e38f;        // K4: initial candidate priority
constexpr float kGraphCostK = 1.0f / 3.0f;         // render cost: average of three samples
constexpr float kGraphDefaultPriority = 1.0f;      // graph +72 at creation
constexpr float kRateFactorUnity = 1.0f;           // render context +30888 per graph
constexpr float kBlockLength = 256.0f;             // frames of one block (played-length step)
constexpr u32 kSharedListKey = 0x4C535345;         // service key of the EngineSharedList

// Clock categories.
constexpr u32 kClockRender = 1;
constexpr u32 kClockCallbacks = 2;
constexpr u32 kClockGraph = 4;
constexpr u32 kClockUpdate = 8;

// Name tags of the engine's allocations.
extern const char kEngineTag[];

}  // namespace audio

namespace audio {

// ---- engine helpers shared by the engine's units ----

// Engine lock around a phase of the update or a game-side call.
void engine_lock(u32 engine, u32 sp);
void engine_unlock(u32 engine, u32 sp);

// Graph instance lists of the engine, linked through the instance's +28 link.
void graph_list_push(u32 engine, u32 head_offset, u32 graph);
void graph_list_unlink(u32 engine, u32 head_offset, u32 graph);
inline u32 graph_of_link(u32 link) { return link ? link - kGraphLink : 0; }
inline u32 graph_node(u32 graph, u32 k) { return load32(graph + kGraphNodes + 4 * k); }

// Removes the graph's entry from the active array (later entries move down); false when absent.
bool active_remove(u32 engine, u32 graph);

// The end steps of a graph instance: unlinked when finishing, given the reason, state 2, cost
// reset, instance times cleared, out of the active array and on the finished list.
void graph_end(u32 graph, u32 reason, float cost_reset);

// Reserves `size` bytes at the end of the engine's command buffer and answers their address, or
// 0 when the record would not fit (the record is refused; the first refusal is logged).
u32 command_reserve(u32 engine, u32 size);
// True when a record of `size` bytes fits in the engine's command buffer now; a refusal is
// logged like those of command_reserve.
bool command_fits(u32 engine, u32 size);

// Callback list nodes: moves a node between the active and inactive lists of its list.
void callback_node_set_active(u32 list, u32 node, bool active);
// Returns a node to its list's free chain and lowers the count of nodes in use.
void callback_node_release(u32 list, u32 node);

// Cross-thread words of the AudioTrackBridge and of devices, read and written atomically.
inline u32 atomic_load32(u32 addr) { return __atomic_load_n(ptr<u32>(addr), __ATOMIC_SEQ_CST); }
inline u8 atomic_load8(u32 addr) { return __atomic_load_n(ptr<u8>(addr), __ATOMIC_SEQ_CST); }

// The output path's reset request, set by the output device and consumed by the reset command.
extern u32 g_output_reset_flag;

}  // namespace audio

namespace audio {

// Type id of the processing order's root type (the master bus).
constexpr u32 kRootTypeId = 0x4D415354;

// The library's list of named buses: head word (links at bus +88 next, +92 previous link).
extern u32 g_named_bus_head;

// The instance a port belongs to.
inline u32 port_instance(u32 port) { return port + load32(port + kPortInstanceOffset); }
inline u32 port_graph(u32 port) { return load32(port_instance(port) + kInstGraph); }
inline u32 instance_port_count(u32 inst) { return ref<u8>(load32(inst + kInstType) + kTypePortCount); }
inline u32 instance_port(u32 inst, u32 k) { return load32(inst + kInstPorts) + kPortSize * k; }
// Offset of the embedded lock of a connection buffer of `channels` channels.
inline u32 connection_lock_offset(u32 channels) { return (channels * 1028 + 19) & ~15u; }

// Connects output port `out` into input port `in` (the steps of the connect command).
void port_connect(u32 out, u32 in, u32 sp);

}  // namespace audio

namespace audio {

// Head of the process-wide list of voice-limit groups (linked through each group's word +12).
extern u32 g_voice_limit_groups;

}  // namespace audio

// Descriptor of the built-in 16-bit little-endian PCM decoder type (a table of the library image).
extern uint32_t dt_pcm16_little[];
