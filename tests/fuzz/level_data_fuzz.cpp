// Fuzz target of the level data parser: the input, its chunk hashes made right, is written as a
// level's data document and parsed into a level data set; every record of the set is walked. Seeds: a level
// of every record kind and node-description component whose reads stay within the parts of the game written
// so far (no start node, no integer members of blocks).
#include "../game/gamedata/gamedata_test_util.h"
#include "fuzz_target.h"

using namespace gdtest;
using ld::Component;

namespace {

Files& files() {
    static Files f;
    return f;
}

std::vector<ld::Element> elements() {
    using namespace levelkeys;
    auto n = [](const char16_t* s) { return ld::narrow(s); };
    const Component type{n(kTypeComponents[0]), {ld::text(n(kKindText), "")}};
    const ld::Member box = ld::child(n(kBoundsChild), {ld::child(n(kBoundsVectors[0]), {ld::real("x", 1)}),
                                                       ld::child(n(kBoundsVectors[1]), {ld::real("z", 2)})});
    return {
        {"scene/props/pickup_1", "pickup_ammo_01", {ld::placement(4, 0, -3, 10, 20, 30), type}},
        {"scene/decor/rock", "rock_big", {ld::placement(-2, 0, -4, 45), type, {n(kBoundsComponent), {box}}}},
        {"scene/triggers/zone_1",
         "trigger_box",
         {ld::placement(0, 0, 3),
          {n(kKindComponent), {ld::text(n(kKindText), "trigger_zone")}},
          {n(kPairComponent), {ld::text("text1", "on_enter"), ld::text("text2", "door")}},
          {n(kTripleListComponent),
           {ld::list(n(kEntryList), {{ld::text("text1", "a"), ld::integer(n(kEntryNumber), 3)}})}},
          {n(kBlockGComponent), {ld::text("text1", "g"), ld::flag(n(kFlagKey), true)}},
          {n(kLabelComponents[0]), {ld::text(n(kLabelText), "label")}},
          {n(kScalarComponent), {ld::real(n(kScalarValue), 2)}}}},
        {"nav/wp_01", "", {ld::placement(0, 0, 0), ld::waypoint("walk")}},
        {"nav/link_01", "", {ld::link("nav/wp_01", "nav/wp_02")}},
        {"tasks/goal", "", {ld::tree_entry("goal", "", "root", "goal_text", true)}},
    };
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    environment();
    return {ld::data_document(elements())};
}

void fuzz_one(const uint8_t* data, size_t size) {
    environment();
    DataSet set;
    set.start(files().put("level.doc", rehashed(Bytes(data, data + size))));
    for (u32 i = 0; i < DataSet::count(set.s.descriptions); i++) {
        const LevelNodeDescription& d = set.description(i);
        if (d.templateFlag > 1 || d.spawnFlag > 1) std::abort();
        for (u32 e = d.pairs.begin; e < d.pairs.end; e += 12)
            if (!ref<u32>(e)) std::abort();
    }
    for (u32 i = 0; i < DataSet::count(set.s.waypoints); i++) (void)wide(set.waypoint(i).nodeName);
    for (u32 i = 0; i < DataSet::count(set.s.links); i++) (void)wide(set.link(i).secondNode);
    for (u32 i = 0; i < DataSet::count(set.s.treeEntries); i++) (void)wide(set.tree(i).textKey);
}
