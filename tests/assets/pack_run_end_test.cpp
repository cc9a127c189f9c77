// The end of a run and the save folder: every way a run ends (its frames done, the window closed,
// SIGTERM, SIGINT, SIGHUP, a SIGPIPE another process sends), by the direct start and by the menu's
// new game, meets the level loader's store of the slot's progress in flight and waits for it, so
// that the folder holds whole files only, also when no one reads the run's outputs; a second run
// on a save folder in use is refused, and not after a run that was killed; saves and logs that
// cannot be written end the run with its own status and a line.
//
// The store in flight is made so by the program's test hook CV_HOLD_STORE: the named file's store
// stops half-way through its temporary file until the run's end, and the frames go on past their
// count until it has stopped there, so no run depends on how fast the loader is.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../game/docs/doc_test_util.h"
#include "game/docs/doc_files.h"
#include "game/screens/front_end_names.h"
#include "run_end.h"
#include "save_folder_lock.h"
#include "small_folder.h"
#include "test_support.h"
#include "time_limit.h"
#include "tools/standin_assets.h"
#include "tools/standin_menu.h"
#include "x11_close_window.h"
#include "xvfb.h"

namespace {

namespace fs = std::filesystem;

constexpr int W = 854, H = 480;  // the screen the game is given headless, where the taps land
const std::string HELD = "[SAVE] store held until the run's end: file=";
// The alarm that ends a run the test never ends (a hang), far beyond what any of them takes.
constexpr int kRunLimitS = 300;

std::vector<std::string> base_env(const std::string& data) {
    return {"CV_STEPS=create,surface,frame",
            "CV_FIXED_STEP_MS=16",
            "CV_QUIET_JAVA=1",
            "CV_ASSETS=" CV_ASSET_PACK,
            "CV_DATA=" + data,
            "SDL_AUDIODRIVER=dummy",
            "CV_NET_LOOPBACK=1"};
}

// A button of the pack's menu in the screen's pixels.
std::string button(const char16_t* layout, const char16_t* name) {
    for (const standin_menu::Page& p : standin_menu::pages())
        for (const standin_menu::Button& b : p.buttons)
            if (p.layout == standin_assets::narrow(layout) && std::u16string(b.name) == name)
                return std::to_string(int(b.ax * W)) + ":" + std::to_string(int(b.ay * H));
    ADD_FAILURE() << "no button " << standin_assets::narrow(name);
    return "0:0";
}

// The menu's road to a new game on the fixed clock: the splash's tap, play, slot 0 and its play,
// then the choice and start. The choice and slot 0 share a place, and start and the slot's play
// lie side by side on one row: the second tap goes between them, on both buttons, so a page that
// comes late takes the next pair of taps.
std::string menu_new_game_taps() {
    using namespace MenuNames;
    const std::string slot = button(kSlotsLayout, kSlot0);
    EXPECT_EQ(slot, button(kChoicesLayout, kChoice2));
    const std::string play = button(kSlotsLayout, kSlotPlay), start = button(kChoicesLayout, kChoiceStart);
    const int play_x = std::stoi(play), start_x = std::stoi(start);
    EXPECT_EQ(play.substr(play.find(':')), start.substr(start.find(':'))) << "one row";
    EXPECT_LT(std::abs(play_x - start_x), int(2 * standin_menu::kButtonHalfWidth)) << "side by side";
    const std::string slot_play = std::to_string((play_x + start_x) / 2) + play.substr(play.find(':'));
    std::string taps = "20:400:240,800:" + button(kMainMenuLayout, kMainPlay);
    for (int frame = 1100; frame <= 2000; frame += 300)
        taps +=
            "," + std::to_string(frame) + ":" + slot + "," + std::to_string(frame + 100) + ":" + slot_play;
    return taps;
}

// The files under a folder whose names end with `suffix`.
std::vector<std::string> files_ending(const std::string& dir, const std::string& suffix) {
    std::vector<std::string> out;
    std::error_code e;
    for (const auto& f : fs::recursive_directory_iterator(dir, e)) {
        const std::string name = f.path().filename().string();
        if (!f.is_symlink() && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(f.path().string());
    }
    return out;
}

// The save files of the folder that are not whole documents.
std::string broken_saves(const std::string& saves) {
    ptest::ensure_environment();
    std::string broken;
    for (const char* suffix : {".sav", ".bak"})
        for (const std::string& f : files_ending(saves, suffix)) {
            const std::string text = cvtest::read_text(f);
            if (!doc_is_whole_file(std::vector<u8>(text.begin(), text.end()), ptest::sp())) broken += " " + f;
        }
    return broken;
}

enum class End { FramesDone, WindowClosed, Signal };

struct Road {
    const char* name;
    std::vector<std::string> start;  // what makes the run take the road
    int frames;                      // the frames of the end by frames
};

std::string end_name(End end, int sig) {
    return end == End::FramesDone     ? "frames done"
           : end == End::WindowClosed ? "window closed"
                                      : strsignal(sig);
}

// Runs the road with the progress store held, ends the run its way, and checks the end and the
// save folder.
void end_meets_the_store(const Road& road, End end, int sig, const std::string& display) {
    SCOPED_TRACE(std::string(road.name) + " / " + end_name(end, sig));
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata");
    std::vector<std::string> env = base_env(data);
    env.insert(env.end(), road.start.begin(), road.start.end());
    env.push_back("CV_HOLD_STORE=slot0.progress.sav");
    if (end == End::WindowClosed) {
        for (const char* w : {"CV_WINDOW=1", "SDL_VIDEODRIVER=x11", "CV_NOVSYNC=1", "CV_FRAMES=0"})
            env.push_back(w);
        env.push_back("CV_WIDTH=" + std::to_string(W));
        env.push_back("CV_HEIGHT=" + std::to_string(H));
        env.push_back("DISPLAY=" + display);
    } else {
        env.push_back("CV_GLLOG=" + dir.file("gl.log"));
        env.push_back("CV_FRAMES=" + std::to_string(end == End::FramesDone ? road.frames : 1000000));
    }
    cvtest::Started run({CV_STANDIN_PATH}, env, kRunLimitS);
    if (end != End::FramesDone) {
        ASSERT_TRUE(run.wait_for_err(HELD)) << run.wait().err;
        if (end == End::WindowClosed)
            ASSERT_EQ(x11_close_windows(display), 1) << "no window took the close message";
        else
            run.signal(sig);
    }
    const cvtest::RunResult r = run.wait();
    const std::string saves = data + "/files";
    EXPECT_EQ(r.status, end == End::Signal ? 128 + sig : 0) << r.err;
    EXPECT_NE(r.err.find(HELD + saves + "/slot0.progress.sav\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[SAVE] write failed"), std::string::npos) << r.err;
    // The end line is the last line.
    const std::string last = end == End::Signal
                                 ? std::string("run stopped by SIG") + sigabbrev_np(sig) + " after "
                                 : "run ended normally after ";
    const size_t at = r.out.rfind('\n', r.out.size() - 2);
    EXPECT_EQ(r.out.compare(at == std::string::npos ? 0 : at + 1, last.size(), last), 0) << r.out;
    // Whole files only: the store in flight was finished, none was left half-way.
    EXPECT_TRUE(files_ending(data, ".saving").empty()) << files_ending(data, ".saving")[0];
    EXPECT_TRUE(fs::exists(saves + "/slot0.progress.sav")) << "the store in flight was not finished";
    EXPECT_EQ(broken_saves(saves), "");
}

// Ends the road's run in each way: its frames done, the signals, and the window closed under Xvfb.
void every_end_meets_the_store(const Road& road) {
    cvtest::Xvfb xvfb;
    const bool windows = cvtest::xvfb_installed() && xvfb.start("1024x768x24");
    for (const auto& [end, sig] : {std::pair{End::FramesDone, 0},
                                   {End::Signal, SIGTERM},
                                   {End::Signal, SIGINT},
                                   {End::Signal, SIGHUP},
                                   {End::Signal, SIGPIPE},
                                   {End::WindowClosed, 0}}) {
        if (end == End::WindowClosed && !windows) {
            ADD_FAILURE() << (cvtest::xvfb_installed() ? "Xvfb did not start" : "no Xvfb")
                          << ": the window's close is not tried";
            continue;
        }
        end_meets_the_store(road, end, sig, windows ? xvfb.display() : "");
    }
}

// The direct start: its level loader stores the slot's progress when it populates the level.
TEST(PackRunEnd, EveryEndOfADirectStartFinishesTheStoreInFlight) {
    every_end_meets_the_store({"direct start", {}, 10});
}

// The menu's new game: its level loader begins after the start tap.
TEST(PackRunEnd, EveryEndOfAMenuStartFinishesTheStoreInFlight) {
    every_end_meets_the_store({"menu start", {"CV_DEVICE=cvpc", "CV_CLICKS=" + menu_new_game_taps()}, 2200});
}

// A second run on a save folder in use is refused before it touches the folder; the lock goes
// with the process that held it, also when that one was killed.
TEST(PackRunEnd, ASecondRunOnASaveFolderInUseIsRefusedButNotAfterAKilledRun) {
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata");
    std::vector<std::string> env = base_env(data);
    env.push_back("CV_GLLOG=0");
    std::vector<std::string> first = env;
    first.push_back("CV_FRAMES=1000000");
    first.push_back("CV_HOLD_STORE=slot0.progress.sav");  // the first run is in the middle of a store
    cvtest::Started running({CV_STANDIN_PATH}, first, kRunLimitS);
    ASSERT_TRUE(running.wait_for_err(HELD)) << running.wait().err;

    std::vector<std::string> second = env;
    second.push_back("CV_FRAMES=3");
    const cvtest::RunResult refused = cvtest::run_program({CV_STANDIN_PATH}, second, kRunLimitS);
    EXPECT_EQ(refused.status, 2) << refused.err;
    const std::string line =
        "!! save folder (CV_DATA) " + data + ": in use by process " + std::to_string(running.pid()) + "\n";
    EXPECT_NE(refused.err.find(line), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find(line), refused.err.size() - line.size()) << "the refusal is the last line";
    EXPECT_EQ(refused.out.find(">> "), std::string::npos) << "no native was called\n" << refused.out;

    running.signal(SIGKILL);
    const cvtest::RunResult killed = running.wait();
    ASSERT_EQ(killed.status, 128 + SIGKILL);
    EXPECT_TRUE(fs::exists(data + "/" + kSaveFolderLock));
    const cvtest::RunResult next = cvtest::run_program({CV_STANDIN_PATH}, second, kRunLimitS);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.out.find("run ended normally after 3 frames (exit status 0)\n"), std::string::npos)
        << next.out;
}

// A store that goes on past the end's wait: the run ends when the wait is over, with its own
// status and a line naming the store; the store's target keeps what it had (here: nothing, the
// level's first store), and the folder holds no half-written save under the target's name.
TEST(PackRunEnd, AStoreThatOutlastsTheEndsWaitEndsTheRunWithItsOwnStatusAndItsName) {
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata"), saves = data + "/files";
    std::vector<std::string> env = base_env(data);
    env.push_back("CV_GLLOG=" + dir.file("gl.log"));
    env.push_back("CV_FRAMES=10");
    env.push_back("CV_HOLD_STORE=slot0.progress.sav:" + std::to_string(runend::STORE_WAIT_S + 30));
    cvtest::Started run({CV_STANDIN_PATH}, env, kRunLimitS);
    const std::string held = "[SAVE] store held until " + std::to_string(runend::STORE_WAIT_S + 30) +
                             " s after the run's end: file=" + saves + "/slot0.progress.sav\n";
    ASSERT_TRUE(run.wait_for_err(held)) << run.wait().err;
    const auto held_at = std::chrono::steady_clock::now();
    const cvtest::RunResult r = run.wait();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - held_at).count();
    std::printf("[measured] from the held store to the run's end: %.2f s (the wait: %d s)\n", took,
                runend::STORE_WAIT_S);
    EXPECT_EQ(r.status, runend::FAILED_OUTPUT_STATUS) << r.err;
    EXPECT_NE(
        r.err.find("[SAVE] store not finished " + std::to_string(runend::STORE_WAIT_S) +
                   " s after the run's end: file=" + saves + "/slot0.progress.sav (its target is kept)\n"),
        std::string::npos)
        << r.err;
    const std::string last = "; stores not finished: " + saves + "/slot0.progress.sav (exit status 4)\n";
    EXPECT_EQ(r.out.compare(r.out.size() - std::min(r.out.size(), last.size()), last.size(), last), 0)
        << r.out;
    EXPECT_NE(r.out.rfind("run ended after "), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(saves + "/slot0.progress.sav")) << "a store cut short replaced its target";
    EXPECT_EQ(broken_saves(saves), "");
}

// The test hook holds only what it can: a store of a slot's progress, made on the level loader's
// thread. Any other name is refused at the start with the names it takes, and a road on which
// that store never comes (no create step, so no level) ends after the frames waited for it.
TEST(PackRunEnd, TheStoreHookTakesOnlyTheStoresItCanHold) {
    cvtest::TempDir dir;
    const std::vector<std::string> env = [&] {
        std::vector<std::string> e = base_env(dir.file("userdata"));
        e.push_back("CV_GLLOG=" + dir.file("gl.log"));
        e.push_back("CV_FRAMES=3");
        return e;
    }();
    for (const char* value : {"profile.sav", "progress.sav", "slot0.start.sav", "slot0.progress.sav:soon",
                              "slotA.progress.sav", "nothing"}) {
        SCOPED_TRACE(value);
        std::vector<std::string> e = env;
        e.push_back(std::string("CV_HOLD_STORE=") + value);
        const cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, e, kRunLimitS);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err, std::string("!! CV_HOLD_STORE: cannot hold \"") + value +
                             "\" (test hook: the store it holds is a slot's progress, which the level loader "
                             "makes on a thread of its own: slot0.progress.sav, slot1.progress.sav, ...; "
                             "optionally :SECONDS, up to 600, that the store goes on after the run's end)\n");
    }
    std::vector<std::string> e = env;
    e.push_back("CV_HOLD_STORE=slot0.progress.sav");
    e[0] = "CV_STEPS=surface,frame";
    const cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, e, kRunLimitS);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        r.err.find("[SAVE] no store of slot0.progress.sav began in the " +
                   std::to_string(runend::HOLD_PENDING_S) + " s the frames went on for it: the frames end\n"),
        std::string::npos)
        << r.err;
    // The frames past the count wait a millisecond each at least: a wait that gives up has not
    // drawn frames as fast as it could (hundreds of thousands, a GL log of gigabytes).
    const std::string ended = "run ended normally after ";
    const size_t at = r.out.find(ended);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_LE(std::atol(r.out.c_str() + at + ended.size()), 3 + 1000L * runend::HOLD_PENDING_S)
        << r.out.substr(at);
}

// The hook never holds a store of the game's own thread (its frames would never reach the end
// the store waits for), and holds one store only.
TEST(PackRunEnd, TheStoreHookHoldsOneStoreOffTheGamesThread) {
    const cvtest::RunResult r = cvtest::run_in_child([] {
        setenv("CV_HOLD_STORE", "slot1.progress.sav", 1);
        runend::claim_game_thread();
        const auto elsewhere = [](const std::string& target) {
            bool held = false;
            std::thread([&] { held = runend::holds_store(target); }).join();
            return held;
        };
        const bool game = runend::holds_store("/s/files/slot1.progress.sav");
        const bool other_name = elsewhere("/s/files/slot0.progress.sav");
        const bool other_thread = elsewhere("/s/files/slot1.progress.sav");
        const bool again = elsewhere("/s/files/slot1.progress.sav");
        std::printf("game thread %d, other name %d, other thread %d, again %d\n", game, other_name,
                    other_thread, again);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "game thread 0, other name 0, other thread 1, again 0\n");
}

// Every store on a full disk fails, and so do logs that cannot be written: the run goes on to
// its end, then its last line names what failed, each save file by its path in the save folder
// with how often and the system's first reason, and its status is 4. A draw log where no file can
// be made is refused at the start.
TEST(PackRunEnd, FailedStoresAndLogsEndTheRunWithTheirOwnStatusAndALine) {
    cvtest::TempDir dir;
    {
        // The test runs as root, as CI does: a machine where the mount is refused fails here, loudly.
        packtest::SmallFolder full(dir.file("full"), "256k");
        ASSERT_EQ(full.skip() + full.error(), "");
        full.fill();
        const std::string data = dir.file("full/userdata");
        std::vector<std::string> env = base_env(data);
        env.push_back("CV_FRAMES=10");
        env.push_back("CV_GLLOG=" + dir.file("full/gl.log"));
        const cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, env, kRunLimitS);
        EXPECT_EQ(r.status, 4) << r.err;
        const std::string profile = data + "/files/profile.sav";
        // A first start stores its profile 11 times: each failure has its line, the repeated ones
        // with their count.
        const std::string line = "[SAVE] write failed file=" + profile + " reason=No space left on device";
        EXPECT_NE(r.err.find(line + "\n"), std::string::npos) << r.err;
        for (int n = 2; n <= 11; n++)
            EXPECT_NE(r.err.find(line + " (failure " + std::to_string(n) + " of this file)\n"),
                      std::string::npos)
                << n << "\n"
                << r.err;
        EXPECT_NE(r.out.find("run ended after 10 frames; saves failed: " + profile +
                             " (11 times, first: No space left on device), " + data +
                             "/files/progress.sav (11 times, first: No space left on device)"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("; logs failed: the GL call log " + dir.file("full/gl.log") +
                             " (No space left on device) (exit status 4)\n"),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(files_ending(data, ".saving").empty());
    }
    const std::vector<std::string> env = [&] {
        std::vector<std::string> e = base_env(dir.file("userdata"));
        e.push_back("CV_FRAMES=10");
        e.push_back("CV_GLLOG=" + dir.file("gl.log"));
        return e;
    }();
    struct {
        const char* draw_log;
        int status;
        std::string line;  // in the output, or (status 2) the error
    } cases[] = {
        {"/dev/full", 4,
         "run ended after 10 frames; logs failed: the draw log /dev/full (No space left on device) (exit "
         "status 4)\n"},
        {"/proc/cvpc-draw.log", 2, "!! CV_DRAW_LOG: cannot write /proc/cvpc-draw.log: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.draw_log);
        std::vector<std::string> e = env;
        e.push_back(std::string("CV_DRAW_LOG=") + c.draw_log);
        const cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, e, kRunLimitS);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE((c.status == 2 ? r.err : r.out).find(c.line), std::string::npos) << r.out << r.err;
    }
}

// A run whose outputs are pipes the test reads: each reader takes `keep` bytes, then goes away as
// `| head -c KEEP` does (0: gone before the run starts; -1: it reads to the end). The errors go
// into the output's pipe when `errors_with_output` is set (2>&1); the GL call log goes into a pipe
// of its own. `stop` is sent once the store the hook holds has made its temporary file.
struct Readers {
    long out = -1, err = -1, gl_log = -1;
    bool errors_with_output = false;
    int stop = 0;
};
struct PipedResult {
    int status = -1;
    std::string out, err;
    size_t out_read = 0;
};

PipedResult run_into_pipes(const std::vector<std::string>& env, const Readers& readers,
                           const std::string& held_temp) {
    enum { OUT, ERR, GL, N };
    const long keep[N] = {readers.out, readers.errors_with_output ? 0 : readers.err, readers.gl_log};
    int pipes[N][2];
    for (auto& p : pipes)
        if (pipe2(p, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << strerror(errno);
    const int guard = cvtest::child_guard(kRunLimitS);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipes[OUT][1], 1);
        dup2(readers.errors_with_output ? pipes[OUT][1] : pipes[ERR][1], 2);
        dup2(pipes[GL][1], 3);
        dup2(open("/dev/null", O_RDONLY), 0);
        for (const auto& e : env) putenv(strdup(e.c_str()));
        putenv(strdup("CV_GLLOG=/dev/fd/3"));
        alarm(unsigned(guard));
        execl(CV_PROGRAM_PATH, CV_PROGRAM_PATH, CV_STANDIN_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string text[N];
    int open_ends = 0;
    for (int i = 0; i < N; i++) {
        close(pipes[i][1]);
        if (keep[i] == 0 || (i == ERR && readers.errors_with_output))
            close(pipes[i][0]), pipes[i][0] = -1;
        else
            open_ends++;
    }
    bool stopped = readers.stop == 0;
    int status = -1;
    while (open_ends > 0 || status == -1) {
        pollfd p[N];
        for (int i = 0; i < N; i++) p[i] = {pipes[i][0], POLLIN, 0};
        poll(p, N, 10);
        for (int i = 0; i < N; i++) {
            if (pipes[i][0] < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const size_t room =
                keep[i] < 0 ? sizeof buf : std::min(sizeof buf, size_t(keep[i]) - text[i].size());
            const ssize_t n = read(pipes[i][0], buf, room);
            if (n > 0) text[i].append(buf, size_t(n));
            if (n <= 0 || (keep[i] > 0 && text[i].size() >= size_t(keep[i]))) {
                close(pipes[i][0]);
                pipes[i][0] = -1;
                open_ends--;
            }
        }
        if (!stopped && fs::exists(held_temp)) stopped = kill(pid, readers.stop) == 0;
        int st = 0;
        if (status == -1 && waitpid(pid, &st, WNOHANG) == pid)
            status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    return {status, text[OUT], text[ERR], text[OUT].size()};
}

// No one reads what the run writes, or no one any more: its standard output, its standard error
// (also both in one pipe, `2>&1 | head -c 500`), its GL call log. The lines written there are
// lost and the run goes on as it would have: it ends with its own status and last line, having
// finished the store in flight at its end (the hook holds it there), by the direct start and by
// the menu's new game, its frames done or a signal come (whose line goes to a standard error
// without a reader).
TEST(PackRunEnd, ARunWhoseOutputsNoOneReadsEndsAsItWouldHave) {
    const Road direct{"direct start", {}, 10};
    const Road menu{"menu start", {"CV_DEVICE=cvpc", "CV_CLICKS=" + menu_new_game_taps()}, 2200};
    const struct {
        const char* what;
        const Road& road;
        Readers readers;
    } rows[] = {
        {"2>&1 | head -c 500", direct, {.out = 500, .errors_with_output = true}},
        {"2>&1 | head -c 500", menu, {.out = 500, .errors_with_output = true}},
        {"no reader of the standard output", direct, {.out = 0}},
        {"no reader of the standard error", direct, {.err = 0}},
        {"no reader of the GL call log", direct, {.gl_log = 0}},
        {"no reader of the standard error, then SIGTERM", direct, {.err = 0, .stop = SIGTERM}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.road.name) + ": " + row.what);
        cvtest::TempDir dir;
        const std::string data = dir.file("userdata"), saves = data + "/files";
        std::vector<std::string> env = base_env(data);
        env.erase(std::find(env.begin(), env.end(), "CV_QUIET_JAVA=1"));  // the Java calls' lines too
        env.insert(env.end(), row.road.start.begin(), row.road.start.end());
        env.push_back("CV_HOLD_STORE=slot0.progress.sav");
        env.push_back("CV_FRAMES=" + std::to_string(row.readers.stop ? 1000000 : row.road.frames));
        const PipedResult r = run_into_pipes(env, row.readers, saves + "/slot0.progress.sav.saving");
        EXPECT_EQ(r.status, row.readers.stop ? 128 + row.readers.stop : 0) << r.out << r.err;
        if (row.readers.out > 0) EXPECT_EQ(r.out_read, size_t(row.readers.out)) << "the run wrote less";
        if (row.readers.out < 0) {
            const std::string last =
                row.readers.stop ? "run stopped by SIGTERM after " : "run ended normally after ";
            const size_t at = r.out.rfind('\n', r.out.size() - 2);
            EXPECT_EQ(r.out.compare(at == std::string::npos ? 0 : at + 1, last.size(), last), 0) << r.out;
        }
        if (row.readers.err < 0 && !row.readers.errors_with_output) {
            EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(HELD + saves + "/slot0.progress.sav\n"), std::string::npos) << r.err;
        }
        EXPECT_TRUE(files_ending(data, ".saving").empty()) << files_ending(data, ".saving")[0];
        EXPECT_TRUE(fs::exists(saves + "/slot0.progress.sav")) << "the store in flight was not finished";
        EXPECT_TRUE(fs::exists(saves + "/profile.sav"));
        EXPECT_EQ(broken_saves(saves), "");
    }
    // A start refused before its first frame, its line to no reader, still ends with its status.
    const PipedResult refused = run_into_pipes({"CV_FRAMES=soon"}, {.err = 0}, "");
    EXPECT_EQ(refused.status, 2) << refused.out;
}

}  // namespace
