// The emulated Java classes: the activity, the device, display, sensor and power delegates,
// the content query and the save directory, and the order in which all classes are tried.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../device_names.h"
#include "../folder_checks.h"
#include "../guest_paths.h"
#include "../host.h"
#include "../save_home.h"
#include "../settings.h"
#include "assets.h"
#include "audio_track.h"
#include "device_state.h"
#include "jmethods.h"
#include "jobjects.h"

uint32_t g_activity;
uint32_t g_assetmgr;

namespace {

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

uint64_t string_result(const char* text) { return new_string(text); }

bool audio_core_call(const JCall& c, uint64_t* r) {
    if (is(c.m->name, "Startup")) {
        cv_java_audio_start(c.sp);
    } else if (is(c.m->name, "Shutdown")) {
        cv_java_audio_shutdown(c.sp);
    } else {
        return false;
    }
    *r = 0;
    return true;
}

bool activity_call(const JCall& c, uint64_t* r) {
    if (is(c.m->name, "getInstance") || is(c.m->name, "GetInstance")) {
        *r = g_activity;
    } else if (is(c.m->name, "getAssets")) {
        *r = g_assetmgr;
    } else {
        return false;
    }
    return true;
}

struct FixedText {
    const char* method;
    const char* text;
};
const FixedText SYSTEM_TEXTS[] = {
    {"GetApiLevel", "17"},
    {"GetCameraCount", "0"},
    {"GetChipset", ""},
    {"GetCompassCount", "0"},
    {"GetDeviceSubscriberID", ""},
    {"GetDeviceUniqueId", "-1"},
    {"GetDisplayCount", "1"},
    {"GetGyroscopeCount", "0"},
    {"GetLanguage", "en"},
    {"GetLocale", "en_US"},
    {"GetLocationAvailable", "false"},
    {"IsBatteryStateAvailable", "0"},
    {"GetMicrophoneCount", "0"},
    {"GetPhoneNumber", ""},
    {"GetPhysicalKeyboardCount", "1"},
    {"GetPlatformRawName", "Android"},
    {"GetPlatformStdName", "Android"},
    {"GetPlatformVersion", "4.2"},
    {"GetProcessorArchitecture", "armeabi-v7a armeabi"},
    {"GetTotalRAM", "-1"},
    {"GetTouchScreenCount", "1"},
    {"GetTrackBallCount", "0"},
    {"GetVibratorCount", "0"},
    {"GetVirtualKeyboardCount", "1"},
};

// Device properties that the environment may override.
struct EnvText {
    const char* method;
    const char* var;
    const char* fallback;
};
const EnvText SYSTEM_ENV_TEXTS[] = {
    {"GetManufacturer", "CV_MANUFACTURER", "Sony Ericsson"},
    {"GetDeviceModel", "CV_MODEL", "R800i"},
    {"GetDeviceName", "CV_DEVICE", kDefaultDevice},
    {"GetTouchPadCount", "CV_TOUCHPADS", "0"},
};

// Every answer is a string, the counts too.
bool system_call(const JCall& c, uint64_t* r) {
    const char* m = c.m->name;
    if (is(m, "GetAccelerometerCount")) {
        *r = string_result(cv_accel_init() ? "1" : "0");
        return true;
    }
    for (const EnvText& e : SYSTEM_ENV_TEXTS)
        if (is(m, e.method)) {
            *r = string_result(setting_text(e.var, e.fallback));
            return true;
        }
    for (const FixedText& f : SYSTEM_TEXTS)
        if (is(m, f.method)) {
            *r = string_result(f.text);
            return true;
        }
    if (is(m, "IntentView")) {
        *r = 0;
        return true;
    }
    return false;
}

bool display_call(const JCall& c, uint64_t* r) {
    const char* m = c.m->name;
    if (is(m, "GetDefaultWidth")) {
        *r = cv_touch_output_w;
    } else if (is(m, "GetDefaultHeight")) {
        *r = cv_touch_output_h;
    } else if (is(m, "GetDpiX") || is(m, "GetDpiY")) {
        *r = fbits(160.0f);
    } else if (is(m, "SetStdOrientation")) {
        *r = 0;
    } else if (is(m, "GetStdOrientation")) {
        *r = 1;  // the natural orientation: the default size as it stands
    } else {
        return false;
    }
    return true;
}

bool answer_zero(const JCall&, uint64_t* r) {
    *r = 0;
    return true;
}

int accel_delay_for(uint32_t frequency) {
    switch (frequency) {
        case 0:
            return 10;
        case 1:
            return 20;
        case 2:
            return 60;
        default:
            return 200;
    }
}

// Every method answers 0; two of them set the accelerometer's switch and sample delay.
bool accelerometer_call(const JCall& c, uint64_t* r) {
    if (is(c.m->name, "SetEnabled") && c.nargs == 1) {
        int on = c.args[0].i != 0;
        __atomic_exchange_n(&cv_accel_enabled, on, __ATOMIC_SEQ_CST);
        if (setting_on("CV_ACCEL_DIAG")) std::fprintf(stderr, "[ACCEL_CONTROL] enabled=%d\n", on);
    } else if (is(c.m->name, "SetUpdateFrequency") && c.nargs == 1) {
        __atomic_exchange_n(&cv_accel_delay_ms, accel_delay_for(c.args[0].i), __ATOMIC_SEQ_CST);
    }
    *r = 0;
    return true;
}

bool query_call(const JCall& c, uint64_t* r) {
    const char* m = c.m->name;
    if (is(m, "isContentReady")) {
        *r = 1;
    } else if (is(m, "getVersion")) {
        *r = string_result("1.0.1");
    } else if (is(m, "getTotalMemory")) {
        *r = 1024;
    } else if (is(m, "saveImage")) {
        *r = 0;
    } else {
        return false;
    }
    return true;
}

bool touch_surface_call(const JCall& c, uint64_t* r) {
    if (!is(c.m->name, "IsTouchScreenMultiTouch")) return false;
    *r = 1;
    return true;
}

// The game reads its content (level data, texts, the sound bank) from the Java files directory,
// where the platform's content download leaves it: "files" under the save directory. Here the
// content is the asset directory's. The save directory's "content" link names the asset directory
// of this run (renewed at every start), and each top-level entry of the asset directory is linked
// into the files directory through it, as "../content/NAME". A link of exactly that form is the
// program's own: it follows the asset directory when that moves or another one is named, and it is
// removed when the asset directory no longer has its entry. Anything else in the files directory
// (a player's own file or link) is never touched. The game's saves go into the same directory, as
// real files beside the links.
constexpr const char* CONTENT_LINK = "content";

bool join(char* out, size_t cap, const char* dir, const char* name) {
    const int n = std::snprintf(out, cap, "%s/%s", dir, name);
    return n > 0 && size_t(n) < cap;
}

// The text of the link at `path`, or false when it is no link.
bool link_text(const char* path, char* out, size_t cap) {
    const ssize_t n = readlink(path, out, cap - 1);
    if (n < 0) return false;
    out[n] = '\0';
    return true;
}

// Points the save directory's content link at `assets`; false when something else has its name.
bool renew_content_link(const char* save_dir, const char* assets) {
    char link[4096], text[4096], resolved[4096];
    std::string gone;  // the asset folder a link of the program's led to that is there no more
    if (!join(link, sizeof link, save_dir, CONTENT_LINK)) return false;
    struct stat st;
    if (lstat(link, &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            // A folder of that name that is the asset directory itself serves as well.
            if (realpath(link, resolved) && std::strcmp(resolved, assets) == 0) return true;
            std::fprintf(stderr, "[APP_CONTENT_ERROR] %s is not a link: the content is not placed\n", link);
            return false;
        }
        if (link_text(link, text, sizeof text) && std::strcmp(text, assets) == 0) return true;
        if (!is_program_content_link(link)) {
            std::fprintf(stderr,
                         "[APP_CONTENT_ERROR] %s is not the program's link: the content is not placed\n",
                         link);
            return false;
        }
        // The program's link to an asset folder that has moved or gone is said when it is renewed.
        if (stat(link, &st) != 0) gone = text;
        if (unlink(link) != 0) {
            std::fprintf(stderr, "[APP_CONTENT_ERROR] unlink %s errno=%d\n", link, errno);
            return false;
        }
    }
    if (symlink(assets, link) != 0) {
        std::fprintf(stderr, "[APP_CONTENT_ERROR] link %s errno=%d\n", link, errno);
        return false;
    }
    if (!gone.empty())
        std::fprintf(stderr, "[APP_CONTENT] %s led to %s, which is gone: it leads to %s now\n", link,
                     gone.c_str(), assets);
    if (setting_on("CV_ASSET_TRACE")) std::fprintf(stderr, "[APP_CONTENT] %s -> %s\n", link, assets);
    return true;
}

// The text of the program's link for entry `name`.
bool content_text(char* out, size_t cap, const char* name) { return join(out, cap, "../content", name); }

// True for the program's own link to entry `name` (a link whose text is the program's form).
bool is_content_link(const char* path, const char* name) {
    char text[4096], want[4096];
    return content_text(want, sizeof want, name) && link_text(path, text, sizeof text) &&
           std::strcmp(text, want) == 0;
}

// Removes the program's links whose entry the asset directory no longer has.
void drop_stale_links(const char* files, const char* assets) {
    DIR* d = opendir(files);
    if (!d) return;
    while (const dirent* e = readdir(d)) {
        char link[4096], entry[4096];
        struct stat st;
        if (!join(link, sizeof link, files, e->d_name) || !join(entry, sizeof entry, assets, e->d_name))
            continue;
        if (!is_content_link(link, e->d_name) || lstat(entry, &st) == 0) continue;
        if (unlink(link) != 0)
            std::fprintf(stderr, "[APP_CONTENT_ERROR] unlink %s errno=%d\n", link, errno);
        else if (setting_on("CV_ASSET_TRACE"))
            std::fprintf(stderr, "[APP_CONTENT] %s removed\n", link);
    }
    closedir(d);
}

// Links every entry of the asset directory that the files directory lacks.
void link_entries(const char* files, const char* assets) {
    DIR* d = opendir(assets);
    if (!d) return;
    while (const dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        char link[4096], text[4096];
        if (!join(link, sizeof link, files, e->d_name) || !content_text(text, sizeof text, e->d_name))
            continue;
        struct stat st;
        if (lstat(link, &st) == 0) {
            // A player's link that leads nowhere hides the entry: say so, and leave it.
            if (S_ISLNK(st.st_mode) && stat(link, &st) != 0 && !is_content_link(link, e->d_name))
                std::fprintf(stderr, "[APP_CONTENT_ERROR] %s leads nowhere and is kept: %s is not placed\n",
                             link, e->d_name);
            continue;
        }
        if (symlink(text, link) != 0)
            std::fprintf(stderr, "[APP_CONTENT_ERROR] link %s errno=%d\n", link, errno);
        else if (setting_on("CV_ASSET_TRACE"))
            std::fprintf(stderr, "[APP_CONTENT] %s -> %s\n", link, text);
    }
    closedir(d);
}

void place_content(const char* save_dir) {
    if (!g_assets_root) return;
    char files[4096], assets[4096];
    // Without an asset directory there is no content to place.
    if (!realpath(g_assets_root, assets)) return;
    if (!join(files, sizeof files, save_dir, "files")) return;
    if (mkdir(files, 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "[APP_CONTENT_ERROR] mkdir %s errno=%d\n", files, errno);
        return;
    }
    if (!renew_content_link(save_dir, assets)) return;
    drop_stale_links(files, assets);
    link_entries(files, assets);
}

// The save directory: CV_DATA (default: the user's data folder for the program) made absolute,
// with its "var" folder made and the content placed in its files folder. The game is given its
// own name for it (guest_paths.h), whatever characters the folder's path holds; the lines name
// the folder by its path.
uint64_t save_directory(const char* method) {
    const char* root = save_folder();
    if (mkdir(root, 0755) != 0 && errno != EEXIST)
        std::fprintf(stderr, "[APP_STORAGE_ERROR] create root %s errno=%d\n", root, errno);
    char resolved[4096];
    const char* abs = realpath(root, resolved) ? resolved : root;
    char var[4096];
    if (std::snprintf(var, sizeof var, "%s/var", abs) >= int(sizeof var)) {
        std::fputs("[APP_STORAGE_ERROR] save directory path too long\n", stderr);
    } else if (mkdir(var, 0755) == 0 || errno == EEXIST) {
        if (setting_on("CV_VERBOSE")) std::fprintf(stderr, "[APP_STORAGE_READY] var_dir=%s\n", var);
    } else {
        std::fprintf(stderr, "[APP_STORAGE_ERROR] mkdir %s errno=%d\n", var, errno);
    }
    place_content(abs);
    if (setting_on("CV_ASSET_TRACE")) std::fprintf(stderr, "[JAVA_APP_STORAGE] %s -> %s\n", method, abs);
    return string_result(GUEST_DATA_FOLDER);
}

bool app_data_call(const JCall& c, uint64_t* r) {
    if (!is(c.m->sig, "()Ljava/lang/String;")) return false;
    *r = save_directory(c.m->name);
    return true;
}

bool input_stream_self(const JCall& c, uint64_t* r) {
    return c.rec && c.rec->kind == K_STREAM && input_stream_call(c, r);
}

bool afd_self(const JCall& c, uint64_t* r) { return c.rec && c.rec->kind == K_AFD && afd_call(c, r); }

struct EmulatedClass {
    const char* name;
    bool (*call)(const JCall&, uint64_t*);
};

const EmulatedClass CLASSES[] = {
    {"com/qx/QXAudioCore/AndroidQXAudioCore", audio_core_call},
    {"android/media/AudioTrack", audio_track_call},
    {"android/content/res/AssetManager", asset_manager_call},
    {"java/io/InputStream", input_stream_self},
    {"android/content/res/AssetFileDescriptor", afd_self},
    {"com/qx/nimbus/MainActivity", activity_call},
    {"com/qx/nimbus/SystemAndroidDelegate", system_call},
    {"com/qx/nimbus/DisplayAndroidDelegate", display_call},
    {"com/qx/nimbus/DeviceOrientationHandlerAndroidDelegate", answer_zero},
    {"com/qx/nimbus/AccelerometerAndroidDelegate", accelerometer_call},
    {"com/qxmobile/Query", query_call},
    {"com/qx/nimbus/PowerManagerAndroid", answer_zero},
    {"com/qx/nimbus/TouchSurfaceAndroid", touch_surface_call},
    {"com/qx/nimbus/GetAppDataDirectoryDelegate", app_data_call},
};

}  // namespace

bool emulated_call(const JCall& c, uint64_t* result) {
    for (const EmulatedClass& k : CLASSES)
        if (is(c.m->cls, k.name) && k.call(c, result)) return true;
    return false;
}
