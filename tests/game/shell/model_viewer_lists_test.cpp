// The model viewer's lists and loading: the text search behind the name tests, the two caches
// (lookup, unique insertion, teardown releasing every value), the directory-scan name tests, the
// getter callbacks, the setters' early returns, and the setter paths up to the first call into a
// later subsystem (a cached model shown again without reloading, a material taken from its cache,
// a material chosen from instance mode always loaded).
#include <algorithm>
#include <cstdio>
#include <string>

#include "game/scene/scene_types.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "model_viewer_test_util.h"

using namespace viewertest;
using apptest::expect_returns;
using apptest::report_check;

namespace {

s32 find(const char16_t* text, const char16_t* what) {
    GString t(text);
    u32 n = 0;
    while (what[n]) n++;
    return s32(lo32(f_000b9880(t.addr(), gaddr(what), n, 0, sp())));
}

TEST(ModelViewerLists, FindAnswersTheFirstOccurrence) {
    HeapScope heap;
    const struct {
        const char16_t *text, *what;
        s32 at;
    } cases[] = {{u"abcabc", u"bc", 1},        {u"abc", u"c", 2},   {u"abc", u"", 0},
                 {u"abc", u"abc", 0},          {u"ab", u"abc", -1}, {u"", u"a", -1},
                 {u"abc", u"x", -1},           {u"aab", u"ab", 1},  {u"prefab_x.m3g", u"prefab_", 0},
                 {u"x_prefab_", u"prefab_", 2}};
    for (const auto& c : cases) {
        std::u16string label(c.text);
        EXPECT_EQ(find(c.text, c.what), c.at) << std::string(label.begin(), label.end());
    }
}

// ---- caches ----

class ViewerCaches : public ViewerTest {
protected:
    // A model cache entry whose instance is a fake object disposed of through its table.
    u32 add_model(const char16_t* name, ktest::FakeObject& instance) {
        SharedPtr p{0, 0};
        app_shared_own(p, instance.addr(), gaddr(vt_AppStateHolderControl), sp());
        GString key(name);
        const u32 node = lo32(f_000bc8fc(cache(), key.addr(), gaddr(&p), 0, sp()));
        shared_release(p, sp());
        return node;
    }
    u32 cache() { return addr() + offsetof(ModelViewerState, modelCache); }
    u32 material_cache() { return addr() + offsetof(ModelViewerState, materialCache); }
    u32 find_model(const char16_t* name) {
        GString key(name);
        return lo32(f_000b8e48(cache(), key.addr(), 0, 0, sp()));
    }
};

TEST_F(ViewerCaches, ModelCacheFindsOnlyExactNamesAndInsertsEachNameOnce) {
    ktest::FakeObject a("a"), b("b"), c("c"), dup("dup");
    const u32 nm = add_model(u"m.m3g", a);
    const u32 nc = add_model(u"c.m3g", b);
    const u32 nx = add_model(u"x.m3g", c);
    EXPECT_EQ(add_model(u"c.m3g", dup), nc);  // the existing entry stays
    EXPECT_EQ(state().modelCache.count, 3u);
    EXPECT_EQ(find_model(u"m.m3g"), nm);
    EXPECT_EQ(find_model(u"c.m3g"), nc);
    EXPECT_EQ(find_model(u"x.m3g"), nx);
    EXPECT_EQ(ref<ModelCacheNode>(nc).value.ptr.obj, b.addr());
    EXPECT_EQ(text_of(ref<ModelCacheNode>(nx).key), u"x.m3g");
    for (const char16_t* missing : {u"", u"c", u"c.m3", u"c.m3gg", u"d.m3g", u"zz"})
        EXPECT_EQ(find_model(missing), 0u);
    // The duplicate was never held: its only reference went with the caller's pointer.
    EXPECT_EQ(ktest::calls_of(dup.addr(), 1).size(), 1u);
    EXPECT_TRUE(ktest::calls_of(a.addr(), 1).empty());

    // Teardown releases every entry's instance (the cache held the last reference) and frees
    // every node and key.
    f_000b9ee0(state().modelCache.root, 0, 0, 0, sp());
    state().modelCache = {0, 0};
    for (auto* f : {&a, &b, &c}) EXPECT_EQ(ktest::calls_of(f->addr(), 1).size(), 1u) << f->name;
}

u32 depth(u32 node) {
    if (!node) return 0;
    const auto& n = ref<MaterialCacheNode>(node);
    return 1 + std::max(depth(n.left), depth(n.right));
}
void in_order(u32 node, std::vector<std::u16string>& out) {
    if (!node) return;
    in_order(ref<MaterialCacheNode>(node).left, out);
    out.push_back(text_of(ref<MaterialCacheNode>(node).key));
    in_order(ref<MaterialCacheNode>(node).right, out);
}

TEST_F(ViewerCaches, NamesInsertedInOrderKeepTheTreeShallow) {
    ktest::FakeObject m("m");
    const int live_before = heap.alloc.live;
    std::vector<std::u16string> names;
    for (int i = 0; i < 128; i++) {
        std::u16string n = u"mat";
        n.push_back(char16_t(u'A' + i / 26));
        n.push_back(char16_t(u'a' + i % 26));
        names.push_back(n);
        GString key(names.back().c_str());
        ASSERT_NE(lo32(f_000bc72c(material_cache(), key.addr(), m.addr(), 0, sp())), 0u);
    }
    EXPECT_EQ(state().materialCache.count, 128u);
    EXPECT_LE(depth(state().materialCache.root), 15u);  // a chain would be 128 deep
    std::vector<std::u16string> seen;
    in_order(state().materialCache.root, seen);
    EXPECT_EQ(seen, names);
    for (const auto& n : names) {
        GString key(n.c_str());
        const u32 node = lo32(f_000b8dc8(material_cache(), key.addr(), 0, 0, sp()));
        ASSERT_NE(node, 0u);
        EXPECT_EQ(text_of(ref<MaterialCacheNode>(node).key), n);
    }
    f_000b9ba0(state().materialCache.root, 0, 0, 0, sp());
    state().materialCache = {0, 0};
    EXPECT_EQ(ktest::calls_of(m.addr(), 2).size(), 128u);
    EXPECT_EQ(heap.alloc.live, live_before);
}

TEST_F(ViewerCaches, EmptyCachesFindNothingAndTearDownToNothing) {
    EXPECT_EQ(find_model(u"a"), 0u);
    GString key(u"a");
    EXPECT_EQ(lo32(f_000b8dc8(material_cache(), key.addr(), 0, 0, sp())), 0u);
    f_000b9ee0(0, 0, 0, 0, sp());
    f_000b9ba0(0, 0, 0, 0, sp());
    viewer_remove_cached_nodes(addr(), sp());  // no world: nothing to remove from
}

TEST_F(ViewerCaches, MaterialCacheHoldsAReferenceUntilTeardown) {
    ktest::FakeObject m1("m1"), m2("m2");
    GString k1(u"wood.rpk"), k2(u"stone.rpk");
    const int live_before = heap.alloc.live;
    const u32 n1 = lo32(f_000bc72c(material_cache(), k1.addr(), m1.addr(), 0, sp()));
    const u32 n2 = lo32(f_000bc72c(material_cache(), k2.addr(), m2.addr(), 0, sp()));
    EXPECT_EQ(lo32(f_000bc72c(material_cache(), k1.addr(), m2.addr(), 0, sp())), n1);
    EXPECT_EQ(ktest::calls_of(m1.addr(), COUNTED_ADD_REF).size(), 1u);
    EXPECT_EQ(ktest::calls_of(m2.addr(), COUNTED_ADD_REF).size(), 1u);  // not again for the duplicate
    EXPECT_EQ(lo32(f_000b8dc8(material_cache(), k2.addr(), 0, 0, sp())), n2);
    f_000b9ba0(state().materialCache.root, 0, 0, 0, sp());
    state().materialCache = {0, 0};
    EXPECT_EQ(ktest::calls_of(m1.addr(), 2).size(), 1u);  // the release test: one release each
    EXPECT_EQ(ktest::calls_of(m2.addr(), 2).size(), 1u);
    EXPECT_EQ(heap.alloc.live, live_before);  // the keys' buffers are gone
}

// ---- scans ----

TEST_F(ViewerTest, ScanCallbacksIgnoreNamesThatFailTheirTests) {
    const struct {
        decltype(&f_000bd8fc) scan;
        const char16_t* name;
    } cases[] = {{f_000bd8fc, u"readme.txt"},     {f_000bd8fc, u""},
                 {f_000becd8, u"wood.m3g"},       {f_000becd8, u"wood_anim.rpk"},
                 {f_000bee94, u"tree.m3g"},       {f_000bee94, u"my_prefab_tree.m3g"},
                 {f_000bee94, u"prefab_tree.txt"}};
    for (const auto& c : cases) {
        GString name(c.name);
        c.scan(addr(), name.addr(), 0, 0, sp());  // would stop at the element lookup otherwise
    }
    EXPECT_EQ(text_of(state().prefabName), u"(none)");
}

// A passing name goes to the element of its list; without a binding menu there is none, and the
// name is dropped. A prefab is also shown at once, and named, while none is.
TEST_F(ViewerTest, ScanCallbacksAddPassingNamesThroughTheirElement) {
    const struct {
        decltype(&f_000bd8fc) scan;
        const char16_t* name;
        bool shown;
    } cases[] = {{f_000bd8fc, u"car.m3g", false},
                 {f_000becd8, u"wood.rpk", false},
                 {f_000bee94, u"prefab_tree.m3g", true},
                 {f_000bd8fc, u"prefab_tree.m3g", false}};
    for (const auto& c : cases) {
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            GString name(c.name);
            c.scan(addr(), name.addr(), 0, 0, sp());
            const bool named = text_of(state().prefabName) == c.name;
            std::fprintf(stderr, "shown %d %s\n", int(state().prefabShown), named ? "named" : "unnamed");
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.shown ? "shown 1 named" : "shown 0 unnamed"), std::string::npos) << r.err;
    }
}

// ---- getters ----

TEST_F(ViewerTest, GetterCallbacksCopyTheStoredNameWhileTheViewerLives) {
    viewer_assign_string(addr() + offsetof(ModelViewerState, prefabName), GString(u"prefab_a.m3g").s, sp());
    const struct {
        fn_t getter;
        std::u16string expected;
    } cases[] = {{f_000b8a1c, u"(none)"}, {f_000b8a24, u"prefab_a.m3g"}, {f_000b8a2c, u"(none)"}};
    for (const auto& c : cases) {
        CallbackHolder h{};
        viewer_bind(h, gaddr(vt_ViewerGetterCall), guest_word_value(GuestWord(c.getter)), addr());
        WString out{};
        call_ind(ref<u32>((h.manager & ~1u) + 4), gaddr(&out), gaddr(&h.storage), 0, 0, sp());
        EXPECT_EQ(text_of(out), c.expected);
        viewer_free_string(gaddr(&out), sp());
    }
    CallbackHolder h{};
    viewer_bind(h, gaddr(vt_ViewerGetterCall), guest_word_value(GuestWord(f_000b8a24)), addr());
    viewer_set_alive(addr(), false);
    WString out{};
    f_000ba7f8(gaddr(&out), gaddr(&h.storage), 0, 0, sp());
    EXPECT_EQ(text_of(out), u"");
    viewer_free_string(gaddr(&out), sp());
}

TEST_F(ViewerTest, SetterCallbacksDoNothingOnceTheViewerIsGone) {
    CallbackHolder h{};
    viewer_bind(h, gaddr(vt_ViewerCall1), guest_word_value(GuestWord(f_000be7cc)), addr());
    viewer_set_alive(addr(), false);
    GString name(u"wood.rpk");
    f_000b8b70(gaddr(&h.storage), name.addr(), 0, 0, sp());  // would reach the loader otherwise
    EXPECT_EQ(state().instanceMode, 1);
}

// ---- setters ----

TEST_F(ViewerTest, ChoosingWhatIsShownAgainDoesNothing) {
    GString none(u"(none)");
    f_000be394(addr(), none.addr(), 0, 0, sp());  // the shown model
    state().prefabShown = 1;
    f_000be150(addr(), none.addr(), 0, 0, sp());  // the shown prefab
    state().prefabShown = 0;
    state().instanceMode = 0;
    f_000be7cc(addr(), none.addr(), 0, 0, sp());  // the shown material
    EXPECT_EQ(state().instanceMode, 0);
    EXPECT_EQ(state().prefabShown, 0);
    EXPECT_EQ(state().instance.ptr.obj, 0u);
}

TEST_F(ViewerTest, ACachedModelIsShownAgainWithoutReloading) {
    ktest::FakeObject cached("cached");
    u32 instance[MODEL_INSTANCE_SIZE / 4] = {};
    u8 node[400] = {};
    instance[MODEL_INSTANCE_NODE / 4] = gaddr(node);
    SharedPtr p{0, 0};
    app_shared_own(p, gaddr(instance), gaddr(vt_AppStateHolderControl), sp());
    GString name(u"car.m3g");
    f_000bc8fc(addr() + offsetof(ModelViewerState, modelCache), name.addr(), gaddr(&p), 0, sp());
    state().instanceMode = 0;  // a material was shown (none is held)
    state().currentClip = 3;
    f_000be394(addr(), name.addr(), 0, 0, sp());  // shows the node, creates no instance
    EXPECT_EQ(state().instance.ptr.obj, gaddr(instance));
    EXPECT_EQ(state().currentClip, 3);
    EXPECT_EQ(ref<Node>(gaddr(node)).rendering_enabled, 1);
    shared_release(p, sp());
}

TEST_F(ViewerTest, AMaterialChosenFromInstanceModeIsLoadedEvenWhenItWasTheLastOne) {
    ktest::FakeObject old("old");
    state().materialObject = old.addr();
    viewer_assign_string(addr() + offsetof(ModelViewerState, materialName), GString(u"wood.rpk").s, sp());
    // No such file: the old material is released and none takes its place.
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        GString name(u"wood.rpk");
        f_000be7cc(addr(), name.addr(), 0, 0, sp());
        std::printf("%s\n", state().materialObject == 0 ? "released, none loaded" : "kept");
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "released, none loaded\n");
}

TEST_F(ViewerTest, ACachedMaterialBecomesTheMaterialObject) {
    // A real scene node: the viewer switches its rendering on when it becomes the material.
    const u32 wood = lo32(f_003677d4(0, 0, 0, 0, sp()));
    ASSERT_NE(wood, 0u);
    scene::add_ref(wood, sp());
    ref<Node>(wood).rendering_enabled = 0;
    GString name(u"wood.rpk");
    f_000bc72c(addr() + offsetof(ModelViewerState, materialCache), name.addr(), wood, 0, sp());
    f_000be7cc(addr(), name.addr(), 0, 0, sp());
    EXPECT_EQ(state().materialObject, wood);
    EXPECT_EQ(ref<Node>(wood).rendering_enabled, 1);
    EXPECT_GE(ref<RefCountedWords>(wood).count, 3) << "held by the test, the cache and the viewer";
}

// Without the files: the model still gets an instance and one cache entry that a later choice of
// it reuses; every prefab choice makes a new instance.
// The viewer over the game heap's allocator as the default allocator, as in the game: the
// instances it makes are scene holders, which their deleting destructor returns to the global
// heap.
class ViewerOnTheGameHeap : public ViewerTest {
protected:
    void SetUp() override {
        f_0027e72c(0, 0, 0, 0, sp());
        ViewerTest::SetUp();
    }
};

TEST_F(ViewerOnTheGameHeap, ANewModelIsCreatedAndAPrefabAlwaysIs) {
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        GString model(u"car.m3g"), tree(u"prefab_tree.m3g"), rock(u"prefab_rock.m3g");
        f_000be394(addr(), model.addr(), 0, 0, sp());
        const u32 car = state().instance.ptr.obj;
        f_000be150(addr(), tree.addr(), 0, 0, sp());
        const u32 first = state().instance.ptr.obj;
        const bool prefab_named = text_of(state().prefabName) == u"prefab_tree.m3g" && state().prefabShown;
        f_000be150(addr(), rock.addr(), 0, 0, sp());
        const u32 second = state().instance.ptr.obj;
        f_000be394(addr(), model.addr(), 0, 0, sp());
        std::printf("car=%d cached=%u prefabs_new=%d prefab_named=%d back=%d model_named=%d\n", car != 0,
                    state().modelCache.count, first && first != car && second && second != first,
                    prefab_named, state().instance.ptr.obj == car && !state().prefabShown,
                    text_of(state().modelName) == u"car.m3g");
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "car=1 cached=1 prefabs_new=1 prefab_named=1 back=1 model_named=1\n") << r.err;
    EXPECT_NE(r.err.find("missing_model=car.m3g"), std::string::npos) << r.err;
}

TEST_F(ViewerTest, SetUpRegistersTheThreeListBindings) {
    expect_returns([&] {
        f_00307d48(0, 0, 0, 0, sp());
        f_000bb5d8(addr(), 0, 0, 0, sp());
        const auto& reg = ref<UiBindingRegistry>(binding_registry());
        std::vector<std::u16string> names;
        for (u32 e = reg.begin; e < reg.end; e += sizeof(BindingEntry))
            names.push_back(text_of(ref<BindingEntry>(e).name));
        std::_Exit(
            names == std::vector<std::u16string>{u"viewer_models", u"viewer_prefabs", u"viewer_materials"}
                ? 0
                : 4);
    });
}

}  // namespace
