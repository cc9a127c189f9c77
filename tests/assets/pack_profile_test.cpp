// The start-up's profile step on the stand-in pack: each run (a process of its own over one save
// folder) loads the profile, the pack's unlock definitions and the saved progress the way the
// start-up does. The first run writes the profile and progress files; a setting changed in one
// run is read in the next; a damaged profile costs no progress.
#include <cstdio>
#include <functional>

#include "../game/gamedata/profile_test_util.h"
#include "game/gamedata/profile_keys.h"
#include "pack_files.h"

namespace {

using namespace pftest;
namespace pk = profilekeys;

u32 store() { return lo32(f_001bb50c(0, 0, 0, 0, sp())); }
u32 unlocks() { return store() + offsetof(ProfileStore, unlocks); }

struct ProfileRuns {
    cvtest::TempDir save;
    std::string err;
    // One start-up profile step, then `then`; false when the run did not return.
    bool operator()(const std::function<void()>& then) {
        const cvtest::RunResult r = run_checked([&] {
            mount(save.path(), u"root");
            mount(std::string(CV_ASSET_PACK) + "/data", u"data");
            f_001be5f0(store(), 0, 0, 0, sp());  // as the start-up calls it
            install_announcer();
            then();
        });
        err = r.err;
        return r.status == 0;
    }
};

bool unlocked(const std::string& name) {
    Text n(wide(name));
    const u32 slot = lo32(f_00202e74(unlocks() + offsetof(UnlockTable, entries), n.addr(), 0, 0, sp()));
    return slot && ref<SharedPtr>(slot).obj && ref<UnlockEntry>(ref<SharedPtr>(slot).obj).unlocked;
}

class PackProfile : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

TEST_F(PackProfile, TheProfileStepWritesItsFilesKeepsSettingsAndSurvivesADamagedProfile) {
    ProfileRuns run;
    const auto definitions = unlockdefs::standin_definitions();
    ASSERT_TRUE(run([&] {
        const auto& t = ref<UnlockTable>(unlocks());
        EXPECT_EQ((t.listEnd - t.listBegin) / sizeof(SharedSlot), definitions.size())
            << "the pack's definitions";
        EXPECT_EQ(lo32(f_001fc1a4(unlocks(), 0, 0, 0, sp())), 0u);
        f_001bcc5c(store(), fbits(0.25f), 0, 0, sp());
        Text name(u"first_steps");
        f_002034a0(unlocks(), name.addr(), 0, 0, sp());
    })) << run.err;
    EXPECT_TRUE(host_exists(run.save.file("profile.sav")));
    EXPECT_TRUE(host_exists(run.save.file("progress.sav")));

    run([] {
        EXPECT_EQ(asf(lo32(f_001b76b8(store(), 0, 0, 0, sp()))), 0.25f) << "the setting of the last run";
        EXPECT_TRUE(unlocked("first_steps"));
    });
    Bytes damaged = read_host(run.save.file("profile.sav"));
    damaged.resize(damaged.size() / 3);
    write_host(run.save.file("profile.sav"), damaged);
    std::remove(run.save.file("profile.sav.bak").c_str());
    run([] { EXPECT_TRUE(unlocked("first_steps")) << "the progress outlives a damaged profile"; });
    EXPECT_NE(run.err.find("[SAVE] damaged file=" + run.save.file("profile.sav")), std::string::npos) << run.err;
}

}  // namespace
