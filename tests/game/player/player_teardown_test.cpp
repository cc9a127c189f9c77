// The player's destructor: the order in which its shared members are released (its model holder
// destroyed), the entries
// through its interfaces, and a player on which the model set-up never ran.
#include <string>
#include <vector>

#include "player_fixture.h"

using namespace pltest;

namespace {

// The names of the fakes whose deleting destructor ran, in order.
std::vector<std::string> deleted(const std::vector<ktest::FakeObject*>& fakes) {
    std::vector<std::string> out;
    for (const ktest::Call& c : ktest::calls())
        if (c.slot == 1)
            for (ktest::FakeObject* f : fakes)
                if (f->addr() == c.obj) out.push_back(f->name);
    return out;
}

TEST(PlayerTeardown, ReleasesSharedMembersInOrder) {
    enttest::TestWorld w;
    TestPlayer t(w);
    Player& p = t.p();
    ktest::FakeObject mover("mover"), bindingB("bindingB"), bindingA("bindingA"), mesh("effect mesh"),
        inventory("inventory"), h7("holder7"), h3("holder3"), h0("holder0"), grab("grabber"),
        anim("animation");
    t.hold(p.mover, mover);
    t.hold(p.moverBindingB, bindingB);
    t.hold(p.moverBindingA, bindingA);
    t.hold(p.effectMesh, mesh);
    t.hold(p.inventory, inventory);
    t.hold(p.holders[7], h7);
    t.hold(p.holders[3], h3);
    t.hold(p.holders[0], h0);
    t.hold(p.grabbingCreature, grab);
    t.hold(p.animationPlayer, anim);
    // The player's own model holder goes too: its node loses the holder's reference.
    const u32 node = p.holderObject.node;
    ASSERT_NE(node, 0u);
    scene::add_ref(node, sp());
    const s32 refs = ref<RefCountedWords>(node).count;
    ktest::clear_calls();
    f_0018aa34(t.addr(), 0, 0, 0, sp());
    t.destroyed();
    EXPECT_EQ(ref<RefCountedWords>(node).count, refs - 1);
    scene::release(node, sp());
    const std::vector<std::string> expected = {"mover",   "bindingB", "bindingA", "effect mesh", "inventory",
                                               "holder7", "holder3",  "holder0",  "grabber",     "animation"};
    EXPECT_EQ(deleted({&mover, &bindingB, &bindingA, &mesh, &inventory, &h7, &h3, &h0, &grab, &anim}),
              expected);
    // The interface base's table is back, and the entity destructor left the base tables.
    EXPECT_EQ(p.interfaceVtable, gaddr(vt_PlayerInterfaceBase));
    EXPECT_NE(p.entity.vtable, gaddr(vt_Player));
}

TEST(PlayerTeardown, EveryEntryDestroysTheWholePlayer) {
    enttest::TestWorld w;
    const struct {
        const char* what;
        fn_t entry;
        u32 offset;
    } rows[] = {
        {"body", f_0018aa34, 0},
        {"own interface", f_0018aa24, offsetof(Player, interfaceVtable)},
        {"motion-state interface", f_0018aa2c, offsetof(Entity, motionStateVtable)},
    };
    for (const auto& row : rows) {
        TestPlayer t(w);
        ktest::FakeObject inventory("inventory");
        t.hold(t.p().inventory, inventory);
        ktest::clear_calls();
        EXPECT_EQ(lo32(row.entry(t.addr() + row.offset, 0, 0, 0, sp())), t.addr()) << row.what;
        t.destroyed();
        EXPECT_EQ(ktest::calls_of(inventory.addr(), 1).size(), 1u) << row.what;
        EXPECT_EQ(t.p().interfaceVtable, gaddr(vt_PlayerInterfaceBase)) << row.what;
    }
}

TEST(PlayerTeardown, PlayerWithoutModelLeavesTheSceneAlone) {
    enttest::TestWorld w;
    ktest::FakeObject scene("scene");
    w.game().sceneWorld = scene.addr();
    {
        TestPlayer t(w);
        ASSERT_EQ(t.p().modelFlag, 0);
        ktest::clear_calls();
    }
    EXPECT_TRUE(ktest::calls_of(scene.addr()).empty());
    w.game().sceneWorld = 0;
}

}  // namespace
