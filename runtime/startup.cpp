// The game thread's start-up: loads the library, runs its initialisers and JNI_OnLoad, creates
// the host's Java objects, opens the output and performs the start-up steps named in CV_STEPS
// ("create", "surface", "frame", always in that order) before the frame loop.
#include "startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "folder_checks.h"
#include "frame_loop.h"
#include "front/front_sdl.h"
#include "front/input.h"
#include "game_clock.h"
#include "gl/gl_shim.h"
#include "host.h"
#include "input_recording.h"
#include "jvm/assets.h"
#include "jvm/audio_track.h"
#include "jvm/jmethods.h"
#include "jvm/jni.h"
#include "jvm/jobjects.h"
#include "natives.h"
#include "run_end.h"
#include "save_folder_lock.h"
#include "save_home.h"
#include "scripted_input.h"
#include "settings.h"
#include "startup_timing.h"

namespace {

constexpr int DEFAULT_WIDTH = 1280, DEFAULT_HEIGHT = 720;

bool has_step(const char* steps, const char* step) { return std::strstr(steps, step) != nullptr; }

// Every native the requested steps call must be in the library: a missing one would leave the
// game without that road (no start, no frame, no input) while the run went on.
void check_natives(const char* steps) {
    for (const HostNative& n : HOST_NATIVES)
        if (has_step(steps, n.step) && !find_export(n.name)) load_fail("no export %s", n.name);
}

void call_native(const char* name, uint32_t self, uint32_t a, uint32_t b) {
    const uint32_t native = find_export(name);  // the start-up checked it is there
    std::printf(">> %s\n", name);
    std::fflush(stdout);
    uint64_t r = call_ind(native, gaddr(g_env_obj), self, a, b, g_sp0);
    std::printf("<< %s returned %#x\n", name, lo32(r));
    std::fflush(stdout);
}

void run_initialisers() {
    uint32_t called = 0;
    for (uint32_t i = 0; i < n_init; i++, called++) call_ind(init_fns[i], 0, 0, 0, 0, g_sp0);
    std::printf("%u/%u initializers completed\n", called, n_init);
}

// Opens the GL call log or the window; 1 when a window is open. A window that cannot open leaves
// the run headless, but for a run whose frames last until the window is closed (CV_FRAMES=0),
// which would end at once as if it had been: its start-up ends, status 2.
int open_output(const char* steps) {
    if (const char* log = setting_path("CV_GLLOG")) {
        gl_open_log_backend(log);
        return 0;
    }
    if (!setting_on("CV_WINDOW")) return 0;
    int frames = 1;
    script_frame_count(setting_text("CV_FRAMES", nullptr), frames);  // the start-up has refused a bad one
    const bool until_closed = has_step(steps, "frame") && frames == 0;
    std::string why_not;
    const int opened =
        sdl_open(int(setting_number("CV_WIDTH", DEFAULT_WIDTH)),
                 int(setting_number("CV_HEIGHT", DEFAULT_HEIGHT)), until_closed ? &why_not : nullptr);
    if (!opened && until_closed) {
        std::fprintf(
            stderr,
            "!! window: %s; the frames of CV_FRAMES=0 last until the window is closed, so the run cannot "
            "go on without it (CV_WINDOW=0 or CV_FRAMES=N runs headless)\n",
            why_not.c_str());
        std::exit(2);
    }
    return opened;
}

// Ends the start-up with the line of a fault (status 2); nothing for an empty one.
void refuse_start(const std::string& error) {
    if (error.empty()) return;
    std::fprintf(stderr, "!! %s\n", error.c_str());
    std::exit(2);
}

// The game reads its assets and writes its saves from the create step on: folders that cannot
// serve it, or a save folder another run uses, end the start-up here, before the first frame. The
// lock of a save folder taken over is held since the take-over.
void check_folders(const char* assets, const char* data) {
    for (const std::string& error : {asset_folder_error(assets), save_folder_error(data)})
        refuse_start(error);
    refuse_start(lock_save_folder(data));
}

}  // namespace

int run(Args* args) {
    startup_timing::claim_thread();
    runend::claim_game_thread();
    load_library(args->so);
    return run_after_load();
}

int run_after_load() {
    check_settings();
    const char* steps = setting_text("CV_STEPS", "");
    check_natives(steps);
    game_clock::configure(setting_text("CV_FIXED_STEP_MS", nullptr));  // the check above read it
    // A recording on the host's clock keeps each frame's step: the clock then moves from frame to
    // frame by the host's time, so that the recording's steps play it back.
    if (record_on() && !game_clock::fixed() && !setting_text("CV_FRAME_STEPS", nullptr))
        game_clock::follow_host();
    run_initialisers();
    // A library without JNI_OnLoad: the call below reports the bad target 0 and ends the run.
    if (!onload_addr) std::printf("no export JNI_OnLoad\n");
    uint64_t r = call_ind(onload_addr, gaddr(g_vm_obj), 0, 0, 0, g_sp0);
    std::printf("JNI_OnLoad returned %#x\n", lo32(r));
    startup_timing::library_loaded();
    std::printf("registered natives (RegisterNatives): %d\n", int(g_natives));

    g_assets_root = setting_text("CV_ASSETS", g_assets_root);
    // The save folder is looked for (and its default made) only by a run that uses it.
    const bool create = has_step(steps, "create");
    // A take-over of a former save folder takes the save folder's lock as the run's, and the
    // check below keeps it.
    if (create) take_over_former_save_folder();
    if (setting_on("CV_VERBOSE"))
        std::fprintf(stderr, "[RESOURCE_ROOTS] apk_assets=%s save_directory=%s\n", g_assets_root,
                     save_folder());
    if (create) check_folders(g_assets_root, save_folder());

    g_activity = new_obj(K_OBJECT, "com/qx/nimbus/MainActivity", nullptr, 0);
    g_assetmgr = new_obj(K_ASSETMGR, "android/content/res/AssetManager", nullptr, 0);
    uint32_t renderer = new_obj(K_OBJECT, "com/qx/nimbus/AndroidRenderer", nullptr, 0);

    int window = open_output(steps);
    // A headless run that plays or records a window's input has the screen of that window.
    if (!window && (replay_playing() || record_on())) {
        const int width = int(setting_number("CV_WIDTH", DEFAULT_WIDTH));
        const int height = int(setting_number("CV_HEIGHT", DEFAULT_HEIGHT));
        front_set_drawable(width, height, width, height);
    }
    if (create) {
        call_native(NATIVE_CREATE, g_activity, 0, 0);
        cv_java_audio_start(g_sp0);
    }
    uint32_t w = window ? uint32_t(g_w) : DEFAULT_WIDTH, h = window ? uint32_t(g_h) : DEFAULT_HEIGHT;
    if (!window && (replay_playing() || record_on())) w = uint32_t(g_w), h = uint32_t(g_h);
    if (has_step(steps, "surface")) {
        call_native(NATIVE_SURFACE_CREATED, renderer, 0, 0);
        call_native(NATIVE_SURFACE_CHANGED, renderer, w, h);
    }
    cv_lifecycle_ready = create ? 1 : 0;
    host_lifecycle(1);
    if (!has_step(steps, "frame")) return 0;
    return frame_loop(window, renderer);
}
