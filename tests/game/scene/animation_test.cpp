// Keyframe sampling (every interpolation and repeat mode, at and between keys, with loops),
// animation controllers, and weighted blending of several tracks on one object.
#include <vector>

#include "scene_test_util.h"

using namespace scenetest;

namespace {

class AnimationTest : public ::testing::Test {
protected:
    // GoogleTest runs this before each test body, so the environment is there before a test makes
    // its first scene object.
    void SetUp() override { ensure_environment(); }
};

// One key of a table row, with one float per component. All keys of a row need the same number of
// values, because build() takes the component count from the first key.
struct Key {
    s32 time;
    std::vector<float> values;
};

// One row of the sampling table. The length of want decides how many components are compared, and
// the REPEAT_CONSTANT rows leave duration at 0.
struct SampleCase {
    const char* name;
    s32 repeat, interpolation, duration;
    std::vector<Key> keys;
    float time;
    std::vector<float> want;
};

// Samples into eight floats that start out as fill, then cuts the result to n. Anything the
// sampler leaves alone still reads as fill, so 42 in a result means that nothing was written
// there.
std::vector<float> sample(u32 k, float time, int n, float fill = 42.0f) {
    std::vector<float> out(8, fill);
    f_0036557c(k, f(time), 0, gaddr(out.data()), sp());
    out.resize(n);
    return out;
}

// Turns a table row into a sequence that the caller must drop. It needs at least one key, since
// keys[0] gives the component count, and at most four components, the size of v below.
u32 build(const SampleCase& c) {
    const s32 n = s32(c.keys[0].values.size());
    const u32 k = new_sequence(s32(c.keys.size()), n, c.interpolation);
    for (size_t i = 0; i < c.keys.size(); i++) {
        float v[4] = {};
        for (s32 j = 0; j < n; j++) v[j] = c.keys[i].values[j];
        f_00364fc4(k, u32(i), u32(c.keys[i].time), gaddr(v), sp());
    }
    // Both ends of the range are inclusive, so the last index is the key count minus one.
    f_00364d68(k, 0, u32(c.keys.size() - 1), 0, sp());
    f_00364d58(k, u32(c.repeat), 0, 0, sp());
    f_00364d48(k, u32(c.duration), 0, 0, sp());
    return k;
}

TEST_F(AnimationTest, SamplingTable) {
    const s32 C = REPEAT_CONSTANT, L = REPEAT_LOOP;
    const std::vector<Key> ramp = {{0, {0}}, {100, {10}}};
    const std::vector<Key> steps = {{0, {1}}, {10, {2}}, {20, {3}}};
    // With duration 100 the stretch from 50 to 100 runs from the last key back to the first. Time
    // 75 is halfway, giving 5, and time 130 wraps to 30, giving 10 * 30 / 50 = 6.
    const std::vector<Key> loop = {{0, {0}}, {50, {10}}};
    // Two keys share time 10. The later one wins there, giving 5, and it also starts the next
    // segment: time 15 gives (5 + 9) / 2 = 7.
    const std::vector<Key> twins = {{0, {0}}, {10, {1}}, {10, {5}}, {20, {9}}};
    const float h = std::sqrt(0.5f);
    // The dot product of the two keys is -h, so the second is negated to (0, 0, h, h) before
    // blending. The expected midpoint is the plain half-and-half mix, about (0, 0, 0.354, 0.854),
    // which is not renormalised to unit length.
    const std::vector<Key> turn = {{0, {0, 0, 0, 1}}, {10, {0, 0, -h, -h}}};  // negative dot
    // Time 2 of 8 is a quarter of the way: 0 + 8/4 = 2, 10 + 10/4 = 12.5 and -4 + 8/4 = -2.
    const std::vector<Key> pair3 = {{0, {0, 10, -4}}, {8, {8, 20, 4}}};
    // Columns follow SampleCase: name, repeat mode, interpolation, duration, keys, sample time,
    // expected values. The spline and squad rows expect 42, the default fill of sample(), which
    // shows that the output was not touched.
    const std::vector<SampleCase> cases = {
        {"linear before first", C, INTERPOLATION_LINEAR, 0, ramp, -5, {0}},
        {"linear at first", C, INTERPOLATION_LINEAR, 0, ramp, 0, {0}},
        {"linear middle", C, INTERPOLATION_LINEAR, 0, ramp, 50, {5}},
        {"linear at last", C, INTERPOLATION_LINEAR, 0, ramp, 100, {10}},
        {"linear after last", C, INTERPOLATION_LINEAR, 0, ramp, 150, {10}},
        {"linear three components", C, INTERPOLATION_LINEAR, 0, pair3, 2, {2, 12.5f, -2}},
        {"step at key", C, INTERPOLATION_STEP, 0, steps, 10, {2}},
        {"step before next key", C, INTERPOLATION_STEP, 0, steps, 19, {2}},
        {"step at first", C, INTERPOLATION_STEP, 0, steps, 0, {1}},
        {"loop wraps past duration", L, INTERPOLATION_LINEAR, 100, loop, 130, {6}},
        {"loop twice past duration", L, INTERPOLATION_LINEAR, 100, loop, 230, {6}},
        {"loop inside", L, INTERPOLATION_LINEAR, 100, loop, 25, {5}},
        {"loop wrap segment", L, INTERPOLATION_LINEAR, 100, loop, 75, {5}},
        {"loop wrap segment late", L, INTERPOLATION_LINEAR, 100, loop, 90, {2}},
        {"step loop", L, INTERPOLATION_STEP, 100, loop, 160, {10}},
        // The loop at its seam, and after many periods.
        {"loop at the duration", L, INTERPOLATION_LINEAR, 100, loop, 100, {0}},
        {"loop just before the duration", L, INTERPOLATION_LINEAR, 100, loop, 99, {0.2f}},
        {"loop just after the duration", L, INTERPOLATION_LINEAR, 100, loop, 101, {0.2f}},
        {"loop after ten thousand periods", L, INTERPOLATION_LINEAR, 100, loop, 1000025, {5}},
        {"loop at the last key", L, INTERPOLATION_LINEAR, 100, loop, 50, {10}},
        {"duplicate times start at the highest", C, INTERPOLATION_LINEAR, 0, twins, 10, {5}},
        {"duplicate times between", C, INTERPOLATION_LINEAR, 0, twins, 15, {7}},
        {"slerp at key", C, INTERPOLATION_SLERP, 0, turn, 0, {0, 0, 0, 1}},
        {"slerp negative dot", C, INTERPOLATION_SLERP, 0, turn, 5, {0, 0, h * 0.5f, 0.5f + h * 0.5f}},
        {"spline leaves output", C, INTERPOLATION_SPLINE, 0, ramp, 50, {42}},
        {"squad leaves output", C, INTERPOLATION_SQUAD, 0, ramp, 50, {42}},
    };
    for (const auto& c : cases) {
        const u32 k = build(c);
        const auto got = sample(k, c.time, int(c.want.size()));
        for (size_t i = 0; i < c.want.size(); i++)
            EXPECT_NEAR(got[i], c.want[i], 1e-5) << c.name << " [" << i << "]";
        drop(k);
    }
}

TEST_F(AnimationTest, SixteenBitValuesUseScaleAndBias) {
    const u32 k = scene::allocate_object(sizeof(KeyframeSequence), sp());
    f_00364ecc(k, 0, 0, 0, sp());
    // This is the reference that drop(k) gives back at the end.
    scene::add_ref(k, sp());
    ref<KeyframeSequence>(k).values16 = 1;
    f_00364cd4(k, INTERPOLATION_LINEAR, 0, 0, sp());
    f_00365168(k, 2, 2, 0, sp());
    f_00364d68(k, 0, 1, 0, sp());
    f_00364d58(k, REPEAT_CONSTANT, 0, 0, sp());
    float scale[2] = {0.5f, 2}, bias[2] = {1, -1};
    f_00364ce4(k, gaddr(scale), gaddr(bias), 0, sp());
    // 65535 only fits the expected value when read as unsigned: it maps to 2 * 65535 - 1 = 131069,
    // the other key to -1, and their midpoint is 65534. Read as a signed -1 it would end at -2.
    // The first component is 15 * 0.5 + 1 = 8.5.
    u16 a[2] = {10, 65535}, b[2] = {20, 0};
    for (int i = 0; i < 2; i++) {
        // The array header and its block go out of scope on each turn, while sampling happens
        // after the loop, so the sequence must not depend on them once the call returns.
        CountedArray arr{};
        ArrayBlock block{gaddr(vt_ArrayBlock), 1, gaddr(i == 0 ? a : b), 2, 2, 0, {}};
        arr.count = 2;
        arr.block = gaddr(&block);
        f_003653b0(k, u32(i), u32(i * 10), gaddr(&arr), sp());
    }
    const auto got = sample(k, 5, 2);
    EXPECT_FLOAT_EQ(got[0], 0.5f * 15 + 1);
    EXPECT_FLOAT_EQ(got[1], (2.0f * 65535 - 1) * 0.5f + (-1.0f) * 0.5f);
    drop(k);
}

// Sequences come from model files: bad counts, ranges and loop lengths must not break sampling.
TEST_F(AnimationTest, SamplingSurvivesWhatAFileCanGetWrong) {
    // more components than a sample carries: held to four, nothing written past them
    const u32 wide = new_sequence(2, 9, INTERPOLATION_LINEAR);
    EXPECT_EQ(ref<KeyframeSequence>(wide).component_count, MAX_KEYFRAME_COMPONENTS);
    set_key(wide, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    set_key(wide, 1, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Both keys hold the same values, so time 5 gives them back unchanged. The fill of -1 marks
    // the first float past the fourth component.
    const auto out = sample(wide, 5, 8, -1);
    EXPECT_EQ(out[3], 4.0f);
    EXPECT_EQ(out[4], -1.0f);
    drop(wide);
    // the counts at both ends of what a sequence holds
    const struct {
        // The kept values are what the sequence should report: negative counts become 0, and
        // components stop at four.
        s32 keys, components, kept_keys, kept_components;
    } counts[] = {{2, -1, 2, 0}, {2, 0, 2, 0},  {2, 1, 2, 1}, {2, 3, 2, 3}, {2, 4, 2, 4},
                  {2, 5, 2, 4},  {-1, 2, 0, 2}, {0, 2, 0, 2}, {1, 2, 1, 2}};
    for (const auto& c : counts) {
        const u32 s = new_sequence(c.keys, c.components, INTERPOLATION_LINEAR);
        EXPECT_EQ(ref<KeyframeSequence>(s).component_count, c.kept_components)
            << c.keys << "x" << c.components;
        EXPECT_EQ(ref<KeyframeSequence>(s).keyframe_count, c.kept_keys) << c.keys << "x" << c.components;
        drop(s);
    }

    // a valid range outside the keys is refused; a bad stored range samples nothing
    const u32 k = new_sequence(2, 1, INTERPOLATION_LINEAR);
    set_key(k, 0, 0, {1});
    set_key(k, 1, 10, {3});
    // The refused call returns 0 and leaves the earlier range in place, so valid_last is still 1.
    EXPECT_EQ(lo32(f_00364d68(k, 0, 7, 0, sp())), 0u);
    EXPECT_EQ(ref<KeyframeSequence>(k).valid_last, 1);
    // Writing the field directly goes around the check in f_00364d68, so here the sampler itself
    // has to notice the bad range. The fill of 42 shows that it wrote nothing.
    ref<KeyframeSequence>(k).valid_first = -3;
    EXPECT_EQ(sample(k, 5, 1)[0], 42.0f);
    // Puts the range back, since the loop checks below sample this same sequence.
    ref<KeyframeSequence>(k).valid_first = 0;

    // a loop of length 0 does not divide by zero
    f_00364d58(k, REPEAT_LOOP, 0, 0, sp());
    f_00364d48(k, 0, 0, 0, sp());
    // Only finiteness is checked, not the value. The times cover both keys, a point between them
    // and one far beyond.
    for (float t : {0.0f, 5.0f, 10.0f, 1e9f}) EXPECT_TRUE(std::isfinite(sample(k, t, 1)[0])) << t;
    // negative keyframe counts make an empty sequence
    const u32 none = new_sequence(-4, 2, INTERPOLATION_LINEAR);
    EXPECT_EQ(ref<KeyframeSequence>(none).keyframe_count, 0);
    EXPECT_EQ(sample(none, 1, 1)[0], 42.0f);
    drop(none);
    drop(k);
}

TEST_F(AnimationTest, ControllerMapsWorldTimeToSequenceTime) {
    const u32 c = new_controller(1);
    f_00360174(c, f(10), 100, 0, sp());
    f_00360180(c, f(2), 100, 0, sp());
    // Sequence time 10 is pinned to world time 100 and speed 2 starts there, so world time 110
    // gives 10 + 2 * 10 = 30.
    EXPECT_EQ(fr(f_00360144(c, 110, 0, 0, sp())), 30.0f);
    // Changing the speed at 110 must not make the position jump. It stays 30 there and runs on at
    // the new rate, to 35 at 115; applying speed 1 from world time 100 would give 20 instead.
    f_00360180(c, f(1), 110, 0, sp());
    EXPECT_EQ(fr(f_00360144(c, 110, 0, 0, sp())), 30.0f);
    EXPECT_EQ(fr(f_00360144(c, 115, 0, 0, sp())), 35.0f);
    // Negative zero has a different bit pattern but must count as zero weight too.
    for (float w : {0.0f, -0.0f}) {
        ref<AnimationController>(c).weight = w;
        EXPECT_EQ(lo32(f_003601ac(c, 0, 0, 0, sp())), 1u);
    }
    ref<AnimationController>(c).weight = 0.5f;
    EXPECT_EQ(lo32(f_003601ac(c, 0, 0, 0, sp())), 0u);
    drop(c);
}

TEST_F(AnimationTest, TrackEvaluatesTheWeightedSample) {
    const u32 k = new_sequence(2, 3, INTERPOLATION_LINEAR);
    // Equal keys make the sample independent of time, so only the weight changes the result: 2 *
    // 0.5 = 1 and 6 * 0.5 = 3.
    set_key(k, 0, 0, {2, 4, 6});
    set_key(k, 1, 10, {2, 4, 6});
    const u32 t = new_track(k, 0, PROPERTY_TRANSLATION);
    EXPECT_EQ(ref<AnimationTrack>(t).values.count, 3);
    // The track has no controller yet, and evaluating it gives an empty array rather than a null
    // result.
    const u32 empty = lo32(f_00360334(t, 5, 0, 0, sp()));
    EXPECT_EQ(ref<CountedArray>(empty).count, 0);
    const u32 c = new_controller(0.5f);
    f_00360420(t, c, 0, 0, sp());
    const u32 values = lo32(f_00360334(t, 5, 0, 0, sp()));
    const float* v = ptr<float>(ref<ArrayBlock>(ref<CountedArray>(values).block).data);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[2], 3.0f);
    drop(t);
    drop(c);
    drop(k);
}

// Several tracks on one node: transformation samples add up with their weights, a stored
// property keeps the sample of the track nearest the front of the list, zero weights are skipped.
TEST_F(AnimationTest, TracksBlendByWeight) {
    CountingDefault counting;
    const u32 n = new_node();
    // A single key gives the same value at any time, so the blend below depends on weights alone.
    auto constant = [](std::initializer_list<float> v) {
        const u32 k = new_sequence(1, s32(v.size()), INTERPOLATION_LINEAR);
        set_key(k, 0, 0, v);
        return k;
    };
    struct Spec {
        std::initializer_list<float> value;
        float weight;
        s32 property;
    };
    // The x translation is 1 * 0.5 + 10 * 0.25, plus a trace from the 1e-10 track, so about 3.
    // Both alpha tracks have full weight, and the one added first, 0.5, must win.
    const Spec specs[] = {
        {{1, 2, 3}, 0.5f, PROPERTY_TRANSLATION},
        {{10, 0, 0}, 0.25f, PROPERTY_TRANSLATION},
        {{100, 100, 100}, -0.0f, PROPERTY_TRANSLATION},
        {{7, 7, 7}, 1e-10f, PROPERTY_TRANSLATION},
        {{0.5f}, 1.0f, PROPERTY_ALPHA},
        {{1.0f}, 1.0f, PROPERTY_ALPHA},
        {{1.0f}, 0.0f, PROPERTY_VISIBILITY},
    };
    std::vector<u32> owned;
    for (const Spec& s : specs) {
        const u32 k = constant(s.value);
        const u32 c = new_controller(s.weight);
        const u32 t = new_track(k, c, s.property);
        f_00368b8c(n, t, 0, 0, sp());
        owned.insert(owned.end(), {k, c, t});
    }
    f_00368b8c(n, 0, 0, 0, sp());  // a null entry is skipped
    // Starts at 1 so that a wrongly applied weight-0 track would show: 1.0 * 0 would switch
    // rendering off.
    ref<Node>(n).rendering_enabled = 1;
    const s32 validity = s32(lo32(f_00368574(n, 50, 0, 0, sp())));
    EXPECT_EQ(validity, VALIDITY_UNLIMITED);
    const auto& tf = ref<Transformable>(n);
    EXPECT_NEAR(tf.translation[0], 0.5f + 2.5f + 7e-10f, 1e-6);
    EXPECT_NEAR(tf.translation[1], 1.0f, 1e-6);
    EXPECT_NEAR(tf.translation[2], 1.5f, 1e-6);
    // The factor is 16.16 fixed point: 0.5 * 65536 = 32768, where the other alpha track would give
    // 65536.
    EXPECT_EQ(ref<Node>(n).alpha_factor, 32768);
    EXPECT_EQ(ref<Node>(n).rendering_enabled, 1);  // the weight-0 visibility track was skipped

    // with animation switched off nothing is applied and the validity is 0
    ref<Object3D>(n).animation_enabled = 0;
    // Clears the translation left by the first pass. If the tracks were still applied, x would
    // return to about 3 instead of staying 0.
    f_0036bc00(n, 0, 0, 0, sp());
    EXPECT_EQ(lo32(f_00368574(n, 50, 0, 0, sp())), 0u);
    EXPECT_EQ(tf.translation[0], 0.0f);

    for (u32 o : owned) drop(o);
    drop(n);
    // Checked only after the node is dropped too, since the node may hold the last references to
    // its tracks.
    EXPECT_EQ(counting.live(), 0);
}

}  // namespace
