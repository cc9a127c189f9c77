// SIGTERM, SIGINT, SIGHUP and a SIGPIPE another process sends end a run of the stand-in pack's
// first level at the next frame, headless and in a window under Xvfb: between two frames the game
// is paused as on a focus loss, the run ends with the frame loop's end steps and the signal's
// status, and the saves the game wrote stay whole.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "background.h"
#include "test_support.h"
#include "xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;

// The progress file of the first save slot, written when the first level starts.
const char* const SLOT_PROGRESS = "files/slot0.progress.sav";

// cvpc_native started in the background in `dir`.
class Running {
public:
    Running(const cvtest::TempDir& dir, const std::vector<std::string>& env)
        : run_({CV_PROGRAM_PATH, CV_STANDIN_PATH}, env, dir.path()) {}
    // Waits up to `seconds` for `ready`; false when the process ended or the time ran out first.
    bool wait_for(const std::function<bool()>& ready, int seconds) { return run_.wait_for(ready, seconds); }
    // Sends the signal and waits up to 10 s for the end; the time the end took, in milliseconds.
    long stop(int sig) {
        const auto sent = Clock::now();
        kill(run_.pid(), sig);
        while (!run_.ended() && Clock::now() - sent < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count());
    }
    bool ended() { return run_.ended(); }
    int status() const { return run_.status(); }
    std::string out() const { return run_.out(); }
    std::string err() const { return run_.err(); }

private:
    cvtest::Background run_;
};

// The regular files of a folder with their bytes.
std::map<std::string, std::string> files_of(const std::string& dir) {
    std::map<std::string, std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string path = dir + "/" + e->d_name;
            struct stat st {};
            if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                out[e->d_name] = cvtest::read_text(path);
        }
        closedir(d);
    }
    return out;
}

// Plays the first level until its progress was stored, sends the signal, and checks the end.
void stop_in_the_level(const std::vector<std::string>& extra_env, int sig) {
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata"), saves = data + "/files";
    std::vector<std::string> env = {"CV_STEPS=create,surface,frame",
                                    "CV_FRAMES=100000",
                                    "CV_FRAME_MS=16",
                                    "CV_ASSETS=" CV_ASSET_PACK,
                                    "CV_DATA=" + data,
                                    "SDL_AUDIODRIVER=dummy",
                                    "CV_VERBOSE=1"};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    Running run(dir, env);
    struct stat st {};
    ASSERT_TRUE(run.wait_for([&] { return stat((data + "/" + SLOT_PROGRESS).c_str(), &st) == 0; }, 120))
        << "the level was not started and stored\n"
        << run.err();
    // The level plays on for a moment after it was stored.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::map<std::string, std::string> stored = files_of(saves);
    const long ms = run.stop(sig);
    ASSERT_TRUE(run.ended()) << "the run did not end in 10 s after " << strsignal(sig) << "\n" << run.err();
    EXPECT_EQ(run.status(), 128 + sig) << run.err();
    const std::string out = run.out(), err = run.err();
    const std::string name = std::string("SIG") + sigabbrev_np(sig);
    // One line says the signal came, with no frame count: the last line alone counts the frames.
    const std::string got =
        "[STOP] " + name + " received: the game is paused and the run ends at the next frame\n";
    const size_t stop_line = err.find(got);
    ASSERT_NE(stop_line, std::string::npos) << err;
    EXPECT_EQ(err.find("[STOP]", stop_line + 1), std::string::npos) << "one [STOP] line\n" << err;
    const std::string last = "run stopped by " + name + " after ";
    const size_t last_line = out.find(last);
    ASSERT_NE(last_line, std::string::npos) << out;
    EXPECT_GT(std::stoul(out.substr(last_line + last.size())), 0u)
        << out << " (the stop took " << ms << " ms)";
    // The game was told it goes to the background, then the end steps ran.
    const size_t pause = err.find("[APP_LIFECYCLE] pause\n", stop_line);
    EXPECT_NE(pause, std::string::npos) << err;
    EXPECT_NE(err.find("[AUDIO_CLOSE] ", pause), std::string::npos) << err;
    const size_t ran = out.find("ran frames\n");
    EXPECT_NE(ran, std::string::npos) << out;
    EXPECT_GT(last_line, ran) << out;
    EXPECT_EQ(err.find("!! "), std::string::npos) << err;
    // The profile and the slot's saves are there, as whole as the game left them.
    EXPECT_TRUE(stored.count("profile.sav") && stored.count("slot0.progress.sav")) << saves;
    EXPECT_TRUE(files_of(saves) == stored) << "the saves changed or went missing at the stop";
}

TEST(PackStopSignal, SigtermEndsAHeadlessRun) { stop_in_the_level({"CV_GLLOG=gl.log"}, SIGTERM); }

TEST(PackStopSignal, SigintEndsAHeadlessRun) { stop_in_the_level({"CV_GLLOG=gl.log"}, SIGINT); }

// The terminal closed: as SIGTERM.
TEST(PackStopSignal, SighupEndsAHeadlessRun) { stop_in_the_level({"CV_GLLOG=gl.log"}, SIGHUP); }

// A SIGPIPE another process sends (kill -PIPE): as SIGTERM, unlike the system's SIGPIPE for a line
// no one reads (PackRunEnd.ARunWhoseOutputsNoOneReadsEndsAsItWouldHave).
TEST(PackStopSignal, KillPipeEndsAHeadlessRun) { stop_in_the_level({"CV_GLLOG=gl.log"}, SIGPIPE); }

// In a window SDL is up; the signals still end the run through the same path.
TEST(PackStopSignal, SigtermAndSigintEndAWindowedRun) {
    if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
    cvtest::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start("640x360x24")) << "Xvfb did not start";
    const std::vector<std::string> window = {"DISPLAY=" + xvfb.display(), "CV_WINDOW=1",
                                             "SDL_VIDEODRIVER=x11", "CV_WIDTH=427", "CV_HEIGHT=240"};
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        stop_in_the_level(window, sig);
    }
}

}  // namespace
