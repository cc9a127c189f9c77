// The stand-in pack's levels read back through the game's own readers: the level definitions
// document as the start-up loads it, the first level the shell starts, the names the level loader
// derives for it, and each level's data document.
#include "../game/gamedata/gamedata_test_util.h"
#include "game/shell/app_operations.h"
#include "pack_files.h"

namespace {

using namespace gdtest;
namespace sa = standin_assets;

class PackLevels : public testing::Test {
protected:
    void SetUp() override {
        environment();
        root = memfiles::mount(CV_ASSET_PACK, sp());
        ASSERT_NE(root, "");
    }
    // The start-up's registry step: the registry reloaded from the pack's definitions document.
    void registry_step() { reload(root + "/" + sa::narrow(assetnames::kLevelRegistryDocument)); }
    std::string root;
};

TEST_F(PackLevels, TheFilesAreTheOnesTheWriterDescribes) {
    for (const auto& [name, bytes] : ld::standin_files(sa::narrow(assetnames::kLevelRegistryDocument)))
        EXPECT_EQ(packtest::pack_file(name), bytes) << name;
}

TEST_F(PackLevels, TheStartupFindsAFirstLevelAndTheLoaderItsNames) {
    registry_step();
    const auto levels = ld::standin_levels();
    ASSERT_EQ(record_count(), levels.size());
    // The first level as the shell takes it: the first record of the registry.
    const u32 first = ref<SharedSlot>(ref<u32>(registry_addr() + REGISTRY_RECORDS)).ptr.obj;
    ASSERT_NE(first, 0u) << "the level registry holds no level to start";
    EXPECT_EQ(narrow(ref<LevelRecord>(first).name), levels[0].texts[0]);
    for (size_t i = 0; i < levels.size(); i++) {
        EXPECT_EQ(lookup(levels[i].texts[0]), s32(i));
        EXPECT_EQ(lookup(levels[i].texts[6]), levels[i].texts[6].empty() ? -1 : s32(i + 1))
            << "the following level";
    }
    EXPECT_EQ((registry().groups.end - registry().groups.begin) / 12, 1u);

    // The level loader, starting the first level: its sound definitions and what it adds.
    Text none(""), level(levels[0].texts[0]);
    Result sounds;
    f_00109158(sounds.addr(), registry_addr(), level.addr(), 0, sp());
    EXPECT_EQ(sounds.str(), ld::narrow(levelkeys::kSoundDocumentPrefix) + "forest" +
                                ld::narrow(levelkeys::kSoundDocumentSuffix));
    struct Entries {
        u32 begin = 0, end = 0, cap = 0;
    } added, removed;
    f_0010c5ec(registry_addr(), none.addr(), level.addr(), gaddr(&added),
               StackArgs(sp(), {gaddr(&removed)}).sp);
    EXPECT_EQ((added.end - added.begin) / sizeof(LevelCountEntry), levels[0].counts.size());
    EXPECT_EQ(removed.begin, removed.end);
    f_000c65d4(gaddr(&added), 0, 0, 0, sp());
    f_000c65d4(gaddr(&removed), 0, 0, 0, sp());
    EXPECT_EQ(lo32(f_001080f4(registry_addr(), level.addr(), 0, 0, sp())), 0xFFFFF4E0u) << "the first tint";
}

// The data documents name a player start, whose position the options record may override: the
// parse reaches that record, a part of the game not written yet, with the elements before it in
// the set.
TEST_F(PackLevels, EachLevelsDataDocumentParsesUpToTheStartNode) {
    for (const ld::Level& l : ld::standin_levels()) {
        const std::string path = root + "/" + ld::narrow(levelkeys::kLevelDataFolder) + l.texts[3];
        DataSet set;
        const auto r = childstop::run([&] { set.start(path); },
                                      [&] { std::printf("%u\n", DataSet::count(set.s.descriptions)); });
        EXPECT_TRUE(childstop::stopped_at(r, "f_00047260")) << l.texts[0] << r.err;
        EXPECT_EQ(r.out, "0\n") << "the start node is the first element";
    }
}

}  // namespace
