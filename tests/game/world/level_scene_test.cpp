// Records made from the level's named nodes: what each keeps of its node, which nodes leave the
// scene, and the references the records hold and give back.
#include <gtest/gtest.h>

#include "../camera/camera_test_util.h"
#include "game/camera/animation/animation_types.h"
#include "game/scene/scene_types.h"
#include "game/world/collision_shapes.h"
#include "game/world/level_records.h"
#include "world_test_util.h"

namespace {

using namespace worldtest;
using scenetest::refs;

// Reference counts are the main evidence in these tests. A node made by camtest starts with one
// reference, the test's own; a parent adds one, and so does a record that keeps the node. The
// test's reference keeps a node readable after it has left the scene, and has to be dropped at the
// end.
class LevelScene : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        camtest::ensure_environment();
        root = camtest::group();
        w.g->levelRoot = root;
    }
    void TearDown() override { scenetest::drop(root); }
    // A child of the root at (1, 2, 3) whose local z axis points along the root's y axis
    // (a quarter turn about x).
    u32 placed_child() {
        const u32 n = camtest::node();
        // Column-major: the third group of four, (0, 1, 0), is where the node's z axis points, and
        // the last group is the translation.
        const float m[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 1, 2, 3, 1};
        f_0036c5f4(n, gaddr(m), 0, 0, sp());
        camtest::add(root, n);
        // The node comes back with two references, the root's and the caller's.
        return n;
    }
    static u32 parent_of(u32 n) { return ref<Node>(n).parent; }
    // The result points into a record owned by the list, so it is good only until that list is
    // freed.
    template <typename T>
    static T& only(const ObjectVector& v) {
        EXPECT_EQ(cu::slot_vector_size(v), 1u);
        return ref<T>(cu::slot_at(v, 0).ptr.obj);
    }
    BareWorld w;
    u32 root = 0;
};

// The axis is the node's own z axis seen from the root, (0, 1, 0) after the quarter turn, so a
// record that kept the x or y axis would fail.
void expect_placement(const float* position, const float* axis) {
    EXPECT_FLOAT_EQ(position[0], 1.0f);
    EXPECT_FLOAT_EQ(position[1], 2.0f);
    EXPECT_FLOAT_EQ(position[2], 3.0f);
    EXPECT_NEAR(axis[0], 0.0f, 1e-6);
    EXPECT_NEAR(axis[1], 1.0f, 1e-6);
    EXPECT_NEAR(axis[2], 0.0f, 1e-6);
}

TEST_F(LevelScene, FacingPointsAndUnkeptMarkersKeepThePlacementAndLeaveTheScene) {
    const u32 a = placed_child(), b = placed_child();
    f_00223708(w.addr(), a, 0, 0, sp());
    const FacingPoint& p = only<FacingPoint>(w.g->facingPoints);
    expect_placement(p.position, p.axis);
    EXPECT_EQ(parent_of(a), 0u);

    // Only the address counts: records keep the pointer, and zero would be indistinguishable from
    // no area.
    u32 area_word = 0;
    f_002238d8(w.addr(), gaddr(&area_word), b, 0, sp());
    const OrientedMarker& m = only<OrientedMarker>(w.g->orientedMarkers);
    expect_placement(m.position, m.axis);
    EXPECT_EQ(m.area, gaddr(&area_word));
    // A marker that is not kept stores no node, since the node leaves the scene and the placement
    // has already been copied.
    EXPECT_EQ(m.node, 0u);
    EXPECT_EQ(m.keep, 0);
    EXPECT_EQ(parent_of(b), 0u);
    // The root's reference went with the removal, and a record that secretly held the node would
    // make this 2.
    for (u32 n : {a, b}) EXPECT_EQ(refs(n), 1) << "only the test's reference is left";
    for (u32 n : {a, b}) scenetest::drop(n);
}

TEST_F(LevelScene, KeptMarkersAnimationsAndFlickersHoldTheirNodeInTheScene) {
    const u32 kept = placed_child(), animated = placed_child(), lamp = placed_child();
    // The animated node's track plays once as it comes from the model; the area makes it loop.
    const u32 sequence = scenetest::new_sequence(2, 3, INTERPOLATION_LINEAR);
    const u32 track = scenetest::new_track(sequence, 0, PROPERTY_TRANSLATION);
    f_00368b8c(animated, track, 0, 0, sp());
    // Without this starting state the check for REPEAT_LOOP below would prove nothing.
    ASSERT_EQ(ref<KeyframeSequence>(sequence).repeat_mode, REPEAT_CONSTANT);
    u32 area_word = 0;
    // The flag is 0x01 after the cut to a byte, and the record must hold exactly 1, not 0x101.
    f_002238d8(w.addr(), gaddr(&area_word), kept, 0x101, sp());  // only the low byte is the flag
    f_0021f994(w.addr(), gaddr(&area_word), animated, 0, sp());
    // The mode is changed on the sequence itself, not on a copy, so whatever else plays this
    // sequence loops too.
    EXPECT_EQ(ref<KeyframeSequence>(sequence).repeat_mode, REPEAT_LOOP);
    f_0021fe88(w.addr(), lamp, 0, 0, sp());

    const OrientedMarker& m = only<OrientedMarker>(w.g->orientedMarkers);
    EXPECT_EQ(m.node, kept);
    EXPECT_EQ(m.keep, 1);
    const AreaAnimation& a = only<AreaAnimation>(w.g->areaAnimations);
    EXPECT_EQ(a.area, gaddr(&area_word));
    EXPECT_EQ(a.node, animated);
    const FlickerNode& f = only<FlickerNode>(w.g->flickerNodes);
    EXPECT_EQ(f.node, lamp);
    // A new flicker starts at the beginning of its period, in the off phase.
    EXPECT_EQ(f.elapsed, 0);
    EXPECT_EQ(f.period, 500);
    EXPECT_EQ(f.off, 1);
    for (u32 n : {kept, animated, lamp}) {
        EXPECT_EQ(parent_of(n), root);
        EXPECT_EQ(refs(n), 3) << "the test, the root and the record";
    }

    // Releasing the lists gives the references back.
    for (ObjectVector* v : {&w.g->orientedMarkers, &w.g->areaAnimations, &w.g->flickerNodes})
        cu::slot_vector_free(*v, sp());
    for (u32 n : {kept, animated, lamp}) EXPECT_EQ(refs(n), 2);
    for (u32 n : {kept, animated, lamp}) scenetest::drop(n);
    for (u32 o : {track, sequence}) scenetest::drop(o);
}

// The record the level mode answers with its level-info name at +36.
struct LevelInfo {
    // Pads the name to the offset at which the code under test reads it.
    u8 head[36] = {};
    WString name{};
    explicit LevelInfo(const char16_t* text) { cu::wstr_literal(name, text, sp()); }
    ~LevelInfo() { cu::wstr_free(name, sp()); }
};

TEST_F(LevelScene, ProximityFadesTakeTheFirstSingleMeshChildAfterHelpersLeave) {
    FakeEntity mode;
    LevelInfo info(u"the interior of the hall");
    // The fake entity answers its call number 11 with this address, so info has to outlive the
    // calls to f_00227358.
    mode.answers[11] = gaddr(&info);
    w.g->levelMode.ptr = world::owning(mode.addr(), sp());

    const u32 app = camtest::appearance();
    const u32 fade = camtest::group(u"fade_near");
    const u32 h1 = camtest::node(u"helper_a"), h2 = camtest::node(u"helper_b"), plain = camtest::node(u"x");
    // A mesh gets one submesh for each appearance listed, so these two qualify and the order of
    // the children decides between them.
    const u32 first = camtest::mesh(u"first", {app}), second = camtest::mesh(u"second", {app});
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    f_0036c5f4(first, gaddr(m), 0, 0, sp());
    // The helpers stand side by side on purpose. Removing h1 moves h2 into its place, so a walk
    // that then stepped on would skip h2.
    for (u32 c : {h1, h2, plain, first, second}) camtest::add(fade, c);
    camtest::add(root, fade);

    f_00227358(w.addr(), fade, 0, 0, sp());
    const ProximityFade& f = only<ProximityFade>(w.g->proximityFades);
    EXPECT_EQ(f.mesh, first);
    // The near kind needs both the near name of the group and the tag in the level-info name; the
    // second part below takes the tag away and gets 0.
    EXPECT_EQ(f.nearKind, 1);
    EXPECT_EQ(f.pointKind, 0);
    EXPECT_EQ(f.alpha, -1.0f);
    EXPECT_FLOAT_EQ(f.position[0], 4.0f);
    EXPECT_FLOAT_EQ(f.position[2], 6.0f);
    EXPECT_FLOAT_EQ(f.rotation[2][2], 1.0f);
    EXPECT_EQ(parent_of(h1), 0u) << "adjacent helpers both leave";
    EXPECT_EQ(parent_of(h2), 0u);
    for (u32 c : {plain, first, second}) EXPECT_EQ(parent_of(c), fade);
    // Only the chosen mesh gains a reference; the group it hangs in is not held by the record.
    EXPECT_EQ(refs(first), 3) << "the test, the group and the record";
    cu::slot_vector_free(w.g->proximityFades, sp());
    EXPECT_EQ(refs(first), 2);

    // Without the level-info tag the near name gives the normal kind; the point name sets the
    // point kind; a mesh with two submeshes or no mesh at all gives no record.
    LevelInfo plain_info(u"hall");
    mode.answers[11] = gaddr(&plain_info);
    // The same group serves again: its helpers are gone, and the first mesh is still its child.
    f_00227358(w.addr(), fade, 0, 0, sp());
    EXPECT_EQ(only<ProximityFade>(w.g->proximityFades).nearKind, 0);
    cu::slot_vector_free(w.g->proximityFades, sp());

    const u32 point = camtest::group(u"fade_point"), pm = camtest::mesh(u"m", {app});
    camtest::add(point, pm);
    f_00227358(w.addr(), point, 0, 0, sp());
    EXPECT_EQ(only<ProximityFade>(w.g->proximityFades).pointKind, 1);
    cu::slot_vector_free(w.g->proximityFades, sp());

    const u32 doubled = camtest::group(u"fade_near"), dm = camtest::mesh(u"m", {app, app});
    camtest::add(doubled, dm);
    const u32 empty = camtest::group(u"fade_near"), lone = camtest::node(u"fade_near");
    // Three ways to come out empty: a mesh with two submeshes, a group without children, and a
    // node that is no group at all.
    for (u32 n : {doubled, empty, lone}) f_00227358(w.addr(), n, 0, 0, sp());
    EXPECT_EQ(cu::slot_vector_size(w.g->proximityFades), 0u);
    // The refused mesh is looked at but not held: the test and its group remain.
    EXPECT_EQ(refs(dm), 2);
    for (u32 o : {fade, h1, h2, plain, first, second, point, pm, doubled, dm, empty, lone, app})
        scenetest::drop(o);
}

TEST_F(LevelScene, AtlasAnimationsAreSetUpOnTheMeshAndListedPlaying) {
    const u32 app = camtest::appearance(), mesh = camtest::mesh(u"flames", {app});
    f_00220a40(w.addr(), mesh, 0, 0, sp());
    ASSERT_EQ(cu::slot_vector_size(w.g->atlasAnimations), 1u);
    const u32 rec = cu::slot_at(w.g->atlasAnimations, 0).ptr.obj;
    // The record is read by offset: its appearance at +0, its mesh at +4 and its playing flag at
    // +36.
    EXPECT_EQ(ref<u32>(rec + 4), mesh) << "bound to the mesh";
    EXPECT_EQ(ref<u8>(rec + 36), 1) << "resumed";
    const u32 own = lo32(f_00365b30(mesh, 0, 0, 0, sp()));
    // The mesh is given an appearance of its own, so other meshes that share app do not move with
    // it.
    EXPECT_NE(own, app) << "the mesh animates its own appearance";
    EXPECT_EQ(ref<u32>(rec), own);
    cu::slot_vector_free(w.g->atlasAnimations, sp());
    for (u32 o : {mesh, app}) scenetest::drop(o);
}

// The record the level mode answers, as the level scene's holder has it: the level's clip
// definition handle at +12 (empty without a path) and its level-info name at +36.
struct ModeRecord {
    // The sizes add up to the second offset: 12 bytes here, 8 for the handle and 16 for the gap
    // make 36.
    u8 head[12] = {};
    SharedPtr definition{0, 0};
    u8 gap[16] = {};
    WString info{};
    ModeRecord(const char16_t* definition_path, const char16_t* info_name) {
        // Without a path the handle stays empty, which suits tests that need only the name.
        if (definition_path) {
            cu::LocalText path(definition_path, sp());
            // Writes a handle that this record then owns and gives back in its destructor.
            f_00051310(gaddr(&definition), path.addr(), 0, 0, sp());
        }
        cu::wstr_literal(info, info_name, sp());
    }
    ~ModeRecord() {
        shared_release(definition, sp());
        cu::wstr_free(info, sp());
    }
};
// The code under test reads both members by fixed offset, so a shift here would make it read the
// wrong words without any other sign.
static_assert(offsetof(ModeRecord, definition) == 12 && offsetof(ModeRecord, info) == 36);

// The search needs no world, so this is a plain test that prepares the environment itself.
TEST(LevelNameSearch, LastOccurrenceOfALiteral) {
    ensure_environment();
    struct Case {
        const char16_t *text, *literal;
        s32 expected;
    } cases[] = {
        {u"a_col_col", u"_col", 5}, {u"a_col", u"_col", 1}, {u"abc", u"", 3},   {u"", u"", 0},
        {u"ab", u"abc", -1},        {u"abc", u"x", -1},     {u"aaa", u"aa", 1}, {u"_col", u"_col", 0}};
    // In a_col_col the matches start at 1 and 5, and the later one wins. Matches may overlap, so
    // aa is found in aaa at 1. An empty literal matches at the end, which is the length of the
    // text.
    for (const Case& c : cases) {
        WString w{};
        cu::wstr_literal(w, c.text, sp());
        // The search is given the literal's length in 16-bit units, so it is counted here first.
        u32 n = 0;
        while (c.literal[n]) n++;
        // The cast to signed matters for the misses: the low word holds 0xFFFFFFFF and has to
        // compare equal to -1.
        EXPECT_EQ(s32(lo32(f_0021cb30(gaddr(&w), gaddr(c.literal), n, 0, sp()))), c.expected)
            << camtest::narrow(c.text) << " / " << camtest::narrow(c.literal);
        cu::wstr_free(w, sp());
    }
}

TEST_F(LevelScene, LevelPointsKeepThePlacementAndPlayTheModelWhenTheirKindAnimates) {
    // Has to come before the ModeRecord, whose constructor asks for a definition by path.
    f_0004c30c(0, 0, 0, 0, sp());  // the start-up's empty cache of animation definitions
    FakeEntity mode;
    ModeRecord info(u"levels/hall_points.def", u"hall");
    mode.answers[11] = gaddr(&info);
    w.g->levelMode.ptr = world::owning(mode.addr(), sp());
    const u32 model = camtest::group(u"model");
    const u32 plain = placed_child(), perch = placed_child();

    // The two calls differ only in node and kind, so the player of the second point can come only
    // from kind 16.
    f_00222044(w.addr(), model, plain, 2, sp());
    f_00222044(w.addr(), model, perch, 16, sp());
    ASSERT_EQ(cu::slot_vector_size(w.g->levelPoints), 2u);
    const LevelPoint& a = ref<LevelPoint>(cu::slot_at(w.g->levelPoints, 0).ptr.obj);
    const LevelPoint& b = ref<LevelPoint>(cu::slot_at(w.g->levelPoints, 1).ptr.obj);
    EXPECT_EQ(a.kind, 2);
    EXPECT_EQ(b.kind, 16);
    EXPECT_FLOAT_EQ(a.position[0], 1.0f);
    EXPECT_FLOAT_EQ(a.position[2], 3.0f);
    // The indices are row, then column. The node's z axis (0, 1, 0) is column 2, which puts the 1
    // at [1][2]; a transposed matrix would have -1 there.
    EXPECT_NEAR(a.rotation[1][2], 1.0f, 1e-6) << "the rotation rows of the placement";
    EXPECT_NEAR(a.rotation[2][1], -1.0f, 1e-6);
    // The address alone is kept, without a reference, as the count of 2 further down shows. A
    // plain point therefore does not keep its model alive.
    EXPECT_EQ(a.model, model);
    EXPECT_TRUE(is_empty_handle(a.player.ptr)) << "a plain point has no player";
    ASSERT_NE(b.player.ptr.obj, 0u);
    const AnimationPlayer& p = ref<AnimationPlayer>(b.player.ptr.obj);
    EXPECT_EQ(p.root, model) << "the player is bound to the model";
    // Guards the next check, which two null addresses would also pass.
    ASSERT_NE(info.definition.obj, 0u);
    EXPECT_EQ(p.definition.ptr.obj, info.definition.obj) << "with the level's animation definition";
    for (u32 n : {plain, perch}) EXPECT_EQ(parent_of(n), 0u);
    EXPECT_EQ(refs(model), 2) << "the test and the player";

    cu::slot_vector_free(w.g->levelPoints, sp());
    EXPECT_EQ(refs(model), 1) << "releasing the list releases the player";
    for (u32 n : {plain, perch, model}) scenetest::drop(n);
}

TEST_F(LevelScene, ScreenMarkersAreHandedBackHiddenAtTheNodesPosition) {
    const u32 n = placed_child();
    u32 area_word = 0;
    SharedPtr h{0, 0};
    // The marker is returned through the first argument and not put in a list of the world. The
    // use count of 1 below confirms that the caller is the sole owner and must release it.
    f_0021dbb4(gaddr(&h), w.addr(), n, gaddr(&area_word), sp());
    ASSERT_NE(h.obj, 0u);
    const LevelMarker& m = ref<LevelMarker>(h.obj);
    EXPECT_FLOAT_EQ(m.position[0], 1.0f);
    EXPECT_FLOAT_EQ(m.position[1], 2.0f);
    EXPECT_FLOAT_EQ(m.position[2], 3.0f);
    EXPECT_EQ(m.shown, 0);
    EXPECT_EQ(m.fadeTime, 0);
    EXPECT_EQ(m.ratio, 0.0f);
    EXPECT_EQ(m.area, gaddr(&area_word));
    EXPECT_EQ(parent_of(n), 0u);
    EXPECT_EQ(use_count(h.ctrl), 1);
    shared_release(h, sp());
    scenetest::drop(n);
}

// A placed model: a root with children named by the level-art rules, under the scene root.
struct PlacedModel {
    // Names must be unique within one model, because the map keeps one node for each; a repeated
    // name would replace the earlier entry, and that node could no longer be dropped. The children
    // are added in the order of the given list, not the map's, and the tests rely on that order.
    u32 root;
    std::map<std::u16string, u32> nodes;
    PlacedModel(u32 scene_root, const std::u16string& root_name, std::vector<std::u16string> names) {
        root = camtest::group(root_name);
        for (const std::u16string& n : names) {
            nodes[n] = camtest::node(n);
            camtest::add(root, nodes[n]);
        }
        camtest::add(scene_root, root);
    }
    // at() throws for a name the model was not given, so a typing error cannot quietly pass as
    // node 0.
    u32 operator[](const std::u16string& n) { return nodes.at(n); }
    // To be called by hand, as there is no destructor. It also covers nodes that the walk has
    // removed, since the test's references are still held.
    void drop() {
        for (auto& [name, n] : nodes) scenetest::drop(n);
        scenetest::drop(root);
    }
};

// The kinds come in list order, which is the order in which the walk met the nodes.
std::vector<s32> point_kinds(const ObjectVector& v) {
    std::vector<s32> out;
    for (u32 i = 0; i < cu::slot_vector_size(v); i++)
        out.push_back(ref<LevelPoint>(cu::slot_at(v, i).ptr.obj).kind);
    return out;
}

TEST_F(LevelScene, NamedNodesOfAPlacedModelBecomeTheirRecords) {
    u32 area_word = 0;
    PlacedModel m(root, u"hall_keep_fadelayer",
                  {u"spawn_a", u"cover_b", u"look_c", u"exit_d", u"spawn_cover", u"mark2_s", u"markb_t",
                   u"mark_u", u"omark_v", u"face_w", u"face_fadelayer", u"door_ani", u"_ani", u"lamp_flicker",
                   u"lamp_flickerslow", u"spawn_e_flicker", u"c_col_x_col", u"atlas_empty", u"plain"});
    // One walk handles the whole model, and a node may match more than one rule. The names cover
    // single matches, double matches and near misses.
    f_00227888(w.addr(), m.root, gaddr(&area_word), 0, sp());

    // In child order: spawn_a, cover_b, look_c, exit_d, spawn_cover and spawn_e_flicker.
    // spawn_cover gives kind 2 alone, although cover by itself would give 8.
    EXPECT_EQ(point_kinds(w.g->levelPoints), (std::vector<s32>{2, 8, 4, 64, 2, 2}))
        << "one point per node, the first prefix in test order";
    // These are mark2_s and markb_t; only mark_u reaches the ordinary list, so the longer prefixes
    // must not also count as mark.
    EXPECT_EQ(cu::slot_vector_size(w.g->secondaryMarkers), 2u);
    ASSERT_EQ(cu::slot_vector_size(w.g->markers), 1u);
    EXPECT_EQ(ref<LevelMarker>(cu::slot_at(w.g->markers, 0).ptr.obj).area, gaddr(&area_word));
    const OrientedMarker& o = only<OrientedMarker>(w.g->orientedMarkers);
    EXPECT_EQ(o.keep, 1) << "the root's name holds the keep tag";
    EXPECT_EQ(parent_of(m[u"omark_v"]), m.root);
    // Both face_w and face_fadelayer. The second is listed as a fade-layer node as well, so its
    // suffix is honoured although its prefix has already made a record.
    EXPECT_EQ(cu::slot_vector_size(w.g->facingPoints), 2u);
    EXPECT_EQ(BareWorld::pointers(w.g->fadeLayerNodes), std::vector<u32>{m[u"face_fadelayer"]})
        << "the root is not a fade-layer node";
    EXPECT_EQ(only<AreaAnimation>(w.g->areaAnimations).node, m[u"door_ani"])
        << "a four-unit name never matches";
    // lamp_flicker, lamp_flickerslow and spawn_e_flicker, in that order, which is why index 2 is
    // the point.
    ASSERT_EQ(cu::slot_vector_size(w.g->flickerNodes), 3u);
    EXPECT_EQ(ref<FlickerNode>(cu::slot_at(w.g->flickerNodes, 2).ptr.obj).node, m[u"spawn_e_flicker"])
        << "a point can flicker too";
    EXPECT_EQ(cu::slot_vector_size(w.g->atlasAnimations), 0u) << "a plain node is no atlas group";
    // Nodes whose placement was copied are taken out. spawn_e_flicker leaves too, as a point,
    // although its flicker record still names it.
    for (const char16_t* left : {u"spawn_a", u"mark_u", u"face_w", u"spawn_e_flicker"})
        EXPECT_EQ(parent_of(m[left]), 0u) << camtest::narrow(left);
    for (const char16_t* stays : {u"door_ani", u"lamp_flicker", u"plain", u"c_col_x_col"})
        EXPECT_EQ(parent_of(m[stays]), m.root) << camtest::narrow(stays);
    // The two are the test's and the model root's.
    EXPECT_EQ(refs(m[u"plain"]), 2) << "the walk gives back its references";
    m.drop();
}

TEST_F(LevelScene, MarkersOfAModelWithoutTheKeepTagLeaveAndFadeNodesAreFound) {
    FakeEntity mode;
    ModeRecord info(nullptr, u"hall");
    // Proximity fades look up the level-info name through the level mode, so this walk needs one;
    // the previous test has no fade names with a mesh and does without.
    mode.answers[11] = gaddr(&info);
    w.g->levelMode.ptr = world::owning(mode.addr(), sp());
    PlacedModel m(root, u"hall", {u"omark_v", u"veil_x", u"fade", u"tree_fade"});
    const u32 app = camtest::appearance();
    const u32 mesh = camtest::mesh(u"leaves", {app});
    const u32 group = camtest::group(u"prox_y");
    camtest::add(group, mesh);
    camtest::add(m.root, group);
    // An area of zero is accepted and stored as it is in the marker.
    f_00227888(w.addr(), m.root, 0, 0, sp());
    const OrientedMarker& o = only<OrientedMarker>(w.g->orientedMarkers);
    EXPECT_EQ(o.keep, 0);
    EXPECT_EQ(o.area, 0u);
    EXPECT_EQ(parent_of(m[u"omark_v"]), 0u);
    // veil_x, fade and tree_fade are nodes without a mesh below them, so whatever their names
    // match, they leave no record; otherwise the list would hold more than one.
    EXPECT_EQ(only<ProximityFade>(w.g->proximityFades).mesh, mesh) << "the one group with a mesh";
    cu::slot_vector_free(w.g->proximityFades, sp());
    m.drop();
    for (u32 o2 : {group, mesh, app}) scenetest::drop(o2);
}

TEST_F(LevelScene, CollisionNamesAndAtlasGroupsReachTheirMakers) {
    // Boxes are merged into the level mesh: one for a root with the collision name, one for each
    // node with the collision prefix and the suffix at its end.
    auto boxes = [&] {
        // Before the first box there is no mesh object, and reading its buffers through a null
        // address has to be avoided.
        const u32 h = w.g->staticShape.ptr.obj;
        if (!h) return 0u;
        const ObjectVector& parts = ref<TriangleMeshHandle>(h).vertexBuffers;  // one per box
        // The vector holds 32-bit addresses of 4 bytes each, so the byte distance over 4 is the
        // number of buffers.
        return (parts.end - parts.begin) / 4;
    };
    ref<u8>(lo32(f_00047260(0, 0, 0, 0, sp())) + 156) = 1;
    // The model has no children, so the box can come only from the root's own name.
    PlacedModel whole(root, u"collision", {});
    f_00227888(w.addr(), whole.root, 0, 0, sp());
    EXPECT_EQ(boxes(), 1u);
    PlacedModel wall(root, u"walls", {u"spawn_a", u"c_wall_col", u"c_col_x_col"});
    f_00227888(w.addr(), wall.root, 0, 0, sp());
    // The count goes from 1 to 2 because both walks add to the same mesh. c_wall_col qualifies; in
    // c_col_x_col the suffix is first found at 1, not at the end, so that node is passed over
    // although it also ends in _col.
    EXPECT_EQ(boxes(), 2u) << "the suffix must first occur at the end";
    // The point from spawn_a shows that the walk handles other names beside collision nodes.
    EXPECT_EQ(cu::slot_vector_size(w.g->levelPoints), 1u);
    shared_release(w.g->staticShape.ptr, sp());
    // The world still owns this slot, so the released handle is replaced by an empty one at once
    // instead of leaving a stale address behind.
    world::make_empty(w.g->staticShape, sp());

    // An atlas group animates its first Mesh child, behind a plain one.
    const u32 group = camtest::group(u"flame_torch"), plain = camtest::node(u"x");
    const u32 app = camtest::appearance(), mesh = camtest::mesh(u"m", {app});
    camtest::add(group, plain);
    camtest::add(group, mesh);
    camtest::add(root, group);
    // The walk starts at the group itself, so the node it is given is matched by name too, not
    // only the nodes below it.
    f_00227888(w.addr(), group, 0, 0, sp());
    ASSERT_EQ(cu::slot_vector_size(w.g->atlasAnimations), 1u);
    EXPECT_EQ(ref<u32>(cu::slot_at(w.g->atlasAnimations, 0).ptr.obj + 4), mesh)
        << "the Mesh child, not the plain one";
    // Freed before the drops, so the record lets go of the mesh while the mesh still exists.
    cu::slot_vector_free(w.g->atlasAnimations, sp());
    whole.drop();
    wall.drop();
    for (u32 o : {group, plain, mesh, app}) scenetest::drop(o);
}

}  // namespace
