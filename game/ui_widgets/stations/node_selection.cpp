// Choosing upgrade nodes: a node switches on only with points left and a link to an owned or
// chosen node (or none, or being a root); it switches off only when each of its chosen links
// still reaches a root without it. Refusing to switch on blinks the node.
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "game/camera/utility_support.h"
#include "game/ui_widgets/stations/upgrade_tree_layout.h"
#include "protos.h"

namespace ut = upgrade_tree;

namespace un = upgrade_nodes;

namespace {

UpgradeNode& N(u32 n) { return ref<UpgradeNode>(n); }
u32 name_of(u32 node) { return node + offsetof(WidgetBase, name); }
u32 station_of(u32 node) { return N(node).tree ? ref<UpgradeTree>(N(node).tree).station : 0; }

void play(const char16_t* sound, u32 sp) {
    WString s{};
    cu::wstr_literal(s, sound, sp);
    f_001c9edc(gaddr(&s), 0, 0, 0, sp);
    f_00048dc4(gaddr(&s), 0, 0, 0, sp);
}

std::u16string_view view_of(const WString& s) {
    return std::u16string_view(ptr<char16_t>(s.begin), (s.end - s.begin) / 2);
}

// The names of a search's visited vector, mirrored in a hash set while the outermost search runs,
// so that asking whether a name was visited does not walk the vector. The set holds views of the
// nodes' own names, and copies of what the caller's vector held before the search.
struct VisitedNames {
    int depth = 0;
    u32 vector = 0;
    std::vector<std::u16string> before;
    std::unordered_set<std::u16string_view> names;
};
thread_local VisitedNames g_visited;

struct SearchLevel {
    explicit SearchLevel(u32 visited) {
        if (g_visited.depth++ == 0 || g_visited.vector != visited) {
            g_visited.vector = visited;
            g_visited.names.clear();
            g_visited.before.clear();
            const StringVector& v = ref<StringVector>(visited);
            for (u32 at = v.begin; at < v.end; at += sizeof(WString))
                g_visited.before.emplace_back(view_of(ref<WString>(at)));
            for (const std::u16string& n : g_visited.before) g_visited.names.insert(n);
        }
    }
    ~SearchLevel() { g_visited.depth--; }
};

// `name` is a node's own name, whose buffer stays where it is during the search.
void mark_visited(u32 visited, u32 name, u32 sp) {
    f_00084e40(visited, name, 0, 0, sp);
    g_visited.names.insert(view_of(ref<WString>(name)));
}

bool holds(const WString& name) { return g_visited.names.count(view_of(name)) != 0; }

// A root by name (the tree's root names), without looking the node up.
bool root_name(u32 node, u32 name, u32 sp) {
    const u32 tree = N(node).tree;
    return tree && (lo32(f_0009304c(tree, name, 0, 0, sp)) & 0xFF);
}

}  // namespace

// Append a link name (node, name).
GUEST_FN(f_00098460) { return f_00084e40(r0 + offsetof(UpgradeNode, dependencies), r1, 0, 0, sp); }

// Connection search (node, visited names) -> whether a root is reachable. The visited names are
// shared by the whole search, so every node is explored once.
GUEST_FN(f_00097858) {
    const u32 self = r0, visited = r1;
    const SearchLevel level(visited);
    if (un::is_root(self, sp)) return ret(1);
    const StringVector& d = N(self).dependencies;
    for (u32 at = d.begin; at < d.end; at += sizeof(WString))
        if (root_name(self, at, sp) && un::qualifies(un::linked(self, ref<WString>(at), sp), sp))
            return ret(1);
    mark_visited(visited, name_of(self), sp);
    for (u32 at = d.begin; at < d.end; at += sizeof(WString)) {
        if (holds(ref<WString>(at))) continue;
        const u32 other = un::linked(self, ref<WString>(at), sp);
        if (!un::qualifies(other, sp)) continue;
        if (lo32(f_00097858(other, visited, 0, 0, sp)) & 0xFF) return ret(1);
    }
    return ret(0);
}

// Toggle gate (node, turning off) -> whether the change may happen.
GUEST_FN(f_00097d48) {
    const u32 self = r0;
    UpgradeNode& n = N(self);
    if (n.bought || n.blinking) return ret(0);
    const u32 station = station_of(self);
    const StringVector& d = n.dependencies;
    if (r1 == 1) {
        n.visiting = 1;
        for (u32 at = d.begin; at < d.end; at += sizeof(WString)) {
            const u32 other = un::linked(self, ref<WString>(at), sp);
            if (!un::qualifies(other, sp)) continue;
            StringVector visited{};
            const bool reached = lo32(f_00097858(other, gaddr(&visited), 0, 0, sp)) & 0xFF;
            f_000927a4(gaddr(&visited), 0, 0, 0, sp);
            if (!reached) {
                n.visiting = 0;
                return ret(0);
            }
        }
        n.visiting = 0;
        if (n.selected) {
            play(ut::kDeselectSound, sp);
            if (station) f_0008edb8(station, name_of(self), 0, 0, sp);
            n.selected = 0;
        }
        for (u32 k : {NodeLook::Bought, NodeLook::Blink, NodeLook::On, NodeLook::Normal}) {
            const u32 slot = self + offsetof(UpgradeNode, looks) + k * sizeof(ElementRef);
            f_000949e0(0, slot, fbits(0.0f), 0, sp);
            if (const u32 e = ref<SharedPtr>(slot).obj) ref<u8>(e + 84) = 0;
        }
        return ret(1);
    }
    const s32 points = station ? s32(lo32(f_00083d6c(station, 0, 0, 0, sp))) : 0;
    bool connected = d.begin == d.end || un::is_root(self, sp);
    for (u32 at = d.begin; !connected && at < d.end; at += sizeof(WString))
        connected = un::qualifies(un::linked(self, ref<WString>(at), sp), sp);
    if (points > 0 && connected) {
        n.selected = 1;
        play(ut::kSelectSound, sp);
        if (station) f_0008eebc(station, name_of(self), 0, 0, sp);
        return ret(1);
    }
    const u32 blink = self + offsetof(UpgradeNode, blink);
    f_000578e8(blink, 0, 0, 0, sp);
    for (s32 i = 0; i < 7; i++) {
        const float v = i % 2 == 0 ? ut::kBlinkHigh : ut::kBlinkLow;
        f_00057d74(blink, u32(200 * i), gaddr(&v), 0, sp);
    }
    f_00057ff8(blink, 0, 0, 0, sp);
    n.blinking = 1;
    play(ut::kRefuseSound, sp);
    return ret(0);
}
