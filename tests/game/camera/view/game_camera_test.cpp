// The game camera: its rigs per mode and their switches, the first view and perspective, mode
// selection, switches at once and with a blend (the blend's timing, the snapshot of a blend that
// starts during a blend), field-of-view easing, the aspect diagnostic line, the small operations
// and what stays untouched for a mode outside -1..15 or a view that is not finite.
#include <cstdlib>

#include "game/camera/view/rig_node_names.h"
#include "view_test_util.h"

namespace {

using namespace viewtest;

// The length comes from wstring_length, not from a terminator, and the characters are copied into
// a host string, so that comparing two results compares contents and not addresses.
std::u16string text_of(const WString& w) {
    return std::u16string(ptr<const char16_t>(w.begin), wstring_length(w));
}

// Each test gets a newly built camera over its own world record and an 800 by 400 display. The
// tests drive the camera through its f_ functions, passing floats as bit patterns and objects as
// address words, then read the result back from the camera's fields, the M3G camera, the node's
// pose or the recorded rig calls.
class GameCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        scenetest::ensure_environment();
        // Tests count recorded calls exactly and index the first one, so entries left by an
        // earlier test would upset them.
        ktest::clear_calls();
        // The display has to exist before the camera, because construction works out the aspect
        // from it: 800 / 400 gives the 2.0 checked below.
        display_ = std::make_unique<DisplayWords>(800, 400);
        cam_ = std::make_unique<TestCamera>(world_.addr());
    }
    // Teardown runs in the reverse order of SetUp: the camera goes first, while the display and
    // the world it was built with still exist.
    void TearDown() override {
        cam_.reset();
        display_.reset();
    }
    GameCamera& c() { return cam_->c(); }
    u32 camera() { return cam_->addr; }
    // Advances the camera by dt milliseconds. The step is signed here but travels as a plain
    // 32-bit word.
    void update(s32 dt) { f_00040164(camera(), u32(dt), 0, 0, sp()); }

    // Declared first and therefore destroyed last: the player-node and weapon-aim rigs hold this
    // record's address.
    WorldRecord world_;
    std::unique_ptr<DisplayWords> display_;
    std::unique_ptr<TestCamera> cam_;
};

TEST_F(GameCameraTest, ConstructionMakesOneRigPerModeWithTheirSwitches) {
    // One row per mode from -1 to 15. A null name marks a rig that is not a player-node rig; for
    // those rows the probe and pitch columns are not looked at.
    const struct {
        s32 mode;
        u32* table;
        const char16_t* name;  // player-node rigs
        bool probe, pitch;
    } rows[] = {
        {0, vt_HoldRig, nullptr, false, false},
        {1, vt_FixedRig, nullptr, false, false},
        {-1, vt_MoveToRig, nullptr, false, false},
        {2, vt_PlayerNodeRig, rignames::kMode2, true, true},
        {3, vt_PlayerNodeRig, rignames::kMode3, true, true},
        {4, vt_PlayerNodeRig, rignames::kMode4, false, true},
        {5, vt_PlayerNodeRig, rignames::kMode5, false, true},
        {6, vt_PlayerNodeRig, rignames::kMode6, true, true},
        {7, vt_PlayerNodeRig, rignames::kMode7, true, false},
        {8, vt_PlayerNodeRig, rignames::kMode8, false, false},
        {9, vt_PlayerNodeRig, rignames::kMode9, true, true},
        {10, vt_FixedRig, nullptr, false, false},
        {11, vt_FixedRig, nullptr, false, false},
        {12, vt_PlayerNodeRig, rignames::kMode12, false, true},
        {13, vt_WeaponAimRig, nullptr, false, false},
        {14, vt_WeaponAimRig, nullptr, false, false},
        {15, vt_NodeFollowRig, nullptr, false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mode);
        const u32 rig = cam_->rig(r.mode);
        // Fatal on failure, because the following checks read memory through this address.
        ASSERT_NE(rig, 0u);
        EXPECT_EQ(ref<u32>(rig), gaddr(r.table));
        // The slot's control block must point back at the same rig it was found through, since it
        // is the block that disposes of the object.
        const auto& block = ref<OwningControlBlock>(c().rigs[rig_slot_of_mode(r.mode)].ptr.ctrl);
        EXPECT_EQ(block.size_flags, CONTROL_OWNING) << "an owning 20-byte block that disposes of the rig";
        EXPECT_EQ(block.object, rig);
        // The cast to PlayerNodeRig is valid just for rows with a name; the other rigs have
        // different tables and layouts.
        if (r.name) {
            const auto& p = ref<PlayerNodeRig>(rig);
            EXPECT_EQ(text_of(p.name), std::u16string(r.name));
            EXPECT_EQ(p.world, world_.addr());
            EXPECT_EQ(p.probe != 0, r.probe);
            EXPECT_EQ(p.pitchFollow != 0, r.pitch);
            // The node is still zero after construction, even for mode 2, which is already the
            // current mode by then.
            EXPECT_EQ(p.node, 0u);
        }
    }
    // Modes 13 and 14 use the same table, so the variant field is what tells the two rigs apart.
    EXPECT_EQ(ref<WeaponAimRig>(cam_->rig(13)).variant, 0);
    EXPECT_EQ(ref<WeaponAimRig>(cam_->rig(14)).variant, 1);
    EXPECT_EQ(ref<WeaponAimRig>(cam_->rig(13)).world, world_.addr());
    // The snapshot has a slot of its own beside the modes. It uses the same table as the rigs of
    // modes 1, 10 and 11 but must not be one of them, which the distinctness check below covers.
    const u32 snapshot = c().rigs[RIG_SLOT_SNAPSHOT].ptr.obj;
    EXPECT_EQ(ref<u32>(snapshot), gaddr(vt_FixedRig));
    std::vector<u32> all;
    for (const auto& s : c().rigs) all.push_back(s.ptr.obj);
    // std::unique finds neighbouring duplicates, so the addresses are sorted first. Seventeen
    // modes and the snapshot make eighteen; if two slots shared a rig, changing one mode's view or
    // switches would change the other's.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end()) << "eighteen distinct rigs";
}

TEST_F(GameCameraTest, ConstructionStartsInModeTwoWithTheFirstViewAndPerspective) {
    EXPECT_EQ(c().vtable, gaddr(vt_GameCamera));
    EXPECT_EQ(c().mode, 2);
    EXPECT_EQ(c().current.ptr.obj, cam_->rig(2)) << "mode 2 current from the start";
    EXPECT_EQ(c().previous.ptr.obj, 0u);
    EXPECT_EQ(c().next.ptr.obj, 0u);
    // An empty pointer has a zero object but a non-zero control block, so code that releases it
    // can treat it like a full one. A use count of 1 on both also shows that previous and next do
    // not share a block.
    for (const SharedSlot* s : {&c().previous, &c().next}) {
        ASSERT_NE(s->ptr.ctrl, 0u) << "empty pointers hold a block of their own";
        EXPECT_EQ(ref<SharedControlBlock>(s->ptr.ctrl).size, 16);
        EXPECT_EQ(ref<SharedControlBlock>(s->ptr.ctrl).use_count, 1u);
    }
    EXPECT_FLOAT_EQ(c().aspect, 2.0f) << "display width / height";
    // With the field of view already on its target, the first updates have nothing to ease.
    EXPECT_EQ(c().fieldOfView, c().targetFieldOfView);
    EXPECT_EQ(c().fieldOfViewRate, c().farDistance);
    EXPECT_LT(c().nearDistance, c().farDistance);

    // The M3G camera carries the perspective, and is placed at the eye looking at the target.
    const ::Camera& m = cam_->m3g();
    EXPECT_EQ(m.projection_type, 50);
    EXPECT_EQ(m.fov_or_height, c().fieldOfView);
    EXPECT_EQ(m.aspect, c().aspect);
    EXPECT_EQ(m.near_distance, c().nearDistance);
    EXPECT_EQ(m.far_distance, c().farDistance);
    const NodePose p = node_pose(cam_->node());
    EXPECT_NEAR(p.position[0], c().view.eye.x, 1e-6);
    EXPECT_NEAR(p.position[1], c().view.eye.y, 1e-6);
    EXPECT_NEAR(p.position[2], c().view.eye.z, 1e-6);
    // The node's forward vector has unit length, so the direction from eye to target is divided by
    // its own length before the two are compared.
    const float d[3] = {c().view.target.x - c().view.eye.x, c().view.target.y - c().view.eye.y,
                        c().view.target.z - c().view.eye.z};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(p.forward[i], d[i] / len, 1e-6);
}

TEST_F(GameCameraTest, AnUnknownDisplayHeightGivesAFiniteAspect) {
    // The zero-sized display must be in place before the second camera is built, since the aspect
    // is taken during construction. A plain 0 / 0 would give a non-number here and carry it into
    // the projection.
    DisplayWords none(0, 0);
    TestCamera other(world_.addr());
    EXPECT_TRUE(std::isfinite(other.c().aspect));
}

TEST_F(GameCameraTest, ModeSelectionCopiesTheSlotOrGivesAnEmptyPointer) {
    for (s32 mode = -1; mode <= 15; mode++) {
        SharedPtr out{};
        const SharedPtr& slot = c().rigs[rig_slot_of_mode(mode)].ptr;
        // The count is read before the selection, because the copy handed out shares the slot's
        // block and raises it by one. The release at the end of the loop body gives that use back.
        const u32 use = ref<SharedControlBlock>(slot.ctrl).use_count;
        f_0003d858(gaddr(&out), camera(), u32(mode), 0, sp());
        EXPECT_EQ(out.obj, slot.obj) << mode;
        EXPECT_EQ(out.ctrl, slot.ctrl);
        EXPECT_EQ(ref<SharedControlBlock>(slot.ctrl).use_count, use + 1);
        app_shared_release(out, sp());
    }
    // -2 and 16 are the nearest values on either side of the valid range. The result still carries
    // a control block, so the caller releases it exactly as it would a real rig.
    for (s32 mode : {-2, 16, 100}) {
        SharedPtr out{};
        f_0003d858(gaddr(&out), camera(), u32(mode), 0, sp());
        EXPECT_EQ(out.obj, 0u) << mode;
        ASSERT_NE(out.ctrl, 0u);
        EXPECT_EQ(ref<SharedControlBlock>(out.ctrl).size, 16);
        app_shared_release(out, sp());
    }
}

TEST_F(GameCameraTest, SwitchingAtOnceExitsEntersAndPlaysTheNewRig) {
    FakeRig a, b;
    // The slot holders are declared after the fake rigs and so are destroyed before them; keep
    // that order when adding rigs.
    RigInSlot in10(*cam_, 10, a), in11(*cam_, 11, b);
    // This first switch makes rig a current, so that the second one has a rig to leave. The words
    // differ, 7 here and 9 next, which shows that a's exit receives the word of the switch that
    // leaves it.
    f_0003ffc8(camera(), 10, 7, 0, sp());
    // The view must be set before the switch, because the switch itself refreshes the camera and
    // takes the view from the new rig.
    b.view() = view_of({1, 2, 3, 0}, {1, 2, -3, 0}, {0, 1, 0, 0});
    f_0003ffc8(camera(), 11, 9, 0, sp());
    EXPECT_EQ(c().mode, 11);
    EXPECT_EQ(c().current.ptr.obj, b.addr());
    EXPECT_EQ(c().previous.ptr.obj, 0u);
    EXPECT_EQ(c().next.ptr.obj, 0u);
    const auto exits = ktest::calls_of(a.addr(), RIG_SLOT_EXIT);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].a, camera());
    EXPECT_EQ(exits[0].b, 9u) << "the word goes to the old rig's exit";
    EXPECT_EQ(ktest::calls_of(b.addr(), RIG_SLOT_ENTER).size(), 1u);
    EXPECT_EQ(ktest::calls_of(b.addr(), RIG_SLOT_UPDATE).size(), 1u) << "the refresh updates it with step 0";
    EXPECT_EQ(ktest::calls_of(b.addr(), RIG_SLOT_UPDATE)[0].a, 0u);
    EXPECT_EQ(c().view.eye.z, 3.0f) << "its view is taken";
    EXPECT_NEAR(node_pose(cam_->node()).position[1], 2.0f, 1e-6);

    // The same mode again: exit and enter once more.
    f_0003ffc8(camera(), 11, 0, 0, sp());
    // The call log was not cleared in between, so these are totals: b is left for the first time
    // and entered for the second.
    EXPECT_EQ(ktest::calls_of(b.addr(), RIG_SLOT_EXIT).size(), 1u);
    EXPECT_EQ(ktest::calls_of(b.addr(), RIG_SLOT_ENTER).size(), 2u);
}

TEST_F(GameCameraTest, AModeOutsideTheRangeChangesNothing) {
    const u32 current = c().current.ptr.obj;
    // A full copy of the view, compared byte by byte below, so that a change to a w word would be
    // noticed as well.
    const CameraView before = c().view;
    for (s32 mode : {-2, 16}) {
        // The switch at once and the switch with a blend each take the mode themselves, so both
        // are tried with the same bad value.
        f_0003ffc8(camera(), u32(mode), 0, 0, sp());
        f_0003ddb4(camera(), u32(mode), 500, 0, sp());
        EXPECT_EQ(c().mode, 2);
        EXPECT_EQ(c().current.ptr.obj, current);
        EXPECT_EQ(c().previous.ptr.obj, 0u);
        EXPECT_EQ(c().next.ptr.obj, 0u);
        EXPECT_EQ(std::memcmp(&c().view, &before, sizeof before), 0);
    }
}

TEST_F(GameCameraTest, ABlendEndsOnTheUpdateAfterItsDurationAndTheNextRigPlays) {
    FakeRig from, to;
    RigInSlot in10(*cam_, 10, from), in11(*cam_, 11, to);
    f_0003ffc8(camera(), 10, 0, 0, sp());
    to.view() = view_of({5, 0, 0, 0}, {5, 0, -1, 0}, {0, 1, 0, 0});
    // Starting a blend moves the current rig to previous, puts the new one in next and leaves
    // current empty until the blend is over. f_0003cd88 answers 1 during that time and 0
    // afterwards.
    f_0003ddb4(camera(), 11, 100, 0, sp());
    EXPECT_EQ(lo32(f_0003cd88(camera(), 0, 0, 0, sp())), 1u);
    EXPECT_EQ(c().current.ptr.obj, 0u);
    ASSERT_NE(c().current.ptr.ctrl, 0u);
    EXPECT_EQ(ref<SharedControlBlock>(c().current.ptr.ctrl).size, 20) << "cleared to a fresh 20-byte block";
    EXPECT_EQ(c().previous.ptr.obj, from.addr());
    EXPECT_EQ(c().next.ptr.obj, to.addr());
    EXPECT_EQ(c().duration, 100);
    EXPECT_EQ(c().elapsed, 0);
    EXPECT_EQ(ktest::calls_of(from.addr(), RIG_SLOT_EXIT)[0].b, 100u) << "the duration goes to the exit";
    EXPECT_EQ(ktest::calls_of(to.addr(), RIG_SLOT_ENTER).size(), 1u);

    // Cleared so that the call lists below hold just what the next update causes, not the calls
    // from starting the blend.
    ktest::clear_calls();
    // 150 exceeds the duration of 100, so no mixing takes place. The new rig is updated with the
    // whole step of 150, not with the 50 left over after the blend.
    update(150);  // past the duration: the next rig becomes current at once
    EXPECT_EQ(c().current.ptr.obj, to.addr());
    EXPECT_EQ(c().previous.ptr.obj, 0u);
    EXPECT_EQ(c().next.ptr.obj, 0u);
    EXPECT_EQ(lo32(f_0003cd88(camera(), 0, 0, 0, sp())), 0u);
    EXPECT_EQ(ktest::calls_of(to.addr(), RIG_SLOT_UPDATE)[0].a, 150u);
    EXPECT_TRUE(ktest::calls_of(from.addr(), RIG_SLOT_UPDATE).empty()) << "the old rig is no longer played";
    EXPECT_EQ(c().view.eye.x, 5.0f);
    EXPECT_NEAR(node_pose(cam_->node()).position[0], 5.0f, 1e-6);
}

TEST_F(GameCameraTest, ABlendWithoutDurationEndsOnTheFirstUpdate) {
    FakeRig to;
    RigInSlot in11(*cam_, 11, to);
    to.view() = view_of({0, 4, 0, 0}, {0, 4, -1, 0}, {0, 1, 0, 0});
    f_0003ddb4(camera(), 11, 0, 0, sp());
    // With a duration of 0, a step of 16 is already past the end, so the switch happens without
    // any division by the duration.
    update(16);
    EXPECT_EQ(c().current.ptr.obj, to.addr());
    EXPECT_EQ(c().view.eye.y, 4.0f);
}

TEST_F(GameCameraTest, TheBlendStepRunsUpToItsDurationAtTOneAndTheSwitchComesOnTheNextUpdate) {
    FakeRig from, to;
    RigInSlot in10(*cam_, 10, from), in11(*cam_, 11, to);
    from.view() = view_of({0, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0});
    f_0003ffc8(camera(), 10, 0, 0, sp());
    to.view() = view_of({10, 0, 0, 0}, {10, 0, -1, 0}, {0, 1, 0, 0});
    f_0003ddb4(camera(), 11, 100, 0, sp());
    update(50);
    // The expected weight comes from the easing function itself, so the test does not depend on
    // the shape of the curve. The eyes lie at x = 0 and x = 10, which makes the blended x ten
    // times the weight.
    const float eased_half = fr(f_00054b14(fbits(0.5f), 0, 0, 0, sp()));
    EXPECT_FLOAT_EQ(c().view.eye.x, 10.0f * eased_half) << "half the time, the eased weight";
    EXPECT_NEAR(node_pose(cam_->node()).position[0], 10.0f * eased_half, 1e-5);
    // Elapsed is now 50 + 50 = 100. The blend ends when elapsed is greater than the duration, not
    // when it is equal, so this update still mixes.
    update(50);
    EXPECT_EQ(c().elapsed, 100);
    EXPECT_FLOAT_EQ(c().view.eye.x, 10.0f) << "at exactly the duration the blend step runs with t = 1";
    EXPECT_EQ(c().current.ptr.obj, 0u) << "still blending";
    EXPECT_EQ(lo32(f_0003cd88(camera(), 0, 0, 0, sp())), 1u);
    // 101 is past 100, so a single millisecond is enough to finish the blend.
    update(1);
    EXPECT_EQ(c().current.ptr.obj, to.addr()) << "the next update switches";
    EXPECT_EQ(lo32(f_0003cd88(camera(), 0, 0, 0, sp())), 0u);
}

TEST_F(GameCameraTest, ARefreshOfABlendWithoutDurationTakesTheNextView) {
    FakeRig to;
    RigInSlot in11(*cam_, 11, to);
    to.view() = view_of({0, 3, 0, 0}, {0, 3, -1, 0}, {0, 1, 0, 0});
    f_0003ddb4(camera(), 11, 0, 0, sp());
    // A refresh adds no time, so unlike an update it leaves elapsed at 0. Dividing 0 by 0 would
    // put a non-number into the view; the blend has to count as complete instead.
    f_0003fd58(camera(), 0, 0, 0, sp());  // elapsed 0 of 0: the blend has arrived
    EXPECT_EQ(c().view.eye.y, 3.0f);
    EXPECT_TRUE(std::isfinite(c().view.eye.x) && std::isfinite(c().view.target.z));
}

TEST_F(GameCameraTest, ABlendThatStartsDuringABlendStartsFromTheCamerasView) {
    FakeRig a, b, c2;
    RigInSlot in10(*cam_, 10, a), in11(*cam_, 11, b), in1(*cam_, 1, c2);
    f_0003ffc8(camera(), 10, 0, 0, sp());
    f_0003ddb4(camera(), 11, 1000, 0, sp());
    // Written by hand with values that neither fake rig holds, so that finding them in the
    // snapshot proves they came from the camera's own view.
    c().view = view_of({7, 8, 9, 0}, {7, 8, 0, 0}, {0, 1, 0, 0});  // the blended view of the moment
    // Must be set before the second blend starts, because that is when the rig is asked, once, and
    // its answer is stored in the snapshot.
    b.obj.answers[RIG_SLOT_MOVES_WITH] = 1;
    // The first blend has left current empty, so there is no rig to blend from. The snapshot rig
    // takes the role of previous, which lets the picture continue from the half-blended view
    // without a jump.
    f_0003ddb4(camera(), 1, 500, 0, sp());
    const u32 snapshot = c().rigs[RIG_SLOT_SNAPSHOT].ptr.obj;
    EXPECT_EQ(c().previous.ptr.obj, snapshot);
    EXPECT_EQ(c().next.ptr.obj, c2.addr());
    EXPECT_EQ(c().mode, 1);
    const auto& s = ref<FixedRig>(snapshot);
    EXPECT_EQ(s.base.view.eye.x, 7.0f);
    EXPECT_EQ(s.base.view.eye.z, 9.0f);
    EXPECT_EQ(s.movesWithPlayer, 1) << "the rig blended to moves with the player, so does the snapshot";
    EXPECT_TRUE(ktest::calls_of(b.addr(), RIG_SLOT_EXIT).empty()) << "no current rig to leave";
    EXPECT_EQ(ktest::calls_of(b.addr(), RIG_SLOT_MOVES_WITH).size(), 1u);
}

TEST_F(GameCameraTest, ApplyingABlendMixesTheViewsAndKeepsANonFiniteOneOut) {
    FakeRig n, p;
    n.view() = view_of({10, 0, 0, 3}, {10, 0, -1, 3}, {0, 1, 0, 3});
    p.view() = view_of({0, 0, 0, 3}, {0, 0, -1, 3}, {0, 1, 0, 3});
    // The next rig comes before the previous one, and the weight belongs to the next: 0 + (10 - 0)
    // x 0.25 = 2.5. With the two swapped the result would be 7.5.
    f_0003e408(camera(), n.addr(), p.addr(), fbits(0.25f), sp());
    EXPECT_FLOAT_EQ(c().view.eye.x, 2.5f);
    EXPECT_FLOAT_EQ(c().view.target.x, 2.5f);
    EXPECT_EQ(c().view.eye.w, 0.0f) << "w words from the library's constant";
    EXPECT_NEAR(node_pose(cam_->node()).position[0], 2.5f, 1e-6);

    const CameraView before = c().view;
    // One bad component is enough to reject the whole view. Both ways in are tried, the blend and
    // the plain apply of a single rig, and each must leave the last good view in place.
    n.view().eye.x = std::nanf("");
    f_0003e408(camera(), n.addr(), p.addr(), fbits(0.5f), sp());
    EXPECT_EQ(std::memcmp(&c().view, &before, sizeof before), 0) << "no non-number reaches the view";
    f_0003e378(camera(), n.addr(), 0, 0, sp());
    EXPECT_EQ(std::memcmp(&c().view, &before, sizeof before), 0);
}

TEST_F(GameCameraTest, AViewWithoutALookAtLeavesTheNodeWhereItWas) {
    FakeRig r;
    // A valid view is applied first to give the node a known pose, against which the cases below
    // are compared.
    r.view() = view_of({1, 1, 1, 0}, {1, 1, 0, 0}, {0, 1, 0, 0});
    f_0003e378(camera(), r.addr(), 0, 0, sp());
    const NodePose placed = node_pose(cam_->node());
    // In each case a look-at basis cannot be formed: the viewing direction has no length, it is
    // (0, 2, 0) and thus parallel to up, or up itself has no length. Normalising a zero vector or
    // cross product would spoil the node's transform.
    const struct {
        const char* what;
        CameraView v;
    } cases[] = {
        {"eye on the target", view_of({3, 3, 3, 0}, {3, 3, 3, 0}, {0, 1, 0, 0})},
        {"up along the view direction", view_of({3, 3, 3, 0}, {3, 5, 3, 0}, {0, 1, 0, 0})},
        {"no up", view_of({3, 3, 3, 0}, {3, 3, 0, 0}, {0, 0, 0, 0})},
    };
    for (const auto& k : cases) {
        r.view() = k.v;
        f_0003e378(camera(), r.addr(), 0, 0, sp());
        const NodePose now = node_pose(cam_->node());
        for (int i = 0; i < 3; i++) {
            // Compared exactly and without a tolerance, because the node should not have been
            // written at all.
            EXPECT_EQ(now.position[i], placed.position[i]) << k.what;
            EXPECT_EQ(now.forward[i], placed.forward[i]) << k.what;
        }
    }
}

TEST_F(GameCameraTest, TheFieldOfViewEasesTowardsItsTargetAndLandsOnIt) {
    FakeRig r;
    RigInSlot in10(*cam_, 10, r);
    // The rig repeats the camera's present view, so the updates below change nothing but the field
    // of view.
    r.view() = c().view;
    f_0003ffc8(camera(), 10, 0, 0, sp());
    // step = rate x 0.001 x dt, towards the target.
    const struct {
        float from, target, rate;
        s32 dt;
        float expected;
    } steps[] = {
        {60, 70, 100, 10, 61},        // one step up
        {60, 50, 100, 10, 59},        // one step down
        {60, 60.5f, 100, 10, 60.5f},  // within one step: exactly the target
        {60, 61, 100, 10, 61},        // exactly one step: the target
        {60, 70, 0, 10, 60},          // no rate: no change
        {60, 70, 100, 0, 60},         // no time: no change
    };
    // The fields are written directly so that each row starts afresh. A rate of 100 over 10 ms
    // gives a step of 100 x 0.001 x 10 = 1, which is why 60 goes to 61 on the way to 70 but stops
    // at 60.5 when that is the target.
    for (const auto& s : steps) {
        c().fieldOfView = s.from;
        c().targetFieldOfView = s.target;
        c().fieldOfViewRate = s.rate;
        update(s.dt);
        EXPECT_FLOAT_EQ(c().fieldOfView, s.expected) << s.from << " -> " << s.target;
    }
    // Reaching the target re-issues the projection; sitting on it does not.
    f_0003cd30(camera(), fbits(65.0f), fbits(1000.0f), 0, sp());
    // One short of the target of 65. At a rate of 1000, 16 ms allow a step of 16, so the next
    // update lands on the target.
    c().fieldOfView = 64.0f;
    update(16);
    EXPECT_EQ(cam_->m3g().fov_or_height, 65.0f);
    // A marker written into the M3G camera alone. It would be overwritten if the next update
    // issued the projection again.
    cam_->m3g().fov_or_height = 1.0f;
    update(16);
    EXPECT_EQ(cam_->m3g().fov_or_height, 1.0f) << "on target: the projection is not re-issued";
    // Setting it now stops any easing.
    f_0003cd30(camera(), fbits(90.0f), fbits(100.0f), 0, sp());
    // The immediate setter must replace the target too. If 90 were still the target, the 100 ms at
    // rate 100 below would move the value by 10, from 40 to 50.
    f_0003dd48(camera(), fbits(40.0f), 0, 0, sp());
    update(100);
    EXPECT_EQ(c().fieldOfView, 40.0f);
    EXPECT_EQ(cam_->m3g().fov_or_height, 40.0f);
}

TEST_F(GameCameraTest, NearFarAndAspectReissueTheProjection) {
    f_0003dd7c(camera(), fbits(0.5f), fbits(250.0f), 0, sp());
    EXPECT_EQ(cam_->m3g().near_distance, 0.5f);
    EXPECT_EQ(cam_->m3g().far_distance, 250.0f);
    // The variable may be inherited from the shell that runs the tests, and the check below
    // expects nothing on stderr.
    unsetenv("CV_AIM_DIAG");
    testing::internal::CaptureStderr();
    f_0003dd14(camera(), fbits(1.25f), 0, 0, sp());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cam_->m3g().aspect, 1.25f);
}

TEST_F(GameCameraTest, TheAspectLineIsPrintedOnEveryChangeWhileTheDiagnosticIsSet) {
    char expected[80];
    // The line holds the camera's address as eight hex digits and the aspect with enough digits to
    // identify the float: 16 / 9 in single precision prints as 1.77777779.
    std::snprintf(expected, sizeof expected, "[AIM_CAMERA_ASPECT] this=%08x aspect=1.77777779\n", camera());
    for (const char* value : {"1", ""}) {
        setenv("CV_AIM_DIAG", value, 1);
        testing::internal::CaptureStderr();
        f_0003dd14(camera(), fbits(16.0f / 9.0f), 0, 0, sp());
        // The same aspect again: the line is not held back when the value stays equal, so two
        // copies are expected.
        f_0003dd14(camera(), fbits(16.0f / 9.0f), 0, 0, sp());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(expected) + expected)
            << "value '" << value << "'";
    }
    // The environment belongs to the whole process, so a variable left set would make later tests
    // print the line.
    unsetenv("CV_AIM_DIAG");
}

TEST_F(GameCameraTest, SmallOperations) {
    // Twelve different numbers, so that a swapped or skipped word shows up when the view copied
    // into mode 1's rig is compared.
    c().view = view_of({1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12});
    f_0003cd3c(camera(), 0, 0, 0, sp());
    EXPECT_EQ(std::memcmp(&ref<CameraRig>(cam_->rig(1)).view, &c().view, sizeof(CameraView)), 0);

    // The argument is the new probe switch for modes 2, 3 and 6 together. Mode 9 is built with its
    // probe on and so shows that the call does not reach further.
    f_0003cdac(camera(), 0, 0, 0, sp());
    for (s32 mode : {2, 3, 6}) EXPECT_EQ(ref<PlayerNodeRig>(cam_->rig(mode)).probe, 0) << mode;
    EXPECT_EQ(ref<PlayerNodeRig>(cam_->rig(9)).probe, 1) << "other modes keep theirs";
    f_0003cdac(camera(), 1, 0, 0, sp());
    for (s32 mode : {2, 3, 6}) EXPECT_EQ(ref<PlayerNodeRig>(cam_->rig(mode)).probe, 1) << mode;

    // Shifting with the player moves the snapshot only when it moves with the player.
    auto& snap = ref<FixedRig>(c().rigs[RIG_SLOT_SNAPSHOT].ptr.obj);
    snap.base.view = view_of({0, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0});
    const Vec4 d{1, 2, 3, 0};
    // The snapshot has not been told to move with the player yet, so this first shift must leave
    // it alone.
    f_0003cdc8(camera(), gaddr(&d), 0, 0, sp());
    EXPECT_EQ(snap.base.view.eye.x, 0.0f);
    snap.movesWithPlayer = 1;
    f_0003cdc8(camera(), gaddr(&d), 0, 0, sp());
    EXPECT_EQ(snap.base.view.eye.x, 1.0f);
    // Eye and target shift by the same offset, which keeps the viewing direction: the target's z
    // goes from -1 to -1 + 3 = 2, while up.y stays 1 despite the offset's y of 2.
    EXPECT_EQ(snap.base.view.target.z, 2.0f);
    EXPECT_EQ(snap.base.view.up.y, 1.0f) << "up is a direction";
}

TEST_F(GameCameraTest, DestructionReleasesTheNode) {
    const u32 node = cam_->node();
    // The extra reference keeps the node alive after the camera has gone, so that its count can
    // still be read. The address is fetched beforehand because cam_ is empty after the reset.
    scene::add_ref(node, sp());
    const s32 before = scenetest::refs(node);
    cam_.reset();
    EXPECT_EQ(scenetest::refs(node), before - 1);
    // Gives back the test's own reference, which the count read above still included.
    scenetest::drop(node);
}

}  // namespace
