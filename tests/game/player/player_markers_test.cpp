// The per-frame display step (meter group, holders, model copy, display object, the markers in the
// level's world and which of them it reaches in which state) and the HUD prompts' choice by grab
// kind and hold mode.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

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
    // The holders are placed: in hold mode 2 an empty first holder slot gets an empty pointer of
    // its own.
    p.holdMode = 2;
    p.holders[0].ptr = {};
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
    EXPECT_NE(p.holders[0].ptr.ctrl, 0u) << "the holders are placed";
    p.holdMode = 0;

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

// The tool display's transform, as the tool's motion transform takes it: its origin.
float g_tool_origin[3] = {-1, -1, -1};
uint64_t keep_tool_origin(u32, u32 transform, u32, u32, u32) {
    const float* t = ptr<float>(transform);
    for (int i = 0; i < 3; i++) g_tool_origin[i] = t[12 + i];
    return 0;
}

// The player's model as a level holds it, in the level's scene world at `pose` (turned `turn`
// degrees about y): the weapon's type node, which is also its aim node, at (1, 2, 3) in the model
// turned a quarter about y, with the reload node at (0, 1, 0) and the aim marker node below it,
// where the slot selection hangs them; the marker node at (1, 2, 3) in the model. A camera stands
// behind the model and looks at it, on a 640x480 screen. The weapon aims two ahead along its z;
// the tool is held and complete; the profile is in the aim-point scheme.
struct Pose {
    float x, y, z, turn;
};
struct MarkerScene {
    Application app;
    enttest::TestWorld w;
    TestPlayer t{w};
    viewtest::AppViewport screen{640, 480};
    SceneHolder holder{};
    GameCamera camera{};
    u32 scene = 0, model = 0, type = 0, reload = 0, aim = 0, marker = 0;
    u32 table[160] = {};
    u8 regions[3][12] = {};
    Weapon weapon{};
    Weapon& tool = *new (std::calloc(1, sizeof(WeaponType55))) Weapon{};

    explicit MarkerScene(const Pose& pose) {
        Player& p = t.p();
        if (!w.game().sceneWorld) w.game().sceneWorld = scenetest::new_world();
        scene = w.game().sceneWorld;
        model = placed(scene, pose.x, pose.y, pose.z, pose.turn, scenetest::new_group());
        holder.node = model;
        p.entity.model.ptr.obj = gaddr(&holder);
        type = placed(model, 1, 2, 3, 90, scenetest::new_group());
        reload = placed(type, 0, 1, 0, 0, scenetest::new_node());
        aim = placed(type, 0, 0, 0, 0, scenetest::new_node());
        marker = placed(model, 1, 2, 3, 0, scenetest::new_node());
        for (u32& slot : table) slot = ktest::stub_of("player_markers_zero", answer_zero);
        table[WeaponSlot::GetAimVector] = ktest::stub_of("player_markers_aim", aim_two_ahead);
        table[EntitySlot::SetMotionTransform] = ktest::stub_of("player_markers_tool", keep_tool_origin);
        weapon.base.vtable = tool.base.vtable = gaddr(table);
        weapon.animNode = weapon.typeNode = type;
        tool.completedFlag = 1;
        p.state = 0;
        p.aimMode = 1;
        p.currentSlot = 0;
        p.slots[0] = gaddr(&weapon);
        p.tool = gaddr(&tool);
        p.reloadMarkerNode = reload;
        p.aimMarkerNode = aim;
        p.markerNode = marker;
        p.meterGroup = placed(scene, 0, 0, 0, 0, scenetest::new_group());
        const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp()));
        ref<ProfileStore>(store).profileDocument.ptr = ps::own_document(ps::new_empty_document(sp()), sp());
        f_001bc650(store, 1, 0, 0, sp());
        // The camera eight behind the model and three up, looking at its middle.
        camera.node = scenetest::new_camera();
        f_00361964(camera.node, fbits(60.0f), fbits(640.0f / 480.0f), fbits(0.1f),
                   StackArgs(sp(), {fbits(100.0f)}).sp);
        const Vec4 eye = in_world(pose, 0, 3, -8), target = in_world(pose, 1, 2, 1), up{0, 1, 0, 0};
        Transform look{};
        f_0036b780(gaddr(&look), 0, 0, 0, sp());
        f_0003e018(gaddr(&look), gaddr(&eye), gaddr(&target), gaddr(&up), sp());
        f_0036c4e4(camera.node, gaddr(&look), 0, 0, sp());
        f_0036280c(scene, camera.node, 0, 0, sp());
        w.game().gameCamera.ptr.obj = gaddr(&camera);
        // The touch controls' three anchored button regions (member slots 80, 92 and 104), whose
        // shown byte the HUD markers set.
        const u32 touch = gaddr(&app.controller()) + offsetof(InGameController, touchLook);
        for (u32 i = 0; i < 3; i++) ref<u32>(touch + 80 + 12 * i) = gaddr(regions[i]);
    }
    static u32 placed(u32 parent, float x, float y, float z, float turn, u32 node) {
        f_0036bc00(node, fbits(x), fbits(y), fbits(z), sp());
        f_0036c128(node, fbits(turn), fbits(0.0f), fbits(1.0f), StackArgs(sp(), {fbits(0.0f)}).sp);
        f_0036280c(parent, node, 0, 0, sp());
        return node;
    }
    // A point of the model in the world, worked out by hand: turned about y, then moved.
    static Vec4 in_world(const Pose& pose, float x, float y, float z) {
        const double a = pose.turn * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
        return {pose.x + float(c * x + s * z), pose.y + y, pose.z + float(-s * x + c * z), 1.0f};
    }
    Vec4 world_of(u32 node) {
        Vec4 out{};
        f_00058f3c(gaddr(&out), node, scene, 0, sp());
        return out;
    }
    struct OnScreen {
        float x, y, depth, w;
    };
    // Whether the touch controls show a button (its shown query).
    int button_shown(fn_t query) {
        return int(
            lo32(query(gaddr(&app.controller()) + offsetof(InGameController, touchLook), 0, 0, 0, sp())) &
            0xFF);
    }
    OnScreen on_screen(const Vec4& at) {
        OnScreen s{};
        f_0003d770(gaddr(&s), gaddr(&camera), gaddr(&at), 0, sp());
        return s;
    }
};

std::string point_text(const char* what, float x, float y, float z) {
    char b[96];
    std::snprintf(b, sizeof b, "%s %.2f %.2f %.2f\n", what, x + 0.0f, y + 0.0f, z + 0.0f);
    return b;
}
std::string point_text(const char* what, const Vec4& v) { return point_text(what, v.x, v.y, v.z); }

// Each HUD marker's point is a point of the level's scene world, as the controls project it
// (through the game camera) to place the touch button over it: the reload node's position (HUD
// marker 1, the third button), the weapon's aim point (HUD marker 2, the fifth button) and the tool
// marker above the marker node (HUD marker 3, the fourth button), wherever the model stands and
// however it is turned. The aim marker node stands on the aim point too: its translation is read
// in its parent's (the type node's) coordinates. The tool's display and the meter group take the
// marker node's place in the model, whatever the model's own place. Each button, projected from
// its marker's point, falls on the pixel of its node inside the screen.
TEST(PlayerMarkers, TheMarkersStandOnTheirNodesInTheLevelsWorld) {
    const struct {
        const char* what;
        Pose pose;
    } rows[] = {
        {"at the origin", {0, 0, 0, 0}},
        {"away from the origin", {10, 0, 0, 0}},
        {"away and turned a quarter", {10, 0, 0, 90}},
        {"at the origin, turned back", {0, 0, 0, 180}},
        {"away on every axis, turned", {-6, 1.5f, -14, 45}},
    };
    std::vector<std::function<void()>> children;
    for (const auto& row : rows)
        children.push_back([&row] {
            // Left to the process's end: the child ends after the step.
            auto& m = *new MarkerScene(row.pose);
            const Player& p = m.t.p();
            const InGameController& k = m.app.controller();
            f_0018e76c(m.t.addr(), 0, 0, 0, sp());
            // HUD markers 1 to 3: the third, fifth and fourth buttons.
            const Anchor* huds[] = {&k.buttonAnchor1, &k.buttonAnchor0, &k.buttonAnchor2};
            const fn_t shown[] = {f_0007e080, f_0007dfd0, f_0007e028};
            // The tool marker a quarter above the marker node: the model turns about y only.
            const Vec4 marker = m.world_of(m.marker);
            const Vec4 tool_point{marker.x, marker.y + 0.25f, marker.z, 1.0f};
            const Vec4 nodes[] = {m.world_of(m.reload), m.world_of(m.aim), tool_point};
            std::string out;
            for (int i = 0; i < 3; i++) {
                const Anchor& a = *huds[i];
                const Vec4 hud{a.v[0], a.v[1], a.v[2], 1.0f};
                out += point_text(("hud" + std::to_string(i + 1)).c_str(), hud);
                out += point_text(("node" + std::to_string(i + 1)).c_str(), nodes[i]);
                const auto b = m.on_screen(hud), n = m.on_screen(nodes[i]);
                const bool on = std::fabs(b.x - n.x) < 0.5f && std::fabs(b.y - n.y) < 0.5f;
                const bool inside = b.depth > 0 && b.x > 0 && b.x < 640 && b.y > 0 && b.y < 480;
                out += "button" + std::to_string(i + 1) + (on ? " on its node" : " off its node") +
                       (inside ? " inside" : " outside") +
                       (m.button_shown(shown[i]) ? " shown\n" : " hidden\n");
            }
            out += point_text("tool display", g_tool_origin[0], g_tool_origin[1], g_tool_origin[2]);
            const float* g = ref<Transform>(ref<Transformable>(p.meterGroup).general).m;
            out += point_text("meter", g[12], g[13], g[14]);
            std::fputs(out.c_str(), stdout);
            std::fflush(stdout);
            std::_Exit(0);
        });
    const auto results = cvtest::run_in_children(children);
    for (size_t i = 0; i < std::size(rows); i++) {
        const Pose& pose = rows[i].pose;
        // In the model: the reload node at (1, 3, 3) (the type node's (0, 1, 0)), the aim point at
        // (3, 2, 3) (the type node's (0, 0, 2)), the tool marker at (1, 2.25, 3).
        const Vec4 reload = MarkerScene::in_world(pose, 1, 3, 3), aim = MarkerScene::in_world(pose, 3, 2, 3),
                   tool = MarkerScene::in_world(pose, 1, 2.25f, 3);
        const std::string want =
            point_text("hud1", reload) + point_text("node1", reload) + "button1 on its node inside shown\n" +
            point_text("hud2", aim) + point_text("node2", aim) + "button2 on its node inside shown\n" +
            point_text("hud3", tool) + point_text("node3", tool) + "button3 on its node inside shown\n" +
            point_text("tool display", 1, 2, 3) + point_text("meter", 1, 2, 3);
        EXPECT_EQ(results[i].status, 0) << rows[i].what << "\n" << results[i].err;
        EXPECT_EQ(results[i].out, want) << rows[i].what << "\n" << results[i].err;
    }
}

// Raised in another state, or lowered, the aim marker node stays hidden where it was and its HUD
// marker is hidden at its default point; aiming in state 0 it is shown.
TEST(PlayerMarkers, TheAimMarkerShowsOnlyWhileAimingInStateZero) {
    const struct {
        const char* what;
        s32 state;
        u8 aim;
        bool shown;
        const char* seen;
    } rows[] = {
        {"aiming in state 0", 0, 1, true, "node 0.00,0.00,2.00 shown 1 hud 13.00,2.00,3.00 shown 1\n"},
        {"raised in another state", 3, 1, false, "node 0.00,0.00,0.00 shown 0 hud 0.00,0.00,0.00 shown 0\n"},
        {"lowered in state 0", 0, 0, false, "node 0.00,0.00,0.00 shown 0 hud 0.00,0.00,0.00 shown 0\n"},
    };
    std::vector<std::function<void()>> children;
    for (const auto& row : rows)
        children.push_back([&row] {
            auto& m = *new MarkerScene({10, 0, 0, 0});
            Player& p = m.t.p();
            p.state = row.state;
            p.aimMode = row.aim;
            // The node starts the other way round from what the step should leave.
            f_003674c0(m.aim, row.shown ? 0 : 1, 0, 0, sp());
            InGameController& k = m.app.controller();
            k.buttonAnchor0 = {{7, 7, 7, 7}};
            f_0018e76c(m.t.addr(), 0, 0, 0, sp());
            const float* at = ref<Transformable>(m.aim).translation;
            std::printf("node %.2f,%.2f,%.2f shown %d hud %.2f,%.2f,%.2f shown %d\n", at[0], at[1], at[2],
                        int(ref<Node>(m.aim).rendering_enabled), k.buttonAnchor0.v[0], k.buttonAnchor0.v[1],
                        k.buttonAnchor0.v[2], m.button_shown(f_0007dfd0));
            std::fflush(stdout);
            std::_Exit(0);
        });
    const auto results = cvtest::run_in_children(children);
    for (size_t i = 0; i < std::size(rows); i++) {
        EXPECT_EQ(results[i].status, 0) << rows[i].what << "\n" << results[i].err;
        EXPECT_EQ(results[i].out, rows[i].seen) << rows[i].what << "\n" << results[i].err;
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

// The names of the creature's two grab points, as its operations answer them.
WString g_grip_a{}, g_grip_b{};
uint64_t grip_a(u32, u32, u32, u32, u32) { return ret(gaddr(&g_grip_a)); }
uint64_t grip_b(u32, u32, u32, u32, u32) { return ret(gaddr(&g_grip_b)); }

// A creature that holds the player (grab kind 1) shows its grab prompt between its two grab points
// as the game camera sees them: the controller's marker icon is drawn centred on the projection of
// their middle. With no camera in the world nothing is drawn.
TEST(PlayerMarkers, TheGrabPromptStandsBetweenTheCreaturesGrabPoints) {
    for (const bool with_camera : {true, false}) {
        const auto r = cvtest::run_in_child([with_camera] {
            // Left to the process's end: the child ends after the prompt.
            auto& m = *new MarkerScene({0, 0, 0, 0});
            Player& p = m.t.p();
            // The creature's model in the scene world, its grab points at (-1, 2, 3) and (1, 2, 5).
            auto& model = *new SceneHolder{};
            model.node = MarkerScene::placed(m.scene, 0, 0, 0, 0, scenetest::new_group());
            scenetest::set_name(MarkerScene::placed(model.node, -1, 2, 3, 0, scenetest::new_node()),
                                u"grip_a");
            scenetest::set_name(MarkerScene::placed(model.node, 1, 2, 5, 0, scenetest::new_node()),
                                u"grip_b");
            g_grip_a = viewtest::text(u"grip_a"), g_grip_b = viewtest::text(u"grip_b");
            u32* table = new u32[HoldCreatureOp::GrabPromptValue + 1];
            for (u32 i = 0; i <= HoldCreatureOp::GrabPromptValue; i++)
                table[i] = ktest::stub_of("player_markers_zero", answer_zero);
            table[HoldCreatureOp::GrabPointA] = ktest::stub_of("player_markers_grip_a", grip_a);
            table[HoldCreatureOp::GrabPointB] = ktest::stub_of("player_markers_grip_b", grip_b);
            u32* creature = new u32[sizeof(Entity) / 4]();
            creature[0] = gaddr(table);
            ref<Entity>(gaddr(creature)).model.ptr.obj = gaddr(&model);
            p.grabbingCreature.ptr.obj = gaddr(creature);
            p.grabKind = 1;
            if (!with_camera) m.w.game().gameCamera.ptr.obj = 0;
            // The controller's marker icon, 40 by 20.
            const u32 image = scene::allocate_object(sizeof(Image2D), sp());
            f_00363888(image, 100 | 0x8000, 64, 32, sp());
            scene::add_ref(image, sp());
            static u32 texture = scene::allocate_object(sizeof(Texture2D), sp());
            f_0036b2e0(texture, image, 0, 0, sp());
            scene::add_ref(texture, sp());
            auto& frame = *new ImageFrame{};
            const s32 trim[4] = {0, 0, 40, 20}, source[4] = {0, 0, 64, 32};
            f_003847f0(gaddr(&frame), gaddr(&texture), 40, 20,
                       StackArgs(sp(), {gaddr(trim), gaddr(source), 1u}).sp);
            m.app.controller().hudTexture1.ptr.obj = gaddr(&frame);
            // The frame's 2D renderer the prompt draws with.
            const u32 renderer = scene::allocate_object(sizeof(Renderer2D), sp());
            f_003559c8(renderer, 0, 0, 0, sp());
            auto& gles = *new ktest::FakeObject("gles");
            static u32 gles_word = gles.addr();
            f_00356370(renderer, gaddr(&gles_word), 0, 0, sp());
            f_0018f338(m.t.addr(), renderer, 0, 0, sp());
            // The icon: the first four vertices of the batch.
            const Renderer2D& r2 = ref<Renderer2D>(renderer);
            const u32 pos = lo32(f_0036d4f4(r2.positions, 0, 0, 0, sp()));
            float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
            for (u32 k = 0; k < 4 && s32(k) < r2.vertex_count; k++) {
                const float* v = ptr<float>(pos + 16 * k);
                x0 = std::min(x0, v[0]), x1 = std::max(x1, v[0]), y0 = std::min(y0, v[1]),
                y1 = std::max(y1, v[1]);
            }
            const auto want = m.on_screen({0, 2, 4, 1});
            std::printf("vertices %d", r2.vertex_count);
            if (r2.vertex_count >= 4)
                std::printf(" icon %.1f %.1f want %.1f %.1f", (x0 + x1) / 2, (y0 + y1) / 2, want.x, want.y);
            std::printf("\n");
            std::fflush(stdout);
            std::_Exit(0);
        });
        ASSERT_EQ(r.status, 0) << with_camera << "\n" << r.err;
        if (!with_camera) {
            EXPECT_EQ(r.out, "vertices 0\n") << "no camera, no prompt\n" << r.err;
            continue;
        }
        float vertices = 0, x = 0, y = 0, wx = -1, wy = -1;
        ASSERT_EQ(
            std::sscanf(r.out.c_str(), "vertices %f icon %f %f want %f %f", &vertices, &x, &y, &wx, &wy), 5)
            << r.out << r.err;
        EXPECT_GT(wx, 0) << r.out;
        EXPECT_NEAR(x, wx, 0.01f) << r.out;
        EXPECT_NEAR(y, wy, 0.01f) << r.out;
    }
}

}  // namespace
