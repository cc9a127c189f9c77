// Fixture of the input tests: the recording library loaded, every input unit reset, a
// 1280 x 720 drawable at scale 1.
#pragma once

#include <gtest/gtest.h>

#include "front/controller.h"
#include "front/front_sdl.h"
#include "front/input.h"
#include "front/pc_input.h"
#include "front/touch.h"
#include "front_test_util.h"
#include "recording_library.h"

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { load(reclib::input_natives()); }
    void TearDown() override { reset(); }

    void load(const std::vector<reclib::Entry>& natives) {
        reset();
        testing::internal::CaptureStdout();
        reclib::load(dir, natives, false);  // exactly these: the input units look each one up
        testing::internal::GetCapturedStdout();
    }
    static void reset() {
        input_reset_for_tests();
        touch_reset_for_tests(0);
        pad_reset_for_tests();
        pc_reset_for_tests();
        g_w = 1280;
        g_h = 720;
        g_sx = g_sy = 1.0f;
    }
    // Drops what has been recorded so far (id fetches and the like).
    static void forget() { reclib::calls.clear(); }

    cvtest::TempDir dir;
    fronttest::ScopedEnv no_diag{"CV_INPUT_DIAG", std::nullopt};
    fronttest::ScopedEnv no_mode{"CV_CAMERA_MODE", std::nullopt};
    fronttest::ScopedEnv no_finger{"CV_PC_MOVE_FINGER", std::nullopt};
};

using reclib::Event;
using Events = std::vector<reclib::Event>;
