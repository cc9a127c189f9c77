// The stand-in pack's first level reached through the front-end menu, left through the pause
// menu's quit, and taken up again at its checkpoint by a second start on the same save folder.
// Each start runs in a child of its own on the front-end device; the test's frame driver plays
// the frames as the headless loop does and taps the menu's buttons where the pack's layouts put
// them, each tap once the page it belongs to is up (the page the menu state shows).
#include <btBulletDynamicsCommon.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "game/camera/utility_support.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/entities/items/pickup_item_layout.h"
#include "game/gamedata/inventory_layout.h"
#include "game/player/player_layout.h"
#include "game/screens/front_end_layout.h"
#include "game/screens/front_end_names.h"
#include "game/shell/app_frame.h"
#include "game/ui_controllers/overlay_names.h"
#include "front/input.h"
#include "jvm/audio_track.h"
#include "level_play.h"
#include "tools/standin_menu.h"

extern u32 vt_NamedEventRecord[];

namespace {

namespace sl = standin_level;
using namespace levelplay;

// The front-end device's display, where the scripted taps land.
constexpr int W = 854, H = 480;
// A menu frame lasts as long as on a device, so that the menu's timed moves pass.
constexpr useconds_t MENU_FRAME_US = 16000;
// Pages of the menu state.
constexpr s32 PAGE_MAIN = 7, PAGE_SLOTS = 8, PAGE_CHOICES = 10, PAGE_NEW_GAME = 15,
              PAGE_CONTINUE = 17;
// The zone operation the world calls when the player enters: the checkpoint's.
constexpr u32 ZONE_ENTER_SLOT = 90;
// A tap on the pick-up's card.
constexpr u32 TAP_REACTION_SLOT = 93;
constexpr int RELIC = 15;

// The front-end menu state on the state stack, or 0.
u32 front_end() {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, g_sp0));
    if (!app) return 0;
    const StateStack& stack = ref<StateStack>(ref<GameApplication>(app).base.stack);
    for (u32 a = stack.states.begin; a < stack.states.end; a += sizeof(SharedPtr))
        if (const u32 state = ref<SharedPtr>(a).obj; state && ref<u32>(state) == gaddr(vt_FrontEndMenuState))
            return state;
    return 0;
}
s32 page() {
    const u32 s = front_end();
    return s ? ref<s32>(s + FrontEnd::Page) : -1;
}

// A button of the pack's menu in the display's pixels.
std::string button(const char16_t* layout, const char16_t* name) {
    for (const standin_menu::Page& p : standin_menu::pages())
        for (const standin_menu::Button& b : p.buttons)
            if (p.layout == standin_assets::narrow(layout) && std::u16string(b.name) == name)
                return std::to_string(int(b.ax * W)) + ":" + std::to_string(int(b.ay * H));
    return "0:0";
}

struct Menu {
    Driver& d;
    std::string trail;  // the pages seen, in order, for the failure messages

    void frame() {
        d.device_step();
        usleep(MENU_FRAME_US);
        const s32 p = page();
        const std::string tag = " " + std::to_string(p);
        if (trail.size() < tag.size() || trail.compare(trail.size() - tag.size(), tag.size(), tag) != 0) trail += tag;
    }
    // A tap at `at` in the next frame.
    void tap(const std::string& at) { setenv("CV_CLICKS", (std::to_string(d.frame + 1) + ":" + at).c_str(), 1); }
    // Taps at `at` every `every` frames until `done`; false when it did not come within `limit` frames.
    bool tap_until(const std::string& at, const std::function<bool()>& done, int every = 120, int limit = 3000) {
        for (int i = 0; i < limit; i++) {
            if (done()) return true;
            if (i % every == 0) tap(at);
            frame();
        }
        return done();
    }
    bool wait(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit && !done(); i++) frame();
        return done();
    }
    // Up to the main menu at rest: the splash's waiting panel takes a tap away from the buttons.
    bool to_main() {
        if (!tap_until("200:120", [] { return page() == PAGE_MAIN; }, 200, 4000)) return false;
        for (int i = 0; i < 120; i++) frame();
        return true;
    }
    // Main menu -> play -> slot 0 -> play: the page the slot leads to.
    s32 open_slot0() {
        using namespace MenuNames;
        if (!tap_until(button(kMainMenuLayout, kMainPlay), [] { return page() == PAGE_SLOTS; })) return -1;
        for (int i = 0; i < 120; i++) frame();
        const u32 s = front_end();
        if (!tap_until(button(kSlotsLayout, kSlot0), [&] { return ref<s32>(s + FrontEnd::Slot) == 0; })) return -2;
        for (int i = 0; i < 60; i++) frame();
        if (!tap_until(button(kSlotsLayout, kSlotPlay), [] { return page() != PAGE_SLOTS; })) return -3;
        return page();
    }
    // Where the player stood when the level's world first held it: once the level plays, the
    // spawner's creature comes out and its blows move the player.
    bool restored = false;
    At restored_at{};
    // Loading screen and overlays: taps in the middle until the level is played.
    bool into_level(int limit = 20000) {
        levelplay::end_script("CV_CLICKS");
        for (int i = 0; i < limit && !(d.world() && d.mode() == PLAYING); i++) {
            if (i % 100 == 50) tap(std::to_string(W / 2) + ":" + std::to_string(H / 2));
            if (!restored && d.world() && ref<GameWorld>(d.world()).target.ptr.obj) {
                restored = true;
                restored_at = player_position(d.world());
            }
            d.step();
            usleep(2000);
        }
        levelplay::end_script("CV_CLICKS");
        if (!(d.world() && d.mode() == PLAYING)) return false;
        d.steps(200);
        return true;
    }
};

// A named event as a popup's button sends it, given to the in-game controller's input entry.
bool send_named(u32 controller, const char16_t* name) {
    NamedEventRecord e{gaddr(vt_NamedEventRecord), 1009, {}, 0};
    cu::wstr_literal(e.name, name, g_sp0);
    const bool used = (lo32(f_0006ab98(controller, gaddr(&e), 0, 0, g_sp0)) & 0xFF) != 0;
    cu::wstr_free(e.name, g_sp0);
    return used;
}

std::string checkpoint_of(u32 world) {
    const u32 c = ref<GameWorld>(world).currentCheckpoint;
    return c ? narrow(ref<u32>(c + 8) + 40) : std::string("none");
}

Env front_end_env() { return {{"CV_DEVICE", kFrontEndDevice}}; }

// The player taken into the checkpoint's zone, standing on the floor at its middle (the walk
// there is the road's own test), then the zone's enter action as the world runs it.
void reach_checkpoint(Driver& d, u32 world) {
    const u32 player = ref<GameWorld>(world).target.ptr.obj;
    if (const u32 body = lo32(vcall(player, EntitySlot::GetBody, 0, 0, 0, g_sp0))) {
        btRigidBody& b = *ptr<btRigidBody>(body);
        btTransform t = b.getWorldTransform();
        t.setOrigin(btVector3((sl::CHECKPOINT_ZONE.x0 + sl::CHECKPOINT_ZONE.x1) / 2, t.getOrigin().y(),
                              (sl::CHECKPOINT_ZONE.z0 + sl::CHECKPOINT_ZONE.z1) / 2));
        b.setWorldTransform(t);
        b.setLinearVelocity(btVector3(0, 0, 0));
        b.activate(true);
    }
    d.steps(60);
    vcall(entity_named(world, sl::CHECKPOINT_NODE), ZONE_ENTER_SLOT, 0, 0, 0, g_sp0);
    d.steps(30);
}

// The pause menu's quit: the back key (the front end's Escape: key code 4 with the back keys'
// extra value, scripted as CV_KEYS gives it) opens the pause menu over the level; its quit asks
// and the answer yes leaves the level; the play state fades out to the front end.
void quit_to_menu(Menu& m, u32 world) {
    const u32 controller = lo32(f_0017c790(ref<GameWorld>(world).target.ptr.obj, 0, 0, 0, g_sp0));
    const InGameController& k = ref<InGameController>(controller);
    setenv("CV_KEYS", (std::to_string(m.d.frame + 1) + ":4:1").c_str(), 1);
    m.d.steps(30);
    levelplay::end_script("CV_KEYS");
    std::printf("[pause] mode=%d\n", k.mode);
    const bool quit = send_named(controller, u"pause_action_c");
    std::printf("[quit] used=%d mode=%d\n", quit, k.mode);
    m.d.steps(30);
    const bool yes = send_named(controller, overlay::kYesButton);
    std::printf("[yes] used=%d mode=%d\n", yes, k.mode);
    const bool back = m.wait([] { return page() == PAGE_MAIN; }, 3000);
    std::printf("[menu] %d pages%s\n", back, m.trail.c_str());
}

// The program's end as the frame loop ends it: the app is paused, then the sound stops.
void exit_program() {
    host_lifecycle(0);
    cv_java_audio_shutdown(g_sp0);
}

// Where a child's line "[tag] x y z" puts the player.
At at_of(const std::string& out, const std::string& tag) {
    float v[3] = {0, 0, 0};
    read_line(out, tag, v, 3);
    return {v[0], v[1], v[2]};
}

std::string file_text(const std::string& path) { return cvtest::read_text(path); }

}  // namespace

// The level started from the menu, left and taken up again. The first start (an empty slot 0)
// goes play -> slot 0 -> play -> the choices of a new game -> start, and plays the level from its
// start; it takes the relic, reaches the checkpoint (the game is stored), quits through the pause
// menu back to the main menu, and the program ends. The second start on the same save folder goes
// play -> slot 0 -> play, which now continues the slot: the level is played at the checkpoint
// (the chain's current one is cp1, the player stands in its zone where it stood when the game
// was stored) with the relic still held.
TEST(PackResume, ALevelLeftAtItsCheckpointIsContinuedThereByTheNextStart) {
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata"), files = data + "/files/";
    const cvtest::RunResult first = play_driven(
        data,
        [](Driver& d) {
            using namespace MenuNames;
            Menu m{d, ""};
            if (!m.to_main()) return (void)std::printf("[stopped] before the main menu:%s\n", m.trail.c_str());
            std::printf("[slot] page %d\n", m.open_slot0());
            for (int i = 0; i < 120; i++) m.frame();
            m.tap(button(kChoicesLayout, kChoice0));
            for (int i = 0; i < 120; i++) m.frame();
            m.tap_until(button(kChoicesLayout, kChoiceStart), [] { return page() != PAGE_CHOICES; });
            std::printf("[start] page %d\n", page());
            if (!m.into_level()) return (void)std::printf("[stopped] no level:%s\n", m.trail.c_str());
            const u32 world = d.world();
            const At a = player_position(world);
            std::printf("[level] %s\n[at start] %.3f %.3f %.3f\n", checkpoint_of(world).c_str(), a.x, a.y, a.z);
            const u32 relic = entity_named(world, sl::PICKUP_NODE);
            if (const u32 card = relic ? ref<PickupItem>(relic).cardMesh : 0) ref<Node>(card).rendering_enabled = 1;
            if (relic) vcall(relic, TAP_REACTION_SLOT, 0, 0, 0, g_sp0);
            std::printf("[taken] %s\n", inventory_of(world).c_str());
            reach_checkpoint(d, world);
            const At c = player_position(world);
            std::printf("[checkpoint] %s\n[stored at] %.3f %.3f %.3f\n", checkpoint_of(world).c_str(), c.x, c.y,
                        c.z);
            quit_to_menu(m, world);
            exit_program();
            std::printf("[ended]\n");
        },
        front_end_env());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err.find("!! "), std::string::npos) << first.err;
    EXPECT_NE(first.out.find("[slot] page " + std::to_string(PAGE_CHOICES) + "\n"), std::string::npos)
        << "an empty slot leads to the choices of a new game\n"
        << first.out;
    EXPECT_NE(first.out.find("[start] page " + std::to_string(PAGE_NEW_GAME) + "\n"), std::string::npos) << first.out;
    ASSERT_NE(first.out.find("[level] " + sl::START_CHECKPOINT + "\n"), std::string::npos)
        << "the first start plays from the level's start\n"
        << first.out;
    EXPECT_NE(first.out.find("[taken] " + std::to_string(RELIC) + ":1 "), std::string::npos) << first.out;
    ASSERT_NE(first.out.find("[checkpoint] " + sl::CHECKPOINT + "\n"), std::string::npos) << first.out;
    const At stored = at_of(first.out, "stored at");
    EXPECT_TRUE(sl::CHECKPOINT_ZONE.holds({stored.x, stored.y, stored.z})) << first.out;
    // The pause menu's quit: the pause menu opens over the level, the quit asks, yes leaves.
    EXPECT_NE(first.out.find("[pause] mode=" + std::to_string(ControllerMode::Pause) + "\n"), std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("[quit] used=1 mode=" + std::to_string(ControllerMode::ConfirmC) + "\n"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("[yes] used=1 "), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("[menu] 1 "), std::string::npos) << "back at the main menu\n" << first.out;
    EXPECT_NE(first.out.find("[ended]\n"), std::string::npos) << first.out;
    // What the first start leaves: the profile and the slot's two files.
    for (const char* f : {"profile.sav", "slot0.start.sav", "slot0.progress.sav"})
        EXPECT_FALSE(file_text(files + f).empty()) << f;

    const cvtest::RunResult second = play_driven(
        data,
        [](Driver& d) {
            Menu m{d, ""};
            if (!m.to_main()) return (void)std::printf("[stopped] before the main menu:%s\n", m.trail.c_str());
            std::printf("[slot] page %d\n", m.open_slot0());
            if (!m.into_level()) return (void)std::printf("[stopped] no level:%s\n", m.trail.c_str());
            const u32 world = d.world();
            const At a = m.restored_at;
            std::printf("[level] %s\n[at] %.3f %.3f %.3f\n[held] %s\n", checkpoint_of(world).c_str(), a.x, a.y,
                        a.z, inventory_of(world).c_str());
        },
        front_end_env());
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err.find("!! "), std::string::npos) << second.err;
    EXPECT_NE(second.out.find("[slot] page " + std::to_string(PAGE_CONTINUE) + "\n"), std::string::npos)
        << "a slot with progress continues\n"
        << second.out;
    ASSERT_NE(second.out.find("[level] " + sl::CHECKPOINT + "\n"), std::string::npos) << second.out;
    const At at = at_of(second.out, "at");
    EXPECT_TRUE(sl::CHECKPOINT_ZONE.holds({at.x, at.y, at.z})) << second.out;
    EXPECT_NEAR(at.x, stored.x, 0.25f) << second.out;
    EXPECT_NEAR(at.z, stored.z, 0.25f) << second.out;
    EXPECT_NE(second.out.find("[held] " + std::to_string(RELIC) + ":1 "), std::string::npos) << second.out;
}
