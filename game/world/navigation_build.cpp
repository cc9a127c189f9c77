// The navigation graph of a level: each waypoint of the level definition is settled onto the
// nearest level surface (short probes along y, z and x), classed as floor or wall by the surface
// direction and lifted off it; the candidate links then run the graph's promotion passes until
// nothing changes, and one linking pass.
#include <cstring>

#include "game/entities/mechanisms/mechanism_layout.h"
#include "game/world/world_support.h"
#include "guest_data.h"
#include "protos.h"

using namespace world;

namespace {

constexpr u32 DEF_WAYPOINTS = 20, DEF_LINKS = 36;  // vectors of 12-byte entries in the definition
constexpr u32 WAYPOINT_NAME = 0, WAYPOINT_POSITION = 20, WAYPOINT_NORMAL = 36, WAYPOINT_ID = 52;
constexpr u32 LINK_FROM = 0, LINK_TO = 20;
constexpr u32 T_LIFT = 2520;
constexpr float PROBE_HALF = 1.0f;
constexpr float FLOOR_Y = 0.7f;        // F1: a direction steeper than this is floor
constexpr float FLOOR_Y_LOOSE = 0.5f;  // F2: the same on the two levels with gentler floors
constexpr s32 KIND_FLOOR = 0, KIND_WALL = 2;

constexpr char16_t kExcludedPrefix[] = u"nonav_";
constexpr char16_t kLevelA[] = u"level_caves";
constexpr char16_t kLevelB[] = u"level_cliffs";

// Every door already in the world looks up the node it covers in the new graph (the links of the
// earlier graph are gone with it) and marks it by its variant, as the door's load does; the door's
// open or shut state reaches the new node only when the door next opens or closes.
void doors_find_their_links(GameWorld& g, u32 sp) {
    const ObjectVector& all = g.allEntities;
    for (u32 at = all.begin; at < all.end; at += sizeof(SharedSlot)) {
        const u32 e = ref<SharedSlot>(at).ptr.obj;
        if (!e || (ref<Entity>(e).flags & EF_REMOVED)) continue;
        if (lo32(vcall(e, EntitySlot::IsA, LOCKABLE_DOOR_CLASS_ID, 0, 0, sp)) & 0xFF)
            vcall(e, DoorSlot::FindNavigationNode, 0, 0, 0, sp);
    }
}

u32 entries(u32 vector_addr) { return (ref<u32>(vector_addr + 4) - ref<u32>(vector_addr)) / 12; }

bool begins_with(const WString& s, const char16_t* prefix) {
    const u32 n = u32(std::char_traits<char16_t>::length(prefix));
    return (s.end - s.begin) / 2 >= n && std::memcmp(ptr<void>(s.begin), prefix, 2 * n) == 0;
}
bool equals(const WString& s, const char16_t* text) {
    const u32 n = u32(std::char_traits<char16_t>::length(text));
    return (s.end - s.begin) / 2 == n && std::memcmp(ptr<void>(s.begin), text, 2 * n) == 0;
}

}  // namespace

// Rebuilds the world's navigation graph (world).
GUEST_FN(f_00222404) {
    const u32 w = r0;
    GameWorld& g = at(w);
    const u32 graph = gaddr(g.navGraph);
    f_001a1280(graph, 0, 0, 0, sp);
    const u32 def = g.levelDefinition.ptr.obj;
    if (!def) {
        doors_find_their_links(g, sp);
        return ret(0);
    }
    const float lift = tuning_float(T_LIFT, sp);
    const bool gentle = equals(g.levelName, kLevelA) || equals(g.levelName, kLevelB);
    for (u32 i = 0, n = entries(def + DEF_WAYPOINTS); i < n; i++) {
        const u32 rec = lo32(f_00103358(def, i, 0, 0, sp));
        if (!rec || begins_with(ref<WString>(rec + WAYPOINT_NAME), kExcludedPrefix)) continue;
        float p[4], dir[4];
        std::memcpy(p, ptr<void>(rec + WAYPOINT_POSITION), 16);
        const bool hit = lo32(f_0021d090(w, rec + WAYPOINT_POSITION, gaddr(p), gaddr(dir),
                                         StackArgs(sp, {fbits(PROBE_HALF)}).sp)) != 0;
        if (!hit) std::memcpy(dir, ptr<void>(rec + WAYPOINT_NORMAL), 16);
        const s32 kind =
            dir[1] > FLOOR_Y ? KIND_FLOOR : (gentle && dir[1] > FLOOR_Y_LOOSE ? KIND_FLOOR : KIND_WALL);
        const float lifted[4] = {p[0] + dir[0] * lift, p[1] + dir[1] * lift, p[2] + dir[2] * lift, p[3]};
        f_001a19a0(graph, u32(kind), gaddr(lifted), gaddr(dir), StackArgs(sp, {rec + WAYPOINT_ID}).sp);
    }
    // The pairs whose two ends exist.
    auto for_each_pair = [&](auto visit) {
        bool any = false;
        for (u32 i = 0, n = entries(def + DEF_LINKS); i < n; i++) {
            const u32 rec = lo32(f_0010336c(def, i, 0, 0, sp));
            if (!rec) continue;
            const u32 a = lo32(f_001a1724(graph, rec + LINK_FROM, 0, 0, sp));
            const u32 b = lo32(f_001a1724(graph, rec + LINK_TO, 0, 0, sp));
            if (a && b) any = visit(a, b) || any;
        }
        return any;
    };
    while (for_each_pair([&](u32 a, u32 b) { return (lo32(f_001a1550(graph, a, b, 0, sp)) & 0xFF) != 0; })) {
    }
    for_each_pair([&](u32 a, u32 b) {
        f_001a2730(graph, a, b, 0, sp);
        return false;
    });
    doors_find_their_links(g, sp);
    return ret(0);
}
