// Fuzz target of the upgrade tree's restore from the save: the input fills the upgrade record of a
// station kind in a fresh save slot (node names, other names of any code units, raw key words,
// any element count, any kind), then the tree of three nodes marks the upgrades the record
// holds. Every node must end deselected with its bought flag a bool, the tree must keep its
// three nodes, and when the record holds only names that were written, a node is bought exactly
// when its name is among them.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../game/ui_toolkit/ui_element_test_util.h"
#include "fuzz_target.h"
#include "game/docs/types.h"
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/ui_widgets/stations/upgrade_tree_layout.h"
#include "game/world/game_world_layout.h"

namespace {

using uitest::sp;

const char16_t* const kNodes[] = {u"p_health_1", u"p_energy_1", u"p_health_2"};
constexpr u32 NODES = 3;
constexpr size_t MAX_STEPS = 48;

// A guest string that lives as long as the process.
u32 text(const std::u16string& t) {
    WString* s = new WString{};
    f_00348210(gaddr(&s->alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(s), gaddr(t.data()), gaddr(t.data() + t.size()), 0, sp());
    return gaddr(s);
}

// The tree of three nodes (each a container of the five looks), on a station of the given world,
// built once: the restore starts by deselecting every node, so one tree serves every input.
struct Tree {
    GameWorld* world = static_cast<GameWorld*>(std::calloc(1, sizeof(GameWorld)));
    u32 station = gaddr(std::calloc(1, UPGRADE_STATION_SIZE));
    u32 tree = 0;
    u32 nodes[NODES] = {};
    Tree() {
        uitest::environment();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        f_00207ee8(0, 0, 0, 0, sp());  // the application
        f_00357a58(0, 0, 0, 0, sp());  // the process-wide name table, made at start-up
        ref<UpgradeStation>(station).base.base.world = gaddr(world);
        SharedPtr layout = uitest::new_layout(u"tree_children");
        for (const char16_t* n : kNodes) {
            SharedPtr looks = uitest::new_layout(u"looks");
            for (const char16_t* l : upgrade_tree::kLookNames) uitest::add(looks, uitest::Kind::Rect, l);
            SharedPtr e = uitest::container(looks, n);
            uitest::append(layout, e);
            uitest::release(e);
            uitest::release(looks);
        }
        SharedPtr box = uitest::container(layout, u"tree");
        ref<UiElement>(box.obj).visible = 1;
        tree = lo32(f_0027e7c4(UPGRADE_TREE_SIZE, 0, 0, 0, sp()));
        const u32 name = text(u"tree");
        const StackArgs stack(sp(), {station, 0});
        f_00095968(tree, name, 0, gaddr(&box), stack.sp);
        for (u32 i = 0; i < NODES; i++) {
            SharedPtr p{};
            f_00092f50(gaddr(&p), tree, text(kNodes[i]), 0, sp());
            nodes[i] = p.obj;
            f_000831f8(gaddr(&p), 0, 0, 0, sp());
            if (!nodes[i]) std::abort();
        }
    }
};

Tree& the_tree() {
    static Tree* t = new Tree;
    return *t;
}

struct Reader {
    const uint8_t* data;
    size_t size, at = 0;
    bool more(size_t n) const { return at + n <= size; }
    uint8_t u8v() { return data[at++]; }
    u16 u16v() {
        const u16 v = u16(data[at] | data[at + 1] << 8);
        at += 2;
        return v;
    }
};

// Appends one name element to the record (the element type the record keeps).
void append_name(DocValueRef& group, u32 name) {
    const u32 count = lo32(f_00335950(gaddr(&group), 0, 0, 0, sp()));
    f_003358f0(gaddr(&group), count + 1, 0, 0, sp());
    struct {
        u32 type, extra;
    } t{};
    f_00335784(gaddr(&t), gaddr(&group), 0, 0, sp());
    if (const u32 at = lo32(f_00335f9c(gaddr(&group), count, 0, 0, sp())))
        f_00344c18(group.document, at, gaddr(&t), name, sp());
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    // Kind byte, then steps of an operation byte and a 16-bit value: 0 a node name (value % 4,
    // 3 being a name of no node), 1 a name of (value % 8) code units read from the input, 2 a raw
    // key word (the next 16 bits) into element value, 3 the element count := value % 32.
    auto seed = [](u8 kind, std::vector<std::array<u8, 3>> steps, std::vector<u8> tail = {}) {
        std::vector<uint8_t> s{kind};
        for (const auto& st : steps) s.insert(s.end(), st.begin(), st.end());
        s.insert(s.end(), tail.begin(), tail.end());
        return s;
    };
    return {
        seed(5, {{0, 0, 0}, {0, 2, 0}, {0, 3, 0}}),
        seed(2, {{0, 1, 0}, {1, 2, 0}}, {'p', 0, '_', 0}),
        seed(5, {{0, 0, 0}, {0, 1, 0}, {2, 1, 0}, {3, 0}}),
        seed(0, {{3, 5, 0}, {0, 2, 0}}),
        seed(9, {{0, 0, 0}}),
        seed(0xFF, {{0, 1, 0}, {3, 0, 0}}),
    };
}

void fuzz_one(const uint8_t* data, size_t size) {
    Tree& t = the_tree();
    if (size < 1) return;
    Reader in{data, size};
    const u32 slot = ps::global_new(sizeof(SaveSlot), sp());
    f_001b52e0(slot, text(u"stations"), 0, 0, sp());
    t.world->saveSlot.ptr.obj = slot;
    ref<UpgradeStation>(t.station).kind = s32(s8(in.u8v()));

    DocValueRef group{};
    f_00083104(gaddr(&group), t.station, 0, 0, sp());
    // What the record holds, as far as the steps know it: a name per element, or unknown.
    std::vector<std::u16string> names;
    bool known = true;
    for (size_t step = 0; step < MAX_STEPS && in.more(3); step++) {
        const uint8_t op = in.u8v() & 3;
        const u16 v = in.u16v();
        if (group.document == 0 || group.node == -1) continue;
        switch (op) {
            case 0: {
                const std::u16string n = v % 4 == 3 ? u"ghost" : kNodes[v % 4];
                WString w = uitest::text(n);
                append_name(group, gaddr(&w));
                uitest::free_text(w);
                names.push_back(n);
                break;
            }
            case 1: {
                std::u16string n;
                for (u32 i = 0; i < v % 8u && in.more(2); i++) n.push_back(char16_t(in.u16v()));
                WString w = uitest::text(n);
                append_name(group, gaddr(&w));
                uitest::free_text(w);
                names.push_back(n);
                break;
            }
            case 2: {
                if (!in.more(2)) break;
                const u16 word = in.u16v();
                const u32 count = lo32(f_00335950(gaddr(&group), 0, 0, 0, sp()));
                if (count == 0) break;
                if (const u32 at = lo32(f_00335f9c(gaddr(&group), v % count, 0, 0, sp()))) store16(at, word);
                known = false;
                break;
            }
            default: {
                const u32 count = v % 32u;
                f_003358f0(gaddr(&group), count, 0, 0, sp());
                if (count > names.size()) known = false;
                names.resize(std::min<size_t>(names.size(), count));
                break;
            }
        }
    }

    f_00094e6c(t.tree, 0, 0, 0, sp());
    if (ref<UpgradeTree>(t.tree).nodes.size != NODES) std::abort();
    for (u32 i = 0; i < NODES; i++) {
        const UpgradeNode& n = ref<UpgradeNode>(t.nodes[i]);
        if (n.selected != 0 || n.bought > 1) std::abort();
        if (known) {
            bool listed = false;
            for (const auto& name : names) listed |= name == kNodes[i];
            if (n.bought != (listed ? 1 : 0)) std::abort();
        }
    }

    t.world->saveSlot.ptr.obj = 0;
    vcall(slot, 1, 0, 0, 0, sp());
}
