// Platform object support: the teardown's order and what it leaves, the teardown with the Java
// notification, the platform classes' destructors, the key code table and the limits records.
#include "../platform_test_util.h"
#include "game/shell/jni_entry.h"
#include "game/shell/types.h"
#include "jvm/jmethods.h"
#include "jvm/jni.h"

using ktest::FakeObject;
using ptest::sp;

namespace {

// Wires a real platform object to recording fakes, so a test can read the order of the teardown
// from the calls they receive. The property store and the registry are real and are checked by
// their contents.
class PlatformTeardown : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        // The platform is set up first and the fakes are written into its words afterwards, so the
        // set-up cannot overwrite them.
        f_0027f738(p(), 0, 0, 0, sp());
        platform.allocator = allocator.addr();
        platform.bus = bus.addr();
        platform.hub = hub.addr();
        platform.registry = manager.addr();
        platform.callback = monitor.addr();
        // The property map needs its allocator before the one entry is added. That entry gives the
        // teardown something to free.
        f_002833f4(store(), lo32(f_0027e560(0, 0, 0, 0, sp())), 0, 0, sp());
        f_00284178(store(), gaddr("key"), gaddr("value"), 0, sp());
        f_00281d54(registry_alloc.addr(), 0, 0, 0, sp());
        // Drops the calls made during the set-up, so that a trail starts with the teardown itself.
        ktest::clear_calls();
    }
    // Runs after every test, also when the test has already removed the registry, and while
    // registry_alloc still exists.
    void TearDown() override { f_002820f4(0, 0, 0, 0, sp()); }
    u32 p() { return gaddr(&platform); }
    // The property store is a part inside the platform object; its functions take the address of
    // that part, not of the whole.
    u32 store() { return p() + offsetof(PlatformObject, property_vtable); }

    // The calls made on the platform's objects, as "object.slot" in order.
    std::vector<std::string> trail() {
        std::vector<std::string> out;
        const std::map<u32, std::string> names = {{allocator.addr(), "allocator"},
                                                  {bus.addr(), "bus"},
                                                  {hub.addr(), "hub"},
                                                  {manager.addr(), "manager"},
                                                  {monitor.addr(), "monitor"}};
        for (const auto& c : ktest::calls()) {
            auto it = names.find(c.obj);
            if (it == names.end()) continue;
            std::string s = it->second + "." + std::to_string(c.slot);
            // Allocator calls also name the object passed, as in "allocator.4(manager)". An
            // address outside the five makes at() throw, so an unexpected free fails the test.
            if (c.obj == allocator.addr()) s += "(" + names.at(c.a) + ")";
            out.push_back(s);
        }
        return out;
    }

    PlatformObject platform;
    FakeObject allocator{"allocator"}, bus{"bus"}, hub{"hub"}, manager{"manager"}, monitor{"monitor"};
    ktest::CountingAllocator registry_alloc;
};

TEST_F(PlatformTeardown, DestroysManagerMonitorHubAndBusInOrderAndEmptiesTheRest) {
    // Each object is closed, destroyed and then freed through the allocator before the next one is
    // touched. The allocator's own word must stay set until the bus, the last of them, is freed.
    f_0028026c(p(), 0x11, 0x22, 0, sp());
    EXPECT_EQ(trail(),
              (std::vector<std::string>{"manager.10", "manager.7", "allocator.4(manager)", "monitor.4",
                                        "monitor.0", "allocator.4(monitor)", "hub.4", "hub.1",
                                        "allocator.4(hub)", "bus.3", "bus.0", "allocator.4(bus)"}));
    const auto shutdown = ktest::calls_of(manager.addr(), 10);
    EXPECT_EQ(shutdown[0].a, 0x11u);
    EXPECT_EQ(shutdown[0].b, 0x22u);
    // The OR of the five words is 0 only if every one of them is 0.
    EXPECT_EQ(platform.bus | platform.hub | platform.registry | platform.callback | platform.allocator, 0u);
    EXPECT_TRUE(ptest::entries(store()).empty());
    EXPECT_EQ(platform.config_map.alloc[0], 0u);
    EXPECT_EQ(platform.property_word, 0u);
    EXPECT_EQ(lo32(f_00281dcc(0, 0, 0, 0, sp())), 0u) << "the registry is gone";
    EXPECT_EQ(registry_alloc.live, 0);
}

TEST_F(PlatformTeardown, AnObjectThatClearsItsWordWhileClosingIsNotDestroyedAgain) {
    // The monitor empties the platform's word during its closing call, slot 4. The teardown has to
    // read the word again after that call; with the address kept from before, it would destroy and
    // free the object a second time.
    monitor.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 {
        if (slot == 4) platform.callback = 0;
        return 0;
    };
    f_0028026c(p(), 0, 0, 0, sp());
    // Just the closing call arrives: no slot 0, and no free in the allocator's calls.
    EXPECT_EQ(ktest::calls_of(monitor.addr()).size(), 1u);
    for (const auto& c : ktest::calls_of(allocator.addr())) EXPECT_NE(c.a, monitor.addr());
}

TEST_F(PlatformTeardown, TheNotifyingTeardownTellsTheJavaSideAfterwards) {
    g_java_vm = gaddr(g_vm_obj);
    // The Java call log is a global switch, so its value is put back after the run. With it on,
    // each Java call is printed, and the captured output shows whether the notification was made.
    const int was = g_log_java;
    g_log_java = 1;
    testing::internal::CaptureStdout();
    f_0027f888(p(), 0, 0, 0, sp());
    const std::string out = testing::internal::GetCapturedStdout();
    g_log_java = was;
    EXPECT_EQ(platform.allocator, 0u);
    EXPECT_NE(out.find("call com/qx/nimbus/PowerManagerAndroid.ReleaseWakeLock ()V"), std::string::npos)
        << out;
}

TEST_F(PlatformTeardown, ThePlatformDestructorsDestroyThePropertyStore) {
    f_0027f710(p(), 0, 0, 0, sp());
    // Each destructor level writes its own table into the object, so the table left at the end
    // names the level that ran last.
    EXPECT_EQ(platform.vtable, gaddr(vt_PlatformBase)) << "the base runs last";
    EXPECT_EQ(platform.property_vtable, gaddr(vt_PropertyStore));
    EXPECT_EQ(platform.config_map.size, 1u) << "the map words are left as they are";
    // The size still reads 1 although the entry is freed. Without this restart the second
    // destructor would walk nodes that no longer exist.
    f_00283410(store(), 0, 0, 0, sp());  // the nodes are gone: start the map again
    f_00280158(p(), 0, 0, 0, sp());
    EXPECT_EQ(platform.vtable, gaddr(vt_PlatformBase));
}

TEST(PlatformKeyCodes, DigitsLettersTableAndOutOfRange) {
    ptest::ensure_environment();
    // Android key codes and their characters. Digits and letters run in step with the code: 29 is
    // 'a', so 54, which is 25 further, is 'z'. The second digit range, from 144 to 153, gives the
    // same characters as 7 to 16. Codes without a character give 0, as do those past the table's
    // end, and 0xFFFFFFFF checks that a code of -1 does not index before the table.
    const struct {
        u32 code, ch;
    } table[] = {{7, '0'}, {16, '9'}, {29, 'a'}, {54, 'z'},  {62, ' '},  {66, '\n'},
                 {67, 8},  {56, '.'}, {76, '/'}, {144, '0'}, {153, '9'}, {160, '\n'},
                 {0, 0},   {4, 14},   {103, 15}, {102, 16}, {19, 0},   {164, 0},   {165, 0},   {0xFFFFFFFF, 0}};
    for (const auto& row : table)
        EXPECT_EQ(lo32(f_0028459c(0, row.code, 0, 0, sp())), row.ch) << "key code " << row.code;
}

TEST(PlatformSmallOperations, IdentityForwardersAndTheLimitsRecords) {
    ptest::ensure_environment();
    // The first two calls return both words unchanged, and the third returns its address moved on
    // by 4. The last keeps its first word and sets the second to the largest signed 32-bit value.
    EXPECT_EQ(f_002828dc(0x100, 0x200, 0, 0, sp()), ret(0x100, 0x200));
    EXPECT_EQ(f_002845dc(0x100, 0x200, 0, 0, sp()), ret(0x100, 0x200));
    EXPECT_EQ(lo32(f_00283408(0x100, 0, 0, 0, sp())), 0x104u);
    EXPECT_EQ(f_00282b10(0x33, 0, 0, 0, sp()), ret(0x33, 0x7FFFFFFF));
}

}  // namespace
