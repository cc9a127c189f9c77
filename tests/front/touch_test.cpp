// Direct multi-touch: finger slots, positions, duplicates, exhaustion and release.
#include "input_fixture.h"

namespace {

// Fetching the pointer ids makes native calls of its own. The fixture triggers them and then
// clears the recording, so the tests can compare complete event lists.
class TouchTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        host_pointer_id(1, 0, 0, 0);  // fetch the ids now
        forget();
    }
};

TEST_F(TouchTest, FingersTakeTheFirstFreeSlot) {
    testing::internal::CaptureStderr();
    // Eleven fingers meet ten slots: the last one gets a warning and no event. The first argument
    // is the kind: 0 down, 1 motion, 2 up. Positions are fractions of a 1280x720 drawable, so 0.5
    // and 0.25 become 640,180.
    for (int f = 0; f < 11; f++) cv_touch_event(0, 5, 100 + f, 0.5f, 0.25f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[LINUX_TOUCH] warning: exhausted touch slots\n");
    Events ev = reclib::events();
    ASSERT_EQ(ev.size(), 10u);
    for (int s = 0; s < 10; s++) EXPECT_EQ(ev[s], (Event{"down", s, 640, 180, false}));

    forget();
    cv_touch_event(2, 5, 103, 0.1f, 0.1f);   // slot 3 lifts
    cv_touch_event(0, 6, 103, 0.2f, 0.2f);   // same finger id on another device: a new finger
    cv_touch_event(1, 6, 103, 2.0f, -1.0f);  // clamped to the drawable
    EXPECT_EQ(reclib::events(),
              (Events{{"up", 3, 128, 72, false}, {"down", 3, 256, 144, false}, {"move", 3, 1280, 0, false}}));
    // The ten first fingers and the one that reused slot 3 make eleven; the refused finger is not
    // counted.
    EXPECT_EQ(cv_touch_downs, 11u);
    EXPECT_EQ(cv_touch_ups, 1u);
    EXPECT_EQ(cv_touch_moves, 1u);
}

TEST_F(TouchTest, DuplicatesAndUnknownFingersAreIgnored) {
    // A finger is known by its device and its id together, so id 7 of device 2 can't lift id 7 of
    // device 1.
    cv_touch_event(0, 1, 7, 0.5f, 0.5f);
    cv_touch_event(0, 1, 7, 0.6f, 0.6f);  // duplicate down
    cv_touch_event(1, 1, 8, 0.6f, 0.6f);  // motion of a finger that is not down
    cv_touch_event(2, 2, 7, 0.6f, 0.6f);  // up of another device's finger
    EXPECT_EQ(reclib::events(), (Events{{"down", 0, 640, 360, false}}));
    EXPECT_EQ(cv_touch_dups, 1u);
    EXPECT_EQ(cv_touch_moves + cv_touch_ups, 0u);
}

TEST_F(TouchTest, ReleaseAllLiftsActiveSlotsAtTheirLastPositions) {
    cv_touch_event(0, 1, 1, 0.5f, 0.5f);
    cv_touch_event(0, 1, 2, 0.25f, 0.5f);
    cv_touch_event(0, 1, 3, 0.75f, 0.5f);
    // Slot 0 is already free here and must not be lifted twice. Slot 2 has moved, so its release
    // comes at 1280,720 and not where it went down.
    cv_touch_event(2, 1, 1, 0.5f, 0.5f);
    cv_touch_event(1, 1, 3, 1.0f, 1.0f);
    forget();
    cv_touch_release_all();
    EXPECT_EQ(reclib::events(), (Events{{"up", 1, 320, 360, false}, {"up", 2, 1280, 720, false}}));
    for (const TouchSlot& t : cv_touch) EXPECT_EQ(t.active, 0);
    forget();
    cv_touch_release_all();
    // With no slot active, a second release makes no native call at all.
    EXPECT_TRUE(reclib::calls.empty());
}

TEST_F(TouchTest, DiagnosticLines) {
    fronttest::ScopedEnv diag("CV_INPUT_DIAG", "1");
    testing::internal::CaptureStderr();
    cv_touch_event(0, 1, 1, 0.5f, 0.5f);
    // Motion lines are thinned out: of 121 motions just the first and the last are written, 120
    // apart.
    for (int i = 0; i < 121; i++) cv_touch_event(1, 1, 1, 0.5f, 0.5f);
    cv_touch_event(2, 1, 1, 0.5f, 0.5f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[LINUX_TOUCH] kind=0 slot=0 x=640.0 y=360.0 down=1 move=0 up=0 active=1\n"
              "[LINUX_TOUCH] kind=1 slot=0 x=640.0 y=360.0 down=1 move=1 up=0 active=1\n"
              "[LINUX_TOUCH] kind=1 slot=0 x=640.0 y=360.0 down=1 move=121 up=0 active=1\n"
              "[LINUX_TOUCH] kind=2 slot=0 x=640.0 y=360.0 down=1 move=121 up=1 active=0\n");
}

TEST(TouchSwitch, DecidedOnceFromTheEnvironment) {
    struct {
        const char* value;
        int on;
    } cases[] = {{nullptr, 0}, {"0", 0}, {"1", 1}, {"yes", 1}, {"", 1}};
    for (auto& c : cases) {
        // -1 leaves the switch undecided, so the next touch_enabled call reads the variable;
        // flipping it afterwards must not matter.
        touch_reset_for_tests(-1);
        fronttest::ScopedEnv e("CV_TOUCHSCREEN",
                               c.value ? std::optional<std::string>(c.value) : std::nullopt);
        EXPECT_EQ(touch_enabled(), c.on) << (c.value ? c.value : "unset");
        fronttest::ScopedEnv flip("CV_TOUCHSCREEN", c.on ? "0" : "1");
        EXPECT_EQ(touch_enabled(), c.on) << "kept for the run";
    }
    // Leaves direct touch decided as off for tests that follow in the same process.
    touch_reset_for_tests(0);
}

}  // namespace
