// The level scene objects: the template name of a placed node's path, the small answers of the
// scene classes (the segment scene's countdown and tint), and the set-up, reset, construction and
// per-frame paths up to the first function of the scene holder, tuning or tween code they reach.
#include "camera_test_util.h"
#include "game/camera/levelscene/level_scene_layout.h"

namespace {

using namespace camtest;

// The allocator member is set up before the characters go in. The source is a begin and end pair
// of guest addresses, two bytes per char16_t, so u"crate" spans 10 bytes. The caller releases the
// string with f_00048dc4.
WString text(const std::u16string& s) {
    WString w{};
    f_00348210(gaddr(&w.alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(&w), gaddr(s.data()), gaddr(s.data()) + 2 * u32(s.size()), 0, sp());
    return w;
}

// The leading slash decides the case. Without one the whole string is the name, even for
// "set/crate"; with one a second slash must follow, so "/crate" is not found. Later slashes stay
// in the result: "/a/b/c" gives "b/c".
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
        // The range is read only if the function and the table both say found, so a wrong answer
        // is reported above without reading a range that may not have been set.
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
    // The limit is strict: 5000 still answers 0 and 5001 answers 1. The -10 row requires a signed
    // comparison, since as an unsigned number it would lie far above the limit.
    for (const auto& t : times) {
        s.countdown = t.time;
        EXPECT_EQ(lo32(f_0004b1e4(gaddr(&s), 0, 0, 0, sp())), t.done) << t.time;
    }
    s.tintColour = 0xFF404040;
    EXPECT_EQ(lo32(f_0004b200(gaddr(&s), 0, 0, 0, sp())), 0xFF404040u);
    EXPECT_EQ(lo32(f_0004a438(gaddr(&s), 0, 0, 0, sp())), gaddr(&s) + 8) << "the scene holder";
}

TEST(LevelScenes, TheClassesTablesAnswerHowToPopulate) {
    scenetest::ensure_environment();
    const struct {
        u32* table;
        u32 populate;
    } classes[] = {
        {vt_StandardScene, 2}, {vt_VariantScene, 2}, {vt_DerivedVariantScene, 2}, {vt_SegmentScene, 1}};
    for (const auto& c : classes) {
        // Only the table pointer is written into the zeroed buffer, so the answer depends on the
        // class's table and not on a constructed scene.
        alignas(8) u8 scene[sizeof(SegmentScene)] = {};
        ref<u32>(gaddr(scene)) = gaddr(c.table);
        EXPECT_EQ(lo32(vcall(gaddr(scene), LevelSceneSlot::Populate, 0, 0, 0, sp())), c.populate);
    }
    EXPECT_EQ(s32(lo32(f_0004a50c(0, 0, 0, 0, sp()))), -1);
    for (fn_t zero : {f_0004a3f8, f_0004a4f8, f_0004a504}) EXPECT_EQ(lo32(zero(5, 0, 0, 0, sp())), 0u);
}

TEST(LevelScenes, PathsThatReachFunctionsNotTranslatedYet) {
    scenetest::ensure_environment();
    WorldRecord world;
    alignas(8) SegmentScene scene{};
    const struct {
        const char* what;
        std::function<void()> run;
        const char* stop;
    } paths[] = {
        {"standard construction", [&] { f_0004a618(gaddr(&scene), world.addr(), 0, 0, sp()); }, "f_000599d4"},
        {"segment construction", [&] { f_0004b800(gaddr(&scene), world.addr(), 0, 0, sp()); }, "f_000599d4"},
        {"set-up",
         [&] {
             // The construction paths above stop before they finish, so the zeroed scene gets its
             // world by hand here and in the two paths below.
             ref<LevelSceneBase>(gaddr(&scene)).world = world.addr();
             f_0004a870(gaddr(&scene), 0, 0, 0, sp());
         },
         "f_00107bd8"},  // no camera to set: the level registry comes first
        {"reset",
         [&] {
             ref<LevelSceneBase>(gaddr(&scene)).world = world.addr();
             f_0004a574(gaddr(&scene), 0, 0, 0, sp());
         },
         "f_0022f7b8"},
        {"segment update",
         [&] {
             ref<LevelSceneBase>(gaddr(&scene)).world = world.addr();
             f_0004b2c4(gaddr(&scene), 16, 0, 0, sp());
         },
         "f_00054a68"},
    };
    for (const auto& p : paths) {
        const auto r = childstop::run(p.run);
        // A path passes only if it stops at the named function; one that ends earlier, or runs
        // past it, fails and prints the captured error text.
        EXPECT_TRUE(childstop::stopped_at(r, p.stop)) << p.what << ": " << r.err;
    }
}

}  // namespace
