// The stand-in pack's first level played by input, its output handed to the audio track as a
// device takes it (SDL's disk driver): the player takes the relic, the pistol and its box of
// rounds from their cards, fires the pistol and fires it empty, which reloads it from the box,
// walks into the checkpoint's zone, taps the switch and the door, and stays at the open door while
// the creature comes through and strikes until the player's health is below half. The child keeps
// every frame the game's output handed to the track and notes, just before each action, how many
// frames the game's mixer had rendered, and again once the track has been handed well past them;
// the test then finds each action's sound (its pack sample's tone) in that stretch of the stream
// and nowhere before. The stretch is the game's own count: however late the threads of the mixer,
// the output or the device run, a sound the action made lies inside it, and a sound played early
// or late by the game lies outside.
#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "game/camera/animation/animation_types.h"
#include "game/camera/animation_layout.h"
#include "game/entities/mechanisms/mechanism_layout.h"
#include "jvm/audio_track.h"
#include "level_road.h"
#include "track_capture.h"

namespace {

using namespace levelroad;

constexpr int FIRE_X = 780, FIRE_Y = 420;
// The play state's mode while it fades the level in.
constexpr s32 FADING_IN = 1;
constexpr s32 PLAYER_READY = 0, PLAYER_PRESENTING = 30, PLAYER_FIRING = 3;
// The frames an action's stretch runs on after it: far more than the mixer's blocks in flight and
// a sample's length.
constexpr size_t RUN_ON_FRAMES = size_t(0.6 * trackcapture::kTrackRate);

using trackcapture::OutputTap;

// Where the game's output is: the frames its mixer has rendered.
size_t rendered() { return size_t(OutputTap::rendered()); }

// One action's stretch of the stream: "[action] NAME FROM TO" (TO 0: the action did not come about).
struct Action {
    std::string name;
    size_t from = 0, to = 0;
};

// The clip the level's creature plays now, or "" without a creature or a player of its clips.
std::string creature_clip(u32 world) {
    const ObjectVector& all = ref<GameWorld>(world).allEntities;
    for (u32 at = all.begin; at < all.end; at += sizeof(SharedSlot))
        if (const u32 e = ref<SharedSlot>(at).ptr.obj; e && ref<Entity>(e).typeId == sl::TYPE_CREATURE) {
            const u32 holder = ref<Entity>(e).model.ptr.obj;
            const u32 player = holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
            return player ? narrow(player + offsetof(AnimationPlayer, currentClip)) : "";
        }
    return "";
}

// The blows that land on the player (its health falls), each with the output's place at the last
// look before it; the first blow that leaves the health at half or below is named so. The hit of
// the creature's charge (its health falls while a charge clip plays) is an impact, which has no
// blow's sound. Once started, it is looked at after every frame the test plays itself; a blow in
// frames played by a shared step shows at the next look, with the place of the look before (a
// stretch that is only wider). At the look that finds the blow below half, the creature is taken
// out of the level: its work is done, and its further blows would end the player (the sounds of
// the blow play at the player's place and go on without it).
struct Blows {
    const Player* player = nullptr;
    u32 world = 0;
    float full = 0, health = 0;
    size_t before = 0;
    std::vector<Action> landed;

    void start(u32 w, const Player& p) {
        world = w, player = &p, full = health = p.health;
        before = rendered();
    }
    void look() {
        if (!player) return;
        if (player->health < health) {
            const bool impact = creature_clip(world).rfind("charge_", 0) == 0;
            landed.push_back({impact                                        ? "impact"
                              : !below_half() && player->health <= full / 2 ? "below_half"
                                                                            : "blow",
                              before, 0});
            if (landed.back().name == "below_half") take_out_of_level(world, sl::TYPE_CREATURE);
        }
        health = player->health;
        before = rendered();
    }
    bool below_half() const {
        for (const Action& b : landed)
            if (b.name == "below_half") return true;
        return false;
    }
};
Blows g_blows;

// Frames, each with a short pause so that the device takes the track on, until the game's mixer
// has rendered `frames` more frames and the track has been handed all of them: the place reached,
// or 0 when that did not come about within `limit` frames. Everything the game played before the
// call is then in the stream.
size_t run_on(Driver& d, size_t frames, int limit = 20000) {
    const size_t until = rendered() + frames;
    for (int i = 0; i < limit && OutputTap::handed() < until; i++) {
        front_end_frame(d);
        g_blows.look();
        usleep(1000);
    }
    return OutputTap::handed() >= until ? until : 0;
}

std::vector<Action> actions_of(const std::string& out) {
    std::vector<Action> v;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("[action] ", 0) != 0) continue;
        std::istringstream f(line.substr(9));
        Action a;
        f >> a.name >> a.from >> a.to;
        v.push_back(a);
    }
    return v;
}

// The frames until the player is ready again.
bool ready(Driver& d, int limit = 20000) {
    const Player& p = player_of(d.world());
    for (int i = 0; i < limit && p.state != PLAYER_READY; i++) front_end_frame(d);
    return p.state == PLAYER_READY;
}

// The pistol raised and ready to fire: a tap of the fire button raises it when it is lowered, as
// a pull on a lowered pistol raises it in place of firing or reloading. That is needed again
// whenever the game has lowered it: a raised pistol left 3.5 s of the host's clock without a shot
// is lowered, and on a busy machine hearing out a stretch of the track can take that long.
bool raise_pistol(Driver& d) {
    const Player& p = player_of(d.world());
    if (!p.aimMode) {
        std::printf("[raise] the pistol is lowered, rounds %d\n", levelroad::rounds_in_hand(d.world()));
        finger_tap(d, FIRE_X, FIRE_Y, 0, 2);
    }
    const auto ready_to_fire = [&] { return p.aimMode && p.state == PLAYER_READY && p.weaponCountdown == 0; };
    for (int i = 0; i < 5000 && !ready_to_fire(); i++) front_end_frame(d);
    return ready_to_fire();
}

// A pick-up stepped up to and its card's marker tapped; false when it could not be reached or its
// card did not show. The tap is the action.
bool take(Driver& d, const std::string& node, const sl::Point& at) {
    const u32 item = entity_named(d.world(), node);
    if (!item) return std::printf("[stopped] no %s\n", node.c_str()) < 0;
    if (!step_to(d, at.x, at.z, 0.1f)) {
        const At p = player_position(d.world());
        return std::printf("[stopped] %s not reached from %.2f %.2f\n", node.c_str(), p.x, p.z) < 0;
    }
    for (int i = 0; i < 100; i++) front_end_frame(d);
    if (!marker_shown(item)) return std::printf("[stopped] no card of %s\n", node.c_str()) < 0;
    const size_t from = rendered();
    tap_marker(d, item);
    for (int i = 0; i < 20000 && player_of(d.world()).state == PLAYER_PRESENTING; i++) front_end_frame(d);
    const size_t to = ready(d) ? run_on(d, RUN_ON_FRAMES) : 0;
    std::printf("[action] %s %zu %zu\n", node.c_str(), from, to);
    return to != 0;
}

// Into play as the driver's own way there goes (a tap in the middle of the screen every 500 frames
// until the level is played), with the track's place noted before each frame: the frame in which
// the play state first fades the level in is the level's start, which starts the level's music.
bool into_play(Driver& d) {
    std::string taps;
    for (int f = 500; f < 40000; f += 500) taps += (taps.empty() ? "" : ",") + std::to_string(f) + ":400:240";
    setenv("CV_CLICKS", taps.c_str(), 1);
    size_t started = 0;
    bool fading = false;
    while (d.frame < 40000 && !(d.world() && d.mode() == PLAYING)) {
        const size_t before = rendered();
        d.step();
        if (!fading && d.world() && d.mode() == FADING_IN) fading = true, started = before;
    }
    levelplay::end_script("CV_CLICKS");
    if (!(d.world() && d.mode() == PLAYING)) return false;
    d.steps(200);
    const size_t to = fading ? run_on(d, RUN_ON_FRAMES) : 0;
    std::printf("[action] level_start %zu %zu\n", started, to);
    return true;
}

// The level played by input: each action's stretch of the stream printed as it comes.
void play_the_actions(Driver& d) {
    if (!into_play(d)) return (void)std::printf("[stopped] no play\n");
    const u32 world = d.world();
    front_set_drawable(MENU_W, MENU_H, MENU_W, MENU_H);
    // Turned down the hall by look input.
    for (int k = 0; k < 3000 && heading(world).z > -0.9995f; k++) front_end_frame(d, 1);
    if (heading(world).z > -0.999f) return (void)std::printf("[stopped] not turned down the hall\n");
    // The level's start (its emitter's sound among it) heard out before the first action.
    const size_t start = run_on(d, 2 * RUN_ON_FRAMES);
    if (!start) return (void)std::printf("[stopped] the track does not run\n");
    std::printf("[start] %zu\n", start);

    // The relic straight ahead of the start, then the pistol a step back on the right.
    if (!take(d, sl::PICKUP_NODE, sl::PICKUP)) return;
    if (!take(d, sl::WEAPON_PICKUP_NODE, sl::WEAPON_PICKUP)) return;
    // The box of rounds on the left: the stock the pistol reloads from.
    if (!take(d, sl::AMMO_PICKUP_NODE, sl::AMMO_PICKUP)) return;

    // The fire button's first tap raises the pistol, the second fires a round.
    if (!raise_pistol(d)) return (void)std::printf("[stopped] the pistol was not raised\n");
    {
        const Player& p = player_of(world);
        const size_t from = rendered();
        const s32 loaded = levelroad::rounds_in_hand(world);
        host_pointer_id(0, 2, float(FIRE_X), float(FIRE_Y));
        front_end_frame(d);
        front_end_frame(d);
        host_pointer_id(2, 2, float(FIRE_X), float(FIRE_Y));
        // On the host's clock a frame may take longer than the firing state lasts: the round the
        // pistol spent tells the shot, whatever the frames saw of the state.
        bool fired = false;
        for (int i = 0; i < 400 || (p.state != PLAYER_READY && i < 5000); i++) {
            front_end_frame(d);
            fired = fired || p.state == PLAYER_FIRING || levelroad::rounds_in_hand(world) < loaded;
        }
        const size_t to = fired ? run_on(d, RUN_ON_FRAMES) : 0;
        std::printf("[action] fire %zu %zu\n", from, to);
        if (!to) return;
    }
    // The rest of the rounds fired, each once the pistol's cadence has run; then the pull on the
    // empty pistol reloads it from the stock. The pull follows the last shot at once: a lowered
    // empty pistol is reloaded by the game itself after a while.
    {
        const Player& p = player_of(world);
        const auto pull = [&] {
            for (int i = 0; i < 5000 && (p.state != PLAYER_READY || p.weaponCountdown != 0); i++)
                front_end_frame(d);
            raise_pistol(d);
            host_pointer_id(0, 2, float(FIRE_X), float(FIRE_Y));
            front_end_frame(d);
            front_end_frame(d);
            host_pointer_id(2, 2, float(FIRE_X), float(FIRE_Y));
            for (int i = 0; i < 40 && p.state == PLAYER_READY; i++) front_end_frame(d);
        };
        for (int k = 0; k < 30 && levelroad::rounds_in_hand(world) > 0; k++) pull();
        const size_t from = rendered();
        const s32 empty = levelroad::rounds_in_hand(world);
        pull();
        bool reloaded = false;
        for (int i = 0; i < 20000 && !reloaded; i++) {
            front_end_frame(d);
            reloaded = p.state == PLAYER_READY && levelroad::rounds_in_hand(world) > 0;
        }
        const size_t to = empty == 0 && reloaded ? run_on(d, RUN_ON_FRAMES) : 0;
        std::printf("[action] reload %zu %zu\n", from, to);
        if (!to) return;
    }
    // The HUD's menu button clicked, then the pause menu's way back (leaving it lowers the pistol):
    // a button of the HUD presses and releases with the sounds every button has.
    {
        const size_t from = rendered();
        click(d, hud_button(hud::kMenuButton));
        std::printf("[action] hud_click %zu %zu\n", from, run_on(d, RUN_ON_FRAMES));
        click(d, hud_button(hud::kWeaponPauseButton));
        click(d, hud_button(hud::kResumeButton));
    }
    run_on(d, RUN_ON_FRAMES);

    // Down the hall into the checkpoint's zone: the game is stored.
    {
        const size_t from = rendered();
        const bool stored = walk_until(
            d, [&] { return checkpoint_of(world) == sl::CHECKPOINT; }, 60000);
        const size_t to = run_on(d, RUN_ON_FRAMES);
        std::printf("[action] checkpoint %zu %zu\n", from, stored ? to : 0);
    }

    // Straight on down the hall to the switch and its marker tapped, then on to the door's panel
    // and its marker.
    const u32 lever = entity_named(world, sl::SWITCH_NODE), door = entity_named(world, sl::DOOR_NODE);
    if (!lever || !door) return (void)std::printf("[stopped] no switch or door\n");
    if (!walk_until(
            d, [&] { return marker_shown(lever); }, 100000))
        return (void)std::printf("[stopped] no switch marker\n");
    run_on(d, RUN_ON_FRAMES);
    {
        const size_t from = rendered();
        tap_marker(d, lever, 200);
        std::printf("[action] switch %zu %zu\n", from, run_on(d, RUN_ON_FRAMES));
    }
    if (!walk_until(
            d, [&] { return ref<LockableDoor>(door).state == DoorState::PanelShown && marker_shown(door); },
            100000))
        return (void)std::printf("[stopped] no door marker\n");
    run_on(d, RUN_ON_FRAMES);
    {
        // The creature waits behind the door: its blows are looked for from the door's tap on.
        g_blows.start(world, player_of(world));
        const size_t from = rendered();
        tap_marker(d, door, 100);
        bool open = false;
        for (int i = 0; i < 20000 && !(open = ref<LockableDoor>(door).state == DoorState::Open); i++) {
            front_end_frame(d);
            g_blows.look();
            usleep(200);
        }
        const size_t to = open ? run_on(d, RUN_ON_FRAMES) : 0;
        std::printf("[action] door %zu %zu\n", from, to);
        if (!to) return;
    }

    // The player stays at the open door: the creature out of its spawner comes through the doorway
    // and strikes. The frames in which a blow lands (the player's health falls) are actions too,
    // up to the blow that takes the player's health below half, which takes the creature out.
    const Player& p = player_of(world);
    for (int i = 0; i < 40000 && !g_blows.below_half() && p.health > 0; i++) {
        front_end_frame(d);
        usleep(500);
        g_blows.look();
    }
    const size_t blows_to = g_blows.below_half() ? run_on(d, RUN_ON_FRAMES) : 0;
    const bool blows_heard = blows_to != 0;
    // Each blow's stretch runs up to the next blow.
    const std::vector<Action>& blows = g_blows.landed;
    for (size_t k = 0; k < blows.size(); k++) {
        const size_t to = k + 1 < blows.size() ? blows[k + 1].from : blows_to;
        const bool first =
            blows[k].name != "impact" && std::none_of(blows.begin(), blows.begin() + k,
                                                      [](const Action& b) { return b.name != "impact"; });
        std::printf("[action] %s %zu %zu\n", first ? "first_blow" : blows[k].name.c_str(), blows[k].from, to);
    }
    if (!blows_heard) return (void)std::printf("[stopped] no blow below half, health %.2f\n", p.health);

    // Back up the hall from the open door (S held) until the door shuts by itself: its closing
    // while the leaves slide and its shut.
    {
        const size_t from = rendered();
        pc_key_event(SDL_SCANCODE_S, true);
        bool shut = false;
        for (int i = 0; i < 40000 && !(shut = ref<LockableDoor>(door).state == DoorState::Closed); i++) {
            front_end_frame(d);
            usleep(200);
        }
        pc_key_event(SDL_SCANCODE_S, false);
        std::printf("[action] door_shut %zu %zu\n", from, shut ? run_on(d, RUN_ON_FRAMES) : 0);
    }
    exit_program();
    std::printf("[ended]\n");
}

// The road played with the tap on the game's output; the stream it handed to the track is saved to
// `stream` once the game has ended.
void play_the_road(Driver& d, const std::string& stream) {
    OutputTap::install();
    d.after_frame = OutputTap::keep_pace;
    play_the_actions(d);
    if (!OutputTap::save(stream)) std::printf("[stopped] the stream was not saved\n");
}

// The pitch of a sound of the pack.
double pitch_of(const std::string& sound) { return trackcapture::pack_sample(sound + ".aiff").hz; }

// Each action's sound reaches the audio track: inside the action's stretch of the stream the game
// handed to the track, the tone of the pack's sample for it is heard, and before the first action that plays
// it, it is not (a window that ends before the action holds none of it). The level's emitter and the HUD's
// buttons play their own sounds meanwhile, mixed in. The pick-up sound plays for both cards; the
// door plays its opening sound as it starts to move and its open sound once it is open, and when
// it shuts behind the player backing away, its closing sound and its shut sound; a blow of
// the creature that lands plays its hit sound, and the one that takes the player's health below
// half the low-health warning as well.
TEST(PackLevelSound, EachActionsSoundReachesTheAudioTrackAfterTheActionAndNotBefore) {
    cvtest::TempDir dir;
    const std::string stream = dir.file("stream.raw");
    const cvtest::RunResult r =
        play_driven(dir.file("userdata"), [&](Driver& d) { play_the_road(d, stream); });
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    ASSERT_NE(r.err.find("[AUDIO_OPEN] "), std::string::npos) << r.err;
    ASSERT_NE(r.out.find("[ended]"), std::string::npos) << r.out;
    ASSERT_EQ(r.out.find("[stopped]"), std::string::npos) << r.out;
    const std::vector<int16_t> left = trackcapture::left_channel(stream);
    const std::vector<Action> actions = actions_of(r.out);

    // The taps that took the start into play pressed buttons too: the buttons' sounds are looked
    // for from the level's start on.
    ASSERT_NE(r.out.find("[start] "), std::string::npos) << r.out;
    const size_t start = std::stoul(r.out.substr(r.out.find("[start] ") + 8));
    struct Case {
        std::string action, sound;
        bool in_the_menus = false;
    };
    const std::vector<Case> cases = {
        {sl::PICKUP_NODE, sl::PICKUP_TAKEN_SOUND},
        {sl::WEAPON_PICKUP_NODE, sl::PICKUP_TAKEN_SOUND},
        {"fire", sl::PISTOL_FIRE_SOUND},
        {"reload", sl::PISTOL_RELOAD_SOUND},
        {"switch", sl::SWITCH_SOUND},
        {"door", sl::DOOR_OPENING_SOUND},
        {"door", sl::DOOR_OPEN_SOUND},
        {"door_shut", sl::DOOR_CLOSING_SOUND},
        {"door_shut", sl::DOOR_SHUT_SOUND},
        {"checkpoint", sl::CHECKPOINT_SOUND},
        {"first_blow", sl::CREATURE_BLOW_SOUND},
        {"below_half", sl::CREATURE_BLOW_SOUND},
        {"below_half", sl::HEALTH_LOW_SOUND},
        {"hud_click", standin_menu::kButtonPress, true},
        {"hud_click", standin_menu::kButtonRelease, true},
        {"level_start", sl::LEVEL_MUSIC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action + ": " + c.sound);
        const double hz = pitch_of(c.sound);
        ASSERT_GT(hz, 0.0);
        const Action* a = nullptr;
        size_t first_from = SIZE_MAX;  // the first action that plays the sound
        for (const Action& x : actions)
            for (const Case& same : cases)
                if (x.name == same.action && same.sound == c.sound) {
                    if (x.name == c.action) a = &x;
                    first_from = std::min(first_from, x.from);
                }
        ASSERT_TRUE(a) << r.out;
        ASSERT_GT(a->to, a->from) << "the action came about\n" << r.out;
        const std::vector<size_t> at = trackcapture::heard_at(left, hz);
        std::string listing;
        for (size_t w : at) listing += " " + std::to_string(w);
        bool inside = false;
        for (size_t w : at) inside = inside || (w + trackcapture::kWindow > a->from && w < a->to);
        EXPECT_TRUE(inside) << "frames " << a->from << ".." << a->to << ", heard in the windows at"
                            << listing;
        for (size_t w : at)
            if (w >= (c.in_the_menus ? start : 0)) {
                EXPECT_GT(w + trackcapture::kWindow, first_from) << "heard before the action, at" << listing;
                break;
            }
    }
}

}  // namespace
