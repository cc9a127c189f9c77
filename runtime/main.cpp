// Program entry: process-wide switches, fatal-signal handlers, the optional watchdog, and the
// game thread (256 MiB stack, and a signal stack of its own) that runs the start-up.
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command_line.h"
#include "fatal_signals.h"
#include "frame_loop.h"
#include "front/front_sdl.h"
#include "host.h"
#include "input_recording.h"
#include "jvm/assets.h"
#include "jvm/jmethods.h"
#include "run_end.h"
#include "settings.h"
#include "startup.h"
#include "stop_signals.h"

namespace {
constexpr size_t GAME_THREAD_STACK = 256u << 20;
const char* const DEFAULT_LIBRARY = "libCorvane.so";

const char* const USAGE =
    "usage: cvpc_native [--help | --version] [LIBRARY]\n"
    "Runs the game library LIBRARY (ELF32 ARM; default: libCorvane.so in the working directory).\n"
    "Main variables (a switch is 1 for on, 0 for off):\n"
    "  CV_STEPS=create,surface,frame  the start-up steps to run (unset: load the library only)\n"
    "  CV_FRAMES=N         frames to run (default 1; 0 runs until the window is closed)\n"
    "  CV_ASSETS=DIR       the game's asset folder (default: assets)\n"
    "  CV_DATA=DIR         the save folder (default: ~/.local/share/cvpc_native/saves)\n"
    "  CV_WINDOW=1         play in a window (CV_WIDTH, CV_HEIGHT; default 1280x720)\n"
    "  CV_GLLOG=FILE       headless: write the GL calls to FILE, no window\n"
    "  CV_KEYS, CV_CLICKS, CV_DRAGS, CV_KEY_HOLDS, ...  scripted input (docs/scripted-input.md)\n"
    "  CV_QUIET_JAVA=1     no Java call trace; TRACE=FILE  platform calls; CV_WATCHDOG=S\n"
    "  CV_VERBOSE=1        the progress lines: folders, lifecycle, files not found\n"
    "A variable that does not read, or a CV_ name that is no setting (docs/settings.md lists\n"
    "them all), ends the start-up with a line naming it (status 2).\n"
    "A run whose saves or logs could not be written says so in its last line (status 4).\n"
    "SIGTERM, SIGHUP or Ctrl-C ends the run at the next frame, the game paused as on a focus loss.\n";

// The stand-in library and pack installed beside the program (bin/, lib/cvpc_native/,
// share/cvpc_native/assets), as a command that plays them as scripts/run.sh does (on the menu, in
// a window, without the Java call trace); empty when they are not there.
std::string installed_standin_command() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    exe[n] = '\0';
    std::string prefix = exe;
    prefix = prefix.substr(0, prefix.rfind('/')) + "/..";
    char lib[4096], assets[4096];
    if (!realpath((prefix + "/lib/cvpc_native/" + DEFAULT_LIBRARY).c_str(), lib) ||
        !realpath((prefix + "/share/cvpc_native/assets").c_str(), assets))
        return "";
    return std::string(
               "CV_STEPS=create,surface,frame CV_WINDOW=1 CV_FRAMES=0 CV_DEVICE=cvpc CV_QUIET_JAVA=1 "
               "CV_ASSETS=") +
           assets + " " + exe + " " + lib;
}

void* game_thread(void* arg) {
    use_signal_stack();
    run(static_cast<Args*>(arg));
    return nullptr;
}

// Answers the options; returns -1 when the run goes on, else the exit status.
int answer_options(const CommandLine& cl) {
    switch (cl.action) {
        case CommandLine::Help:
            std::fputs(USAGE, stdout);
            return 0;
        case CommandLine::Version:
            std::printf("cvpc_native %s\n", kProgramVersion);
            return 0;
        case CommandLine::Refuse:
            std::fputs(USAGE, stderr);
            std::fprintf(stderr, "!! %s\n", cl.error.c_str());
            return 2;
        case CommandLine::Run:
            break;
    }
    return -1;
}
}  // namespace

int main(int argc, char** argv) {
    const CommandLine cl = read_command_line(argc, argv);
    if (int status = answer_options(cl); status >= 0) return status;
    check_settings();
    replay_start();
    if (setting_on("CV_QUIET_JAVA")) g_log_java = 0;
    if (setting_on("CV_JNI_STREAM_SELFTEST")) return cv_test_asset_streams();
    // Without an argument the library in the working directory runs; without one there either,
    // the user is told what the program needs.
    if (!cl.library && access(DEFAULT_LIBRARY, F_OK) != 0) {
        std::fputs(USAGE, stderr);
        if (const std::string play = installed_standin_command(); !play.empty())
            std::fprintf(stderr,
                         "The stand-in library and pack installed with this program play with:\n  %s\n",
                         play.c_str());
        std::fputs("!! no library given, and no libCorvane.so in the working directory\n", stderr);
        return 2;
    }
    Args args{cl.library ? cl.library : DEFAULT_LIBRARY};
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (const char* t = setting_path("TRACE"); t && !trace_open(t)) {
        std::fprintf(stderr, "!! TRACE: cannot write %s: %s\n", t, std::strerror(errno));
        return 2;
    }
    // The draw log is opened at the first draw; a place where it cannot be made ends the start-up.
    if (const char* d = setting_path("CV_DRAW_LOG")) {
        FILE* f = std::fopen(d, "w");
        if (!f) {
            std::fprintf(stderr, "!! CV_DRAW_LOG: cannot write %s: %s\n", d, std::strerror(errno));
            return 2;
        }
        std::fclose(f);
    }
    install_fatal_handlers();
    install_stop_handlers();
    if (long seconds = setting_number("CV_WATCHDOG", 0); seconds > 0) start_watchdog(int(seconds));

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, GAME_THREAD_STACK);
    pthread_t t;
    if (pthread_create(&t, &attr, game_thread, &args) != 0) {
        std::fputs("!! cannot start the game thread\n", stderr);
        return 2;
    }
    pthread_join(t, nullptr);
    // The game's loaders may be storing a save: the folder is left with whole files only.
    const std::string unfinished = runend::finish_stores();
    sdl_close();
    // The last line says how the run ended, and what failed; a run ended by a signal reports it
    // in its status too, as the signal itself would. Faults end the process elsewhere, with
    // their "!! " line last.
    // The frames the loop ran, as CV_FRAMES counts them (and its screenshots number them), with
    // those of them that were paused and drew nothing.
    const unsigned frames = unsigned(frame_loop_frames()), paused = unsigned(frame_loop_paused_frames());
    std::string failed = runend::failures();
    if (!unfinished.empty()) failed += (failed.empty() ? "" : "; ") + unfinished;
    const std::string tail = (paused ? ", " + std::to_string(paused) + " of them paused" : "") +
                             (failed.empty() ? "" : "; " + failed);
    int status = failed.empty() ? 0 : runend::FAILED_OUTPUT_STATUS;
    if (int sig = stop_signal()) {
        status = 128 + sig;
        std::printf("run stopped by %s after %u frame%s%s (exit status %d)\n", stop_signal_name(sig), frames,
                    frames == 1 ? "" : "s", tail.c_str(), status);
    } else if (!failed.empty()) {
        std::printf("run ended after %u frame%s%s (exit status %d)\n", frames, frames == 1 ? "" : "s",
                    tail.c_str(), status);
    } else {
        std::printf("run ended normally after %u frame%s%s (exit status 0)\n", frames, frames == 1 ? "" : "s",
                    tail.c_str());
    }
    // The game's own threads (its loaders) may still be at work: the process ends without running
    // the static destructors, which would take their data away under them.
    std::fflush(nullptr);  // every output stream: the GL call log, files the game left open
    std::_Exit(status);
}
