// The player's end in the stand-in pack's first level: unarmed, the player walks down the hall
// until the spawner's creature comes out, then stands; the creature's blows take its health, the
// last one ends it, and the game goes on through the loss to the level's result and a retry. The
// run plays through input only (keys, look, a tap on the result menu) and reads the game's state to
// print what happened.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "game/behaviour/behaviour_layout.h"
#include "game/creatures/creature_layout.h"
#include "game/entities/entity_layout.h"
#include "game/player/player_layout.h"
#include "game/player/weapons/weapon_layout.h"
#include "game/screens/interlude_state.h"
#include "game/screens/play_state_layout.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/world/game_world_layout.h"
#include "host.h"
#include "level_play.h"
#include "level_road.h"
#include "protos.h"
#include "tools/standin_menu.h"

namespace {

namespace sl = standin_level;
using namespace levelplay;
using namespace levelroad;

// The player's states of its end: killed (its fall), then on the ground; and the state the play
// state puts it in when it takes the player back after the loss (the level's exit).
constexpr s32 KILLED = 25, ON_THE_GROUND = 26, LEAVING = 31;
// The play modes that follow: the player lost, fading in, the result overlay and its menu, the
// retry from the saved state.
constexpr s32 LOST = 11, FADING_IN = 1, RESULT = 3, RESULT_MENU = 4, RETRY = 9;
// The player's health at the start (the tuning's maximum) and the creature's blow.
constexpr float FULL_HEALTH = 200, BLOW = 52;
// The frames a step may take: the frames run unpaced, well under a millisecond each here, while
// the game's clips, fades and delays run on its clock.
constexpr int kFrameLimit = 400000;

// The creature's current behaviour state (the top of its machine's stack), or 0.
u32 behaviour_of(u32 c) {
    const u32 machine = ref<Creature>(c).behaviour;
    if (!machine) return 0;
    const u32 top = ref<StateMachine>(machine).prev;
    if (!top || top == machine + offsetof(StateMachine, next)) return 0;
    return ref<StateNode>(top).state;
}
bool attacking(u32 state) {
    if (!state) return false;
    WString name{};
    call_ind(ref<u32>(ref<BehaviourState>(state).vtable + 4 * StateSlot::GetName), gaddr(&name), state, 0, 0,
             g_sp0);
    return narrow(gaddr(&name)) == "AttackState";
}

// The interlude states on the application's state stack.
int interludes() {
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, g_sp0));
    const StateStack& stack = ref<StateStack>(ref<GameApplication>(app).base.stack);
    int n = 0;
    for (u32 a = stack.states.begin; a < stack.states.end; a += sizeof(SharedPtr))
        if (const u32 state = ref<SharedPtr>(a).obj; state && ref<u32>(state) == gaddr(vt_InterludeState))
            n++;
    return n;
}

// The centre of a result button on the display, "x:y".
std::string result_button(const char* name) {
    const Display s = display();
    for (const standin_menu::ResultButton& b : standin_menu::result_buttons())
        if (std::string(b.name) == name)
            return std::to_string(int(b.ax * float(s.w))) + ":" + std::to_string(int(b.ay * float(s.h)));
    return "0:0";
}

// What the run printed under a tag, "[tag] a b c", as numbers; empty when missing.
std::vector<float> numbers(const std::string& out, const std::string& tag) {
    std::vector<float> v;
    const size_t at = out.find("[" + tag + "] ");
    if (at == std::string::npos) return v;
    std::istringstream in(out.substr(at + tag.size() + 3, out.find('\n', at) - at - tag.size() - 3));
    for (float x; in >> x;) v.push_back(x);
    return v;
}

// The whole run, printing:
//   "[spawned] DISTANCE"                     the creature came out, its distance to the player
//   "[blow] HEALTH STATE"                    each blow that took health: what is left, the state
//   "[killed] HEALTH CAUSE MODE WEAPONS"     the player's entry into its end, the weapons it owns
//   "[end] STATES..." / "[modes] MODES..."  the player's states and the play modes from then
//                                            until the player is taken back after the loss
//   "[after the end] ATTACKS LANDED HEALTH LOWEST HIGHEST HURT"  the creature's attacks meanwhile,
//                                            the blows of them that landed, the health at the end
//                                            and its range since, and whether the player took a
//                                            hit reaction
//   "[resumed] STATE MODE MOST INTERLUDES"   the interlude gone: the player's state, the mode, the
//                                            most interludes the stack held and those left
//   "[result] MODE" / "[menu] MODE"          the result overlay, then its menu
//   "[retry] MODE" / "[again] STATE HEALTH ENDED"  the retry and the level played again
void die_and_retry(Driver& d) {
    if (!d.into_play()) return (void)std::printf("[play] none\n");
    const u32 world = d.world();
    front_set_drawable(MENU_W, MENU_H, MENU_W, MENU_H);
    // Down the hall, unarmed (the pistol stays where it lies: a pick-up is taken only by a tap on
    // its card), the door opened; on through the doorway until the spawner lets its creature out;
    // then the player stands, and the creature comes at it.
    if (!levelroad::open_the_door(d)) return (void)std::printf("[door] not opened\n");
    turn_to(d, levelroad::INTO_THE_YARD, 0.1f);
    u32 c = 0;
    walk_until(
        d, [&] { return (c = first_of_type(world, sl::TYPE_CREATURE)) != 0; }, kFrameLimit);
    if (!c)
        return (void)std::printf("[spawned] none %.2f %.2f\n", player_position(world).x,
                                 player_position(world).z);
    std::printf("[spawned] %.2f\n", distance_to(world, position_of(c)));

    const Player& p = player_of(world);
    float health = p.health;
    for (int i = 0; i < kFrameLimit && p.state != KILLED; i++) {
        front_end_frame(d);
        if (p.health < health && p.state != KILLED) std::printf("[blow] %.1f %d\n", p.health, p.state);
        health = p.health;
    }
    if (p.state != KILLED) return (void)std::printf("[killed] none %.1f\n", p.health);
    int armed = 0;  // the weapons the player owns
    for (const u32 w : p.slots)
        if (w && ref<Weapon>(w).completedFlag) armed++;
    std::printf("[killed] %.1f %d %d %d\n", p.health, p.deathCause, d.mode(), armed);

    // From the end until the player is taken back after the loss: the player's states and the
    // play modes as they change, the interludes over the level, and what the creature's attacks
    // do meanwhile (the world goes on under the loss's fade and the interlude).
    std::string states = std::to_string(p.state), modes = std::to_string(d.mode());
    int attacks = 0, landed = 0, most = 0;
    bool hurt = false, seen = false;
    u32 attack = attacking(behaviour_of(c)) ? behaviour_of(c) : 0;
    bool counted = attack && ref<AttackState>(attack).hitLanded;  // this attack's blow was counted
    const float ended = p.health;
    float lowest = p.health, highest = p.health;
    for (int i = 0; i < kFrameLimit && !(seen && interludes() == 0); i++) {
        const s32 state = p.state, mode = d.mode();
        front_end_frame(d);
        if (p.state != state) states += " " + std::to_string(p.state);
        if (d.mode() != mode) modes += " " + std::to_string(d.mode());
        most = std::max(most, interludes());
        seen = seen || most > 0;
        hurt = hurt || p.state == 7 || p.state == 8;
        lowest = std::min(lowest, p.health), highest = std::max(highest, p.health);
        const u32 now = behaviour_of(c);
        if (now != attack) {
            attack = attacking(now) ? now : 0;
            counted = false;
            if (attack) attacks++;
        }
        if (attack && !counted && ref<AttackState>(attack).hitLanded) counted = true, landed++;
    }
    std::printf("[end] %s\n", states.c_str());
    std::printf("[modes] %s\n", modes.c_str());
    std::printf("[after the end] %d %d %.1f %.1f %.1f %d\n", attacks, landed, ended, lowest, highest, hurt);
    std::printf("[resumed] %d %d %d %d\n", p.state, d.mode(), most, interludes());
    for (int i = 0; i < kFrameLimit && d.mode() != RESULT; i++) front_end_frame(d);
    std::printf("[result] %d %d\n", d.mode(), interludes());
    for (int i = 0; i < kFrameLimit && d.mode() == RESULT; i++) front_end_frame(d);
    std::printf("[menu] %d\n", d.mode());
    if (d.mode() != RESULT_MENU) return;

    // The result menu's retry, tapped where the pack's layout puts it.
    d.steps(30);
    setenv("CV_CLICKS", (std::to_string(d.frame + 5) + ":" + result_button("retry")).c_str(), 1);
    for (int i = 0; i < kFrameLimit && d.mode() == RESULT_MENU; i++) d.step();
    levelplay::end_script("CV_CLICKS");
    std::printf("[retry] %d\n", d.mode());
    for (int i = 0; i < kFrameLimit && !(d.mode() == PLAYING && d.world()); i++) d.step();
    d.steps(200);
    const u32 again = d.world();
    if (!again) return (void)std::printf("[again] none\n");
    std::printf("[again] %d %.1f %d %d\n", player_of(again).state, player_of(again).health,
                ref<GameWorld>(again).levelEnded, d.mode());
}

// Unarmed in front of the creature, the player takes its blows (a blow's worth of health each,
// with the hurt reaction) until the last one ends it: the player enters its end (killed, by the
// blow's cause 0) with the health of the end, falls, and lies on the ground; the creature's strikes
// that go on land on a player who no longer lives and change nothing (no health taken, no hit
// reaction, no second end). Near the end of the fall the play state takes the loss (the fade-out),
// one interlude comes over the level, and when it has run its course the player is taken back and
// the level ends in the result screen; its menu's retry plays the level again from the start with
// the player whole.
TEST(PackLevelDeath, TheCreaturesBlowsEndThePlayerAndTheLossLeadsToTheResultAndARetry) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), die_and_retry);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    std::string lines;  // what the child printed of the player's end
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[", 0) == 0 && line.rfind("[entity]", 0) != 0) lines += line + "\n";
    std::printf("%s", lines.c_str());
    ASSERT_EQ(numbers(lines, "spawned").size(), 1u) << lines;

    // The blows: each takes one blow's worth with the hurt reaction, down to the last.
    std::vector<float> left;
    std::istringstream blows(lines);
    for (std::string line; std::getline(blows, line);) {
        float hp;
        int state;
        if (std::sscanf(line.c_str(), "[blow] %f %d", &hp, &state) == 2) {
            left.push_back(hp);
            EXPECT_EQ(state, 7) << line;
        }
    }
    const int lethal = int(FULL_HEALTH / BLOW);  // the blows the player outlives
    ASSERT_EQ(int(left.size()), lethal) << lines;
    // Between two blows a little health comes back (less than half a blow in all).
    for (size_t k = 0; k < left.size(); k++) {
        EXPECT_GE(left[k], FULL_HEALTH - BLOW * float(k + 1) - 1e-3f) << lines;
        EXPECT_LT(left[k], FULL_HEALTH - BLOW * float(k + 1) + BLOW / 2) << lines;
    }

    const std::vector<float> killed = numbers(lines, "killed");
    ASSERT_EQ(killed.size(), 4u) << lines;
    EXPECT_EQ(int(killed[3]), 0) << "unarmed\n" << lines;
    EXPECT_FLOAT_EQ(killed[0], 0.0f) << "the end's health\n" << lines;
    EXPECT_EQ(int(killed[1]), 0) << "a blow's cause\n" << lines;
    EXPECT_EQ(int(killed[2]), PLAYING) << lines;
    // The fall, the ground, and (once the interlude has run) the level's exit: never a second end.
    const std::string end = "[end] " + std::to_string(KILLED) + " " + std::to_string(ON_THE_GROUND) + " " +
                            std::to_string(LEAVING) + "\n";
    EXPECT_NE(lines.find(end), std::string::npos) << lines;
    // Playing, then the loss, then the level faded in again after the interlude.
    const std::string modes = "[modes] " + std::to_string(PLAYING) + " " + std::to_string(LOST) + " " +
                              std::to_string(FADING_IN) + "\n";
    EXPECT_NE(lines.find(modes), std::string::npos) << lines;

    const std::vector<float> after = numbers(lines, "after the end");
    ASSERT_EQ(after.size(), 6u) << lines;
    EXPECT_GT(int(after[1]), 0) << "the creature's blows go on landing\n" << lines;
    EXPECT_FLOAT_EQ(after[3], after[2]) << "no health taken after the end\n" << lines;
    EXPECT_FLOAT_EQ(after[4], after[2]) << lines;
    EXPECT_EQ(int(after[5]), 0) << "no hit reaction after the end\n" << lines;

    const std::vector<float> resumed = numbers(lines, "resumed");
    ASSERT_EQ(resumed.size(), 4u) << lines;
    EXPECT_EQ(int(resumed[2]), 1) << "one interlude over the level\n" << lines;
    EXPECT_EQ(int(resumed[3]), 0) << lines;
    EXPECT_EQ(int(resumed[0]), LEAVING) << "the player taken back, out of the level\n" << lines;
    EXPECT_EQ(int(resumed[1]), FADING_IN) << lines;
    ASSERT_EQ(numbers(lines, "result"), (std::vector<float>{float(RESULT), 0})) << lines;
    ASSERT_EQ(numbers(lines, "menu"), std::vector<float>{float(RESULT_MENU)}) << lines;

    ASSERT_EQ(numbers(lines, "retry"), std::vector<float>{float(RETRY)}) << lines;
    const std::vector<float> again = numbers(lines, "again");
    ASSERT_EQ(again.size(), 4u) << lines;
    EXPECT_EQ(int(again[0]), 0) << "the player free again\n" << lines;
    EXPECT_FLOAT_EQ(again[1], FULL_HEALTH) << lines;
    EXPECT_EQ(int(again[2]), 0) << "the level no longer ended\n" << lines;
    EXPECT_EQ(int(again[3]), PLAYING) << lines;
}

}  // namespace
