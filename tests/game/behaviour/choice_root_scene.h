// The scene of the root choice-state tests: the physical behaviour scene with a creature owner
// that answers the part, variant, attackable and pounce questions as a test sets them, records
// the end of its course and makes a test state named as the turn state on request, and a target
// of a player's size; helpers that resume a state with a popped name and kind, read what it
// asked for, and set up the coming random draws.
#pragma once

#include <cstring>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>

#include "behaviour_scene.h"
#include "game/behaviour/creature_state_names.h"
#include "game/behaviour/creature_states_layout.h"
#include "game/player/player_layout.h"

namespace choice {

using btest::sp;

struct ChoiceScene : btest::Scene {
    std::set<u32> parts{1, 2, 3, 4, 5};  // intact parts
    bool second = false;
    bool owner_attackable = true, target_attackable = true;
    bool pounce = true;
    // The point the last turn state was asked for.
    float turn_point[4] = {};

    ChoiceScene() {
        // The target is asked as a player: it gets a player's size.
        const u32 player_target = block(sizeof(Player));
        std::memcpy(ptr<void>(player_target), ptr<void>(target), kOwnerSize);
        target = player_target;
        ref<GameWorld>(world).target.ptr.obj = target;
        owner_table[BehaviourEntitySlot::TestPartIndex] = ktest::stub_of("choice_part", c_part);
        owner_table[BehaviourEntitySlot::IsSecondVariant] = ktest::stub_of("choice_second", c_second);
        owner_table[BehaviourEntitySlot::IsAttackable] = ktest::stub_of("choice_attackable", c_attackable);
        owner_table[BehaviourEntitySlot::EndCourse] = ktest::stub_of("choice_end", c_end);
        owner_table[CreatureSlot::IsPounceAllowed] = ktest::stub_of("choice_pounce", c_pounce);
        make_turn = [this](const float* p) {
            for (int i = 0; i < 4; i++) turn_point[i] = p[i];
            return state(btest::narrow(cnames::kTurnToPointState));
        };
    }

    // Puts the target in the world's entity list as an entity that may be engaged (the two
    // questions the world's engagement count asks), so that anyone may engage.
    void target_engageable() {
        engageable[0].ptr.obj = target;
        ObjectVector& all = ref<GameWorld>(world).allEntities;
        all.begin = gaddr(engageable);
        all.end = all.cap_end = gaddr(engageable + 1);
        owner_table[kEngagingQuery] = owner_table[kEngageableQuery] = ktest::stub_of("choice_yes", c_yes);
    }
    ~ChoiceScene() { ref<GameWorld>(world).allEntities = {}; }

private:
    static constexpr u32 kEngagingQuery = 12, kEngageableQuery = 68;
    SharedSlot engageable[1] = {};
    static u64 c_yes(u32, u32, u32, u32, u32) { return ret(1); }
    static ChoiceScene* me() { return static_cast<ChoiceScene*>(btest::current()); }
    static u64 c_part(u32, u32 index, u32, u32, u32) { return ret(me()->parts.count(index) ? 1 : 0); }
    static u64 c_second(u32, u32, u32, u32, u32) { return ret(me()->second ? 1 : 0); }
    static u64 c_attackable(u32 e, u32, u32, u32, u32) {
        return ret((e == me()->owner ? me()->owner_attackable : me()->target_attackable) ? 1 : 0);
    }
    static u64 c_end(u32, u32, u32, u32, u32) {
        btest::note("owner.end_course");
        return 0;
    }
    static u64 c_pounce(u32, u32, u32, u32, u32) { return ret(me()->pounce ? 1 : 0); }
};

// The name a state answers.
std::u16string name_of(u32 st);
// Resumes a state as after a pop of a state of that name with that kind.
void resume(u32 st, const char16_t* popped, s32 kind);
// The state the pending request names (0 for none) and its name ("" for none).
inline u32 pending_state(u32 st) { return beh::S(st).pending.state; }
std::u16string pending_name(u32 st);
// Sets the draw generator so that the coming probability draws pass the tests in order; false
// when no such start was found.
bool steer_draws(std::initializer_list<std::function<bool(float)>> tests);
inline std::function<bool(float)> below(float x) {
    return [x](float d) { return d < x; };
}
inline std::function<bool(float)> at_least(float x) {
    return [x](float d) { return d >= x; };
}
// Word `n` of the shared tuning record.
u32& tuning_word(u32 n);
inline float& tuning_float(u32 n) { return reinterpret_cast<float&>(tuning_word(n)); }

// Sets tuning words for one test and restores them afterwards.
struct Words {
    std::vector<std::pair<u32, u32>> saved;
    void set(u32 n, u32 v) {
        saved.push_back({n, tuning_word(n)});
        tuning_word(n) = v;
    }
    void setf(u32 n, float v) { set(n, fbits(v)); }
    ~Words() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) tuning_word(it->first) = it->second;
    }
};

}  // namespace choice
