// The tests' time limit as the suite runs it: ctest's limit of each test follows CV_TEST_TIMEOUT
// when the tests run (not only when the build was configured), each window test asks ctest for the
// processors its roads keep busy, and a run that outlives its share of the limit ends the test with
// a last line that says that the time limit ended it, what ran and where it was, not that a check
// of the game failed.
#include "time_limit.h"

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "background.h"
#include "level_play.h"

namespace {

using namespace levelplay;

// A property of the first test whose name starts with `test` as `ctest --show-only=json-v1` lists
// it ("" when it has none): the JSON without its white space, where a test's properties follow its
// name, up to the next test's command. (A parameterised test's name goes on with its parameter.)
std::string property(const std::string& json, const std::string& test, const std::string& name) {
    const size_t at = json.find("\"name\":\"" + test);
    if (at == std::string::npos) return "no such test";
    const size_t props = json.find("\"properties\":[", at);
    const size_t end = std::min(json.find("{\"command\":", at), json.size());
    if (props > end) return "no properties";
    const std::string key = "{\"name\":\"" + name + "\",\"value\":";
    const size_t p = json.find(key, props);
    if (p == std::string::npos || p > end) return "";
    const size_t v = p + key.size();
    return json.substr(v, json.find('}', v) - v);
}

// What ctest lists of the tests matching `regex` in this build, with `env`.
std::string listed(const std::string& regex, const std::vector<std::string>& env, int* status) {
    cvtest::TempDir dir;
    cvtest::Background ctest({"ctest", "--test-dir", CV_BUILD_DIR, "--show-only=json-v1", "-R", regex}, env,
                             dir.path());
    EXPECT_TRUE(ctest.wait_end(120)) << "ctest did not end";
    *status = ctest.status();
    std::string json;
    for (char c : ctest.out())
        if (c != ' ' && c != '\n') json += c;
    return json + ctest.err();
}

// ctest's limit of every kind of test is the one CV_TEST_TIMEOUT gives when the tests run, the
// build's default without it; a value that is no whole number of seconds is refused. A window test
// asks for the processors its road keeps busy, one that plays five roads at once five times that,
// and a test without a window for none; the window tests start first.
TEST(TimeLimit, EachTestsLimitAndProcessorsAreSetAsTheTestsRun) {
    const std::string regex =
        "^(gen_tables|TimeLimit\\.Each.*|PackLevelRoad\\.ACompleted.*|Window/"
        "PackPersonFight\\.APerson.*Easy.*)$";
    const std::string road = "PackLevelRoad.ACompletedLevelFadesIntoTheNextLevelInAWindow";
    const std::string self = "TimeLimit.EachTestsLimitAndProcessorsAreSetAsTheTestsRun";
    struct Case {
        std::string setting, limit;
    };
    for (const Case& c :
         std::vector<Case>{{"CV_TEST_TIMEOUT", std::to_string(cvtest::kDefaultTestSeconds) + ".0"},
                           {"CV_TEST_TIMEOUT=1234", "1234.0"},
                           {"CV_TEST_TIMEOUT=7", "7.0"}}) {
        SCOPED_TRACE(c.setting);
        int status = -1;
        const std::string json = listed(regex, {c.setting}, &status);
        ASSERT_EQ(status, 0) << json;
        EXPECT_EQ(property(json, "gen_tables", "TIMEOUT"), c.limit);
        EXPECT_EQ(property(json, self, "TIMEOUT"), c.limit);
        EXPECT_EQ(property(json, road, "TIMEOUT"), c.limit);
        // A window road asks for two processors, one in the sanitized build (ctest lists no
        // PROCESSORS of one, its default).
        EXPECT_EQ(property(json, road, "PROCESSORS"), cvtest::kSanitizerBuild ? "" : "2");
        EXPECT_EQ(property(json, self, "PROCESSORS"), "");
        EXPECT_EQ(
            property(json, "Window/PackPersonFight.APersonAimingByTheWindowWinsTheFight/Easy", "PROCESSORS"),
            cvtest::kSanitizerBuild ? "5" : "10");
        // The window tests start before the others, the fight's five roads first.
        EXPECT_EQ(property(json, road, "COST"), "100.0");
        EXPECT_EQ(property(json, self, "COST"), "");
        EXPECT_EQ(property(json, "Window/PackPersonFight.APersonAimingByTheWindowWinsTheFight/Easy", "COST"),
                  "500.0");
    }
    int status = -1;
    const std::string refused = listed(regex, {"CV_TEST_TIMEOUT=soon"}, &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(refused.find("CV_TEST_TIMEOUT=soon: give each test's time limit in whole seconds"),
              std::string::npos)
        << refused;
}

// A child's guard follows the limit in force: at the build's default, as under any limit given,
// the window road's guard is the children's whole share of what is left of the test, so that a
// raised default gives the roads the time it promises and not the guards' written figures.
TEST(TimeLimit, AChildsGuardFollowsTheLimitInForce) {
    const char* given = std::getenv("CV_TEST_TIMEOUT");
    const std::string kept = given ? given : "";
    for (const int limit : {0, cvtest::kGuardReferenceSeconds, 3 * cvtest::kGuardReferenceSeconds, 60}) {
        SCOPED_TRACE(limit);
        if (limit)
            setenv("CV_TEST_TIMEOUT", std::to_string(limit).c_str(), 1);
        else
            unsetenv("CV_TEST_TIMEOUT");
        const double in_force = limit ? limit : cvtest::kDefaultTestSeconds;
        EXPECT_EQ(cvtest::test_time_limit(), int(in_force));
        const double share = cvtest::kChildShare * in_force - cvtest::test_seconds();
        const int guard = cvtest::child_guard(CHILD_SECONDS);
        EXPECT_LE(guard, std::ceil(share)) << "past the children's share";
        EXPECT_GE(guard, share - 5) << "short of the children's share";
    }
    // A wait on a command in the background is such a guard too: its second, under sixty times the
    // reference limit, lasts a minute, past the 40 polls of 50 ms that one unscaled second cannot
    // hold.
    setenv("CV_TEST_TIMEOUT", std::to_string(60 * cvtest::kGuardReferenceSeconds).c_str(), 1);
    {
        cvtest::TempDir dir;
        cvtest::Background sleeper({"sleep", "1000"}, {}, dir.path());
        int polls = 0;
        EXPECT_TRUE(sleeper.wait_for([&] { return ++polls > 40; }, 1))
            << "gave up after " << polls << " polls";
    }
    if (given)
        setenv("CV_TEST_TIMEOUT", kept.c_str(), 1);
    else
        unsetenv("CV_TEST_TIMEOUT");
}

// ---- what bounds a child ----

// A child that writes one byte at 4 GiB into a file (sparse: no disk is taken).
void write_past_the_file_limit() {
    cvtest::TempDir dir;
    const std::string path = dir.file("big");
    cvtest::run_in_child([&] {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        if (fd >= 0) pwrite64(fd, "x", 1, off64_t(4) << 30);
        _exit(0);
    });
}

// A child is bounded whatever the shell that ran the tests holds: a file it writes past 4 GiB
// ends it with a failure that says so (a run that does not end fills no disk), and the program's
// test hook CV_HOLD_STORE, left in that shell, does not reach it unless the test gives it.
TEST(TimeLimit, AChildFillsNoDiskAndTakesNoTestHookOfTheShell) {
    EXPECT_NONFATAL_FAILURE(write_past_the_file_limit(), "the child wrote a file past 4 GiB and was ended");
    setenv("CV_HOLD_STORE", "slot0.progress.sav", 1);
    const cvtest::RunResult r = cvtest::run_in_child([] {
        const char* hook = std::getenv("CV_HOLD_STORE");
        std::printf("%s", hook ? hook : "no hook");
    });
    unsetenv("CV_HOLD_STORE");
    EXPECT_EQ(r.out, "no hook");
}

// ---- a run that outlives its limit ----

// The probes the test below runs of itself (TIME_LIMIT_PROBE), each under a small limit it
// cannot finish in: a child playing the level frame after frame, the program playing frames
// without end, and the test itself waiting.
void probe(const std::string& which) {
    cvtest::TempDir dir;
    if (which == "road") {
        cvtest::road_step("starting the game");
        const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
            cvtest::road_step("walking on and on");
            for (;;) d.step();
        });
        ADD_FAILURE() << "the road ended by itself (" << r.status << ")\n" << r.err << r.out;
    } else if (which == "program") {
        cvtest::run_program(
            {CV_STANDIN_PATH},
            {"CV_STEPS=create,surface,frame", "CV_FRAMES=2000000000", "CV_ASSETS=" CV_ASSET_PACK,
             "CV_DATA=" + dir.file("userdata"), "CV_GLLOG=" + dir.file("gl.log"), "SDL_AUDIODRIVER=dummy"},
            CHILD_SECONDS, dir.path());
    } else {
        cvtest::road_step("waiting in the test itself");
        for (;;) pause();
    }
}

// A run ended by its limit ends the test with a line that says so, the last of the test's output,
// after no more than the last lines of what the child printed (no check of the cut run follows):
// after how many seconds, under which limit, the test, where it was (the step it named and the
// frame it had played, or the last line the program wrote), and that it is a time limit, not a
// check of the game.
TEST(TimeLimit, ARunEndedByItsLimitSaysSoAndWhereItWas) {
    if (const char* which = std::getenv("TIME_LIMIT_PROBE")) return probe(which);
    const std::string self = "TimeLimit.ARunEndedByItsLimitSaysSoAndWhereItWas";
    struct Case {
        std::string probe;
        int limit;
        std::string first_line_start, where;
    };
    const std::vector<Case> cases = {
        {"road", 30, "The run was ended after ", ": " + self + " (a child with "},
        {"program", 20, "The run was ended after ", ": " + self + " (a child with "},
        {"test", 10, "The run was ended after ", ": " + self + ", at \"waiting in the test itself\""},
    };
    std::vector<std::unique_ptr<cvtest::TempDir>> dirs;
    std::vector<std::unique_ptr<cvtest::Background>> runs;
    for (const Case& c : cases) {
        dirs.push_back(std::make_unique<cvtest::TempDir>());
        runs.push_back(std::make_unique<cvtest::Background>(
            std::vector<std::string>{"/proc/self/exe", "--gtest_filter=" + self},
            std::vector<std::string>{"TIME_LIMIT_PROBE=" + c.probe,
                                     "CV_TEST_TIMEOUT=" + std::to_string(c.limit)},
            dirs.back()->path()));
    }
    for (size_t k = 0; k < cases.size(); k++) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.probe);
        cvtest::Background& run = *runs[k];
        ASSERT_TRUE(run.wait_end(300)) << "the probe did not end\n" << run.out();
        const std::string out = run.out();
        EXPECT_EQ(run.status(), 1) << out;
        // The test's last line, after at most the child's last lines of output and errors, each
        // under its heading.
        const size_t first = out.rfind("The run was ended");
        ASSERT_NE(first, std::string::npos) << out;
        const std::string line = out.substr(first, out.find('\n', first) - first);
        EXPECT_EQ(out.substr(first + line.size()), "\n") << "after the limit's line:\n" << out.substr(first);
        const size_t test_start = out.find("[ RUN      ]");
        ASSERT_NE(test_start, std::string::npos) << out;
        const std::string shown = out.substr(test_start, first - test_start);
        EXPECT_LE(std::count(shown.begin(), shown.end(), '\n'), long(2 * (cvtest::kLimitTailLines + 1) + 2))
            << shown;
        EXPECT_EQ(line.rfind(c.first_line_start, 0), 0u) << line;
        EXPECT_NE(line.find(" s by the test's time limit (CV_TEST_TIMEOUT=" + std::to_string(c.limit) + ")"),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(c.where), std::string::npos) << line;
        EXPECT_NE(line.find("This is a time limit, not a check of the game"), std::string::npos) << line;
        // The seconds it ran: at least the share of the limit it had.
        const double ran = std::atof(line.c_str() + c.first_line_start.size());
        EXPECT_GE(ran, (c.probe == "test" ? cvtest::kParentShare : cvtest::kChildShare) * c.limit - 2)
            << line;
        if (c.probe == "road") {
            // Where the road was: the step it named and, once it played, the frame it had reached.
            EXPECT_TRUE(line.find(", at \"starting the game\".") != std::string::npos ||
                        line.find(", at \"walking on and on\", frame ") != std::string::npos)
                << line;
        }
        if (c.probe == "program") EXPECT_NE(line.find(", at its last line \""), std::string::npos) << line;
    }
}

}  // namespace

// What a struck limit shows of a child's log: its last lines but the Java call trace, whole lines
// only, with how many there were of each. The trace's lines are the program's own: copied from a
// run's output, and a run's output itself.
TEST(TimeLimit, AStruckLimitShowsTheLastLinesButTheJavaTrace) {
    const std::string
        native = ">> Java_com_qx_nimbus_MainActivity_NativeOnCreate\n",
        jni =
            "   [jni] GetStaticMethodID com/qx/nimbus/MainActivity.getInstance "
            "()Lcom/qx/nimbus/MainActivity;\n",
        call =
            "   [java] call com/qx/nimbus/MainActivity.getInstance ()Lcom/qx/nimbus/MainActivity; "
            "(self=0x10020)\n",
        answer = "   [java]   -> 0x10000\n", made = "   [java] new com/qx/nimbus/SystemAndroidDelegate ()V\n",
        opened = "   [java] AssetManager.open(missing.doc) -> FileNotFoundException\n",
        ended = "run ended normally after 3 frames (exit status 0)\n";
    const struct {
        std::string text, shown;
        size_t lines;
    } rows[] = {
        {"", "", 3},
        {"a\nb\n", "The 2 lines of its output:\na\nb\n", 3},
        {"a\nb\nc\nd", "The last 3 of the 4 lines of its output:\nb\nc\nd\n", 3},
        {native + jni + call + answer + made + opened + ended + "   [java]   -> 0xfffffffd",
         "The 2 lines of its output (its 6 lines of Java call trace left out):\n" + native + ended, 3},
        {"a\nb\n" + call + "c\n",
         "The last 2 of the 3 lines of its output (its 1 line of Java call trace left out):\nb\nc\n", 2},
        {jni, "The 0 lines of its output (its 1 line of Java call trace left out):\n", 3},
    };
    for (const auto& row : rows)
        EXPECT_EQ(cvtest::tail_of("its output", row.text, row.lines), row.shown) << row.text;

    // A short run of the program: every line of its trace is left out and counted.
    cvtest::TempDir dir;
    const cvtest::RunResult r = cvtest::run_program(
        {CV_STANDIN_PATH},
        {"CV_STEPS=create,surface,frame", "CV_FRAMES=3", "CV_ASSETS=" CV_ASSET_PACK,
         "CV_DATA=" + dir.file("userdata"), "CV_GLLOG=" + dir.file("gl.log"), "SDL_AUDIODRIVER=dummy"},
        CHILD_SECONDS, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    size_t lines = 0, trace = 0;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line); lines++)
        if (line.find("[java] ") != std::string::npos || line.find("[jni] ") != std::string::npos) trace++;
    ASSERT_GT(trace, 10u) << r.out;
    const std::string shown = cvtest::tail_of("its output", r.out, lines);
    EXPECT_EQ(shown.substr(0, shown.find('\n')), "The " + std::to_string(lines - trace) +
                                                     " lines of its output (its " + std::to_string(trace) +
                                                     " lines of Java call trace left out):")
        << shown;
    EXPECT_EQ(shown.find("[java]"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("[jni]"), std::string::npos) << shown;
}
