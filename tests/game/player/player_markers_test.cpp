// The per-frame display step (meter group, model copy, display object, which marker it reaches
// for in which state) and the HUD prompts' choice by grab kind and hold mode.
#include <array>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

#include "../camera/view/view_test_util.h"
#include "../scene/scene_test_util.h"
#include "game/camera/view/camera_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/player/weapons/weapon_type55.h"
#include "game/render/renderer2d_types.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "player_application.h"
#include "player_fixture.h"
#include "test_support.h"

using namespace pltest;

namespace {

// The player's model: a holder whose node is a group, with a marker node below it.
struct Model {
    SceneHolder holder{};
    u32 root = 0, marker = 0;
    explicit Model(Player& p) {
        scenetest::ensure_environment();
        root = scenetest::new_group();
        marker = scenetest::new_node();
        f_0036bc00(marker, fbits(1.0f), fbits(2.0f), fbits(3.0f), sp());
        f_0036280c(root, marker, 0, 0, sp());
        holder.node = root;
        p.entity.model.ptr.obj = gaddr(&holder);
        p.markerNode = marker;
    }
    ~Model() {
        scenetest::drop(marker);
        scenetest::drop(root);
    }
};

const float* general(u32 node) { return ref<Transform>(ref<Transformable>(node).general).m; }

int g_display_updates = 0;
uint64_t count_update(u32, u32, u32, u32, u32) {
    g_display_updates++;
    return ret(0);
}

TEST(PlayerMarkers, DisplayStepPlacesTheMeterCopiesTheModelAndUpdatesTheDisplayObject) {
    enttest::TestWorld w;
    TestPlayer t(w);
    Player& p = t.p();
    Model m(p);
    // The meter group follows the marker node, turned a quarter turn about the up axis.
    p.meterGroup = scenetest::new_group();
    f_003674c0(p.meterGroup, 1, 0, 0, sp());
    // The model's own transform is copied into the holder object's node.
    p.modelFlag = 1;
    const u32 copy = scenetest::new_group();
    p.holderObject.node = copy;
    Transform moved{};
    f_0036b780(gaddr(&moved), 0, 0, 0, sp());
    moved.m[12] = 4.0f, moved.m[13] = 5.0f, moved.m[14] = 6.0f;
    f_0036c4e4(m.root, gaddr(&moved), 0, 0, sp());
    f_0036f3c0(gaddr(&moved), 0, 0, 0, sp());
    u32 table[4] = {0, 0, ktest::stub_of("player_markers_display", count_update), 0};
    u32 display[2] = {gaddr(table), 0};
    p.displayObject = gaddr(display);

    f_0018e76c(t.addr(), 0, 0, 0, sp());

    const float* g = general(p.meterGroup);
    EXPECT_NEAR(g[12], 1.0f, 1e-5);
    EXPECT_NEAR(g[13], 2.0f, 1e-5);
    EXPECT_NEAR(g[14], 3.0f, 1e-5);
    // Row r, column c at 4c + r: the turn maps x to -z and z to x.
    EXPECT_NEAR(g[2], -1.0f, 1e-5);
    EXPECT_NEAR(g[8], 1.0f, 1e-5);
    EXPECT_NEAR(g[0], 0.0f, 1e-5);
    EXPECT_NEAR(g[5], 1.0f, 1e-5);
    // The last row stays that of a rigid transform.
    EXPECT_EQ((std::array<float, 4>{g[3], g[7], g[11], g[15]}), (std::array<float, 4>{0, 0, 0, 1}));
    const float* c = general(copy);
    EXPECT_EQ(c[12], 4.0f);
    EXPECT_EQ(c[13], 5.0f);
    EXPECT_EQ(c[14], 6.0f);
    EXPECT_EQ(g_display_updates, 1);

    // A meter group whose rendering is off is left where it is; no model flag, no copy.
    f_0036bc00(m.marker, fbits(9.0f), fbits(9.0f), fbits(9.0f), sp());
    f_003674c0(p.meterGroup, 0, 0, 0, sp());
    p.modelFlag = 0;
    p.displayObject = 0;
    f_0036c4e4(copy, 0, 0, 0, sp());
    f_0018e76c(t.addr(), 0, 0, 0, sp());
    EXPECT_NEAR(general(p.meterGroup)[12], 1.0f, 1e-5);
    EXPECT_EQ(ref<Transformable>(copy).general, 0u);
    EXPECT_EQ(g_display_updates, 1);
    p.holderObject.node = 0;
    p.entity.model.ptr.obj = 0;
    scenetest::drop(std::exchange(p.meterGroup, 0));
    scenetest::drop(copy);
}

uint64_t answer_zero(u32, u32, u32, u32, u32) { return ret(0); }

// Which HUD markers of the in-game controller the step places in which case: each marker keeps
// the point it is given, so a marker whose point is still the sentinel was not reached.
TEST(PlayerMarkers, DisplayStepReachesTheMarkerOfItsCase) {
    const struct {
        const char* what;
        s32 state;
        bool aim, weapon, reload_node, aim_node, tool;
        const char* reached;  // aim point, reload, tool
    } rows[] = {
        {"aiming with a weapon: the reload marker and the aim point", 0, true, true, true, true, false,
         "110"},
        {"not aiming: the reload marker, hidden, and the aim point", 3, true, true, true, true, false, "110"},
        {"aim mode off: the reload marker, hidden", 0, false, true, true, false, false, "010"},
        {"no weapon: no reload marker, the aim point", 0, true, false, true, true, false, "100"},
        {"no reload node: the aim point", 0, true, true, false, true, false, "100"},
        {"only the tool: its display", 0, true, false, false, false, true, "001"},
    };
    for (const auto& row : rows) {
        const auto r = cvtest::run_in_child([&row] {
            // Left to the process's end: the child ends after the step.
            auto& app = *new Application;
            auto& w = *new enttest::TestWorld;
            auto& t = *new TestPlayer(w);
            Player& p = t.p();
            new Model(p);
            u32* table = new u32[160];
            for (u32 i = 0; i < 160; i++) table[i] = ktest::stub_of("player_markers_zero", answer_zero);
            auto& weapon = *new Weapon{};
            // The tool slot holds a tool weapon (type 55): room for its own fields.
            auto& tool = *new (std::calloc(1, sizeof(WeaponType55))) Weapon{};
            weapon.base.vtable = tool.base.vtable = gaddr(table);
            p.state = row.state;
            p.aimMode = row.aim;
            p.currentSlot = 0;
            p.slots[0] = row.weapon ? gaddr(&weapon) : 0;
            p.reloadMarkerNode = row.reload_node ? scenetest::new_node() : 0;
            p.aimMarkerNode = row.aim_node ? scenetest::new_node() : 0;
            p.tool = row.tool ? gaddr(&tool) : 0;
            InGameController& k = app.controller();
            for (Anchor* a : {&k.buttonAnchor0, &k.buttonAnchor1, &k.buttonAnchor2}) a->v[3] = 7.0f;
            f_0018e76c(t.addr(), 0, 0, 0, sp());
            std::printf("reached=%d%d%d\n", k.buttonAnchor0.v[3] != 7.0f, k.buttonAnchor1.v[3] != 7.0f,
                        k.buttonAnchor2.v[3] != 7.0f);
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.status, 0) << row.what << "\n" << r.err;
        EXPECT_EQ(r.out, std::string("reached=") + row.reached + "\n") << row.what << "\n" << r.err;
    }
}

uint64_t aim_two_ahead(u32, u32 out, u32, u32, u32) {
    float* v = ptr<float>(out);
    v[0] = 0.0f, v[1] = 0.0f, v[2] = 2.0f;
    return 0;
}

// With the aim-point control scheme, aiming with a weapon that has its node, the aim marker node
// is put at the weapon's aim point, taken through the world transform of the weapon's node, and
// shown, and the controller's aim marker is given the same point; raised in another state, or
// lowered, the node stays hidden where it was.
TEST(PlayerMarkers, TheAimPointSchemePutsTheMarkerAtTheWeaponsAimPoint) {
    const struct {
        const char* what;
        s32 state;
        u8 aim;
        const char* node;  // the marker node's place and whether it is shown
    } rows[] = {
        {"aiming in state 0", 0, 1, "node=13.00,2.00,3.00 shown=1"},
        {"raised in another state", 3, 1, "node=0.00,0.00,0.00 shown=0"},
        {"lowered in state 0", 0, 0, "node=0.00,0.00,0.00 shown=0"},
    };
    for (const auto& row : rows) {
        const auto r = cvtest::run_in_child([&row] {
            // Left to the process's end: the child ends after the step.
            auto& app = *new Application;
            auto& w = *new enttest::TestWorld;
            auto& t = *new TestPlayer(w);
            Player& p = t.p();
            new Model(p);
            u32* table = new u32[160];
            for (u32 i = 0; i < 160; i++) table[i] = ktest::stub_of("player_markers_zero", answer_zero);
            table[WeaponSlot::GetAimVector] = ktest::stub_of("player_markers_aim", aim_two_ahead);
            auto& weapon = *new Weapon{};
            weapon.base.vtable = gaddr(table);
            // The weapon's node at (1, 2, 3) turned a quarter about y, in a model placed at (10, 0, 0)
            // in the level's scene world: its aim point two ahead along its z lies at (13, 2, 3) in
            // the world.
            if (!w.game().sceneWorld) w.game().sceneWorld = scenetest::new_world();
            const u32 scene = w.game().sceneWorld;
            const u32 model = scenetest::new_group();
            f_0036bc00(model, fbits(10.0f), fbits(0.0f), fbits(0.0f), sp());
            f_0036280c(scene, model, 0, 0, sp());
            weapon.animNode = scenetest::new_node();
            f_0036bc00(weapon.animNode, fbits(1.0f), fbits(2.0f), fbits(3.0f), sp());
            f_0036c128(weapon.animNode, fbits(90.0f), fbits(0.0f), fbits(1.0f),
                       StackArgs(sp(), {fbits(0.0f)}).sp);
            f_0036280c(model, weapon.animNode, 0, 0, sp());
            p.state = row.state;
            p.aimMode = row.aim;
            p.currentSlot = 0;
            p.slots[0] = gaddr(&weapon);
            p.aimMarkerNode = scenetest::new_node();
            f_003674c0(p.aimMarkerNode, 0, 0, 0, sp());
            // A fresh profile in the aim-point scheme.
            const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp()));
            ref<ProfileStore>(store).profileDocument.ptr =
                ps::own_document(ps::new_empty_document(sp()), sp());
            f_001bc650(store, 1, 0, 0, sp());
            InGameController& k = app.controller();
            f_0018e76c(t.addr(), 0, 0, 0, sp());
            const float* at = ref<Transformable>(p.aimMarkerNode).translation;
            std::printf("node=%.2f,%.2f,%.2f shown=%d marker=%.2f,%.2f,%.2f\n", at[0], at[1], at[2],
                        int(ref<Node>(p.aimMarkerNode).rendering_enabled), k.buttonAnchor0.v[0],
                        k.buttonAnchor0.v[1], k.buttonAnchor0.v[2]);
            std::fflush(stdout);
            std::_Exit(0);
        });
        EXPECT_EQ(r.status, 0) << row.what << "\n" << r.err;
        EXPECT_EQ(r.out.rfind(row.node, 0), 0u) << row.what << ": " << r.out;
        if (row.aim && row.state == 0)
            EXPECT_EQ(r.out, "node=13.00,2.00,3.00 shown=1 marker=13.00,2.00,3.00\n") << r.err;
    }
}

// The grab prompt by grab kind: kind 5 is the controller's own prompt; kinds 1 and 7 (7 only
// during the clip's prompt event) draw at the creature's grab points, which they ask the creature
// for; other kinds draw nothing. Each run reports whether the creature was asked.
int g_creature_asked = 0;
uint64_t count_asked(u32, u32, u32, u32, u32) {
    g_creature_asked++;
    return ret(0);
}

TEST(PlayerMarkers, GrabPromptFollowsTheGrabKind) {
    const struct {
        s32 kind;
        bool asks;
    } rows[] = {{5, false}, {1, true}, {7, false}, {0, false}, {3, false}, {9, false}};
    for (const auto& row : rows) {
        const auto r = cvtest::run_in_child([&row] {
            // A screen to project onto.
            new viewtest::AppViewport(640, 480);
            new Application;
            auto& w = *new enttest::TestWorld;
            auto& t = *new TestPlayer(w);
            Player& p = t.p();
            auto& camera = *new GameCamera{};
            camera.node = scenetest::new_camera();
            w.game().gameCamera.ptr.obj = gaddr(&camera);
            u32* table = new u32[HoldCreatureOp::GrabPromptValue + 1];
            for (u32 i = 0; i <= HoldCreatureOp::GrabPromptValue; i++)
                table[i] = ktest::stub_of("player_markers_asked", count_asked);
            u32* creature = new u32[sizeof(Entity) / 4]();
            creature[0] = gaddr(table);
            p.grabbingCreature.ptr.obj = gaddr(creature);
            p.grabKind = row.kind;
            // Reported also when the run stops inside the drawing.
            std::atexit([] {
                std::printf("asked=%d\n", g_creature_asked > 0);
                std::fflush(stdout);
            });
            // The frame's 2D renderer the prompts draw with.
            const u32 renderer = scene::allocate_object(sizeof(Renderer2D), sp());
            f_003559c8(renderer, 0, 0, 0, sp());
            auto& gles = *new ktest::FakeObject("gles");
            static u32 gles_word = gles.addr();
            f_00356370(renderer, gaddr(&gles_word), 0, 0, sp());
            f_0018f338(t.addr(), renderer, 0, 0, sp());
            p.grabbingCreature.ptr.obj = 0;
            std::exit(0);
        });
        // The grab points' marker draws its text with the renderer's font: this rig loads no font
        // file, and the marker is drawn all the same: every row runs to its end.
        EXPECT_EQ(r.status, 0) << row.kind << "\n" << r.err;
        EXPECT_EQ(r.out, std::string("asked=") + (row.asks ? "1" : "0") + "\n") << row.kind << "\n" << r.err;
    }
}

}  // namespace
