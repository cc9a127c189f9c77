// What a run of the program handed to the audio track, as SDL's disk audio driver wrote it
// (SDL_AUDIODRIVER=disk: raw 16-bit stereo frames at 48 kHz, silence wherever the track ran
// dry), cut into the sounds heard; the pack's samples to compare them with; the windows of the
// track in which a tone is heard, mixed with others or not; and, for a run of the game in this
// process, every frame its output handed to the track, with the mixer's own count of the frames
// it has rendered.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "game/audio/output/output_device.h"
#include "game/audio/sound/sound_manager.h"
#include "game_clock.h"
#include "host.h"
#include "jvm/audio_track.h"
#include "jvm/jni.h"
#include "jvm/jobjects.h"
#include "pack_files.h"
#include "time_limit.h"

namespace trackcapture {

constexpr double kTrackRate = 48000.0;
// Silent frames that part two sounds.
constexpr size_t kGapFrames = 512;

// The environment that makes SDL write the track to `path` (at the pace a device would take it).
// The track then measures real time, so the run keeps the host's clocks.
inline std::vector<std::string> disk_driver(const std::string& path) {
    return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + path, "CV_FIXED_STEP_MS=0"};
}

// The frequency of a tone over samples [a, b) of one channel, from its upward zero crossings.
inline double frequency(const std::vector<int16_t>& s, size_t a, size_t b, double rate) {
    size_t first = 0, last = 0, n = 0;
    for (size_t i = a + 1; i < b; i++)
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (n == 0) first = i;
            last = i;
            n++;
        }
    return n < 2 ? 0.0 : double(n - 1) * rate / double(last - first);
}

// One sound heard: its first frame, its length in frames, its pitch (left channel) and whether
// the right channel carried it too.
struct Heard {
    size_t first, frames;
    double hz;
    bool both_sides;
};

inline std::vector<Heard> sounds_heard(const std::string& path) {
    const std::string raw = cvtest::read_text(path);
    const size_t n = raw.size() / 4;
    std::vector<int16_t> left(n), right(n);
    for (size_t i = 0; i < n; i++) {
        left[i] = int16_t(uint16_t(uint8_t(raw[4 * i]) | uint8_t(raw[4 * i + 1]) << 8));
        right[i] = int16_t(uint16_t(uint8_t(raw[4 * i + 2]) | uint8_t(raw[4 * i + 3]) << 8));
    }
    std::vector<Heard> out;
    size_t i = 0;
    while (i < n) {
        if (left[i] == 0 && right[i] == 0) {
            i++;
            continue;
        }
        const size_t first = i;
        size_t last = i, silent = 0;
        bool right_heard = false;
        for (; i < n && silent < kGapFrames; i++) {
            if (left[i] != 0 || right[i] != 0) {
                last = i;
                silent = 0;
            } else {
                silent++;
            }
            right_heard = right_heard || right[i] != 0;
        }
        out.push_back({first, last + 1 - first, frequency(left, first, last + 1, kTrackRate), right_heard});
    }
    return out;
}

// A mono 16-bit sample of the pack (its standard 54-byte header, as the pack's own test checks):
// its rate, its length in seconds, its pitch and the seconds from its start over which it has that
// pitch: the whole of a tone; the opening bar of a piece of music, its key's note held alone.
struct Sample {
    double seconds, hz, pitched_seconds, rate;
};
// The sample rate of the header's common chunk (an 80-bit extended float at byte 28).
inline double header_rate(const std::vector<uint8_t>& file) {
    if (file.size() < 38) return 0;
    const int exponent = ((file[28] & 0x7F) << 8 | file[29]) - 16383;
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; i++) mantissa = mantissa << 8 | file[30 + size_t(i)];
    return std::ldexp(double(mantissa), exponent - 63);
}
inline Sample pack_sample(const std::string& variant) {
    const std::vector<uint8_t> file = packtest::pack_file(standin_assets::sample_path(variant));
    std::vector<int16_t> s;
    for (size_t i = 54; i + 1 < file.size(); i += 2)
        s.push_back(int16_t(uint16_t(file[i] << 8 | file[i + 1])));
    const double rate = header_rate(file), seconds = rate > 0 ? double(s.size()) / rate : 0;
    const standin_music::Piece* piece = standin_assets::piece_of(variant.substr(0, variant.rfind('.')));
    const double pitched = piece ? std::min(seconds, 0.9 * standin_music::bar_seconds(*piece)) : seconds;
    return {seconds, rate > 0 ? frequency(s, 0, size_t(pitched * rate), rate) : 0.0, pitched, rate};
}

// ---- tones heard in a track mixed with others ----

// The left channel of the track the disk driver wrote.
inline std::vector<int16_t> left_channel(const std::string& path) {
    const std::string raw = cvtest::read_text(path);
    std::vector<int16_t> out(raw.size() / 4);
    for (size_t i = 0; i < out.size(); i++)
        out[i] = int16_t(uint16_t(uint8_t(raw[4 * i]) | uint8_t(raw[4 * i + 1]) << 8));
    return out;
}

// The track is looked at in windows of kWindow frames every kHop frames.
constexpr size_t kWindow = 2048, kHop = 256;
// A tone's amplitude in a window at which its sound is heard there. A sound of the pack played
// alone or mixed with others reaches the track at several thousand; what the neighbouring tones
// (a whole tone apart) leak into a window stays at a few hundred.
constexpr double kHeard = 1000;

// The amplitude of the tone of `hz` over the window at `at` (Goertzel's filter on the window with
// a Hann taper, which keeps the other sounds' tones out).
inline double tone_amplitude(const std::vector<int16_t>& s, size_t at, double hz) {
    const double w = 2 * M_PI * hz / kTrackRate, coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0, weights = 0;
    for (size_t i = 0; i < kWindow; i++) {
        const double taper = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(kWindow - 1));
        const double s0 = double(s[at + i]) * taper + coeff * s1 - s2;
        s2 = s1, s1 = s0;
        weights += taper;
    }
    return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2)) / weights;
}

// The windows (their first frames) in which the tone of `hz` is heard.
inline std::vector<size_t> heard_at(const std::vector<int16_t>& s, double hz) {
    std::vector<size_t> out;
    for (size_t at = 0; at + kWindow <= s.size(); at += kHop)
        if (tone_amplitude(s, at, hz) >= kHeard) out.push_back(at);
    return out;
}

// ---- the game's output, in a run of the game in this process ----

// Every frame the game's output hands to the audio track (its write calls, in order), kept as the
// track is handed it: the stream as the game made it, whatever the device did with it, without
// the silence a device writes where the track ran dry. Together with the frames the mixer has
// rendered and not yet handed over, it is the game's own count of where its output is: a sound
// the game plays after that count was read lies after it in the stream, however late the threads
// of the mixer, of the output or of the device ran.
class OutputTap {
public:
    // Puts the tap on the JNI call the output writes with (the library loaded; before or while
    // the output runs: the frames handed over before it are not in the stream).
    static void install() {
        audio::RingGuard guard;  // never between a period's hand-over and its count
        auto* table = ptr<u32>(g_env_obj[0]);
        real() = table[kCallIntMethodV];
        table[kCallIntMethodV] = make_stub("test_output_tap", tap);
    }
    // Frames handed to the track since the tap was put on.
    static uint64_t handed() {
        std::lock_guard<std::mutex> lk(lock());
        return samples().size() / 2;
    }
    // Frames the mixer has rendered: those handed over, those in the output's ring and those
    // staged for it. The count is read with the output's hand-over held, so that a period is
    // counted once; a block being rendered is not in it yet.
    static uint64_t rendered() {
        const u32 dev = sound::g_sound_bridge.output_node;
        audio::RingGuard guard;
        const uint64_t waiting =
            dev ? uint64_t(audio::ring_available(dev)) + load32(dev + audio::kDevStaged) : 0;
        return handed() + waiting;
    }
    // On the fixed game clock the output hands the track a period for every period of the game's
    // time, as soon as its mixer has rendered it: on a busy machine its threads fall behind the
    // game's frames, and what the game's voices have played by a frame (and so which voice is free
    // for the next sound) would follow their speed. Called after each frame, this waits until the
    // output has handed over every period due by the game's time, so that the game never runs
    // ahead of its own output.
    //
    // The output's pump paces itself from the game's time at which its thread first ran, which on
    // a busy machine can be frames after the output was started: periods are therefore counted
    // from the first frame after which the pump has handed one in this run of the output (its
    // pace began at or before it), never from when it was started. From there, by game time t the
    // pump hands at least one period per period of game time, without the game moving on: each
    // wait is for a count the pump reaches. Periods are counted as the track counts what it is
    // handed (queued or, on the fixed clock, dropped for a full queue). While the output does not
    // run (stopped, halted) nothing is due, and the count starts again once it runs.
    static void keep_pace() {
        Pace& p = pace();
        const u32 dev = sound::g_sound_bridge.output_node;
        if (!running(dev)) {
            p.anchored = false;
            p.idle = periods_handed();
            return;
        }
        if (!p.anchored) {
            // The pump's first period of this run: it is handed at the pump's start, whatever the
            // game's time.
            if (!wait_for(p.idle + 1, dev)) return;
            p.anchored = true;
            p.origin = game_ns();
            p.base = periods_handed();
            return;
        }
        wait_for(p.base + uint64_t((game_ns() - p.origin) / period_ns()), dev);
    }
    // Writes the stream so far to `path` as the disk driver writes a track (16-bit stereo frames,
    // little-endian), for `left_channel`.
    static bool save(const std::string& path) {
        std::lock_guard<std::mutex> lk(lock());
        std::vector<uint8_t> bytes(2 * samples().size());
        for (size_t i = 0; i < samples().size(); i++) {
            bytes[2 * i] = uint8_t(uint16_t(samples()[i]));
            bytes[2 * i + 1] = uint8_t(uint16_t(samples()[i]) >> 8);
        }
        FILE* f = std::fopen(path.c_str(), "wb");
        const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return f && std::fclose(f) == 0 && written;
    }

private:
    static constexpr u32 kCallIntMethodV = 50;
    // The seconds the pump may hand no period while the game waits for one (at the reference time
    // limit): far longer than any thread is held back on a busy machine. Past it the road fails.
    static constexpr int kStuckSeconds = 120;
    struct Pace {
        bool anchored = false;
        uint64_t idle = 0;    // periods counted while the output last did not run
        uint64_t base = 0;    // periods counted at the origin
        int64_t origin = 0;   // the game's time at the origin
    };
    static Pace& pace() {
        static Pace p;
        return p;
    }
    static bool running(u32 dev) {
        return dev && audio::atomic_load8(dev + audio::kDevPumpRunning) &&
               audio::bridge_word(audio::kBrOutputState) == 1;
    }
    // A period of the output on the game's clock, in nanoseconds.
    static int64_t period_ns() {
        return int64_t(1e9 * double(audio::kPumpPeriod) / double(kTrackRate));
    }
    // Waits until `periods` periods have been counted; false when the output stopped running
    // meanwhile (nothing is due then). A pump that hands nothing for kStuckSeconds (scaled with
    // the test's time limit) ends the road with a failure that says so.
    static bool wait_for(uint64_t periods, u32 dev) {
        const int stuck = std::max(1, kStuckSeconds * cvtest::test_time_limit() / cvtest::kGuardReferenceSeconds);
        uint64_t seen = periods_handed();
        auto since = std::chrono::steady_clock::now();
        while (seen < periods) {
            if (!running(dev)) {
                pace().anchored = false;
                pace().idle = periods_handed();
                return false;
            }
            usleep(100);
            const uint64_t now_seen = periods_handed();
            const auto now = std::chrono::steady_clock::now();
            if (now_seen != seen) {
                seen = now_seen, since = now;
            } else if (now - since > std::chrono::seconds(stuck)) {
                std::printf("[stopped] the game's output handed no period for %d s while the game waited for "
                            "its period %llu (%llu handed): its pump or mixer is stuck\n",
                            stuck, (unsigned long long)periods, (unsigned long long)seen);
                std::fflush(stdout);
                _exit(3);
            }
        }
        return true;
    }
    // The game's monotonic clock, in nanoseconds.
    static int64_t game_ns() {
        const timespec t = game_clock::now(false);
        return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    static uint64_t periods_handed() {
        std::lock_guard<std::mutex> lk(cv_audio_lock);
        return (cv_audio_samples + cv_audio_dropped) / (2 * audio::kPumpPeriod);
    }
    static u32& real() {
        static u32 fn = 0;
        return fn;
    }
    static std::mutex& lock() {
        static std::mutex m;
        return m;
    }
    static std::vector<int16_t>& samples() {
        static std::vector<int16_t> s;
        return s;
    }
    // AudioTrack.write(short[], offset, count) as the output calls it: the samples are kept, then
    // the call goes on to the track.
    static uint64_t tap(u32 env, u32 obj, u32 method, u32 va, u32 sp) {
        if (method == load32(audio::track_bridge() + audio::kBrWrite)) {
            const u32* a = ptr<u32>(va);
            if (const JObj* array = obj_at(a[0]); array && array->p && a[1] + a[2] <= array->n) {
                const auto* s = static_cast<const int16_t*>(array->p) + a[1];
                std::lock_guard<std::mutex> lk(lock());
                samples().insert(samples().end(), s, s + a[2]);
            }
        }
        return call_ind(real(), env, obj, method, va, sp);
    }
};

}  // namespace trackcapture
