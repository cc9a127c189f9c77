// The settings table: which values each kind of setting reads, what the start-up says of one it
// cannot read, the readers' answers (0 is off), and the command line.
#include "settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "command_line.h"
#include "game_clock.h"
#include "test_support.h"

namespace {

// Values each setting reads, and the beginning of what the start-up says of those it cannot.
TEST(Settings, ValuesThatDoNotReadAreNamed) {
    cvtest::TempDir dir;
    const std::string folder = dir.path(), file = dir.file("file");
    cvtest::write_bytes(file, {1});
    struct {
        const char* name;
        std::string value;
        std::string error;  // empty: the value reads
    } cases[] = {
        // Switches: 1 and 0 only.
        {"CV_WINDOW", "1", ""},
        {"CV_WINDOW", "0", ""},
        {"CV_WINDOW", "yes", "cannot read \"yes\" (a switch: 1 for play in a window, 0 for not)"},
        {"CV_AUDIO", "00", "cannot read \"00\" (a switch"},
        {"CV_AUDIO", "off", "cannot read \"off\" (a switch"},
        {"CV_PC_MOVE_FINGER", "2", "cannot read \"2\" (a switch"},
        {"CV_AIM_DIAG", "1", ""},
        // Whole numbers within their range.
        {"CV_WIDTH", "1920", ""},
        {"CV_WIDTH", "-1",
         "cannot read \"-1\" (the window's width in pixels: a whole number from 1 to 16384)"},
        {"CV_WIDTH", "abc", "cannot read \"abc\" (the window's width"},
        {"CV_HEIGHT", "16385", "cannot read \"16385\" (the window's height"},
        {"CV_WATCHDOG", "5s", "cannot read \"5s\" (the watchdog's period"},
        {"CV_WATCHDOG", "+5", "cannot read \"+5\""},
        {"CV_FRAME_MS", "1001", "cannot read \"1001\" (the shortest frame"},
        {"CV_FRAME_MS", "16", ""},
        {"CV_FIXED_STEP_MS", "1001", "cannot read \"1001\" (the fixed game clock's step"},
        {"CV_FRAME_STATS", "abc", "cannot read \"abc\" (the frames left out"},
        {"CV_NET_UPNP", "70000", "cannot read \"70000\" (the port to map"},
        {"CV_TOUCHPADS", "2", ""},
        // Each range at its ends: the value past each end, the end, the value just inside.
        {"CV_WIDTH", "0", "cannot read \"0\" (the window's width in pixels: a whole number from 1 to 16384)"},
        {"CV_WIDTH", "1", ""},
        {"CV_WIDTH", "2", ""},
        {"CV_WIDTH", "16383", ""},
        {"CV_WIDTH", "16384", ""},
        {"CV_WIDTH", "16385", "cannot read \"16385\" (the window's width"},
        {"CV_HEIGHT", "16384", ""},
        {"CV_HEIGHT", "0", "cannot read \"0\" (the window's height"},
        {"CV_FRAME_MS", "1000", ""},
        {"CV_FRAME_MS", "0", ""},
        {"CV_FRAME_MS", "-1", "cannot read \"-1\" (the shortest frame"},
        {"CV_FIXED_STEP_MS", std::to_string(game_clock::MAX_STEP_MS), ""},
        {"CV_FIXED_STEP_MS", std::to_string(game_clock::MAX_STEP_MS + 1), "cannot read"},
        {"CV_NET_UPNP", "65535", ""},
        {"CV_NET_UPNP", "65536", "cannot read \"65536\" (the port to map"},
        {"CV_TOUCHPADS", "16", ""},
        {"CV_TOUCHPADS", "17", "cannot read \"17\" (the number of touch pads"},
        {"CV_SHOT_EVERY", "2147483647", ""},
        {"CV_SHOT_EVERY", "2147483648", "cannot read \"2147483648\" (the period of the screenshots"},
        {"CV_SHOT", "2147483647", ""},
        {"CV_SHOT", "2147483648", "cannot read \"2147483648\" (the frame of the screenshot"},
        {"CV_NET_SSDP", "127.0.0.1:1", ""},
        {"CV_NET_SSDP", "127.0.0.1:0", "cannot read \"127.0.0.1:0\" (a loopback address and port"},
        {"CV_NET_SSDP", "127.0.0.1:65535", ""},
        {"CV_NET_SSDP", "127.0.0.1:65536", "cannot read \"127.0.0.1:65536\" (a loopback address and port"},
        {"CV_FRAMES", "12x", "cannot read the entry \"12x\" (the entry is the number of frames to run"},
        // The steps: create, surface and frame, touching or apart, and nothing else.
        {"CV_STEPS", "create,surface,frame", ""},
        {"CV_STEPS", "createsurfaceframe", ""},
        {"CV_STEPS", "frame+surface create", ""},
        {"CV_STEPS", "crate", "cannot read \"crate\" (the start-up steps: create, surface and frame"},
        {"CV_STEPS", "create,frmae", "cannot read \"create,frmae\""},
        {"CV_STEPS", ",,", "cannot read \",,\""},
        {"CV_STEPS", "create,\xffsurface", "cannot read \"create,\\xffsurface\""},
        // Names the game tells apart.
        {"CV_DEVICE", "cvpc", ""},
        {"CV_DEVICE", "qx-slate-10", ""},
        {"CV_DEVICE", "nonsense",
         "cannot read \"nonsense\" (the device name: one of zeus, cvpc, qx-slate-7, qx-slate-10)"},
        {"CV_CAMERA_MODE", "sideways",
         "cannot read \"sideways\" (the camera-look mode: one of drag, move-only"},
        // Files the program writes and folders it reads; 0 names none.
        {"CV_GLLOG", file, ""},
        {"CV_GLLOG", "0", ""},
        {"TRACE", dir.file("new.txt"), ""},
        {"TRACE", "/nonexistent-dir/t", "cannot write /nonexistent-dir/t: no folder /nonexistent-dir"},
        {"CV_DRAW_LOG", folder, "cannot write " + folder + ": it is a folder"},
        {"CV_DRAW_LOG", file + "/log", "cannot write " + file + "/log: " + file + " is not a folder"},
        {"CV_HD_TEXTURES", "0", ""},
        {"CV_HD_TEXTURES", folder, ""},
        {"CV_HD_TEXTURES", file, file + " is not a folder"},
        {"CV_SHOT_DIR", "/nonexistent-dir", "no folder /nonexistent-dir"},
        // Values with a form of their own.
        {"CV_SHOT", "5", ""},
        {"CV_SHOT", "5:" + dir.file("a.ppm"), ""},
        {"CV_SHOT", "5:", "cannot read \"5:\" (the screenshot's file is missing after ':')"},
        {"CV_SHOT", "x:a.ppm", "cannot read \"x:a.ppm\" (the frame of the screenshot"},
        {"CV_ACCEL_MATRIX", "0, 1, 0; -1, 0, 0; 0, 0, 1", ""},
        {"CV_ACCEL_MATRIX", "1 0 0 0 1 0 0 0 2",
         "cannot read \"1 0 0 0 1 0 0 0 2\" (the accelerometer's mount"},
        {"CV_RENDER_MIN_FAR", "1000", ""},
        {"CV_RENDER_MIN_FAR", "1000m", "cannot read \"1000m\" (the least far distance"},
        {"CV_NET_SSDP", "127.0.0.1:1900", ""},
        {"CV_NET_SSDP", "10.0.0.1:1900", "cannot read \"10.0.0.1:1900\" (a loopback address and port"},
        {"CV_ONLINE_SERVICE", "ftp://x", "cannot read \"ftp://x\" (the account service's base address"},
        {"CV_CLICKS", "7:640:360 9:1:1",
         "cannot read the entry \"7:640:360 9:1:1\" (each entry is frame:x:y"},
        // Free texts, and names that are not settings.
        {"CV_MODEL", "anything at all", ""},
        {"CV_NO_SUCH_SETTING", "x", ""},
    };
    for (auto& c : cases) {
        const std::string error = setting_value_error(c.name, c.value.c_str());
        if (c.error.empty())
            EXPECT_EQ(error, "") << c.name << "=" << c.value;
        else
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << "=" << c.value << ": " << error;
        EXPECT_EQ(setting_value_error(c.name, ""), "") << "an empty value is the default: " << c.name;
    }
}

// The environment's first setting that does not read ends the start-up with one line.
TEST(Settings, TheStartUpNamesTheFirstSettingThatDoesNotRead) {
    cvtest::RunResult r = cvtest::run_in_child([] {
        setenv("CV_WIDTH", "wide", 1);
        setenv("CV_DEVICE", "nonsense", 1);
        setenv("CV_WINDOW", "1", 1);
        check_settings();
    });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "!! CV_WIDTH: cannot read \"wide\" (the window's width in pixels: a whole number from 1 to "
              "16384)\n");
    r = cvtest::run_in_child([] {
        setenv("CV_WIDTH", "640", 1);
        setenv("CV_DEVICE", "", 1);
        check_settings();
        std::printf("%s", settings_error().c_str());
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

// A name beginning "CV_" that is no setting ends the start-up like a value that does not read,
// naming the setting it most likely meant; the build scripts' own names are let be.
TEST(Settings, ANameThatIsNoSettingIsRefusedWithTheNearestOne) {
    struct {
        const char* name;
        const char* meant;  // empty: no setting is near enough to be named; null: the name is known
    } cases[] = {
        {"CV_FRAME", "CV_FRAMES"},
        {"CV_FRAMS", "CV_FRAMES"},
        {"CV_WINDOWS", "CV_WINDOW"},
        {"CV_DEVIC", "CV_DEVICE"},
        {"CV_DTA", "CV_DATA"},
        {"CV_frames", "CV_FRAMES"},
        {"CV_GLOG", "CV_GLLOG"},
        {"CV_CLICK", "CV_CLICKS"},
        {"CV_FRAMES_MS", "CV_FRAME_MS"},
        {"CV_NOTHING_LIKE_IT", ""},
        {"CV_X", ""},
        {"CV_", ""},
        {"CV_JOBS", nullptr},
        {"CV_BUILD_TYPE", nullptr},
        {"CV_VERBOSE", nullptr},
    };
    for (auto& c : cases) {
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            setenv(c.name, "", 1);  // an empty value is no excuse
            check_settings();
        });
        if (!c.meant) {
            EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
            EXPECT_EQ(r.err, "") << c.name;
            continue;
        }
        EXPECT_EQ(r.status, 2) << c.name;
        const std::string hint = *c.meant ? std::string(" (did you mean ") + c.meant + "?)"
                                          : std::string(" (docs/settings.md lists them all)");
        EXPECT_EQ(r.err, std::string("!! ") + c.name + ": not a setting of this program" + hint + "\n");
    }
    // The program itself, before it looks for its library.
    const cvtest::RunResult r = cvtest::run_program({"no-such-library.so"}, {"CV_FRAME=5"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "!! CV_FRAME: not a setting of this program (did you mean CV_FRAMES?)\n");
}

// Every switch of the table, as the settings page's rule reads: unset it is its default, empty it is on
// when marked "empty: 1" and else its default, whatever default its reader passes.
TEST(Settings, EverySwitchUnsetAndEmptyAsTheTableSays) {
    int switches = 0;
    for (const SettingDoc& d : setting_docs()) {
        if (d.values.rfind("1 or 0", 0) != 0) continue;
        switches++;
        const bool by_default = d.fallback == "1";
        const bool empty = d.values == "1 or 0 (empty: 1)" || by_default;
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            unsetenv(d.name.c_str());
            std::printf("%d %d ", setting_on(d.name.c_str()), setting_on(d.name.c_str(), true));
            setenv(d.name.c_str(), "", 1);
            std::printf("%d %d", setting_on(d.name.c_str()), setting_on(d.name.c_str(), true));
        });
        EXPECT_EQ(r.out, std::string(by_default ? "1 1 " : "0 0 ") + (empty ? "1 1" : "0 0"))
            << d.name << " (unset twice, then empty twice)";
    }
    EXPECT_GT(switches, 0) << "the table holds no switch";
}

// 0 is off for every switch and every optional path; a name outside the table takes its reader's
// default when unset or empty.
TEST(Settings, ZeroIsOff) {
    struct {
        const char* value;   // null: unset
        bool on;             // with the default off
        bool on_by_default;  // with the default on
        bool path;           // setting_path answers the value
    } cases[] = {
        {nullptr, false, true, false}, {"", false, true, false},      {"0", false, false, false},
        {"1", true, true, true},       {"log.txt", true, true, true},
    };
    for (auto& c : cases) {
        cvtest::RunResult r = cvtest::run_in_child([&] {
            if (c.value)
                setenv("CV_TEST_SETTING", c.value, 1);
            else
                unsetenv("CV_TEST_SETTING");
            std::printf("%d %d %d %ld %s", setting_on("CV_TEST_SETTING"), setting_on("CV_TEST_SETTING", true),
                        setting_path("CV_TEST_SETTING") != nullptr, setting_number("CV_TEST_SETTING", -7),
                        setting_text("CV_TEST_SETTING", "default"));
        });
        const std::string value = c.value ? c.value : "(unset)";
        const bool number = c.value && (std::string(c.value) == "0" || std::string(c.value) == "1");
        const bool text = c.value && *c.value;
        EXPECT_EQ(r.out, std::to_string(c.on) + " " + std::to_string(c.on_by_default) + " " +
                             std::to_string(c.path) + " " + (number ? c.value : "-7") + " " +
                             (text ? c.value : "default"))
            << value;
    }
}

TEST(CommandLine, OptionsAndTheLibraryPath) {
    struct {
        std::vector<const char*> args;
        CommandLine::Action action;
        const char* library;  // Run
        const char* error;    // Refuse
    } cases[] = {
        {{}, CommandLine::Run, nullptr, ""},
        {{"lib.so"}, CommandLine::Run, "lib.so", ""},
        {{"lib.so", "extra"}, CommandLine::Run, "lib.so", ""},  // further arguments are ignored
        {{"lib.so", "--help"}, CommandLine::Help, nullptr, ""},
        {{"-h"}, CommandLine::Help, nullptr, ""},
        {{"--version", "lib.so"}, CommandLine::Version, nullptr, ""},
        {{"--foo"},
         CommandLine::Refuse,
         nullptr,
         "--foo: unknown option (the options are --help and --version)"},
        {{"lib.so", "-v"}, CommandLine::Refuse, nullptr, "-v: unknown option"},
        {{"--", "--help"}, CommandLine::Run, "--help", ""},
        {{"-"}, CommandLine::Run, "-", ""},
    };
    for (auto& c : cases) {
        std::vector<char*> argv = {const_cast<char*>("cvpc_native")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        const CommandLine cl = read_command_line(int(argv.size()), argv.data());
        const std::string line = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(cl.action, c.action) << line;
        if (c.action == CommandLine::Run) {
            EXPECT_EQ(cl.library ? std::string(cl.library) : "(null)", c.library ? c.library : "(null)")
                << line;
        }
        EXPECT_EQ(cl.error.rfind(c.error, 0), 0u) << line << ": " << cl.error;
    }
}

}  // namespace
