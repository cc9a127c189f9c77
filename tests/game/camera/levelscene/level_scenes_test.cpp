// The level scene objects: the template name of a placed node's path, the small answers of the
// scene classes (the segment scene's countdown and tint), and the set-up, reset, construction and
// per-frame paths up to the first function of the scene holder, tuning or tween code they reach.
#include "../view/view_test_util.h"
#include "game/camera/levelscene/level_scene_layout.h"
#include "game/shell/physics_world_state.h"

namespace {

using namespace viewtest;

TEST(LevelScenes, TheTemplateNameOfAPathIsThePartAfterItsSecondSlash) {
    scenetest::ensure_environment();
    const struct {
        std::u16string name;
        bool found;
        std::u16string result;
    } cases[] = {
        {u"crate", true, u"crate"},
        {u"", true, u""},
        {u"/", false, u""},
        {u"/crate", false, u""},
        {u"/set/crate", true, u"crate"},
        {u"/a/b/c", true, u"b/c"},
        {u"//crate", true, u"crate"},
        {u"set/crate", true, u"set/crate"},
    };
    for (const auto& c : cases) {
        WString w = text(c.name);
        u32 begin = 0, end = 0;
        const bool found = level_template_name(w, begin, end);
        EXPECT_EQ(found, c.found) << std::string(c.name.begin(), c.name.end());
        if (found && c.found) {
            EXPECT_EQ(std::u16string(ptr<const char16_t>(begin), (end - begin) / 2), c.result);
        }
        f_00048dc4(gaddr(&w), 0, 0, 0, sp());
    }
}

TEST(LevelScenes, TheSegmentScenesCountdownAndTint) {
    scenetest::ensure_environment();
    alignas(8) SegmentScene s{};
    const struct {
        s32 time;
        u32 done;
    } times[] = {{0, 0}, {4999, 0}, {5000, 0}, {5001, 1}, {-10, 0}};
    for (const auto& t : times) {
        s.countdown = t.time;
        EXPECT_EQ(lo32(f_0004b1e4(gaddr(&s), 0, 0, 0, sp())), t.done) << t.time;
    }
    s.tintColour = 0xFF404040;
    EXPECT_EQ(lo32(f_0004b200(gaddr(&s), 0, 0, 0, sp())), 0xFF404040u);
    EXPECT_EQ(lo32(f_0004a438(gaddr(&s), 0, 0, 0, sp())), gaddr(&s) + 8) << "the scene holder";
}

// The world asks every frame, through slot 6, whether the scene ended the level: only the segment
// scene does, once its countdown has run out; a scene that answered anything else would end every
// level on its first frame. Every class answers its scene holder through slot 11.
TEST(LevelScenes, TheClassesTablesAnswerHowToPopulateAndWhetherTheLevelEnded) {
    scenetest::ensure_environment();
    constexpr u32 ENDED = 6;
    const struct {
        u32* table;
        u32 populate;
        u32 ended_after_countdown;
    } classes[] = {{vt_StandardScene, 2, 0},
                   {vt_VariantScene, 2, 0},
                   {vt_DerivedVariantScene, 2, 0},
                   {vt_SegmentScene, 1, 1}};
    for (const auto& c : classes) {
        alignas(8) SegmentScene scene{};
        ref<u32>(gaddr(&scene)) = gaddr(c.table);
        EXPECT_EQ(lo32(vcall(gaddr(&scene), LevelSceneSlot::Populate, 0, 0, 0, sp())), c.populate);
        EXPECT_EQ(lo32(vcall(gaddr(&scene), ENDED, 0, 0, 0, sp())) & 0xFF, 0u) << "ended at once";
        scene.countdown = 6000;
        EXPECT_EQ(lo32(vcall(gaddr(&scene), ENDED, 0, 0, 0, sp())) & 0xFF, c.ended_after_countdown);
        // The level's placed entities, animated points and props ask for the scene's holder (its
        // clip definition at +12, its model's name at +36); any other answer is read as one.
        EXPECT_EQ(lo32(vcall(gaddr(&scene), LevelSceneSlot::Holder, 1, 0, 0, sp())), gaddr(&scene) + 8)
            << "the scene holder";
    }
    EXPECT_EQ(s32(lo32(f_0004a50c(0, 0, 0, 0, sp()))), -1);
    for (fn_t zero : {f_0004a3f8, f_0004a4f8, f_0004a504}) EXPECT_EQ(lo32(zero(5, 0, 0, 0, sp())), 0u);
}

TEST(LevelScenes, ConstructionGivesEachClassItsTableWorldAndSceneHolder) {
    scenetest::ensure_environment();
    WorldRecord world;
    const struct {
        fn_t construct;
        u32* table;
    } classes[] = {{f_0004a618, vt_StandardScene},
                   {f_0004a648, vt_VariantScene},
                   {f_0004a4a0, vt_DerivedVariantScene},
                   {f_0004b800, vt_SegmentScene}};
    for (const auto& c : classes) {
        const u32 scene = allocate(sizeof(SegmentScene));
        std::memset(ptr<void>(scene), 0xCD, sizeof(SegmentScene));
        EXPECT_EQ(lo32(c.construct(scene, world.addr(), 0, 0, sp())), scene);
        const auto& s = ref<LevelScene>(scene);
        EXPECT_EQ(s.base.vtable, gaddr(c.table));
        EXPECT_EQ(s.base.world, world.addr());
        EXPECT_NE(s.holder.node, 0u) << "the holder's root group";
        vcall(scene, 0, 0, 0, 0, sp());
        gallocator_free(lo32(f_0036fd50(0, 0, 0, 0, sp())), scene, 0, sp());
    }
}

// Each class's destructor and deleting destructor, through its table, destroy the scene holder:
// its root group (the loaded level's model) loses the holder's reference. (The plain variant is
// only ever the base of the other two and is never deleted as itself.)
TEST(LevelScenes, EveryClassesDestructorsDestroyTheSceneHolder) {
    scenetest::ensure_environment();
    WorldRecord world;
    const struct {
        const char* name;
        fn_t construct;
        std::vector<u32> slots;
    } classes[] = {{"standard", f_0004a618, {0, 1}},
                   {"variant", f_0004a648, {0}},
                   {"derived variant", f_0004a4a0, {0, 1}},
                   {"segment", f_0004b800, {0, 1}}};
    for (const auto& c : classes)
        for (u32 slot : c.slots) {
            SCOPED_TRACE(std::string(c.name) + (slot ? ", deleting" : ""));
            const u32 scene = allocate(sizeof(SegmentScene));
            std::memset(ptr<void>(scene), 0, sizeof(SegmentScene));
            c.construct(scene, world.addr(), 0, 0, sp());
            const u32 root = ref<LevelScene>(scene).holder.node;
            ASSERT_NE(root, 0u);
            scene::add_ref(root, sp());
            const s32 before = scenetest::refs(root);
            vcall(scene, slot, 0, 0, 0, sp());
            EXPECT_EQ(scenetest::refs(root), before - 1);
            scenetest::drop(root);
            if (slot == 0) gallocator_free(lo32(f_0036fd50(0, 0, 0, 0, sp())), scene, 0, sp());
        }
}

TEST(LevelScenes, TheSegmentSceneStartsEmptyAndReleasesItsNodes) {
    scenetest::ensure_environment();
    WorldRecord world;
    const u32 scene = allocate(sizeof(SegmentScene));
    std::memset(ptr<void>(scene), 0xCD, sizeof(SegmentScene));
    f_0004b800(scene, world.addr(), 0, 0, sp());
    auto& s = ref<SegmentScene>(scene);
    EXPECT_EQ(s.sceneNode, 0u);
    for (u32 t : s.templates) EXPECT_EQ(t, 0u);
    for (u32 n : s.segments) EXPECT_EQ(n, 0u);
    for (float o : s.offsets) EXPECT_EQ(o, s.offsets[0]) << "one constant for every offset";
    EXPECT_EQ(s.running, 0);
    EXPECT_EQ(s.countdown, 0);
    EXPECT_EQ(s.tintColour, 0xFFFFFFFFu);
    const u32 node = scenetest::new_node();
    for (u32* field : {&s.sceneNode, &s.templates[3], &s.segments[5]}) {
        scene::add_ref(node, sp());
        *field = node;
    }
    const s32 before = scenetest::refs(node);
    f_0004b238(scene, 0, 0, 0, sp());
    EXPECT_EQ(scenetest::refs(node), before - 3);
    scenetest::drop(node);
    gallocator_free(lo32(f_0036fd50(0, 0, 0, 0, sp())), scene, 0, sp());
}

TEST(LevelScenes, PathsThroughThePhysicsTheNavigationGraphAndThePlayerComplete) {
    scenetest::ensure_environment();
    WorldRecord world;
    alignas(8) SegmentScene scene{};
    const struct {
        const char* what;
        std::function<void()> run;
    } paths[] = {
        {"set-up",
         [&] {
             ref<LevelSceneBase>(gaddr(&scene)).world = world.addr();
             f_001a1234(gaddr(world.w.navGraph), 0, 0, 0, sp());  // as the world's constructor leaves it
             f_0004a870(gaddr(&scene), 0, 0, 0, sp());
         }},  // past the static physics and the navigation graph's build: the set-up completes
        {"reset",
         [&] {
             // The player's body goes into a physics world, whose ground its load probes.
             static PhysicsWorldState physics;
             f_000c4038(gaddr(&physics), 0, 0, 0, sp());
             world.w.physicsWorld = physics.world;
             f_000434ac(gaddr(world.w.nodeTagHelpers), 0, 0, 0, sp());  // an empty culler to build
             ref<LevelSceneBase>(gaddr(&scene)).world = world.addr();
             f_0004a574(gaddr(&scene), 0, 0, 0, sp());
         }},  // past the fog setter, the player's construction and its entry into the
              // entity list, and its load's ground probe: the reset completes
        {"segment update",
         [&] {
             ref<LevelSceneBase>(gaddr(&scene)).world = world.addr();
             f_0004b2c4(gaddr(&scene), 16, 0, 0, sp());
         }},  // the world's count query runs: the update completes
    };
    for (const auto& p : paths) {
        const auto r = childstop::run(p.run);
        EXPECT_EQ(r.status, 0) << p.what << ": " << r.err;
    }
}

}  // namespace
