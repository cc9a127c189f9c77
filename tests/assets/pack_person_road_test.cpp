// The stand-in pack's first level played by a person in a window under Xvfb, at two window sizes:
// every input is an SDL event (a click on the menu's buttons, keys held, the captured mouse's
// motion and buttons, clicks on the on-screen markers and the HUD's buttons) taken by the frame
// loop's own dispatch, in-process frame by frame in a child. The win road goes from the menu to a
// new game, takes the pistol from its card, opens the door, shoots the creature down, walks into
// the checkpoint and quits through the pause menu; the next start continues the slot there. The
// loss road stands before the creature until its blows end the player, and retries from the result.
// A screenshot of each step is kept as an artefact and checked against what the step shows. The
// children read the world only to know where to click and to print what happened.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "draw_log.h"
#include "front/pc_input.h"
#include "game/behaviour/ragdoll_layout.h"
#include "game/camera/utility_support.h"
#include "game/entities/mechanisms/mechanism_layout.h"
#include "game/entities/zones/zone_layout.h"
#include "game/gamedata/profile_keys.h"
#include "game/player/level/level_entity_layout.h"
#include "game/scene/scene_types.h"
#include "game/screens/interlude_state.h"
#include "game/screens/option_panel_names.h"
#include "level_road.h"
#include "person_input.h"

namespace {

using namespace levelroad;
using namespace personinput;

// The player's states this road waits on: ready, the presentation of a weapon taken, its end.
constexpr s32 READY = 0, PRESENTING = 30, KILLED = 25, ON_THE_GROUND = 26;
// The play modes of the end: the result overlay, the result menu.
constexpr s32 RESULT = 3, RESULT_MENU = 4;
// The play mode that fades the level out to the front-end menu.
constexpr s32 QUIT_MODE = 7;

const char kPrefix[] = "pack_person_road";
// The frames after a round in which its effects are looked for: the frame after it and then one
// every so many frames, over about a tenth of a second of the fixed game clock.
constexpr int kEffectFrames = 6, kEffectFrameSpacing = 20 / packtest::kScriptedStepMs;

// ---- in the child ----

struct Road : Steps {
    std::string dir;
    Size size;

    // The screenshot of the frame just drawn, kept; "[shot TAG] SHARE".
    void shot(const std::string& tag) const { personinput::shot(dir, kPrefix, tag, size); }
    // "[TAG] frame F at X Y Z state S slot K rounds R checkpoint NAME aim A".
    void where(const char* tag) const {
        const u32 world = d.world();
        const At a = player_position(world);
        const Player& p = player_of(world);
        std::printf("[%s] frame %d at %.2f %.2f %.2f state %d slot %d rounds %d checkpoint %s aim %d\n", tag,
                    d.frame, a.x, a.y, a.z, p.state, p.currentSlot, rounds_in_hand(world),
                    checkpoint_of(world).c_str(), p.aimMode);
    }
    // Turned by the captured mouse toward the point, the mouse let go again.
    bool turn(const sl::Point& to, float tolerance = 0.03f) {
        toggle_mouse_look(d);
        const bool ok = turn_toward(d, to, tolerance);
        toggle_mouse_look(d);
        return ok;
    }
    // A click on a button of the pack's HUD (or its question) where its layout puts it, then the
    // frames a button takes to report its click: until `done` and a few more for the panels it
    // moves, when given.
    void click_hud(const char16_t* name, const std::function<bool()>& done = nullptr) {
        const standin_hud::Button b = hud_button(name);
        const Display s = display();
        click(d, int(b.ax * float(s.w) / g_sx), int(b.ay * float(s.h) / g_sy));
        if (!done) return frames(d, CLICK_FRAMES);
        wait(done, CLICK_FRAMES);
        frames(d, 100);
    }

    // The part of the creature's box on the screen that lies in the window above the player's
    // box (the camera looks past the player from behind), when it is large enough to be seen.
    Box creature_seen(u32 c) const {
        const u32 world = d.world();
        if (!c || !alive(c)) return {false, 0, 0, 0, 0};
        Box b = box_of(world, c);
        b.x0 = std::max(b.x0, 2.0f), b.y0 = std::max(b.y0, 2.0f);
        b.x1 = std::min(b.x1, float(g_w - 3)), b.y1 = std::min(b.y1, float(g_h - 3));
        const Box me = box_of(world, ref<GameWorld>(world).target.ptr.obj);
        if (me.ok && me.x0 < b.x1 && me.x1 > b.x0) b.y1 = std::min(b.y1, me.y0 - 1);
        b.ok = b.ok && b.x1 - b.x0 > 12 && b.y1 - b.y0 > 8;
        return b;
    }
    // The creature seen: its screenshot, and the part of its box seen, "[creature box] X0 Y0 X1 Y1".
    bool shot_creature(u32 c) const {
        const Box b = creature_seen(c);
        if (!b.ok) return false;
        shot("creature");
        std::printf("[creature box] %d %d %d %d\n", int(b.x0), int(b.y0), int(b.x1), int(b.y1));
        return true;
    }
};

// F1 in the menu (its frames as long as a device's): the mouse look on or off.
void mouse_look_in_menu(Driver& d) {
    key(SDL_SCANCODE_F1, true);
    menu_frame(d);
    key(SDL_SCANCODE_F1, false);
    menu_frames(d, 5);
}
// "[TAG look] ON CAPTURED": the mouse look and whether the mouse is captured for it.
void print_look(const char* tag) { std::printf("[%s look] %d %d\n", tag, pc_look_on, pc_capture); }

// The health gauge while the creature's blows land: in every frame after the first blow, whether
// the frame draws the gauge fuller than the health before the last blow (the gauge eases down from
// it, and a blink that showed a full bar read as the health coming back), and whether it draws it
// empty (the blink); and a screenshot of the frame of each of the first two blows and of a frame
// in the second half of the blink's period after it, where the blink empties the gauge.
struct GaugeWatch {
    static constexpr float kEmptySlide = -0.5f, kSlack = 0.01f;
    static constexpr int kBlinkFrames = 180 / packtest::kScriptedStepMs;  // 180 ms after the blow
    float health = -1, before = -1;
    int blows = 0, frames = 0, fuller = 0, empty = 0, shot_at = -1;

    void look(const Road& r, u32 self) {
        const Player& p = ref<Player>(self);
        if (health >= 0 && p.health < health) {
            blows++;
            before = health;
            if (blows <= 2) {
                r.shot("blow_" + std::to_string(blows));
                shot_at = r.d.frame + kBlinkFrames;
            }
        }
        health = p.health;
        if (r.d.frame == shot_at) r.shot("blink_" + std::to_string(blows));
        const float top = asf(lo32(f_00187a84(self, 0, 0, 0, g_sp0)));
        if (!p.gaugeTexture || !blows || !(top > 0) || p.health <= 0) return;
        frames++;
        // The slide of a gauge that reads a health h: h / top x 0.5 - 0.5, at most 0.
        const float slide = ref<Transformable>(p.gaugeTexture).translation[0];
        if (slide > std::min(0.0f, before / top * 0.5f - 0.5f) + kSlack) fuller++;
        if (slide <= kEmptySlide) empty++;
    }
    // "[gauge] BLOWS FRAMES FULLER EMPTY".
    void print() const { std::printf("[gauge] %d %d %d %d\n", blows, frames, fuller, empty); }
};

// "[TAG] frame F health H creature D": the player's health and how far the creature stands from
// it (-1: no creature about).
void print_fight(Driver& d, const char* tag) {
    const u32 world = d.world();
    const u32 c = first_of_type(world, sl::TYPE_CREATURE);
    std::printf("[%s] frame %d health %.1f creature %.2f\n", tag, d.frame, player_of(world).health,
                c && alive(c) ? distance_to(world, position_of(c)) : -1.0f);
}

// The pistol taken as a person takes it: turned to with the mouse, walked onto with W, its card
// clicked, the presentation waited out.
bool take_the_pistol(Road& r) {
    const u32 world = r.d.world();
    const u32 card = entity_named(world, sl::WEAPON_PICKUP_NODE);
    if (!card || !r.turn(sl::WEAPON_PICKUP)) return r.stop("not turned to the pistol");
    r.shot("facing_the_pistol");
    if (!r.walk([&] { return distance_to(world, sl::WEAPON_PICKUP) <= 0.15f; }))
        return r.stop("not at the pistol");
    for (int i = 0; i < 600 && !levelroad::marker_of(card).active; i++) frame(r.d);
    const levelroad::Marker m = levelroad::marker_of(card);
    if (!click_marker(r.d, card)) return r.stop("no card marker");
    const Player& p = player_of(world);
    r.wait([&] { return p.state == PRESENTING; }, 200);
    r.wait([&] { return p.state != PRESENTING; }, 20000);
    frames(r.d, 60);
    r.where("pistol");
    r.shot("pistol_taken");
    // The card taken leaves the level with its marker; a click where the marker was presents the
    // pistol no more.
    const auto card_left = [&] {
        const u32 e = entity_named(world, sl::WEAPON_PICKUP_NODE);
        return !e || (ref<Entity>(e).flags & EF_REMOVED) != 0;
    };
    r.wait(card_left, 3000);
    click(r.d, int(float(m.x) / g_sx), int(float(m.y) / g_sy));
    bool again = false;
    for (int i = 0; i < 300; i++, frame(r.d)) again = again || p.state == PRESENTING;
    std::printf("[card left] %d presented again %d\n", card_left() ? 1 : 0, again ? 1 : 0);
    return p.currentSlot == 0 && p.state == READY;
}

// Down the hall: the switch's marker clicked unlocks the door, the door's marker opens it.
bool open_the_door(Road& r) {
    const u32 world = r.d.world();
    const u32 lever = entity_named(world, sl::SWITCH_NODE), door = entity_named(world, sl::DOOR_NODE);
    if (!lever || !door) return r.stop("no switch or door");
    if (!r.turn({0, 0, -30}) || !r.walk([&] { return marker_shown(lever); }))
        return r.stop("no switch marker");
    if (!click_marker(r.d, lever)) return r.stop("switch marker gone");
    frames(r.d, 200);
    if (!r.turn({0, 0, -30}) || !r.walk([&] { return marker_shown(door); })) return r.stop("no door marker");
    if (!click_marker(r.d, door)) return r.stop("door marker gone");
    frames(r.d, 600);
    r.where("door");
    return true;
}

// A point of the world on the screen, "X,Y" (or "-1,-1" behind the camera).
std::string on_screen(u32 world, const sl::Point& q) {
    const Pixel px = project(world, q.x, q.y, q.z);
    return px.ok ? std::to_string(int(px.x)) + "," + std::to_string(int(px.y)) : "-1,-1";
}
// The world's effect entities (a round's muzzle flash, impact, blood) on the screen: " X,Y" each.
std::string effects_on_screen(u32 world) {
    std::string out;
    const ObjectVector& all = ref<GameWorld>(world).allEntities;
    for (u32 at = all.begin; at < all.end; at += sizeof(SharedSlot))
        if (const u32 e = ref<SharedSlot>(at).ptr.obj;
            e && ref<Entity>(e).typeId >= EFFECT_TYPE_FIRST && ref<Entity>(e).typeId <= EFFECT_TYPE_LAST)
            out += " " + on_screen(world, position_of(e));
    return out;
}

// The door: its state, whether it is still in the level, and its middle on the screen, as
// "[TAG door] state S removed R at X,Y".
void print_door(u32 world, const char* tag) {
    const u32 door = entity_named(world, sl::DOOR_NODE);
    if (!door) return (void)std::printf("[%s door] none\n", tag);
    // Its model's node: drawn, and under the world's scene.
    const u32 holder = ref<Entity>(door).model.ptr.obj, node = holder ? ref<ModelHolder>(holder).node : 0;
    u32 root = node;
    while (root && ref<Node>(root).parent) root = ref<Node>(root).parent;
    GuestTransform t{};
    if (node) f_0005c330(gaddr(&t), node, ref<GameWorld>(world).sceneWorld, 0, g_sp0);
    std::printf("[%s door] state %d removed %d at %s node %d drawn %d in scene %d, at %.2f %.2f %.2f\n", tag,
                ref<LockableDoor>(door).state, ref<Entity>(door).flags & EF_REMOVED ? 1 : 0,
                on_screen(world, {float(sl::DOOR.x), 1.0f, float(sl::DOOR.z)}).c_str(), node ? 1 : 0,
                node ? ref<Node>(node).rendering_enabled : -1,
                root && root == ref<GameWorld>(world).sceneWorld ? 1 : 0, t.origin[0], t.origin[1],
                t.origin[2]);
}

// The creature out of its spawner brought down as a person does it with the mouse look on: the
// muzzle turned onto it with the mouse, the right button raises the pistol, the left fires, round
// after round. The frame before each round and the frame after it are kept ("aimed_N", "fired_N"),
// with the places on the screen of the round's effects and, last, of the muzzle ("[round N] rounds
// BEFORE AFTER effects X,Y ..."); and the first view of the creature ("creature", its box printed).
constexpr float kCloseRange = 1.6f, kFarRange = 3.2f;
bool defeat_the_creature(Road& r) {
    Driver& d = r.d;
    const u32 world = d.world();
    u32 c = 0;
    if (!r.turn({player_position(world).x, 0, sl::SPAWNER.z})) return r.stop("not turned to the spawner");
    if (!r.walk([&] { return (c = first_of_type(world, sl::TYPE_CREATURE)) != 0; }))
        return r.stop("no creature");
    const Player& p = player_of(world);
    const u32 pistol = p.slots[p.currentSlot];
    toggle_mouse_look(d);
    turn_toward(d, muzzle_aim_point(world, pistol, position_of(c)));
    click(d, 0, 0, SDL_BUTTON_RIGHT);
    r.wait([&] { return p.aimMode != 0; }, 400);
    frames(d, 100);
    bool seen = false;
    // How far the creature's trunk stands from the muzzle: a step off, the muzzle is inside it and
    // the round meets only its arms (a blow's swing turns it away) or passes on to the wall.
    const auto away = [&] {
        const sl::Point m = muzzle_at(world, pistol), q = position_of(c);
        return std::hypot(q.x - m.x, q.z - m.z);
    };
    // Every round the pistol has, those of the box taken too once it reloads from them.
    for (int n = 0; n < 24 && alive(c); n++) {
        if (rounds_in_hand(world) <= 0 && !r.wait([&] { return rounds_in_hand(world) > 0; }, 600)) break;
        turn_toward(d, muzzle_aim_point(world, pistol, position_of(c)));
        // Too close: backed down the hall, still facing it, until it is a few steps off again.
        if (away() < kCloseRange) {
            key(SDL_SCANCODE_S, true);
            for (int i = 0; i < 300 && alive(c) && away() < kFarRange; i++) {
                frame(d);
                if (i % 20 == 19) turn_toward(d, muzzle_aim_point(world, pistol, position_of(c)));
            }
            key(SDL_SCANCODE_S, false);
            turn_toward(d, muzzle_aim_point(world, pistol, position_of(c)));
        }
        // The round goes when the player is at the ready (not in a blow's reaction) and the
        // pistol's cadence has run: a pull of the trigger before only clicks.
        r.wait([&] { return p.state == READY && p.weaponCountdown == 0; }, 20000);
        if (!seen) seen = r.shot_creature(c);
        const s32 before = rounds_in_hand(world);
        r.shot("aimed_" + std::to_string(n));
        button(0, 0, true, SDL_BUTTON_LEFT);
        frame(d);
        button(0, 0, false, SDL_BUTTON_LEFT);
        // The frame after the round leaves the muzzle.
        r.wait([&] { return rounds_in_hand(world) < before; }, 200);
        frame(d);
        r.shot("fired_" + std::to_string(n));
        const sl::Point m = muzzle_at(world, pistol);
        // The live particles of the round's effects in each kept frame.
        const auto live = [&] {
            s32 count = 0;
            for (const auto& [e, fx] : effects_of(world)) count += particles_alive(fx->instance);
            return count;
        };
        std::string alive = std::to_string(live());
        // The frames that follow within a glance ("fired_N_K"): an effect's first particles come
        // on its emitters' own schedule, which may start a frame or two after the hit.
        const std::string places = effects_on_screen(world) + " " + on_screen(world, m);
        for (int k = 1; k < kEffectFrames; k++) {
            frames(d, kEffectFrameSpacing);
            r.shot("fired_" + std::to_string(n) + "_" + std::to_string(k));
            alive += "," + std::to_string(live());
        }
        std::printf("[round %d] rounds %d %d alive %s effects%s\n", n, before, rounds_in_hand(world),
                    alive.c_str(), places.c_str());
        // The creature's health after the round, and how far its trunk stands from the muzzle.
        const u32 rig = ref<Entity>(c).ragdoll;
        std::printf("[struck %d] health %.2f away %.2f\n", n,
                    rig ? ref<RagdollPart>(lo32(f_00112c24(rig, 0, 0, 0, g_sp0))).weight : -1.0f, away());
        r.wait([&] { return p.state == READY; }, 20000);
    }
    frames(d, 300);
    r.shot("fallen");
    toggle_mouse_look(d);
    std::printf("[defeated] %d\n", alive(c) ? 0 : 1);
    return !alive(c);
}

// The first start: the menu to a new game on slot 0, the level played to its checkpoint, the
// pause menu's quit back to the menu, the window closed.
void win_road(Driver& d, const std::string& dir, Size size) {
    Road r{d, dir, size};
    // The mouse look turned on in the menu does not take the menu's clicks: the mouse is free on
    // its pages; turned off again for the level's start.
    menu_frames(d, 60);
    mouse_look_in_menu(d);
    print_look("menu");
    std::printf("[slot] page %d\n", open_slot0_in_window(d));
    r.shot("menu_choices");
    mouse_look_in_menu(d);
    print_look("choices");
    std::printf("[start] page %d\n", start_new_game_in_window(d));
    if (!into_play(d)) return (void)r.stop("not in play");
    const u32 world = d.world();
    r.where("level");
    r.shot("level");
    if (!take_the_pistol(r) || !open_the_door(r) || !defeat_the_creature(r)) return;
    r.where("fight");

    // Back up the hall into the checkpoint's zone, which stored the game on the way down.
    const sl::Point zone{(sl::CHECKPOINT_ZONE.x0 + sl::CHECKPOINT_ZONE.x1) / 2, 0,
                         (sl::CHECKPOINT_ZONE.z0 + sl::CHECKPOINT_ZONE.z1) / 2};
    if (!r.turn(zone) ||
        !r.walk(
            [&] {
                const At a = player_position(world);
                return checkpoint_of(world) == sl::CHECKPOINT && sl::CHECKPOINT_ZONE.holds({a.x, a.y, a.z});
            },
            60000))
        return (void)r.stop("no checkpoint");
    frames(d, 200);
    r.where("checkpoint");
    r.shot("checkpoint");

    // With the mouse look on, Escape opens the pause menu and lets the mouse go: its quit, its
    // question's yes take clicks, back to the main menu. The frame before the key and the pause
    // menu's show the same view, dimmed under the menu.
    const u32 controller = controller_of(world);
    toggle_mouse_look(d);
    print_look("checkpoint");
    frames(d, 30);
    r.shot("before_pause");
    press(d, SDL_SCANCODE_ESCAPE);
    r.wait([&] { return controller_mode(world) == ControllerMode::Pause; }, CLICK_FRAMES);
    frames(d, CLICK_FRAMES);
    std::printf("[pause] mode %d\n", controller_mode(world));
    print_look("pause");
    // Window pixels a layout unit of the HUD takes.
    std::printf("[layout unit] %.4f\n", asf(lo32(f_00206910(0, 0, 0, 0, g_sp0))) / g_sx);
    r.shot("pause_menu");
    const u32 prompt = controller + offsetof(InGameController, promptController);
    const auto asked = [&] {
        return ref<ScreenController>(prompt).kind != 0 && !(lo32(f_001d3b48(prompt, 0, 0, 0, g_sp0)) & 0xFF);
    };
    r.click_hud(hud::kQuitButton, asked);
    std::printf("[question] %d\n", asked() ? 1 : 0);
    print_look("question");
    r.shot("question");
    r.click_hud(overlay::kYesButton);
    const bool back = menu_click_until(
        d, 0.5f, 0.2f, [] { return menu_page() == PAGE_MAIN && !played_world(); }, 500, 20000);
    std::printf("[menu] %d\n", back);
    print_look("main menu");
    menu_frames(d, 60);
    r.shot("main_menu");
    std::printf("[closed] %d\n", close_window());
}

// The next start: the slot continued at its checkpoint from the menu, then 2,000 frames of play:
// a look round with the mouse and a walk back up the hall.
void continued_road(Driver& d, const std::string& dir, Size size) {
    Road r{d, dir, size};
    std::printf("[slot] page %d\n", open_slot0_in_window(d));
    if (!into_play(d)) return (void)r.stop("not in play");
    r.where("continued");
    r.shot("continued");
    const int from = d.frame;
    const u32 world = d.world();
    toggle_mouse_look(d);
    for (int i = 0; i < 40; i++) look(d, 10);
    turn_toward(d, {float(sl::START.x), 0, float(sl::START.z)});
    toggle_mouse_look(d);
    key(SDL_SCANCODE_W, true);
    frames(d, 500);
    key(SDL_SCANCODE_W, false);
    while (d.frame < from + 2000 && d.world() == world) frame(d);
    r.where("played on");
    print_fight(d, "played on fight");
    r.shot("played_on");
    // The window closed by its close button with the mouse captured for the mouse look.
    toggle_mouse_look(d);
    print_look("closing");
    std::printf("[closed] %d\n", close_window_by_its_button());
}

// The loss: unarmed, the player walks down the hall, opens the door and walks on until the spawner
// lets the creature out, and stands before it; its blows end the player; the interlude and the result follow,
// and a click on the result menu's retry starts the level again. The loss up to its result menu (see
// loss_road): false when a step of it did not come. With `captured` the person holds the mouse for mouse look
// from the moment it faces the creature on.
bool lose_to_the_result(Road& r, bool captured) {
    Driver& d = r.d;
    const u32 world = d.world();
    r.shot("level");
    print_door(world, "level");
    u32 c = 0;
    // Unarmed (the pistol stays where it lies: a pick-up is taken only by a click on its card) down
    // the hall to the switch and the door, which opens the way to the yard; on through the doorway
    // until the creature has come out, which comes at the player.
    if (!open_the_door(r)) return false;
    if (!r.turn({player_position(world).x, 0, sl::SPAWNER.z}) ||
        !r.walk([&] { return (c = first_of_type(world, sl::TYPE_CREATURE)) != 0; }))
        return r.stop("no creature");
    // Turned to face it as it comes, then standing.
    r.turn(position_of(c), 0.1f);
    if (captured) toggle_mouse_look(d);
    std::printf("[captured] %d\n", pc_capture);
    const Player& p = player_of(world);
    bool seen = false;
    GaugeWatch gauge;
    for (int i = 0; i < 40000 && p.state != KILLED && p.state != ON_THE_GROUND; i++) {
        if (!seen) seen = r.shot_creature(c);
        frame(d);
        gauge.look(r, ref<GameWorld>(world).target.ptr.obj);
    }
    gauge.print();
    r.where("ended");
    if (p.state != KILLED && p.state != ON_THE_GROUND) return r.stop("the player lives on");
    if (!r.wait(interlude_shown, 40000)) return r.stop("no interlude");
    // The interlude's text fades in from black.
    r.wait([] { return interlude_shown() && frame_share() > 0.01f; }, 3000);
    frames(d, 100);
    r.shot("interlude");
    // Risen above the band, its letters whole.
    frames(d, 250);
    r.shot("interlude_risen");
    if (!r.wait([&] { return d.mode() == RESULT_MENU; }, 40000)) return r.stop("no result menu");
    frames(d, 200);
    r.shot("result");
    std::printf("[result] mode %d\n", d.mode());
    // Shown in full (its reveal takes half a second).
    frames(d, 400);
    r.shot("result_shown");
    std::printf("[layout unit] %.4f\n", asf(lo32(f_00206910(0, 0, 0, 0, g_sp0))) / g_sx);
    // Whether the mouse is still held for mouse look on the result.
    std::printf("[result capture] %d\n", pc_capture);
    return true;
}

void loss_road_with(Driver& d, const std::string& dir, Size size, bool captured) {
    Road r{d, dir, size};
    if (!into_play(d)) return (void)r.stop("not in play");
    if (!lose_to_the_result(r, captured)) return;
    for (const standin_menu::ResultButton& b : standin_menu::result_buttons())
        if (std::string(b.name) == "retry") {
            click(d, int(b.ax * float(g_w) / g_sx), int(b.ay * float(g_h) / g_sy));
            break;
        }
    const bool again = r.wait(
        [&] { return d.world() && d.mode() == PLAYING && !ref<GameWorld>(d.world()).levelEnded; }, 40000);
    frames(d, 200);
    std::printf("[retried] %d\n", again);
    // The mouse look held over the result takes the mouse again with play; let go for the turn.
    print_look("retried");
    if (pc_look_on) toggle_mouse_look(d);
    // Back at the checkpoint the person looks down the hall again, toward the door.
    if (again) r.turn({float(sl::DOOR.x), 0, float(sl::DOOR.z)}, 0.1f);
    r.where("retried");
    r.shot("retried");
    print_door(d.world(), "retried");
}
void loss_road(Driver& d, const std::string& dir, Size size) { loss_road_with(d, dir, size, false); }
// The loss road played by mouse look: the mouse held from the creature's coming out to the result.
void captured_loss_road(Driver& d, const std::string& dir, Size size) { loss_road_with(d, dir, size, true); }

// The loss by mouse look up to its result, where the person presses Escape: the level fades out
// to the front-end menu ("[back] MODE MENU": the play mode after the key, whether the main menu
// came).
void result_back_road(Driver& d, const std::string& dir, Size size) {
    Road r{d, dir, size};
    if (!into_play(d)) return (void)r.stop("not in play");
    if (!lose_to_the_result(r, true)) return;
    key(SDL_SCANCODE_ESCAPE, true);
    frame(d);
    key(SDL_SCANCODE_ESCAPE, false);
    frames(d, 5);
    const s32 after = d.mode();
    const bool menu = menu_click_until(
        d, 0.5f, 0.2f, [] { return menu_page() == PAGE_MAIN && !played_world(); }, 500, 20000);
    std::printf("[back] %d %d\n", after, menu);
    menu_frames(d, 120);
    r.shot("back");
}

// The checkpoint and the level's end: the pistol taken, the player walks down the hall into the
// checkpoint's zone (the game is stored); the pause menu's retry and its question's yes take the
// level back to the stored game, where the player plays on, alive, for five seconds of the game's
// clock; then the door is opened, the creature that comes out is shot down, and the player walks
// into the end zone at the far end of the yard: the level is completed and the next level of the
// registry is played, its title in the text table.
void checkpoint_and_end_road(Driver& d, const std::string& dir, Size size) {
    Road r{d, dir, size};
    if (!into_play(d)) return (void)r.stop("not in play");
    if (!take_the_pistol(r)) return;
    const u32 world = d.world();
    if (!r.turn({0, 0, -30}) || !r.walk([&] { return checkpoint_of(world) == sl::CHECKPOINT; }, 60000))
        return (void)r.stop("no checkpoint");
    r.where("checkpoint");
    print_fight(d, "stored fight");

    // Back to the stored game: the HUD's menu button, the pause, retry and its question's yes.
    const u32 controller = controller_of(world);
    r.click_hud(hud::kMenuButton);
    r.click_hud(hud::kWeaponPauseButton, [&] { return controller_mode(world) == ControllerMode::Pause; });
    const u32 prompt = controller + offsetof(InGameController, promptController);
    const auto asked = [&] {
        return ref<ScreenController>(prompt).kind != 0 && !(lo32(f_001d3b48(prompt, 0, 0, 0, g_sp0)) & 0xFF);
    };
    r.click_hud(hud::kRetryButton, asked);
    std::printf("[retry asked] %d\n", asked() ? 1 : 0);
    r.click_hud(overlay::kYesButton);
    if (!r.wait([&] { return d.world() && d.mode() == PLAYING && player_of(d.world()).state == READY; },
                40000))
        return (void)r.stop("no retry");
    r.where("retried");
    // Five seconds of the game's clock at the stored game.
    frames(d, 5000 / packtest::kScriptedStepMs);
    r.where("lived");
    print_fight(d, "lived fight");
    r.shot("lived");

    // On through the door, past the creature, into the yard; the door shuts behind the player, who
    // looks back down the hall: "[hall wall] X,Y ..." are points of the hall's side walls on the
    // screen.
    if (!open_the_door(r) || !defeat_the_creature(r)) return;
    const u32 door = entity_named(world, sl::DOOR_NODE);
    if (!r.turn({0, 0, -18}) || !r.walk([&] { return player_position(world).z < -17.0f; }, 20000))
        return (void)r.stop("not in the yard");
    r.wait([&] { return door && ref<LockableDoor>(door).state == DoorState::Closed; }, 20000);
    r.turn({0, 0, 2});
    frames(d, 60);
    std::string walls;
    for (const float z : {-9.0f, -6.0f, -3.0f})
        for (const float x : {-5.99f, 5.99f}) walls += " " + on_screen(world, {x, 1.5f, z});
    std::printf("[hall wall]%s\n", walls.c_str());
    print_door(world, "shut");
    r.shot("hall_from_the_yard");
    const sl::Point end{0, 0, (sl::END_ZONE.z0 + sl::END_ZONE.z1) / 2};
    if (!r.turn(end)) return (void)r.stop("no end");
    frames(d, 60);
    r.shot("yard_end");
    if (!r.walk([&] { return ref<GameWorld>(world).levelEnded != 0; }, 60000)) return (void)r.stop("no end");
    r.where("ended");
    const std::string first_level = narrow(world + WORLD_LEVEL_NAME);
    const auto next_played = [&] {
        const u32 w = d.world();
        return w && d.mode() == PLAYING && narrow(w + WORLD_LEVEL_NAME) != first_level;
    };
    // The next level's loading screen waits for a click.
    for (int i = 0; i < 40000 && !next_played(); i++) {
        if (i % 500 == 499) click(d, g_w / 2, g_h / 2);
        frame(d);
    }
    if (!next_played()) return (void)r.stop("no next level");
    frames(d, 300);
    const std::string next = narrow(d.world() + WORLD_LEVEL_NAME);
    std::printf("[next] %s\n", next.c_str());
    for (const leveldocs::Level& l : leveldocs::standin_levels())
        if (l.texts[0] == next) {
            const std::u16string name(l.texts[2].begin(), l.texts[2].end());
            cu::LocalText key(name.c_str(), g_sp0);
            WString title{};
            f_00359ebc(gaddr(&title), lo32(f_0035a2ec(0, 0, 0, 0, g_sp0)), key.addr(), 0, g_sp0);
            std::printf("[next title] %s\n", narrow(gaddr(&title)).c_str());
            cu::wstr_free(title, g_sp0);
        }
    r.where("next level");
    r.shot("next_level");
}

// "[TAG] frame F": the host's frame count, which the draw log numbers its frames by.
void print_frame(const char* tag) { std::printf("[%s] frame %u\n", tag, unsigned(g_frame_counter)); }

// The game played through, level by level, as a person plays it from the menu: a new game on slot
// 0; the first level won as on the win road (the pistol, the door, the creature) and walked to its
// end zone; each level after it, once its loading screen has taken a click, walked down its room
// to its end zone; after the last one the menu's notice that the game is won, its OK and the page
// after it; then the slot's Play on the slots page and, from the choices of a new game, the new
// game played.
void campaign_road(Driver& d, const std::string& dir, Size size) {
    Road r{d, dir, size};
    std::printf("[slot] page %d\n", open_slot0_in_window(d));
    std::printf("[start] page %d\n", start_new_game_in_window(d));
    if (!into_play(d)) return (void)r.stop("not in play");
    const u32 first = d.world();
    if (!take_the_pistol(r) || !open_the_door(r) || !defeat_the_creature(r)) return;
    const sl::Point end{0, 0, (sl::END_ZONE.z0 + sl::END_ZONE.z1) / 2};
    if (!r.turn(end)) return (void)r.stop("no end");
    frames(d, 60);
    r.shot("yard_end");
    if (!r.walk([&] { return ref<GameWorld>(first).levelEnded != 0; }, 60000))
        return (void)r.stop("no end of the first level");
    print_frame("ended level01");
    std::string last = narrow(first + WORLD_LEVEL_NAME);
    for (const standin_small_level::Room& room : standin_small_level::rooms()) {
        // The next level's loading screen waits for a click (its play state waits in mode 0 for
        // the hand-over); none lands on the level once it fades in.
        const auto played = [&] {
            const u32 w = d.world();
            return w && d.mode() == PLAYING && narrow(w + WORLD_LEVEL_NAME) != last;
        };
        for (int i = 0; i < 40000 && !played(); i++) {
            if (i % 100 == 99 && d.mode() == 0) click(d, g_w / 2, g_h / 2);
            frame(d);
        }
        if (!played()) return (void)r.stop("no next level");
        const u32 world = d.world();
        last = narrow(world + WORLD_LEVEL_NAME);
        std::printf("[level %s] frame %u\n", last.c_str(), unsigned(g_frame_counter));
        frames(d, 300);
        r.shot(last);
        // Down the room to its far end, where its end zone lies; the last room with the mouse
        // captured for the mouse look, which the won game's notice lets go.
        const sl::Volume zone = standin_small_level::end_zone_of(room);
        if (!r.turn({0, 0, (zone.z0 + zone.z1) / 2})) return (void)r.stop("not turned down the room");
        if (room.level == standin_small_level::rooms().back().level) {
            toggle_mouse_look(d);
            print_look("last room");
        }
        if (!r.walk([&] { return ref<GameWorld>(world).levelEnded != 0; }, 60000))
            return (void)r.stop("no end of the room");
        std::printf("[ended %s] frame %u\n", last.c_str(), unsigned(g_frame_counter));
    }
    // The last level's fade-out leads to the menu, which opens on its notice that the game is won.
    constexpr s32 PAGE_NOTICE = 5, PAGE_INTRO = 6;
    for (int i = 0; i < 20000 && menu_page() != PAGE_NOTICE; i++) menu_frame(d);
    std::printf("[won] page %d\n", menu_page());
    if (menu_page() != PAGE_NOTICE) return (void)r.stop("no notice of the won game");
    menu_frames(d, 120);
    print_frame("notice");
    print_look("notice");
    r.shot("won");
    const Share ok = menu_share(u"menu_notice", MenuNames::kNoticeOk);
    menu_click_until(d, ok.ax, ok.ay, [] { return menu_page() != PAGE_NOTICE; });
    std::printf("[notice left] page %d\n", menu_page());
    if (menu_page() == PAGE_INTRO) {
        menu_frames(d, 120);
        r.shot("after_won");
        const Share go = menu_share(u"menu_intro", MenuNames::kIntroOk);
        menu_click_until(d, go.ax, go.ay, [] { return menu_page() != PAGE_INTRO; });
    }
    std::printf("[menu] page %d\n", menu_page());
    print_look("menu");
    // The finished slot on the slots page, and its Play: the game played again on it, from the
    // choices of a new game or in a level.
    std::printf("[finished slot] page %d\n", open_slot0_in_window(d));
    for (int i = 0; i < 1500 && menu_page() != PAGE_CHOICES && !d.world(); i++) menu_frame(d);
    std::printf("[played again] page %d level %s\n", menu_page(),
                d.world() ? narrow(d.world() + WORLD_LEVEL_NAME).c_str() : "none");
    menu_frames(d, 200);
    r.shot("finished_slot_played");
    // The new game played (its choices taken first, when they come): the mouse look, a choice of
    // the run that the finished game left on, takes the mouse again once the new game is played.
    if (menu_page() == PAGE_CHOICES) std::printf("[new game] page %d\n", start_new_game_in_window(d));
    if (into_play(d)) {
        print_look("new game");
        r.shot("new_game");
    }
    print_look("closing");
    std::printf("[closed] %d\n", close_window());
}

// The mouse look up and down in large steps, as a quick hand moves it: the captured mouse moves 25
// pixels a frame up, then down, then up again; every frame "[tilt] PITCH VIEW EYE_Y": the player's
// view pitch, the camera's view direction above the horizontal in degrees and its eye's height.
void tilt_road(Driver& d, const std::string& dir, Size size) {
    Road r{d, dir, size};
    if (!into_play(d)) return (void)r.stop("not in play");
    const u32 world = d.world();
    toggle_mouse_look(d);
    const auto tilt = [&](int dy) {
        if (dy) motion(0, dy);
        frame(d);
        const GameCamera& c = ref<GameCamera>(ref<GameWorld>(world).gameCamera.ptr.obj);
        const float fx = c.view.target.x - c.view.eye.x, fy = c.view.target.y - c.view.eye.y,
                    fz = c.view.target.z - c.view.eye.z;
        std::printf("[tilt] %.2f %.2f %.3f\n", player_of(world).viewPitch,
                    std::atan2(fy, std::hypot(fx, fz)) * 180.0f / float(M_PI), c.view.eye.y);
    };
    for (int dy : {-25, 25, -25})
        for (int i = 0; i < 40; i++) tilt(dy);
    r.shot("tilted");
    toggle_mouse_look(d);
}

// The camera's eye against the player: "[view TAG] at X Z camera D" with D the eye's distance from
// the player's position across the floor.
void print_view(u32 world, const char* tag) {
    const At a = player_position(world);
    const GameCamera& c = ref<GameCamera>(ref<GameWorld>(world).gameCamera.ptr.obj);
    std::printf("[view %s] at %.2f %.2f camera %.2f\n", tag, a.x, a.z,
                std::hypot(c.view.eye.x - a.x, c.view.eye.z - a.z));
}

// The pistol in hand, the person faces down the hall (turned by the captured mouse) and looks
// ("open"); then holds S and backs until the wall behind the start stops the player, so that the
// wall pushes the camera in behind the player's back, and looks again ("wall").
void wall_road(Driver& d, const std::string& dir, Size size) {
    Road r{d, dir, size};
    if (!into_play(d)) return (void)r.stop("not in play");
    const u32 world = d.world();
    if (!take_the_pistol(r)) return (void)r.stop("no pistol");
    if (!r.turn({0, 0, -30})) return (void)r.stop("not turned down the hall");
    frames(d, 60);
    print_view(world, "open");
    r.shot("open");
    key(SDL_SCANCODE_S, true);
    float last = player_position(world).z;
    int still = 0;
    const bool stopped = r.wait(
        [&] {
            const float z = player_position(world).z;
            still = z - last < 0.0005f ? still + 1 : 0;
            last = z;
            return still >= 30;
        },
        6000);
    key(SDL_SCANCODE_S, false);
    if (!stopped) return (void)r.stop("the wall did not stop the player");
    frames(d, 30);
    print_view(world, "wall");
    r.shot("wall");
}

// ---- in the test ----

// A screenshot the child kept, read back.
// Points of the yard's side walls beyond the door on the screen, " X,Y" each: seen down the hall
// they lie behind the wall the doorway goes through, beside the door.
std::string far_walls(u32 world) {
    std::string out;
    for (const float z : {-12.0f, -15.0f, -18.0f})
        for (const float x : {-5.99f, 5.99f}) out += " " + on_screen(world, {x, 1.5f, z});
    return out;
}

// The door opened, then shut again by itself as the person steps back from it (the fight is not
// this road's: the creature is taken out of the level), and the pause menu's retry at the
// checkpoint: each time the person looks down the hall at the shut door, and where the yard's walls
// lie beyond it the wall beside the door is drawn ("[far wall TAG] X,Y ..." their points on the
// screen, the shot kept).
void door_shut_road(Driver& d, const std::string& dir, Size size) {
    Road r{d, dir, size};
    if (!into_play(d)) return (void)r.stop("not in play");
    const u32 world = d.world();
    if (!open_the_door(r)) return;
    take_out_of_level(world, sl::TYPE_CREATURE);
    const u32 door = entity_named(world, sl::DOOR_NODE);
    const auto shut = [&] { return ref<LockableDoor>(door).state == DoorState::Closed; };
    key(SDL_SCANCODE_S, true);
    const bool closed = r.wait(shut, 20000);
    key(SDL_SCANCODE_S, false);
    if (!closed) return (void)r.stop("the door stayed open");
    const sl::Point down{0, 0, -18};
    auto look = [&](const char* tag) {
        r.turn(down);
        frames(d, 60);
        std::printf("[far wall %s]%s\n", tag, far_walls(world).c_str());
        print_door(world, tag);
        r.shot(tag);
    };
    look("stepped_back");
    const u32 controller = controller_of(world);
    r.click_hud(hud::kMenuButton);
    r.click_hud(hud::kWeaponPauseButton, [&] { return controller_mode(world) == ControllerMode::Pause; });
    const u32 prompt = controller + offsetof(InGameController, promptController);
    const auto asked = [&] {
        return ref<ScreenController>(prompt).kind != 0 && !(lo32(f_001d3b48(prompt, 0, 0, 0, g_sp0)) & 0xFF);
    };
    r.click_hud(hud::kRetryButton, asked);
    r.shot("retry_question");
    r.click_hud(overlay::kYesButton);
    if (!r.wait([&] { return d.world() && d.mode() == PLAYING && player_of(d.world()).state == READY; },
                40000))
        return (void)r.stop("no retry");
    r.where("retried");
    look("to_checkpoint");
}

// The world's own fade overlay (the type-109 entity the brightness drives): its first quad's
// alpha in 0..255 and whether it is drawn, "ALPHA SHOWN" ("none" before there is one).
std::string brightness_overlay(u32 world) {
    const ObjectVector& all = ref<GameWorld>(world).allEntities;
    for (u32 at = all.begin; at < all.end; at += sizeof(SharedSlot)) {
        const u32 e = ref<SharedSlot>(at).ptr.obj;
        if (!e || ref<Entity>(e).typeId != 109) continue;
        const u32 quad = ref<FadeOverlay>(e).first;
        if (!quad) break;
        return std::to_string(std::lround(ref<Mesh>(quad).colour[3] * 255)) + " " +
               std::to_string(int(ref<Node>(quad).rendering_enabled));
    }
    return "none";
}

// The pause menu's settings in play: the brightness row's right arrow held for a fifth of a
// second stores a brighter setting and lightens the level at once, with the settings still open
// ("[brightness TAG] STORED ALPHA SHOWN"); their Back puts both back.
void brightness_road(Driver& d, const std::string& dir, Size size) {
    Road r{d, dir, size};
    if (!into_play(d)) return (void)r.stop("not in play");
    const u32 world = d.world();
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, g_sp0));
    auto print = [&](const char* tag) {
        std::printf("[brightness %s] %.3f %s\n", tag, asf(lo32(f_001b6d28(store, 0, 0, 0, g_sp0))),
                    brightness_overlay(world).c_str());
    };
    print("play");
    r.click_hud(hud::kMenuButton);
    r.click_hud(hud::kWeaponPauseButton, [&] { return controller_mode(world) == ControllerMode::Pause; });
    r.click_hud(hud::kSettingsButton, [&] { return controller_mode(world) == ControllerMode::Settings; });
    frames(d, 1000 / packtest::kScriptedStepMs);
    print("settings");
    r.shot("settings");
    // The arrow, where the options list puts it (layout units: the display's shorter side is 320).
    // (The brightness is on the list's first page, the one the settings open on.)
    const float unit = float(std::min(g_w, g_h)) / 320.0f, screen_w = float(g_w) / unit;
    const standin_menu::UnitPoint arrow =
        standin_menu::option_row_point(OptionPanelNames::kBrightness, standin_menu::kRowRightArrowStart,
                                       standin_menu::kRowRightArrowEnd, screen_w);
    const float x = arrow.x, y = arrow.y;
    // A click: the arrow held for a twentieth of a second.
    button(int(x * unit / g_sx), int(y * unit / g_sy), true);
    frames(d, 50 / packtest::kScriptedStepMs);
    button(int(x * unit / g_sx), int(y * unit / g_sy), false);
    frames(d, 60);
    print("brighter");
    r.click_hud(hud::kPopupBackButton, [&] { return controller_mode(world) != ControllerMode::Settings; });
    frames(d, 200);
    print("back");
}

struct Shot {
    int w = 0, h = 0;
    std::string rgb;
    const uint8_t* at(int x, int y) const {
        return reinterpret_cast<const uint8_t*>(rgb.data()) + 3 * (size_t(y) * size_t(w) + size_t(x));
    }
};
// A step's screenshot as the run wrote it into the test's own folder (the copy kept among the
// artefacts is shared by the runs of both roads at one size, which ctest may run side by side).
Shot kept(const std::string& dir, const std::string& tag) {
    const std::string ppm = read_all(dir + "/" + tag + ".ppm");
    Shot s;
    int maxval = 0, at = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &s.w, &s.h, &maxval, &at) != 3 || maxval != 255 ||
        ppm.size() < size_t(at) + 1 + size_t(3 * s.w * s.h))
        return {};
    s.rgb = ppm.substr(size_t(at) + 1, size_t(3 * s.w * s.h));
    return s;
}
// The pixels inside the rectangle (clipped to the shot) that pass `is`, as a share of it.
template <class Is>
float share_in(const Shot& s, int x0, int y0, int x1, int y1, Is is) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, s.w - 1), y1 = std::min(y1, s.h - 1);
    int n = 0, all = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++, all++) n += is(s.at(x, y));
    return all ? float(n) / float(all) : 0;
}
int channel(uint32_t rgba, int shift) { return int(rgba >> shift & 0xFF); }
bool near_rgb(const uint8_t* p, int r, int g, int b, int tolerance) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
           std::abs(p[2] - b) <= tolerance;
}
// Neither the clear colour nor the level's floor and walls: a model's coloured cube.
bool model_colour(const uint8_t* p) {
    auto like = [&](uint32_t rgba) {
        return near_rgb(p, channel(rgba, 24), channel(rgba, 16), channel(rgba, 8), 40);
    };
    return (p[0] | p[1] | p[2]) > 8 && !like(sl::FLOOR_RGBA) && !like(sl::WALL_RGBA) && !like(sl::DOOR_RGBA);
}
// A pixel of a text: white shaded by the font's edges, a fade or what it is drawn over, so a light
// grey (or a light tint of the colour under it) whose every channel is above `floor`.
auto light(int floor) {
    return [floor](const uint8_t* p) {
        const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
        return lo > floor && hi - lo < 40;
    };
}
// The colours of a round's effects: the flash's and the sparks' hot yellow-white added over what
// lies behind them, or the blood's dark red.
bool effect_colour(const uint8_t* p) {
    return (p[0] > 220 && p[1] > 170 && p[2] > 60) || (p[0] > 110 && p[1] < 40 && p[2] < 40);
}

struct Step {
    bool found = false;
    At at{};
    int state = -1, slot = -1, rounds = -1, aim = -1;
    std::string checkpoint;
};
Step step_of(const std::string& out, const std::string& tag) {
    Step s;
    char name[64] = {};
    int frame = 0;
    s.found = std::sscanf(line_of(out, tag).c_str(),
                          "frame %d at %f %f %f state %d slot %d rounds %d checkpoint %63s aim %d", &frame,
                          &s.at.x, &s.at.y, &s.at.z, &s.state, &s.slot, &s.rounds, name, &s.aim) == 9;
    s.checkpoint = name;
    return s;
}
// The lines of the child's output that tell what happened (not the engine's own).
std::string told(const std::string& out) {
    std::string lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[", 0) == 0 && line.find("] ") != std::string::npos && line.rfind("[PC_", 0) != 0)
            lines += line + "\n";
    return lines;
}

// Every kept screenshot of these tags is the window's size and at least `least` of it is not the
// clear colour (most of it for the level; the menu's scene leaves the window's sides black).
void expect_drawn(const std::string& dir, const std::string& out, Size size,
                  const std::vector<std::string>& tags, float least = 0.5f) {
    for (const std::string& tag : tags) {
        float share = -1;
        EXPECT_TRUE(read_line(out, "shot " + tag, &share, 1)) << tag << "\n" << told(out);
        EXPECT_GT(share, least) << tag << ": the frame is drawn\n" << told(out);
        EXPECT_EQ(kept(dir, tag).w, size.w) << tag;
    }
}

// The creature's cube is drawn inside its box on the screen.
void expect_creature_shown(const std::string& dir, const std::string& out, Size size) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(line_of(out, "creature box").c_str(), "%d %d %d %d", &x0, &y0, &x1, &y1), 4)
        << "the creature never stood in view clear of the player\n"
        << told(out);
    const Shot s = kept(dir, "creature");
    ASSERT_EQ(s.w, size.w);
    EXPECT_GT(share_in(s, x0, y0, x1, y1, model_colour), 0.3f)
        << "the creature's colours inside its box " << x0 << "," << y0 << " " << x1 << "," << y1;
}

// A button of the pack's HUD on the window, in pixels (`unit` window pixels a layout unit).
struct Rect {
    int x0, y0, x1, y1;
    bool holds(int x, int y, int margin = 0) const {
        return x >= x0 - margin && x <= x1 + margin && y >= y0 - margin && y <= y1 + margin;
    }
};
Rect rect_at(float ax, float ay, float half_w, float half_h, float unit, Size size) {
    const float cx = ax * float(size.w), cy = ay * float(size.h);
    const float hw = half_w * unit, hh = half_h * unit;
    return {int(std::ceil(cx - hw)), int(std::ceil(cy - hh)), int(cx + hw) - 1, int(cy + hh) - 1};
}
Rect rect_of(const standin_hud::Button& b, float unit, Size size) {
    return rect_at(b.ax, b.ay, standin_hud::kButtonHalfWidth, standin_hud::kButtonHalfHeight, unit, size);
}
// The share of the bands above and below the buttons' labels (inside their edges) that show the
// buttons' own colour (ARGB, its alpha not used).
float button_fill(const Shot& shot, const std::vector<Rect>& buttons, uint32_t fill) {
    const auto own_colour = [&](const uint8_t* p) {
        return near_rgb(p, channel(fill, 16), channel(fill, 8), channel(fill, 0), 6);
    };
    float bands = 0;
    for (const Rect& r : buttons) {
        const int band = (r.y1 - r.y0) / 6;
        bands += share_in(shot, r.x0 + 2, r.y0 + 2, r.x1 - 2, r.y0 + 2 + band, own_colour) +
                 share_in(shot, r.x0 + 2, r.y1 - 2 - band, r.x1 - 2, r.y1 - 2, own_colour);
    }
    return buttons.empty() ? 0 : bands / float(2 * buttons.size());
}
// The share of a button's bands above and below its label (inside its edges) that show the
// button's own colour, and the share of the frame's pixels about the menu (below the HUD's
// message band, off the buttons) that are not dimmed against the frame before the menu opened.
struct MenuSeen {
    float fill = 0, undimmed = 1;
};
MenuSeen menu_seen(const Shot& menu, const Shot& before, const std::vector<Rect>& buttons) {
    MenuSeen seen;
    seen.fill = button_fill(menu, buttons, standin_hud::kHudButton);
    int about = 0, undimmed = 0;
    for (int y = int(standin_hud::kMessageBottom * float(menu.h)) + 4; y < menu.h; y++)
        for (int x = 0; x < menu.w; x++) {
            if (std::any_of(buttons.begin(), buttons.end(), [&](const Rect& r) { return r.holds(x, y, 4); }))
                continue;
            about++;
            const uint8_t *now = menu.at(x, y), *was = before.at(x, y);
            for (int c = 0; c < 3; c++)
                if (float(now[c]) > 0.6f * float(was[c]) + 12) {
                    undimmed++;
                    break;
                }
        }
    seen.undimmed = about ? float(undimmed) / float(about) : 1;
    return seen;
}
// A window of the parameter's size on a display of its own; `run` plays `drive` in it.
// The wall's points on the screen ("X,Y X,Y ..."), each checked to be drawn (not black) in the
// kept frame; the answer is how many lay inside the frame.
int walls_drawn(const Shot& shot, const std::string& points, Size size, const char* what) {
    std::istringstream walls(points);
    int seen = 0;
    for (std::string xy; walls >> xy;) {
        int x = -1, y = -1;
        if (std::sscanf(xy.c_str(), "%d,%d", &x, &y) != 2 || x < 2 || y < 2 || x >= size.w - 2 ||
            y >= size.h - 2)
            continue;
        seen++;
        EXPECT_GT(share_in(shot, x - 2, y - 2, x + 2, y + 2,
                           [](const uint8_t* p) { return (p[0] | p[1] | p[2]) > 8; }),
                  0.9f)
            << what << " at " << x << "," << y << " is not drawn";
    }
    return seen;
}

struct PackLevelPersonRoad : ::testing::TestWithParam<Size> {
    cvtest::Xvfb xvfb;
    cvtest::TempDir dir;
    Size size = GetParam();

    void SetUp() override {
        if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no Xvfb";
        ASSERT_TRUE(xvfb.start("1920x1080x24"));
    }
    // The run's lines that tell what happened, printed; the run ended cleanly, every step came.
    std::string run(void (*drive)(Driver&, const std::string&, Size), const levelplay::Env& env = {}) {
        const cvtest::RunResult r = play_in_window(
            dir.file("userdata"), xvfb.display(), size, [&](Driver& d) { drive(d, dir.path(), size); }, env);
        const std::string lines = told(r.out);
        std::printf("%s", lines.c_str());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("[stopped]"), std::string::npos) << lines;
        return r.status == 0 && r.out.find("[stopped]") == std::string::npos ? r.out : "";
    }
};

std::string size_name(const ::testing::TestParamInfo<Size>& i) {
    return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
}

// The win road from the menu: a new game on slot 0 leads into the level; the person takes the
// pistol from its card, opens the door by the switch's and the door's markers, raises the pistol
// with the right button and fires with the left until the creature is down (each round shows its
// muzzle flash in the frame after it), walks into the checkpoint (the game is stored) and quits
// through the HUD's pause menu and its question to the main menu, then closes the window. The
// next start continues the slot at the checkpoint with the pistol in hand and plays on.
TEST_P(PackLevelPersonRoad, TheWinRoadFromTheMenuToTheCheckpointAndOn) {
    const levelplay::Env device = {{"CV_DEVICE", kFrontEndDevice}};
    const std::string first = run(win_road, device);
    ASSERT_FALSE(first.empty());
    const std::string lines = told(first);
    EXPECT_EQ(line_of(first, "slot"), "page " + std::to_string(PAGE_CHOICES)) << lines;
    EXPECT_EQ(line_of(first, "start"), "page " + std::to_string(PAGE_NEW_GAME)) << lines;
    EXPECT_EQ(step_of(first, "level").checkpoint, sl::START_CHECKPOINT) << lines;
    const Step pistol = step_of(first, "pistol");
    EXPECT_EQ(pistol.slot, 0) << "the pistol in hand\n" << lines;
    EXPECT_EQ(line_of(first, "card left"), "1 presented again 0") << lines;
    EXPECT_EQ(line_of(first, "defeated"), "1") << lines;
    const Step cp = step_of(first, "checkpoint");
    EXPECT_EQ(cp.checkpoint, sl::CHECKPOINT) << lines;
    EXPECT_TRUE(sl::CHECKPOINT_ZONE.holds({cp.at.x, cp.at.y, cp.at.z})) << lines;
    EXPECT_EQ(line_of(first, "pause"), "mode " + std::to_string(ControllerMode::Pause)) << lines;
    EXPECT_EQ(line_of(first, "question"), "1") << lines;
    EXPECT_EQ(line_of(first, "menu"), "1") << lines;
    EXPECT_EQ(line_of(first, "closed"), "1") << lines;
    // The mouse look ("ON CAPTURED"): on in the menu, whose buttons lead on to the choices, the
    // mouse free; off for the start; at the checkpoint on and captured; from Escape on, over the
    // pause menu, its question and back at the main menu, on with the mouse free.
    EXPECT_EQ(line_of(first, "menu look"), "1 0") << lines;
    EXPECT_EQ(line_of(first, "choices look"), "0 0") << lines;
    EXPECT_EQ(line_of(first, "checkpoint look"), "1 1") << lines;
    for (const char* page : {"pause look", "question look", "main menu look"})
        EXPECT_EQ(line_of(first, page), "1 0") << page << "\n" << lines;

    // Nothing of the level or its HUD (the pistol's counter, the gauge, the aiming beam) over the
    // pause menu's buttons or through them, and all of it about them dimmed under the menu.
    float unit = 0;
    ASSERT_TRUE(read_line(first, "layout unit", &unit, 1)) << lines;
    std::vector<Rect> shown;
    for (const char16_t* name :
         {hud::kRetryButton, hud::kRestartButton, hud::kSettingsButton, hud::kQuitButton})
        shown.push_back(rect_of(hud_button(name), unit, size));
    const Shot before = kept(dir.path(), "before_pause"), menu = kept(dir.path(), "pause_menu");
    ASSERT_TRUE(before.w == size.w && menu.w == size.w);
    const MenuSeen seen = menu_seen(menu, before, shown);
    EXPECT_GT(seen.fill, 0.98f) << "the pause menu's buttons show what lies under them";
    EXPECT_LT(seen.undimmed, 0.01f) << "not dimmed under the pause menu";
    std::printf("[pause menu] fill %.4f undimmed %.4f\n", seen.fill, seen.undimmed);
    std::vector<Rect> answers;
    for (const standin_hud::Button& b : standin_hud::question_buttons())
        answers.push_back(rect_of(b, unit, size));
    const Shot question = kept(dir.path(), "question");
    ASSERT_EQ(question.w, size.w);
    const float answers_fill = menu_seen(question, before, answers).fill;
    EXPECT_GT(answers_fill, 0.98f) << "the question's buttons show what lies under them";
    std::printf("[question] fill %.4f\n", answers_fill);
    expect_drawn(
        dir.path(), first, size,
        {"level", "facing_the_pistol", "pistol_taken", "creature", "fallen", "checkpoint", "pause_menu"});
    expect_drawn(dir.path(), first, size, {"menu_choices", "main_menu"}, 0.2f);
    expect_creature_shown(dir.path(), first, size);

    // Each round's effects (its muzzle flash, and where it strikes), seen in the frames just after
    // it where they are and not in the frame before.
    int rounds = 0, checked = 0;
    for (int n = 0; n < 8; n++) {
        const std::string round = line_of(first, "round " + std::to_string(n));
        int before = 0, after = 0, used = 0;
        char alive[128] = {};
        if (std::sscanf(round.c_str(), "rounds %d %d alive %127s effects%n", &before, &after, alive, &used) !=
                3 ||
            !used)
            break;
        SCOPED_TRACE("round " + std::to_string(n) + ": " + round);
        rounds++;
        EXPECT_EQ(after, before - 1) << lines;
        const Shot aimed = kept(dir.path(), "aimed_" + std::to_string(n));
        // The kept frames in which the round's effects have live particles: those must show them.
        std::vector<Shot> fired;
        std::istringstream counts(alive);
        for (int k = 0; k < kEffectFrames; k++) {
            std::string count;
            if (!std::getline(counts, count, ',')) break;
            if (std::atoi(count.c_str()) <= 0) continue;
            fired.push_back(
                kept(dir.path(), "fired_" + std::to_string(n) + (k ? "_" + std::to_string(k) : "")));
        }
        if (fired.empty()) {
            // No particle to draw: the headless fight asks that every effect has them while it
            // lasts; here only what is drawn of them is looked at.
            std::printf("round %d: its effects had no live particles in the kept frames (%s)\n", n, alive);
            continue;
        }
        for (const Shot& f : fired) ASSERT_EQ(f.w, size.w);
        ASSERT_EQ(aimed.w, size.w);
        const int reach = size.h / 15;
        float lit = 0, unlit = 0;
        std::istringstream places(round.substr(size_t(used)));
        for (std::string xy; places >> xy;) {
            int x = -1, y = -1;
            if (std::sscanf(xy.c_str(), "%d,%d", &x, &y) != 2 || x < 0) continue;
            for (const Shot& f : fired)
                lit = std::max(lit, share_in(f, x - reach, y - reach, x + reach, y + reach, effect_colour));
            unlit =
                std::max(unlit, share_in(aimed, x - reach, y - reach, x + reach, y + reach, effect_colour));
        }
        // The creature takes several rounds: the blood of one before may still show where this
        // one strikes, and then the frame before tells nothing of this round's own.
        if (unlit > 0.05f) {
            std::printf("round %d: an earlier round's effects still show there (%.3f)\n", n, unlit);
            continue;
        }
        checked++;
        EXPECT_GT(lit, unlit + 0.01f) << "the round's effects are not drawn: " << unlit << " -> " << lit;
    }
    EXPECT_GT(rounds, 0) << lines;
    EXPECT_GT(checked, 0) << "no round whose effects could be told apart\n" << lines;

    const std::string second = run(continued_road, device);
    ASSERT_FALSE(second.empty());
    const std::string again = told(second);
    EXPECT_EQ(line_of(second, "slot"), "page " + std::to_string(PAGE_CONTINUE)) << again;
    const Step continued = step_of(second, "continued");
    EXPECT_EQ(continued.checkpoint, sl::CHECKPOINT) << again;
    EXPECT_EQ(continued.slot, 0) << "the pistol in hand\n" << again;
    EXPECT_TRUE(sl::CHECKPOINT_ZONE.holds({continued.at.x, continued.at.y, continued.at.z})) << again;
    EXPECT_TRUE(step_of(second, "played on").found) << again;
    EXPECT_EQ(line_of(second, "closing look"), "1 1") << "the mouse captured at the close\n" << again;
    EXPECT_EQ(line_of(second, "closed"), "1") << again;
    expect_drawn(dir.path(), second, size, {"continued", "played_on"});
}

// The loss road: unarmed, the person walks down the hall until the creature comes out and stands
// before it (the creature is drawn where it stands) until its blows end the player; the loss's
// interlude shows its text on its band, the result screen its title and its buttons' labels, and
// a click on retry plays the level again.
TEST_P(PackLevelPersonRoad, TheLossRoadToTheResultAndItsRetry) {
    const std::string r = run(loss_road);
    ASSERT_FALSE(r.empty());
    const std::string lines = told(r);
    expect_drawn(dir.path(), r, size, {"level", "creature", "result", "retried"});
    expect_creature_shown(dir.path(), r, size);
    EXPECT_EQ(line_of(r, "result"), "mode " + std::to_string(RESULT_MENU)) << lines;
    EXPECT_EQ(line_of(r, "retried"), "1") << lines;
    EXPECT_EQ(line_of(r, "retried look"), "0 0") << lines;
    // The health gauge ("BLOWS FRAMES FULLER EMPTY"): after every blow it blinks empty, and it is
    // never drawn fuller than the health before the last blow, in the frame of a blow and in its
    // blink's period alike (the frames of the first blows are kept: the creature stands before the
    // player, the bar over the player's model is out of their view, so its slide is read as each
    // frame draws it).
    int blows = 0, frames = 0, fuller = -1, empty = -1;
    ASSERT_EQ(std::sscanf(line_of(r, "gauge").c_str(), "%d %d %d %d", &blows, &frames, &fuller, &empty), 4)
        << lines;
    EXPECT_GE(blows, 2) << lines;
    EXPECT_GT(frames, GaugeWatch::kBlinkFrames) << lines;
    EXPECT_EQ(fuller, 0) << "frames with the gauge fuller than the health before the blow\n" << lines;
    EXPECT_GT(empty, 0) << "the gauge blinks empty after the blows\n" << lines;
    expect_drawn(dir.path(), r, size, {"blow_1", "blink_1"});
    // The level played again from its checkpoint shows its shut door down the hall, as at the
    // first start.
    for (const char* tag : {"level", "retried"}) {
        SCOPED_TRACE(tag);
        int state = -1, removed = -1, x = -1, y = -1;
        ASSERT_EQ(std::sscanf(line_of(r, std::string(tag) + " door").c_str(), "state %d removed %d at %d,%d",
                              &state, &removed, &x, &y),
                  4)
            << lines;
        EXPECT_EQ(removed, 0) << lines;
        const Shot s = kept(dir.path(), tag);
        ASSERT_TRUE(s.w == size.w && x >= 0 && y >= 0 && x < s.w && y < s.h) << x << "," << y;
        const uint8_t* p = s.at(x, y);
        EXPECT_GT(p[0] + p[1] + p[2], 30)
            << "the door drawn at " << x << "," << y << " (state " << state << ")";
    }

    // The interlude's text in white on its band across the middle.
    const Shot interlude = kept(dir.path(), "interlude");
    ASSERT_EQ(interlude.w, size.w);
    const float band_text = share_in(interlude, size.w / 4, int(0.4f * float(size.h)), 3 * size.w / 4,
                                     int(0.6f * float(size.h)), light(100));
    EXPECT_GT(band_text, 0.01f) << "the interlude's text";
    EXPECT_LT(band_text, 0.6f) << "the interlude's text, not a white box";
    // The band itself across the whole width, at its left and its right end alike.
    const auto lit = [](const uint8_t* p) { return (p[0] | p[1] | p[2]) > 8; };
    for (const int x0 : {0, 7 * size.w / 8})
        EXPECT_GT(share_in(interlude, x0, int(0.42f * float(size.h)), x0 + size.w / 8,
                           int(0.58f * float(size.h)), lit),
                  0.9f)
            << "the interlude's band at x " << x0;
    // The result's title at its top and each button's label inside the button.
    const Shot result = kept(dir.path(), "result");
    ASSERT_EQ(result.w, size.w);
    const float title = share_in(result, size.w / 4, int(standin_menu::kTitleTop * float(size.h)),
                                 3 * size.w / 4, int(standin_menu::kTitleBottom * float(size.h)), light(170));
    EXPECT_GT(title, 0.01f) << "the result's title";
    EXPECT_LT(title, 0.6f) << "the result's title, not a white box";
    for (const standin_menu::ResultButton& b : standin_menu::result_buttons()) {
        SCOPED_TRACE(b.name);
        const int cx = int(b.ax * float(size.w)), cy = int(b.ay * float(size.h));
        const float label = share_in(result, cx - size.w / 20, cy - size.h / 40, cx + size.w / 20,
                                     cy + size.h / 40, light(180));
        EXPECT_GT(label, 0.005f) << "the button's label";
        EXPECT_LT(label, 0.7f) << "the button's label, not a white box";
    }
    // Shown in full, the result's buttons cover what lies under them: the creature standing over
    // the fallen player, the level, the HUD.
    float unit = 0;
    ASSERT_TRUE(read_line(r, "layout unit", &unit, 1)) << lines;
    std::vector<Rect> buttons;
    for (const standin_menu::ResultButton& b : standin_menu::result_buttons())
        buttons.push_back(
            rect_at(b.ax, b.ay, standin_menu::kButtonHalfWidth, standin_menu::kButtonHalfHeight, unit, size));
    const Shot shown = kept(dir.path(), "result_shown");
    ASSERT_EQ(shown.w, size.w);
    const float result_fill = button_fill(shown, buttons, standin_menu::kButton);
    EXPECT_GT(result_fill, 0.98f) << "the result's buttons show what lies under them";
    std::printf("[result] fill %.4f\n", result_fill);
}

// The checkpoint and the end: the person walks down the hall into the checkpoint's zone (the game
// is stored, no creature about), and the pause menu's retry takes the level back there, where the
// player plays on alive; then through the door, the creature shot down, into the end zone at the
// far end of the yard: the level is completed and the registry's next level is played, a room of
// its own with its title in the text table.
TEST_P(PackLevelPersonRoad, TheCheckpointIsSurvivedAndTheEndLeadsToTheNextLevel) {
    const std::string r = run(checkpoint_and_end_road);
    ASSERT_FALSE(r.empty());
    const std::string lines = told(r);
    const Step cp = step_of(r, "checkpoint");
    EXPECT_EQ(cp.checkpoint, sl::CHECKPOINT) << lines;
    EXPECT_TRUE(sl::CHECKPOINT_ZONE.holds({cp.at.x, cp.at.y, cp.at.z})) << lines;
    EXPECT_EQ(line_of(r, "retry asked"), "1") << lines;
    const Step retried = step_of(r, "retried"), lived = step_of(r, "lived");
    EXPECT_EQ(retried.checkpoint, sl::CHECKPOINT) << lines;
    EXPECT_TRUE(sl::CHECKPOINT_ZONE.holds({retried.at.x, retried.at.y, retried.at.z})) << lines;
    ASSERT_TRUE(lived.found) << lines;
    EXPECT_NE(lived.state, KILLED) << lines;
    EXPECT_NE(lived.state, ON_THE_GROUND) << lines;
    int frame = 0;
    float health = 0, creature = 0;
    ASSERT_EQ(std::sscanf(line_of(r, "lived fight").c_str(), "frame %d health %f creature %f", &frame,
                          &health, &creature),
              3)
        << lines;
    EXPECT_GT(health, 0.0f) << lines;
    EXPECT_EQ(line_of(r, "defeated"), "1") << lines;
    // Back from the yard with the door shut again, the hall's side walls are drawn where they stand.
    const Shot back = kept(dir.path(), "hall_from_the_yard");
    ASSERT_EQ(back.w, size.w) << lines;
    EXPECT_GT(walls_drawn(back, line_of(r, "hall wall"), size, "the hall's wall"), 2) << lines;
    const Step ended = step_of(r, "ended");
    EXPECT_TRUE(sl::END_ZONE.holds({ended.at.x, ended.at.y, ended.at.z})) << lines;
    const std::string next = leveldocs::standin_levels()[1].texts[0];
    EXPECT_EQ(line_of(r, "next"), next) << lines;
    const standin_small_level::Room* room = standin_small_level::room_of(next);
    ASSERT_TRUE(room);
    EXPECT_EQ(line_of(r, "next title"), room->title) << lines;
    expect_drawn(dir.path(), r, size, {"lived", "next_level"});
}

// The mouse look's vertical motion in steps of 25 pixels a frame tilts the view within the view
// pitch's limits and smoothly: from frame to frame the view turns by a few degrees at most, it
// stays between looking 45 degrees down and 25 up, and the eye stays above the floor.
TEST_P(PackLevelPersonRoad, TheMouseLookTiltsTheViewWithinItsLimitsAndSmoothly) {
    const std::string r = run(tilt_road);
    ASSERT_FALSE(r.empty());
    std::istringstream in(r);
    int frames = 0;
    float last_view = NAN, lowest = 1e9f, highest = -1e9f;
    for (std::string line; std::getline(in, line);) {
        float pitch = 0, view = 0, eye = 0;
        if (std::sscanf(line.c_str(), "[tilt] %f %f %f", &pitch, &view, &eye) != 3) continue;
        frames++;
        SCOPED_TRACE(line);
        EXPECT_GE(pitch, -25.0f - 1e-3f);
        EXPECT_LE(pitch, 45.0f + 1e-3f);
        EXPECT_LE(std::fabs(view + pitch), 1.0f) << "the view tilts by the view pitch";
        if (!std::isnan(last_view)) EXPECT_LE(std::fabs(view - last_view), 10.0f) << "a jump of the view";
        EXPECT_GT(eye, float(sl::FLOOR.y1)) << "the eye under the floor";
        last_view = view;
        lowest = std::min(lowest, pitch), highest = std::max(highest, pitch);
    }
    EXPECT_EQ(frames, 120) << told(r);
    EXPECT_LT(lowest, -20.0f) << "the view looked up to its limit";
    EXPECT_GT(highest, 20.0f) << "the view looked down";
    expect_drawn(dir.path(), r, size, {"tilted"}, 0.2f);
}

// The whole game in one window of the issue's size, with the draw log.
struct PackCampaignRoad : PackLevelPersonRoad {};

// Frames of the draw log from `from` to `to` (both included) in which `text` is drawn.
int frames_showing(const std::vector<drawlogtest::Drawn>& all, int from, int to, const std::string& text) {
    std::vector<int> seen;
    for (const drawlogtest::Drawn& d : all)
        if (d.frame >= from && d.frame <= to && d.kind == "text" && d.text == text &&
            (seen.empty() || seen.back() != d.frame))
            seen.push_back(d.frame);
    return int(seen.size());
}
int frame_of(const std::string& out, const std::string& tag) {
    int f = -1;
    return std::sscanf(line_of(out, tag).c_str(), "frame %d", &f) == 1 ? f : -1;
}

// The game played through by a person from the menu: a new game on slot 0, the first level won and
// walked to its end zone, then each level after it entered from its loading screen, its start's
// message on the band (the level before is done, the way on lies at the room's far end) and walked
// to its end zone. After the last level the menu opens on its notice that the game is won; its OK
// leads on to the main menu, where the slot, now finished, shows no unknown level and its Play
// plays the game again (the choices of a new game, or a level); the mouse look, turned on for the
// last room, is a choice of the run: it stays on through the notice and the menu (the mouse free
// there) and takes the mouse again in the new game. No frame of the whole road draws a text as its
// key between markers.
TEST_P(PackCampaignRoad, TheGameIsPlayedThroughToItsWonNoticeAndTheFinishedSlotPlaysAgain) {
    const std::string log = dir.file("draw.log");
    const std::string out = run(campaign_road, {{"CV_DEVICE", kFrontEndDevice}, {"CV_DRAW_LOG", log}});
    ASSERT_FALSE(out.empty());
    const std::string lines = told(out);
    EXPECT_EQ(line_of(out, "slot"), "page " + std::to_string(PAGE_CHOICES)) << lines;
    EXPECT_EQ(line_of(out, "start"), "page " + std::to_string(PAGE_NEW_GAME)) << lines;
    EXPECT_EQ(line_of(out, "defeated"), "1") << lines;
    const std::vector<drawlogtest::Drawn> all = drawlogtest::read_log(log);
    ASSERT_FALSE(all.empty()) << "no draw log";

    // Each level after the first follows the one before and shows its start's message.
    int before = frame_of(out, "ended level01");
    ASSERT_GE(before, 0) << lines;
    std::vector<std::string> shots;
    for (const standin_small_level::Room& room : standin_small_level::rooms()) {
        SCOPED_TRACE(room.level);
        const int from = frame_of(out, "level " + room.level), to = frame_of(out, "ended " + room.level);
        ASSERT_GT(from, before) << lines;
        ASSERT_GT(to, from) << lines;
        EXPECT_GT(frames_showing(all, from, to, room.goal), 0) << "the band's message";
        shots.push_back(room.level);
        before = to;
    }
    expect_drawn(dir.path(), out, size, shots);

    // The won game's notice, drawn, then the main menu.
    EXPECT_EQ(line_of(out, "won"), "page 5") << lines;
    // The last room walked with the mouse captured for the mouse look; the won game's notice lets
    // it go, so its OK takes the click (the page after it came), and the main menu's do too.
    EXPECT_EQ(line_of(out, "last room look"), "1 1") << lines;
    EXPECT_EQ(line_of(out, "notice look"), "1 0") << lines;
    EXPECT_NE(line_of(out, "notice left"), "page 5") << lines;
    EXPECT_EQ(line_of(out, "menu look"), "1 0") << lines;
    const int notice = frame_of(out, "notice");
    ASSERT_GT(notice, before) << lines;
    const std::string won = standin_menu::notice_texts()[0].second;
    EXPECT_EQ(frames_showing(all, notice, notice, won), 1)
        << drawlogtest::texts(drawlogtest::of_frame(all, notice));
    // It reads over the menu's bright scene: its text lies on the notice's dark panel, drawn
    // before it in the same frame.
    {
        bool on_panel = false;
        std::vector<drawlogtest::Drawn> below;
        for (const drawlogtest::Drawn& d : drawlogtest::of_frame(all, notice)) {
            if (d.kind == "text" && d.text == won)
                for (const drawlogtest::Drawn& p : below)
                    on_panel = on_panel || (p.colour == drawlogtest::word(standin_menu::kNoticePanelArgb) &&
                                            p.x0 <= d.x0 && p.y0 <= d.y0 && p.x1 >= d.x1 && p.y1 >= d.y1);
            if (d.kind == "fill") below.push_back(d);
        }
        EXPECT_TRUE(on_panel) << "the won notice's text has no panel behind it";
    }
    EXPECT_EQ(line_of(out, "menu"), "page " + std::to_string(PAGE_MAIN)) << lines;
    expect_drawn(dir.path(), out, size, {"won"}, 0.2f);

    // The finished slot on the slots page (its name drawn there) reads no unknown level, and its
    // Play plays the game again.
    std::string slot_name, unknown;
    for (const standin_menu::Page& p : standin_menu::pages())
        for (const standin_menu::Button& b : p.buttons)
            if (p.layout == standin_assets::narrow(MenuNames::kSlotsLayout) &&
                std::u16string(b.name) == MenuNames::kSlot0)
                slot_name = b.label;
    for (const auto& [key, text] : standin_menu::slot_texts())
        if (key == "MENU_SLOT_UNKNOWN_LEVEL") unknown = text;
    const int last = all.back().frame;
    EXPECT_GT(frames_showing(all, notice, last, slot_name), 0) << "the slots page after the won game";
    EXPECT_EQ(frames_showing(all, notice, last, unknown), 0)
        << "the finished slot reads \"" << unknown << "\"";
    int page = 0;
    char level[64] = {};
    EXPECT_EQ(std::sscanf(line_of(out, "played again").c_str(), "page %d level %63s", &page, level), 2)
        << lines;
    EXPECT_TRUE(page == PAGE_CHOICES || std::string(level) != "none")
        << "Play on the finished slot plays the game again\n"
        << lines;
    expect_drawn(dir.path(), out, size, {"finished_slot_played"}, 0.2f);
    // The new game played on the finished slot: the mouse look the last game left on is on, and
    // it captures the mouse in play.
    EXPECT_EQ(line_of(out, "new game look"), "1 1") << lines;
    EXPECT_EQ(line_of(out, "closed"), "1") << lines;

    // No text drawn as its key between markers, in any frame of the road.
    std::string keys;
    int shown = 0;
    for (const drawlogtest::Drawn& d : all)
        if (d.kind == "text" && d.text.find("##") != std::string::npos && shown++ < 10)
            keys += " " + std::to_string(d.frame) + ":\"" + d.text + "\"";
    EXPECT_EQ(shown, 0) << "texts drawn as their keys:" << keys;
}

INSTANTIATE_TEST_SUITE_P(Window, PackCampaignRoad, ::testing::Values(Size{1280, 720}), size_name);

// The road of the result by mouse look at one window size.
struct PackLevelPersonResult : PackLevelPersonRoad {};

// The loss played by mouse look: the result lets the mouse go, so a click on its retry is a click
// on the button (not the pistol's fire) and plays the level again.
TEST_P(PackLevelPersonResult, TheResultLetsTheMouseLookGoAndItsRetryTakesTheClick) {
    const std::string r = run(captured_loss_road);
    ASSERT_FALSE(r.empty());
    const std::string lines = told(r);
    EXPECT_EQ(line_of(r, "captured"), "1") << lines;
    EXPECT_EQ(line_of(r, "result"), "mode " + std::to_string(RESULT_MENU)) << lines;
    EXPECT_EQ(line_of(r, "result capture"), "0") << lines;
    EXPECT_EQ(line_of(r, "retried"), "1") << lines;
    EXPECT_EQ(line_of(r, "retried look"), "1 1") << "the mouse look takes the mouse again with play\n"
                                                 << lines;
    expect_drawn(dir.path(), r, size, {"result", "retried"});
}

// Escape on the result (reached by mouse look) is its Menu button: the level fades out to the
// front-end menu.
TEST_P(PackLevelPersonResult, EscapeOnTheResultLeadsBackToTheMenu) {
    const std::string r = run(result_back_road);
    ASSERT_FALSE(r.empty());
    const std::string lines = told(r);
    EXPECT_EQ(line_of(r, "result"), "mode " + std::to_string(RESULT_MENU)) << lines;
    int after = -1, menu = -1;
    ASSERT_EQ(std::sscanf(line_of(r, "back").c_str(), "%d %d", &after, &menu), 2) << lines;
    EXPECT_EQ(after, QUIT_MODE) << "the back key leaves the result\n" << lines;
    EXPECT_EQ(menu, 1) << lines;
    expect_drawn(dir.path(), r, size, {"result"});
}

INSTANTIATE_TEST_SUITE_P(Window, PackLevelPersonResult, ::testing::Values(Size{1280, 720}), size_name);

// The road of the shut door at one window size (the level's drawing does not depend on it).
struct PackLevelPersonDoor : PackLevelPersonRoad {};

// Looking down the hall at the door after it shut by itself behind a step back, and after the
// pause menu's retry at the checkpoint: beside the door, where the yard's side walls lie beyond it,
// the wall the doorway goes through is drawn (nothing beside the shut door is left undrawn).
TEST_P(PackLevelPersonDoor, TheWallsBesideTheShutDoorAreDrawnAfterAStepBackAndAfterTheRetry) {
    const std::string r = run(door_shut_road);
    ASSERT_FALSE(r.empty());
    const std::string lines = told(r);
    for (const char* tag : {"stepped_back", "to_checkpoint"}) {
        SCOPED_TRACE(tag);
        EXPECT_NE(line_of(r, std::string(tag) + " door").find("state " + std::to_string(DoorState::Closed)),
                  std::string::npos)
            << lines;
        const Shot shot = kept(dir.path(), tag);
        ASSERT_EQ(shot.w, size.w) << lines;
        EXPECT_GT(walls_drawn(shot, line_of(r, std::string("far wall ") + tag), size, "the yard's wall"), 2)
            << lines;
    }
}

INSTANTIATE_TEST_SUITE_P(Window, PackLevelPersonDoor, ::testing::Values(Size{1280, 720}), size_name);

// The road backed against the wall at one window size.
struct PackLevelPersonWall : PackLevelPersonRoad {};

// The counter's digits: their flat cyan, dimmed a little by the fog (the player's cube shades its
// faces toward a cyan corner too, but never without red and with green and blue alike).
bool counter_digit(const uint8_t* p) { return p[0] <= 6 && std::abs(p[1] - p[2]) <= 6 && p[1] >= 200; }

// Backed against the wall behind the start, the camera is pushed in to the player's back; the
// pistol's round counter, drawn in open space a step away from the wall, covers no more of the
// view there than it does in open space (the share against the wall also counts the cyan corner
// of the player's cube, which only makes the bound stricter).
TEST_P(PackLevelPersonWall, TheCounterCoversNoMoreOfTheViewWithTheCameraPushedInByTheWall) {
    const std::string r = run(wall_road);
    ASSERT_FALSE(r.empty());
    const std::string lines = told(r);
    float open_x = 0, open_z = 0, open_d = 0, wall_x = 0, wall_z = 0, wall_d = 0;
    ASSERT_EQ(std::sscanf(line_of(r, "view open").c_str(), "at %f %f camera %f", &open_x, &open_z, &open_d),
              3)
        << lines;
    ASSERT_EQ(std::sscanf(line_of(r, "view wall").c_str(), "at %f %f camera %f", &wall_x, &wall_z, &wall_d),
              3)
        << lines;
    EXPECT_LT(wall_d, open_d * 0.5f) << "the wall pushes the camera in\n" << lines;
    const Shot open = kept(dir.path(), "open"), wall = kept(dir.path(), "wall");
    ASSERT_EQ(open.w, size.w);
    ASSERT_EQ(wall.w, size.w);
    const float in_open = share_in(open, 0, 0, open.w - 1, open.h - 1, counter_digit),
                at_wall = share_in(wall, 0, 0, wall.w - 1, wall.h - 1, counter_digit);
    std::printf("[counter] open %.4f wall %.4f\n", in_open, at_wall);
    EXPECT_GT(in_open, 0.0005f) << "the counter is drawn in open space";
    EXPECT_LT(at_wall, in_open * 1.5f) << "the counter against the wall covers no more of the view";
}

INSTANTIATE_TEST_SUITE_P(Window, PackLevelPersonWall, ::testing::Values(Size{1280, 720}), size_name);

// The road of the pause menu's brightness at one window size.
struct PackLevelPersonSettings : PackLevelPersonRoad {};

// A brighter setting from the pause menu lightens the level while the settings are still open,
// and their Back sets it back; the view is left as it is at the neutral setting.
TEST_P(PackLevelPersonSettings, TheBrightnessFromThePauseMenuShowsAtOnceAndItsBackSetsItBack) {
    const std::string r = run(brightness_road);
    ASSERT_FALSE(r.empty());
    const std::string lines = told(r);
    float stored[4] = {};
    int alpha[4] = {}, shown[4] = {};
    const char* tags[4] = {"play", "settings", "brighter", "back"};
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(std::sscanf(line_of(r, std::string("brightness ") + tags[i]).c_str(), "%f %d %d",
                              &stored[i], &alpha[i], &shown[i]),
                  3)
            << tags[i] << "\n"
            << lines;
    EXPECT_FLOAT_EQ(stored[0], profilekeys::kDefaultBrightness);
    EXPECT_EQ(shown[0], 0) << "the neutral setting lays nothing over the view\n" << lines;
    EXPECT_FLOAT_EQ(stored[1], stored[0]);
    EXPECT_GT(stored[2], stored[0]) << lines;
    EXPECT_EQ(shown[2], 1) << "the level lightens with the settings open\n" << lines;
    EXPECT_GT(alpha[2], 0) << lines;
    // A click lightens the view a little, not washes it out.
    EXPECT_LT(alpha[2], 32) << lines;
    EXPECT_FLOAT_EQ(stored[3], stored[0]) << "Back sets the settings back\n" << lines;
    EXPECT_EQ(shown[3], 0) << lines;
}

INSTANTIATE_TEST_SUITE_P(Window, PackLevelPersonSettings, ::testing::Values(Size{1280, 720}), size_name);

INSTANTIATE_TEST_SUITE_P(Window, PackLevelPersonRoad, ::testing::Values(Size{1280, 720}, Size{960, 540}),
                         size_name);

}  // namespace
