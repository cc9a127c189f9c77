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
    void registry_step() { reload(root + "/" + sa::stored_at(assetnames::kLevelRegistryDocument)); }
    std::string root;
};

TEST_F(PackLevels, TheFilesAreTheOnesTheWriterDescribes) {
    for (const auto& [name, bytes] :
         ld::standin_files(sa::stored_at(assetnames::kLevelRegistryDocument), sa::level_data_folder()))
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
    // The pack holds that document where the loader's name leads, and for every other level the
    // one its own scene name gives.
    EXPECT_EQ(sa::stored_at(sounds.str()), sa::level_sound_file(levels[0]));
    for (const ld::Level& l : levels)
        EXPECT_EQ(packtest::pack_file(sa::level_sound_file(l)), sa::empty_document()) << l.texts[0];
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

// Each level's data document, where the level start looks for it (its definitions folder under
// the start-up's roots), parses whole: its seven nodes (the player start among them, whose
// position the options record may override), two waypoints, their link and the level's task.
TEST_F(PackLevels, EachLevelsDataDocumentParsesWhole) {
    for (const ld::Level& l : ld::standin_levels()) {
        const std::string path =
            root + "/" + sa::stored_at(sa::narrow(world_k::DEFINITION_FOLDER) + l.texts[3]);
        DataSet set;
        set.start(path);
        const std::array<u32, 4> counts{DataSet::count(set.s.descriptions), DataSet::count(set.s.waypoints),
                                        DataSet::count(set.s.links), DataSet::count(set.s.treeEntries)};
        EXPECT_EQ(counts, (std::array<u32, 4>{7, 2, 1, 1})) << l.texts[0];
        ASSERT_EQ(DataSet::count(set.s.descriptions), 7u);
        const LevelNodeDescription& start = set.description(0);
        EXPECT_EQ(narrow(start.nodeName), "scene/start") << "the start node is the first element";
        EXPECT_EQ(narrow(start.sourceName), "start_point");
        EXPECT_EQ(start.transform[12], 1.0f) << "no options record moves the start";
        EXPECT_EQ(start.transform[14], 2.0f);
    }
}

}  // namespace
