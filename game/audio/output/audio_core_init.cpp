// The audio-core natives: Init records the Java audio track, its output format, the JavaVM and
// the track's method ids in the AudioTrackBridge, where the PCM pump thread finds them; Release
// and the neighbouring entries do nothing.
#include <cstdio>

#include "game/audio/output/audio_track_bridge.h"
#include "game/audio/output/output_device.h"
#include "guest.h"
#include "guest_data.h"
#include "protos.h"

using namespace audio;

namespace {

// Standard JNIEnv function-table indices.
constexpr u32 kJniNewGlobalRef = 21;
constexpr u32 kJniGetObjectClass = 31;
constexpr u32 kJniGetMethodID = 33;
constexpr u32 kJniNewShortArray = 178;
constexpr u32 kJniGetJavaVM = 219;

constexpr u32 kPeriodFrames = 512;

constexpr char kPlayName[] = "play";
constexpr char kStopName[] = "stop";
constexpr char kWriteName[] = "write";
constexpr char kVoidSig[] = "()V";
constexpr char kWriteSig[] = "([SII)I";

u32 jni(u32 env, u32 index, u32 a = 0, u32 b = 0, u32 c = 0, u32 sp = 0) {
    return lo32(call_ind(load32(load32(env) + 4 * index), env, a, b, c, sp));
}

void report_failure(const char* what) { std::fprintf(stderr, "[AUDIO_INIT] error=%s\n", what); }

u32 bridge() { return gaddr(&g_audio_track_bridge); }

}  // namespace

GUEST_FN(f_002aba34) { return ret(r0, r1); }

// Fills the bridge once (JNIEnv, track, buffer frames, channel count; stack: sample rate). Every
// field is in place before the JavaVM word, which readers take as the sign of a filled record,
// is published.
GUEST_FN(f_002aba38) {
    const u32 b = bridge();
    if (const u32 vm = __atomic_load_n(ptr<u32>(b + kBrVm), __ATOMIC_ACQUIRE)) return ret(r0, vm);
    const u32 env = r0, track = r1;
    const s32 channels = s32(r3);

    u32 vm = 0;
    if (jni(env, kJniGetJavaVM, gaddr(&vm), 0, 0, sp) != 0 || !vm) {
        report_failure("GetJavaVM");
        return ret(r0, 0);
    }
    store32(b + kBrInitChannels, r3);
    store32(b + kBrInitFrames, r2);
    store32(b + kBrInitRate, stack_arg(sp, 0));

    const u32 global_track = jni(env, kJniNewGlobalRef, track, 0, 0, sp);
    if (!global_track) report_failure("NewGlobalRef track");
    store32(b + kBrTrack, global_track);
    const u32 cls = global_track ? jni(env, kJniGetObjectClass, global_track, 0, 0, sp) : 0;
    if (!cls) report_failure("GetObjectClass");
    store32(b + 28, cls);

    const struct {
        u32 field;
        const char* name;
        const char* sig;
    } methods[] = {
        {kBrPlay, kPlayName, kVoidSig}, {kBrStop, kStopName, kVoidSig}, {kBrWrite, kWriteName, kWriteSig}};
    for (const auto& m : methods) {
        const u32 id = cls ? jni(env, kJniGetMethodID, cls, gaddr(m.name), gaddr(m.sig), sp) : 0;
        if (!id) report_failure(m.name);
        store32(b + m.field, id);
    }

    const u32 array = channels > 0 ? jni(env, kJniNewShortArray, u32(channels) * kPeriodFrames, 0, 0, sp) : 0;
    const u32 global_array = array ? jni(env, kJniNewGlobalRef, array, 0, 0, sp) : 0;
    if (!global_array) report_failure("NewShortArray");
    store32(b + kBrArray, global_array);

    __atomic_store_n(ptr<u32>(b + kBrVm), vm, __ATOMIC_RELEASE);
    return ret(r0, vm);
}

// Java_..._Init (JNIEnv, class, track, buffer frames; stack: channel count, sample rate).
GUEST_FN(f_002abb80) {
    const StackArgs out(sp, {stack_arg(sp, 1)});
    return f_002aba38(r0, r2, r3, stack_arg(sp, 0), out.sp);
}

// Java_..._Release and its neighbours: no effect.
GUEST_FN(f_002abb98) { return ret(r0, r1); }
GUEST_FN(f_002abb9c) { return ret(0, r1); }
GUEST_FN(f_002abba4) { return ret(r0, r1); }

GUEST_EXPORT("Java_com_qx_QXAudioCore_AndroidQXAudioCore_Init", f_002abb80);
GUEST_EXPORT("Java_com_qx_QXAudioCore_AndroidQXAudioCore_Release", f_002abb98);
