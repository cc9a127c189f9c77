// The resource registry: one object, re-armed with a fresh loader over a fresh file cache, the
// cache handed out under the table lock, the lazily made log channels, and the shutdown that
// empties everything and leaves the registry without locks.
#include "game/core/sync_types.h"
#include "resource_test_util.h"

using namespace restest;

namespace {

class Registries : public ::testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

TEST_F(Registries, OneRegistryRearmedWithAFreshLoaderAndCache) {
    Registry reg;
    EXPECT_EQ(lo32(f_0006030c(0, 0, 0, 0, sp())), reg.addr);
    ResourceRegistry& r = reg.r();
    ASSERT_NE(r.loader.ptr.obj, 0u);
    ASSERT_NE(r.fileCache.ptr.obj, 0u);
    EXPECT_EQ(ref<M3gLoader>(r.loader.ptr.obj).cache, r.fileCache.ptr.obj);
    SharedPtr old_cache{0, 0}, old_loader{0, 0};
    shared_copy(old_cache, r.fileCache.ptr);
    shared_copy(old_loader, r.loader.ptr);
    f_00060bfc(reg.addr, 0, 0, 0, sp());
    EXPECT_NE(r.fileCache.ptr.obj, old_cache.obj);
    EXPECT_EQ(ref<M3gLoader>(r.loader.ptr.obj).cache, r.fileCache.ptr.obj);
    // the registry let go of the old pair: this test holds the last uses
    EXPECT_EQ(ref<SharedControlBlock>(old_cache.ctrl).use_count, 1u);
    EXPECT_EQ(ref<SharedControlBlock>(old_loader.ctrl).use_count, 1u);
    f_00060ad0(gaddr(&old_loader), 0, 0, 0, sp());
    f_0005fb30(gaddr(&old_cache), 0, 0, 0, sp());
    // the directories are left alone by a re-arm
    EXPECT_EQ(narrow(units(r.modelDirectory)), reg.files.root + "/models/");

    // the cache with the table lock held, until the matching unlock
    EXPECT_EQ(lo32(f_0005f7a8(reg.addr, 0, 0, 0, sp())), r.fileCache.ptr.obj);
    EXPECT_EQ(ref<RecursiveLock>(r.tableLock).owner, pthread_self_id());
    f_0005f7a0(reg.addr, 0, 0, 0, sp());
    EXPECT_EQ(ref<RecursiveLock>(r.tableLock).owner, 0u);
    EXPECT_EQ(lo32(f_0005f660(reg.addr, 0, 0, 0, sp())), reg.addr);

    // each log channel is made once
    for (fn_t getter : {f_0005de78, f_0005e3d4, f_00061840, f_000620f0}) {
        const u32 first = lo32(getter(0, 0, 0, 0, sp()));
        EXPECT_NE(first, 0u);
        EXPECT_EQ(lo32(getter(0, 0, 0, 0, sp())), first);
    }
}

TEST_F(Registries, ShutdownEmptiesEverythingAndTheLocksAreGone) {
    const auto r = cvtest::run_in_child([] {
        Registry reg;
        reg.model("hero.m3g", animmodel::write({}));
        Text name(u"hero.m3g");
        ResourceRegistry& s = reg.r();
        const u32 pools = s.modelPools.size;
        f_00062c38(reg.addr, name.addr(), 1, 0, sp());
        report_check(s.modelPools.size == pools + 1, "one pool more");
        f_00061110(reg.addr, 0, 0, 0, sp());
        report_check(s.modelDirectory.begin == s.modelDirectory.end, "directories empty");
        report_check(!s.loader.ptr.obj && !s.fileCache.ptr.obj, "no loader, no cache");
        report_check(s.modelPools.size == 0, "no pools");
        report_check(!s.loadLock && !s.tableLock && !s.screenCamera, "no locks, no camera");
        report_check(lo32(f_0005f7a8(reg.addr, 0, 0, 0, sp())) == 0, "no cache handed out");
        f_0005f7a0(reg.addr, 0, 0, 0, sp());
        f_00060bfc(reg.addr, 0, 0, 0, sp());
        report_check(s.loader.ptr.obj && s.fileCache.ptr.obj, "re-armed");
        report_check(!s.loadLock && !s.tableLock, "still without locks");
        std::printf("checked\n");
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "checked\n");
    EXPECT_EQ(r.err.find("bad:"), std::string::npos) << r.err;
}

}  // namespace
