// The stand-in pack's first level played from the front-end menu to its checkpoint and back to the
// menu by input alone, then continued by the next start. Each start runs in a child of its own on
// the front-end device; the test's frame driver plays the frames as the headless loop does, the
// front end's keys and look turn and walk the player, taps land on the hotspot markers, the fire
// button and the HUD's buttons where the game puts them. The children only read the world and
// print what they find at each step.
#include <cstdio>
#include <string>

#include "game/gamedata/profile_layout.h"
#include "level_road.h"

namespace {

using namespace levelroad;

// The fire button's place on the display: the right-hand side, low.
constexpr int FIRE_X = 780, FIRE_Y = 420;
// The player's states this run waits on: ready, and the presentation of a weapon taken.
constexpr s32 PLAYER_READY = 0, PLAYER_PRESENTING = 30;
constexpr int RELIC = 15;

Env front_end_env() { return {{"CV_DEVICE", kFrontEndDevice}}; }

void where(Driver& d, const char* tag) {
    const u32 world = d.world();
    const At a = player_position(world);
    const Player& p = player_of(world);
    std::printf("[%s] frame %d at %.2f %.2f %.2f state %d slot %d rounds %d checkpoint %s aim %d held %s\n",
                tag, d.frame, a.x, a.y, a.z, p.state, p.currentSlot, rounds_in_hand(world),
                checkpoint_of(world).c_str(), p.aimMode, inventory_of(world).c_str());
}

// The frames until the player is ready again (its state back to 0), at most `limit`.
bool ready(Driver& d, int limit = 20000) {
    const Player& p = player_of(d.world());
    for (int i = 0; i < limit && p.state != PLAYER_READY; i++) front_end_frame(d);
    return p.state == PLAYER_READY;
}

// The weapon lowered as a player lowers it: the HUD's pause menu opened and left again (leaving
// it drops an aim the player does not hold, unless the profile's aim toggle is on).
void lower_the_weapon(Driver& d) {
    click(d, hud_button(hud::kMenuButton));
    click(d, hud_button(hud::kWeaponPauseButton));
    click(d, hud_button(hud::kResumeButton));
}

// A pick-up taken as a player takes it: walked up to, its card's marker tapped.
bool take(Driver& d, const std::string& node, const sl::Point& at) {
    const u32 item = entity_named(d.world(), node);
    if (!item) return false;
    const bool turned = turn_to(d, at, 0.1f);
    const bool reached = turned && walk_until(
                                       d, [&] { return distance_to(d.world(), at) <= 0.25f; }, 20000);
    if (!reached) {
        const At a = player_position(d.world());
        std::printf("[not at] %s turned %d reached %d at %.2f %.2f bearing %.3f\n", node.c_str(), turned,
                    reached, a.x, a.z, bearing(d.world(), at));
        return false;
    }
    for (int i = 0; i < 100; i++) front_end_frame(d);
    if (!marker_shown(item)) {
        const Marker m = marker_of(item);
        std::printf("[no card] %s found %d active %d enabled %d at %d %d\n", node.c_str(), m.found, m.active,
                    ref<HotspotEntity>(item).markersEnabled, m.x, m.y);
        return false;
    }
    tap_marker(d, item);
    for (int i = 0; i < 20000 && player_of(d.world()).state == PLAYER_PRESENTING; i++) front_end_frame(d);
    return ready(d);
}

// One round at whatever the player faces: the fire button tapped (the first tap raises the
// weapon), then the frames until the player is ready again.
void fire(Driver& d) {
    finger_tap(d, FIRE_X, FIRE_Y, 400, 2);
    ready(d);
}

// The level's creature met and brought down: the player walks on through the open doorway until
// the spawner lets the creature out, raises the pistol, and while the creature comes on turns the
// pistol's muzzle onto it and fires until it no longer lives.
bool defeat_the_creature(Driver& d) {
    const u32 world = d.world();
    u32 c = 0;
    turn_to(d, {player_position(world).x, 0, sl::SPAWNER.z});
    walk_until(
        d, [&] { return (c = first_of_type(world, sl::TYPE_CREATURE)) != 0; }, 20000);
    if (!c) return false;
    const Player& p = player_of(world);
    const u32 pistol = p.slots[p.currentSlot];
    turn_muzzle_to(d, pistol, position_of(c), 0.03f);
    // The first tap raises the pistol.
    if (!p.aimMode) finger_tap(d, FIRE_X, FIRE_Y, 2, 2);
    for (int i = 0; i < 400 && !p.aimMode; i++) front_end_frame(d);
    std::printf("[creature near] %.2f aim %d\n", distance_to(world, position_of(c)), p.aimMode);
    for (int shot = 0; shot < 8 && alive(c); shot++) {
        const bool turned = turn_muzzle_to(d, pistol, position_of(c), 0.03f);
        std::printf("[shot] turned %d distance %.2f state %d\n", turned, distance_to(world, position_of(c)),
                    p.state);
        // The pistol's cadence run out first: a tap before it only clicks.
        for (int i = 0; i < 5000 && p.weaponCountdown != 0; i++) front_end_frame(d);
        finger_tap(d, FIRE_X, FIRE_Y, 3, 2);
        ready(d);
    }
    return !alive(c);
}

// The first start: the menu to a new game on slot 0, the level played to its checkpoint, the
// pause menu's quit back to the menu, the program's end.
void first_start(Driver& d) {
    Menu m{d, ""};
    if (!m.to_main()) return (void)std::printf("[stopped] before the main menu:%s\n", m.trail.c_str());
    std::printf("[slot] page %d\n", m.open_slot0());
    std::printf("[start] page %d\n", m.start_new_game());
    if (!m.into_level()) return (void)std::printf("[stopped] no level:%s\n", m.trail.c_str());
    const u32 world = d.world();
    front_set_drawable(MENU_W, MENU_H, MENU_W, MENU_H);
    where(d, "level");

    // Pick up the pistol and the relic lying ahead of the start; one round fired at nothing.
    std::printf("[pistol] %d\n", take(d, sl::WEAPON_PICKUP_NODE, sl::WEAPON_PICKUP));
    std::printf("[relic] %d\n", take(d, sl::PICKUP_NODE, sl::PICKUP));
    fire(d);
    fire(d);
    where(d, "fired");
    lower_the_weapon(d);
    where(d, "lowered");

    // Down the hall into the checkpoint's zone, which stores the game; then the switch's marker
    // tapped unlocks the door, the door's marker opens it.
    const u32 lever = entity_named(world, sl::SWITCH_NODE), door = entity_named(world, sl::DOOR_NODE);
    if (!lever || !door) return;
    turn_to(d, {0, 0, -30});
    if (!walk_until(
            d, [&] { return checkpoint_of(world) == sl::CHECKPOINT; }, 60000))
        return where(d, "no checkpoint");
    where(d, "stored");
    if (!walk_until(
            d, [&] { return marker_shown(lever); }, 100000))
        return where(d, "no switch marker");
    tap_marker(d, lever, 200);
    where(d, "switch tapped");
    turn_to(d, {0, 0, -30});
    if (!walk_until(
            d, [&] { return marker_shown(door); }, 100000))
        return where(d, "no door marker");
    tap_marker(d, door, 600);
    where(d, "door tapped");

    // The creature out of its spawner: turned to and shot down.
    std::printf("[defeated] %d\n", defeat_the_creature(d));
    where(d, "fight");

    // Back up the hall into the checkpoint's zone, which stored the game on the way to the switch.
    const sl::Point zone{(sl::CHECKPOINT_ZONE.x0 + sl::CHECKPOINT_ZONE.x1) / 2, 0,
                         (sl::CHECKPOINT_ZONE.z0 + sl::CHECKPOINT_ZONE.z1) / 2};
    turn_to(d, zone);
    if (!walk_until(
            d,
            [&] {
                const At a = player_position(world);
                return checkpoint_of(world) == sl::CHECKPOINT && sl::CHECKPOINT_ZONE.holds({a.x, a.y, a.z});
            },
            60000))
        return where(d, "no checkpoint");
    for (int i = 0; i < 200; i++) front_end_frame(d);
    where(d, "checkpoint");

    where(d, "before the pause");
    // The HUD's menu button, the pause, the quit and its question's yes: back at the main menu.
    const u32 controller = controller_of(world);
    click(d, hud_button(hud::kMenuButton));
    click(d, hud_button(hud::kWeaponPauseButton));
    std::printf("[pause] mode %d\n", controller_mode(world));
    click(d, hud_button(hud::kQuitButton));
    std::printf("[question] %d\n", question_shown(d, controller));
    click(d, hud_button(overlay::kYesButton));
    const bool back = m.click_until(
        std::to_string(MENU_W / 2) + ":" + std::to_string(MENU_H / 5),
        [] { return menu_page() == PAGE_MAIN && !played_world(); }, 500, 20000);
    std::printf("[menu] %d\n", back);
    exit_program();
    std::printf("[ended]\n");
}

// A child's line "[tag] frame F at X Y Z state S slot K rounds R checkpoint NAME held ...".
struct Step {
    bool found = false;
    At at{};
    int state = -1, slot = -1, rounds = -1, aim = -1;
    std::string checkpoint, held;
};
Step step_of(const std::string& out, const std::string& tag) {
    Step s;
    const size_t at = out.find("[" + tag + "] frame ");
    if (at == std::string::npos) return s;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    char name[64] = {};
    int frame = 0;
    s.found = std::sscanf(line.c_str() + tag.size() + 3,
                          "frame %d at %f %f %f state %d slot %d rounds %d checkpoint %63s aim %d", &frame,
                          &s.at.x, &s.at.y, &s.at.z, &s.state, &s.slot, &s.rounds, name, &s.aim) == 9;
    s.checkpoint = name;
    const size_t held = line.find(" held ");
    if (held != std::string::npos) s.held = line.substr(held + 6);
    return s;
}

}  // namespace

// The main road: from the menu a new game starts the level at its start; the player takes the
// pistol and the relic from their cards, fires, turns and walks down the hall, taps the switch
// (the door unlocks) and the door (it opens), shoots the creature that comes out of its spawner
// until it is down, walks back into the checkpoint's zone (which stored the game on the way down the
// hall), and leaves through the
// HUD's pause menu and its question for the main menu; the program ends. The next start on the
// same save folder continues the slot at the checkpoint, with the relic and the pistol held.
// On the way the pause menu is opened and left once with the pistol raised: leaving it lowers it.
TEST(PackMainRoad, TheLevelIsPlayedFromTheMenuToItsCheckpointAndContinuedThereByInput) {
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata");
    const cvtest::RunResult first = play_driven(data, first_start, front_end_env());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err.find("!! "), std::string::npos) << first.err;
    EXPECT_NE(first.out.find("[slot] page " + std::to_string(PAGE_CHOICES) + "\n"), std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("[start] page " + std::to_string(PAGE_NEW_GAME) + "\n"), std::string::npos)
        << first.out;
    const Step level = step_of(first.out, "level");
    ASSERT_TRUE(level.found) << first.out;
    EXPECT_EQ(level.checkpoint, sl::START_CHECKPOINT);

    // Picked up and fired.
    EXPECT_NE(first.out.find("[pistol] 1\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("[relic] 1\n"), std::string::npos) << first.out;
    const Step fired = step_of(first.out, "fired");
    ASSERT_TRUE(fired.found) << first.out;
    EXPECT_EQ(fired.slot, 0) << "the pistol in hand\n" << first.out;
    EXPECT_EQ(fired.state, PLAYER_READY) << first.out;
    EXPECT_NE(fired.held.find(std::to_string(RELIC) + ":1"), std::string::npos) << first.out;
    EXPECT_EQ(fired.aim, 1) << "the pistol raised by the first tap\n" << first.out;
    const Step lowered = step_of(first.out, "lowered");
    ASSERT_TRUE(lowered.found) << first.out;
    EXPECT_EQ(lowered.aim, 0) << "the pause menu left lowers the pistol\n" << first.out;
    const Step fight = step_of(first.out, "fight");
    ASSERT_TRUE(fight.found) << first.out;
    EXPECT_LT(fight.rounds, fired.rounds) << "rounds fired at the creature\n" << first.out;
    EXPECT_NE(first.out.find("[defeated] 1\n"), std::string::npos) << first.out;

    // Through the door to the checkpoint, stored.
    EXPECT_TRUE(step_of(first.out, "switch tapped").found) << first.out;
    EXPECT_TRUE(step_of(first.out, "door tapped").found) << first.out;
    const Step cp = step_of(first.out, "checkpoint");
    ASSERT_TRUE(cp.found) << first.out;
    EXPECT_EQ(cp.checkpoint, sl::CHECKPOINT);
    EXPECT_TRUE(sl::CHECKPOINT_ZONE.holds({cp.at.x, cp.at.y, cp.at.z})) << first.out;

    // Out through the pause menu's quit to the menu, and the end.
    EXPECT_NE(first.out.find("[pause] mode " + std::to_string(ControllerMode::Pause) + "\n"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("[question] 1\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("[menu] 1\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("[ended]\n"), std::string::npos) << first.out;
    for (const char* f : {"profile.sav", "slot0.start.sav", "slot0.progress.sav"})
        EXPECT_FALSE(cvtest::read_text(data + "/files/" + f).empty()) << f;

    // The next start continues the slot at the checkpoint with what the player held.
    const cvtest::RunResult second = play_driven(
        data,
        [](Driver& d) {
            Menu m{d, ""};
            if (!m.to_main())
                return (void)std::printf("[stopped] before the main menu:%s\n", m.trail.c_str());
            std::printf("[slot] page %d\n", m.open_slot0());
            At restored{};
            if (!m.into_level([&](u32 world) { restored = player_position(world); }))
                return (void)std::printf("[stopped] no level:%s\n", m.trail.c_str());
            where(d, "continued");
            std::printf("[restored at] %.2f %.2f %.2f\n", restored.x, restored.y, restored.z);
        },
        front_end_env());
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err.find("!! "), std::string::npos) << second.err;
    EXPECT_NE(second.out.find("[slot] page " + std::to_string(PAGE_CONTINUE) + "\n"), std::string::npos)
        << second.out;
    const Step continued = step_of(second.out, "continued");
    ASSERT_TRUE(continued.found) << second.out;
    EXPECT_EQ(continued.checkpoint, sl::CHECKPOINT);
    EXPECT_NE(continued.held.find(std::to_string(RELIC) + ":1"), std::string::npos) << second.out;
    EXPECT_EQ(continued.slot, 0) << "the pistol in hand\n" << second.out;
    EXPECT_GE(continued.rounds, 0) << second.out;
    float v[3] = {0, 0, 0};
    ASSERT_TRUE(read_line(second.out, "restored at", v, 3)) << second.out;
    EXPECT_TRUE(sl::CHECKPOINT_ZONE.holds({v[0], v[1], v[2]})) << second.out;
    // Where the player stood when the game was stored.
    const Step stored = step_of(first.out, "stored");
    ASSERT_TRUE(stored.found) << first.out;
    EXPECT_NEAR(v[0], stored.at.x, 0.5f) << second.out;
    EXPECT_NEAR(v[2], stored.at.z, 0.5f) << second.out;
}

// The slot's page answers what the profile says of the slot, not its progress file: a level
// quit before its checkpoint has its progress stored by its start (the slot's save-game state is
// Progress and its progress file written), but the slot is marked in use only when a checkpoint
// stores the game, so the next start's play on the slot offers the choices of a new game again.
// Every step is a tap: the menu's buttons, the HUD's menu button, the pause menu's quit and the
// question's yes.
TEST(PackMainRoad, ALevelQuitBeforeItsCheckpointOffersANewGameAgain) {
    cvtest::TempDir dir;
    const std::string data = dir.file("userdata");
    const cvtest::RunResult first = play_driven(
        data,
        [](Driver& d) {
            Menu m{d, ""};
            if (!m.to_main())
                return (void)std::printf("[stopped] before the main menu:%s\n", m.trail.c_str());
            std::printf("[slot] page %d\n", m.open_slot0());
            std::printf("[start] page %d\n", m.start_new_game());
            if (!m.into_level()) return (void)std::printf("[stopped] no level:%s\n", m.trail.c_str());
            const u32 world = d.world();
            front_set_drawable(MENU_W, MENU_H, MENU_W, MENU_H);
            std::printf("[stored] state %u checkpoint %s\n",
                        lo32(f_001b06cc(ref<GameWorld>(world).saveSlot.ptr.obj, 0, 0, 0, g_sp0)),
                        checkpoint_of(world).c_str());
            const u32 controller = controller_of(world);
            click(d, hud_button(hud::kMenuButton));
            click(d, hud_button(hud::kWeaponPauseButton));
            std::printf("[pause] mode %d\n", controller_mode(world));
            click(d, hud_button(hud::kQuitButton));
            std::printf("[question] %d\n", question_shown(d, controller));
            click(d, hud_button(overlay::kYesButton));
            const bool back = m.click_until(
                std::to_string(MENU_W / 2) + ":" + std::to_string(MENU_H / 5),
                [] { return menu_page() == PAGE_MAIN && !played_world(); }, 500, 20000);
            std::printf("[menu] %d\n", back);
            exit_program();
        },
        front_end_env());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err.find("!! "), std::string::npos) << first.err;
    ASSERT_NE(first.out.find("[start] page " + std::to_string(PAGE_NEW_GAME) + "\n"), std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("[stored] state " + std::to_string(SAVE_PROGRESS) + " checkpoint " +
                             sl::START_CHECKPOINT + "\n"),
              std::string::npos)
        << "the level's start stores its progress\n"
        << first.out;
    ASSERT_NE(first.out.find("[menu] 1\n"), std::string::npos) << "quit back to the menu\n" << first.out;
    EXPECT_FALSE(cvtest::read_text(data + "/files/slot0.progress.sav").empty());

    const cvtest::RunResult second = play_driven(
        data,
        [](Driver& d) {
            Menu m{d, ""};
            if (!m.to_main())
                return (void)std::printf("[stopped] before the main menu:%s\n", m.trail.c_str());
            std::printf("[slot] page %d\n", m.open_slot0());
        },
        front_end_env());
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("[slot] page " + std::to_string(PAGE_CHOICES) + "\n"), std::string::npos)
        << "the slot quit before its checkpoint leads to a new game's choices\n"
        << second.out;
}
