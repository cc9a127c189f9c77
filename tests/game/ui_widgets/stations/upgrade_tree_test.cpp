// The upgrade tree and its nodes: building the nodes from the layout, the looks of select and
// deselect, the toggle gate over chains and cycles with points and roots, the blink of a refused
// switch-on, the per-tick looks and link colours, and marking the upgrades the save records.
#include "../widget_test_util.h"
#include "game/docs/types.h"
#include "game/ui_widgets/stations/upgrade_tree_layout.h"
#include "station_fixture.h"

using namespace stationtest;

namespace {

// A tree layout: one container per node holding the five looks, and the links container.
struct TreeRig {
    // Members are destroyed after the destructor body has run, so the station outlives the tree
    // that is built on it.
    Rig rig;
    SharedPtr layout = uitest::new_layout(u"tree_children");
    SharedPtr links_layout = uitest::new_layout(u"link_children");
    SharedPtr box{};
    u32 tree = 0;

    // Each name in nodes becomes a container holding all five looks, and each name in links
    // becomes a rectangle in the one links container. The tree is then constructed over the
    // finished box, so everything it should find has to be in the layout before that call.
    explicit TreeRig(const std::vector<std::u16string>& nodes, const std::vector<std::u16string>& links) {
        wtest::environment();
        for (const auto& n : nodes) {
            SharedPtr looks = uitest::new_layout(u"looks");
            for (const char16_t* l : upgrade_tree::kLookNames) uitest::add(looks, uitest::Kind::Rect, l);
            SharedPtr e = uitest::container(looks, n);
            uitest::append(layout, e);
            // The local references are dropped as soon as the element is in the layout; from here
            // on the layout keeps it.
            uitest::release(e);
            uitest::release(looks);
        }
        for (const auto& l : links) uitest::add(links_layout, uitest::Kind::Rect, l);
        // The links container sits beside the node containers in the same layout, and its name
        // alone sets it apart from a node.
        SharedPtr lbox = uitest::container(links_layout, upgrade_tree::kLinksName);
        uitest::append(layout, lbox);
        uitest::release(lbox);
        box = uitest::container(layout, u"tree");
        ref<UiElement>(box.obj).visible = 1;
        // This only reserves raw storage; the constructor call below turns it into a tree.
        tree = lo32(f_0027e7c4(UPGRADE_TREE_SIZE, 0, 0, 0, sp()));
        const u32 name = rig.text(u"tree");
        // The first four arguments are passed directly and the rest go on the stack, so the
        // station and the trailing 0 are placed there. The object has to live until the call has
        // returned.
        const StackArgs stack(sp(), {rig.station, 0});
        f_00095968(tree, name, 0, gaddr(&box), stack.sp);
    }
    // The tree goes first, while the elements it refers to still exist. The deleting destructor
    // also gives back the storage reserved in the constructor, so there is no separate free.
    ~TreeRig() {
        vcall(tree, WidgetSlot::DeletingDestructor, 0, 0, 0, sp());
        uitest::release(box);
        uitest::release(links_layout);
        uitest::release(layout);
    }
    UpgradeTree& t() { return ref<UpgradeTree>(tree); }
    // The shared reference taken by the lookup is given up before returning, so the address is
    // good only while the tree itself keeps the node. An unknown name gives 0.
    u32 node(const std::u16string& name) {
        SharedPtr p{};
        f_00092f50(gaddr(&p), tree, rig.text(name), 0, sp());
        const u32 n = p.obj;
        f_000831f8(gaddr(&p), 0, 0, 0, sp());
        return n;
    }
    // The name must belong to a node. For an unknown one the lookup gives 0 and this reference
    // would be formed on address 0.
    UpgradeNode& N(const std::u16string& name) { return ref<UpgradeNode>(node(name)); }
    // A link is stored as the neighbour's name in each node's own dependency list, so it takes two
    // calls to make it hold both ways. A name is accepted even if no node carries it.
    void link(const std::u16string& a, const std::u16string& b) {
        f_00098460(node(a), rig.text(b), 0, 0, sp());
        f_00098460(node(b), rig.text(a), 0, 0, sp());
    }
    void root(const std::u16string& n) {
        f_00084e40(tree + offsetof(UpgradeTree, roots), rig.text(n), 0, 0, sp());
    }
    // Asks the gate: switch off (1) or on (0).
    bool gate(const std::u16string& n, u32 off) { return lo32(f_00097d48(node(n), off, 0, 0, sp())) & 0xFF; }
    // The tick goes straight to one node instead of through the tree, so a test decides which node
    // updates and when.
    void tick(const std::u16string& n, s32 dt = 16) {
        UiInputEvent e{0, UiEventKind::Tick, dt, 0, 0, 0};
        f_00099b58(node(n), gaddr(&e), 0, 0, sp());
    }
    // Which looks are visible (bought, blink, on, normal).
    std::string looks(const std::u16string& n) {
        std::string s;
        // Starts at 1, so look 0 is left out. The digits stand for looks 1 to 4 in order: "1000"
        // is bought alone and "0001" is normal alone. An absent element reads as 0.
        for (u32 k = 1; k < 5; k++) {
            const u32 e = N(n).looks[k].ptr.obj;
            s += e && ref<UiElement>(e).visible ? "1" : "0";
        }
        return s;
    }
    // Unlike looks(), this does not check for an absent element, so the node must have the look
    // asked for.
    float fade(const std::u16string& n, u32 k) { return ref<UiVisualElement>(N(n).looks[k].ptr.obj).opacity; }
    // Searches the links container as node A holds it, so the layout needs a node named A. A link
    // that is not found answers 0.
    u32 link_colour(const std::u16string& name) {
        SharedPtr found{};
        WString w = uitest::text(name);
        f_0031b704(gaddr(&found), ref<UpgradeNode>(node(u"A")).links.ptr.obj, gaddr(&w), 0, sp());
        uitest::free_text(w);
        const u32 c = found.obj ? ref<UiVisualElement>(found.obj).colour : 0;
        uitest::release(found);
        return c;
    }
};

}  // namespace

TEST(UpgradeTree, BuildsOneNodePerElementWithTheNormalLook) {
    TreeRig r({u"A", u"B", u"C"}, {});
    EXPECT_EQ(r.t().nodes.size, 3u) << "the links container is not a node";
    for (const char16_t* n : {u"A", u"B", u"C"}) {
        ASSERT_NE(r.node(n), 0u) << "node " << char(n[0]);
        UpgradeNode& node = r.N(n);
        EXPECT_EQ(r.looks(n), "0001");
        EXPECT_EQ(r.fade(n, NodeLook::Normal), 1.0f);
        // The bought look starts fully transparent as well as hidden.
        EXPECT_EQ(r.fade(n, NodeLook::Bought), 0.0f);
        EXPECT_EQ(node.button.toggle, 1);
        EXPECT_EQ(node.button.state, ButtonState::Idle);
        EXPECT_EQ(node.tree, r.tree);
        EXPECT_EQ(node.bought + node.selected + node.blinking + node.visiting, 0);
        EXPECT_EQ(node.dependencies.begin, 0u);
        EXPECT_EQ(lo32(vcall(r.node(n), WidgetSlot::IsA, 444100, 0, 0, sp())), 1u);
    }
    EXPECT_EQ(r.node(u"links"), 0u);
    EXPECT_EQ(r.node(u"nobody"), 0u);
    EXPECT_EQ(r.t().nodes.size, 3u) << "asking for an unknown name inserts nothing";

    // Select, then deselect.
    f_00094b68(r.node(u"A"), 0, 0, 0, sp());
    // No tick is sent between the calls and the checks: selecting and deselecting change the
    // looks, the bought flag and the button state by themselves.
    EXPECT_EQ(r.looks(u"A"), "1000");
    EXPECT_EQ(r.N(u"A").bought, 1);
    EXPECT_EQ(r.N(u"A").button.state, ButtonState::On);
    f_00094cd8(r.node(u"A"), 0, 0, 0, sp());
    EXPECT_EQ(r.looks(u"A"), "0001");
    EXPECT_EQ(r.N(u"A").bought, 0);
    EXPECT_EQ(r.N(u"A").button.state, ButtonState::Idle);

    // A hidden tree takes no input.
    ref<UiElement>(ref<WidgetBase>(r.tree).container.ptr.obj).visible = 0;
    UiInputEvent down{0, UiEventKind::Down, 1, 1, 0, 0};
    EXPECT_EQ(lo32(f_00092dd0(r.tree, gaddr(&down), 0, 0, sp())), 0u);
}

TEST(UpgradeTree, LinkTestsAskForAQualifyingNeighbour) {
    TreeRig r({u"A", u"B"}, {});
    EXPECT_EQ(lo32(f_00093edc(r.node(u"A"), 0, 0, 0, sp())), 0u) << "no links";
    r.link(u"A", u"B");
    // Being linked is not enough. B is neither selected nor bought yet, so it does not qualify.
    EXPECT_EQ(lo32(f_00093edc(r.node(u"A"), 0, 0, 0, sp())), 0u);
    r.N(u"B").selected = 1;
    EXPECT_EQ(lo32(f_00093edc(r.node(u"A"), 0, 0, 0, sp())), 1u);
    // With selected cleared, only the bought flag could make B qualify, which shows that the
    // visiting mark overrules it.
    r.N(u"B").selected = 0;
    r.N(u"B").bought = 1;
    r.N(u"B").visiting = 1;
    EXPECT_EQ(lo32(f_00093edc(r.node(u"A"), 0, 0, 0, sp())), 0u)
        << "a node being switched off does not count";
    // A link name without a node never qualifies.
    f_00098460(r.node(u"A"), r.rig.text(u"ghost"), 0, 0, sp());
    // B is made to fail on its own account, so a 1 could now come only from the name without a
    // node.
    r.N(u"B").visiting = 0;
    r.N(u"B").bought = 0;
    EXPECT_EQ(lo32(f_00093edc(r.node(u"A"), 0, 0, 0, sp())), 0u);
}

TEST(UpgradeTree, SwitchingOffKeepsEveryChosenNodeConnectedToARoot) {
    {
        // R - A - B: R a bought root, A and B chosen.
        TreeRig r({u"R", u"A", u"B"}, {});
        // More points than the test spends, so no refusal below can be caused by running out.
        r.rig.points() = 5;
        r.root(u"R");
        r.link(u"R", u"A");
        r.link(u"A", u"B");
        // The flag is set directly rather than through the gate, which is why R does not appear in
        // the pending list.
        r.N(u"R").bought = 1;
        // The order matters: B touches only A, so it can be switched on only once A is chosen.
        EXPECT_TRUE(r.gate(u"A", 0));
        EXPECT_TRUE(r.gate(u"B", 0));
        EXPECT_EQ(r.rig.pending(), (std::vector<std::u16string>{u"A", u"B"}));
        // B's one other neighbour is A, so without A no path leads from B to R.
        EXPECT_FALSE(r.gate(u"A", 1)) << "B would lose its root";
        EXPECT_EQ(r.N(u"A").selected, 1);
        // The mark that takes A out of the search must be cleared after a refusal too. Left set,
        // it would stop A from counting as a neighbour in later link tests.
        EXPECT_EQ(r.N(u"A").visiting, 0);
        // B is the end of the chain. A still touches R, so nothing is cut off.
        EXPECT_TRUE(r.gate(u"B", 1));
        EXPECT_EQ(r.N(u"B").selected, 0);
        EXPECT_EQ(r.rig.pending(), std::vector<std::u16string>{u"A"});
        // Read without a tick in between: switching off hides the looks at once, and it takes a
        // later tick to show one again.
        EXPECT_EQ(r.looks(u"B"), "0000");
        // The same request was refused above; it passes now because B no longer depends on A.
        EXPECT_TRUE(r.gate(u"A", 1));
        EXPECT_TRUE(r.rig.pending().empty());
        EXPECT_FALSE(r.gate(u"R", 1)) << "bought nodes stay";
        EXPECT_FALSE(r.gate(u"R", 0));
    }
    {
        // R - A - B - C - A: C still reaches R through A when B goes.
        TreeRig r({u"R", u"A", u"B", u"C"}, {});
        r.rig.points() = 5;
        r.root(u"R");
        r.link(u"R", u"A");
        r.link(u"A", u"B");
        r.link(u"B", u"C");
        r.link(u"C", u"A");
        r.N(u"R").bought = 1;
        // In this order each node has an owned or chosen neighbour when its turn comes: R for A, A
        // for B, then B and A for C.
        for (const char16_t* n : {u"A", u"B", u"C"}) EXPECT_TRUE(r.gate(n, 0)) << char(n[0]);
        // The links form a ring, so the search from C may not run round it endlessly. It has to
        // leave B out and find C - A - R.
        EXPECT_TRUE(r.gate(u"B", 1));
        // B is already off, so A is the only way left from C to R.
        EXPECT_FALSE(r.gate(u"A", 1)) << "C hangs on A";
    }
}

TEST(UpgradeTree, SwitchingOnNeedsPointsAndAConnectionAndBlinksWhenRefused) {
    // L has no links and is no root, so the points and the blink alone decide about it. A and R
    // are there for the connection rule.
    TreeRig r({u"R", u"A", u"L"}, {});
    r.root(u"R");
    r.link(u"R", u"A");
    // With no points left the press on L is refused although nothing else stands in its way.
    r.rig.points() = 0;
    EXPECT_FALSE(r.gate(u"L", 0)) << "no points left";
    EXPECT_EQ(r.N(u"L").blinking, 1);
    EXPECT_EQ(r.N(u"L").selected, 0);
    // During the blink only the blink look shows; a second press is refused without a new blink.
    r.tick(u"L", 100);
    EXPECT_EQ(r.looks(u"L"), "0100");
    // The points come back while the blink is still running, so the next refusal can only be due
    // to the blink.
    r.rig.points() = 3;
    EXPECT_FALSE(r.gate(u"L", 0));
    // These ticks add up to 30 * 100 = 3000, which is longer than the blink lasts.
    for (int i = 0; i < 30; i++) r.tick(u"L", 100);
    EXPECT_EQ(r.N(u"L").blinking, 0) << "the blink ends by itself";
    EXPECT_TRUE(r.gate(u"L", 0)) << "no links: switchable with points left";
    // A is linked only to R, which is a root but not owned: refused.
    EXPECT_FALSE(r.gate(u"A", 0));
    // R's only neighbour A is off, so R passes because it is a root and not through a link.
    EXPECT_TRUE(r.gate(u"R", 0)) << "a root switches on";
    // The refusal above set A blinking, and a blinking node refuses every press, so the blink has
    // to run out before A is tried again.
    for (int i = 0; i < 30; i++) r.tick(u"A", 100);
    EXPECT_TRUE(r.gate(u"A", 0));
    // The entries stand in the order of the successful presses; the refused ones left nothing
    // behind.
    EXPECT_EQ(r.rig.pending(), (std::vector<std::u16string>{u"L", u"R", u"A"}));
    EXPECT_EQ(r.rig.s().pendingCount[0], 3);
}

TEST(UpgradeTree, TicksShowTheLooksOfTheFlagsAndColourTheLinks) {
    // One link name starts with A and the other ends with it, so colouring the links of A has to
    // try both orders of the two names.
    TreeRig r({u"A", u"B", u"C"}, {u"A-B", u"C-A"});
    r.root(u"A");
    r.link(u"A", u"B");
    r.link(u"A", u"C");
    f_00094b68(r.node(u"A"), 0, 0, 0, sp());  // bought
    r.tick(u"A");
    EXPECT_EQ(r.looks(u"A"), "1000");
    // A is on but B is not, and a link lights up only when both of its ends are on.
    EXPECT_EQ(r.link_colour(u"A-B"), upgrade_tree::kLinkOff);
    r.tick(u"B");
    EXPECT_EQ(r.looks(u"B"), "0001") << "reachable: the normal look";
    // Setting the flag directly goes round the gate, so neither points nor a connection are asked
    // for.
    r.N(u"B").selected = 1;
    r.tick(u"B");
    EXPECT_EQ(r.looks(u"B"), "0010") << "selected: the spinning look";
    r.tick(u"A");
    EXPECT_EQ(r.link_colour(u"A-B"), upgrade_tree::kLinkOn);
    // Each link is judged by its own far end: B being selected does not light the link to C.
    EXPECT_EQ(r.link_colour(u"C-A"), upgrade_tree::kLinkOff);
    r.N(u"C").selected = 1;
    r.tick(u"A");
    EXPECT_EQ(r.link_colour(u"C-A"), upgrade_tree::kLinkOn) << "found under the reverse name";
    // A node neither on nor reachable shows nothing.
    f_00094cd8(r.node(u"A"), 0, 0, 0, sp());
    // With A deselected and C off, B has no neighbour that is on, and it is not a root itself.
    r.N(u"B").selected = 0;
    r.N(u"C").selected = 0;
    r.tick(u"B");
    EXPECT_EQ(r.looks(u"B"), "0000");
}

TEST(UpgradeTree, TheSavedUpgradesOfTheKindAreMarkedAndUnknownNamesSkipped) {
    TreeRig r({u"damage_1", u"rate_1", u"clip_1"}, {});
    r.rig.with_save();
    // The kind picks which list of the save the names are written to and read from; saved(5) below
    // reads the same one.
    r.rig.s().kind = 5;
    r.rig.points() = 5;
    for (const char16_t* n : {u"rate_1", u"ghost_upgrade"})
        f_0008eebc(r.rig.station, r.rig.text(n), 0, 0, sp());
    // Moves the two pending names into the save record. The name without a node is stored as well,
    // hence the size of 2.
    f_0008e648(r.rig.station, 0, 0, 0, sp());
    ASSERT_EQ(r.rig.saved(5).size(), 2u);
    // A choice that is not in the record, set by hand to show that marking also clears what the
    // record does not back.
    r.N(u"clip_1").selected = 1;
    f_00094e6c(r.tree, 0, 0, 0, sp());
    EXPECT_EQ(r.t().nodes.size, 3u) << "no node made for the unknown name";
    EXPECT_EQ(r.N(u"rate_1").bought, 1);
    EXPECT_EQ(r.looks(u"rate_1"), "1000");
    for (const char16_t* n : {u"damage_1", u"clip_1"}) {
        EXPECT_EQ(r.N(n).bought, 0);
        EXPECT_EQ(r.N(n).selected, 0);
        EXPECT_EQ(r.looks(n), "0001");
    }
}

// Saved upgrade names come from the save: seeded corruptions of the stored keys (any 16-bit
// value in any element) leave every node either bought or deselected, and only nodes whose names
// the damaged record still holds are bought.
TEST(UpgradeTree, CorruptedSavedNamesAreSkipped) {
    TreeRig r({u"p_health_1", u"p_energy_1", u"p_health_2"}, {});
    r.rig.with_save();
    r.rig.s().kind = 5;
    // The names go straight into the record (a commit would ask the player's health gauge).
    DocValueRef group{};
    f_00083104(gaddr(&group), r.rig.station, 0, 0, sp());
    // A negative node means that the group was not found, and nothing below would have an array to
    // work on.
    ASSERT_GE(group.node, 0);
    for (const char16_t* n : {u"p_health_2", u"ghost", u"p_energy_1", u"p_health_1"}) {
        // The count before the growth is also the index of the element that the growth adds.
        const u32 count = lo32(f_00335950(gaddr(&group), 0, 0, 0, sp()));
        f_003358f0(gaddr(&group), count + 1, 0, 0, sp());
        struct {
            u32 type, extra;
        } t{};
        f_00335784(gaddr(&t), gaddr(&group), 0, 0, sp());
        // Asked for after the growth, because the element at this index does not exist before it.
        const u32 at = lo32(f_00335f9c(gaddr(&group), count, 0, 0, sp()));
        ASSERT_NE(at, 0u);
        f_00344c18(group.document, at, gaddr(&t), r.rig.text(n), sp());
    }
    const u32 n = lo32(f_00335950(gaddr(&group), 0, 0, 0, sp()));
    ASSERT_EQ(n, 4u);
    std::vector<u16> original;
    // Each stored element is a 16-bit key rather than the text itself, so overwriting these two
    // bytes can turn it into another name or into no name.
    for (u32 i = 0; i < n; i++) original.push_back(ref<u16>(lo32(f_00335f9c(gaddr(&group), i, 0, 0, sp()))));
    u32 seed = 12345;
    for (int round = 0; round < 200; round++) {
        // Puts all keys back first, so each round has at most one damaged element and damage does
        // not pile up.
        for (u32 i = 0; i < n; i++) ref<u16>(lo32(f_00335f9c(gaddr(&group), i, 0, 0, sp()))) = original[i];
        seed = seed * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after a few steps; with n = 4, seed % n
        // would run through a cycle of four. Shifting by 8 takes higher bits.
        const u32 which = (seed >> 8) % n;
        seed = seed * 1103515245u + 12345u;
        ref<u16>(lo32(f_00335f9c(gaddr(&group), which, 0, 0, sp()))) = u16(seed >> 16);
        // The flags of the previous round are still set here, so the marking has to clear nodes as
        // well as mark them.
        f_00094e6c(r.tree, 0, 0, 0, sp());
        EXPECT_EQ(r.t().nodes.size, 3u);
        for (const char16_t* name : {u"p_health_1", u"p_energy_1", u"p_health_2"}) {
            const UpgradeNode& node = r.N(name);
            EXPECT_EQ(node.selected, 0);
            EXPECT_TRUE(node.bought == 0 || node.bought == 1);
        }
    }
    // Unharmed, the record buys exactly its three node names.
    for (u32 i = 0; i < n; i++) ref<u16>(lo32(f_00335f9c(gaddr(&group), i, 0, 0, sp()))) = original[i];
    // Four keys are stored but only three have a node; the fourth, "ghost", is passed over.
    f_00094e6c(r.tree, 0, 0, 0, sp());
    for (const char16_t* name : {u"p_health_1", u"p_energy_1", u"p_health_2"}) EXPECT_EQ(r.N(name).bought, 1);
}
