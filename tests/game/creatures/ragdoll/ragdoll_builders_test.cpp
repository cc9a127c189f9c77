// The per-type ragdoll builders: the rig each creature type gets (bodies, joints, parts with
// their tuning values of the right variant), the empty rig of other types, and the partial rig
// of a model that lacks the named nodes.
#include <string>

#include "../../scene/m3g_test_util.h"
#include "game/creatures/ragdoll/ragdoll_names.h"
#include "rig_fixture.h"

using namespace rigtest;

namespace {

// Every tuning word a builder may read holds its own index as a float.
void number_tuning() {
    const u32 t = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    for (u32 w = 270; w < 700; w++) ref<float>(t + 4 * w) = float(w);
}

std::string text(const WString& s) {
    std::string out;
    for (u32 p = s.begin; p < s.end; p += 2) out.push_back(char(ref<u16>(p)));
    return out;
}

struct Expected {
    u32 type, bodies, joints, parts;
    float root_health, part1[3];
};

TEST(RagdollBuilders, AModelWithoutTheNamedNodesGivesAPartialRigWithItsParts) {
    const Expected cases[] = {
        {25, 10, 5, 5, 595, {596, 597, 598}}, {26, 10, 5, 5, 602, {603, 604, 605}},
        {27, 10, 5, 4, 555, {562, 563, 564}}, {28, 10, 5, 4, 565, {572, 573, 574}},
        {29, 7, 3, 4, 545, {546, 547, 548}},  {30, 7, 3, 4, 550, {551, 552, 553}},
        {31, 11, 4, 5, 575, {579, 580, 581}}, {32, 11, 4, 5, 585, {589, 590, 591}},
        {34, 10, 4, 6, 525, {529, 530, 531}}, {35, 10, 4, 6, 525, {529, 530, 531}},
        {36, 10, 4, 6, 535, {539, 540, 541}},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.type);
        RigWorld w;
        number_tuning();
        w.entity().typeId = c.type;
        const u32 r = gaddr(std::calloc(1, sizeof(RagdollRig)));
        testing::internal::CaptureStderr();
        f_0011ddb8(r, w.owner(), 0, 0, sp());
        const std::string err = testing::internal::GetCapturedStderr();
        const RagdollRig& rig = ref<RagdollRig>(r);
        EXPECT_EQ(rig.owner, w.owner());
        ASSERT_EQ(rig.bodyCount, c.bodies);
        ASSERT_EQ(rig.jointCount, c.joints);
        ASSERT_EQ(rig.partCount, c.parts);
        for (u32 i = 0; i < rig.bodyCount; i++) EXPECT_EQ(ref<u32>(rig.bodies + 4 * i), 0u);
        for (u32 i = 0; i < rig.jointCount; i++) EXPECT_EQ(ref<u32>(rig.joints + 4 * i), 0u);
        const RagdollPart& root = ref<RagdollPart>(rig.parts);
        const RagdollPart& p1 = ref<RagdollPart>(rig.parts + 96);
        EXPECT_EQ(root.weight, c.root_health);
        EXPECT_EQ(p1.weight, c.part1[0]);
        EXPECT_EQ(p1.factor, c.part1[1]);
        EXPECT_EQ(p1.weightAgain, c.part1[2]);
        EXPECT_EQ(p1.bodyCount, 2);
        EXPECT_EQ(p1.word52, 1u);
        const int family = c.type >= 34 ? 34 : int(c.type - (c.type - 25) % 2);
        // Each missing name is reported once: the family's first type reports them.
        if (int(c.type) == family) EXPECT_NE(err.find("ragdoll_node_missing"), std::string::npos);
        EXPECT_EQ(text(p1.nameA), std::string("t") + std::to_string(family) + "_p1");
        EXPECT_EQ(text(p1.nameB), std::string("t") + std::to_string(family) + "_p1_label");
        if (c.type == 27 || c.type == 28) {
            const RagdollPart& p3 = ref<RagdollPart>(rig.parts + 3 * 96);
            EXPECT_EQ(p3.tuningFlag, 1);
            EXPECT_EQ(p3.bodyCount, 4);
            EXPECT_EQ(p3.word52, 3u);
        }
        f_00113bc4(r, 0, 0, 0, sp());
        std::free(ptr<void>(r));
    }
}

TEST(RagdollBuilders, TypeTwentyFourHasTwelveSinglePartsAndAnInactiveLast) {
    RigWorld w;
    number_tuning();
    w.entity().typeId = 24;
    const u32 r = gaddr(std::calloc(1, sizeof(RagdollRig)));
    testing::internal::CaptureStderr();
    f_0011ddb8(r, w.owner(), 0, 0, sp());
    testing::internal::GetCapturedStderr();
    const RagdollRig& rig = ref<RagdollRig>(r);
    EXPECT_EQ(rig.bodyCount, 12u);
    EXPECT_EQ(rig.jointCount, 0u);
    ASSERT_EQ(rig.partCount, 12u);
    const float health[] = {0, 482, 482, 482, 482, 484, 486, 486, 488, 488, 490};
    for (u32 k = 1; k <= 10; k++) EXPECT_EQ(ref<RagdollPart>(rig.parts + 96 * k).weight, health[k]) << k;
    EXPECT_EQ(ref<RagdollPart>(rig.parts).bodyCount, 0);
    EXPECT_EQ(ref<RagdollPart>(rig.parts + 96 * 11).bodyCount, 2);
    EXPECT_EQ(ref<RagdollPart>(rig.parts + 96 * 11).active, 0);
    EXPECT_EQ(ref<RagdollPart>(rig.parts + 96 * 1).active, 1);
    f_00113bc4(r, 0, 0, 0, sp());
    std::free(ptr<void>(r));
}

TEST(RagdollBuilders, OtherTypesKeepAnEmptyRig) {
    for (u32 type : {33u, 37u, 7u}) {
        RigWorld w;
        w.entity().typeId = type;
        RagdollRig rig{};
        f_0011ddb8(gaddr(&rig), w.owner(), 0, 0, sp());
        EXPECT_EQ(rig.owner, w.owner());
        EXPECT_EQ(rig.bodies | rig.joints | rig.parts | rig.bodyCount | rig.jointCount | rig.partCount, 0u);
        // Hits on it find no part.
        EXPECT_EQ(lo32(f_00112bf0(gaddr(&rig), 0, 0, 0, sp())), 0u);
    }
}

TEST(RagdollBuilders, ABuilderFindsTheNodesOfItsFamily) {
    // Type 30 builds with its family's (29) node names: the one capsule whose two nodes the model
    // has is made with the family's radius, asks its creature about hits, enters the world and
    // goes to its part; the bodies and the joint it would need stay empty.
    RigWorld w;
    number_tuning();
    w.entity().typeId = 30;
    const u32 a = w.node(ragdoll::node_name(29, 0, ragdoll::NodeEnd::A), 0, 1, 0);
    const u32 b = w.node(ragdoll::node_name(29, 0, ragdoll::NodeEnd::B), 0, 0, 0);
    const u32 r = gaddr(std::calloc(1, sizeof(RagdollRig)));
    testing::internal::CaptureStderr();
    f_0011ddb8(r, w.owner(), 0, 0, sp());
    testing::internal::GetCapturedStderr();
    const RagdollRig& rig = ref<RagdollRig>(r);
    ASSERT_EQ(rig.bodyCount, 7u);
    const u32 body = ref<u32>(rig.bodies);
    ASSERT_NE(body, 0u);
    for (u32 i = 1; i < rig.bodyCount; i++) EXPECT_EQ(ref<u32>(rig.bodies + 4 * i), 0u) << i;
    const RagdollBody& made = ref<RagdollBody>(body);
    EXPECT_EQ(made.nodeA, a);
    EXPECT_EQ(made.nodeB, b);
    EXPECT_EQ(made.rig, r);
    EXPECT_EQ(made.response, RAGDOLL_HIT_ASK_CREATURE);
    EXPECT_FLOAT_EQ(made.length, 1.0f);
    const u32 shape = body_shape(made.rigidBody);
    ASSERT_TRUE(shape_is_capsule(shape));
    EXPECT_FLOAT_EQ(capsule_radius(shape), 334.0f);
    EXPECT_EQ(w.bt().getNumCollisionObjects(), 1);
    for (u32 i = 0; i < rig.jointCount; i++) EXPECT_EQ(ref<u32>(rig.joints + 4 * i), 0u) << i;
    ASSERT_EQ(rig.partCount, 4u);
    const RagdollPart& p1 = ref<RagdollPart>(rig.parts + 96);
    EXPECT_EQ(p1.bodies[0], body);
    EXPECT_EQ(p1.bodies[1], 0u);
    f_00113bc4(r, 0, 0, 0, sp());
    EXPECT_EQ(w.bt().getNumCollisionObjects(), 0);
    std::free(ptr<void>(r));
}

}  // namespace

namespace {

std::string narrow(const std::u16string& w) { return std::string(w.begin(), w.end()); }

// A model file as the family-29 creatures have it: below its root, a group for each end of each of
// the seven capsules, placed by its translation; the last capsule's ends lie closer together than
// the shortest capsule a builder makes.
btVector3 end_of(int body, bool a) {
    const float x = float(body);
    if (body == 6) return btVector3(x, 2.0f + (a ? 0.01f : 0.0f), 1.0f);
    return a ? btVector3(x, 1.0f + 0.25f * float(body), 0.5f) : btVector3(x, 0.0f, 0.0f);
}
m3gw::Bytes family29_model() {
    using namespace m3gw;
    File file;
    std::vector<uint32_t> ends;
    for (int b = 0; b < 7; b++)
        for (bool a : {true, false}) {
            NodeRecord n;
            n.object.name(narrow(ragdoll::node_name(29, b, a ? ragdoll::NodeEnd::A : ragdoll::NodeEnd::B)));
            n.transform.component = true;
            const btVector3 at = end_of(b, a);
            n.transform.translation = {at.x(), at.y(), at.z()};
            ends.push_back(file.add(T_GROUP, group(n, {})));
        }
    NodeRecord root;
    root.object.name("t29_model");
    file.add(T_GROUP, group(root, ends));
    return file.bytes();
}

}  // namespace

TEST(RagdollBuilders, AWrittenModelWithEveryNamedNodeGivesTheWholeRig) {
    // Read from a file: the builder finds every named node, makes each capsule between its two
    // ends (never shorter than the minimum), places it midway and joins the rig in the world.
    RigWorld w;
    number_tuning();
    w.entity().typeId = 29;
    m3gtest::Loader loader;
    const std::vector<u32> roots = m3gtest::read_bytes(loader, family29_model());
    ASSERT_EQ(roots.size(), 1u);
    ModelHolder& holder = ref<ModelHolder>(w.entity().model.ptr.obj);
    const u32 fixture_root = holder.node;
    holder.node = roots[0];
    const u32 r = gaddr(std::calloc(1, sizeof(RagdollRig)));
    testing::internal::CaptureStderr();
    f_0011ddb8(r, w.owner(), 0, 0, sp());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("ragdoll_node_missing"), std::string::npos) << err;
    const RagdollRig& rig = ref<RagdollRig>(r);
    ASSERT_EQ(rig.bodyCount, 7u);
    ASSERT_EQ(rig.jointCount, 3u);
    for (int b = 0; b < 7; b++) {
        SCOPED_TRACE(b);
        const u32 body = ref<u32>(rig.bodies + 4 * u32(b));
        ASSERT_NE(body, 0u);
        const RagdollBody& made = ref<RagdollBody>(body);
        EXPECT_EQ(m3gtest::name_of(made.nodeA), narrow(ragdoll::node_name(29, b, ragdoll::NodeEnd::A)));
        EXPECT_EQ(m3gtest::name_of(made.nodeB), narrow(ragdoll::node_name(29, b, ragdoll::NodeEnd::B)));
        EXPECT_EQ(made.rig, r);
        const btVector3 a = end_of(b, true), z = end_of(b, false);
        const float span = (a - z).length();
        EXPECT_NEAR(made.length, b == 6 ? 0.05f : span, 1e-5f);
        const u32 shape = body_shape(made.rigidBody);
        ASSERT_TRUE(shape_is_capsule(shape));
        EXPECT_FLOAT_EQ(capsule_radius(shape), b == 6 ? 335.0f : 334.0f);
        // Placed by the builder's pose following: midway between its ends, its Y axis along them.
        alignas(16) GuestTransform g;
        body_transform(made.rigidBody, gaddr(&g));
        const btTransform t = transform_in(gaddr(&g));
        EXPECT_LT((t.getOrigin() - (a + z) * 0.5f).length(), 1e-5f);
        EXPECT_LT((t.getBasis() * btVector3(0, 1, 0) - (a - z).normalized()).length(), 1e-4f);
    }
    for (u32 j = 0; j < rig.jointCount; j++) EXPECT_NE(ref<u32>(rig.joints + 4 * j), 0u) << j;
    EXPECT_EQ(w.bt().getNumCollisionObjects(), 7);
    f_00113bc4(r, 0, 0, 0, sp());
    EXPECT_EQ(w.bt().getNumCollisionObjects(), 0);
    std::free(ptr<void>(r));
    holder.node = fixture_root;
    m3gtest::drop_all(roots);
}
