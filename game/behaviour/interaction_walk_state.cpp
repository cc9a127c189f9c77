// The scripted walk of the melee creature: it turns toward the level's nearest interaction
// object, walks a fixed distance toward it in a straight line with collisions off (its body is
// moved directly), starts the object's clip and sound on the way, plays its own arrival clip
// and then hands over to the melee choice. In the cut-scene level the camera first moves to a
// node of the object and the player's controls stay locked until the arrival clip ends.
//
// The controls are given back whenever the cut scene took them, also when the object lacks the
// camera node. A level without interaction object gets a walk straight ahead.
#include <cmath>

#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"
#include "game/behaviour/creature_physics.h"
#include "game/behaviour/creature_state_support.h"
#include "game/behaviour/scripted_camera.h"
#include "game/camera/animation/animation_types.h"
#include "game/world/game_world_layout.h"
#include "game/world/level_records.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

constexpr u32 kStartClipFlags = 24, kClipFlags = 16;
constexpr u32 kNodeSearchFlag = 0;
constexpr float kPointW = 1.0f;
constexpr float kMsPerSecond = 1000.0f;
constexpr float kWholeWalk = 1.0f;
// Tuning words: the walk's distance and speed, and the delay before the object is operated.
constexpr u32 kTuningDistance = 401, kTuningSpeed = 402, kTuningOperateDelay = 403;

InteractionWalkState& W(u32 state) { return ref<InteractionWalkState>(state); }
GameWorld& world_of(u32 state) { return ref<GameWorld>(ref<Entity>(owner_of(state)).world); }

// Float to unsigned as the ARM code converts: toward zero, negative and NaN give 0, too large
// saturates.
u32 to_unsigned(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(x);
}

bool cut_scene_level(u32 state, u32 sp) {
    return cst::name_is(gaddr(&world_of(state).levelName), anames::kInteractionCutSceneLevel, sp);
}

void play_sound(const char16_t* name, const float* at, u32 sp) {
    cu::LocalText s(name, sp);
    f_001c9ac0(s.addr(), gaddr(at), 0, 0, sp);
}

void set_collision(u32 state, s32 group, s32 mask, u32 sp) {
    f_00178450(owner_of(state), u32(group), u32(mask), 0, sp);
}

// The cut scene: the camera on the object's focus node, the player's controls locked.
void start_cut_scene(u32 state, u32 sp) {
    InteractionWalkState& s = W(state);
    const u32 object_node = s.interactionEntry ? ref<LevelPoint>(s.interactionEntry).model : 0;
    if (object_node) {
        cu::LocalText node(anames::kInteractionFocusNode, sp);
        s.focusNode = lo32(f_00058e54(node.addr(), object_node, kNodeSearchFlag, 0, sp));
    }
    scripted::take_camera(state, s.focusNode, sp);
}

bool camera_moving(u32 state, u32 sp) {
    const u32 camera = world_of(state).gameCamera.ptr.obj;
    return camera && (lo32(f_0003cd88(camera, 0, 0, 0, sp)) & 0xFF) != 0;
}

// ---- the state's operations ----

uint64_t enter(u32 state, u32, u32, u32, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    const u32 owner = owner_of(state);
    scripted::play_by_name(cst::player_of(state), anames::kInteractionStartClip, kStartClipFlags, sp);
    InteractionWalkState& s = W(state);
    s.interactionEntry =
        lo32(f_0021cc8c(ref<Entity>(owner).world, u32(INTERACTION_POINT_KIND), gaddr(&s.startPoint), 0, sp));
    if (cut_scene_level(state, sp)) start_cut_scene(state, sp);
    cst::node_parameters_on(state, sp);
    set_collision(state, INTERACTION_WALK_GROUP, INTERACTION_WALK_MASK, sp);
    if (const u32 object = W(state).interactionEntry)
        f_0017c334(owner, gaddr(ref<LevelPoint>(object).position), 0, 0, sp);
    const GuestVector forward = cst::owner_axis(state, 2, sp);
    const float distance = cst::tuning_float(kTuningDistance, sp);
    InteractionWalkState& w = W(state);
    w.endPoint = Vec4{w.startPoint.x + forward.v[0] * distance, w.startPoint.y + forward.v[1] * distance,
                      w.startPoint.z + forward.v[2] * distance, kPointW};
    w.waitingForCamera = 1;
    w.walkElapsed = 0;
    w.walking = 0;
    const float dx = w.endPoint.x - w.startPoint.x, dy = w.endPoint.y - w.startPoint.y,
                dz = w.endPoint.z - w.startPoint.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    w.walkDuration = to_unsigned(length / cst::tuning_float(kTuningSpeed, sp) * kMsPerSecond);
    return ret(0);
}

uint64_t exit_state(u32 state, u32, u32, u32, u32 sp) {
    f_0015fee0(state, 0, 0, 0, sp);
    set_collision(state, INTERACTION_AFTER_GROUP, INTERACTION_AFTER_MASK, sp);
    return ret(0);
}

void walk_step(u32 state, u32 elapsed, u32 sp) {
    const u32 owner = owner_of(state);
    InteractionWalkState& s = W(state);
    s.walkElapsed += elapsed;
    f_0017b4c0(owner, 0, 0, 0, sp);
    // A walk of no duration is over at once (and puts no NaN into the body).
    float t = W(state).walkDuration ? float(W(state).walkElapsed) / float(W(state).walkDuration) : kWholeWalk;
    if (t > kWholeWalk) t = kWholeWalk;
    const InteractionWalkState& w = W(state);
    const Vec4 at{w.startPoint.x + (w.endPoint.x - w.startPoint.x) * t,
                  w.startPoint.y + (w.endPoint.y - w.startPoint.y) * t,
                  w.startPoint.z + (w.endPoint.z - w.startPoint.z) * t, kPointW};
    if (const u32 body = ref<Entity>(owner).body.ptr.obj) cst::body_origin_set(body, gaddr(&at));
    if (W(state).walkElapsed >= W(state).walkDuration) {
        cst::stop_motion(state, sp);
        cst::node_parameters_on(state, sp);
        scripted::play_by_name(cst::player_of(state), anames::kInteractionArriveClip, kClipFlags, sp);
        W(state).walking = 0;
    }
}

void operate_step(u32 state, u32 elapsed, u32 sp) {
    InteractionWalkState& s = W(state);
    if (s.operated) return;
    s.operateTimer += s32(elapsed);
    if (!(s.operateTimer > cst::tuning_int(kTuningOperateDelay, sp))) return;
    W(state).operated = 1;
    const u32 object = W(state).interactionEntry;
    if (!object) return;
    scripted::play_by_name(ref<LevelPoint>(object).player.ptr.obj, anames::kInteractionOperateClip,
                           kClipFlags, sp);
    play_sound(anames::kInteractionOperateSound, ref<LevelPoint>(object).position, sp);
}

uint64_t update(u32 state, u32 elapsed, u32 flag, u32, u32 sp) {
    f_0015fc54(state, elapsed, flag, 0, sp);
    if (W(state).waitingForCamera && !camera_moving(state, sp)) {
        W(state).walking = 1;
        W(state).waitingForCamera = 0;
        const GuestVector at = cst::owner_position(state, sp);
        play_sound(anames::kInteractionWalkSound, at.v, sp);
    }
    if (!W(state).walking) return ret(0);
    walk_step(state, elapsed, sp);
    operate_step(state, elapsed, sp);
    return ret(0);
}

// The end of the arrival clip (the start clip, played with flag 8, ends without effect).
uint64_t clip_finished(u32 state, u32, u32 flag8, u32, u32 sp) {
    if (flag8 & 0xFF) return ret(0);
    const u32 next = alloc_state(sizeof(BehaviourState), sp);
    if (next) f_001435e0(next, S(state).machine, 0, 0, sp);
    request(state, TransitionKind::Replace, next, anames::kInteractionDone, sp);
    if (W(state).focusNode || cut_scene_level(state, sp)) {
        scripted::give_camera_back(state, sp);
    }
    return ret(0);
}

uint64_t name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), anames::kInteractionWalkState, sp);
    return ret(result);
}
uint64_t nothing(u32, u32, u32, u32, u32) { return ret(0); }

ClassTables g_tables;

}  // namespace

// Constructor (state, machine): the walk starts where the owner stands.
GUEST_FN(f_00145e5c) {
    f_00160340(r0, r1, 0, 0, sp);
    install(r0, g_tables,
            {{StateSlot::OnClipFinished, {clip_finished, "interaction_walk_clip_end"}},
             {StateSlot::Destructor, {cst::plain_destroy, "interaction_walk_destroy"}},
             {StateSlot::DeletingDestructor, {cst::plain_delete, "interaction_walk_delete"}},
             {StateSlot::Enter, {enter, "interaction_walk_enter"}},
             {StateSlot::Exit, {exit_state, "interaction_walk_exit"}},
             {StateSlot::Update, {update, "interaction_walk_update"}},
             {StateSlot::GetName, {name, "interaction_walk_name"}},
             {StateSlot::DebugDisplay, {nothing, "interaction_walk_debug"}},
             {CUE_ANSWER_SLOT_A, {cst::answer_yes, "interaction_walk_yes"}}});
    InteractionWalkState& s = W(r0);
    const GuestVector at = cst::owner_position(r0, sp);
    s.startPoint = Vec4{at.v[0], at.v[1], at.v[2], at.v[3]};
    s.interactionEntry = 0;
    s.focusNode = 0;
    s.operated = 0;
    s.operateTimer = 0;
    return ret(r0);
}
