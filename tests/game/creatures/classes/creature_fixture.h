// The fixture of the creature tests: a game world block with a level mode object and a player
// entity, creatures built by the real constructor and given a table whose creature operations are
// test stubs (their answers and calls in Answers), a rig record of health-carrying parts, and
// behaviour states that answer by name and record the events they are handed.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "../../camera/camera_test_util.h"
#include "../../core/kernel_test_util.h"
#include "game/behaviour/behaviour_layout.h"
#include "game/creatures/creature_layout.h"
#include "game/creatures/ragdoll/hit_record.h"
#include "game/creatures/ragdoll/ragdoll_rig.h"
#include "game/world/game_world_layout.h"

extern uint32_t vt_Creature[];

namespace crtest {

using camtest::sp;

// What the test creature's operations answer, and what they saw.
struct Answers {
    u32 alive = 1;
    s32 root = 0;
    s32 part_count = 3;
    u32 credit_severing = 1;
    s32 threshold = -1;
    s32 block_time = 0;
    s32 statistics_kind = 2;
    bool die_kills = true;  // Die makes IsAlive answer false
    int dies = 0, hooks = 0, activations = 0, notified = 0;
    std::vector<s32> severed;  // parts PartSevered was told of
    std::u16string voices[8] = {u"v01", u"v02", u"v04", u"v08", u"v10", u"v20", u"v40", u"v80"};
    std::vector<u32> voice_slots_asked;
};
Answers& answers();

// What a test state answers, and the events it was handed.
struct StateAnswers {
    std::u16string name = u"TestState";
    u32 blocks_hit = 0, consumes_hit = 0;
    std::vector<BehaviourEvent> events;
    std::vector<u32> pushed_away;  // points
    int destroyed = 0;
};

class CreatureWorld {
public:
    CreatureWorld();
    ~CreatureWorld();
    CreatureWorld(const CreatureWorld&) = delete;
    CreatureWorld& operator=(const CreatureWorld&) = delete;

    // A creature of the type built by the constructor, then given the test table.
    u32 make(u32 type = 24);
    Creature& creature(u32 c) const { return ref<Creature>(c); }
    GameWorld& world() const { return ref<GameWorld>(world_); }
    u32 world_addr() const { return world_; }
    u32 player() const { return player_; }
    void set_mode(s32 m) { mode_ = m; }

    // A rig for the creature with parts of {health, root share, sever loss}.
    void give_rig(u32 c, const std::vector<std::array<float, 3>>& parts);
    float health(u32 c, u32 part) const;

    // A state pushed on the creature's machine, answering from `answers` (kept by the test).
    u32 push_state(u32 c, StateAnswers& answers);

    // A save slot with an empty document replaces the world's slot without values; the
    // creatures' persistent records then live in it.
    void use_save_document();

    // A physics world for the game world, made on first use.
    u32 physics();

    // A copy of a creature class's primary table for objects of that class in the tests: the
    // slots the class leaves open answer 0 (IsAlive answers from Answers), and GetPosition answers four
    // floats of the entity.
    u32 class_table(const u32* table);

    // The primary table every made creature gets.
    u32 table() const { return gaddr(table_); }

private:
    u32 world_ = 0, player_ = 0, mode_object_ = 0, save_slot_ = 0, physics_state_ = 0;
    s32 mode_ = 0;
    u32 table_[CreatureSlot::Count] = {};
    u32 mode_table_[8] = {};
    u32 player_table_[EntitySlot::Count] = {};
    u32 state_table_[StateSlot::Count] = {};
    std::vector<u32> creatures_, rigs_;
    std::vector<std::vector<u32>> class_tables_;
    u32 document_ = 0, document_slot_ = 0;
};

// A hit record from the default initialiser with a part, an amount and flags.
HitRecord hit(s32 part, float amount, u32 flags = 0x80, s32 kind = HIT_KIND_PLAIN);

}  // namespace crtest
