// The animated hazard's construction and reset: every numbered flipbook mesh of its model runs
// with its own frame time between 35 and 44 milliseconds, a missing one stays idle, and the
// action node is found (or stays null when the model has none).
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "../../camera/resources/resource_test_util.h"
#include "game/entities/entity_layout.h"
#include "game/player/level/level_entity_layout.h"

using namespace restest;

namespace {

HazardEntity& H(u32 e) { return ref<HazardEntity>(e); }

// The hazard's model: groups "flipbook1" to "flipbook8" holding one mesh each (one part with an
// appearance of its own), but for the
// numbers left out, and the action node when asked for.
std::vector<uint8_t> hazard_model(const std::set<int>& missing, bool action) {
    using namespace m3gw;
    File file;
    const uint32_t positions = file.add(T_VERTEX_ARRAY, vertex_array({}, 2, 3, 1, {0, 0, 0}));
    const uint32_t vb =
        file.add(T_VERTEX_BUFFER, vertex_buffer({}, 0xFFFFFFFFu, positions, {0, 0, 0}, 1, 0, 0, {}));
    const uint32_t look = file.add(T_APPEARANCE, appearance({}, 0, 0, 0, 0, 0, {}));
    const uint32_t strip = file.add(T_STRIPS, strips({}, 130, 0, {0, 0, 0}, {3}));
    const uint32_t part = file.add(T_SUBMESH, submesh({}, strip, look));
    std::vector<uint32_t> kids;
    for (int k = 1; k <= 8; k++) {
        if (missing.count(k)) continue;
        NodeRecord m;
        m.object.name("sheet" + std::to_string(k));
        const uint32_t mesh_index = file.add(T_MESH, mesh(m, vb, {part}));
        NodeRecord g;
        g.object.name("flipbook" + std::to_string(k));
        kids.push_back(file.add(T_GROUP, group(g, {mesh_index})));
    }
    if (action) {
        NodeRecord a;
        a.object.name("hazard_action");
        kids.push_back(file.add(T_GROUP, group(a, {})));
    }
    NodeRecord r;
    r.object.name("hazard");
    file.add(T_GROUP, group(r, kids));
    return file.bytes();
}

// The model from the placement name stands for the world's model registry: the test's model.
std::u16string g_model;
u64 placement_model(u32 e, u32, u32, u32, u32 sp) {
    Text name(g_model);
    f_0005f200(ref<Entity>(e).model.ptr.obj, name.addr(), 0, 0, sp);
    return ret(e);
}

u32 reset_hazard(const std::u16string& model, u32* table) {
    const u32 e = gaddr(std::calloc(1, sizeof(HazardEntity)));
    f_00184818(e, 0, 112, 0, sp());
    std::memcpy(table, ptr<u32>(ref<Entity>(e).vtable), 4 * EntitySlot::Count);
    table[LEVEL_PROP_MODEL_SLOT] = ktest::stub_of("hazard_test_model", placement_model);
    ref<Entity>(e).vtable = gaddr(table);
    g_model = model;
    f_001848fc(e, 0, 0, 0, sp());
    return e;
}

class Hazard : public testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        f_0004cfa8(0, 0, 0, 0, sp());
    }
    u32 table_[EntitySlot::Count];
};

TEST_F(Hazard, ConstructionLeavesEveryFlipbookIdle) {
    // From the global heap, where the deleting destructor gives it back.
    const u32 e = lo32(f_0027e8e8(sizeof(HazardEntity), 0, 0, 0, sp()));
    ASSERT_NE(e, 0u);
    std::memset(ptr<void>(e), 0xAB, sizeof(HazardEntity));
    f_00184818(e, 0, 112, 0, sp());
    for (const FlipbookAnimator& f : H(e).flipbooks) {
        EXPECT_EQ(f.appearance, 0u);
        EXPECT_EQ(f.mesh, 0u);
        EXPECT_EQ(f.playing, 0);
    }
    EXPECT_EQ(H(e).actionNode, 0u);
    EXPECT_EQ(H(e).actionTimer, 0);
    EXPECT_NE(H(e).base.flags & EF_BODY_NOT_ADDED, 0u);
    f_001848b8(e, 0, 0, 0, sp());  // the deleting destructor frees the block
}

TEST_F(Hazard, ResetStartsTheFlipbooksItFindsAndFindsTheActionNode) {
    Registry reg;
    reg.model("hazard.m3g", hazard_model({5}, true));
    const u32 e = reset_hazard(u"hazard.m3g", table_);
    std::set<s32> times;
    for (u32 i = 0; i < 8; i++) {
        const FlipbookAnimator& f = H(e).flipbooks[i];
        if (i == 4) {
            EXPECT_EQ(f.mesh, 0u);
            EXPECT_EQ(f.playing, 0);
            continue;
        }
        ASSERT_NE(f.mesh, 0u) << i;
        EXPECT_EQ(f.playing, 1) << i;
        EXPECT_EQ(f.frameCount, 24);
        EXPECT_EQ(f.columns, 8);
        EXPECT_EQ(f.rows, 8);
        EXPECT_EQ(f.loopFrame, 0);
        EXPECT_GE(f.frameTime, 35);
        EXPECT_LT(f.frameTime, 45);
        times.insert(f.frameTime);
    }
    EXPECT_GT(times.size(), 1u) << "the sequences drift apart";
    ASSERT_NE(H(e).actionNode, 0u);

    Registry other;
    other.model("bare.m3g", hazard_model({}, false));
    const u32 bare = reset_hazard(u"bare.m3g", table_);
    EXPECT_EQ(H(bare).actionNode, 0u);
    for (const FlipbookAnimator& f : H(bare).flipbooks) EXPECT_EQ(f.playing, 1);
}

}  // namespace
