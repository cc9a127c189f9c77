// The level data parser: which record each element becomes, the last component of a kind
// deciding, placements relative to the parent, file-name parts of node names, and documents that
// are missing, damaged or lack parts. Also the data set's accessors and the file-name part.
#include <btBulletDynamicsCommon.h>

#include "frame_stats.h"
#include "gamedata_test_util.h"

namespace {

using namespace gdtest;
using ld::Component;
using ld::Element;

// Stands for a component that marks no special record: an element made only of these becomes a
// description, and next to a link it changes nothing.
const Component kOther{"Ornament", {ld::text("text1", "x")}};

// A level's elements of every record kind whose components read nothing of the parts of the game
// not written yet (the start position and integer members of blocks).
std::vector<Element> sample_elements() {
    const Component type{ld::narrow(levelkeys::kTypeComponents[0]), {ld::text("kind", "")}};
    // Five scene elements, two waypoints, one link and one tree entry, nine records in all.
    // ALevelStartEmptiesTheSetFirst expects exactly 5, 2, 1 and 1 and
    // DamagedDocumentsParseOrFailCleanly allows at most 9, so adding an element here means
    // changing both.
    return {
        {"scene/props/pickup_1", "pickup_ammo_01", {ld::placement(4, 0, -3), type}},
        {"scene/props/door_a", "door_main", {ld::placement(0, 0, 8), type}},
        {"scene/creatures/grunt_1", "enemy_grunt_01", {ld::placement(-5, 0, 6, 180), type}},
        {"scene/decor/rock", "rock_big", {ld::placement(-2, 0, -4, 45), type}},
        {"scene/triggers/zone_1",
         "trigger_box",
         {ld::placement(0, 0, 3),
          {ld::narrow(levelkeys::kKindComponent), {ld::text("kind", "trigger_zone")}},
          {ld::narrow(levelkeys::kPairComponent),
           {ld::text("text1", "on_enter"), ld::text("text2", "door")}}}},
        {"nav/wp_01", "", {ld::placement(0, 0, 0), ld::waypoint("walk")}},
        {"nav/wp_02", "", {ld::placement(0, 0, 10), ld::waypoint("walk")}},
        {"nav/link_01", "", {ld::link("nav/wp_01", "nav/wp_02")}},
        {"tasks/goal", "", {ld::tree_entry("goal", "", "root", "goal_text", true)}},
    };
}

class LevelData : public testing::Test {
protected:
    void SetUp() override { environment(); }
    // Writes the elements to the same level.doc each time and starts the set on it. A start
    // empties the set first, so a test may call this repeatedly, but references to records of an
    // earlier parse must not be used afterwards.
    void parse(const std::vector<Element>& elements) {
        set.start(files.put("level.doc", ld::data_document(elements)));
    }
    // Counts of the four lists: descriptions, waypoints, links, tree entries.
    std::array<u32, 4> counts() {
        return {DataSet::count(set.s.descriptions), DataSet::count(set.s.waypoints),
                DataSet::count(set.s.links), DataSet::count(set.s.treeEntries)};
    }
    // Members are destroyed in reverse order, so the set goes before the files it was filled from.
    Files files;
    DataSet set;
};

// The tree entry stands first in the list in both mixed cases and still loses to the waypoint or
// the link, so it is the kind of mark that decides and not its place among the components. An
// element with no mark at all falls through to a description.
TEST_F(LevelData, EachElementBecomesOneRecordByItsFirstKnownMark) {
    struct Case {
        const char* what;
        std::vector<Component> components;
        std::array<u32, 4> expected;
    } cases[] = {
        {"waypoint and tree entry",
         {ld::tree_entry("t", "", "root", "k", true), ld::waypoint("walk")},
         {0, 1, 0, 0}},
        {"link and tree entry",
         {ld::tree_entry("t", "", "root", "k", false), ld::link("a", "b")},
         {0, 0, 1, 0}},
        {"link and others", {kOther, ld::link("a", "b"), kOther}, {0, 0, 1, 0}},
        {"tree entry alone", {ld::tree_entry("t", "", "root", "k", false)}, {0, 0, 0, 1}},
        {"others only", {kOther, kOther}, {1, 0, 0, 0}},
        {"placement only", {ld::placement(1, 2, 3)}, {1, 0, 0, 0}},
        {"nothing", {}, {1, 0, 0, 0}},
    };
    // Each case is a level of one element, so exactly one of the four counts is 1 and the others
    // show that no second record was made from the same element.
    for (const Case& c : cases) {
        parse({{"n", "s", c.components}});
        EXPECT_EQ(counts(), c.expected) << c.what;
    }
    // The last field leaves the component list out of the document altogether, unlike the case
    // above where the list is present but empty. Both must give a description.
    Element bare{"n", "s", {}, false};
    parse({bare});
    EXPECT_EQ(counts(), (std::array<u32, 4>{1, 0, 0, 0})) << "no component list at all";
}

TEST_F(LevelData, RecordsCarryTheirTextsAndTheFileNamePartsOfNodes) {
    // The elements give two waypoints, one link and two tree entries, in that order, which fixes
    // the indexes used below. A waypoint takes its name from the element's node name, while a link
    // takes its two names from its own members, so the link element can go unnamed.
    parse({{"nav/area/wp_07", "", {ld::placement(1, 2, 3), ld::waypoint("walk")}},
           {"/rooted", "", {ld::waypoint("fly")}},
           {"", "", {ld::link("nav/a/b", "/c")}},
           {"", "", {ld::tree_entry("name", "second", "parent", "key", true)}},
           {"", "", {{ld::narrow(levelkeys::kTreeComponent), {ld::text("name", "bare")}}}}});
    ASSERT_EQ(counts(), (std::array<u32, 4>{0, 2, 1, 2}));
    EXPECT_EQ(narrow(set.waypoint(0).nodeName), "wp_07");
    EXPECT_EQ(narrow(set.waypoint(0).kind), "walk");
    EXPECT_EQ(narrow(set.waypoint(1).nodeName), "/rooted")
        << "a slash only at the start keeps the whole name";
    // Both ends of a link are cut by the same rule as waypoint names: "nav/a/b" leaves "b", while
    // "/c" keeps its only, leading slash.
    EXPECT_EQ(narrow(set.link(0).firstNode), "b");
    EXPECT_EQ(narrow(set.link(0).secondNode), "/c");
    const LevelTreeEntry& t = set.tree(0);
    // Joining the four texts checks them in one comparison; a swapped or lost field would change
    // the joined string.
    EXPECT_EQ(narrow(t.name) + narrow(t.secondText) + narrow(t.parentName) + narrow(t.textKey),
              "namesecondparentkey");
    EXPECT_EQ(t.flag, 1);
    // This tree component holds nothing but a name, so it shows what absent members read as: an
    // empty parent and a cleared flag.
    EXPECT_EQ(narrow(set.tree(1).name), "bare");
    EXPECT_EQ(narrow(set.tree(1).parentName), "");
    EXPECT_EQ(set.tree(1).flag, 0) << "an absent flag is false";
}

TEST_F(LevelData, TheLastComponentOfAKindDecides) {
    // The placement between the two waypoint components must not end the search for later ones. A
    // repeated kind replaces the earlier component and adds no record, so two elements with two
    // marks each still give one waypoint and one link.
    parse({{"n", "", {ld::waypoint("first"), ld::placement(0, 0, 5), ld::waypoint("second")}},
           {"n", "", {ld::link("a", "b"), ld::link("c", "d")}}});
    ASSERT_EQ(counts(), (std::array<u32, 4>{0, 1, 1, 0}));
    EXPECT_EQ(narrow(set.waypoint(0).kind), "second");
    EXPECT_EQ(narrow(set.link(0).firstNode), "c");
}

TEST_F(LevelData, WaypointsTakeTheFinalPlacement) {
    // The placement comes after the waypoint in the first element and before it in the second, so
    // the parser has to read all the components before it fills in position and up.
    parse({{"a", "", {ld::waypoint("w"), ld::placement(4, 5, 6, 0, 0, -90)}},
           {"b", "", {ld::placement(100, 0, 0), ld::placement(1, 2, 3), ld::waypoint("w")}},
           {"c", "", {ld::waypoint("w")}}});
    ASSERT_EQ(DataSet::count(set.s.waypoints), 3u);
    const LevelWaypoint& a = set.waypoint(0);
    EXPECT_EQ(std::vector<float>(a.position, a.position + 4), (std::vector<float>{4, 5, 6, 0}));
    // The tolerance is for the rounding of the sine and cosine of the angle. The sign also fixes
    // the sense of rotation: -90 turns (0, 1, 0) into (-1, 0, 0), and the +90 of the next test
    // turns it into (1, 0, 0).
    EXPECT_NEAR(a.up[0], -1.0f, 1e-6) << "a quarter turn about z turns up into -x";
    EXPECT_NEAR(a.up[1], 0.0f, 1e-6);
    EXPECT_NEAR(a.up[2], 0.0f, 1e-6);
    EXPECT_EQ(a.up[3], 0.0f);
    const LevelWaypoint& b = set.waypoint(1);
    EXPECT_EQ(std::vector<float>(b.position, b.position + 3), (std::vector<float>{1, 2, 3}))
        << "a second placement replaces the first";
    const LevelWaypoint& c = set.waypoint(2);
    EXPECT_EQ(std::vector<float>(c.position, c.position + 4), (std::vector<float>{0, 0, 0, 0}))
        << "without a placement an element stands at its parent's";
    // Here the up vector is exact, because no rotation was applied to (0, 1, 0).
    EXPECT_EQ(std::vector<float>(c.up, c.up + 4), (std::vector<float>{0, 1, 0, 0}));
}

TEST_F(LevelData, PlacementsAreRelativeToTheParent) {
    // An element parsed directly under a turned and moved parent.
    float parent[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 10, 20, 30, 0};
    const Bytes doc = ld::data_document({{"n", "", {ld::placement(1, 0, 0, 0, 0, 90), ld::waypoint("w")}}});
    // Starting the set would parse the element under the level's own root. To give it another
    // parent, the test walks the document by hand, from the root through "level" and "content" to
    // the "elements" array.
    doctest::Document d;
    d.from(doc);
    DocCursor root = d.root();
    doctest::Access a;
    DocCursor level = a.cursor(root, u"level");
    DocCursor body = a.cursor(level, u"content");
    DocValueRef list = a.array(body, u"elements");
    DocCursor element{};
    u32 zero = 0;
    // Puts the cursor on item 0 of the array, the document's only element.
    f_0033d378(gaddr(&element), gaddr(&list), gaddr(&zero), 0, sp());
    // Parses that one element into the set with the given parent transform. The set has not been
    // started, so the single waypoint counted next can only come from this call.
    f_001054bc(set.addr(), gaddr(&element), gaddr(parent), 0, sp());
    ASSERT_EQ(DataSet::count(set.s.waypoints), 1u);
    const LevelWaypoint& w = set.waypoint(0);
    // position = parent basis x local origin + parent origin; the local quarter turn about z (rows
    // (0, 1, 0), (-1, 0, 0), (0, 0, 1)) composes with the parent's: up = parent x local x (0, 1, 0).
    const btMatrix3x3 pb(1, 0, 0, 0, 0, -1, 0, 1, 0), lb(0, 1, 0, -1, 0, 0, 0, 0, 1);
    // The basis leaves (1, 0, 0) unchanged, so with the origin added the expected position is (11,
    // 20, 30).
    const btVector3 at = pb * btVector3(1, 0, 0) + btVector3(10, 20, 30);
    // The local turn takes (0, 1, 0) to (1, 0, 0) and the parent's basis keeps it there. The local
    // matrix must be the right-hand factor, since it applies before the parent's.
    const btVector3 up = (pb * lb) * btVector3(0, 1, 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(w.position[i], at[i], 1e-6) << i;
        EXPECT_NEAR(w.up[i], up[i], 1e-6) << i;
    }
    // Guards the expected value as well: if the matrices above were mistyped, parser and reference
    // could otherwise agree on a wrong answer.
    EXPECT_NEAR(up[0], 1.0f, 1e-6) << "the reference itself: up turned into +x";
}

TEST_F(LevelData, DescriptionsGetTheirNamesPlacementAndOtherComponents) {
    parse({{"scene/props/rock",
            "rock_big",
            {ld::placement(7, 8, 9),
             {ld::narrow(levelkeys::kKindComponent), {ld::text("kind", "prop")}},
             {ld::narrow(levelkeys::kPairComponent), {ld::text("text1", "a"), ld::text("text2", "b")}}}}});
    ASSERT_EQ(DataSet::count(set.s.descriptions), 1u);
    const LevelNodeDescription& d = set.description(0);
    EXPECT_EQ(narrow(d.nodeName), "scene/props/rock");
    EXPECT_EQ(narrow(d.sourceName), "rock_big");
    // Elements 12 to 14 of the transform hold the translation, so 7 and 9 are the placement's x
    // and z.
    EXPECT_EQ(d.transform[12], 7.0f);
    EXPECT_EQ(d.transform[14], 9.0f);
    EXPECT_EQ(narrow(d.kind), "prop");
    // The flag comes from the kind component; the name rock_big matches none of the builder's name
    // rules.
    EXPECT_EQ(d.spawnFlag, 1);
    // A list entry is a shared pointer of 12 bytes whose first word is the record's address, hence
    // the division here and the double ref in the next check.
    ASSERT_EQ((d.pairs.end - d.pairs.begin) / 12, 1u);
    EXPECT_EQ(narrow(ref<NodePairEntry>(ref<u32>(d.pairs.begin)).text2), "b");
}

// Every other component reaches the description in list order, whether the element has a few of
// them or more than the parser keeps room for at first, and with a placement before or after them.
TEST_F(LevelData, DescriptionsGetEveryOtherComponentInOrder) {
    // The sizes step across eight one by one, and 20 goes well beyond it. Each n counts the pairs
    // only; the placement makes the component list one longer.
    for (const u32 n : {1u, 7u, 8u, 9u, 20u}) {
        for (const bool placement_last : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << n << " pairs, placement " << (placement_last ? "last" : "first"));
            std::vector<Component> components;
            for (u32 i = 0; i < n; i++)
                components.push_back(
                    {ld::narrow(levelkeys::kPairComponent),
                     {ld::text("text1", "on_" + std::to_string(i)), ld::text("text2", "t")}});
            components.insert(placement_last ? components.end() : components.begin(), ld::placement(1, 2, 3));
            // The second element shows that a long component list leaves nothing behind that would
            // spoil the element parsed after it.
            parse({{"scene/props/crate", "crate_big", components},
                   {"scene/props/lamp", "lamp_post", {kOther}}});
            ASSERT_EQ(DataSet::count(set.s.descriptions), 2u);
            const LevelNodeDescription& d = set.description(0);
            EXPECT_EQ(d.transform[13], 2.0f);
            // Has to stop the test on a mismatch, because the loop below computes entry addresses
            // from n and would read past a shorter list.
            ASSERT_EQ((d.pairs.end - d.pairs.begin) / 12, n);
            for (u32 i = 0; i < n; i++)
                EXPECT_EQ(narrow(ref<NodePairEntry>(ref<u32>(d.pairs.begin + 12 * i)).text1),
                          "on_" + std::to_string(i));
            EXPECT_EQ(narrow(set.description(1).nodeName), "scene/props/lamp");
        }
    }
}

TEST_F(LevelData, ALevelStartEmptiesTheSetFirst) {
    parse(sample_elements());
    const auto full = counts();
    EXPECT_EQ(full, (std::array<u32, 4>{5, 2, 1, 1}));
    set.start(files.path("absent.doc"));
    EXPECT_EQ(counts(), (std::array<u32, 4>{0, 0, 0, 0})) << "a missing document leaves the set empty";
    parse(sample_elements());
    EXPECT_EQ(counts(), full);
    // The document is really written and valid, so the name at the end of the refused path belongs
    // to a file that could otherwise be parsed.
    files.put("sub.doc", ld::data_document(sample_elements()));
    set.start(files.path("x/../sub.doc"));
    EXPECT_EQ(counts(), (std::array<u32, 4>{0, 0, 0, 0})) << "a path leaving its folder is refused";
}

// The set's destructor and deleting destructor, through its table, release every record of the
// four lists and give back the lists' storage, the deleting one the set's own block too: a record
// kept elsewhere is then held only there, and the game's heap is back where it was.
TEST_F(LevelData, TheSetsDestructorsReleaseEveryRecordAndGiveBackItsBlocks) {
    const std::string path = files.put("level.doc", ld::data_document(sample_elements()));
    set.start(path);  // the first parse's lasting blocks are made once
    for (u32 slot : {0u, 1u}) {
        SCOPED_TRACE(slot ? "deleting destructor" : "destructor");
        // Taken before the set's own block is allocated, so the final comparison covers that block
        // as well as the records and the lists' storage.
        const u32 blocks = game_heap_use().blocks;
        // The set is allocated, constructed and started by hand, because its destructors are to be
        // called through the table here, one slot per round.
        const u32 s = lo32(f_0027e8e8(sizeof(LevelDataSet), 0, 0, 0, sp()));
        f_00103300(s, 0, 0, 0, sp());
        {
            // The inner scope ends the path text before the destructor runs, so whatever it holds
            // cannot weigh in the final block count.
            Text p(path);
            f_001076f4(s, p.addr(), 0, 0, sp());
        }
        const LevelDataSet& d = ref<LevelDataSet>(s);
        std::vector<SharedPtr> kept;
        for (const ObjectVector* v : {&d.descriptions, &d.waypoints, &d.links, &d.treeEntries}) {
            // The first entry is read next, so an empty list has to stop the test here.
            ASSERT_NE(v->begin, v->end);
            SharedPtr copy{};
            // Takes a second reference to the first record of each list. Once the set has let go,
            // a use count of 1 means that exactly the set's own reference was given back.
            shared_copy(copy, ref<SharedSlot>(v->begin).ptr);
            kept.push_back(copy);
        }
        vcall(s, slot, 0, 0, 0, sp());
        for (SharedPtr& k : kept) {
            EXPECT_EQ(ref<SharedControlBlock>(k.ctrl).use_count, 1u);
            shared_release(k, sp());
        }
        // Slot 0 only destroys the set, so its block is freed here; slot 1 has already freed it,
        // and a second free would damage the heap. The kept records must be released before the
        // count is compared, as they still occupy blocks.
        if (slot == 0) f_0027e660(s, 0, 0, 0, sp());
        EXPECT_EQ(game_heap_use().blocks, blocks);
    }
}

TEST_F(LevelData, AccessorsAnswerNothingPastTheEnd) {
    parse({{"n", "", {ld::waypoint("w")}}});
    EXPECT_NE(lo32(f_00103358(set.addr(), 0, 0, 0, sp())), 0u);
    // Index 1 equals the count, the first one out of range.
    EXPECT_EQ(lo32(f_00103358(set.addr(), 1, 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00103348(set.addr(), 0, 0, 0, sp())), 0u);
    // u32(-1) is 4294967295. The comparison must be unsigned: read as a signed -1 it would pass an
    // "index < count" check even on this empty list.
    EXPECT_EQ(lo32(f_0010336c(set.addr(), u32(-1), 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00103380(set.addr(), 0, 0, 0, sp())), 0u);
}

TEST_F(LevelData, FileNamePartOfAPath) {
    // The part begins after the last slash, unless that slash is the first character. In "a/b/c"
    // the last slash is at 3, so the part starts at 4; in "a/" it is at 1 and nothing follows,
    // which gives an empty part; in "/abc" it is at 0, so the whole text stays.
    const std::pair<const char*, const char*> cases[] = {
        {"a/b/c", "c"}, {"abc", "abc"}, {"/abc", "/abc"}, {"a/", ""}, {"", ""}, {"a//b", "b"}, {"/", "/"}};
    for (const auto& [path, part] : cases) {
        Text p(path);
        Result r;
        f_00103a64(r.addr(), p.addr(), 0, 0, sp());
        EXPECT_EQ(r.str(), part) << path;
    }
}

// Seeded damage of a valid level document: each copy parses or leaves the set empty, cleanly.
TEST_F(LevelData, DamagedDocumentsParseOrFailCleanly) {
    const Bytes good = ld::data_document(sample_elements());
    // A fixed seed makes every run damage the same bytes, so a failing round can be repeated.
    uint32_t seed = 777;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 300; round++) {
        Bytes b = good;
        // Hits one to four bytes. The mask lies between 1 and 255, so no single XOR leaves its
        // byte unchanged, though two hits may land on the same place.
        for (int i = 0, n = 1 + int(next() % 4); i < n; i++)
            b[next() % b.size()] ^= uint8_t(1 + next() % 255);
        if (round % 2 == 0) b = rehashed(b);  // the damage reaches the parser behind the hash check
        set.start(files.put("damaged.doc", b));
        const auto c = counts();
        // Damage may lose records, but the result must not exceed the nine of the undamaged
        // document.
        EXPECT_LE(c[0] + c[1] + c[2] + c[3], 9u);
    }
}

}  // namespace
