// A melee creature of the guarded class, built by its constructor, in a small world: a floor, a
// wall, the navigation graph the world builds from a written level (a 3 x 3 grid of waypoints
// and their links) and a target behind the wall. Stepping the creature's machine, the animation
// player and the bodies, the creature faces, chases round the wall on the graph (turning on the
// way) and strikes the target, and never more than two engagement slots are taken.
#include <algorithm>
#include <cmath>

#include "behaviour_scene.h"
#include "game/behaviour/behaviour_names.h"
#include "game/creatures/creature_layout.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/creatures/types_b_layout.h"
#include "game/gamedata/level_data_layout.h"
#include "game/world/physics/physics_records.h"
#include "tools/level_docs_writer.h"

extern uint32_t vt_GuardedCreature[];

using namespace btest;

namespace {

namespace ld = leveldocs;

// The level: waypoints wp_<row><column> four units apart on the floor (rows along -z), each
// linked to its right and lower neighbours, but for the middle column's first link, which a
// wall blocks.
std::vector<ld::Element> grid_level() {
    std::vector<ld::Element> out;
    auto name = [](int r, int c) { return "wp_" + std::to_string(r) + std::to_string(c); };
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            out.push_back(
                {name(r, c), "", {ld::placement(-4.0f + 4.0f * c, 0.5f, -4.0f * r), ld::waypoint("walk")}});
    int n = 0;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            if (c < 2)
                out.push_back({"link_" + std::to_string(n++), "", {ld::link(name(r, c), name(r, c + 1))}});
            if (r < 2 && !(r == 0 && c == 1))
                out.push_back({"link_" + std::to_string(n++), "", {ld::link(name(r, c), name(r + 1, c))}});
        }
    return out;
}

// Tuning words set for the test and given back after it.
struct Tuning {
    std::vector<std::pair<u32, u32>> saved;
    u32 base() { return lo32(f_0022f7b8(0, 0, 0, 0, sp())); }
    void set(u32 word, float v) { set_bits(word, fbits(v)); }
    void set_bits(u32 word, u32 v) {
        saved.push_back({word, ref<u32>(base() + 4 * word)});
        ref<u32>(base() + 4 * word) = v;
    }
    ~Tuning() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            ref<u32>(base() + 4 * it->first) = it->second;
    }
};

// The parsed level as the world's level definition.
struct LevelDefinition {
    alignas(8) LevelDataSet set{};
    animtest::Files files;
    u32 world;
    explicit LevelDefinition(u32 w) : world(w) {
        f_00103300(gaddr(&set), 0, 0, 0, sp());
        files.write("grid.doc", ld::data_document(grid_level()));
        const std::string name = files.path("grid.doc");
        const std::u16string wide(name.begin(), name.end());
        cu::LocalText path(wide.c_str(), sp());
        f_001076f4(gaddr(&set), gaddr(&path.s), 0, 0, sp());
        ref<GameWorld>(world).levelDefinition.ptr.obj = gaddr(&set);
    }
    ~LevelDefinition() {
        ref<GameWorld>(world).levelDefinition.ptr.obj = 0;
        f_0010755c(gaddr(&set), 0, 0, 0, sp());
    }
};

// A guarded creature built by its constructor in the scene's world (with its own machine and
// path follower), on the scene's owner body and animation player. Its table is the class's, but
// for the operations that read the entity's body, which are the scene's: the body is a plain
// library body, not one the class's set-up loads. Its rig has the class's five parts; the
// striking limbs (parts 1 and 3) have an upright capsule body each, which the test keeps a fixed
// distance ahead of the creature as a posed rig would.
struct GuardedOwner {
    static constexpr float kLimbAhead = 1.2f;
    Scene& s;
    u32 self = 0;
    std::vector<u32> table;
    RagdollRig rig{};
    std::vector<RagdollPart> parts = std::vector<RagdollPart>(5);
    RagdollBody limbs[2]{};
    SharedSlot own_body{}, own_model{};
    explicit GuardedOwner(Scene& scene) : s(scene) {
        self = gaddr(std::calloc(1, sizeof(GuardedCreature)));
        f_00166db8(self, s.world, 25, 0, sp());
        Entity& e = ref<Entity>(self);
        table.assign(ptr<u32>(e.vtable), ptr<u32>(e.vtable) + CreatureSlot::Count);
        for (u32 i = 0; i < table.size(); i++)
            if (!table[i]) table[i] = s.owner_table[i];
        for (u32 slot :
             {u32(EntitySlot::GetPosition), u32(EntitySlot::GetBody), u32(EntitySlot::SetLinearVelocity)})
            table[slot] = s.owner_table[slot];
        e.vtable = gaddr(table.data());
        own_body = e.body;
        own_model = e.model;
        e.body.ptr.obj = s.owner_body;
        e.model.ptr.obj = s.holder;
        std::memset(static_cast<void*>(parts.data()), 0, parts.size() * sizeof(RagdollPart));
        for (RagdollPart& p : parts) p.weight = 1.0f;
        for (u32 i = 0; i < 2; i++) {
            limbs[i].rigidBody = scenephys::capsule_body(0.1f, 1.8f, 0, 0, -20);
            limbs[i].length = 2.0f;
            parts[1 + 2 * i].bodies[0] = gaddr(&limbs[i]);
            parts[1 + 2 * i].bodyCount = 1;
        }
        rig.owner = self;
        rig.parts = gaddr(parts.data());
        rig.partCount = u32(parts.size());
        e.ragdoll = gaddr(&rig);
    }
    ~GuardedOwner() {
        Entity& e = ref<Entity>(self);
        e.ragdoll = 0;
        e.body = own_body;
        e.model = own_model;
        f_00166d7c(self, 0, 0, 0, sp());
        std::free(ptr<void>(self));
        for (RagdollBody& b : limbs) scenephys::free_body(b.rigidBody);
    }
    u32 machine() const { return ref<Creature>(self).behaviour; }
    const PathFollower& follower() const { return ref<PathFollower>(ref<Entity>(self).pathFollower); }
    // The stack from the bottom, by the states' names.
    std::vector<std::string> stack() const {
        std::vector<std::string> out;
        const StateMachine& m = ref<StateMachine>(machine());
        for (u32 n = m.next; n != machine() + offsetof(StateMachine, next); n = ref<StateNode>(n).next) {
            WString w{};
            beh::state_name(ref<StateNode>(n).state, w, sp());
            out.push_back(narrow(units(w)));
            cu::wstr_free(w, sp());
        }
        return out;
    }
    void pose_limbs() {
        GuestVector f{};
        f_0017e868(gaddr(&f), self, 0, 0, sp());
        const scenephys::V3 p = s.where(self);
        for (RagdollBody& b : limbs)
            scenephys::place(b.rigidBody, p.x + f.v[0] * kLimbAhead, p.y, p.z + f.v[2] * kLimbAhead);
    }
};

u32 held_slots(Scene& s) {
    const EngagementSlots& r = s.registry();
    return r.counts[0] + r.counts[1] + r.counts[2] + r.counts[3] + r.counts[4];
}

TEST(MeleeWorld, FacesTurnsChasesAndAttacksATargetBehindAWall) {
    Scene s;
    animdef::Clip strike = Fixture::clip("t25_attack_high", 0, 30);
    strike.events.push_back({"strike", 10});
    strike.events.push_back({"attack_end", 20});
    animdef::Clip low = strike;
    low.name = "t25_attack_low";
    s.animate({Fixture::clip("melee_idle", 0, 10), Fixture::clip("melee_face", 0, 10),
               Fixture::clip("t25_walk", 0, 30, true), Fixture::clip("t25_run", 0, 30, true),
               Fixture::clip("t25_turn_l", 0, 20), Fixture::clip("t25_turn_r", 0, 20), strike, low});
    GuardedOwner guarded(s);
    Tuning t;
    t.set(354, 3.5f);        // walk speed
    t.set(356, 5.0f);        // run speed
    t.set(358, 6.0f);        // turn rate
    t.set_bits(375, 20000);  // chase time limit (ms)
    t.set(377, 8.0f);        // run distance
    t.set(378, 1.5f);        // stop distance and reach
    t.set(379, 4.0f);        // attack range (squared)
    t.set(382, 10.0f);       // damage
    t.set(386, 0.5f);        // strike angle
    t.set_bits(397, 1000);   // cue timer range (ms)
    t.set_bits(398, 2000);
    // The floor, and a wall across the straight way to the target.
    s.wall(0, -0.5f, -4, 20, 0.5f, 20);
    s.wall(0, 1.5f, -2, 2.5f, 1.5f, 0.2f);
    s.place(guarded.self, 0, 0.6f, 0);
    s.place(s.target, 0, 0.6f, -8);
    LevelDefinition level(s.world);
    f_00222404(s.world, 0, 0, 0, sp());
    const NavGraph& g = ref<NavGraph>(s.graph());
    u32 nodes = 0, links = 0;
    for (u32 n = g.nodes.next; n != s.graph(); n = ref<ListEntry>(n).next) nodes++;
    for (u32 n = g.links.next; n != s.graph() + 12; n = ref<ListEntry>(n).next) links++;
    ASSERT_EQ(nodes, 9u);
    ASSERT_EQ(links, 11u);

    const u32 root = beh::alloc_state(sizeof(BehaviourState), sp());
    f_001435e0(root, guarded.machine(), 0, 0, sp());
    ops::machine_push(guarded.machine(), root, 0, 0, sp());

    // The top of the stack whenever it changes, with the state below it.
    std::vector<std::pair<std::string, std::string>> seen;
    auto look = [&] {
        const std::vector<std::string> st = guarded.stack();
        const std::pair<std::string, std::string> top{st.back(), st.size() > 1 ? st[st.size() - 2] : ""};
        if (seen.empty() || seen.back() != top) seen.push_back(top);
    };
    look();
    u32 most_slots = 0, slots_while_attacking = 0;
    bool followed_path = false;
    for (int frame = 0; frame < 1000 && s.hits.empty(); frame++) {
        guarded.pose_limbs();
        ops::machine_update(guarded.machine(), 16, 0, 0, sp());
        s.player.step(16);
        const scenephys::V3 v = s.velocity(guarded.self), p = s.where(guarded.self);
        s.place(guarded.self, p.x + v.x * 0.016f, p.y, p.z + v.z * 0.016f);
        look();
        most_slots = std::max(most_slots, held_slots(s));
        if (seen.back().first == "AttackState") slots_while_attacking = s.registry().counts[0];
        followed_path = followed_path || guarded.follower().pathValid;
    }
    const scenephys::V3 w = s.where(guarded.self);
    std::string trace = std::to_string(w.x) + "," + std::to_string(w.z) + " ";
    for (const auto& [top, below] : seen) trace += top + "/" + below + " ";
    SCOPED_TRACE(trace);

    // The root's first facing clip, the chase (which answers the base state's name) with the
    // turns it pushes on the way round the wall, and the attack when it arrives.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("FaceTargetClipState"), std::string("MeleeChoiceState")));
    EXPECT_EQ(seen[1], std::make_pair(std::string("BehaviourState"), std::string("MeleeChoiceState")));
    const auto turn =
        std::find(seen.begin(), seen.end(),
                  std::make_pair(std::string("TurnToPointState"), std::string("BehaviourState")));
    ASSERT_NE(turn, seen.end());
    const auto attack = std::find(
        turn, seen.end(), std::make_pair(std::string("AttackState"), std::string("MeleeChoiceState")));
    ASSERT_NE(attack, seen.end());
    EXPECT_EQ(*(attack - 1), std::make_pair(std::string("BehaviourState"), std::string("MeleeChoiceState")));
    // The chase went round the wall on the level's graph, and the strike landed on the target
    // with the tuned damage, from the creature.
    EXPECT_TRUE(followed_path);
    ASSERT_EQ(s.hits.size(), 1u);
    EXPECT_EQ(s.hits[0].first, guarded.self);
    EXPECT_FLOAT_EQ(s.hits[0].second, 10.0f);
    const scenephys::V3 end = s.where(guarded.self), goal = s.where(s.target);
    EXPECT_LT(std::hypot(end.x - goal.x, end.z - goal.z), 2.0f);
    EXPECT_EQ(slots_while_attacking, 1u);
    EXPECT_LE(most_slots, 2u);
}

}  // namespace
