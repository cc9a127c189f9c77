// The processor time the program takes while it waits: cvpc_native run on the stand-in library
// and pack as on the front-end device, headless at a window's pace (16 ms frames), measured over
// a second of real time once the main menu is up: at rest in the menu, paused (the window's focus
// lost, as minimising it does), and paused without a sound device (its audio core never bound).
// Each iteration's time is the processor seconds all of the program's threads spent in that
// second of real time: the cores it keeps busy. The ratios hold the paused program to a small
// share of what the menu takes racing through its frames (a game thread kept busy).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ratios.h"

namespace {

// Frames until the main menu is up on the front-end device (its splash waits for the tap).
constexpr int TAP_FRAME = 300, MENU_FRAME = 900, FRAME_MS = 16;

double now_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The processor seconds the process has used so far (user and system, all its threads).
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<std::string> fields;
    std::string field;
    for (size_t i = close + 2; i <= text.size(); i++) {
        if (i == text.size() || text[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += text[i];
        }
    }
    // utime and stime are the 14th and 15th fields of the line (the 12th and 13th after the name).
    if (fields.size() < 13) return -1;
    return double(std::strtoull(fields[11].c_str(), nullptr, 10) +
                  std::strtoull(fields[12].c_str(), nullptr, 10)) /
           double(sysconf(_SC_CLK_TCK));
}

// The program started with the state's environment; its standard output and error go nowhere.
pid_t start_program(const std::vector<std::string>& extra, const std::string& data) {
    const std::string lib = CV_STANDIN_PATH, dir = lib.substr(0, lib.rfind('/'));
    const std::string program = dir + "/cvpc_native";
    std::vector<std::string> env = {"CV_STEPS=create,surface,frame",
                                    "CV_FRAMES=1000000",
                                    "CV_GLLOG=/dev/null",
                                    "CV_FRAME_MS=" + std::to_string(FRAME_MS),
                                    std::string("CV_ASSETS=") + CV_ASSET_PACK,
                                    "CV_DATA=" + data,
                                    "CV_QUIET_JAVA=1",
                                    "CV_DEVICE=cvpc",
                                    "CV_CLICKS=" + std::to_string(TAP_FRAME) + ":400:240",
                                    "SDL_AUDIODRIVER=dummy"};
    // A state's setting takes the place of the default of the same name.
    for (const std::string& e : extra) {
        const std::string name = e.substr(0, e.find('=') + 1);
        bool replaced = false;
        for (std::string& d : env)
            if (d.rfind(name, 0) == 0) d = e, replaced = true;
        if (!replaced) env.push_back(e);
    }
    const pid_t pid = fork();
    if (pid != 0) return pid;
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(lib.c_str()), nullptr};
    execve(program.c_str(), argv, envp.data());
    _exit(127);
}

// Why the program is no longer measured: it ended (with its status), or it could not be started.
std::string ended_text(int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return "the program could not be started (is it built?)";
    if (WIFEXITED(status)) return "the program ended with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "the program ended by signal " + std::to_string(WTERMSIG(status));
    return "the program ended";
}

// Each iteration: one second of real time of the program in the state; its processor seconds.
void run_state(benchmark::State& state, const std::vector<std::string>& extra) {
    char data[] = "/tmp/cv_idle_cpu_XXXXXX";
    if (!mkdtemp(data)) return state.SkipWithError("no temporary folder");
    const pid_t pid = start_program(extra, data);
    if (pid <= 0) return state.SkipWithError("the program did not start");
    // Up to the menu at rest (the frames keep a window's pace), and a moment more.
    const double ready = now_seconds() + double(MENU_FRAME * FRAME_MS) / 1000.0 + 2.0;
    int status = 0;
    // A program that has ended still reads as a process (its times frozen) until it is waited
    // for: it would measure as keeping no core busy.
    auto ended = [&] { return waitpid(pid, &status, WNOHANG) == pid; };
    bool gone = false;
    while (!gone && now_seconds() < ready) {
        usleep(100000);
        gone = ended();
    }
    double busy = 0, spent = 0;
    for (auto _ : state) {
        if (gone) {
            benchratio::work_failed(state, ended_text(status));
            break;
        }
        const double cpu0 = cpu_seconds(pid), t0 = now_seconds();
        usleep(1000000);
        const double cpu = cpu_seconds(pid) - cpu0, wall = now_seconds() - t0;
        gone = ended();
        if (cpu0 < 0 || cpu < 0 || gone) {
            benchratio::work_failed(state, ended_text(status));
            break;
        }
        state.SetIterationTime(cpu);
        busy += cpu, spent += wall;
    }
    if (!gone) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    std::system((std::string("rm -rf ") + data).c_str());
    state.counters["cores"] = spent > 0 ? busy / spent : 0;
}

// The menu at rest, at a window's pace.
void BM_CoresMenuAtRest(benchmark::State& state) { run_state(state, {}); }
// The reference: the menu's frames drawn as fast as the game thread goes (no pace), a game thread
// kept busy.
void BM_CoresMenuRacing(benchmark::State& state) { run_state(state, {"CV_FRAME_MS=0"}); }
// Paused from the menu on: the window's focus lost (a minimised window loses it too).
void BM_CoresPaused(benchmark::State& state) {
    run_state(state, {"CV_FOCUS_LOSS=" + std::to_string(MENU_FRAME) + ":1000000"});
}
// Paused without a sound device: the audio core is never bound to a track.
void BM_CoresPausedWithoutSound(benchmark::State& state) {
    run_state(state, {"CV_FOCUS_LOSS=" + std::to_string(MENU_FRAME) + ":1000000", "SDL_AUDIODRIVER=none"});
}

BENCHMARK(BM_CoresMenuAtRest)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoresMenuRacing)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoresPaused)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoresPausedWithoutSound)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCH_RATIO("cores paused / cores of the menu racing through its frames",
            "BM_CoresPaused/iterations:3/manual_time", "BM_CoresMenuRacing/iterations:3/manual_time", false,
            0.05);
BENCH_RATIO("cores paused without a sound device / cores of the menu racing through its frames",
            "BM_CoresPausedWithoutSound/iterations:3/manual_time",
            "BM_CoresMenuRacing/iterations:3/manual_time", false, 0.05);

}  // namespace
