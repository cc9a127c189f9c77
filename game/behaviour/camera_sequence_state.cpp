// The scripted sequence of the melee creature: its model hidden, the creature moved to the
// level's nearest sequence point, a companion entity spawned there with its own clip, a clip and
// a sound on the creature, the game camera on a node of the creature's model and the player's
// controls locked. Named clip ranges drive the camera's field of view. When the creature's clip
// ends the camera and the controls are given back and the melee choice takes over.
//
// In the level mode that leaves the camera alone, the camera and the controls are not taken and
// the ranges change nothing; the end still gives both back. A level without a sequence point
// runs the sequence where the creature stands; a companion that could not be spawned is left
// out.
#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"
#include "game/behaviour/creature_state_support.h"
#include "game/behaviour/scripted_camera.h"
#include "game/camera/animation/animation_types.h"
#include "game/world/game_world_layout.h"
#include "game/world/level_records.h"
#include "protos.h"

using namespace beh;
using cst::request;

namespace {

constexpr u32 kCompanionClipFlags = 16;
constexpr u32 kSequenceClipFlags = 48;
constexpr u32 kNodeSearchFlag = 0;

CameraSequenceState& C(u32 state) { return ref<CameraSequenceState>(state); }
GameWorld& world_of(u32 state) { return ref<GameWorld>(ref<Entity>(owner_of(state)).world); }

bool camera_left_alone(u32 state, u32 sp) {
    const u32 mode = world_of(state).levelMode.ptr.obj;
    return mode &&
           s32(lo32(vcall(mode, LEVEL_MODE_NUMBER_SLOT, 0, 0, 0, sp))) == LEVEL_MODE_CAMERA_LEFT_ALONE;
}

u32 model_node(u32 owner) {
    const u32 holder = ref<Entity>(owner).model.ptr.obj;
    return holder ? ref<ModelHolder>(holder).node : 0;
}

u32 player_of_entity(u32 entity) {
    const u32 holder = entity ? ref<Entity>(entity).model.ptr.obj : 0;
    return holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
}

// ---- the state's operations ----

uint64_t enter(u32 state, u32, u32, u32, u32 sp) {
    f_0015fef0(state, 0, 0, 0, sp);
    const u32 owner = owner_of(state);
    const u32 world = ref<Entity>(owner).world;
    const GuestVector at = cst::owner_position(state, sp);
    alignas(16) float transform[16] = {};
    const u32 point = lo32(f_0021cc8c(world, u32(SEQUENCE_POINT_KIND), gaddr(&at), 0, sp));
    if (point) {
        const LevelPoint& p = ref<LevelPoint>(point);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 4; c++) transform[4 * r + c] = p.rotation[r][c];
        for (int c = 0; c < 4; c++) transform[12 + c] = p.position[c];
        vcall(owner, EntitySlot::SetMotionTransform, gaddr(transform), ref<Entity>(owner).flags, 0, sp);
    } else {
        transform[0] = transform[5] = transform[10] = 1.0f;
        for (int c = 0; c < 4; c++) transform[12 + c] = at.v[c];
    }
    SharedPtr spawned{};
    f_00226160(gaddr(&spawned), world, SEQUENCE_COMPANION_TYPE, gaddr(transform), sp);
    cu::shared_assign(C(state).sequenceEntity.ptr, spawned, sp);
    shared_release(spawned, sp);
    scripted::play_by_name(player_of_entity(C(state).sequenceEntity.ptr.obj), anames::kSequenceCompanionClip,
                           kCompanionClipFlags, sp);
    scripted::play_by_name(cst::player_of(state), anames::kSequenceClip, kSequenceClipFlags, sp);
    {
        cu::LocalText sound(anames::kSequenceSound, sp);
        f_001c9ac0(sound.addr(), gaddr(&at), 0, 0, sp);
    }
    {
        cu::LocalText node(anames::kSequenceCameraNode, sp);
        const u32 root = model_node(owner);
        C(state).cameraTargetNode = root ? lo32(f_00058e54(node.addr(), root, kNodeSearchFlag, 0, sp)) : 0;
    }
    if (!camera_left_alone(state, sp)) scripted::take_camera(state, C(state).cameraTargetNode, sp);
    return ret(0);
}

uint64_t update(u32 state, u32 elapsed, u32, u32, u32 sp) {
    f_00178014(owner_of(state), SEQUENCE_ENTITY_FLAG, 1, 0, sp);
    if (const u32 companion = C(state).sequenceEntity.ptr.obj)
        f_00178014(companion, SEQUENCE_ENTITY_FLAG, 1, 0, sp);
    vcall(owner_of(state), BehaviourEntitySlot::DefaultStateUpdate, elapsed, 1, 0, sp);
    return ret(0);
}

// The end of the creature's clip: the melee choice takes over; camera and controls come back.
uint64_t end_sequence(u32 state, u32, u32, u32, u32 sp) {
    const u32 next = alloc_state(sizeof(BehaviourState), sp);
    if (next) f_001435e0(next, S(state).machine, 0, 0, sp);
    request(state, TransitionKind::Replace, next, anames::kSequenceEnded, sp);
    scripted::give_camera_back(state, sp);
    return ret(0);
}

// The field-of-view ranges of the variant base, unless the camera is left alone.
uint64_t range_start(u32 listener, u32 range, u32 player, u32, u32 sp) {
    if (camera_left_alone(listener - STATE_CLIP_RANGE_INTERFACE, sp)) return ret(0);
    return f_00137ed4(listener, range, player, 0, sp);
}
uint64_t range_progress(u32 listener, u32 range, u32 player, u32 fraction, u32 sp) {
    if (camera_left_alone(listener - STATE_CLIP_RANGE_INTERFACE, sp)) return ret(0);
    return f_00138020(listener, range, player, fraction, sp);
}
uint64_t range_end(u32 listener, u32 range, u32 player, u32, u32 sp) {
    if (camera_left_alone(listener - STATE_CLIP_RANGE_INTERFACE, sp)) return ret(0);
    return f_00137f78(listener, range, player, 0, sp);
}

// The companion handle goes first; the model stays hidden.
uint64_t destroy(u32 state, u32, u32, u32, u32 sp) {
    shared_release(C(state).sequenceEntity.ptr, sp);
    return cst::plain_destroy(state, 0, 0, 0, sp);
}
uint64_t destroy_and_delete(u32 state, u32, u32, u32, u32 sp) {
    destroy(state, 0, 0, 0, sp);
    cu::global_delete(state, sp);
    return ret(state);
}

uint64_t name(u32 result, u32, u32, u32, u32 sp) {
    cu::wstr_literal(ref<WString>(result), anames::kCameraSequenceState, sp);
    return ret(result);
}
uint64_t nothing(u32, u32, u32, u32, u32) { return ret(0); }

ClassTables g_tables;

}  // namespace

// Constructor (state, machine): an empty companion handle; the owner's model is hidden.
GUEST_FN(f_00145024) {
    f_00160340(r0, r1, 0, 0, sp);
    install(
        r0, g_tables,
        {{StateSlot::OnClipFinished, {end_sequence, "camera_sequence_end"}},
         {StateSlot::Destructor, {destroy, "camera_sequence_destroy"}},
         {StateSlot::DeletingDestructor, {destroy_and_delete, "camera_sequence_delete"}},
         {StateSlot::Enter, {enter, "camera_sequence_enter"}},
         {StateSlot::Update, {update, "camera_sequence_update"}},
         {StateSlot::GetName, {name, "camera_sequence_name"}},
         {StateSlot::DebugDisplay, {nothing, "camera_sequence_debug"}},
         {RANGE_SLOT + ClipRangeSlot::OnRangeStart, {range_start, "camera_sequence_range_start"}},
         {RANGE_SLOT + ClipRangeSlot::OnRangeProgress, {range_progress, "camera_sequence_range_progress"}},
         {RANGE_SLOT + ClipRangeSlot::OnRangeEnd, {range_end, "camera_sequence_range_end"}}});
    CameraSequenceState& s = C(r0);
    cu::shared_empty(s.sequenceEntity.ptr, sp);
    s.cameraTargetNode = 0;
    if (const u32 node = model_node(owner_of(r0))) f_003674c0(node, 0, 0, 0, sp);
    return ret(r0);
}
