// A store the last run on a save folder could not finish, as the built program meets it after the
// folder was taken over by a start without CV_DATA from another file system, which copies the
// folder: the store is put in place there as a start on the former folder would have put it,
// whether its record was made by this version (a file of its own) or by runs before it (a second
// name of the store's file, which the copy turns into a file of its own).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/render/file_streams.h"
#include "game/render/store_records.h"
#include "small_folder.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRunLimitS = 120;

std::vector<std::string> run_env(const std::string& dir) {
    return {"CV_STEPS=create,surface,frame", "CV_FRAMES=2",           "CV_QUIET_JAVA=1",
            "CV_ASSETS=" CV_ASSET_PACK,      "SDL_AUDIODRIVER=dummy", "CV_GLLOG=" + dir + "/gl.log"};
}

std::vector<uint8_t> bytes_of(const std::string& file) {
    const std::string text = cvtest::read_text(file);
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

TEST(PackLeftStores, AStoreLeftInAFormerFolderIsPutInPlaceAfterATakeOverAcrossFileSystems) {
    for (const bool second_name : {false, true}) {
        SCOPED_TRACE(second_name ? "recorded by a second name of its file" : "recorded by a file of its own");
        cvtest::TempDir dir;
        packtest::SmallFolder home(dir.file("home"), "64m");
        if (!home.skip().empty()) GTEST_SKIP() << home.skip();
        ASSERT_EQ(home.error(), "");
        const std::string from = dir.file("userdata"), to = dir.file("home/cvpc_native/saves");
        std::vector<std::string> env = run_env(dir.path());
        env.push_back("CV_DATA=" + from);
        const cvtest::RunResult first = cvtest::run_program({CV_STANDIN_PATH}, env, kRunLimitS);
        ASSERT_EQ(first.status, 0) << first.err;
        // The last run's store of the profile, not finished, and the profile damaged (as a power
        // cut may leave it): the store's new file and its record.
        const std::string profile = from + "/files/profile.sav", left = profile + SAVE_SUFFIX;
        const std::vector<uint8_t> stored = bytes_of(profile);
        cvtest::write_bytes(left, stored);
        cvtest::write_bytes(profile,
                            std::vector<uint8_t>(stored.begin(), stored.begin() + stored.size() / 2));
        const std::string record = left + storerecord::RECORD_INFIX + storerecord::state_of(left) + "-" +
                                   storerecord::state_of(profile);
        if (second_name)
            ASSERT_EQ(::link(left.c_str(), record.c_str()), 0);
        else
            cvtest::write_bytes(record, {});

        std::vector<std::string> take_over = run_env(dir.path());
        take_over.insert(take_over.end(),
                         {"CV_DATA", "CV_OLD_DATA=" + from, "XDG_DATA_HOME=" + dir.file("home")});
        const cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, take_over, kRunLimitS);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_NE(r.err.find("[SAVE] save folder taken over from=" + from + " to=" + to + "\n"),
                  std::string::npos)
            << r.err;
        const std::string now = to + "/files/profile.sav";
        EXPECT_NE(r.err.find("[SAVE] unfinished store found: file=" + now + SAVE_SUFFIX +
                             "; put in place of " + now +
                             " (the run before ended before its store was finished; the damaged file "
                             "it replaces is kept as " +
                             now + ".damaged)\n"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(now + SAVE_SUFFIX + ".not-its-store"));
        for (const auto& e : fs::directory_iterator(to + "/files"))
            EXPECT_FALSE(storerecord::is_record_name(e.path().filename().string())) << e.path();
    }
}
