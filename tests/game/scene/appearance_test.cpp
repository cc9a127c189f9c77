// Appearance: defaults, counted component slots and the two texture units, animated properties
// (float and fixed-point), searches and reference lists, duplicates, and clean release.
#include <vector>

#include "scene_test_util.h"

using namespace scenetest;

namespace {

class AppearanceTest : public ::testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

// held() leaves the caller with one reference, which has to be given back with drop().
u32 new_appearance() { return held(f_00361384(0, 0, 0, 0, sp())); }
u32 new_texture() { return held(f_0036b254(0, 0, 0, 0, sp())); }
// Reads one texture unit; an index outside 0 and 1 reads as 0, just like an empty unit.
u32 texture(u32 a, s32 i) { return lo32(f_00360810(a, u32(i), 0, 0, sp())); }

TEST_F(AppearanceTest, DefaultsSlotsAndTextureUnits) {
    CountingDefault counting;
    const u32 a = new_appearance();
    const Appearance& p = ref<Appearance>(a);
    EXPECT_EQ(p.base.layer, 0);
    // The handles are joined with OR, so the result is 0 only if every one of them is null.
    EXPECT_EQ(p.base.compositing_mode | p.base.polygon_mode | p.base.extra | p.auxiliary | p.material | p.fog,
              0u);
    EXPECT_EQ(texture(a, 0) | texture(a, 1), 0u);
    for (float c : p.colour) EXPECT_EQ(c, 1.0f);
    EXPECT_EQ(fr(f_00360824(a, 0, 0, 0, sp())), 1.0f);
    EXPECT_EQ(p.texture_offset[0], 0.0f);
    EXPECT_EQ(fr(f_003608cc(a, 0, 0, 0, sp())), 0.0f);
    EXPECT_TRUE(scene::is_a(a, CLASS_APPEARANCE, sp()));
    // The embedded base part does not make an appearance answer to the base class id in this
    // check.
    EXPECT_FALSE(scene::is_a(a, CLASS_APPEARANCE_BASE, sp()));

    const u32 t = new_texture();
    f_00360c90(a, 1, t, 0, sp());
    f_00360c90(a, 1, t, 0, sp());  // the same texture again keeps one reference
    // One reference belongs to the test and one to the texture unit.
    EXPECT_EQ(refs(t), 2);
    EXPECT_EQ(texture(a, 1), t);
    for (s32 bad : {2, -1, 7}) {
        f_00360c90(a, u32(bad), t, 0, sp());  // outside the two units: refused
        EXPECT_EQ(texture(a, bad), 0u);
    }
    EXPECT_EQ(refs(t), 2);
    // Setting a unit to null releases its reference, which leaves only the test's own.
    f_00360c90(a, 1, 0, 0, sp());
    EXPECT_EQ(refs(t), 1);
    f_00360c90(a, 0, t, 0, sp());

    const u32 cm = held(f_003620b8(0, 0, 0, 0, sp()));
    const u32 pm = held(f_00369744(0, 0, 0, 0, sp()));
    const u32 fog = held(f_0036226c(0, 0, 0, 0, sp()));
    f_00361630(a, cm, 0, 0, sp());
    f_00361498(a, pm, 0, 0, sp());
    f_00360c60(a, fog, 0, 0, sp());
    f_00361490(a, 3, 0, 0, sp());
    // The packed colour is ARGB while p.colour is stored as r, g, b, a. Here 0x80 is alpha, 0xFF
    // red, 0x00 green and 0x33 blue, and 51 / 255 = 0.2.
    f_00360844(a, 0x80FF0033u, 0, 0, sp());
    EXPECT_FLOAT_EQ(p.colour[0], 1.0f);
    EXPECT_FLOAT_EQ(p.colour[1], 0.0f);
    EXPECT_FLOAT_EQ(p.colour[2], 0.2f);
    EXPECT_FLOAT_EQ(p.colour[3], 128.0f / 255.0f);

    // The duplicate shares every component and copies the surface values.
    const u32 d = held(f_00368efc(a, 0, 0, 0, sp()));
    const Appearance& q = ref<Appearance>(d);
    EXPECT_EQ(q.base.layer, 3);
    EXPECT_EQ(q.base.compositing_mode, cm);
    EXPECT_EQ(q.base.polygon_mode, pm);
    EXPECT_EQ(q.fog, fog);
    EXPECT_EQ(texture(d, 0), t);
    EXPECT_EQ(q.colour[2], p.colour[2]);
    // The test, the original and the duplicate hold one reference each, so sharing a component
    // must add a reference and not make a copy.
    EXPECT_EQ(refs(t), 3);
    EXPECT_EQ(refs(cm), 3);

    for (u32 o : {d, a}) drop(o);
    // With both appearances gone, only the test's own references may remain.
    for (u32 o : {t, cm, pm, fog}) EXPECT_EQ(refs(o), 1);
    for (u32 o : {t, cm, pm, fog}) drop(o);
    EXPECT_EQ(counting.live(), 0);
}

TEST_F(AppearanceTest, AnimatedPropertiesFloatAndFixedPoint) {
    const u32 a = new_appearance();
    const Appearance& p = ref<Appearance>(a);
    struct FloatCase {
        s32 property;
        std::vector<float> values;
        std::vector<float> colour_alpha_offsets_rotation;  // r g b a alpha u v rotation
    };
    // Rows run in order on one appearance, and each expects the state left by all rows before it,
    // so reordering them breaks the table. The last two, 257 and 270, must change nothing.
    const FloatCase cases[] = {
        {256, {0.5f}, {1, 1, 1, 1, 0.5f, 0, 0, 0}},
        {258, {0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0, 0, 0}},
        {277, {0.25f, 0.5f}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.25f, 0.5f, 0}},
        {278, {90.0f}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.25f, 0.5f, 90}},
        {257, {7, 7, 7, 7}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.25f, 0.5f, 90}},
        {270, {7, 7, 7, 7}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.25f, 0.5f, 90}},
    };
    // Reads through p at each call, so it gives the current values and not a snapshot.
    auto state = [&] {
        return std::vector<float>{p.colour[0],         p.colour[1],       p.colour[2],
                                  p.colour[3],         p.alpha_factor,    p.texture_offset[0],
                                  p.texture_offset[1], p.texture_rotation};
    };
    for (const FloatCase& c : cases) {
        // No length goes with the pointer, so each row must supply as many floats as its property
        // reads.
        vcall(a, SLOT_UPDATE_PROPERTY, u32(c.property), gaddr(c.values.data()), 0, sp());
        EXPECT_EQ(state(), c.colour_alpha_offsets_rotation) << c.property;
    }

    // Fixed-point samples: three colour components leave alpha opaque, four scale it.
    s32 components[4] = {0x8000, 0x4000, 0x10000, 0x2000};
    u32 storage[3] = {0, 0, gaddr(components)};
    // Element 2 is the component count and element 3 the address of the storage, whose own element
    // 2 points to the data.
    u32 sample[4] = {0, 0, 3, gaddr(storage)};
    vcall(a, SLOT_UPDATE_PROPERTY_FIXED, 258, gaddr(sample), 0, sp());
    // Alpha was 0.4 after the float rows, so reading 1.0 shows that a three-component sample
    // resets it.
    EXPECT_EQ(std::vector<float>(p.colour, p.colour + 4), (std::vector<float>{0.5f, 0.25f, 1.0f, 1.0f}));
    sample[2] = 4;
    vcall(a, SLOT_UPDATE_PROPERTY_FIXED, 258, gaddr(sample), 0, sp());
    EXPECT_EQ(p.colour[3], 0.125f);
    vcall(a, SLOT_UPDATE_PROPERTY_FIXED, 256, gaddr(sample), 0, sp());
    EXPECT_EQ(p.alpha_factor, 0.5f);
    vcall(a, SLOT_UPDATE_PROPERTY_FIXED, 278, gaddr(sample), 0, sp());
    // 0x8000 arrives as the whole number 32768, not as 0.5.
    EXPECT_EQ(p.texture_rotation, 32768.0f);  // unscaled
    vcall(a, SLOT_UPDATE_PROPERTY_FIXED, 277, gaddr(sample), 0, sp());
    // Still the 0.25 set by the float row; the first component would have made it 0.5.
    EXPECT_EQ(p.texture_offset[0], 0.25f);  // no fixed-point form
    drop(a);
}

TEST_F(AppearanceTest, SearchesAndReferenceLists) {
    const u32 a = new_appearance();
    const u32 cm = held(f_003620b8(0, 0, 0, 0, sp()));
    const u32 fog = held(f_0036226c(0, 0, 0, 0, sp()));
    const u32 t = new_texture();
    ref<Object3D>(cm).user_id = 40;
    ref<Object3D>(fog).user_id = 41;
    ref<Object3D>(t).user_id = 42;
    f_00361630(a, cm, 0, 0, sp());
    f_00360c60(a, fog, 0, 0, sp());
    // Unit 0 stays empty, and the counts of 3 below show that an empty unit adds no entry.
    f_00360c90(a, 1, t, 0, sp());
    EXPECT_EQ(lo32(f_003692e4(a, 40, 0, 0, sp())), 0u);  // compositing modes are not searched
    EXPECT_EQ(lo32(f_003692e4(a, 41, 0, 0, sp())), fog);
    EXPECT_EQ(lo32(f_003692e4(a, 42, 0, 0, sp())), t);

    u32 elements[8] = {};
    u32 storage[3] = {0, 0, gaddr(elements)};
    // Room for eight entries, more than needed, so the zero after the third shows where writing
    // stopped.
    ReferenceArray list{0, 0, 8, gaddr(storage)};
    EXPECT_EQ(lo32(vcall(a, SLOT_GET_REFERENCES, gaddr(&list), 0, 0, sp())), 3u);
    EXPECT_EQ(std::vector<u32>(elements, elements + 4), (std::vector<u32>{cm, fog, t, 0}));
    // With no storage the call only counts, so a caller can ask for the size before providing an
    // array.
    ReferenceArray counting_only{0, 0, 0, 0};
    EXPECT_EQ(lo32(vcall(a, SLOT_GET_REFERENCES, gaddr(&counting_only), 0, 0, sp())), 3u);
    // An array too short for them all takes the first ones and nothing past its end.
    u32 two[3] = {7, 7, 7};
    u32 two_storage[3] = {0, 0, gaddr(two)};
    ReferenceArray short_list{0, 0, 2, gaddr(two_storage)};
    // The result is the full number of references, not the number stored, so a caller can tell
    // that two places were too few.
    EXPECT_EQ(lo32(vcall(a, SLOT_GET_REFERENCES, gaddr(&short_list), 0, 0, sp())), 3u);
    EXPECT_EQ(std::vector<u32>(two, two + 3), (std::vector<u32>{cm, fog, 7}));
    for (u32 o : {a, cm, fog, t}) drop(o);
}

}  // namespace
