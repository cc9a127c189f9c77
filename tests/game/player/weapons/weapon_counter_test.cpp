// The ammunition counter and the stat texts: digit cells for 0, 7 and 1234 from the last present
// texture upwards, the colour by the ammunition state, the binding of the model's emitter and
// digit nodes by name, and the templates of the stat kinds.
#include <gtest/gtest.h>

#include <string>

#include "game/camera/utility_support.h"
#include "game/scene/scene_types.h"
#include "weapon_fixture.h"

using namespace wtest;

namespace {

// Returns the low 32 bits of the call's result as the record's address; the tests reach word n at
// byte offset 4 * n.
u32 tuning() { return lo32(f_0022f7b8(0, 0, 0, 0, sp())); }

// Builds an empty group and takes one reference on it for the caller. The counter tests also use
// such groups as digit textures, since cell() reads nothing but the translation.
u32 group() {
    const u32 g = scene::allocate_object(sizeof(Group), sp());
    f_0036245c(g, 0, 0, 0, sp());
    scene::add_ref(g, sp());
    return g;
}
u32 mesh() {
    const u32 vb = lo32(f_0036e820(0, 0, 0, 0, sp()));
    const u32 ib = lo32(f_003648bc(0, 0, 0, 0, sp()));
    const u32 ap = lo32(f_00361384(0, 0, 0, 0, sp()));
    const u32 m = scene::allocate_object(sizeof(Mesh), sp());
    f_003672c8(m, vb, ib, ap, sp());
    scene::add_ref(m, sp());
    return m;
}
// The cell a texture shows: (column, row) from its translation (cells of 0.25).
std::pair<int, int> cell(u32 texture) {
    const auto& t = ref<Transformable>(texture);
    // Adding 0.5 before the cast rounds to the nearest cell, so a translation stored slightly
    // under 0.75 still gives 3 and not 2.
    return {int(t.translation[0] * 4 + 0.5f), int(t.translation[1] * 4 + 0.5f)};
}
u32 colour(u32 m) { return ref<VertexBuffer>(lo32(f_00365b64(m, 0, 0, 0, sp()))).default_colour; }

TEST(WeaponCounter, DigitsShowFromTheLastTextureAndTheColourFollowsTheAmmunition) {
    // The expected cells run four to a row from the digit 1, with 0 in tenth place: 7 is index 6,
    // so column 2 of row 1, and 0 is index 9, so column 1 of row 2.
    const std::pair<int, int> zero{1, 2}, seven{2, 1}, two{1, 0}, three{2, 0}, four{3, 0};
    struct Case {
        s32 ammo;
        bool low;
        std::pair<int, int> cells[3];
        u32 colour_word;
    };
    // Three digits are shown: 7 is padded to 007 and 1234 loses its thousands, leaving 234. The
    // two cases with 7 rounds differ just in the low setting, which moves the colour from word 638
    // to word 636; an empty weapon takes word 635.
    for (const Case& c :
         {Case{0, false, {zero, zero, zero}, 635}, Case{7, false, {zero, zero, seven}, 638},
          Case{7, true, {zero, zero, seven}, 636}, Case{1234, false, {two, three, four}, 638}}) {
        WeaponWorld w;
        const u32 id = w.weapon(f_001eece4, 53, sizeof(Weapon));
        Weapon& x = ref<Weapon>(id);
        // Each colour word holds its own index in the low bits, so a mismatch tells which word was
        // used.
        for (u32 n : {635u, 636u, 638u}) ref<u32>(tuning() + 4 * n) = 0xFF000000u + n;
        answers(id).capacity = c.low ? 100000 : 10000;
        ref<s32>(tuning() + 4 * 637) = c.low ? 100 : -1;  // every count is low, or none
        for (u32 i = 0; i < 3; i++) x.digitTextures[i] = group(), x.digitMeshes[i] = mesh();
        x.ammo = c.ammo;
        f_001f026c(id, 0, 0, 0, sp());
        for (u32 i = 0; i < 3; i++) {
            EXPECT_EQ(cell(x.digitTextures[i]), c.cells[i]) << c.ammo << " digit " << i;
            EXPECT_EQ(colour(x.digitMeshes[i]), 0xFF000000u + c.colour_word) << c.ammo;
        }
    }
}

TEST(WeaponCounter, WithoutTheLastTextureTheOthersShowTheLowerDigits) {
    WeaponWorld w;
    const u32 id = w.weapon(f_001eece4, 53, sizeof(Weapon));
    Weapon& x = ref<Weapon>(id);
    // Index 2 stays unset, so the units digit has to move down to index 1 and the tens digit to
    // index 0.
    x.digitTextures[0] = group();
    x.digitTextures[1] = group();
    x.ammo = 47;
    f_001f026c(id, 0, 0, 0, sp());
    EXPECT_EQ(cell(x.digitTextures[1]), std::make_pair(2, 1));  // 7
    EXPECT_EQ(cell(x.digitTextures[0]), std::make_pair(3, 0));  // 4
}

TEST(WeaponCounter, BindingTurnsEveryEmitterOnAndLeavesMissingDigitsEmpty) {
    WeaponWorld w;
    const u32 id = w.weapon(f_001eece4, 53, sizeof(Weapon));
    alignas(8) ModelHolder holder{};
    holder.node = group();
    const u32 emitter = group();
    // Binding looks nodes up by name, and the names count from 1: emitter3 must land in index 2.
    cu::wstr_assign(ref<WString>(gaddr(&ref<Node>(emitter).base.base.name)),
                    cu::LocalText(u"emitter3", sp()).addr(), sp());
    f_0036280c(holder.node, emitter, 0, 0, sp());
    ref<Entity>(id).model.ptr.obj = gaddr(&holder);
    f_001f07f8(id, 0, 0, 0, sp());
    const Weapon& x = ref<Weapon>(id);
    for (u32 i = 0; i < WEAPON_EMITTERS; i++) {
        EXPECT_EQ(x.emitterFlags[i], 1) << i;
        EXPECT_EQ(x.emitterNodes[i], i == 2 ? emitter : 0u) << i;
    }
    for (u32 i = 0; i < WEAPON_DIGITS; i++) EXPECT_EQ(x.digitMeshes[i] | x.digitTextures[i], 0u) << i;
    // The holder is a local declared after the world and is destroyed first, so the weapon must
    // drop its pointer to it here.
    ref<Entity>(id).model.ptr.obj = 0;
}

TEST(WeaponCounter, StatTextsPutTheValueIntoTheTemplate) {
    WeaponWorld w;
    const u32 id = w.weapon(f_001eece4, 53, sizeof(Weapon));
    answers(id).capacity = 24;
    struct Case {
        u32 kind;
        std::string text;
    };
    for (const Case& c : {Case{2, "24"}, Case{3, "0.0"}, Case{4, "0.00"}, Case{9, "-"}}) {
        WString out{};
        f_001f0e7c(gaddr(&out), id, c.kind, 0, sp());
        EXPECT_EQ(text_of(out), c.text) << c.kind;
        cu::wstr_free(out, sp());
    }
    // Only index 0 is replaced, with :x giving hexadecimal (255 is 15 * 16 + 15, ff); a
    // placeholder with another index stays as written.
    for (auto [templ, value, expected] :
         {std::tuple{u"ammo {0} left", 255u, "ammo 255 left"}, std::tuple{u"hex {0:x}", 255u, "hex ff"},
          std::tuple{u"no placeholder {1}", 3u, "no placeholder {1}"}}) {
        WString out{};
        f_001f0c54(gaddr(&out), cu::LocalText(templ, sp()).addr(), value, 0, sp());
        EXPECT_EQ(text_of(out), expected);
        cu::wstr_free(out, sp());
    }
    WString out{};
    // The float travels as its bit pattern in an integer argument, and f1 keeps one decimal.
    f_001f0d68(gaddr(&out), cu::LocalText(u"{0:f1} m", sp()).addr(), fbits(2.3f), 0, sp());
    EXPECT_EQ(text_of(out), "2.3 m");
    cu::wstr_free(out, sp());
}

}  // namespace
