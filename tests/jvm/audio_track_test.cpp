// The audio bridge on SDL's dummy driver: start and shutdown with the game's audio-core natives,
// the AudioTrack methods, the paced write and its early returns.
#include "jvm/audio_track.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "game_clock.h"
#include "host.h"
#include "jvm_test_util.h"
#include "time_limit.h"

namespace {

using namespace jvmtest;

const char* const TRACK = "android/media/AudioTrack";
const char* const CORE = "com/qx/QXAudioCore/AndroidQXAudioCore";

// One recorded call of a library native: r0 to r3 as passed, then the first two stack words. Init
// uses all six places: environment, class, track, buffer frames, and on the stack the channel
// count and the rate.
struct NativeCall {
    uint32_t r[4];
    uint32_t stack[2];
};
std::vector<NativeCall> init_calls, release_calls;

// The stack words are copied while the call is still running, because that part of the guest stack
// may hold something else once the native has returned.
uint64_t init_native(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t sp) {
    init_calls.push_back({{r0, r1, r2, r3}, {ref<uint32_t>(sp), ref<uint32_t>(sp + 4)}});
    return 0;
}
uint64_t release_native(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t sp) {
    release_calls.push_back({{r0, r1, r2, r3}, {0, 0}});
    return 0;
}

// Each test runs with SDL's dummy driver and CV_AUDIO at its default, and with two recording stubs
// in the export table in place of the library's audio-core natives. Some tests call TearDown and
// SetUp themselves to get a fresh bridge within a loop, so the two must stay exact opposites and
// must work any number of times in one test.
class AudioTrack : public ::testing::Test {
protected:
    QuietJava quiet;
    ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    ScopedEnv audio{"CV_AUDIO", nullptr};
    // Table entries from this index on belong to the fixture and have names it must free; those
    // below are the library's and are only renamed for the time of a test.
    uint32_t exports_before = 0;
    static constexpr char kAudioCorePrefix[] = "Java_com_qx_QXAudioCore_";
    // The same prefix with its first letter overwritten. Hiding a native changes one byte in
    // place, so TearDown can find the hidden entries by this text and put the J back.
    static constexpr char kHiddenAudioCorePrefix[] = "-ava_com_qx_QXAudioCore_";

    void SetUp() override {
        ensure_loaded();
        // The two stubs are function statics: they are made at the first SetUp and used again by
        // every later one, so repeated set-ups do not make new ones.
        static uint32_t init_stub = make_stub("test Init", init_native);
        static uint32_t release_stub = make_stub("test Release", release_native);
        exports_before = g_exports_n;
        // The library's own audio-core natives step aside for the recording stubs.
        for (uint32_t i = 0; i < exports_before; i++)
            if (std::strncmp(g_exports[i].name, kAudioCorePrefix, sizeof kAudioCorePrefix - 1) == 0)
                g_exports[i].name[0] = '-';
        // The names are heap copies because drop_export writes into them and TearDown passes them
        // to free; a string literal would allow neither.
        g_exports[g_exports_n++] = {strdup("Java_com_qx_QXAudioCore_AndroidQXAudioCore_Init"), init_stub};
        g_exports[g_exports_n++] = {strdup("Java_com_qx_QXAudioCore_AndroidQXAudioCore_Release"),
                                    release_stub};
        init_calls.clear();
        release_calls.clear();
    }
    // Shutdown comes first, while the stub for Release is still in the table, so the bridge never
    // calls the library's own. Its close line is captured to keep it out of the test output. The
    // fixture's entries go next, and the library's names come back last.
    void TearDown() override {
        testing::internal::CaptureStderr();
        cv_java_audio_shutdown(g_sp0);
        testing::internal::GetCapturedStderr();
        while (g_exports_n > exports_before) std::free(g_exports[--g_exports_n].name);
        for (uint32_t i = 0; i < exports_before; i++)
            if (std::strncmp(g_exports[i].name, kHiddenAudioCorePrefix, sizeof kHiddenAudioCorePrefix - 1) ==
                0)
                g_exports[i].name[0] = 'J';
    }
    // Hides one of the fixture's entries by renaming it, not by removing it, so the count stays
    // right and TearDown still frees the name.
    void drop_export(const char* name) {
        for (uint32_t i = exports_before; i < g_exports_n; i++)
            if (std::strcmp(g_exports[i].name, name) == 0) g_exports[i].name[0] = '-';
    }
    // Starts the bridge and returns its standard-error lines.
    std::string start() {
        // Googletest allows one standard-error capture at a time, so a test must not have its own
        // capture open when it calls this.
        testing::internal::CaptureStderr();
        cv_java_audio_start(g_sp0);
        return testing::internal::GetCapturedStderr();
    }
    // The track handle is the third argument of the latest Init call. Before any Init it is 0, so
    // a test has to start the bridge before it uses call or write.
    uint32_t track() { return init_calls.empty() ? 0 : init_calls.back().r[2]; }
    // Runs a method on the current track and fails the test when the bridge does not serve it.
    // Tests for methods that are not served use invoke directly.
    uint64_t call(const char* method, const char* sig = "()V", std::initializer_list<JArg> args = {}) {
        int handled = 0;
        uint64_t r = invoke(TRACK, method, sig, track(), args, &handled);
        EXPECT_EQ(handled, 1) << method;
        return r;
    }
    // Negative offsets and counts pass through uint32_t with their bits unchanged, so -1 arrives
    // as the Java int -1. The result is turned back to a signed value so that the codes -2 and -3
    // can be compared.
    int32_t write(uint32_t array, int32_t offset, int32_t count) {
        return int32_t(call("write", "([SII)I", {ji(array), ji(uint32_t(offset)), ji(uint32_t(count))}));
    }
    static uint32_t samples(uint32_t n, int16_t value = 0) {
        uint32_t a = new_prim_array(n, 2);
        auto* p = static_cast<int16_t*>(obj_at(a)->p);
        for (uint32_t i = 0; i < n; i++) p[i] = value;
        return a;
    }
    // The writer thread changes the counter during a test, so it is read under the audio lock. The
    // lock is not held by the caller: taking it twice on one thread would be an error with
    // std::mutex.
    static uint64_t counted() {
        std::lock_guard<std::mutex> lk(cv_audio_lock);
        return cv_audio_samples;
    }
    // Waits until the writer has queued `n` samples, however late its thread runs (only the
    // test's time limit bounds the wait); true when it queued exactly `n`, not more.
    static bool wait_for_samples(uint64_t n) {
        cvtest::wait_within_limit([n] { return counted() >= n; });
        return counted() == n;
    }
    // Plays with SDL's playback held, so the queue does not drain while a write waits.
    void play_with_queue_held() {
        // The order matters: play puts the bridge in the playing state, without which a write
        // returns -3, and only then is the SDL device paused. The bridge still counts as playing,
        // so writes are taken while nothing leaves the queue.
        call("play");
        std::lock_guard<std::mutex> lk(cv_audio_lock);
        SDL_PauseAudioDevice(cv_audio_device, 1);
    }
};

TEST_F(AudioTrack, StartOpensTheDeviceAndHandsTheGameATrack) {
    std::string err = start();
    EXPECT_EQ(err, "[AUDIO_OPEN] driver=dummy rate=48000 channels=2 format=S16 buffer_frames=4096\n");
    EXPECT_NE(cv_audio_device, 0u);
    EXPECT_EQ(cv_java_audio_started, 1);
    EXPECT_EQ(cv_audio_playing, 0);
    // The limit is one device buffer in bytes: 4096 frames x 2 channels x 2 bytes = 16,384, which
    // is room for 8,192 samples.
    EXPECT_EQ(cv_audio_limit, 16384u);
    ASSERT_EQ(init_calls.size(), 1u);
    const NativeCall& c = init_calls[0];
    EXPECT_EQ(c.r[0], gaddr(g_env_obj));
    EXPECT_EQ(c.r[1], class_handle(CORE));
    EXPECT_STREQ(cls_of(c.r[2]), TRACK);
    EXPECT_EQ(obj_at(c.r[2])->kind, K_OBJECT);
    EXPECT_EQ(c.r[3], 4096u);
    EXPECT_EQ(c.stack[0], 2u);
    EXPECT_EQ(c.stack[1], 48000u);

    EXPECT_EQ(start(), "");  // started already
    EXPECT_EQ(init_calls.size(), 1u);
}

TEST_F(AudioTrack, AudioSwitchAndMissingInit) {
    const struct {
        const char* value;
        bool opens;
    } cases[] = {{"0", false}, {"1", true}, {"", true}};  // empty: the default; the start-up refuses others
    // Each round ends with a full TearDown and SetUp, so a device opened for one value cannot make
    // the next start return early as already started.
    for (const auto& c : cases) {
        ScopedEnv audio_env("CV_AUDIO", c.value);
        init_calls.clear();
        start();
        EXPECT_EQ(cv_audio_device != 0, c.opens) << c.value;
        EXPECT_EQ(init_calls.size(), c.opens ? 1u : 0u) << c.value;
        TearDown();
        SetUp();
    }
    // With no Init to hand a track to, start opens no device and prints nothing, and the bridge
    // stays unstarted.
    drop_export("Java_com_qx_QXAudioCore_AndroidQXAudioCore_Init");
    EXPECT_EQ(start(), "");
    EXPECT_EQ(cv_audio_device, 0u);
    EXPECT_EQ(cv_java_audio_started, 0);
}

TEST_F(AudioTrack, DeviceThatCannotOpenLeavesTheBridgeUnstarted) {
    // This runs in a child process because it shuts down SDL audio and changes the driver for the
    // whole process. SDL counts the initialisations of a subsystem, so the loop quits until none
    // is left; otherwise the new driver name would not be looked at.
    cvtest::RunResult r = cvtest::run_in_child([&] {
        while (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        cv_java_audio_start(g_sp0);
        std::exit(cv_java_audio_started == 0 && cv_audio_device == 0 && init_calls.empty() ? 0 : 1);
    });
    EXPECT_EQ(r.status, 0);
    // One line, which says the run goes on without sound; the driver's own lines stay out.
    EXPECT_EQ(r.err.rfind("[AUDIO] no sound output (", 0), 0u) << r.err;
    // The tail is 25 characters long without its newline, so finding it at the newline's position
    // minus 25 shows that it ends the first line. The next check shows that there is no second
    // line.
    EXPECT_EQ(r.err.find("): the run goes on silent\n"), r.err.find('\n') - 25) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// A machine without sound: the sound library's own error lines go to the platform-call trace,
// and standard error has the one line that says the run goes on silent.
TEST_F(AudioTrack, TheSoundLibrarysErrorsGoToTheTrace) {
    cvtest::TempDir dir;
    const std::string config = dir.file("asound.conf"), trace = dir.file("trace.txt");
    cvtest::write_bytes(config, {});  // no device is defined
    cvtest::RunResult r = cvtest::run_in_child([&] {
        while (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "alsa", 1);
        setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        // Exit status 3 tells a trace file that could not be opened from a bridge that started
        // against expectation, which gives 1.
        if (!trace_open(trace.c_str())) std::exit(3);
        cv_java_audio_start(g_sp0);
        // Closing the trace writes out its buffered lines for the parent to read, and clearing the
        // pointer keeps later code in the child from writing to a closed file.
        std::fclose(trace_f);
        trace_f = nullptr;
        std::exit(cv_java_audio_started == 0 ? 0 : 1);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("[AUDIO] no sound output (", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    // With the library installed, its lines are in the trace.
    if (void* lib = dlopen("libasound.so.2", RTLD_NOW)) {
        EXPECT_NE(cvtest::read_text(trace).find("[ALSA] "), std::string::npos) << cvtest::read_text(trace);
        dlclose(lib);
    }
}

TEST_F(AudioTrack, WriteBeforePlayGivesUpAtOnce) {
    start();
    // -3 means the track is not playing. The write returns without waiting, and the sample counter
    // stays at 0.
    EXPECT_EQ(write(samples(100), 0, 100), -3);
    EXPECT_EQ(counted(), 0u);
    call("play");
    EXPECT_EQ(write(samples(100), 0, 100), 100);
    EXPECT_EQ(write(samples(100), 0, 0), 0);
    EXPECT_EQ(counted(), 100u);
    // Only an upper bound can be checked here, as the dummy device is running and may have taken
    // some of the samples already.
    EXPECT_LE(SDL_GetQueuedAudioSize(cv_audio_device), 16384u);
}

// A wrong element type, a null array and a range outside the array all give -2 and leave no Java
// exception pending. For ten elements, 5 + 6 = 11 is too far while 5 + 5 = 10 fits; offset 10 with
// count 0 is a valid empty range, but offset 11 is refused even with count 0.
TEST_F(AudioTrack, BadArraysAndRanges) {
    start();
    call("play");
    uint32_t a = samples(10);
    const struct {
        const char* what;
        uint32_t array;
        int32_t offset, count;
    } cases[] = {
        {"offset plus count past the end", a, 5, 6},
        {"offset past the end", a, 11, 0},
        {"negative offset", a, -1, 2},
        {"negative count", a, 0, -1},
        {"byte array", new_prim_array(10, 1), 0, 2},
        {"int array", new_prim_array(10, 4), 0, 2},
        {"string", new_string("abcd"), 0, 1},
        {"null", 0, 0, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(write(c.array, c.offset, c.count), -2) << c.what;
    EXPECT_EQ(g_exception, 0u);
    EXPECT_EQ(write(a, 5, 5), 5);
    EXPECT_EQ(write(a, 10, 0), 0);
}

TEST_F(AudioTrack, WriteIsPacedByTheQueueLimit) {
    start();
    play_with_queue_held();
    // 10,000 samples are 20,000 bytes. The queue takes 16,384 of them, which leaves 1,808 samples
    // that can only go in after the device has played something.
    uint32_t a = samples(10000, 1);
    std::atomic<int32_t> result{0};
    std::thread writer([&] { result = write(a, 0, 10000); });
    EXPECT_TRUE(wait_for_samples(8192));  // 16384 bytes at once (the writer is joined below)
    // The pause gives a writer that fails to wait enough time to push the counter past 8,192,
    // which the next check would then see.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    {
        // The lock is held only within this block. It must be free again before the join, since
        // the writer needs it to queue the remaining samples and the join would otherwise never
        // return.
        std::lock_guard<std::mutex> lk(cv_audio_lock);
        EXPECT_EQ(cv_audio_samples, 8192u);  // the writer waits for room
        EXPECT_EQ(SDL_GetQueuedAudioSize(cv_audio_device), 16384u);
        SDL_PauseAudioDevice(cv_audio_device, 0);  // the device drains the queue
    }
    writer.join();
    EXPECT_EQ(result, 10000);
    EXPECT_EQ(counted(), 10000u);
}

// On the fixed game clock the game's time paces the output: a write never waits for the device,
// it queues what fits and drops the rest; the close line counts both.
TEST_F(AudioTrack, OnTheFixedGameClockAWriteQueuesWhatFitsWithoutWaiting) {
    start();
    play_with_queue_held();
    // Both writes run on the test's own thread with playback held, so one that waited for room
    // would never return. The step is set back to 0 before the checks, as the clock is shared with
    // the tests that follow.
    game_clock::set_step_ms(16);
    const int32_t first = write(samples(10000, 1), 0, 10000);
    const int32_t second = write(samples(100), 0, 100);
    game_clock::set_step_ms(0);
    EXPECT_EQ(first, 8192);  // 16384 bytes, the queue's limit
    EXPECT_EQ(second, 0) << "a full queue takes nothing";
    EXPECT_EQ(counted(), 8192u);
    {
        std::lock_guard<std::mutex> lk(cv_audio_lock);
        EXPECT_EQ(SDL_GetQueuedAudioSize(cv_audio_device), 16384u);
    }
    testing::internal::CaptureStderr();
    call("release");
    // 1,808 of the first write's samples (all heard) and the second write's 100 silent ones.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[AUDIO_CLOSE] samples=8192 nonzero=8192 dropped=1908 dropped_nonzero=1808\n");
}

// A write that is waiting for room must end when another thread changes the play state, and it
// returns the 8,192 samples it had queued, not an error. Only the next write gets -3.
TEST_F(AudioTrack, PlayStateChangesEndAWaitingWrite) {
    for (const char* method : {"stop", "flush", "pause", "release"}) {
        start();
        play_with_queue_held();
        std::atomic<int32_t> result{0};
        std::thread writer([&] { result = write(samples(10000), 0, 10000); });
        EXPECT_TRUE(wait_for_samples(8192)) << method;
        EXPECT_EQ(call(method), 0u);
        writer.join();
        EXPECT_EQ(result, 8192) << method;  // what was written so far
        // Only stop and flush are checked for an emptied queue. After release there is no device
        // left to ask, and for pause the test makes no claim about the queue.
        bool cleared = std::strcmp(method, "stop") == 0 || std::strcmp(method, "flush") == 0;
        if (cleared) {
            EXPECT_EQ(SDL_GetQueuedAudioSize(cv_audio_device), 0u) << method;
        }
        EXPECT_EQ(write(samples(10), 0, 10), -3) << method << ": paused until play";
        TearDown();
        SetUp();
    }
}

TEST_F(AudioTrack, PlayAgainAfterFlush) {
    start();
    call("play");
    call("flush");
    EXPECT_EQ(cv_audio_playing, 0);
    EXPECT_EQ(write(samples(10), 0, 10), -3);
    call("play");
    EXPECT_EQ(write(samples(10), 0, 10), 10);
}

// The 300 leading zeros give the position in the report. The 20 samples of 5 trigger it, and the
// 20 of -5 add no second line but count as nonzero, which makes 340 samples and 40 nonzero at the
// close.
TEST_F(AudioTrack, FirstNonzeroSampleIsReportedOnce) {
    start();
    call("play");
    testing::internal::CaptureStderr();
    write(samples(300), 0, 300);
    write(samples(20, 5), 0, 20);
    write(samples(20, -5), 0, 20);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[AUDIO_PCM] first nonzero mixer output after 300 samples\n");
    testing::internal::CaptureStderr();
    call("release");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[AUDIO_CLOSE] samples=340 nonzero=40 dropped=0 dropped_nonzero=0\n");
    EXPECT_EQ(cv_audio_device, 0u);
    EXPECT_EQ(cv_java_audio_started, 1);  // release leaves the bridge started
    EXPECT_EQ(write(samples(10), 0, 10), -3);
}

TEST_F(AudioTrack, OtherWritesAreNotServed) {
    start();
    // The flag starts at 1 so that a 0 afterwards shows that invoke really cleared it. The
    // signature is part of the choice: write with a byte array is not served although write with a
    // short array is.
    int handled = 1;
    EXPECT_EQ(invoke(TRACK, "write", "([BII)I", track(), {ji(samples(4)), ji(0), ji(4)}, &handled), 0u);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(invoke(TRACK, "getPlaybackRate", "()I", track(), {}, &handled), 0u);
    EXPECT_EQ(handled, 0);
}

TEST_F(AudioTrack, ShutdownReleasesTheAudioCore) {
    start();
    call("play");
    write(samples(10, 1), 0, 10);
    testing::internal::CaptureStderr();
    cv_java_audio_shutdown(g_sp0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[AUDIO_CLOSE] samples=10 nonzero=10 dropped=0 dropped_nonzero=0\n");
    // Release gets the environment and the class, the same first two arguments as Init, and is
    // called exactly once.
    ASSERT_EQ(release_calls.size(), 1u);
    EXPECT_EQ(release_calls[0].r[0], gaddr(g_env_obj));
    EXPECT_EQ(release_calls[0].r[1], class_handle(CORE));
    EXPECT_EQ(cv_java_audio_started, 0);
    EXPECT_EQ(cv_audio_device, 0u);

    // A new start opens the device again; without a Release export shutdown still closes it.
    drop_export("Java_com_qx_QXAudioCore_AndroidQXAudioCore_Release");
    EXPECT_NE(start(), "");
    EXPECT_EQ(init_calls.size(), 2u);
    testing::internal::CaptureStderr();
    cv_java_audio_shutdown(g_sp0);
    testing::internal::GetCapturedStderr();
    // Still one call, from the first shutdown: the second found no Release to call and closed the
    // device all the same.
    EXPECT_EQ(release_calls.size(), 1u);
    EXPECT_EQ(cv_audio_device, 0u);
}

// The Java methods Startup and Shutdown lead to the same start and shutdown as the C functions the
// other tests call, including the calls of Init and Release. Suspend on the same class is not
// served.
TEST_F(AudioTrack, JavaStartupAndShutdown) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(invoke(CORE, "Startup", "()V"), 0u);
    EXPECT_EQ(cv_java_audio_started, 1);
    EXPECT_EQ(invoke(CORE, "Shutdown", "()V"), 0u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(cv_java_audio_started, 0);
    EXPECT_EQ(init_calls.size(), 1u);
    EXPECT_EQ(release_calls.size(), 1u);
    int handled = 1;
    invoke(CORE, "Suspend", "()V", 0, {}, &handled);
    EXPECT_EQ(handled, 0);
}

}  // namespace
