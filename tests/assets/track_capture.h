// What a run of the program handed to the audio track, as SDL's disk audio driver wrote it
// (SDL_AUDIODRIVER=disk: raw 16-bit stereo frames at 48 kHz, silence wherever the track ran
// dry), cut into the sounds heard; the pack's samples to compare them with; and the windows of
// the track in which a tone is heard, mixed with others or not.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "pack_files.h"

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

}  // namespace trackcapture
