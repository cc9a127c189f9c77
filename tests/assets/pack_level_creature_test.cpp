// The stand-in level's creature played to its ends: its attack clip runs out and the creature goes
// on with its root state's next choice, it stands while it attacks (the player is not shoved
// along), its blows land on the player through its rig's arms and cost the player their damage,
// and hits through its own hit operation bring it down, after which its spawner completes and
// its behaviour ends. The run comes to the creature as a player does (the pistol taken, the hall walked
// down) and reads the world's state to print what happened.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "front/front_sdl.h"
#include "front/input.h"
#include "front/pc_input.h"
#include "game/behaviour/attack_support.h"
#include "game/behaviour/behaviour_layout.h"
#include "game/behaviour/ragdoll_layout.h"
#include "game/camera/animation/animation_types.h"
#include "game/camera/animation_layout.h"
#include "game/creatures/creature_layout.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/entities/entity_layout.h"
#include "game/entities/hotspot/hotspot_layout.h"
#include "game/player/level/level_entity_layout.h"
#include "game/player/player_layout.h"
#include "game/player/player_support.h"
#include "game/scene/scene_types.h"
#include "game/world/game_world_layout.h"
#include "host.h"
#include "level_play.h"
#include "level_road.h"
#include "pack_files.h"
#include "protos.h"

namespace {

namespace sl = standin_level;
using namespace levelplay;

constexpr int DISPLAY_W = 854, DISPLAY_H = 480;
// The tuning word of the melee creature's blow damage (its first type, all parts present).
constexpr u32 kMeleeDamageWord = 382;
// The entity type of a severed creature part.
constexpr u32 kSeveredPartType = 70;

// Turned by look input to face the point, as the level's road turns.
using levelroad::turn_to;

float distance_to(u32 world, const sl::Point& p) {
    const At a = player_position(world);
    return std::hypot(a.x - p.x, a.z - p.z);
}

// The first touch area of a hotspot's markers: active, and its centre on the screen.
struct Marker {
    bool active = false;
    int x = 0, y = 0;
};
Marker marker_of(u32 hotspot) {
    Marker m;
    const u32 group = ref<HotspotEntity>(hotspot).group.ptr.obj;
    if (!group) return m;
    const TouchAreaGroup& g = ref<TouchAreaGroup>(group);
    if (g.begin >= g.end) return m;
    const u32 area = ref<SharedPtr>(g.begin).obj;
    if (!area) return m;
    m.active = ref<TouchArea>(area).active;
    if (ref<TouchArea>(area).kind == TOUCH_AREA_BOX) {
        const BoxTouchArea& b = ref<BoxTouchArea>(area);
        m.x = b.x + b.width / 2, m.y = b.y + b.height / 2;
    } else {
        const CircleTouchArea& c = ref<CircleTouchArea>(area);
        m.x = c.x, m.y = c.y;
    }
    return m;
}

void tap(Driver& d, int id, int x, int y) {
    host_pointer_id(0, id, x, y);
    d.steps(2);
    host_pointer_id(2, id, x, y);
}

// The pistol taken as a player takes it: turned to it, walked up to it, its card tapped, the
// presentation waited out. False when any step does not come about.
bool take_the_pistol(Driver& d) {
    const u32 world = d.world();
    const u32 item = entity_named(world, sl::WEAPON_PICKUP_NODE);
    if (!item || !turn_to(d, sl::WEAPON_PICKUP)) return false;
    pc_key_event(SDL_SCANCODE_W, true);
    for (int i = 0; i < 20000 && distance_to(world, sl::WEAPON_PICKUP) > 0.25f; i++) front_end_frame(d);
    pc_key_event(SDL_SCANCODE_W, false);
    for (int i = 0; i < 100; i++) front_end_frame(d);
    const Marker m = marker_of(item);
    if (!m.active) return false;
    tap(d, 1, m.x, m.y);
    const Player& p = ref<Player>(ref<GameWorld>(world).target.ptr.obj);
    for (int i = 0; i < 100; i++) front_end_frame(d);
    for (int i = 0; i < 20000 && p.state == 30; i++) front_end_frame(d);
    return p.currentSlot == 0 && p.state == 0;
}

u32 creature(u32 world) {
    const ObjectVector& all = ref<GameWorld>(world).allEntities;
    for (u32 at = all.begin; at < all.end; at += sizeof(SharedSlot))
        if (const u32 e = ref<SharedSlot>(at).ptr.obj; e && ref<Entity>(e).typeId == sl::TYPE_CREATURE)
            return e;
    return 0;
}

std::string name_of_state(u32 state) {
    WString name{};
    call_ind(ref<u32>(ref<BehaviourState>(state).vtable + 4 * StateSlot::GetName), gaddr(&name), state, 0, 0,
             g_sp0);
    return narrow(gaddr(&name));
}

// The state on top of the creature's machine, or 0.
u32 top_state(u32 c) {
    const u32 machine = ref<Creature>(c).behaviour;
    if (!machine) return 0;
    const u32 top = ref<StateMachine>(machine).prev;
    return top && top != machine + offsetof(StateMachine, next) ? ref<StateNode>(top).state : 0;
}

std::string state_name(u32 c) {
    const u32 machine = ref<Creature>(c).behaviour;
    if (!machine) return "none";
    const u32 top = ref<StateMachine>(machine).prev;
    if (!top || top == machine + offsetof(StateMachine, next)) return "empty";
    return name_of_state(ref<StateNode>(top).state);
}

const float* position_of(u32 e) {
    return ptr<float>(lo32(vcall(e, EntitySlot::GetPosition, 0, 0, 0, g_sp0)));
}

// The clip the creature's model plays now, or "-" without an animation player.
std::string clip_of(u32 c) {
    const u32 holder = ref<Entity>(c).model.ptr.obj;
    const u32 player = holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
    return player ? narrow(player + offsetof(AnimationPlayer, currentClip)) : "-";
}

float root_health(u32 c) {
    const u32 rig = ref<Entity>(c).ragdoll;
    return rig ? ref<RagdollPart>(lo32(f_00112c24(rig, 0, 0, 0, g_sp0))).weight : -1;
}

bool alive(u32 c) { return lo32(vcall(c, EntitySlot::IsAlive, 0, 0, 0, g_sp0)) & 0xFF; }

s32 world_time(u32 world) { return ref<GameWorld>(world).elapsedTime; }

// Armed, down the hall until the spawner's creature is out, then standing: the creature, or 0.
u32 meet_the_creature(Driver& d) {
    const u32 world = d.world();
    front_set_drawable(DISPLAY_W, DISPLAY_H, DISPLAY_W, DISPLAY_H);
    if (!take_the_pistol(d) || !levelroad::open_the_door(d)) return 0;
    turn_to(d, levelroad::INTO_THE_YARD);
    pc_key_event(SDL_SCANCODE_W, true);
    u32 c = 0;
    for (int i = 0; i < 150000 && !(c = creature(world)); i++) front_end_frame(d);
    pc_key_event(SDL_SCANCODE_W, false);
    return c;
}

// The states of a run's "[state] TIME NAME CLIP" lines, in order.
struct Seen {
    int time;
    std::string name, clip;
};
std::vector<Seen> states_of(const std::string& out) {
    std::vector<Seen> v;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        char name[64], clip[64];
        int t;
        if (std::sscanf(line.c_str(), "[state] %d %63s %63s", &t, name, clip) == 3)
            v.push_back({t, name, clip});
    }
    return v;
}

// The milliseconds of a clip's frames at the definition's 30 frames to the second.
constexpr float clip_ms(int frames) { return frames * 1000.0f / 30.0f; }

// The attack played out: met in the hall, the creature chases the player and attacks; its
// attack clip runs once and the attack ends with it (its end event closes it a little before the
// clip's last frame). Its blows land on the player, who stands within reach of its arms, so
// the root state turns it back to the player and it attacks again, with no unanswered resume on
// the way. While it attacks, the creature stands where the chase left
// it: its body's velocity is cleared when the attack takes its motion over. The player, who
// stands still, is not moved after the first moments of the first attack (where the two bodies'
// contact is settled) and by no more than a few centimetres in all.
TEST(PackLevelCreature, TheAttackEndsWithItsClipAndTheCreatureStandsAndGoesOn) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return;
        const u32 world = d.world();
        const u32 c = meet_the_creature(d);
        if (!c) return;
        std::printf("[met]\n");
        std::string last;
        bool attacking = false;
        int attacks = 0;
        float creature_moved = 0, player_moved = 0, player_moved_late = 0;
        float ca[3] = {}, pa[3] = {}, pl[3] = {};
        int attack_started = 0;
        u8 landed = 0;
        for (int i = 0; i < 20000 && attacks < 4; i++) {
            const std::string now = state_name(c);
            const float* q = position_of(c);
            const At p = player_position(world);
            // An attack that follows a landed one directly (through an instant turn) shows as
            // its landed flag starting again.
            const u32 top = now == "AttackState" ? top_state(c) : 0;
            const bool again = top && now == last && landed && !ref<AttackState>(top).hitLanded;
            landed = top ? ref<AttackState>(top).hitLanded : 0;
            if (now != last || again) {
                std::printf("[state] %d %s %s\n", world_time(world), now.c_str(), clip_of(c).c_str());
                attacking = now == "AttackState";
                if (attacking) {
                    attacks++;
                    attack_started = world_time(world);
                    ca[0] = q[0], ca[1] = q[1], ca[2] = q[2];
                    if (attacks == 1) pa[0] = p.x, pa[1] = p.y, pa[2] = p.z;
                }
            }
            if (attacking) {
                creature_moved = std::max(creature_moved, std::hypot(q[0] - ca[0], q[2] - ca[2]));
                player_moved = std::max(player_moved, std::hypot(p.x - pa[0], p.z - pa[2]));
                if (attacks == 1 && world_time(world) - attack_started < 300)
                    pl[0] = p.x, pl[2] = p.z;
                else
                    player_moved_late = std::max(player_moved_late, std::hypot(p.x - pl[0], p.z - pl[2]));
            }
            last = now;
            front_end_frame(d);
        }
        std::printf("[moved] creature %.4f player %.4f late %.4f\n", creature_moved, player_moved,
                    player_moved_late);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    ASSERT_NE(r.out.find("[met]\n"), std::string::npos) << r.out;
    const std::vector<Seen> seen = states_of(r.out);
    std::vector<size_t> attacks;
    for (size_t i = 0; i < seen.size(); i++)
        if (seen[i].name == "AttackState") attacks.push_back(i);
    ASSERT_GE(attacks.size(), 2u) << "the creature attacks again\n" << r.out;
    for (const size_t a : attacks) {
        EXPECT_EQ(seen[a].clip.rfind("t25_attack_", 0), 0u) << seen[a].clip;
        if (a + 1 >= seen.size()) continue;
        const float lasted = float(seen[a + 1].time - seen[a].time);
        EXPECT_GE(lasted, clip_ms(sl::CREATURE_ATTACK_END_FRAME) - 40) << r.out;
        EXPECT_LE(lasted, clip_ms(sl::CREATURE_ATTACK_FRAMES) + 40) << "the attack ends with its clip\n"
                                                                    << r.out;
        // The stand-in's blows land (the player stands within reach of its arms): the creature
        // turns back to the player (at once, it faces the player) and attacks again.
        EXPECT_TRUE(seen[a + 1].name == "AttackState" || seen[a + 1].name == "TurnToPointState")
            << "a landed attack is followed by the next\n"
            << r.out;
    }
    EXPECT_EQ(r.out.find("UnhandledResumeState"), std::string::npos) << r.out;
    float creature_moved = -1, player_moved = -1, late = -1;
    const size_t at = r.out.find("[moved] ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "[moved] creature %f player %f late %f", &creature_moved,
                          &player_moved, &late),
              3);
    EXPECT_LT(creature_moved, 0.05f) << "the creature stands while it attacks\n" << r.out;
    EXPECT_LT(player_moved, 0.2f) << "the player is not shoved along\n" << r.out;
    EXPECT_LT(late, 0.01f) << r.out;
}

// Hits as a shot deals them (a kind-2 record from the player, at the creature, through the
// creature's own absorb test and hit operation): a light hit first (a kind-1 record of a small
// amount) starts the hit reaction, whose clip plays once and ends it, after which the creature
// turns back to the player and attacks again; then shots until the root part's health is gone. The killing
// hit is marked as damaging and killing; the creature is no longer alive and no reaction follows it (no hit
// event reaches a dead creature's behaviour). Its spawner, which waited for its creature to die, completes:
// it is removed from the level. The dead creature's behaviour has ended: no state runs, it strikes the player
// no more, and it is out of play.
TEST(PackLevelCreature, HitsBringTheCreatureDownAndItsSpawnerCompletes) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return;
        const u32 world = d.world();
        const u32 c = meet_the_creature(d);
        if (!c) return;
        const u32 spawner = entity_named(world, sl::SPAWNER_NODE);
        if (!spawner) return;
        for (int i = 0; i < 3000 && state_name(c) != "AttackState"; i++) front_end_frame(d);
        const u32 player = ref<GameWorld>(world).target.ptr.obj;
        std::printf("[before] health %.3f alive %d spawner %d removed %d\n", root_health(c), alive(c),
                    ref<Spawner>(spawner).state, ref<Entity>(spawner).flags & EF_REMOVED);
        auto deliver = [&](HitRecord& h) {
            const bool absorbed = lo32(vcall(c, EntitySlot::DirectHit, gaddr(&h), 0, 0, g_sp0)) & 0xFF;
            if (!absorbed) vcall(c, EntitySlot::TakeHit, gaddr(&h), 0, 0, g_sp0);
            return absorbed;
        };
        {
            HitRecord h{};
            f_0011de28(gaddr(&h), 0, 0, 0, g_sp0);
            f_0011de9c(gaddr(&h), player, fbits(root_health(c) / 10), 0, g_sp0);
            const bool absorbed = deliver(h);
            const int started = world_time(world);
            const std::string reaction = state_name(c), clip = clip_of(c);
            for (int i = 0; i < 5000 && state_name(c) == reaction; i++) front_end_frame(d);
            std::printf("[light] absorbed %d state %s clip %s lasted %d then %s alive %d\n", absorbed,
                        reaction.c_str(), clip.c_str(), world_time(world) - started, state_name(c).c_str(),
                        alive(c));
            // Then it turns back to the player and goes for it: it attacks again.
            std::string path = " " + reaction;
            for (int i = 0; i < 5000 && state_name(c) != "AttackState"; i++) {
                if (path.empty() || path.substr(path.rfind(' ') + 1) != state_name(c))
                    path += " " + state_name(c);
                front_end_frame(d);
            }
            std::printf("[again]%s %s\n", path.c_str(), state_name(c).c_str());
        }
        // A shot every 20 frames, for well over the reactions that hold the shots off between the
        // hits that land.
        constexpr int kMostShots = 120;
        int shots = 0;
        for (; shots < kMostShots && alive(c); shots++) {
            HitRecord h{};
            f_0011de28(gaddr(&h), 0, 0, 0, g_sp0);
            const float* at = position_of(c);
            float point[4] = {at[0], at[1], at[2], 1}, dir[4] = {0, 0, -1, 0};
            f_0011e220(gaddr(&h), player, 0, u32(shots),
                       StackArgs(g_sp0, {0, gaddr(point), gaddr(dir), gaddr(dir)}).sp);
            const bool absorbed = deliver(h);
            std::printf("[shot %d] absorbed %d flags %x health %.3f alive %d\n", shots, absorbed, h.flags,
                        root_health(c), alive(c));
            for (int i = 0; i < 20; i++) front_end_frame(d);
        }
        std::printf("[down] shots %d state %s\n", shots, state_name(c).c_str());
        int removed_after = -1;
        for (int i = 0; i < 2000 && removed_after < 0; i++) {
            // A removed entity is freed once the world has dropped it from its lists, and its block
            // may then be handed out again: the spawner's flags are read only while the world still
            // lists it.
            if (entity_named(world, sl::SPAWNER_NODE) != spawner || (ref<Entity>(spawner).flags & EF_REMOVED))
                removed_after = i;
            else
                front_end_frame(d);
        }
        std::printf("[spawner] removed after %d frames\n", removed_after);
        bool reacted = false, acted = false;
        const float health = ref<Player>(player).health;
        for (int i = 0; i < 3000; i++) {
            reacted |= state_name(c) == "MeleeReactionState";
            acted |= top_state(c) != 0;
            front_end_frame(d);
        }
        std::printf("[after] reacted %d alive %d present %d\n", reacted, alive(c), creature(world) == c);
        std::printf("[dead] acted %d player lost %.3f inactive %d\n", acted,
                    health - ref<Player>(player).health, ref<Creature>(c).inactive);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    float health = 0;
    int was_alive = 0, spawner_state = -1, removed = -1;
    const size_t before = r.out.find("[before] ");
    ASSERT_NE(before, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + before, "[before] health %f alive %d spawner %d removed %d",
                          &health, &was_alive, &spawner_state, &removed),
              4);
    EXPECT_GT(health, 0.0f);
    EXPECT_EQ(was_alive, 1);
    EXPECT_EQ(spawner_state, SPAWNER_SPAWNED) << "the spawner waits for its creature\n" << r.out;
    EXPECT_EQ(removed, 0);
    // The light hit: the reaction runs for as long as its clip, then pops.
    const size_t light = r.out.find("[light] ");
    ASSERT_NE(light, std::string::npos) << r.out;
    int absorbed = -1, lasted = -1, still = -1;
    char state[64] = {}, clip[64] = {}, then[64] = {};
    ASSERT_EQ(std::sscanf(r.out.c_str() + light,
                          "[light] absorbed %d state %63s clip %63s lasted %d then %63s alive %d", &absorbed,
                          state, clip, &lasted, then, &still),
              6)
        << r.out;
    EXPECT_EQ(absorbed, 0);
    EXPECT_STREQ(state, "MeleeReactionState") << r.out;
    EXPECT_EQ(std::string(clip).rfind("react_hit", 0), 0u) << r.out;
    EXPECT_NEAR(lasted, clip_ms(sl::CREATURE_REACTION_FRAMES), 40) << r.out;
    EXPECT_STRNE(then, "MeleeReactionState");
    EXPECT_EQ(still, 1);
    // The shots: every one but the last leaves it alive; those that are not taken by the reaction
    // damage it, and the last kills.
    const size_t down = r.out.find("[down] shots ");
    ASSERT_NE(down, std::string::npos) << r.out;
    int shots = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + down, "[down] shots %d", &shots), 1);
    ASSERT_GE(shots, 1);
    ASSERT_LT(shots, 120) << "the shots bring it down\n" << r.out;
    constexpr u32 DAMAGED = 0x2000, KILLED = 0x8000;
    for (int k = 0; k < shots; k++) {
        const size_t at = r.out.find("[shot " + std::to_string(k) + "] ");
        ASSERT_NE(at, std::string::npos) << r.out;
        int a = -1, living = -1;
        u32 flags = 0;
        float left = 0;
        ASSERT_EQ(std::sscanf(r.out.c_str() + at + 8 + std::to_string(k).size(),
                              "absorbed %d flags %x health %f alive %d", &a, &flags, &left, &living),
                  4)
            << r.out;
        const bool last = k == shots - 1;
        // A shot while the hit reaction of the one before lasts is taken by it.
        EXPECT_EQ(a == 0, (flags & DAMAGED) != 0) << "shot " << k << "\n" << r.out;
        if (last) EXPECT_EQ(a, 0);
        EXPECT_EQ((flags & KILLED) != 0, last) << "shot " << k << "\n" << r.out;
        EXPECT_EQ(living, last ? 0 : 1) << r.out;
        if (last) EXPECT_LE(left, 0.0f);
    }
    // What follows: the spawner completes at once; a dead creature reacts to nothing and stays.
    const size_t sp_at = r.out.find("[spawner] removed after ");
    ASSERT_NE(sp_at, std::string::npos) << r.out;
    int frames = -1;
    ASSERT_EQ(std::sscanf(r.out.c_str() + sp_at, "[spawner] removed after %d frames", &frames), 1);
    EXPECT_GE(frames, 0) << "the spawner completes\n" << r.out;
    EXPECT_LT(frames, 10) << r.out;
    EXPECT_NE(r.out.find("[after] reacted 0 alive 0 present 1"), std::string::npos) << r.out;
    // Its behaviour ended with it: no state runs, it strikes no more and it is out of play.
    EXPECT_NE(r.out.find("[dead] acted 0 player lost 0.000 inactive 1\n"), std::string::npos) << r.out;
    // After the light hit's reaction it came back for the player.
    const size_t again = r.out.find("[again] ");
    ASSERT_NE(again, std::string::npos) << r.out;
    const std::string path = r.out.substr(again, r.out.find('\n', again) - again);
    // (It turns, then chases when the player is out of reach; the turn ends at once when it
    // already faces the player.)
    EXPECT_EQ(path.rfind("[again] MeleeReactionState ", 0), 0u) << path;
    EXPECT_EQ(path.find("FaceTargetClipState"), std::string::npos) << "no pause\n" << path;
    EXPECT_EQ(path.substr(path.rfind(' ') + 1), "AttackState") << path;
    EXPECT_EQ(path.find("UnhandledResumeState"), std::string::npos) << path;
}

// The creature's rig is built from its model's nodes and follows its pose, and its blows land
// as the player takes them: standing in front of the attacking creature, the player
// loses the blow's damage (the tuning's melee damage) once per landed blow and shows its hurt
// reaction, until a blow takes its health to 0. The player then ends (its state 25 at its end
// health), and the blows that follow take nothing more. The creature goes on attacking a player
// that has ended (nothing in its states asks whether the target still lives); during the
// player's fall the play state takes the loss (what follows it is the death test's).
constexpr s32 kPlayerLost = 11;  // the play mode of the player's loss
TEST(PackLevelCreature, BlowsCostThePlayerTheirDamageUntilItEnds) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return;
        const u32 world = d.world();
        const u32 c = meet_the_creature(d);
        if (!c) return;
        const Player& p = ref<Player>(ref<GameWorld>(world).target.ptr.obj);
        // The rig, built from the model's nodes: every body made, each at its place on the body
        // (between the feet and the head, and the forearms ahead of the trunk), read while the
        // creature stands in its attack, before the strike.
        for (int i = 0; i < 5000 && state_name(c) != "AttackState"; i++) front_end_frame(d);
        for (int i = 0; i < 3; i++) front_end_frame(d);
        if (const u32 rig = ref<Entity>(c).ragdoll) {
            const RagdollRig& g = ref<RagdollRig>(rig);
            const float* at = position_of(c);
            Vec4 ahead{};
            f_0017e868(gaddr(&ahead), c, 0, 0, g_sp0);
            int made = 0;
            for (u32 b = 0; b < g.bodyCount; b++) {
                const u32 body = ref<u32>(g.bodies + 4 * b);
                if (!body || !ref<RagdollBody>(body).rigidBody) continue;
                made++;
                const GuestTransform frame = beh::rigid_frame(ref<RagdollBody>(body).rigidBody);
                const float* o = frame.origin;
                const float dx = o[0] - at[0], dz = o[2] - at[2];
                std::printf("[body] %u up %.3f ahead %.3f\n", b, o[1] - at[1], dx * ahead.x + dz * ahead.z);
            }
            std::printf("[rig] bodies %u made %d parts %u\n", g.bodyCount, made, g.partCount);
        }
        const float damage = ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, g_sp0)) + 4 * kMeleeDamageWord);
        std::printf("[start] health %.3f damage %.3f mode %d\n", p.health, damage, d.mode());
        float health = p.health;
        int ended_at = -1, after_end = 0, struck = 0;
        s32 was = p.state;
        const s32 playing = d.mode();
        for (int i = 0; i < 30000 && (ended_at < 0 || (i < ended_at + 30000 && d.mode() == playing)); i++) {
            front_end_frame(d);
            // Back at the ready after a blow's reaction, before the end.
            if (struck && ended_at < 0 && was != 0 && p.state == 0)
                std::printf("[ready] after %d blows\n", struck);
            was = p.state;
            // A blow takes health at once; between blows the player's health comes back little by
            // little (that is no blow).
            if (p.health < health - 0.5f) {
                struck++;
                std::printf("[blow] %d lost %.3f health %.3f state %d creature %s\n", world_time(world),
                            health - p.health, p.health, p.state, state_name(c).c_str());
            }
            health = p.health;
            if (ended_at < 0 && p.state == 25) ended_at = i;
            if (ended_at >= 0 && state_name(c) == "AttackState" && clip_of(c).rfind("t25_attack_", 0) == 0)
                after_end++;
        }
        std::printf("[end] state %d health %.3f attacking %d mode %d ended %d\n", p.state, p.health,
                    after_end > 0, d.mode(), ref<GameWorld>(world).levelEnded);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    float health = 0, damage = 0;
    int mode = -1;
    const size_t start = r.out.find("[start] ");
    ASSERT_NE(start, std::string::npos) << r.out;
    ASSERT_EQ(
        std::sscanf(r.out.c_str() + start, "[start] health %f damage %f mode %d", &health, &damage, &mode),
        3);
    ASSERT_GT(damage, 0.0f);
    ASSERT_GT(health, damage) << "the player outlasts one blow";
    int bodies = -1, made = -1, parts = -1;
    const size_t rig = r.out.find("[rig] ");
    ASSERT_NE(rig, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + rig, "[rig] bodies %d made %d parts %d", &bodies, &made, &parts),
              3);
    EXPECT_EQ(bodies, sl::CREATURE_RIG_BODIES);
    EXPECT_EQ(made, bodies) << "every body finds its nodes\n" << r.out;
    EXPECT_EQ(parts, 5);
    // The body's centre is half its 1.7 units above the feet; the rig's bodies lie within it.
    for (int b = 0; b < made; b++) {
        const size_t at = r.out.find("[body] " + std::to_string(b) + " ");
        ASSERT_NE(at, std::string::npos) << r.out;
        float up = 0, ahead = 0;
        ASSERT_EQ(
            std::sscanf(r.out.c_str() + at + 8 + std::to_string(b).size(), "up %f ahead %f", &up, &ahead), 2);
        EXPECT_GT(up, -0.9f) << b;
        EXPECT_LT(up, 0.9f) << b;
        // At rest the arms hang at the sides behind the trunk (they swing forward for a blow).
        if (b == 5 || b == 7) EXPECT_LT(ahead, 0.0f) << "forearm " << b << " hangs behind the trunk";
        if (b == 8) EXPECT_NEAR(ahead, 0.0f, 0.15f);
    }
    // Every blow but the last takes the damage and leaves the player in its hurt reaction; the
    // last ends it.
    std::istringstream in(r.out);
    int blows = 0, ended = 0;
    float left = health;
    for (std::string line; std::getline(in, line);) {
        float lost = 0, now = 0;
        int state = -1, t = 0;
        char attacker[64] = {};
        if (std::sscanf(line.c_str(), "[blow] %d lost %f health %f state %d creature %63s", &t, &lost, &now,
                        &state, attacker) != 5)
            continue;
        blows++;
        EXPECT_STREQ(attacker, "AttackState") << line;
        if (left > damage) {
            // (less the little health that comes back in the blow's frame)
            EXPECT_NEAR(lost, damage, 0.05f) << line;
            EXPECT_EQ(state, 7) << "the hurt reaction\n" << line;
        } else {
            EXPECT_EQ(state, 25) << "the blow that takes the last health ends the player\n" << line;
            ended++;
        }
        left = now;
    }
    // As many blows as the health holds, or more when some came back between them.
    EXPECT_GE(blows, int(std::ceil(health / damage))) << r.out;
    EXPECT_EQ(ended, 1) << r.out;
    // The reaction to a blow ends: the player struck is back at the ready (where it may fire)
    // before the blow that ends it.
    EXPECT_NE(r.out.find("[ready] after "), std::string::npos) << "the player stays in its hurt reaction\n"
                                                               << r.out;
    int state = -1, attacking = -1, mode_after = -1, level_ended = -1;
    float end_health = -1;
    const size_t end = r.out.find("[end] ");
    ASSERT_NE(end, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + end, "[end] state %d health %f attacking %d mode %d ended %d",
                          &state, &end_health, &attacking, &mode_after, &level_ended),
              5);
    EXPECT_EQ(state, 25) << "still falling";
    EXPECT_EQ(attacking, 1) << "the creature does not ask whether its target lives";
    EXPECT_EQ(mode_after, kPlayerLost) << "the play state takes the loss";
    EXPECT_EQ(level_ended, 0);
}

// Shots that strike the rig's bodies, as a weapon's ray hands them to the rig's hit step: a
// shot on the left thigh is located to its leg (part 2) and takes the shot's amount (as the
// creature's guard rates a shot from the front) from that
// part's health, shot after shot (each after the hit reaction it starts, which takes the shots
// that come while it lasts), until the leg is severed: a severed-part entity takes it into
// the world, and the creature takes the sever loss from its own health, less than it has: it goes
// on without the leg.
TEST(PackLevelCreature, ShotsOnTheRigsBodiesHitTheirPartsUntilALegIsSevered) {
    cvtest::TempDir dir;
    const cvtest::RunResult r = play_driven(dir.file("userdata"), [](Driver& d) {
        if (!d.into_play()) return;
        const u32 world = d.world();
        const u32 c = meet_the_creature(d);
        if (!c) return;
        const u32 player = ref<GameWorld>(world).target.ptr.obj;
        for (int i = 0; i < 5000 && state_name(c) != "AttackState"; i++) front_end_frame(d);
        const u32 rig = ref<Entity>(c).ragdoll;
        if (!rig || ref<RagdollRig>(rig).bodyCount < 1) return;
        const u32 thigh = ref<u32>(ref<RagdollRig>(rig).bodies);
        auto severed_parts = [&] {
            int n = 0;
            const ObjectVector& all = ref<GameWorld>(world).allEntities;
            for (u32 at = all.begin; at < all.end; at += sizeof(SharedSlot))
                if (const u32 e = ref<SharedSlot>(at).ptr.obj; e && ref<Entity>(e).typeId == kSeveredPartType)
                    n++;
            return n;
        };
        const auto part_health = [&](u32 part) {
            return ref<RagdollPart>(lo32(f_00112c24(rig, part, 0, 0, g_sp0))).weight;
        };
        std::printf("[before] leg %.3f root %.3f severed %d\n", part_health(2), root_health(c),
                    severed_parts());
        int shots = 0;
        for (; shots < 120 && alive(c) && severed_parts() == 0; shots++) {
            HitRecord h{};
            f_0011de28(gaddr(&h), 0, 0, 0, g_sp0);
            const GuestTransform frame = beh::rigid_frame(ref<RagdollBody>(thigh).rigidBody);
            float point[4] = {frame.origin[0], frame.origin[1], frame.origin[2], 1}, dir[4] = {0, 0, -1, 0};
            f_0011e220(gaddr(&h), player, 0, u32(shots),
                       StackArgs(g_sp0, {thigh, gaddr(point), gaddr(dir), gaddr(dir)}).sp);
            const float before = part_health(2);
            f_00114650(rig, gaddr(&h), player, 0, g_sp0);
            std::printf("[shot %d] part %d took %.3f of %.3f flags %x\n", shots, h.part,
                        before - part_health(2), h.amount, h.flags);
            // The next shot after the hit reaction, which takes the shots that come while it lasts.
            front_end_frame(d);
            for (int i = 0; i < 2000 && state_name(c) == "MeleeReactionState"; i++) front_end_frame(d);
        }
        for (int i = 0; i < 60; i++) front_end_frame(d);
        std::printf("[after] shots %d alive %d severed %d acting %d root %.3f\n", shots, alive(c),
                    severed_parts(), top_state(c) != 0, root_health(c));
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    float leg = 0, root = 0;
    int severed = -1;
    const size_t before = r.out.find("[before] ");
    ASSERT_NE(before, std::string::npos) << r.out;
    ASSERT_EQ(
        std::sscanf(r.out.c_str() + before, "[before] leg %f root %f severed %d", &leg, &root, &severed), 3);
    ASSERT_GT(leg, 0.0f);
    EXPECT_EQ(severed, 0);
    int shots = -1, living = -1, pieces = -1, acting = -1;
    float root_after = -1;
    const size_t after = r.out.find("[after] ");
    ASSERT_NE(after, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + after, "[after] shots %d alive %d severed %d acting %d root %f",
                          &shots, &living, &pieces, &acting, &root_after),
              5);
    ASSERT_GE(shots, 1);
    constexpr u32 DAMAGED = 0x2000, SEVERED = 0x4000, KILLED = 0x8000;
    float left = leg;
    for (int k = 0; k < shots; k++) {
        const std::string tag = "[shot " + std::to_string(k) + "] ";
        const size_t at = r.out.find(tag);
        ASSERT_NE(at, std::string::npos) << r.out;
        int part = -1;
        float took = 0, amount = 0;
        u32 flags = 0;
        ASSERT_EQ(std::sscanf(r.out.c_str() + at + tag.size(), "part %d took %f of %f flags %x", &part, &took,
                              &amount, &flags),
                  4)
            << r.out;
        EXPECT_EQ(part, 2) << "the thigh belongs to the left leg";
        EXPECT_NE(flags & DAMAGED, 0u);
        const bool last = k == shots - 1;
        // (The severing shot's part is then set to the severed health.)
        if (!last) EXPECT_NEAR(took, std::min(amount, left), 1e-3f) << tag;
        EXPECT_GE(left, 0.0f) << "no shot after the leg's health is gone\n" << tag;
        left -= last ? std::min(amount, left) : took;
        EXPECT_EQ((flags & SEVERED) != 0, last) << tag << "\n" << r.out;
        EXPECT_EQ(flags & KILLED, 0u) << tag;
    }
    EXPECT_LE(left, 1e-3f);
    EXPECT_EQ(pieces, 1) << "the severed leg is an entity of its own";
    EXPECT_GT(root_after, 0.0f) << r.out;
    EXPECT_LT(root_after, root) << "the sever loss comes off the creature's health\n" << r.out;
    EXPECT_EQ(living, 1) << "and it goes on without the leg";
    EXPECT_EQ(acting, 1);
}

}  // namespace
