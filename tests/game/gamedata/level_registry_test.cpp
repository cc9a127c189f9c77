// The level registry: loading the level definitions document (texts, count entries with their
// flag bits translated into the game's order, groups), lookups by name, reloads, and documents
// that are missing, damaged or lack parts.
#include "gamedata_test_util.h"

namespace {

using namespace gdtest;

ld::Level level(const std::string& name, std::vector<ld::CountEntry> counts = {}) {
    ld::Level l;
    for (int i = 0; i < 9; i++) l.texts[i] = name + "_" + std::to_string(i);
    l.texts[0] = name;
    l.counts = std::move(counts);
    return l;
}

class LevelRegistry : public testing::Test {
protected:
    // The registry is the process's one instance and keeps what an earlier test loaded: every test
    // starts from it emptied (a document that does not open leaves it empty).
    void SetUp() override {
        environment();
        reload(files.path("absent.doc"));
    }
    void load(const ld::Registry& r) { reload(files.put("levels.doc", ld::registry_document(r))); }
    Files files;
};

TEST_F(LevelRegistry, LoadsEveryTextAndCountEntryInDocumentOrder) {
    ld::Registry r;
    r.levels = {level("alpha", {{"crate", "red", 4, 1}, {"door", "", -2, 0}}), level("beta")};
    r.levels[1].has_counts = false;
    load(r);
    ASSERT_EQ(record_count(), 2u);
    const LevelRecord& a = record(0);
    const WString* texts = &a.name;
    for (int i = 0; i < 9; i++) EXPECT_EQ(narrow(texts[i]), r.levels[0].texts[i]) << "text " << i;
    ASSERT_EQ((a.countEntries.end - a.countEntries.begin) / sizeof(LevelCountEntry), 2u);
    const auto& e0 = ref<LevelCountEntry>(a.countEntries.begin);
    const auto& e1 = ref<LevelCountEntry>(a.countEntries.begin + sizeof(LevelCountEntry));
    EXPECT_EQ(narrow(e0.firstName), "crate");
    EXPECT_EQ(narrow(e0.secondName), "red");
    EXPECT_EQ(e0.count, 4);
    EXPECT_EQ(e0.flags, 1u);
    EXPECT_EQ(narrow(e1.firstName), "door");
    EXPECT_EQ(narrow(e1.secondName), "");
    EXPECT_EQ(e1.count, -2);
    EXPECT_EQ(record(1).countEntries.begin, record(1).countEntries.end) << "no count list: no entries";
    EXPECT_EQ(narrow(record(1).musicTrack), "beta_7");
}

TEST_F(LevelRegistry, LookupIsExactAndFindsTheFirstOfEqualNames) {
    ld::Registry r;
    r.levels = {level("Cave"), level("cave"), level("cave"), level("")};
    load(r);
    struct Case {
        std::string name;
        s32 at;
    } cases[] = {{"cave", 1}, {"Cave", 0}, {"CAVE", -1}, {"cav", -1}, {"caves", -1}, {"", 3}};
    for (const Case& c : cases) EXPECT_EQ(lookup(c.name), c.at) << '"' << c.name << '"';
}

TEST_F(LevelRegistry, AnEmptyRegistryFindsNothing) {
    EXPECT_EQ(record_count(), 0u);
    EXPECT_EQ(lookup("anything"), -1);
    EXPECT_EQ(lookup(""), -1);
}

TEST_F(LevelRegistry, ReloadReplacesEverythingAndRenumbers) {
    ld::Registry first;
    first.levels = {level("one"), level("two"), level("three")};
    first.groups = {{"all", {"one", "two", "three"}}};
    load(first);
    ASSERT_EQ(record_count(), 3u);
    EXPECT_EQ(lookup("three"), 2);

    ld::Registry second;
    second.levels = {level("three"), level("four")};
    load(second);
    EXPECT_EQ(record_count(), 2u);
    EXPECT_EQ(lookup("three"), 0) << "positions are assigned afresh";
    EXPECT_EQ(lookup("one"), -1) << "no record of the earlier load is left";
    EXPECT_EQ(registry().groups.begin, registry().groups.end) << "the earlier load's group is gone";

    reload(files.path("absent.doc"));
    EXPECT_EQ(record_count(), 0u) << "a document that does not open leaves the registry empty";
    EXPECT_EQ(registry().groups.begin, registry().groups.end);
}

TEST_F(LevelRegistry, FlagBitsFollowTheDeclarationsNames) {
    struct Case {
        std::vector<std::string> declared;
        bool declaration;
        u32 raw, expected;
    } cases[] = {
        {{"preload", "shared"}, true, 3, 3},
        {{"shared", "preload"}, true, 1, 2},  // document bit 0 names the game's bit 1
        {{"shared", "preload"}, true, 2, 1},
        {{"other", "preload", "shared"}, true, 7, 3},  // an unknown declared flag is dropped
        {{"other", "preload", "shared"}, true, 1, 0},
        {{"preload"}, true, 0xFFFFFFFFu, 1},   // bits past the declaration are dropped
        {{"preload", "shared"}, false, 3, 0},  // no declaration: no flag survives
    };
    for (const Case& c : cases) {
        ld::Registry r;
        r.levels = {level("l", {{"a", "b", 1, c.raw}})};
        r.flag_names = c.declared;
        r.has_flag_names = c.declaration;
        load(r);
        ASSERT_EQ(record_count(), 1u);
        EXPECT_EQ(ref<LevelCountEntry>(record(0).countEntries.begin).flags, c.expected)
            << "raw " << c.raw << " declared " << c.declared.size() << " present " << c.declaration;
    }
}

TEST_F(LevelRegistry, GroupsReferToRegisteredRecordsOnly) {
    ld::Registry r;
    r.levels = {level("a"), level("b")};
    r.groups = {{"twice", {"a", "missing", "a", "b"}}, {"empty", {}}};
    load(r);
    ASSERT_EQ((registry().groups.end - registry().groups.begin) / 12, 2u);
    const auto& g = ref<RegistryGroup>(ref<u32>(registry().groups.begin));
    EXPECT_EQ(narrow(g.name), "twice");
    ASSERT_EQ((g.levels.end - g.levels.begin) / 4, 3u);
    EXPECT_EQ(ref<u32>(g.levels.begin), gaddr(&record(0)));
    EXPECT_EQ(ref<u32>(g.levels.begin + 4), gaddr(&record(0)));
    EXPECT_EQ(ref<u32>(g.levels.begin + 8), gaddr(&record(1)));
    const auto& e = ref<RegistryGroup>(ref<u32>(registry().groups.begin + 12));
    EXPECT_EQ(e.levels.begin, e.levels.end);
}

TEST_F(LevelRegistry, MissingPartsLoadWhatThereIs) {
    ld::Registry no_groups;
    no_groups.levels = {level("x")};
    no_groups.has_groups = false;
    load(no_groups);
    EXPECT_EQ(record_count(), 1u);
    EXPECT_EQ(registry().groups.begin, registry().groups.end);

    // A document without a level list adds nothing, not even its groups.
    docwriter::Writer w;
    w.set_root({{leveldocs::narrow(levelkeys::kGroupList), docwriter::Writer::s32(3)}});
    reload(files.put("other.doc", w.file()));
    EXPECT_EQ(record_count(), 0u);
}

// Seeded damage of a valid definitions document: each copy loads or is refused, and whatever is
// loaded has consistent lists.
TEST_F(LevelRegistry, DamagedDocumentsLoadOrFailCleanly) {
    ld::Registry r = ld::standin_registry();
    const Bytes good = ld::registry_document(r);
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 300; round++) {
        Bytes b = good;
        const int edits = 1 + int(next() % 4);
        for (int i = 0; i < edits; i++) b[next() % b.size()] ^= uint8_t(1 + next() % 255);
        if (round % 3 == 0) b = rehashed(b);  // the damage reaches the readers behind the hash check
        reload(files.put("damaged.doc", b));
        const u32 n = record_count();
        for (u32 i = 0; i < n; i++) {
            const LevelRecord& rec = record(i);
            ASSERT_LE(rec.name.begin, rec.name.end);
            ASSERT_EQ((rec.countEntries.end - rec.countEntries.begin) % sizeof(LevelCountEntry), 0u);
        }
        lookup("level01");
    }
}

}  // namespace
