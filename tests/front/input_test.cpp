// Input delivery: the natives called for pointers, keys and the lifecycle, with the ids the
// library hands out.
#include "input_fixture.h"
#include "jvm/jmethods.h"

namespace {

const std::string P = reclib::PREFIX;
using Names = std::vector<std::string>;

// Three events go in with one load, so the list of calls shows both the lazy fetch and the reuse:
// five id getters run before the first delivery, and the second and third events add just one
// pointer call each.
TEST_F(InputTest, FirstPointerEventFetchesTheIdsOnce) {
    // The answer is 0 although the event is delivered. The next test gets 0 with the pointer
    // native missing too, so 0 does not tell a caller that an event was lost.
    EXPECT_EQ(host_pointer_id(0, 3, 10.5f, 20.25f), 0u);
    host_pointer_module(1, 4, 1, 11.0f, 21.0f);
    host_pointer_id(2, 5, 12.0f, 22.0f);
    EXPECT_EQ(
        reclib::names(),
        (Names{"TouchSurfaceAndroid_NativeGetIdRawPointerDown",
               "TouchSurfaceAndroid_NativeGetIdRawPointerMove", "TouchSurfaceAndroid_NativeGetIdRawPointerUp",
               "ModuleCatalog_NativeGetModuleTypeIdTouchScreen",
               "ModuleCatalog_NativeGetModuleTypeIdTouchPad", "TouchSurfaceAndroid_NativeOnPointerEvent",
               "TouchSurfaceAndroid_NativeOnPointerEvent", "TouchSurfaceAndroid_NativeOnPointerEvent"}));
    // The getters take indexes 0 to 4, which makes index 5 the first delivery.
    const reclib::Call& c = reclib::calls[5];
    EXPECT_EQ(reclib::describe(c),
              "TouchSurfaceAndroid_NativeOnPointerEvent(env, class "
              "com/qx/nimbus/TouchSurfaceAndroid, 701, 1200)");
    // Four arguments travel in registers (env, class, raw action 701, module 1200). The pointer id
    // and both coordinates follow on the stack, the coordinates as float bits.
    EXPECT_EQ(c.stack[0], 3u);
    EXPECT_EQ(c.stack_float(1), 10.5f);
    EXPECT_EQ(c.stack_float(2), 20.25f);
    EXPECT_EQ(reclib::events(), (Events{{"down", 3, 10.5f, 20.25f, false},
                                        {"move", 4, 11.0f, 21.0f, true},
                                        {"up", 5, 12.0f, 22.0f, false}}));
    // The id getters run on the input stack pointer.
    EXPECT_EQ(reclib::calls[0].r[0], gaddr(g_env_obj));
}

// A touch pad getter that answers 0 is replaced by 1100. This is checked first through the
// diagnostic line, with no delivery possible, and then through the module argument of a real
// delivery.
TEST_F(InputTest, TouchPadIdFallsBackTo1100AndMissingNativesAreSilent) {
    auto natives = reclib::input_natives();
    for (auto& e : natives)
        if (e.name.find("TouchPad") != std::string::npos) e.result = 0;
    // Positions in the native list matter here: an entry added or moved before this one would make
    // the test drop a different native.
    natives.erase(natives.begin() + 6);  // no pointer native
    load(natives);
    fronttest::ScopedEnv diag("CV_INPUT_DIAG", "1");
    testing::internal::CaptureStderr();
    EXPECT_EQ(host_pointer_module(0, 1, 1, 0, 0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[INPUT_MODULE] touchscreen=1200 touchpad=1100 raw_down=701 raw_move=702 raw_up=703\n");
    EXPECT_EQ(reclib::calls.size(), 5u);  // the ids are still fetched

    auto with_pointer = reclib::input_natives();
    // Index 4 is the touch pad getter, the same entry the loop above finds by name.
    with_pointer[4].result = 0;
    load(with_pointer);
    host_pointer_module(0, 1, 1, 0, 0);
    EXPECT_EQ(reclib::calls.back().r[3], 1100u);
}

TEST_F(InputTest, KeysUseTheKeyboardModuleAndObject) {
    EXPECT_EQ(host_key(1, 103, 0), 1u);
    host_key(0, 103, 0);
    host_key(1, 4, 1);
    // One id fetch plus three key deliveries.
    ASSERT_EQ(reclib::calls.size(), 4u);
    EXPECT_EQ(reclib::calls[0].name, "ModuleCatalog_NativeGetModuleTypeIdPhysicalKeyboard");
    EXPECT_EQ(reclib::describe(reclib::calls[1]),
              "KeyboardAndroid_NativeOnKeyDown(env, com/qx/nimbus/PhysicalKeyboardAndroid, 900, 103)");
    EXPECT_EQ(reclib::describe(reclib::calls[2]),
              "KeyboardAndroid_NativeOnKeyUp(env, com/qx/nimbus/PhysicalKeyboardAndroid, 900, 103)");
    EXPECT_EQ(reclib::calls[1].r[1], reclib::calls[3].r[1]);  // one keyboard object
    EXPECT_EQ(reclib::events(),
              (Events{{"key+", 103, 0, 0, false}, {"key-", 103, 0, 0, false}, {"key+", 4, 1, 0, false}}));

    // A keyboard id of 0 is kept (not fetched again) and a missing key native answers 0.
    auto natives = reclib::input_natives();
    natives[5].result = 0;
    natives.erase(natives.begin() + 8);  // no key-up native
    load(natives);
    host_key(1, 20, 0);
    // The key-up call leaves no record, so the list below holds one getter and two key-downs.
    EXPECT_EQ(host_key(0, 20, 0), 0u);
    host_key(1, 21, 0);
    EXPECT_EQ(reclib::names(), (Names{"ModuleCatalog_NativeGetModuleTypeIdPhysicalKeyboard",
                                      "KeyboardAndroid_NativeOnKeyDown", "KeyboardAndroid_NativeOnKeyDown"}));
    EXPECT_EQ(reclib::calls[1].r[2], 0u);
}

TEST_F(InputTest, LifecycleDeliversChangesOnlyWhenReady) {
    fronttest::ScopedEnv verbose("CV_VERBOSE", "1");
    // Capture starts before the calls that must do nothing, so the comparison further down also
    // proves that they print nothing.
    testing::internal::CaptureStderr();
    host_lifecycle(1);  // not ready: nothing
    host_lifecycle(0);
    EXPECT_TRUE(reclib::calls.empty());
    // The ignored calls must leave the state at -1. Had the pause been stored as 0, the pause sent
    // once ready would be no change and would not be delivered.
    EXPECT_EQ(cv_lifecycle_active, -1);

    g_activity = new_obj(K_OBJECT, "com/qx/nimbus/MainActivity", nullptr, 0);
    cv_lifecycle_ready = 1;
    host_lifecycle(0);  // the initial state is neither: a pause is delivered
    host_lifecycle(1);
    // 7 counts as 1, which is already the state, so four calls give three deliveries.
    host_lifecycle(7);  // any non-zero value means resume
    host_lifecycle(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[APP_LIFECYCLE] pause\n[APP_LIFECYCLE] resume\n[APP_LIFECYCLE] pause\n");
    EXPECT_EQ(reclib::names(), (Names{"MainActivity_NativeOnPause", "MainActivity_NativeOnResume",
                                      "MainActivity_NativeOnPause"}));
    EXPECT_EQ(reclib::describe(reclib::calls[0]),
              "MainActivity_NativeOnPause(env, com/qx/nimbus/MainActivity, 0, 0)");

    // Without the natives the state still changes, silently.
    load({});
    cv_lifecycle_ready = 1;
    testing::internal::CaptureStderr();
    host_lifecycle(1);
    // CV_VERBOSE is still set, so the silence comes from the absent native.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cv_lifecycle_active, 1);
}

}  // namespace
