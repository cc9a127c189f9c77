// The camera sequence of the melee creature: the model hidden from construction on, Enter in
// the level mode that leaves the camera alone (creature placed at the sequence point, companion
// spawned, clip and camera node found, camera and controls untouched) and in the other modes
// (the camera on its sequence preset, controls locked), the per-frame flag and step, the clip end
// (melee choice, camera back, controls free, model still hidden) and the field-of-view ranges
// that the left-alone mode silences.
#include <cstring>

#include "../shell/child_stop.h"
#include "behaviour_fixture.h"
#include "game/behaviour/action_state_names.h"
#include "game/behaviour/action_states_layout.h"
#include "game/behaviour/behaviour_names.h"
#include "game/behaviour/creature_states_layout.h"
#include "game/camera/animation/animation_types.h"
#include "game/camera/view/camera_layout.h"
#include "game/player/player_layout.h"
#include "game/scene/scene_types.h"
#include "game/world/level_records.h"
#include "play_state_guard.h"

using namespace btest;

namespace {

struct Rig {
    btest::NoPlayState no_play_state;  // first: before the physics world
    Fixture fx;
    alignas(8) GameCamera camera{};
    u32 mode_table[16] = {};
    u32 mode_object = 0;
    LevelPoint point{};
    static inline s32 level_mode = 3;
    static inline std::vector<std::vector<float>> moved;
    static u64 mode_number(u32, u32, u32, u32, u32) { return ret(u32(level_mode)); }
    static u64 mode_fov(u32, u32, u32, u32, u32) { return retf(55.0f); }
    static u64 set_transform(u32, u32 m, u32, u32, u32) {
        moved.emplace_back(ptr<float>(m), ptr<float>(m) + 16);
        return 0;
    }

    explicit Rig(s32 mode) {
        level_mode = mode;
        moved.clear();
        fx.animate({Fixture::clip("sequence", 0, 100), Fixture::clip("idle", 0, 100, true)});
        fx.player.play(u"idle");
        ref<ModelHolder>(fx.holder).node = fx.model;
        ref<GameWorld>(fx.world).gameCamera.ptr.obj = gaddr(&camera);
        mode_table[LEVEL_MODE_NUMBER_SLOT] = ktest::stub_of("sequence_mode_number", mode_number);
        mode_table[LEVEL_MODE_FIELD_OF_VIEW] = ktest::stub_of("sequence_mode_fov", mode_fov);
        mode_object = gaddr(mode_table + 12);
        ref<u32>(mode_object) = gaddr(mode_table);
        ref<GameWorld>(fx.world).levelMode.ptr.obj = mode_object;
        fx.owner_table[EntitySlot::SetMotionTransform] =
            ktest::stub_of("sequence_set_transform", set_transform);
        // One sequence point, its transform a turn with the position (3, 0, 4).
        point.kind = SEQUENCE_POINT_KIND;
        const float rot[3][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}};
        std::memcpy(point.rotation, rot, sizeof rot);
        const float at[4] = {3, 0, 4, 1};
        std::memcpy(point.position, at, sizeof at);
        SharedPtr p{gaddr(&point), 0};
        cu::slot_vector_push(ref<GameWorld>(fx.world).levelPoints, p, sp());
    }
    u32 make() {
        const u32 st = beh::alloc_state(sizeof(CameraSequenceState), sp());
        f_00145024(st, fx.machine, 0, 0, sp());
        return st;
    }
    u8 model_shown() { return ref<Node>(fx.model).rendering_enabled; }
    u32& locks() { return ref<Player>(fx.target).controlLocks; }
    void range(u32 st, u32 slot, const char16_t* name, float fraction = 0) {
        ClipRange r{};
        cu::wstr_literal(r.name, name, sp());
        const u32 listener = st + STATE_CLIP_RANGE_INTERFACE;
        call_ind(ref<u32>(ref<u32>(listener) + 4 * slot), listener, gaddr(&r), fx.player.addr(),
                 fbits(fraction), sp());
        cu::wstr_free(r.name, sp());
    }
};

std::u16string name_of(u32 st) {
    WString n{};
    beh::state_name(st, n, sp());
    const std::u16string out = units(n);
    cu::wstr_free(n, sp());
    return out;
}

TEST(CameraSequenceState, ConstructionHidesTheModelWithAnEmptyCompanion) {
    Rig r(3);
    ASSERT_EQ(r.model_shown(), 1);
    const u32 st = r.make();
    EXPECT_EQ(r.model_shown(), 0);
    const CameraSequenceState& s = ref<CameraSequenceState>(st);
    EXPECT_EQ(s.sequenceEntity.ptr.obj, 0u);
    ASSERT_NE(s.sequenceEntity.ptr.ctrl, 0u);
    EXPECT_EQ(ref<u32>(s.sequenceEntity.ptr.ctrl + 4), 1u);  // use count
    EXPECT_EQ(ref<u32>(s.sequenceEntity.ptr.ctrl + 8), 1u);  // weak count
    EXPECT_EQ(s.cameraTargetNode, 0u);
    EXPECT_EQ(name_of(st), anames::kCameraSequenceState);
    beh::destroy_state(st, sp());
    EXPECT_EQ(r.model_shown(), 0);  // stays hidden
}

// In the left-alone mode Enter places the creature at the sequence point, plays the sequence
// clip and leaves the camera and the player's controls as they were.
TEST(CameraSequenceState, EnterInTheLeftAloneMode) {
    const auto run = childstop::run([] {
        static Rig r(3);
        static u32 st = r.make();
        r.locks() = 0;
        const GameCamera before = r.camera;
        vcall(st, StateSlot::Enter, 0, 0, 0, sp());
        std::printf("clip=%s flags_ok=%d\n", narrow(units(r.fx.player.p.currentClip)).c_str(),
                    r.fx.player.p.endListener == st);
        std::printf("moved=%zu x=%g z=%g r0=%g\n", Rig::moved.size(),
                    Rig::moved.empty() ? -1 : Rig::moved[0][12], Rig::moved.empty() ? -1 : Rig::moved[0][14],
                    Rig::moved.empty() ? -1 : Rig::moved[0][2]);
        std::printf("companion=%d\n", ref<CameraSequenceState>(st).sequenceEntity.ptr.obj != 0);
        std::printf("camera_same=%d locks=%u\n", std::memcmp(&before, &r.camera, sizeof before) == 0,
                    r.locks());
    });
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("clip=sequence flags_ok=1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("moved=1 x=3 z=4 r0=-1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("companion=1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("camera_same=1 locks=0"), std::string::npos) << run.out;
}

// Each frame the creature holds the sequence flag and takes its default step.
TEST(CameraSequenceState, UpdateHoldsTheFlagAndSteps) {
    Rig r(3);
    const u32 st = r.make();
    ref<Entity>(r.fx.owner).flags = 0;
    journal().clear();
    vcall(st, StateSlot::Update, 16, 0, 0, sp());
    EXPECT_EQ(ref<Entity>(r.fx.owner).flags & SEQUENCE_ENTITY_FLAG, SEQUENCE_ENTITY_FLAG);
    EXPECT_EQ(journal(), (std::vector<std::string>{"owner.step(16,1)"}));
    beh::destroy_state(st, sp());
}

// The end of the creature's clip hands over to the melee choice and frees the controls, in
// either mode.
TEST(CameraSequenceState, ClipEndHandsOverAndFreesTheControls) {
    for (s32 mode : {3, 1}) {
        SCOPED_TRACE(mode);
        Rig r(mode);
        const u32 st = r.make();
        r.locks() = 0xFF;
        vcall(st, StateSlot::OnClipFinished, r.fx.player.addr(), 0, 0, sp());
        const BehaviourState& s = beh::S(st);
        EXPECT_EQ(s.pending.kind, TransitionKind::Replace);
        EXPECT_EQ(units(s.pending.name), anames::kSequenceEnded);
        ASSERT_NE(s.pending.state, 0u);
        EXPECT_EQ(name_of(s.pending.state), bnames::kMeleeChoiceState);
        EXPECT_EQ(r.locks(), 0u);
        beh::destroy_state(s.pending.state, sp());
        beh::destroy_state(st, sp());
        EXPECT_EQ(r.model_shown(), 0);
    }
}

// The ranges set the field of view as the variant base does, except in the left-alone mode.
TEST(CameraSequenceState, RangesDriveTheFieldOfViewUnlessLeftAlone) {
    for (s32 mode : {1, 3}) {
        SCOPED_TRACE(mode);
        Rig r(mode);
        const u32 st = r.make();
        r.camera.fieldOfView = 60.0f;
        const float expect_set = mode == 3 ? 60.0f : 75.0f;
        r.range(st, ClipRangeSlot::OnRangeStart, u"fov_set:75");
        EXPECT_FLOAT_EQ(r.camera.fieldOfView, expect_set);
        r.range(st, ClipRangeSlot::OnRangeStart, u"other:20");
        EXPECT_FLOAT_EQ(r.camera.fieldOfView, expect_set);
        r.range(st, ClipRangeSlot::OnRangeProgress, u"fov_blend:40~80", 0.25f);
        EXPECT_FLOAT_EQ(r.camera.fieldOfView, mode == 3 ? 60.0f : 50.0f);
        r.range(st, ClipRangeSlot::OnRangeEnd, u"fov_reset");
        EXPECT_FLOAT_EQ(r.camera.fieldOfView, mode == 3 ? 60.0f : 55.0f);
        beh::destroy_state(st, sp());
    }
}

// Outside the left-alone mode Enter also locks every control of the player.
TEST(CameraSequenceState, EnterTakesTheControls) {
    const auto run = childstop::run([] {
        static Rig r(1);
        static u32 st = r.make();
        r.locks() = 0;
        vcall(st, StateSlot::Enter, 0, 0, 0, sp());
        std::printf("locks=%x\n", r.locks());
    });
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("locks=ffffffff"), std::string::npos) << run.out;
}

}  // namespace
