// `cmake --install` of the build: the program in bin/, the stand-in library in lib/cvpc_native/,
// the stand-in pack in share/cvpc_native/assets; the installed program started without a
// library names the command that plays the two, and that command runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "background.h"
#include "sanitizer.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(Install, TheInstalledProgramRunsItsStandInLibraryAndPack) {
    cvtest::TempDir prefix, folder;
    cvtest::Background install({"cmake", "--install", CV_BUILD_DIR, "--prefix", prefix.path()}, {},
                               folder.path());
    ASSERT_TRUE(install.wait_end(300)) << "the install did not end";
    ASSERT_EQ(install.status(), 0) << install.out() << install.err();
    const fs::path root = prefix.path();
    const std::string program = (root / "bin/cvpc_native").string();
    ASSERT_TRUE(fs::exists(program));
    EXPECT_TRUE(fs::exists(root / "lib/cvpc_native/libCorvane.so"));
    EXPECT_TRUE(fs::exists(root / "share/cvpc_native/assets/text_en/strings.doc"));

    // Started without a library, where there is none, it names the command that plays its own.
    cvtest::Background bare({program}, {}, folder.path());
    ASSERT_TRUE(bare.wait_end(60));
    EXPECT_EQ(bare.status(), 2);
    const std::string err = bare.err(),
                      intro = "The stand-in library and pack installed with this program play with:\n  ";
    const size_t at = err.find(intro);
    ASSERT_NE(at, std::string::npos) << err;
    std::istringstream command(
        err.substr(at + intro.size(), err.find('\n', at + intro.size()) - at - intro.size()));
    std::vector<std::string> env, args;
    for (std::string word; command >> word;)
        (args.empty() && word.find('=') != std::string::npos ? env : args).push_back(word);
    ASSERT_EQ(args, (std::vector<std::string>{program, (root / "lib/cvpc_native/libCorvane.so").string()}))
        << err;

    // The command plays: here for a few frames, headless, into the user's folder, and as quietly
    // as scripts/run.sh plays (no Java call trace: its lines would be most of the output).
    const fs::path home = fs::path(folder.path()) / "home";
    env.insert(env.end(),
               {"CV_FRAMES=3", "CV_GLLOG=gl.log", "SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + home.string()});
    cvtest::Background play(args, env, folder.path());
    ASSERT_TRUE(play.wait_end(cvtest::kSanitizerBuild ? 600 : 120)) << "the installed program did not end";
    EXPECT_EQ(play.status(), 0) << play.err();
    EXPECT_NE(play.out().find("run ended normally after 3 frames"), std::string::npos)
        << play.out() << play.err();
    EXPECT_EQ(play.out().find("[java]"), std::string::npos) << "the Java call trace is on\n" << play.out();
    EXPECT_EQ(play.out().find("[jni]"), std::string::npos) << "the Java call trace is on\n" << play.out();
    EXPECT_TRUE(fs::exists(home / "cvpc_native/saves/files")) << "the saves in the user's data folder";
    EXPECT_FALSE(fs::exists(fs::path(folder.path()) / "userdata")) << "the saves in the working folder";
}

}  // namespace
