// Writer of unlock definition documents for the stand-in asset pack and the tests: one node per
// definition (name, condition number, parameters, the names it depends on) in the document's
// definition array, under the keys the game reads them by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/gamedata/profile_keys.h"
#include "game/gamedata/unlock_kinds.h"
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

// The stand-in pack's definitions: an entry without a condition, a count, a level flag, a
// counter table with a dependency, the two rewards of the final level, and the entry that
// unlocks by name whatever it depends on.
inline std::vector<Definition> standin_definitions() {
    namespace k = profilekeys;
    return {
        {"first_steps", 0, {}, {}},
        {"hunter", 2, {{narrow(k::kParamCount), 10}}, {}},
        {"finisher", 1, {{narrow(k::kParamLevel), 0}}, {}},
        {"veteran", 9, {{narrow(k::kParamCount), 25}, {narrow(k::kParamIndex), 0}}, {"hunter"}},
        {narrow(k::kRewardFast), 0, {}, {}},
        {narrow(k::kRewardNoHelp), 0, {}, {}},
        {narrow(k::kUnlockBypassName), 0, {}, {"hunter", "finisher"}},
    };
}

}  // namespace unlockdefs
