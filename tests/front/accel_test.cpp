// Accelerometer: sysfs probing on fake device trees, device choice by label, mount matrices
// from every source, pacing, read failures and malformed file contents.
#include "front/accel.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front_test_util.h"
#include "input_fixture.h"
#include "test_support.h"

using fronttest::ScopedEnv;
using fronttest::write_text;

namespace {

// A device directory holding the three raw files and a shared scale.
std::string make_device(const cvtest::TempDir& root, const std::string& name, const std::string& label = "",
                        const char* scale = "0.000598\n") {
    // A scale of 0.000598 turns the raw x of 16384 into 9.797632 m/s2 and the raw y of -8192 into
    // -4.898816, the figures the tests below expect. The two differ in size and sign, so a swapped
    // or negated axis shows.
    std::string dir = root.file(name);
    fronttest::make_dir(dir);
    write_text(dir + "/in_accel_x_raw", "16384\n");
    write_text(dir + "/in_accel_y_raw", "-8192\n");
    write_text(dir + "/in_accel_z_raw", "100\n");
    // A null scale leaves the file out altogether, for the case of a device that has no shared
    // scale; a bad scale is passed as text instead.
    if (scale) write_text(dir + "/in_accel_scale", scale);
    if (!label.empty()) write_text(dir + "/label", label + "\n");
    return dir;
}

// The sensor's state is global (cv_accel_found, cv_accel_matrix, the counters), so it is reset on
// both sides of each test: before, against what an earlier test left, and after, for the tests of
// other fixtures in the same process.
class AccelTest : public ::testing::Test {
protected:
    void SetUp() override { accel_reset_for_tests(); }
    void TearDown() override { accel_reset_for_tests(); }
    cvtest::TempDir root;
    // A matrix set in the developer's own environment would rotate the expected values, so the
    // variable is held unset; tests that need one put their own ScopedEnv inside the test body.
    ScopedEnv no_matrix{"CV_ACCEL_MATRIX", std::nullopt};
    ScopedEnv no_diag{"CV_ACCEL_DIAG", std::nullopt};
};

TEST_F(AccelTest, SamplesAreScaledOffsetAndRotated) {
    std::string dir = make_device(root, "iio:device0");
    // The offset is added before scaling: (100 + -100) * 0.000598 is exactly 0, while an offset
    // added after scaling would leave about -99.94.
    write_text(dir + "/in_accel_z_offset", "-100\n");  // per-axis offset
    ScopedEnv dev("CV_ACCEL_DEVICE", dir);
    cv_accel_enabled = 1;
    testing::internal::CaptureStderr();
    float v[3];
    ASSERT_EQ(cv_accel_poll(1000, v), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NEAR(v[0], 9.797632f, 1e-5);
    EXPECT_NEAR(v[1], -4.898816f, 1e-5);
    EXPECT_FLOAT_EQ(v[2], 0.0f);
    // The whole of stderr is compared, so the first poll must report the device once and print
    // nothing else. The one shared scale shows up on all three axes.
    EXPECT_EQ(err, "[LINUX_ACCEL] device=" + dir +
                       " scale=(0.000598,0.000598,0.000598) matrix=(1,0,0;0,1,0;0,0,1) units=m/s2\n");
    EXPECT_EQ(cv_accel_samples, 1u);

    // The environment's matrix swaps the axes: out = (y, -x, z).
    accel_reset_for_tests();
    // Each row gives one output axis: the first, 0 1 0, picks y (-4.898816), and the second, -1 0
    // 0, gives -x (-9.797632). The reset above is needed because the matrix is chosen when the
    // device is looked up, which a later poll does not repeat.
    ScopedEnv m("CV_ACCEL_MATRIX", "0, 1, 0; -1, 0, 0; 0, 0, 1");
    // The reset also switched the sensor off, so it has to be enabled again before the poll.
    cv_accel_enabled = 1;
    testing::internal::CaptureStderr();
    ASSERT_EQ(cv_accel_poll(1000, v), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_NEAR(v[0], -4.898816f, 1e-5);
    EXPECT_NEAR(v[1], -9.797632f, 1e-5);
}

TEST_F(AccelTest, NothingWhileDisabledAndNoDeviceMeansOneLineAndNoRetry) {
    ScopedEnv dev("CV_ACCEL_DEVICE", root.file("missing"));
    ScopedEnv verbose("CV_VERBOSE", "1");
    float v[3];
    testing::internal::CaptureStderr();
    EXPECT_EQ(cv_accel_poll(0, v), 0);  // disabled: not even a look-up
    // cv_accel_found has a state for "not looked up yet" (-1) apart from "looked up, none there"
    // (0, checked at the end). Enabling the sensor later can therefore still find a device.
    EXPECT_EQ(cv_accel_found, -1);
    cv_accel_enabled = 1;
    EXPECT_EQ(cv_accel_poll(100, v), 0);
    // This fills the very path CV_ACCEL_DEVICE names with a complete device, so the 0 from the
    // next poll can only come from the remembered failure.
    make_device(root, "missing");  // appears later: no second look-up
    EXPECT_EQ(cv_accel_poll(200, v), 0);
    // The capture spans all three polls, so the equality also proves that neither the disabled
    // poll nor the one after the failure printed anything.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[LINUX_ACCEL] no readable IIO accelerometer; motion input unavailable\n");
    EXPECT_EQ(cv_accel_found, 0);
}

TEST_F(AccelTest, SamplesArePacedByTheDelay) {
    ScopedEnv dev("CV_ACCEL_DEVICE", make_device(root, "d"));
    cv_accel_enabled = 1;
    cv_accel_delay_ms = 20;
    testing::internal::CaptureStderr();
    std::vector<int> got;
    float v[3];
    for (uint64_t t = 5000; t <= 5000 + 16 * 6; t += 16) got.push_back(cv_accel_poll(t, v));
    testing::internal::GetCapturedStderr();
    // The delay runs from the last sample taken, not along a fixed 20 ms grid. After the sample at
    // 5000, 5016 is too early and 5032 is due; 5048 is then only 16 ms after 5032 and gives
    // nothing, whereas a grid with a point at 5040 would have let it through.
    EXPECT_EQ(got, (std::vector<int>{1, 0, 1, 0, 1, 0, 1}));  // frames 16 ms apart
}

TEST_F(AccelTest, ReadFailuresAreCountedAndReportedEveryHundred) {
    std::string dir = make_device(root, "d");
    ScopedEnv dev("CV_ACCEL_DEVICE", dir);
    cv_accel_enabled = 1;
    cv_accel_delay_ms = 0;
    float v[3];
    testing::internal::CaptureStderr();
    ASSERT_EQ(cv_accel_poll(0, v), 1);
    // The file goes away only after a good poll, so the device is already chosen and the failures
    // come from reading it, not from the probe.
    std::remove((dir + "/in_accel_y_raw").c_str());
    for (int i = 1; i <= 101; i++) EXPECT_EQ(cv_accel_poll(uint64_t(i), v), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cv_accel_errors, 101u);
    std::string line = "[ACCEL_WARNING] sensor read failed: in_accel_y_raw\n";
    // Cutting at the first warning drops the device line printed by the good poll. What remains
    // must be exactly two warnings for the 101 failures, while the counter above still counts each
    // one.
    EXPECT_EQ(err.substr(err.find("[ACCEL_WARNING]")), line + line);
}

TEST_F(AccelTest, ProbeNeedsRawFilesAndPositiveScales) {
    float s[3], o[3];
    struct {
        const char* what;
        const char* file;  // written over the good device
        const char* text;
        bool ok;
        float scale_x;
    } cases[] = {
        {"good", "in_accel_scale", "0.000598\n", true, 0.000598f},
        {"per-axis scale wins", "in_accel_x_scale", "0.5\n", true, 0.5f},
        {"zero scale", "in_accel_scale", "0\n", false, 0},
        {"negative scale", "in_accel_scale", "-1\n", false, 0},
        {"text raw value", "in_accel_x_raw", "abc\n", false, 0},
        {"empty raw file", "in_accel_z_raw", "", false, 0},
        {"infinite raw value", "in_accel_y_raw", "inf\n", false, 0},
        {"malformed per-axis scale falls back", "in_accel_x_scale", "x\n", true, 0.000598f},
    };
    // Each case gets a fresh device, since a bad file left behind by one would fail the next.
    for (auto& c : cases) {
        cvtest::TempDir t;
        std::string dir = make_device(t, "d");
        write_text(dir + "/" + c.file, c.text);
        EXPECT_EQ(cv_accel_probe(dir.c_str(), s, o), c.ok ? 1 : 0) << c.what;
        // The scale is compared only for accepted devices; the 0 in the refused rows is a filler,
        // not an expected result.
        if (c.ok) {
            EXPECT_FLOAT_EQ(s[0], c.scale_x) << c.what;
        }
    }
    // The last-resort "scale" file; no scale at all fails.
    std::string dir = make_device(root, "plain", "", nullptr);
    // All three raw files are present here, so the refusal is due to the missing scale alone; the
    // same directory passes once the "scale" file is written.
    EXPECT_EQ(cv_accel_probe(dir.c_str(), s, o), 0);
    write_text(dir + "/scale", "2\n");
    ASSERT_EQ(cv_accel_probe(dir.c_str(), s, o), 1);
    // The z axis is checked to show that the one file serves every axis, and the offset to show
    // that a device without offset files gets 0.
    EXPECT_EQ(s[2], 2.0f);
    EXPECT_EQ(o[0], 0.0f);
}

// A matrix is taken only if it is exactly nine finite numbers whose rows have length 1 and stand
// at right angles, within a tolerance: 0.7071 squared twice sums to 0.99998, not 1, and must pass.
TEST_F(AccelTest, MatrixGrammarAndRotationCheck) {
    struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"0, 1, 0; -1, 0, 0; 0, 0, 1", true},
        {"1 0 0 0 1 0 0 0 1\n", true},
        {"1\t0\t0\n0\t1\t0\n0\t0\t1 \n", true},
        {"0.7071,0.7071,0;-0.7071,0.7071,0;0,0,1", true},
        {"1,,;0 0;;0 1 0 0 0 1", true},  // any run of separators
        {"1 0 0 0 1 0 0 0 2", false},    // third row of length 2
        {"1 0 0 1 0 0 0 0 1", false},    // rows not orthogonal
        {"1 0 0 0 1 0 0 0 1 0", false},  // ten numbers
        {"1 0 0 0 1 0 0 0", false},      // eight
        {"1 0 0 0 1 0 0 0 1 x", false},  // trailing text
        {"1 0 0 0 1 0 0 0 1,", false},   // trailing separator that is not blank
        {"1 0 0 0 1 0 0 0 nan", false},
        {"1 0 0 0 1 0 inf 0 1", false},
        {"1.0.0 0 1 0 0 0 1", false},  // numbers must be separated
        {"", false},
    };
    for (auto& c : cases) {
        // No rotation has an element of 7, so any write by a refused parse would show in the
        // array.
        float out[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
        EXPECT_EQ(cv_accel_parse_matrix(c.text, out), c.ok ? 1 : 0) << c.text;
        if (!c.ok) {
            EXPECT_EQ(out[0], 7.0f) << "refused matrix must not be written: " << c.text;
        }
    }
}

TEST_F(AccelTest, InvalidEnvironmentMatrixKeepsIdentity) {
    ScopedEnv dev("CV_ACCEL_DEVICE", make_device(root, "d"));
    ScopedEnv m("CV_ACCEL_MATRIX", "1 0 0 0 1 0 0 0 2");
    // This matrix is valid and has 1 as its second element. The 0 expected there below shows that
    // a bad environment matrix ends the search instead of passing it on to the device's files.
    write_text(root.file("d") + "/mount_matrix", "0 1 0 -1 0 0 0 0 1\n");  // not tried
    testing::internal::CaptureStderr();
    ASSERT_EQ(cv_accel_init(), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("[ACCEL_WARNING] invalid CV_ACCEL_MATRIX; using identity\n"), 0u) << err;
    EXPECT_EQ(cv_accel_matrix[1], 0.0f);
    // The refused text has 2 in this place, so a 1 means that none of it was kept.
    EXPECT_EQ(cv_accel_matrix[8], 1.0f);
}

TEST_F(AccelTest, MatrixFromSysfsFilesThenUdev) {
    ScopedEnv diag("CV_ACCEL_DIAG", "1");
    cvtest::TempDir udev;
    // The record's name is "c" followed by the device number that the "dev" file holds, here 13:5,
    // and the matrix is the value of its E: property among other lines.
    write_text(udev.file("c13:5"), "S:iio\nE:ID_X=1\nE:ACCEL_MOUNT_MATRIX=0, -1, 0; 1, 0, 0; 0, 0, 1\n");
    struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        float m1;        // matrix[1] chosen
        bool diag_line;  // a malformed file was reported
    } cases[] = {
        {"none: identity", {}, 0, false},
        {"in_accel_mount_matrix first",
         {{"in_accel_mount_matrix", "0 1 0 -1 0 0 0 0 1\n"}, {"mount_matrix", "0 -1 0 1 0 0 0 0 1\n"}},
         1,
         false},
        {"mount_matrix", {{"mount_matrix", "0 1 0 -1 0 0 0 0 1\n"}}, 1, false},
        {"udev through dev", {{"dev", "13:5\n"}}, -1, false},
        {"malformed file: udev next", {{"in_accel_mount_matrix", "garbage\n"}, {"dev", "13:5\n"}}, -1, true},
        {"malformed dev", {{"dev", "thirteen\n"}}, 0, true},
        {"dev without udev record", {{"dev", "13:6\n"}}, 0, false},
    };
    for (auto& c : cases) {
        cvtest::TempDir t;
        std::string dir = make_device(t, "d");
        for (auto& f : c.files) write_text(dir + "/" + f.first, f.second);
        // The path is set by hand in place of a scan, because the matrix loader takes the device's
        // directory from this global.
        std::strcpy(cv_accel_path, dir.c_str());
        testing::internal::CaptureStderr();
        // There is no reset between cases, so the loader must start from the identity itself: the
        // malformed "dev" case expects 0 right after a case that left -1.
        cv_accel_load_matrix(udev.path().c_str());
        std::string err = testing::internal::GetCapturedStderr();
        // The second element tells the sources apart: 0 for the identity, 1 for the preferred
        // sysfs file, -1 for udev or for the file that should have lost.
        EXPECT_EQ(cv_accel_matrix[1], c.m1) << c.what;
        EXPECT_EQ(err.find("[ACCEL_DIAG] malformed ") != std::string::npos, c.diag_line)
            << c.what << ": " << err;
    }
    // A malformed udev value keeps the identity, with a line.
    write_text(udev.file("c13:7"), "E:ACCEL_MOUNT_MATRIX=1 2 3\n");
    cvtest::TempDir t;
    std::string dir = make_device(t, "d");
    write_text(dir + "/dev", "13:7\n");
    std::strcpy(cv_accel_path, dir.c_str());
    testing::internal::CaptureStderr();
    cv_accel_load_matrix(udev.path().c_str());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[ACCEL_DIAG] malformed"), std::string::npos);
    EXPECT_EQ(cv_accel_matrix[0], 1.0f);
    // The udev text "1 2 3" begins with 1 like the identity, so only this element, which would be
    // 2, shows that nothing of it was copied.
    EXPECT_EQ(cv_accel_matrix[1], 0.0f);
}

TEST_F(AccelTest, ScanPrefersDisplayLabelsAndKeepsTheFirstOfEqualScores) {
    {
        cvtest::TempDir r;
        make_device(r, "iio:device0", "accel-base");
        std::string display = make_device(r, "iio:device1", "accel-display");
        make_device(r, "iio:device2", "");
        make_device(r, "other", "accel-lid");  // not an IIO device name
        ASSERT_EQ(cv_accel_scan(r.path().c_str()), 1);
        EXPECT_EQ(std::string(cv_accel_path), display);
    }
    {
        cvtest::TempDir r;
        make_device(r, "iio:device3");
        make_device(r, "iio:device4");
        make_device(r, "iio:device5", "", "0\n");  // fails the probe
        std::string first;
        DIR* d = opendir(r.path().c_str());
        // readdir gives no sorted order, so the test walks the directory itself to learn which of
        // the two equal devices comes first there. The check on 'i' skips "." and "..".
        while (dirent* e = readdir(d))
            if (first.empty() && std::string(e->d_name) != "iio:device5" && e->d_name[0] == 'i')
                first = r.file(e->d_name);
        closedir(d);
        ASSERT_EQ(cv_accel_scan(r.path().c_str()), 1);
        EXPECT_EQ(std::string(cv_accel_path), first);
    }
    {
        // The base's sensor, the least preferred, is taken when it is the only one.
        cvtest::TempDir r;
        std::string base = make_device(r, "iio:device0", "accel-base");
        ASSERT_EQ(cv_accel_scan(r.path().c_str()), 1);
        EXPECT_EQ(std::string(cv_accel_path), base);
    }
    cvtest::TempDir empty;
    EXPECT_EQ(cv_accel_scan(empty.path().c_str()), 0);
}

TEST_F(AccelTest, TextReadingLimits) {
    char buf[16];
    std::string dir = root.path();
    write_text(dir + "/short", "12\nsecond\n");
    // Only the first line is read, and its newline stays in the buffer.
    ASSERT_EQ(cv_accel_text(dir.c_str(), "short", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "12\n");
    write_text(dir + "/long", "123456789012345678901234567890\n");
    // The buffer holds 15 characters and the terminator. Thirty digits cut at 15 would still parse
    // as a number, but a wrong one, so the read is refused.
    EXPECT_EQ(cv_accel_text(dir.c_str(), "long", buf, sizeof buf), 0);  // would be read cut
    write_text(dir + "/exact", "123456789012345");                      // fits without a newline
    // Fifteen digits fill the buffer just as the long file does; reaching the end of the file is
    // what makes this text complete without a newline.
    EXPECT_EQ(cv_accel_text(dir.c_str(), "exact", buf, sizeof buf), 1);
    // A directory name of 5000 characters is past Linux's 4096-byte path limit, and the call must
    // answer with a plain 0.
    std::string deep(5000, 'a');
    EXPECT_EQ(cv_accel_text(deep.c_str(), "x", buf, sizeof buf), 0);
    float f;
    ScopedEnv diag("CV_ACCEL_DIAG", "1");
    write_text(dir + "/word", "fast\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(cv_accel_number(dir.c_str(), "word", &f), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ACCEL_DIAG] malformed " + dir + "/word ignored\n");
}

class AccelDelivery : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        // The reset comes before the two settings because it switches the sensor off again. With a
        // delay of 0 no delivery is held back by pacing.
        accel_reset_for_tests();
        cv_accel_enabled = 1;
        cv_accel_delay_ms = 0;
    }
    void TearDown() override {
        accel_reset_for_tests();
        InputTest::TearDown();
    }
    cvtest::TempDir root;
    ScopedEnv no_matrix{"CV_ACCEL_MATRIX", std::nullopt};
};

TEST_F(AccelDelivery, SamplesGoToTheAccelerationNative) {
    ScopedEnv dev("CV_ACCEL_DEVICE", make_device(root, "d"));
    ScopedEnv diag("CV_ACCEL_DIAG", "1");
    testing::internal::CaptureStderr();
    cv_accel_deliver(100);
    cv_accel_deliver(200);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(reclib::calls.size(), 2u);
    const reclib::Call& c = reclib::calls[0];
    EXPECT_EQ(c.name, "AccelerometerAndroidDelegate_NativeOnAcceleration");
    // The native is static, so its class is the second argument, after the JNI environment. Those
    // two with x and y fill the four argument registers as raw float bits, which leaves z as the
    // first word on the stack.
    EXPECT_EQ(std::string(cls_of(c.r[1])), "com/qx/nimbus/AccelerometerAndroidDelegate");
    EXPECT_NEAR(asf(c.r[2]), 9.797632f, 1e-5);
    EXPECT_NEAR(asf(c.r[3]), -4.898816f, 1e-5);
    // This device has no offset file, so z keeps its scaled value: 100 * 0.000598 = 0.0598.
    EXPECT_NEAR(c.stack_float(0), 0.0598f, 1e-6);
    EXPECT_NE(err.find("[ACCEL_SAMPLE] n=1 xyz=(9.79763,-4.89882,0.05980) m/s2\n"
                       "[ACCEL_DELIVERED] n=1 native=NativeOnAcceleration\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[ACCEL_DELIVERED] n=2 native=NativeOnAcceleration\n"), std::string::npos) << err;
}

TEST_F(AccelDelivery, MissingNativeIsLookedUpAgain) {
    ScopedEnv dev("CV_ACCEL_DEVICE", make_device(root, "d"));
    load({});
    testing::internal::CaptureStderr();
    cv_accel_deliver(100);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(cv_accel_samples, 1u);  // sampled, but nothing to deliver to
    load(reclib::input_natives());    // now the library has it (the sensor state stays)
    cv_accel_deliver(200);
    // The list holds a single call, the second delivery's: the sample taken while the native was
    // absent is dropped, not kept for later.
    EXPECT_EQ(reclib::names(), std::vector<std::string>{"AccelerometerAndroidDelegate_NativeOnAcceleration"});
}

}  // namespace
