// Meshes and submeshes: the merged draw list (one entry per appearance, disabled and incomplete
// submeshes left out, the combiner asked for shared appearances), drawing without merging,
// submesh bookkeeping, references, duplicates and clean release.
#include <vector>

#include "game/scene/counted_arrays.h"
#include "scene_test_util.h"

using namespace scenetest;

namespace {

class MeshTest : public ::testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

u32 new_mesh(s32 submeshes) {
    const u32 m = scene::allocate_object(sizeof(Mesh), sp());
    f_0036739c(m, u32(submeshes), 0, 0, sp());
    scene::add_ref(m, sp());
    return m;
}
u32 submesh(u32 m, s32 i) { return ref<u32>(ref<Mesh>(m).submeshes.begin + 4 * u32(i)); }
u32 drawable_count(u32 m) { return lo32(vcall(m, SLOT_DRAWABLE_COUNT, 0, 0, 0, sp())); }
struct Drawable {
    u32 shown, index_buffer, appearance;
};
Drawable drawable(u32 m, u32 i) {
    Drawable d{};
    d.shown = lo32(vcall(m, SLOT_DRAWABLE_SUBMESH, i, gaddr(&d.index_buffer), gaddr(&d.appearance), sp()));
    return d;
}

TEST_F(MeshTest, MergedListHoldsOneEntryPerDrawableAppearance) {
    CountingDefault counting;
    const u32 m = new_mesh(4);
    const u32 a1 = held(f_00361384(0, 0, 0, 0, sp()));
    const u32 a2 = held(f_00361384(0, 0, 0, 0, sp()));
    const u32 ib[4] = {held(f_003648bc(0, 0, 0, 0, sp())), held(f_003648bc(0, 0, 0, 0, sp())),
                       held(f_003648bc(0, 0, 0, 0, sp())), held(f_003648bc(0, 0, 0, 0, sp()))};
    // 0: a1, 1: a2, 2: a2 but disabled, 3: index buffer without an appearance.
    for (s32 i = 0; i < 4; i++) f_00365de8(m, u32(i), ib[i], 0, sp());
    f_00365f20(m, 0, a1, 0, sp());
    f_00365f20(m, 1, a2, 0, sp());
    f_00365f20(m, 2, a2, 0, sp());
    f_0036abd8(submesh(m, 2), 0, 0, 0, sp());
    EXPECT_EQ(ref<Mesh>(m).merged_dirty, 1);
    EXPECT_EQ(drawable_count(m), 2u);
    EXPECT_EQ(ref<Mesh>(m).merged_dirty, 0);
    EXPECT_EQ(drawable(m, 0).index_buffer, ib[0]);
    EXPECT_EQ(drawable(m, 0).appearance, a1);
    EXPECT_EQ(drawable(m, 1).index_buffer, ib[1]);
    EXPECT_EQ(drawable(m, 1).shown, 1u);

    // Disabling submesh 0 marks the list for rebuilding.
    f_0036abd8(submesh(m, 0), 0, 0, 0, sp());
    EXPECT_EQ(ref<Mesh>(m).merged_dirty, 1);
    EXPECT_EQ(drawable_count(m), 1u);
    EXPECT_EQ(drawable(m, 0).appearance, a2);

    // Without merging every submesh counts; disabled or incomplete ones are not shown.
    ref<Mesh>(m).merge_submeshes = 0;
    EXPECT_EQ(drawable_count(m), 4u);
    const u32 want[4] = {0, 1, 0, 0};
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(drawable(m, i).shown, want[i]) << i;

    // A second enabled submesh with a1 goes to the index-buffer combiner: the two (empty,
    // explicit) index lists merge into one new buffer that a1's entry draws.
    ref<Mesh>(m).merge_submeshes = 1;
    f_0036abd8(submesh(m, 0), 1, 0, 0, sp());
    f_00365f20(m, 3, a1, 0, sp());
    EXPECT_EQ(drawable_count(m), 2u);
    const u32 merged = drawable(m, 0).index_buffer;
    EXPECT_EQ(drawable(m, 0).appearance, a1);
    EXPECT_NE(merged, ib[0]);
    EXPECT_NE(merged, ib[3]);
    EXPECT_EQ(refs(merged), 1) << "held by the entry alone";

    drop(m);
    for (u32 o : {a1, a2, ib[0], ib[1], ib[2], ib[3]}) {
        EXPECT_EQ(refs(o), 1);
        drop(o);
    }
    EXPECT_EQ(counting.live(), 0);
}

TEST_F(MeshTest, SubmeshBookkeepingReferencesAndDuplicates) {
    CountingDefault counting;
    const u32 vb = held(f_0036e820(0, 0, 0, 0, sp()));
    const u32 ib = held(f_003648bc(0, 0, 0, 0, sp()));
    const u32 ap = held(f_00361384(0, 0, 0, 0, sp()));
    const u32 m = scene::allocate_object(sizeof(Mesh), sp());
    f_003672c8(m, vb, ib, ap, sp());
    scene::add_ref(m, sp());
    EXPECT_TRUE(scene::is_a(m, CLASS_NODE, sp()));
    EXPECT_EQ(lo32(f_00365b50(m, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_00365b40(m, 0, 0, 0, sp())), ib);
    EXPECT_EQ(lo32(f_00365b30(m, 0, 0, 0, sp())), ap);
    EXPECT_EQ(ref<Submesh>(submesh(m, 0)).owner, m);

    // Colour: packed in, packed out.
    f_00365b6c(m, 0x80FF4020u, 0, 0, sp());
    EXPECT_EQ(lo32(f_00365bd0(m, 0, 0, 0, sp())), 0x80FF4020u);

    // The same submesh twice, and a null slot: removal takes both entries.
    f_003670a0(m, 3, 0, 0, sp());
    u32 first = submesh(m, 0);
    f_003664c8(m, 1, gaddr(&first), 0, sp());
    u32 none = 0;
    f_003664c8(m, 2, gaddr(&none), 0, sp());
    u32 elements[6] = {};
    u32 storage[3] = {0, 0, gaddr(elements)};
    ReferenceArray list{0, 0, 6, gaddr(storage)};
    EXPECT_EQ(lo32(vcall(m, SLOT_GET_REFERENCES, gaddr(&list), 0, 0, sp())), 3u);
    EXPECT_EQ(std::vector<u32>(elements, elements + 3), (std::vector<u32>{first, first, vb}));

    // A duplicate shares the vertex buffer, appearance and index buffer, with submeshes of its own.
    const u32 copy = held(f_00368efc(m, 0, 0, 0, sp()));
    EXPECT_EQ(ref<Mesh>(copy).vertex_buffer, vb);
    EXPECT_NE(submesh(copy, 0), first);
    EXPECT_EQ(ref<Submesh>(submesh(copy, 0)).index_buffer, ib);
    EXPECT_EQ(ref<Submesh>(submesh(copy, 0)).owner, copy);
    ASSERT_NE(submesh(copy, 2), 0u);  // a fresh, empty submesh where the source had none
    EXPECT_EQ(ref<Submesh>(submesh(copy, 2)).index_buffer, 0u);

    scene::add_ref(first, sp());
    f_0036619c(m, gaddr(&first), 0, 0, sp());
    EXPECT_EQ(lo32(f_00365b50(m, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(ref<Submesh>(first).owner, 0u);
    EXPECT_EQ(refs(first), 1);
    drop(first);

    drop(copy);
    drop(m);
    for (u32 o : {vb, ib, ap}) {
        EXPECT_EQ(refs(o), 1);
        drop(o);
    }
    EXPECT_EQ(counting.live(), 0);
}

}  // namespace
