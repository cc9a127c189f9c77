// Fuzz target of the recording reader (CV_REPLAY): the input is a recording file, read into the
// environment as a start-up reads it, and what it set is then read by the scripted-input parsers
// and the frame-by-frame lookups a replayed run makes. Every file must be read or refused with its
// line, without a crash; the environment is put back after each input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "runtime/input_recording.h"
#include "runtime/scripted_input.h"

extern char** environ;

namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// The CV_ settings as they were before any input, put back after each one.
std::vector<std::string> g_before;
bool g_saved = false;

void save_environment() {
    if (g_saved) return;
    g_saved = true;
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "CV_", 3) == 0) g_before.emplace_back(*e);
}

void restore_environment() {
    std::vector<std::string> names;
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "CV_", 3) == 0) names.emplace_back(*e, std::strchr(*e, '=') - *e);
    for (const std::string& n : names) unsetenv(n.c_str());
    for (const std::string& kv : g_before) {
        const size_t eq = kv.find('=');
        setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
    }
}

std::string temp_path() {
    static const std::string path = [] {
        char name[] = "/tmp/cv-recording-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    return {
        bytes_of("# cvpc_native input recording\n"
                 "CV_DEVICE=cvpc\nCV_WIDTH=1280\nCV_HEIGHT=720\nCV_FRAMES=400\n"
                 "CV_MOUSE_EVENTS=5:1:1:640:360\nCV_MOUSE_EVENTS=6:1:0:640:360\n"
                 "CV_MOUSE_EVENTS=9:0:1:700:300\n"
                 "CV_KEY_HOLDS=10:40:W\nCV_KEY_HOLDS=12:12:Escape\n"
                 "CV_MOUSE_LOOK=41:60:3:-2\n"
                 "CV_FOCUS_LOSS=70:90\n"
                 "CV_WINDOW_SIZES=100:1024:768\n"
                 "CV_FRAME_STEPS=1:50:16\nCV_FRAME_STEPS=50:400:17\n"),
        bytes_of("CV_FRAMES=30\r\nCV_KEY_HOLDS=3:5:Space\r\n\r\n  # a note\r\nCV_CLICKS=4:10:10,5:20:20\r\n"
                 "CV_DRAGS=6:9:0:0:100:100\r\nCV_KEYS=7:41:0\r\n"),
        bytes_of("CV_TOUCH_GESTURES=1:5:0:10:10:200:200\nCV_CONTROLLER_AXES=1:9:100:-100:0:32767\n"
                 "CV_CONTROLLER_BUTTONS=2:4:a\nCV_PAD_SWIPES=3:1\nCV_CONTROLLER_TRIGGERS=1:2:0:32767\n"
                 "CV_MOUSE_DRAGS=1:4:0:0:9:9\nCV_FRAMES=0\n"),
    };
}

void fuzz_one(const uint8_t* data, size_t size) {
    save_environment();
    const std::string path = temp_path();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return;
    }
    if (replay_load(path.c_str()).empty()) {
        for (const char* name : script_names()) {
            const char* text = std::getenv(name);
            if (!text) continue;
            // Every parser over every variable: a reader takes any text, not only its own.
            parse_key_holds(text), parse_mouse_look(text), parse_touch_gestures(text);
            parse_mouse_drags(text), parse_pad_axes(text), parse_pad_buttons(text);
            parse_pad_swipes(text), parse_pad_triggers(text), parse_keys(text), parse_clicks(text);
            parse_focus_losses(text), parse_mouse_events(text), parse_window_sizes(text);
            parse_frame_steps(text);
        }
        int frames = 0;
        script_frame_count(std::getenv("CV_FRAMES"), frames);
        for (int n : {1, 2, 50, 100, 1 << 20}) {
            int w = 0, h = 0;
            uint32_t ms = 0;
            script_window_size(n, w, h);
            script_frame_step(n, ms);
            script_focus_change(n);
        }
    }
    restore_environment();
}
