// Recorded input: the recorder, which turns the events the frame loop takes into entries of the
// script variables frame by frame, and the reader of a recording, which puts them back into the
// environment for the scripted input to play.
#include "input_recording.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "device_names.h"
#include "front/pc_input.h"
#include "front/touch.h"
#include "game_clock.h"
#include "scripted_input.h"
#include "settings.h"

namespace {

// ---- reading ----

// The settings besides the script variables that a recording holds.
constexpr const char* RUN_SETTINGS[] = {"CV_DEVICE", "CV_WIDTH", "CV_HEIGHT", "CV_FRAMES"};
// A recording larger than this is no recording of ours.
constexpr std::streamoff MAX_BYTES = 64 << 20;

bool is_script(const std::string& name) {
    for (const char* s : script_names())
        if (name == s) return true;
    return false;
}

bool is_run_setting(const std::string& name) {
    for (const char* s : RUN_SETTINGS)
        if (name == s) return true;
    return false;
}

std::string at(const std::string& file, int line, size_t column, const std::string& what) {
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what;
}

// Set only once a recording has been read in full and its settings applied; a failed load does not
// set it.
bool g_playing = false;

// ---- recording ----

struct Line {
    int frame;
    std::string name, entry;
};
// A run of frames with the same values (the mouse look's motion, the clock's step).
struct Span {
    // Half open: `to` is the first frame after the run, so frames 5, 6 and 7 are kept as from 5,
    // to 8.
    int from, to, a, b;
};

struct Recorder {
    bool on = false;
    std::string path;
    int width = 0, height = 0;
    std::vector<Line> lines;
    std::map<int, std::pair<int, std::string>> held;  // by scancode: the frame of the press, its name
    int focus_lost = 0;                               // the frame the focus went, 0 while it is there
    int look_frame = 0, look_dx = 0, look_dy = 0;     // the captured mouse's motion of a frame
    std::vector<Span> looks, steps;
    std::vector<std::string> scripts;  // the direct scripts the run was given, as they were set
};
Recorder g_rec;

// Frames must come in rising order, since only the last span can grow. Frames 5 and 6 with values
// 3 and 0 make one span {5, 7, 3, 0}; the same values at frame 8 start a new one, because the last
// span ends at 7 and the gap must stay.
void add_to_spans(std::vector<Span>& spans, int frame, int a, int b) {
    if (!spans.empty() && spans.back().to == frame && spans.back().a == a && spans.back().b == b) {
        spans.back().to = frame + 1;
        return;
    }
    spans.push_back({frame, frame + 1, a, b});
}

// Closes the motion sum of the frame in hand. A frame whose motion adds up to zero leaves no span,
// and look_frame 0 means that no sum is open, so a second call does nothing.
void flush_look() {
    if (g_rec.look_frame && (g_rec.look_dx || g_rec.look_dy))
        add_to_spans(g_rec.looks, g_rec.look_frame, g_rec.look_dx, g_rec.look_dy);
    g_rec.look_frame = 0, g_rec.look_dx = g_rec.look_dy = 0;
}

void add(int frame, const char* name, const std::string& entry) {
    g_rec.lines.push_back({frame, name, entry});
}

std::string join(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += (out.empty() ? "" : ":") + std::to_string(v);
    return out;
}

// A key's name as the key holds read it back: SDL's name, when it names that key again and holds
// no ',' (which separates entries); empty otherwise (such keys do nothing in the game).
std::string key_name(SDL_Scancode sc) {
    const char* name = SDL_GetScancodeName(sc);
    if (!name || !*name || std::strchr(name, ',') || std::strlen(name) >= sizeof(KeyHold{}.name)) return "";
    // The round trip matters where SDL gives two scancodes one name: only the key that the name
    // leads back to is recorded.
    return SDL_GetScancodeFromName(name) == sc ? name : "";
}

// The scripts played directly (not through the window's events), which the recording keeps as they
// were given; the window's scripts come back as the events they made.
constexpr const char* DIRECT_SCRIPTS[] = {"CV_KEYS",
                                          "CV_CLICKS",
                                          "CV_DRAGS",
                                          "CV_TOUCH_GESTURES",
                                          "CV_CONTROLLER_AXES",
                                          "CV_CONTROLLER_BUTTONS",
                                          "CV_PAD_SWIPES",
                                          "CV_CONTROLLER_TRIGGERS"};

bool write_file(const std::string& path, const std::string& text) {
    // Writes beside the target and renames over it, so a run that dies in the middle of a write
    // leaves the previous recording whole.
    const std::string part = path + ".part";
    {
        // The inner block ends the stream's life, and so closes the file, before the rename.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            std::remove(part.c_str());
            return false;
        }
    }
    return std::rename(part.c_str(), path.c_str()) == 0;
}

}  // namespace

// Works in two passes: every line is checked and collected first, and the environment is touched
// only after the last one has passed. `order` keeps the names in order of first appearance, which
// the sorted map would lose.
std::string replay_load(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string(path) + ": cannot read it (" + std::strerror(errno) + ")";
    in.seekg(0, std::ios::end);
    if (in.tellg() > MAX_BYTES) return std::string(path) + ": larger than a recording (64 MiB)";
    in.seekg(0);
    std::map<std::string, std::string> values;
    std::vector<std::string> order;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        number++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        // The checks and setenv take C strings, which would end at the NUL and drop the rest of
        // the value unnoticed.
        if (const size_t nul = line.find('\0'); nul != std::string::npos)
            return at(path, number, nul + 1, "a NUL byte (a recording is text)");
        const size_t eq = line.find('=');
        // A setting must begin in the first column. For "  CV_WIDTH=1" `first` is 2 and the
        // message names column 3, as columns count from 1.
        if (first != 0 || eq == std::string::npos || eq == 0)
            return at(path, number, first + 1, "not a setting (each line is NAME=VALUE)");
        const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
        if (!is_script(name) && !is_run_setting(name))
            return at(path, number, 1, name + ": not a setting that a recording holds");
        if (value.empty()) return at(path, number, eq + 2, name + ": no value");
        // `bad` is the offset of the fault within a script's value; for a run setting it stays 0
        // and the message points at the value's first character. In "CV_WIDTH=x" `eq` is 8, so
        // that is column 10.
        size_t bad = 0;
        const std::string error = is_script(name) ? script_text_error(name.c_str(), value.c_str(), bad)
                                                  : setting_value_error(name.c_str(), value.c_str());
        if (!error.empty()) return at(path, number, eq + 2 + bad, name + ": " + error);
        if (!values.count(name)) order.push_back(name);
        std::string& v = values[name];
        if (is_script(name))
            v += (v.empty() ? "" : ",") + value;
        else
            v = value;
    }
    if (in.bad()) return std::string(path) + ": cannot read it (" + std::strerror(errno) + ")";
    for (const std::string& name : order) {
        const char* env = setting_text(name.c_str(), nullptr);
        std::string value = values[name];
        if (is_script(name)) {
            if (env) value += std::string(",") + env;
        } else if (env) {
            if ((name == "CV_WIDTH" || name == "CV_HEIGHT") && value != env)
                std::fprintf(stderr,
                             "[REPLAY] %s=%s was recorded with %s=%s: its clicks land where that window "
                             "had them\n",
                             name.c_str(), env, name.c_str(), value.c_str());
            continue;
        }
        setenv(name.c_str(), value.c_str(), 1);
    }
    g_playing = true;
    std::fprintf(stderr, "[REPLAY] file=%s frames=%s size=%sx%s\n", path, setting_text("CV_FRAMES", "1"),
                 setting_text("CV_WIDTH", "1280"), setting_text("CV_HEIGHT", "720"));
    return "";
}

void replay_start() {
    const char* path = setting_path("CV_REPLAY");
    if (!path) return;
    const std::string error = replay_load(path);
    if (error.empty()) return;
    std::fprintf(stderr, "!! CV_REPLAY: %s\n", error.c_str());
    std::fflush(stderr);
    std::exit(2);
}

bool replay_playing() { return g_playing; }

bool record_on() { return setting_path("CV_RECORD") != nullptr; }

// Starts from an empty recorder, so nothing of an earlier recording remains. CV_RECORD must be
// set, which record_on tells. The direct scripts are read from the environment now, so entries
// that replay_load put there before are included.
void record_begin(int width, int height) {
    g_rec = Recorder{};
    g_rec.on = true;
    g_rec.path = setting_path("CV_RECORD");
    g_rec.width = width, g_rec.height = height;
    for (const char* name : DIRECT_SCRIPTS)
        if (const char* v = setting_text(name, nullptr)) g_rec.scripts.push_back(std::string(name) + "=" + v);
}

// Keys and focus losses are kept as intervals that are written when they end, mouse-look motion as
// a sum per frame, and the rest as entries at once. Does nothing until record_begin.
void record_event(int n, const SDL_Event& e) {
    if (!g_rec.on) return;
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const int sc = e.key.keysym.scancode;
            if (e.type == SDL_KEYDOWN) {
                const std::string name = key_name(e.key.keysym.scancode);
                // Auto-repeat and a second press without a release keep the first frame. A press
                // at frame 10 and a release at 14 give "10:14:" and the key's name; a key without
                // a usable name is never held, so its release finds nothing.
                if (e.key.repeat == 0 && !name.empty() && !g_rec.held.count(sc)) g_rec.held[sc] = {n, name};
            } else if (auto h = g_rec.held.find(sc); h != g_rec.held.end()) {
                add(h->second.first, "CV_KEY_HOLDS", join({h->second.first, n}) + ":" + h->second.second);
                g_rec.held.erase(h);
            }
            return;
        }
        case SDL_MOUSEMOTION:
            // SDL also reports touches as mouse events under this id; with touch on they are
            // skipped here.
            if (touch_enabled() && e.motion.which == SDL_TOUCH_MOUSEID) return;
            if (pc_capture) {
                if (g_rec.look_frame != n) flush_look();
                g_rec.look_frame = n;
                g_rec.look_dx += e.motion.xrel, g_rec.look_dy += e.motion.yrel;
            } else if (e.motion.state & SDL_BUTTON_LMASK) {
                // Button 0 marks a motion, with the mask of held buttons in third place: a left
                // drag at frame 20 to 100, 50 is "20:0:1:100:50". Outside capture, motion without
                // the left button down is not recorded.
                add(n, "CV_MOUSE_EVENTS", join({n, 0, int(e.motion.state), e.motion.x, e.motion.y}));
            }
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (touch_enabled() && e.button.which == SDL_TOUCH_MOUSEID) return;
            if (e.button.button < 1 || e.button.button > 5) return;
            add(n, "CV_MOUSE_EVENTS",
                join({n, e.button.button, e.type == SDL_MOUSEBUTTONDOWN ? 1 : 0, e.button.x, e.button.y}));
            return;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && !g_rec.focus_lost) {
                g_rec.focus_lost = n;
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && g_rec.focus_lost) {
                // A loss and its return in one frame cannot be written; it paused no frame.
                if (n > g_rec.focus_lost) add(g_rec.focus_lost, "CV_FOCUS_LOSS", join({g_rec.focus_lost, n}));
                g_rec.focus_lost = 0;
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                add(n, "CV_WINDOW_SIZES", join({n, e.window.data1, e.window.data2}));
            }
            return;
        default:
            return;
    }
}

// Must be called with rising frames, as the step spans require. At each 600th frame the text stops
// at n - 1, since frame n has only begun: at frame 1200 the file holds 1199 frames.
void record_frame(int n) {
    if (!g_rec.on) return;
    flush_look();
    add_to_spans(g_rec.steps, n, int(game_clock::last_step_ms()), 0);
    if (n % 600 == 0 && !write_file(g_rec.path, record_text(n - 1)))
        std::fprintf(stderr, "[RECORD] cannot write %s: %s\n", g_rec.path.c_str(), std::strerror(errno));
}

// Works on a copy of the lines, so holds and focus losses still open are closed in the text alone
// and the recording can go on. Their end is one past the last frame: with 599 frames, a key down
// since 590 gives "590:600:" and its name.
std::string record_text(int frames) {
    flush_look();
    std::vector<Line> lines = g_rec.lines;
    // What is still going on at the end goes on past it.
    for (const auto& [sc, h] : g_rec.held)
        lines.push_back({h.first, "CV_KEY_HOLDS", join({h.first, frames + 1}) + ":" + h.second});
    if (g_rec.focus_lost)
        lines.push_back({g_rec.focus_lost, "CV_FOCUS_LOSS", join({g_rec.focus_lost, frames + 1})});
    for (const Span& s : g_rec.looks)
        lines.push_back({s.from, "CV_MOUSE_LOOK", join({s.from, s.to, s.a, s.b})});
    // Holds were added at their release and looks just now, so the frames are out of order here.
    // Stability keeps the events of one frame as they came, such as a button's press before its
    // release.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.frame < b.frame; });
    std::ostringstream out;
    out << "# cvpc_native input recording: CV_REPLAY=<this file> plays it back, frame for frame.\n"
           "# Each line is a setting as the environment takes it; the lines of a script variable add\n"
           "# their entries. The run starts as this one did: its save folder as it was (a new game\n"
           "# wants one without saves).\n";
    out << "CV_DEVICE=" << setting_text("CV_DEVICE", kDefaultDevice) << "\n";
    out << "CV_WIDTH=" << g_rec.width << "\nCV_HEIGHT=" << g_rec.height << "\nCV_FRAMES=" << frames << "\n";
    for (const std::string& s : g_rec.scripts) out << s << "\n";
    // A write on the way may already hold events of the frame that has just begun; they are left
    // out, as CV_FRAMES ends before it.
    for (const Line& l : lines)
        if (l.frame <= frames) out << l.name << "=" << l.entry << "\n";
    out << "# The game clock's step of each frame, in milliseconds.\n";
    int on_line = 0;
    for (const Span& s : g_rec.steps) {
        // Spans rise in time, so nothing from here on belongs to the text. A span that crosses the
        // end is cut: 590 to 605 with 599 frames is written as 590 to 600.
        if (s.from > frames) break;
        out << (on_line ? "," : "CV_FRAME_STEPS=") << join({s.from, std::min(s.to, frames + 1), s.a});
        // Twelve spans to a line; the next line repeats the variable's name, and replay_load joins
        // the lines again with commas.
        if (++on_line == 12) out << "\n", on_line = 0;
    }
    if (on_line) out << "\n";
    return out.str();
}

bool record_end(int frames) {
    if (!g_rec.on) return true;
    if (write_file(g_rec.path, record_text(frames))) {
        std::fprintf(stderr, "[RECORD] file=%s frames=%d\n", g_rec.path.c_str(), frames);
        return true;
    }
    std::fprintf(stderr, "[RECORD] cannot write %s: %s\n", g_rec.path.c_str(), std::strerror(errno));
    return false;
}

void record_reset_for_tests() {
    g_rec = Recorder{};
    g_playing = false;
}
