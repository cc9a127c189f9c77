// The stand-in pack's levels read back through the game's own readers: the level definitions
// document as the start-up loads it, the first level the shell starts, the kind of every level, the
// names the level loader derives for the first, and each level's data document.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "../game/gamedata/gamedata_test_util.h"
#include "game/screens/front_end_names.h"
#include "game/shell/app_operations.h"
#include "game/world/world_constants.h"
#include "pack_files.h"
#include "sanitizer.h"
#include "text_tables.h"
#include "tools/standin_ui_document.h"

namespace {

using namespace gdtest;
namespace sa = standin_assets;

class PackLevels : public testing::Test {
protected:
    // The test reads the pack through the game in a child process: the file-system service with
    // its mount of the pack and the level registry read from it are process-wide, and the later
    // tests of this program start the game in children of this process, which must not find them.
    void in_child(const std::function<void()>& body) {
        const cvtest::RunResult r = cvtest::run_in_child(
            [&] {
                environment();
                root = memfiles::mount(CV_ASSET_PACK, sp());
                if (root.empty())
                    ADD_FAILURE() << "the pack is not mounted";
                else
                    body();
                std::fflush(stdout);
                _exit(testing::Test::HasFailure() ? 1 : 0);
            },
            cvtest::kSanitizerBuild ? 1200 : 120);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
    // The start-up's registry step: the registry reloaded from the pack's definitions document.
    void registry_step() { reload(root + "/" + sa::stored_at(assetnames::kLevelRegistryDocument)); }
    std::string root;
};

TEST_F(PackLevels, TheFilesAreTheOnesTheWriterDescribes) {
    // The first level's data document is the played level's; the others are their rooms'.
    const std::string first = sa::level_data_folder() + ld::standin_levels()[0].texts[3];
    for (const auto& [name, bytes] :
         ld::standin_files(sa::stored_at(assetnames::kLevelRegistryDocument), sa::level_data_folder())) {
        std::vector<uint8_t> want = name == first ? standin_level::data_document() : bytes;
        for (const ld::Level& l : ld::standin_levels())
            if (const standin_small_level::Room* room = standin_small_level::room_of(l.texts[0]);
                room && name == sa::level_data_folder() + l.texts[3])
                want = standin_small_level::data_document(*room);
        EXPECT_EQ(packtest::pack_file(name), want) << name;
    }
    // Every level after the first has a room of its own, and every level its title in the text
    // table.
    for (size_t i = 1; i < ld::standin_levels().size(); i++)
        EXPECT_TRUE(standin_small_level::room_of(ld::standin_levels()[i].texts[0])) << i;
    for (const ld::Level& l : ld::standin_levels()) {
        bool titled = false;
        for (const sa::TextEntry& t : sa::texts())
            titled = titled || (t.key == l.texts[2] && !t.text.empty());
        EXPECT_TRUE(titled) << l.texts[2];
    }
}

TEST_F(PackLevels, TheStartupFindsAFirstLevelAndTheLoaderItsNames) {
    in_child([&] {
        registry_step();
        const auto levels = ld::standin_levels();
        ASSERT_EQ(record_count(), levels.size());
        // The first level as the shell takes it: the first record of the registry.
        const u32 first = ref<SharedSlot>(ref<u32>(registry_addr() + REGISTRY_RECORDS)).ptr.obj;
        ASSERT_NE(first, 0u) << "the level registry holds no level to start";
        EXPECT_EQ(narrow(ref<LevelRecord>(first).name), levels[0].texts[0]);
        // Each level is followed by the next; the last names no following level, as the play
        // state's end of a completed level knows it.
        for (size_t i = 0; i < levels.size(); i++) {
            const bool last = i + 1 == levels.size();
            EXPECT_EQ(lookup(levels[i].texts[0]), s32(i));
            EXPECT_EQ(lookup(levels[i].texts[6]), last ? -1 : s32(i + 1)) << "the following level";
            EXPECT_EQ(levels[i].texts[6] == ld::narrow(levelkeys::kNoFollowingLevel), last)
                << levels[i].texts[0];
        }
        EXPECT_EQ((registry().groups.end - registry().groups.begin) / 12, 1u);
        // Each level is a room walked to its end zone: its kind gives the level start's plain
        // scene, not the story kind's scrolling one (whose level ends by itself), the arena's, or
        // no level mode at all.
        for (size_t i = 0; i < levels.size(); i++)
            for (const char16_t* other : {world_k::KIND_STORY, world_k::KIND_ARENA, world_k::KIND_NONE})
                EXPECT_NE(wide(record(u32(i)).modeKind), std::u16string(other)) << levels[i].texts[0];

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
        EXPECT_EQ(lo32(f_001080f4(registry_addr(), level.addr(), 0, 0, sp())), 0xFFFFF4E0u)
            << "the first tint";
    });
}

// Each later level's data document, where the level start looks for it (its definitions folder
// under the start-up's roots), parses whole: its four nodes (the player start first, at the room's
// near end, the room's zone, its geometry and the end zone), two waypoints, their link and the
// checkpoint chain's start.
TEST_F(PackLevels, EachLevelsDataDocumentParsesWhole) {
    in_child([&] {
        for (const ld::Level& l : ld::standin_levels()) {
            if (l.texts[0] == ld::standin_levels()[0].texts[0]) continue;  // the played level, below
            const std::string path =
                root + "/" + sa::stored_at(sa::narrow(world_k::DEFINITION_FOLDER) + l.texts[3]);
            DataSet set;
            set.start(path);
            const std::array<u32, 4> counts{DataSet::count(set.s.descriptions),
                                            DataSet::count(set.s.waypoints), DataSet::count(set.s.links),
                                            DataSet::count(set.s.treeEntries)};
            EXPECT_EQ(counts, (std::array<u32, 4>{4, 2, 1, 1})) << l.texts[0];
            ASSERT_EQ(DataSet::count(set.s.descriptions), 4u);
            const LevelNodeDescription& start = set.description(0);
            EXPECT_EQ(narrow(start.nodeName), "scene/start") << "the start node is the first element";
            EXPECT_EQ(narrow(start.sourceName), "start_point");
            EXPECT_EQ(start.transform[12], 0.0f) << "no options record moves the start";
            EXPECT_EQ(start.transform[14], 0.0f);
        }
    });
}

// The played first level's document as the level start reads it: every element with a
// placement becomes a description, the placed entities with the registry's type name and the
// spawn flag, the template copies of the geometry, the zones and the doorway's portal, the
// door, the switch and the socket; the four waypoints, their four links and the checkpoint
// chain's two entries.
TEST_F(PackLevels, ThePlayedLevelsDocumentDescribesItsEntities) {
    in_child([&] {
        namespace sl = standin_level;
        const ld::Level l = ld::standin_levels()[0];  // a copy: the list is a temporary
        DataSet set;
        set.start(root + "/" + sa::stored_at(sa::narrow(world_k::DEFINITION_FOLDER) + l.texts[3]));
        const std::array<u32, 4> counts{DataSet::count(set.s.descriptions), DataSet::count(set.s.waypoints),
                                        DataSet::count(set.s.links), DataSet::count(set.s.treeEntries)};
        EXPECT_EQ(counts, (std::array<u32, 4>{18, 4, 4, 2}));
        std::map<std::string, const LevelNodeDescription*> by_node;
        for (u32 i = 0; i < DataSet::count(set.s.descriptions); i++)
            by_node[narrow(set.description(i).nodeName)] = &set.description(i);
        for (const sl::Placed& p : sl::placed_entities()) {
            SCOPED_TRACE(p.node);
            ASSERT_EQ(by_node.count(p.node), 1u);
            const LevelNodeDescription& d = *by_node[p.node];
            EXPECT_EQ(narrow(d.kind), sl::type_name(p.type));
            EXPECT_EQ(d.spawnFlag, 1);
        }
        for (const std::string& node :
             {std::string("scene/geometry"), std::string("scene/geometry_yard"), std::string("scene/hall"),
              std::string("scene/yard"), std::string("scene/doorway"), sl::DOOR_NODE, sl::SWITCH_NODE,
              sl::ITEM_SOCKET_NODE}) {
            ASSERT_EQ(by_node.count(node), 1u) << node;
            EXPECT_EQ(by_node[node]->templateFlag, 1) << node << " takes a copy of its template node";
        }
        for (const char* node :
             {"scene/geometry", "scene/geometry_yard", "scene/hall", "scene/yard", "scene/doorway"})
            EXPECT_EQ(by_node[node]->spawnFlag, 0) << node << " is no entity";
        // The zones' boxes, the spawner's block, the pick-ups' kinds and the links.
        const LevelNodeDescription& checkpoint = *by_node[sl::CHECKPOINT_NODE];
        ASSERT_NE(checkpoint.blockN.ptr.obj, 0u);
        const NodeBlockN& box = ref<NodeBlockN>(checkpoint.blockN.ptr.obj);
        EXPECT_EQ(
            (std::array<float, 3>{box.first[0], box.first[1], box.first[2]}),
            (std::array<float, 3>{sl::CHECKPOINT_ZONE.x0, sl::CHECKPOINT_ZONE.y0, sl::CHECKPOINT_ZONE.z0}));
        EXPECT_EQ(
            (std::array<float, 3>{box.second[0], box.second[1], box.second[2]}),
            (std::array<float, 3>{sl::CHECKPOINT_ZONE.x1, sl::CHECKPOINT_ZONE.y1, sl::CHECKPOINT_ZONE.z1}));
        ASSERT_EQ(DataSet::count(checkpoint.triples), 1u);
        const NodeTripleEntry& enter =
            ref<NodeTripleEntry>(ref<SharedSlot>(checkpoint.triples.begin).ptr.obj);
        EXPECT_EQ(narrow(enter.text2), sl::CHECKPOINT);
        const LevelNodeDescription& spawner = *by_node[sl::SPAWNER_NODE];
        ASSERT_NE(spawner.blockB.ptr.obj, 0u);
        EXPECT_EQ(narrow(ref<NodeBlockB>(spawner.blockB.ptr.obj).text1), sl::type_name(sl::TYPE_CREATURE));
        const LevelNodeDescription& pickup = *by_node[sl::PICKUP_NODE];
        ASSERT_NE(pickup.blockL.ptr.obj, 0u);
        EXPECT_EQ(narrow(ref<NodeBlockText>(pickup.blockL.ptr.obj).text), sl::PICKUP_KIND);
        const LevelNodeDescription& weapon = *by_node[sl::WEAPON_PICKUP_NODE];
        ASSERT_NE(weapon.blockL.ptr.obj, 0u);
        EXPECT_EQ(narrow(ref<NodeBlockText>(weapon.blockL.ptr.obj).text), sl::WEAPON_PICKUP_KIND);
        const LevelNodeDescription& rounds = *by_node[sl::AMMO_PICKUP_NODE];
        ASSERT_NE(rounds.blockL.ptr.obj, 0u);
        EXPECT_EQ(narrow(ref<NodeBlockText>(rounds.blockL.ptr.obj).text), sl::AMMO_PICKUP_KIND);
        const LevelNodeDescription& emitter = *by_node[sl::EMITTER_NODE];
        ASSERT_NE(emitter.blockH.ptr.obj, 0u) << "the emitter's sound record";
        EXPECT_EQ(narrow(ref<NodeBlockH>(emitter.blockH.ptr.obj).text1), sl::EMITTER_SOUND);
        EXPECT_EQ(ref<NodeBlockH>(emitter.blockH.ptr.obj).int1, sl::EMITTER_DELAY_MS);
        // The chain: the start checkpoint leads to the one past the door, which ends it.
        EXPECT_EQ(narrow(set.tree(0).parentName), sl::START_CHECKPOINT);
        EXPECT_EQ(narrow(set.tree(0).name), sl::CHECKPOINT);
        EXPECT_EQ(narrow(set.tree(1).parentName), sl::CHECKPOINT);
        EXPECT_EQ(set.tree(1).flag, 0);
    });
}

// Every text key the pack's level documents and pages name is in every language's table: the
// levels' title keys (the registry as the start-up reads it), the messages of their checkpoint
// chains (each level's data document as the level start reads it), the text keys of the pages'
// layouts, and the texts the menu fills into its notices. None of them is missing, empty or drawn
// as its key between markers in any language.
TEST_F(PackLevels, EveryTextKeyTheLevelsAndPagesNameIsInEveryLanguagesTable) {
    in_child([&] {
        registry_step();
        std::set<std::string> keys;
        ASSERT_EQ(record_count(), ld::standin_levels().size());
        for (u32 i = 0; i < record_count(); i++) keys.insert(narrow(record(i).titleKey));
        for (const ld::Level& l : ld::standin_levels()) {
            DataSet set;
            set.start(root + "/" + sa::stored_at(sa::narrow(world_k::DEFINITION_FOLDER) + l.texts[3]));
            ASSERT_GT(DataSet::count(set.s.treeEntries), 0u) << l.texts[0];
            for (u32 i = 0; i < DataSet::count(set.s.treeEntries); i++)
                if (!narrow(set.tree(i).textKey).empty()) keys.insert(narrow(set.tree(i).textKey));
        }
        for (const standin_small_level::Room& r : standin_small_level::rooms())
            EXPECT_EQ(keys.count(standin_small_level::goal_key(r)), 1u) << "the start message of " << r.level;
        for (const uidocw::Layout& layout : standin_ui::document().layouts)
            for (const uidocw::Item& item : layout.items)
                if (!item.textKey.empty()) keys.insert(item.textKey);
        keys.insert(sa::narrow(MenuNames::kNoticeKey));
        for (const char16_t* key : MenuNames::kIntroKeys) keys.insert(sa::narrow(key));
        for (const profilekeys::Language& l : profilekeys::kLanguages) {
            SCOPED_TRACE(sa::narrow(l.key));
            texttables::Table t(l);
            for (const std::string& key : keys) {
                const std::u16string text = t.map.get(texttables::wide(key));
                EXPECT_NE(text, u"<absent>") << key;
                EXPECT_FALSE(text.empty()) << key;
                EXPECT_EQ(text.find(u"##"), std::u16string::npos) << key;
            }
        }
    });
}

// The levels' texts tell of the levels the pack has, in every language: each level's title names
// its place, each later level's start message names the place just left and the place it leads
// through, and the won game's notice names all three, by the same words.
TEST_F(PackLevels, TheLevelsMessagesNameTheLevelsPlaces) {
    in_child([&] {
        // Each language's words for the three places (the hall, the docks, the hill).
        const std::map<std::string, std::array<std::string, 3>> places = {
            {"en", {"hall", "docks", "hill"}},        {"fr", {"hall", "quais", "colline"}},
            {"de", {"halle", "docks", "h\u00fcgel"}}, {"es", {"sala", "muelles", "colina"}},
            {"it", {"sala", "molo", "collina"}},      {"ja", {"hiroma", "hatoba", "oka"}},
            {"ko", {"bang", "budu", "eondeok"}},      {"zh", {"dating", "matou", "shan"}},
        };
        const std::vector<ld::Level> levels = ld::standin_levels();
        ASSERT_EQ(levels.size(), 3u);
        const auto lower = [](std::u16string t) {
            for (char16_t& c : t)
                if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
            return t;
        };
        for (const profilekeys::Language& l : profilekeys::kLanguages) {
            const std::string lang = sa::narrow(l.key);
            SCOPED_TRACE(lang);
            ASSERT_EQ(places.count(lang), 1u);
            const std::array<std::string, 3>& place = places.at(lang);
            texttables::Table t(l);
            const auto names = [&](const std::string& key, size_t i) {
                const std::u16string text = lower(t.map.get(texttables::wide(key)));
                return text.find(texttables::wide(place[i])) != std::u16string::npos;
            };
            for (size_t i = 0; i < levels.size(); i++) {
                EXPECT_TRUE(names(levels[i].texts[2], i)) << "the title of " << levels[i].texts[0];
                const standin_small_level::Room* room = standin_small_level::room_of(levels[i].texts[0]);
                if (!room) continue;
                const std::string goal = standin_small_level::goal_key(*room);
                EXPECT_TRUE(names(goal, i - 1))
                    << "the start message of " << room->level << " names the place left";
                EXPECT_TRUE(names(goal, i))
                    << "the start message of " << room->level << " names its own place";
            }
            for (size_t i = 0; i < levels.size(); i++)
                EXPECT_TRUE(names(sa::narrow(MenuNames::kNoticeKey), i))
                    << "the won notice names " << place[i];
        }
    });
}

}  // namespace
