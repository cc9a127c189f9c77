// Subtree visitors and appearance sets: which meshes and appearances each visitor changes (the
// additive and modulating exceptions), alpha bytes, visibility and animation flags through
// skeletons, looping tracks, private appearance copies shared as their sources were, textures,
// layers and components applied once per distinct appearance, and the eviction of images.
#include "../camera_test_util.h"
#include "../resources/resource_test_util.h"
#include "game/camera/scenegraph/search_predicates.h"
#include "game/system/containers/ordered_map.h"

using namespace camtest;

namespace {

class Visitors : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        root = group(u"root");
        opaque = appearance(u"opaque", 68);
        additive = appearance(u"glow", 65);
        modulate = appearance(u"shade", 66);
        none = appearance(u"bare");
        for (u32 a : {opaque, additive, modulate, none}) f_00360844(a, 0xFF000000u, 0, 0, sp());  // black
        m_opaque = mesh(u"m_opaque", {opaque, opaque});
        m_glow = mesh(u"m_glow", {additive});
        m_mixed = mesh(u"m_mixed", {opaque, modulate});
        m_first_empty = mesh(u"m_first_empty", {0, additive});
        skel = group(u"skel");
        bone_mesh = mesh(u"in_skeleton", {none});
        add(skel, bone_mesh);
        body = skinned(u"body", skel);
        for (u32 m : {m_opaque, m_glow, m_mixed, m_first_empty, body}) add(root, m);
    }
    void TearDown() override {
        for (u32 o : {root, opaque, additive, modulate, none, m_opaque, m_glow, m_mixed, m_first_empty, skel,
                      bone_mesh, body})
            drop(o);
    }
    static u32 colour(u32 mesh) { return lo32(f_00365bd0(mesh, 0, 0, 0, sp())); }
    static void set_colour(u32 mesh, u32 c) { f_00365b6c(mesh, c, 0, 0, sp()); }
    static float red(u32 appearance) { return ref<Appearance>(appearance).colour[0]; }
    u32 root, opaque, additive, modulate, none, m_opaque, m_glow, m_mixed, m_first_empty, skel, bone_mesh,
        body;
};

TEST_F(Visitors, ColourVisitorsSkipWhatAddsOrModulates) {
    // mesh colour of every mesh, skeletons included
    f_00058c4c(root, 0xFF112233u, 0, 0, sp());
    for (u32 m : {m_opaque, m_glow, m_mixed, m_first_empty, bone_mesh}) EXPECT_EQ(colour(m), 0xFF112233u);
    // only meshes whose submesh 0 adds
    f_00058cbc(root, 0xFF445566u, 0, 0, sp());
    EXPECT_EQ(colour(m_glow), 0xFF445566u);
    EXPECT_EQ(colour(m_first_empty), 0xFF112233u);  // submesh 0 has no appearance
    EXPECT_EQ(colour(m_opaque), 0xFF112233u);
    // appearance colours, unless the appearance adds or modulates
    f_00058cf4(root, 0xFFFF0000u, 0, 0, sp());
    EXPECT_FLOAT_EQ(red(opaque), 1.0f);
    EXPECT_FLOAT_EQ(red(none), 1.0f);
    EXPECT_NE(red(additive), 1.0f);
    EXPECT_NE(red(modulate), 1.0f);
    // the vertex default colour: not on a mesh one of whose appearances modulates
    const u32 vb = scenetest::held(f_0036e820(0, 0, 0, 0, sp()));
    for (u32 m : {m_opaque, m_mixed}) f_00366498(m, vb, 0, 0, sp());
    struct {
        u32 vtable, value;
    } v{gaddr(vt_VisitVertexColour), 0xFF00FF00u};
    f_00058138(gaddr(&v), m_mixed, 1, 0, sp());
    EXPECT_NE(ref<VertexBuffer>(vb).default_colour, 0xFF00FF00u);
    f_00058138(gaddr(&v), m_opaque, 1, 0, sp());
    EXPECT_EQ(ref<VertexBuffer>(vb).default_colour, 0xFF00FF00u);
    drop(vb);
}

TEST_F(Visitors, AlphaBytesKeepEachMeshsOwnColour) {
    set_colour(m_opaque, 0x80102030u);
    set_colour(m_glow, 0x10A0B0C0u);
    struct Case {
        float alpha;
        u32 byte;
    };
    for (const Case c : {Case{-0.5f, 0x00}, Case{0.0f, 0x00}, Case{0.5f, 0x7F}, Case{1.0f, 0xFF},
                         Case{3.0f, 0xFF}, Case{std::nanf(""), 0x00}}) {
        f_00058d2c(root, fbits(c.alpha), 0, 0, sp());
        EXPECT_EQ(colour(m_opaque), (c.byte << 24) | 0x102030u) << c.alpha;
        EXPECT_EQ(colour(m_glow), (c.byte << 24) | 0xA0B0C0u) << c.alpha;
    }
}

TEST_F(Visitors, FlagsReachIntoSkeletonsAndTracksLoop) {
    f_00058c14(root, 0, 0, 0, sp());
    EXPECT_EQ(ref<Submesh>(submesh_of(bone_mesh, 0)).enabled, 0);
    EXPECT_EQ(ref<Submesh>(submesh_of(m_mixed, 1)).enabled, 0);
    f_00058c14(root, 1, 0, 0, sp());
    EXPECT_EQ(ref<Submesh>(submesh_of(bone_mesh, 0)).enabled, 1);
    f_00058bdc(root, 0, 0, 0, sp());
    for (u32 o : {root, skel, bone_mesh, body}) EXPECT_EQ(ref<Object3D>(o).animation_enabled, 0);
    f_00058bdc(root, 1, 0, 0, sp());
    EXPECT_EQ(ref<Object3D>(bone_mesh).animation_enabled, 1);

    const u32 seq = scenetest::new_sequence(2, 3, INTERPOLATION_LINEAR);
    const u32 track = scenetest::new_track(seq, 0, PROPERTY_TRANSLATION);
    f_00368b8c(bone_mesh, track, 0, 0, sp());
    EXPECT_NE(ref<KeyframeSequence>(seq).repeat_mode, REPEAT_LOOP);
    f_000588b0(root, 0, 0, 0, sp());
    EXPECT_EQ(ref<KeyframeSequence>(seq).repeat_mode, REPEAT_LOOP);
    drop(track);
    drop(seq);
}

TEST_F(Visitors, AppearanceCopiesAreSharedAsTheirSourcesWere) {
    f_00059548(root, 0, 0, 0, sp());
    const u32 c0 = ref<Submesh>(submesh_of(m_opaque, 0)).appearance;
    const u32 c1 = ref<Submesh>(submesh_of(m_opaque, 1)).appearance;
    const u32 c2 = ref<Submesh>(submesh_of(m_mixed, 0)).appearance;
    EXPECT_NE(c0, opaque);
    EXPECT_EQ(c0, c1);
    EXPECT_EQ(c0, c2);  // one copy for every user of the source
    EXPECT_EQ(name_of(c0), u"opaque");
    EXPECT_EQ(ref<Submesh>(submesh_of(m_first_empty, 0)).appearance, 0u);
    EXPECT_EQ(scenetest::refs(c0), 3);  // the three submeshes; the map's references are gone
    // a second pass copies the copies
    f_00059548(root, 0, 0, 0, sp());
    const u32 d0 = ref<Submesh>(submesh_of(m_opaque, 0)).appearance;
    EXPECT_NE(d0, c0);
    EXPECT_EQ(d0, ref<Submesh>(submesh_of(m_mixed, 0)).appearance);
}

TEST_F(Visitors, AppearanceSetsChangeEachAppearanceOnce) {
    OrderedMapWords set{};
    omap::reset(gaddr(&set));
    f_00059200(gaddr(&set), root, 0, 0, sp());
    EXPECT_EQ(set.size, 4u);  // opaque, glow, shade, bare
    f_0005919c(gaddr(&set), root, 0, 0, sp());
    EXPECT_EQ(set.size, 2u);  // opaque, bare
    f_00058fb8(gaddr(&set), 0xFF0000FFu, 0, 0, sp());
    EXPECT_FLOAT_EQ(ref<Appearance>(opaque).colour[2], 1.0f);
    EXPECT_NE(ref<Appearance>(additive).colour[2], 1.0f);
    const s32 before = scenetest::refs(opaque);
    f_00059200(gaddr(&set), 0, 0, 0, sp());  // emptied, nothing found
    EXPECT_EQ(set.size, 0u);
    EXPECT_EQ(scenetest::refs(opaque), before - 1);

    // textures: unit 0 everywhere, unit 1 only where there is one
    u32 texture = scenetest::held(f_0036b254(0, 0, 0, 0, sp()));
    const u32 other = scenetest::held(f_0036b254(0, 0, 0, 0, sp()));
    f_00360c90(additive, 1, other, 0, sp());
    f_0005bd2c(gaddr(&texture), root, 0, 0, sp());
    for (u32 a : {opaque, additive, modulate, none})
        EXPECT_EQ(lo32(f_00360810(a, 0, 0, 0, sp())), texture) << narrow(name_of(a));
    EXPECT_EQ(lo32(f_00360810(additive, 1, 0, 0, sp())), texture);
    EXPECT_EQ(lo32(f_00360810(opaque, 1, 0, 0, sp())), 0u);
    // layer of all, the component of all that do not modulate
    f_0005be80(root, 7, 0, 0, sp());
    EXPECT_EQ(ref<AppearanceBase>(modulate).layer, 7);
    u32 fog = scenetest::held(f_0036226c(0, 0, 0, 0, sp()));
    f_0005bf68(root, gaddr(&fog), 0, 0, sp());
    EXPECT_EQ(ref<Appearance>(opaque).fog, fog);
    EXPECT_EQ(ref<Appearance>(additive).fog, fog);
    EXPECT_EQ(ref<Appearance>(modulate).fog, 0u);
    // images of units 0 and 1
    u32 image = scenetest::held(f_003632e8(0, 0, 0, 0, sp()));
    f_0005c0b0(gaddr(&image), root, 0, 0, sp());
    EXPECT_EQ(ref<Texture2D>(texture).image, image);
    EXPECT_EQ(ref<Texture2D>(other).image, 0u);  // unit 1 of the glow now holds `texture` too
    drop(image);
    drop(fog);
    drop(other);
    drop(texture);
}

// Each appearance setter reaches every texture unit that holds a texture, on unit 0 or unit 1
// alone and on both: the image setter gives each texture the image, the eviction takes each
// texture's image out of the file cache, the texture setter puts the texture on unit 0 and on
// unit 1 where there is one.
TEST_F(Visitors, AppearanceSettersReachEveryTextureUnitInUse) {
    restest::Registry reg;
    const u32 cache = reg.r().fileCache.ptr.obj;
    ASSERT_NE(cache, 0u);
    struct Unit {
        u32 appearance, unit;
        const char* file;
        u32 texture = 0, image = 0;
    };
    Unit units[] = {
        {opaque, 0, "a.m3g"}, {additive, 0, "b.m3g"}, {additive, 1, "c.m3g"}, {modulate, 1, "d.m3g"}};
    const auto cached = [&](const char* file) {
        Text path(animtest::wide(reg.files.root + "/images/" + file));
        return lo32(f_0032bbf4(cache, path.addr(), 0, 0, sp())) != 0;
    };
    for (Unit& u : units) {
        u.texture = scenetest::held(f_0036b254(0, 0, 0, 0, sp()));
        // The texture's image is the one cached under its file's path (its name).
        reg.files.write(std::string("images/") + u.file, restest::image_file(u.file, 2, 2, 0x10203040u));
        Text name(animtest::wide(u.file));
        f_00061e18(reg.addr, name.addr(), 0, 0, sp());
        ASSERT_TRUE(cached(u.file)) << u.file;
        u.image = scenetest::held(f_003632e8(0, 0, 0, 0, sp()));
        scenetest::set_name(u.image, animtest::wide(reg.files.root + "/images/" + u.file));
        f_0036b208(u.texture, u.image, 0, 0, sp());
        f_00360c90(u.appearance, u.unit, u.texture, 0, sp());
    }
    // An image on no appearance stays in the cache.
    reg.files.write("images/kept.m3g", restest::image_file("kept", 2, 2, 0x10203040u));
    Text kept(u"kept.m3g");
    f_00061e18(reg.addr, kept.addr(), 0, 0, sp());

    f_0005c578(root, 0, 0, 0, sp());
    for (const Unit& u : units) EXPECT_FALSE(cached(u.file)) << u.file << " evicted";
    EXPECT_TRUE(cached("kept.m3g"));

    u32 image = scenetest::held(f_003632e8(0, 0, 0, 0, sp()));
    f_0005c0b0(gaddr(&image), root, 0, 0, sp());
    for (const Unit& u : units) EXPECT_EQ(ref<Texture2D>(u.texture).image, image) << u.file;

    u32 texture = scenetest::held(f_0036b254(0, 0, 0, 0, sp()));
    f_0005bd2c(gaddr(&texture), root, 0, 0, sp());
    const struct {
        u32 appearance;
        u32 unit0, unit1;
    } after[] = {
        {opaque, texture, 0}, {additive, texture, texture}, {modulate, texture, texture}, {none, texture, 0}};
    for (const auto& a : after) {
        EXPECT_EQ(lo32(f_00360810(a.appearance, 0, 0, 0, sp())), a.unit0) << narrow(name_of(a.appearance));
        EXPECT_EQ(lo32(f_00360810(a.appearance, 1, 0, 0, sp())), a.unit1) << narrow(name_of(a.appearance));
    }
    for (const Unit& u : units) drop(u.texture), drop(u.image);
    drop(image);
    drop(texture);
}

}  // namespace
