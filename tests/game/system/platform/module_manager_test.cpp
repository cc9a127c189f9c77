// The module manager: construction and init, auto-created modules, acquiring by descriptor and by
// type id with use counts, releasing (also from inside a release), shutting everything down, its
// listeners and its destruction; the registry's destruction.
#include <deque>
#include <memory>
#include <set>

#include "../platform_test_util.h"

using ktest::FakeObject;
using ptest::sp;

namespace {

// A module made by the test factories: its object and its interface, a use count kept by the
// module, and a log of the calls the manager made on it.
struct TestModule {
    // The manager keeps the object's address in its active list but hands the interface's address
    // to callers, so the two are separate fakes and a mix-up shows.
    FakeObject obj{"module"};
    FakeObject iface{"iface"};
    std::string name;
    u32 type_id = 0;
    int uses = 0;
    u32 factory_args[3] = {};
    // Runs inside the destroy call, so a test can call back into the manager while a release is in
    // progress.
    std::function<void()> on_destroy;
};

// Owns the modules past their destroy call, so tests can still read their counts and addresses.
// Each sits behind its own pointer, which keeps the address captured by its hook valid as more are
// added.
std::deque<std::unique_ptr<TestModule>>& modules() {
    static std::deque<std::unique_ptr<TestModule>> m;
    return m;
}
std::vector<std::string>& log() {
    static std::vector<std::string> l;
    return l;
}

// Serves as the creation function for every registered kind. The module has no name until its init
// call, which is why the creation entry in the log carries none.
u64 factory(u32 allocator, u32 platform, u32 argument, u32, u32) {
    modules().push_back(std::make_unique<TestModule>());
    TestModule* m = modules().back().get();
    m->factory_args[0] = allocator;
    m->factory_args[1] = platform;
    m->factory_args[2] = argument;
    m->obj.hook = [m](u32 slot, u32 a, u32 b, u32 c, u32) -> u64 {
        switch (slot) {
            case MODULE_SLOT_INTERFACE:
                return m->iface.addr();
            case MODULE_SLOT_ADD_USE:
                m->uses++;
                break;
            case MODULE_SLOT_DROP_USE:
                // The remaining count is the answer the manager acts on: with two uses, the first
                // release gets 1 and leaves the module alone, the second gets 0 and ends it.
                return u32(--m->uses);
            case MODULE_SLOT_DESTROY:
                log().push_back("destroy " + m->name);
                // The log entry is written first, so anything a nested release logs comes after
                // this module's own destroy line.
                if (m->on_destroy) m->on_destroy();
                break;
            case MODULE_SLOT_SHUTDOWN:
                log().push_back("shutdown " + m->name);
                break;
            case MODULE_SLOT_INIT:
                // The module takes its identity and name from the info it is given.
                m->type_id = lo32(vcall(b, INFO_SLOT_IDENTITY, 0, 0, 0, ptest::sp()));
                // From here on, slot 0 of the interface answers with the module's type id.
                m->iface.answers[0] = m->type_id;
                m->name = ptest::text(lo32(vcall(b, INFO_SLOT_NAME, 0, 0, 0, ptest::sp())));
                log().push_back("init " + m->name);
                (void)a, (void)c;
                break;
        }
        return 0;
    };
    log().push_back("create");
    return ret(m->obj.addr());
}

// Builds a registry and a manager for each test. Kinds have to be registered before init if they
// are to start automatically, so tests call add first and init second.
class ModuleManagerTest : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        // Both lists are function statics that outlive a test, so they are emptied here.
        modules().clear();
        log().clear();
        ktest::clear_calls();
        // The registry has its own counting allocator, apart from the manager's, so the check in
        // TearDown covers registry memory alone.
        registry = lo32(f_00281d54(registry_alloc.addr(), 0, 0, 0, sp()));
        // The manager's allocator: blocks from the host heap; frees are only recorded.
        allocator.hook = [](u32 slot, u32 a, u32, u32, u32) -> u64 {
            return slot == ALLOC_SLOT_ALLOCATE ? ret(gaddr(std::calloc(1, a))) : 0;
        };
        // A recognisable answer that init is expected to store in the manager.
        platform.answers[2] = 0x5150;
        f_00280a34(m(), 0, 0, 0, sp());
    }
    void TearDown() override {
        // Nodes added by the test are freed along with the registry, so the live count must come
        // back to 0 whatever was registered.
        f_002820f4(0, 0, 0, 0, sp());
        EXPECT_EQ(registry_alloc.live, 0) << "the registry frees every node and itself";
    }

    // Registers a module kind under a name: the factory form, or the name form (second factory).
    void add(const char* name, u32 type, bool auto_create, bool named = false, u32 variant = 0) {
        ModuleRegistration r;
        const u32 fn = ktest::stub_of("test_module_factory", factory);
        // The first four arguments go in registers and the rest on the stack. The named form uses
        // the fourth for the variant and moves the name to the stack. The other form has the name
        // there instead, so the variant parameter has no effect without the named flag.
        if (named)
            f_00281fa0(gaddr(&r), fn, type, variant,
                       StackArgs(sp(), {gaddr(name), gaddr(""), auto_create ? 1u : 0u, 0}).sp);
        else
            f_00282000(gaddr(&r), fn, type, gaddr(name),
                       StackArgs(sp(), {gaddr(""), auto_create ? 1u : 0u}).sp);
        f_00282614(gaddr(name), gaddr(&r), 0, 0, sp());
    }
    u32 info(const char* name) {
        const u32 d = lo32(f_00282544(gaddr(name), 0, 0, 0, sp()));
        // The lookup returns a registration, while the manager wants the descriptor inside it. A
        // missing name must stay 0, because adding the offset would turn it into a bad address
        // that looks valid.
        return d ? d + offsetof(ModuleRegistration, descriptor) : 0;
    }
    void init() { f_00281b40(m(), allocator.addr(), platform.addr(), 0, sp()); }
    u32 acquire(const char* name) { return lo32(f_00281958(m(), info(name), 0, 0, sp())); }
    void release(u32 iface) { f_00280e10(m(), iface, 0, 0, sp()); }
    // Copies the list as it stands, null entries included, which the nested release test depends
    // on.
    std::vector<u32> active() {
        std::vector<u32> out;
        for (u32 a = manager.active.begin; a != manager.active.end; a += 4) out.push_back(ref<u32>(a));
        return out;
    }
    u32 m() { return gaddr(&manager); }

    ktest::CountingAllocator registry_alloc;
    FakeObject allocator{"allocator"};
    FakeObject platform{"platform"};
    ModuleManager manager;
    u32 registry = 0;
};

TEST_F(ModuleManagerTest, ConstructionLeavesEverythingEmptyOnTheSystemAllocator) {
    const u32 system = lo32(f_0027e560(0, 0, 0, 0, sp()));
    EXPECT_EQ(manager.vtable, gaddr(vt_ModuleManager));
    EXPECT_EQ(manager.vtable2, gaddr(vt_ModuleManagerSecond));
    // Joined with OR, the three words give 0 only if each of them is 0.
    EXPECT_EQ(manager.allocator | manager.platform | manager.platform_answer, 0u);
    EXPECT_EQ(manager.listeners.vtable, gaddr(vt_SysListenerList));
    EXPECT_EQ(manager.listeners.pending, 0);
    for (const WordVector* v : {&manager.listeners.entries, &manager.active, &manager.autos}) {
        EXPECT_EQ(v->begin | v->end | v->cap, 0u);
        EXPECT_EQ(v->alloc.allocator, system);
        EXPECT_EQ(v->alloc.flags, 0u);
    }
}

TEST_F(ModuleManagerTest, InitWithAnEmptyRegistryCreatesNothingAndReservesTenEntries) {
    init();
    EXPECT_EQ(manager.allocator, allocator.addr());
    EXPECT_EQ(manager.platform, platform.addr());
    EXPECT_EQ(manager.platform_answer, 0x5150u);
    // Init puts its question to the platform once, passing the allocator and the platform itself.
    const auto asked = ktest::calls_of(platform.addr(), 2);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].a, allocator.addr());
    EXPECT_EQ(asked[0].b, platform.addr());
    // The pointers are byte addresses: ten entries of four bytes make 40.
    EXPECT_EQ(manager.active.cap - manager.active.begin, 40u);
    EXPECT_EQ(manager.active.end, manager.active.begin);
    EXPECT_EQ(manager.active.alloc.allocator, allocator.addr());
    EXPECT_EQ(manager.autos.alloc.allocator, allocator.addr());
    EXPECT_EQ(manager.listeners.entries.alloc.allocator, allocator.addr());
    EXPECT_TRUE(modules().empty());
}

TEST_F(ModuleManagerTest, InitCreatesTheAutoStartModulesInNameOrder) {
    // Registered ahead of Alpha on purpose, so that creation in registration order would fail the
    // test.
    add("Zeta", 7, true);
    add("Alpha", 5, true);
    add("Manual", 6, false);
    init();
    ASSERT_EQ(modules().size(), 2u);
    EXPECT_EQ(modules()[0]->name, "Alpha");
    EXPECT_EQ(modules()[1]->name, "Zeta");
    std::vector<u32> autos;
    for (u32 a = manager.autos.begin; a != manager.autos.end; a += 4) autos.push_back(ref<u32>(a));
    // The two lists hold different addresses for the same modules: interfaces in the automatic
    // list, objects in the active one.
    EXPECT_EQ(autos, (std::vector<u32>{modules()[0]->iface.addr(), modules()[1]->iface.addr()}));
    EXPECT_EQ(active(), (std::vector<u32>{modules()[0]->obj.addr(), modules()[1]->obj.addr()}));
}

TEST_F(ModuleManagerTest, AcquiringTwiceCreatesOnceAndCountsBothUses) {
    add("Display", 400, false);
    init();
    const u32 first = acquire("Display");
    const u32 second = acquire("Display");
    ASSERT_EQ(modules().size(), 1u);
    TestModule& mod = *modules()[0];
    EXPECT_EQ(first, mod.iface.addr());
    EXPECT_EQ(second, first);
    EXPECT_EQ(mod.uses, 2);
    EXPECT_EQ(mod.factory_args[0], allocator.addr());
    EXPECT_EQ(mod.factory_args[1], platform.addr());
    // This kind was registered in the form without a variant, so its creation argument is 0.
    EXPECT_EQ(mod.factory_args[2], 0u);
    // A new module: a use, then the list, then init with (platform, info, allocator).
    const auto init_calls = ktest::calls_of(mod.obj.addr(), MODULE_SLOT_INIT);
    ASSERT_EQ(init_calls.size(), 1u);
    EXPECT_EQ(init_calls[0].a, platform.addr());
    EXPECT_EQ(init_calls[0].b, info("Display"));
    EXPECT_EQ(init_calls[0].c, allocator.addr());
    // The second acquire raises the use count but adds no second entry.
    EXPECT_EQ(active(), std::vector<u32>{mod.obj.addr()});
}

TEST_F(ModuleManagerTest, TheSecondFactoryGetsTheInfosCreationArgument) {
    add("Keyboard", 600, false, true, 0x77);
    init();
    EXPECT_NE(lo32(f_00280974(m(), 600, 0x77, 0, sp())), 0u);
    ASSERT_EQ(modules().size(), 1u);
    EXPECT_EQ(modules()[0]->factory_args[2], 0x77u) << "info slot 10 answers the variant word";
}

TEST_F(ModuleManagerTest, AcquireByTypeNeedsTypeAndVariantToMatch) {
    add("Touch", 1000, false);
    init();
    // The type exists here, but it was registered with variant 0. The next call has the variant
    // right and the type wrong. Neither may run the factory.
    EXPECT_EQ(lo32(f_00280974(m(), 1000, 1, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00280974(m(), 999, 0, 0, sp())), 0u);
    EXPECT_TRUE(modules().empty());
    const u32 iface = lo32(f_00280974(m(), 1000, 0, 0, sp()));
    ASSERT_EQ(modules().size(), 1u);
    EXPECT_EQ(iface, modules()[0]->iface.addr());
}

TEST_F(ModuleManagerTest, AnInfoOutsideTheRegistryAcquiresNothing) {
    add("Display", 400, false);
    init();
    ModuleDescriptor stray;
    // The stray descriptor carries a registered name and type number, which is not enough to
    // acquire the module. A null info also gives 0.
    f_00288500(gaddr(&stray), 0, gaddr("Display"), 0, StackArgs(sp(), {400, 0}).sp);
    EXPECT_EQ(lo32(f_00281958(m(), gaddr(&stray), 0, 0, sp())), 0u);
    EXPECT_EQ(lo32(f_00281958(m(), 0, 0, 0, sp())), 0u);
    EXPECT_TRUE(modules().empty());
}

TEST_F(ModuleManagerTest, TheLastReleaseShutsDownDestroysAndFreesTheModule) {
    add("Display", 400, false);
    init();
    const u32 iface = acquire("Display");
    acquire("Display");
    // Drops the calls made so far, so the frees counted below belong to the releases.
    ktest::clear_calls();
    release(iface);
    EXPECT_EQ(modules()[0]->uses, 1);
    EXPECT_EQ(active().size(), 1u);
    // One use is left, so the first release must not have logged a shutdown or destroy.
    EXPECT_EQ(log().back(), "init Display");
    release(iface);
    EXPECT_EQ(log(),
              (std::vector<std::string>{"create", "init Display", "shutdown Display", "destroy Display"}));
    EXPECT_TRUE(active().empty());
    const auto frees = ktest::calls_of(allocator.addr(), ALLOC_SLOT_FREE);
    ASSERT_EQ(frees.size(), 1u);
    // The block returned to the allocator is the object, not the interface. The fake allocator
    // only records the free, so the module can still be inspected.
    EXPECT_EQ(frees[0].a, modules()[0]->obj.addr());
    EXPECT_EQ(frees[0].b, 0u);
    release(iface);  // no such module any more: nothing happens
    release(0);
    EXPECT_EQ(log().size(), 4u);
}

TEST_F(ModuleManagerTest, AReleaseInsideAReleaseLeavesItsNullUntilTheOuterOneEnds) {
    add("Outer", 1, false);
    add("Inner", 2, false);
    init();
    const u32 outer = acquire("Outer");
    const u32 inner = acquire("Inner");
    std::vector<u32> seen_inside;
    // Destroying Outer releases Inner, so the manager is entered again while its first release is
    // still running. The list is captured at that moment: it still has two entries, Outer's
    // address and a null for Inner. Both are gone once the outer call returns.
    modules()[0]->on_destroy = [&] {
        release(inner);
        seen_inside = active();
    };
    release(outer);
    ASSERT_EQ(seen_inside.size(), 2u);
    EXPECT_EQ(seen_inside[1], 0u) << "the inner module's entry waits as a null";
    EXPECT_NE(seen_inside[0], 0u) << "the outer entry is nulled after its destructor";
    EXPECT_TRUE(active().empty());
}

TEST_F(ModuleManagerTest, ShutdownAnnouncesEveryModuleThenReleasesThemFromTheBack) {
    add("A", 1, false);
    add("B", 2, false);
    init();
    FakeObject listener("listener");
    f_0028145c(m(), listener.addr(), 0, 0, sp());
    const u32 a = acquire("A");
    const u32 b = acquire("B");
    // Removes the creation and init entries, leaving just what the shutdown does.
    log().clear();
    f_00280cdc(m(), 0, 0, 0, sp());
    const auto told = ktest::calls_of(listener.addr(), 3);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].a, m());
    // The listener is told of the interfaces, newest first, in the same back-to-front order as the
    // releases below.
    EXPECT_EQ(told[0].b, b);
    EXPECT_EQ(told[1].b, a);
    EXPECT_EQ(log(), (std::vector<std::string>{"shutdown B", "destroy B", "shutdown A", "destroy A"}));
    EXPECT_TRUE(active().empty());
}

TEST_F(ModuleManagerTest, ListenersAreAddedOnceAndNotifiedThroughTheirSlots) {
    init();
    FakeObject first("first"), second("second");
    f_0028145c(m(), first.addr(), 0, 0, sp());
    f_0028145c(m(), first.addr(), 0, 0, sp());
    f_0028145c(m(), 0, 0, 0, sp());
    f_0028145c(m(), second.addr(), 0, 0, sp());
    // Four calls leave two entries of four bytes: the repeated listener and the null are both
    // refused.
    EXPECT_EQ(manager.listeners.entries.end - manager.listeners.entries.begin, 8u);
    // A removal leaves a null that the next notification squeezes out.
    ref<u32>(manager.listeners.entries.begin) = 0;
    // The null and this count belong together, so the test sets both by hand to imitate one
    // removal. The notification must compact the list to one entry and bring the count back to 0.
    manager.listeners.pending = 1;
    f_00280bd4(m(), 0xAB, 0, 0, sp());
    EXPECT_TRUE(ktest::calls_of(first.addr()).empty());
    const auto got = ktest::calls_of(second.addr(), 2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].a, m());
    EXPECT_EQ(got[0].b, 0xABu);
    EXPECT_EQ(manager.listeners.entries.end - manager.listeners.entries.begin, 4u);
    EXPECT_EQ(manager.listeners.pending, 0);
}

TEST_F(ModuleManagerTest, TheDestructorReleasesTheListsStorage) {
    // The automatic module and the listener give all three lists storage, so each has a block to
    // free.
    add("A", 1, true);
    init();
    FakeObject listener("listener");
    f_0028145c(m(), listener.addr(), 0, 0, sp());
    ktest::clear_calls();
    // Noted beforehand, because the destructor gives these blocks up.
    const u32 active_storage = manager.active.begin, autos_storage = manager.autos.begin,
              list_storage = manager.listeners.entries.begin;
    vcall(m(), MANAGER_SLOT_DESTROY, 0, 0, 0, sp());
    std::set<u32> freed;
    for (const auto& c : ktest::calls_of(allocator.addr(), ALLOC_SLOT_FREE)) freed.insert(c.a);
    // The order of the frees does not matter, hence the set. The module's object is not in it: the
    // destructor frees the lists' storage and does not release modules that are still active.
    EXPECT_EQ(freed, (std::set<u32>{active_storage, autos_storage, list_storage}));
    EXPECT_EQ(manager.vtable, gaddr(vt_ModuleManager));
}

TEST_F(ModuleManagerTest, TheSecondBaseThunksReachTheManager) {
    init();
    ktest::clear_calls();
    // The second vtable pointer is one word into the manager, so a call through that base arrives
    // with this address and has to be moved back by 4. Only the active list reserved storage
    // during init, so a correct adjustment leads to exactly one free.
    f_00281548(m() + 4, 0, 0, 0, sp());
    EXPECT_EQ(ktest::calls_of(allocator.addr(), ALLOC_SLOT_FREE).size(), 1u) << "the active list's storage";
}

}  // namespace
