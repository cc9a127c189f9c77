// The description builder: the node name rules in their order, the kind and flags that later
// components leave, and the blocks and lists the components fill.
#include <array>

#include "game/camera/debug/debug_settings.h"
#include "gamedata_test_util.h"

namespace {

using namespace gdtest;
using ld::Component;
using namespace levelkeys;

// This component is what makes the builder look at the source name: with it "zone_a" becomes a
// trigger_zone, while "zone_1" without any components keeps both flags at 0.
const Component kType{ld::narrow(kTypeComponents[0]), {ld::text("kind", "")}};
const Component kTemplate{ld::narrow(kTypeComponents[1]), {ld::text("kind", "")}};
Component kind(const std::string& k) {
    return {ld::narrow(kKindComponent), {ld::text(ld::narrow(kKindText), k)}};
}
Component named(const char16_t* name, std::vector<ld::Member> members) {
    return {ld::narrow(name), std::move(members)};
}
// A text member under the i-th text key. Leaving an index out, as in t(0, ...) and t(2, ...),
// makes a component that lacks the text in between.
ld::Member t(int i, const std::string& v) { return ld::text(ld::narrow(kTextKeys[i]), v); }

class NodeBuilder : public testing::Test {
protected:
    void SetUp() override { environment(); }
    // The description built from one element.
    LevelNodeDescription& build(const std::string& source, std::vector<Component> components) {
        // Each build starts the same set again, which releases the previous description. The
        // returned reference is therefore good only until the next build, and tests finish their
        // checks on one description before building another.
        set.start(files.put("level.doc", ld::data_document({{"scene/node", source, std::move(components)}})));
        EXPECT_EQ(DataSet::count(set.s.descriptions), 1u);
        return set.description(0);
    }
    template <class T>
    T& block(const SharedSlot& s) {
        EXPECT_NE(s.ptr.obj, 0u);
        return ref<T>(s.ptr.obj);
    }
    Files files;
    DataSet set;
};

TEST_F(NodeBuilder, NameRulesApplyInTheirOrder) {
    // Names that fit several rules pin the order: "door_zone_" is a door although it also contains
    // the zone text. For the collider, the first occurrence of the seven-unit text must end the
    // name: in "a_hitbox" (8 units) it is found at 1 = 8 - 7 and counts, while in
    // "_hitboxy_hitbox" (15 units) it is found at 0 and not at 8, so the rule does not fire.
    struct Case {
        const char* source;
        const char* kind;  // "" when no rule fires
        // Compared with templateFlag and spawnFlag. A name that no rule takes leaves 1 and 0, the
        // effect of kType alone; a rule that fires sets spawnFlag, and some rules, such as those
        // for zones and creatures, also clear templateFlag.
        int placed, spawned;
    } cases[] = {
        {"pickup_7", "pickup", 1, 1},
        {"lift_pickup_", "pickup", 1, 1},  // rule 2 before the lift's rule
        {"ammo_box", "pickup", 1, 1},
        {"door_zone_", "door", 1, 1},
        {"zone_a", "trigger_zone", 0, 1},
        {"prop_tree", "prop", 1, 1},
        {"prop_static_deco_", "prop", 1, 1},  // the exclusion skips rule 11, the next rule takes it
        {"prop_static", "", 1, 0},
        {"a_hitbox", "collider", 0, 1},  // ends with the seven-unit text
        {"_hitbox", "", 1, 0},           // exactly the text: not longer than it
        {"_hitboxy_hitbox", "", 1, 0},   // the first occurrence is not at the end
        {"enemy_1", "creature", 0, 1},
        {"beast_1", "creature", 0, 1},
        {"beast_dead", "", 1, 0},
        {"crawler", "creature", 0, 1},
        {"enemy_corpse_spawn_1", "spawner", 0, 1},  // the creature rule's exclusion, then the next rule
        {"valve_3", "valve", 1, 1},
        {"valve_broken_group_", "group", 0, 1},
        {"seq_intro", "sequence", 0, 1},
        {"beacon_9", "beacon", 1, 1},
        {"rock", "", 1, 0},
        {"", "", 1, 0},
    };
    for (const Case& c : cases) {
        const LevelNodeDescription& d = build(c.source, {kType});
        EXPECT_EQ(narrow(d.kind), c.kind) << c.source;
        EXPECT_EQ(d.templateFlag, c.placed) << c.source;
        EXPECT_EQ(d.spawnFlag, c.spawned) << c.source;
    }
}

TEST_F(NodeBuilder, LaterComponentsDecideTheKindAndFlags) {
    // The kind comes first and the template component after it, so the later component must not
    // wipe the kind when the name gives it no better one.
    const LevelNodeDescription& a = build("rock", {kind("prop"), kTemplate});
    EXPECT_EQ(narrow(a.kind), "prop") << "a name no rule matches keeps the kind";
    EXPECT_EQ(a.spawnFlag, 1);
    EXPECT_EQ(a.templateFlag, 1);

    // The type component first makes this a trigger_zone with templateFlag 0. The kind component
    // then replaces the kind alone, which is why the cleared flag remains.
    const LevelNodeDescription& b = build("zone_1", {kType, kind("lamp")});
    EXPECT_EQ(narrow(b.kind), "lamp");
    EXPECT_EQ(b.templateFlag, 0);
    EXPECT_EQ(b.spawnFlag, 1);

    // The component counts by its presence: the missing text leaves the kind empty, yet spawnFlag
    // is still set.
    const LevelNodeDescription& c = build("zone_1", {{ld::narrow(kKindComponent), {}}});
    EXPECT_EQ(narrow(c.kind), "") << "a kind component without its text";
    EXPECT_EQ(c.spawnFlag, 1);

    const LevelNodeDescription& d = build("zone_1", {});
    EXPECT_EQ(d.templateFlag + d.spawnFlag, 0) << "no components: no flags";
}

TEST_F(NodeBuilder, BoundsScalarAndLabels) {
    // The first vector is complete and the second has only y, so the second shows how defaults
    // fill single gaps.
    const ld::Member box = ld::child(
        ld::narrow(kBoundsChild),
        {ld::child(ld::narrow(kBoundsVectors[0]), {ld::real("x", 2), ld::real("y", 3), ld::real("z", 4)}),
         ld::child(ld::narrow(kBoundsVectors[1]), {ld::real("y", -1)})});
    const LevelNodeDescription& d =
        build("rock", {named(kBoundsComponent, {box}),
                       named(kScalarComponent, {ld::real(ld::narrow(kScalarValue), 2.5f)}),
                       named(kLabelComponents[0], {ld::text("text", "one")}),
                       named(kLabelComponents[1], {ld::text("text", "two")}),
                       named(kLabelComponents[0], {ld::text("text", "three")})});
    const auto& n = block<NodeBlockN>(d.blockN);
    // The members give x, y and z; the fourth value is 1 without appearing in the document.
    EXPECT_EQ(std::vector<float>(n.first, n.first + 4), (std::vector<float>{2, 3, 4, 1}));
    // Only y = -1 was given. The default x of 0 and z of 1 belong to this second vector; the first
    // one defaults to (1, 0, 0), as the empty component below shows.
    EXPECT_EQ(std::vector<float>(n.second, n.second + 4), (std::vector<float>{0, -1, 1, 1}))
        << "missing members take their defaults";
    EXPECT_EQ(d.scalar, 2.5f);
    EXPECT_EQ(narrow(block<NodeBlockText>(d.firstLabel).text), "three")
        << "the later component replaces the block";
    EXPECT_EQ(narrow(block<NodeBlockText>(d.secondLabel).text), "two");

    // Components without members still take effect: the bounds block is created with both default
    // vectors, and the scalar becomes 1, where a description without the component holds 0.
    const LevelNodeDescription& e = build("rock", {named(kBoundsComponent, {}), named(kScalarComponent, {})});
    const auto& m = block<NodeBlockN>(e.blockN);
    EXPECT_EQ(std::vector<float>(m.first, m.first + 4), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(m.second, m.second + 4), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(e.scalar, 1.0f) << "the scalar's default";
}

TEST_F(NodeBuilder, PairsAndTripleListsCollectInOrder) {
    // Builds the members of one list entry: two texts and a number.
    auto entry = [](const std::string& a, const std::string& b, int n) {
        return std::vector<ld::Member>{t(0, a), t(1, b), ld::integer(ld::narrow(kEntryNumber), n)};
    };
    // The single pair and the pair list feed the same list in component order. An empty triple
    // entry still becomes a record, with empty texts and number 0, whereas a triple list component
    // without its list adds none.
    const LevelNodeDescription& d = build(
        "rock", {named(kPairComponent, {t(0, "p1"), t(1, "q1")}),
                 named(kPairListComponent,
                       {ld::list(ld::narrow(kEntryList), {entry("p2", "q2", 0), entry("p3", "q3", 0)})}),
                 named(kTripleListComponent,
                       {ld::list(ld::narrow(kEntryList), {entry("a", "b", 5), entry("c", "d", -2), {}})}),
                 named(kTripleListComponent, {})});
    std::vector<std::string> pairs, triples;
    // The lists hold 12-byte shared pointers, so the address advances by 12 and the first word of
    // each entry leads to its record.
    for (u32 e = d.pairs.begin; e < d.pairs.end; e += 12) {
        const auto& p = ref<NodePairEntry>(ref<u32>(e));
        pairs.push_back(narrow(p.text1) + "=" + narrow(p.text2));
    }
    for (u32 e = d.triples.begin; e < d.triples.end; e += 12) {
        const auto& p = ref<NodeTripleEntry>(ref<u32>(e));
        triples.push_back(narrow(p.text1) + "=" + narrow(p.text2) + ":" + std::to_string(p.number));
    }
    EXPECT_EQ(pairs, (std::vector<std::string>{"p1=q1", "p2=q2", "p3=q3"}));
    EXPECT_EQ(triples, (std::vector<std::string>{"a=b:5", "c=d:-2", "=:0"}));
}

TEST_F(NodeBuilder, GateEffectAndMusicBlocks) {
    const LevelNodeDescription& d = build(
        "rock",
        {named(kBlockGComponent, {t(0, "g1"), t(1, "g2"), ld::integer(ld::narrow(kFlagKey), 7), t(2, "g3")}),
         named(kBlockEComponent, {t(0, "effect")}), named(kBlockLComponent, {t(0, "tune")})});
    const auto& g = block<NodeBlockG>(d.blockG);
    EXPECT_EQ(narrow(g.text1) + narrow(g.text2) + narrow(g.text3), "g1g2g3");
    EXPECT_EQ(g.flag, 1) << "any non-zero value is true";
    EXPECT_EQ(narrow(block<NodeBlockText>(d.blockE).text), "effect");
    EXPECT_EQ(narrow(block<NodeBlockText>(d.blockL).text), "tune");
    const LevelNodeDescription& e = build("rock", {named(kBlockGComponent, {})});
    EXPECT_EQ(block<NodeBlockG>(e.blockG).flag, 0);

    // The text for key 1 is left out, to show that the third text keeps its own place and does not
    // move up.
    const LevelNodeDescription& k = build("rock", {named(kBlockKComponent, {t(0, "k0"), t(2, "k2")})});
    const u32 texts = k.blockK.ptr.obj;
    ASSERT_NE(texts, 0u);
    // The block is three strings in a row, 20 bytes apart. The bars show which of them is empty; a
    // plain joined "k0k2" would not.
    EXPECT_EQ(narrow(ref<WString>(texts)) + "|" + narrow(ref<WString>(texts + 20)) + "|" +
                  narrow(ref<WString>(texts + 40)),
              "k0||k2");
    // Neither the name "rock" nor a kind component supplies this kind, so it can only come from
    // the block's component.
    EXPECT_EQ(narrow(k.kind), ld::narrow(kSpeakerKind)) << "the speaker block names its kind";
    EXPECT_EQ(k.spawnFlag, 1);
}

TEST_F(NodeBuilder, IntegerMembersOfBlocksAndTriples) {
    // An integer member under the k-th integer key, the counterpart of t for numbers.
    auto i = [](int k, int32_t v) { return ld::integer(ld::narrow(kIntKeys[k]), v); };
    const LevelNodeDescription& d = build(
        "rock", {named(kBlockAComponent, {t(0, "a0"), t(3, "a3"), i(0, -9)}),
                 named(kBlockHComponent, {t(0, "h"), i(0, 4), i(1, 5), ld::integer(ld::narrow(kFlagKey), 3)}),
                 named(kBlockMComponent, {i(0, 12), ld::real(ld::narrow(kFloatKeys[0]), 0.5f)}),
                 named(kTripleComponent, {t(0, "x"), t(1, "y"), ld::real(ld::narrow(kEntryNumber), 7.9f)})});
    const auto& a = block<NodeBlockA>(d.blockA);
    // Texts 0 and 3 were given; the empty middle part shows that text 3 is stored by its key and
    // not in the next unused place.
    EXPECT_EQ(narrow(a.text[0]) + "|" + narrow(a.text[1]) + "|" + narrow(a.text[3]), "a0||a3");
    EXPECT_EQ(a.number, -9);
    const auto& h = block<NodeBlockH>(d.blockH);
    EXPECT_EQ(h.int1, 4);
    EXPECT_EQ(h.int2, 5);
    EXPECT_EQ(h.flag, 1) << "a non-zero integer sets the flag";
    const auto& m = block<NodeBlockM>(d.blockM);
    EXPECT_EQ(m.number, 12);
    EXPECT_EQ(m.value, 0.5f);
    // A single triple component appends to the same list that the triple list component fills.
    ASSERT_EQ(DataSet::count(d.triples), 1u);
    const auto& tr = ref<NodeTripleEntry>(ref<SharedSlot>(d.triples.begin).ptr.obj);
    // The number was written as the real 7.9 and reads 7, cut off and not rounded to 8.
    EXPECT_EQ(narrow(tr.text1) + "=" + narrow(tr.text2) + ":" + std::to_string(tr.number), "x=y:7")
        << "a float number is truncated";

    const LevelNodeDescription& e = build("rock", {named(kBlockMComponent, {}), named(kBlockHComponent, {})});
    EXPECT_EQ(block<NodeBlockM>(e.blockM).number, 0) << "missing integers read 0";
    EXPECT_EQ(block<NodeBlockH>(e.blockH).flag, 0);
}

// A start position the application asked for (in the debug settings record) moves the first start
// node built after it, and only that one; without one waiting the placement stands.
TEST_F(NodeBuilder, AWaitingStartPositionMovesTheFirstStartNodeOnly) {
    // The settings record lives outside the set, so a request written here stays until the builder
    // consumes it or someone clears it.
    auto& options = ref<DebugSettings>(lo32(f_00047260(0, 0, 0, 0, sp())));
    const std::string path = files.put(
        "starts.doc", ld::data_document({{"scene/a", "start_here", {ld::placement(1, 2, 3), kType}},
                                         {"scene/b", "start_there", {ld::placement(4, 5, 6), kType}}}));
    const float wanted[4] = {9, 8, 7, 1};
    // Position and flag must both be in place before the start below, because the builder reads
    // them while it builds the nodes.
    std::memcpy(options.startPosition, wanted, sizeof wanted);
    options.startOverride = 1;
    set.start(path);
    ASSERT_EQ(DataSet::count(set.s.descriptions), 2u);
    // Both nodes get the same kind, so the second was just as eligible for the waiting position;
    // it keeps (4, 5, 6) only because the first has used the position up.
    EXPECT_EQ(narrow(set.description(0).kind), narrow(set.description(1).kind));
    const float* a = set.description(0).transform + 12;
    const float* b = set.description(1).transform + 12;
    // All four floats replace elements 12 to 15 of the transform, so the fourth becomes 1, where a
    // fresh description holds 0.
    EXPECT_EQ((std::array<float, 4>{a[0], a[1], a[2], a[3]}), (std::array<float, 4>{9, 8, 7, 1}));
    EXPECT_EQ((std::array<float, 3>{b[0], b[1], b[2]}), (std::array<float, 3>{4, 5, 6})) << "taken once";
    EXPECT_EQ(options.startOverride, 0) << "the waiting position is used up";

    // Starting the same document again separates the two causes: the file is unchanged, so the x
    // of 1 shows that the earlier 9 came from the request alone.
    set.start(path);
    EXPECT_EQ(set.description(0).transform[12], 1.0f) << "nothing waiting: the placement stands";
}

}  // namespace
