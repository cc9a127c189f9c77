// The settings table: every environment variable of the program, what its value may be, and the
// check the start-up runs over all of them (see settings.h).
#include "settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device_names.h"
#include "front/accel.h"
#include "game_clock.h"
#include "run_end.h"
#include "scripted_input.h"

namespace {

// The kind picks the branch in both rule_error, which judges a value, and values_of, which words
// the permitted values. A new kind needs a case in both. Text and Build accept whatever they are
// given.
enum class Kind {
    Switch,      // "1" on, "0" off
    Whole,       // a whole number from `min` to `max`
    Text,        // any text
    Choice,      // one of `choices`
    OutputFile,  // a file the program writes ("0": none)
    Folder,      // an existing folder ("0": none)
    Custom,      // `check` says
    Build,       // read by the build scripts, not by the program: known, never checked
};

// The builders below fill this by position, so the order of the members is part of their contract:
// a member put in the middle shifts the arguments of each builder that reaches past it. A Choice
// row must set `choices` and a Custom row must set `check`, because rule_error uses them without a
// null test.
struct Rule {
    const char* name;
    Kind kind;
    const char* what;      // what the setting does; the messages name a value by it too
    // For a Switch this is more than words: setting_on compares it with "1" to find the default,
    // so a switch that is on by default must hold exactly "1" here.
    const char* fallback;  // what holds when it is unset, in words
    // Used by Whole only, and both ends are permitted values: CV_WIDTH takes 1 and 16384 but not
    // 16385.
    long min = 0, max = 0;
    const char* const* choices = nullptr;  // null-terminated
    std::string (*check)(const char* name, const char* value) = nullptr;
    // When this is null, values_of asks script_entry_form for the entry's fields by the row's
    // name.
    const char* form = nullptr;  // Text, Custom, Build: what the value is, in words
    bool empty_on = false;       // Switch: an empty value is on (the switch counts any value)
};

// A switch that any value turns on, the empty one too, and one for which an empty value is off.
constexpr Rule on_off(const char* name, const char* what, const char* fallback = "0") {
    return {name, Kind::Switch, what, fallback, 0, 0, nullptr, nullptr, nullptr, true};
}
constexpr Rule on_off_not_empty(const char* name, const char* what, const char* fallback = "0") {
    return {name, Kind::Switch, what, fallback};
}
constexpr Rule whole(const char* name, const char* what, long min, long max, const char* fallback) {
    return {name, Kind::Whole, what, fallback, min, max};
}
constexpr Rule text(const char* name, const char* what, const char* form, const char* fallback) {
    return {name, Kind::Text, what, fallback, 0, 0, nullptr, nullptr, form};
}
constexpr Rule output_file(const char* name, const char* what) {
    return {name, Kind::OutputFile, what, "none"};
}
constexpr Rule folder(const char* name, const char* what, const char* fallback = "none") {
    return {name, Kind::Folder, what, fallback};
}
constexpr Rule choice(const char* name, const char* what, const char* const* choices, const char* fallback) {
    return {name, Kind::Choice, what, fallback, 0, 0, choices};
}
constexpr Rule custom(const char* name, const char* what, const char* form, const char* fallback,
                      std::string (*check)(const char*, const char*)) {
    // The check gets the setting's name as well as its value, so one function can serve several
    // rows. It returns the message, or an empty text when the value is good.
    return {name, Kind::Custom, what, fallback, 0, 0, nullptr, check, form};
}
constexpr Rule build(const char* name, const char* what, const char* form, const char* fallback) {
    return {name, Kind::Build, what, fallback, 0, 0, nullptr, nullptr, form};
}

std::string quoted(const char* value) { return std::string("\"") + value + "\""; }

// A whole number read to its end (an optional '-', then digits only).
bool read_whole(const char* value, long& out) {
    const char* digits = value[0] == '-' ? value + 1 : value;
    // Testing the first digit here refuses what strtol would let through, such as leading blanks
    // or a '+': " 5" and "+5" fail, and so do "" and a lone "-".
    if (!std::isdigit(static_cast<unsigned char>(digits[0]))) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise make a good number fail. The test of `end` then refuses a tail, as in "12x". On
    // each failure `out` keeps its former value.
    errno = 0;
    const long v = std::strtol(value, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    out = v;
    return true;
}

// Only the exact text "0" counts. "00" is an ordinary path to the file and folder settings, and a
// switch with that value is refused by rule_error.
bool is_off(const char* value) { return std::strcmp(value, "0") == 0; }

// "shot.ppm" gives ".", "/shot.ppm" gives "/", and "out/shot.ppm" gives "out". The root needs its
// own case because cutting at position 0 would leave an empty path.
std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Why the program could not write the file at `path` (it is neither made nor truncated here).
std::string output_file_error(const char* path) {
    struct stat st;
    // A file that exists already needs only to be writable itself, so its folder is not looked at
    // on this path. stat follows symbolic links, so a link is judged by its target.
    if (stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "cannot write " + std::string(path) + ": it is a folder";
        if (access(path, W_OK) != 0) return "cannot write " + std::string(path) + ": " + std::strerror(errno);
        return "";
    }
    // These two errors go on to the folder checks, which can say more than the system's text. With
    // a plain file a.txt, the path "a.txt/b.ppm" fails with ENOTDIR, and the message then says
    // that a.txt is not a folder. Other errors, such as a folder that may not be searched, are
    // reported as they are.
    if (errno != ENOENT && errno != ENOTDIR)
        return "cannot write " + std::string(path) + ": " + std::strerror(errno);
    const std::string dir = parent_of(path);
    if (stat(dir.c_str(), &st) != 0) return "cannot write " + std::string(path) + ": no folder " + dir;
    if (!S_ISDIR(st.st_mode)) return "cannot write " + std::string(path) + ": " + dir + " is not a folder";
    // Making a new file needs both rights on its folder: write to add the entry and execute to
    // reach it.
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        return "cannot write " + std::string(path) + ": its folder cannot be written";
    return "";
}

std::string folder_error(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return "no folder " + std::string(path) + " (" + std::strerror(errno) + ")";
    if (!S_ISDIR(st.st_mode)) return std::string(path) + " is not a folder";
    return "";
}

// ---- the checks of single settings ----

std::string steps_error(const char*, const char* value) {
    // Every word is a step; steps may touch ("createsurfaceframe") and come in any order.
    std::string rest = value;
    bool any = false;
    // Each step found becomes a blank, not nothing, so that the text around it cannot join into a
    // new step: "frsurfaceame" turns into "fr ame", whose letters are then junk, instead of
    // "frame". The loop ends because a blank adds no step. `any` is set in the loop's last clause,
    // so it is true once something was replaced.
    for (const char* step : {"create", "surface", "frame"})
        for (size_t at; (at = rest.find(step)) != std::string::npos; any = true)
            rest.replace(at, std::strlen(step), " ");
    // Between the steps only ASCII separators: a letter, a digit or a byte of another kind (not
    // ASCII, a control) is a step that is not one.
    bool junk = false;
    for (char c : rest) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The range test comes first because ispunct depends on the locale and might accept bytes
        // from 0x80 up. A tab is refused too, since it is neither a space nor punctuation.
        junk |= !(u == ' ' || (u < 0x80 && std::ispunct(u)));
    }
    // Both conditions are needed: "," has no junk but names no step, while "create,stop" has a
    // step and also leftover letters.
    if (any && !junk) return "";
    std::string shown;
    for (const char* c = value; *c; c++) {
        const unsigned char u = static_cast<unsigned char>(*c);
        // The longest text written here is four characters and the terminator, such as \xc3. Bytes
        // outside printable ASCII are shown this way so that a control character in the value does
        // not reach the terminal raw.
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", unsigned(u));
        shown += u >= 0x20 && u < 0x7F ? std::string(1, *c) : std::string(escaped);
    }
    return "cannot read " + quoted(shown.c_str()) +
           " (the start-up steps: create, surface and frame, e.g. create,surface,frame; they always run in "
           "that order)";
}

std::string frames_error(const char*, const char* value) {
    int frames = 0;
    // Only the verdict matters here, and the number read is dropped.
    if (script_frame_count(value, frames)) return "";
    return "cannot read the entry " + quoted(value) +
           " (the entry is the number of frames to run, a whole number; 0 runs until the window is closed)";
}

// One function serves all the script rows, because the name passed on tells the script reader
// which form of entry to expect.
std::string script_error(const char* name, const char* value) { return script_text_error(name, value); }

// "N" or "N:FILE": the frame of the screenshot (0: none) and the file it is written to.
std::string shot_error(const char*, const char* value) {
    // The first colon splits the value, so the file's name may contain more of them: "5:a:b.ppm"
    // is frame 5 and the file "a:b.ppm".
    const char* colon = std::strchr(value, ':');
    const std::string frame = colon ? std::string(value, colon) : std::string(value);
    long n = 0;
    // An empty frame, as in ":x.ppm", fails in read_whole, which wants a digit. The upper limit
    // keeps the number within an int, although it is read as a long.
    if (!read_whole(frame.c_str(), n) || n < 0 || n > INT_MAX)
        return "cannot read " + quoted(value) +
               " (the frame of the screenshot, a whole number, then optionally ':' and its file)";
    // Without a file there is nothing more to test, and frame 0 takes no screenshot, so
    // "0:/nowhere/x.ppm" passes whether or not the folder exists.
    if (!colon || n == 0) return "";
    if (!colon[1]) return "cannot read " + quoted(value) + " (the screenshot's file is missing after ':')";
    return output_file_error(colon + 1);
}

std::string min_far_error(const char*, const char* value) {
    char* end = nullptr;
    const double v = std::strtod(value, &end);
    // strtod reads "inf" and "nan" as whole numbers of its own kind and returns an infinity for
    // "1e999", so the finite test is needed besides the two on `end`. The test against `value`
    // catches a text in which no number was found.
    if (end != value && *end == '\0' && std::isfinite(v)) return "";
    return "cannot read " + quoted(value) + " (the least far distance of the projection, a number)";
}

std::string accel_matrix_error(const char*, const char* value) {
    // The nine numbers are needed only as a place to parse into, and the result is dropped after
    // the verdict.
    float m[9];
    if (cv_accel_parse_matrix(value, m)) return "";
    return "cannot read " + quoted(value) +
           " (the accelerometer's mount matrix: nine numbers, row by row, forming a rotation)";
}

// "127.x.y.z:PORT": the loopback peer that stands in for the discovery group.
std::string ssdp_error(const char*, const char* value) {
    const char* colon = std::strrchr(value, ':');
    long port = 0;
    if (colon && std::strncmp(value, "127.", 4) == 0 && read_whole(colon + 1, port) && port > 0 &&
        port <= 65535)
        return "";
    return "cannot read " + quoted(value) + " (a loopback address and port, e.g. 127.0.0.1:1900)";
}

std::string service_error(const char*, const char* value) {
    if (std::strncmp(value, "https://", 8) == 0 || std::strncmp(value, "http://", 7) == 0) return "";
    return "cannot read " + quoted(value) + " (the account service's base address, https://...)";
}

// The null at the end is required here and in the list below: rule_error and values_of walk a list
// until they meet it and have no count to go by.
const char* const DEVICES[] = {kDefaultDevice, kFrontEndDevice, kTabletDevices[0], kTabletDevices[1],
                               nullptr};
const char* const CAMERA_MODES[] = {"drag", "move-only", "pulse", "touchpad", nullptr};

std::string hold_store_error(const char*, const char* value) { return runend::hold_store_value_error(value); }

// A recording to play back: a file that can be read (what it holds is read at the start-up).
std::string replay_error(const char*, const char* value) {
    // This comes before the file is looked up, so "0" means no playback even when a file of that
    // name exists.
    if (is_off(value)) return "";
    struct stat st;
    if (stat(value, &st) != 0) return "cannot read " + std::string(value) + ": " + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "cannot read " + std::string(value) + ": it is a folder";
    if (access(value, R_OK) != 0) return "cannot read " + std::string(value) + ": " + std::strerror(errno);
    return "";
}

// A script variable: its entries' form comes from the script reader.
constexpr Rule script(const char* name, const char* what) {
    // The null form is deliberate input to values_of, which then builds the text from the script
    // reader: for CV_CLICKS it gives "frame:x:y,...".
    return custom(name, what, nullptr, "none", script_error);
}

// The order of the rows shows outside: setting_docs lists them so, settings_error reports the
// first bad value in this order, and nearest_setting prefers the earlier of two equally near
// names. A name must appear once only, since rule_of stops at the first match. A CV_ name that has
// no row here makes settings_error fail when the environment holds it.
const Rule RULES[] = {
    // Start-up and output.
    custom("CV_STEPS", "the start-up steps to run", "create, surface and frame, e.g. create,surface,frame",
           "none: the library is loaded and the run ends", steps_error),
    custom("CV_FRAMES", "the frames to run", "a whole number, 0 until the window is closed", "1",
           frames_error),
    text("CV_ASSETS", "the game's asset folder", "a folder", "assets"),
    text("CV_DATA", "the save folder (made when missing)", "a folder",
         "~/.local/share/cvpc_native/saves ($XDG_DATA_HOME/cvpc_native/saves when set; userdata without a "
         "home)"),
    text("CV_OLD_DATA", "a former save folder, taken over by the default one once (with CV_DATA unset)",
         "a folder", "userdata"),
    on_off("CV_WINDOW", "play in a window"),
    whole("CV_WIDTH", "the window's width in pixels", 1, 16384, "1280"),
    whole("CV_HEIGHT", "the window's height in pixels", 1, 16384, "720"),
    on_off("CV_NOVSYNC", "present frames without waiting for the display"),
    output_file("CV_GLLOG", "the GL call log, in place of a window"),
    output_file("TRACE", "the platform-call trace"),
    output_file("CV_DRAW_LOG", "the log of the 2D renderer's drawing"),
    on_off("CV_QUIET_JAVA", "no Java call trace"),
    on_off("CV_JNI_STREAM_SELFTEST", "run the asset-stream self-test"),
    custom("CV_HOLD_STORE",
           "test hook: the first store of a slot's progress file off the game's thread (the level loader's, "
           "or one the storing thread finishes) waits for the run's end",
           "slotN.progress.sav, optionally :SECONDS past the end", "none", hold_store_error),
    whole("CV_WATCHDOG", "the watchdog's period in seconds, 0 for none", 0, 1000000, "0"),
    whole("CV_FRAME_MS", "the shortest frame in milliseconds, 0 for none", 0, 1000, "0"),
    whole("CV_FIXED_STEP_MS", "the fixed game clock's step in milliseconds, 0 for the host's clocks", 0,
          long(game_clock::MAX_STEP_MS), "0"),
    whole("CV_FRAME_STATS", "the frames left out of the frame statistics", 0, 1000000000, "none"),
    on_off_not_empty("CV_TIMING", "print the start-up's timing"),
    on_off_not_empty("CV_AUDIO", "play sound", "1"),
    on_off("CV_VERBOSE", "the progress lines: folders, lifecycle, files not found, widgets left out"),
    // Screenshots.
    custom("CV_SHOT", "a screenshot of one frame (in a window)", "N or N:FILE", "none (FILE: shot.ppm)",
           shot_error),
    whole("CV_SHOT_EVERY", "the period of the screenshots in frames, 0 for none (in a window)", 0, INT_MAX,
          "0"),
    whole("CV_SHOT_FROM", "the frame of the first periodic screenshot", 0, INT_MAX, "CV_SHOT_EVERY's"),
    folder("CV_SHOT_DIR",
           "the folder of the periodic screenshots, each named by its frame (/tmp/f00500.ppm for frame 500 "
           "by default); 0 takes none",
           "/tmp"),
    // The device the game is told about.
    choice("CV_DEVICE", "the device name", DEVICES, kDefaultDevice),
    text("CV_MANUFACTURER", "the device's maker", "any text", "built in"),
    text("CV_MODEL", "the device's model", "any text", "built in"),
    whole("CV_TOUCHPADS", "the number of touch pads", 0, 16, "0"),
    // Input.
    script("CV_KEY_HOLDS",
           "keys held over frames (in a window), by SDL's key names in any case, such as W, A, S, D, E, Q, "
           "Escape, "
           "Return, Backspace, F1, Space, Left Shift, Up"),
    script("CV_MOUSE_LOOK", "mouse-look motion over frames (in a window)"),
    script("CV_TOUCH_GESTURES", "finger gestures (in a window, with CV_TOUCHSCREEN)"),
    script("CV_MOUSE_DRAGS", "mouse drags (in a window)"),
    script("CV_CONTROLLER_AXES", "a virtual controller's sticks"),
    script("CV_CONTROLLER_BUTTONS", "a virtual controller's buttons"),
    script("CV_PAD_SWIPES", "a virtual controller's touch-pad swipes"),
    script("CV_CONTROLLER_TRIGGERS", "a virtual controller's triggers"),
    script("CV_KEYS", "platform key presses of two frames"),
    script("CV_CLICKS", "taps of two frames at a pixel of the game's screen"),
    script("CV_DRAGS", "finger drags"),
    script("CV_FOCUS_LOSS", "frames during which the window has lost its focus"),
    script("CV_MOUSE_EVENTS",
           "mouse events in their order (in a window): button 0 a motion to x,y with the buttons held "
           "(1 the left), buttons 1 to 5 pressed (state 1) or let go (0) at x,y"),
    script("CV_WINDOW_SIZES", "the window's size from a frame on"),
    script("CV_FRAME_STEPS", "the game clock's step in milliseconds of the frames from..to-1"),
    output_file("CV_RECORD", "a recording of the run's input, which CV_REPLAY plays back"),
    custom("CV_REPLAY", "plays back a recording (CV_RECORD's file): its settings and input",
           "a recording's file", "none", replay_error),
    on_off("CV_TOUCHSCREEN", "direct multi-touch"),
    on_off("CV_TOUCH_FULLSCREEN", "a full-screen window for direct multi-touch"),
    on_off_not_empty("CV_REANIMATED_TOUCH", "touch radii scaled with the display"),
    choice("CV_CAMERA_MODE", "the camera-look mode", CAMERA_MODES, "drag"),
    on_off_not_empty("CV_PC_MOVE_FINGER", "the movement finger is finger 1"),
    folder("CV_ACCEL_DEVICE", "the accelerometer's folder", "the first under /sys/bus/iio/devices"),
    custom("CV_ACCEL_MATRIX", "the accelerometer's mount matrix", "nine numbers, row by row",
           "the device's own, else none", accel_matrix_error),
    // Rendering.
    folder("CV_HD_TEXTURES", "the folder of replacement textures"),
    custom("CV_RENDER_MIN_FAR", "the least far distance of the projection", "a number", "none",
           min_far_error),
    on_off("CV_RENDER_NO_CULL", "no face culling"),
    on_off("CV_RENDER_NO_FOG", "no fog"),
    // Network.
    on_off_not_empty("CV_NET_LOOPBACK", "reach the loopback network only"),
    custom("CV_NET_SSDP", "the loopback peer in place of the router discovery group", "127.x.y.z:PORT",
           "none", ssdp_error),
    whole("CV_NET_UPNP", "the port to map on the home router, 0 for none", 0, 65535, "0"),
    custom("CV_ONLINE_SERVICE", "the account service's base address", "https://...", "a dummy address",
           service_error),
    text("CV_ONLINE_CREDENTIAL", "the account service's client key", "any text", "a dummy key"),
    // Trace switches.
    on_off("CV_AIM_DIAG", "the aiming trace"),
    on_off("CV_INPUT_DIAG", "the input trace"),
    on_off("CV_ACCEL_DIAG", "the accelerometer trace"),
    on_off_not_empty("CV_ASSET_TRACE", "the file and asset trace"),
    on_off("CV_IO_AUDIT", "the Java stream and array copy trace"),
    on_off("CV_HD_DIAG", "the replacement-texture trace"),
    on_off("CV_RENDER_DIAG", "the projection trace"),
    on_off("CV_SKY_DIAG", "the sky trace"),
    // The build scripts' own: a user's shell may hold them when it starts the program.
    build("CV_JOBS", "scripts: the parallel build and test jobs", "a whole number",
          "the processor count (8 for the sanitized build)"),
    build("CV_BUILD_TYPE", "scripts/build.sh: the CMake build type", "Debug, Release, RelWithDebInfo, ...",
          "RelWithDebInfo"),
    build("CV_TEST_TIMEOUT",
          "tests: the time limit of each test in seconds, read as the tests run (also by ctest "
          "directly): ctest's limit and the guards of the test's children follow it",
          "a whole number", "1800 (3600 in the sanitized build)"),
};

// Returns an empty text for a good value and the message without the setting's name otherwise;
// settings_error puts the name in front. `value` must not be null, and both callers also keep
// empty values away.
std::string rule_error(const Rule& r, const char* value) {
    switch (r.kind) {
        case Kind::Switch:
            if (std::strcmp(value, "1") == 0 || is_off(value)) return "";
            return "cannot read " + quoted(value) + " (a switch: 1 for " + r.what + ", 0 for not)";
        case Kind::Whole: {
            long v = 0;
            // A number too large for a long fails in read_whole and gets the same message as one
            // outside the range.
            if (read_whole(value, v) && v >= r.min && v <= r.max) return "";
            return "cannot read " + quoted(value) + " (" + r.what + ": a whole number from " +
                   std::to_string(r.min) + " to " + std::to_string(r.max) + ")";
        }
        case Kind::Text:
            return "";
        case Kind::Choice: {
            std::string known;
            // The comparison is exact, so "Drag" is not "drag". The list of names grows during the
            // search and is complete just when no name matched, which is when the message needs
            // it.
            for (const char* const* c = r.choices; *c; c++) {
                if (std::strcmp(value, *c) == 0) return "";
                known += std::string(known.empty() ? "" : ", ") + *c;
            }
            return "cannot read " + quoted(value) + " (" + r.what + ": one of " + known + ")";
        }
        case Kind::OutputFile:
            return is_off(value) ? "" : output_file_error(value);
        case Kind::Folder:
            return is_off(value) ? "" : folder_error(value);
        case Kind::Custom:
            return r.check(r.name, value);
        case Kind::Build:
            return "";
    }
    // Each case above returns, so this is reached only by a value that is none of the listed
    // kinds.
    return "";
}

// Returns a pointer into the table, which stays valid for the whole run, or null for a name
// outside it. The comparison heeds case.
const Rule* rule_of(const char* name) {
    for (const Rule& r : RULES)
        if (std::strcmp(r.name, name) == 0) return &r;
    return nullptr;
}

// The number of single-character edits (insert, delete, replace) from one text to the other.
size_t edit_distance(const std::string& a, const std::string& b) {
    // One row of the usual distance table is enough. At the start of pass i, row[j] is the
    // distance from the first i-1 characters of `a` to the first j of `b`. The first row is that
    // from an empty text, which takes j inserts.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++) row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            // The old value must be saved before it is overwritten, as it is the diagonal
            // neighbour of the next column. The three candidates below are a delete, an insert,
            // and a replacement that costs nothing when the characters agree. Two swapped letters
            // cost 2: CV_WIDHT is 2 away from CV_WIDTH.
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The setting a misspelt name most likely meant: the nearest name, when it lies a slip or two
// away (and nearer than half of its own length after "CV_"); empty otherwise.
std::string nearest_setting(const std::string& name) {
    std::string upper = name;
    // Raising the case first makes a name wrong only in its case match exactly: CV_width is then
    // at distance 0 from CV_WIDTH.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    const Rule* best = nullptr;
    size_t best_distance = SIZE_MAX;
    for (const Rule& r : RULES) {
        const size_t d = edit_distance(upper, r.name);
        // The strict comparison keeps the earlier row on a tie. The table has rows, so the first
        // of them sets `best`, which is used below without a null test.
        if (d < best_distance) best = &r, best_distance = d;
    }
    const size_t length = std::strlen(best->name) - 3;
    // The second test keeps short names from matching nearly anything. CV_WIDHT is 2 from
    // CV_WIDTH, whose length is 5, and 4 < 5 suggests it; CV_KEXX is 2 from CV_KEYS, whose length
    // is 4, and 4 < 4 fails, so nothing is suggested.
    return best_distance <= 2 && 2 * best_distance < length ? best->name : "";
}

// The first name (in alphabetical order) of the environment that begins "CV_" and is none of
// the settings, as "NAME: not a setting ..."; empty when there is none.
std::string unknown_setting_error() {
    std::vector<std::string> unknown;
    // `environ` itself may be null, for instance after clearenv, so the pointer is tested as well
    // as the entry.
    for (char** e = environ; e && *e; e++) {
        if (std::strncmp(*e, "CV_", 3) != 0) continue;
        const char* eq = std::strchr(*e, '=');
        const std::string name = eq ? std::string(*e, size_t(eq - *e)) : std::string(*e);
        // The build scripts' names have rows in the table for this test: without them a shell that
        // sets CV_JOBS would stop the program. TRACE lacks the prefix, so a slip in that name is
        // not noticed here.
        if (!rule_of(name.c_str())) unknown.push_back(name);
    }
    if (unknown.empty()) return "";
    // Taking the smallest name makes the message the same whatever order the environment has.
    const std::string name = *std::min_element(unknown.begin(), unknown.end());
    const std::string meant = nearest_setting(name);
    return name + ": not a setting of this program" +
           (meant.empty() ? " (docs/settings.md lists them all)" : " (did you mean " + meant + "?)");
}

// What a value of the rule may be, in words.
std::string values_of(const Rule& r) {
    switch (r.kind) {
        case Kind::Switch:
            return r.empty_on ? "1 or 0 (empty: 1)" : "1 or 0";
        case Kind::Whole:
            return std::to_string(r.min) + " to " + std::to_string(r.max);
        case Kind::Choice: {
            std::string known;
            for (const char* const* c = r.choices; *c; c++)
                known += std::string(known.empty() ? "" : ", ") + *c;
            return known;
        }
        case Kind::OutputFile:
            return "a file to write, or 0";
        case Kind::Folder:
            return "a folder, or 0";
        case Kind::Text:
        case Kind::Custom:
        case Kind::Build:
            break;
    }
    // The three kinds that break out of the switch end here. A row with neither a form nor a
    // script entry gives an empty text.
    if (r.form) return r.form;
    const char* entry = script_entry_form(r.name);
    return entry ? std::string(entry) + ",..." : "";
}

}  // namespace

bool setting_on(const char* name, bool fallback) {
    // A switch of the table takes the table's default; `fallback` stands for names outside it.
    const Rule* r = rule_of(name);
    const bool table_switch = r && r->kind == Kind::Switch;
    // For a switch of the table the caller's `fallback` is ignored, so CV_AUDIO is on when unset
    // even if the caller passes false.
    const bool by_default = table_switch ? std::strcmp(r->fallback, "1") == 0 : fallback;
    const char* v = std::getenv(name);
    if (!v) return by_default;
    // An empty value follows the row: "CV_WINDOW=" turns the window on, while "CV_TIMING=" leaves
    // the default, which is off. A name that is no switch of the table takes `fallback`.
    if (!*v) return table_switch && r->empty_on ? true : by_default;
    // Any other text is on, "yes" included; it is settings_error that refuses switch values other
    // than 1 and 0.
    return !is_off(v);
}

// Unset, empty and unreadable values all give `fallback`. The row's limits are not applied here
// but in rule_error, so a caller relies on the start-up check for the range.
long setting_number(const char* name, long fallback) {
    const char* v = std::getenv(name);
    long n = 0;
    return v && read_whole(v, n) ? n : fallback;
}

// The result points into the environment when the variable is set, so it should not be kept across
// a change of that variable. An empty value counts as unset.
const char* setting_text(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// Unset, empty and "0" all give null, and a default named in the table, such as /tmp for
// CV_SHOT_DIR, is not filled in. A file really called 0 can be given as "./0".
const char* setting_path(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && !is_off(v) ? v : nullptr;
}

// An empty result means only that there is nothing to object to: it also comes back for a name
// outside the table and for a null or empty value.
std::string setting_value_error(const char* name, const char* value) {
    const Rule* r = rule_of(name);
    return r && value && *value ? rule_error(*r, value) : "";
}

std::vector<SettingDoc> setting_docs() {
    std::vector<SettingDoc> out;
    for (const Rule& r : RULES) out.push_back({r.name, values_of(r), r.fallback, r.what});
    return out;
}

std::string settings_error() {
    // Names are checked before values, so a misspelt name is reported even when another setting
    // holds a bad value. Each call reports one error only.
    if (std::string unknown = unknown_setting_error(); !unknown.empty()) return unknown;
    for (const Rule& r : RULES) {
        const char* v = std::getenv(r.name);
        // An empty variable counts as unset whatever its kind, so the single checks are not run on
        // it.
        if (!v || !*v) continue;
        const std::string error = rule_error(r, v);
        if (!error.empty()) return std::string(r.name) + ": " + error;
    }
    return "";
}

// Returns only when all is well. Otherwise the process ends with status 2 through exit, which runs
// the registered exit handlers but does not destroy the local objects of the callers.
void check_settings() {
    const std::string error = settings_error();
    if (error.empty()) return;
    std::fprintf(stderr, "!! %s\n", error.c_str());
    std::fflush(stderr);
    std::exit(2);
}
