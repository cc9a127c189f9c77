// Scene holders: a new holder, loading a registered model (the same copy back after a reset, two
// holders two copies, each held by its pool and holder only, private copies that leave the pool
// alone), the definition and player made for a model with a definition file, NoClipBinding, a
// missing model, variants of a skinned model, and the reset that gives the copy back and evicts
// images when asked.
#include "game/camera/ordered_tables.h"
#include "resource_test_util.h"

using namespace restest;

namespace {

class Holders : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        f_0004cfa8(0, 0, 0, 0, sp());
        animmodel::Options o;
        o.submeshes = {"red", "blue", "red"};
        reg.model("hero.m3g", animmodel::write(o));
        animdef::Definition d;
        d.clips = {};
        animdef::Clip walk;
        walk.name = "walk";
        d.clips.push_back(walk);
        reg.model("hero_anim.dat", animdef::write(d));
        reg.model("crate.m3g", group_model("crate", {"lid"}));
        Text name(u"hero.m3g");
        f_00062c38(reg.addr, name.addr(), 2, 0, sp());
        f_000599d4(gaddr(&a), 0, 0, 0, sp());
        f_000599d4(gaddr(&b), 0, 0, 0, sp());
    }
    void TearDown() override {
        f_0005e7dc(gaddr(&a), 0, 0, 0, sp());
        f_0005e7dc(gaddr(&b), 0, 0, 0, sp());
    }
    static void load(SceneHolder& h, const std::u16string& name, u32 flags = 0) {
        Text n(name);
        f_0005f200(gaddr(&h), n.addr(), flags, 0, sp());
    }
    static u32 model_of(const SceneHolder& h) {
        return ref<Group>(h.node).children_end != ref<Group>(h.node).children_begin
                   ? ref<u32>(ref<Group>(h.node).children_begin)
                   : 0;
    }
    static u32 children(const SceneHolder& h) {
        return (ref<Group>(h.node).children_end - ref<Group>(h.node).children_begin) / 4;
    }
    Registry reg;
    SceneHolder a{}, b{};
};

TEST_F(Holders, ANewHolderIsEmpty) {
    EXPECT_EQ(a.flags, 0u);
    EXPECT_EQ(units(a.name), u"");
    ASSERT_NE(a.node, 0u);
    EXPECT_EQ(children(a), 0u);
    EXPECT_EQ(lo32(f_000594d4(gaddr(&a), 0, 0, 0, sp())), 0u);
    for (const SharedSlot* s : {&a.definition, &a.player, &a.instance}) {
        EXPECT_EQ(s->ptr.obj, 0u);
        ASSERT_NE(s->ptr.ctrl, 0u);
        EXPECT_EQ(ref<SharedControlBlock>(s->ptr.ctrl).use_count, 1u);
        EXPECT_EQ(ref<SharedControlBlock>(s->ptr.ctrl).weak_count, 1u);
    }
    EXPECT_NE(a.definition.ptr.ctrl, a.player.ptr.ctrl);
}

TEST_F(Holders, RegisteredModelsComeFromThePool) {
    load(a, u"hero.m3g");
    ASSERT_NE(a.instance.ptr.obj, 0u);
    const u32 first = a.instance.ptr.obj;
    EXPECT_EQ(ref<ModelInstance>(first).inUse, 1);
    EXPECT_EQ(model_of(a), ref<ModelInstance>(first).node);
    EXPECT_EQ(units(a.name), u"hero.m3g");
    EXPECT_EQ(lo32(f_000594d4(gaddr(&a), 0, 0, 0, sp())), 1u);
    // the definition beside the model: a player bound to the model
    ASSERT_NE(a.definition.ptr.obj, 0u);
    ASSERT_NE(a.player.ptr.obj, 0u);
    EXPECT_EQ(ref<AnimationPlayer>(a.player.ptr.obj).root, model_of(a));
    // loaded again: the reset gave the copy back, the same copy is taken again
    load(a, u"hero.m3g");
    EXPECT_EQ(a.instance.ptr.obj, first);
    EXPECT_EQ(children(a), 1u);
    // a second holder gets the other copy
    load(b, u"hero.m3g");
    EXPECT_NE(b.instance.ptr.obj, first);
    // a private copy: a duplicate of the prototype, the pool untouched
    SceneHolder c{};
    f_000599d4(gaddr(&c), 0, 0, 0, sp());
    load(c, u"hero.m3g", LOAD_PRIVATE_COPY);
    EXPECT_EQ(c.instance.ptr.obj, 0u);
    ASSERT_NE(model_of(c), 0u);
    EXPECT_NE(model_of(c), model_of(a));
    EXPECT_NE(model_of(c), model_of(b));
    // The destructor lets the holder's node go: only the test's reference is left.
    const u32 node = c.node;
    scene::add_ref(node, sp());
    f_0005e7dc(gaddr(&c), 0, 0, 0, sp());
    EXPECT_EQ(ref<RefCountedWords>(node).count, 1);
    scene::release(node, sp());
    // reset: copy back, flags 0, name kept
    f_0005e520(gaddr(&a), 0, 0, 0, sp());
    EXPECT_EQ(ref<ModelInstance>(first).inUse, 0);
    EXPECT_EQ(children(a), 0u);
    EXPECT_EQ(a.player.ptr.obj, 0u);
    EXPECT_EQ(units(a.name), u"hero.m3g");
    f_0005e520(gaddr(&a), 0, 0, 0, sp());  // resetting an empty holder changes nothing
}

// A copy from the pool is held by the pool and by its holder, nothing else: loading, loading
// again and the reset leave no reference behind.
TEST_F(Holders, APooledCopyIsHeldByThePoolAndItsHolderOnly) {
    const auto uses = [](const SceneHolder& h) {
        return ref<SharedControlBlock>(h.instance.ptr.ctrl).use_count;
    };
    load(a, u"hero.m3g");
    ASSERT_NE(a.instance.ptr.obj, 0u);
    const SharedPtr copy = a.instance.ptr;
    EXPECT_EQ(uses(a), 2u);
    load(a, u"hero.m3g");
    ASSERT_EQ(a.instance.ptr.obj, copy.obj);
    EXPECT_EQ(uses(a), 2u);
    f_0005e520(gaddr(&a), 0, 0, 0, sp());
    EXPECT_EQ(ref<SharedControlBlock>(copy.ctrl).use_count, 1u) << "only the pool's";
}

TEST_F(Holders, FilesWithoutPoolsDefinitionsOrModels) {
    load(a, u"crate.m3g", LOAD_SUBTREE_PASS);
    EXPECT_EQ(a.instance.ptr.obj, 0u);
    EXPECT_EQ(name_of(model_of(a)), u"crate");
    EXPECT_EQ(a.player.ptr.obj, 0u);  // no definition file
    EXPECT_EQ(a.flags, LOAD_SUBTREE_PASS);
    // NoClipBinding: a player, not bound
    load(b, u"hero.m3g", LOAD_NO_CLIP_BINDING);
    ASSERT_NE(b.player.ptr.obj, 0u);
    EXPECT_EQ(ref<AnimationPlayer>(b.player.ptr.obj).root, 0u);
    // a missing model: empty holder, the flags stored, the name unchanged
    testing::internal::CaptureStderr();
    load(a, u"ghost.m3g", 0x20);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[RESOURCE] missing_model="), std::string::npos);
    EXPECT_EQ(children(a), 0u);
    EXPECT_EQ(a.flags, 0x20u);
    EXPECT_EQ(units(a.name), u"crate.m3g");
}

TEST_F(Holders, VariantsKeepTheirOwnSubmeshes) {
    auto variant = [&](SceneHolder& h, const std::u16string& v) {
        Text n(u"hero.m3g"), w(v);
        f_0005ec1c(gaddr(&h), n.addr(), w.addr(), 0, sp());
    };
    variant(a, u"red");
    const u32 part = model_of(a);
    ASSERT_NE(part, 0u);
    EXPECT_TRUE(scene::is_a(part, CLASS_SKINNED_MESH, sp()));
    EXPECT_EQ(lo32(f_00365b50(part, 0, 0, 0, sp())), 2u);
    for (u32 i = 0; i < 2; i++) EXPECT_EQ(name_of(submesh_of(part, i)), u"red");
    EXPECT_EQ(units(a.name), u"hero.m3g#red");
    EXPECT_EQ(a.flags, 0u);
    variant(b, u"green");
    ASSERT_NE(model_of(b), 0u);
    EXPECT_EQ(lo32(f_00365b50(model_of(b), 0, 0, 0, sp())), 0u);
    // the pool's prototype keeps its submeshes
    Text p(wide(reg.model_path("hero.m3g")));
    const u32 n = lo32(f_0005f948(gaddr(&reg.r().modelPools), p.addr(), 0, 0, sp()));
    const u32 proto_node =
        ref<ModelInstance>(ref<ModelPool>(ref<otab::NameNode>(n).value.ptr.obj).prototype.ptr.obj).node;
    Text skin(u"skin");
    EXPECT_EQ(lo32(f_00365b50(lo32(f_00058e54(skin.addr(), proto_node, 1, 0, sp())), 0, 0, 0, sp())), 3u);
    // a model without the skinned part: empty
    Text crate(u"crate.m3g"), red(u"red");
    f_0005ec1c(gaddr(&a), crate.addr(), red.addr(), 0, sp());
    EXPECT_EQ(children(a), 0u);
}

TEST_F(Holders, AResetEvictsTheModelsImagesWhenAsked) {
    reg.files.write("images/pic.m3g", image_file("pic", 2, 2, 0x11223344u));
    load(a, u"crate.m3g", LOAD_RELEASE_IMAGES_ON_RESET);
    Text pic(u"pic.m3g");
    u32 texture = 0;
    f_00061d58(gaddr(&texture), reg.addr, pic.addr(), 0, sp());
    ASSERT_NE(texture, 0u);
    // name the image after its cache path, as the model reader does for roots without a name
    Text path(wide(reg.files.root + "/images/pic.m3g"));
    f_000470b0(ref<Texture2D>(texture).image + offsetof(Object3D, name), ref<WString>(path.addr()).begin,
               ref<WString>(path.addr()).end, 0, sp());
    const u32 app = appearance(u"a");
    f_00360c90(app, 0, texture, 0, sp());
    const u32 m = mesh(u"m", {app});
    add(model_of(a), m);
    EXPECT_EQ(lo32(f_0032bbf4(reg.r().fileCache.ptr.obj, path.addr(), 0, 0, sp())), 1u);
    f_0005e520(gaddr(&a), 0, 0, 0, sp());
    EXPECT_EQ(lo32(f_0032bbf4(reg.r().fileCache.ptr.obj, path.addr(), 0, 0, sp())), 0u);
    for (u32 o : {texture, app, m}) drop(o);
}

}  // namespace
