// Model pools: registration (once per path), the hand-out of distinct copies that it marks in
// use (also under two loader threads), the prototype for a private copy, unusable and
// unregistered models, the removal of auxiliary nodes on read, and the copy of a named part.
#include <mutex>
#include <set>

#include "bounded_threads.h"
#include "game/camera/ordered_tables.h"
#include "resource_test_util.h"

using namespace restest;

namespace {

class Pools : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        reg.model("hero.m3g", animmodel::write({}));
        // Registration takes the bare file name and the number of copies, here 3, while look-ups
        // and hand-outs use the full model path kept in `path`.
        Text name(u"hero.m3g");
        f_00062c38(reg.addr, name.addr(), 3, 0, sp());
        path = std::make_unique<Text>(wide(reg.model_path("hero.m3g")));
    }
    ModelPool& pool(const std::string& model) {
        Text p(wide(reg.model_path(model)));
        // The look-up answers with the table's anchor when the path has no entry, so the anchor
        // must be ruled out before the node is read as a pool.
        const u32 n = lo32(f_0005f948(gaddr(&reg.r().modelPools), p.addr(), 0, 0, sp()));
        EXPECT_NE(n, omap::anchor(gaddr(&reg.r().modelPools))) << model;
        return ref<ModelPool>(ref<otab::NameNode>(n).value.ptr.obj);
    }
    // With sharing the result is a pool copy marked in use, without it the prototype. Either way
    // the handle holds a reference that the caller must drop.
    SharedPtr hand_out(bool share, Text* which = nullptr) {
        SharedPtr out{0, 0};
        f_00062574(gaddr(&out), reg.addr, (which ? which : path.get())->addr(), share ? 1 : 0, sp());
        return out;
    }
    static ModelInstance& inst(const SharedPtr& p) { return ref<ModelInstance>(p.obj); }
    static void give_back(SharedPtr& p) {
        // The mark is cleared while the handle still keeps the copy alive, and only then is the
        // reference dropped. No lock is taken, so this is for single-threaded tests; the loader
        // threads below clear the mark under the table lock.
        inst(p).inUse = 0;
        f_00058740(gaddr(&p), 0, 0, 0, sp());
    }

    Registry reg;
    std::unique_ptr<Text> path;
};

TEST_F(Pools, TheHandOutGivesDistinctCopiesAndMarksThem) {
    ModelPool& p = pool("hero.m3g");
    ASSERT_EQ(cu::slot_vector_size(p.instances), 3u);
    const u32 prototype_node = inst(p.prototype.ptr).node;
    ASSERT_NE(prototype_node, 0u);
    std::vector<SharedPtr> taken;
    std::set<u32> nodes;
    // Four requests meet a pool of three with nothing given back in between, so the last one
    // forces the pool to grow.
    for (int i = 0; i < 4; i++) {
        taken.push_back(hand_out(true));
        ASSERT_NE(taken.back().obj, 0u);
        EXPECT_EQ(inst(taken.back()).inUse, 1);
        nodes.insert(inst(taken.back()).node);
    }
    EXPECT_EQ(nodes.size(), 4u);  // a fourth copy was made and appended
    EXPECT_FALSE(nodes.count(prototype_node));
    EXPECT_EQ(cu::slot_vector_size(p.instances), 4u);
    EXPECT_EQ(cu::slot_at(p.instances, 3).ptr.obj, taken[3].obj);
    // a copy given back is the first free one
    const u32 second = taken[1].obj;
    // The copies at 0, 2 and 3 are still in use, so the next request can reuse only this one. Its
    // new handle replaces the dropped one in `taken`, which keeps the clean-up at the end correct.
    give_back(taken[1]);
    SharedPtr again = hand_out(true);
    EXPECT_EQ(again.obj, second);
    taken[1] = again;
    // no sharing: the prototype itself
    SharedPtr proto = hand_out(false);
    EXPECT_EQ(proto.obj, p.prototype.ptr.obj);
    f_00058740(gaddr(&proto), 0, 0, 0, sp());
    // a second registration of the path keeps the first pool
    Text name(u"hero.m3g");
    // Asking for 9 copies changes nothing: the size stays 4, which includes the copy added above,
    // so the old pool was neither replaced nor refilled.
    f_00062c38(reg.addr, name.addr(), 9, 0, sp());
    EXPECT_EQ(cu::slot_vector_size(pool("hero.m3g").instances), 4u);
    for (SharedPtr& t : taken) give_back(t);
}

TEST_F(Pools, UnregisteredAndUnusableModels) {
    Text unknown(wide(reg.model_path("unknown.m3g")));
    SharedPtr none = hand_out(true, &unknown);
    EXPECT_EQ(none.obj, 0u);
    EXPECT_NE(none.ctrl, 0u);  // an empty handle with a block of its own
    f_00058740(gaddr(&none), 0, 0, 0, sp());

    reg.model("mesh.m3g", mesh_model());
    testing::internal::CaptureStderr();
    Text name(u"mesh.m3g"), missing(u"missing.m3g");
    f_00062c38(reg.addr, name.addr(), 2, 0, sp());
    f_00062c38(reg.addr, missing.addr(), 1, 0, sp());
    const std::string err = testing::internal::GetCapturedStderr();
    ModelPool& p = pool("mesh.m3g");
    // An unusable model still gets its pool and its copies, with node 0 in each. A handle with an
    // object is therefore no proof of a model, and users have to check the node too.
    EXPECT_EQ(inst(p.prototype.ptr).node, 0u);  // the first root is not a group
    ASSERT_EQ(cu::slot_vector_size(p.instances), 2u);
    EXPECT_EQ(ref<ModelInstance>(cu::slot_at(p.instances, 0).ptr.obj).node, 0u);
    EXPECT_EQ(inst(pool("missing.m3g").prototype.ptr).node, 0u);
    EXPECT_NE(err.find("[RESOURCE] missing_model="), std::string::npos) << err;
    // names from data may not climb out of the model directory
    testing::internal::CaptureStderr();
    Text climbing(u"../secret.m3g");
    f_00062c38(reg.addr, climbing.addr(), 1, 0, sp());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[RESOURCE] refused_name=../secret.m3g"),
              std::string::npos);
}

TEST_F(Pools, AuxiliaryNodesAreRemovedOnRead) {
    reg.model("prop.m3g", group_model("aux_bounds", {"aux_collision", "keep", "aux_marker"}, {"aux_helper"}));
    animmodel::Options o;
    o.skeleton_name = "aux_dummy";  // its parent is a skinned mesh, not a group
    reg.model("rig.m3g", animmodel::write(o));
    auto read = [&](const std::string& model, u32 flags) {
        Text p(wide(reg.model_path(model)));
        u32 root = 0;
        // The root comes back with a reference for the caller, which is why all three roots are
        // dropped at the end.
        f_000629b4(gaddr(&root), reg.addr, p.addr(), flags, sp());
        return root;
    };
    auto names = [](u32 group) {
        std::vector<std::u16string> out;
        // The children are 4-byte guest addresses stored between begin and end, so the byte
        // distance divided by 4 is their number.
        for (u32 i = 0; i < (ref<Group>(group).children_end - ref<Group>(group).children_begin) / 4; i++)
            out.push_back(name_of(ref<u32>(ref<Group>(group).children_begin + 4 * i)));
        return out;
    };
    const u32 cleaned = read("prop.m3g", 0);
    ASSERT_NE(cleaned, 0u);
    EXPECT_EQ(name_of(cleaned), u"aux_bounds");  // the root bears an auxiliary name and stays
    EXPECT_EQ(names(cleaned), (std::vector<std::u16string>{u"keep"}));
    const u32 kept = read("prop.m3g", LOAD_KEEP_AUXILIARY_NODES);
    EXPECT_EQ(names(kept), (std::vector<std::u16string>{u"aux_collision", u"keep", u"aux_marker"}));
    const u32 rig = read("rig.m3g", 0);
    Text skin(u"skin");
    const u32 body = lo32(f_00058e54(skin.addr(), rig, 0, 0, sp()));
    ASSERT_NE(body, 0u);
    // The skeleton keeps its place despite its auxiliary name, because the removal takes such
    // nodes out of groups only and a skinned mesh refers to its skeleton directly.
    EXPECT_EQ(name_of(ref<SkinnedMesh>(body).skeleton), u"aux_dummy");
    for (u32 o2 : {cleaned, kept, rig}) drop(o2);
}

TEST_F(Pools, ACopyOfANamedPartOfARegisteredModel) {
    auto part = [&](const std::u16string& name) {
        Text n(name);
        u32 out = 0;
        f_00063358(gaddr(&out), reg.addr, path->addr(), n.addr(), sp());
        return out;
    };
    const u32 mover = part(u"mover");
    ASSERT_NE(mover, 0u);
    EXPECT_EQ(name_of(mover), u"mover");
    Text mover_name(u"mover");
    // The prototype's own node has the same name, so comparing addresses is what shows that a copy
    // was made.
    EXPECT_NE(mover,
              lo32(f_00058e54(mover_name.addr(), inst(pool("hero.m3g").prototype.ptr).node, 0, 0, sp())));
    // The caller is the only holder, so the drop below ends the copy's life and no parent is left
    // pointing at it.
    EXPECT_EQ(scenetest::refs(mover), 1);
    EXPECT_EQ(part(u"bone1"), 0u);  // inside the skeleton: not searched
    EXPECT_EQ(part(u"nobody"), 0u);
    drop(mover);
}

TEST_F(Pools, TwoLoaderThreadsNeverBorrowOneCopy) {
    std::mutex m;
    std::set<u32> held;
    bool clash = false;
    auto worker = [&] {
        for (int i = 0; i < 300; i++) {
            SharedPtr copy = hand_out(true);
            if (!copy.obj) continue;
            {
                std::lock_guard<std::mutex> g(m);
                // The set holds the copies now borrowed by either thread. A failed insert means
                // the other thread has the same copy at this moment.
                if (!held.insert(copy.obj).second) clash = true;
            }
            {
                std::lock_guard<std::mutex> g(m);
                // The copy leaves the set before its mark is cleared. In the opposite order the
                // other thread could borrow it in between, find it still listed and report a clash
                // that never happened.
                held.erase(copy.obj);
            }
            ResourceRegistry& r = reg.r();
            // The other thread may be asking for a copy at this moment, so the mark is cleared
            // under the registry's table lock. The reference is dropped after the unlock.
            resources::lock(r.tableLock, sp());
            inst(copy).inUse = 0;
            resources::unlock(r.tableLock, sp());
            f_00058740(gaddr(&copy), 0, 0, 0, sp());
        }
    };
    cvtest::run_bounded({worker, worker});
    EXPECT_FALSE(clash);
}

}  // namespace
