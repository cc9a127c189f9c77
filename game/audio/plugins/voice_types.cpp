// The plug-in types of a voice's six nodes, built on the host and registered with the built-in
// list: the sample player, two pass-through nodes, the pause switch (the graph control node,
// which stops its own graph and starts it again), the surround panner and the bus send into the
// master bus. Each record names the library's construct and process functions of its type; the
// player, whose control operation takes a whole AIFF sample in memory, is the host's own.
#include <cstddef>
#include <cstring>

#include "game/audio/engine/engine.h"
#include "game/audio/plugins/builtin_types.h"
#include "game/audio/plugins/plugin_construct.h"
#include "game/audio/sound/sound_manager.h"
#include "host.h"

using namespace audio;

namespace {

// The records of the voice's types: up to 16 parameter records (the panner's 4 creation and 11
// run-time ones).
using VoiceTypeRecord = HostTypeRecord<16>;

// Parameter value types of the records (the engine's normalisation turns the double defaults
// into the tagged form of their type).
constexpr u8 kIntegerValue = 0;
constexpr u8 kFloatValue = 1;

void set_record(VoiceTypeRecord& r, u32 k, u8 type, double value) {
    r.records[k][kParamRecordValueType] = type;
    std::memcpy(&r.records[k][kParamRecordDefault], &value, 8);
}

// ---- the sample player ----

// Instance fields after the 56-byte header.
constexpr u32 kPlData = 56;      // first sample frame
constexpr u32 kPlFrames = 60;    // frames of the sample
constexpr u32 kPlStep = 64;      // float: sample frames per output frame
constexpr u32 kPlPosition = 72;  // double: the frame position reached
constexpr u32 kPlState = 80;     // u8 (audio side)
constexpr u32 kPlChannels = 81;  // u8: channels of the sample
constexpr u32 kPlBytes = 82;     // u8: bytes per sample (1, 2 or 3)
constexpr u32 kPlPending = 83;   // u8 (game side): a play is posted and not yet run
constexpr u32 kPlayerStateBytes = 88;

enum PlayerState : u8 { kPlayerIdle = 0, kPlayerPlaying = 1, kPlayerFinished = 2 };

// Control operations and their argument blocks (words 8, 14 and 16 of play; byte 8 of query).
constexpr u32 kPlaySample = 32;
constexpr u32 kPlaySampleBytes = 36;
constexpr u32 kPlayAnswer = 64;
constexpr u32 kQueryFinished = 8;
constexpr u32 kOutputChannels = 2;

// Play command: {handler, player, first frame, frames, step bits, channels | bytes << 8}.
constexpr u32 kPlayCommandBytes = 24;
constexpr u32 kStopCommandBytes = 8;

u32 g_player_vtable[5];
u32 g_play_handler = 0, g_stop_handler = 0, g_player_control = 0, g_player_render = 0, g_player_construct = 0,
    g_state_size = 0;
VoiceTypeRecord g_records[6];

uint64_t play_command(u32 rec, u32, u32, u32, u32) {
    const u32 inst = load32(rec + 4);
    store32(inst + kPlData, load32(rec + 8));
    store32(inst + kPlFrames, load32(rec + 12));
    store32(inst + kPlStep, load32(rec + 16));
    ref<double>(inst + kPlPosition) = 0.0;
    ref<u8>(inst + kPlChannels) = u8(load32(rec + 20));
    ref<u8>(inst + kPlBytes) = u8(load32(rec + 20) >> 8);
    ref<u8>(inst + kPlState) = kPlayerPlaying;
    ref<u8>(inst + kPlPending) = 0;
    return ret(kPlayCommandBytes);
}

uint64_t stop_command(u32 rec, u32, u32, u32, u32) {
    const u32 inst = load32(rec + 4);
    ref<u8>(inst + kPlState) = kPlayerFinished;
    ref<u8>(inst + kPlPending) = 0;
    return ret(kStopCommandBytes);
}

// Sample s of a frame as a float of full scale 1: big-endian signed 8, 16 or 24 bits.
float sample_at(u32 at, u32 bytes) {
    const u8* b = ptr<u8>(at);
    switch (bytes) {
        case 1:
            return float(s8(b[0])) / 128.0f;
        case 2:
            return float(s16(u16(b[0] << 8 | b[1]))) / 32768.0f;
        default:
            return float(s32(u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8) >> 8) / 8388608.0f;
    }
}

// Play (op 4): the AIFF header of the sample at block word 8 (of block word 9 bytes) gives its
// format; frames of 8, 16 or 24 bits play from the next update on, at their rate, as many as the
// header counts and the bytes hold. Answers 1 in block word 16 when the sample plays, 0 when its
// header is refused or it holds no frame. Query (op 1): block byte 8 = 1 once the player has
// finished (or was never started). Stop (op 0): the player ends and its graph with it.
uint64_t player_control(u32 inst, u32 op, u32 block, u32, u32 sp) {
    const u32 engine = load32(inst + kInstEngine);
    if (op == sound::kOpPlay) {
        if (block == 0) return ret(0);
        store32(block + kPlayAnswer, 0);
        const u32 data = load32(block + kPlaySample), size = load32(block + kPlaySampleBytes);
        if (data == 0 || size == 0) return ret(0);
        alignas(4) u32 rate_bits = 0, frames = 0, channels = 0, bits = 0;
        StackArgs outs(sp, {gaddr(&channels), gaddr(&bits)});
        const s32 start =
            s32(lo32(f_002b4f08(data, size < sound::kSampleHeaderSpan ? size : sound::kSampleHeaderSpan,
                                gaddr(&rate_bits), gaddr(&frames), outs.sp)));
        const float rate = asf(rate_bits), out_rate = ref<float>(engine + kEngRate);
        if (start <= 0 || (bits != 8 && bits != 16 && bits != 24) || channels == 0 || !(out_rate > 0.0f))
            return ret(0);
        // A sample cut short plays the frames it holds.
        const u32 held = (size - u32(start)) / (channels * (bits / 8));
        if (held < frames) frames = held;
        if (frames == 0) return ret(0);
        const u32 cmd = command_reserve(engine, kPlayCommandBytes);
        if (cmd == 0) return ret(0);
        const u32 words[6] = {g_play_handler,         inst,
                              data + u32(start),      frames,
                              fbits(rate / out_rate), channels | (bits / 8) << 8};
        std::memcpy(ptr<void>(cmd), words, sizeof words);
        ref<u8>(inst + kPlPending) = 1;
        store32(block + kPlayAnswer, 1);
    } else if (op == sound::kOpQuery) {
        if (block == 0) return ret(0);
        const u8 state = ref<u8>(inst + kPlState);
        ref<u8>(block + kQueryFinished) = ref<u8>(inst + kPlPending) == 0 && state != kPlayerPlaying ? 1 : 0;
    } else if (op == sound::kOpStop) {
        const u32 cmd = command_reserve(engine, kStopCommandBytes);
        if (cmd != 0) {
            store32(cmd, g_stop_handler);
            store32(cmd + 4, inst);
        }
    }
    return ret(0);
}

// Render (instance r0, render context r1): 256 frames of the sample, two channels (a mono sample
// on both), linearly interpolated at the sample's rate; the frames past its end are silent. A
// player not yet started renders silence; a finished one renders nothing (0), which ends its
// graph.
uint64_t player_render(u32 inst, u32 ctx, u32, u32, u32) {
    const u8 state = ref<u8>(inst + kPlState);
    if (state == kPlayerFinished) return ret(0);
    swap_records(ctx);
    const u32 rec = load32(ctx + kCtxInput);
    float* out[kOutputChannels] = {ptr<float>(channel_of(rec, 0)), ptr<float>(channel_of(rec, 1))};
    ref<u8>(ctx + kCtxChannels) = kOutputChannels;
    store32(ctx + kCtxFrames, kBlockFrames);
    if (state != kPlayerPlaying) {
        for (float* o : out) std::memset(o, 0, 4 * kBlockFrames);
        return ret(1);
    }
    const u32 data = load32(inst + kPlData), frames = load32(inst + kPlFrames);
    const u32 channels = ref<u8>(inst + kPlChannels), bytes = ref<u8>(inst + kPlBytes);
    const u32 frame_bytes = channels * bytes;
    const double step = double(ref<float>(inst + kPlStep));
    double pos = ref<double>(inst + kPlPosition);
    for (u32 j = 0; j < kBlockFrames; j++) {
        const u32 i = pos < double(frames) ? u32(pos) : frames;
        if (i >= frames || frames == 0) {
            out[0][j] = out[1][j] = 0.0f;
            continue;
        }
        const u32 next = i + 1 < frames ? i + 1 : i;
        const float t = float(pos - double(i));
        for (u32 c = 0; c < kOutputChannels; c++) {
            const u32 ch = c < channels ? c : 0;
            const float a = sample_at(data + i * frame_bytes + ch * bytes, bytes);
            const float b = sample_at(data + next * frame_bytes + ch * bytes, bytes);
            out[c][j] = a + (b - a) * t;
        }
        pos += step;
    }
    ref<double>(inst + kPlPosition) = pos;
    if (!(pos < double(frames))) ref<u8>(inst + kPlState) = kPlayerFinished;
    return ret(1);
}

uint64_t player_construct(u32 inst, u32, u32, u32, u32) {
    if (inst == 0) return ret(1);
    store32(inst + kInstVtable, gaddr(g_player_vtable));
    store32(inst + kInstParams, inst + kPlayerStateBytes);  // no run-time parameters
    store32(inst + kPlData, 0);
    store32(inst + kPlFrames, 0);
    ref<float>(inst + kPlStep) = 0.0f;
    ref<double>(inst + kPlPosition) = 0.0;
    for (u32 at = kPlState; at <= kPlPending; at++) ref<u8>(inst + at) = 0;
    return ret(1);
}

// The size function of every record here: the bytes its record names.
uint64_t state_size(u32 entry, u32 r1, u32, u32, u32) {
    return ret(load32(load32(entry + kEntryType) + offsetof(VoiceTypeRecord, state_bytes)), r1);
}

// ---- the records ----

enum Slot : u32 { kPlayer, kPassA, kPassB, kPause, kPanner, kSend };

// Surround panner: creation arguments front, rear, normalisation mode, side; run-time parameters
// azimuth, distance, radius, rotation, centre weight, gain, LFE send, the three half-widths
// (written by its constructor) and the LFE input gain.
constexpr double kPannerCreation[4] = {30.0, 110.0, 1.0, 150.0};
constexpr u8 kPannerCreationTypes[4] = {kFloatValue, kFloatValue, kIntegerValue, kFloatValue};
constexpr double kPannerRuntime[11] = {0.0, 100.0, 0.0, 0.0, 0.0, 1.0, 0.0, 30.0, 110.0, 150.0, 0.0};
constexpr u32 kPannerStateBytes = 776;
constexpr u32 kPauseStateBytes = 96;
constexpr u32 kSendStateBytes = 144;
constexpr u32 kPassStateBytes = 56;

[[maybe_unused]] const bool g_records_made = [] {
    const u32 ids[6] = {sound::kPlayerTypeId,      sound::kVoiceProcessAId, sound::kVoiceProcessBId,
                        sound::kPauseSwitchTypeId, sound::kPannerTypeId,    sound::kGainTypeId};
    for (u32 k = 0; k < 6; k++) g_records[k].link(ids[k]);
    VoiceTypeRecord& player = g_records[kPlayer];
    player.kind = 1;  // the graph's main node: asked for frames by the pull loop
    player.state_bytes = kPlayerStateBytes;
    g_records[kPassA].state_bytes = g_records[kPassB].state_bytes = kPassStateBytes;
    VoiceTypeRecord& pause = g_records[kPause];
    pause.runtime = 1;
    set_record(pause, 0, kIntegerValue, 0.0);  // 1 paused, 0 playing
    pause.state_bytes = kPauseStateBytes;
    VoiceTypeRecord& panner = g_records[kPanner];
    panner.creation = 4;
    panner.runtime = 11;
    for (u32 k = 0; k < 4; k++) set_record(panner, k, kPannerCreationTypes[k], kPannerCreation[k]);
    for (u32 k = 0; k < 11; k++) set_record(panner, 4 + k, kFloatValue, kPannerRuntime[k]);
    panner.state_bytes = kPannerStateBytes;
    VoiceTypeRecord& send = g_records[kSend];
    send.runtime = 1;
    set_record(send, 0, kFloatValue, 1.0);  // the send gain
    send.ports = 1;
    send.port_table[1] = 0;  // an output port: connected to the master bus's input
    send.state_bytes = kSendStateBytes;
    return true;
}();

}  // namespace

void audio::refresh_voice_types() {
    keep_stub(g_play_handler, "voice_player_play_command", play_command);
    keep_stub(g_stop_handler, "voice_player_stop_command", stop_command);
    keep_stub(g_player_control, "voice_player_control", player_control);
    keep_stub(g_player_render, "voice_player_render", player_render);
    keep_stub(g_player_construct, "voice_player_construct", player_construct);
    keep_stub(g_state_size, "voice_type_state_size", state_size);
    const u32 nothing = no_operation();
    g_player_vtable[0] = nothing;
    g_player_vtable[1] = g_player_control;
    g_player_vtable[2] = nothing;
    g_player_vtable[3] = nothing;
    g_player_vtable[4] = nothing;

    struct Code {
        u32 construct, request, render;
    };
    const u32 answers_one = code_address(f_002b1fd0);  // leaves the block as it is
    const Code code[6] = {
        {g_player_construct, code_address(f_002b01f0), g_player_render},
        {code_address(f_002c3414), 0, answers_one},
        {code_address(f_002c3480), 0, answers_one},
        {code_address(f_002cdf0c), 0, answers_one},  // works through its list-A registration
        {code_address(f_002ea4bc), 0, code_address(f_002d5598)},
        {code_address(f_002ca764), 0, code_address(f_002d1030)},
    };
    for (u32 k = 0; k < 6; k++) {
        VoiceTypeRecord& r = g_records[k];
        r.words[kTypeStateSize / 4] = g_state_size;
        r.words[kTypeConstruct / 4] = code[k].construct;
        r.functions[1] = code[k].request ? code[k].request : code_address(f_002b01f0);
        r.functions[2] = code[k].render;
    }
}

u32 audio::voice_type_record(u32 k) { return k < 6 ? gaddr(&g_records[k]) : 0; }
