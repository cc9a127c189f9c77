// The scene-graph search on trees built in code: the pre-order (skeletons only with the flag),
// stop and prune codes at the root, inside the tree and inside a skeleton, the depth limit, and
// the finders: first holder of a name, class checks on that first holder, submeshes,
// appearances and the first mesh child of a group, below a root and below a scene holder.
#include <map>

#include "../camera_test_util.h"
#include "game/camera/animation_layout.h"

using namespace camtest;

namespace {

// A predicate whose test records every node offered and answers a code per node.
struct Recorder {
    u32 vtable;
    std::vector<u32>* seen;
    std::map<u32, s32>* codes;
};
u64 record_test(u32 p, u32 node, u32, u32, u32) {
    Recorder& r = ref<Recorder>(p);
    r.seen->push_back(node);
    auto it = r.codes->find(node);
    return ret(it == r.codes->end() ? 0 : u32(it->second));
}
u64 nothing(u32 p, u32, u32, u32, u32) { return ret(p); }

class SceneSearch : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        root = group(u"root");
        a = group(u"a");
        glass = appearance(u"glass", 65);
        skin = appearance(u"skin");
        m1 = mesh(u"m1", {glass, skin}, {u"s0", u"s1"});
        twin = node(u"twin");
        skel = group(u"skel");
        twin2 = node(u"twin");
        hand = node(u"hand");
        body = skinned(u"body", skel);
        b = group(u"twin");
        x1 = group(u"x");
        x2 = mesh(u"x");
        add(root, a);
        add(a, twin);
        add(a, m1);
        add(skel, twin2);
        add(skel, hand);
        add(root, body);
        add(root, b);
        add(b, x1);
        add(root, x2);
        f_000599d4(gaddr(&holder), 0, 0, 0, sp());
        add(holder.node, root);
        table[0] = ktest::stub_of("test_record", record_test);
        table[1] = table[2] = ktest::stub_of("test_nothing", nothing);
    }
    void TearDown() override {
        f_0005e7dc(gaddr(&holder), 0, 0, 0, sp());
        for (u32 o : {root, a, glass, skin, m1, twin, skel, twin2, hand, body, b, x1, x2}) drop(o);
    }
    std::vector<u32> order(u32 from, u32 flag, std::map<u32, s32> codes = {}, s32* result = nullptr) {
        std::vector<u32> seen;
        Recorder r{gaddr(table), &seen, &codes};
        const s32 got = s32(lo32(f_00058138(gaddr(&r), from, flag, 0, sp())));
        if (result) *result = got;
        return seen;
    }
    Text name(const std::u16string& n) { return Text(n); }
    u32 find(const std::u16string& n, u32 from, u32 flag) {
        Text t(n);
        return lo32(f_00058e54(t.addr(), from, flag, 0, sp()));
    }

    u32 table[3];
    SceneHolder holder{};
    u32 root, a, glass, skin, m1, twin, skel, twin2, hand, body, b, x1, x2;
};

TEST_F(SceneSearch, PreOrderWithSkeletonsOnlyUnderTheFlag) {
    EXPECT_EQ(order(root, 0), (std::vector<u32>{root, a, twin, m1, body, b, x1, x2}));
    EXPECT_EQ(order(root, 1), (std::vector<u32>{root, a, twin, m1, body, skel, twin2, hand, b, x1, x2}));
    EXPECT_EQ(order(0, 1), (std::vector<u32>{0}));  // the test sees a null root too
}

TEST_F(SceneSearch, StopAndPruneCodes) {
    struct Case {
        const char* what;
        std::map<u32, s32> codes;
        std::vector<u32> seen;
        s32 result;
    };
    const Case cases[] = {
        {"stop inside", {{m1, 1}}, {root, a, twin, m1}, 1},
        {"prune a group", {{a, 2}}, {root, a, body, skel, twin2, hand, b, x1, x2}, 0},
        {"prune at the root", {{root, 5}}, {root}, 5},
        {"prune the skeleton", {{skel, 7}}, {root, a, twin, m1, body, skel, b, x1, x2}, 0},
        {"stop in the skeleton", {{twin2, 1}}, {root, a, twin, m1, body, skel, twin2}, 1},
    };
    for (const Case& c : cases) {
        s32 result = -1;
        EXPECT_EQ(order(root, 1, c.codes, &result), c.seen) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
    }
}

TEST_F(SceneSearch, FindersTakeTheFirstHolderOfAName) {
    struct Case {
        std::u16string name;
        u32 flag;
        u32 want;
    };
    const Case cases[] = {
        {u"root", 0, root}, {u"twin", 0, twin}, {u"twin", 1, twin}, {u"hand", 0, 0},
        {u"hand", 1, hand}, {u"nobody", 1, 0},  {u"x", 0, x1},      {u"", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(find(c.name, root, c.flag), c.want) << narrow(c.name) << c.flag;
    Text t(u"twin");
    EXPECT_EQ(lo32(f_00058e18(t.addr(), root, 0, 0, sp())), twin);
    EXPECT_EQ(lo32(f_00058e54(t.addr(), 0, 1, 0, sp())), 0u);

    const u32 h = gaddr(&holder);
    Text xname(u"x"), bodyname(u"body"), aname(u"a"), handname(u"hand");
    EXPECT_EQ(lo32(f_0005984c(h, t.addr(), 0, 0, sp())), twin);
    EXPECT_EQ(lo32(f_00059758(h, handname.addr(), 0, 0, sp())), hand);  // deep
    // the class checks apply to the first holder of the name
    EXPECT_EQ(lo32(f_0005a534(h, xname.addr(), 0, 0, sp())), 0u);  // a group first, the mesh later
    EXPECT_EQ(lo32(f_00059cf8(h, xname.addr(), 0, 0, sp())), x1);
    EXPECT_EQ(lo32(f_00059bf4(h, bodyname.addr(), 0, 0, sp())), body);
    EXPECT_EQ(lo32(f_0005a534(h, bodyname.addr(), 0, 0, sp())), body);  // a skinned mesh is a mesh
    EXPECT_EQ(lo32(f_00059cf8(h, t.addr(), 0, 0, sp())), 0u);           // the first "twin" is a node
    // the first mesh child of a named group
    EXPECT_EQ(lo32(f_00059618(aname.addr(), root, 0, 0, sp())), m1);
    EXPECT_EQ(lo32(f_000596c8(h, aname.addr(), 0, 0, sp())), m1);
    // the group named "twin" (the node of that name is passed over) holds no mesh child
    EXPECT_EQ(lo32(f_00059618(t.addr(), root, 0, 0, sp())), 0u);
}

TEST_F(SceneSearch, SubmeshesAndAppearancesByName) {
    const u32 h = gaddr(&holder);
    Text s0(u"s0"), s1(u"s1"), skin_name(u"skin"), glass_name(u"glass"), none(u"none");
    EXPECT_EQ(lo32(f_00058ddc(skin_name.addr(), root, 0, 0, sp())), skin);
    EXPECT_EQ(lo32(f_00058ddc(none.addr(), root, 1, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00059e34(h, s1.addr(), 0, 0, sp())), submesh_of(m1, 1));
    EXPECT_EQ(lo32(f_00059cb0(h, s0.addr(), glass_name.addr(), 0, sp())), submesh_of(m1, 0));
    EXPECT_EQ(lo32(f_00059cb0(h, s0.addr(), skin_name.addr(), 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00059cb0(h, s1.addr(), skin_name.addr(), 0, sp())), submesh_of(m1, 1));
}

TEST_F(SceneSearch, DeepGraphsAreWalkedToTheDepthLimitOnly) {
    const u32 top = group(u"top");
    u32 parent = top, at100 = 0, deepest = 0;
    for (int depth = 1; depth <= 400; depth++) {
        const u32 g = group(depth == 100 ? u"hundred" : depth == 400 ? u"bottom" : u"");
        add(parent, g);
        if (depth == 100) at100 = g;
        deepest = g;
        drop(g);  // the parent keeps it
        parent = g;
    }
    EXPECT_EQ(find(u"hundred", top, 1), at100);
    EXPECT_EQ(find(u"bottom", top, 1), 0u);
    (void)deepest;
    drop(top);
}

}  // namespace
