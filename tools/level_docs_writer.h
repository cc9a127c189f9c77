// Writer of level documents for tests and the stand-in asset pack: the level definitions document
// (levels with their nine texts and count lists, groups, the count-flag declaration) and a
// level's data document (an element list of nodes whose components are placements, waypoints,
// links, tree entries and the node description components). Levels and elements are described as
// plain values, so a test can state what it expects next to what it writes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/gamedata/level_data_keys.h"
#include "game/shell/pack_paths.h"
#include "tools/doc_writer.h"

namespace leveldocs {

using Bytes = std::vector<uint8_t>;
namespace dw = docwriter;

using assetnames::narrow;

// ---- the level definitions document ----

struct CountEntry {
    std::string first, second;
    int32_t count;
    uint32_t flags;  // bits of the document's flag declaration
};

struct Level {
    std::string
        texts[9];  // name, second text, title key, data document, scene file, mode, next, music, ninth
    std::vector<CountEntry> counts;
    bool has_counts = true;
};

struct Group {
    std::string name;
    std::vector<std::string> levels;
};

struct Registry {
    std::vector<Level> levels;
    std::vector<Group> groups;
    bool has_groups = true;
    // The document's flag declaration: flag i of a count entry's flags is the i-th name.
    std::vector<std::string> flag_names = {narrow(levelkeys::kCountFlagNames[0]),
                                           narrow(levelkeys::kCountFlagNames[1])};
    bool has_flag_names = true;
};

inline Bytes registry_document(const Registry& r) {
    using namespace levelkeys;
    dw::Writer w;
    const uint16_t entry = w.struct_type("CountEntry", {{narrow(kCountSecondName), dw::KEY},
                                                        {narrow(kCountFirstName), dw::KEY},
                                                        {narrow(kCountValue), dw::S32},
                                                        {narrow(kCountFlags), dw::U32}});
    const uint16_t level_name = w.struct_type("LevelName", {{narrow(kGroupLevelName), dw::KEY}});
    std::vector<dw::Value> levels;
    for (const Level& l : r.levels) {
        dw::Writer::Entries members;
        for (int i = 0; i < 9; i++) members.push_back({narrow(kLevelTexts[i]), w.key_ref(l.texts[i])});
        if (l.has_counts) {
            std::vector<dw::Value> counts;
            for (const CountEntry& c : l.counts)
                counts.push_back(
                    w.inline_struct(entry, {w.key_ref(c.second), w.key_ref(c.first), dw::Writer::s32(c.count),
                                            dw::Writer::u32(c.flags)}));
            members.push_back(
                {narrow(kCountList), dw::Writer::array(w.array_node(dw::STRUCT, entry, counts))});
        }
        levels.push_back(dw::Writer::node(w.map_node(members)));
    }
    dw::Writer::Entries root = {{narrow(kLevelList), dw::Writer::array(w.array_node(dw::NODE, 0, levels))}};
    if (r.has_groups) {
        std::vector<dw::Value> groups;
        for (const Group& g : r.groups) {
            std::vector<dw::Value> names;
            for (const std::string& n : g.levels)
                names.push_back(w.inline_struct(level_name, {w.key_ref(n)}));
            groups.push_back(dw::Writer::node(w.map_node(
                {{narrow(kGroupName), w.key_ref(g.name)},
                 {narrow(kGroupLevels), dw::Writer::array(w.array_node(dw::STRUCT, level_name, names))}})));
        }
        root.push_back({narrow(kGroupList), dw::Writer::array(w.array_node(dw::NODE, 0, groups))});
    }
    if (r.has_flag_names) {
        std::vector<dw::Value> names;
        for (const std::string& n : r.flag_names) names.push_back(w.key_ref(n));
        w.named_array(narrow(kCountFlagSet), w.array_node(dw::KEY, 0, names));
    }
    w.set_root(root);
    return w.file();
}

// ---- a level's data document ----

// One member of a component: a text (key), an integer, a float, a flag, a nested structure (its
// own members, written as a node) or an array of structures (each a list of members).
struct Member {
    enum Kind { TEXT, INT, FLOAT, FLAG, CHILD, LIST } kind = TEXT;
    std::string key;
    std::string text;
    double number = 0;
    std::vector<Member> members;               // CHILD
    std::vector<std::vector<Member>> entries;  // LIST
};
inline Member member(Member::Kind kind, const std::string& key, double number = 0) {
    Member m;
    m.kind = kind;
    m.key = key;
    m.number = number;
    return m;
}
inline Member text(const std::string& key, const std::string& value) {
    Member m = member(Member::TEXT, key);
    m.text = value;
    return m;
}
inline Member integer(const std::string& key, int32_t value) {
    return member(Member::INT, key, double(value));
}
inline Member real(const std::string& key, float value) { return member(Member::FLOAT, key, double(value)); }
inline Member flag(const std::string& key, bool value) {
    return member(Member::FLAG, key, value ? 1.0 : 0.0);
}
inline Member child(const std::string& key, std::vector<Member> members) {
    Member m = member(Member::CHILD, key);
    m.members = std::move(members);
    return m;
}
inline Member list(const std::string& key, std::vector<std::vector<Member>> entries) {
    Member m = member(Member::LIST, key);
    m.entries = std::move(entries);
    return m;
}

// A component: its name (the name of its structure type) and its members.
struct Component {
    std::string name;
    std::vector<Member> members;
};

struct Element {
    std::string node, source;
    std::vector<Component> components;
    bool has_components = true;
};

// Placement, waypoint, link and tree-entry components in the document's own terms.
inline Component placement(float x, float y, float z, float yaw = 0, float pitch = 0, float roll = 0) {
    using namespace levelkeys;
    return {narrow(kPlacementComponent),
            {child(narrow(kPosition), {real(narrow(kPositionAxes[0]), x), real(narrow(kPositionAxes[1]), y),
                                       real(narrow(kPositionAxes[2]), z)}),
             child(narrow(kRotation),
                   {real(narrow(kRotationAngles[0]), yaw), real(narrow(kRotationAngles[1]), pitch),
                    real(narrow(kRotationAngles[2]), roll)})}};
}
inline Component waypoint(const std::string& kind) {
    return {narrow(levelkeys::kWaypointComponent), {text(narrow(levelkeys::kWaypointKind), kind)}};
}
inline Component link(const std::string& from, const std::string& to) {
    using namespace levelkeys;
    return {narrow(kLinkComponent),
            {child(narrow(kLinkEnds[0]), {text(narrow(kLinkEndNode), from)}),
             child(narrow(kLinkEnds[1]), {text(narrow(kLinkEndNode), to)})}};
}
inline Component tree_entry(const std::string& name, const std::string& second, const std::string& parent,
                            const std::string& label, bool open) {
    using namespace levelkeys;
    return {narrow(kTreeComponent),
            {text(narrow(kTreeTexts[0]), name), text(narrow(kTreeTexts[1]), second),
             text(narrow(kTreeTexts[2]), parent), text(narrow(kTreeTexts[3]), label),
             flag(narrow(kTreeFlag), open)}};
}

class DataWriter {
public:
    Bytes document(const std::vector<Element>& elements) {
        using namespace levelkeys;
        std::vector<dw::Value> list;
        for (const Element& e : elements) {
            dw::Writer::Entries members = {{narrow(kNodeName), w_.key_ref(e.node)},
                                           {narrow(kSourceName), w_.key_ref(e.source)}};
            if (e.has_components) {
                std::vector<dw::Value> comps;
                for (const Component& c : e.components) comps.push_back(dw::Writer::node(component(c)));
                members.push_back(
                    {narrow(kComponentList), dw::Writer::array(w_.array_node(dw::NODE, 0, comps))});
            }
            list.push_back(dw::Writer::node(w_.map_node(members)));
        }
        const int32_t elements_node = w_.array_node(dw::NODE, 0, list);
        const int32_t body = w_.map_node({{narrow(kElementList), dw::Writer::array(elements_node)}});
        const int32_t level = w_.map_node({{narrow(kDataBody), dw::Writer::node(body)}});
        w_.set_root({{narrow(kDataRoot), dw::Writer::node(level)}});
        return w_.file();
    }

private:
    dw::Value value(const Member& m) {
        switch (m.kind) {
            case Member::TEXT:
                return w_.key_ref(m.text);
            case Member::INT:
                return dw::Writer::s32(int32_t(m.number));
            case Member::FLOAT:
                return dw::Writer::f32(float(m.number));
            case Member::FLAG:
                return dw::Writer::boolean(m.number != 0);
            case Member::CHILD:
                return dw::Writer::node(w_.map_node(entries(m.members)));
            default: {
                std::vector<dw::Value> nodes;
                for (const auto& e : m.entries) nodes.push_back(dw::Writer::node(w_.map_node(entries(e))));
                return dw::Writer::array(w_.array_node(dw::NODE, 0, nodes));
            }
        }
    }
    dw::Writer::Entries entries(const std::vector<Member>& members) {
        dw::Writer::Entries out;
        for (const Member& m : members) out.push_back({m.key, value(m)});
        return out;
    }
    static uint16_t type_of(const Member& m) {
        switch (m.kind) {
            case Member::TEXT:
                return dw::KEY;
            case Member::INT:
                return dw::S32;
            case Member::FLOAT:
                return dw::F32;
            case Member::FLAG:
                return dw::BOOL;
            case Member::CHILD:
                return dw::NODE;
            default:
                return dw::ARRAY;
        }
    }
    // A component is a structure node whose type carries the component's name; every component
    // gets a type of its own members.
    int32_t component(const Component& c) {
        std::vector<dw::Member> types;
        std::vector<dw::Value> values;
        for (const Member& m : c.members) {
            types.push_back({m.key, type_of(m)});
            values.push_back(value(m));
        }
        const uint16_t t = w_.struct_type(c.name, types);
        return w_.struct_node(t, values);
    }

    dw::Writer w_;
};

inline Bytes data_document(const std::vector<Element>& elements) { return DataWriter().document(elements); }

// ---- the stand-in pack's levels ----

// Each level is a place to walk through to its end zone, so each takes the plain scene kind: the
// story kind's scene is an endless row of scrolling segments whose level ends by itself five
// seconds after its last creature of that kind is gone. The last level is the campaign's final one.
inline std::vector<Level> standin_levels() {
    return {
        {{"level01", "first steps", "level01_title", "level01.doc", "forest.m3g", "survival", "level02",
          "forest_theme", "level01_picture"},
         {{"models/crate", "default", 4, 1}, {"models/door", "", 2, 3}}},
        {{"level02", "the docks", "level02_title", "level02.doc", "harbour.m3g", "survival",
          narrow(levelkeys::kFinalLevel), "harbour_theme", "level02_picture"},
         {{"models/crate", "default", 6, 1}, {"models/barrel", "", 2, 2}}},
        {{narrow(levelkeys::kFinalLevel), "under the hill", "level03_title", "level03.doc", "caves_night.m3g",
          "survival", narrow(levelkeys::kNoFollowingLevel), "caves_theme", "level03_picture"},
         {{"models/barrel", "", 3, 2}}},
    };
}

inline Registry standin_registry() {
    Registry r;
    r.levels = standin_levels();
    r.groups = {{"campaign", {"level01", "level02", narrow(levelkeys::kFinalLevel)}}};
    return r;
}

// A level's elements: nodes whose source names hit the name rules (a start point, a pick-up, a
// door, a creature, a crate, a plain decoration), a trigger with a kind and a pair, two waypoints
// and their link, and a tree entry.
inline std::vector<Element> standin_elements(const std::string& level) {
    using namespace levelkeys;
    const Component type{narrow(kTypeComponents[0]), {text(narrow(kKindText), "")}};
    const std::string t1 = narrow(kTextKeys[0]), t2 = narrow(kTextKeys[1]);
    return {
        {"scene/start", "start_point", {placement(1, 0, 2, 90), type}},
        {"scene/props/pickup_1", "pickup_ammo_01", {placement(4, 0, -3), type}},
        {"scene/props/door_a",
         "door_main",
         {placement(0, 0, 8),
          type,
          {narrow(kBlockAComponent),
           {text(t1, level + "_door"), text(t2, "open"), integer(narrow(kIntKeys[0]), 1)}}}},
        {"scene/creatures/grunt_1", "enemy_grunt_01", {placement(-5, 0, 6, 180), type}},
        {"scene/props/crate_1", "crate_03", {placement(2, 0, 5), type}},
        {"scene/decor/rock", "rock_big", {placement(-2, 0, -4, 45), type}},
        {"scene/triggers/zone_1",
         "trigger_box",
         {placement(0, 0, 3),
          {narrow(kKindComponent), {text(narrow(kKindText), "trigger_zone")}},
          {narrow(kPairComponent), {text(t1, "on_enter"), text(t2, "scene/props/door_a")}}}},
        {"nav/wp_01", "", {placement(0, 0, 0), waypoint("walk")}},
        {"nav/wp_02", "", {placement(0, 0, 10), waypoint("walk")}},
        {"nav/link_01", "", {link("nav/wp_01", "nav/wp_02")}},
        {"tasks/" + level, "", {tree_entry(level + "_goal", "", "root", level + "_goal_text", true)}},
    };
}

// The pack's files of the levels: the definitions document at `registry_path` and each level's
// data document under `data_folder` (given with its closing slash).
inline std::vector<std::pair<std::string, Bytes>> standin_files(const std::string& registry_path,
                                                                const std::string& data_folder) {
    std::vector<std::pair<std::string, Bytes>> out = {{registry_path, registry_document(standin_registry())}};
    for (const Level& l : standin_levels())
        out.push_back({data_folder + l.texts[3], data_document(standin_elements(l.texts[0]))});
    return out;
}

}  // namespace leveldocs
