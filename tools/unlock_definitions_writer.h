// Writer of unlock definition documents for the stand-in asset pack and the tests: one node per
// definition (name, condition number, parameters, the names it depends on) in the document's
// definition array, under the keys the game reads them by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/gamedata/profile_keys.h"
#include "game/gamedata/unlock_kinds.h"
#include "game/player/player_unlock_names.h"
#include "game/shell/pack_paths.h"
#include "tools/doc_writer.h"

namespace unlockdefs {

using Bytes = std::vector<uint8_t>;

using assetnames::narrow;

struct Param {
    std::string key;
    int32_t value;
    bool is_bool = false;
};

struct Definition {
    std::string name;
    int32_t type = 0;  // 0: no condition (the member is left out)
    std::vector<Param> params;
    std::vector<std::string> requires_;
    // The texts a pack gives the entry (the document holds neither): its title, and what it needs.
    std::string title = {}, hint = {};
};

inline Bytes document(const std::vector<Definition>& defs) {
    using docwriter::Writer;
    namespace k = profilekeys;
    Writer w;
    std::vector<docwriter::Value> nodes;
    for (const Definition& d : defs) {
        Writer::Entries members = {{narrow(k::kDefinitionName), w.key_ref(d.name)}};
        if (d.type != 0) {
            members.push_back({narrow(k::kDefinitionType), Writer::s32(d.type)});
            Writer::Entries params;
            for (const Param& p : d.params)
                params.push_back({p.key, p.is_bool ? Writer::boolean(p.value != 0) : Writer::s32(p.value)});
            members.push_back({narrow(k::kDefinitionParameters), Writer::node(w.map_node(params))});
        }
        if (!d.requires_.empty()) {
            std::vector<docwriter::Value> deps;
            for (const std::string& r : d.requires_)
                deps.push_back(Writer::node(w.map_node({{narrow(k::kDependencyName), w.key_ref(r)}})));
            members.push_back(
                {narrow(k::kDefinitionDependencies), Writer::array(w.array_node(docwriter::NODE, 0, deps))});
        }
        nodes.push_back(Writer::node(w.map_node(members)));
    }
    w.set_root({{narrow(k::kDefinitions), Writer::array(w.array_node(docwriter::NODE, 0, nodes))}});
    return w.file();
}

// The stand-in pack's definitions, in the order the unlocks page lists them, each earned on a road
// of the stand-in game: a level won (a level flag: any mode, or Hard, the flag of mode 1), the relic
// taken (the entry the player's code unlocks for an item of the unlocking kind), and the two rewards
// of reaching the final level. The second entry won on Hard depends on the first.
inline std::vector<Definition> standin_definitions() {
    namespace k = profilekeys;
    const Param first_level{narrow(k::kParamLevel), 0}, last_level{narrow(k::kParamLevel), 2},
        on_hard{narrow(k::kParamFlag), 2};
    return {
        {"first_steps", 1, {first_level}, {}, "First steps", "Win the first level, the hall"},
        {narrow(playerunlocks::kOnItem), 0, {}, {}, "The relic", "Take the relic that lies in the hall"},
        {"hunter", 1, {first_level, on_hard}, {}, "Hunter", "Win the hall on Hard"},
        {"finisher", 1, {last_level}, {}, "Finisher", "Win the game: find the way out under the hill"},
        {"veteran", 1, {last_level, on_hard}, {"hunter"}, "Veteran", "Win the game on Hard"},
        {narrow(k::kRewardFast), 0, {}, {}, "Swift", "Reach the last level within two hours of play"},
        {narrow(k::kRewardNoHelp), 0, {}, {}, "Unaided", "Reach the last level without help"},
    };
}

}  // namespace unlockdefs
