// The animation step, the marker model and the model taken from the placement name on the fixture
// world. The player is a zeroed player block (no definition: playing a clip answers "go on");
// the slowed step reads its factor from the tuning record.
#include <cmath>
#include <string>
#include <vector>

#include "../camera/camera_test_util.h"
#include "entity_fixture.h"
#include "game/camera/animation_layout.h"
#include "game/camera/scenegraph/search_predicates.h"

using namespace enttest;

namespace {

struct Player {
    alignas(8) u8 b[196] = {};
    u8 bound[64] = {};
    explicit Player(bool playing) {
        const u32 state = playing ? 0x2 : 0, root = gaddr(bound);
        std::memcpy(b + 44, &state, 4);
        std::memcpy(b + 48, &root, 4);
        bound[32] = 7;
    }
    // A clip from 0 to `end` played at `speed`.
    void runs(float speed, s32 end) {
        std::memcpy(b + 40, &speed, 4);
        std::memcpy(b + 36, &end, 4);
    }
    float time() const {
        float t;
        std::memcpy(&t, b + 28, 4);
        return t;
    }
    u32 addr() { return gaddr(b); }
};

// The tuning record's slow-animation factor.
constexpr u32 kTuningSlowAnimation = 272;

TEST(EntityAnimation, StepSetsTheEnableByteAndTakesTheRestartFlag) {
    const struct {
        const char* what;
        bool playing, clip;
        u32 flags;
        u8 enable;
    } rows[] = {
        {"idle player, no clip: untouched", false, false, EF_VISIBLE, 7},
        {"playing, visible", true, false, EF_VISIBLE, 1},
        {"playing, visible but hidden", true, false, EF_VISIBLE | EF_HIDDEN, 0},
        {"playing, not visible", true, false, 0, 0},
        {"idle player with a clip", false, true, EF_VISIBLE | EF_RESTART_CLIP, 1},
    };
    for (const auto& row : rows) {
        TestWorld w;
        const u32 e = w.entity(7, EF_NO_MODEL);
        ref<Entity>(e).flags = (ref<Entity>(e).flags & ~(EF_VISIBLE | EF_HIDDEN)) | row.flags;
        Player p(row.playing);
        const char16_t clip[] = u"walk";
        // dt 0: nothing is stepped, whatever the finish flag.
        f_0017dd80(e, 0, p.addr(), row.clip ? gaddr(clip) : 0, sp());
        EXPECT_EQ(p.bound[32], row.enable) << row.what;
        if (row.flags & EF_RESTART_CLIP) EXPECT_EQ(ref<Entity>(e).flags & EF_RESTART_CLIP, 0u) << row.what;
    }
}

// The step advances the player by dt; slowed, by dt times the tuning's slow-animation factor,
// cut to whole milliseconds.
TEST(EntityAnimation, SlowedStepReadsTheTuning) {
    const struct {
        u32 flags;
        float advanced;
    } rows[] = {{0, 10}, {EF_SLOW_MOTION, 2}};
    for (const auto& row : rows) {
        TestWorld w;
        const u32 e = w.entity(7, EF_NO_MODEL | row.flags);
        ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + kTuningSlowAnimation) = 0.25f;
        Player p(true);
        p.runs(1.0f, 1000);
        f_0017dd80(e, 10, p.addr(), 0, sp());
        EXPECT_FLOAT_EQ(p.time(), row.advanced) << row.flags;
    }
}

TEST(EntityAnimation, WithoutModelNothingPlays) {
    TestWorld w;
    const u32 e = w.entity(7, EF_NO_MODEL);
    const char16_t clip[] = u"walk";
    f_0017b808(e, gaddr(clip), 0, 0, sp());
    f_0017dee8(e, 16, 0, 0, sp());
    f_0017d9e0(e, 16, 0, 0, sp());
    EXPECT_EQ(ref<Entity>(e).model.ptr.obj, 0u);
}

uint64_t marker_point(u32 out, u32, u32, u32, u32) {
    ref<GuestVector>(out) = {{1, 2, 3, 0}};
    return ret(out);
}
uint64_t marker_scale(u32, u32, u32, u32, u32) { return retf(2.0f); }

// The marker's time grows by dt until it reaches the slow-motion time and stays there.
TEST(EntityAnimation, MarkerTimeStopsAtTheSlowMotionTime) {
    TestWorld w;
    const u32 e = w.built();
    w.test_slots(e);
    u32* t = ptr<u32>(ref<Entity>(e).vtable);
    t[EntitySlot::MarkerPoint] = ktest::stub_of("anim_marker_point", marker_point);
    t[EntitySlot::MarkerScale] = ktest::stub_of("anim_marker_scale", marker_scale);
    f_0017c88c(e, 200, 0, 0, sp());  // no marker: nothing counts
    EXPECT_EQ(ref<Entity>(e).markerTime, 0);
    const SharedSlot none = ref<Entity>(e).attachedModel;
    ref<Entity>(e).attachedModel.ptr.obj = ref<Entity>(e).model.ptr.obj;
    ref<Entity>(e).slowMotionTime = 300;
    for (s32 expected : {200, 400, 300, 300}) {
        f_0017c88c(e, 200, 0, 0, sp());
        EXPECT_EQ(ref<Entity>(e).markerTime, expected);
    }
    // Off without a marker model of its own: the time is reset.
    ref<Entity>(e).attachedModel = none;
    f_0017ce48(e, 0, 0, 0, sp());
    EXPECT_EQ(ref<Entity>(e).markerTime, 0);
}

// The short part of the placement name asked of the level's registry: after the separator's
// position, or from index 1 without separator; names too short for the cut give what they have.
TEST(EntityAnimation, PlacementNameCut) {
    const struct {
        const char16_t* name;
        std::u16string asked;
    } rows[] = {{u"abcdefgh", u"bc"}, {u"ab@cdefgh", u"b@cde"},
                {u"@rock", u"roc"},   {u"ab", u"b"},
                {u"a", u""},          {u"", u""}};
    for (const auto& row : rows) {
        TestWorld w;
        const u32 e = w.built();
        Placement p;
        std::memcpy(p.block + 32, ptr<void>(p.text(row.name)), sizeof(WString));
        const SharedPtr none = ref<Entity>(e).placement.ptr;
        ref<Entity>(e).placement.ptr.obj = p.addr();
        ktest::FakeObject level("level");
        std::u16string asked = u"(not asked)";
        level.hook = [&](u32 slot, u32 a, u32, u32, u32) -> u64 {
            if (slot == 11) {
                const WString& s = ref<WString>(a);
                asked.assign(ptr<char16_t>(s.begin), wstring_length(s));
            }
            return 0;
        };
        w.game().levelMode.ptr.obj = level.addr();
        f_00180874(e, 0, 0, 0, sp());
        EXPECT_EQ(asked, row.asked) << std::string(row.name,
                                                   row.name + std::char_traits<char16_t>::length(row.name));
        w.game().levelMode.ptr.obj = 0;
        ref<Entity>(e).placement.ptr = none;
    }
}

// The node the name's other part names below the registry's scene becomes the entity's model as a
// copy the holder keeps alive: its only reference is the holder's, and taking the model again
// (a second build) replaces it cleanly.
// Facing the viewpoint, the marker takes the size slot 83 answers along each of its axes.
TEST(EntityAnimation, MarkerFacesTheViewpointAtItsScale) {
    TestWorld w;
    const u32 e = w.built();
    w.test_slots(e);
    u32* t = ptr<u32>(ref<Entity>(e).vtable);
    t[EntitySlot::MarkerPoint] = ktest::stub_of("anim_marker_point", marker_point);
    t[EntitySlot::MarkerScale] = ktest::stub_of("anim_marker_scale", marker_scale);
    // The viewpoint ten units along +z of the marker's point (1, 2, 3), y up.
    alignas(8) float view[16] = {};
    view[2] = 1, view[3] = 2, view[4] = 13;
    view[11] = 1;
    w.game().gameCamera.ptr.obj = gaddr(view);
    const SharedSlot none = ref<Entity>(e).attachedModel;
    ref<Entity>(e).attachedModel.ptr.obj = ref<Entity>(e).model.ptr.obj;
    ref<Entity>(e).slowMotionTime = 1000;
    f_0017c88c(e, 100, 0, 0, sp());
    Transform m{};
    f_0036b780(gaddr(&m), 0, 0, 0, sp());
    f_0036c44c(ref<ModelHolder>(ref<Entity>(e).model.ptr.obj).node, gaddr(&m), 0, 0, sp());
    for (int c = 0; c < 3; c++) {
        const float* col = m.m + 4 * c;
        EXPECT_NEAR(std::sqrt(col[0] * col[0] + col[1] * col[1] + col[2] * col[2]), 2.0f, 1e-4f) << c;
    }
    f_0036f3c0(gaddr(&m), 0, 0, 0, sp());
    ref<Entity>(e).attachedModel = none;
    w.game().gameCamera.ptr.obj = 0;
}

uint64_t model_node_told(u32, u32, u32, u32, u32) { return ret(0); }

TEST(EntityAnimation, ModelFromThePlacementNameIsACopyTheHolderKeeps) {
    TestWorld w;
    const u32 e = w.built();
    w.test_slots(e);  // the subclass hears of its model node (slot 31)
    ptr<u32>(ref<Entity>(e).vtable)[EntitySlot::ModelNodeSet] = ktest::stub_of("anim_model_node", model_node_told);
    const u32 registry = camtest::group(u"registry"), rock = camtest::node(u"rock");
    camtest::add(registry, rock);
    Placement p;
    std::memcpy(p.block + 32, ptr<void>(p.text(u"ab@cdefrock")), sizeof(WString));
    const SharedPtr none = ref<Entity>(e).placement.ptr;
    ref<Entity>(e).placement.ptr.obj = p.addr();
    ktest::FakeObject level("level");
    level.hook = [&](u32 slot, u32, u32, u32, u32) -> u64 { return slot == 11 ? registry : 0; };
    w.game().levelMode.ptr.obj = level.addr();
    const ModelHolder& holder = ref<ModelHolder>(ref<Entity>(e).model.ptr.obj);
    for (int build = 0; build < 2; build++) {
        f_00180874(e, 0, 0, 0, sp());
        ASSERT_NE(holder.node, 0u);
        ASSERT_EQ(scenegraph::child_count(holder.node), 1u) << build;
        const u32 model = scenegraph::child_at(holder.node, 0);
        EXPECT_NE(model, rock) << build;
        EXPECT_EQ(camtest::name_of(model), u"rock") << build;
        EXPECT_EQ(ref<RefCountedWords>(model).count, 1) << build;
    }
    EXPECT_EQ(ref<RefCountedWords>(rock).count, 2);  // the test's and the registry's
    w.game().levelMode.ptr.obj = 0;
    ref<Entity>(e).placement.ptr = none;
}

}  // namespace
