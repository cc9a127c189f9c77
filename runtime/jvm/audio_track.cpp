// The audio bridge on SDL audio: device open and close, the play state, and AudioTrack.write,
// which queues the game's samples and blocks while the queue is full (on the fixed game clock it
// queues what fits and drops the rest, counting what it dropped).
#include "audio_track.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "../front/front_sdl.h"
#include "../game_clock.h"
#include "../host.h"
#include "../natives.h"
#include "../settings.h"
#include "jobjects.h"

std::mutex cv_audio_lock;
SDL_AudioDeviceID cv_audio_device;
int cv_audio_playing;
uint32_t cv_audio_epoch;
uint32_t cv_audio_limit = 16384;
uint64_t cv_audio_samples;
uint64_t cv_audio_nonzero;
uint64_t cv_audio_dropped;
uint64_t cv_audio_dropped_nonzero;
int cv_java_audio_started;

namespace {

constexpr int RATE = 48000;
constexpr int CHANNELS = 2;
constexpr int SDL_BUFFER_FRAMES = 1024;
constexpr int TRACK_BUFFER_FRAMES = 4096;  // what the game is told, and what the open line shows
constexpr uint32_t QUEUE_LIMIT = 16384;    // 4096 stereo frames, about 85 ms

const char* const AUDIO_CORE_CLASS = "com/qx/QXAudioCore/AndroidQXAudioCore";

bool audio_disabled() { return !setting_on("CV_AUDIO", true); }

// The sound library's own error lines (a machine without a sound card gets a dozen) go to the
// platform-call trace instead of standard error: the "[AUDIO]" line says what they amount to.
// The library is the one SDL's audio driver loads; it stays loaded with the handler.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                                  ...);

void alsa_error_to_trace(const char* file, int line, const char*, int, const char* fmt, ...) {
    if (!trace_f) return;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    std::fprintf(trace_f, "[ALSA] %s:%d: %s\n", file, line, text);
}

void route_alsa_errors() {
    static bool done = false;
    if (done) return;
    done = true;
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler")))
        set(alsa_error_to_trace);
}

// Opens the output device unless one is open; false when it cannot be opened. Lock held.
bool open_device() {
    if (cv_audio_device) return true;
    route_alsa_errors();
    sdl_route_messages();
    SDL_AudioDeviceID dev = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{}, have{};
        want.freq = RATE;
        want.format = AUDIO_S16LSB;
        want.channels = CHANNELS;
        want.samples = SDL_BUFFER_FRAMES;
        dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (!dev) {
        // Said once: the game's Startup calls ask again.
        static bool said = false;
        if (!said)
            std::fprintf(stderr, "[AUDIO] no sound output (%s): the run goes on silent\n", SDL_GetError());
        said = true;
        return false;
    }
    cv_audio_device = dev;
    cv_audio_epoch++;
    cv_audio_playing = 0;
    cv_audio_limit = QUEUE_LIMIT;
    cv_audio_samples = cv_audio_nonzero = cv_audio_dropped = cv_audio_dropped_nonzero = 0;
    std::fprintf(stderr, "[AUDIO_OPEN] driver=%s rate=%d channels=%d format=S16 buffer_frames=%d\n",
                 SDL_GetCurrentAudioDriver(), RATE, CHANNELS, TRACK_BUFFER_FRAMES);
    return true;
}

uint32_t count_nonzero(const int16_t* s, uint32_t n) {
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; i++) k += s[i] != 0;
    return k;
}

}  // namespace

void cv_java_audio_start(uint32_t sp) {
    if (cv_java_audio_started || audio_disabled()) return;
    uint32_t init = find_export(NATIVE_AUDIO_INIT);
    if (!init) return;
    {
        std::lock_guard<std::mutex> lk(cv_audio_lock);
        if (!open_device()) return;  // stays unstarted: a later Startup tries again
    }
    JArg a[4];
    a[0].i = new_obj(K_OBJECT, "android/media/AudioTrack", nullptr, 0);
    a[1].i = TRACK_BUFFER_FRAMES;
    a[2].i = CHANNELS;
    a[3].i = RATE;
    call_java_native(init, class_handle(AUDIO_CORE_CLASS), "LIII", 4, a, sp);
    cv_java_audio_started = 1;
}

void cv_java_audio_shutdown(uint32_t sp) {
    if (cv_java_audio_started) {
        cv_audio_control(0, true);
        if (uint32_t rel = find_export(NATIVE_AUDIO_RELEASE))
            call_java_native(rel, class_handle(AUDIO_CORE_CLASS), "", 0, nullptr, sp);
        cv_java_audio_started = 0;
    }
    cv_audio_close();
}

void cv_audio_control(int playing, bool clear) {
    std::lock_guard<std::mutex> lk(cv_audio_lock);
    if (!cv_audio_device) return;
    cv_audio_playing = playing;
    SDL_PauseAudioDevice(cv_audio_device, playing ? 0 : 1);
    if (clear) {
        SDL_ClearQueuedAudio(cv_audio_device);
        cv_audio_epoch++;
    }
}

void cv_audio_close() {
    std::lock_guard<std::mutex> lk(cv_audio_lock);
    cv_audio_playing = 0;
    cv_audio_epoch++;
    if (!cv_audio_device) return;
    SDL_CloseAudioDevice(cv_audio_device);
    cv_audio_device = 0;
    std::fprintf(stderr, "[AUDIO_CLOSE] samples=%llu nonzero=%llu dropped=%llu dropped_nonzero=%llu\n",
                 (unsigned long long)cv_audio_samples, (unsigned long long)cv_audio_nonzero,
                 (unsigned long long)cv_audio_dropped, (unsigned long long)cv_audio_dropped_nonzero);
}

int32_t cv_audio_write(uint32_t array, int32_t offset, int32_t count) {
    JObj* a = obj_at(array);
    if (!a || a->kind != K_ARRAY || a->esz != 2 || !a->p || offset < 0 || count < 0 ||
        uint32_t(offset) > a->n || a->n - uint32_t(offset) < uint32_t(count))
        return -2;
    const int16_t* src = static_cast<const int16_t*>(a->p) + offset;

    std::unique_lock<std::mutex> lk(cv_audio_lock);
    uint32_t epoch = cv_audio_epoch;
    if (count == 0) return 0;
    uint32_t written = 0;
    while (cv_audio_device && cv_audio_epoch == epoch && cv_audio_playing) {
        uint32_t q = SDL_GetQueuedAudioSize(cv_audio_device), limit = cv_audio_limit;
        // On the fixed game clock the game's time, not the device, paces the output: what
        // does not fit in the queue (the device's thread has fallen behind) is not played.
        if ((q >= limit || limit - q < 2) && game_clock::fixed()) {
            const uint32_t rest = uint32_t(count) - written;
            cv_audio_dropped += rest;
            cv_audio_dropped_nonzero += count_nonzero(src + written, rest);
            return int32_t(written);
        }
        if (q >= limit || limit - q < 2) {
            // Queue full: wait with the lock released so play state changes get through.
            lk.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            lk.lock();
            continue;
        }
        uint32_t n = std::min((limit - q) / 2, uint32_t(count) - written);
        if (SDL_QueueAudio(cv_audio_device, src + written, n * 2) != 0) {
            std::fprintf(stderr, "[AUDIO_ERROR] write: %s\n", SDL_GetError());
            break;
        }
        uint32_t nz = count_nonzero(src + written, n);
        if (nz && cv_audio_nonzero == 0)
            std::fprintf(stderr, "[AUDIO_PCM] first nonzero mixer output after %llu samples\n",
                         (unsigned long long)cv_audio_samples);
        cv_audio_samples += n;
        cv_audio_nonzero += nz;
        written += n;
        if (written == uint32_t(count)) break;
    }
    return written ? int32_t(written) : -3;
}

bool audio_track_call(const JCall& c, uint64_t* r) {
    const char* m = c.m->name;
    if (std::strcmp(m, "write") == 0) {
        if (std::strcmp(c.m->sig, "([SII)I") != 0 || c.nargs != 3) return false;
        *r = uint32_t(cv_audio_write(c.args[0].i, int32_t(c.args[1].i), int32_t(c.args[2].i)));
        return true;
    }
    if (std::strcmp(m, "play") == 0)
        cv_audio_control(1, false);
    else if (std::strcmp(m, "pause") == 0)
        cv_audio_control(0, false);
    else if (std::strcmp(m, "stop") == 0 || std::strcmp(m, "flush") == 0)
        cv_audio_control(0, true);
    else if (std::strcmp(m, "release") == 0)
        cv_audio_close();
    else
        return false;
    *r = 0;
    return true;
}
