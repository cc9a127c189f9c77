// Values derived from level records: base scene names, tints, the sound definition document and
// shared resource names, and the count-entry difference between two levels; names without a
// record give neutral answers.
#include "game/gamedata/level_helpers.h"
#include "gamedata_test_util.h"

namespace {

using namespace gdtest;

// A begin/end/cap triple that f_0010c5ec fills through its address; all zeros is the empty list.
// The destructor releases what the addresses refer to, so an instance must not be copied, or the
// same names and array would be released twice.
struct Entries {
    u32 begin = 0, end = 0, cap = 0;
    // The name strings lie inside the array, so both names of an entry are handled before the
    // array itself is given up. An empty list skips the loop.
    ~Entries() {
        for (u32 e = begin; e < end; e += sizeof(LevelCountEntry)) {
            f_00048dc4(gaddr(&ref<LevelCountEntry>(e).firstName), 0, 0, 0, sp());
            f_00048dc4(gaddr(&ref<LevelCountEntry>(e).secondName), 0, 0, 0, sp());
        }
        f_0027e644(begin, 0, 0, 0, sp());
    }
    // "first/second:count:flags" per entry.
    std::vector<std::string> list() const {
        std::vector<std::string> out;
        for (u32 e = begin; e < end; e += sizeof(LevelCountEntry)) {
            const auto& c = ref<LevelCountEntry>(e);
            out.push_back(narrow(c.firstName) + "/" + narrow(c.secondName) + ":" + std::to_string(c.count) +
                          ":" + std::to_string(c.flags));
        }
        return out;
    }
};
using List = std::vector<std::string>;

class LevelQueries : public testing::Test {
protected:
    void SetUp() override { environment(); }
    // Registers one level per pair, with the name in text 0 and the scene file in text 4. Count
    // lists are matched by position, and levels past the end of counts keep the default. Each call
    // reloads the registry from the newly written document.
    void levels(std::vector<std::pair<std::string, std::string>> name_scene,
                std::vector<std::vector<ld::CountEntry>> counts = {}) {
        ld::Registry r;
        for (size_t i = 0; i < name_scene.size(); i++) {
            ld::Level l;
            l.texts[0] = name_scene[i].first;
            l.texts[4] = name_scene[i].second;
            if (i < counts.size()) l.counts = counts[i];
            r.levels.push_back(l);
        }
        reload(files.put("levels.doc", ld::registry_document(r)));
    }
    std::string base(const std::string& level) {
        Text n(level);
        Result out;
        f_00108034(out.addr(), registry_addr(), n.addr(), 0, sp());
        return out.str();
    }
    u32 tint(const std::string& level) {
        Text n(level);
        return lo32(f_001080f4(registry_addr(), n.addr(), 0, 0, sp()));
    }
    // Serves the lookups that share one argument order: result address, registry, level name.
    std::string derived(fn_t f, const std::string& level) {
        Text n(level);
        Result out;
        f(out.addr(), registry_addr(), n.addr(), 0, sp());
        return out.str();
    }
    // Returns what must be added and removed to go from one level to the other. Both lists are
    // turned into strings before the Entries destructors release the storage.
    std::pair<List, List> difference(const std::string& from, const std::string& to) {
        Text a(from), b(to);
        // The first call below compares the target with itself, which puts a zero-count entry in
        // remove for each entry the target holds. The second call reuses both lists, so leftovers
        // from the first would show up in the result.
        Entries add, remove;
        // Stale entries are emptied first.
        f_0010c5ec(registry_addr(), b.addr(), b.addr(), gaddr(&add), StackArgs(sp(), {gaddr(&remove)}).sp);
        f_0010c5ec(registry_addr(), a.addr(), b.addr(), gaddr(&add), StackArgs(sp(), {gaddr(&remove)}).sp);
        return {add.list(), remove.list()};
    }
    Files files;
};

TEST_F(LevelQueries, BaseSceneNameIsTheSceneFileBeforeItsFirstDot) {
    levels({{"a", "forest.m3g"},
            {"b", ".hidden"},
            {"c", "two.dots.m3g"},
            {"d", "plain"},
            {"e", ""},
            {"f", "x."}});
    EXPECT_EQ(base("a"), "forest");
    EXPECT_EQ(base("b"), "") << "a dot only as the first unit";
    EXPECT_EQ(base("c"), "two");
    EXPECT_EQ(base("d"), "plain");
    EXPECT_EQ(base("e"), "");
    EXPECT_EQ(base("f"), "x");
    // An unregistered level gives the same empty string as level e, which is registered with an
    // empty scene.
    EXPECT_EQ(base("unregistered"), "");
}

TEST_F(LevelQueries, TintFollowsTheFixedSceneNamesInOrder) {
    // Levels t0 to t8 each take one scene from the table, so expected[i] also pins the order of
    // the tints.
    std::vector<std::pair<std::string, std::string>> named;
    for (int i = 0; i < 9; i++)
        named.push_back({"t" + std::to_string(i), ld::narrow(levelkeys::kTintScenes[i]) + ".m3g"});
    named.push_back({"other", "forests.m3g"});
    named.push_back({"prefix", "fores.m3g"});
    levels(named);
    const u32 expected[9] = {0xFFFFF4E0u, 0xFFE0FFF5u, 0xFFDDF1FFu, 0xFFD9EEFFu, 0xFFDDFFF8u,
                             0xFFD7FFF3u, 0xFFABF4FFu, 0xFFDEFFDDu, 0xFFFEF6FFu};
    for (int i = 0; i < 9; i++) EXPECT_EQ(tint("t" + std::to_string(i)), expected[i]) << i;
    // Neither forests nor fores equals a scene name in the table, so both get the same value as a
    // level without a record.
    EXPECT_EQ(tint("other"), 0xFFFFFFFFu);
    EXPECT_EQ(tint("prefix"), 0xFFFFFFFFu);
    EXPECT_EQ(tint("unregistered"), 0xFFFFFFFFu);
}

TEST_F(LevelQueries, SoundDocumentAndSharedResourceNamesAreComposedFromTheBaseName) {
    using namespace levelkeys;
    levels({{"a", "forest.m3g"},
            {"n", "caves_night.m3g"},
            {"d", "pit_dark.m3g"},
            {"both", "night_dark.m3g"},
            {"up", "../secret.m3g"}});
    EXPECT_EQ(derived(f_00109158, "a"),
              ld::narrow(kSoundDocumentPrefix) + "forest" + ld::narrow(kSoundDocumentSuffix));
    EXPECT_EQ(derived(f_0010c078, "a"), ld::narrow(kResourcePrefix) + "forest" + ld::narrow(kResourceSuffix));
    // A base name with a mark in it, such as caves_night, takes a fixed name and is not composed
    // from prefix and suffix.
    EXPECT_EQ(derived(f_0010c078, "n"), ld::narrow(kResourceFixed[0]));
    EXPECT_EQ(derived(f_0010c078, "d"), ld::narrow(kResourceFixed[1]));
    EXPECT_EQ(derived(f_0010c078, "both"), ld::narrow(kResourceFixed[0])) << "the first mark is tested first";
}

TEST_F(LevelQueries, CountDifferenceTable) {
    // Entries are paired by both names together. From cur to next, crate/red rises from 5 to 8,
    // door falls from 8 to 5, lamp disappears, key changes its second name and fan is new.
    levels({{"cur", ""}, {"next", ""}, {"solo", ""}},
           {{{"crate", "red", 5, 1}, {"door", "", 8, 2}, {"lamp", "", 1, 0}, {"key", "a", 2, 0}},
            {{"crate", "red", 8, 3}, {"door", "", 5, 1}, {"key", "b", 2, 0}, {"fan", "", 4, 2}},
            {{"crate", "red", 5, 1}}});
    const auto [add, remove] = difference("cur", "next");
    // Crate gives 8 - 5 = 3 with the next level's flags, 3. Key/b has no partner in cur, so its
    // whole count of 2 is added while key/a is removed.
    EXPECT_EQ(add, (List{"crate/red:3:3", "key/b:2:0", "fan/:4:2"}))
        << "more of an entry, an entry whose second name differs, a new entry";
    EXPECT_EQ(remove, (List{"door/:3:1", "lamp/:1:0", "key/a:2:0"}))
        << "less of an entry carries the next level's flags; entries the next level lacks follow";

    const auto [same_add, same_remove] = difference("cur", "cur");
    EXPECT_EQ(same_add, List{});
    // An equal count is not an increase, so the entry goes to the remove list with a difference of
    // 0; callers must expect zero-count entries there.
    EXPECT_EQ(same_remove, (List{"crate/red:0:1", "door/:0:2", "lamp/:0:0", "key/a:0:0"}));

    const auto [start_add, start_remove] = difference("", "next");
    EXPECT_EQ(start_add, (List{"crate/red:8:3", "door/:5:1", "key/b:2:0", "fan/:4:2"}));
    EXPECT_EQ(start_remove, List{});

    const auto [end_add, end_remove] = difference("solo", "");
    EXPECT_EQ(end_add, List{});
    EXPECT_EQ(end_remove, List{"crate/red:5:1"});

    const auto [unknown_add, unknown_remove] = difference("nowhere", "solo");
    EXPECT_EQ(unknown_add, List{"crate/red:5:1"}) << "an unregistered level holds nothing";
    EXPECT_EQ(unknown_remove, List{});
}

TEST_F(LevelQueries, OutputListsGrowFromNothing) {
    std::vector<ld::CountEntry> many;
    // The counts run from 0 to 8, so r0 also shows that an entry with count 0 is listed when the
    // other level lacks it.
    for (int i = 0; i < 9; i++) many.push_back({"r" + std::to_string(i), "", i, 0});
    levels({{"big", ""}}, {many});
    const auto [add, remove] = difference("", "big");
    ASSERT_EQ(add.size(), 9u);
    EXPECT_EQ(add[8], "r8/:8:0");
    // From one entry, doubling: room for 16 after 9, every entry kept in order, on both lists.
    List want;
    for (int i = 0; i < 9; i++) want.push_back("r" + std::to_string(i) + "/:" + std::to_string(i) + ":0");
    for (const bool adding : {true, false}) {
        Text none(""), big("big");
        Entries grown_add, grown_remove;
        // Swapping the two names sends the same nine entries to the add list in one pass and to
        // the remove list in the other.
        f_0010c5ec(registry_addr(), (adding ? none : big).addr(), (adding ? big : none).addr(),
                   gaddr(&grown_add), StackArgs(sp(), {gaddr(&grown_remove)}).sp);
        const Entries& grown = adding ? grown_add : grown_remove;
        // Capacity goes 1, 2, 4, 8, 16, and the ninth entry is the one that forces the step from 8
        // to 16.
        EXPECT_EQ((grown.cap - grown.begin) / sizeof(LevelCountEntry), 16u) << adding;
        EXPECT_EQ(grown.list(), want) << adding;
    }
}

// The shared-slot lists the level data keeps: room for one first, then doubling, every handle kept.
TEST(GamedataHelpers, SlotListsGrowFromOneByDoubling) {
    ObjectVector v{};
    std::vector<u32> caps;
    for (u32 i = 0; i < 9; i++) {
        // The handles are made-up numbers with a zero control block; they are stored and compared,
        // not used as objects.
        gd::append_slot(v, SharedPtr{0x4000 + 8 * i, 0}, sp());
        caps.push_back(gd::slot_count(v) ? (v.cap_end - v.begin) / sizeof(SharedSlot) : 0);
    }
    EXPECT_EQ(caps, (std::vector<u32>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    for (u32 i = 0; i < 9; i++) EXPECT_EQ(gd::slot_object(v, i), 0x4000 + 8 * i);
    // With no control blocks behind the slots there is no owner to release, so giving up the array
    // is enough.
    f_0027e644(v.begin, 0, 0, 0, sp());
}

}  // namespace
