// The stand-in pack's music: a piece for the front-end menu and one for each level's theme, made
// here from sine voices (a bass, a soft pad of the chord and a melody), nothing taken from
// elsewhere. Each piece opens with its key's note held alone for a bar, then plays its chords with
// the bass and a melody drawn from its key's pentatonic scale by a fixed seed, and ends on its key
// chord fading out. Every voice stays below the pitches of the pack's other sounds (440 Hz and
// up, a whole tone apart), so that a sound played over the music is still heard at its own pitch.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace standin_music {

// The pieces' sample rate: their voices lie far under half of it, and a minute of music takes
// half the room it would at the other sounds' rate.
constexpr uint32_t kRate = 11025;

// The highest note any voice plays: G4 (MIDI 67, 392 Hz), a whole tone under the lowest of the
// pack's other sounds.
constexpr int kHighestNote = 67;

inline double note_hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

struct Piece {
    std::string name;              // the sound's name in the bank
    int key;                       // MIDI note of the key (its bass octave)
    bool minor;                    // the chords' and the scale's mode
    double bpm;                    // beats of the piece (four to a bar)
    std::vector<int> progression;  // the chords' roots, semitones above the key, a bar each
    int bars;                      // the bars after the opening one
    uint32_t seed;                 // the melody's draw
};

// The menu's piece and the levels' themes (their names are the ones the front end and the level
// registry give).
inline std::vector<Piece> pieces(const std::string& menu, const std::vector<std::string>& themes) {
    std::vector<Piece> out = {{menu, 38, false, 84, {0, 9, 5, 7}, 20, 11u}};
    const Piece level[] = {{"", 45, true, 96, {0, 8, 3, 10}, 24, 23u},
                           {"", 41, false, 90, {0, 7, 9, 5}, 22, 37u},
                           {"", 37, true, 76, {0, 5, 8, 7}, 18, 53u}};
    for (size_t i = 0; i < themes.size(); i++) {
        Piece p = level[i % std::size(level)];
        p.name = themes[i];
        out.push_back(p);
    }
    return out;
}

inline double beat_seconds(const Piece& p) { return 60.0 / p.bpm; }
inline double bar_seconds(const Piece& p) { return 4 * beat_seconds(p); }
// The piece's length: the opening bar, its bars, and the last chord's two bars.
inline double seconds(const Piece& p) { return bar_seconds(p) * (p.bars + 3); }
// The opening note, held alone for the first bar: the key an octave above the bass.
inline int opening_note(const Piece& p) { return p.key + 12; }
inline double opening_hz(const Piece& p) { return note_hz(opening_note(p)); }

namespace detail {

// A note added to the buffer: a sine of `hz` from `start` for `length` seconds at `level`, with an
// attack and an exponential decay towards `sustain` of it, and a release at its end.
inline void add_note(std::vector<float>& out, uint32_t rate, double start, double length, double hz,
                     double level, double attack, double decay, double sustain, double release) {
    const size_t first = size_t(start * rate), n = size_t((length + release) * rate);
    const double w = 2 * M_PI * hz / rate;
    for (size_t i = 0; i < n && first + i < out.size(); i++) {
        const double t = double(i) / rate;
        double env = t < attack ? t / attack : sustain + (1 - sustain) * std::exp(-(t - attack) / decay);
        if (t > length) env *= std::max(0.0, 1 - (t - length) / release);
        out[first + i] += float(level * env * std::sin(w * double(i)));
    }
}

// Whether the key's chord on a degree (semitones above the key) is a minor one: ii, iii and vi of a
// major key, i, iv and v of a minor one.
inline bool chord_is_minor(const Piece& p, int degree) {
    const int d = ((degree % 12) + 12) % 12;
    return p.minor ? (d == 0 || d == 5 || d == 7) : (d == 2 || d == 4 || d == 9);
}

// The chord on a root: its root, third and fifth.
inline std::vector<int> chord(int root, bool minor) { return {root, root + (minor ? 3 : 4), root + 7}; }

// The key's pentatonic scale from `low` to the highest note.
inline std::vector<int> scale(const Piece& p, int low) {
    const std::vector<int> steps =
        p.minor ? std::vector<int>{0, 3, 5, 7, 10} : std::vector<int>{0, 2, 4, 7, 9};
    std::vector<int> out;
    for (int octave = 0; octave < 6; octave++)
        for (int s : steps) {
            const int n = p.key + 12 * octave + s;
            if (n >= low && n <= kHighestNote) out.push_back(n);
        }
    return out;
}

// A small linear congruential draw: the same melody at every build.
struct Draw {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int below(int n) { return int(next() % uint32_t(n)); }
};

}  // namespace detail

// The piece's samples at `rate`, mono, its loudest a little under half the full scale.
inline std::vector<int16_t> render(const Piece& p, uint32_t rate) {
    using namespace detail;
    std::vector<float> mix(size_t(seconds(p) * rate) + rate / 2, 0.0f);
    const double beat = beat_seconds(p), bar = bar_seconds(p);
    // The opening bar: the key's note alone.
    add_note(mix, rate, 0, bar * 0.95, opening_hz(p), 0.5, 0.02, 1.0, 0.7, 0.1);
    const std::vector<int> notes = scale(p, p.key + 12);
    Draw draw{p.seed};
    size_t at = notes.size() / 2;
    for (int b = 0; b < p.bars; b++) {
        const double t0 = bar * (b + 1);
        const int root = p.key + p.progression[size_t(b) % p.progression.size()];
        const bool minor_chord = chord_is_minor(p, root - p.key);
        // The bass on the first and the third beat.
        for (int k : {0, 2})
            add_note(mix, rate, t0 + k * beat, beat * 1.8, note_hz(root), 0.34, 0.01, 0.45, 0.3, 0.08);
        // The pad: the chord an octave up where it stays under the highest note, held over the bar.
        const int pad = root + 19 <= kHighestNote ? root + 12 : root;
        for (int n : chord(pad, minor_chord))
            add_note(mix, rate, t0, bar * 0.98, note_hz(n), 0.07, 0.25, 1.0, 1.0, 0.3);
        // The melody from the fifth bar on, in eighths with rests, two bars of four in each phrase
        // left to the chords alone.
        if (b < 4 || b % 8 >= 6) continue;
        for (int e = 0; e < 8; e++) {
            if (draw.below(4) == 0) continue;
            const int step = draw.below(5) - 2;
            at = size_t(std::clamp(int(at) + step, 0, int(notes.size()) - 1));
            const double length = beat * (draw.below(3) == 0 ? 1.0 : 0.5);
            add_note(mix, rate, t0 + e * beat / 2, length * 0.9, note_hz(notes[at]), 0.22, 0.008, 0.2, 0.35,
                     0.04);
        }
    }
    // The end: the key chord held for two bars, fading.
    {
        const double t0 = bar * (p.bars + 1);
        add_note(mix, rate, t0, bar * 2, note_hz(p.key), 0.3, 0.01, 1.2, 0.0, 0.3);
        for (int n : chord(p.key + 12, p.minor))
            add_note(mix, rate, t0, bar * 2, note_hz(n), 0.08, 0.2, 1.5, 0.0, 0.3);
    }
    float peak = 0;
    for (float v : mix) peak = std::max(peak, std::fabs(v));
    const float gain = peak > 0 ? 0.45f * 32767.0f / peak : 0.0f;
    std::vector<int16_t> out(size_t(seconds(p) * rate));
    for (size_t i = 0; i < out.size(); i++) out[i] = int16_t(std::lround(mix[i] * gain));
    return out;
}

}  // namespace standin_music
