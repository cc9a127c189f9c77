// The parts of a level placement's model that entities took into their own model nodes, and
// their return before the placement spawns again.
#include "game/entities/placed_parts.h"

#include <map>
#include <vector>

#include "game/entities/entity_layout.h"
#include "game/scene/scene_types.h"
#include "protos.h"

namespace placed_parts {

namespace {

struct Part {
    u32 world;   // of the entity that took the part
    u32 parent;  // counted: where the part hung
    u32 copy;    // counted: the part as it was when it was taken, in no scene
};
// By placement record.
std::map<u32, std::vector<Part>> g_parts;

bool below(u32 node, u32 root) {
    for (u32 n = node; n; n = ref<Node>(n).parent)
        if (n == root) return true;
    return false;
}

void drop(const Part& p, u32 sp) {
    scene::release(p.copy, sp);
    scene::release(p.parent, sp);
}

}  // namespace

void taken(u32 entity, u32 parent, u32 node, u32 sp) {
    const u32 placement = ref<Entity>(entity).placement.ptr.obj;
    const u32 model = placement ? ref<u32>(placement + PLACEMENT_MODEL) : 0;
    if (!model || !parent || !node || !below(parent, model)) return;
    // The copy comes without a reference: the record's is its only one.
    const u32 copy = lo32(f_00368efc(node, 0, 0, 0, sp));
    if (!copy) return;
    scene::add_ref(copy, sp);
    scene::add_ref(parent, sp);
    g_parts[placement].push_back({ref<Entity>(entity).world, parent, copy});
}

void renew(u32 placement, u32 sp) {
    const auto found = g_parts.find(placement);
    if (found == g_parts.end()) return;
    const std::vector<Part> parts = std::move(found->second);
    g_parts.erase(found);
    const u32 model = ref<u32>(placement + PLACEMENT_MODEL);
    for (const Part& p : parts) {
        if (model && below(p.parent, model)) f_0036280c(p.parent, p.copy, 0, 0, sp);
        drop(p, sp);
    }
}

void forget(u32 world, u32 sp) {
    for (auto at = g_parts.begin(); at != g_parts.end();) {
        std::vector<Part>& parts = at->second;
        for (size_t i = 0; i < parts.size();)
            if (parts[i].world == world) {
                drop(parts[i], sp);
                parts.erase(parts.begin() + long(i));
            } else {
                i++;
            }
        at = parts.empty() ? g_parts.erase(at) : std::next(at);
    }
}

}  // namespace placed_parts
