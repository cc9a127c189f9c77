// The node graph: getTransformTo between every pair of nodes of a small tree against
// independently computed matrices, what addChild refuses, child order and counts, animation
// through groups, duplicate and find over a graph with shared components, and a whole scene
// released without a leak.
#include <map>
#include <vector>

#include "scene_test_util.h"

using namespace scenetest;

namespace {

class NodeGraphTest : public ::testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

struct Pose {
    double tx, ty, tz;
    double degrees, ax, ay, az;  // unit axis
    double s;
};

void apply_pose(u32 n, const Pose& p) {
    f_0036bc00(n, f(float(p.tx)), f(float(p.ty)), f(float(p.tz)), sp());
    f_0036c128(n, f(float(p.degrees)), f(float(p.ax)), f(float(p.ay)), StackArgs(sp(), {f(float(p.az))}).sp);
    f_0036bb94(n, f(float(p.s)), f(float(p.s)), f(float(p.s)), sp());
}
Mat composite(const Pose& p) {
    return mul(mul(translation(p.tx, p.ty, p.tz), rotation(p.degrees, p.ax, p.ay, p.az)),
               scaling(p.s, p.s, p.s));
}
Mat inverse_composite(const Pose& p) {
    return mul(mul(scaling(1 / p.s, 1 / p.s, 1 / p.s), rotation(-p.degrees, p.ax, p.ay, p.az)),
               translation(-p.tx, -p.ty, -p.tz));
}

// root(group) -> a(group) -> {b(node), d(camera)}; root -> c(node); and e, a node of no tree.
TEST_F(NodeGraphTest, TransformBetweenAnyTwoNodes) {
    const double r = 1 / std::sqrt(2.0);
    std::map<std::string, Pose> poses = {
        {"root", {1, 2, 3, 30, 0, 0, 1, 2}}, {"a", {0, 5, 0, 90, 1, 0, 0, 1}},
        {"b", {-1, 0, 2, 45, 0, r, r, 0.5}}, {"c", {3, 3, 3, -60, 0, 1, 0, 1.5}},
        {"d", {0, 0, -4, 10, 1, 0, 0, 1}},   {"e", {9, 9, 9, 0, 0, 0, 1, 1}},
    };
    std::map<std::string, u32> nodes = {{"root", new_group()}, {"a", new_group()},  {"b", new_node()},
                                        {"c", new_node()},     {"d", new_camera()}, {"e", new_node()}};
    std::map<std::string, std::string> parent = {{"a", "root"}, {"b", "a"}, {"d", "a"}, {"c", "root"}};
    for (auto& [name, n] : nodes) apply_pose(n, poses[name]);
    for (auto& [child, p] : parent) ASSERT_EQ(lo32(f_0036280c(nodes[p], nodes[child], 0, 0, sp())), 1u);

    // The chain from a node up to (not including) an ancestor, or empty when it is none.
    auto chain = [&](std::string from, const std::string& to, bool& found) {
        std::vector<std::string> path;
        found = false;
        while (true) {
            if (from == to) {
                found = true;
                return path;
            }
            path.push_back(from);
            if (!parent.count(from)) return path;
            from = parent[from];
        }
    };
    for (auto& [x, nx] : nodes)
        for (auto& [y, ny] : nodes) {
            LocalTransform out;
            for (int i = 0; i < 16; i++) out.m()[i] = 7.0f;
            bool up = false, down = false;
            const auto up_path = chain(x, y, up);
            const auto down_path = chain(y, x, down);
            const u32 result = lo32(f_00367d28(nx, ny, out.addr(), 0, sp()));
            if (!up && !down) {
                EXPECT_EQ(result, 0u) << x << " -> " << y;
                EXPECT_EQ(out.m()[0], 7.0f) << "out unchanged for " << x << " -> " << y;
                continue;
            }
            ASSERT_EQ(result, 1u) << x << " -> " << y;
            Mat want = identity();
            if (up)
                for (auto it = up_path.rbegin(); it != up_path.rend(); ++it)
                    want = mul(want, composite(poses[*it]));
            else
                for (const auto& n : down_path) want = mul(want, inverse_composite(poses[n]));
            EXPECT_TRUE(near(out.m(), want, 2e-5)) << x << " -> " << y;
        }
    EXPECT_EQ(lo32(f_00367d28(0, nodes["a"], 0, 0, sp())), 0u);
    for (auto& [name, n] : nodes) EXPECT_EQ(refs(n), name == "root" || name == "e" ? 1 : 2) << name;
    drop(nodes["e"]);
    for (auto& [child, p] : parent) drop(nodes[child]);
    drop(nodes["root"]);
}

// The path between two nodes grows with their distance (one entry at first, then twice as many):
// chains of every length across its first growths give the whole product each way.
TEST_F(NodeGraphTest, TransformsAlongChainsPastEachGrowthOfThePath) {
    for (u32 depth = 1; depth <= 9; depth++) {
        SCOPED_TRACE(depth);
        std::vector<u32> chain = {new_group()};
        for (u32 k = 1; k <= depth; k++) {
            chain.push_back(k == depth ? new_node() : new_group());
            f_0036bc00(chain.back(), f(float(k)), f(0), f(1), sp());
            ASSERT_EQ(lo32(f_0036280c(chain[k - 1], chain[k], 0, 0, sp())), 1u);
        }
        const double along = depth * (depth + 1) / 2.0;
        LocalTransform up, down;
        ASSERT_EQ(lo32(f_00367d28(chain.back(), chain.front(), up.addr(), 0, sp())), 1u);
        EXPECT_TRUE(near(up.m(), translation(along, 0, depth), 1e-4));
        ASSERT_EQ(lo32(f_00367d28(chain.front(), chain.back(), down.addr(), 0, sp())), 1u);
        EXPECT_TRUE(near(down.m(), translation(-along, 0, -double(depth)), 1e-4));
        for (u32 k = 1; k < chain.size(); k++) drop(chain[k]);
        drop(chain.front());
    }
}

TEST_F(NodeGraphTest, AddChildRefusesWhatWouldBreakTheTree) {
    // root -> mid -> inner -> leaf, and a separate group
    const u32 root = new_group(), mid = new_group(), inner = new_group(), leaf = new_node(),
              other = new_group();
    ASSERT_EQ(lo32(f_0036280c(root, mid, 0, 0, sp())), 1u);
    ASSERT_EQ(lo32(f_0036280c(mid, inner, 0, 0, sp())), 1u);
    ASSERT_EQ(lo32(f_0036280c(inner, leaf, 0, 0, sp())), 1u);
    const struct {
        const char* name;
        u32 group, child;
    } refused[] = {
        {"itself", mid, mid},
        {"its parent", inner, mid},
        {"its grandparent (a cycle)", inner, root},
        {"a node with a parent", other, leaf},
        {"the same child again", inner, leaf},
        {"null", mid, 0},
    };
    for (const auto& c : refused) {
        const s32 before = c.child ? refs(c.child) : 0;
        const u32 parent_before = c.child ? ref<Node>(c.child).parent : 0;
        EXPECT_EQ(lo32(f_0036280c(c.group, c.child, 0, 0, sp())), 0u) << c.name;
        if (!c.child) continue;
        EXPECT_EQ(refs(c.child), before) << c.name;
        EXPECT_EQ(ref<Node>(c.child).parent, parent_before) << c.name;
    }
    EXPECT_EQ(ref<Group>(inner).children_end - ref<Group>(inner).children_begin, 4u);
    // animate and getTransformTo end
    EXPECT_EQ(s32(lo32(f_00368574(root, 0, 0, 0, sp()))), VALIDITY_UNLIMITED);
    LocalTransform out;
    EXPECT_EQ(lo32(f_00367d28(leaf, root, out.addr(), 0, sp())), 1u);
    EXPECT_EQ(lo32(f_00367d28(root, leaf, out.addr(), 0, sp())), 1u);
    // once removed, a node may join another group
    f_00362528(inner, leaf, 0, 0, sp());
    EXPECT_EQ(lo32(f_0036280c(other, leaf, 0, 0, sp())), 1u);
    for (u32 g : {other, leaf, inner, mid, root}) drop(g);
}

TEST_F(NodeGraphTest, RemoveChildKeepsOrderAndCounts) {
    CountingDefault counting;
    const u32 g = new_group();
    u32 n[3];
    for (u32& x : n) {
        x = new_node();
        f_0036280c(g, x, 0, 0, sp());
        EXPECT_EQ(refs(x), 2);
    }
    f_00362528(g, n[1], 0, 0, sp());
    const auto& gr = ref<Group>(g);
    ASSERT_EQ(gr.children_end - gr.children_begin, 8u);
    EXPECT_EQ(ref<u32>(gr.children_begin), n[0]);
    EXPECT_EQ(ref<u32>(gr.children_begin + 4), n[2]);
    EXPECT_EQ(refs(n[1]), 1);
    EXPECT_EQ(ref<Node>(n[1]).parent, 0u);
    EXPECT_EQ(ref<Node>(n[2]).parent, g);
    // a node that is not a child: no count or vector change, but its parent is cleared
    ref<Node>(n[1]).parent = g;
    f_00362528(g, n[1], 0, 0, sp());
    EXPECT_EQ(ref<Node>(n[1]).parent, 0u);
    EXPECT_EQ(refs(n[1]), 1);
    EXPECT_EQ(gr.children_end - gr.children_begin, 8u);
    // get references counts, then fills no more than the array holds
    u32 elements[2] = {0xAAAAAAAA, 0xBBBBBBBB};
    u32 storage[3] = {0, 0, gaddr(elements)};
    ReferenceArray none{0, 0, 0, 0}, one{0, 0, 1, gaddr(storage)};
    EXPECT_EQ(lo32(f_00362680(g, gaddr(&none), 0, 0, sp())), 2u);
    EXPECT_EQ(lo32(f_00362680(g, gaddr(&one), 0, 0, sp())), 2u);
    EXPECT_EQ(elements[0], n[0]);
    EXPECT_EQ(elements[1], 0xBBBBBBBBu);
    for (u32 x : n) drop(x);
    drop(g);
    EXPECT_EQ(counting.live(), 0);
}

TEST_F(NodeGraphTest, AChildThatOutlivesItsGroupIsLeftWithoutParent) {
    CountingDefault counting;
    const u32 g = new_group();
    const u32 kept = new_node(), other = new_node(), elsewhere = new_group();
    f_0036280c(g, kept, 0, 0, sp());
    f_0036280c(g, other, 0, 0, sp());
    drop(other);
    drop(g);  // kept is still held by us: its parent was freed
    EXPECT_EQ(ref<Node>(kept).parent, 0u);
    EXPECT_EQ(refs(kept), 1);
    EXPECT_EQ(lo32(f_0036280c(elsewhere, kept, 0, 0, sp())), 1u) << "and it can join another group";
    drop(kept);
    drop(elsewhere);
    EXPECT_EQ(counting.live(), 0);
}

TEST_F(NodeGraphTest, NodeFieldsAndClassTests) {
    const u32 n = new_node(), w = new_world(), c = new_camera();
    const struct {
        float value;
        s32 want;
    } alphas[] = {{1.0f, 0x10000}, {0.25f, 0x4000}, {NAN, 0}, {1e10f, 0x7FFFFFFF}, {-1e10f, s32(0x80000000)}};
    for (const auto& a : alphas) {
        f_00367498(n, f(a.value), 0, 0, sp());
        EXPECT_EQ(ref<Node>(n).alpha_factor, a.want) << a.value;
    }
    f_00367498(n, f(0.5f), 0, 0, sp());
    EXPECT_EQ(fr(f_0036747c(n, 0, 0, 0, sp())), 0.5f);
    // visibility through the fixed-point form: above one half enables rendering
    for (s32 sample : {0x8000, 0x7FFF}) {
        s32 components[1] = {sample};
        u32 array[3] = {0, 0, gaddr(components)};
        u32 record[4] = {0, 0, 1, gaddr(array)};
        f_0036765c(n, PROPERTY_VISIBILITY, gaddr(record), 0, sp());
        EXPECT_EQ(ref<Node>(n).rendering_enabled, sample > 0x7FFF ? 1 : 0);
    }
    f_003674c8(n, 0x5, 0, 0, sp());
    EXPECT_EQ(ref<Node>(n).scope, 0x5u);
    EXPECT_TRUE(scene::is_a(w, CLASS_GROUP, sp()));
    EXPECT_TRUE(scene::is_a(w, CLASS_NODE, sp()));
    EXPECT_FALSE(scene::is_a(w, 14, sp()));
    EXPECT_TRUE(scene::is_a(c, CLASS_TRANSFORMABLE, sp()));
    EXPECT_FALSE(scene::is_a(n, CLASS_GROUP, sp()));
    drop(c);
    drop(w);
    drop(n);
}

TEST_F(NodeGraphTest, AnimateThroughGroupsTakesTheSmallestValidity) {
    const u32 g = new_group(), child = new_node();
    EXPECT_EQ(s32(lo32(f_003623e8(g, 0, 0, 0, sp()))), VALIDITY_UNLIMITED);
    f_0036280c(g, child, 0, 0, sp());
    // a child whose animation is off answers 0, and so does the group
    ref<Object3D>(child).animation_enabled = 0;
    EXPECT_EQ(lo32(f_00368574(g, 0, 0, 0, sp())), 0u);
    ref<Object3D>(g).animation_enabled = 0;
    EXPECT_EQ(lo32(f_003623e8(g, 0, 0, 0, sp())), 0u);
    drop(child);
    drop(g);
}

// root -> {n1, n2}; both nodes carry the same track (shared sequence and controller).
TEST_F(NodeGraphTest, DuplicateAndFindOverSharedComponents) {
    const u32 root = new_group(), n1 = new_node(), n2 = new_node();
    const u32 k = new_sequence(1, 3, INTERPOLATION_LINEAR);
    const u32 c = new_controller(1);
    const u32 t = new_track(k, c, PROPERTY_TRANSLATION);
    f_0036280c(root, n1, 0, 0, sp());
    f_0036280c(root, n2, 0, 0, sp());
    f_00368b8c(n1, t, 0, 0, sp());
    f_00368b8c(n2, t, 0, 0, sp());
    ref<Object3D>(n1).user_id = 11;
    ref<Object3D>(n2).user_id = 12;
    ref<Object3D>(c).user_id = 30;
    ref<Object3D>(root).user_id = 12;
    set_name(n1, u"left arm");
    set_name(k, u"wave");
    EXPECT_EQ(refs(t), 3);

    const u32 copy = held(f_00368efc(root, 0, 0, 0, sp()));
    const auto& g = ref<Group>(copy);
    ASSERT_EQ(g.children_end - g.children_begin, 8u);
    const u32 c1 = ref<u32>(g.children_begin), c2 = ref<u32>(g.children_begin + 4);
    EXPECT_NE(c1, n1);
    EXPECT_EQ(ref<Node>(c1).parent, copy);
    EXPECT_EQ(ref<Object3D>(c2).user_id, 12);
    EXPECT_EQ(ref<u32>(ref<Object3D>(c1).tracks.begin), t);  // tracks are shared
    EXPECT_EQ(refs(t), 5);
    EXPECT_TRUE(scene::is_a(copy, CLASS_GROUP, sp()));

    // find: the object itself first, then depth first from the last reference
    EXPECT_EQ(lo32(f_003692e4(root, 12, 0, 0, sp())), root);
    EXPECT_EQ(lo32(f_003692e4(copy, 11, 0, 0, sp())), c1);
    EXPECT_EQ(lo32(f_003692e4(copy, 30, 0, 0, sp())), c);
    EXPECT_EQ(lo32(f_003692e4(copy, 99, 0, 0, sp())), 0u);
    auto find_name = [&](u32 obj, const std::u16string& s) {
        return lo32(f_00369398(obj, gaddr(s.data()), gaddr(s.data() + s.size()), 0, sp()));
    };
    const std::u16string wave = u"wave", left = u"left arm", prefix = u"left";
    EXPECT_EQ(find_name(copy, left), c1);
    EXPECT_EQ(find_name(copy, wave), k);
    EXPECT_EQ(find_name(copy, prefix), 0u);

    // within one context every object is copied once
    DuplicateContext ctx{};
    ctx.copies.single_bucket[1] = 0xFFFFFFFFu;
    ctx.copies.buckets = gaddr(ctx.copies.single_bucket);
    ctx.copies.bucket_count = 1;
    ctx.copies.policy = {1.0f, 2.0f, 0};
    std::vector<u32> firsts;
    for (u32 o : {n1, n2, c, k, t, root}) firsts.push_back(lo32(f_00368efc(o, gaddr(&ctx), 0, 0, sp())));
    const u32 again = lo32(f_00368efc(c, gaddr(&ctx), 0, 0, sp()));
    EXPECT_EQ(again, firsts[2]);
    EXPECT_EQ(ctx.copies.element_count, 6u);
    f_00368408(gaddr(&ctx), 0, 0, 0, sp());
    for (u32 o : firsts) {
        scene::add_ref(o, sp());
        drop(o);
    }

    drop(copy);
    EXPECT_EQ(refs(t), 3);
    drop(t);
    drop(c);
    drop(k);
    drop(n1);
    drop(n2);
    drop(root);
}

TEST_F(NodeGraphTest, UserParametersShareTheirValues) {
    const u32 n = new_node();
    ParameterValueHandle missing{};
    f_00368338(gaddr(&missing), n, 5, 0, sp());
    ASSERT_NE(missing.payload, 0u);
    EXPECT_EQ(ref<WordVector>(missing.payload).begin, ref<WordVector>(missing.payload).end);
    // fill a payload and store it under id 5 twice: the first value stays
    const u32 bytes = scene::global_new(3, sp());
    std::memcpy(ptr<void>(bytes), "abc", 3);
    ref<WordVector>(missing.payload) = {bytes, bytes + 3, bytes + 3, 0};
    f_00368db8(n, 5, gaddr(&missing), 0, sp());
    ParameterValueHandle second{};
    second.next = second.prev = gaddr(&second);
    f_00368db8(n, 5, gaddr(&second), 0, sp());
    ParameterValueHandle got{};
    f_00368338(gaddr(&got), n, 5, 0, sp());
    EXPECT_EQ(got.payload, missing.payload);
    EXPECT_EQ(ref<WordVector>(got.payload).end - ref<WordVector>(got.payload).begin, 3u);
    // handles leave the ring; the node's table keeps the payload alive until the node goes
    auto leave = [](ParameterValueHandle& h) {
        ref<ParameterValueHandle>(h.prev).next = h.next;
        ref<ParameterValueHandle>(h.next).prev = h.prev;
    };
    leave(got);
    leave(missing);
    drop(n);
}

TEST_F(NodeGraphTest, ReleasingAWholeSceneLeavesNothing) {
    CountingDefault counting;
    const u32 world = new_world();
    const u32 camera = new_camera();
    const u32 background = held(f_00361840(0, 0, 0, 0, sp()));
    f_0036f224(world, camera, 0, 0, sp());
    f_0036f1f4(world, background, 0, 0, sp());
    f_0036280c(world, camera, 0, 0, sp());
    const u32 k = new_sequence(2, 4, INTERPOLATION_SLERP);
    set_key(k, 0, 0, {0, 0, 0, 1});
    set_key(k, 1, 10, {0, 1, 0, 0});
    const u32 ctl = new_controller(1);
    for (int i = 0; i < 4; i++) {
        const u32 g = new_group();
        f_0036280c(world, g, 0, 0, sp());
        for (int j = 0; j < 3; j++) {
            const u32 n = new_node();
            set_name(n, u"node");
            const u32 t = new_track(k, ctl, PROPERTY_ORIENTATION);
            f_00368b8c(n, t, 0, 0, sp());
            f_0036280c(g, n, 0, 0, sp());
            drop(t);
            drop(n);
        }
        drop(g);
    }
    f_00368574(world, 5, 0, 0, sp());
    const u32 copy = held(f_00368efc(world, 0, 0, 0, sp()));
    drop(camera);
    drop(background);
    drop(k);
    drop(ctl);
    EXPECT_GT(counting.live(), 0);
    drop(copy);
    drop(world);
    EXPECT_EQ(counting.live(), 0);
}

}  // namespace

namespace {

// A node's named sets drive its linked objects: the i-th sequence of a set the i-th link.
TEST_F(NodeGraphTest, NamedSetsDriveTheLinkedObjects) {
    const u32 owner = new_node();
    const u32 targets[2] = {new_node(), new_node()};
    u32 sequences[3];
    for (u32& k : sequences) {
        k = new_sequence(1, 1, INTERPOLATION_LINEAR);
        set_key(k, 0, 0, {0.5f});
    }
    // The render data the model reader attaches: two links, one named set of three sequences.
    u32 links[4] = {targets[0], PROPERTY_ALPHA, targets[1], PROPERTY_ALPHA};
    NamedSetMapNode entry{};
    entry.id = 77;
    entry.set.value = 5;
    entry.set.objects = {gaddr(sequences), gaddr(sequences + 3), gaddr(sequences + 3), 0};
    u32 buckets[2] = {gaddr(&entry), 0xFFFFFFFFu};
    NodeNamedSetMap map{0, gaddr(buckets), 1, 1};
    NodeRenderData rd{};
    rd.named_sets[0] = gaddr(&map);
    rd.links = {gaddr(links), gaddr(links + 4), gaddr(links + 4), 0};
    ref<Node>(owner).render_data = gaddr(&rd);

    s32 id = 77, unknown = 78;
    EXPECT_EQ(lo32(f_00367a3c(owner, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_00367b2c(owner, gaddr(&id), 0, 0, sp())), gaddr(&entry.set));
    EXPECT_EQ(lo32(f_00367b2c(owner, gaddr(&unknown), 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00367bc0(owner, gaddr(&id), 0, 0, sp())), 5u);
    WordVector ids{};
    f_003681bc(gaddr(&ids), owner, 0, 0, sp());
    ASSERT_EQ(ids.end - ids.begin, 4u);
    EXPECT_EQ(ref<s32>(ids.begin), 77);
    scene::global_delete(ids.begin, sp());

    f_00367bd8(owner, gaddr(&id), f(3), f(1.0f), sp());
    for (u32 t : targets) EXPECT_EQ(ref<Node>(t).alpha_factor, 32768);
    // a weight of 0 still reaches every linked object, with zeroed components
    f_00367bd8(owner, gaddr(&id), f(3), f(0.0f), sp());
    for (u32 t : targets) EXPECT_EQ(ref<Node>(t).alpha_factor, 0);
    // a disabled object is left out
    ref<Object3D>(targets[1]).animation_enabled = 0;
    f_00367bd8(owner, gaddr(&id), f(3), f(1.0f), sp());
    EXPECT_EQ(ref<Node>(targets[0]).alpha_factor, 32768);
    EXPECT_EQ(ref<Node>(targets[1]).alpha_factor, 0);
    f_00367a70(owner, 0, 0, 0, sp());
    EXPECT_EQ(refs(sequences[2]), 1);  // the third sequence has no link and stays untouched

    ref<Node>(owner).render_data = 0;  // the record above lives on this stack
    for (u32 k : sequences) drop(k);
    for (u32 t : targets) drop(t);
    drop(owner);
}

// A node's named sets are kept also when it has no render data yet: it is made for them.
TEST_F(NodeGraphTest, NamedSetsOfANodeWithoutRenderDataAreKept) {
    const u32 n = new_node();
    ASSERT_EQ(ref<Node>(n).render_data, 0u);
    NodeNamedSetMap map{};
    SharedPtr sets{};
    f_00388350(gaddr(&sets), 0, 0, 0, sp());  // a counted reference to a map of ours
    sets.obj = gaddr(&map);
    f_003675bc(n, gaddr(&sets), 0, 0, sp());
    const u32 rd = ref<Node>(n).render_data;
    ASSERT_NE(rd, 0u);
    EXPECT_EQ(ref<NodeRenderData>(rd).named_sets[0], gaddr(&map));
    ref<NodeRenderData>(rd).named_sets[0] = 0;  // the map lives on this stack
    shared_release(sets, sp());
    drop(n);
}

}  // namespace
