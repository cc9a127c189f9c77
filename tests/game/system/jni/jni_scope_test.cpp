// The JNI environment scope against a Java VM double (whether the thread has an environment is
// up to the test), and the platform's elapsed time from its stopwatch.
#include <algorithm>
#include <chrono>
#include <thread>

#include "../platform_test_util.h"
#include "game/shell/jni_entry.h"
#include "game/shell/types.h"

using ptest::sp;

namespace {

// Stands in for the Java VM and its environment. As in JNI, a handle points to a word that holds
// the address of a function table. The stubs log in call order, so comparing the whole log checks
// order as well as presence.
struct VmDouble {
    bool known = true;  // GetEnv succeeds
    std::vector<std::string> log;
    u32 vm[2] = {};
    u32 env[2] = {};
    u32 vm_table[8] = {};
    u32 env_table[24] = {};
};
// The stubs are plain functions without a context argument, so they reach the fixture's double
// through this pointer, which SetUp sets first.
VmDouble* g_vm;

u64 get_env(u32, u32 out, u32 version, u32, u32) {
    g_vm->log.push_back("GetEnv " + std::to_string(version));
    // On failure the output word stays unwritten, so the scope's environment can then come only
    // from the attach stub.
    if (!g_vm->known) return ret(u32(-2));
    ref<u32>(out) = gaddr(g_vm->env);
    return ret(0);
}
u64 attach(u32, u32 out, u32, u32, u32) {
    g_vm->log.push_back("Attach");
    ref<u32>(out) = gaddr(g_vm->env);
    return ret(0);
}
u64 detach(u32 vm, u32, u32, u32, u32) {
    // A different VM handle gets its own text, which makes the exact log comparison fail.
    g_vm->log.push_back(vm == gaddr(g_vm->vm) ? "Detach" : "Detach other");
    return ret(0);
}
u64 push_frame(u32, u32 capacity, u32, u32, u32) {
    g_vm->log.push_back("Push " + std::to_string(capacity));
    return ret(0);
}
u64 pop_frame(u32, u32 result, u32, u32, u32) {
    g_vm->log.push_back("Pop " + std::to_string(result));
    return ret(result);
}

class JniScope : public testing::Test {
protected:
    void SetUp() override {
        ptest::ensure_environment();
        g_vm = &vm;
        vm.vm[0] = gaddr(vm.vm_table);
        vm.env[0] = gaddr(vm.env_table);
        // The indexes are the JNI table positions, reserved leading entries included. The code
        // under test calls by position, so they cannot be renumbered.
        vm.vm_table[4] = ktest::stub_of("test_vm_attach", attach);
        vm.vm_table[5] = ktest::stub_of("test_vm_detach", detach);
        vm.vm_table[6] = ktest::stub_of("test_vm_get_env", get_env);
        vm.env_table[19] = ktest::stub_of("test_env_push", push_frame);
        vm.env_table[20] = ktest::stub_of("test_env_pop", pop_frame);
        saved_vm = g_java_vm;
        saved_bindings = g_java_asset_bindings;
        g_java_vm = gaddr(vm.vm);
        g_java_asset_bindings.vm = gaddr(vm.vm);
        // This differs from the double's environment, so by default an attached thread counts as
        // one the scope must detach.
        g_java_asset_bindings.env = 0x1234;  // another thread's environment
    }
    void TearDown() override {
        g_java_vm = saved_vm;
        g_java_asset_bindings = saved_bindings;
    }
    u32 scope_env() { return scope[0]; }
    // Only the byte after the environment word is the flag, so the rest of that word does not
    // matter.
    u8 attached() { return ref<u8>(gaddr(scope) + 4); }
    void open() { f_0026c26c(gaddr(scope), 0, 0, 0, sp()); }
    void close() { f_0026c2f4(gaddr(scope), 0, 0, 0, sp()); }

    VmDouble vm;
    // The filler is neither a valid environment nor a flag of 0 or 1, so the checks prove that
    // opening wrote both.
    u32 scope[2] = {0xDEAD, 0xDEAD};
    u32 saved_vm = 0;
    JavaAssetBindings saved_bindings{};
};

TEST_F(JniScope, AThreadWithAnEnvironmentIsNeitherAttachedNorDetached) {
    open();
    EXPECT_EQ(scope_env(), gaddr(vm.env));
    EXPECT_EQ(attached(), 0);
    close();
    EXPECT_EQ(vm.log, (std::vector<std::string>{"GetEnv 65538", "Push 16", "Pop 0"}));
}

TEST_F(JniScope, AThreadWithoutOneIsAttachedAndDetachedAgain) {
    vm.known = false;
    open();
    EXPECT_EQ(scope_env(), gaddr(vm.env));
    EXPECT_EQ(attached(), 1);
    close();
    // The frame is popped before the detach, because popping needs the environment that detaching
    // ends.
    EXPECT_EQ(vm.log, (std::vector<std::string>{"GetEnv 65538", "Attach", "Push 16", "Pop 0", "Detach"}));
}

TEST_F(JniScope, TheThreadThatSetUpTheAssetBindingsIsNeverDetached) {
    vm.known = false;
    // Attaching now yields the very environment recorded in the bindings, so closing ends with the
    // pop and no detach.
    g_java_asset_bindings.env = gaddr(vm.env);
    open();
    close();
    EXPECT_EQ(vm.log.back(), "Pop 0");
}

TEST_F(JniScope, NestedScopesPushAndPopTheirOwnFrames) {
    u32 inner[2];
    open();
    f_0026c26c(gaddr(inner), 0, 0, 0, sp());
    f_0026c2f4(gaddr(inner), 0, 0, 0, sp());
    close();
    EXPECT_EQ(std::count(vm.log.begin(), vm.log.end(), "Push 16"), 2);
    EXPECT_EQ(std::count(vm.log.begin(), vm.log.end(), "Pop 0"), 2);
}

TEST(PlatformElapsedTime, TheStopwatchReportsItsTimeInItsUnits) {
    ptest::ensure_environment();
    PlatformObject p;
    f_0027f738(gaddr(&p), 0, 0, 0, sp());
    p.clock.factor = 0.001f;  // milliseconds
    p.clock.elapsed = 2400;
    // 2400 * 0.001 is 2.4 and gives 2, while 2600 * 0.001 is 2.6 and gives 3.
    EXPECT_EQ(f_002800e0(gaddr(&p), 0, 0, 0, sp()), 2u);
    p.clock.elapsed = 2600;
    EXPECT_EQ(f_002800e0(gaddr(&p), 0, 0, 0, sp()), 3u) << "rounds to the nearest unit";
    p.clock.elapsed = 0;
    p.clock.factor = 1.0f;
    const s64 now = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    p.clock.start = now - 5000;  // running for 5 ms
    const u64 first = f_002800e0(gaddr(&p), 0, 0, 0, sp());
    EXPECT_GE(first, 5000u);
    // The loose upper limit of five seconds tolerates a slow machine but still catches a result
    // that is the time since the epoch.
    EXPECT_LT(first, 5000000u);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    EXPECT_GT(f_002800e0(gaddr(&p), 0, 0, 0, sp()), first) << "a running stopwatch keeps counting";
    EXPECT_EQ(p.clock.start, now - 5000) << "and keeps running";
}

}  // namespace
