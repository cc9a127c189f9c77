// A desktop GL window for the windowed tests: a display (Xvfb when none is set), SDL video and a
// double-buffered GL 2.1 compatibility window.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "gl_test_util.h"
#include "xvfb.h"

struct TestGlWindow {
    cvtest::Xvfb xvfb;
    std::optional<gltest::ScopedEnv> display;
    SDL_Window* win = nullptr;

    // Skips the test when there is no display and no Xvfb; on a skip or a failure `win` stays null
    // (the caller checks IsSkipped() and HasFatalFailure()). The caller quits SDL in its tear-down.
    void open(const char* title, int w, int h, int depth_bits = 0) {
        if (!std::getenv("DISPLAY")) {
            if (!cvtest::xvfb_installed()) GTEST_SKIP() << "no DISPLAY and no Xvfb";
            ASSERT_TRUE(xvfb.start("320x240x24")) << "Xvfb did not start";
            display.emplace("DISPLAY", xvfb.display());
        }
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        if (depth_bits) SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_bits);
        win = SDL_CreateWindow(title, 0, 0, w, h, SDL_WINDOW_OPENGL);
        ASSERT_TRUE(win) << SDL_GetError();
    }
    // `open`, then a GL context for the window made current and the GL entry points loaded
    // through it; the caller deletes `ctx` in its tear-down.
    void open_current(const char* title, int w, int h, int depth_bits, SDL_GLContext& ctx) {
        open(title, w, h, depth_bits);
        if (!win) return;
        ctx = SDL_GL_CreateContext(win);
        ASSERT_TRUE(ctx) << SDL_GetError();
        ASSERT_EQ(SDL_GL_MakeCurrent(win, ctx), 0) << SDL_GetError();
        gl_load_entry_points(SDL_GL_GetProcAddress);
    }
};
