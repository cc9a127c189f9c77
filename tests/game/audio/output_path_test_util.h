// The output path's test fixture: an engine and an output device on SDL's dummy audio driver, the
// audio-core Init native replaced by a recording stub, and a tap on the Java audio track's play,
// stop and write calls that keeps every sample handed to the track, in order.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "engine_test_util.h"
#include "game/audio/output/output_device.h"
#include "jvm/audio_track.h"
#include "jvm/jmethods.h"
#include "jvm/jni.h"
#include "jvm/jobjects.h"
#include "time_limit.h"

namespace outputpath {

using namespace enginetest;

// ---- the Java side: the audio-core Init native's part, and a tap on the track's calls ----

inline Mid g_play_mid, g_stop_mid, g_write_mid;
inline std::mutex g_tap_lock;
inline std::vector<int16_t> g_tapped;  // every sample handed to the track's write, in order
inline int g_plays = 0, g_stops = 0, g_detaches = 0;
inline u32 g_real_call_int = 0, g_real_call_void = 0, g_real_detach = 0;

inline Mid mid(const char* name, const char* sig) {
    Mid m{};
    std::snprintf(m.cls, sizeof m.cls, "android/media/AudioTrack");
    std::snprintf(m.name, sizeof m.name, "%s", name);
    std::snprintf(m.sig, sizeof m.sig, "%s", sig);
    return m;
}

inline uint64_t init_native(u32, u32, u32 track, u32, u32 sp) {
    const u32 b = track_bridge();
    store32(b + kBrVm, gaddr(g_vm_obj));
    ref<u8>(b + kBrInitChannels) = u8(stack_arg(sp, 0));
    ref<s32>(b + kBrInitRate) = s32(stack_arg(sp, 1));
    store32(b + kBrTrack, track);
    g_play_mid = mid("play", "()V");
    g_stop_mid = mid("stop", "()V");
    g_write_mid = mid("write", "([SII)I");
    store32(b + kBrPlay, gaddr(&g_play_mid));
    store32(b + kBrStop, gaddr(&g_stop_mid));
    store32(b + kBrWrite, gaddr(&g_write_mid));
    store32(b + kBrArray, new_prim_array(2 * kPumpPeriod, 2));
    return 0;
}

inline uint64_t tap_call_int(u32 env, u32 obj, u32 method, u32 va, u32 sp) {
    if (method == gaddr(&g_write_mid)) {
        const u32* a = ptr<u32>(va);
        const JObj* array = obj_at(a[0]);
        const auto* s = static_cast<const int16_t*>(array->p) + a[1];
        std::lock_guard<std::mutex> lk(g_tap_lock);
        g_tapped.insert(g_tapped.end(), s, s + a[2]);
    }
    return call_ind(g_real_call_int, env, obj, method, va, sp);
}
inline uint64_t tap_call_void(u32 env, u32 obj, u32 method, u32 va, u32 sp) {
    {
        std::lock_guard<std::mutex> lk(g_tap_lock);
        if (method == gaddr(&g_play_mid)) g_plays++;
        if (method == gaddr(&g_stop_mid)) g_stops++;
    }
    return call_ind(g_real_call_void, env, obj, method, va, sp);
}
inline uint64_t tap_detach(u32 vm, u32 a, u32 b, u32 c, u32 sp) {
    {
        std::lock_guard<std::mutex> lk(g_tap_lock);
        g_detaches++;
    }
    return call_ind(g_real_detach, vm, a, b, c, sp);
}

inline size_t tapped_samples() {
    std::lock_guard<std::mutex> lk(g_tap_lock);
    return g_tapped.size();
}

// The test's frames: frame f carries f in the left channel and a second pattern in the right one,
// both modulo 2^15, so that a gap, a repeat or a swapped channel shows.
inline int16_t left_of(u32 f) { return int16_t(f & 0x7FFF); }
inline int16_t right_of(u32 f) { return int16_t((f * 7 + 3) & 0x7FFF); }

// Checks that the samples are whole frames continuing the frame sequence from `first`.
inline ::testing::AssertionResult frames_continue(const std::vector<int16_t>& s, size_t from, u32 first) {
    if ((s.size() - from) % 2) return ::testing::AssertionFailure() << "half a frame";
    for (size_t i = from; i < s.size(); i += 2) {
        const u32 f = first + u32((i - from) / 2);
        if (s[i] != left_of(f) || s[i + 1] != right_of(f))
            return ::testing::AssertionFailure() << "frame " << (i - from) / 2 << ": got " << s[i] << ","
                                                 << s[i + 1] << " want " << left_of(f);
    }
    return ::testing::AssertionSuccess();
}

// Waits until `done()` holds: what a thread delivers is waited for within the test's time limit
// and no shorter one, so that a slow thread on a busy machine cannot fail a test. False only when
// the limit is near, so that the test can say what it waited for.
template <class F>
inline bool wait_until(F done) {
    return cvtest::wait_within_limit(done);
}

// The frames the mixer has rendered into output device `out`: those handed to the track, those in
// the device's ring and those staged for it, counted with the ring's hand-over held so that none
// is counted twice.
inline size_t rendered_frames(u32 out) {
    const RingGuard guard;
    return tapped_samples() / 2 + ring_available(out) + load32(out + kDevStaged);
}

// Waits until the track has been handed every frame the mixer had rendered into `out` by now and
// `frames` more: what the voices played before the call is then on the track, and the mixer has
// rendered `frames` frames since. The verdict is the mixer's, whatever the speed of its thread or
// the pump's; only the test's time limit bounds the wait.
inline bool mixer_passes(u32 out, size_t frames) {
    const size_t until = rendered_frames(out) + frames;
    return cvtest::wait_within_limit([&] { return tapped_samples() / 2 >= until; });
}

// The output plug-in type: no parameters, no ports.
struct OutputType {
    u32 words[16] = {};
    u32 addr() { return gaddr(words); }
};

class OutputPath : public testing::Test {
public:
    CountingAllocator alloc;
    u32 e = 0, dev = 0;
    OutputType type;
    uint8_t* dev_raw = nullptr;
    u32 exports_before = 0;
    static constexpr char kInitName[] = "Java_com_qx_QXAudioCore_AndroidQXAudioCore_Init";
    u32 saved_slots[3] = {};

    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("CV_AUDIO");
        g_log_java = 0;
        e = make_engine(alloc);
        static const u32 init_stub = stub_of("test_audio_init", init_native);
        exports_before = g_exports_n;
        // The library's own Init native steps aside for the recording stub.
        for (u32 i = 0; i < exports_before; i++)
            if (std::strcmp(g_exports[i].name, kInitName) == 0) g_exports[i].name[0] = '-';
        g_exports[g_exports_n++] = {strdup("Java_com_qx_QXAudioCore_AndroidQXAudioCore_Init"), init_stub};
        testing::internal::CaptureStderr();
        cv_java_audio_start(gsp());
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_NE(cv_audio_device, 0u) << "no SDL audio device: " << log;

        auto* env_table = ptr<u32>(g_env_obj[0]);
        auto* vm_table = ptr<u32>(g_vm_obj[0]);
        saved_slots[0] = env_table[50];
        saved_slots[1] = env_table[62];
        saved_slots[2] = vm_table[5];
        g_real_call_int = env_table[50];
        g_real_call_void = env_table[62];
        g_real_detach = vm_table[5];
        env_table[50] = stub_of("test_tap_call_int", tap_call_int);
        env_table[62] = stub_of("test_tap_call_void", tap_call_void);
        vm_table[5] = stub_of("test_tap_detach", tap_detach);
        g_tapped.clear();
        g_plays = g_stops = g_detaches = 0;

        dev_raw = static_cast<uint8_t*>(std::aligned_alloc(16, 1024));
        std::memset(dev_raw, 0, 1024);
        dev = gaddr(dev_raw);
        store32(dev + kInstVtable, device_vtable());
        store32(dev + kInstEngine, e);
        store32(dev + kInstType, type.addr());
    }
    void TearDown() override {
        // A test may leave the pump running: stop the output and join the pump before the device
        // it reads goes away.
        if (ref<u8>(dev + kDevPumpRunning) != 0) {
            store32(track_bridge() + kBrOutputState, 0);
            f_002b8f24(dev, 0, 0, 0, gsp());
        }
        auto* env_table = ptr<u32>(g_env_obj[0]);
        env_table[50] = saved_slots[0];
        env_table[62] = saved_slots[1];
        ptr<u32>(g_vm_obj[0])[5] = saved_slots[2];
        testing::internal::CaptureStderr();
        cv_java_audio_shutdown(gsp());
        testing::internal::GetCapturedStderr();
        while (g_exports_n > exports_before) std::free(g_exports[--g_exports_n].name);
        for (u32 i = 0; i < exports_before; i++)
            if (std::strcmp(g_exports[i].name + 1, kInitName + 1) == 0) g_exports[i].name[0] = 'J';
        std::free(dev_raw);
        g_audio_track_bridge.engine = 0;
    }

    // Slot 0 closes the device (as the output type's teardown does), slot 1 is its control.
    static u32 device_vtable() {
        static u32 table[4];
        table[0] = stub_of("test_device_teardown", [](u32 d, u32, u32, u32, u32 sp) -> uint64_t {
            f_002c1de0(d, 0, 0, 0, sp);
            return 0;
        });
        table[1] = img(0x002e9ab0);
        table[2] = table[3] = img(0x002a721c);
        return gaddr(table);
    }

    // Initialises and opens the device: timer mode without the mixer thread starts the pump only.
    void open(bool mixer_thread) {
        ref<u8>(e + 329) = mixer_thread ? 0 : 1;
        ref<u8>(e + 330) = 0;
        u32 config[3] = {0, 0, 0};
        ASSERT_EQ(lo32(f_002df7a8(dev, gaddr(config), 0, 0, gsp())), 1u);
    }

    u32 capacity() { return load32(dev + kDevCapacity); }

    // Stages frames [first, first + n) in the mix block.
    void stage(u32 first, u32 n) {
        auto* mix = ptr<int16_t>(load32(dev + kDevMix));
        for (u32 i = 0; i < n; i++) {
            mix[2 * i] = left_of(first + i);
            mix[2 * i + 1] = right_of(first + i);
        }
        store32(dev + kDevMixRead, 0);
        store32(dev + kDevStaged, n);
    }
};

}  // namespace outputpath
