// Severing of a ragdoll part: the model set and variant names by the owner's type, a part index
// outside the rig, and the spawn of the severed piece that the rest of the severing works on.
#include "game/creatures/types_b_layout.h"
#include "rig_fixture.h"

using namespace rigtest;

namespace {

std::u16string name(fn_t fn, u32 rig) {
    WString out{};
    fn(gaddr(&out), rig, 0, 0, sp());
    std::u16string s = camtest::units(out);
    cu::wstr_free(out, sp());
    return s;
}

}  // namespace

TEST(RagdollSevering, SetAndVariantNamesFollowTheOwnersType) {
    RigWorld w;
    const u32 r = w.rig(0);
    struct Case {
        u32 type;
        u8 alt_skin;
        const char16_t* set;
        const char16_t* variant;
    };
    const Case cases[] = {
        {24, 0, u"t24_parts", u"variant_default"}, {25, 0, u"t25_parts", u"variant_default"},
        {26, 0, u"t25_parts", u"variant_26"},      {27, 0, u"t27_parts", u"variant_default"},
        {28, 0, u"t27_parts", u"variant_28"},      {29, 0, u"t29_parts", u"variant_default"},
        {30, 0, u"t29_parts", u"variant_30"},      {31, 0, u"t31_parts", u"variant_default"},
        {32, 0, u"t31_parts", u"variant_32"},      {33, 0, u"parts", u"variant_none"},
        {34, 0, u"t34_parts", u"variant_default"}, {34, 1, u"t34_parts", u"variant_alt"},
        {35, 1, u"t34_parts", u"variant_alt"},     {36, 1, u"t34_parts", u"variant_36"},
        {12, 0, u"parts", u"variant_none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 10 + c.alt_skin);
        w.entity().typeId = c.type;
        ref<CreatureType34>(w.owner()).altSkin = c.alt_skin;
        EXPECT_EQ(name(f_00114c20, r), c.set);
        EXPECT_EQ(name(f_00114a14, r), c.variant);
    }
}

TEST(RagdollSevering, APartOutsideTheRigOrNoRigSpawnsNothing) {
    RigWorld w;
    const u32 r = w.rig(0, 0, 2);
    f_00114dec(r, 2, 0, 0, sp());
    f_00114dec(r, u32(-1), 0, 0, sp());
    f_00114dec(0, 0, 0, 0, sp());  // no rig
    EXPECT_EQ(ref<RagdollRig>(r).partCount, 2u);
}

TEST(RagdollSevering, TheSeveredPieceIsSpawnedFirst) {
    // The piece comes from the world's spawning through the entity factory, whose constructor of
    // the severed-part class is not built here.
    const cvtest::RunResult r = cvtest::run_in_child([] {
        RigWorld& w = *new RigWorld;
        const u32 rig = w.rig(1, 0, 4);
        f_00114dec(rig, 1, 0, 0, sp());
    });
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("f_0016a164"), std::string::npos) << r.err;
}
