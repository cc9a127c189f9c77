// The debug overlay: its construction and destruction, which parts its switches draw, the walk
// over the physics profile tree (leaves and levels past the deepest draw nothing), the profile
// tree fed by the physics library's zones, and the iterator over it.
#include "game/world/debug_overlay.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <map>
#include <string>

#include "../render/render2d_test_util.h"
#include "game/camera/debug/debug_settings.h"
#include "game/camera/utility_support.h"
#include "game/shell/app_types.h"
#include "game/system/text/wstring.h"
#include "game/world/physics/profile_tree.h"

namespace {

using namespace r2dtest;

// The global text provider, answering a font text.
struct Provider {
    ktest::FakeObject obj{"text provider"};
    const char16_t spec[17] = u"standin_sans.ttf";
    const char16_t empty[1] = u"";
    Provider() {
        obj.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 {
            if (slot == 2) return ret(gaddr(spec));
            if (slot == 3 || slot == 8) return ret(gaddr(empty));
            if (slot == 4) return ret(fbits(1.0f));
            return ret(0);
        };
        f_003481ec(obj.addr(), 0, 0, 0, sp());
    }
    ~Provider() { f_003481ec(0, 0, 0, 0, sp()); }
};

constexpr u32 SHOWN = 12, PROFILER = 13, APP_TEXT = 47, STATISTICS = 75;

class DebugOverlay : public Renderer2DTest {
protected:
    void SetUp() override {
        Renderer2DTest::SetUp();
        profile_tree::clear();  // the zones of earlier physics runs of this process
        opts = lo32(f_00047260(0, 0, 0, 0, sp()));
        for (u32 b : {SHOWN, PROFILER, APP_TEXT, STATISTICS}) saved[b] = ref<u8>(opts + b);
        state_ = scene::allocate_object(sizeof(DebugOverlayState), sp());
        f_001a2a88(state_, 0, 0, 0, sp());
        font.answers[FONT_ASCENT] = fbits(8);
        font.answers[FONT_LINE_HEIGHT] = fbits(10);
    }
    void TearDown() override {
        g_overlay_counter = 0;
        for (auto [b, v] : saved) ref<u8>(opts + b) = v;
        if (state_) vcall(state_, 1, 0, 0, 0, sp());
        Renderer2DTest::TearDown();
    }
    DebugOverlayState& overlay() { return ref<DebugOverlayState>(state_); }
    // Draws once with a font that counts the lines (one blend query per line).
    size_t lines_drawn() {
        if (overlay().font.ptr.obj != font.addr()) {
            // The fake font's block has no table to dispose with: the test keeps one use for good.
            SharedPtr old = overlay().font.ptr;
            overlay().font.ptr = r2d::make_shared(font.addr(), 0, sp());
            shared_copy(fake_font_use, overlay().font.ptr);
            shared_release(old, sp());
        }
        ktest::calls().clear();
        const u32 glyphs = obj().glyph_cache;
        obj().glyph_cache = 0;  // no glyphs: the lines are counted, not rendered
        begin();
        f_001a3040(state_, r, 0, 0, sp());
        end();
        obj().glyph_cache = glyphs;
        return ktest::calls_of(font.addr(), FONT_BLEND_MODE).size();
    }
    void set(u32 byte, u8 v) { ref<u8>(opts + byte) = v; }

    Provider provider;
    ktest::FakeObject font{"font"};
    u32 opts = 0, state_ = 0;
    std::map<u32, u8> saved;
    SharedPtr fake_font_use{0, 0};
};

// The state stack draws a state with the address of the word that holds the render context:
// the overlay's draw entry sets its layer on that context and then runs the 2D draw, which takes
// the renderer (no lines while the overlay is switched off).
TEST_F(DebugOverlay, TheStackDrawSetsTheLayerOnTheHeldContextAndRunsThe2dDraw) {
    ktest::FakeObject context{"render context"};
    const u32 held = context.addr();
    ktest::calls().clear();
    vcall(state_, 4, gaddr(&held), 0, 0, sp());
    const auto layer = ktest::calls_of(context.addr(), RENDERER_LAYER_SETUP);
    ASSERT_EQ(layer.size(), 1u);
    EXPECT_EQ(layer[0].a, overlay().camera);
    EXPECT_TRUE(ktest::calls_of(font.addr(), FONT_BLEND_MODE).empty());
}

TEST_F(DebugOverlay, ConstructionGivesTheStateItsNameAndFontAndTheDestructorReleasesIt) {
    EXPECT_EQ(overlay().vtable, gaddr(vt_DebugOverlayState));
    EXPECT_EQ(std::u16string(ptr<const char16_t>(overlay().name)), u"debug overlay");
    EXPECT_EQ(overlay().camera, 0u);
    ASSERT_NE(overlay().font.ptr.obj, 0u);
    EXPECT_EQ(ref<SharedControlBlock>(overlay().font.ptr.ctrl).size, 20);
    SharedPtr held{};
    shared_copy(held, overlay().font.ptr);
    vcall(state_, 0, 0, 0, 0, sp());
    EXPECT_EQ(ref<SharedControlBlock>(held.ctrl).use_count, 1u) << "the overlay's reference went";
    shared_release(held, sp());
    gallocator_free(scene::default_allocator(sp()), state_, 0, sp());
    state_ = 0;
}

TEST_F(DebugOverlay, TheSwitchesChooseWhatIsDrawn) {
    struct Case {
        const char* what;
        u8 shown, profiler, statistics;
        s32 counter;
        size_t lines;
    } cases[] = {
        {"off draws nothing", 0, 1, 1, 5, 0},   {"nothing switched on and no count", 1, 0, 0, 0, 0},
        {"the counter alone", 1, 0, 0, 3, 1},   {"the statistics block", 1, 0, 1, 0, 9},
        {"block and counter", 1, 0, 1, -1, 10},
    };
    set(APP_TEXT, 0);
    for (const Case& c : cases) {
        set(SHOWN, c.shown);
        set(PROFILER, c.profiler);
        set(STATISTICS, c.statistics);
        g_overlay_counter = c.counter;
        EXPECT_EQ(lines_drawn(), c.lines) << c.what;
    }
    set(SHOWN, 1);
    g_overlay_counter = 0;
    lines_drawn();
    EXPECT_EQ(state().font.obj, font.addr()) << "the overlay's font is current";
    EXPECT_EQ(state().colour, overlay_k::TEXT_COLOUR);
}

// The application's switch draws its Java text as the first line: a long text, so the line's
// glyph run (which the renderer sizes by the text's code units) shows it was the one read.
TEST_F(DebugOverlay, TheApplicationSwitchDrawsTheApplicationsJavaText) {
    alignas(8) static GameApplication app{};
    const std::u16string text(300, u'j');
    cu::wstr_literal(app.javaText, text.c_str(), sp());
    const u32 saved_app = g_app, saved_guard = g_app_guard;
    const u8 saved_hooks = g_physics_hooks_installed;
    g_app = gaddr(&app), g_app_guard = 1, g_physics_hooks_installed = 1;
    set(SHOWN, 1);
    set(PROFILER, 0);
    set(STATISTICS, 0);
    set(APP_TEXT, 1);
    g_overlay_counter = 0;
    EXPECT_EQ(lines_drawn(), 1u);
    EXPECT_GE((obj().glyphs.cap - obj().glyphs.begin) / 4, text.size()) << "room for the text's 300 glyphs";
    g_app = saved_app, g_app_guard = saved_guard, g_physics_hooks_installed = saved_hooks;
    cu::wstr_free(app.javaText, sp());
}

const char kA[] = "a", kB[] = "b", kC[] = "c";
const char kDeep[12][4] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d11"};

TEST_F(DebugOverlay, TheProfileWalkDrawsEveryParentDownToTheDeepestLevel) {
    set(SHOWN, 1);
    set(STATISTICS, 0);
    set(APP_TEXT, 0);
    set(PROFILER, 1);
    EXPECT_EQ(lines_drawn(), 0u) << "a root without children draws no line";

    // Root { a { b, c } }: the root and a are drawn once each, the leaves not at all.
    profile_tree::enter_zone(kA);
    profile_tree::enter_zone(kB);
    profile_tree::leave_zone();
    profile_tree::enter_zone(kC);
    profile_tree::leave_zone();
    profile_tree::leave_zone();
    EXPECT_EQ(lines_drawn(), 2u);

    // A chain of twelve zones under the root: d0 (depth 1) to d9 (depth 10) have children and
    // are drawn; d10 would be at depth 11.
    for (const char* name : kDeep) profile_tree::enter_zone(name);
    for (int i = 0; i < 12; i++) profile_tree::leave_zone();
    EXPECT_EQ(lines_drawn(), 2u + 10u);
}

TEST(ProfileTree, ZonesCountTheirCallsAndTimeAndTheIteratorWalksThem) {
    ktest::ensure_loaded();
    profile_tree::clear();
    const u32 root = profile_tree::root();
    static const char outer[] = "outer", inner[] = "inner";
    for (int i = 0; i < 2; i++) {
        profile_tree::enter_zone(outer);
        profile_tree::enter_zone(outer);  // the same zone again counts in the same node
        profile_tree::enter_zone(inner);
        profile_tree::leave_zone();
        profile_tree::leave_zone();
        profile_tree::leave_zone();
    }
    profile_tree::leave_zone();  // leaving the root does nothing
    const ProfileNode& r = ref<ProfileNode>(root);
    ASSERT_NE(r.child, 0u);
    const ProfileNode& o = ref<ProfileNode>(r.child);
    EXPECT_EQ(o.name, gaddr(outer));
    EXPECT_EQ(o.totalCalls, 4);
    EXPECT_EQ(o.recursion, 0);
    EXPECT_GE(o.totalTime, 0.0f);
    EXPECT_EQ(o.sibling, 0u);
    EXPECT_EQ(ref<ProfileNode>(o.child).totalCalls, 2);

    ProfileIterator it{root, 0};
    const u32 a = gaddr(&it), sp = ktest::gsp();
    f_0026bc4c(a, 0, 0, 0, sp);
    EXPECT_EQ(it.child, r.child);
    f_0026bc5c(a, 0, 0, 0, sp);
    EXPECT_EQ(lo32(f_0026bc6c(a, 0, 0, 0, sp)), 1u);
    f_0026bc7c(a, 3, 0, 0, sp);
    EXPECT_EQ(it.parent, root) << "no fourth child: the parent stays";
    f_0026bc7c(a, 0, 0, 0, sp);
    EXPECT_EQ(it.parent, r.child);
    EXPECT_EQ(it.child, o.child);
    f_0026bcd0(a, 0, 0, 0, sp);
    f_0026bcd0(a, 0, 0, 0, sp);
    EXPECT_EQ(it.parent, root) << "the root has no parent to go to";
    EXPECT_EQ(it.child, r.child);
}

// Clearing forgets every zone, even one left open: the next zone is a fresh child of the root.
TEST(ProfileTree, ClearingForgetsEveryZoneAndTheRootIsCurrentAgain) {
    ktest::ensure_loaded();
    static const char outer[] = "outer", inner[] = "inner";
    profile_tree::enter_zone(outer);
    profile_tree::enter_zone(inner);
    profile_tree::leave_zone();
    profile_tree::enter_zone(inner);  // left open
    profile_tree::clear();
    const ProfileNode& r = ref<ProfileNode>(profile_tree::root());
    EXPECT_EQ(r.child, 0u);
    EXPECT_EQ(r.totalCalls, 0);
    profile_tree::enter_zone(inner);
    profile_tree::leave_zone();
    ASSERT_NE(r.child, 0u);
    const ProfileNode& n = ref<ProfileNode>(r.child);
    EXPECT_EQ(n.name, gaddr(inner));
    EXPECT_EQ(n.parent, profile_tree::root()) << "made under the root, not under the open zone";
    EXPECT_EQ(n.totalCalls, 1);
    EXPECT_EQ(n.child, 0u);
    EXPECT_EQ(n.sibling, 0u);
    profile_tree::clear();
}

TEST(ProfileTree, ThePhysicsLibrarysZonesReachTheTreeOnceHooked) {
    ktest::ensure_loaded();
    profile_tree::clear();
    profile_tree::install_hooks();
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    // A sphere resting on a static box: the solver has a contact to work on.
    btBoxShape ground_shape(btVector3(5, 1, 5));
    btSphereShape ball_shape(0.5f);
    btRigidBody ground(0, nullptr, &ground_shape);
    btVector3 inertia(0, 0, 0);
    ball_shape.calculateLocalInertia(1, inertia);
    btRigidBody ball(1, nullptr, &ball_shape, inertia);
    ball.getWorldTransform().setOrigin(btVector3(0, 1.45f, 0));
    world.addRigidBody(&ground);
    world.addRigidBody(&ball);
    world.stepSimulation(1.0f / 60, 1, 1.0f / 60);
    world.removeRigidBody(&ball);
    world.removeRigidBody(&ground);
    std::vector<std::string> names;
    for (u32 c = ref<ProfileNode>(profile_tree::root()).child; c; c = ref<ProfileNode>(c).sibling) {
        names.push_back(ptr<const char>(ref<ProfileNode>(c).name));
        EXPECT_GT(ref<ProfileNode>(c).totalCalls, 0);
    }
    EXPECT_FALSE(names.empty()) << "the solver's zones are recorded";
}

TEST(DebugOverlayText, IndentationAddsOneUnit) {
    scenetest::ensure_environment();
    const u32 sp = ktest::gsp();
    WString in{}, out{};
    cu::wstr_literal(in, u"ab", sp);
    f_001a2c14(gaddr(&out), gaddr(&in), 0, 0, sp);
    EXPECT_EQ(std::u16string(ptr<const char16_t>(out.begin), wstring_length(out)), u"ab  ");
    EXPECT_EQ(wstring_length(in), 2u);
    cu::wstr_free(in, sp);
    cu::wstr_free(out, sp);
}

}  // namespace
